// CTableBase: the table model every game's rules derive from - chairs, seated players and the
// lookers of each chair, the status word and its stamps, timed turns and time-outs, the start
// checks, the base game result with its silver settlement, robot score adjustment and the sample
// entries made for robot players.
//
// Sections of this header: records and helpers; TablePlayer; the limits of a game; CTableBase
// (its virtual operations in their slot order, then the owner's non-virtual accessors and the
// fields derived rules use).
//
// Rules of this class:
// - It runs no thread or timer: time is read from its clock source when an operation is called.
//   Ticks are 32-bit milliseconds and every age is an unsigned difference, so the wrap is harmless;
//   a stamp of 0 means "not set".
// - Randomness comes from its random source (one generator, never reseeded per call).
// - Records (result, table record, result rows) are arrays of little-endian int32 words; they are
//   passed as int32_t* and their word offsets are fixed below.
// - The owner serialises calls; nothing here locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"

// Word indices of the base part of the result record (432 bytes; the game's record extends it).
namespace result_words {
inline constexpr int kKind = 0;
inline constexpr int kFlags = 1;
inline constexpr int kChairs = 2;
inline constexpr int kGameNumber = 3;
inline constexpr int kBanker = 4;
inline constexpr int kTeams = 5;          // [8]
inline constexpr int kBankerTeam = 13;
inline constexpr int kUnits = 14;         // [8] score units per chair (the game's CalcScores)
inline constexpr int kScoreUnit = 22;
inline constexpr int kDepositUnit = 23;
inline constexpr int kScoresBefore = 24;  // [8]
inline constexpr int kDepositsBefore = 32;
inline constexpr int kScoreChanges = 40;
inline constexpr int kDepositChanges = 48;
inline constexpr int kFees = 56;
inline constexpr int kLevels = 64;
inline constexpr int kLevelNames = 72;    // char[8][16] at byte 288
inline constexpr int kStakeUnitAtEnd = 104;
inline constexpr int kLookerMask = 105;
inline constexpr int kBaseWords = 108;    // 432 bytes
}  // namespace result_words

// Word indices of a result row (29 words, one per chair, for the owner).
namespace row_words {
inline constexpr int kUserId = 0, kRoomId = 1, kRoomValueA = 2, kChair = 3, kValue = 4, kScoreUnit = 5,
                     kDepositUnit = 6, kScoreBefore = 7, kDepositBefore = 8, kMinutes = 9, kSeconds = 10,
                     kOne = 11, kWin = 13, kLoss = 14, kDraw = 15, kScoreChange = 16, kDepositChange = 17,
                     kLevel = 18, kLevelName = 19, kFee = 23, kWords = 29;
}  // namespace row_words

// Word indices of a single settlement record (one chair settled alone, 16 words).
namespace single_words {
inline constexpr int kUserId = 0, kChair = 1, kGameNumber = 2, kWord = 3, kScoreUnit = 4, kDepositUnit = 5,
                     kScore = 6, kDeposit = 7, kScoreChange = 8, kDepositChange = 9, kFee = 10, kLevel = 11,
                     kLevelName = 12, kWords = 16;
}  // namespace single_words

inline constexpr int kTableInfoSize = 244;
inline constexpr int kMaxChairs = 8;
inline constexpr int kBaseTableRecordSize = 88;
inline constexpr int kLevelNameSize = 16;

// One entry of a level-name map: 36 bytes, the name from its second word.
struct LevelNameEntry {
  std::int32_t word0 = 0;
  char name[32] = {};
};
static_assert(sizeof(LevelNameEntry) == 36);
using LevelNameMap = std::map<int, LevelNameEntry>;

// The owner's player or looker. The rules read and write only these fields; the owner derives
// from it for its own. The rules delete objects they own through the virtual destructor.
class TablePlayer {
 public:
  virtual ~TablePlayer() = default;
  std::int32_t userId = 0;
  std::int32_t flags = 0;        // bit 0: robot
  std::int32_t chair = -1;       // seat, or the watched chair of a looker
  std::int32_t looker = 0;       // non-zero for a looker
  std::int32_t excused = 0;      // sits out this game
  std::int32_t score = 0;
  std::int32_t deposit = 0;
  std::int32_t level = 0;
  std::int32_t total = 0;
  std::int32_t gamesPlayed = 0;
  std::int32_t counter1 = 0;     // the owner's two counters (shuffle seed of the game)
  std::int32_t counter2 = 0;
};

