// Software blitter. Sections: pixel recipes; source fetchers; walkers (unturned, nearest-turned,
// smooth-turned, row copy); the loop choice in BlitImage.
// Each case gets its own loop by instantiating a walker with a fetcher and a recipe, so no inner
// loop tests a mode flag. All blends are (a * w + b * (255 - w)) >> 8 per colour byte with no
// rounding term: stored images and golden results depend on exactly that arithmetic.
#include "engine/runtime/Blitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/runtime/BlitKernels.h"
#include "engine/runtime/LmUtil.h"

namespace {

void DailyLogSink(const char* line) { WriteDailyLog("%s", line); }
BlitLogSink g_logSink = DailyLogSink;

using blit::Mix;

inline void OverPixel(std::uint32_t& t, std::uint32_t px, std::uint32_t g) {
  const std::uint32_t ta = t >> 24;
  if (ta == 0)
    t = (px & 0x00FFFFFFu) | g << 24;
  else
    t = Mix(px, t, g) | std::max(g, ta) << 24;
}

// --- recipes: operator()(target pixel, source pixel with its alpha in the top byte) ---

struct OverFull {
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (const std::uint32_t a = px >> 24) OverPixel(t, px, a);
  }
};
struct OverFactor {
  std::uint32_t a8;
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (const std::uint32_t a = px >> 24) OverPixel(t, px, (a * a8) >> 8);
  }
};
template <bool Factor>
struct MaskedOver {
  std::uint32_t a8;
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    const std::uint32_t a = px >> 24;
    if (a == 0 || (t >> 24) != 255) return;
    t = Mix(px, t, Factor ? (a * a8) >> 8 : a) | 0xFF000000u;
  }
};
// AtLeast: palette-alpha loops pass alpha >= T, 32-bit loops alpha > T. Masked: only onto opaque
// target pixels, whose alpha stays.
template <bool Factor, bool AtLeast, bool Masked>
struct MatteOp {
  std::uint32_t a8, m, threshold;
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    const std::uint32_t a = px >> 24;
    if (AtLeast ? a < threshold : a <= threshold) return;
    if (Masked && (t >> 24) != 255) return;
    t = Mix(px, m, Factor ? (a * a8) >> 8 : a) | 0xFF000000u;
  }
};
struct CopyOp {
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (px >> 24) t = px;
  }
};
struct ConstantOp {
  std::uint32_t a8;
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (px >> 24) t = Mix(px, t, a8) | 0xFF000000u;
  }
};
template <bool Threshold>
struct ConstantMatte {
  std::uint32_t a8, m, threshold;
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (Threshold && (px >> 24) <= threshold) return;
    t = Mix(px, m, a8) | 0xFF000000u;
  }
};
struct SmoothOp {
  std::uint32_t a8;
  void operator()(std::uint32_t& t, std::uint32_t px) const { OverPixel(t, px, ((px >> 24) * a8) >> 8); }
};
struct InvertOp {
  void operator()(std::uint32_t& t, std::uint32_t px) const {
    if (px >> 24) t = (~t & 0x00FFFFFFu) | 0xFF000000u;
  }
};

// --- fetchers: Get(x, y, px) inside the source rectangle; false skips the point (the key) ---

struct Fetch32 {
  const std::uint32_t* base;
  std::ptrdiff_t stride;
  bool Get(int x, int y, std::uint32_t& px) const {
    px = base[y * stride + x];
    return true;
  }
};
struct FetchIndex {
  const std::uint8_t* base;
  std::ptrdiff_t stride;
  const std::uint32_t* pal;
  std::uint32_t key;
  bool Get(int x, int y, std::uint32_t& px) const {
    const std::uint8_t i = base[y * stride + x];
    if (i == key) return false;
    px = pal[i];
    return true;
  }
};
struct FetchIndexAlpha {
  const std::uint8_t* base;  // index, alpha pairs
  std::ptrdiff_t stride;     // in elements
  const std::uint32_t* pal;
  std::uint32_t key;
  bool Get(int x, int y, std::uint32_t& px) const {
    const std::uint8_t* e = base + (y * stride + x) * 2;
    if (e[0] == key) return false;
    px = (pal[e[0]] & 0x00FFFFFFu) | std::uint32_t(e[1]) << 24;
    return true;
  }
};

