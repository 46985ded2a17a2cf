// The blitter's blend of two pixels' colour bytes, shared by its loops and samplers.
#pragma once

#include <cstdint>

namespace blit {

// (s * g + t * (255 - g)) >> 8 for B, G and R, two channels per multiply; alpha byte 0.
inline std::uint32_t Mix(std::uint32_t s, std::uint32_t t, std::uint32_t g) {
  const std::uint32_t ig = 255 - g;
  const std::uint32_t rb = (((s & 0x00FF00FFu) * g + (t & 0x00FF00FFu) * ig) >> 8) & 0x00FF00FFu;
  const std::uint32_t gg = ((((s >> 8) & 0xFF) * g + ((t >> 8) & 0xFF) * ig) >> 8) << 8;
  return rb | gg;
}

// Picks the 8-pixel kernels when the processor has them (the default) or the 4-pixel ones; returns
// whether the wide ones are in use. Both draw the same bytes; tests run the golden table with each.
bool UseWideKernels(bool wanted);

}  // namespace blit