// The ten words of a player kept at the start (user id to games played).
struct PlayerSnapshot {
  std::int32_t userId = 0, flags = 0, chair = 0, looker = 0, excused = 0, score = 0, deposit = 0, level = 0,
               total = 0, gamesPlayed = 0;
};

// The limits a game is started with, kept for its settlement.
struct GameLimits {
  int stakeBase = 0;
  int minDeposit = 0;
  int feeUnit = 0;
  int lossCap = 0;       // deposit loss cap of a single settlement (0: none)
  int feePercent = 0;    // fee percentage of a single settlement
  int reserve = 0;       // deposit-loss reserve
  int settleMode = 0;    // 0, 1, 6, 7, 8, 9
  int fixedFee = 0;      // modes 1 and 7
  int stakeCap = 0;
  int elapsedCap = 0;    // ms; 60000 when not positive
  int minScore = 0;
  int maxScore = 0;
  int feeRate = 0;       // per 10000, modes 8 and 9
  int feeThreshold = 0;  // modes 8 and 9
};

// Everything StartGame is given. The three counts are compared as given: pass large values for
// "no limit".
struct StartArgs : GameLimits {
  int scoreUnit = 0;
  int gamesPerPlayer = 0;
  int gamesOfTable = 0;
  int readyNeeded = 0;
};

// StartGame results.
inline constexpr int kStartOk = 1;
inline constexpr int kStartNotReady = -10010;
inline constexpr int kStartLowDeposit = -10001;
inline constexpr int kStartLowScore = -10100;
inline constexpr int kStartHighScore = -10200;
inline constexpr int kStartPlayerGames = -10300;
inline constexpr int kStartTableGames = -10400;

// Robot loss odds: the chance (percent) that a loss is cut, and the weights of the three cuts.
struct RobotOddsTable {
  int odds = 55;
  int weights[3] = {84, 12, 4};
  int cuts[3] = {10, 50, 100};
};

// Status bits.
inline constexpr std::uint32_t kStatusPlaying = 0x1;
inline constexpr std::uint32_t kStatusInfoSet = 0x2;
inline constexpr std::uint32_t kStatusBit4 = 0x10;
inline constexpr std::uint32_t kStatusCards = 0x100;
inline constexpr std::uint32_t kStatus4096 = 0x1000;
// Chair-word bits.
inline constexpr std::int32_t kChairReady = 0x2;
inline constexpr std::int32_t kChairTimeOut = 0x8;
inline constexpr std::int32_t kChairOffline = 0x10;
inline constexpr std::int32_t kChairAutoPlay = 0x20;
// Option bits.
inline constexpr std::uint32_t kOptNoDepositCheck = 0x400000;
inline constexpr std::uint32_t kOptForceFlag100000 = 0x1000000;
inline constexpr std::uint32_t kOptReserve = 0x2000000;
inline constexpr std::uint32_t kOptProportionalLoss = 0x4000000;

class CTableBase {
 public:
  // room id, room value A (score base), room value B (level unit), chairs (1..8), option bits,
  // option word 2, and one more value that is not kept.
  CTableBase(int roomId, int roomValueA, int roomValueB, int chairs, std::uint32_t options, int option2,
             int unused = 0);
  CTableBase(const CTableBase&) = delete;
  CTableBase& operator=(const CTableBase&) = delete;

