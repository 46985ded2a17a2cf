// Row kernels of the blitter's unturned 32-bit loops. The generic form applies a recipe pixel by
// pixel; the hot recipes have four-pixel SSE2 forms that compute the same bytes.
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

template <class Op>
inline void Row(std::uint32_t* dst, const std::uint32_t* src, int n, const Op& op) {
  for (int i = 0; i < n; ++i) op(dst[i], src[i]);
}

}  // namespace blit
