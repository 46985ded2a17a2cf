// A game-data holder with no game: every question answers 0 and every change is dropped. For tests
// of the frame where the table's state does not matter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/app/GameData.h"

class NullGameData : public CGameData {
 public:
  int IsPlaying() override { return 0; }
  int GetStateWord48() override { return 0; }
  int IsChairReady(int) override { return 0; }
  int GetStatus() override { return 0; }
  void SetStatus(int) override {}
  int GetGameNumber() override { return 0; }
  int GetStakeUnit36() override { return 0; }
  int GetStakeUnit40() override { return 0; }
  int GetCurrentChair() override { return 0; }
  int GetLeaderChair() override { return 0; }
  void ClearTableState() override {}
  void SetCurrentChair(int) override {}
  void SetChairReady(const std::uint8_t*, std::size_t) override {}
};