  // ---- virtual operations, in slot order ----
  virtual ~CTableBase();
  virtual void SetTableInfo(const std::uint8_t* info);  // 244 bytes
  virtual void ClearTableInfo();
  virtual bool HasTableInfo() const;
  virtual void OnTableInfo();
  virtual void Reset(int full);
  virtual void ClearChair(int chair);
  virtual void ResetRound();
  virtual void ResetFull();
  virtual int AddPlayer(TablePlayer* player);  // takes ownership on success: player count, or -1
  virtual int RemovePlayer(int userId, bool destroy);
  virtual void RemoveLookerAt(int userId, int chair);
  virtual void RemoveLooker(int userId, bool destroy);
  virtual bool IsPlayer(int userId) const;
  virtual bool IsLooker(int userId) const;
  virtual bool IsFull() const;
  virtual bool IsEmpty() const;
  virtual bool IsFullAndSet() const;
  virtual bool IsValidChair(int chair) const;
  virtual int GetPlayerCount() const;
  virtual TablePlayer* FindPlayer(int userId) const;
  virtual TablePlayer* FindLooker(int userId) const;
  virtual int DealCards();
  virtual int OnDealt();
  virtual void CreateGameState();
  virtual void OnGameStarted();
  virtual int StartGame(int* outChair, const StartArgs& args);
  virtual int EndGame(const std::int32_t* record, int b);
  virtual int GetTableRecordSize() const;
  virtual int FillTableRecord(std::int32_t* record, int size);
  virtual int GetGameStateSize() const;
  virtual int FillGameState(std::int32_t* record, int size, int chair, int hideAll);
  virtual int GetStartRecordSize() const;
  virtual int FillStartRecord(std::int32_t* record, int size, int chair, int hide);
  virtual int GetResultRecordSize() const;
  virtual int BuildGameResult(std::int32_t* record, int a, int b);
  virtual int ResultFlags1(const std::int32_t* record);
  virtual int ResultFlags2(const std::int32_t* record);
  virtual bool IsIdle() const;
  virtual int CountTeams() const;
  virtual int TeamSize(int team) const;
  virtual int OtherTeamsSize(int team) const;
  virtual int NextTeammate(int chair);
  virtual int NextOpponent(int chair);
  virtual void InitTeams();
  virtual int OnEndGame(const std::int32_t* record, int b);
  virtual bool IsSameChair(int a, int b) const;
  virtual void MarkFirstGame();
  virtual int GetFirstGameFlag() const;
  virtual int GetCurrentChair() const;
  virtual void SetCurrentChairTimed(int chair, int seconds);
  virtual void SetCurrentChair(int chair);
  virtual void StampAction();
  virtual int GetNextChair(int chair);
  virtual int GetPrevChair(int chair);
  virtual int StartTurns();
  virtual int PickBanker();
  virtual int PickNextBanker();
  virtual int GetRecordWord0(const std::int32_t* record) const;
  virtual int GetRecordWord1(const std::int32_t* record) const;
  virtual void SetStatusBits(std::uint32_t bits);
  virtual void ClearStatusBits(std::uint32_t bits);
  virtual void SetStatus(std::uint32_t value);
  virtual std::uint32_t EnterPlaying();
  virtual std::uint32_t LeavePlaying();
  virtual void SetStatus4096();
  virtual void ClearStatus4096();
  virtual int CalcScores(std::int32_t* record, int a, int b, std::int32_t* units);
  virtual int IsBankerTeam(const std::int32_t* record, int a, int chair) const;
  virtual int ResultHookA();
  virtual int ResultHookB();
  virtual void SetResultKind(std::int32_t* record, int win);
  virtual void SetResultKindDraw();
  virtual int GetTableInfoWord() const;
  virtual int CollectScores(int a);
  virtual int ComputeStakeUnit(int base);
  virtual int LevelOf(int score, int unit) const;
  virtual void ComputeLevels(const std::int32_t* before, const std::int32_t* change, std::int32_t* out);
  virtual int LevelValueOfMin(const std::int32_t* scores, int a) const;
  virtual int StakeMultiplier(const std::int32_t* deposits, int b) const;
  virtual void FillResultNames(std::int32_t* record, int a, const LevelNameMap* names);
  virtual void SetResultStakeUnit(std::int32_t* record);
  virtual int SumChairs(const std::int32_t* values) const;
  virtual int SettleLosses(const std::int32_t* deposits, std::int32_t* changes);
  virtual int ApplyFee(const std::int32_t* deposits, std::int32_t* changes, std::int32_t* fees);
  virtual int SettleByMode(const std::int32_t* deposits, std::int32_t* outDeposits, std::int32_t* changes,
                           std::int32_t* fees);
  virtual int GetFeeRate() const;
  virtual int CheckZeroSum(std::int32_t* changes, std::int32_t* fees, int feeTotal);
  virtual void ApplyResultToPlayers(const std::int32_t* record);
  virtual void ClearResultRows(std::int32_t* record);
  virtual int FillPlayerResultRows(const std::int32_t* record, int value, std::int32_t* rows);
  virtual int GetElapsed(int* seconds, int* minutes);
  virtual int ComputeScoreDeltas(std::int32_t* record, int a, std::int32_t* scoreChanges,
                                 std::int32_t* depositChanges);
  virtual void FillSeatStakes(std::int32_t* record);
  virtual bool IsPlaying() const;
  virtual bool ChairStampWithin(int chair, int seconds) const;
  virtual int GetAutoPlayChair(int chair, int seconds);
  virtual int CalcChairScore(int a, int b, int c) const;
  virtual int Negate(int a) const;
  virtual int DepositLoss(int chair, int units, int* fee);
  virtual int SplitAmount(int receiver, int payer, int amount);
  virtual int AllAgreed(int chair) const;
  virtual int FillPlayersSummary(std::int32_t* out, const LevelNameMap* names);
  virtual bool HasPlayerFlag100000() const;
  virtual bool NotAllFlag4() const;
  virtual bool ReserveReached(const std::int32_t* record) const;
  virtual bool HasPlayerFlag1024() const;
  virtual bool HasPlayerFlag80000() const;
  virtual bool HasPlayerFlag512() const;
  virtual bool StatusBit1() const;
  virtual bool IdleOver60s() const;
  virtual bool AnyPlayerFlag1b() const;
  virtual bool HasPlayers() const;
  virtual bool TurnTimedOut() const;
  virtual bool TableTimedOut() const;
  virtual bool PlayerFlag20or8(int chair) const;
  virtual bool PlayerFlag10(int chair) const;
  virtual bool ChairTimedOut(int chair) const;
  virtual int IncChairCounter(int chair);
  virtual bool AnyPlayerFlag1() const;
  virtual bool HasNoGameYet() const;
  virtual int ResultHookC();
  virtual int ProcessResult(std::int32_t* record, int a, int b, bool clearOnly);
  virtual int FillResultHeader(const std::int32_t* record, int a, int value, std::int32_t* head,
                               std::int32_t* rows);
  virtual void AddTotals(const std::int32_t* rows);
  virtual int ReplayStoredResult();
  virtual int GetPlayerValue(int userId) const;
  virtual bool StartedWithin(int seconds) const;
  virtual int MarkChairReady(int chair);
  virtual bool IsCountdownAllowed() const;
  virtual bool CountdownRunning() const;
  virtual int StartCountdown(bool start, int seconds);
  virtual int GetCountdown() const;
  virtual int CountScoredPlayers() const;
  virtual int CountdownRemaining(std::uint32_t now) const;
  virtual void StopCountdown();
  virtual void ExcuseUnready();
  virtual void GetSingleSettlement(int chair, int* word, int* scoreChange, int* depositChange);
  virtual int SettlePlayer(std::int32_t* record, int chair, bool computeOnly);
  virtual void FillSinglePlayerRecord(const std::int32_t* single, std::int32_t* row);
  virtual void AddTotal(const std::int32_t* row);
  virtual int FillAllPlayersRecord(std::int32_t* rows);
  virtual int FillRowsFromResult(const std::int32_t* record, std::int32_t* rows);
  virtual void LookerMask(std::int32_t* record);
  virtual int ClampLoss(int deposit, int* change) const;
  virtual int ApplyFeeOne(int deposit, int* change, int* fee);
  virtual int SettleOneByMode(int deposit, int* outDeposit, int* change, int* fee);
  virtual int CheckZeroPair(int* change, int* fee) const;
  virtual bool HasPlayerFlag64b() const;
  virtual bool HasPlayerFlag2b() const;
  virtual bool HasPlayerFlag4096b() const;
  virtual int SnapshotHook();
  virtual void SnapshotPlayers(int all);
  virtual bool HasRobotAdjust() const;
  virtual void AdjustRobotScores(int a, int b, std::int32_t* changes);
  virtual int RobotScore(int change);
  virtual RobotOddsTable RobotOdds() const;
  virtual int GetRobotChanges(std::int32_t* userIds, std::int32_t* amounts) const;
  virtual int Get120() const;  // idle limit in seconds
  virtual int FillSampleEntries(int chair, std::uint8_t* reply, std::size_t size);
  virtual void MakeSamplePlayer(int chair, std::uint8_t* entry);
  virtual void MakeSampleEntry(int chair, std::uint8_t* entry);
  virtual int StorePairTable(int chair, const std::uint8_t* reply, std::size_t size);
  virtual int StoreNames(const std::uint8_t* reply, std::size_t size);
  virtual std::string GetDefaultPlayerName(int chair) const;

