// The rules objects on the table base: a whole game dealt, played by robots and scored through
// the owner's calls; the card base's own checks and bidding; the records at their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/Clock.h"
#include "rules/ZelkRules.h"
#include "rules/tests/CardText.h"
#include "rules/tests/Robot.h"

namespace {

// The score and game limits are wide enough that no player is turned away during repeated games.
// The score unit of 2 makes each score change twice the units won.
StartArgs OpenTable() {
  StartArgs args;
  args.scoreUnit = 2;
  args.minScore = -1000000;
  args.maxScore = 1000000;
  args.gamesPerPlayer = 1000000;
  args.gamesOfTable = 1000000;
  return args;
}

struct Table {
  // rules is given pointers to clock and random, so both are declared before it and destroyed
  // after it.
  plat::ManualClock clock{5000};
  plat::SeededRandom random;
  CZelkRules rules;
  explicit Table(std::uint64_t seed) : random(seed) {
    rules.SetSources(&clock, &random);
    rules.Game().SetServerIniPath("/nonexistent/ZeLkSvr.ini");
    for (int c = 0; c < 4; ++c) {
      auto* p = new TablePlayer;
      p->userId = 100 + c;
      p->chair = c;
      EXPECT_GT(rules.AddPlayer(p), 0);
    }
  }
};

TEST(ZelkRules, ATemporaryObjectRanksAtLevelOne) {
  CZelkRules rules;
  // Without a started game there is no state, yet level, matching and record sizes must still
  // answer. The pair of '2' gets key 20 from the fallback level 1.
  EXPECT_EQ(rules.State(), nullptr);
  EXPECT_EQ(rules.GetLevelValue(), 1);
  const auto ids = Cards("2d 2c");
  PlayList list{};
  ASSERT_EQ(rules.MatchGamePlays(0, ids.data(), 2, 0, &list, kViewPlayMask), 1);
  EXPECT_EQ(list.plays[0].key, 20);
  EXPECT_EQ(rules.GetTableRecordSize(), 1096);
  EXPECT_EQ(rules.GetGameStateSize(), 6548);
  EXPECT_EQ(rules.GetStartRecordSize(), 404);
  EXPECT_EQ(rules.GetResultRecordSize(), 1548);
  EXPECT_EQ(rules.IsGameRequest(19840340), 1);
  EXPECT_EQ(rules.IsGameRequest(19840333), 0);
}

TEST(ZelkRules, WholeGamesRunThroughTheOwnersCalls) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    Table t(seed);
    plat::SeededRandom robotRng(seed + 100);
    for (int g = 0; g < 5; ++g) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " game " << g + 1);
      int out = -1;
      ASSERT_EQ(t.rules.StartGame(&out, OpenTable()), kStartOk);
      EXPECT_EQ(t.rules.Status() & 0x11, 0x11u);
      EXPECT_EQ(t.rules.CheckCardSet(), 1);
      EXPECT_EQ(std::strlen(t.rules.GameId()), 30u);
      // The buffers are vectors of 32-bit words rather than bytes, so the casts to record types
      // below find aligned storage; 404 bytes are 101 words.
      std::vector<std::int32_t> start(404 / 4);
      ASSERT_EQ(t.rules.FillStartRecord(start.data(), 404, 1, 0), 404);
      EXPECT_EQ(reinterpret_cast<StartRecord*>(start.data())->cardsPerSeat, 27);
      t.rules.EnterPlayingState();
      bool over = false;
      // The limit turns a game that never ends into a failure at ASSERT_TRUE(over) instead of a
      // hang.
      for (int action = 0; action < 1000 && !over; ++action) {
        const int chair = t.rules.GetCurrentChair();
        ASSERT_EQ(t.rules.CanPlayNow(chair), 1);
        EXPECT_EQ(t.rules.CanPlayNow((chair + 1) % 4), 0);
        t.clock.Advance(1500);
        int hand[32];
        const int n = t.rules.GetSeatCards(chair, hand);
        ASSERT_GT(n, 0);
        PlayRecord play;
        // The robot either fills in a play, which goes through the three throw calls in order, or
        // returns false and the chair passes. The passed flag is handed over because it narrows
        // what the seat may throw.
        if (RobotPlay(t.rules.Game().Patterns(), *t.rules.State(), t.rules.Game().Passed(chair), hand, n,
                      robotRng, &play)) {
          ThrowRecord record{};
          record.play = play;
          ASSERT_EQ(t.rules.OnPlayCards(record, chair), 1);
          t.rules.ApplyPlay(record);
          over = t.rules.OnThrowAccepted(record) == 1;
        } else {
          PassRecord record{};
          // A negative result is a refused pass, 0 means play goes on and 1 means this pass ended
          // the game.
          const int r = t.rules.OnPass(record, chair);
          ASSERT_GE(r, 0);
          over = r == 1;
        }
      }
      ASSERT_TRUE(over);
      std::vector<std::int32_t> result(1548 / 4);
      // The result is built while the finished game is still in place, then given its stake,
      // applied to the players, and only then passed to EndGame.
      ASSERT_EQ(t.rules.BuildGameResult(result.data(), 0, 0), 1);
      const auto& r = *reinterpret_cast<const ResultRecord*>(result.data());
      int scoreSum = 0;
      for (int c = 0; c < 4; ++c) {
        scoreSum += r.scoreChange[c];
        EXPECT_EQ(r.scoreChange[c], r.units[c] * 2);
      }
      EXPECT_EQ(scoreSum, 0);
      EXPECT_EQ(r.nextStepSeconds, 5);
      EXPECT_EQ(r.gameNumber, g + 1);
      EXPECT_NE(r.endKind, -1);
      t.rules.SetResultStakeUnit(result.data());
      t.rules.ApplyResultToPlayers(result.data());
      std::vector<std::int32_t> table(1096 / 4);
      ASSERT_EQ(t.rules.FillTableRecord(table.data(), 1096), 1096);
      const auto& tr = *reinterpret_cast<const TableRecord*>(table.data());
      EXPECT_EQ(tr.gameNumber, g + 1);
      // Applying the result has already entered it in the history, one column per game, so game g
      // + 1 is found at index g.
      EXPECT_EQ(tr.history[0][g], r.scoreChange[0]);
      // Read before EndGame, which makes the first finisher the banker and clears the status word.
      const int first = t.rules.FindChairByPlace(1);
      ASSERT_EQ(t.rules.EndGame(result.data(), 0), 1);
      EXPECT_EQ(t.rules.Banker(), first);
      EXPECT_EQ(t.rules.Status(), 0u);
    }
    // Scores add up over all five games, so a result applied twice to one player or missed for
    // another would show here.
    int total = 0;
    for (int c = 0; c < 4; ++c) total += t.rules.FindPlayer(100 + c)->score;
    EXPECT_EQ(total, 0);
  }
}

