// Status word, timed turns and every time-out on the manual clock, including the tick's wrap.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "rules/PlayerEntry.h"
#include "rules/tests/TableFixture.h"

namespace {

// Starts close enough to the wrap that every limit below crosses it.
constexpr std::uint32_t kNearWrap = 0xFFFFFFFFu - 20000;

class AlwaysPlayingTable : public TestTable {
 public:
  bool IsPlaying() const override { return true; }
};

class CountdownTable : public TestTable {
 public:
  bool IsCountdownAllowed() const override { return true; }
};

TEST(TableStatus, BitsAndTableInfo) {
  TableFixture<> f;
  std::array<std::uint8_t, kTableInfoSize> info{};
  rules::StoreLe32(info.data() + 4, 1);
  rules::StoreLe32(info.data() + 120, 41);
  f.table.SetTableInfo(info.data());
  EXPECT_TRUE(f.table.HasTableInfo());
  EXPECT_EQ(f.table.Status(), 2u);
  EXPECT_TRUE(f.table.StatusBit1());
  EXPECT_EQ(f.table.GameNumber(), 41);
  f.table.SetStatusBits(0x10);
  EXPECT_EQ(f.table.Status(), 0x12u);
  f.table.EnterPlaying();
  EXPECT_EQ(f.table.Status(), 0x11u);  // playing clears bit 1
  EXPECT_TRUE(f.table.IsPlaying());
  EXPECT_FALSE(f.table.IsIdle());
  f.table.SetStatus4096();
  EXPECT_EQ(f.table.Status(), 0x1011u);
  f.table.ClearStatus4096();
  f.table.ClearStatusBits(0x1);
  EXPECT_EQ(f.table.Status(), 0x10u);
  f.table.ClearTableInfo();
  EXPECT_FALSE(f.table.HasTableInfo());
}

TEST(TableTurns, TurnLimitAndTimeUsedAcrossTheWrap) {
  TableFixture<> f;
  f.clock.Set(kNearWrap);
  f.table.SetCurrentChairTimed(1, 30);
  EXPECT_EQ(f.table.TurnLimit(), 31000u);
  f.clock.Advance(30999);
  EXPECT_FALSE(f.table.TurnTimedOut());
  EXPECT_FALSE(f.table.ChairTimedOut(1));
  f.clock.Advance(1);
  EXPECT_TRUE(f.table.TurnTimedOut());
  EXPECT_FALSE(f.table.ChairTimedOut(1));  // the chair's own stamp is strictly older than the limit
  f.clock.Advance(1);
  EXPECT_TRUE(f.table.ChairTimedOut(1));

  f.table.SetCurrentChair(2);  // turn of chair 1 ends after 31001 ms
  EXPECT_EQ(f.table.TimeUsed(1), 31001u);
  f.clock.Advance(5000);
  f.table.SetCurrentChair(2);  // same chair: nothing
  f.clock.Advance(2000);
  f.table.SetCurrentChair(3);
  EXPECT_EQ(f.table.TimeUsed(2), 7000u);
  f.clock.Advance(1500);
  f.table.SetCurrentChairTimed(3, 10);  // the timed form accounts also for the same chair
  EXPECT_EQ(f.table.TimeUsed(3), 1500u);
  EXPECT_EQ(f.table.TurnLimit(), 11000u);
  f.table.SetCurrentChair(9);  // not a chair: ignored
  EXPECT_EQ(f.table.GetCurrentChair(), 3);
}

TEST(TableTurns, ChairTimeOutBit) {
  TableFixture<> f;
  f.table.SetCurrentChairTimed(0, 30);
  EXPECT_FALSE(f.table.ChairTimedOut(0));
  f.table.SetChairWord(0, kChairTimeOut);
  EXPECT_TRUE(f.table.ChairTimedOut(0));
  EXPECT_TRUE(f.table.PlayerFlag20or8(0));
  f.table.SetChairWord(1, kChairOffline);
  EXPECT_TRUE(f.table.PlayerFlag10(1));
  EXPECT_FALSE(f.table.PlayerFlag20or8(1));
}

struct TableTimeOutCase {
  bool playing;
  std::uint32_t after;
  bool timedOut;
};

TEST(TableTurns, TableTimeOutTable) {
  const TableTimeOutCase cases[] = {
      {false, 120000, false}, {false, 120001, true},  // idle: two minutes after the last status change
      {true, 71999, false},   {true, 72000, true},    // playing: 2 x 31 s + 10 s after the turn began
  };
  for (const auto& c : cases) {
    TableFixture<> f;
    f.clock.Set(kNearWrap);
    if (c.playing) {
      f.table.EnterPlaying();
      f.table.SetCurrentChairTimed(0, 30);
    } else {
      f.table.SetStatus(2);
    }
    f.clock.Advance(c.after);
    EXPECT_EQ(f.table.TableTimedOut(), c.timedOut) << c.playing << " " << c.after;
  }
}

TEST(TableTurns, IdleTableOfAGameThatAlwaysPlaysUsesTheStatusBit) {
  // A game class may answer IsPlaying() all the time; an idle table with no turn must still wait
  // the idle limit rather than the turn clock.
  TableFixture<AlwaysPlayingTable> f;
  f.table.SetStatus(2);
  f.clock.Advance(15000);
  EXPECT_FALSE(f.table.TableTimedOut());
  f.table.SetCurrentRaw(1);
  EXPECT_EQ(f.table.GetAutoPlayChair(1, 5), 1);
}

TEST(TableTurns, IdleOverAMinuteNeedsTheTableFlag) {
  TableFixture<> f;
  std::array<std::uint8_t, kTableInfoSize> info{};
  rules::StoreLe32(info.data() + 4, 1);
  f.clock.Set(kNearWrap);
  f.table.SetTableInfo(info.data());
  f.clock.Advance(70000);
  EXPECT_FALSE(f.table.IdleOver60s());
  rules::StoreLe32(info.data() + 136, 1);
  f.table.SetTableInfo(info.data());
  f.clock.Advance(60000);
  EXPECT_FALSE(f.table.IdleOver60s());
  f.clock.Advance(1);
  EXPECT_TRUE(f.table.IdleOver60s());
}

TEST(TableTurns, AutoPlayChairAfterTheActionGoesStale) {
  TableFixture<> f;
  f.clock.Set(kNearWrap);
  f.table.SetCurrentChair(2);
  f.clock.Advance(10000);
  EXPECT_EQ(f.table.GetAutoPlayChair(1, 10), 1);
  EXPECT_EQ(f.table.GetAutoPlayChair(2, 0), 2);
  f.clock.Advance(1);
  EXPECT_EQ(f.table.GetAutoPlayChair(1, 10), 2);
  f.table.StampAction();
  EXPECT_EQ(f.table.GetAutoPlayChair(1, 10), 1);
}

TEST(TableTurns, StampsWithin) {
  TableFixture<> f;
  f.clock.Set(kNearWrap);
  f.table.SetJoinStamp(1, f.table.Now());
  EXPECT_FALSE(f.table.ChairStampWithin(1, 5));  // third flag word never set by the rules
  f.table.SetFlagWord(2, 1);
  f.clock.Advance(4999);
  EXPECT_TRUE(f.table.ChairStampWithin(1, 5));
  EXPECT_FALSE(f.table.ChairStampWithin(2, 5));  // no stamp
  f.clock.Advance(1);
  EXPECT_FALSE(f.table.ChairStampWithin(1, 5));

  f.SeatAll();
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, OpenArgs()), kStartOk);
  EXPECT_FALSE(f.table.ChairStampWithin(1, 100));  // never while playing
  f.clock.Advance(2999);
  EXPECT_TRUE(f.table.StartedWithin(3));
  f.clock.Advance(1);
  EXPECT_FALSE(f.table.StartedWithin(3));
  EXPECT_FALSE(f.table.StartedWithin(0));
}

TEST(TableTurns, CountdownOnlyWhereAllowed) {
  TableFixture<> base;
  EXPECT_EQ(base.table.StartCountdown(true, 10), 0);
  EXPECT_FALSE(base.table.CountdownRunning());

  TableFixture<CountdownTable> f;
  f.clock.Set(kNearWrap);
  EXPECT_EQ(f.table.StartCountdown(true, 0), 0);
  EXPECT_EQ(f.table.StartCountdown(true, 10), 1);
  EXPECT_TRUE(f.table.CountdownRunning());
  EXPECT_EQ(f.table.StartCountdown(true, 20), 0);  // already running
  EXPECT_EQ(f.table.GetCountdown(), 10);
  EXPECT_EQ(f.table.CountdownRemaining(f.table.Now()), 9);  // counts at least one second gone
  EXPECT_EQ(f.table.CountdownRemaining(f.table.Now() + 3500), 7);
  EXPECT_EQ(f.table.CountdownRemaining(f.table.Now() + 12000), 2);
  EXPECT_EQ(f.table.StartCountdown(false, 0), 1);
  EXPECT_FALSE(f.table.CountdownRunning());
  EXPECT_EQ(f.table.CountdownRemaining(f.table.Now()), 0);
}

}  // namespace