// --- row kernels of the 32-bit loops: the generic form, four-pixel SSE2 forms of the hot recipes,
// and an eight-pixel AVX2 form of the over recipe chosen at run time; all compute the same bytes ---

template <class Op>
inline void RowKernel(std::uint32_t* dst, const std::uint32_t* src, int n, const Op& op) {
  for (int i = 0; i < n; ++i) op(dst[i], src[i]);
}

#if defined(__SSE2__)
// (s * g + t * (255 - g)) >> 8 on 16-bit lanes holding one byte each, g16 the matching weights.
// s * g + t * (255 - g) = (s - t) * g + (t << 8) - t; the true value lies in 0..65025, so the
// same sum taken modulo 2^16 is exact and needs one multiply.
[[gnu::always_inline]] inline __m128i MixHalf(__m128i s16, __m128i t16, __m128i g16) {
  const __m128i v = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(s16, t16), g16), _mm_sub_epi16(_mm_slli_epi16(t16, 8), t16));
  return _mm_srli_epi16(v, 8);
}
[[gnu::always_inline]] inline __m128i Mix4(__m128i s, __m128i t, __m128i gLo, __m128i gHi) {
  const __m128i z = _mm_setzero_si128();
  return _mm_packus_epi16(MixHalf(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(t, z), gLo),
                          MixHalf(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(t, z), gHi));
}
// Per-pixel weights (0..255 in the low byte of each 32-bit lane) spread over the channel lanes.
[[gnu::always_inline]] inline void SpreadWeights(__m128i g32, __m128i& lo, __m128i& hi) {
  const __m128i g = _mm_or_si128(g32, _mm_slli_epi32(g32, 16));  // weight in both 16-bit halves
  lo = _mm_unpacklo_epi32(g, g);
  hi = _mm_unpackhi_epi32(g, g);
}
[[gnu::always_inline]] inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

template <bool Factor>
[[gnu::always_inline]] inline void OverRowBody(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t a8) {
  const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi32(int(a8));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i noSource = _mm_cmpeq_epi32(a, zero);
    if (_mm_movemask_epi8(noSource) == 0xFFFF) continue;
    const __m128i g = Factor ? _mm_srli_epi32(_mm_mullo_epi16(a, factor), 8) : a;
    __m128i gLo, gHi;
    SpreadWeights(g, gLo, gHi);
    const __m128i gAlpha = _mm_slli_epi32(g, 24);
    // Alpha: the larger of g and the target's; onto a transparent target the source colour and g.
    const __m128i blended =
        _mm_or_si128(_mm_andnot_si128(alphaMask, Mix4(s, t, gLo, gHi)), _mm_max_epu8(gAlpha, _mm_and_si128(t, alphaMask)));
    const __m128i onClear = _mm_or_si128(_mm_andnot_si128(alphaMask, s), gAlpha);
    const __m128i clearTarget = _mm_cmpeq_epi32(_mm_and_si128(t, alphaMask), zero);
    const __m128i r = Select(noSource, t, Select(clearTarget, onClear, blended));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  const OverFactor tailFactor{a8};
  for (; i < n; ++i) {
    if (Factor)
      tailFactor(dst[i], src[i]);
    else
      OverFull{}(dst[i], src[i]);
  }
}

