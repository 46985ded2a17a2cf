// CTableBase, second half: the start checks, stake and score units, level tables, the base game
// result with its silver settlement (loss caps, fees, the zero-sum guard), single settlements,
// result rows, robot score adjustment and the sample entries for robot players.
//
// Silver rule kept throughout: settlement never pays a winner more than the losers give up, no
// deposit goes below zero, and a chair that is empty or sits the game out is on neither side.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/core/Gbk.h"
#include "rules/PlayerEntry.h"
#include "rules/Services.h"
#include "rules/TableBase.h"

namespace rw = result_words;

namespace {

// Each step is multiplied by the room's level unit to give the lowest score of that level.
// LevelIndex scans from the top down, so the steps must stay in ascending order and match
// kLevelValues index for index.
constexpr int kLevelSteps[20] = {0,    10,   30,   60,    100,   200,   400,   640,   920,   1240,
                                 2140, 4640, 7390, 10390, 13640, 20640, 35640, 51640, 68640, 86640};
constexpr int kLevelValues[20] = {1, 2, 3, 4, 5, 10, 12, 14, 16, 18, 50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

// Saturates instead of wrapping. Sums here are made in 64 bits and pass through this on their way
// back to an int32 record word, so an overflow ends at the limit and never changes sign.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Rounds up for a positive divisor: 20001 / 20000 gives 2. For a negative dividend plain division
// already truncates towards zero, which is the ceiling.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : a / b; }

// Fee of a positive win in mode 6.
std::int64_t WinFee(std::int64_t win, std::int64_t feeUnit) {
  // Counted per whole hundred: a win of 250 with a fee unit of 3 pays 3 x 2 = 6. A win of 25000
  // with unit 1 pays 250 x 2 = 500. The final cap of 5 per hundred keeps the fee within 5% of the
  // win, so a fee cannot turn a win into a loss.
  if (win <= 100 || feeUnit <= 0) return 0;
  std::int64_t fee = feeUnit * (win / 100);
  if (win > 10000) fee *= win > 100000 ? 5 : CeilDiv(win, 20000);  // ceil(win x 0.00005)
  return std::min(fee, 5 * (win / 100));
}

// A field filled to its last byte has no terminator, so the length is bounded by the field size.
std::string_view FieldText(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

// The names are bytes laid over the word array: chair 2 starts at byte 288 + 2 x 16 = 320 of the
// record.
char* LevelNameCell(std::int32_t* record, int chair) {
  return reinterpret_cast<char*>(record + rw::kLevelNames) + kLevelNameSize * chair;
}

// A result row's time and its win, loss and draw marks, whichever record the row is made from.
void PutRowOutcome(std::int32_t* row, int minutes, int seconds, int scoreChange) {
  namespace rwd = row_words;
  row[rwd::kMinutes] = minutes;
  row[rwd::kSeconds] = seconds;
  row[rwd::kOne] = 1;
  // Exactly one of the three marks is 1. They follow the score change alone; the deposit change
  // may have another sign after caps and fees.
  row[rwd::kWin] = scoreChange > 0;
  row[rwd::kLoss] = scoreChange < 0;
  row[rwd::kDraw] = scoreChange == 0;
  row[rwd::kScoreChange] = scoreChange;
}

}  // namespace

// ---- support functions ----

int CTableBase::LevelIndex(int score, int unit) {
  // With unit 10, a score of 650 reaches 60 x 10 but not 100 x 10, so the result is 3. A zero or
  // negative score is level 0. A unit of 0 puts every positive score at level 19, because all
  // thresholds collapse to 0.
  if (score <= 0) return 0;
  for (int i = 19; i >= 0; --i)
    if (static_cast<std::int64_t>(score) >= static_cast<std::int64_t>(unit) * kLevelSteps[i]) return i;
  return 0;
}

int CTableBase::LevelValue(int index) { return kLevelValues[std::clamp(index, 0, 19)]; }

// Takes the largest power of two that fits in the smallest value divided by 100, times (a / 10 +
// 1). A smallest value of 900 gives 9, so power 8; with a = 25 the factor is 8 x 3 = 24. Values
// below 100 count as 100, so one poor or empty chair holds the power at 1.
int CTableBase::StakeFactor(const std::int32_t* values, int a, int n) {
  std::int64_t m = std::numeric_limits<std::int64_t>::max();
  for (int i = 0; i < n; ++i) m = std::min<std::int64_t>(m, values[i]);
  if (n <= 0 || m < 100) m = 100;
  std::int64_t power = 1;
  while (power * 2 <= m / 100) power *= 2;
  return Clamp32(power * (a / 10 + 1));
}

// Leaves out16 untouched when it returns false, so a caller that needs an empty name on a miss
// must clear the cell first.
bool CTableBase::LookupLevelName(const LevelNameMap* names, int key, char* out16) {
  if (names == nullptr || out16 == nullptr) return false;
  auto it = names->find(key);
  if (it == names->end()) return false;
  plat::CopyGbkField(out16, kLevelNameSize, FieldText(it->second.name, sizeof it->second.name));
  return true;
}

// Does no range check: the chair must already be a valid index.
bool CTableBase::IsExcusedOrEmpty(int chair) const {
  return players_[chair] == nullptr || players_[chair]->excused != 0;
}

// ---- start ----

int CTableBase::StartGame(int* outChair, const StartArgs& args) {
  // There are two ways to be ready. With the ready-count setting, empty chairs are allowed and
  // only seated players with the ready bit count towards readyNeeded. Otherwise every chair must
  // be occupied, and the first empty one is reported. ExcuseUnready tests the same pair of flags,
  // so the two conditions must change together.
  if (HasPlayerFlag4096b() && !HasPlayerFlag2b()) {
    int ready = 0;
    for (int c = 0; c < chairs_; ++c) ready += players_[c] != nullptr && (chairWords_[c] & kChairReady) != 0;
    if (ready < args.readyNeeded) return kStartNotReady;
  } else {
    for (int c = 0; c < chairs_; ++c) {
      if (players_[c] == nullptr) {
        if (outChair) *outChair = c;
        return kStartNotReady;
      }
    }
  }

  // A refused start leaves the table as it was: the game number and the games played count only
  // games that start, so refusals cannot run a table or a player into the game limits.
  struct Saved {
    // Holds every field that is written between here and the last check. A new field changed
    // before that check must be added here and in refuse, or a refused start will leak it.
    int gameNumber, scoreUnit, depositUnit;
    std::uint32_t gameTick, countdownStart;
    int countdownSeconds;
    bool all2, all4, all4000;
    GameLimits limits;
    std::array<std::int32_t, kMaxChairs> unready, excused, games;
  } saved{gameNumber_, scoreUnit_, depositUnit_, gameTick_, countdownStart_, countdownSeconds_, allHave2_,
          allHave4_, allHave4000_, limits_, unready_, {}, {}};
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c]) {
      saved.excused[c] = players_[c]->excused;
      saved.games[c] = players_[c]->gamesPlayed;
    }
  }
  // Each later refusal must go through this lambda, because by then the counters, flags, limits
  // and excused marks have already changed. A negative chair leaves outChair as it was.
  auto refuse = [&](int code, int chair) {
    gameNumber_ = saved.gameNumber;
    scoreUnit_ = saved.scoreUnit;
    depositUnit_ = saved.depositUnit;
    gameTick_ = saved.gameTick;
    countdownStart_ = saved.countdownStart;
    countdownSeconds_ = saved.countdownSeconds;
    allHave2_ = saved.all2;
    allHave4_ = saved.all4;
    allHave4000_ = saved.all4000;
    limits_ = saved.limits;
    unready_ = saved.unready;
    for (int c = 0; c < chairs_; ++c) {
      if (players_[c]) {
        players_[c]->excused = saved.excused[c];
        players_[c]->gamesPlayed = saved.games[c];
      }
    }
    if (chair >= 0 && outChair) *outChair = chair;
    return code;
  };

  gameNumber_ += 1;
  gameTick_ = NowStamp();
  scoreUnit_ = CollectScores(args.scoreUnit);

  // The three game flags are worked out before the stake unit, because ComputeStakeUnit reads
  // allHave2_ and the deposit check depends on allHave4_.
  const bool seatedOnly = GetPlayerCount() != chairs_;
  allHave2_ = AllPlayerWordsHave(0x2, seatedOnly);
  allHave4_ = AllPlayerWordsHave(0x4, seatedOnly);
  allHave4000_ = AllPlayerWordsHave(0x4000, seatedOnly);

  // Copies just the limits part of the arguments. It has to precede ComputeStakeUnit, which reads
  // the settle mode and the stake cap from limits_.
  limits_ = static_cast<const GameLimits&>(args);
  if (limits_.elapsedCap <= 0) limits_.elapsedCap = 60000;
  StopCountdown();
  // Must run before the deposit, score and game-count checks: they skip excused players, so
  // somebody who is not ready cannot block the others.
  ExcuseUnready();

  // When this block is skipped depositUnit_ keeps its previous value; settlement therefore tests
  // allHave4_ as well as the unit.
  if (allHave4_ && (options_ & kOptNoDepositCheck) == 0) {
    depositUnit_ = ComputeStakeUnit(args.stakeBase);
    for (int c = 0; c < chairs_; ++c) {
      TablePlayer* p = players_[c];
      if (p && !p->excused && p->deposit < args.minDeposit) return refuse(kStartLowDeposit, c);
    }
  }
  for (int c = 0; c < chairs_; ++c) {
    TablePlayer* p = players_[c];
    if (p == nullptr || p->excused) continue;
    // Both bounds are compared as given, with no special meaning for 0: a maxScore of 0 refuses
    // any positive score.
    if (p->score < args.minScore) return refuse(kStartLowScore, c);
    if (p->score > args.maxScore) return refuse(kStartHighScore, c);
  }
  // Excused players are counted too, though the limit below is applied only to those taking part.
  // The count is raised first and compared with >, so a limit of 5 lets the fifth game start and
  // refuses the sixth.
  for (int c = 0; c < chairs_; ++c)
    if (players_[c]) players_[c]->gamesPlayed += 1;
  for (int c = 0; c < chairs_; ++c) {
    TablePlayer* p = players_[c];
    if (p && !p->excused && p->gamesPlayed > args.gamesPerPlayer) return refuse(kStartPlayerGames, c);
  }
  // The number was already raised for this game, so a limit of 0 refuses even the first. The limit
  // belongs to the table, hence no chair is reported.
  if (gameNumber_ > args.gamesOfTable) return refuse(kStartTableGames, -1);

  // Taken once nothing can be refused any more and before the game hooks run, so it holds the
  // final excused marks and the raised game count. FillSeatStakes later reads the starting score
  // and deposit from it.
  SnapshotPlayers(0);
  // The results of these hooks are ignored: an override cannot call off the start from here on,
  // and refuse must not be used below this point.
  CreateGameState();
  OnGameStarted();
  DealCards();
  OnDealt();
  EnterPlaying();
  StartTurns();
  InitTeams();
  MarkFirstGame();
  // An id is made only while the field is empty, so further games keep the one already there.
  if (gameId_[0] == '\0') rules::MakeRandomId(gameId_);
  return kStartOk;
}

