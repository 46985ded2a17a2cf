// Image records: frame extraction from grids, clearing and copying with owned buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/runtime/ImageRecords.h"

namespace {

// Builds a filled record that owns its pixel block. The flags go in before byteSize because
// ImagePixelBytes reads the record. A caller that announces a palette or durations must attach
// those blocks itself; they stay null here.
ImageDesc MakeImage(std::uint16_t w, std::uint16_t h, std::uint16_t frames, std::uint32_t flags) {
  ImageDesc d{};
  d.serial = 7;
  d.width = w;
  d.height = h;
  d.frameCount = frames;
  d.flags = flags;
  d.byteSize = std::uint32_t(w) * h * frames * ImagePixelBytes(d);
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
  for (std::uint32_t i = 0; i < d.byteSize; ++i) d.pixels[i] = std::uint8_t(i * 7 + 1);
  // From here on the values are non-zero, so a reset to 0 or 1 by a clear or a copy shows up.
  d.gridColumns = 1;
  d.timeAdded = 1234;
  d.reserved = 9;
  return d;
}

// Compares raw bytes, so a pointer left dangling in a cleared record fails here as well as a
// forgotten number.
bool AllZero(const ImageDesc& d) {
  ImageDesc zero{};
  return std::memcmp(&d, &zero, sizeof d) == 0;
}

TEST(ImageRecords, ClearFreesWhatTheFlagsOwnAndZeroesTheRecord) {
  ImageDesc plain = MakeImage(3, 2, 1, 0);
  ClearImageDesc(&plain);
  EXPECT_TRUE(AllZero(plain));

  ImageDesc indexed = MakeImage(3, 2, 2, kImgIndexed | kImgDurations);
  // Four colours at 3 bytes need the 12 bytes below; two frames at 4 bytes need the 8 bytes of
  // durations.
  indexed.paletteCount = 4;
  indexed.palette = static_cast<std::uint8_t*>(AllocImageBlock(12));
  indexed.durations = static_cast<std::uint32_t*>(AllocImageBlock(8));
  ClearImageDesc(&indexed);  // the leak checker sees anything left behind
  EXPECT_TRUE(AllZero(indexed));

  // paletteCount stays 0 here, so the 32-byte block has to be released without relying on the
  // count.
  ImageDesc ppsBytes = MakeImage(3, 2, 1, kImgPpsBytes);
  ppsBytes.palette = static_cast<std::uint8_t*>(AllocImageBlock(32));
  ClearImageDesc(&ppsBytes);
  EXPECT_TRUE(AllZero(ppsBytes));

  // A null record is accepted and nothing happens; reaching the end of the test is the check.
  ClearImageDesc(nullptr);
}

// The last argument of CopyImageDesc chooses whether pixels come along. Without them byteSize must
// drop to 0 too, or the record would announce bytes it does not have.
TEST(ImageRecords, CopyWithoutPixelsKeepsSizePaletteAndDurations) {
  ImageDesc src = MakeImage(4, 3, 2, kImgIndexed | kImgDurations | kImgAlpha);
  src.paletteCount = 2;
  src.palette = static_cast<std::uint8_t*>(AllocImageBlock(6));
  std::memcpy(src.palette, "\x01\x02\x03\x04\x05\x06", 6);
  src.durations = static_cast<std::uint32_t*>(AllocImageBlock(8));
  src.durations[0] = 40;
  src.durations[1] = 120;
  // The source has 3 columns, yet the copy is expected to report 1; timeAdded and reserved are
  // likewise reset, while the serial 7 is kept.
  src.gridColumns = 3;

  ImageDesc noPixels{};
  CopyImageDesc(&src, &noPixels, 0);
  EXPECT_EQ(noPixels.pixels, nullptr);
  EXPECT_EQ(noPixels.byteSize, 0u);
  EXPECT_EQ(noPixels.width, 4);
  EXPECT_EQ(noPixels.serial, 7u);
  ASSERT_NE(noPixels.palette, nullptr);
  // A different address with equal bytes means a deep copy, so either record can be cleared
  // without harming the other.
  EXPECT_NE(noPixels.palette, src.palette);
  EXPECT_EQ(std::memcmp(noPixels.palette, src.palette, 6), 0);
  ASSERT_NE(noPixels.durations, nullptr);
  EXPECT_EQ(noPixels.durations[1], 120u);
  EXPECT_EQ(noPixels.gridColumns, 1);
  EXPECT_EQ(noPixels.timeAdded, 0u);
  EXPECT_EQ(noPixels.reserved, 0u);

  ImageDesc withPixels{};
  CopyImageDesc(&src, &withPixels, 1);
  ASSERT_NE(withPixels.pixels, nullptr);
  EXPECT_NE(withPixels.pixels, src.pixels);
  EXPECT_EQ(withPixels.byteSize, src.byteSize);
  EXPECT_EQ(std::memcmp(withPixels.pixels, src.pixels, src.byteSize), 0);

  // Copying onto a record that owns buffers frees them first.
  CopyImageDesc(&src, &withPixels, 1);
  // Clearing all three records would free a block twice if any two of them shared one.
  ClearImageDesc(&src);
  ClearImageDesc(&noPixels);
  ClearImageDesc(&withPixels);
}

// Read as a palette, 200 entries of 3 bytes would be 600 bytes, far past the 32 allocated.
// Checking byte 31, the last one, shows that the whole block was copied.
TEST(ImageRecords, CopyOfAPpsByteImageOwnsItsExtensionBlock) {
  ImageDesc src = MakeImage(2, 2, 1, kImgPpsBytes);
  src.paletteCount = 200;  // does not describe the 32-byte block
  src.palette = static_cast<std::uint8_t*>(AllocImageBlock(32));
  src.palette[31] = 0x5A;
  ImageDesc copy{};
  CopyImageDesc(&src, &copy, 1);
  ASSERT_NE(copy.palette, nullptr);
  EXPECT_NE(copy.palette, src.palette);
  EXPECT_EQ(copy.palette[31], 0x5A);
  ClearImageDesc(&src);
  ClearImageDesc(&copy);
}

// Frame 5 lies in band 5 / 4 = 1 and column 5 % 4 = 1. Its first pixel is at index (1 * 2 + 0) *
// 12 + 1 * 3 = 27 and holds 500; its second row starts at index 39 with 510.
TEST(ImageRecords, ExtractFrameFiveOfAFourColumnGridTakesBandOneColumnOne) {
  // 4 columns x 2 bands of 3x2 frames; pixel value = frame * 100 + y * 10 + x.
  ImageDesc grid{};
  grid.width = 3;
  grid.height = 2;
  grid.frameCount = 8;
  grid.gridColumns = 4;
  grid.flags = kImgAlpha | kImgDurations;
  grid.colourKey = 0x123456;
  grid.stretchOffsetX = -3;
  grid.stretchOffsetY = 5;
  grid.byteSize = 4 * 3 * 2 * 2 * 3 * 4;
  grid.pixels = static_cast<std::uint8_t*>(AllocImageBlock(grid.byteSize));
  auto* px = reinterpret_cast<std::uint32_t*>(grid.pixels);
  for (int f = 0; f < 8; ++f)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) px[((f / 4) * 2 + y) * 12 + (f % 4) * 3 + x] = std::uint32_t(f * 100 + y * 10 + x);

