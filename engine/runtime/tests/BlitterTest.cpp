// Blitter: recipes checked pixel by pixel against the blend formulas worked by hand, then a golden
// table (seeded images, every loop, scaling, turning, clipping, sources outside the image) pinned
// by a hash of each result so that a faster blitter must draw the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/BlitKernels.h"
#include "engine/runtime/Blitter.h"
#include "platform/core/Random.h"

namespace {

// ---------- small fixtures ----------

struct Image {
  ImageDesc d{};
  // The image owns its pixel and palette blocks and releases them in the destructor. Tests pass it
  // by reference, because a copy would release the same blocks again.
  Image(std::uint16_t w, std::uint16_t h, std::uint32_t flags, std::uint16_t frames = 1) {
    d.width = w;
    d.height = h;
    d.flags = flags;
    d.frameCount = frames;
    d.colourKey = kNoColourKeyIndex;
    d.gridColumns = 1;
    // The size is worked out after the flags are stored, since the bytes per pixel depend on the
    // kind of image: four for a 32-bit pixel, two for an index with alpha.
    d.byteSize = std::uint32_t(w) * h * frames * ImagePixelBytes(d);
    d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
    if (flags & kImgIndexed) {
      d.paletteCount = 256;
      // 256 entries of three bytes, stored in the order R, G, B that SetEntry writes.
      d.palette = static_cast<std::uint8_t*>(AllocImageBlock(768));
    }
  }
  ~Image() { ClearImageDesc(&d); }
  // Valid for 32-bit images only; indexed ones are filled byte by byte through d.pixels.
  std::uint32_t* px() { return reinterpret_cast<std::uint32_t*>(d.pixels); }
  void SetEntry(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    d.palette[i * 3] = r;
    d.palette[i * 3 + 1] = g;
    d.palette[i * 3 + 2] = b;
  }
};

// Position and centre are the same point, so a clip rectangle is used unshifted. The radius is
// filled in even for unturned draws; the inverting and turned draws cover the square it spans
// around the centre.
BlitParams Place(int cx, int cy, int w, int h, double angle = 0.0, std::uint32_t flags = 0) {
  BlitParams p{};
  p.angle = angle;
  p.cx = cx;
  p.cy = cy;
  p.x = cx;
  p.y = cy;
  p.width = w;
  p.height = h;
  p.radius = HalfDiagonal(w, h);
  p.flags = flags;
  return p;
}

// Draws a 1 x 1 image onto one target pixel.
std::uint32_t Blit1(std::uint32_t target, Image& img, double alpha, std::uint32_t matte, std::uint32_t objFlags = 0) {
  // With the centre at (1, 1) a 1 x 1 image starts at 1 - (1 + 1) / 2 = 0, which is the single
  // target pixel. The target is a by-value copy, so the caller gets the result only through the
  // return value.
  BlitTarget t{&target, 1, 1, 4, kNoMatte};
  BlitParams p = Place(1, 1, 1, 1, 0.0, objFlags);
  BlitImage(t, p, img.d, 0, 0, 1, 1, alpha, matte);
  return target;
}

// ---------- recipes by hand ----------

TEST(BlitRecipes, PaletteAlphaOverTargetsWithAndWithoutAlpha) {
  Image img(1, 1, kImgIndexed | kImgAlpha);
  img.SetEntry(1, 10, 20, 30);
  // One pixel is two bytes here: index 1, then alpha 128.
  img.d.pixels[0] = 1;
  img.d.pixels[1] = 128;
  // Onto alpha 0: the palette colour and the source alpha as they are.
  EXPECT_EQ(Blit1(0x00777777, img, 1.0, kNoMatte), 0x800A141Eu);
  // Onto alpha 200, colour 0: (s * 128) >> 8, alpha the larger.
  EXPECT_EQ(Blit1(0xC8000000, img, 1.0, kNoMatte), 0xC8050A0Fu);
  // Alpha 0 draws nothing.
  EXPECT_EQ(Blit1(0xC8000000, img, 0.0, kNoMatte), 0xC8000000u);
  // The key index is skipped; key 256 matches no index.
  img.d.colourKey = 1;
  EXPECT_EQ(Blit1(0x00777777, img, 1.0, kNoMatte), 0x00777777u);
  img.d.colourKey = 256;
  EXPECT_EQ(Blit1(0x00777777, img, 1.0, kNoMatte), 0x800A141Eu);
}

TEST(BlitRecipes, FactorAndFullCoverageOnOpaqueTargets) {
  Image img(1, 1, kImgAlpha);
  // The colour is 200, 100, 50. With g = 126 over black this gives 25200 >> 8 = 98, 12600 >> 8 =
  // 49 and 6300 >> 8 = 24, that is 0x623118; the alpha stays at the target's larger 255.
  img.px()[0] = 0xFFC86432;
  // alpha 0.5: A8 = 127, g = (255 * 127) >> 8 = 126.
  EXPECT_EQ(Blit1(0xFF000000, img, 0.5, kNoMatte), 0xFF623118u);
  // g = 255 over an opaque target: 255 becomes 254.
  img.px()[0] = 0xFFFFFFFF;
  EXPECT_EQ(Blit1(0xFF000000, img, 1.0, kNoMatte), 0xFFFEFEFEu);
  // Draw-on-opaque: a target with alpha below 255 is left alone, an opaque one keeps its alpha.
  EXPECT_EQ(Blit1(0xFE000000, img, 1.0, kNoMatte, kObjDrawOnOpaqueOnly), 0xFE000000u);
  EXPECT_EQ(Blit1(0xFF000000, img, 1.0, kNoMatte, kObjDrawOnOpaqueOnly), 0xFFFEFEFEu);
}

TEST(BlitRecipes, MatteThresholdIsStrictFor32BitAndInclusiveForPalette) {
  // The top byte of a matte is the alpha threshold and the lower three are its colour. Both images
  // below have alpha 128, exactly on the threshold, so the 32-bit one is left out and the palette
  // one is drawn.
  const std::uint32_t whiteMatte128 = 0x80FFFFFF;
  Image rgba(1, 1, kImgAlpha);
  rgba.px()[0] = 0x800A141E;
  EXPECT_EQ(Blit1(0xFF000000, rgba, 1.0, whiteMatte128), 0xFF000000u);
  Image pal(1, 1, kImgIndexed | kImgAlpha);
  pal.SetEntry(1, 10, 20, 30);
  pal.d.pixels[0] = 1;
  pal.d.pixels[1] = 128;
  // (s * 128 + 255 * 127) >> 8 per byte, alpha 255, whatever the target.
  EXPECT_EQ(Blit1(0x00000000, pal, 1.0, whiteMatte128), 0xFF83888Du);
}

TEST(BlitRecipes, MatteValueFF00FFMeansNoneButMagentaWithAThresholdIsAMatte) {
  Image img(1, 1, kImgAlpha);
  // Alpha 0x80 gives the weights 128 for the source and 255 - 128 = 127 for the matte in the
  // second half of the test.
  img.px()[0] = 0x80204060;
  EXPECT_EQ(Blit1(0x00000000, img, 1.0, 0x00FF00FF), 0x80204060u);  // plain over onto alpha 0
  // Threshold 1, colour magenta (R 255, G 0, B 255): (s * 128 + m * 127) >> 8.
  const std::uint32_t r = (0x20 * 128 + 255 * 127) >> 8, g = (0x40 * 128) >> 8, b = (0x60 * 128 + 255 * 127) >> 8;
  // Worked out, the bytes are 142, 32 and 174. The matte has no green, so that term drops out of
  // g, and the result is opaque although the target had alpha 0.
  EXPECT_EQ(Blit1(0x00000000, img, 1.0, 0x01FF00FF), 0xFF000000u | r << 16 | g << 8 | b);
}

TEST(BlitRecipes, OpaqueImagesCopyRowsOrGoThroughTheKeyedLoop) {
  Image img(2, 1, 0);
  img.px()[0] = 0x00123456;  // alpha byte 0 but no alpha flag
  img.px()[1] = 0x7F654321;
  std::uint32_t target[2] = {0xFF000000, 0xFF000000};
  BlitTarget t{target, 2, 1, 4, kNoMatte};
  BlitParams p = Place(1, 1, 2, 1);
  BlitImage(t, p, img.d, 0, 0, 2, 1, 1.0, kNoMatte);
  EXPECT_EQ(target[0], 0x00123456u);  // rows copied whole, alpha included
  EXPECT_EQ(target[1], 0x7F654321u);

  // The target is reset before each draw, because these recipes read what is already there.
  target[0] = target[1] = 0xFF000000;
  BlitImage(t, p, img.d, 0, 0, 2, 1, 0.99, kNoMatte);  // A8 = 252
  EXPECT_EQ(target[0], 0xFF000000u);                    // alpha byte 0: skipped
  // The source's own alpha 0x7F plays no part here beyond being non-zero; the constant 252 is the
  // weight. Red is (101 * 252) >> 8 = 99, and the black target adds nothing.
  EXPECT_EQ(target[1], 0xFF000000u | ((0x65u * 252) >> 8) << 16 | ((0x43u * 252) >> 8) << 8 | ((0x21u * 252) >> 8));

  // Keyed at 1.0: pixels with alpha 0 are skipped, the others copied whole.
  img.d.flags = kImgTransparent;
  target[0] = target[1] = 0xFF000000;
  BlitImage(t, p, img.d, 0, 0, 2, 1, 1.0, kNoMatte);
  EXPECT_EQ(target[0], 0xFF000000u);
  EXPECT_EQ(target[1], 0x7F654321u);
}

TEST(BlitRecipes, InvertFlipsTheTargetUnderVisiblePixels) {
  Image img(2, 1, kImgTransparent);
  // Alpha 1 already counts as visible, while white with alpha 0 does not. The source colour is not
  // used: the black pixel is the one that flips the target.
  img.px()[0] = 0x01000000;
  img.px()[1] = 0x00FFFFFF;
  std::uint32_t target[2] = {0x80123456, 0x80123456};
  BlitTarget t{target, 2, 1, 4, kNoMatte};
  BlitParams p = Place(1, 1, 2, 1, 0.0, kObjInvert);
  p.radius = 1;  // the 2 x 2 square centred on (1, 1)
  BlitImage(t, p, img.d, 0, 0, 2, 1, 1.0, kNoMatte);
  // The colour bits are complemented, 0x123456 to 0xEDCBA9, but the alpha is set to 255;
  // complementing it too would have given 0x7F.
  EXPECT_EQ(target[0], 0xFFEDCBA9u);
  EXPECT_EQ(target[1], 0x80123456u);
}

TEST(BlitRecipes, PaletteImageWithoutPaletteIsLoggedAndNotDrawn) {
  // Static, because the sink is a lambda without captures and can reach only names with static
  // storage.
  static std::string logged;
  SetBlitLogSink([](const char* line) { logged = line; });
  Image img(1, 1, kImgIndexed);
  // The palette is released by hand and its pointer cleared, so the destructor finds no stale
  // block.
  FreeImageBlock(img.d.palette);
  img.d.palette = nullptr;
  img.d.flags = kImgPpsBytes;  // so the record frees nothing twice
  // With kImgPpsBytes alone the image still goes down the palette path, so the absent palette is
  // noticed and the target keeps its value.
  EXPECT_EQ(Blit1(0x11223344, img, 1.0, kNoMatte), 0x11223344u);
  EXPECT_EQ(logged, "256color pic without rgbquad!");
  // The sink is shared by the whole program, so it is taken down before the next test runs.
  SetBlitLogSink(nullptr);
}

TEST(BlitRecipes, ExtensionBlockIsNeverReadAsALongerPalette) {
  // Both palette-type flags, a 32-byte block and a count of 16: only the 10 whole entries of the
  // block are colours, the rest draw black.
  Image img(2, 1, kImgPpsBytes);
  // The indexed flag is added only after construction. Passed to the constructor, it would
  // allocate a 768-byte palette that the 32-byte block below would then replace without freeing
  // it.
  img.d.flags = kImgPpsBytes | kImgIndexed;
  img.d.paletteCount = 16;
  // 32 / 3 gives 10 whole entries, 0 to 9, with two bytes left over. Entry 15 would start at byte
  // 45, past the block, which is why the count of 16 cannot be relied on.
  img.d.palette = static_cast<std::uint8_t*>(AllocImageBlock(32));
  img.d.palette[27] = 0x11;  // entry 9: R
  img.d.pixels[0] = 9;
  img.d.pixels[1] = 15;
  std::uint32_t target[2] = {0, 0};
  BlitTarget t{target, 2, 1, 4, kNoMatte};
  BlitParams p = Place(1, 1, 2, 1);
  BlitImage(t, p, img.d, 0, 0, 2, 1, 1.0, kNoMatte);
  // Bytes 28 and 29, the green and blue of entry 9, are never written, so this expects the block
  // to come back zeroed.
  EXPECT_EQ(target[0], 0xFF110000u);
  EXPECT_EQ(target[1], 0xFF000000u);
}

TEST(BlitRecipes, QuarterTurnMapsWithoutRoundingError) {
  // 4 x 2 source turned 90 degrees counter-clockwise: R = 2, the 4 x 4 square at (1, 1).
  Image img(4, 2, kImgAlpha);
  // Row 0 holds 1 to 4 and row 1 holds 5 to 8 in the low byte, so each target pixel tells its
  // source position.
  for (int i = 0; i < 8; ++i) img.px()[i] = 0xFF000000u | std::uint32_t(i + 1);
  std::vector<std::uint32_t> target(36, 0);
  BlitTarget t{target.data(), 6, 6, 4, kNoMatte};
  BlitParams p = Place(3, 3, 4, 2, 90.0);
  BlitImage(t, p, img.d, 0, 0, 4, 2, 1.0, kNoMatte);
  auto at = [&](int x, int y) { return target[y * 6 + x] & 0xFF; };
  // Square row k takes source column 4 - k, column i source row i - 1: the right column on top.
  EXPECT_EQ(at(2, 2), 4u);
  EXPECT_EQ(at(3, 2), 8u);
  EXPECT_EQ(at(2, 3), 3u);
  EXPECT_EQ(at(3, 3), 7u);
  EXPECT_EQ(at(2, 4), 2u);
  EXPECT_EQ(at(3, 4), 6u);
  // These three lie inside the square but map outside the source: square column 0 gives row -1,
  // square row 0 gives column 4, and square column 3 gives row 2.
  EXPECT_EQ(at(1, 2), 0u);
  EXPECT_EQ(at(2, 1), 0u);
  EXPECT_EQ(at(4, 2), 0u);
}

TEST(BlitRecipes, SmoothlyTurnedTwoByTwoTakesOnlyNearestSamples) {
  // Every point of a 2 x 2 source is on its border, so no blended colour may appear.
  Image img(2, 2, kImgAlpha);
  const std::uint32_t colours[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  std::memcpy(img.px(), colours, sizeof colours);
  std::vector<std::uint32_t> target(36, 0);
  BlitTarget t{target.data(), 6, 6, 4, kNoMatte};
  for (double angle : {30.0, 45.0, 123.0}) {
    // Cleared for each angle, since the checks below hold only for pixels drawn onto alpha 0,
    // where the source colour is stored unblended.
    std::fill(target.begin(), target.end(), 0);
    BlitParams p = Place(3, 3, 2, 2, angle, kObjSmoothTurning);
    BlitImage(t, p, img.d, 0, 0, 2, 2, 1.0, kNoMatte);
    int drawn = 0;
    for (std::uint32_t px : target) {
      // A drawn pixel has alpha 254, so 0 can only mean that nothing was drawn there.
      if (px == 0) continue;
      ++drawn;
      EXPECT_EQ(px >> 24, 254u);  // g = (255 * 255) >> 8 onto alpha 0
      const std::uint32_t rgb = px & 0x00FFFFFF;
      EXPECT_TRUE(rgb == 0x102030 || rgb == 0x405060 || rgb == 0x708090 || rgb == 0xA0B0C0) << std::hex << px;
    }
    // Without this a draw that touched nothing would pass, as the loop above would have checked no
    // pixel.
    EXPECT_GT(drawn, 0);
  }
}

TEST(BlitRecipes, SourceRectangleIsKeptInsideTheImage) {
  Image img(3, 2, kImgAlpha, 2);
  // Rows are three pixels long and the values run on through both frames, so row n starts at 3 * n
  // + 1.
  for (int i = 0; i < 12; ++i) img.px()[i] = 0xFF000000u | std::uint32_t(i + 1);
  std::vector<std::uint32_t> target(4, 0);
  BlitTarget t{target.data(), 4, 1, 4, kNoMatte};
  // Starting one pixel left of the image: the rectangle starts at its edge, two pixels wide.
  BlitParams p = Place(1, 1, 2, 1);
  BlitImage(t, p, img.d, -1, 0, 3, 1, 1.0, kNoMatte);
  EXPECT_EQ(target[0] & 0xFF, 1u);
  EXPECT_EQ(target[1] & 0xFF, 2u);
  // Frames stand under each other: row 3 is frame 1's second row; row 4 is past the image.
  std::fill(target.begin(), target.end(), 0);
  p = Place(1, 1, 2, 1);
  BlitImage(t, p, img.d, 0, 3, 2, 1, 1.0, kNoMatte);
  // Row 3 starts at index 9, which holds 10.
  EXPECT_EQ(target[0] & 0xFF, 10u);
  std::fill(target.begin(), target.end(), 0);
  BlitImage(t, p, img.d, 0, 4, 2, 1, 1.0, kNoMatte);
  // Rows -5 to -2 end above the image, just as column 3 in the next call starts at its right edge;
  // the rectangle is empty after cutting and the target stays zero.
  BlitImage(t, p, img.d, 0, -5, 2, 4, 1.0, kNoMatte);
  BlitImage(t, p, img.d, 3, 0, 2, 1, 1.0, kNoMatte);
  EXPECT_EQ(target, std::vector<std::uint32_t>(4, 0));
  // A drawn size of 0 x N draws nothing.
  p = Place(1, 1, 0, 1);
  BlitImage(t, p, img.d, 0, 0, 2, 1, 1.0, kNoMatte);
  EXPECT_EQ(target, std::vector<std::uint32_t>(4, 0));
}

// ---------- golden table ----------

constexpr int kTW = 64, kTH = 48;

// Bytes are taken from each pixel by shifting, lowest first, so the hash does not depend on how
// the machine stores a word. The starting value and the multiplier are part of each recorded hash:
// changing either would invalidate the whole table.
std::uint64_t Fnv(const std::vector<std::uint32_t>& v) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t x : v)
    for (int i = 0; i < 4; ++i) h = (h ^ ((x >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

// One generator fills the images in turn, so the seed, the sizes and the order of the loops
// together fix their contents. A new image belongs at the end: drawing numbers any earlier would
// change the later images and their recorded hashes.
struct Sources {
  Image rgba{24, 17, kImgAlpha, 2};
  Image rgb{24, 17, 0};
  Image keyed{24, 17, kImgTransparent};
  Image pal{19, 13, kImgIndexed | kImgTransparent};
  Image palAlpha{19, 13, kImgIndexed | kImgAlpha};
  Sources() {
    plat::SeededRandom r(20240611);
    // Alpha 0 and 255 each come up at least a quarter of the time, so the skipped and
    // full-coverage cases are met often; the other half is spread over 0 to 255.
    auto alphaByte = [&]() -> std::uint32_t {
      const std::uint32_t k = r.Below(4);
      return k == 0 ? 0 : k == 1 ? 255 : r.Below(256);
    };
    for (int i = 0; i < 24 * 17 * 2; ++i) rgba.px()[i] = (r.Next32() & 0xFFFFFF) | alphaByte() << 24;
    for (int i = 0; i < 24 * 17; ++i) rgb.px()[i] = r.Next32();
    // About one pixel in five is transparent and the rest are opaque, with nothing in between.
    for (int i = 0; i < 24 * 17; ++i) keyed.px()[i] = (r.Next32() & 0xFFFFFF) | (r.Below(5) == 0 ? 0 : 0xFF000000u);
    // Both palettes get the same bytes, from a single draw per byte.
    for (int i = 0; i < 768; ++i) pal.d.palette[i] = palAlpha.d.palette[i] = std::uint8_t(r.Next32());
    pal.d.paletteCount = 200;  // indexes past the count draw black
    pal.d.colourKey = 5;
    palAlpha.d.colourKey = 7;
    for (int i = 0; i < 19 * 13; ++i) {
      // The key index is forced for about one pixel in eight; left to chance it would appear once
      // in 256.
      pal.d.pixels[i] = std::uint8_t(r.Below(8) == 0 ? 5 : r.Below(256));
      palAlpha.d.pixels[i * 2] = std::uint8_t(r.Below(8) == 0 ? 7 : r.Below(256));
      palAlpha.d.pixels[i * 2 + 1] = std::uint8_t(alphaByte());
    }
  }
};

// A third of the pixels have alpha 0, a third 255 and a third a random alpha, so each draw meets
// the different target cases of the blend. The generator is local, so each call returns the same
// pixels, which the tests rely on when they compare against a second call.
std::vector<std::uint32_t> Background() {
  plat::SeededRandom r(77);
  std::vector<std::uint32_t> v(kTW * kTH);
  for (auto& p : v) {
    const std::uint32_t k = r.Below(3);
    p = (r.Next32() & 0xFFFFFF) | (k == 0 ? 0 : k == 1 ? 0xFF000000u : (r.Below(256) << 24));
  }
  return v;
}

// The order must match the images array in RunGoldenTable, which is indexed with these values.
enum Src { kRgba, kRgb, kKeyed, kPal, kPalAlpha };

// The centre and drawn size come first, then the source rectangle in image pixels; where the two
// sizes differ the draw is scaled. The name also matters to the check: one containing "wholly"
// declares that the target must stay as it was.
struct Case {
  const char* name;
  Src src;
  int cx, cy, dw, dh;
  double angle;
  std::uint32_t flags;
  int sx, sy, sw, sh;
  double alpha;
  std::uint32_t matte;
  std::uint64_t hash;
};

// Clip rectangle used by the cases with kObjClip (object position = centre, so no shift).
constexpr LmRect kClip{20, 10, 44, 30};

// Some rows share a hash on purpose. An angle of 0.5 must match "row copy", so it is drawn
// unturned; the masked 30 degree turn must match the plain one; and the two "wholly" rows hold the
// hash of the bare background.
const Case kCases[] = {
    // name                      src       cx  cy  dw  dh  angle  flags             sx  sy  sw  sh  alpha matte        hash
    {"row copy",                 kRgb,     32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xb481808143274fd0ull},
    {"keyed copy",               kKeyed,   32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x2a608f1a7faf65b9ull},
    {"keyed constant",           kKeyed,   32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 0.4,  kNoMatte, 0x24403c66f56574ceull},
    {"keyed constant matte",     kKeyed,   32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 0.4,  0x40102030, 0x9941d3d584c619a1ull},
    {"alpha over",               kRgba,    32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xec9b6191831d492dull},
    {"alpha factor",             kRgba,    32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 0.6,  kNoMatte, 0x3872256182d3ca61ull},
    {"alpha matte",              kRgba,    32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  0x80C0A080, 0x3080b80d6fb89286ull},
    {"alpha factor matte",       kRgba,    32, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 0.3,  0x00C0A080, 0x86491dc5b2ea70cdull},
    {"alpha masked",             kRgba,    32, 24, 24, 17, 0.0,   kObjDrawOnOpaqueOnly, 0,  0,  24, 17, 1.0,  kNoMatte, 0xf693e4d140ab2854ull},
    {"alpha masked matte",       kRgba,    32, 24, 24, 17, 0.0,   kObjDrawOnOpaqueOnly, 0,  0,  24, 17, 0.7,  0x20406080, 0xae4eaa20bc756ae5ull},
    {"second frame",             kRgba,    32, 24, 24, 17, 0.0,   0,                0,  17, 24, 17, 1.0,  kNoMatte, 0x8fa7ea1a4ae7a602ull},
    {"invert",                   kKeyed,   32, 24, 24, 17, 0.0,   kObjInvert,       0,  0,  24, 17, 1.0,  kNoMatte, 0x6c8591b9dba2478full},
    {"invert turned",            kKeyed,   32, 24, 24, 17, 33.0,  kObjInvert,       0,  0,  24, 17, 1.0,  kNoMatte, 0xa847acd0570df533ull},
    {"scale up nearest",         kRgba,    32, 24, 50, 40, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x94efaf8121f6ea77ull},
    {"scale down nearest",       kRgba,    32, 24, 9,  7,  0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xc2a1b084a363ecf8ull},
    {"scale up bilinear",        kRgba,    32, 24, 50, 40, 0.0,   kObjSmoothScaling,  0,  0,  24, 17, 1.0,  kNoMatte, 0xb59e587818ac69b1ull},
    {"scale down bilinear",      kRgb,     32, 24, 9,  7,  0.0,   kObjSmoothScaling,  2,  3,  20, 12, 1.0,  kNoMatte, 0xac2de4d063b0037bull},
    {"turn 90",                  kRgba,    32, 24, 24, 17, 90.0,  0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xcec48ad3620e61beull},
    {"turn 180",                 kRgba,    32, 24, 24, 17, 180.0, 0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x382ae5b2ac721f84ull},
    {"turn 270",                 kRgba,    32, 24, 24, 17, 270.0, 0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x88ba4c8cd831a55bull},
    {"turn 30",                  kRgba,    32, 24, 24, 17, 30.0,  0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xb919d57b8c8f5ba5ull},
    {"turn -135 factor",         kRgba,    32, 24, 24, 17, -135.0,0,                0,  0,  24, 17, 0.5,  kNoMatte, 0xd679cad2a0f3192ull},
    {"turn 89.9 matte",          kRgba,    32, 24, 24, 17, 89.9,  0,                0,  0,  24, 17, 1.0,  0x60FFFFFF, 0xc8e67d3aabb3e7cfull},
    {"turn masked has no mask",  kRgba,    32, 24, 24, 17, 30.0,  kObjDrawOnOpaqueOnly, 0,  0,  24, 17, 1.0,  kNoMatte, 0xb919d57b8c8f5ba5ull},
    {"keyed turned 45",          kKeyed,   32, 24, 24, 17, 45.0,  0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x75e2fbfbcf371ea6ull},
    {"keyed turned constant",    kRgb,     32, 24, 24, 17, 300.0, 0,                0,  0,  24, 17, 0.8,  kNoMatte, 0x4fea9fce22800cefull},
    {"smooth 30",                kRgba,    32, 24, 24, 17, 30.0,  kObjSmoothTurning,   0,  0,  24, 17, 1.0,  kNoMatte, 0x5b9a582a51071109ull},
    {"smooth 200 factor",        kRgb,     32, 24, 24, 17, 200.0, kObjSmoothTurning,   0,  0,  24, 17, 0.7,  kNoMatte, 0xd2ea55752998be0dull},
    {"smooth scaled",            kRgba,    32, 24, 30, 20, 60.0,  kObjSmoothTurning | kObjSmoothScaling, 0, 0, 24, 17, 1.0, kNoMatte, 0xa9f9e56ee6832d9aull},
    {"under one degree",         kRgb,     32, 24, 24, 17, 0.5,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xb481808143274fd0ull},
    {"clip left edge",           kRgba,    5,  24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x7d77846dd67cde9full},
    {"clip right edge",          kRgba,    60, 24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xc41e83c347057917ull},
    {"clip top edge",            kKeyed,   32, 3,  24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x1e0ccaa5e395eba8ull},
    {"clip bottom edge",         kRgb,     32, 45, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x492418e7a7bf8092ull},
    {"clip turned corner",       kRgba,    2,  46, 24, 17, 70.0,  0,                0,  0,  24, 17, 1.0,  kNoMatte, 0xe809a6e7866c114full},
    {"object clip",              kRgba,    32, 24, 40, 30, 0.0,   kObjClip,         0,  0,  24, 17, 1.0,  kNoMatte, 0x24a72495099b9f9ull},
    {"object clip turned",       kRgba,    32, 24, 24, 17, 20.0,  kObjClip | kObjSmoothTurning, 0, 0, 24, 17, 1.0, kNoMatte, 0x5bd3d87d465adc7dull},
    {"source partly outside",    kRgba,    32, 24, 24, 17, 0.0,   0,                -6, -4, 24, 17, 1.0,  kNoMatte, 0x80c4a6e151c24450ull},
    {"source past right",        kRgb,     32, 24, 24, 17, 0.0,   0,                10, 0,  24, 17, 1.0,  kNoMatte, 0x3113837367bd9068ull},
    {"source wholly outside",    kRgba,    32, 24, 24, 17, 0.0,   0,                30, 0,  24, 17, 1.0,  kNoMatte, 0x64d9088c3efa677bull},
    {"image wholly off target",  kRgba,    -40,24, 24, 17, 0.0,   0,                0,  0,  24, 17, 1.0,  kNoMatte, 0x64d9088c3efa677bull},
    {"palette copy",             kPal,     32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 1.0,  kNoMatte, 0x356df2a591bbd7d1ull},
    {"palette constant",         kPal,     32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 0.5,  kNoMatte, 0x200b0e229495a47cull},
    {"palette constant matte",   kPal,     32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 0.5,  0xFF3080F0, 0x6d125810c8dab2a5ull},
    {"palette scaled",           kPal,     32, 24, 40, 9,  0.0,   0,                0,  0,  19, 13, 1.0,  kNoMatte, 0xb55c2dbfe060be84ull},
    {"palette turned",           kPal,     32, 24, 19, 13, 120.0, 0,                0,  0,  19, 13, 1.0,  kNoMatte, 0x64cd5d1930738090ull},
    {"palette smooth",           kPal,     32, 24, 19, 13, 120.0, kObjSmoothTurning,   0,  0,  19, 13, 0.9,  kNoMatte, 0x5b04f44b48bd6729ull},
    {"palette invert",           kPal,     32, 24, 19, 13, 0.0,   kObjInvert,       0,  0,  19, 13, 1.0,  kNoMatte, 0x3df26223f4f6747bull},
    {"palette alpha over",       kPalAlpha,32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 1.0,  kNoMatte, 0x33e9650946d16cf4ull},
    {"palette alpha factor",     kPalAlpha,32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 0.45, kNoMatte, 0xcd631cfce2e129e3ull},
    {"palette alpha matte",      kPalAlpha,32, 24, 19, 13, 0.0,   0,                0,  0,  19, 13, 1.0,  0x80FFFFFF, 0x4b8e64ee449f48dbull},
    {"palette alpha masked",     kPalAlpha,32, 24, 19, 13, 0.0,   kObjDrawOnOpaqueOnly, 0,  0,  19, 13, 0.8,  kNoMatte, 0xcd0d241df733a6edull},
    {"palette alpha turned",     kPalAlpha,32, 24, 19, 13, 250.0, 0,                0,  0,  19, 13, 0.0,  kNoMatte, 0xa6b502485ad64badull},
    {"palette alpha smooth",     kPalAlpha,32, 24, 30, 20, 15.0,  kObjSmoothTurning,   2,  1,  15, 11, 1.0,  kNoMatte, 0x4631de65266f9b4cull},
    {"palette alpha clipped",    kPalAlpha,48, 12, 19, 13, 0.0,   kObjClip,         0,  0,  19, 13, 1.0,  kNoMatte, 0x7301db5a60b1843bull},
};

void RunGoldenTable() {
  // Built once and shared by both golden tests; the draws read from it and must not change it.
  static Sources s;
  const Image* images[] = {&s.rgba, &s.rgb, &s.keyed, &s.pal, &s.palAlpha};
  const std::vector<std::uint32_t> background = Background();
  const std::uint64_t untouched = Fnv(background);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own copy of the background, so the order of the cases has no
    // influence on the hashes.
    std::vector<std::uint32_t> target = background;
    BlitTarget t{target.data(), kTW, kTH, 4, kNoMatte};
    BlitParams p = Place(c.cx, c.cy, c.dw, c.dh, c.angle, c.flags);
    // Set for all cases, but it takes effect only in those with kObjClip.
    p.clip = kClip;
    BlitImage(t, p, images[c.src]->d, c.sx, c.sy, c.sw, c.sh, c.alpha, c.matte);
    const std::uint64_t h = Fnv(target);
    const bool expectUntouched = std::string(c.name).find("wholly") != std::string::npos;
    // This catches a case that draws nothing by mistake, even if such a result had been recorded
    // as its hash.
    EXPECT_EQ(h == untouched, expectUntouched);
    // On failure the new hash is printed in the form the table uses, so a wanted change in drawing
    // can be copied into the row.
    EXPECT_EQ(h, c.hash) << "0x" << std::hex << h << "ull";
  }
}

}  // namespace

namespace {

TEST(BlitGolden, EveryCaseDrawsItsKnownBytes) { RunGoldenTable(); }

// The same recorded hashes serve both kernel widths, so the two must agree to the last bit. The
// switch is global and has to be turned back on at the end, or the tests that follow would run on
// the narrow kernels.
TEST(BlitGolden, FourPixelKernelsDrawTheSameBytes) {
  blit::UseWideKernels(false);
  RunGoldenTable();
  blit::UseWideKernels(true);
}

}  // namespace

namespace {

// Drawing scaled must give the same bytes as drawing the image resampled beforehand, for every
// unturned loop, up and down, clipped or not (the loops fold the nearest scaling into their rows).
TEST(BlitScaling, ScaledDrawEqualsDrawOfTheResampledImage) {
  static Sources s;
  const std::vector<std::uint32_t> background = Background();
  struct Scale {
    const Image* image;
    std::uint32_t flags;
    double alpha;
    int cx, cy, dw, dh;
  };
  // The sizes go above and below the 21 x 15 source rectangle, and several reach over the target's
  // edge: width 70 at x = 32 starts at -3 and ends past 64. Cutting must then begin partway
  // through the scaling steps without shifting them.
  const Scale cases[] = {
      {&s.rgb, 0, 1.0, 32, 24, 50, 31},      {&s.rgb, 0, 1.0, 3, 40, 11, 9},
      {&s.keyed, 0, 1.0, 32, 24, 37, 40},    {&s.keyed, 0, 0.3, 60, 5, 13, 29},
      {&s.rgba, 0, 1.0, 32, 24, 70, 20},     {&s.rgba, 0, 0.6, 32, 24, 7, 5},
      {&s.rgba, kObjDrawOnOpaqueOnly, 1.0, 10, 10, 48, 34},
      {&s.rgba, kObjClip, 1.0, 32, 24, 60, 44},
  };
  for (const Scale& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " alpha " << c.alpha);
    const ImageDesc& src = c.image->d;
    // The source rectangle starts at (2, 1) and stops one pixel short of the right and bottom
    // edges, so a loop that ignored the offset or the stride would show up.
    std::uint32_t* resampled = ResamplePixels(reinterpret_cast<const std::uint32_t*>(src.pixels), src.width, 2, 1,
                                              src.width - 3, src.height - 2, c.dw, c.dh);
    ASSERT_NE(resampled, nullptr);
    // The copy keeps the flags and colour key, so both draws choose the same recipe. It only
    // borrows the resampled pixels, which are freed by hand at the end of the round.
    ImageDesc pre = src;
    pre.width = std::uint16_t(c.dw);
    pre.height = std::uint16_t(c.dh);
    // The source may have two frames, but the resampled block holds just one.
    pre.frameCount = 1;
    pre.pixels = reinterpret_cast<std::uint8_t*>(resampled);
    pre.byteSize = std::uint32_t(c.dw * c.dh * 4);

    std::vector<std::uint32_t> scaled = background, direct = background;
    BlitTarget ts{scaled.data(), kTW, kTH, 4, kNoMatte}, td{direct.data(), kTW, kTH, 4, kNoMatte};
    BlitParams p = Place(c.cx, c.cy, c.dw, c.dh, 0.0, c.flags);
    p.clip = kClip;
    BlitImage(ts, p, src, 2, 1, src.width - 3, src.height - 2, c.alpha, kNoMatte);
    // The parameters are built again, so nothing the first draw may have stored in them carries
    // over to the second.
    p = Place(c.cx, c.cy, c.dw, c.dh, 0.0, c.flags);
    p.clip = kClip;
    BlitImage(td, p, pre, 0, 0, c.dw, c.dh, c.alpha, kNoMatte);
    EXPECT_EQ(scaled, direct);
    // Two untouched targets would also be equal, so the draw must have changed something.
    EXPECT_NE(scaled, background);
    FreeImageBlock(resampled);
  }
}

}  // namespace

namespace {

// The turned loops step their sums and cut each row to its source span first; this checks them
// against the mapping written out point by point, for random angles, sizes, positions and clips.
std::uint32_t OverByFormula(std::uint32_t t, std::uint32_t px, std::uint32_t g) {
  // Here t is the target pixel, px the source pixel and g its coverage. Onto alpha 0 the colour is
  // stored as it is with g as alpha; otherwise the larger alpha wins and each colour byte is
  // mixed.
  const std::uint32_t ta = t >> 24;
  if (ta == 0) return (px & 0x00FFFFFFu) | g << 24;
  std::uint32_t out = (g > ta ? g : ta) << 24;
  for (int sh = 0; sh < 24; sh += 8) {
    const std::uint32_t a = (px >> sh) & 0xFF, b = (t >> sh) & 0xFF;
    // The weights add up to 255 but the shift divides by 256, so white over white gives 65025 >> 8
    // = 254. The blitter rounds the same way, and the comparison is exact.
    out |= ((a * g + b * (255 - g)) >> 8) << sh;
  }
  return out;
}

TEST(BlitTurning, TurnedLoopsMatchTheMappingPointByPoint) {
  plat::SeededRandom r(4242);
  int drawnRounds = 0;
  for (int round = 0; round < 120; ++round) {
    // Sizes run from 1 to 30, so images one pixel wide or high, which are all border, are
    // included.
    const int sw = 1 + int(r.Below(30)), sh = 1 + int(r.Below(30));
    Image img(std::uint16_t(sw), std::uint16_t(sh), kImgAlpha);
    for (int i = 0; i < sw * sh; ++i) img.px()[i] = r.Next32();
    const bool smooth = r.Below(2) == 1;
    const double angles[] = {90.0, 180.0, 270.0, -90.0, 360.0, 45.0};
    // A third of the rounds take a listed angle, where the exact coefficients or a full turn
    // matter; the others take hundredths of a degree from -360.00 to 359.99.
    const double angle = r.Below(3) == 0 ? angles[r.Below(6)] : (int(r.Below(72000)) - 36000) / 100.0;
    // Angle 0 goes through the unturned loops, which the mapping below does not describe.
    if (angle == 0.0) continue;
    // Centres range from -8 to 71 and from -8 to 55 on a 64 x 48 target, so many images hang over
    // an edge or miss it.
    const int cx = int(r.Below(80)) - 8, cy = int(r.Below(64)) - 8;
    // Left is at most 29 and right at least 34, top at most 19 and bottom at least 28, so the clip
    // is never empty, though it may reach past the target.
    const LmRect clip{int(r.Below(30)), int(r.Below(20)), 34 + int(r.Below(40)), 28 + int(r.Below(30))};
    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " angle " << angle << (smooth ? " smooth" : ""));

    // Both targets start from the same background, so a pixel that should not be drawn is compared
    // as well.
    std::vector<std::uint32_t> got = Background(), want = got;
    BlitTarget t{got.data(), kTW, kTH, 4, kNoMatte};
    BlitParams p = Place(cx, cy, sw, sh, angle, kObjClip | (smooth ? kObjSmoothTurning : 0));
    p.clip = clip;
    BlitImage(t, p, img.d, 0, 0, sw, sh, 1.0, kNoMatte);

    const int R = HalfDiagonal(sw, sh), x0 = cx - p.radius, y0 = cy - p.radius;
    const LmRect cut{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, kTW), std::min(clip.bottom, kTH)};
    // The scale sets the shifts used below: 65536 goes with >> 16 in the smooth branch and 1024
    // with >> 10 in the nearest one.
    const Rotation q = RotationFixed(angle, smooth ? 65536 : 1024);
    for (int k = 0; k < 2 * R; ++k)
      for (int i = 0; i < 2 * R; ++i) {
        const int dx = x0 + i, dy = y0 + k;
        if (dx < cut.left || dx >= cut.right || dy < cut.top || dy >= cut.bottom) continue;
        std::uint32_t& w = want[std::size_t(dy * kTW + dx)];
        const std::int64_t c = q.c, sn = q.s;
        if (!smooth) {
          // i - R and R - k are the distances right of and above the centre, turned back into the
          // source. The centre (sw + 1) / 2 is a whole number here, so width 4 gives 2.
          const std::int64_t srcX = (sw + 1) / 2 + ((c * (i - R) + sn * (R - k)) >> 10);
          // The sum is shifted before it is subtracted, and the order matters because >> rounds
          // down. A sum of -1 gives tt = -1 and moves srcY one row on, whereas negating first
          // would give 1 >> 10 = 0.
          const std::int64_t tt = (c * (R - k) + sn * (R - i)) >> 10, srcY = (sh + 1) / 2 - tt;
          // tt > (sh + 1) / 2 is the same as srcY < 0, so both ends of the row range are covered
          // before the pixel is read.
          if (srcX < 0 || srcX >= sw || tt > (sh + 1) / 2 || srcY >= sh) continue;
          const std::uint32_t px = img.px()[srcY * sw + srcX];
          // Transparent pixels are skipped, and the coverage is the pixel's alpha itself, without
          // the step from 255 to 254 that the smooth branch has.
          if (px >> 24) w = OverByFormula(w, px, px >> 24);
        } else {
          // (sw + 1) * 32768 is (sw + 1) / 2 in 16.16 and keeps the half: width 4 gives 2.5 here,
          // against 2 in the nearest branch.
          const std::int64_t gx = std::int64_t(sw + 1) * 32768 + c * (i - R) + sn * (R - k);
          const std::int64_t gy = std::int64_t(sh + 1) * 32768 + sn * (i - R) - c * (R - k);
          if (gx < 0 || (gx >> 16) >= sw || gy < 0 || (gy >> 16) >= sh) continue;
          const std::int64_t X = gx >> 16, Y = gy >> 16;
          const std::uint32_t* q0 = img.px() + Y * sw + X;
          // Pixels in the first or last row or column are taken as they are. For the last ones
          // this also keeps the reads of the right and lower neighbours inside the image;
          // elsewhere the top eight bits of the fraction are the mixing weights.
          const std::uint32_t px = (gx < 65536 || gy < 65536 || X == sw - 1 || Y == sh - 1)
                                       ? q0[0]
                                       : BilinearMix(q0[0], q0[1], q0[sw], q0[sw + 1], std::uint32_t(gx >> 8) & 0xFF,
                                                     std::uint32_t(gy >> 8) & 0xFF);
          // Alpha 0 is not skipped in this branch: g = 0 still runs the formula, and over a target
          // with alpha a byte of 100 becomes (100 * 255) >> 8 = 99.
          w = OverByFormula(w, px, ((px >> 24) * 255) >> 8);
        }
      }
    // Stops at the first round that differs, with the size and angle from the trace, since the
    // whole target is compared at once.
    ASSERT_EQ(got, want);
    drawnRounds += got != Background();
  }
  // Rounds that fall outside the clip or the target prove nothing about the mapping, so more than
  // 40 of the 120 must really have drawn.
  EXPECT_GT(drawnRounds, 40);
}

}  // namespace
