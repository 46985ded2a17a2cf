// Screenshot conversion and the JPEG it writes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "engine/runtime/LmUtil.h"
#include "frame/app/Screenshot.h"
#include "frame/app/tests/TestDir.h"

namespace {

// Checks the path from raw screen pixels to a JPEG on disk. ConvertDibToRgb is tested alone on
// small hand-made bitmaps. CaptureScreenToJpeg takes its pixels from an installed capture source,
// and the file it writes is decoded again with libjpeg. The capture source and the message box
// handler outlive a test, so each one is reset to null after use.
ScreenPixels Dib16(std::initializer_list<std::uint16_t> words) {
  ScreenPixels p;
  p.bitsPerPixel = 16;
  p.width = static_cast<int>(words.size());
  p.height = 1;
  // Rows are padded to a multiple of four bytes: three pixels take 6 bytes and become 8, four
  // pixels take exactly 8.
  p.bytesPerRow = (p.width * 2 + 3) & ~3;
  p.bits.resize(static_cast<std::size_t>(p.bytesPerRow));
  std::size_t i = 0;
  for (std::uint16_t w : words) {
    p.bits[i++] = static_cast<std::uint8_t>(w);
    p.bits[i++] = static_cast<std::uint8_t>(w >> 8);
  }
  return p;
}

TEST(Screenshot, SixteenBitPixelsExpandToEightBits) {
  std::vector<std::uint8_t> rgb;
  // Five bits per colour with red in the highest: 31 becomes 255 and 1 becomes 16, so this is not
  // a plain shift by three, which would give 248 and 8.
  ASSERT_TRUE(ConvertDibToRgb(Dib16({0x7FFF, 1 << 10 | 1 << 5 | 1, 0, 31 << 10}), rgb));
  const std::vector<std::uint8_t> expected = {255, 255, 255, 16, 16, 16, 0, 0, 0, 255, 0, 0};
  EXPECT_EQ(rgb, expected);
}

TEST(Screenshot, ThirtyTwoBitAndUnsupportedDepths) {
  ScreenPixels p;
  p.bitsPerPixel = 32;
  p.width = 1;
  p.height = 2;
  p.bytesPerRow = 4;
  p.bits = {1, 2, 3, 99, 4, 5, 6, 99};
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(ConvertDibToRgb(p, rgb));
  // Blue, green, red turns into red, green, blue and the fourth byte is dropped. The rows keep
  // their order, so the flip to upright happens after this step.
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
  p.bitsPerPixel = 24;
  EXPECT_FALSE(ConvertDibToRgb(p, rgb));
  p.bitsPerPixel = 32;
  // Three rows of 4 bytes need 12, but bits holds 8.
  p.height = 3;  // more rows than the buffer holds
  EXPECT_FALSE(ConvertDibToRgb(p, rgb));

  TestDir dir;
  SetScreenCaptureSource([](ScreenPixels& out) {
    // Eight bits per pixel cannot be converted, so the capture must fail before a file is created.
    out.bitsPerPixel = 8;
    out.width = out.height = out.bytesPerRow = 1;
    out.bits = {0};
    return true;
  });
  EXPECT_FALSE(CaptureScreenToJpeg(dir.Str() + "a.jpg", 75));
  EXPECT_FALSE(std::filesystem::exists(dir.Str() + "a.jpg"));
  SetScreenCaptureSource(nullptr);
}

TEST(Screenshot, JpegIsUpright) {
  TestDir dir;
  // 16 × 16, bottom-up: the first 8 rows (the bottom) blue, the rest (the top) red.
  ScreenPixels p;
  p.bitsPerPixel = 32;
  p.width = p.height = 16;
  p.bytesPerRow = 64;
  p.bits.resize(64 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* px = p.bits.data() + y * 64 + x * 4;
      px[y < 8 ? 0 : 2] = 255;  // B or R
    }
  }
  // The lambda holds p by reference, so it may stay installed only while p lives.
  SetScreenCaptureSource([&](ScreenPixels& out) { out = p; return true; });
  const std::string path = MakeScreenshotPath(dir.Str(), "zelk", 777, 2026, 12, 19, 0, 5, 9);
  // The time is written as one number without leading zeros: 0 hours, 5 minutes and 9 seconds give
  // 509.
  EXPECT_EQ(path, dir.Str() + "zelk_777_20261219_509.jpg");
  ASSERT_TRUE(CaptureScreenToJpeg(path, 75));
  SetScreenCaptureSource(nullptr);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  ASSERT_EQ(info.output_width, 16u);
  std::vector<std::uint8_t> row(16 * 3);
  JSAMPROW rows[1] = {row.data()};
  jpeg_read_scanlines(&info, rows, 1);
  // JPEG is lossy, so the colours are checked against wide limits instead of exact values.
  EXPECT_GT(row[0], 200);  // the top row is red
  EXPECT_LT(row[2], 60);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  // Every scanline was read into the same buffer, so it now holds the last one. Reading to the end
  // is also required before jpeg_finish_decompress.
  EXPECT_LT(row[0], 60);  // the bottom row is blue
  EXPECT_GT(row[2], 200);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
}

TEST(Screenshot, UnopenableFileShowsTheBox) {
  std::string shown;
  SetLmMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) { shown = text; });
  const std::uint8_t px[3] = {1, 2, 3};
  EXPECT_EQ(SaveRgbAsJpeg("/nonexistent-folder/x.jpg", px, 1, 1, 75), 0);
  SetLmMessageBoxHandler(nullptr);
  EXPECT_EQ(shown, "JpegFile :\nCan't open /nonexistent-folder/x.jpg\n");
}

}  // namespace
