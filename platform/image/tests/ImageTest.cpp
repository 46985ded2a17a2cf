#include "platform/image/Image.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/image/tests/ImageFixtures.h"

using plat::DecodedImage;
using plat::DecodeImage;
using plat::ImageFormat;

namespace {

const imgfix::Bytes kPal4 = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};

TEST(ImageDecode, EightBitBmpKeepsPaletteAndRowOrder) {
  const auto file = imgfix::Bmp8(3, 2, {0, 1, 2, 3, 0, 1}, kPal4);
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), ImageFormat::Bmp, &img));
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  ASSERT_TRUE(img.Indexed());
  ASSERT_GE(img.palette.size(), 12u);
  EXPECT_EQ(img.palette[3], 200);
  EXPECT_EQ(img.palette[4], 0);
  EXPECT_FALSE(img.transparent);
  ASSERT_EQ(img.frames.size(), 1u);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{0, 1, 2, 3, 0, 1}));
}

TEST(ImageDecode, TrueColourBmpGivesOpaqueBgra) {
  const auto file = imgfix::Bmp24(2, 1, {255, 0, 0, 1, 2, 3});
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), ImageFormat::Bmp, &img));
  ASSERT_FALSE(img.Indexed());
  EXPECT_FALSE(img.alphaValid);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{0, 0, 255, 255, 3, 2, 1, 255}));
}

TEST(ImageDecode, PngTransparencyForms) {
  // Palette with one transparent entry: indexed with that index.
  const auto indexed = imgfix::Png(2, 1, 3, {0, 1}, kPal4, {255, 0});
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(indexed.data(), indexed.size(), ImageFormat::Png, &img));
  ASSERT_TRUE(img.Indexed());
  EXPECT_TRUE(img.transparent);
  EXPECT_EQ(img.transparentIndex, 1u);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{0, 1}));

  // RGB with a transparent colour: 32-bit, the colour reported.
  const auto keyed = imgfix::Png(2, 1, 2, {1, 2, 3, 4, 5, 6}, {}, {0, 9, 0, 8, 0, 7});
  ASSERT_TRUE(DecodeImage(keyed.data(), keyed.size(), ImageFormat::Png, &img));
  ASSERT_FALSE(img.Indexed());
  EXPECT_TRUE(img.transparent);
  EXPECT_EQ(img.transparentColour, 0x090807u);
  EXPECT_EQ(img.frames[0].pixels[0], 3);
  EXPECT_EQ(img.frames[0].pixels[2], 1);

  // RGBA: alpha kept.
  const auto alpha = imgfix::Png(1, 1, 6, {1, 2, 3, 77});
  ASSERT_TRUE(DecodeImage(alpha.data(), alpha.size(), ImageFormat::Png, &img));
  EXPECT_TRUE(img.alphaValid);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{3, 2, 1, 77}));
}

TEST(ImageDecode, GifFramesAndDelays) {
  const auto one = imgfix::Gif(2, 2, {{0, 1, 2, 3}}, {7}, kPal4, 3);
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(one.data(), one.size(), ImageFormat::Gif, &img));
  ASSERT_TRUE(img.Indexed());
  EXPECT_TRUE(img.transparent);
  EXPECT_EQ(img.transparentIndex, 3u);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{0, 1, 2, 3}));

  // Frames over one table stay indexed.
  const auto three = imgfix::Gif(2, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, {0, 5, 12}, kPal4);
  ASSERT_TRUE(DecodeImage(three.data(), three.size(), ImageFormat::Gif, &img));
  ASSERT_EQ(img.frames.size(), 3u);
  EXPECT_EQ(img.frames[0].delayCs, 0u);
  EXPECT_EQ(img.frames[1].delayCs, 5u);
  EXPECT_EQ(img.frames[2].delayCs, 12u);
  ASSERT_TRUE(img.Indexed());
  EXPECT_EQ(img.palette, kPal4);
  EXPECT_FALSE(img.transparent);
  EXPECT_EQ(img.frames[1].pixels, (imgfix::Bytes{1, 1, 1, 1}));
}

