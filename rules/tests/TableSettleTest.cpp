// Units, levels and settlement: worked figures, each fee mode, and the silver property - the
// changes and fees of a game always sum to zero and no deposit goes below zero.
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "rules/tests/TableFixture.h"

namespace rw = result_words;

namespace {

using Ints = std::array<std::int32_t, 8>;

// A table whose game result is given by the test: the changes the game's rules would compute.
class SettleTable : public TestTable {
 public:
  using TestTable::TestTable;
  // Indexed by chair and set by the test before it asks for a result; an entry left at zero means
  // that the chair neither wins nor loses.
  Ints scoreChanges{}, depositChanges{};
  bool robots = false;
  // Copies the prepared figures into the output arrays, then lets the base method finish and
  // passes on its return value. All eight entries are written whatever the chair count, so both
  // buffers must hold eight.
  int ComputeScoreDeltas(std::int32_t* record, int a, std::int32_t* sc, std::int32_t* dc) override {
    for (int c = 0; c < 8; ++c) {
      sc[c] = scoreChanges[c];
      dc[c] = depositChanges[c];
    }
    return TestTable::ComputeScoreDeltas(record, a, sc, dc);
  }
  // Stays false unless a test sets the flag; the robot test turns it on to have robot losses cut.
  bool HasRobotAdjust() const override { return robots; }
};

// Holds one result record as a flat, zero-filled vector of words. Per-chair values lie side by
// side in blocks, so at(rw::kFees, 2) reads the third word of the fee block.
struct Settled {
  std::vector<std::int32_t> record = std::vector<std::int32_t>(rw::kBaseWords);
  std::int32_t at(int word, int chair) const { return record[static_cast<std::size_t>(word + chair)]; }
};

// Runs one deposit settlement: it gives the seated players their deposits, sets the limits,
// switches the table to a deposit game and builds the record. Players must be seated first. The
// record holds changes with the fee already taken off; the players' deposits move later, when the
// caller applies the record.
Settled Settle(SettleTable& t, const Ints& deposits, const Ints& changes, int mode, int unit = 1) {
  for (int c = 0; c < t.ChairCount(); ++c)
    if (t.PlayerAt(c)) t.PlayerAt(c)->deposit = deposits[c];
  GameLimits limits;
  // All fee settings are filled in at once and the mode picks those that count: the fixed fee
  // shows in modes 1 and 7, the rate and threshold in modes 8 and 9.
  limits.settleMode = mode;
  limits.feeUnit = 1;
  limits.fixedFee = 50;
  limits.feeRate = 300;  // 3 %
  limits.feeThreshold = 100;
  t.SetLimits(limits);
  // This has to come before the result is built, because the record's deposit changes stay 0 for a
  // table that is not a deposit game.
  t.DepositGame(unit);
  t.depositChanges = changes;
  Settled s;
  t.BuildGameResult(s.record.data(), 0, 0);
  return s;
}

// The factor is a power of two taken from the smallest value in hundreds: 400 gives 4, 799 still
// gives 4, and 800 gives 8. An argument a of 10 doubles it, 4 * (10 / 10 + 1) = 8.
TEST(TableUnits, StakeFactorTable) {
  struct Case {
    Ints values;
    int a, n, factor;
  } cases[] = {
      {{250, 900, 1200, 80}, 0, 4, 1},    // the smallest is raised to 100
      {{400, 900, 1200, 500}, 0, 4, 4},
      {{400, 900, 1200, 500}, 10, 4, 8},  // (a / 10 + 1)
      {{799, 900, 1200, 5000}, 0, 4, 4},
      {{800, 900, 1200, 5000}, 0, 4, 8},
      {{0, 5000, 5000, 5000}, 0, 4, 1},   // an empty chair counts 0
  };
  // n limits the search to the first four values; the zeros that fill the rest of the array would
  // otherwise become the smallest value.
  for (const auto& c : cases) EXPECT_EQ(CTableBase::StakeFactor(c.values.data(), c.a, c.n), c.factor);
}

TEST(TableUnits, LevelIndexTable) {
  // Lower bounds are inclusive: 99 is level 3 and 100 is level 4. Scores of zero or below give
  // level 0, and a larger unit lowers the level, from 3 to 2 for a score of 95. The last case
  // guards the range: the bound 86640 times a unit of 100000 is 8664000000, which does not fit in
  // 32 bits.
  struct Case {
    int score, unit, level;
  } cases[] = {{95, 1, 3}, {0, 1, 0}, {-5, 1, 0}, {100, 1, 4}, {99, 1, 3},
               {86640, 1, 19}, {86639, 1, 18}, {95, 2, 2}, {2000000000, 100000, 14}};
  for (const auto& c : cases) EXPECT_EQ(CTableBase::LevelIndex(c.score, c.unit), c.level) << c.score;
  EXPECT_EQ(CTableBase::LevelValue(3), 4);
  EXPECT_EQ(CTableBase::LevelValue(19), 190);
}

TEST(TableUnits, StakeCapByMode) {
  TableFixture<SettleTable> f;
  f.SeatAll(100, 1600);  // factor 16
  GameLimits limits;
  limits.stakeCap = 20;
  f.table.SetLimits(limits);
  // The base 2 times the factor 16 gives 32, which the cap cuts to 20; with the cap at 40 below,
  // the 32 stands.
  EXPECT_EQ(f.table.ComputeStakeUnit(2), 20);  // mode 0: capped
  limits.stakeCap = 40;
  f.table.SetLimits(limits);
  EXPECT_EQ(f.table.ComputeStakeUnit(2), 32);
  // In mode 8 the result no longer follows base times factor: with deposits of 1600 and a cap of
  // 1500 the answer is the cap itself, not 32.
  limits.settleMode = 8;
  limits.stakeCap = 1500;
  f.table.SetLimits(limits);
  EXPECT_EQ(f.table.ComputeStakeUnit(2), 1500);  // the smallest deposit reaches the cap
}

TEST(TableSettle, ProportionalLossCapGivesBackTheExcess) {
  TableFixture<SettleTable> f(4, kOptProportionalLoss);
  f.SeatAll();
  Ints deposits{200, 1000, 1000, 1000}, changes{-500, 250, 250, 0};
  // Chair 0 owes 500 but holds 200, so two fifths of the loss can be paid and each win shrinks by
  // the same ratio: 250 becomes 100, and in the uneven case 100 and 200 become 40 and 80.
  f.table.SettleLosses(deposits.data(), changes.data());
  EXPECT_EQ(changes, (Ints{-200, 100, 100, 0}));
  Ints uneven{-500, 100, 200, 200};
  f.table.SettleLosses(deposits.data(), uneven.data());
  EXPECT_EQ(uneven, (Ints{-200, 40, 80, 80}));
}

TEST(TableSettle, EachLoserIsCappedAtItsOwnDeposit) {
  TableFixture<SettleTable> f;
  f.SeatAll();
  // Without the option the table's smallest deposit (500) caps every loss, and a loser holding
  // nothing pays nothing.
  Ints deposits{0, 500, 800, 1000}, changes{-300, -700, 500, 500};
  // Chair 0 pays nothing, and the zero deposit does not count as the smallest, or no loss could be
  // paid at all. Chair 1 is cut from 700 to 500, so the two winners share 500 instead of 1000, 250
  // each.
  f.table.SettleLosses(deposits.data(), changes.data());
  EXPECT_EQ(changes, (Ints{0, -500, 250, 250}));
}

TEST(TableSettle, RoundingNeverTakesSilverOut) {
  TableFixture<SettleTable> f(4, kOptProportionalLoss);
  f.SeatAll();
  Ints deposits{1, 1000, 1000, 1000}, changes{-3, 1, 1, 1};
  // One unit has to be shared among three equal winners, so exact thirds are impossible. The test
  // does not fix who gets the unit, just that the sum stays zero and the loser pays no more than
  // its deposit.
  f.table.SettleLosses(deposits.data(), changes.data());
  EXPECT_EQ(std::accumulate(changes.begin(), changes.begin() + 4, 0), 0);
  EXPECT_EQ(changes[0], -1);
}

// The rate grows with the win: 20000 pays 200 (1 %), 30000 pays 600 (2 %) and 200000 pays 10000 (5
// %). Fractions are dropped, so 250 pays 2. A win of 100 and a loss are both free, and a fee unit
// of 10 turns the 2 into 10.
TEST(TableSettle, WinFeeOfModeSix) {
  struct Case {
    int win, unit, fee;
  } cases[] = {{250, 1, 2},        {100, 1, 0},      {101, 1, 1},         {20000, 1, 200},
               {30000, 1, 600},    {200000, 1, 10000}, {250, 10, 10},     {-300, 1, 0}};
  for (const auto& c : cases) {
    TableFixture<SettleTable> f;
    f.SeatAll();
    GameLimits limits;
    limits.settleMode = 6;
    limits.feeUnit = c.unit;
    f.table.SetLimits(limits);
    // The deposits are far above each expected fee, so no fee is cut short by what a chair holds.
    Ints deposits{1000000, 1000000, 1000000, 1000000}, changes{c.win, 0, 0, 0}, fees{};
    EXPECT_EQ(f.table.ApplyFee(deposits.data(), changes.data(), fees.data()), c.fee) << c.win;
    EXPECT_EQ(fees[0], c.fee);
    // The fee comes out of the winner's own change: a win of 250 leaves 248.
    EXPECT_EQ(changes[0], c.win - c.fee);
  }
}

TEST(TableSettle, FixedFeeShortfallComesFromTheWinners) {
  TableFixture<SettleTable> f(4, kOptProportionalLoss);
  f.SeatAll();
  // Each chair owes a fixed fee of 50. Chair 0 loses its whole 20, so chair 1 pays 50 for itself
  // and 50 for chair 0 out of its win of 100. Chair 2 ends at -40 - 50 = -90, and chair 3 has the
  // same figures. The books balance: -20 + 0 - 90 - 90 = -200 against fees of 200.
  Settled s = Settle(f.table, {20, 1000, 1000, 1000}, {-20, 100, -40, -40}, 1);
  EXPECT_EQ(s.at(rw::kDepositChanges, 0), -20);   // had nothing left to pay with
  EXPECT_EQ(s.at(rw::kDepositChanges, 1), 0);     // paid its own fee and chair 0's
  EXPECT_EQ(s.at(rw::kDepositChanges, 2), -90);
  EXPECT_EQ(s.at(rw::kFees, 1), 100);
  EXPECT_EQ(s.at(rw::kFees, 0), 0);
}

// Mode 7 takes the fixed 50 or whatever less the chair holds. Mode 8 charges everyone the same
// amount from the smallest deposit, 3 % of 200 = 6. Mode 9 looks at each chair alone: 50 is under
// the threshold and free, while 3 % of 333 is 9.99 and becomes 10.
TEST(TableSettle, FeeModesSevenToNine) {
  struct Case {
    int mode;
    Ints deposits, fees;
  } cases[] = {
      {7, {30, 1000, 1000, 1000}, {30, 50, 50, 50}},
      {8, {200, 1000, 1000, 1000}, {6, 6, 6, 6}},      // 3 % of the smallest deposit
      {8, {50, 1000, 1000, 1000}, {0, 0, 0, 0}},       // the smallest is under the threshold
      {9, {50, 1000, 333, 1000}, {0, 30, 10, 30}},     // each deposit over the threshold, rounded up
  };
  for (const auto& c : cases) {
    TableFixture<SettleTable> f;
    f.SeatAll();
    // No silver changes hands in the game itself, so the recorded deposit changes must be the fees
    // with the sign turned.
    Settled s = Settle(f.table, c.deposits, {0, 0, 0, 0}, c.mode);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(s.at(rw::kFees, ch), c.fees[ch]) << c.mode << " chair " << ch;
      EXPECT_EQ(s.at(rw::kDepositChanges, ch), -c.fees[ch]);
    }
  }
}

