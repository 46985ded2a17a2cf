/*
 * Checks the CRC-32 code in both its forms, the one that takes only bytes and the one that walks a
 * table built by the caller, against fixed values and against zlib's crc32 on the same bytes.
 */
#include "pexlib/PexCrc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/core/Random.h"

namespace {

TEST(Crc32, CheckValueAndPublishedTable) {
  EXPECT_EQ(PexCrc32("123456789", 9), 0xCBF43926u);
  PexCrcTable table;
  table.Build();
  EXPECT_EQ(table.entry[1], 0x77073096u);
  EXPECT_EQ(table.entry[255], 0x2D02EF8Du);
  EXPECT_EQ(PexCrcTable::Reflect(0x1, 8), 0x80u);
  EXPECT_EQ(PexCrcTable::Reflect(0x5, 0), 0u);
}

TEST(Crc32, EmptyOrNullIsZero) {
  EXPECT_EQ(PexCrc32(nullptr, 10), 0u);
  EXPECT_EQ(PexCrc32("abc", 0), 0u);
}

// The shared form (eight bytes a step) and the byte-wise table walk, at any length and alignment.
TEST(Crc32, AgreesWithZlibOnRandomBlocks) {
  plat::SeededRandom random(7);
  PexCrcTable table;
  table.Build();
  for (int round = 0; round < 200; ++round) {
    std::uint8_t bytes[7000];
    const std::uint32_t offset = random.Below(8);
    // The first 40 rounds take lengths 1 to 40 in turn, so the short tails around the eight-byte
    // step are all met; later lengths are random but stay inside the array.
    const std::uint32_t n = round < 40 ? round + 1 : random.Below(sizeof bytes - offset) + 1;
    for (std::uint32_t i = 0; i < n; ++i) bytes[offset + i] = static_cast<std::uint8_t>(random.Next32());
    const auto expected = static_cast<std::uint32_t>(crc32(0, bytes + offset, n));
    EXPECT_EQ(PexCrc32(bytes + offset, n), expected) << n << " @" << offset;
    EXPECT_EQ(PexCrc32(table, bytes + offset, n), expected) << n << " @" << offset;
  }
}

}  // namespace
