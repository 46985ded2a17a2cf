// The room, table and seat mirror: start-up records, lists from the server, game end and ranking.
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include <cstdint>

#include "frame/app/GameApp.h"
#include "frame/app/tests/TestDir.h"

namespace {

// Counts the two notifications in place of any display work, so that tests can check how often
// they are raised.
class MirrorApp : public CGameApp {
 public:
  explicit MirrorApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  void OnRankListSorted() override { ++sorted; }
  void RefreshPlayerBoard() override { ++boards; }
  int sorted = 0;
  int boards = 0;
};

UserRecord User(int id, int chair, int state = 0, const char* name = "n", int watching = 0) {
  UserRecord u;
  u.SetInt(user_field::kUserId, id);
  u.SetInt(user_field::kChair, chair);
  u.SetInt(user_field::kState, state);
  u.SetInt(user_field::kWatching, watching);
  u.SetText(user_field::kName, 32, name);
  return u;
}

// Writes at a byte offset and grows the buffer when needed. The gap is filled with zeros, so a
// field that a test leaves out reads as 0.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  WriteInt(out.data() + at, v);
}
template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const RawRecord<N>& r) {
  // Goes to the current end, so a header must first be resized to its full length or the record
  // lands at the wrong offset.
  out.insert(out.end(), r.bytes.begin(), r.bytes.end());
}

// Builds the record in the order the reader expects: room, table, players, watchers and, only when
// the room's flag is set, a block of level names. Both counts come from the vectors, so the result
// is consistent until a test alters it.
std::vector<std::uint8_t> Startup(int kind, const std::vector<UserRecord>& players,
                                  const std::vector<UserRecord>& watchers, const char* levels = nullptr) {
  RoomRecord room;
  room.SetInt(room_field::kKind, kind);
  room.SetInt(room_field::kLevelNameFlag, levels ? 1 : 0);
  TableBlock table;
  table.SetInt(table_field::kTableNo, 5);
  table.SetInt(table_field::kPlayerCount, static_cast<int>(players.size()));
  table.SetInt(table_field::kWatcherCount, static_cast<int>(watchers.size()));
  std::vector<std::uint8_t> out;
  Append(out, room);
  Append(out, table);
  for (const auto& u : players) Append(out, u);
  for (const auto& u : watchers) Append(out, u);
  if (levels) {
    RawRecord<360> text;
    text.SetText(0, 360, levels);
    Append(out, text);
  }
  return out;
}

MirrorApp Seated(const TestDir& dir, int user, int chair) {
  MirrorApp app(dir.Str());
  // The user is the sixth field and the chair the eighth; the 5 between them equals the table
  // number that Startup writes.
  app.SetCommandLineGbk("1|h|0|1|0|" + std::to_string(user) + "|5|" + std::to_string(chair) + "|0");
  EXPECT_TRUE(app.ParseCommandLine());
  return app;
}

TEST(Mirror, StartupFiltersStateTwelveAndChecksTheOwnSeat) {
  TestDir dir;
  MirrorApp app = Seated(dir, 777, 2);
  // User 8 has state 12 and is left out, so the two players counted are 777 and 9. The watcher's
  // chair 0 does not count as a player's seat.
  const auto rec = Startup(64, {User(777, 2), User(8, 1, 12), User(9, 3)}, {User(50, 0, 0, "w", 1)}, "新手|高手||x");
  ASSERT_TRUE(app.ApplyStartupRecord(rec.data(), rec.size()));
  EXPECT_EQ(app.GetTablePlayerCount(), 2);
  EXPECT_FALSE(app.IsSeatTaken(1));
  EXPECT_EQ(app.GetSeatUserID(3), 9);
  EXPECT_EQ(app.IsWatcher(50), 1);
  EXPECT_EQ(app.IsWatcher(9), 0);
  EXPECT_EQ(app.GetLevelName(0), "新手");
  EXPECT_EQ(app.GetLevelName(1), "高手");
  EXPECT_EQ(app.GetLevelName(3), "");  // the list stops at the first empty part

  // With bit 2 set in the kind, the player in state 12 is kept: the count is again 2, this time
  // made up of 777 and 8.
  MirrorApp kindTwo = Seated(dir, 777, 2);
  const auto withBit1 = Startup(64 | 2, {User(777, 2), User(8, 1, 12)}, {});
  ASSERT_TRUE(kindTwo.ApplyStartupRecord(withBit1.data(), withBit1.size()));
  EXPECT_EQ(kindTwo.GetTablePlayerCount(), 2);

  // The command line says chair 1 but the record seats user 777 on chair 2, and this disagreement
  // refuses the whole record.
  MirrorApp elsewhere = Seated(dir, 777, 1);
  EXPECT_FALSE(elsewhere.ApplyStartupRecord(rec.data(), rec.size()));
}

