// Robots that play the first hint (or pass) play seeded games to the end: every card is played
// or left in a hand exactly once, the 200 points are all accounted for, the scores sum to zero,
// and the rules never refuse a robot's legal play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "rules/Cards.h"
#include "rules/tests/ZelkTestHost.h"

namespace {

struct Kind {
  std::uint32_t type, mask;
  bool special;
};
const Kind kKinds[] = {{kPlaySingle, 0x1, false},          {kPlayPair, 0x2, false},
                       {kPlayTriple, 0x4, false},          {kPlayStraight, 0x40, false},
                       {kPlayPairRun, 0x100, false},       {kPlayTripleRun, 0x200, false},
                       {kPlayMixed510K, 0x100767, true},   {kPlaySuited510K, 0x300767, true},
                       {kPlayBomb, 0x781767, true},        {kPlayThreeJokers, 0x701767, true},
                       {kPlayFourJokers, 0x381767, true}};

int Search(const ZelkPatterns& z, std::uint32_t type, const int* hand, int n, const int* counts,
           PlayRecord* p, int length) {
  switch (type) {
    case kPlaySingle: return z.FindBiggerSingle(hand, n, p);
    case kPlayPair: return z.FindBiggerPair(hand, n, counts, 16, 0, p);
    case kPlayTriple: return z.FindBiggerTriple(hand, n, counts, 16, 0, p);
    case kPlayStraight: return z.FindBiggerStraight(hand, n, counts, 16, 0, p, length);
    case kPlayPairRun: return z.FindBiggerPairRun(hand, n, counts, 16, 0, p, length);
    case kPlayTripleRun: return z.FindBiggerTripleRun(hand, n, counts, 16, 0, p, length);
    case kPlayMixed510K: return z.FindMixed510K(hand, n, counts, 16, 0, p);
    case kPlaySuited510K: return z.FindSuited510K(hand, n, counts, 16, 0, p, -1);
    case kPlayBomb: return z.FindBiggerBomb(hand, n, counts, 16, 0, p, 0);
    case kPlayThreeJokers: return z.FindThreeJokers(hand, n, counts, 16, 0, p);
    case kPlayFourJokers: return z.FindFourJokers(hand, n, counts, 16, 0, p);
  }
  return 0;
}

// The robot's choice: on a lead, the first type (from a seeded start) that the hand holds; when
// following, the first hint that beats the table, or nothing (a pass).
bool RobotPlay(const ZelkGame& game, int chair, plat::RandomSource& rng, PlayRecord* out) {
  const ZelkPatterns& z = game.Patterns();
  int hand[ZelkGame::kHandCapacity];
  const int n = game.GetSeatCards(chair, hand);
  int counts[kValueSlots] = {};
  int wild = 0;
  z.CountByValue(hand, n, counts, kValueSlots, &wild);
  const TableState& s = *game.State();
  const bool leading = s.lastPlayChair == -1;
  const int kinds = static_cast<int>(std::size(kKinds));
  const int start = leading ? static_cast<int>(rng.Below(kinds)) : 0;
  for (int i = 0; i < kinds; ++i) {
    const Kind& k = kKinds[(start + i) % kinds];
    PlayRecord p{};
    int length = 0;
    if (leading) {
      length = k.type == kPlayStraight ? 5 : (k.type == kPlayPairRun ? 3 : 2);
    } else {
      if ((k.mask & static_cast<std::uint32_t>(s.lastPlay.type)) == 0) continue;
      if (game.Passed(chair) && !k.special) continue;
      p = s.lastPlay;
      const bool same = static_cast<std::uint32_t>(s.lastPlay.type) == k.type;
      length = k.type == kPlayStraight ? s.lastPlay.count
                                       : (k.type == kPlayPairRun ? s.lastPlay.count / 2
                                                                 : s.lastPlay.count / 3);
      if ((k.type == kPlayStraight || k.type == kPlayPairRun || k.type == kPlayTripleRun) && !same)
        continue;
    }
    if (Search(z, k.type, hand, n, counts, &p, length)) {
      *out = p;
      return true;
    }
  }
  return false;
}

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
    if (RobotPlay(game, chair, rng, &play)) {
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