TEST(TableSettle, ZeroSumGuardRefusesCreatedSilver) {
  TableFixture<SettleTable> f;
  f.SeatAll();
  // Changes and fees add up to 100 - 50 + 5 = 55 instead of zero. The guard then returns 0 and
  // wipes both arrays, so no part of the bad result can be applied.
  Ints changes{100, -50, 0, 0}, fees{0, 5, 0, 0};
  EXPECT_EQ(f.table.CheckZeroSum(changes.data(), fees.data(), 5), 0);
  EXPECT_EQ(changes, Ints{});
  EXPECT_EQ(fees, Ints{});
  Ints fair{50, -50, 0, 0};
  // fees was wiped by the first call and now serves as a set of zero fees. A balanced result
  // passes with 1 and is left as it was.
  EXPECT_EQ(f.table.CheckZeroSum(fair.data(), fees.data(), 0), 1);
  EXPECT_EQ(fair[0], 50);
}

// Random deposits and zero-sum results through every mode, both loss rules and an excused
// chair: silver is moved, never made or lost, and every deposit stays at zero or above.
TEST(TableSettle, SilverIsNeverCreatedOrLost) {
  // The constant seed lets a failing iteration be repeated.
  plat::SeededRandom gen(99);
  for (int iteration = 0; iteration < 600; ++iteration) {
    // The mode changes with each iteration and the loss rule after each round of six, so twelve
    // iterations cover all pairs. The excused chair follows a cycle of five, which shares no
    // factor with twelve; 60 iterations therefore meet each combination, and 600 meet it ten
    // times.
    const int mode = std::array<int, 6>{0, 1, 6, 7, 8, 9}[iteration % 6];
    const std::uint32_t options = (iteration / 6) % 2 ? kOptProportionalLoss : 0;
    TableFixture<SettleTable> f(4, options);
    f.SeatAll();
    Ints deposits{}, changes{};
    int sum = 0;
    for (int c = 0; c < 4; ++c) {
      // About one chair in four is forced to an empty deposit, because a loser with nothing to pay
      // is the hardest case for the loss caps and the fee shortfall.
      deposits[c] = static_cast<int>(gen.Below(4)) == 0 ? 0 : static_cast<int>(gen.Below(300000));
      if (c < 3) {
        changes[c] = static_cast<int>(gen.Below(400001)) - 200000;
        sum += changes[c];
      }
    }
    // The last chair takes the opposite of the other three, so the input always sums to zero. Its
    // change can reach 600000 either way, twice what a deposit can be, which makes the caps work.
    changes[3] = -sum;
    const bool excuse = iteration % 5 == 0;
    // The mark has to be set before Settle builds the record, since it decides whether the chair
    // takes part.
    if (excuse) f.table.PlayerAt(1)->excused = 1;
    Settled s = Settle(f.table, deposits, changes, mode);
    std::int64_t total = 0;
    for (int c = 0; c < 4; ++c) {
      // Recorded changes already have the fees taken off, so the fees are added back to get a
      // total of zero.
      total += s.at(rw::kDepositChanges, c) + s.at(rw::kFees, c);
      EXPECT_GE(static_cast<std::int64_t>(deposits[c]) + s.at(rw::kDepositChanges, c), 0)
          << "iteration " << iteration << " chair " << c;
      EXPECT_GE(s.at(rw::kFees, c), 0);
    }
    if (excuse) {
      EXPECT_EQ(s.at(rw::kDepositChanges, 1), 0);
      EXPECT_EQ(s.at(rw::kFees, 1), 0);
      EXPECT_LE(total, 0) << "iteration " << iteration;  // an excused chair's share is not paid out
    } else {
      EXPECT_EQ(total, 0) << "iteration " << iteration << " mode " << mode;
    }
    // The players then hold exactly what the record says.
    f.table.ApplyResultToPlayers(s.record.data());
    for (int c = 0; c < 4; ++c) {
      if (!(excuse && c == 1)) {
        EXPECT_EQ(f.table.PlayerAt(c)->deposit, deposits[c] + s.at(rw::kDepositChanges, c));
      }
    }
  }
}

