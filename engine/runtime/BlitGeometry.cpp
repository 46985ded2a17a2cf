// Blit geometry: bounds, clip, resampling, rotation coefficients and samplers.
#include "engine/runtime/BlitGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/runtime/ImageRecords.h"

namespace {

// Win32-style intersection: an empty result is the all-zero rectangle.
LmRect Intersect(const LmRect& a, const LmRect& b) {
  LmRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return LmRect{};
  return r;
}

// The comparison happens in 64 bits, so an oversized value is limited to hi before it is narrowed
// to int. hi must not be negative.
int Clamp(std::int64_t v, int hi) { return v < 0 ? 0 : (v > hi ? hi : int(v)); }
}  // namespace

// For 40 x 20 this is sqrt(400 + 100) = 22.36, cut to 22, so a turned image of that size gets a 44
// x 44 square.
std::int32_t HalfDiagonal(std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return 0;
  const double hw = w / 2.0, hh = h / 2.0;
  return std::int32_t(std::sqrt(hw * hw + hh * hh));
}

LmRect GetDrawBounds(BlitParams& p) {
  if (p.angle == 0.0) {
    // The odd pixel goes to the left and top: width 5 at cx 10 spans 7 up to but not including 12.
    const std::int32_t left = p.cx - (p.width + 1) / 2, top = p.cy - (p.height + 1) / 2;
    return LmRect{left, top, left + p.width, top + p.height};
  }
  // A positive radius is taken as it stands, so it must fit the current width and height. The
  // computed one is stored in p because PalettePath reads params.radius after this call.
  if (p.radius <= 0) p.radius = HalfDiagonal(p.width, p.height);
  return LmRect{p.cx - p.radius, p.cy - p.radius, p.cx + p.radius, p.cy + p.radius};
}

// The clip moves by the offset from the draw centre to the object's position: x 100, cx 20 and a
// clip left of 5 give 85. Cutting it to the target lets the walkers index pixels without a bounds
// test.
LmRect GetBlitClipRect(const BlitTarget& t, const BlitParams& p) {
  const std::int32_t dx = p.x - p.cx, dy = p.y - p.cy;
  const LmRect shifted{p.clip.left + dx, p.clip.top + dy, p.clip.right + dx, p.clip.bottom + dy};
  return Intersect(shifted, LmRect{0, 0, t.width, t.height});
}

// Angles are not normalised, so 360 or -90 take the cos and sin route. The products are cut toward
// zero: 45 degrees with one = 1024 gives 724 for both.
Rotation RotationFixed(double angle, std::int32_t one) {
  if (angle == 0.0) return {one, 0};
  if (angle == 90.0) return {0, one};
  if (angle == 180.0) return {-one, 0};
  if (angle == 270.0) return {0, -one};
  const double r = angle * kLmDegToRad;
  return {std::int32_t(std::cos(r) * one), std::int32_t(std::sin(r) * one)};
}

// The source rectangle is not checked against the image here; BlitImage cuts it beforehand. The
// caller releases the block with FreeImageBlock.
std::uint32_t* ResamplePixels(const std::uint32_t* src, int stride, int srcX, int srcY, int srcW, int srcH,
                              int dstW, int dstH) {
  if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || !src) return nullptr;
  auto* out = static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(dstW) * dstH * 4));
  if (!out) return nullptr;
  const std::uint32_t* base = src + std::ptrdiff_t(srcY) * stride + srcX;
  if (dstW == srcW && dstH == srcH) {
    // The result is packed while source rows lie stride apart, so the copy goes row by row.
    for (int j = 0; j < dstH; ++j) std::memcpy(out + std::size_t(j) * dstW, base + std::ptrdiff_t(j) * stride, std::size_t(dstW) * 4);
    return out;
  }
  std::vector<std::int32_t> cols(static_cast<std::size_t>(dstW)), rows(static_cast<std::size_t>(dstH));
  // Path32 builds the same tables when it scales while drawing, so both routes pick identical
  // pixels.
  NearestIndexes(srcW, dstW, cols.data());
  NearestIndexes(srcH, dstH, rows.data());
  for (int j = 0; j < dstH; ++j) {
    const std::uint32_t* row = base + std::ptrdiff_t(rows[std::size_t(j)]) * stride;
    std::uint32_t* o = out + std::size_t(j) * dstW;
    for (int i = 0; i < dstW; ++i) o[i] = row[cols[std::size_t(i)]];
  }
  return out;
}

void NearestIndexes(int srcN, int dstN, std::int32_t* out) {
  // End samples map to end samples in 10-bit fixed point, and a single sample takes index 0
  // without dividing by zero. From 4 to 7 the step is 3072 / 6 = 512, and with the rounding half
  // of 512 the indexes are 0, 1, 1, 2, 2, 3, 3.
  const std::int32_t step = (srcN < 2 || dstN < 2) ? 0 : ((srcN << 10) - 1024) / (dstN - 1);
  for (int i = 0; i < dstN; ++i) out[i] = Clamp((512 + std::int64_t(i) * step) >> 10, srcN - 1);
}