  // ---- the owner's side (not virtual) ----
  // Time and randomness; null uses the process-wide ones.
  void SetSources(plat::ClockSource* clock, plat::RandomSource* random);
  // Seats a looker of the chair in player->chair; takes ownership. The watched chair, or -1.
  int AddLooker(TablePlayer* player);
  int GetLookerCount(int chair) const;
  void SetLevelNames(const LevelNameMap* names) { levelNames_ = names; }
  // Keeps a copy of a result for ReplayStoredResult.
  void StoreResult(const std::int32_t* record, int sizeBytes);

  TablePlayer* PlayerAt(int chair) const { return InChairs(chair) ? players_[chair] : nullptr; }
  int ChairCount() const { return chairs_; }
  int RoomId() const { return roomId_; }
  std::uint32_t Options() const { return options_; }
  std::uint32_t Status() const { return status_; }
  int GameNumber() const { return gameNumber_; }
  int Banker() const { return banker_; }
  void SetBanker(int chair) { if (InChairs(chair)) banker_ = chair; }
  int ScoreUnit() const { return scoreUnit_; }
  int DepositUnit() const { return depositUnit_; }
  bool IsDepositGame() const { return allHave4_; }
  const GameLimits& Limits() const { return limits_; }
  const char* GameId() const { return gameId_; }
  int Team(int chair) const { return InChairs(chair) ? team_[chair] : -1; }
  void SetTeam(int chair, int team) { if (InChairs(chair)) team_[chair] = team; }
  int ResultKind() const { return resultKind_; }
  std::uint32_t TurnLimit() const { return turnLimit_; }
  std::uint32_t TimeUsed(int chair) const { return InChairs(chair) ? timeUsed_[chair] : 0; }
  int ChairWord(int chair) const { return InChairs(chair) ? chairWords_[chair] : 0; }
  void SetChairWord(int chair, int word) { if (InChairs(chair)) chairWords_[chair] = word; }
  void SetPlayerWord(int chair, int word) { if (InChairs(chair)) playerWords_[chair] = word; }
  void SetPlayerWordB(int chair, int word) { if (InChairs(chair)) playerWordsB_[chair] = word; }
  void SetJoinStamp(int chair, std::uint32_t tick) { if (InChairs(chair)) joinStamps_[chair] = tick; }
  void SetAgreeWord(int chair, int word) { if (InChairs(chair)) wordC_[chair] = word; }
  void SetAgreement(int chair, int other, int value) {
    if (InChairs(chair) && InChairs(other)) agreement_[chair][other] = value;
  }
  void SetFlagWord(int index, int value) { if (index >= 0 && index < 3) flags_[index] = value; }
  int UnreadyCount(int chair) const { return InChairs(chair) ? unready_[chair] : 0; }
  int RobotAdjustment(int chair) const { return InChairs(chair) ? robotAdjust_[chair] : 0; }
  const char* StoredName(int chair) const;
  // The three words kept for a viewer and a robot's chair (sex, word, portrait), or null.
  const std::int32_t* PairCell(int chair, int other) const;

