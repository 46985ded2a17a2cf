// The bounded reader of outside records: no read reaches past the record's end, whatever the offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "frame/app/RecordReader.h"

namespace {

TEST(RecordReader, WordsAreLittleEndianAndZeroPastTheEnd) {
  // Exactly sized on the heap, so that ASan sees any byte read beyond it.
  auto* bytes = new std::uint8_t[6]{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF};
  const RecordReader in(bytes, 6);
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t offset;
    std::int32_t word;
  } cases[] = {{0, 0x12345678}, {2, static_cast<std::int32_t>(0xFFFF1234u)}, {3, 0}, {6, 0}, {kHuge - 1, 0}, {kHuge, 0}};
  for (const Case& c : cases) EXPECT_EQ(in.Int(c.offset), c.word) << c.offset;
  EXPECT_EQ(in.Word(0), 0x12345678);
  EXPECT_EQ(in.Word(1), 0);  // bytes 4..7: only two are there
  EXPECT_EQ(in.Word(kHuge), 0);
  EXPECT_TRUE(in.Has(2, 4));
  EXPECT_FALSE(in.Has(3, 4));
  EXPECT_FALSE(in.Has(1, kHuge));
  EXPECT_EQ(in.From(4).Int(0), 0);
  EXPECT_EQ(in.From(2).UInt(0), 0xFFFF1234u);
  EXPECT_EQ(in.From(kHuge).Size(), 0u);
  delete[] bytes;
}

TEST(RecordReader, TextsStopAtZeroAtTheirLimitAndAtTheEnd) {
  auto* bytes = new std::uint8_t[8]{'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};  // no zero after "cdefg"
  const RecordReader in(bytes, 8);
  EXPECT_EQ(in.Text(0, 100), "ab");
  EXPECT_EQ(in.Text(3, 2), "cd");
  EXPECT_EQ(in.Text(3), "cdefg");
  EXPECT_EQ(in.Text(8, 10), "");
  EXPECT_EQ(in.Text(std::numeric_limits<std::size_t>::max(), 10), "");
  delete[] bytes;
}

TEST(RecordReader, NoRecordReadsAsEmpty) {
  const RecordReader none(static_cast<const std::uint8_t*>(nullptr), 40);
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_EQ(none.Int(0), 0);
  EXPECT_EQ(none.Text(0, 10), "");
}

}  // namespace
