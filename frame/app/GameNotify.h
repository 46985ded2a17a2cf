// The frame's sink for notifications from the game server: one handler per code, each updating the
// mirror or handing the record on to the table view's owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/app/RecordReader.h"
#include "rules/WireCodes.h"

class CGameApp;
class CGameData;

// What the GameFrame and the engine objects receive; every call is skipped when that side is absent.
class INotifyOwner {
 public:
  virtual ~INotifyOwner() = default;
  // Code and record for the GameFrame or an engine object ("SubSystem", "MainGame").
  virtual void Forward(int code, const std::uint8_t* data, std::size_t length) = 0;
  virtual void PlaySound(const std::string& name) = 0;
  // A notification that failed: the main window reports it to the server.
  virtual void ReportFailure(int code, std::size_t length) = 0;
};

class CGameNotify {
 public:
  CGameNotify(CGameApp& app, INotifyOwner* owner, CGameData* gameData)
      : app_(app), owner_(owner), gameData_(gameData) {}
  virtual ~CGameNotify() = default;

  virtual int OnNotify(int code, const std::uint8_t* data, std::size_t length);
  virtual void OnCallPlayer(const std::uint8_t* data);
  virtual void OnNotifyDone(int code, const std::uint8_t* data, std::size_t length);
  virtual void OnAdvertText(const std::uint8_t* data);
  virtual void OnUserChat(const std::uint8_t* data);
  virtual void OnSeatInfo(const std::uint8_t* data);
  virtual void OnPlayerLeft(const std::uint8_t* data);
  virtual void OnQuitRequest(const std::uint8_t* data);
  virtual void OnQuitAnswer(const std::uint8_t* data);
  virtual void OnHallForward(const std::uint8_t* data);
  virtual void OnTablePlayerUpdate(const std::uint8_t* data);
  virtual void OnSeatEmptyEnd(const std::uint8_t* data);
  virtual void OnSilverShortEnd(const std::uint8_t* data);
  virtual void OnScoreShortEnd(const std::uint8_t* data);
  virtual void OnScoreOverEnd(const std::uint8_t* data);
  virtual void OnPlayerRoundLimitEnd(const std::uint8_t* data);
  virtual void OnTableRoundLimitEnd(const std::uint8_t* data);
  virtual void OnTimeWindowClosed(const std::uint8_t* data);
  virtual void OnNotify211138(const std::uint8_t* data);
  virtual void OnChatRecord(const std::uint8_t* data);
  virtual void OnResultLink(const std::uint8_t* data);
  virtual void OnIdleRoundsKick(const std::uint8_t* data);
  virtual void OnNotify211900(const std::uint8_t* data);
  virtual void OnSeatTexts(const std::uint8_t* data);
  virtual void OnPlayerEntry(const std::uint8_t* data);
  virtual void OnWatchEnded(const std::uint8_t* data);
  virtual void OnTablePlayers(const std::uint8_t* data);
  virtual void OnTableGameRecord(const std::uint8_t* data) { (void)data; }
  virtual void OnNotify211150(const std::uint8_t* data);
  virtual void OnNotify211170(const std::uint8_t* data);
  virtual void OnServerMessageBox(const std::uint8_t* data);
  virtual void OnMatchBegin(const std::uint8_t* data);
  virtual void OnNotify211220(const std::uint8_t* data);
  virtual void OnNotify211241(const std::uint8_t* data);
  virtual void OnNotify211190(const std::uint8_t* data);
  virtual void OnNotify211191(const std::uint8_t* data);
  virtual void OnWashoutFull(const std::uint8_t* data);
  virtual void OnGameTimeout(const std::uint8_t* data);
  virtual void OnMatchSystemCancel(const std::uint8_t* data);
  virtual void OnNotify211202(const std::uint8_t* data) { (void)data; }
  virtual void OnSignUpOk(const std::uint8_t* data);
  virtual void OnWithdrawn(const std::uint8_t* data);
  virtual void OnSignUpFailed(const std::uint8_t* data);
  virtual void OnGiveUpFailed(const std::uint8_t* data);
  virtual void OnNotify211242(const std::uint8_t* data);
  virtual void OnMatchBoard(const std::uint8_t* data);
  virtual void OnSeatScore(const std::uint8_t* data);
  virtual void OnSeatWord(const std::uint8_t* data);
  virtual void OnSeatList(const std::uint8_t* data);

  int GetLastCode() const { return lastCode_; }
  std::size_t GetLastLength() const { return lastLength_; }
  std::uint32_t GetLastTick() const { return lastTick_; }

  // The least length a frame code's record needs before its handler may read it; 0 when any will do.
  static std::size_t MinimumLength(int code);

 protected:
  CGameApp& app_;
  INotifyOwner* owner_;
  CGameData* gameData_;
  // The record being handled; handlers that take the whole length read it from here.
  std::size_t length_ = 0;

  void Forward(int code, const std::uint8_t* data) {
    if (owner_) owner_->Forward(code, data, length_);
  }
  // The record being handled, bounded by its length; every handler reads through it.
  RecordReader In(const std::uint8_t* data) const { return {data, length_}; }

 private:
  int lastCode_ = 0;
  int lastZero_ = 0;
  std::size_t lastLength_ = 0;
  std::uint32_t lastTick_ = 0;
};