// Eight pixels at a time where the processor has 256-bit integer vectors: the same blend as the
// four-pixel form, with the channels split by byte parity instead of unpacked; identical results.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i MixHalf8(__m256i s16, __m256i t16, __m256i g16) {
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(s16, t16), g16),
                                     _mm256_sub_epi16(_mm256_slli_epi16(t16, 8), t16));
  return _mm256_srli_epi16(v, 8);
}
template <bool Factor>
[[gnu::target("avx2")]] void OverRowVex(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t a8) {
  const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor = _mm256_set1_epi32(int(a8));
  const __m256i evenBytes = _mm256_set1_epi32(0x00FF00FF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i noSource = _mm256_cmpeq_epi32(a, zero);
    if (_mm256_movemask_epi8(noSource) == -1) continue;
    const __m256i g = Factor ? _mm256_srli_epi32(_mm256_mullo_epi16(a, factor), 8) : a;
    const __m256i g2 = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
    // Blue and red in the even bytes, green and alpha in the odd ones: one weight per 16-bit lane.
    const __m256i rb = MixHalf8(_mm256_and_si256(s, evenBytes), _mm256_and_si256(t, evenBytes), g2);
    const __m256i ag = MixHalf8(_mm256_srli_epi16(s, 8), _mm256_srli_epi16(t, 8), g2);
    const __m256i mixed = _mm256_or_si256(rb, _mm256_slli_epi16(ag, 8));
    const __m256i tAlpha = _mm256_and_si256(t, alphaMask);
    const __m256i clearTarget = _mm256_cmpeq_epi32(tAlpha, zero);
    __m256i r;
    if constexpr (Factor) {
      const __m256i gAlpha = _mm256_slli_epi32(g, 24);
      const __m256i blended = _mm256_or_si256(_mm256_andnot_si256(alphaMask, mixed), _mm256_max_epu8(gAlpha, tAlpha));
      const __m256i onClear = _mm256_or_si256(_mm256_andnot_si256(alphaMask, s), gAlpha);
      r = _mm256_blendv_epi8(blended, onClear, clearTarget);
    } else {
      // g is the source's own alpha byte: onto a clear target the pixel is the source itself, and
      // the larger alpha is the larger of the two alpha bytes.
      const __m256i blended = _mm256_blendv_epi8(mixed, _mm256_max_epu8(s, t), alphaMask);
      r = _mm256_blendv_epi8(blended, s, clearTarget);
    }
    r = _mm256_blendv_epi8(r, t, noSource);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
  }
  OverRowBody<Factor>(dst + i, src + i, n - i, a8);
}
template <bool Factor>
void OverRowSse2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t a8) {
  OverRowBody<Factor>(dst, src, n, a8);
}
bool HasWideVectors() {
  __builtin_cpu_init();  // may run before the run-time's own detection
  return __builtin_cpu_supports("avx2");
}
bool g_vex = HasWideVectors();
template <bool Factor>
inline void OverRow(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t a8) {
  if (g_vex)
    OverRowVex<Factor>(dst, src, n, a8);
  else
    OverRowSse2<Factor>(dst, src, n, a8);
}

inline void RowKernel(std::uint32_t* dst, const std::uint32_t* src, int n, const OverFull&) {
  OverRow<false>(dst, src, n, 255);
}
inline void RowKernel(std::uint32_t* dst, const std::uint32_t* src, int n, const OverFactor& op) {
  OverRow<true>(dst, src, n, op.a8);
}
inline void RowKernel(std::uint32_t* dst, const std::uint32_t* src, int n, const CopyOp&) {
  const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i noSource = _mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(noSource, t, s));
  }
  for (; i < n; ++i) CopyOp{}(dst[i], src[i]);
}
inline void RowKernel(std::uint32_t* dst, const std::uint32_t* src, int n, const ConstantOp& op) {
  const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
  __m128i gLo, gHi;
  SpreadWeights(_mm_set1_epi32(int(op.a8)), gLo, gHi);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i noSource = _mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), _mm_setzero_si128());
    const __m128i blended = _mm_or_si128(Mix4(s, t, gLo, gHi), alphaMask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(noSource, t, blended));
  }
  for (; i < n; ++i) op(dst[i], src[i]);
}
#endif

struct Surface {
  std::uint32_t* pixels;
  std::ptrdiff_t stride;
  LmRect clip;
};

// --- walkers ---

