// Geometry shared by the blitter's pixel loops: where a drawn image lands, its clip rectangle,
// resampling to the drawn size, the fixed-point rotation and the two pixel samplers.
#pragma once

#include <cstdint>

#include "engine/runtime/ObjectState.h"

// A 32-bit drawing surface (pixels B, G, R, A; the width is also the row stride).
struct BlitTarget {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bytesPerPixel;  // 4; not read
  std::uint32_t colourKey;     // not read
};

// One draw's parameters; the blitter may store the radius back.
struct BlitParams {
  double angle;  // degrees, positive turns counter-clockwise on screen
  std::int32_t cx, cy;
  std::int32_t reserved1;
  std::int32_t x, y;  // the object's position, whole part
  std::int32_t reserved2;
  std::int32_t width, height;  // drawn size
  std::int32_t radius;         // half the drawn diagonal; <= 0: computed when needed
  std::uint32_t flags;         // object flags
  LmRect clip;
};

LmRect GetDrawBounds(BlitParams& params);
LmRect GetBlitClipRect(const BlitTarget& target, const BlitParams& params);

// Nearest resampling of a source rectangle to dstW x dstH (a copy when the sizes agree). The block
// is allocated with AllocImageBlock; null when either destination size is not positive.
std::uint32_t* ResamplePixels(const std::uint32_t* src, int stride, int srcX, int srcY, int srcW, int srcH,
                              int dstW, int dstH);
// The source index (0..srcN-1) of each of dstN nearest samples, as ResamplePixels takes them.
void NearestIndexes(int srcN, int dstN, std::int32_t* out);
// Bilinear resampling; the source is the whole image (stride x height) so that edge samples can see
// beyond the rectangle.
std::uint32_t* ResamplePixelsBilinear(const std::uint32_t* src, int stride, int height, int srcX, int srcY,
                                      int srcW, int srcH, int dstW, int dstH);
// Nearest resampling of palette elements (2 bytes with image flag 0x8, else 1); the block holds
// dstW x dstH elements of that size.
std::uint8_t* ResampleIndexed(const std::uint8_t* src, int stride, int srcX, int srcY, int srcW, int srcH,
                              int dstW, int dstH, std::uint32_t imageFlags);

struct SampleSource {
  const std::uint32_t* pixels;
  std::int32_t stride;  // pixels per row, also the width
  std::int32_t height;
  std::int32_t bytesPerPixel;
};
std::uint32_t SampleBilinear(const SampleSource& source, std::int64_t x16, std::int64_t y16);
std::uint32_t SampleNearestClamped(const SampleSource& source, std::int64_t x16, std::int64_t y16);

// The four bilinear weights' blend of p00, p10 (right), p01 (below), p11, a and b in 0..255.
inline std::uint32_t BilinearMix(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11,
                                 std::uint32_t a, std::uint32_t b) {
  const std::uint32_t w11 = (a * b) >> 8, w10 = a - w11, w01 = b - w11, w00 = 256 - a - b + w11;
  const std::uint32_t ag = (w00 * ((p00 >> 8) & 0x00FF00FF) + w10 * ((p10 >> 8) & 0x00FF00FF) +
                            w01 * ((p01 >> 8) & 0x00FF00FF) + w11 * ((p11 >> 8) & 0x00FF00FF)) &
                           0xFF00FF00u;
  const std::uint32_t rb = ((w00 * (p00 & 0x00FF00FF) + w10 * (p10 & 0x00FF00FF) + w01 * (p01 & 0x00FF00FF) +
                             w11 * (p11 & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  return ag | rb;
}

// Fixed-point cosine and sine of an angle in degrees, exact at the four right angles.
struct Rotation {
  std::int32_t c, s;
};
Rotation RotationFixed(double angle, std::int32_t one);

// trunc of half the diagonal of w x h, 0 when either is not positive.
std::int32_t HalfDiagonal(std::int32_t w, std::int32_t h);
