/*
 * Gives a table its replay recorder, its idle limit and its start check, all reached through the
 * one host pointer kept here. Without a host App() returns null and the operations that ask for it
 * return early. The recorder is built on a board object that must be registered first, and the two
 * are then brought into step. The idle path runs from the limit in the table record, through a
 * delayed engine message, to the quit box, so ReadIdleLimit has to come before StartIdleTimer.
 */
#include "frame/ui/TableScene.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/TableSceneReplay.h"

namespace {

CTableHost* g_host = nullptr;

// Seconds the server may give as the idle limit; more would overflow the delay in milliseconds.
constexpr int kMaxIdleSeconds = INT_MAX / 1000;

}  // namespace

// Character 7 with size 2 gives "Character7Type2". Two ints of up to 11 characters, 13 fixed
// letters and the terminator need 36 bytes, so 48 cannot cut the name.
std::string CTableHost::GetPortraitImage(int character, int size) {
  char name[48];
  std::snprintf(name, sizeof name, "Character%dType%d", character, size);
  return name;
}

CTableHost* GetTableHost() { return g_host; }
void SetTableHost(CTableHost* host) { g_host = host; }

CLmObject* GetGameFrame() { return g_host ? g_host->GetGameFrame() : nullptr; }
CLmSequencer* GetFrameSequencer() { return g_host ? g_host->GetFrameSequencer() : nullptr; }

CTableScene::CTableScene() = default;

CTableScene::~CTableScene() {
  // The recorder goes while its owner object, a child deleted with the scene, still exists.
  recorder_.reset();
}

CGameApp* CTableScene::App() const { return g_host ? g_host->GetApp() : nullptr; }

int CTableScene::CreateRecorder() {
  CGameApp* app = App();
  if (!app || (!app->IsRecordingEnabled() && !app->IsReplayMode())) return 0;
  if (!recorderOwner_) {
    recorderOwner_ = new RecorderOwner(*this);
    RegisterObject(recorderOwner_);
    if (!recorderOwner_->IsRegistered()) {  // a scene outside the engine has nowhere to put it
      delete recorderOwner_;
      recorderOwner_ = nullptr;
      return 0;
    }
    // Owned by the scene: it refers back to it and must not outlive it.
    AddChild(recorderOwner_, kLinkOwned);
  }
  if (app->IsMatchMode()) {
    recorder_ = std::make_unique<CMatchReplayRecorder>(*app, *recorderOwner_);
  } else {
    recorder_ = std::make_unique<CReplayRecorder>(*app, *recorderOwner_);
  }
  recorderOwner_->MakeSystemLayer();
  recorderZ_ = 10000.0;
  recorderOwner_->SetZ(recorderZ_);
  recorder_->SetGapCap(5000);
  recorderShown_ = app->IsReplayMode();
  if (recorderShown_) {
    recorderOwner_->Show();
  } else {
    recorderOwner_->Hide();
  }
  // recorder_ is set only after the constructor has finished, and the owner looks the recorder up
  // through the scene, so the buttons and the board can be matched to it only from here on.
  recorder_->UpdateButtons();
  recorderOwner_->Redraw();
  return recorderOwner_->Invalidate();
}

std::uint32_t CTableScene::GetRecorderBoardId() const { return recorderOwner_ ? recorderOwner_->GetId() : 0; }

void CTableScene::PlaceRecorder(double x, double y) {
  if (!recorderOwner_) return;
  recorderOwner_->MoveTo(x, y);
  recorderOwner_->Invalidate();
}

void CTableScene::ReadIdleLimit() {
  CGameApp* app = App();
  if (!app || !app->TestRoomKindBit6() || !app->TestRoomKindBit7()) return;
  const std::vector<std::uint8_t>& record = app->GetTableRecord();
  // The four bytes at offset 56 end at byte 59. A shorter record leaves the limit as it was, and
  // its initial -1 starts no timer.
  if (record.size() < 60) return;
  idleLimit_ = ReadInt(record.data(), record.size(), 56);
}

void CTableScene::StartIdleTimer() {
  StopIdleTimer();
  CGameApp* app = App();
  if (!app || !app->TestRoomKindBit6() || !app->TestRoomKindBit7()) return;
  if (idleDelay_ != 0 || idleLimit_ <= 0) return;
  // The cap is 2147483 seconds, which makes 2147483000 ms, still below INT_MAX.
  const int seconds = idleLimit_ > kMaxIdleSeconds ? kMaxIdleSeconds : idleLimit_;
  EngineMessage expired;
  MakeEngineMessage(expired, static_cast<int>(GetId()), kIdleExpired, 0, 0);
  idleDelay_ = ActDelay(static_cast<std::uint32_t>(seconds) * 1000u, &expired);
}

void CTableScene::StopIdleTimer() {
  if (idleDelay_ == 0) return;
  CancelEvent(idleDelay_);
  idleDelay_ = 0;
}

void CTableScene::RequestStartCheck() {
  CGameApp* app = App();
  if (!app || !app->TestRoomKindBit1()) return;
  // A non-null App() already proves that g_host is set.
  CGameConnection* connection = g_host->GetConnection();
  if (!connection) return;
  std::string errorText;
  (void)connection->Request201302(errorText);
}

int CTableScene::OnMessage(EngineMessage* message) {
  if (message && message->code == kIdleExpired) {
    if (CGameApp* app = App()) {
      app->ShowQuitMessageBox("由于您长时间没有开始游戏，系统请您离开游戏", 10, 48, "kdf抱歉");
    }
  }
  return 1;
}