TEST(TableResult, BaseRecordFields) {
  TableFixture<SettleTable> f;
  f.SeatAll(100, 1000);
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, OpenArgs()), kStartOk);
  // Excusing chair 3 drops its -10 from the record and sets bit 3 of the looker mask.
  f.table.PlayerAt(3)->excused = 1;
  f.table.scoreChanges = {30, -10, -10, -10};
  f.table.SetResultKind(nullptr, 1);
  // The filler 77 exposes words the builder leaves untouched; a check for 0 or -1 passes only if
  // the word was really written.
  std::vector<std::int32_t> record(rw::kBaseWords, 77);
  ASSERT_EQ(f.table.BuildGameResult(record.data(), 0, 0), 1);
  EXPECT_EQ(record[rw::kKind], 8);
  EXPECT_EQ(record[rw::kChairs], 4);
  EXPECT_EQ(record[rw::kGameNumber], 1);
  EXPECT_EQ(record[rw::kBanker], f.table.Banker());
  EXPECT_EQ(record[rw::kTeams + 2], 2);
  // Chair 5 does not exist on this table of four, so its team word is -1 rather than a chair
  // number.
  EXPECT_EQ(record[rw::kTeams + 5], -1);
  EXPECT_EQ(record[rw::kScoresBefore + 1], 100);
  EXPECT_EQ(record[rw::kScoreChanges + 3], 0);  // excused: out of the game
  EXPECT_EQ(record[rw::kLevels + 0], CTableBase::LevelIndex(130, 1));
  EXPECT_EQ(record[rw::kLookerMask], 1 << 3);
  EXPECT_EQ(record[rw::kDepositChanges], 0);  // not a deposit game
  EXPECT_EQ(record[106], 0);
  // Applying adds the recorded change, 100 + 30 = 130, and brings the level into line with the new
  // score; the excused chair keeps its 100.
  f.table.ApplyResultToPlayers(record.data());
  EXPECT_EQ(f.table.PlayerAt(0)->score, 130);
  EXPECT_EQ(f.table.PlayerAt(3)->score, 100);
  EXPECT_EQ(f.table.PlayerAt(0)->level, CTableBase::LevelIndex(130, 1));
}

