// The game-data holder: header words by offset, ready flags, and the start/result/clear cycle.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "cardgame/zelk/ZelkGameData.h"

namespace {

// The offset counts bytes from the start of the record, and the copy by memcpy writes four bytes
// whatever field type or alignment lies there.
void Put(void* base, std::size_t offset, std::int32_t v) { std::memcpy(static_cast<char*>(base) + offset, &v, 4); }

// A 64-byte record, zero except for the chair at offset 12. The chair fills bytes 12 to 15, so a
// reader needs at least 16 bytes to get it.
std::vector<std::uint8_t> Player(std::int32_t chair) {
  std::vector<std::uint8_t> r(64, 0);
  Put(r.data(), 12, chair);
  return r;
}

TEST(ZelkGameData, HeaderWordsComeFromTheirOffsets) {
  CZelkGameData d;
  TableState* s = d.GetTableState();
  EXPECT_EQ(s, d.GetTableState2());
  const struct {
    std::size_t offset;
    int (CZelkGameData::*get)();
  } words[] = {{32, &CZelkGameData::GetGameNumber},   {36, &CZelkGameData::GetStakeUnit36},
               {40, &CZelkGameData::GetStakeUnit40},  {48, &CZelkGameData::GetStateWord48},
               {52, &CZelkGameData::GetLeaderChair},  {56, &CZelkGameData::GetCurrentChair},
               {60, &CZelkGameData::GetStatus},       {64, &CZelkGameData::GetTurnSeconds},
               {68, &CZelkGameData::GetStateWord68},  {72, &CZelkGameData::GetStateWord72},
               {76, &CZelkGameData::GetStateWord76}};
  for (const auto& w : words) {
    // Each word gets a value made from its own offset, such as 1036 at 36, so a getter that reads
    // a neighbouring word fails.
    Put(s, w.offset, 1000 + static_cast<int>(w.offset));
    EXPECT_EQ((d.*w.get)(), 1000 + static_cast<int>(w.offset)) << w.offset;
  }
  Put(s, 360, 3);
  EXPECT_EQ(d.GetLeaderPartner(), 3);
  EXPECT_EQ(d.GetLevelValue(), 1);
  d.SetCurrentChair(2);
  EXPECT_EQ(d.GetCurrentChair(), 2);
  // 0x101 and 0x100 differ only in bit 0, so a status that is merely non-zero does not count as
  // playing.
  d.SetStatus(0x101);
  EXPECT_EQ(d.IsPlaying(), 1);
  d.SetStatus(0x100);
  EXPECT_EQ(d.IsPlaying(), 0);
}

TEST(ZelkGameData, ReadyBitsTouchOnlyBitOneOfTheirChair) {
  CZelkGameData d;
  TableRecord* t = d.GetTableRecord();
  for (int i = 0; i < 8; ++i) t->chairWords[i] = 0x10;  // other flags stay
  d.SetChairReady(Player(3).data(), 64);
  EXPECT_EQ(d.IsChairReady(3), 1);
  EXPECT_EQ(d.IsChairReady(2), 0);
  // 0x10 with bit 1 added gives 0x12.
  EXPECT_EQ(t->chairWords[3], 0x12);
  // Chairs outside the eight words mark or read nothing.
  d.SetChairReady(Player(-1).data(), 64);
  d.SetChairReady(Player(8).data(), 64);
  // The buffer does hold chair 1, but the stated length of 12 ends just where the chair begins, so
  // the length must decide.
  d.SetChairReady(Player(1).data(), 12);  // too short to hold the chair
  EXPECT_EQ(d.IsChairReady(1), 0);
  EXPECT_EQ(d.IsChairReady(-1), 0);
  EXPECT_EQ(d.IsChairReady(8), 0);
  EXPECT_EQ(d.ClearChairReady(3), 3);
  EXPECT_EQ(t->chairWords[3], 0x10);
  // The chair comes back unchanged even when it has no word to clear.
  EXPECT_EQ(d.ClearChairReady(9), 9);
  // Chairs 0 and 7 are the two ends of the range, so a reset loop that stops short at either end
  // shows up below.
  d.SetChairReady(Player(0).data(), 64);
  d.SetChairReady(Player(7).data(), 64);
  d.ResetCounters();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t->chairWords[i], 0x10) << i;
}

TEST(ZelkGameData, StartResultAndClearCycle) {
  CZelkGameData d;
  d.SetChairReady(Player(1).data(), 64);
  // The ready mark and this kind are set first so that the start record has something to wipe.
  d.GetResultRecord()->kind = 5;
  TableState* s = d.GetTableState();
  s->lastPlayChair = 2;  // behind the start record: kept
  StartRecord start{};
  start.gameNumber = 4;
  start.status = 0x101;
  start.currentChair = 3;
  start.leaderPartner = 2;
  EXPECT_EQ(d.StoreStartRecord(start), 0);
  EXPECT_EQ(d.IsChairReady(1), 0);
  EXPECT_EQ(d.GetGameNumber(), 4);
  EXPECT_EQ(d.IsPlaying(), 1);
  EXPECT_EQ(d.GetLeaderPartner(), 2);
  EXPECT_EQ(s->lastPlayChair, 2);
  EXPECT_EQ(d.GetResultRecord()->kind, 0);

  ResultRecord r{};
  r.kind = 7;
  r.gameNumber = 4;
  d.StoreResult(r);
  EXPECT_EQ(d.GetStatus(), 0);
  EXPECT_EQ(std::memcmp(d.GetResultRecord(), &r, sizeof r), 0);

  // The pointer s was taken before the clear and is read after it, so the state must be reset in
  // place.
  d.ClearTableState();
  TableState fresh{};
  ResetTableState(&fresh);
  EXPECT_EQ(std::memcmp(s, &fresh, sizeof fresh), 0);
  EXPECT_EQ(d.GetGameNumber(), 0);
}

}  // namespace
