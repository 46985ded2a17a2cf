#include "frame/ui/TableScene.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"

namespace {

CTableHost* g_host = nullptr;

// Seconds the server may give as the idle limit; more would overflow the delay in milliseconds.
constexpr int kMaxIdleSeconds = INT_MAX / 1000;

}  // namespace

std::string CTableHost::GetPortraitImage(int character, int size) {
  char name[48];
  std::snprintf(name, sizeof name, "Character%dType%d", character, size);
  return name;
}

CTableHost* GetTableHost() { return g_host; }
void SetTableHost(CTableHost* host) { g_host = host; }

CLmObject* GetGameFrame() { return g_host ? g_host->GetGameFrame() : nullptr; }
CLmSequencer* GetFrameSequencer() { return g_host ? g_host->GetFrameSequencer() : nullptr; }

// The recorder is no engine object of its own: this child of the scene receives its delays (and
// any other engine message meant for it) and hands them on, and it answers what the recorder asks
// of its owner through the scene.
class CTableScene::RecorderOwner : public CLmSceneObject, public IReplayOwner {
 public:
  explicit RecorderOwner(CTableScene& scene) : scene_(scene) {}

  int OnMessage(EngineMessage* message) override {
    if (CReplayPlayer* recorder = scene_.GetRecorder()) {
      recorder->OnMessage(static_cast<std::uint32_t>(message->code));
    }
    return 1;
  }

  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override {
    if (CTableHost* host = GetTableHost()) host->OnNotify(code, data, length);
  }
  std::uint64_t StartDelay(std::uint32_t ms) override {
    EngineMessage done;
    MakeEngineMessage(done, static_cast<int>(GetId()), static_cast<int>(kReplayDelayDone), 0, 0);
    return ActDelay(ms, &done);
  }
  void CancelDelay(std::uint64_t handle) override { CancelEvent(handle); }
  void SetSoundDisabled(bool off) override { CLmSceneObject::SetSoundDisabled(off ? 1 : 0); }

 private:
  CTableScene& scene_;
};

CTableScene::CTableScene() = default;

CTableScene::~CTableScene() {
  // The recorder goes first: its owner object is the registry's and may already be gone.
  recorder_.reset();
}

CGameApp* CTableScene::App() const { return g_host ? g_host->GetApp() : nullptr; }

int CTableScene::CreateRecorder() {
  CGameApp* app = App();
  if (!app || (!app->IsRecordingEnabled() && !app->IsReplayMode())) return 0;
  if (!recorderOwner_) {
    recorderOwner_ = new RecorderOwner(*this);
    RegisterObject(recorderOwner_);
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
  if (recorderShown_) recorderOwner_->Show();
  return recorderOwner_->Invalidate();
}

void CTableScene::PlaceRecorder(double x, double y) {
  if (!recorderOwner_) return;
  recorderOwner_->MoveTo(x, y);
  recorderOwner_->Invalidate();
}

void CTableScene::ReadIdleLimit() {
  CGameApp* app = App();
  if (!app || !app->TestRoomKindBit6() || !app->TestRoomKindBit7()) return;
  const std::vector<std::uint8_t>& record = app->GetTableRecord();
  if (record.size() < 60) return;
  const std::uint8_t* p = record.data() + 56;
  idleLimit_ = static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                         std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

void CTableScene::StartIdleTimer() {
  StopIdleTimer();
  CGameApp* app = App();
  if (!app || !app->TestRoomKindBit6() || !app->TestRoomKindBit7()) return;
  if (idleDelay_ != 0 || idleLimit_ <= 0) return;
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
