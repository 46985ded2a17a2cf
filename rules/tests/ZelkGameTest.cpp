#include <gtest/gtest.h>

#include "rules/tests/ZelkTestHost.h"

namespace {

TEST(ZelkGame, NextPlayingSeatAlternatesTheTeams) {
  struct Case {
    int partner, banker;
    int order[4];
  } cases[] = {
      {-1, 0, {0, 3, 2, 1}},
      {2, 0, {0, 3, 2, 1}},
      {3, 0, {0, 2, 3, 1}},
      {1, 0, {0, 3, 1, 2}},
      {0, 1, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    int chair = c.banker;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(chair, c.order[i]) << c.partner << " " << c.banker << " step " << i;
      chair = ZelkGame::NextPlayingSeat(chair, c.partner, c.banker, 4);
    }
    EXPECT_EQ(chair, c.banker);
  }
}

TEST(ZelkGame, BombRewardPoints) {
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 1), 0);   // four '3'
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 8), 1);   // four '10'
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 0), 2);   // four '2'
  EXPECT_EQ(ZelkGame::BombRewardPoints(5, 7), 2);   // five '9'
  EXPECT_EQ(ZelkGame::BombRewardPoints(6, 12), 6);  // six 'A'
  EXPECT_EQ(ZelkGame::BombRewardPoints(7, 1), 10);
  EXPECT_EQ(ZelkGame::BombRewardPoints(8, 1), 15);
  EXPECT_EQ(ZelkGame::BombRewardPoints(3, 1), 0);
  EXPECT_EQ(ZelkGame::BombRewardPoints(3, -1), 3);
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, -2), 8);
}

}  // namespace