  // Support functions of the table rules.
  static int LevelIndex(int score, int unit);
  static int StakeFactor(const std::int32_t* values, int a, int n);
  static int LevelValue(int index);  // V of the level table
  static bool LookupLevelName(const LevelNameMap* names, int key, char* out16);

 protected:
  bool InChairs(int chair) const { return chair >= 0 && chair < kMaxChairs && chair < chairs_; }
  std::uint32_t Now() const;
  // A tick to keep in a field where 0 means "not set".
  std::uint32_t NowStamp() const;
  plat::RandomSource& Rng() const;
  int RandomBelow(int n) const;
  bool AllPlayerWordsHave(std::int32_t mask, bool seatedOnly) const;
  bool AnyPlayerWordHas(std::int32_t mask) const;
  bool AnyPlayerWordBHas(std::int32_t mask) const;
  bool IsExcusedOrEmpty(int chair) const;
  void ClearGameFlags();

  // Table description.
  int roomId_;
  std::array<std::uint8_t, kTableInfoSize> tableInfo_{};
  int roomValueA_;
  int roomValueB_;
  int chairs_;
  std::uint32_t options_;
  int option2_;

  // People: the user map owns every object; the looker maps list the lookers per chair.
  std::map<std::int32_t, TablePlayer*> users_;
  std::array<std::map<std::int32_t, TablePlayer*>, kMaxChairs> lookers_{};
  std::array<TablePlayer*, kMaxChairs> players_{};
  std::array<std::int32_t, kMaxChairs> chairValues_{};
  std::array<std::int32_t, kMaxChairs> playerWords_{};
  std::array<std::int32_t, kMaxChairs> playerWordsB_{};

