// The wireless bitmap: a type number, a fixed header byte, width and height as multi-byte
// integers (7 bits a byte, high bit = more), then rows of one bit per pixel padded to whole bytes.
#include "platform/image/Image.h"

namespace plat {
namespace {

bool ReadMultiByte(const std::uint8_t* d, std::size_t size, std::size_t& at, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= size) return false;
    const std::uint8_t b = d[at++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
    if (v > (kMaxImageSide << 1)) return false;
  }
  return false;
}

}  // namespace

bool DecodeWbmp(const void* data, std::size_t size, DecodedImage* out) {
  *out = DecodedImage{};
  if (!data) return false;
  const auto* d = static_cast<const std::uint8_t*>(data);
  std::size_t at = 0;
  std::uint32_t type = 0, w = 0, h = 0;
  if (!ReadMultiByte(d, size, at, &type) || type != 0) return false;
  if (at >= size || (d[at] & 0x9F) != 0) return false;  // fixed header: no extension headers
  ++at;
  if (!ReadMultiByte(d, size, at, &w) || !ReadMultiByte(d, size, at, &h)) return false;
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide ||
      std::uint64_t(w) * h > kMaxImagePixels) {
    return false;
  }
  const std::size_t rowBytes = (std::size_t(w) + 7) / 8;
  if (size - at < rowBytes * h) return false;
  DecodedFrame frame;
  frame.pixels.resize(std::size_t(w) * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = d + at + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) frame.pixels[y * w + x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  out->width = w;
  out->height = h;
  out->palette = {0, 0, 0, 255, 255, 255};
  out->frames.push_back(std::move(frame));
  return true;
}

}  // namespace plat
