// What the decoders of this folder share: byte readers and the size limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"

namespace plat::image {

// The byte readers check no bounds; the caller makes sure the bytes are there.
inline std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  // Only the top byte needs the cast: as an int, 0x80 or more shifted by 24 would reach the sign
  // bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
inline std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Sides are tested first, which keeps w * h within 2^28. One 4096 x 4096 frame just fits, two do
// not; zero sides pass, so callers refuse those themselves.
inline bool SizeFits(std::uint64_t w, std::uint64_t h, std::uint64_t frames = 1) {
  return w <= kMaxImageSide && h <= kMaxImageSide && w * h * frames <= kMaxImagePixels;
}

bool DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* out);
// Appends its frame without resetting `out`, so pass an empty one; on failure `out` is left
// untouched.
bool DecodeTiff(const std::uint8_t* data, std::size_t size, DecodedImage* out);

}  // namespace plat::image