TEST(TableResult, LongLevelNamesStayInTheirCells) {
  TableFixture<SettleTable> f;
  f.SeatAll();
  LevelNameMap names;
  LevelNameEntry e;
  // Sixteen characters of two bytes fill the name field to its last byte, so the code reading it
  // must stop at the field size and not look for a terminator.
  const char* longName = "一二三四五六七八九十一二三四五六";  // 32 bytes, no terminator in the field
  std::memcpy(e.name, longName, 32);
  names[0] = e;
  std::vector<std::int32_t> record(rw::kBaseWords, 0);
  // This word lies outside the level names and must keep its value; a change would mean that a
  // name ran past its cells.
  record[rw::kStakeUnitAtEnd] = 0x11223344;
  f.table.FillResultNames(record.data(), 0, &names);
  const char* cell = reinterpret_cast<const char*>(record.data() + rw::kLevelNames);
  // Cells are 16 bytes apart. Fourteen bytes and a terminator fit, while a fifteenth byte would be
  // the first half of the eighth character.
  EXPECT_EQ(std::string(cell), std::string(longName, 14));  // 7 characters; no half character
  EXPECT_EQ(std::string(cell + 16), std::string(longName, 14));
  EXPECT_EQ(record[rw::kStakeUnitAtEnd], 0x11223344);
  f.table.SetPlayerWordB(2, 1);  // the owner asked for no names
  std::vector<std::int32_t> bare(rw::kBaseWords, 0);
  f.table.FillResultNames(bare.data(), 0, &names);
  EXPECT_EQ(bare[rw::kLevelNames], 0);
}

