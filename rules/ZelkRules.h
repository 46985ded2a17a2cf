// CZelkRules: this game's rules object on the card-pattern base - four seats, two decks, the
// turned-up card and the partnerships, tricks, game over, scores and the records the table owner
// sends. The game itself lives in ZelkGame; this class gives it the table base and answers the
// operations of the rules classes with it. A temporary object (the card view's, for one question)
// has no table state and ranks cards at level 1.
#pragma once

#include <memory>

#include "rules/CardRules.h"
#include "rules/ZelkGame.h"

class CZelkRules : public CCardRules, private ZelkTableHost {
 public:
  CZelkRules();
  ~CZelkRules() override;

  // ---- table-base and card-base operations replaced here ----
  void Reset(int full) override;
  void ResetRound() override;
  int DealCards() override;
  void CreateGameState() override;
  int GetTableRecordSize() const override;
  int FillTableRecord(std::int32_t* record, int size) override;
  int GetGameStateSize() const override;
  int FillGameState(std::int32_t* record, int size, int chair, int hideAll) override;
  int GetStartRecordSize() const override;
  int FillStartRecord(std::int32_t* record, int size, int chair, int hide) override;
  int GetResultRecordSize() const override;
  int BuildGameResult(std::int32_t* record, int a, int b) override;
  bool IsIdle() const override;
  int GetNextChair(int chair) override;
  int StartTurns() override;
  int PickBanker() override;
  int PickNextBanker() override;
  std::uint32_t EnterPlaying() override;
  int CalcScores(std::int32_t* record, int a, int b, std::int32_t* units) override;
  void SetResultStakeUnit(std::int32_t* record) override;
  void ApplyResultToPlayers(const std::int32_t* record) override;
  int ComputeScoreDeltas(std::int32_t* record, int a, std::int32_t* scoreChanges,
                         std::int32_t* depositChanges) override;
  bool IsPlaying() const override;
  int GetAutoPlayChair(int chair, int seconds) override;
  int CalcChairScore(int a, int b, int c) const override;
  int IsGameRequest(int id) const override;
  void FillTableSettings(std::int32_t* record, int size) override;
  int DealOneCard(int chair) override;
  int MoveCard(int from, int to, int id) override;
  int SetCardOwnerState(int id, int owner, int state) override;
  void CollectTrickCards(int chair) override;
  void EndTrick() override;
  int GetHighestCard(int chair) override;
  CardSlot* FindCardSlot(int id) override;
  int GetSeatCards(int chair, int* out) override;
  int HasCards(int chair, const int* ids, int n) override;
  int CanPlayNow(int chair) override;
  int OnPlayCards(ThrowRecord& record, int chair) override;
  int ApplyPlay(ThrowRecord& record) override;
  int AccountTurnTime(int chair) override;
  void RecordBomb(const ThrowRecord& record) override;
  int OnThrowAccepted(ThrowRecord& record) override;
  int OnPass(PassRecord& record, int chair) override;
  void SetLevelValue(int level) override;
  int GetLevelValue() const override;
  int GetHandCount(int chair) const override;
  int GetPartnerSeat(int chair) override;

  // ---- operations added here, in slot order ----
  virtual int IsStatusBit4() const;
  virtual int SetEndKindThree();
  virtual void CalcBombReward(int chair);
  virtual int MatchGamePlays(int chair, const int* ids, int n, int specialsOnly, PlayList* list,
                             std::uint32_t mask) const;
  virtual int MatchMixed510K(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindMixed510K(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p) const;
  virtual int MatchSuited510K(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindSuited510K(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                             int suit) const;
  virtual int MatchThreeJokers(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindThreeJokers(const int* hand, int n, const int* counts, int size, int wild,
                              PlayRecord* p) const;
  virtual int FindChairByPlace(int place) const;
  virtual int CheckCardSet() const;

  // ---- the owner's side ----
  // A pass is taken only while the trick has a play to pass on.
  int CanPass(int chair) const { return game_->CanPass(chair); }
  int NextPlayingSeat(int chair, int leaderPartner, int banker, int chairs) const {
    return ZelkGame::NextPlayingSeat(chair, leaderPartner, banker, chairs);
  }
  ZelkGame& Game() { return *game_; }
  const ZelkGame& Game() const { return *game_; }
  const TableState* State() const { return game_->State(); }

 private:
  // ZelkTableHost
  int HostRoomId() const override { return roomId_; }
  int HostGameNumber() const override { return gameNumber_; }
  int HostBanker() const override { return banker_; }
  void HostSetBanker(int chair) override { SetBanker(chair); }
  int HostCurrentChair() const override { return currentChair_; }
  void HostSetCurrentChair(int chair) override { SetCurrentChair(chair); }
  void HostSetCurrentChairTimed(int chair, int seconds) override { SetCurrentChairTimed(chair, seconds); }
  std::uint32_t HostStatus() const override { return status_; }
  void HostSetStatus(std::uint32_t status) override { SetStatus(status); }
  void HostSetResultKind(int kind) override { resultKind_ = kind; }
  int HostPlayerWord(int chair) const override { return InChairs(chair) ? playerWords_[chair] : 0; }
  int HostChairWord(int chair) const override { return InChairs(chair) ? chairWords_[chair] : 0; }
  int HostScoreUnit() const override { return scoreUnit_; }
  int HostDepositUnit() const override { return depositUnit_; }
  int HostDepositGameFlag() const override { return allHave4_ ? 1 : 0; }
  int HostAllFlag4000() const override { return allHave4000_ ? 1 : 0; }
  std::string HostGameId() const override;
  std::uint32_t HostActionTick() const override { return actionTick_; }
  std::uint32_t HostTurnTick() const override { return turnTick_; }
  std::uint32_t HostNow() const override { return Now(); }
  plat::RandomSource& HostRandom() const override { return Rng(); }

  const ZelkPatterns& Zelk() const { return game_->Patterns(); }

  // A pointer, so that the const operations of the base (CalcChairScore) may run the game's
  // once-per-game bomb count.
  std::unique_ptr<ZelkGame> game_;
};
