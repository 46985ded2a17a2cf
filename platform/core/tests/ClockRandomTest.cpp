/*
 * Checks the tick clock and the random sources, both through their real versions and through
 * replacements installed for the whole process. A test that calls SetClock or SetRandom passes a
 * local object and puts nullptr back before that object goes away.
 */
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"

namespace plat {
namespace {

TEST(Clock, ElapsedIsCorrectAcrossTheWrap) {
  // 0x10 ticks lead up to the wrap and 0x10 follow it, 0x20 together.
  EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TickElapsed(100, 150), 50u);
  // Starts at 0xFFFFFFFB: five ticks reach 0 and the other five give 5.
  ManualClock clock(0xFFFFFFFFu - 4);
  SetClock(&clock);
  std::uint32_t start = TickCount();
  clock.Advance(10);
  EXPECT_EQ(TickCount(), 5u);
  EXPECT_EQ(TickElapsed(start, TickCount()), 10u);
  SetClock(nullptr);
  std::uint32_t a = TickCount();
  SleepMs(5);
  EXPECT_GE(TickElapsed(a, TickCount()), 5u);
}

TEST(Clock, ManualLocalTime) {
  ManualClock clock;
  LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 19;
  clock.SetLocal(t);
  EXPECT_EQ(clock.LocalNow().year, 2026);
  LocalTime now = SystemClock().LocalNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

TEST(Random, SeededIsRepeatableAndBelowIsInRange) {
  SeededRandom a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    std::uint32_t x = a.Next32();
    EXPECT_EQ(x, b.Next32());
    differs |= x != c.Next32();
  }
  EXPECT_TRUE(differs);
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    std::uint32_t v = a.Below(7);
    ASSERT_LT(v, 7u);
    seen.insert(v);
  }
  // With 2000 draws, missing one of seven values is practically impossible.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(a.Below(0), 0u);
}

TEST(Random, KernelBytesAndInjection) {
  unsigned char x[32] = {}, y[32] = {};
  ASSERT_TRUE(RandomBytes(x, sizeof x));
  ASSERT_TRUE(RandomBytes(y, sizeof y));
  EXPECT_NE(std::memcmp(x, y, sizeof x), 0);
  SeededRandom fixed(7), expected(7);
  SetRandom(&fixed);
  EXPECT_EQ(Random().Next32(), expected.Next32());
  SetRandom(nullptr);
  EXPECT_NE(&Random(), &fixed);
}

}  // namespace
}  // namespace plat
