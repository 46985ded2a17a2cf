// Decoding of image files from memory: bmp, gif (with its frames and delays), jpg, png, ico, tif,
// tga, pcx and wbmp. An image with a palette of 256 entries or fewer stays indexed, with its
// transparent index; other images come as 32-bit pixels. GIF frames come composed on the
// logical screen, each as a viewer shows it; they stay indexed while all of them share one
// colour table and one transparent index. Needs no display.
//
// Image files are outside input: sizes are checked before anything large is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

enum class ImageFormat { Bmp, Gif, Jpg, Png, Ico, Tif, Tga, Pcx, Wbmp, Wmf, Mng };

// Largest frame side and pixel count accepted (per frame and over all frames).
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(16) << 20;
inline constexpr std::size_t kMaxImageFileBytes = std::size_t(256) << 20;

struct DecodedFrame {
  // Rows top to bottom without gaps. Indexed: one palette index per pixel. 32-bit: blue, green,
  // red, alpha per pixel (alpha 255 where the image has no alpha channel).
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> alpha;  // indexed images with an alpha channel: one byte per pixel
  std::uint32_t delayCs = 0;        // display time in hundredths of a second (0: none given)
};

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool transparent = false;  // a transparent index or colour is given
  bool alphaValid = false;   // the alpha bytes are meaningful
  // Indexed images: R, G, B per entry (1 to 256 entries); empty for 32-bit images.
  std::vector<std::uint8_t> palette;
  std::uint32_t transparentIndex = 256;          // indexed and transparent
  std::uint32_t transparentColour = 0;           // 32-bit and transparent: 0x00RRGGBB
  std::vector<DecodedFrame> frames;              // at least one after a successful decode

  bool Indexed() const { return !palette.empty(); }
};

// Decodes `size` bytes as `format`. False (and `out` empty) when the data is not a readable image
// of that format, is too large, or the format has no decoder here (wmf, mng).
bool DecodeImage(const void* data, std::size_t size, ImageFormat format, DecodedImage* out);

// The wireless bitmap (type 0, one bit per pixel, 1 = white) as a two-entry indexed image.
bool DecodeWbmp(const void* data, std::size_t size, DecodedImage* out);

}  // namespace plat
