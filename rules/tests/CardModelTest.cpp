/*
 * Pins how a card id from 0 to 107 maps to value, suit, face, score and order. Each suit takes 13
 * ids, the jokers are 52 and 53, and the second deck repeats all of it 54 higher. The lookups go
 * through callbacks shared by the whole process, so the test that replaces them must put the
 * defaults back before it ends.
 */
#include <gtest/gtest.h>

#include "rules/Cards.h"

namespace {

// Expected results for one id; order is the one at level 1, where '2' rises to 20, above the 'A'
// at 13.
struct CardCase {
  int id, value, suit, face, score, order;
};

TEST(CardModel, PropertiesAcrossBothDecksAndJokers) {
  const CardCase cases[] = {
      {0, 1, 0, 1, 0, 20},     // '2' of diamonds, the level card
      {8, 9, 0, 9, 10, 9},     // '10' of diamonds
      {11, 12, 0, 12, 10, 12}, // 'K'
      {12, 13, 0, 13, 0, 13},  // 'A'
      {13, 1, 1, 1, 0, 20},    // '2' of clubs
      {16, 4, 1, 4, 5, 4},     // '5' of clubs
      {39, 1, 3, 1, 0, 20},    // '2' of spades
      {51, 13, 3, 13, 0, 13},  // 'A' of spades
      {52, 14, 5, 1, 0, 21},   // small joker
      {53, 15, 5, 2, 0, 22},   // big joker
      {54, 1, 0, 1, 0, 20},    // second deck '2' of diamonds
      {106, 14, 5, 1, 0, 21},
      {107, 15, 5, 2, 0, 22},
  };
  for (const CardCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(GetCardValue(c.id, 0), c.value);
    EXPECT_EQ(GetCardSuit(c.id, 0), c.suit);
    EXPECT_EQ(GetCardFace(c.id, 0), c.face);
    EXPECT_EQ(DefaultCardScore(c.id, 0), c.score);
    EXPECT_EQ(GetCardOrder(c.id, 1, 0), c.order);
  }
  // No value is the level at 0: '2' ranks lowest.
  EXPECT_EQ(GetCardOrder(0, 0, 0), 1);
  EXPECT_EQ(GetCardValue(-1, 0), 0);
}

TEST(CardModel, StrengthAndSuitFaceIndex) {
  EXPECT_EQ(GetCardStrength(-1), -1);
  EXPECT_EQ(GetCardStrength(108), -1);
  EXPECT_EQ(GetCardStrength(1), 0);    // '3'
  EXPECT_EQ(GetCardStrength(8), 7);    // '10'
  EXPECT_EQ(GetCardStrength(12), 11);  // 'A'
  EXPECT_EQ(GetCardStrength(0), 12);   // '2'
  // The jokers get the same strengths as ids 0 and 1, so this number cannot rank them.
  EXPECT_EQ(GetCardStrength(52), 12);
  EXPECT_EQ(GetCardStrength(53), 0);
  EXPECT_EQ(SuitFaceIndex(0), 1);
  // Each suit spans 14 places and faces start at 1, so the last spade lands on 55.
  EXPECT_EQ(SuitFaceIndex(51), 13 + 3 * 14);
  EXPECT_EQ(SuitFaceIndex(52), 57);
  EXPECT_EQ(SuitFaceIndex(107), 58);
}

TEST(CardModel, CountCardValuesStopsAtFirstNegativeId) {
  const int ids[] = {1, 14, 52, -1, 2, 3};
  int counts[kValueSlots] = {};
  // Ids 1 and 14 are both '3', value 2; the -1 hides the last two ids.
  EXPECT_EQ(CountCardValues(ids, 6, counts, 0), 3);
  EXPECT_EQ(counts[2], 2);
  EXPECT_EQ(counts[14], 1);
  EXPECT_EQ(counts[3], 0);
  int some[4] = {5, 5, 5, 5};
  EXPECT_EQ(FillMinusOne(some, 3), -1);
  EXPECT_EQ(some[2], -1);
  EXPECT_EQ(some[3], 5);
  FillMinusOne(some, 0);
}

int Everything14(int, int) { return 14; }

TEST(CardModel, LastInstalledCallbacksDecideForAllAndNullMeansDefault) {
  InstallCardCallbacks(&Everything14, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetCardValue(1, 0), 14);
  // The default order builds on the installed value callback: a '3' read as 14 ranks as a small
  // joker, 21.
  EXPECT_EQ(GetCardOrder(1, 1, 0), 21);
  InstallCardCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetCardValue(1, 0), 2);
  EXPECT_EQ(InstalledCardScore(), &DefaultCardScore);
  EXPECT_EQ(InstalledCardOrder(), &DefaultCardOrder);
}

}  // namespace