TEST(Mirror, MalformedStartupRecordsAreDropped) {
  TestDir dir;
  auto rec = Startup(0, {User(777, 2)}, {});
  struct Case {
    const char* what;
    std::size_t size;
    int players, watchers;
  } cases[] = {
      {"short of the table block", 600, 1, 0},
      {"player count above the seats", rec.size(), 9, 0},
      {"negative watcher count", rec.size(), 1, -1},
      {"counts past the end", rec.size(), 1, 1},
  };
  for (const Case& c : cases) {
    MirrorApp app = Seated(dir, 777, 2);
    auto copy = rec;
    // The table block follows the 444 bytes of the room record; its player count is at 8 and its
    // watcher count at 12.
    WriteInt(copy.data() + 444 + 8, c.players);
    WriteInt(copy.data() + 444 + 12, c.watchers);
    EXPECT_FALSE(app.ApplyStartupRecord(copy.data(), c.size)) << c.what;
    // A refused record must leave no trace, not even the valid player it contains.
    EXPECT_FALSE(app.IsSeatTaken(2)) << c.what;
  }
  MirrorApp outside = Seated(dir, 777, 2);
  // A bad chair in one user record drops only that user, unlike a bad count, which makes the
  // positions of all that follows uncertain.
  const auto bad = Startup(0, {User(777, 2), User(5, 40)}, {});
  EXPECT_TRUE(outside.ApplyStartupRecord(bad.data(), bad.size()));
  EXPECT_EQ(outside.GetTablePlayerCount(), 1);
}

TEST(Mirror, ConversionsAndNames) {
  TestDir dir;
  MirrorApp app(dir.Str());
  app.SetLevelName(3, "英雄");
  PlayerEntry e;
  e.SetInt(entry_field::kUserId, 12);
  e.SetInt(entry_field::kChair, 1);
  e.SetInt(entry_field::kLevel, 3);
  // 125 seconds give 2 whole minutes. The seconds are carried along as well, which is why the way
  // back yields 125 and not 120.
  e.SetInt(entry_field::kPlaySeconds, 125);
  e.SetText(entry_field::kName, 32, "甲");
  e.SetText(entry_field::kSecondName, 16, "乙");
  UserRecord u;
  app.PlayerEntryToUser(u, e);
  EXPECT_EQ(u.Int(user_field::kPlayMinutes), 2);
  EXPECT_EQ(u.Int(user_field::kPlaySeconds), 125);
  EXPECT_EQ(u.Text(user_field::kLevelName, 16), "英雄");
  app.SetSeatUser(1, u);
  EXPECT_EQ(app.GetDisplayNameBySeat(1), "甲[乙]");
  // Without a second name the brackets go too.
  u.SetText(user_field::kSecondName, 16, "");
  app.SetSeatUser(1, u);
  EXPECT_EQ(app.GetDisplayNameBySeat(1), "甲");
  EXPECT_EQ(app.GetDisplayNameByUserID(99), "");
  PlayerEntry back;
  CGameApp::MakePlayerEntry(back, u);
  EXPECT_EQ(back.Int(entry_field::kPlaySeconds), 125);
  EXPECT_EQ(back.Int(entry_field::kChair), 1);
}

