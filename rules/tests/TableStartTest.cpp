// StartGame: each refusal with the table that causes it, refusals leave no trace, and a start
// runs the game's steps in order.
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rules/tests/TableFixture.h"

namespace {

// Logs the name of each step as it is entered, then runs the base step where there is something to
// keep. CreateGameState, OnGameStarted and OnDealt replace the base step completely. Logging comes
// first, so the list gives the order of calls even if one step runs inside another.
class RecordingTable : public TestTable {
 public:
  std::vector<std::string> calls;
  void SnapshotPlayers(int all) override {
    calls.push_back("SnapshotPlayers");
    TestTable::SnapshotPlayers(all);
  }
  void CreateGameState() override { calls.push_back("CreateGameState"); }
  void OnGameStarted() override { calls.push_back("OnGameStarted"); }
  int DealCards() override {
    calls.push_back("DealCards");
    return TestTable::DealCards();
  }
  int OnDealt() override {
    calls.push_back("OnDealt");
    return 1;
  }
  std::uint32_t EnterPlaying() override {
    calls.push_back("EnterPlaying");
    return TestTable::EnterPlaying();
  }
  int StartTurns() override {
    calls.push_back("StartTurns");
    return TestTable::StartTurns();
  }
  void InitTeams() override {
    calls.push_back("InitTeams");
    TestTable::InitTeams();
  }
};

struct StartCase {
  const char* name;
  // Spoils one thing on a table that would otherwise start. It gets both the fixture and the
  // arguments, because a refusal can come from the players or from the limits.
  std::function<void(TableFixture<>&, StartArgs&)> setUp;
  int code;
  int outChair;  // -99: not written
};

TEST(TableStart, EveryRefusalWithItsChairAndNoTrace) {
  const StartCase cases[] = {
      {"empty chair", [](auto& f, auto&) { f.table.RemovePlayer(3, true); }, kStartNotReady, 2},
      {"too few ready",
       [](auto& f, auto& a) {
         // This word puts the table on the ready path, where readyNeeded counts; two chairs are
         // ready and three are needed.
         f.table.SetPlayerWordB(0, 4096);
         f.table.MarkChairReady(0);
         f.table.MarkChairReady(1);
         a.readyNeeded = 3;
       },
       kStartNotReady, -99},
      {"low deposit",
       [](auto& f, auto& a) {
         // All four chairs carry the deposit bit, so the minimum of 100 is applied and chair 1
         // fails with 50.
         for (int c = 0; c < 4; ++c) f.table.SetPlayerWord(c, 0x4);
         f.table.PlayerAt(1)->deposit = 50;
         a.minDeposit = 100;
       },
       kStartLowDeposit, 1},
      {"low score", [](auto& f, auto& a) { f.table.PlayerAt(3)->score = -5; a.minScore = 0; }, kStartLowScore, 3},
      {"high score", [](auto& f, auto& a) { f.table.PlayerAt(0)->score = 5000; a.maxScore = 4999; }, kStartHighScore, 0},
      {"player games",
       [](auto& f, auto& a) {
         // The limit counts games already played, so 10 of 10 is refused before an eleventh.
         f.table.PlayerAt(2)->gamesPlayed = 10;
         a.gamesPerPlayer = 10;
       },
       kStartPlayerGames, 2},
      {"table games", [](auto&, auto& a) { a.gamesOfTable = 0; }, kStartTableGames, -99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture<> f;
    f.SeatAll();
    StartArgs args = OpenArgs();
    c.setUp(f, args);
    // The snapshot is taken after setUp, which may itself change these figures, and -1 stands for
    // an empty chair. Comparing all chairs later shows that a refusal caused by one chair has not
    // already counted a game for another.
    std::vector<int> games, excused;
    for (int ch = 0; ch < 4; ++ch) {
      games.push_back(f.table.PlayerAt(ch) ? f.table.PlayerAt(ch)->gamesPlayed : -1);
      excused.push_back(f.table.UnreadyCount(ch));
    }
    // No chair has the number -99, so the value survives only if the refusal names no chair.
    int out = -99;
    EXPECT_EQ(f.table.StartGame(&out, args), c.code);
    EXPECT_EQ(out, c.outChair);
    EXPECT_EQ(f.table.GameNumber(), 0);
    EXPECT_FALSE(f.table.IsPlaying());
    EXPECT_STREQ(f.table.GameId(), "");
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(f.table.PlayerAt(ch) ? f.table.PlayerAt(ch)->gamesPlayed : -1, games[ch]);
      EXPECT_EQ(f.table.UnreadyCount(ch), excused[ch]);
    }
  }
}

TEST(TableStart, RepeatedRefusalsDoNotUseUpTheTableGames) {
  TableFixture<> f;
  f.SeatAll();
  StartArgs args = OpenArgs();
  args.gamesOfTable = 1;
  args.gamesPerPlayer = 1;
  args.minScore = 200;
  // Table and players may each play one game. If any of these refused attempts were counted, the
  // start after the loop would fail on those limits.
  for (int i = 0; i < 20; ++i) {
    int out = -1;
    ASSERT_EQ(f.table.StartGame(&out, args), kStartLowScore);
  }
  args.minScore = 0;
  int out = -1;
  EXPECT_EQ(f.table.StartGame(&out, args), kStartOk);
  EXPECT_EQ(f.table.GameNumber(), 1);
  EXPECT_EQ(f.table.PlayerAt(0)->gamesPlayed, 1);
}

TEST(TableStart, StartRunsTheGameStepsInOrder) {
  TableFixture<RecordingTable> f;
  f.SeatAll();
  int out = -1;
  StartArgs args = OpenArgs();
  args.elapsedCap = 0;
  ASSERT_EQ(f.table.StartGame(&out, args), kStartOk);
  // Teams are set up last, after the turns have started; a game's override of an earlier step
  // can't count on them for this game.
  const std::vector<std::string> expected = {"SnapshotPlayers", "CreateGameState", "OnGameStarted", "DealCards",
                                             "OnDealt",         "EnterPlaying",    "StartTurns",    "InitTeams"};
  EXPECT_EQ(f.table.calls, expected);
  EXPECT_EQ(f.table.GameNumber(), 1);
  EXPECT_EQ(f.table.GetFirstGameFlag(), 1);
  EXPECT_TRUE(f.table.IsPlaying());
  EXPECT_FALSE(f.table.StatusBit1());
  // The banker may be any chair, so its range is checked, and the first turn must belong to it.
  EXPECT_GE(f.table.Banker(), 0);
  EXPECT_LT(f.table.Banker(), 4);
  EXPECT_EQ(f.table.GetCurrentChair(), f.table.Banker());
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(f.table.Team(c), c);
    EXPECT_EQ(f.table.PlayerAt(c)->gamesPlayed, 1);
  }
  // A cap of 0 in the arguments is replaced by 60000 ms.
  EXPECT_EQ(f.table.Limits().elapsedCap, 60000);
  const std::string id = f.table.GameId();
  ASSERT_EQ(id.size(), 30u);
  // The cast matters because isxdigit is undefined for a negative char.
  for (char ch : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch)) && !std::isupper(ch));
  EXPECT_EQ(f.table.ScoreUnit(), 1);

  f.table.MarkChairReady(2);
  std::int32_t table[22];
  // The filler makes the zero expected in the last word meaningful. Sizes are in bytes, and 22
  // words need 88.
  std::memset(table, 0x5A, sizeof table);
  EXPECT_EQ(f.table.FillTableRecord(table, 80), 0);  // too small for the record
  EXPECT_EQ(f.table.FillTableRecord(table, 88), 88);
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[2], 4);
  EXPECT_EQ(table[3], 1);
  // Chair words begin at word 5, so chair 2 is at word 7.
  EXPECT_EQ(table[5 + 2], kChairReady);
  EXPECT_EQ(table[13], 1);
  EXPECT_EQ(table[14], 120);
  EXPECT_EQ(table[21], 0);

  // A second game keeps the id only until the reset of the game's end.
  ASSERT_EQ(f.table.EndGame(nullptr, 0), 1);
  EXPECT_STREQ(f.table.GameId(), "");
  EXPECT_EQ(f.table.Status(), 0u);
  ASSERT_EQ(f.table.StartGame(&out, args), kStartOk);
  // The game number runs on across the reset, while the id is made anew for each game.
  EXPECT_EQ(f.table.GameNumber(), 2);
  EXPECT_NE(std::string(f.table.GameId()), id);
}

