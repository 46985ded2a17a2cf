// Blit geometry: bounds, clip, the two scalers, rotation coefficients and the samplers.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/ImageRecords.h"

namespace {

// The radius stays 0 here, which GetDrawBounds takes as not yet worked out when the angle is
// turned.
BlitParams Params(double angle, int cx, int cy, int w, int h) {
  BlitParams p{};
  p.angle = angle;
  p.cx = cx;
  p.cy = cy;
  p.width = w;
  p.height = h;
  return p;
}

// An odd size puts the extra pixel left of or above the centre: width 5 at x = 10 starts at 10 -
// (5 + 1) / 2 = 7 and ends before 12.
TEST(BlitGeometry, DrawBounds) {
  BlitParams p = Params(0.0, 10, 20, 5, 4);
  LmRect r = GetDrawBounds(p);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.bottom, 22);
  EXPECT_EQ(p.radius, 0);

  p = Params(30.0, 10, 20, 6, 8);  // half diagonal 5
  r = GetDrawBounds(p);
  EXPECT_EQ(p.radius, 5);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 25);

  // The parameters are built afresh because the call above wrote radius 5 back into p.
  p = Params(30.0, 10, 20, 6, 8);
  p.radius = 2;  // a preset radius is used as it is
  r = GetDrawBounds(p);
  EXPECT_EQ(r.left, 8);
  EXPECT_EQ(p.radius, 2);
}

// The clip moves by (x - cx, y - cy) before it is cut: left -20 + 5 = -15 becomes 0, and bottom 70
// - 2 = 68 becomes the target's height 50.
TEST(BlitGeometry, ClipRectIsShiftedAndCutToTheTarget) {
  const BlitTarget t{nullptr, 100, 50, 4, 0xFF00FF};
  BlitParams p = Params(0.0, 40, 30, 10, 10);
  p.x = 45;
  p.y = 28;
  p.clip = LmRect{-20, 5, 60, 70};
  LmRect r = GetBlitClipRect(t, p);  // shifted by (5, -2)
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 65);
  EXPECT_EQ(r.bottom, 50);
  p.clip = LmRect{200, 0, 300, 10};
  r = GetBlitClipRect(t, p);
  // A clip that misses the target comes back as four zeros; the OR is 0 only if each of them is.
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
}

TEST(BlitGeometry, NearestScaling) {
  const std::uint32_t one[1] = {0xAABBCCDD};
  std::uint32_t* up = ResamplePixels(one, 1, 0, 0, 1, 1, 8, 1);
  ASSERT_NE(up, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(up[i], 0xAABBCCDDu);
  FreeImageBlock(up);

  const std::uint32_t row[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  std::uint32_t* down = ResamplePixels(row, 8, 0, 0, 8, 1, 1, 1);
  EXPECT_EQ(down[0], 10u);
  FreeImageBlock(down);
  // 8 -> 3: step (8192 - 1024) / 2 = 3584; positions 512, 4096, 7680 -> 0, 4, 7.
  std::uint32_t* three = ResamplePixels(row, 8, 0, 0, 8, 1, 3, 1);
  EXPECT_EQ(three[0], 10u);
  EXPECT_EQ(three[1], 14u);
  EXPECT_EQ(three[2], 17u);
  FreeImageBlock(three);
  // A drawn width of 0 yields no block, so there is nothing to free.
  EXPECT_EQ(ResamplePixels(row, 8, 0, 0, 8, 1, 0, 1), nullptr);
}

TEST(BlitGeometry, BilinearScalingUsesClampedNearestAtTheBorder) {
  // 4 x 3 image; scale the middle 2 x 1 rectangle... every point there is on its border.
  std::vector<std::uint32_t> img(12);
  // The low byte is 16 times the pixel's index, so a result shows which source pixel it came from.
  for (int i = 0; i < 12; ++i) img[i] = 0xFF000000u | std::uint32_t(i * 16);
  std::uint32_t* out = ResamplePixelsBilinear(img.data(), 4, 3, 1, 1, 2, 1, 3, 2);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], img[5]);
  EXPECT_EQ(out[2], img[6]);
  FreeImageBlock(out);

  const SampleSource s{img.data(), 4, 3, 4};
  EXPECT_EQ(SampleNearestClamped(s, -1, 0), img[0] & 0x00FFFFFFu);           // clamped: alpha 0
  EXPECT_EQ(SampleNearestClamped(s, 3 << 16, 2 << 16), img[11]);           // inside: as is
  // Coordinates are 16.16, so 4 << 16 is one past the last column and falls back to column 3 of
  // row 1, which is index 7.
  EXPECT_EQ(SampleNearestClamped(s, 4 << 16, 1 << 16), img[7] & 0x00FFFFFFu);
  // Half way between pixels 0 and 1 horizontally: a = 128, b = 0.
  const std::uint32_t mid = SampleBilinear(s, 0x8000, 0);
  EXPECT_EQ(mid & 0xFF, (0u * 128 + 16u * 128) >> 8);
  EXPECT_EQ(mid >> 24, 0xFFu);
}

TEST(BlitGeometry, IndexedScalingStartsAtZero) {
  const std::uint8_t idx[4] = {1, 2, 3, 4};
  std::uint8_t* out = ResampleIndexed(idx, 4, 0, 0, 4, 1, 2, 1, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 1);  // position 0, not half a pixel in
  EXPECT_EQ(out[1], 3);
  FreeImageBlock(out);
  const std::uint8_t pairs[4] = {7, 70, 8, 80};
  // With kImgAlpha a pixel is an index byte and an alpha byte that must move together, and the
  // widths count pixels, not bytes.
  out = ResampleIndexed(pairs, 2, 0, 0, 2, 1, 4, 1, kImgAlpha);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 70);
  EXPECT_EQ(out[6], 8);
  EXPECT_EQ(out[7], 80);
  FreeImageBlock(out);
}

TEST(BlitGeometry, RightAnglesAreExactOthersGoThroughCosAndSin) {
  // Right angles need their own case: sin with the constant 3.14159 falls just short of 1, and
  // truncation would make 1023 of 1024.
  EXPECT_EQ(RotationFixed(90.0, 1024).c, 0);
  EXPECT_EQ(RotationFixed(90.0, 1024).s, 1024);
  EXPECT_EQ(RotationFixed(180.0, 65536).c, -65536);
  EXPECT_EQ(RotationFixed(270.0, 1024).s, -1024);
  const Rotation r = RotationFixed(89.9, 1024);
  EXPECT_EQ(r.s, 1023);  // trunc(sin(89.9 * 3.14159 / 180) * 1024)
  EXPECT_EQ(r.c, 1);
  // 360 degrees is not special: the constant is not exactly pi / 180.
  EXPECT_EQ(RotationFixed(360.0, 65536).c, 65535);
  EXPECT_EQ(HalfDiagonal(3, 4), 2);
  // A zero side gives 0, not half of the other side.
  EXPECT_EQ(HalfDiagonal(0, 4), 0);
}

}  // namespace
