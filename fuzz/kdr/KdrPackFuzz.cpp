// A resource pack image as it may come from disk: directory walk and every entry read.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/KdrPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CLmMemPackFile pack(data, size);
  if (!pack.IsOpen()) return 0;
  pack.Rewind();
  PackEntry entry;
  for (std::uint32_t guard = 0; guard < 4096 && pack.CurrentEntry(entry); ++guard) {
    pack.ReadEntryAlloc(pack.Current());
    if (!pack.NextEntry(0)) break;
  }
  return 0;
}