// Frames are drawn on the screen at their places; transparent pixels keep what lies below, and
// each frame's disposal decides what the next one is drawn on.
TEST(ImageDecode, GifFramesAreComposedOnTheScreen) {
  using F = imgfix::GifFrame;
  const std::vector<F> frames = {
      F{0, 0, 3, 2, {1, 1, 1, 1, 1, 1}, 1, -1, 1, {}},  // keep
      F{1, 0, 2, 1, {2, 3}, 2, 3, 3, {}},              // index 3 transparent; restore the previous
      F{0, 1, 1, 1, {0}, 3, -1, 2, {}},                // then clear to the background
      F{2, 1, 1, 1, {2}, 4, -1, 0, {}},
  };
  DecodedImage img;
  const auto file = imgfix::GifOf(3, 2, frames, kPal4);
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), ImageFormat::Gif, &img));
  ASSERT_TRUE(img.Indexed());
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_TRUE(img.transparent);
  EXPECT_EQ(img.transparentIndex, 3u);
  ASSERT_EQ(img.frames.size(), 4u);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(img.frames[1].pixels, (imgfix::Bytes{1, 2, 1, 1, 1, 1}));
  EXPECT_EQ(img.frames[2].pixels, (imgfix::Bytes{1, 1, 1, 0, 1, 1}));
  EXPECT_EQ(img.frames[3].pixels, (imgfix::Bytes{1, 1, 1, 3, 1, 2}));
  EXPECT_EQ(img.frames[3].delayCs, 4u);

  // A frame with a table of its own: 32-bit with alpha; what no frame covered is transparent.
  const imgfix::Bytes local = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0};
  const auto mixed = imgfix::GifOf(2, 1, {F{0, 0, 1, 1, {2}, 0, -1, 1, {}}, F{1, 0, 1, 1, {1}, 0, -1, 0, local}}, kPal4);
  ASSERT_TRUE(DecodeImage(mixed.data(), mixed.size(), ImageFormat::Gif, &img));
  ASSERT_FALSE(img.Indexed());
  EXPECT_TRUE(img.alphaValid);
  EXPECT_TRUE(img.transparent);
  ASSERT_EQ(img.frames.size(), 2u);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{0, 200, 0, 255, 0, 0, 0, 0}));
  EXPECT_EQ(img.frames[1].pixels, (imgfix::Bytes{0, 200, 0, 255, 3, 2, 1, 255}));
}

TEST(ImageDecode, Tiff) {
  DecodedImage img;
  const auto rgb = imgfix::Tiff(2, 1, 3, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(DecodeImage(rgb.data(), rgb.size(), ImageFormat::Tif, &img));
  EXPECT_EQ(img.width, 2u);
  EXPECT_FALSE(img.Indexed());
  EXPECT_FALSE(img.alphaValid);
  EXPECT_EQ(img.frames[0].pixels, (imgfix::Bytes{3, 2, 1, 255, 6, 5, 4, 255}));

  // Unassociated alpha: the colour comes back as the file has it, not multiplied by the alpha.
  const auto rgba = imgfix::Tiff(1, 2, 4, {1, 2, 3, 255, 200, 100, 50, 128});
  ASSERT_TRUE(DecodeImage(rgba.data(), rgba.size(), ImageFormat::Tif, &img));
  EXPECT_TRUE(img.alphaValid);
  const auto& px = img.frames[0].pixels;
  ASSERT_EQ(px.size(), 8u);
  EXPECT_EQ(imgfix::Bytes(px.begin(), px.begin() + 4), (imgfix::Bytes{3, 2, 1, 255}));
  EXPECT_NEAR(px[4], 50, 2);
  EXPECT_NEAR(px[5], 100, 2);
  EXPECT_NEAR(px[6], 200, 2);
  EXPECT_EQ(px[7], 128);

  const imgfix::Bytes cut(rgb.begin(), rgb.end() - 7);
  EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), ImageFormat::Tif, &img));
}

