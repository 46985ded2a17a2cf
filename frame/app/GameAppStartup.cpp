// Start-up and shutdown of the frame application: the log, the comm thread, the hall channel, the
// link to the game server with its version check, the status texts, and starting this program or
// the hall again.
#include "frame/app/GameApp.h"

#include <spawn.h>

#include <cstdio>
#include <thread>

#include "frame/app/CommWaitDlg.h"
#include "frame/app/GameCommThread.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallChannel.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexFlash.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/msg/Queue.h"

// The started program gets this process's environment unchanged.
extern char** environ;

namespace {

// Starts a program with an argument vector (no shell); the child is not waited for.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  // Program strings are GBK here, while the system call takes path and arguments in UTF-8. The
  // first argument is the program path itself, as a child expects.
  const std::string native = plat::GbkToUtf8(program);
  std::vector<std::string> utf8{native};
  for (const auto& a : args) utf8.push_back(plat::GbkToUtf8(a));
  // These pointers lead into the strings of utf8, so that list must be complete before the first
  // is taken and must live until the spawn returns. The null pointer marks the end of the vector.
  std::vector<char*> argv;
  for (auto& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn takes a path and does not search PATH. It returns an error number directly, so
  // zero is the success case.
  if (posix_spawn(&pid, native.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    plat::Trace("cannot start " + native);
    return false;
  }
  return true;
}


}  // namespace

namespace {

// The hall channel's owner while the main window does not exist yet (and after it has gone):
// the window is the real owner, this forwards to it.
class AppHallOwner : public frame::HallChannelOwner {
 public:
  explicit AppHallOwner(CGameApp& app) : app_(app) {}
  // The window is looked up at each call, so a record that comes before CreateMainWindow goes to
  // the application and a later one to the window.
  bool ApplyStartupRecord(std::span<const std::uint8_t> record) override {
    if (auto* w = app_.GetMainWnd()) return w->ApplyStartupRecord(record);
    return app_.ApplyStartupRecord(record.data(), record.size());
  }
  bool ApplyMatchStartupRecord(std::span<const std::uint8_t> record) override {
    if (auto* w = app_.GetMainWnd()) return w->ApplyMatchStartupRecord(record);
    return app_.ApplyMatchStartupRecord(record.data(), record.size());
  }
  void StartNoticeTimer(std::uint32_t periodMs) override {
    if (auto* w = app_.GetMainWnd()) w->StartNoticeTimer(periodMs);
  }
  void ShowStatusText(const std::string& text, std::uint32_t seconds) override {
    // Zero seconds means a text without a time limit: it stays until another text or a hide
    // replaces it.
    if (seconds == 0) app_.ShowStatusText(text, true);
    else app_.ShowStatusTextFor(text, static_cast<int>(seconds));
  }
  void HideStatusText() override { app_.ShowStatusText(std::string(), false); }
  bool AddWatcher(std::span<const std::uint8_t> userRecord) override {
    if (auto* w = app_.GetMainWnd()) return w->AddWatcher(userRecord);
    return false;
  }
  // Without a window there is nothing to keep open, so the answer is yes.
  bool IsCloseOnTimer() const override {
    if (auto* w = app_.GetMainWnd()) return w->IsCloseOnTimer();
    return true;
  }
  int TableNo() const override { return app_.GetTableNo(); }
  void SendSeatAction(int userId, int chair) override {
    if (auto* w = app_.GetMainWnd()) w->SendSeatAction(userId, chair);
  }
  void OnPlayerQuit(const frame::HallPlayerQuit& record) override {
    if (auto* w = app_.GetMainWnd()) w->OnPlayerQuit(record);
  }
  void ShowUserAtCursor(std::span<const std::uint8_t> userRecord) override {
    if (auto* w = app_.GetMainWnd()) w->ShowUserAtCursor(userRecord);
  }
  // With no window to close, posting the quit message is what ends the message loop.
  void OnHallGone() override {
    if (auto* w = app_.GetMainWnd()) {
      w->OnHallGone();
      return;
    }
    plat::PostQuitMessage(0);
  }