// Clears last game's excused marks in every mode, then sets new ones only in ready-count mode.
// unready_ counts the starts a seated player missed in a row: being ready sets it back to 0, and a
// refused start restores the old count.
void CTableBase::ExcuseUnready() {
  for (int c = 0; c < chairs_; ++c)
    if (players_[c]) players_[c]->excused = 0;
  if (!HasPlayerFlag4096b() || HasPlayerFlag2b()) return;
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c] == nullptr) continue;
    if ((chairWords_[c] & kChairReady) == 0) {
      players_[c]->excused = 1;
      unready_[c] += 1;
    } else {
      unready_[c] = 0;
    }
  }
}

// Does nothing without the ready-count flag, so old snapshots may remain; FillSeatStakes tests the
// same flag and then ignores them. With all = 0 an excused player gets no snapshot and so shows a
// score and deposit of 0 in the result.
void CTableBase::SnapshotPlayers(int all) {
  if (!HasPlayerFlag4096b()) return;
  snapshots_.fill(PlayerSnapshot{});
  snapshotSet_.fill(false);
  for (int c = 0; c < chairs_; ++c) {
    const TablePlayer* p = players_[c];
    if (p == nullptr || (!all && p->excused)) continue;
    snapshots_[c] = {p->userId, p->flags,   p->chair, p->looker, p->excused,
                     p->score,  p->deposit, p->level, p->total,  p->gamesPlayed};
    snapshotSet_[c] = true;
  }
}

int CTableBase::SnapshotHook() { return 1; }

// ---- units and levels ----

int CTableBase::CollectScores(int a) {
  if (a > 0) return a;
  std::int32_t scores[kMaxChairs] = {};
  for (int c = 0; c < chairs_; ++c) scores[c] = players_[c] ? players_[c]->score : 0;
  return LevelValueOfMin(scores, a);
}

// A non-zero word at byte 124 of the table info overrides the scores. Otherwise the poorest chair
// decides: scores of 650 and 1500 with level unit 10 give index 3 and the value 4.
int CTableBase::LevelValueOfMin(const std::int32_t* scores, int) const {
  int tableLevel = rules::LoadLe32(tableInfo_.data() + 124);
  if (tableLevel != 0) return tableLevel;
  int lowest = std::numeric_limits<int>::max();
  for (int c = 0; c < chairs_; ++c) lowest = std::min(lowest, scores[c]);
  return kLevelValues[LevelIndex(lowest, roomValueB_)];
}

