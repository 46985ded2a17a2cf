/*
 * Checks which plays a card selection reads as, which reading is kept, and which play beats which.
 * Card text becomes ids through Cards, MatchList gathers the readings a mask allows into a
 * PlayList, and Lead cuts that list down to one PlayRecord. Such records then go through CanBeat
 * and PickBeatingPlay, while Built skips the matcher and fills records by hand. The tests share no
 * state: each makes its own rules object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/CardPatterns.h"
#include "rules/ZelkPatterns.h"
#include "rules/tests/CardText.h"

namespace {

PlayList MatchList(const CardPatterns& rules, const std::string& text, std::uint32_t mask,
                   int specialsOnly = 0) {
  PlayList list;
  std::memset(&list, 0, sizeof(list));
  const std::vector<int> ids = Cards(text);
  // specialsOnly reaches the matcher through MatchGamePlays alone. With a plain CardPatterns it is
  // dropped, so passing 1 there would not restrict the readings.
  if (auto* zelk = dynamic_cast<const ZelkPatterns*>(&rules))
    zelk->MatchGamePlays(0, ids.data(), static_cast<int>(ids.size()), specialsOnly, &list, mask);
  else
    rules.MatchPlays(0, ids.data(), static_cast<int>(ids.size()), &list, mask);
  return list;
}

// The reading a player leading with these cards would throw.
PlayRecord Lead(const std::string& text) {
  ZelkPatterns rules;
  PlayList list = MatchList(rules, text, kViewPlayMask);
  // An EXPECT, because ASSERT cannot be used in a function that returns a value. If nothing reads,
  // the test is marked failed but the lines below still run.
  EXPECT_GT(list.count, 0) << text;
  rules.PickStrongestPlay(&list);
  return list.plays[0];
}

struct Reading {
  const char* cards;
  std::uint32_t type;  // 0: no reading
  std::uint32_t key;
  std::uint32_t mask = kViewPlayMask;
};

TEST(PatternMatch, SelectionsReadAsTheGamesPlays) {
  // Ranks key from 3 as 2 up to A as 13, with 2 lifted to 20. A bomb adds 10000 for each card past
  // four, so eight 9s give 4 * 10000 + 8 = 40008. Runs of pairs or triples add 1000 per rank:
  // pairs of 3-4-5 give 3 * 1000 + 2 = 3002. A straight is 100 plus its lowest rank, whatever its
  // length, so 3 to 7 and 3 to A both give 102. For a suited 5-10-K the key follows the suit:
  // diamonds 0, spades 3.
  const Reading cases[] = {
      {"7d", kPlaySingle, 6},
      {"2d", kPlaySingle, 20},
      {"BJ", kPlaySingle, 22},
      {"Kd Kc", kPlayPair, 12},
      {"Ad Ac Ah", kPlayTriple, 13},
      {"3d 3c 3h 3s", kPlayBomb, 2},
      {"3d 3c 3h 3s 3d", kPlayBomb, 10002},
      {"2d 2c 2h 2s 2d", kPlayBomb, 10020},
      {"9d 9c 9h 9s 9d 9c 9h 9s", kPlayBomb, 40008},
      {"5s 10s Ks", kPlaySuited510K, 3},
      {"5d 10d Kd", kPlaySuited510K, 0},
      {"5s 10h Ks", kPlayMixed510K, 12},
      {"SJ SJ BJ", kPlayThreeJokers, 1},
      {"SJ BJ BJ", kPlayThreeJokers, 1},
      {"SJ SJ BJ BJ", kPlayFourJokers, 1},
      {"3d 3c 4d 4c", 0, 0},
      {"3d 3c 4d 4c 5d 5c", kPlayPairRun, 3002},
      {"3d 3c 3h 4d 4c 4h", kPlayTripleRun, 2002},
      {"10d Jc Qh Ks Ad", kPlayStraight, 109},
      {"Jd Qc Kh As 2d", 0, 0},
      {"3d 4d 5d 6d 7d", kPlayStraight, 102},
      {"3d 4c 5d 6d 7d 8d 9d 10d Jd Qd Kd Ad", kPlayStraight, 102},
      {"3d 3c 3h 4d 4c", 0, 0},
      {"3d 3c 3h 4d 4c", kPlayTripleWithPair, 20003, 0x20},
      {"3d 4c", 0, 0},
      {"3d 3c 5h", 0, 0},
      {"5s 10s Kh Kd", 0, 0},
  };
  ZelkPatterns rules;
  for (const Reading& c : cases) {
    SCOPED_TRACE(c.cards);
    PlayList list = MatchList(rules, c.cards, c.mask);
    if (c.type == 0) {
      EXPECT_EQ(list.count, 0);
      continue;
    }
    // ASSERT leaves the whole test, not just this row, since the checks below read plays[0].
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(list.plays[0].type), c.type);
    EXPECT_EQ(static_cast<std::uint32_t>(list.plays[0].key), c.key);
    EXPECT_EQ(list.plays[0].count, static_cast<int>(Cards(c.cards).size()));
  }
}

TEST(PatternMatch, GeneralFamilyDiffersFromTheGame) {
  CardPatterns rules(108, 2, 0);
  // Pair runs of two, straights of exactly five, '2' lowest at level 0.
  PlayList list = MatchList(rules, "3d 3c 4d 4c", 0x10001767);
  ASSERT_GE(list.count, 1);
  EXPECT_EQ(list.plays[0].type, static_cast<std::int32_t>(kPlayPairRun));
  EXPECT_EQ(list.plays[0].key, 2002);
  EXPECT_EQ(list.plays[list.count - 1].type, static_cast<std::int32_t>(kPlayAnyCards));
  list = MatchList(rules, "2d 2c", kPlayPair);
  ASSERT_EQ(list.count, 1);
  // In this family a 2 keys as 1, below a 3, where ZelkPatterns gives it 20.
  EXPECT_EQ(list.plays[0].key, 1);
  EXPECT_EQ(MatchList(rules, "3d 4c 5d 6d 7d 8d", kPlayStraight).count, 0);
  list = MatchList(rules, "Ad 2d 3d 4d 5d", kPlayStraightFlush);
  ASSERT_EQ(list.count, 1);
  // The ace counts low here: A-2-3-4-5 keys as 100, two below the 102 of a run that starts at 3.
  EXPECT_EQ(list.plays[0].key, 100);
  list = MatchList(rules, "3d 4d 5d 6d 7d", kPlayStraightFlush | kPlayStraight);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.plays[1].key, 102);
  rules.PickStrongestPlay(&list);  // a straight flush may not go on a straight: no change
  EXPECT_EQ(list.count, 2);
}

// With specialsOnly at 1 a straight and a single read as nothing, though both read under the same
// mask without it. A bomb, a mixed 5-10-K and three jokers still read.
TEST(PatternMatch, AfterPassingOnlySpecialPlaysRead) {
  ZelkPatterns rules;
  EXPECT_EQ(MatchList(rules, "3d 4c 5h 6s 7d", kViewPlayMask, 1).count, 0);
  EXPECT_EQ(MatchList(rules, "7d", kViewPlayMask, 1).count, 0);
  EXPECT_EQ(MatchList(rules, "3d 3c 3h 3s", kViewPlayMask, 1).count, 1);
  EXPECT_EQ(MatchList(rules, "5s 10h Ks", kViewPlayMask, 1).count, 1);
  EXPECT_EQ(MatchList(rules, "SJ BJ BJ", kViewPlayMask, 1).count, 1);
}

TEST(PatternMatch, InvalidIdsAreIgnoredAndNeverTaken) {
  ZelkPatterns rules;
  // Three of the five ids name no card. The two that remain, 13 and 26, share a rank and must be
  // packed into the first slots, with -1 after them.
  const int ids[] = {-1, 200, 13, -5, 26};
  PlayList list{};
  ASSERT_EQ(rules.MatchGamePlays(0, ids, 5, 0, &list, kViewPlayMask), 1);
  EXPECT_EQ(list.plays[0].type, static_cast<std::int32_t>(kPlayPair));
  EXPECT_EQ(list.plays[0].ids[0], 13);
  EXPECT_EQ(list.plays[0].ids[1], 26);
  EXPECT_EQ(list.plays[0].ids[2], -1);
}

struct Beat {
  const char* table;
  const char* candidate;
  int beats;
};

TEST(PatternMatch, CanBeatBombJokerAnd510KRules) {
  // Three jokers rank between five 9s and five 10s, and four jokers between a six-card and a
  // seven-card bomb. Among plain bombs the card count goes before the rank, so five 3s beat four
  // 2s. One mixed 5-10-K does not beat another, but suited ones are ordered by suit, spades over
  // hearts.
  const Beat cases[] = {
      {"SJ SJ BJ", "9d 9c 9h 9s 9d", 0},
      {"SJ SJ BJ", "10d 10c 10h 10s 10d", 1},
      {"SJ SJ BJ", "3d 3c 3h 3s 3d 3c", 1},
      {"SJ SJ BJ", "Ad Ac Ah As", 0},
      {"9d 9c 9h 9s 9d", "SJ SJ BJ", 1},
      {"10d 10c 10h 10s 10d", "SJ SJ BJ", 0},
      {"3d 3c 3h 3s 3d 3c", "SJ SJ BJ", 0},
      {"2d 2c 2h 2s", "SJ BJ BJ", 1},
      {"3d 3c 3h 3s 3d 3c", "SJ SJ BJ BJ", 1},
      {"3d 3c 3h 3s 3d 3c 3h", "SJ SJ BJ BJ", 0},
      {"SJ SJ BJ BJ", "3d 3c 3h 3s 3d 3c 3h", 1},
      {"SJ SJ BJ BJ", "Ad Ac Ah As Ad Ac", 0},
      {"5s 10h Ks", "3d 3c 3h 3s", 1},
      {"3d 3c 3h 3s", "5s 10h Ks", 0},
      {"5s 10h Ks", "5d 10d Kd", 1},
      {"5s 10h Ks", "5h 10d Kc", 0},
      {"5h 10h Kh", "5s 10s Ks", 1},
      {"5s 10s Ks", "5h 10h Kh", 0},
      {"3d 3c 3h 3s", "4d 4c 4h 4s", 1},
      {"2d 2c 2h 2s", "3d 3c 3h 3s 3d", 1},
      {"Ad", "2c", 1},
      {"2c", "Ad", 0},
      {"7d", "7c 7h", 0},
      {"3d 4c 5h 6s 7d", "3c 3h 3s 3d", 1},
      {"3d 4c 5h 6s 7d", "4d 5c 6h 7s 8d", 1},
      {"SJ SJ BJ", "SJ SJ BJ BJ", 0},
  };
  ZelkPatterns rules;
  for (const Beat& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " on " + c.table);
    EXPECT_EQ(rules.CanBeat(Lead(c.table), Lead(c.candidate)), c.beats);
  }
}

TEST(PatternMatch, FollowingRefusesAnotherLength) {
  ZelkPatterns rules;
  PlayList list = MatchList(rules, "4d 5c 6h 7s 8d 9d", kViewPlayMask);
  ASSERT_EQ(list.count, 1);
  // A refusal must leave the list as it was, byte for byte. The joker case below relies on this
  // when it offers one list twice.
  const PlayList before = list;
  EXPECT_EQ(rules.PickBeatingPlay(Lead("3d 4c 5h 6s 7d"), &list), 0);
  EXPECT_EQ(std::memcmp(&before, &list, sizeof(list)), 0);

  list = MatchList(rules, "4d 4c 5d 5c 6d 6c 7d 7c", kViewPlayMask);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(rules.PickBeatingPlay(Lead("3d 3c 4d 4c 5d 5c"), &list), 0);

  list = MatchList(rules, "4d 4c 5d 5c 6d 6c", kViewPlayMask);
  EXPECT_EQ(rules.PickBeatingPlay(Lead("3d 3c 4d 4c 5d 5c"), &list), 1);
  // Three pairs from 4 up give 3 * 1000 + 3, one above the 3002 on the table.
  EXPECT_EQ(list.plays[0].key, 3003);

  list = MatchList(rules, "SJ SJ BJ", kViewPlayMask);
  EXPECT_EQ(rules.PickBeatingPlay(Lead("3d 3c 3h 3s 3d 3c"), &list), 0);
  EXPECT_EQ(rules.PickBeatingPlay(Lead("3d 3c 3h 3s 3d"), &list), 1);
  list = MatchList(rules, "10d 10c 10h 10s 10d", kViewPlayMask);
  EXPECT_EQ(rules.PickBeatingPlay(Lead("SJ SJ BJ"), &list), 1);
}

// Makes a record without the matcher, so type, key and cards need not agree. ClearPlay has to come
// first, or it would wipe the fields set after it.
PlayRecord Built(std::uint32_t type, std::uint32_t mask, std::uint32_t key,
                 const std::string& cards) {
  PlayRecord p;
  ClearPlay(p);
  p.type = static_cast<std::int32_t>(type);
  p.mask = static_cast<std::int32_t>(mask);
  p.key = static_cast<std::int32_t>(key);
  const auto ids = Cards(cards);
  p.count = static_cast<int>(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) p.ids[i] = ids[i];
  return p;
}

TEST(PatternMatch, ChoiceOfReadingUsesTheBombAndJokerRules) {
  ZelkPatterns rules;
  // A built list: the first reading's card count and first card decide the bomb rules.
  for (const char* bomb : {"9d 9c 9h 9s 9d", "10d 10c 10h 10s 10d"}) {
    PlayList list{};
    // Both bombs carry key 10008, although five 10s would read as 10009. The different outcome for
    // 9s and 10s therefore has to come from the cards, not from the key.
    list.plays[0] = Built(kPlayBomb, 0x781767, 10008, bomb);
    list.plays[1] = Built(kPlayThreeJokers, 0x701767, 1, bomb);
    list.count = 2;
    rules.PickStrongestPlay(&list);
    const bool nine = bomb[0] == '9';
    EXPECT_EQ(list.count, nine ? 1 : 2) << bomb;
    EXPECT_EQ(list.plays[0].type, static_cast<std::int32_t>(nine ? kPlayThreeJokers : kPlayBomb));
  }
  // Same type: the higher key is the stronger reading; the card count stays.
  PlayList list{};
  list.plays[0] = Built(kPlayPair, 2, 3, "4d 4c");
  list.plays[1] = Built(kPlayPair, 2, 9, "10d 10c");
  list.count = 2;
  rules.PickStrongestPlay(&list);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.plays[0].key, 9);
  EXPECT_EQ(list.plays[0].ids[0], Cards("10d")[0]);
  // Following takes the last reading that beats the one taken before it.
  list.plays[0] = Built(kPlayPair, 2, 5, "6d 6c");
  // The table's pair has key 3. Key 5 beats it and is taken; this 4 would beat the table but not
  // the 5, so it is passed over; 8 beats 5 and ends up as the choice.
  list.plays[1] = Built(kPlayPair, 2, 4, "5d 5c");
  list.plays[2] = Built(kPlayPair, 2, 8, "9d 9c");
  list.count = 3;
  EXPECT_EQ(rules.PickBeatingPlay(Lead("4d 4c"), &list), 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.plays[0].key, 8);
}

}  // namespace
