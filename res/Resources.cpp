/*
 * Finds embedded resources by scanning the generated table in order, so the first match wins; the
 * pointer returned refers to the table's own static entry.
 */
#include "res/Resources.h"

namespace zres {

// Made at build time (ResData.cpp).
extern const ResBlob kResources[];
extern const std::size_t kResourceCount;

const ResBlob* FindResource(int id) {
  for (std::size_t i = 0; i < kResourceCount; ++i)
    if (kResources[i].id == id) return &kResources[i];
  return nullptr;
}

const ResBlob* FindResource(int id, std::string_view type) {
  for (std::size_t i = 0; i < kResourceCount; ++i)
    if (kResources[i].id == id && kResources[i].type == type) return &kResources[i];
  return nullptr;
}

}  // namespace zres