// Base 10 with room value 25 and a smallest deposit of 900 gives 10 x 24 = 240. allHave2_ drops
// the room value from the factor, which leaves 10 x 8 = 80. Runs at the start and again for each
// result, so it always uses the deposits held at that moment.
int CTableBase::ComputeStakeUnit(int base) {
  std::int32_t deposits[kMaxChairs] = {};
  std::int64_t smallestPositive = 0;
  for (int c = 0; c < chairs_; ++c) {
    deposits[c] = players_[c] ? players_[c]->deposit : 0;
    if (deposits[c] > 0 && (smallestPositive == 0 || deposits[c] < smallestPositive)) smallestPositive = deposits[c];
  }
  const int b = allHave2_ ? 0 : roomValueA_;
  std::int64_t unit = static_cast<std::int64_t>(base) * StakeFactor(deposits, b, chairs_);
  const int mode = limits_.settleMode;
  // In modes 0 and 1 the cap is only an upper limit. In modes 7 to 9 it replaces the unit, even a
  // lower one, as soon as the smallest positive deposit reaches it: with a cap of 200 and a
  // smallest deposit of 900, a unit of 24 becomes 200.
  if ((mode == 0 || mode == 1) && limits_.stakeCap > 0) unit = std::min<std::int64_t>(unit, limits_.stakeCap);
  if (mode >= 7 && mode <= 9 && limits_.stakeCap > 0 && smallestPositive >= limits_.stakeCap) unit = limits_.stakeCap;
  return Clamp32(unit);
}

int CTableBase::LevelOf(int score, int unit) const { return LevelIndex(score, unit); }

void CTableBase::ComputeLevels(const std::int32_t* before, const std::int32_t* change, std::int32_t* out) {
  for (int c = 0; c < chairs_; ++c)
    out[c] = LevelOf(Clamp32(static_cast<std::int64_t>(before[c]) + change[c]), roomValueB_);
}

int CTableBase::StakeMultiplier(const std::int32_t* deposits, int b) const {
  return StakeFactor(deposits, b, chairs_);
}

// ---- base game result ----

int CTableBase::BuildGameResult(std::int32_t* record, int a, int b) {
  if (record == nullptr) return 0;
  // Clears only the 432 base bytes. A game whose record is longer has to set its own extra words.
  std::memset(record, 0, rw::kBaseWords * 4);
  record[rw::kKind] = resultKind_;
  record[rw::kChairs] = chairs_;
  record[rw::kGameNumber] = gameNumber_;
  record[rw::kBanker] = banker_;
  for (int c = 0; c < kMaxChairs; ++c) record[rw::kTeams + c] = team_[c];
  record[rw::kScoreUnit] = scoreUnit_;
  record[rw::kDepositUnit] = depositUnit_;
  // The stakes go in before CalcScores and ComputeScoreDeltas, which are given the record and may
  // read them in a derived game.
  FillSeatStakes(record);
  CalcScores(record, a, b, record + rw::kUnits);
  record[rw::kBankerTeam] = IsBankerTeam(record, a, a);
  ComputeScoreDeltas(record, a, record + rw::kScoreChanges, record + rw::kDepositChanges);
  // Nobody who is not in the game wins or loses.
  for (int c = 0; c < chairs_; ++c) {
    if (IsExcusedOrEmpty(c)) {
      record[rw::kScoreChanges + c] = 0;
      record[rw::kDepositChanges + c] = 0;
    }
  }

  // The chairs cleared above are now 0 on both sides, so SettleLosses counts no winnings for them.
  // Without a deposit game the deposit changes stay unsettled in the record, and
  // ApplyResultToPlayers does not use them.
  if (allHave4_ && depositUnit_ != 0) {
    std::int32_t* changes = record + rw::kDepositChanges;
    std::int32_t* fees = record + rw::kFees;
    int feeTotal = 0;
    const int mode = limits_.settleMode;
    // Modes 7 to 9 take the fee from the deposit first and cap losses by what is left. Fee 50,
    // deposits 1000 and 300, changes +400 and -400: 250 remains to the loser, so the game moves
    // 250, and after fees the changes are +200 and -300. The loser ends at exactly 0.
    if (mode >= 7 && mode <= 9) {
      std::int32_t after[kMaxChairs] = {};
      feeTotal = SettleByMode(record + rw::kDepositsBefore, after, changes, fees);
      SettleLosses(after, changes);
      for (int c = 0; c < chairs_; ++c) changes[c] = Clamp32(static_cast<std::int64_t>(changes[c]) - fees[c]);
    } else {
      // Here the order is reversed: losses are capped first, because these fees depend on the
      // settled win or on what a chair still holds after the game.
      SettleLosses(record + rw::kDepositsBefore, changes);
      feeTotal = ApplyFee(record + rw::kDepositsBefore, changes, fees);
    }
    CheckZeroSum(changes, fees, feeTotal);
  }
  // Levels and flags come after all changes are final, since both are derived from the record.
  ComputeLevels(record + rw::kScoresBefore, record + rw::kScoreChanges, record + rw::kLevels);
  record[rw::kFlags] |= ResultFlags1(record) | ResultFlags2(record);
  LookerMask(record);
  return 1;
}

// With the ready-count flag the values are those of the start, even if a player has been settled
// alone in the meantime. Chairs without a snapshot get 0.
void CTableBase::FillSeatStakes(std::int32_t* record) {
  const bool fromSnapshot = HasPlayerFlag4096b();
  for (int c = 0; c < chairs_; ++c) {
    std::int32_t score = 0, deposit = 0;
    if (fromSnapshot) {
      if (snapshotSet_[c]) {
        score = snapshots_[c].score;
        deposit = snapshots_[c].deposit;
      }
    } else if (players_[c]) {
      score = players_[c]->score;
      deposit = players_[c]->deposit;
    }
    record[rw::kScoresBefore + c] = score;
    record[rw::kDepositsBefore + c] = deposit;
  }
}

// Bit 1 of the result kind asks for the banker's own team, bits 4 and 8 for any other team, and a
// draw (2) answers 0 for everyone. The kind is read from the record when there is one, otherwise
// from the table.
int CTableBase::IsBankerTeam(const std::int32_t* record, int, int chair) const {
  if (!IsValidChair(chair) || !IsValidChair(banker_)) return 0;
  const int kind = record ? record[rw::kKind] : resultKind_;
  if (kind & 1) return team_[chair] == team_[banker_];
  if (kind & (4 | 8)) return team_[chair] != team_[banker_];
  return 0;
}

void CTableBase::SetResultKind(std::int32_t*, int win) { resultKind_ = win ? 8 : 4; }

void CTableBase::SetResultKindDraw() { resultKind_ = 2; }

// The base version computes no scores of its own; it only lets robot losses be cut when
// HasRobotAdjust allows it. Only score changes are passed on, so the cut never touches silver.
int CTableBase::ComputeScoreDeltas(std::int32_t*, int a, std::int32_t* scoreChanges, std::int32_t*) {
  if (HasRobotAdjust()) AdjustRobotScores(a, 0, scoreChanges);
  return 0;
}

// A set bit means the chair is not in the game: chairs 1 and 3 out give 2 + 8 = 10.
void CTableBase::LookerMask(std::int32_t* record) {
  std::int32_t mask = 0;
  for (int c = 0; c < chairs_; ++c)
    if (IsExcusedOrEmpty(c)) mask |= 1 << c;
  record[rw::kLookerMask] = mask;
}