// Reads the right and lower neighbours too, so the point must lie before the last column and row.
// x16 = 0x18000 means column 1 with weight 128.
std::uint32_t SampleBilinear(const SampleSource& s, std::int64_t x16, std::int64_t y16) {
  const std::uint32_t* p = s.pixels + (y16 >> 16) * s.stride + (x16 >> 16);
  return BilinearMix(p[0], p[1], p[s.stride], p[s.stride + 1], std::uint32_t(x16 >> 8) & 0xFF,
                     std::uint32_t(y16 >> 8) & 0xFF);
}

std::uint32_t SampleNearestClamped(const SampleSource& s, std::int64_t x16, std::int64_t y16) {
  std::int64_t col = x16 >> 16, row = y16 >> 16;
  bool clamped = false;
  if (col < 0) col = 0, clamped = true;
  if (col >= s.stride) col = s.stride - 1, clamped = true;
  if (row < 0) row = 0, clamped = true;
  if (row >= s.height) row = s.height - 1, clamped = true;
  const std::uint32_t px = s.pixels[row * s.stride + col];
  // A point outside the image keeps the border pixel's colour but gets alpha 0, so the over
  // recipes skip it.
  return clamped ? (px & 0x00FFFFFFu) : px;
}

std::uint32_t* ResamplePixelsBilinear(const std::uint32_t* src, int stride, int height, int srcX, int srcY,
                                      int srcW, int srcH, int dstW, int dstH) {
  if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || !src) return nullptr;
  auto* out = static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(dstW) * dstH * 4));
  if (!out) return nullptr;
  const SampleSource source{src, stride, height, 4};
  // From 4 to 7 the step is 196608 / 6 = 32768, half a pixel. The division rounds down, so no
  // sample passes the last source column.
  const std::int64_t stepX = (srcW < 2 || dstW < 2) ? 0 : ((std::int64_t(srcW) << 16) - 0x10000) / (dstW - 1);
  const std::int64_t stepY = (srcH < 2 || dstH < 2) ? 0 : ((std::int64_t(srcH) << 16) - 0x10000) / (dstH - 1);
  const std::int64_t x0 = std::int64_t(srcX) << 16, y0 = std::int64_t(srcY) << 16;
  for (int j = 0; j < dstH; ++j) {
    const std::int64_t v = j * stepY;
    const int fy = Clamp(v >> 16, srcH - 1);
    const bool edgeRow = fy == 0 || fy == srcH - 1;
    std::uint32_t* o = out + std::size_t(j) * dstW;
    for (int i = 0; i < dstW; ++i) {
      const std::int64_t u = i * stepX;
      const int fx = Clamp(u >> 16, srcW - 1);
      // Border cells of the rectangle are not blended, which keeps SampleBilinear's neighbour
      // reads inside it.
      o[i] = (edgeRow || fx == 0 || fx == srcW - 1) ? SampleNearestClamped(source, x0 + u, y0 + v)
                                                    : SampleBilinear(source, x0 + u, y0 + v);
    }
  }
  return out;
}

std::uint8_t* ResampleIndexed(const std::uint8_t* src, int stride, int srcX, int srcY, int srcW, int srcH,
                              int dstW, int dstH, std::uint32_t imageFlags) {
  if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || !src) return nullptr;
  const std::size_t eb = (imageFlags & kImgAlpha) ? 2 : 1;
  // Two bytes per element are reserved even when eb is 1; rows are still packed at dstW * eb.
  auto* out = static_cast<std::uint8_t*>(AllocImageBlock(std::size_t(dstW) * dstH * 2));
  if (!out) return nullptr;
  // This step is srcW / dstW, unlike NearestIndexes: from 4 to 7 it is 585 and picks 0, 0, 1, 1,
  // 2, 2, 3. Equal sizes give 1024, a plain copy.
  const std::int64_t stepX = (std::int64_t(srcW) << 10) / dstW, stepY = (std::int64_t(srcH) << 10) / dstH;
  for (int j = 0; j < dstH; ++j) {
    const int row = Clamp((j * stepY) >> 10, srcH - 1);
    const std::uint8_t* in = src + (std::size_t(srcY + row) * stride + srcX) * eb;
    std::uint8_t* o = out + std::size_t(j) * dstW * eb;
    for (int i = 0; i < dstW; ++i) {
      const int col = Clamp((i * stepX) >> 10, srcW - 1);
      std::memcpy(o + i * eb, in + std::size_t(col) * eb, eb);
    }
  }
  return out;
}
