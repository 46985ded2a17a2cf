/*
 * Checks the byte layout that ResetTableState leaves behind and the length checks of the record
 * readers. Buffers are filled at fixed byte offsets and then read through the structs, or the
 * other way round through WordAt, so a moved field shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rules/Records.h"

namespace {

std::int32_t WordAt(const void* record, std::size_t offset) {
  std::int32_t w;
  std::memcpy(&w, static_cast<const char*>(record) + offset, 4);
  return w;
}

TEST(Records, ResetTableStateDefaults) {
  // Filled with 0xAB so that a word the reset skips shows up as neither 0, 1, 30 nor -1.
  std::vector<unsigned char> bytes(sizeof(TableState), 0xAB);
  auto* state = reinterpret_cast<TableState*>(bytes.data());
  ResetTableState(state);
  EXPECT_EQ(WordAt(state, 404), -1);
  EXPECT_EQ(WordAt(state, 684), 1);
  for (std::size_t o = 84; o < 212; o += 4) EXPECT_EQ(WordAt(state, o), -1) << o;
  // Four blocks of 48 bytes from 6340; the last one starts at 6340 + 48 * 3 = 6484.
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(WordAt(state, 6340 + 48 * s + 4), 30);
    EXPECT_EQ(WordAt(state, 6340 + 48 * s), 0);
  }
  for (std::size_t o = 5264; o < 5360; o += 4) EXPECT_EQ(WordAt(state, o), -1) << o;
  for (std::size_t o = 5368; o < 5752; o += 4) EXPECT_EQ(WordAt(state, o), -1) << o;
  for (std::size_t o = 5784; o < 6296; o += 4) EXPECT_EQ(WordAt(state, o), -1) << o;
  EXPECT_EQ(WordAt(state, 6312), 1);
  for (std::size_t o = 720; o < 4176; o += 4) EXPECT_EQ(WordAt(state, o), 0) << o;
  EXPECT_EQ(WordAt(state, 5360), 0);
  EXPECT_EQ(WordAt(state, 6544), 0);
  ResetTableState(nullptr);
}

// A throw body with `count` ids; the buffer is always large enough, the size passed is what counts.
std::vector<unsigned char> ThrowBytes(std::int32_t count) {
  std::vector<unsigned char> b(324, 0);
  const std::int32_t chair = 2;
  std::memcpy(b.data() + 12, &chair, 4);
  std::memcpy(b.data() + 60, &count, 4);
  // Capped at 64 ids, which end at byte 64 + 4 * 64 = 320, so a count of 65 still stays inside the
  // buffer. A negative count writes no ids.
  for (std::int32_t i = 0; i < count && i < 64; ++i) {
    const std::int32_t id = 10 + i;
    std::memcpy(b.data() + 64 + 4 * i, &id, 4);
  }
  return b;
}

TEST(Records, ShortThrowBodyIsCheckedAndPaddedWithMinusOne) {
  ThrowRecord t;
  auto b = ThrowBytes(3);
  // 64 + 12 is the shortest body that holds three ids: the head, then 3 * 4 bytes.
  ASSERT_TRUE(ReadThrowRecord(b.data(), 64 + 12, t));
  EXPECT_EQ(t.chair, 2);
  EXPECT_EQ(t.play.count, 3);
  EXPECT_EQ(t.play.ids[2], 12);
  EXPECT_EQ(t.play.ids[3], -1);
  EXPECT_EQ(t.play.ids[63], -1);

  // Bytes past the count are padding, never ids.
  std::int32_t stray = 0;
  std::memcpy(b.data() + 64 + 12, &stray, 4);
  ASSERT_TRUE(ReadThrowRecord(b.data(), 320, t));
  EXPECT_EQ(t.play.ids[3], -1);

  // In order: one id short, no cards, a count above 64, a negative count, a cut head, and a size
  // past the full 320 bytes. A refused read must also leave the target alone, which the chair of
  // 77 shows.
  struct Bad {
    std::int32_t count;
    std::size_t size;
  } bad[] = {{3, 64 + 8}, {0, 64}, {65, 320}, {-1, 100}, {3, 63}, {3, 324}};
  for (const Bad& c : bad) {
    auto bytes = ThrowBytes(c.count);
    ThrowRecord untouched{};
    untouched.chair = 77;
    EXPECT_FALSE(ReadThrowRecord(bytes.data(), c.size, untouched)) << c.count << " " << c.size;
    EXPECT_EQ(untouched.chair, 77);
  }
}

TEST(Records, PassAndFixedRecordsCheckTheirLength) {
  unsigned char pass[56] = {};
  const std::int32_t chair = 3;
  std::memcpy(pass + 8, &chair, 4);
  PassRecord p;
  ASSERT_TRUE(ReadPassRecord(pass, 20, p));
  EXPECT_EQ(p.chair, 3);
  EXPECT_EQ(p.nextPassed, 0);
  EXPECT_FALSE(ReadPassRecord(pass, 19, p));
  // 57 is more than the array holds, so the length must be refused before any copying.
  EXPECT_FALSE(ReadPassRecord(pass, 57, p));

  // One byte larger than TableState, so the oversize call below has real memory behind it.
  std::vector<unsigned char> big(sizeof(TableState) + 1, 0);
  TableState s;
  EXPECT_FALSE(ReadTableState(big.data(), sizeof(TableState) - 1, s));
  EXPECT_FALSE(ReadTableState(big.data(), big.size(), s));
  EXPECT_TRUE(ReadTableState(big.data(), sizeof(TableState), s));
  ResultRecord r;
  EXPECT_FALSE(ReadResultRecord(big.data(), kResultRecordCardSize, r));
  EXPECT_TRUE(ReadResultRecord(big.data(), sizeof(ResultRecord), r));
}

}  // namespace