void CTableBase::FillResultNames(std::int32_t* record, int, const LevelNameMap* names) {
  if (AnyPlayerFlag1b() || names == nullptr) return;
  for (int c = 0; c < chairs_; ++c) LookupLevelName(names, record[rw::kLevels + c], LevelNameCell(record, c));
}

// Uses the players' current deposits, so after ApplyResultToPlayers it shows the unit that the new
// deposits would give.
void CTableBase::SetResultStakeUnit(std::int32_t* record) {
  record[rw::kStakeUnitAtEnd] = ComputeStakeUnit(limits_.stakeBase);
}

int CTableBase::SumChairs(const std::int32_t* values) const {
  std::int64_t sum = 0;
  for (int c = 0; c < chairs_; ++c) sum += values[c];
  return Clamp32(sum);
}

// ---- settlement ----

int CTableBase::SettleLosses(const std::int32_t* deposits, std::int32_t* changes) {
  std::int64_t winnings = 0;
  std::int64_t smallestPositive = 0;
  std::int32_t initial[kMaxChairs] = {};
  for (int c = 0; c < chairs_; ++c) {
    // Shares are weighed by the wins as they were on entry. Using the shrinking changes against
    // the fixed total of winnings would give shares that are too small once a second loser is
    // handled.
    initial[c] = changes[c];
    if (changes[c] > 0) winnings += changes[c];
    if (deposits[c] > 0 && (smallestPositive == 0 || deposits[c] < smallestPositive)) smallestPositive = deposits[c];
  }
  const bool proportional = (options_ & kOptProportionalLoss) != 0;
  for (int c = 0; c < chairs_; ++c) {
    if (changes[c] >= 0) continue;
    // A loser never pays more than it holds; without the proportional option the table's
    // smallest deposit also caps every loss.
    std::int64_t cap = std::max<std::int32_t>(deposits[c], 0);
    if (!proportional) cap = std::min(cap, smallestPositive);
    const std::int64_t excess = -(cap + changes[c]);
    if (excess <= 0) continue;
    changes[c] = Clamp32(-cap);
    // With no winner there is nobody to give anything back; the loss just stays capped.
    if (winnings <= 0) continue;
    // Winners give back the excess in proportion, each share rounded up, but together exactly
    // the excess: rounding must not take silver out of the game.
    std::int64_t left = excess;
    for (int w = 0; w < chairs_ && left > 0; ++w) {
      if (initial[w] <= 0) continue;
      std::int64_t share = CeilDiv(excess * initial[w], winnings);
      // Three bounds: the rounded share, what is still owed, and what this winner has left. The
      // last one keeps a winner from being pushed below 0.
      share = std::min({share, left, static_cast<std::int64_t>(changes[w])});
      if (share <= 0) continue;
      changes[w] = Clamp32(changes[w] - share);
      left -= share;
    }
    // A winner already emptied by an earlier loser's share leaves a remainder: others cover it.
    for (int w = 0; w < chairs_ && left > 0; ++w) {
      if (initial[w] <= 0 || changes[w] <= 0) continue;
      const std::int64_t take = std::min<std::int64_t>(left, changes[w]);
      changes[w] = Clamp32(changes[w] - take);
      left -= take;
    }
  }
  return SumChairs(changes);
}

// Changes the amounts in place and adds to fees, which must start at 0. The return value is what
// was really collected, as CheckZeroSum needs. Modes other than 1 and 6 charge nothing here; 7 to
// 9 are charged in SettleByMode.
int CTableBase::ApplyFee(const std::int32_t* deposits, std::int32_t* changes, std::int32_t* fees) {
  std::int64_t total = 0;
  switch (limits_.settleMode) {
    case 6:
      for (int c = 0; c < chairs_; ++c) {
        if (changes[c] <= 0) continue;
        std::int64_t fee = WinFee(changes[c], limits_.feeUnit);
        changes[c] = Clamp32(changes[c] - fee);
        fees[c] = Clamp32(fees[c] + fee);
        total += fee;
      }
      break;
    case 1: {
      // Everyone in the game owes the same fee but pays no more than is left after the game. Fee
      // 50, deposits 1000 and 300, changes +300 and -300: the loser can pay 0, so the winner pays
      // its own 50 plus the missing 50 and ends at +200.
      const std::int64_t fixed = std::max(limits_.fixedFee, 0);
      std::int64_t shortfall = 0;
      for (int c = 0; c < chairs_; ++c) {
        if (IsExcusedOrEmpty(c)) continue;
        std::int64_t can = std::max<std::int64_t>(0, static_cast<std::int64_t>(deposits[c]) + changes[c]);
        std::int64_t pay = std::min(fixed, can);
        changes[c] = Clamp32(changes[c] - pay);
        fees[c] = Clamp32(fees[c] + pay);
        total += pay;
        shortfall += fixed - pay;
      }
      // Winners cover the shortfall in chair order, each down to a change of 0 at most. Whatever
      // is still missing afterwards is not charged to anyone.
      for (int c = 0; c < chairs_ && shortfall > 0; ++c) {
        if (changes[c] <= 0) continue;
        std::int64_t take = std::min<std::int64_t>(changes[c], shortfall);
        changes[c] = Clamp32(changes[c] - take);
        fees[c] = Clamp32(fees[c] + take);
        total += take;
        shortfall -= take;
      }
      break;
    }
    default:
      break;
  }
  return Clamp32(total);
}

// Leaves the changes alone: it fills the fees and the deposits left after them, and the caller
// subtracts the fees once losses are settled. Excused and empty chairs pay nothing, and no fee
// exceeds the chair's deposit.
int CTableBase::SettleByMode(const std::int32_t* deposits, std::int32_t* outDeposits, std::int32_t*,
                             std::int32_t* fees) {
  std::int64_t total = 0;
  std::int64_t smallestPositive = 0;
  for (int c = 0; c < chairs_; ++c) {
    outDeposits[c] = deposits[c];
    if (deposits[c] > 0 && (smallestPositive == 0 || deposits[c] < smallestPositive)) smallestPositive = deposits[c];
  }
  const int mode = limits_.settleMode;
  const std::int64_t rate = std::max(limits_.feeRate, 0);
  for (int c = 0; c < chairs_; ++c) {
    if (IsExcusedOrEmpty(c)) continue;
    const std::int64_t d = std::max<std::int32_t>(deposits[c], 0);
    std::int64_t fee = 0;
    if (mode == 7) {
      fee = std::min<std::int64_t>(d, std::max(limits_.fixedFee, 0));
    } else if (mode == 8) {
      // Mode 8 charges every chair the same amount, based on the smallest positive deposit: 2001
      // at rate 50 gives ceil(100050 / 10000) = 11. Mode 9 applies rate and threshold to each
      // chair's own deposit.
      if (smallestPositive > 0 && smallestPositive >= limits_.feeThreshold)
        fee = std::min(d, CeilDiv(smallestPositive * rate, 10000));
    } else if (mode == 9) {
      if (d >= limits_.feeThreshold) fee = std::min(d, CeilDiv(rate * d, 10000));
    }
    outDeposits[c] = Clamp32(outDeposits[c] - fee);
    fees[c] = Clamp32(fee);
    total += fee;
  }
  return Clamp32(total);
}

