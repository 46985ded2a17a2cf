// A replay file as it may come from disk, read in both layouts and walked to its end.
#include <cstddef>
#include <cstdint>

#include "frame/app/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (ReplayLayout layout : {ReplayLayout::Table, ReplayLayout::Match}) {
    CReplayImage image;
    if (DecodeReplayFile(data, size, layout, "zelk", image) != ReplayLoadResult::Ok) continue;
    ReplayContents contents;
    if (!ParseReplayBody(image, contents)) continue;
    unsigned sum = 0;
    for (const ReplayEventView& e : contents.events) {
      for (std::uint32_t i = 0; i < e.length; ++i) sum += e.data[i];
    }
    if (contents.special) {
      for (std::uint32_t i = 0; i < contents.special->length; ++i) sum += contents.special->data[i];
    }
    for (const std::uint8_t* p : contents.players) sum += p[0];
    (void)sum;
  }
  return 0;
}