  // Game.
  bool allHave2_ = false, allHave4_ = false, allHave4000_ = false;  // game flags
  std::array<std::int32_t, 3> flags_{};
  GameLimits limits_{};
  std::array<std::int32_t, kMaxChairs> robotAdjust_{};
  int firstGame_ = 0;
  int gameNumber_ = 0;
  int banker_ = 0;
  std::array<std::int32_t, kMaxChairs> team_{};
  int recordWord_ = 0;
  std::array<std::uint32_t, kMaxChairs> joinStamps_{};
  char gameId_[32] = {};

  // Status and turns.
  std::uint32_t status_ = 0;
  std::uint32_t statusTick_ = 0;
  int currentChair_ = -1;
  std::uint32_t actionTick_ = 0;
  std::uint32_t turnTick_ = 0;
  std::uint32_t gameTick_ = 0;
  std::array<std::int32_t, kMaxChairs> wordA_{};
  std::array<std::uint32_t, kMaxChairs> timeUsed_{};
  std::array<std::int32_t, kMaxChairs> wordC_{};
  std::array<std::uint32_t, kMaxChairs> turnStamps_{};
  std::array<std::int32_t, kMaxChairs> moveCounters_{};
  std::array<std::int32_t, kMaxChairs> wordF_{};
  std::array<std::int32_t, kMaxChairs> chairWords_{};
  std::array<std::int32_t, kMaxChairs> wordH_{};
  std::int32_t agreement_[kMaxChairs][kMaxChairs] = {};
  int scoreUnit_ = 0;
  int depositUnit_ = 0;
  int resultKind_ = 0;
  std::uint32_t turnLimit_ = 0;
  std::uint32_t resetTick_ = 0;
  std::uint32_t countdownStart_ = 0;
  int countdownSeconds_ = 0;
  std::array<std::int32_t, 5> fiveWords_{};
  std::array<std::int32_t, kMaxChairs> unready_{};
  std::array<PlayerSnapshot, kMaxChairs> snapshots_{};
  std::array<bool, kMaxChairs> snapshotSet_{};

  // Owner buffers.
  std::string resultBuffer_;  // bytes of a stored result
  int resultMarker_ = -1;
  int resultWord_ = 0;
  std::array<std::array<std::int32_t, 4>, kMaxChairs * kMaxChairs> pairTable_{};  // three words and a "stored" mark
  bool pairTableMade_ = false;
  std::array<std::array<char, 52>, kMaxChairs> names_{};
  bool namesMade_ = false;
  const LevelNameMap* levelNames_ = nullptr;

 private:
  plat::ClockSource* clock_ = nullptr;
  plat::RandomSource* random_ = nullptr;
};