TEST(TableResult, RowsAndHeader) {
  TableFixture<SettleTable> f;
  f.SeatAll(100, 1000);
  int out = -1;
  ASSERT_EQ(f.table.StartGame(&out, OpenArgs()), kStartOk);
  f.table.scoreChanges = {0, 20, -20, 0};
  std::vector<std::int32_t> record(rw::kBaseWords, 0);
  f.table.BuildGameResult(record.data(), 0, 0);
  f.clock.Advance(125000);
  // Rows are sized for eight chairs and filled with -1, so a checked 0 or 1 must have been written
  // by the call.
  std::vector<std::int32_t> head(5, 0), rows(8 * row_words::kWords, -1);
  EXPECT_EQ(f.table.FillResultHeader(record.data(), 0, 42, head.data(), rows.data()), 4);
  EXPECT_EQ(head[0], 4);
  EXPECT_EQ(head[1], 7);
  EXPECT_EQ(head[2], 42);
  EXPECT_EQ(head[4], 1);  // not every player word has the deposit bit
  // Rows lie end to end, one per chair. SeatAll gives chair c the user id c + 1, so the row of
  // chair 1 carries user 2.
  const std::int32_t* row1 = rows.data() + row_words::kWords;
  EXPECT_EQ(row1[row_words::kUserId], 2);
  EXPECT_EQ(row1[row_words::kValue], 42);
  EXPECT_EQ(row1[row_words::kWin], 1);
  EXPECT_EQ(row1[row_words::kScoreChange], 20);
  EXPECT_EQ(rows[2 * row_words::kWords + row_words::kLoss], 1);
  EXPECT_EQ(rows[row_words::kDraw], 1);
  EXPECT_EQ(row1[row_words::kSeconds], 0);  // past the 60 s elapsed cap
  f.table.AddTotals(rows.data());
  EXPECT_EQ(f.table.PlayerAt(1)->total, 0);
}

