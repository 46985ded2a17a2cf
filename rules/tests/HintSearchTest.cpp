/*
 * Checks the searches that look in a hand for a play beating the one on the table. Card texts
 * become a hand with its value counts, Lead turns another text into the table play, and Walk feeds
 * each play found back in as the next one to beat. The list of keys it collects therefore shows
 * which plays are offered, in what order and where the search stops. Most cases use the game's own
 * patterns; the last test uses the general ones. Expected keys are built from card values, where
 * '3' is 2 and 'K' is 12.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rules/Cards.h"
#include "rules/ZelkPatterns.h"
#include "rules/tests/CardText.h"

namespace {

// One search over a hand: (hand ids, n, counts, wild, P) -> found.
using Search = std::function<int(const std::vector<int>&, const int*, PlayRecord*)>;

// A hand in the two forms the searches need: the ids, and the number of cards per value. The rules
// passed in do the counting, so they should be the same ones that later search the hand. The wild
// count is dropped because the searches here are always given 0 wild cards.
struct Hand {
  std::vector<int> ids;
  int counts[kValueSlots] = {};
  explicit Hand(const std::string& text, const CardPatterns& rules) : ids(Cards(text)) {
    int wild = 0;
    rules.CountByValue(ids.data(), static_cast<int>(ids.size()), counts, kValueSlots, &wild);
  }
};

// Keys found by calling the search again with its own result until it fails; a failed call
// leaves the record as it was.
std::vector<std::uint32_t> Walk(const CardPatterns& rules, const std::string& hand, PlayRecord p,
                                const Search& search) {
  // The play record came in by value, so walking does not alter the caller's copy.
  Hand h(hand, rules);
  std::vector<std::uint32_t> keys;
  // The cap ends a search that keeps succeeding without moving up; the surplus keys then fail the
  // caller's comparison.
  for (int guard = 0; guard < 40; ++guard) {
    const PlayRecord before = p;
    // The same record is input and output: it holds the play to beat, and a success overwrites it
    // with the play found.
    if (!search(h.ids, h.counts, &p)) {
      EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0) << "a failed search changed the record";
      break;
    }
    // Counting over the full array, not just the first p.count entries, catches ids left behind by
    // a longer earlier play.
    EXPECT_EQ(rules.CountValidCards(p.ids, kPlayMaxCards), p.count);
    keys.push_back(static_cast<std::uint32_t>(p.key));
  }
  return keys;
}

// Reads the cards the way a thrown play is read. One set of cards may have several readings, so
// the strongest is moved to the front and returned. A text with no reading fails the test but does
// not stop it.
PlayRecord Lead(const std::string& text) {
  ZelkPatterns rules;
  PlayList list{};
  const auto ids = Cards(text);
  rules.MatchGamePlays(0, ids.data(), static_cast<int>(ids.size()), 0, &list, 0x7817ff);
  EXPECT_GT(list.count, 0) << text;
  rules.PickStrongestPlay(&list);
  return list.plays[0];
}

using Keys = std::vector<std::uint32_t>;

// Wraps search methods with different parameters into the one Search shape that Walk accepts. Each
// lambda keeps a pointer to the fixture and must not outlive it, while lengths, sizes and suits
// are copied in.
class HintSearch : public ::testing::Test {
 protected:
  ZelkPatterns z;
  int N(const std::vector<int>& ids) { return static_cast<int>(ids.size()); }
  Search Single() {
    return [this](const std::vector<int>& h, const int*, PlayRecord* p) {
      return z.FindBiggerSingle(h.data(), N(h), p);
    };
  }
  Search Pair() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerPair(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
  Search Triple() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerTriple(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
  // Size 0 leaves the number of cards open; any other size restricts the search to bombs of that
  // many cards.
  Search Bomb(int size = 0) {
    return [this, size](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerBomb(h.data(), N(h), c, kValueSlots, 0, p, size);
    };
  }
  Search Straight(int length) {
    return [this, length](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerStraight(h.data(), N(h), c, kValueSlots, 0, p, length);
    };
  }
  Search PairRun(int pairs) {
    return [this, pairs](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerPairRun(h.data(), N(h), c, kValueSlots, 0, p, pairs);
    };
  }
  Search TripleRun(int triples) {
    return [this, triples](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerTripleRun(h.data(), N(h), c, kValueSlots, 0, p, triples);
    };
  }
  Search TripleWithPair() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerTripleWithPair(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
  Search TriplePairRun(int units) {
    return [this, units](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindBiggerTriplePairRun(h.data(), N(h), c, kValueSlots, 0, p, units);
    };
  }
  Search Mixed() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindMixed510K(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
  Search Suited(int suit = -1) {
    return [this, suit](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindSuited510K(h.data(), N(h), c, kValueSlots, 0, p, suit);
    };
  }
  Search ThreeJokers() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindThreeJokers(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
  Search FourJokers() {
    return [this](const std::vector<int>& h, const int* c, PlayRecord* p) {
      return z.FindFourJokers(h.data(), N(h), c, kValueSlots, 0, p);
    };
  }
};

TEST_F(HintSearch, BasicTypesWalkUpwardFromThePlayOnTheTable) {
  // The table's '7' has key 6, so the two sevens in hand only tie and are passed over. 'K' gives
  // 12, '2' gives 20 at level 1, and the big joker 22.
  EXPECT_EQ(Walk(z, "3d 7c Kd 2h BJ 7h", Lead("7d"), Single()), (Keys{12, 20, 22}));
  EXPECT_EQ(Walk(z, "3d 3c 7d 7c Kd Kc Kh", Lead("5d 5c"), Pair()), (Keys{6, 12}));
  EXPECT_EQ(Walk(z, "3d 3c 3h 2d 2c 2h Kd Kc", Lead("4d 4c 4h"), Triple()), (Keys{20}));
  // The key is the triple's value times 10000 plus the pair's value: three '3' with a pair of '4'
  // is 2 * 10000 + 3 = 20003. The pair may also be taken out of a triple, as in 20004.
  EXPECT_EQ(Walk(z, "3d 3c 3h 4d 4c 5d 5c 5h", ZeroPlay(), TripleWithPair()),
            (Keys{20003, 20004, 40002, 40003}));
}

TEST_F(HintSearch, StraightsAndRunsKeepTheirLength) {
  const std::string hand = "3d 4c 5h 6s 7d 8c";
  // A straight's key is 100 plus its lowest value, so 3 to 7 is 102 and 4 to 8 is 103. Asking for
  // six cards against a five-card straight finds nothing.
  EXPECT_EQ(Walk(z, hand, Lead("3c 4h 5s 6d 7c"), Straight(5)), (Keys{103}));
  EXPECT_EQ(Walk(z, hand, Lead("4h 5s 6d 7c 8h"), Straight(5)), (Keys{}));
  EXPECT_EQ(Walk(z, hand, ZeroPlay(), Straight(5)), (Keys{102, 103}));
  EXPECT_EQ(Walk(z, hand, ZeroPlay(), Straight(6)), (Keys{102}));
  EXPECT_EQ(Walk(z, hand, Lead("3c 4h 5s 6d 7c"), Straight(6)), (Keys{}));
  // Highest card first in a straight of the game.
  Hand h(hand, z);
  PlayRecord p = ZeroPlay();
  ASSERT_EQ(z.FindBiggerStraight(h.ids.data(), 6, h.counts, kValueSlots, 0, &p, 5), 1);
  EXPECT_EQ(GetCardValue(p.ids[0], 0), 6);
  EXPECT_EQ(GetCardValue(p.ids[4], 0), 2);

  const std::string pairs = "3d 3c 4d 4c 5d 5c 6d 6c 7d 7c";
  // A pair run's key is 1000 times the number of pairs plus the lowest value. The table run from
  // '3' is 3002, leaving the runs from '4' and '5'. Two pairs alone are no run, even with an empty
  // table.
  EXPECT_EQ(Walk(z, pairs, Lead("3h 3s 4h 4s 5h 5s"), PairRun(3)), (Keys{3003, 3004}));
  EXPECT_EQ(Walk(z, pairs, Lead("3h 3s 4h 4s 5h 5s"), PairRun(4)), (Keys{}));
  EXPECT_EQ(Walk(z, pairs, ZeroPlay(), PairRun(2)), (Keys{}));
  EXPECT_EQ(Walk(z, "3d 3c 3h 4d 4c 4h 5d 5c 5h", Lead("3s 3d 3c 4s 4d 4c"), TripleRun(2)),
            (Keys{2003}));
}

TEST_F(HintSearch, BombsAgainstBombsAndJokers) {
  const std::string nines = "9d 9c 9h 9s 9d";
  const std::string tens = "10d 10c 10h 10s 10d";
  const std::string twos = "2d 2c 2h 2s 2d";
  const std::string threes6 = "3d 3c 3h 3s 3d 3c";
  const PlayRecord aces5 = Lead("Ad Ac Ah As Ad");
  // A bomb's key is 10000 for each card above four plus the card's order. Five aces make 10013, so
  // five nines at 10008 fail, five twos make 10020, and six threes at 20002 win on size alone.
  EXPECT_EQ(Walk(z, twos + " " + nines, aces5, Bomb()), (Keys{10020}));
  EXPECT_EQ(Walk(z, nines + " " + threes6, aces5, Bomb()), (Keys{20002}));
  EXPECT_EQ(Walk(z, nines, Lead("SJ SJ BJ"), Bomb()), (Keys{}));
  // Three jokers rank between five nines and five tens; the case above shows the nines failing.
  EXPECT_EQ(Walk(z, nines + " " + tens, Lead("SJ SJ BJ"), Bomb()), (Keys{10009}));
  EXPECT_EQ(Walk(z, nines + " " + threes6, Lead("SJ SJ BJ"), Bomb()), (Keys{20002}));
  EXPECT_EQ(Walk(z, nines + " " + tens, Lead("SJ SJ BJ"), Bomb(5)), (Keys{10009}));
  EXPECT_EQ(Walk(z, "Ad Ac Ah As", Lead("SJ SJ BJ"), Bomb(4)), (Keys{}));
  EXPECT_EQ(Walk(z, threes6, Lead("SJ SJ BJ BJ"), Bomb()), (Keys{}));
  // Four jokers beat every six-card bomb tried here and yield to seven cards, even of the lowest
  // value tried.
  EXPECT_EQ(Walk(z, "3d 3c 3h 3s 3d 3c 3h", Lead("SJ SJ BJ BJ"), Bomb()), (Keys{30002}));
  // From nothing: each size upward; a given size never goes below the table bomb's size.
  EXPECT_EQ(Walk(z, "3d 3c 3h 3s 4d 4c 4h 4s 4d", ZeroPlay(), Bomb()), (Keys{2, 3, 10003}));
  EXPECT_EQ(Walk(z, "3d 3c 3h 3s 4d 4c 4h 4s 4d", aces5, Bomb(4)), (Keys{}));
  EXPECT_EQ(Walk(z, "3d 3c 3h 3s", Lead("5d 10h Ks"), Bomb()), (Keys{2}));
}

TEST_F(HintSearch, FiveTenKingAndJokerPlays) {
  // A one-suit set stays whole: the mixed reading comes from the other cards only.
  Hand h("5s 10s Ks 5h 10d Kc", z);
  PlayRecord p = ZeroPlay();
  // The spades form a one-suit set, so the search must use 5h, 10d and Kc. The 'K' comes first,
  // and 12 is the key shared by mixed plays, which is why one never beats another.
  ASSERT_EQ(z.FindMixed510K(h.ids.data(), 6, h.counts, kValueSlots, 0, &p), 1);
  EXPECT_EQ(p.key, 12);
  for (int i = 0; i < 3; ++i) EXPECT_NE(GetCardSuit(p.ids[i], 0), 3);
  EXPECT_EQ(GetCardValue(p.ids[0], 0), 12);
  EXPECT_EQ(Walk(z, "5s 10s Ks 5h 10h", ZeroPlay(), Mixed()), (Keys{}));
  EXPECT_EQ(Walk(z, "5s 10h Ks", Lead("5d 10c Kh"), Mixed()), (Keys{}));
  EXPECT_EQ(Walk(z, "5s 10h Ks", Lead("3d 3c 3h 3s"), Mixed()), (Keys{}));

  const std::string sets = "5d 10d Kd 5h 10h Kh 5s 10s Ks";
  // With the suit open the search goes straight to the highest set, spades, so the walk ends after
  // one step instead of climbing through the suits.
  EXPECT_EQ(Walk(z, sets, ZeroPlay(), Suited()), (Keys{3}));
  EXPECT_EQ(Walk(z, sets, Lead("5h 10h Kh"), Suited()), (Keys{3}));
  EXPECT_EQ(Walk(z, sets, Lead("5s 10s Ks"), Suited()), (Keys{}));
  // Diamonds have key 0, the same as the zeroed record, yet the set is found: an empty table is
  // not treated as a play with key 0.
  EXPECT_EQ(Walk(z, sets, ZeroPlay(), Suited(0)), (Keys{0}));
  EXPECT_EQ(Walk(z, sets, Lead("5h 10h Kh"), Suited(0)), (Keys{}));
  EXPECT_EQ(Walk(z, sets, Lead("5d 10c Kh"), Suited(2)), (Keys{2}));

  // The same boundary as in the bomb test, seen from the other side: three jokers beat five nines
  // but not five tens.
  EXPECT_EQ(Walk(z, "SJ SJ BJ 3d", Lead("9d 9c 9h 9s 9d"), ThreeJokers()), (Keys{1}));
  EXPECT_EQ(Walk(z, "SJ SJ BJ", Lead("10d 10c 10h 10s 10d"), ThreeJokers()), (Keys{}));
  EXPECT_EQ(Walk(z, "SJ SJ BJ BJ", Lead("3d 3c 3h 3s 3d 3c"), FourJokers()), (Keys{1}));
  EXPECT_EQ(Walk(z, "SJ SJ BJ BJ", Lead("3d 3c 3h 3s 3d 3c 3h"), FourJokers()), (Keys{}));
}

TEST_F(HintSearch, TriplePairRunOfTheGame) {
  // The expected key fits the lowest triple value times 10000 plus the sum of the pair values: 2 *
  // 10000 + 4 + 5 = 20009. In the run starting with 'A', that card counts as 0, which leaves 2 + 3
  // = 5.
  EXPECT_EQ(Walk(z, "3d 3c 3h 4d 4c 4h 5d 5c 6d 6c", ZeroPlay(), TriplePairRun(2)),
            (Keys{20009}));
  // A value holding a bomb is not broken into a triple.
  EXPECT_EQ(Walk(z, "3d 3c 3h 3s 4d 4c 4h 5d 5c 6d 6c", ZeroPlay(), TriplePairRun(2)), (Keys{}));
  // The run with the 'A' below the '2'.
  EXPECT_EQ(Walk(z, "Ad Ac Ah 2d 2c 2h 3d 3c 4d 4c", ZeroPlay(), TriplePairRun(2)), (Keys{5}));
  PlayList list{};
  const auto ids = Cards("3d 3c 3h 4d 4c 4h 5d 5c 6d 6c");
  // The matcher must give these cards the same key as the search did, or a hint could not be
  // compared with a thrown play.
  ASSERT_EQ(z.MatchGamePlays(0, ids.data(), 10, 0, &list, kPlayTriplePairRun), 1);
  EXPECT_EQ(list.plays[0].key, 20009);
}

TEST_F(HintSearch, MoveCardsOfValueTakesBySuitAndSortsOnlyWhatItAppended) {
  std::vector<int> source = Cards("5s 5d 7c 5h 5d");
  int play[8];
  FillMinusOne(play, 8);
  // Entries 0 and 2 are already taken, so the moved cards have to go around them, and the sort
  // must leave 99 and 98 where they are.
  play[0] = 99;
  play[2] = 98;
  EXPECT_EQ(z.MoveCardsOfValue(play, 8, source.data(), 5, 4, 2, -1), 2);
  // Source order 5s (42), 5d (3); sorted ascending into the free entries 1 and 3.
  EXPECT_EQ(play[0], 99);
  EXPECT_EQ(play[1], 3);
  EXPECT_EQ(play[2], 98);
  EXPECT_EQ(play[3], 42);
  EXPECT_EQ(source[0], -1);
  EXPECT_EQ(source[1], -1);
  // Two cards are asked for but only one of that suit is left, so the result is the number moved,
  // not the number wanted.
  EXPECT_EQ(z.MoveCardsOfValue(play, 8, source.data(), 5, 4, 2, 0), 1);  // only 5d (57) left of suit 0
  EXPECT_EQ(play[4], 57);
  EXPECT_EQ(source[4], -1);
  EXPECT_EQ(source[3], Cards("5h")[0]);
}

TEST(GeneralHintSearch, StraightFlushAndSameValueGroup) {
  CardPatterns g(108, 2, 0);
  Hand h("Ad 2d 3d 4d 5d 6d 7h", g);
  PlayRecord p = ZeroPlay();
  std::vector<std::uint32_t> keys;
  // Here 'A' may sit below '2': A to 5 gives key 100 and 2 to 6 gives 101. The run from 3 to 7
  // fails because the '7' is a heart.
  for (int guard = 0; guard < 10 && g.FindBiggerStraightFlush(h.ids.data(), 7, h.counts,
                                                              kValueSlots, 0, &p, 5);
       ++guard)
    keys.push_back(static_cast<std::uint32_t>(p.key));
  EXPECT_EQ(keys, (Keys{100, 101}));
  Hand six("8d 8c 8h 8s 8d 8c 8h", g);
  p = ZeroPlay();
  // The hand holds seven eights, yet the first group found has six cards, with key 2 * 10000 + 7.
  // Searching again from that result extends it to all seven.
  ASSERT_EQ(g.FindBiggerSameValueGroup(six.ids.data(), 7, six.counts, kValueSlots, 0, &p, 0), 1);
  EXPECT_EQ(p.key, 20007);
  EXPECT_EQ(p.count, 6);
  ASSERT_EQ(g.FindBiggerSameValueGroup(six.ids.data(), 7, six.counts, kValueSlots, 0, &p, 0), 1);
  EXPECT_EQ(p.count, 7);
}

}  // namespace