TEST(Mirror, ServerListsRespectCountsAndChairs) {
  TestDir dir;
  MirrorApp app = Seated(dir, 777, 2);
  std::vector<std::uint8_t> rec;
  Put(rec, 4, 9);   // table
  Put(rec, 8, 2);   // n
  // A user's chair is the position of the id in this array: 777 is second, so the own chair moves
  // from 2 to 1. The entries below leave their own chair field at 0.
  Put(rec, 12, 5);  // ids by chair
  Put(rec, 16, 777);
  // The entries start at byte 64, whatever number of ids is in use.
  rec.resize(64);
  PlayerEntry a, b;
  a.SetInt(entry_field::kUserId, 5);
  b.SetInt(entry_field::kUserId, 777);
  Append(rec, a);
  Append(rec, b);
  ASSERT_TRUE(app.ApplyTablePlayers(rec.data(), rec.size()));
  EXPECT_EQ(app.GetChairNo(), 1);
  EXPECT_EQ(app.GetTableNo(), 9);
  EXPECT_EQ(app.GetSeatUserID(1), 777);
  EXPECT_FALSE(app.ApplyTablePlayers(rec.data(), rec.size() - 1));
  Put(rec, 8, 9);
  EXPECT_FALSE(app.ApplyTablePlayers(rec.data(), rec.size()));

  std::vector<std::uint8_t> seats;
  Put(seats, 8, 3);
  Put(seats, 12, 0);
  Put(seats, 16, 1);
  seats.resize(68);
  PlayerEntry far;
  far.SetInt(entry_field::kUserId, 6);
  far.SetInt(entry_field::kChair, 200);
  Append(seats, far);
  EXPECT_TRUE(app.ApplySeatList(seats.data(), seats.size()));
  // The seats filled by ApplyTablePlayers above are empty again, and the one entry in this list
  // gets none, because chair 200 is outside the table.
  for (int c = 0; c < kMaxSeats; ++c) EXPECT_FALSE(app.IsSeatTaken(c));
}

