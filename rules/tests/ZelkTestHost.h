// Test helper: the smallest table base the game rules can run on.
#pragma once

#include <string>

#include "platform/core/Clock.h"
#include "rules/ZelkGame.h"

// Holds the table's state in plain public fields that the rules reach through the Host overrides,
// so a test can set a value before a call and read it afterwards. StartGame and EndGame bracket
// one game: the rules' calls in between move the chair, status and ticks. Time and random numbers
// come from the platform.
class ZelkTestHost : public ZelkTableHost {
 public:
  int roomId = 7;
  int gameNumber = 0;
  int banker = 0;
  int current = -1;
  std::uint32_t status = 0;
  int resultKind = 0;
  int playerWords[8] = {};
  int chairWords[8] = {};
  int scoreUnit = 1;
  int depositUnit = 0;
  std::uint32_t actionTick = 0, turnTick = 0;
  int lastTimedSeconds = -1;

  int HostRoomId() const override { return roomId; }
  int HostGameNumber() const override { return gameNumber; }
  int HostBanker() const override { return banker; }
  void HostSetBanker(int chair) override { banker = chair; }
  int HostCurrentChair() const override { return current; }
  void HostSetCurrentChair(int chair) override {
    // Naming the same chair again must not restart its ticks; the timed variant below does restart
    // them.
    if (chair == current) return;
    current = chair;
    actionTick = turnTick = plat::TickCount();
  }
  void HostSetCurrentChairTimed(int chair, int seconds) override {
    current = chair;
    actionTick = turnTick = plat::TickCount();
    lastTimedSeconds = seconds;
  }
  std::uint32_t HostStatus() const override { return status; }
  void HostSetStatus(std::uint32_t s) override { status = s; }
  void HostSetResultKind(int kind) override { resultKind = kind; }
  // A chair outside 0 to 7, such as the -1 that current holds between games, reads as 0 instead of
  // indexing outside the array.
  int HostPlayerWord(int chair) const override { return chair >= 0 && chair < 8 ? playerWords[chair] : 0; }
  int HostChairWord(int chair) const override { return chair >= 0 && chair < 8 ? chairWords[chair] : 0; }
  int HostScoreUnit() const override { return scoreUnit; }
  int HostDepositUnit() const override { return depositUnit; }
  int HostDepositGameFlag() const override { return 0; }
  int HostAllFlag4000() const override { return 0; }
  std::string HostGameId() const override { return "0123456789abcdef0123456789abcd"; }
  std::uint32_t HostActionTick() const override { return actionTick; }
  std::uint32_t HostTurnTick() const override { return turnTick; }
  std::uint32_t HostNow() const override { return plat::TickCount(); }
  plat::RandomSource& HostRandom() const override { return plat::Random(); }

  // What the table base does around the deal: count the game, deal, enter play.
  void StartGame(ZelkGame& game) {
    ++gameNumber;
    game.CreateGameState();
    game.DealCards();
    // Set before StartTurns, so rules that ask for the status there see 0x11; 0x101 then replaces
    // whatever StartTurns left.
    status = 0x11;
    game.StartTurns();
    status = 0x101;
  }
  void EndGame(ZelkGame& game) {
    // Picked before Reset, while the finished game's state is still there.
    banker = game.PickNextBanker();
    game.Reset(false);
    status = 0;
    // With -1 here, a next game opening on the chair that ended this one still restarts the ticks.
    current = -1;
    resultKind = 0;
  }
};