int CTableBase::GetFeeRate() const { return 5; }

// Changes plus fees may be 0 or negative, never positive, since that would create silver. +200 and
// -300 with 100 in fees gives 0 and passes. On failure all deposit changes and fees are cancelled
// and 0 is returned; the score changes remain.
int CTableBase::CheckZeroSum(std::int32_t* changes, std::int32_t* fees, int feeTotal) {
  std::int64_t sum = feeTotal;
  for (int c = 0; c < chairs_; ++c) sum += changes[c];
  if (sum <= 0) return 1;
  for (int c = 0; c < chairs_; ++c) changes[c] = fees[c] = 0;
  return 0;
}

void CTableBase::ApplyResultToPlayers(const std::int32_t* record) {
  for (int c = 0; c < chairs_; ++c) {
    TablePlayer* p = players_[c];
    if (p == nullptr || p->excused) continue;
    // Computed from the record's starting values and not from the player's current ones. Applying
    // the same record twice therefore gives the same result, but anything the player gained or
    // lost since those values were taken is overwritten.
    p->score = Clamp32(static_cast<std::int64_t>(record[rw::kScoresBefore + c]) + record[rw::kScoreChanges + c]);
    p->level = record[rw::kLevels + c];
    if (allHave4_ && depositUnit_ != 0) {
      std::int64_t deposit = static_cast<std::int64_t>(record[rw::kDepositsBefore + c]) + record[rw::kDepositChanges + c];
      p->deposit = Clamp32(std::max<std::int64_t>(deposit, 0));
    }
  }
}

void CTableBase::ClearResultRows(std::int32_t* record) {
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c] == nullptr) continue;
    record[rw::kScoreChanges + c] = 0;
    record[rw::kDepositChanges + c] = 0;
    // The levels go back to the players' own, to match the cancelled changes; names must be filled
    // in after this.
    record[rw::kLevels + c] = players_[c]->level;
  }
}

int CTableBase::DepositLoss(int chair, int units, int* fee) {
  // Units -8 at a deposit unit of 100 make -800; a deposit of 500 cuts that to -500 and a loss cap
  // of 300 to -300. With a fee percentage of 5 the fee is then 15. The fee is worked out from the
  // capped loss.
  std::int64_t loss = static_cast<std::int64_t>(units) * depositUnit_;
  if (loss < 0 && IsValidChair(chair) && players_[chair])
    loss = std::max<std::int64_t>(loss, -std::max<std::int64_t>(players_[chair]->deposit, 0));
  if (loss < 0 && limits_.lossCap > 0) loss = std::max<std::int64_t>(loss, -limits_.lossCap);
  if (fee) *fee = Clamp32(loss * limits_.feePercent / -100);
  return Clamp32(loss);
}

// The amount is split evenly over all chairs outside the payer's team, and the payer's next
// opponent takes the remainder: 100 over three chairs gives 34, 33 and 33, so nothing is lost. The
// receiver's team is not tested here, so a caller must ask only for chairs outside the payer's
// team.
int CTableBase::SplitAmount(int receiver, int payer, int amount) {
  if (receiver == payer || !IsValidChair(payer)) return 0;
  int outside = 0;
  for (int c = 0; c < chairs_; ++c) outside += team_[c] != team_[payer];
  if (outside == 0) return 0;
  int share = amount / outside;
  if (receiver == NextOpponent(payer)) share += amount % outside;
  return share;
}

int CTableBase::CalcChairScore(int a, int b, int c) const {
  if (a == b) return -c;
  if (!IsValidChair(a) || !IsValidChair(b)) return 0;
  return team_[a] != team_[b] ? 1 : 0;
}

// The smallest int has no positive counterpart, so it becomes the largest int.
int CTableBase::Negate(int a) const { return a == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -a; }

// True when a single chair gains at least the reserve; losses are not looked at.
bool CTableBase::ReserveReached(const std::int32_t* record) const {
  if ((options_ & kOptReserve) == 0 || limits_.reserve <= 0 || record == nullptr) return false;
  for (int c = 0; c < chairs_; ++c)
    if (record[rw::kDepositChanges + c] >= limits_.reserve) return true;
  return false;
}

int CTableBase::ProcessResult(std::int32_t* record, int a, int b, bool clearOnly) {
  if (record == nullptr) return 0;
  BuildGameResult(record, a, b);
  // With clearOnly the record is still built in full, but its changes are cleared and no player is
  // altered.
  if (clearOnly)
    ClearResultRows(record);
  else
    ApplyResultToPlayers(record);
  // These two come last: the names follow the levels, which ClearResultRows may have reset, and
  // the stake unit follows the deposits just applied.
  FillResultNames(record, a, levelNames_);
  SetResultStakeUnit(record);
  return 1;
}

// ---- single settlement ----

void CTableBase::GetSingleSettlement(int, int* word, int* scoreChange, int* depositChange) {
  if (word) *word = 0;
  if (scoreChange) *scoreChange = 0;
  if (depositChange) *depositChange = 0;
}

// Returns 0 when the loss was cut and 1 when it fits: a deposit of 300 turns -400 into -300. A
// negative deposit counts as 0.
int CTableBase::ClampLoss(int deposit, int* change) const {
  const std::int64_t d = std::max(deposit, 0);
  if (d + *change < 0) {
    *change = Clamp32(-d);
    return 0;
  }
  return 1;
}

// The same fees as ApplyFee, without passing a shortfall on to others. In mode 1 a fee of 50 with
// deposit 300 and change -280 takes only the 20 left, so the change becomes -300.
int CTableBase::ApplyFeeOne(int deposit, int* change, int* fee) {
  std::int64_t f = 0;
  if (limits_.settleMode == 6 && *change > 0) {
    f = WinFee(*change, limits_.feeUnit);
  } else if (limits_.settleMode == 1) {
    f = std::min<std::int64_t>(std::max(limits_.fixedFee, 0),
                               std::max<std::int64_t>(0, static_cast<std::int64_t>(deposit) + *change));
  }
  *change = Clamp32(*change - f);
  *fee = Clamp32(f);
  return *fee;
}

// The one-chair form of SettleByMode. There is no table to compare with, so mode 8 uses this
// chair's own deposit where the table version uses the smallest.
int CTableBase::SettleOneByMode(int deposit, int* outDeposit, int* change, int* fee) {
  (void)change;
  const std::int64_t d = std::max(deposit, 0);
  const std::int64_t rate = std::max(limits_.feeRate, 0);
  std::int64_t f = 0;
  switch (limits_.settleMode) {
    case 7: f = std::min<std::int64_t>(d, std::max(limits_.fixedFee, 0)); break;
    case 8: if (d > 0 && d >= limits_.feeThreshold) f = std::min(d, CeilDiv(d * rate, 10000)); break;
    case 9: if (d >= limits_.feeThreshold) f = std::min(d, CeilDiv(rate * d, 10000)); break;
    default: break;
  }
  *outDeposit = Clamp32(deposit - f);
  *fee = Clamp32(f);
  return *fee;
}