 private:
  CGameApp& app_;
};

constexpr std::uint32_t kLogFlags = 0xA001D;

}  // namespace

CGameApp::~CGameApp() {
  // The pending sign requests go with the channel.
  hall_.reset();
  // The new command line is built from the application's fields alone, so this works although the
  // channel is already gone.
  if (restart_) RestartSelf();
  DestroyMainWnd();
  if (commThread_) EndCommThread();
}

CGameApp::CGameApp(CGameApp&&) noexcept = default;

// Takes back the handle that CreateMainWindowWith gave to the library before the window object is
// deleted, so no handle to a dead window stays registered.
void CGameApp::DestroyMainWnd() {
  PexSetMainWindow(0);
  mainWnd_.reset();
}

void CGameApp::FailureDelay(std::uint32_t ms) const {
  const auto scaled = static_cast<std::uint32_t>(ms * delayScale_);
  if (scaled) std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

// Copies the application's present fields into the channel's settings, so the command line must be
// parsed first. A missing key is traced but does not stop the start.
bool CGameApp::MakeHallChannel() {
  frame::HallChannelSettings s;
  if (auto key = frame::LoadHallKey(GetGameIniPath())) s.key = *key;
  else if (!IsOffline()) plat::Trace("game INI: [Hall] Key is missing or not 32 hex digits");
  s.hallWindow = IsOffline() ? 0 : hallWnd_;
  s.userId = userId_;
  s.table = ownTable_;
  s.chair = chairNo_;
  s.watch = lookOn_ != 0;
  s.gameId = gameId_;
  s.hallValue2 = hallValue2_;
  s.match = matchMode_;
  s.offline = IsOffline();
  s.startupFailureDelayMs = static_cast<std::uint32_t>(2000 * delayScale_);
  // The channel is given a reference to this owner, so the owner is made first.
  hallOwner_ = std::make_unique<AppHallOwner>(*this);
  hall_ = std::make_unique<frame::HallChannel>(s, *hallOwner_);
  // A restart flag set before the channel existed is handed on now.
  if (restart_) hall_->SetRestartFlag();
  return true;
}

// The order matters: the command line is parsed before MakeHallChannel copies the fields, the comm
// thread's handler takes the channel's address, and the connection step shows its texts through
// the comm thread. False means that the program cannot go on.
bool CGameApp::InitInstance() {
  PexLogInit("Game", kLogFlags);
  logOpen_ = true;
  if (!ParseCommandLine()) return false;
  // The hall names its folder (GameHall.ini, users/) in hwqt.ini; else it is the program's.
  if (const std::string root = frame::GetHallRootPath(); !root.empty()) SetHallRootPath(root);
  MakeHallChannel();
  // The socket layer needs no process-wide start on this system.
  PexRegisterSocketWindowClass();
  plat::TraceStartupPhase("command line and hall channel");
  if (!StartCommThread()) {
    ShowErrorBox("通讯线程创建失败。");
    return false;
  }
  plat::TraceStartupPhase("comm thread");
  const bool connected = ConnectAndCheckVersion();
  plat::TraceStartupPhase("server connected and version checked");
  return connected;
}

// An exception from closing the log is swallowed so that the remaining steps still run. The log
// flag and EndCommThread's own check make a second call harmless.
int CGameApp::ExitInstance() {
  if (logOpen_) {
    try {
      PexLogTerm();
    } catch (...) {
    }
    logOpen_ = false;
  }
  PexUnregisterSocketWindowClass();
  EndCommThread();
  return 0;
}

// May be called again: a running thread is kept, and commThread_ is set only after a successful
// start, so a failed one leaves it null. The wait view is reused.
bool CGameApp::StartCommThread() {
  if (commThread_) return true;
  if (!waitView_) waitView_ = std::make_shared<CCommWaitDlg>(GetSkinIniPath());
  std::weak_ptr<frame::CommWaitView> view = waitView_;
  // The handler keeps the address the channel has now; a channel made after this call would not be
  // seen by it.
  frame::HallChannel* channel = hall_.get();
  auto thread = std::make_unique<frame::CGameCommThread>(
      waitView_, [view, channel](plat::Hwnd sender, const plat::CopyData& data) {
        // This runs on the comm thread, inside its window procedure. Copy data with any code but a
        // sign answer is ignored.
        if (!channel || data.code != frame::kHallDataSignAnswer) return;
        if (auto dlg = std::dynamic_pointer_cast<CCommWaitDlg>(view.lock())) {
          dlg->OnSignAnswer(*channel, sender, data);
        } else {
          channel->OnSignAnswer(sender, data);
        }
      });
  if (!thread->Start()) return false;
  commThread_ = std::move(thread);
  // Start has waited for the comm thread's window, so the handle is already valid here.
  if (hall_) hall_->SetDialogWindow(commThread_->DialogWindow());
  return true;
}

void CGameApp::EndCommThread() {
  if (!commThread_) return;
  // A thread that does not end within the second is left to run detached: the process ends next.
  commThread_->Stop(1000);
  commThread_.reset();
}

// Zero stands for no thread, and the status functions take it as a reason to post nothing.
std::uint32_t CGameApp::GetCommThreadId() const { return commThread_ ? commThread_->ThreadId() : 0; }

// Each failure follows one pattern: log the reason, show it, wait so it can be read, then tell the
// hall. Offline there is no server, and the call succeeds at once.
bool CGameApp::ConnectAndCheckVersion() {
  if (IsOffline()) return true;
  CGameConnection* connection = GetConnection();
  if (!connection) return false;
  ShowStatusText("正在连接游戏服务器......", true);
  connection->LoadProxySettings(GetGameHallIniPath());
  // Without the key every request would go out unenciphered and the server would never answer.
  if (!connection->InitCodec()) {
    // The message names just the file: /opt/game/a.ini gives a.ini. A path without a slash is kept
    // whole, because npos + 1 wraps to 0.
    const std::string ini = GetGameIniPath();
    // Short enough for the wait dialog's one line; the log says what the value must be.
    const std::string text = ini.substr(ini.find_last_of('/') + 1) + " 的 [Server] LinkKey 有误。";
    PexLog("%s应为32位十六进制数，与服务器的相同。", text.c_str());
    ShowStatusText(text, true);
    FailureDelay(3000);
    NotifyHall(0);
    return false;
  }
  // The connection learns the comm thread before it connects; that thread's loop passes deliveries
  // on to the main window.
  connection->SetNotifyThread(GetCommThreadId());
  int proxyFailed = 0;
  bool ok = connection->ConnectServer("", serverHost_, serverPort_, proxyFailed) != 0;
  if (!ok) {
    char text[512];
    // proxyFailed tells a proxy that cannot be reached from a game server that cannot, so the
    // player knows which setting to look at.
    if (proxyFailed == 1) {
      std::snprintf(text, sizeof text, "无法连接代理服务器【%s】，请检查设置是否正确。", connection->GetProxyHost().c_str());
    } else {
      std::snprintf(text, sizeof text, "无法连接游戏服务器，请稍后再试。");
    }
    PexLog("%s", text);
    ShowStatusText(text, true);
    FailureDelay(2000);
  } else {
    std::string text;
    // The required version fields passed here are the same ones NotifyHall puts into its status.
    if (!connection->CheckVersion(text, requiredMajor_, requiredMinor_)) {
      PexLog("%s", text.c_str());
      ShowStatusText(text, true);
      FailureDelay(3000);
      ok = false;
    }
  }
  if (!ok) {
    NotifyHall(0);
    return false;
  }
  ShowStatusText(std::string(), false);
  return true;
}

void CGameApp::DisconnectServer() {
  if (CGameConnection* c = GetConnection()) c->Disconnect();
}

// A channel gets the window together with the comm thread's id; without one the window is posted
// to the comm thread directly. The thread frees deliveries instead of relaying them while it has
// no target.
void CGameApp::SetMainWnd(plat::Hwnd window) {
  if (hall_) hall_->SetMainWnd(window, GetCommThreadId());
  else if (GetCommThreadId()) plat::PostThreadMessage(GetCommThreadId(), frame::kMsgCommSetMainWnd, window, 0);
}

// Only posts a request, so the text may appear after the return. An empty text hides the status
// even when show is true.
void CGameApp::ShowStatusText(const std::string& text, bool show) {
  const std::uint32_t thread = GetCommThreadId();
  if (!thread) return;
  if (show && !text.empty()) frame::PostCommStatusText(thread, text, 0);
  else frame::PostCommHideStatus(thread);
}

// Zero or negative seconds set no hide timer. The result says whether the request was queued, not
// whether it was shown.
bool CGameApp::ShowStatusTextFor(const std::string& text, int seconds) {
  const std::uint32_t thread = GetCommThreadId();
  if (!thread) return false;
  return frame::PostCommStatusText(thread, text, seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0);
}

// Only switching on reaches the channel; switching off changes just restart_, which NotifyHall and
// the destructor read.
void CGameApp::SetRestartFlag(bool on) {
  restart_ = on;
  if (on && hall_) hall_->SetRestartFlag();
}

// Stays silent during a restart, since this program is about to be started again.
void CGameApp::NotifyHall(std::uint32_t code) {
  if (restart_ || !hall_) return;
  frame::HallStatus status;
  status.code = code;
  status.requiredMajor = requiredMajor_;
  status.requiredMinor = requiredMinor_;
  status.wasPlaying = wasPlaying_ != 0;
  hall_->NotifyHall(status);
}

void CGameApp::OpenUrl(const std::string& url, bool withSign) {
  if (hall_) hall_->OpenUrl(url, withSign);
}

// Without a channel the address comes back unchanged.
std::string CGameApp::AppendSignToUrl(const std::string& url, bool withSign) {
  return hall_ ? hall_->AppendSignToUrl(url, withSign) : url;
}

// Joins fifteen fields with bars in a fixed order. The constants 0 and 1 before the title equal
// what RestartSelf gives lookOn_ and cmdField9_.
std::string CGameApp::MakeRestartCommandLine() const {
  // A copy is changed, so the window's own title keeps its bars: "A|B" goes out as "A B".
  std::string title = roomTitle_;
  // A bar in the title would shift every later field.
  for (char& c : title) {
    if (c == '|') c = ' ';
  }
  char line[1024];
  std::snprintf(line, sizeof line, "%d|%s|%d|%u|%d|%d|%d|%d|%d|%d|%s|%d|%d|%d|%d", gameId_, serverHost_.c_str(),
                hallValue2_, hallWnd_, hallValue4_, userId_, ownTable_, chairNo_, 0, 1, title.c_str(), serverPort_,
                GetRoomOptions(), GetRoomKind(), GetExtraBits());
  return line;
}

bool CGameApp::RestartSelf() {
  cmdField9_ = 1;
  lookOn_ = 0;
  // The whole line is one argument, so spaces in the title do not split it.
  return SpawnProgram(selfPath_, {MakeRestartCommandLine()});
}

bool CGameApp::RunSelf(const std::vector<std::string>& args) {
  cmdField9_ = 1;
  lookOn_ = 0;
  return SpawnProgram(selfPath_, args);
}

void CGameApp::RunGameHall() { SpawnProgram(frame::GetHallExePath(), {}); }

// The seat action travels over the connection, so it has to be sent before the disconnect.
void CGameApp::LeaveSeatAndDisconnect() {
  if (CGameConnection* c = GetConnection()) c->SendSeatAction(userId_, chairNo_);
  DisconnectServer();
}