  ImageDesc one{};
  ExtractImageFrame(&one, &grid, 5);
  ASSERT_NE(one.pixels, nullptr);
  const auto* got = reinterpret_cast<const std::uint32_t*>(one.pixels);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(got[y * 3 + x], std::uint32_t(500 + y * 10 + x));
  // 3 x 2 pixels of 4 bytes. The durations flag is gone from the single frame, while the alpha
  // flag, colour key and stretch offsets carry over.
  EXPECT_EQ(one.byteSize, 24u);
  EXPECT_EQ(one.frameCount, 1);
  EXPECT_EQ(one.flags, kImgAlpha);
  EXPECT_EQ(one.colourKey, 0x123456u);
  EXPECT_EQ(one.stretchOffsetX, -3);
  EXPECT_EQ(one.stretchOffsetY, 5);
  EXPECT_EQ(one.gridColumns, 1);

  // A frame past the block leaves zero pixels instead of reading beyond it.
  ImageDesc outside{};
  // Frame 40 would be band 10, column 0, so its first pixel would be index 10 * 2 * 12 = 240, at
  // byte 960 of a 576-byte block.
  ExtractImageFrame(&outside, &grid, 40);
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(outside.pixels)[0], 0u);
  FreeImageBlock(outside.pixels);
  FreeImageBlock(one.pixels);
  ClearImageDesc(&grid);
}

// A reference is valid while its serial equals that of the record it points to, so a matching
// pointer alone is not enough. The null case comes last and must be answered without reading a
// serial through the pointer.
TEST(ImageRecords, ReferenceWithAnOldSerialIsStaleEvenForTheSamePointer) {
  ImageDesc d{};
  d.serial = 5;
  ImageRef ref{};
  ref.image = &d;
  ref.serial = 5;
  EXPECT_TRUE(IsImageRefValid(ref));
  d.serial = 6;  // the record was reused for another image
  EXPECT_FALSE(IsImageRefValid(ref));
  ref.image = nullptr;
  EXPECT_FALSE(IsImageRefValid(ref));
}

}  // namespace
