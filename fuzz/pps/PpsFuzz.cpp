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
  // One more draw whose parameters come from the block's last bytes, so the fuzzer steers them too.
  if (size >= 12) {
    const std::uint8_t* q = data + size - 12;
    BlitParams p{};
    p.angle = std::int8_t(q[0]) * 3.0 + (q[1] & 1) * 0.5;
    p.cx = std::int8_t(q[2]);
    p.cy = std::int8_t(q[3]);
    p.x = p.cx + std::int8_t(q[4]) / 16;
    p.y = p.cy;
    p.width = std::int8_t(q[5]);
    p.height = std::int8_t(q[6]);
    p.radius = std::int8_t(q[7]) / 2;
    const std::uint32_t bits[] = {0x2, 0x8, 0x20, 0x800, 0x4000};
    for (int b = 0; b < 5; ++b)
      if (q[8] & (1 << b)) p.flags |= bits[b];
    p.clip = LmRect{std::int8_t(q[9]) / 4, 0, 24 + std::int8_t(q[9]) / 4, 20};
    const double alpha = std::int8_t(q[10]) / 100.0;
    const std::uint32_t matte = (q[11] & 1) ? kNoMatte : 0x00808080u | std::uint32_t(q[11]) << 24;
    BlitImage(t, p, d, std::int8_t(q[1]) / 8, std::int8_t(q[4]) / 8, d.width, d.height, alpha, matte);
  }
  ClearImageDesc(&d);
  return 0;
}