TEST(Mirror, GameEndUpdatesSeatsAndTheScoreRing) {
  TestDir dir;
  MirrorApp app = Seated(dir, 1, 0);
  for (int c = 0; c < 3; ++c) app.SetSeatUser(c, User(c + 1, c));
  GameEndRecord end;
  // Chair 3 has a change but no user, so the record also covers an empty seat.
  const int changes[4] = {10, -10, 0, 5};
  for (int i = 0; i < 4; ++i) {
    end.SetInt(end_field::kBaseScore + 4 * i, 100);
    end.SetInt(end_field::kBaseSilver + 4 * i, 1000);
    end.SetInt(end_field::kScoreChange + 4 * i, changes[i]);
    end.SetInt(end_field::kSilverChange + 4 * i, -changes[i]);
  }
  // One bit per chair: 1 << 2 leaves chair 2 out of the win, loss and played counts.
  end.SetInt(end_field::kSkipMask, 1 << 2);
  app.ApplyGameEnd(end);
  const UserRecord* s0 = app.GetSeat(0);
  EXPECT_EQ(s0->Int(user_field::kScore), 110);
  EXPECT_EQ(s0->Int(user_field::kSilver), 990);
  EXPECT_EQ(s0->Int(user_field::kWon), 1);
  EXPECT_EQ(app.GetSeat(1)->Int(user_field::kLost), 1);
  EXPECT_EQ(app.GetSeat(2)->Int(user_field::kPlayed), 0);  // skipped by the mask
  // One refresh for the whole record, not one per seat.
  EXPECT_EQ(app.boards, 1);

  std::int32_t v[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  // The game end above was round 1, so these 30 bring the count to 31, one more than the ring
  // holds. The total still includes the overwritten 10: 10 + 30 makes 40.
  for (int i = 1; i < 31; ++i) app.AddRoundScores(v);
  EXPECT_EQ(app.GetRoundCount(), 31);
  EXPECT_EQ(app.GetRoundScore(0, 0), 1);  // the 31st round overwrote slot 0
  EXPECT_EQ(app.GetScoreTotal(0), 10 + 30);
  app.ResetScoreHistory();
  EXPECT_EQ(app.GetRoundCount(), 0);

  // A snapshot's history is taken as it stands: rings, totals and count; the next round goes on
  // from there, and a negative count is no count.
  std::int32_t rings[8][30] = {};
  std::int32_t totals[8] = {};
  for (int c = 0; c < 8; ++c) {
    // Each value names its own place, so a mix-up of chair and slot would show: 329 can only be
    // chair 3, slot 29.
    for (int k = 0; k < 30; ++k) rings[c][k] = 100 * c + k;
    totals[c] = 5000 + c;
  }
  app.SetScoreHistory(&rings[0][0], totals, 45);
  EXPECT_EQ(app.GetRoundCount(), 45);
  EXPECT_EQ(app.GetRoundScore(3, 29), 329);
  EXPECT_EQ(app.GetScoreTotal(7), 5007);
  app.AddRoundScores(v);
  // The count also gives the next slot: after 45 rounds that is 45 % 30, or 15. The total goes on
  // from the snapshot, 5000 + 1.
  EXPECT_EQ(app.GetRoundScore(0, 45 % 30), 1);
  EXPECT_EQ(app.GetScoreTotal(0), 5001);
  EXPECT_EQ(app.GetRoundCount(), 46);
  app.SetScoreHistory(&rings[0][0], totals, -3);
  EXPECT_EQ(app.GetRoundCount(), 0);
}

TEST(Mirror, SeatScoresFromTheServerStayInTheirRange) {
  TestDir dir;
  MirrorApp app = Seated(dir, 1, 0);
  app.SetSeatUser(1, User(2, 1));
  struct Case {
    std::int32_t score, scoreChange, silver, silverChange;
    int score2, silver2;
  } cases[] = {{100, 5, 200, -50, 105, 150},
               {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN},
               {INT32_MAX, INT32_MIN, -1, 1, -1, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> r(64, 0);
    // Chair 1, the seat filled above. Both base values come first, at 24 and 28, then their
    // changes at 32 and 36. The bases replace what the seat held, so the cases do not build on
    // each other.
    Put(r, 4, 1);
    Put(r, 24, c.score);
    Put(r, 28, c.silver);
    Put(r, 32, c.scoreChange);
    Put(r, 36, c.silverChange);
    ASSERT_TRUE(app.UpdateSeatScore(r.data(), r.size()));
    EXPECT_EQ(app.GetSeat(1)->Int(user_field::kScore), c.score2);
    EXPECT_EQ(app.GetSeat(1)->Int(user_field::kSilver), c.silver2);
    // The game end's base and change words are summed the same way.
    GameEndRecord end;
    // Each chair has a four-byte word in these arrays, so + 4 is chair 1.
    end.SetInt(end_field::kBaseScore + 4, c.score);
    end.SetInt(end_field::kScoreChange + 4, c.scoreChange);
    end.SetInt(end_field::kBaseSilver + 4, c.silver);
    end.SetInt(end_field::kSilverChange + 4, c.silverChange);
    app.ApplyGameEnd(end);
    EXPECT_EQ(app.GetSeat(1)->Int(user_field::kScore), c.score2);
    EXPECT_EQ(app.GetSeat(1)->Int(user_field::kSilver), c.silver2);
  }
}

TEST(Mirror, RankListPutsTheOwnUserFirst) {
  TestDir dir;
  MirrorApp app = Seated(dir, 42, 0);
  std::vector<std::uint8_t> rec;
  const int ids[4] = {7, 8, 42, 9};
  // The own user 42 moves to the front despite rank 99. User 7 is the one leading entry and stays
  // ahead of 8 and 9, although its rank 3 is behind their 1 and 2.
  const int ranks[4] = {3, 1, 99, 2};
  Put(rec, 4, 4);
  Put(rec, 8, 1);   // one leading entry
  Put(rec, 20, 1);  // leading flag
  // Pads the header to 24 bytes, where the entries begin.
  rec.resize(24);
  for (int i = 0; i < 4; ++i) {
    RankEntry e;
    e.SetInt(rank_field::kUserId, ids[i]);
    e.SetInt(rank_field::kRank, ranks[i]);
    Append(rec, e);
  }
  ASSERT_TRUE(app.ApplyRankTable(rec.data(), rec.size()));
  const auto& list = app.GetRankEntries();
  ASSERT_EQ(list.size(), 4u);
  const int order[4] = {42, 7, 8, 9};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].Int(rank_field::kUserId), order[i]);
  EXPECT_EQ(app.sorted, 1);
  // One byte short of the announced four entries refuses the table.
  EXPECT_FALSE(app.ApplyRankTable(rec.data(), rec.size() - 1));
}

}  // namespace
