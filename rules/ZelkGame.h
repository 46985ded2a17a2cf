// This game's table rules without the table base under them: the deal and the turned-up card,
// partnerships and seat order, throws, passes and trick ends, game over, scores with the win
// streak and bomb rewards, and the snapshot, start and result records. The game's rules object
// runs them on its table base through ZelkTableHost; tests run them on a small host of their own.
//
// Nothing here trusts a record: the thrower's chair is the one the owner passes, its cards must
// be in its hand (each once), a leading throw is re-read, and a pass on an open trick is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Random.h"
#include "rules/Cards.h"
#include "rules/Records.h"
#include "rules/ZelkPatterns.h"

// What the game takes from the table base under it.
class ZelkTableHost {
 public:
  virtual ~ZelkTableHost() = default;
  virtual int HostRoomId() const = 0;
  virtual int HostGameNumber() const = 0;
  virtual int HostBanker() const = 0;
  virtual void HostSetBanker(int chair) = 0;
  virtual int HostCurrentChair() const = 0;
  virtual void HostSetCurrentChair(int chair) = 0;
  virtual void HostSetCurrentChairTimed(int chair, int seconds) = 0;
  virtual std::uint32_t HostStatus() const = 0;
  virtual void HostSetStatus(std::uint32_t status) = 0;
  virtual void HostSetResultKind(int kind) = 0;
  virtual int HostPlayerWord(int chair) const = 0;
  virtual int HostChairWord(int chair) const = 0;
  virtual int HostScoreUnit() const = 0;
  virtual int HostDepositUnit() const = 0;
  // Start-record flags: every seated player word has 0x4 / 0x4000.
  virtual int HostDepositGameFlag() const = 0;
  virtual int HostAllFlag4000() const = 0;
  virtual std::string HostGameId() const = 0;
  virtual std::uint32_t HostActionTick() const = 0;
  virtual std::uint32_t HostTurnTick() const = 0;
  virtual std::uint32_t HostNow() const = 0;
  // Drives the shuffle, the first banker and the turned-up card.
  virtual plat::RandomSource& HostRandom() const = 0;
};

class ZelkGame {
 public:
  static constexpr int kChairs = 4;
  static constexpr int kCards = 108;
  static constexpr int kDecks = 2;
  static constexpr int kHandCapacity = 32;
  static constexpr int kDealtPerSeat = 27;
  static constexpr int kFirstTurnSeconds = 25;

  // `random`, when given, replaces the host's generator; it must outlive the game.
  explicit ZelkGame(ZelkTableHost& host, plat::RandomSource* random = nullptr);

  const ZelkPatterns& Patterns() const { return patterns_; }
  void SetOptions(int options) { patterns_.SetOptions(options); }
  // The owned table state; null until CreateGameState.
  TableState* State() { return state_.get(); }
  const TableState* State() const { return state_.get(); }
  // "<program folder>/ZeLkSvr.ini" unless set (tests).
  void SetServerIniPath(std::string path) { iniPath_ = std::move(path); }
  std::string GetServerIniPath() const;

  // ---- table life ----
  void Reset(bool full);
  void ResetRound();
  void CreateGameState();
  void DealCards();
  // Deals each chair of `chairMask` all `size` (up to 8) copies of one face, a face of its own,
  // in every later deal; the rest stays shuffled. 0 deals plainly.
  void SetBombDeal(unsigned chairMask, int size);
  int DealOneCard(int chair);
  void UpdateShowHandFlag();
  int PickBanker();
  // The first finisher leads the next game; without one the banker stays.
  int PickNextBanker() const;
  int StartTurns();

  // ---- seats ----
  static int NextPlayingSeat(int chair, int leaderPartner, int banker, int chairs);
  int GetNextChair(int chair) const;
  int PartnerFromLastPair(int chair) const;
  int GetPartnerSeat(int chair) const;
  int FindChairByPlace(int place) const;

  // ---- cards ----
  int GetHandCount(int chair) const;
  int GetSeatCards(int chair, int* out) const;  // out holds kHandCapacity ids, -1 padded
  CardSlot* FindCardSlot(int id);
  int GetHighestCard(int chair) const;
  int HasCards(int chair, const int* ids, int n) const;
  int MoveCard(int from, int to, int id);
  int SetCardOwnerState(int id, int owner, int state);
  int CheckCardSet() const;
  int HandPoints(int chair) const;

