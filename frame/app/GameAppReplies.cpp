// The application's side of entering the room or the match and of the server's replies: the enter
// replies, the match information, the silver limits. Every reply is checked for its length before
// a field of it is read.
#include "frame/app/GameApp.h"

#include <cstdio>
#include <cstring>

#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallUtil.h"
#include "frame/app/RecordReader.h"
#include "frame/app/RequestRecords.h"
#include "pexlib/PexLog.h"

namespace {

constexpr char kGameGoneText[] = "您断线时的那局游戏已经结束了。";

}  // namespace

bool CGameApp::EnterGame() { return IsMatchMode() ? EnterMatch() : EnterRoom(); }

bool CGameApp::EnterRoom() {
  if (IsOffline()) return true;
  CGameConnection* connection = GetConnection();
  std::string error;
  if (!connection || !connection->EnterRoom(error)) {
    PexLog("enter room: %s", error.c_str());
    ShowStatusText(error, true);
    FailureDelay(2000);
    if (mainWnd_) mainWnd_->PostClose();
    return false;
  }
  ShowStatusText(std::string(), false);
  if (mainWnd_) mainWnd_->StartNetStatsTimer();
  PexLog("entered room %d, table %d, chair %d", GetRoomID(), GetTableNo(), GetChairNo());
  // Started again to go back to a game that the table no longer runs (it ended meanwhile, or the
  // server itself went away): the player learns why he sits at an idle table.
  if (cmdField9_ == 1 && !lookOn_ && !IsGamePlaying()) {
    PexLog("%s", kGameGoneText);
    ShowMessageBox(kGameGoneText, EngineMessage{}, EngineMessage{}, 10, 48, "kdf抱歉");
  }
  return true;
}

bool CGameApp::EnterMatch() {
  if (IsOffline()) return true;
  CGameConnection* connection = GetConnection();
  std::string error;
  if (!connection || !connection->EnterMatch(error)) {
    PexLog("enter match: %s", error.c_str());
    ShowStatusText(error, true);
    FailureDelay(2000);
    if (mainWnd_) mainWnd_->PostClose();
    return false;
  }
  ShowStatusText(std::string(), false);
  return true;
}

bool CGameApp::CanRequestForceQuit() {
  if (TestRoomKindBit1()) return false;
  CGameData* data = GetGameData();
  return !data || data->forceQuitRequests < 2;
}

std::string CGameApp::GetMachineUniqueID() const {
  if (!machineId_.empty()) return machineId_;
  char id[32] = {};
  frame::GetMachineUniqueID(id);
  return std::string(id, strnlen(id, sizeof id));
}

void CGameApp::OnEnterReply1() {
  if (chairNo_ == -1) chairNo_ = 0;
  FrameEnterReply(1);
}

void CGameApp::OnEnterReply2() {
  if (chairNo_ == -1) chairNo_ = 0;
  gamePlaying_ = 1;
  FrameEnterReply(2);
}

void CGameApp::OnEnterReply3() {
  if (chairNo_ == -1) chairNo_ = 0;
  gamePlaying_ = 1;
  FrameEnterReply(3);
}

void CGameApp::OnMatchInfo(const std::uint8_t* reply, std::size_t length) {
  if (chairNo_ == -1) chairNo_ = 0;
  if (!reply || length < req::match::kReplyMin) {
    PexLog("match info of %u bytes dropped", static_cast<unsigned>(length));
    return;
  }
  TablePlayerRecord& tp = tablePlayers_[0];
  std::memcpy(tp.bytes.data(), reply, req::match::kPlayerHead);
  std::memcpy(matchBlock_.bytes.data(), reply + req::match::kBlockAt, req::match::kBlockSize);
  matchStage_ = ReadInt(reply, length, req::match::kStageWord);
  tp.SetInt(tp_field::kNextTierPoints, ReadInt(reply, length, req::match::kNextTierWord));
  TablePlayerToUser(seats_[0], tp, 0, ownTable_);
  FrameMatchInfo(reply, length);
}

void CGameApp::OnMatchClosed(const std::uint8_t* reply, std::size_t length) {
  const char* text = reinterpret_cast<const char*>(reply);
  ShowMessageBox(reply ? std::string(text, strnlen(text, length)) : std::string(), 5);
  CloseMainWindow();
}

void CGameApp::OnTooLittleSilver(const std::uint8_t* reply, std::size_t length) {
  const int carried = ReadInt(reply, length, req::kSilverCarried);
  const int minimum = ReadInt(reply, length, req::kSilverLimit);
  // Without the figures or a bar to move silver through, the player still hears why.
  if (!IsSilverTransferAllowed() || !HasInputBar() || length < req::kSilverReplyMin) {
    ShowQuitMessageBox("对不起，您的银子不够啦！", 10, 48, "kdf没钱");
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "本房间最少需携带银子%d两\r\n您只携带了%d两\r\n仍少了%d两,是否从保险箱划银？", minimum,
                carried, minimum - carried);
  ShowSilverOffer(text, minimum, 10, 53, "kdf财神");
}

void CGameApp::OnTooMuchSilver(const std::uint8_t* reply, std::size_t length) {
  const int carried = ReadInt(reply, length, req::kSilverCarried);
  const int maximum = ReadInt(reply, length, req::kSilverLimit);
  if (!IsSilverTransferAllowed() || !HasInputBar() || length < req::kSilverReplyMin) {
    ShowQuitMessageBox("客官，您的银子也太多了，快去存起来吧！", 10, 48, "kdf财神");
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "本房间最多可携带银子%d两\r\n您携带了%d两\r\n仍超了%d两,是否将银子存入保险箱？", maximum,
                carried, carried - maximum);
  ShowSilverOffer(text, maximum, 10, 53, "kdf财神");
}