template <class F, class Op>
void Unturned(const Surface& d, int ox, int oy, int w, int h, const F& f, const Op& op) {
  const int x0 = std::max(ox, d.clip.left), x1 = int(std::min<std::int64_t>(std::int64_t(ox) + w, d.clip.right));
  const int y0 = std::max(oy, d.clip.top), y1 = int(std::min<std::int64_t>(std::int64_t(oy) + h, d.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = d.pixels + y * d.stride;
    const int sy = y - oy;
    for (int x = x0; x < x1; ++x) {
      std::uint32_t px;
      if (f.Get(x - ox, sy, px)) op(row[x], px);
    }
  }
}

// Unturned 32-bit loops go through the row kernels.
template <class Op>
void Unturned(const Surface& d, int ox, int oy, int w, int h, const Fetch32& f, const Op& op) {
  const int x0 = std::max(ox, d.clip.left), x1 = int(std::min<std::int64_t>(std::int64_t(ox) + w, d.clip.right));
  const int y0 = std::max(oy, d.clip.top), y1 = int(std::min<std::int64_t>(std::int64_t(oy) + h, d.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y)
    RowKernel(d.pixels + y * d.stride + x0, f.base + (y - oy) * f.stride + (x0 - ox), x1 - x0, op);
}

// First i in [lo, hi) for which pred holds, pred being false then true along i.
template <class P>
int FirstTrue(int lo, int hi, const P& pred) {
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Narrows [begin, end) to the columns where lo <= f(i) < hi, f being monotone in i with the sign
// of slope. The turned loops use it to find, per row, exactly the columns whose source point lies
// inside the source, so the inner loop tests nothing.
template <class F>
void Narrow(int& begin, int& end, std::int64_t slope, std::int64_t lo, std::int64_t hi, const F& f) {
  if (begin >= end) return;
  if (slope == 0) {
    const std::int64_t v = f(begin);
    if (v < lo || v >= hi) end = begin;
  } else if (slope > 0) {
    begin = FirstTrue(begin, end, [&](int i) { return f(i) >= lo; });
    end = FirstTrue(begin, end, [&](int i) { return f(i) >= hi; });
  } else {
    begin = FirstTrue(begin, end, [&](int i) { return f(i) < hi; });
    end = FirstTrue(begin, end, [&](int i) { return f(i) < lo; });
  }
}

// Inverse nearest rotation of a sw x sh source over the 2R square at (x0, y0), in 10-bit fixed point.
// The square is cut to the clip rectangle; both sums are linear in the column, so stepping them keeps
// the same integers as the direct formula (all within 32 bits for 16-bit image sizes).
template <class F, class Op>
void TurnedNearest(const Surface& d, int x0, int y0, int sw, int sh, Rotation rot, const F& f, const Op& op) {
  const int R = HalfDiagonal(sw, sh);
  const int ax = (sw + 1) / 2, ay = (sh + 1) / 2;
  const std::int32_t c = rot.c, s = rot.s;
  const int kBegin = std::max(0, d.clip.top - y0), kEnd = std::min(2 * R, d.clip.bottom - y0);
  const int iBegin = std::max(0, d.clip.left - x0), iEnd = std::min(2 * R, d.clip.right - x0);
  std::vector<std::uint32_t> line;
  for (int k = kBegin; k < kEnd; ++k) {
    std::uint32_t* row = d.pixels + (y0 + k) * d.stride + x0;
    const std::int32_t exBase = c * (0 - R) + s * (R - k);
    const std::int32_t etBase = c * (R - k) + s * R;
    // srcX = ax + (ex >> 10) inside 0..sw-1; srcY = ay - (et >> 10) inside 0..sh-1 (srcY >= 0 is
    // the same test as t <= ay).
    int begin = iBegin, end = iEnd;
    Narrow(begin, end, c, 0, sw, [&](int i) { return std::int64_t(ax + ((exBase + c * i) >> 10)); });
    Narrow(begin, end, s, 0, sh, [&](int i) { return std::int64_t(ay - ((etBase - s * i) >> 10)); });
    std::int32_t ex = exBase + c * begin, et = etBase - s * begin;
    if constexpr (std::is_same_v<F, Fetch32>) {
      // Every point of the span is drawn: gather it, then blend it with the row kernel.
      if (end - begin > int(line.size())) line.resize(std::size_t(end - begin));
      for (int i = begin; i < end; ++i, ex += c, et -= s)
        line[std::size_t(i - begin)] = f.base[(ay - (et >> 10)) * f.stride + ax + (ex >> 10)];
      if (end > begin) RowKernel(row + begin, line.data(), end - begin, op);
    } else {
      for (int i = begin; i < end; ++i, ex += c, et -= s) {
        std::uint32_t px;
        if (f.Get(ax + (ex >> 10), ay - (et >> 10), px)) op(row[i], px);
      }
    }
  }
}

// Inverse rotation in 16.16 with bilinear samples away from the source's border.
template <class Op>
void TurnedSmooth(const Surface& d, int x0, int y0, const std::uint32_t* src, std::ptrdiff_t stride, int sw,
                  int sh, Rotation rot, const Op& op) {
  const int R = HalfDiagonal(sw, sh);
  const std::int64_t c = rot.c, s = rot.s;
  const int kBegin = std::max(0, d.clip.top - y0), kEnd = std::min(2 * R, d.clip.bottom - y0);
  const int iBegin = std::max(0, d.clip.left - x0), iEnd = std::min(2 * R, d.clip.right - x0);
  for (int k = kBegin; k < kEnd; ++k) {
    std::uint32_t* row = d.pixels + (y0 + k) * d.stride + x0;
    const std::int64_t gxBase = std::int64_t(sw + 1) * 32768 - c * R + s * (R - k);
    const std::int64_t gyBase = std::int64_t(sh + 1) * 32768 - s * R - c * (R - k);
    // The point is used while 0 <= gx < sw << 16 and 0 <= gy < sh << 16.
    int begin = iBegin, end = iEnd;
    Narrow(begin, end, c, 0, std::int64_t(sw) << 16, [&](int i) { return gxBase + c * i; });
    Narrow(begin, end, s, 0, std::int64_t(sh) << 16, [&](int i) { return gyBase + s * i; });
    std::int64_t gx = gxBase + c * begin, gy = gyBase + s * begin;
    for (int i = begin; i < end; ++i, gx += c, gy += s) {
      const std::int64_t X = gx >> 16, Y = gy >> 16;
      const std::uint32_t* p = src + Y * stride + X;
      std::uint32_t px;
      if (gx < 65536 || gy < 65536 || X == sw - 1 || Y == sh - 1)
        px = p[0];
      else
        px = BilinearMix(p[0], p[1], p[stride], p[stride + 1], std::uint32_t(gx >> 8) & 0xFF,
                         std::uint32_t(gy >> 8) & 0xFF);
      op(row[i], px);
    }
  }
}

// Nearest scaling folded into the unturned loops: each clipped row is gathered from the source
// through the index tables and then drawn by the row kernel, with no scaled copy of the whole image.
struct Fetch32Scaled {
  const std::uint32_t* base;
  std::ptrdiff_t stride;
  const std::int32_t* cols;
  const std::int32_t* rows;
};

template <class Op>
void Unturned(const Surface& d, int ox, int oy, int w, int h, const Fetch32Scaled& f, const Op& op) {
  const int x0 = std::max(ox, d.clip.left), x1 = int(std::min<std::int64_t>(std::int64_t(ox) + w, d.clip.right));
  const int y0 = std::max(oy, d.clip.top), y1 = int(std::min<std::int64_t>(std::int64_t(oy) + h, d.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  std::uint32_t* line = static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(n) * 4));
  if (!line) return;
  const std::int32_t* cols = f.cols + (x0 - ox);
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* src = f.base + f.rows[y - oy] * f.stride;
    // Rows of a scaled-up image repeat: gather a row once and draw it as often as it recurs.
    if (y == y0 || f.rows[y - oy] != f.rows[y - 1 - oy])
      for (int i = 0; i < n; ++i) line[i] = src[cols[i]];
    RowKernel(d.pixels + y * d.stride + x0, line, n, op);
  }
  FreeImageBlock(line);
}

void RowCopyScaled(const Surface& d, int ox, int oy, int w, int h, const Fetch32Scaled& f) {
  const int x0 = std::max(ox, d.clip.left), x1 = int(std::min<std::int64_t>(std::int64_t(ox) + w, d.clip.right));
  const int y0 = std::max(oy, d.clip.top), y1 = int(std::min<std::int64_t>(std::int64_t(oy) + h, d.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  const std::int32_t* cols = f.cols + (x0 - ox);
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* src = f.base + f.rows[y - oy] * f.stride;
    std::uint32_t* out = d.pixels + y * d.stride + x0;
    for (int i = 0; i < x1 - x0; ++i) out[i] = src[cols[i]];
  }
}

void RowCopy(const Surface& d, int ox, int oy, int w, int h, const std::uint32_t* src, std::ptrdiff_t stride) {
  const int x0 = std::max(ox, d.clip.left), x1 = int(std::min<std::int64_t>(std::int64_t(ox) + w, d.clip.right));
  const int y0 = std::max(oy, d.clip.top), y1 = int(std::min<std::int64_t>(std::int64_t(oy) + h, d.clip.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(d.pixels + y * d.stride + x0, src + (y - oy) * stride + (x0 - ox), std::size_t(x1 - x0) * 4);
}

// --- alpha ranges of the loops, shared by the palette and 32-bit forms ---

struct Mode {
  double alpha;
  std::uint32_t a8;
  bool matte;
  std::uint32_t m;  // matte colour as a pixel (B, G, R)
  std::uint32_t threshold;
};

// Palette-alpha and alpha loops (unturned), masked or not.
template <bool AtLeast, bool Masked, class Walk>
void AlphaRanges(const Mode& mo, const Walk& walk) {
  if (mo.alpha > 0.0 && mo.alpha < 1.0) {
    if (mo.matte)
      walk(MatteOp<true, AtLeast, Masked>{mo.a8, mo.m, mo.threshold});
    else if (Masked)
      walk(MaskedOver<true>{mo.a8});
    else
      walk(OverFactor{mo.a8});
  } else if (mo.alpha != 0.0) {
    if (mo.matte)
      walk(MatteOp<false, AtLeast, Masked>{mo.a8, mo.m, mo.threshold});
    else if (Masked)
      walk(MaskedOver<false>{mo.a8});
    else
      walk(OverFull{});
  }
}

// Palette-alpha and alpha turned loops.
template <bool AtLeast, class Walk>
void TurnedAlphaRanges(const Mode& mo, const Walk& walk) {
  const bool full = mo.alpha < 0.0 || mo.alpha >= 1.0;
  if (full) {
    if (mo.matte)
      walk(MatteOp<false, AtLeast, false>{mo.a8, mo.m, mo.threshold});
    else
      walk(OverFull{});
  } else {
    if (mo.matte)
      walk(MatteOp<true, AtLeast, false>{mo.a8, mo.m, mo.threshold});
    else
      walk(OverFactor{mo.a8});
  }
}

// Palette and keyed loops: copy, constant or constant matte. Threshold: the 32-bit form tests the
// matte threshold, the palette form only the key.
template <bool Threshold, class Walk>
void ConstantRanges(const Mode& mo, const Walk& walk) {
  if (mo.alpha >= 1.0)
    walk(CopyOp{});
  else if (mo.alpha > 0.0) {
    if (mo.matte)
      walk(ConstantMatte<Threshold>{mo.a8, mo.m, mo.threshold});
    else
      walk(ConstantOp{mo.a8});
  }
}

std::uint32_t LowByteOfScaledAlpha(double alpha) {
  const double v = alpha * 255.0;
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return std::uint32_t(std::int32_t(v)) & 0xFF;
}

void PalettePath(const Surface& d, BlitParams& params, const ImageDesc& image, int srcX, int srcY, int srcW,
                 int srcH, const Mode& mo) {
  if (!image.palette) {
    g_logSink("256color pic without rgbquad!");
    return;
  }
  const LmRect bounds = GetDrawBounds(params);
  const int dw = params.width, dh = params.height;
  const bool withAlpha = image.flags & kImgAlpha;
  const std::size_t eb = withAlpha ? 2 : 1;

  // Palette as ready pixels; entries the image does not have stay black.
  std::uint32_t pal[256] = {};
  std::size_t entries = std::min<std::size_t>(image.paletteCount, 256);
  // With the pps byte flag the "palette" is the 32-byte extension block, whatever the count says.
  if (image.flags & kImgPpsBytes) entries = std::min<std::size_t>(entries, 32 / 3);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = image.palette + i * 3;
    pal[i] = 0xFF000000u | std::uint32_t(e[0]) << 16 | std::uint32_t(e[1]) << 8 | e[2];
  }
  for (std::size_t i = entries; i < 256; ++i) pal[i] = 0xFF000000u;

  const std::uint8_t* base = image.pixels + (std::size_t(srcY) * image.width + srcX) * eb;
  std::ptrdiff_t stride = image.width;
  int sw = srcW, sh = srcH;
  std::uint8_t* resampled = nullptr;
  if (dw != srcW || dh != srcH) {
    resampled = ResampleIndexed(image.pixels, image.width, srcX, srcY, srcW, srcH, dw, dh, image.flags);
    if (!resampled) return;
    base = resampled;
    stride = dw;
    sw = dw;
    sh = dh;
  }
  const std::uint32_t key = image.colourKey;
  const FetchIndex fi{base, stride, pal, key};
  const FetchIndexAlpha fa{base, stride, pal, key};
  // An unturned loop always centres the image on (cx, cy), also for an angle below one degree.
  const int ux = params.angle == 0.0 ? bounds.left : params.cx - (sw + 1) / 2;
  const int uy = params.angle == 0.0 ? bounds.top : params.cy - (sh + 1) / 2;
  const Rotation q10 = RotationFixed(params.angle, 1024);
  auto unturned = [&](const auto& f) { return [&](const auto& op) { Unturned(d, ux, uy, sw, sh, f, op); }; };
  auto turned = [&](const auto& f) {
    return [&](const auto& op) { TurnedNearest(d, bounds.left, bounds.top, sw, sh, q10, f, op); };
  };
  auto smooth = [&]() {
    // Smooth turning samples colours: the elements become pixels first, the key included.
    std::uint32_t* px = static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(sw) * sh * 4));
    if (!px) return;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const std::uint8_t* e = base + (y * stride + x) * std::ptrdiff_t(eb);
        px[y * sw + x] = withAlpha ? (pal[e[0]] & 0x00FFFFFFu) | std::uint32_t(e[1]) << 24 : pal[e[0]];
      }
    TurnedSmooth(d, bounds.left, bounds.top, px, sw, sw, sh, RotationFixed(params.angle, 65536), SmoothOp{mo.a8});
    FreeImageBlock(px);
  };

  if ((params.flags & kObjInvert) && (image.flags & kImgTransparent)) {
    const int r = params.radius;
    if (withAlpha)
      TurnedNearest(d, params.cx - r, params.cy - r, sw, sh, q10, fa, InvertOp{});
    else
      TurnedNearest(d, params.cx - r, params.cy - r, sw, sh, q10, fi, InvertOp{});
  } else if (withAlpha) {
    if (params.angle == 0.0) {
      if (params.flags & kObjDrawOnOpaqueOnly)
        AlphaRanges<true, true>(mo, unturned(fa));
      else
        AlphaRanges<true, false>(mo, unturned(fa));
    } else if (params.flags & kObjSmoothTurning) {
      smooth();
    } else {
      TurnedAlphaRanges<true>(mo, turned(fa));
    }
  } else if (std::trunc(params.angle) == 0.0) {
    ConstantRanges<false>(mo, unturned(fi));
  } else if (params.flags & kObjSmoothTurning) {
    smooth();
  } else {
    ConstantRanges<false>(mo, turned(fi));
  }
  FreeImageBlock(resampled);
}

void Path32(const Surface& d, BlitParams& params, const ImageDesc& image, int srcX, int srcY, int srcW, int srcH,
            const Mode& mo) {
  const int dw = params.width, dh = params.height;
  int cornerX, cornerY;
  if (params.angle == 0.0) {
    cornerX = params.cx - (dw + 1) / 2;
    cornerY = params.cy - (dh + 1) / 2;
  } else {
    if (params.radius <= 0) params.radius = HalfDiagonal(dw, dh);
    cornerX = params.cx - params.radius;
    cornerY = params.cy - params.radius;
  }
  const auto* all = reinterpret_cast<const std::uint32_t*>(image.pixels);
  const std::uint32_t* base = all + std::size_t(srcY) * image.width + srcX;
  std::ptrdiff_t stride = image.width;
  int sw = srcW, sh = srcH;
  std::uint32_t* resampled = nullptr;
  std::vector<std::int32_t> cols, rows;
  const bool invert = (params.flags & kObjInvert) && (image.flags & kImgTransparent);
  const bool unturnedLoop =
      !invert && ((image.flags & kImgAlpha) ? params.angle == 0.0 : std::trunc(params.angle) == 0.0);
  const bool fused = (dw != srcW || dh != srcH) && !(params.flags & kObjSmoothScaling) && unturnedLoop;
  if (fused) {
    if (dw <= 0 || dh <= 0) return;
    cols.resize(std::size_t(dw));
    rows.resize(std::size_t(dh));
    NearestIndexes(srcW, dw, cols.data());
    NearestIndexes(srcH, dh, rows.data());
    sw = dw;
    sh = dh;
  } else if (dw != srcW || dh != srcH) {
    const int imageRows = image.frameCount > 1 ? image.height * image.frameCount : image.height;
    resampled = (params.flags & kObjSmoothScaling)
                    ? ResamplePixelsBilinear(all, image.width, imageRows, srcX, srcY, srcW, srcH, dw, dh)
                    : ResamplePixels(all, image.width, srcX, srcY, srcW, srcH, dw, dh);
    if (!resampled) return;
    base = resampled;
    stride = dw;
    sw = dw;
    sh = dh;
  }
  const Fetch32 f{base, stride};
  const Fetch32Scaled fs{base, stride, cols.data(), rows.data()};
  const int ux = params.angle == 0.0 ? cornerX : params.cx - (sw + 1) / 2;
  const int uy = params.angle == 0.0 ? cornerY : params.cy - (sh + 1) / 2;
  const Rotation q10 = RotationFixed(params.angle, 1024);
  auto unturned = [&](const auto& op) {
    if (fused)
      Unturned(d, ux, uy, sw, sh, fs, op);
    else
      Unturned(d, ux, uy, sw, sh, f, op);
  };
  auto turned = [&](const auto& op) { TurnedNearest(d, cornerX, cornerY, sw, sh, q10, f, op); };
  auto smooth = [&]() {
    TurnedSmooth(d, cornerX, cornerY, base, stride, sw, sh, RotationFixed(params.angle, 65536), SmoothOp{mo.a8});
  };

  if (invert) {
    const int r = params.radius;
    TurnedNearest(d, params.cx - r, params.cy - r, sw, sh, q10, f, InvertOp{});
  } else if (image.flags & kImgAlpha) {
    if (params.angle == 0.0) {
      if (params.flags & kObjDrawOnOpaqueOnly)
        AlphaRanges<false, true>(mo, unturned);
      else
        AlphaRanges<false, false>(mo, unturned);
    } else if (params.flags & kObjSmoothTurning) {
      smooth();
    } else {
      TurnedAlphaRanges<false>(mo, turned);
    }
  } else if (std::trunc(params.angle) == 0.0) {
    if ((image.flags & kImgTransparent) || mo.alpha < 1.0)
      ConstantRanges<true>(mo, unturned);
    else
      fused ? RowCopyScaled(d, ux, uy, sw, sh, fs) : RowCopy(d, ux, uy, sw, sh, base, stride);
  } else if (params.flags & kObjSmoothTurning) {
    smooth();
  } else {
    ConstantRanges<true>(mo, turned);
  }
  FreeImageBlock(resampled);
}

}  // namespace