  // ---- play ----
  int CanPlayNow(int chair) const;
  // A pass is allowed only while the trick has a play to pass on.
  int CanPass(int chair) const;
  // Checks a throw of `chair` (the owner's word, not the record's) and puts the server's reading
  // of the cards into the record; 1 = valid. Nothing of the table changes.
  int OnPlayCards(ThrowRecord& t, int chair);
  void ApplyPlay(const ThrowRecord& t);
  void RecordBomb(const ThrowRecord& t);
  int AccountTurnTime(int chair);
  void AddTrickPoints(const ThrowRecord& t);
  // 1 when the game is over.
  int OnThrowAccepted(ThrowRecord& t);
  // 1 when the game is over, 0 when play goes on, -1 when refused (nothing changed).
  int OnPass(PassRecord& p, int chair);
  void CollectTrickCards(int chair);
  void EndTrick();
  bool CheckGameOver();
  int IsStatusBit4() const;
  int SetEndKindThree();
  int GetAutoPlayChair(int chair, int seconds, std::uint32_t now) const;

  // ---- scores ----
  static int BombRewardPoints(int size, int card);
  void CalcBombReward(int chair);
  int CalcChairScore(int chair, int a, int b);
  // Units per chair (int[8]); 0 when the game has no result to score.
  int CalcScores(int* units);
  int ComputeScoreDeltas(const int* units, int* scoreChange, int* depositChange) const;

  // ---- records ----
  void FillTableSettings(StartRecord& head) const;
  void FillGameState(TableState& out, int chair, bool hideAll, std::uint32_t now);
  void FillStartRecord(StartRecord& out, int chair, bool hide);
  void FillTableRecordGame(TableRecord& out) const;
  // The game's part of the result around the base part: before it, places, hands and dealt
  // hands; after it (CalcScores has run), bomb rewards, final points, streak, end kind.
  void FillResultBeforeBase(ResultRecord& r) const;
  void FillResultAfterBase(ResultRecord& r) const;
  // 980: the base score, replaced by the server INI "basescore" when positive.
  int BaseScore(int collected) const;
  void ApplyResultHistory(const ResultRecord& r);

  // ---- game fields (read by the owner and tests) ----
  int TurnSeconds() const { return turnSeconds_; }
  int EndKind() const { return endKind_; }
  void SetEndKind(int kind) { endKind_ = kind; }
  int WinStreak() const { return winStreak_; }
  int LeaderPartner() const { return leaderPartner_; }
  int FirstSeat() const { return firstSeat_; }
  int RecordPartner() const { return recordPartner_; }
  int TurnedCard() const { return turnedCard_; }
  int TurnedPosition() const { return turnedPosition_; }
  int FourJokerSeat() const { return fourJokerSeat_; }
  int Passed(int chair) const { return ValidChair(chair) ? passed_[chair] : 0; }
  int EndHandPoints(int chair) const { return ValidChair(chair) ? endHandPoints_[chair] : 0; }
  const int* LosingPair() const { return losingPair_; }
  const int* LastWinningPair() const { return lastWinningPair_; }
  int History(int chair, int game) const { return history_[chair][game]; }
  int HistoryTotal(int chair) const { return totals_[chair]; }
  const int (&DealtHands() const)[kChairs][kHandCapacity] { return dealtHands_; }

 private:
  static bool ValidChair(int chair) { return chair >= 0 && chair < kChairs; }
  plat::RandomSource& Rng() const;
  // Takes the table points for a chair; returns them.
  int TakePoints(int chair);
  // Gives every unfinished seat the next place and counts its hand points.
  void FinishRemainingSeats();
  int SeatWithFourJokers() const;

  ZelkTableHost& host_;
  plat::RandomSource* random_;
  ZelkPatterns patterns_;
  std::unique_ptr<TableState> state_;
  std::string iniPath_;

  int valueCounts_[8][kValueSlots] = {};
  int dealtHands_[kChairs][kHandCapacity] = {};
  int dealMarker_ = 0;
  int turnSeconds_ = 30;
  int history_[8][30] = {};
  int totals_[8] = {};
  int endHandPoints_[8] = {};
  int endKind_ = -1;
  int jokersPerSeat_[8] = {};
  int fourJokerSeat_ = -1;
  int gamesSinceFull_ = 0;
  int winStreak_ = 0;
  int lastWinningPair_[2] = {-1, -1};
  int carriedPair_[2] = {-1, -1};
  int losingPair_[2] = {-1, -1};
  int firstSeat_ = 0;
  int passed_[kChairs] = {};
  int recordPartner_ = -1;
  int suitFaceCounts_[kChairs][64] = {};
  int bombRewardDone_[kChairs] = {};
  int leaderPartner_ = -1;
  int turnedCard_ = -1;
  int turnedPosition_ = -1;
  int showHandCounter_ = 0;
  unsigned bombChairs_ = 0;
  int bombSize_ = 0;
};
