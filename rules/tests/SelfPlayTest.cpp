// Robots that play the first hint (or pass) play seeded games to the end: every card is played
// or left in a hand exactly once, the 200 points are all accounted for, the scores sum to zero,
// and the rules never refuse a robot's legal play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "rules/Cards.h"
#include "rules/tests/Robot.h"
#include "rules/tests/ZelkTestHost.h"

namespace {

struct GameOutcome {
  int actions = 0;
  int units[8] = {};
  int scored = 0;
};

GameOutcome PlayOneGame(ZelkGame& game, ZelkTestHost& host, plat::RandomSource& rng) {
  GameOutcome outcome;
  host.StartGame(game);
  EXPECT_EQ(game.CheckCardSet(), 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(game.GetHandCount(c), 27);
  std::multiset<int> played;
  bool over = false;
  while (!over && outcome.actions < 1000) {
    ++outcome.actions;
    const int chair = host.current;
    EXPECT_GT(game.GetHandCount(chair), 0) << "the turn went to an empty hand";
    PlayRecord play;
    int hand[ZelkGame::kHandCapacity];
    const int n = game.GetSeatCards(chair, hand);
    if (RobotPlay(game.Patterns(), *game.State(), game.Passed(chair), hand, n, rng, &play)) {
      ThrowRecord t{};
      t.chair = chair;
      t.play = play;
      const PlayRecord claimed = play;
      if (!game.OnPlayCards(t, chair)) {
        ADD_FAILURE() << "a legal play of type " << play.type << " was refused";
        return outcome;
      }
      EXPECT_EQ(t.play.type, claimed.type);
      EXPECT_EQ(t.play.key, claimed.key);
      for (int i = 0; i < t.play.count; ++i) played.insert(t.play.ids[i]);
      game.ApplyPlay(t);
      over = game.OnThrowAccepted(t) == 1;
    } else {
      PassRecord p{};
      const int r = game.OnPass(p, chair);
      if (r < 0) {
        ADD_FAILURE() << "a pass was refused";
        return outcome;
      }
      over = r == 1;
    }
  }
  EXPECT_TRUE(over) << "the game did not end";
  // Every card once: played, or still in a hand.
  std::multiset<int> all = played;
  for (int c = 0; c < 4; ++c) {
    int hand[ZelkGame::kHandCapacity];
    const int n = game.GetSeatCards(c, hand);
    all.insert(hand, hand + n);
  }
  EXPECT_EQ(all.size(), 108u);
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 108u);
  // The 200 points: taken in tricks, lying on the table, or left in the hands.
  const TableState& s = *game.State();
  int points = s.tablePoints;
  for (int c = 0; c < 4; ++c) points += s.pointsTaken[c] + game.EndHandPoints(c);
  EXPECT_EQ(points, 200);
  std::set<int> places(s.place, s.place + 4);
  EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4}));
  outcome.scored = game.CalcScores(outcome.units);
  EXPECT_EQ(outcome.scored, 1);
  int sum = 0;
  for (int u : outcome.units) sum += u;
  EXPECT_EQ(sum, 0);
  host.EndGame(game);
  return outcome;
}

TEST(SelfPlay, SeededGamesPlayToTheirResult) {
  int games = 0, streakSeen = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    plat::SeededRandom rng(seed);
    plat::SeededRandom robot(seed * 7919);
    ZelkTestHost host;
    ZelkGame game(host, &rng);
    game.SetServerIniPath("/nonexistent/ZeLkSvr.ini");
    for (int g = 0; g < 15; ++g) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " game " << g + 1);
      PlayOneGame(game, host, robot);
      ++games;
      streakSeen = std::max(streakSeen, game.WinStreak());
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(games, 180);
  EXPECT_GE(streakSeen, 2);
}

}  // namespace
