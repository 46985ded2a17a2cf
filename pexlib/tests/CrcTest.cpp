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

TEST(Crc32, AgreesWithZlibOnRandomBlocks) {
  plat::SeededRandom random(7);
  for (int round = 0; round < 50; ++round) {
    std::uint8_t bytes[777];
    const std::uint32_t n = random.Below(sizeof bytes) + 1;
    for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(random.Next32());
    EXPECT_EQ(PexCrc32(bytes, n), static_cast<std::uint32_t>(crc32(0, bytes, n)));
  }
}

}  // namespace
