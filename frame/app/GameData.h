// The frame's view of the game-data holder that each game supplies.
#pragma once

#include <cstddef>
#include <cstdint>

class CGameData {
 public:
  CGameData() = default;
  virtual ~CGameData() = default;

  virtual int IsPlaying() = 0;
  virtual int GetStateWord48() = 0;
  virtual int IsChairReady(int chair) = 0;
  virtual int GetStatus() = 0;
  virtual void SetStatus(int value) = 0;
  virtual int GetGameNumber() = 0;
  virtual int GetStakeUnit36() = 0;
  virtual int GetStakeUnit40() = 0;
  virtual int GetCurrentChair() = 0;
  virtual int GetLeaderChair() = 0;
  virtual void ClearTableState() = 0;
  virtual void SetCurrentChair(int chair) = 0;
  virtual void SetChairReady(const std::uint8_t* record, std::size_t size) = 0;
  virtual int ResetCounters() {
    forceQuitRequests = 0;
    forceQuitTick = 0;
    return 0;
  }

  // Read and written directly by the exit rules and the GameFrame.
  int forceQuitRequests = 0;
  int forceQuitTick = 0;
};
