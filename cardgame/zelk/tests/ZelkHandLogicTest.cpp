// The play road's card questions over small hands: selection reading, hints, auto-play's choice,
// sorting, 510K sets and the small decisions around them.
#include "cardgame/zelk/ZelkHandLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/zelk/tests/CardNotation.h"
#include "rules/Cards.h"

namespace {

// Reads the cards as a lead on an open trick, so the table plays in the cases below come from the
// same reader as the selections under test. The expectation is non-fatal: text that is not a legal
// lead fails the test, but the record is still returned.
PlayRecord Play(const std::string& text) {
  const std::vector<int> ids = Cards(text);
  PlayRecord r{};
  EXPECT_EQ(ZelkReadSelection(ids.data(), static_cast<int>(ids.size()), 0, nullptr, &r), ZelkReading::kLegal)
      << text;
  return r;
}

// Folds both copies of a card onto one face by taking the id modulo the deck size, and keeps
// duplicates, so two 5h count as two. Negative ids are empty slots and are skipped, which lets a
// whole fixed-size buffer be passed.
std::multiset<int> Faces(const int* ids, int n) {
  std::multiset<int> faces;
  for (int i = 0; i < n; ++i)
    if (ids[i] >= 0) faces.insert(ids[i] % kCardsPerDeck);
  return faces;
}
std::multiset<int> Faces(const std::vector<int>& ids) { return Faces(ids.data(), static_cast<int>(ids.size())); }

// Hints may take either copy or suit of a value: they are compared by value.
std::multiset<int> Values(const int* ids, int n) {
  std::multiset<int> values;
  for (int i = 0; i < n; ++i)
    if (ids[i] >= 0) values.insert(GetCardValue(ids[i]));
  return values;
}
std::multiset<int> Values(const std::vector<int>& ids) { return Values(ids.data(), static_cast<int>(ids.size())); }

TEST(ZelkHandLogic, SelectionReadingAgainstTheTable) {
  struct Case {
    const char* selection;
    const char* table;  // empty: open trick
    int specialsOnly;
    ZelkReading expected;
  };
  // kNone means the cards form no play that may be made, kNoBeat that they form one which loses to
  // the table. A straight must match the length on the table: 4 to 8 beats 3 to 7, but the six
  // cards 4 to 9 do not. With specialsOnly set, the 8 that normally beats a 7 becomes kNone, while
  // the 5-10-K still goes through.
  const Case cases[] = {
      {"5d", "", 0, ZelkReading::kLegal},
      {"5d 6c", "", 0, ZelkReading::kNone},
      {"3d 3c 3h 4d 4c", "", 0, ZelkReading::kNone},  // triple with pair is not a play here
      {"8d", "7c", 0, ZelkReading::kLegal},
      {"6d", "7c", 0, ZelkReading::kNoBeat},
      {"8d 8c", "7c", 0, ZelkReading::kNoBeat},
      {"4d 4c 4h 4s", "7c", 0, ZelkReading::kLegal},
      {"4d 4c 4h 4s", "7c 7d 7h 7s 7c", 0, ZelkReading::kNoBeat},
      {"5h Th Kh", "Ad Ac", 0, ZelkReading::kLegal},
      {"5h Tc Kh", "5d Td Kd", 0, ZelkReading::kNoBeat},
      {"8d", "7c", 1, ZelkReading::kNone},
      {"5h Th Kh", "7c", 1, ZelkReading::kLegal},
      {"3d 4c 5h 6s 7d", "", 0, ZelkReading::kLegal},
      {"4d 5c 6h 7s 8d", "3d 4c 5h 6s 7d", 0, ZelkReading::kLegal},
      {"4d 5c 6h 7s 8d 9d", "3d 4c 5h 6s 7d", 0, ZelkReading::kNoBeat},
  };
  for (const Case& c : cases) {
    const std::vector<int> ids = Cards(c.selection);
    const std::string table = c.table;
    PlayRecord last{};
    if (!table.empty()) last = Play(table);
    PlayRecord chosen{};
    EXPECT_EQ(ZelkReadSelection(ids.data(), static_cast<int>(ids.size()), c.specialsOnly,
                                table.empty() ? nullptr : &last, &chosen),
              c.expected)
        << c.selection << " on " << c.table << " specials " << c.specialsOnly;
    // A legal reading must account for the whole selection: same count and same faces, so a
    // dropped card or a swapped suit is caught.
    if (c.expected == ZelkReading::kLegal) {
      EXPECT_EQ(chosen.count, static_cast<int>(ids.size()));
      EXPECT_EQ(Faces(chosen.ids, chosen.count), Faces(ids));
    }
  }
}

TEST(ZelkHandLogic, HintSearchFindsTheSmallestBeatingPlay) {
  struct Case {
    const char* hand;
    const char* table;
    int found;
    const char* expected;
  };
  // A higher play of the table's own kind comes before a bomb: the pair of 8s is answered with two
  // of the four 9s, even though that breaks them up. Only when no such play exists, as with four
  // 3s and a K against two aces, does the bomb come out.
  const Case cases[] = {
      {"3d 9c Js Js", "7c", 1, "9c"},
      {"3d 4d", "7c", 0, ""},
      // Three jokers are not broken for a single: the three go together instead.
      {"sj sj bj 3d", "2c", 1, "sj sj bj"},
      {"sj sj bj 2d", "Ac", 1, "2d"},
      // Two jokers may be offered singly.
      {"sj bj 3d", "2c", 1, "sj"},
      {"9d 9c 9h 9s Kd", "8d 8c", 1, "9d 9c"},
      {"3d 3c 3h 3s Kd", "Ad Ac", 1, "3d 3c 3h 3s"},
      {"5h Th Kh 3d", "Ad Ac", 1, "5h Th Kh"},
  };
  for (const Case& c : cases) {
    const std::vector<int> hand = Cards(c.hand);
    const PlayRecord last = Play(c.table);
    // Not initialised here, yet the checks below read all kZelkHandIds slots, so the test relies
    // on the search leaving a negative id in each slot it does not use.
    int out[kZelkHandIds];
    PlayRecord result{};
    const int found = ZelkFindHintPlay(hand.data(), static_cast<int>(hand.size()), out, kZelkHandIds, last,
                                       &result, kZelkThrowMask, 0, -1, 0);
    EXPECT_EQ(found, c.found) << c.hand << " vs " << c.table;
    if (found) {
      EXPECT_EQ(Values(out, kZelkHandIds), Values(Cards(c.expected))) << c.hand << " vs " << c.table;
      // The hint itself is a legal answer to the table.
      EXPECT_EQ(ZelkReadSelection(out, kZelkHandIds, 0, &last, nullptr), ZelkReading::kLegal) << c.hand;
    }
  }
}

TEST(ZelkHandLogic, RepeatedHintsWalkUpAndEnd) {
  const std::vector<int> hand = Cards("3d 8c 9h Js Js Ad");
  const PlayRecord last = Play("7c");
  // Holds the play to beat. Each hint found replaces it, so the next search has to go above the
  // previous hint.
  PlayRecord t = last;
  std::vector<int> seen;
  // The bound only stops a search that never runs dry from hanging the test; the expected walk
  // ends after four hints.
  for (int guard = 0; guard < 20; ++guard) {
    int out[kZelkHandIds];
    PlayRecord r{};
    if (!ZelkFindHintPlay(hand.data(), static_cast<int>(hand.size()), out, kZelkHandIds, t, &r, kZelkThrowMask, 0,
                          -1, 0))
      break;
    // Looking at the first slot is enough while the hints are singles. Values are not printed
    // ranks: 8 reads as 7, J as 10, and the ace as 13, above them all.
    seen.push_back(GetCardValue(out[0]));
    t = r;
  }
  // 8, 9, J, A as singles, then the pair of Js against nothing left: singles only rise.
  EXPECT_EQ(seen, (std::vector<int>{7, 8, 10, 13}));
}

TEST(ZelkHandLogic, GroupKeepingHintPrefersWholeHandsAndWholeGroups) {
  struct Case {
    const char* hand;
    const char* table;
    int found;
    bool whole;
    const char* expected;
  };
  // The whole flag is expected only where the hint empties the hand, as with the pair of 9s or the
  // straight 4 to 8. Throwing the lone 9 leaves two 8s behind, so it stays false.
  const Case cases[] = {
      {"8d 8c 9h", "7c", 1, false, "9h"},  // a lone 9 rather than one of two 8s
      {"9d 9c", "8d 8c", 1, true, "9d 9c"},
      {"8d 8c 9h 9c", "7c", 0, false, ""},  // every single splits a pair
      {"4c 5h 6s 7d 8d", "3c 4d 5d 6h 7h", 1, true, "4c 5h 6s 7d 8d"},
  };
  for (const Case& c : cases) {
    const std::vector<int> hand = Cards(c.hand);
    const PlayRecord last = Play(c.table);
    PlayRecord found{};
    bool whole = false;
    EXPECT_EQ(ZelkFindGroupKeepingHint(hand.data(), static_cast<int>(hand.size()), 0, last, last, &found, &whole),
              c.found)
        << c.hand;
    // With no hint there is nothing to compare, so the whole and expected columns of such a case
    // are only fillers.
    if (!c.found) continue;
    EXPECT_EQ(whole, c.whole) << c.hand;
    EXPECT_EQ(Values(found.ids, found.count), Values(Cards(c.expected))) << c.hand;
  }
}

TEST(ZelkHandLogic, AutoPlayNeverBeatsThePartnerUnlessGoingOut) {
  struct Case {
    const char* hand;
    const char* table;
    bool partner;
    ZelkAutoMove move;
    const char* thrown;
  };
  // The first two cases differ only in whose play is on the table: 9 and J pass over the partner's
  // 7 but throw the 9 on an opponent's. The lone 9 is thrown even on the partner, because it
  // empties the hand.
  const Case cases[] = {
      {"9d Jc", "7c", true, ZelkAutoMove::kPass, ""},
      {"9d Jc", "7c", false, ZelkAutoMove::kThrow, "9d"},
      {"9d", "7c", true, ZelkAutoMove::kThrow, "9d"},
      {"3d 4c", "7c", false, ZelkAutoMove::kPass, ""},
      {"8d 8c 9h", "7c", false, ZelkAutoMove::kThrow, "9h"},
      // Only split pairs beat: the plain hint is taken.
      {"8d 8c Kh Kc", "7c", false, ZelkAutoMove::kThrow, "8d"},
  };
  for (const Case& c : cases) {
    const std::vector<int> hand = Cards(c.hand);
    const PlayRecord last = Play(c.table);
    std::vector<int> selected;
    PlayRecord hint{};
    EXPECT_EQ(ZelkChooseAutoMove(hand.data(), static_cast<int>(hand.size()), 0, last, c.partner, &selected, &hint),
              c.move)
        << c.hand << " partner " << c.partner;
    if (c.move == ZelkAutoMove::kThrow) {
      EXPECT_EQ(Values(selected), Values(Cards(c.thrown))) << c.hand;
    }
  }
}

TEST(ZelkHandLogic, BigBombTakesTheLargestFirst) {
  const std::vector<int> hand = Cards("9d 9c 9h 9s 9d 9c 9h 9s Jd Jc Jh Js Jd Jc Jh 3d");
  PlayRecord t{};
  // Only the type is set, as a mask of acceptable answers; count and cards stay zero, so no
  // particular bomb has to be beaten.
  t.type = static_cast<std::int32_t>(kZelkBombAnswerMask);
  int out[kZelkHandIds];
  PlayRecord r{};
  // Fatal on failure, because the record and the first slot checked next mean nothing unless a
  // bomb was found.
  ASSERT_EQ(ZelkFindBigBomb(hand.data(), static_cast<int>(hand.size()), out, kZelkHandIds, t, &r, kZelkThrowMask, 0,
                            -1),
            1);
  // Size goes before rank: the eight 9s are taken although the seven Js are higher. The value 8
  // below is the 9.
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(GetCardValue(out[0]), 8);
  // Six of a kind is not big enough. The test pins six as refused and eight as taken, and leaves
  // seven open.
  const std::vector<int> small = Cards("9d 9c 9h 9s 9d 9c Kd");
  EXPECT_EQ(ZelkFindBigBomb(small.data(), static_cast<int>(small.size()), out, kZelkHandIds, t, &r, kZelkThrowMask,
                            0, -1),
            0);
}

TEST(ZelkHandLogic, AutoPassOnlyWhenHopeless) {
  struct Case {
    // The decision sees only how many cards are held, never which, so it may pass only when no
    // hand of that size could answer.
    int handCount;
    const char* table;
    bool pass;
  };
  // Two cards may still hold a higher pair than two small jokers, but nothing against a single big
  // joker. Being short of cards is not decisive by itself: three cards against four 7s do not
  // pass.
  const Case cases[] = {
      {2, "7c 7d 7h", true},  // fewer cards than the play
      {2, "7c 7d", false},
      {2, "bj", true},
      {1, "bj bj", true},
      {2, "sj sj", false},
      {3, "7c 7d 7h 7s", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZelkShouldAutoPass(c.handCount, Play(c.table)), c.pass) << c.handCount << " vs " << c.table;
}

TEST(ZelkHandLogic, SortOrders) {
  // Hand in sprite order; group 1 on the 4.
  const std::vector<int> ids = Cards("3d 5h Ks 2c sj Th 4c Kh 5d");
  std::vector<ZelkHandCard> cards;
  for (std::size_t i = 0; i < ids.size(); ++i)
    cards.push_back({ids[i], ids[i] == Cards("4c")[0] ? 1 : 0, static_cast<int>(i)});
  auto names = [&](int sortType) {
    static const char* const kNames[] = {"3d", "5h", "Ks", "2c", "sj", "Th", "4c", "Kh", "5d"};
    std::string s;
    // The sort returns positions in the hand, not card ids, so the name list must stay in the same
    // order as the cards above.
    for (int i : ZelkSortHandOrder(cards, sortType)) s += std::string(kNames[i]) + " ";
    return s;
  };
  // Arranged group first, then big to small, spades before hearts.
  EXPECT_EQ(names(1), "4c sj 2c Ks Kh Th 5h 5d 3d ");
  // The exact reverse of order 1, so the arranged group moves to the end and hearts come before
  // spades.
  EXPECT_EQ(names(4), "3d 5d 5h Th Kh Ks 2c sj 4c ");
  // By group, then suit (jokers' suit 5 first), then big to small.
  EXPECT_EQ(names(3), "4c sj Ks Kh Th 5h 2c 5d 3d ");
  // The hearts 510K set first, then by how many of a value lie outside it.
  EXPECT_EQ(names(6), "4c Kh Th 5h sj 2c Ks 5d 3d ");
  // Order 2 leaves the hand as it came; even the grouped 4 keeps its place.
  EXPECT_EQ(names(2), "3d 5h Ks 2c sj Th 4c Kh 5d ");
}

TEST(ZelkHandLogic, FiveTenKingSetsOfAHand) {
  struct Case {
    const char* hand;
    const char* members;
  };
  // Each set uses up one 5, one 10 and one K, so the scarcest of the three limits the count. A
  // one-suit set is taken before a mixed one: with a single K, the hearts are chosen and 5d and Tc
  // stay out. In the last case the hearts go first, 5s Ts Kc make a second set, and 5d is left
  // over.
  const Case cases[] = {
      {"5h Th Kh 5d Tc 3s", "5h Th Kh"},
      {"5h Th Kd 3s", "5h Th Kd"},
      {"5h 5h Th Th Kh Kh", "5h 5h Th Th Kh Kh"},
      {"5h Th 5c Tc", ""},
      {"5h Th Kh 5s Ts Kc 5d", "5h Th Kh 5s Ts Kc"},
  };
  for (const Case& c : cases) {
    const std::vector<int> ids = Cards(c.hand);
    const Zelk510KSets sets = ZelkCollect510KSets(ids.data(), static_cast<int>(ids.size()));
    std::vector<int> picked;
    // Members are positions in the ids passed in, so they are mapped back to cards before
    // comparing.
    for (int m : sets.members) picked.push_back(ids[static_cast<std::size_t>(m)]);
    EXPECT_EQ(Faces(picked), Faces(Cards(c.members))) << c.hand;
  }
}

TEST(ZelkHandLogic, ArrangingRenumbersGroupsInOrder) {
  // 0 means ungrouped and is kept. The numbers in use close up without gaps: 3 becomes 1 and 7
  // becomes 2.
  std::vector<int> groups = {0, 3, 0, 7, 3, 0};
  ZelkArrangeGroups(groups, {false, false, false, false, false, false});
  EXPECT_EQ(groups, (std::vector<int>{0, 1, 0, 2, 1, 0}));
  // The marked cards, first and last, form a new group under the next free number, 3 after groups
  // 1 and 2.
  ZelkArrangeGroups(groups, {true, false, false, false, false, true});
  EXPECT_EQ(groups, (std::vector<int>{3, 1, 0, 2, 1, 3}));
  // Group numbers stop at 9: with nine groups in use, the marked card joins the ninth instead of
  // opening a tenth.
  std::vector<int> full = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  ZelkArrangeGroups(full, {false, false, false, false, false, false, false, false, false, true});
  EXPECT_EQ(full.back(), 9);
}

TEST(ZelkHandLogic, SmallDecisionTables) {
  struct Wait {
    std::uint32_t now, stoppedAt;
    int expected;
  };
  // The result depends on the unsigned difference of the two times: 2000 elapsed gives 4, 3500
  // gives 2 and 5000 gives -1. The last case crosses the wrap of the 32-bit clock: 100 -
  // 0xFFFFFF00 is 356, still early enough for 0.
  const Wait waits[] = {{100000, 0, -1}, {100000, 99700, 0}, {100000, 98000, 4}, {100000, 96500, 2},
                        {100000, 95000, -1}, {100, 0xFFFFFF00u, 0}};
  for (const Wait& w : waits) EXPECT_EQ(ZelkAutoPlayWait(w.now, w.stoppedAt), w.expected) << w.now - w.stoppedAt;

  struct Sound {
    std::int32_t type;
    int count;
    const char* name;
  };
  // Bombs pick their sound by card count, and one of three cards has none. The mixed 5-10-K and
  // the joker plays are chosen by type, so three cards there do have a sound.
  const Sound sounds[] = {{kPlayBomb, 3, nullptr},       {kPlayBomb, 4, "Snd_Bomb4"},    {kPlayBomb, 6, "Snd_Bomb6"},
                          {kPlayBomb, 8, "Snd_Bomb78"},  {kPlayMixed510K, 3, "Snd_Bomb4"}, {kPlayThreeJokers, 3, "Snd_Bomb5"},
                          {kPlayFourJokers, 4, "Snd_4King"}, {kPlayPair, 2, "Snd_Throw"}};
  for (const Sound& s : sounds) {
    // A null name is turned into "-" before comparing, since a std::string cannot be built from a
    // null pointer.
    const char* name = ZelkThrowSoundName(s.type, s.count);
    EXPECT_EQ(std::string(name ? name : "-"), std::string(s.name ? s.name : "-")) << s.type << "/" << s.count;
  }

  struct Numeral {
    int n;
    const char* text;
  };
  // A leading ten drops its one (10 is 十), but after a hundred it is spoken (110 is 一百一十). An
  // empty tens place between digits needs 零, as in 105, while trailing zeros are silent. A
  // negative number gives "N".
  const Numeral numerals[] = {{0, "零"},     {7, "七"},        {10, "十"},       {15, "十五"},  {20, "二十"},
                              {25, "二十五"}, {100, "一百"},     {105, "一百零五"}, {110, "一百一十"}, {-1, "N"}};
  for (const Numeral& m : numerals) EXPECT_EQ(FormatChineseNumber(m.n), m.text) << m.n;
}

}  // namespace
