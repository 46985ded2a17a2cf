// Shared set-up of the table tests: a four-chair table on a manual clock and a seeded generator.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "rules/TableBase.h"

// A table whose protected state a test may prepare directly.
class TestTable : public CTableBase {
 public:
  TestTable(int chairs = 4, std::uint32_t options = 0, int roomValueA = 0, int roomValueB = 1)
      : CTableBase(7, roomValueA, roomValueB, chairs, options, 0) {}

  using CTableBase::Now;
  void SetLimits(const GameLimits& limits) { limits_ = limits; }
  void DepositGame(int unit) {
    allHave4_ = true;
    depositUnit_ = unit;
  }
  void SetCurrentRaw(int chair) { currentChair_ = chair; }
  std::int32_t FlagWord(int i) const { return flags_[static_cast<std::size_t>(i)]; }
};

inline TablePlayer* NewPlayer(int userId, int chair, int score = 100, int deposit = 1000) {
  auto* p = new TablePlayer;
  p->userId = userId;
  p->chair = chair;
  p->score = score;
  p->deposit = deposit;
  return p;
}

template <class Table = TestTable>
struct TableFixture {
  plat::ManualClock clock{100000};
  plat::SeededRandom random{12345};
  Table table;

  template <class... Args>
  explicit TableFixture(Args&&... args) : table(std::forward<Args>(args)...) {
    table.SetSources(&clock, &random);
  }

  // Seats users 1..chairs at chairs 0..chairs-1.
  void SeatAll(int score = 100, int deposit = 1000) {
    for (int c = 0; c < table.ChairCount(); ++c) ASSERT_GT(table.AddPlayer(NewPlayer(c + 1, c, score, deposit)), 0);
  }
};

// Limits that let every start pass.
inline StartArgs OpenArgs() {
  StartArgs a;
  a.stakeBase = 1;
  a.minDeposit = 0;
  a.minScore = -1000000;
  a.maxScore = 1000000;
  a.gamesPerPlayer = 1000;
  a.gamesOfTable = 1000;
  a.scoreUnit = 1;
  return a;
}
