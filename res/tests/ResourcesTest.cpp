// The embedded resources: each sound is a RIFF PCM file in its own format and size and is not
// silent; the icon holds the two sizes the window asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "res/Resources.h"

namespace {

std::uint32_t Le16(const zres::ResBlob* b, std::size_t at) { return b->data[at] | unsigned(b->data[at + 1]) << 8; }
std::uint32_t Le32(const zres::ResBlob* b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
bool Tag(const zres::ResBlob* b, std::size_t at, const char* tag) { return std::memcmp(b->data + at, tag, 4) == 0; }

struct Format {
  int id;
  unsigned channels, rate, bits, fileBytes;
};

// Walks the chunks as a reader would, so that a wrong size anywhere shows.
TEST(ResourceSounds, EachIsPcmOfItsFormatAndNotSilent) {
  const Format formats[] = {
      {29010, 1, 22050, 8, 3446}, {29011, 2, 22050, 16, 5192}, {29012, 1, 19886, 8, 8408},
      {29013, 1, 11025, 8, 1758}, {29014, 1, 22050, 16, 29810}, {29015, 1, 22050, 8, 4896},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.id);
    const zres::ResBlob* b = zres::FindResource(f.id, zres::kSoundType);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, zres::FindResource(f.id));
    ASSERT_EQ(b->size, f.fileBytes);
    ASSERT_TRUE(Tag(b, 0, "RIFF") && Tag(b, 8, "WAVE"));
    EXPECT_EQ(Le32(b, 4), b->size - 8);
    std::size_t at = 12, dataAt = 0, dataBytes = 0;
    bool fmt = false;
    while (at + 8 <= b->size) {
      const std::size_t len = Le32(b, at + 4);
      ASSERT_LE(at + 8 + len, b->size);
      if (Tag(b, at, "fmt ")) {
        ASSERT_GE(len, 16u);
        EXPECT_EQ(Le16(b, at + 8), 1u);  // PCM
        EXPECT_EQ(Le16(b, at + 10), f.channels);
        EXPECT_EQ(Le32(b, at + 12), f.rate);
        const unsigned block = f.channels * f.bits / 8;
        EXPECT_EQ(Le32(b, at + 16), f.rate * block);
        EXPECT_EQ(Le16(b, at + 20), block);
        EXPECT_EQ(Le16(b, at + 22), f.bits);
        fmt = true;
      } else if (Tag(b, at, "data")) {
        dataAt = at + 8;
        dataBytes = len;
      }
      at += 8 + len + (len & 1);
    }
    ASSERT_TRUE(fmt);
    ASSERT_GT(dataBytes, 0u);
    EXPECT_EQ(dataBytes % (f.channels * f.bits / 8), 0u);

    // Loud enough to hear, and each channel carries sound.
    for (unsigned c = 0; c < f.channels; ++c) {
      int peak = 0;
      const std::size_t step = f.channels * f.bits / 8;
      for (std::size_t i = dataAt + c * f.bits / 8; i + f.bits / 8 <= dataAt + dataBytes; i += step) {
        const int v = f.bits == 8 ? b->data[i] - 128 : static_cast<std::int16_t>(Le16(b, i)) / 256;
        peak = std::max(peak, std::abs(v));
      }
      EXPECT_GT(peak, 40) << "channel " << c;
    }
    // Starts and ends near the centre line, so that playing it does not click.
    const int first = f.bits == 8 ? b->data[dataAt] - 128 : static_cast<std::int16_t>(Le16(b, dataAt)) / 256;
    const std::size_t lastAt = dataAt + dataBytes - f.bits / 8;
    const int last = f.bits == 8 ? b->data[lastAt] - 128 : static_cast<std::int16_t>(Le16(b, lastAt)) / 256;
    EXPECT_LE(std::abs(first), 2);
    EXPECT_LE(std::abs(last), 2);
  }
}

TEST(ResourceLookup, UnknownIdsAndWrongTypesFindNothing) {
  EXPECT_EQ(zres::FindResource(29009), nullptr);
  EXPECT_EQ(zres::FindResource(29016), nullptr);
  EXPECT_EQ(zres::FindResource(29010, zres::kIconType), nullptr);
  EXPECT_EQ(zres::FindResource(zres::kWindowIcon, zres::kSoundType), nullptr);
}

TEST(ResourceIcon, HoldsA32And16PixelImageWithTransparentCorners) {
  const zres::ResBlob* b = zres::FindResource(zres::kWindowIcon, zres::kIconType);
  ASSERT_NE(b, nullptr);
  ASSERT_GE(b->size, 6u + 2 * 16);
  EXPECT_EQ(Le16(b, 0), 0u);
  EXPECT_EQ(Le16(b, 2), 1u);  // icon
  ASSERT_EQ(Le16(b, 4), 2u);
  const unsigned sizes[] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    const std::size_t entry = 6 + std::size_t(i) * 16;
    const unsigned n = sizes[i];
    EXPECT_EQ(b->data[entry], n);
    EXPECT_EQ(b->data[entry + 1], n);
    EXPECT_EQ(Le16(b, entry + 6), 32u);
    const std::size_t bytes = Le32(b, entry + 8), offset = Le32(b, entry + 12);
    const std::size_t maskRow = (n + 31) / 32 * 4;
    ASSERT_EQ(bytes, 40 + n * n * 4 + maskRow * n);
    ASSERT_LE(offset + bytes, b->size);
    EXPECT_EQ(Le32(b, offset), 40u);
    EXPECT_EQ(Le32(b, offset + 4), n);
    EXPECT_EQ(Le32(b, offset + 8), 2 * n);
    EXPECT_EQ(Le16(b, offset + 14), 32u);
    // Rows are bottom-up: the first pixel is the lower left corner, outside the card.
    const std::size_t pixels = offset + 40;
    EXPECT_EQ(b->data[pixels + 3], 0u);
    EXPECT_EQ(b->data[offset + 40 + n * n * 4] & 0x80, 0x80);  // and masked
    // The centre is opaque and red.
    const std::size_t centre = pixels + (std::size_t(n / 2) * n + n / 2) * 4;
    EXPECT_EQ(b->data[centre + 3], 0xFFu);
    EXPECT_GT(b->data[centre + 2], 0xC0u);
    EXPECT_LT(b->data[centre + 1], 0x40u);
  }
}

}  // namespace