TEST(TableResult, SplitAndChairScores) {
  TableFixture<SettleTable> f;
  f.table.InitTeams();
  for (int c = 0; c < 4; ++c) f.table.SetTeam(c, c % 2);
  EXPECT_EQ(f.table.SplitAmount(0, 0, 101), 0);
  // Chair 0 pays 101 and its opponents 1 and 3 share it. Turns run downwards, so chair 3 comes
  // first and gets 51, while chair 1 gets 50.
  EXPECT_EQ(f.table.SplitAmount(3, 0, 101), 51);  // the payer's next opponent takes the remainder
  EXPECT_EQ(f.table.SplitAmount(1, 0, 101), 50);
  for (int c = 0; c < 4; ++c) f.table.SetTeam(c, 0);
  EXPECT_EQ(f.table.SplitAmount(1, 0, 101), 0);  // nobody outside the payer's team
  // The same chair given twice yields the negated amount. Two chairs of different teams yield 1
  // and two of the same team yield 0, whatever the amount of 7.
  EXPECT_EQ(f.table.CalcChairScore(2, 2, 7), -7);
  f.table.SetTeam(1, 1);
  EXPECT_EQ(f.table.CalcChairScore(0, 1, 7), 1);
  EXPECT_EQ(f.table.CalcChairScore(0, 2, 7), 0);
}

TEST(TableSettle, SinglePlayerSettlement) {
  class LeavingTable : public SettleTable {
   public:
    // Gives the same figures for any chair. The loss of 5000 is far more than the deposit of 700,
    // which forces the clamp, and -40 takes the score from 100 to 60.
    void GetSingleSettlement(int, int* word, int* sc, int* dc) override {
      *word = 3;
      *sc = -40;
      *dc = -5000;
    }
  };
  TableFixture<LeavingTable> f;
  f.SeatAll(100, 700);
  GameLimits limits;
  limits.settleMode = 1;
  limits.fixedFee = 50;
  f.table.SetLimits(limits);
  f.table.DepositGame(1);
  std::vector<std::int32_t> record(single_words::kWords, -1);
  ASSERT_EQ(f.table.SettlePlayer(record.data(), 2, true), 1);
  EXPECT_EQ(record[single_words::kUserId], 3);
  EXPECT_EQ(record[single_words::kWord], 3);
  EXPECT_EQ(record[single_words::kDepositChange], -700);  // clamped to the deposit, nothing left for a fee
  EXPECT_EQ(record[single_words::kFee], 0);
  EXPECT_EQ(f.table.PlayerAt(2)->deposit, 700);  // compute only
  // The first call left the player untouched, so this one settles against the full 700 again and
  // now applies the result.
  ASSERT_EQ(f.table.SettlePlayer(record.data(), 2, false), 1);
  EXPECT_EQ(f.table.PlayerAt(2)->deposit, 0);
  EXPECT_EQ(f.table.PlayerAt(2)->score, 60);
  EXPECT_EQ(f.table.SettlePlayer(record.data(), 9, false), 0);
}