int CTableBase::CheckZeroPair(int* change, int* fee) const {
  // A chair settled alone has no loser beside it to fund a gain. A change of +350 with a fee of 50
  // sums to 400, so both become 0; a change of -250 with the same fee passes.
  if (static_cast<std::int64_t>(*fee) + *change <= 0) return 1;
  *change = *fee = 0;
  return 0;
}

int CTableBase::SettlePlayer(std::int32_t* record, int chair, bool computeOnly) {
  namespace sw = single_words;
  if (record == nullptr || !IsValidChair(chair) || players_[chair] == nullptr) return 0;
  TablePlayer* p = players_[chair];
  std::memset(record, 0, sw::kWords * 4);
  record[sw::kUserId] = p->userId;
  record[sw::kChair] = chair;
  record[sw::kGameNumber] = gameNumber_;
  record[sw::kScoreUnit] = scoreUnit_;
  record[sw::kDepositUnit] = depositUnit_;
  record[sw::kScore] = p->score;
  record[sw::kDeposit] = p->deposit;
  int word = 0, scoreChange = 0, depositChange = 0, fee = 0;
  GetSingleSettlement(chair, &word, &scoreChange, &depositChange);
  record[sw::kWord] = word;
  if (allHave4_ && depositUnit_ != 0) {
    const int mode = limits_.settleMode;
    if (mode >= 7 && mode <= 9) {
      // Keeps the same order as BuildGameResult: in modes 7 to 9 the fee comes off before the loss
      // is capped, in the others after it.
      int after = p->deposit;
      SettleOneByMode(p->deposit, &after, &depositChange, &fee);
      ClampLoss(after, &depositChange);
      depositChange = Clamp32(static_cast<std::int64_t>(depositChange) - fee);
    } else {
      ClampLoss(p->deposit, &depositChange);
      ApplyFeeOne(p->deposit, &depositChange, &fee);
    }
    CheckZeroPair(&depositChange, &fee);
  } else {
    depositChange = 0;
  }
  record[sw::kScoreChange] = scoreChange;
  record[sw::kDepositChange] = depositChange;
  record[sw::kFee] = fee;
  const int newScore = Clamp32(static_cast<std::int64_t>(p->score) + scoreChange);
  const int level = LevelOf(newScore, roomValueB_);
  record[sw::kLevel] = level;
  // With computeOnly the record shows the outcome but the player keeps score, level and deposit.
  // Otherwise they change at once, and a second call would settle the chair again on the new
  // values.
  if (!computeOnly) {
    p->score = newScore;
    p->level = level;
    p->deposit = Clamp32(std::max<std::int64_t>(0, static_cast<std::int64_t>(p->deposit) + depositChange));
  }
  if (!AnyPlayerFlag1b())
    LookupLevelName(levelNames_, level, reinterpret_cast<char*>(record + sw::kLevelName));
  return 1;
}

// ---- result rows ----

int CTableBase::GetElapsed(int* seconds, int* minutes) {
  int s = 0, m = 0, result = 0;
  if (gameTick_ != 0) {
    // A time above the cap is reported as 0, not as the cap. At 60000 ms, 59 seconds give 59 and 0
    // minutes, exactly 60 give 60 and 1, and 61 give 0. A gameTick_ of 0 means no start time, and
    // the result is then 0.
    const std::uint32_t ms = Now() - gameTick_;
    s = ms > static_cast<std::uint32_t>(limits_.elapsedCap > 0 ? limits_.elapsedCap : 60000)
            ? 0
            : static_cast<int>(ms / 1000);
    m = s / 60;
    result = 1;
  }
  if (seconds) *seconds = s;
  if (minutes) *minutes = m;
  return result;
}

int CTableBase::FillPlayerResultRows(const std::int32_t* record, int value, std::int32_t* rows) {
  namespace rwd = row_words;
  if (record == nullptr || rows == nullptr) return 0;
  int seconds = 0, minutes = 0;
  GetElapsed(&seconds, &minutes);
  int count = 0;
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c] == nullptr) continue;
    // Rows are placed by chair and not packed, so the caller needs room for 29 words for each
    // chair. The row of an empty chair is not written at all, and the returned count is not the
    // index of the last row.
    std::int32_t* row = rows + rwd::kWords * c;
    std::memset(row, 0, rwd::kWords * 4);
    const int scoreChange = record[rw::kScoreChanges + c];
    row[rwd::kUserId] = players_[c]->userId;
    row[rwd::kRoomId] = roomId_;
    row[rwd::kRoomValueA] = roomValueA_;
    row[rwd::kChair] = c;
    row[rwd::kValue] = value;
    row[rwd::kScoreUnit] = record[rw::kScoreUnit];
    row[rwd::kDepositUnit] = record[rw::kDepositUnit];
    row[rwd::kScoreBefore] = record[rw::kScoresBefore + c];
    row[rwd::kDepositBefore] = record[rw::kDepositsBefore + c];
    PutRowOutcome(row, minutes, seconds, scoreChange);
    row[rwd::kDepositChange] = record[rw::kDepositChanges + c];
    row[rwd::kLevel] = record[rw::kLevels + c];
    std::memcpy(row + rwd::kLevelName, reinterpret_cast<const char*>(record + rw::kLevelNames) + kLevelNameSize * c,
                kLevelNameSize);
    row[rwd::kFee] = record[rw::kFees + c];
    ++count;
  }
  return count;
}

int CTableBase::FillResultHeader(const std::int32_t* record, int, int value, std::int32_t* head, std::int32_t* rows) {
  if (head == nullptr) return 0;
  head[0] = chairs_;
  head[1] = roomId_;
  head[2] = value;
  head[3] = static_cast<std::int32_t>(resetTick_);
  // A null record is tolerated: the reserve bit stays clear, no rows are written and 0 is
  // returned, while the five head words are still filled.
  head[4] = (NotAllFlag4() ? 1 : 0) | (ReserveReached(record) ? 2 : 0);
  return FillPlayerResultRows(record, value, rows);
}

// Expects the chair-indexed rows of FillPlayerResultRows with the same seating; an empty chair's
// row is skipped because it was never written. Whole minutes are added, so a game of 59 seconds
// adds nothing.
void CTableBase::AddTotals(const std::int32_t* rows) {
  for (int c = 0; c < chairs_; ++c)
    if (players_[c]) players_[c]->total = Clamp32(static_cast<std::int64_t>(players_[c]->total) + rows[row_words::kWords * c + row_words::kMinutes]);
}

