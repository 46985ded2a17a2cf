// A pps block as it may come from a pack: decoded; when it decodes, it must survive a re-encode
// with the same bytes, and the blitter must draw it (turned, scaled, keyed) without reading outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/runtime/Blitter.h"
#include "engine/runtime/PpsImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImageDesc d{};
  if (DecodePpsImage(data, size, &d) == 0) return 0;
  if (d.byteSize <= (1u << 20)) {
    std::uint8_t* block = EncodePpsImage(&d, d.palette, size > 3 ? data[3] : 6);
    if (block) {
      std::uint32_t length;
      std::memcpy(&length, block + 24, 4);
      ImageDesc again{};
      if (DecodePpsImage(block, length, &again) != d.byteSize) std::abort();
      const int method = block[3];
      // A 32-bit image without the alpha flag keeps only its colour bytes through a re-encode.
      const bool colourOnly = !(d.flags & (kImgPpsBytes | kImgIndexed | kImgAlpha)) && method != 1;
      if (method == 1 || (method >= 3 && method <= 6)) {
        for (std::uint32_t i = 0; i < d.byteSize; ++i)
          if ((!colourOnly || i % 4 != 3) && again.pixels[i] != d.pixels[i]) std::abort();
      }
      ClearImageDesc(&again);
      FreeImageBlock(block);
    }
  }
  std::vector<std::uint32_t> target(32 * 32, 0x80404040u);
  const BlitTarget t{target.data(), 32, 32, 4, kNoMatte};
  const double angles[] = {0.0, 37.0};
  for (double angle : angles) {
    BlitParams p{};
    p.angle = angle;
    p.cx = p.x = 16;
    p.cy = p.y = 16;
    p.width = 20;
    p.height = 9;
    p.flags = angle == 0.0 ? 0x4000u : 0x820u;
    BlitImage(t, p, d, -1, 1, d.width, d.height * d.frameCount, 0.5, angle == 0.0 ? kNoMatte : 0x80FFFFFFu);
  }
  ClearImageDesc(&d);
  return 0;
}
