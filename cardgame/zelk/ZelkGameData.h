// The client's copy of the table: the table record, the table-state snapshot and the last result,
// with the accessors of the snapshot's header and the chairs' ready flags.
#pragma once

#include <cstdint>

#include "frame/app/GameData.h"
#include "rules/Records.h"

constexpr std::int32_t kChairReadyBit = 2;
constexpr int kChairFlagWords = 8;

class CZelkGameData : public CGameData {
 public:
  CZelkGameData();
  ~CZelkGameData() override = default;

  int IsPlaying() override;
  int GetStateWord48() override;
  int IsChairReady(int chair) override;
  int GetStatus() override;
  void SetStatus(int value) override;
  int GetGameNumber() override;
  int GetStakeUnit36() override;
  int GetStakeUnit40() override;
  int GetCurrentChair() override;
  int GetLeaderChair() override;
  void ClearTableState() override;
  void SetCurrentChair(int chair) override;
  // `record`: a player record, its chair at byte 12; `size` its length.
  void SetChairReady(const std::uint8_t* record, std::size_t size) override;
  int ResetCounters() override;
  virtual ResultRecord* GetResultRecord();
  virtual TableState* GetTableState();
  virtual TableState* GetTableState2();
  virtual int GetStateWord72();
  virtual int GetStateWord76();
  virtual int GetLevelValue();
  virtual int GetTurnSeconds();
  virtual int GetStateWord68();
  virtual int ClearChairReady(int chair);
  virtual int StoreStartRecord(const StartRecord& record);
  virtual void StoreResult(const ResultRecord& record);

  int GetLeaderPartner() const { return state_.head.leaderPartner; }
  TableRecord* GetTableRecord() { return &table_; }

 private:
  TableRecord table_{};
  TableState state_{};
  ResultRecord result_{};
};