void CTableBase::FillSinglePlayerRecord(const std::int32_t* single, std::int32_t* row) {
  namespace rwd = row_words;
  namespace sw = single_words;
  std::memset(row, 0, rwd::kWords * 4);
  int seconds = 0, minutes = 0;
  GetElapsed(&seconds, &minutes);
  const int scoreChange = single[sw::kScoreChange];
  row[rwd::kUserId] = single[sw::kUserId];
  row[rwd::kRoomId] = roomId_;
  row[rwd::kRoomValueA] = roomValueA_;
  row[rwd::kChair] = single[sw::kChair];
  row[rwd::kScoreUnit] = single[sw::kScoreUnit];
  row[rwd::kDepositUnit] = single[sw::kDepositUnit];
  row[rwd::kScoreBefore] = single[sw::kScore];
  row[rwd::kDepositBefore] = single[sw::kDeposit];
  PutRowOutcome(row, minutes, seconds, scoreChange);
  row[rwd::kDepositChange] = single[sw::kDepositChange];
  row[rwd::kLevel] = single[sw::kLevel];
  std::memcpy(row + rwd::kLevelName, single + sw::kLevelName, kLevelNameSize);
  row[rwd::kFee] = single[sw::kFee];
}

void CTableBase::AddTotal(const std::int32_t* row) {
  // Looks the player up by user id and not by chair, so the total still reaches someone who has
  // changed seats. An unknown id is ignored.
  TablePlayer* p = FindPlayer(row[row_words::kUserId]);
  if (p) p->total = Clamp32(static_cast<std::int64_t>(p->total) + row[row_words::kMinutes]);
}

int CTableBase::FillAllPlayersRecord(std::int32_t* rows) {
  // A blank result carrying only the current standings. All changes are 0, so every row is marked
  // as a draw.
  std::int32_t record[rw::kBaseWords] = {};
  record[rw::kScoreUnit] = scoreUnit_;
  record[rw::kDepositUnit] = depositUnit_;
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c] == nullptr) continue;
    record[rw::kScoresBefore + c] = players_[c]->score;
    record[rw::kDepositsBefore + c] = players_[c]->deposit;
    record[rw::kLevels + c] = players_[c]->level;
  }
  FillResultNames(record, 0, levelNames_);
  return FillPlayerResultRows(record, 0, rows);
}

int CTableBase::FillRowsFromResult(const std::int32_t* record, std::int32_t* rows) {
  return FillPlayerResultRows(record, 0, rows);
}

int CTableBase::FillPlayersSummary(std::int32_t* out, const LevelNameMap* names) {
  if (out == nullptr) return 0;
  // Every chair, the empty ones included, must have bit 1 of its chair word set, or nothing is
  // written and 0 is returned.
  for (int c = 0; c < chairs_; ++c)
    if ((chairWords_[c] & 1) == 0) return 0;
  int words = 1, count = 0;
  for (int c = 0; c < chairs_; ++c) {
    const TablePlayer* p = players_[c];
    if (p == nullptr) continue;
    // Entries are packed, 9 words each, after the count in word 0. Two players give 1 + 2 x 9 = 19
    // words, which is the return value; the buffer must have room for all chairs.
    std::int32_t* e = out + words;
    e[0] = c;
    e[1] = p->userId;
    e[2] = p->score;
    e[3] = p->deposit;
    e[4] = p->level;
    std::memset(e + 5, 0, kLevelNameSize);
    LookupLevelName(names, p->level, reinterpret_cast<char*>(e + 5));
    words += 9;
    ++count;
  }
  out[0] = count;
  return words;
}

void CTableBase::StoreResult(const std::int32_t* record, int sizeBytes) {
  if (record == nullptr || sizeBytes <= 0) {
    resultBuffer_.clear();
    return;
  }
  resultBuffer_.assign(reinterpret_cast<const char*>(record), static_cast<std::size_t>(sizeBytes));
}

int CTableBase::ReplayStoredResult() {
  const int size = GetResultRecordSize();
  // A stored result shorter than this game's record is refused, so the copy below cannot read past
  // the buffer.
  if (size <= 0 || resultBuffer_.size() < static_cast<std::size_t>(size)) return 0;
  // Works on an aligned word copy, rounded up to whole words, because the buffer holds plain
  // bytes.
  std::vector<std::int32_t> record(static_cast<std::size_t>(size + 3) / 4);
  std::memcpy(record.data(), resultBuffer_.data(), static_cast<std::size_t>(size));
  ApplyResultToPlayers(record.data());
  record[rw::kFlags] |= ResultFlags1(record.data()) | ResultFlags2(record.data());
  SetResultStakeUnit(record.data());
  ComputeLevels(record.data() + rw::kScoresBefore, record.data() + rw::kScoreChanges, record.data() + rw::kLevels);
  FillResultNames(record.data(), 0, levelNames_);
  // The refreshed flags, levels, names and stake unit go back into the buffer, so whoever reads it
  // next sees the same result that was applied.
  std::memcpy(resultBuffer_.data(), record.data(), static_cast<std::size_t>(size));
  return 1;
}

// ---- robots ----

bool CTableBase::HasRobotAdjust() const { return false; }

RobotOddsTable CTableBase::RobotOdds() const { return RobotOddsTable{}; }

void CTableBase::AdjustRobotScores(int, int, std::int32_t* changes) {
  // Cleared on every call, so GetRobotChanges reports only the latest adjustment. Only robots that
  // are in the game and losing are touched.
  robotAdjust_.fill(0);
  for (int c = 0; c < chairs_; ++c) {
    const TablePlayer* p = players_[c];
    if (p == nullptr || (p->flags & 1) == 0 || p->excused || changes[c] >= 0) continue;
    const int adjusted = RobotScore(changes[c]);
    robotAdjust_[c] = adjusted - changes[c];
    changes[c] = adjusted;
  }
}

int CTableBase::RobotScore(int change) {
  if (change >= 0) return change;
  const RobotOddsTable odds = RobotOdds();
  // Two independent draws: this one decides whether the loss is cut, the next by how much. With
  // odds of 55, a draw up to and including 55 goes on and 56 or more keeps the full loss.
  if (odds.odds < RandomBelow(100)) return change;
  const int r = RandomBelow(100);
  int cut = odds.cuts[2];
  // With the default weights, draws below 84 give back 10%, 84 to 95 give 50% and the rest 100%. A
  // loss of 200 becomes 180, 100 or 0.
  if (r < odds.weights[0])
    cut = odds.cuts[0];
  else if (r < odds.weights[0] + odds.weights[1])
    cut = odds.cuts[1];
  // Widened before negating, as the smallest int cannot be negated in 32 bits. At least 1 is given
  // back: 10% of a loss of 5 rounds to 0, yet the result is -4.
  const std::int64_t back = -static_cast<std::int64_t>(change) * std::clamp(cut, 0, 100) / 100;
  return Clamp32(change + std::max<std::int64_t>(1, back));
}

// Fills both lists in step, packed from index 0, and either may be null to get just the other or
// the count. Each needs room for one entry per chair.
int CTableBase::GetRobotChanges(std::int32_t* userIds, std::int32_t* amounts) const {
  int n = 0;
  for (int c = 0; c < chairs_; ++c) {
    if (players_[c] == nullptr || robotAdjust_[c] <= 0) continue;
    if (userIds) userIds[n] = players_[c]->userId;
    if (amounts) amounts[n] = robotAdjust_[c];
    ++n;
  }
  return n;
}

