// Seating: players and lookers in one user map, chairs, moves and removals.
#include <gtest/gtest.h>

#include "rules/tests/TableFixture.h"

namespace {

// Builds a looker from a player object by setting the flag before a table sees it. The table takes
// over the raw pointer once AddLooker accepts it; a refused object stays with the caller.
TablePlayer* NewLooker(int userId, int chair) {
  TablePlayer* p = NewPlayer(userId, chair);
  p->looker = 1;
  return p;
}

TEST(TableSeating, LookersDoNotFillTheTable) {
  TableFixture<> f;
  EXPECT_EQ(f.table.AddPlayer(NewPlayer(1, 0)), 1);
  // i % 4 wraps the five lookers onto chairs 0, 1, 2, 3 and 0 again. AddLooker returns the chair
  // watched, whereas AddPlayer returns the number of seated players.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.table.AddLooker(NewLooker(100 + i, i % 4)), i % 4);
  EXPECT_EQ(f.table.GetPlayerCount(), 1);
  EXPECT_FALSE(f.table.IsFull());
  EXPECT_FALSE(f.table.IsEmpty());
  EXPECT_EQ(f.table.AddPlayer(NewPlayer(2, 1)), 2);
  EXPECT_EQ(f.table.AddPlayer(NewPlayer(3, 2)), 3);
  EXPECT_EQ(f.table.AddPlayer(NewPlayer(4, 3)), 4);
  EXPECT_TRUE(f.table.IsFull());
  // Lookers 100 and 104 both watch chair 0.
  EXPECT_EQ(f.table.GetLookerCount(0), 2);
  EXPECT_TRUE(f.table.IsLooker(100));
  EXPECT_FALSE(f.table.IsPlayer(100));
  EXPECT_EQ(f.table.FindPlayer(100), nullptr);
  EXPECT_EQ(f.table.FindLooker(100)->userId, 100);
  EXPECT_EQ(f.table.CountScoredPlayers(), 4);
}

TEST(TableSeating, TakenOrInvalidChairIsRefusedAndChangesNothing) {
  TableFixture<> f;
  TablePlayer* first = NewPlayer(1, 2);
  ASSERT_EQ(f.table.AddPlayer(first), 1);
  // Chair 2 is taken by user 1, -1 and 4 lie just outside chairs 0 to 3, and 8 is one past the
  // largest chair index a table can have.
  for (int chair : {2, -1, 4, 8, 100}) {
    // The table must not keep a refused player, so the test still owns it and frees it after each
    // pass.
    auto other = std::unique_ptr<TablePlayer>(NewPlayer(9, chair));
    EXPECT_EQ(f.table.AddPlayer(other.get()), -1) << chair;
    EXPECT_FALSE(f.table.IsPlayer(9));
  }
  EXPECT_EQ(f.table.PlayerAt(2), first);
  EXPECT_EQ(f.table.GetPlayerCount(), 1);
  auto watcher = std::unique_ptr<TablePlayer>(NewPlayer(1, 3));
  EXPECT_EQ(f.table.AddLooker(watcher.get()), -1);  // a seated user cannot also watch; the caller keeps it
  // Out-of-range chairs are ignored by every per-chair operation.
  f.table.ClearChair(50);
  f.table.SetChairWord(-3, 1);
  // An out-of-range chair is handed back unchanged by MarkChairReady, while IncChairCounter
  // answers 0.
  EXPECT_EQ(f.table.MarkChairReady(9), 9);
  EXPECT_EQ(f.table.IncChairCounter(9), 0);
  EXPECT_FALSE(f.table.ChairTimedOut(-1));
}

TEST(TableSeating, SameUserSeatedAgainMovesWithoutLeavingTheOldChair) {
  TableFixture<> f;
  ASSERT_EQ(f.table.AddPlayer(NewPlayer(5, 0)), 1);
  f.table.MarkChairReady(0);
  // A second object with the same user id replaces the first: the player count stays 1, chair 0 is
  // emptied and the ready word set above is wiped.
  TablePlayer* again = NewPlayer(5, 2);
  EXPECT_EQ(f.table.AddPlayer(again), 1);
  EXPECT_EQ(f.table.PlayerAt(0), nullptr);
  EXPECT_EQ(f.table.ChairWord(0), 0);
  EXPECT_EQ(f.table.PlayerAt(2), again);
  EXPECT_EQ(f.table.FindPlayer(5), again);
  // The same object moved by the owner.
  again->chair = 3;
  // The object's own chair field already says 3, so the old seat can't be read from it; the table
  // must still find and clear chair 2.
  EXPECT_EQ(f.table.AddPlayer(again), 1);
  EXPECT_EQ(f.table.PlayerAt(2), nullptr);
  EXPECT_EQ(f.table.PlayerAt(3), again);
  // A looker who sits down stops watching.
  ASSERT_EQ(f.table.AddLooker(NewLooker(6, 3)), 3);
  EXPECT_EQ(f.table.AddPlayer(NewPlayer(6, 1)), 2);
  EXPECT_EQ(f.table.GetLookerCount(3), 0);
  EXPECT_TRUE(f.table.IsPlayer(6));
}

TEST(TableSeating, RemovingALookerNeverTakesASeatedPlayer) {
  TableFixture<> f;
  ASSERT_EQ(f.table.AddPlayer(NewPlayer(1, 0)), 1);
  ASSERT_EQ(f.table.AddLooker(NewLooker(50, 0)), 0);
  ASSERT_EQ(f.table.AddLooker(NewLooker(51, 1)), 1);

  // User 1 is seated, so neither looker removal may touch that id, although the second one asks
  // for deletion.
  f.table.RemoveLookerAt(1, 0);
  f.table.RemoveLooker(1, true);
  ASSERT_TRUE(f.table.IsPlayer(1));
  EXPECT_EQ(f.table.PlayerAt(0)->userId, 1);

  EXPECT_EQ(f.table.RemovePlayer(50, true), -1);  // a looker is not removed as a player
  EXPECT_TRUE(f.table.IsLooker(50));
  f.table.RemoveLookerAt(50, 0);
  EXPECT_FALSE(f.table.IsLooker(50));
  EXPECT_EQ(f.table.GetLookerCount(0), 0);

  f.table.RemoveLooker(51, false);  // listed no more, still known
  EXPECT_EQ(f.table.GetLookerCount(1), 0);
  EXPECT_TRUE(f.table.IsLooker(51));
  // With true the user is forgotten altogether, and this must work after the looker has already
  // left the chair's list.
  f.table.RemoveLooker(51, true);
  EXPECT_FALSE(f.table.IsLooker(51));

  f.table.MarkChairReady(0);
  // The return value is the freed chair, so 0 is a success here; -1 means that no such player is
  // seated, as the repeated call shows.
  EXPECT_EQ(f.table.RemovePlayer(1, true), 0);
  EXPECT_EQ(f.table.PlayerAt(0), nullptr);
  EXPECT_EQ(f.table.ChairWord(0), 0);
  EXPECT_EQ(f.table.Team(0), -1);
  EXPECT_EQ(f.table.RemovePlayer(1, true), -1);
  EXPECT_TRUE(f.table.IsEmpty());
}

TEST(TableSeating, RemovedPlayerWithoutDeleteBelongsToTheCaller) {
  TableFixture<> f;
  TablePlayer* p = NewPlayer(1, 1);
  ASSERT_EQ(f.table.AddPlayer(p), 1);
  EXPECT_EQ(f.table.RemovePlayer(1, false), 1);
  EXPECT_FALSE(f.table.HasPlayers());
  delete p;
}

TEST(TableSeating, ResetKeepsPeopleUnlessFull) {
  TableFixture<> f;
  f.SeatAll();
  ASSERT_EQ(f.table.AddLooker(NewLooker(60, 1)), 1);
  f.table.InitTeams();
  f.table.SetStatus(0x11);
  f.table.SetCurrentChair(2);
  // Reset(0) clears the status and the current chair but leaves seats and teams alone; Reset(1)
  // also empties the chairs and sets the teams back to -1.
  f.table.Reset(0);
  EXPECT_TRUE(f.table.IsFull());
  EXPECT_EQ(f.table.Team(3), 3);
  EXPECT_EQ(f.table.Status(), 0u);
  EXPECT_EQ(f.table.GetCurrentChair(), -1);
  f.table.Reset(1);
  EXPECT_TRUE(f.table.IsEmpty());
  EXPECT_FALSE(f.table.HasPlayers());
  EXPECT_EQ(f.table.Team(3), -1);
}

TEST(TableSeating, ChairOrderAndTeams) {
  TableFixture<> f;
  // Turns run towards lower chair numbers and wrap, so 0 is followed by 3 and 3 by 2; GetPrevChair
  // walks the other way.
  EXPECT_EQ(f.table.GetNextChair(0), 3);
  EXPECT_EQ(f.table.GetNextChair(3), 2);
  EXPECT_EQ(f.table.GetPrevChair(3), 0);
  EXPECT_EQ(f.table.GetPrevChair(1), 2);
  f.table.InitTeams();
  EXPECT_EQ(f.table.CountTeams(), 4);
  EXPECT_EQ(f.table.NextTeammate(0), -1);
  for (int c = 0; c < 4; ++c) f.table.SetTeam(c, c % 2);
  EXPECT_EQ(f.table.CountTeams(), 2);
  EXPECT_EQ(f.table.TeamSize(0), 2);
  EXPECT_EQ(f.table.OtherTeamsSize(0), 2);
  // Teams now alternate 0, 1, 0, 1. Walking down from chair 0 meets chair 3 first, an opponent,
  // and then chair 2, the teammate.
  EXPECT_EQ(f.table.NextTeammate(0), 2);
  EXPECT_EQ(f.table.NextOpponent(0), 3);
  EXPECT_EQ(f.table.NextOpponent(1), 0);
}

TEST(TableSeating, ChairCountIsKeptWithinTheArrays) {
  TestTable big(12);
  EXPECT_EQ(big.ChairCount(), 8);
  TestTable none(0);
  EXPECT_EQ(none.ChairCount(), 1);
  // With a single chair the walk wraps straight back to its start.
  EXPECT_EQ(none.GetNextChair(0), 0);
}

}  // namespace
