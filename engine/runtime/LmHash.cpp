// Resource-name hashes. The bytes enter RS and JS as signed chars and X31 as unsigned ones, so a
// GBK byte of 0x80 and above counts as negative in the first two.
#include "engine/runtime/LmHash.h"

std::uint32_t RSHash(std::string_view text) {
  std::uint32_t a = 63689, b = 378551, h = 0;
  for (char ch : text) {
    std::int32_t c = static_cast<signed char>(ch);
    h = h * a + static_cast<std::uint32_t>(c);
    a *= b;
  }
  return h & 0x7FFFFFFFu;
}

std::uint32_t JSHash(std::string_view text) {
  std::uint32_t h = 1315423911u;
  for (char ch : text) {
    std::int32_t c = static_cast<signed char>(ch);
    h ^= (h << 5) + static_cast<std::uint32_t>(c) + (h >> 2);
  }
  return h & 0x7FFFFFFFu;
}

std::uint32_t X31Hash(std::string_view text) {
  std::uint32_t h = 0;
  for (char ch : text) h = h * 31u + static_cast<unsigned char>(ch);
  return h;
}

ResourceKey MakeResourceKey(std::string_view text) {
  return ResourceKey{RSHash(text), JSHash(text), X31Hash(text)};
}

bool CompareResourceKey(const ResourceKey& x, const ResourceKey& y) {
  if (x.a != y.a) return x.a < y.a;
  if (x.b != y.b) return x.b < y.b;
  return x.c < y.c;
}