TEST(TableStart, GameWithoutANextLeaderKeepsItsBanker) {
  class NoWinnerTable : public TestTable {
   public:
    // -1 says that the game names no next leader; EndGame must then leave the banker alone and not
    // store the -1.
    int PickNextBanker() override { return -1; }
  };
  TableFixture<NoWinnerTable> f;
  f.SeatAll();
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, OpenArgs()), kStartOk);
  const int banker = f.table.Banker();
  f.table.EndGame(nullptr, 0);
  EXPECT_EQ(f.table.Banker(), banker);
}

TEST(TableStart, ReadyPathExcusesTheUnreadyAndCountsThem) {
  TableFixture<> f;
  f.SeatAll();
  f.table.RemovePlayer(4, true);  // chair 3 empty: allowed on the ready path
  f.table.SetPlayerWordB(0, 4096);
  f.table.MarkChairReady(0);
  f.table.MarkChairReady(1);
  StartArgs args = OpenArgs();
  // Two ready chairs are enough. Chair 2 is seated but not ready, so it is excused and its unready
  // count rises, while the ready chairs keep a count of 0.
  args.readyNeeded = 2;
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, args), kStartOk);
  EXPECT_EQ(f.table.PlayerAt(2)->excused, 1);
  EXPECT_EQ(f.table.UnreadyCount(2), 1);
  EXPECT_EQ(f.table.PlayerAt(0)->excused, 0);
  EXPECT_EQ(f.table.UnreadyCount(0), 0);
}

TEST(TableStart, ScoreUnitFromTheLowestScoreWhenNotGiven) {
  TableFixture<> f;
  f.SeatAll(100);
  f.table.PlayerAt(2)->score = 95;  // level 3 with unit 1: value 4
  StartArgs args = OpenArgs();
  // 0 asks StartGame to work out the unit itself. The lowest score decides, so the 100 held by the
  // others, which is level 4, has no effect.
  args.scoreUnit = 0;
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, args), kStartOk);
  EXPECT_EQ(f.table.ScoreUnit(), 4);
}

TEST(TableStart, DepositGameSetsTheStakeUnit) {
  TableFixture<> f;
  f.SeatAll(100, 0);
  // Chair 0 has the smallest deposit and sets the factor of 2; taking 400 from chair 3 instead
  // would give 4 and a unit of 12.
  const int deposits[] = {250, 900, 1200, 400};
  for (int c = 0; c < 4; ++c) {
    f.table.PlayerAt(c)->deposit = deposits[c];
    f.table.SetPlayerWord(c, 0x4);
  }
  StartArgs args = OpenArgs();
  args.stakeBase = 3;
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, args), kStartOk);
  EXPECT_TRUE(f.table.IsDepositGame());
  EXPECT_EQ(f.table.DepositUnit(), 3 * 2);  // smallest 250: 2 (power of two of 2.5), b = room value A 0
}

}  // namespace