TEST(ImageDecode, Wbmp) {
  const auto file = imgfix::Wbmp(9, 2, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), ImageFormat::Wbmp, &img));
  EXPECT_EQ(img.width, 9u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ(img.palette, (imgfix::Bytes{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(img.frames[0].pixels[0], 1);
  EXPECT_EQ(img.frames[0].pixels[8], 1);
  EXPECT_EQ(img.frames[0].pixels[9], 0);
  EXPECT_EQ(img.frames[0].pixels[10], 1);

  imgfix::Bytes truncated(file.begin(), file.end() - 1);
  EXPECT_FALSE(DecodeImage(truncated.data(), truncated.size(), ImageFormat::Wbmp, &img));
  EXPECT_TRUE(img.frames.empty());
  imgfix::Bytes otherType = file;
  otherType[0] = 1;
  EXPECT_FALSE(DecodeImage(otherType.data(), otherType.size(), ImageFormat::Wbmp, &img));
  const imgfix::Bytes huge = {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
  EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), ImageFormat::Wbmp, &img));
}

TEST(ImageDecode, RefusedInputs) {
  DecodedImage img;
  const auto png = imgfix::Png(1, 1, 6, {1, 2, 3, 4});
  // Formats without a decoder here.
  EXPECT_FALSE(DecodeImage(png.data(), png.size(), ImageFormat::Wmf, &img));
  EXPECT_FALSE(DecodeImage(png.data(), png.size(), ImageFormat::Mng, &img));
  // Garbage, truncation, the wrong format, nothing.
  const imgfix::Bytes junk(64, 0x5A);
  for (ImageFormat f : {ImageFormat::Bmp, ImageFormat::Gif, ImageFormat::Jpg, ImageFormat::Png, ImageFormat::Ico,
                        ImageFormat::Tif, ImageFormat::Tga, ImageFormat::Pcx}) {
    EXPECT_FALSE(DecodeImage(junk.data(), junk.size(), f, &img));
    EXPECT_FALSE(DecodeImage(png.data(), 20, f, &img));
  }
  EXPECT_FALSE(DecodeImage(nullptr, 10, ImageFormat::Png, &img));
  // A header asking for 60000 x 60000 pixels is refused before anything is allocated.
  auto big = imgfix::Png(1, 1, 6, {1, 2, 3, 4});
  big[16] = 0;
  big[17] = 0;
  big[18] = 0xEA;
  big[19] = 0x60;
  big[20] = 0;
  big[21] = 0;
  big[22] = 0xEA;
  big[23] = 0x60;
  EXPECT_FALSE(DecodeImage(big.data(), big.size(), ImageFormat::Png, &img));
  EXPECT_TRUE(img.frames.empty());
  // Decoding needs no video.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// A GIF whose broken first frame hides a second one of 65282 x 58596 pixels from a walk of its
// blocks; what comes back stays inside the limits (the fuzz corpus holds the same input, where the
// fuzzer's allocation limit shows an unbounded decoder heap).
const std::uint8_t kGifHiddenHugeFrame[] = {
  0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x81, 0x00,
  0x00, 0x0a, 0x14, 0x1e, 0xc8, 0x00, 0x00, 0x00, 0xc8, 0x00, 0x00, 0x00,
  0xc8, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
  0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x7a, 0x02, 0x03, 0x04, 0x08,
  0x14, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x15, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
  0x05, 0x05, 0x05, 0x05, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x0c, 0x00,
  0x00, 0x24, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x98, 0x14, 0x00, 0x21, 0xf9,
  0x04, 0x29, 0x0c, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02,
  0xff, 0xe4, 0xe4, 0x02, 0x00, 0x81, 0x00, 0x00, 0x0a, 0x14, 0x1e, 0xc8,
  0x00, 0x00, 0x00, 0xc8, 0x00, 0x00, 0x00, 0xc8, 0x21, 0xf9, 0x04, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x2c, 0x00,
  0x02, 0x00, 0x00, 0x02, 0x03, 0x04, 0x08, 0x14, 0x00, 0x21, 0xf9, 0x04,
  0x00, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0xff, 0xde, 0x0f, 0x04, 0x00,
  0x0c, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
  0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x94, 0x28, 0x15, 0x00, 0x3b
};

TEST(ImageDecode, DecoderHeapIsBounded) {
  DecodedImage img;
  if (DecodeImage(kGifHiddenHugeFrame, sizeof(kGifHiddenHugeFrame), ImageFormat::Gif, &img)) {
    EXPECT_LE(img.width, plat::kMaxImageSide);
    EXPECT_LE(img.height, plat::kMaxImageSide);
    EXPECT_LE(std::uint64_t(img.width) * img.height * img.frames.size(), plat::kMaxImagePixels);
  }
  // Ordinary files still decode afterwards.
  const auto file = imgfix::Bmp8(3, 2, {0, 1, 2, 3, 0, 1}, kPal4);
  EXPECT_TRUE(DecodeImage(file.data(), file.size(), ImageFormat::Bmp, &img));
}

TEST(ImageDecode, GifBlocksAreWalkedBeforeDecoding) {
  DecodedImage img;
  const auto two = imgfix::Gif(2, 2, {{0, 1, 2, 3}, {3, 2, 1, 0}}, {1, 1}, kPal4);
  ASSERT_TRUE(DecodeImage(two.data(), two.size(), ImageFormat::Gif, &img));
  // Every frame counts at least at the screen's size: two frames on a 4096 x 4096 screen are too much.
  auto big = two;
  big[6] = 0x00;
  big[7] = 0x10;
  big[8] = 0x00;
  big[9] = 0x10;
  EXPECT_FALSE(DecodeImage(big.data(), big.size(), ImageFormat::Gif, &img));
  // A stray byte between blocks, or a frame cut short, is refused.
  auto stray = two;
  stray.insert(stray.end() - 1, 0x00);
  EXPECT_FALSE(DecodeImage(stray.data(), stray.size(), ImageFormat::Gif, &img));
  const imgfix::Bytes cut(two.begin(), two.end() - 4);
  EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), ImageFormat::Gif, &img));
  EXPECT_TRUE(img.frames.empty());
}

