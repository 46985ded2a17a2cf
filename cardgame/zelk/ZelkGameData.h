// The client's copy of the table: the table record, the table-state snapshot and the last result,
// with the accessors of the snapshot's header and the chairs' ready flags.
#pragma once

#include <cstdint>

#include "rules/Records.h"

constexpr std::int32_t kChairReadyBit = 2;
constexpr int kChairFlagWords = 8;

class CZelkGameData {
 public:
  CZelkGameData();
  virtual ~CZelkGameData() = default;

  virtual int IsPlaying();
  virtual int GetStateWord48();
  virtual int IsChairReady(int chair);
  virtual int GetStatus();
  virtual void SetStatus(int value);
  virtual int GetGameNumber();
  virtual int GetStakeUnit36();
  virtual int GetStakeUnit40();
  virtual int GetCurrentChair();
  virtual int GetLeaderChair();
  virtual void ClearTableState();
  virtual void SetCurrentChair(int chair);
  // `record`: a player record, its chair at byte 12; `size` its length.
  virtual void SetChairReady(const std::uint8_t* record, std::size_t size);
  virtual void ResetCounters();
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