TEST(TableRobots, RobotLossesAreCutWithTheGivenShape) {
  TableFixture<SettleTable> f;
  f.SeatAll();
  // This flag makes chair 1 the robot; the other losers stay unmarked and must keep their full
  // loss.
  f.table.PlayerAt(1)->flags = 1;
  f.table.robots = true;
  int seen[4] = {};  // unchanged, 10 %, 50 %, 100 % cut
  // The cut is drawn at random, so the loop checks the four permitted results and afterwards that
  // each came up, with the 10 % cut more frequent than the 50 % cut.
  for (int i = 0; i < 400; ++i) {
    const int r = f.table.RobotScore(-100);
    ASSERT_TRUE(r == -100 || r == -90 || r == -50 || r == 0) << r;
    seen[r == -100 ? 0 : r == -90 ? 1 : r == -50 ? 2 : 3] += 1;
  }
  for (int k = 0; k < 4; ++k) EXPECT_GT(seen[k], 0) << k;
  EXPECT_GT(seen[1], seen[2]);
  EXPECT_EQ(f.table.RobotScore(25), 25);
  // Cutting a loss of 1 may round it to zero but must never turn it into a win.
  EXPECT_EQ(f.table.RobotScore(-1) <= 0, true);

  // Through the result: only the robot's loss is touched, and the adjustment is reported.
  bool adjusted = false;
  // A draw may leave the loss uncut, so results are built until one is adjusted; the check after
  // the loop fails if none was.
  for (int i = 0; i < 40 && !adjusted; ++i) {
    f.table.scoreChanges = {30, -10, -10, -10};
    std::vector<std::int32_t> record(rw::kBaseWords, 0);
    f.table.BuildGameResult(record.data(), 0, 0);
    EXPECT_EQ(record[rw::kScoreChanges + 2], -10);
    // The amount by which the loss shrank: a recorded -9 instead of -10 gives 1.
    const int adj = record[rw::kScoreChanges + 1] + 10;
    EXPECT_EQ(f.table.RobotAdjustment(1), adj);
    std::int32_t ids[8], amounts[8];
    // The lists are packed from index 0 and hold user ids, not chairs, so the robot in chair 1
    // appears as user 2.
    const int n = f.table.GetRobotChanges(ids, amounts);
    if (adj > 0) {
      ASSERT_EQ(n, 1);
      EXPECT_EQ(ids[0], 2);
      EXPECT_EQ(amounts[0], adj);
      adjusted = true;
    } else {
      EXPECT_EQ(n, 0);
    }
  }
  EXPECT_TRUE(adjusted);
}

TEST(TableResult, StoredResultReplaysOntoThePlayers) {
  TableFixture<SettleTable> f;
  f.SeatAll(100, 1000);
  std::vector<std::int32_t> record(rw::kBaseWords, 0);
  f.table.scoreChanges = {5, -5, 0, 0};
  f.table.BuildGameResult(record.data(), 0, 0);
  EXPECT_EQ(f.table.ReplayStoredResult(), 0);  // nothing stored
  // The size is in bytes: 40 covers ten words, and a full record needs its word count times 4.
  f.table.StoreResult(record.data(), 40);      // too short for a result
  EXPECT_EQ(f.table.ReplayStoredResult(), 0);
  f.table.StoreResult(record.data(), static_cast<int>(record.size() * 4));
  EXPECT_EQ(f.table.ReplayStoredResult(), 1);
  EXPECT_EQ(f.table.PlayerAt(0)->score, 105);
  EXPECT_EQ(f.table.PlayerAt(1)->score, 95);
}

}  // namespace