// Every input a fuzz program once crashed on, kept in the fuzz corpus under "regression-", decodes
// to a clean refusal or to an image within the limits whose frames hold what they claim.
TEST(ImageDecode, FuzzRegressionsDecodeCleanly) {
  const std::map<std::string, ImageFormat> formats = {
      {"bmp", ImageFormat::Bmp}, {"gif", ImageFormat::Gif}, {"jpg", ImageFormat::Jpg},
      {"png", ImageFormat::Png}, {"ico", ImageFormat::Ico}, {"tif", ImageFormat::Tif},
      {"tga", ImageFormat::Tga}, {"pcx", ImageFormat::Pcx}, {"wbmp", ImageFormat::Wbmp}};
  int seen = 0;
  for (const auto& folder : std::filesystem::directory_iterator(ZELK_IMAGE_CORPUS)) {
    const auto format = formats.find(folder.path().filename().string());
    if (format == formats.end()) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      if (file.path().filename().string().rfind("regression-", 0) != 0) continue;
      SCOPED_TRACE(file.path().filename().string());
      ++seen;
      std::ifstream in(file.path(), std::ios::binary);
      const imgfix::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      DecodedImage img;
      if (!DecodeImage(bytes.data(), bytes.size(), format->second, &img)) {
        EXPECT_TRUE(img.frames.empty());
        continue;
      }
      EXPECT_LE(std::uint64_t(img.width) * img.height * img.frames.size(), plat::kMaxImagePixels);
      const std::size_t pixel = img.Indexed() ? 1 : 4;
      for (const auto& frame : img.frames) EXPECT_EQ(frame.pixels.size(), std::size_t(img.width) * img.height * pixel);
    }
  }
  EXPECT_GT(seen, 0);
}

// The inputs on which the imaging library's own GIF loaders freed memory they never allocated.
TEST(ImageDecode, GifsThatBrokeTheFormerLoaderAreRefused) {
  for (const char* name : {"regression-invalid-free-in-the-still-loader.gif",
                           "regression-invalid-free-in-the-animation-loader.gif"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::filesystem::path(ZELK_IMAGE_CORPUS) / "gif" / name, std::ios::binary);
    const imgfix::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    DecodedImage img;
    EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), ImageFormat::Gif, &img));
  }
}

}  // namespace