// ---- sample entries for robot players ----
// The reply comes from outside the rules: its count and every chair in it are checked before use.

namespace {

int CheckedReplyEntries(const std::uint8_t* reply, std::size_t size) {
  const int n = rules::TableReplyEntries(reply, size);
  // The count is read for the log only when the reply is long enough to contain its head.
  if (n < 0) rules::Log("table reply dropped: %zu bytes, count %d", size,
                        reply && size >= rules::kTableReplyHeadSize ? rules::LoadLe32(reply + rules::kReplyCount) : -1);
  return n;
}

// Offers each of the reply's first n entries that is present to `take`; returns how many it took.
template <class Byte, class Take>
int TakeReplyEntries(Byte* reply, int n, Take take) {
  int taken = 0;
  for (int i = 0; i < n; ++i)
    if (rules::TableReplyEntryPresent(reply, i) && take(rules::TableReplyEntry(reply, i))) ++taken;
  return taken;
}

}  // namespace

int CTableBase::FillSampleEntries(int chair, std::uint8_t* reply, std::size_t size) {
  const int n = CheckedReplyEntries(reply, size);
  if (n < 0) return 0;
  const int made = TakeReplyEntries(reply, n, [&](std::uint8_t* entry) {
    // The viewer's own entry is left as received; only the other chairs get made-up players.
    if (rules::LoadLe32(entry + rules::kEntryChair) == chair) return false;
    MakeSamplePlayer(chair, entry);
    return true;
  });
  // Must follow the filling, so that the looks just drawn are the ones remembered for this viewer
  // and MakeSampleEntry can show them again.
  StorePairTable(chair, reply, size);
  return made;
}

void CTableBase::MakeSamplePlayer(int, std::uint8_t* entry) {
  using namespace rules;
  if (entry == nullptr) return;
  const int robotChair = LoadLe32(entry + kEntryChair);
  StoreLe32(entry + kEntryFlags, RandomBelow(100) < 10 ? 1 : 0);
  const int sex = RandomBelow(2);
  StoreLe32(entry + kEntrySex, sex);
  StoreLe32(entry + kEntryWord, RandomBelow(107));
  StoreLe32(entry + kEntrySpeed, RandomBelow(91) + 10);
  int portrait = RandomBelow(187);
  // Portrait 0 goes only with sex 0 and portrait 1 only with sex 1; a mismatch is swapped, and
  // other portraits suit both.
  if (portrait == 0 && sex == 1) portrait = 1;
  else if (portrait == 1 && sex == 0) portrait = 0;
  StoreLe32(entry + kEntryPortrait, portrait);
  StoreLe32(entry + kEntrySilver, 1000);
  // The level is worked out from the same score of 100 that is stored next, so the two agree for
  // the room's level unit.
  StoreLe32(entry + kEntryLevel, LevelOf(100, roomValueB_));
  StoreLe32(entry + kEntryScore, 100);
  std::memset(entry + kEntryDisconnects, 0, kEntryCountersEnd - kEntryDisconnects);
  // The cleared range ends where the silver field begins, so the 1000 stored above survives.
  std::memset(entry + kEntrySecondName, 0, kEntrySilver - kEntrySecondName);
  std::memset(entry + kEntryName, 0, kEntryNameSize);
  plat::CopyGbkField(reinterpret_cast<char*>(entry + kEntryName), kEntryNameSize, GetDefaultPlayerName(robotChair));
}

void CTableBase::MakeSampleEntry(int chair, std::uint8_t* entry) {
  using namespace rules;
  if (entry == nullptr) return;
  // Draws everything anew first; then just sex, word and portrait are replaced by the remembered
  // ones. With no cell stored the fresh looks stay.
  MakeSamplePlayer(chair, entry);
  // A robot keeps the looks this viewer was first shown.
  const std::int32_t* cell = PairCell(chair, LoadLe32(entry + kEntryChair));
  if (cell == nullptr) return;
  StoreLe32(entry + kEntrySex, cell[0]);
  StoreLe32(entry + kEntryWord, cell[1]);
  StoreLe32(entry + kEntryPortrait, cell[2]);
}

int CTableBase::StorePairTable(int chair, const std::uint8_t* reply, std::size_t size) {
  using namespace rules;
  if (!IsValidChair(chair)) return 0;
  const int n = CheckedReplyEntries(reply, size);
  if (n < 0) return 0;
  pairTableMade_ = true;
  return TakeReplyEntries(reply, n, [&](const std::uint8_t* entry) {
    const int other = LoadLe32(entry + kEntryChair);
    if (other == chair || !IsValidChair(other)) return false;
    // One row of eight per viewer: viewer 2 looking at chair 5 uses cell 2 x 8 + 5 = 21. The table
    // is not symmetric, so each viewer can remember different looks for the same chair. The final
    // 1 marks the cell as stored.
    auto& cell = pairTable_[chair * kMaxChairs + other];
    cell = {LoadLe32(entry + kEntrySex), LoadLe32(entry + kEntryWord), LoadLe32(entry + kEntryPortrait), 1};
    return true;
  });
}

const std::int32_t* CTableBase::PairCell(int chair, int other) const {
  if (!pairTableMade_ || !IsValidChair(chair) || !IsValidChair(other)) return nullptr;
  const auto& cell = pairTable_[chair * kMaxChairs + other];
  // The mark is tested because a made table can still have unfilled cells, whose zeros would
  // otherwise pass for real looks.
  return cell[3] ? cell.data() : nullptr;
}

int CTableBase::StoreNames(const std::uint8_t* reply, std::size_t size) {
  using namespace rules;
  const int n = CheckedReplyEntries(reply, size);
  if (n < 0) return 0;
  namesMade_ = true;
  return TakeReplyEntries(reply, n, [&](const std::uint8_t* entry) {
    const int chair = LoadLe32(entry + kEntryChair);
    // The chair number indexes names_, so an entry with an invalid chair is skipped and not
    // counted.
    if (!IsValidChair(chair)) return false;
    // The peer's name field need not be terminated: read at most its 32 bytes.
    plat::CopyGbkField(names_[chair].data(), names_[chair].size(),
                       FieldText(reinterpret_cast<const char*>(entry + kEntryName), kEntryNameSize));
    return true;
  });
}

// Gives an empty string, never null, when no names are stored or the chair is invalid. The pointer
// refers to the table's own buffer, which the next StoreNames overwrites.
const char* CTableBase::StoredName(int chair) const {
  return namesMade_ && IsValidChair(chair) ? names_[chair].data() : "";
}

std::string CTableBase::GetDefaultPlayerName(int chair) const {
  static const char* const kSuffix[kMaxChairs] = {"【甲】", "【乙】", "【丙】", "【丁】",
                                                  "【戊】", "【己】", "【庚】", "【辛】"};
  std::string name = "游戏玩家";
  // A chair outside the eight suffixes gets the plain name without one.
  if (chair >= 0 && chair < kMaxChairs) name += kSuffix[chair];
  return name;
}