namespace {

TEST(TableOwner, QueriesOfTheOwner) {
  TableFixture<SettleTable> f(4, kOptReserve);
  f.SeatAll(100, 300);
  GameLimits limits;
  limits.lossCap = 200;
  limits.feePercent = 10;
  limits.reserve = 50;
  f.table.SetLimits(limits);
  f.table.DepositGame(100);

  int fee = 0;
  // Five units of 100 make 500, cut to the cap of 200, and the fee is 10 % of that. A loss cap of
  // 0 means no cap, so below only the deposit of 300 limits the loss.
  EXPECT_EQ(f.table.DepositLoss(0, -5, &fee), -200);  // 500 limited by the cap
  EXPECT_EQ(fee, 20);
  limits.lossCap = 0;
  f.table.SetLimits(limits);
  EXPECT_EQ(f.table.DepositLoss(0, -5, &fee), -300);  // then by the deposit
  EXPECT_EQ(f.table.DepositLoss(0, 2, &fee), 200);

  std::vector<std::int32_t> record(rw::kBaseWords, 0);
  record[rw::kDepositChanges + 2] = 50;
  // One chair reaching the reserve of 50 is enough and the bound is inclusive; 49 falls short.
  EXPECT_TRUE(f.table.ReserveReached(record.data()));
  record[rw::kDepositChanges + 2] = 49;
  EXPECT_FALSE(f.table.ReserveReached(record.data()));

  EXPECT_EQ(f.table.AllAgreed(0), 0);
  // Chair 1 agrees through its own word, chairs 2 and 3 through entries made for chair 0. Chair 0
  // needs no entry about itself.
  f.table.SetAgreeWord(1, 1);
  f.table.SetAgreement(0, 2, 1);
  EXPECT_EQ(f.table.AllAgreed(0), 0);
  f.table.SetAgreement(0, 3, 1);
  EXPECT_EQ(f.table.AllAgreed(0), 1);

  // One count word is followed by nine words per player, 1 + 9 * 4 = 37, which is also the value
  // returned on success.
  std::vector<std::int32_t> summary(1 + 9 * 4, -1);
  EXPECT_EQ(f.table.FillPlayersSummary(summary.data(), nullptr), 0);  // not every chair word has bit 0
  for (int c = 0; c < 4; ++c) f.table.SetChairWord(c, 1);
  EXPECT_EQ(f.table.FillPlayersSummary(summary.data(), nullptr), 37);
  EXPECT_EQ(summary[0], 4);
  EXPECT_EQ(summary[1 + 9 * 2 + 1], 3);  // user id of chair 2
  EXPECT_EQ(summary[1 + 9 * 2 + 3], 300);
}

TEST(TableOwner, ProcessResultAppliesOrOnlyClears) {
  TableFixture<SettleTable> f;
  f.SeatAll(100, 1000);
  f.table.scoreChanges = {10, -10, 0, 0};
  std::vector<std::int32_t> record(rw::kBaseWords, 0);
  // With true the result is not applied: the players keep their scores and the record's changes
  // come back as 0. The same record is then reused with false, which applies the changes.
  ASSERT_EQ(f.table.ProcessResult(record.data(), 0, 0, true), 1);
  EXPECT_EQ(record[rw::kScoreChanges], 0);
  EXPECT_EQ(f.table.PlayerAt(0)->score, 100);
  ASSERT_EQ(f.table.ProcessResult(record.data(), 0, 0, false), 1);
  EXPECT_EQ(f.table.PlayerAt(0)->score, 110);
  EXPECT_EQ(f.table.PlayerAt(1)->score, 90);
  EXPECT_EQ(record[rw::kStakeUnitAtEnd], 0);  // no stake base in these limits
}

}  // namespace