TEST(ZelkRules, SnapshotForAChairHidesTheOthersAndFitsItsSize) {
  Table t(9);
  int out = -1;
  ASSERT_EQ(t.rules.StartGame(&out, OpenTable()), kStartOk);
  std::vector<std::int32_t> snap(6548 / 4);
  // A buffer one byte short is refused with 0; there is no partial snapshot.
  EXPECT_EQ(t.rules.FillGameState(snap.data(), 6547, 2, 0), 0);
  ASSERT_EQ(t.rules.FillGameState(snap.data(), 6548, 2, 0), 6548);
  const auto& s = *reinterpret_cast<const TableState*>(snap.data());
  int visible = 0;
  for (const CardSlot& slot : s.slots) {
    if (slot.id != -1) {
      ++visible;
      EXPECT_EQ(slot.owner, 2);
    } else {
      EXPECT_EQ(slot.value, 0);
    }
  }
  EXPECT_EQ(visible, 27);
  EXPECT_EQ(s.head.gameNumber, 1);
  EXPECT_EQ(s.head.constant90, 90);
}

TEST(ZelkRules, CardBaseChecksAndBidding) {
  // The card base on its own, with no special options: bids open at 100 and end at 400, and
  // partners sit opposite each other, so chair 1 belongs with 3.
  CCardRules rules(1, 1, 1, 4, 0, 0, 3, 216, 4, 64, 0, 16, 13, 0, nullptr, 30, 4, 2, 400, 0, 100,
                   &DefaultCardValue, &DefaultCardSuit, &DefaultCardFace, &DefaultCardScore,
                   &DefaultCardOrder, &DefaultValueOrder);
  EXPECT_EQ(rules.GetPartnerSeat(1), 3);
  EXPECT_EQ(rules.CurrentBid(), 100);
  EXPECT_EQ(rules.BidCount(), 0);
  EXPECT_EQ(rules.GetResultRecordSize(), 456);
  EXPECT_EQ(rules.GetLevelValue(), 0);
  // The general family: pair runs of two, and '2' the lowest at level 0.
  const auto run = Cards("3d 3c 4d 4c");
  PlayList list{};
  ASSERT_EQ(rules.MatchPlays(0, run.data(), 4, &list, kPlayPairRun), 1);
  EXPECT_EQ(list.plays[0].key, 2002);
  // A throw whose count is not its number of ids is refused.
  rules.SetStatus(0x101);
  rules.SetCurrentChair(0);
  ThrowRecord t{};
  ClearPlay(t.play);
  t.play.type = kPlayPair;
  t.play.count = 3;
  // Ids 1 and 14 are the '3' of diamonds and of clubs, a real pair, so it is the count of 3 that
  // does not fit.
  t.play.ids[0] = 1;
  t.play.ids[1] = 14;
  EXPECT_EQ(rules.OnPlayCards(t, 0), 0);

  // Ascending: a bid at the top ends the auction with its chair as banker.
  std::int32_t bid[6] = {0, 0, 0, 2, 0, 250};
  int done = -1;
  EXPECT_EQ(rules.OnBid(bid, &done), 1);
  EXPECT_EQ(done, 0);
  bid[3] = 1;
  bid[5] = 400;
  EXPECT_EQ(rules.OnBid(bid, &done), 1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(rules.CurrentBid(), 400);
  EXPECT_EQ(rules.Banker(), 1);
  // The table holds 32 bids; a 33rd, or a chair that is not seated, is refused.
  rules.Reset(0);
  bid[5] = 150;
  // The same chair repeats the same 150 each time, so the limit counts stored bids, not chairs or
  // rising amounts.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(rules.OnBid(bid, &done), 1);
  EXPECT_EQ(rules.OnBid(bid, &done), 0);
  rules.Reset(0);
  bid[3] = 9;
  EXPECT_EQ(rules.OnBid(bid, &done), 0);
  rules.FinishBidding();
  EXPECT_EQ(rules.Status() & 0x100, 0x100u);
}

TEST(ZelkRules, OneTurnAuctionTakesTheHighestOrTheDefault) {
  CCardRules rules(1, 1, 1, 4, CCardRules::kOptOneTurnBids, 0, 3, 108, 2, 32, 0, 16, 13, 0, nullptr, 30, 4, 2,
                   400, 0, 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Each chair speaks once, and a bid need not beat the one before: 110 is accepted after 150. The
  // auction closes with the fourth record, and chair 2 wins with 150.
  const int bids[4][2] = {{0, 120}, {1, 0}, {0, 150}, {0, 110}};  // pass flag, bid
  int done = 0;
  for (int c = 0; c < 4; ++c) {
    std::int32_t record[6] = {0, 0, 0, c, bids[c][0], bids[c][1]};
    ASSERT_EQ(rules.OnBid(record, &done), 1);
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(rules.CurrentBid(), 150);
  EXPECT_EQ(rules.Banker(), 2);
  // Reset drops the 150, so when all four pass the current bid is the opening 100 again.
  rules.Reset(0);
  for (int c = 0; c < 4; ++c) {
    std::int32_t record[6] = {0, 0, 0, c, 1, 0};
    ASSERT_EQ(rules.OnBid(record, &done), 1);
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(rules.CurrentBid(), 100);
}

}  // namespace