void SetBlitLogSink(BlitLogSink sink) { g_logSink = sink ? sink : DailyLogSink; }

bool blit::UseWideKernels(bool wanted) {
#if defined(__SSE2__)
  g_vex = wanted && HasWideVectors();
  return g_vex;
#else
  (void)wanted;
  return false;
#endif
}

void BlitImage(const BlitTarget& target, BlitParams& params, const ImageDesc& image, int srcX, int srcY,
               int srcW, int srcH, double alpha, std::uint32_t matte) {
  if (!target.pixels || target.width <= 0 || target.height <= 0 || !image.pixels || image.width == 0) return;
  const std::uint32_t pixelBytes = ImagePixelBytes(image);
  std::int64_t rows = image.frameCount > 1 ? std::int64_t(image.height) * image.frameCount : image.height;
  // Never read past the pixel block, whatever the record claims.
  rows = std::min<std::int64_t>(rows, image.byteSize / (std::int64_t(image.width) * pixelBytes));
  // A rectangle starting left of or above the image starts at its edge instead.
  std::int64_t x = srcX, y = srcY, w = srcW, h = srcH;
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  w = std::min<std::int64_t>(w, image.width - x);
  h = std::min<std::int64_t>(h, rows - y);
  if (w <= 0 || h <= 0) return;

  Surface d{target.pixels, target.width, LmRect{0, 0, target.width, target.height}};
  if (params.flags & kObjClip) d.clip = GetBlitClipRect(target, params);
  Mode mo;
  mo.alpha = alpha;
  mo.a8 = LowByteOfScaledAlpha(alpha);
  mo.matte = matte != kNoMatte;
  mo.m = (matte & 0xFF) << 16 | (matte & 0xFF00) | ((matte >> 16) & 0xFF);
  mo.threshold = matte >> 24;
  if (image.flags & (kImgPpsBytes | kImgIndexed))
    PalettePath(d, params, image, int(x), int(y), int(w), int(h), mo);
  else
    Path32(d, params, image, int(x), int(y), int(w), int(h), mo);
}
