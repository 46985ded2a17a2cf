// Command line, modes and configuration of the frame application.
#include "frame/app/GameApp.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/objects/LmRectObject.h"
#include "engine/runtime/MusicModule.h"
#include "frame/app/CommWaitDlg.h"
#include "frame/app/GameCommThread.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallChannel.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexFlash.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexSocket.h"
#include "pexlib/PexUtil.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

extern char** environ;

namespace {

constexpr COLORREF kDefaultColors[7] = {0x355808, 0, 0xE5F1E1, 0xD9E6D8, 0, 0, 0};
const char* const kColorKeys[7] = {"AdvHeader", "AdvText", "AdvBk", "AdvGrid",
                                   "PlayerViewHeader", "PlayerViewText", "TitleText"};

// Starts a program with an argument vector (no shell); the child is not waited for.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  const std::string native = plat::GbkToUtf8(program);
  std::vector<std::string> utf8{native};
  for (const auto& a : args) utf8.push_back(plat::GbkToUtf8(a));
  std::vector<char*> argv;
  for (auto& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, native.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    plat::Trace("cannot start " + native);
    return false;
  }
  return true;
}

std::string OwnExecutable() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return plat::Utf8ToGbk(std::string(buf, static_cast<std::size_t>(n)));
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::vector<std::string> SplitByBar(std::string_view text, std::size_t maxParts) {
  std::vector<std::string> parts;
  if (maxParts == 0) return parts;
  std::size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// The string forms of the hall text helpers, with their reading: only ' ' is a blank, and each
// colour number keeps its low 8 bits.
std::string TrimSpaces(std::string_view text) {
  std::string buffer(text);
  return frame::TrimSpaces(buffer.data());
}

COLORREF ParseRgbText(std::string_view text, COLORREF fallback) { return frame::ParseRgbText(text, fallback); }

CGameApp::CGameApp(std::string gameName, int defaultPort, std::string programDir)
    : gameName_(std::move(gameName)), defaultPort_(defaultPort) {
  if (programDir.empty()) PexGetProgramFolder(programDir);
  programDir_ = WithSlash(plat::NormalizeSlashes(programDir));
  hallRoot_ = programDir_;
  serverPort_ = defaultPort_;
  matchMode_ = plat::GetProfileInt(GetGameIniPath(), "Test", "IsMatch", 0) != 0;
  LoadSkinColors();
  int screenWidth = 0, screenHeight = 0;
  plat::GetScreenSize(&screenWidth, &screenHeight);
  smallScreen_ = screenWidth > 0 && screenWidth <= 800 ? 1 : 0;
  selfPath_ = OwnExecutable();
}

void CGameApp::SetHallRootPath(std::string path) { hallRoot_ = WithSlash(plat::NormalizeSlashes(path)); }

void CGameApp::SetCommandLineUtf8(std::string_view utf8) { commandLine_ = plat::Utf8ToGbk(utf8); }

bool CGameApp::ParseCommandLine() {
  if (IsOffline()) return true;
  std::string line = commandLine_;
  if (!line.empty() && line.front() == '"') line = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
  const std::vector<std::string> parts = SplitByBar(line, 30);
  if (parts.size() < 9) {
    if (AskYesNo("该程序必须从游戏大厅中启动,是否启动游戏大厅？\r\n\r\n(frame2.0)")) RunGameHall();
    return false;
  }
  const auto num = [&](std::size_t i) { return i < parts.size() ? std::atoi(parts[i].c_str()) : 0; };
  gameId_ = num(0);
  serverHost_ = parts[1].substr(0, plat::GbkCutLength(parts[1], 31));
  hallValue2_ = num(2);
  hallWnd_ = static_cast<std::uint32_t>(num(3));
  hallValue4_ = num(4);
  userId_ = num(5);
  ownTable_ = num(6);
  chairNo_ = num(7);
  lookOn_ = num(8);
  cmdField9_ = num(9);
  if (parts.size() > 10) roomTitle_ = parts[10].substr(0, plat::GbkCutLength(parts[10], 127));
  if (parts.size() > 11) serverPort_ = num(11);
  if (serverPort_ == 0) serverPort_ = defaultPort_;
  if (parts.size() > 12) room_.SetInt(room_field::kOptions, num(12));
  if (parts.size() > 13) room_.SetInt(room_field::kKind, num(13));
  if (parts.size() > 14) room_.SetInt(room_field::kExtraBits, num(14));
  return true;
}

void CGameApp::SetOfflineHallFields(int gameId, int userId, int value4, std::string host, std::string roomTitle) {
  gameId_ = gameId;
  userId_ = userId;
  hallValue4_ = value4;
  hallValue2_ = 0;
  hallWnd_ = 0;
  ownTable_ = 0;
  chairNo_ = 0;
  lookOn_ = 0;
  cmdField9_ = 0;
  serverHost_ = std::move(host);
  roomTitle_ = std::move(roomTitle);
}

std::string CGameApp::GetGameIniPath() const { return programDir_ + gameName_ + ".ini"; }

std::string CGameApp::GameIniText(const char* section, const char* key) const {
  return plat::GetProfileString(GetGameIniPath(), section, key, "").substr(0, 259);
}

std::string CGameApp::GetSkinIniPath() const {
  const std::string configured = GameIniText("SKIN", "Path");
  if (!configured.empty() && PexPathExists(plat::NormalizeSlashes(configured), 0)) {
    return plat::NormalizeSlashes(configured);
  }
  const std::string fallback = programDir_ + "skins/skin.ini";
  if (plat::FileExists(fallback)) return fallback;
  return {};
}

std::string CGameApp::GetGameHallIniPath() const { return hallRoot_ + "GameHall.ini"; }

std::string CGameApp::GetTempDir() const {
  const std::string dir = programDir_ + "temp/";
  if (!plat::FolderExists(dir)) plat::CreateFolderChain(dir);
  return dir;
}

std::string CGameApp::GetPortraitDir() const { return hallRoot_ + "Share/Image/portrait/"; }

std::string CGameApp::GetCharacterDir(int character) const {
  return hallRoot_ + "Share/Image/Character/" + std::to_string(character) + "/";
}

std::string CGameApp::GetUserDataPath() const { return hallRoot_ + "users/" + std::to_string(userId_) + ".dat"; }

std::string CGameApp::GetAdvertUrl() const {
  std::string url = TrimSpaces(GameIniText("ADVERT", "WWW3"));
  if (url.empty()) {
    url = "http://" + room_.Text(room_field::kAdvertHost, room_field::kHostSize) + "/advert/window/" +
          std::to_string(gameId_) + "/kd.htm";
  }
  return url;
}

std::string CGameApp::GetPayUrl() const { return TrimSpaces(GameIniText("ADVERT", "Pay")); }

void CGameApp::LoadSkinColors() {
  const std::string skin = GetSkinIniPath();
  for (int i = 0; i < 7; ++i) {
    const std::string text = skin.empty() ? std::string() : plat::GetProfileString(skin, "CommColors", kColorKeys[i], "");
    colors_[i] = ParseRgbText(text, kDefaultColors[i]);
  }
}

// ---- Start-up and shutdown ----

namespace {

// The hall channel's owner while the main window does not exist yet (and after it has gone):
// the window is the real owner, this forwards to it.
class AppHallOwner : public frame::HallChannelOwner {
 public:
  explicit AppHallOwner(CGameApp& app) : app_(app) {}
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
    if (seconds == 0) app_.ShowStatusText(text, true);
    else app_.ShowStatusTextFor(text, static_cast<int>(seconds));
  }
  void HideStatusText() override { app_.ShowStatusText(std::string(), false); }
  bool AddWatcher(std::span<const std::uint8_t> userRecord) override {
    if (auto* w = app_.GetMainWnd()) return w->AddWatcher(userRecord);
    return false;
  }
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
constexpr char kGameGoneText[] = "您断线时的那局游戏已经结束了。";

}  // namespace

CGameApp::~CGameApp() {
  // The pending sign requests go with the channel.
  hall_.reset();
  if (restart_) RestartSelf();
  DestroyMainWnd();
  if (commThread_) EndCommThread();
}

CGameApp::CGameApp(CGameApp&&) noexcept = default;

void CGameApp::DestroyMainWnd() {
  PexSetMainWindow(0);
  mainWnd_.reset();
}

void CGameApp::FailureDelay(std::uint32_t ms) const {
  const auto scaled = static_cast<std::uint32_t>(ms * delayScale_);
  if (scaled) std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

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
  hallOwner_ = std::make_unique<AppHallOwner>(*this);
  hall_ = std::make_unique<frame::HallChannel>(s, *hallOwner_);
  if (restart_) hall_->SetRestartFlag();
  return true;
}

bool CGameApp::InitInstance() {
  PexLogInit("Game", kLogFlags);
  logOpen_ = true;
  if (!ParseCommandLine()) return false;
  // The hall names its folder (GameHall.ini, users/) in hwqt.ini; else it is the program's.
  if (const std::string root = frame::GetHallRootPath(); !root.empty()) SetHallRootPath(root);
  MakeHallChannel();
  // The socket layer needs no process-wide start on this system.
  PexRegisterSocketWindowClass();
  if (!StartCommThread()) {
    ShowErrorBox("通讯线程创建失败。");
    return false;
  }
  return ConnectAndCheckVersion();
}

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

bool CGameApp::StartCommThread() {
  if (commThread_) return true;
  if (!waitView_) waitView_ = std::make_shared<CCommWaitDlg>(GetSkinIniPath());
  std::weak_ptr<frame::CommWaitView> view = waitView_;
  frame::HallChannel* channel = hall_.get();
  auto thread = std::make_unique<frame::CGameCommThread>(
      waitView_, [view, channel](plat::Hwnd sender, const plat::CopyData& data) {
        if (!channel || data.code != frame::kHallDataSignAnswer) return;
        if (auto dlg = std::dynamic_pointer_cast<CCommWaitDlg>(view.lock())) {
          dlg->OnSignAnswer(*channel, sender, data);
        } else {
          channel->OnSignAnswer(sender, data);
        }
      });
  if (!thread->Start()) return false;
  commThread_ = std::move(thread);
  if (hall_) hall_->SetDialogWindow(commThread_->DialogWindow());
  return true;
}

void CGameApp::EndCommThread() {
  if (!commThread_) return;
  // A thread that does not end within the second is left to run detached: the process ends next.
  commThread_->Stop(1000);
  commThread_.reset();
}

std::uint32_t CGameApp::GetCommThreadId() const { return commThread_ ? commThread_->ThreadId() : 0; }

bool CGameApp::ConnectAndCheckVersion() {
  if (IsOffline()) return true;
  CGameConnection* connection = GetConnection();
  if (!connection) return false;
  ShowStatusText("正在连接游戏服务器......", true);
  connection->LoadProxySettings(GetGameHallIniPath());
  connection->InitCodec();
  connection->SetNotifyThread(GetCommThreadId());
  int proxyFailed = 0;
  bool ok = connection->ConnectServer("", serverHost_, serverPort_, proxyFailed) != 0;
  if (!ok) {
    char text[512];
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

void CGameApp::SetMainWnd(plat::Hwnd window) {
  if (hall_) hall_->SetMainWnd(window, GetCommThreadId());
  else if (GetCommThreadId()) plat::PostThreadMessage(GetCommThreadId(), frame::kMsgCommSetMainWnd, window, 0);
}

plat::Hwnd CGameApp::GetMainWndHandle() const { return mainWnd_ ? mainWnd_->handle() : 0; }

void CGameApp::ShowStatusText(const std::string& text, bool show) {
  const std::uint32_t thread = GetCommThreadId();
  if (!thread) return;
  if (show && !text.empty()) frame::PostCommStatusText(thread, text, 0);
  else frame::PostCommHideStatus(thread);
}

bool CGameApp::ShowStatusTextFor(const std::string& text, int seconds) {
  const std::uint32_t thread = GetCommThreadId();
  if (!thread) return false;
  return frame::PostCommStatusText(thread, text, seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0);
}

void CGameApp::SetRestartFlag(bool on) {
  restart_ = on;
  if (on && hall_) hall_->SetRestartFlag();
}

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

std::string CGameApp::AppendSignToUrl(const std::string& url, bool withSign) {
  return hall_ ? hall_->AppendSignToUrl(url, withSign) : url;
}

void CGameApp::ShowMessageBox(const std::string& text, const EngineMessage& okMessage,
                              const EngineMessage& cancelMessage, int seconds, int flags, const std::string& face) {
  FrameShowMessageBox(text, okMessage, cancelMessage, seconds, flags, face);
}

void CGameApp::ShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds, int flags,
                                 const std::string& face, const std::string& okImage, const std::string& cancelImage) {
  FrameShowUrlMessageBox(text, url, urlFlag, seconds, flags, face, okImage, cancelImage);
}

void CGameApp::ShowErrorBox(const std::string& text) {
  PexLog("%s", text.c_str());
  plat::MessageBox(0, text, "", plat::kMbOk | plat::kMbIconError);
}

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

bool CGameApp::CreateMainWindow() { return CreateMainWindowWith(new CGameFrameWnd(*this)); }

bool CGameApp::CreateMainWindowWith(CGameFrameWnd* window) {
  mainWnd_.reset(window);
  int screenWidth = 0, screenHeight = 0;
  plat::GetScreenSize(&screenWidth, &screenHeight);
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = 1024;
    screenHeight = 768;
  }
  constexpr int kCaptionHeight = 19;
  const LmRect rect{0, 0, screenWidth, screenHeight - 2 * kCaptionHeight};
  if (!window->Create(roomTitle_.c_str(), 0x23080000, 0, rect, 0)) {
    mainWnd_.reset();
    return false;
  }
  window->InitEngine(CreateGameFrame(), nullptr);
  // The program's own sounds play through the engine's mixer.
  if (auto* music = dynamic_cast<MusicModule*>(window->GetCore().GetModule(kLmMusicModuleId))) {
    if (music->Mixer() && music->Mixer()->IsOpen()) frame::SetSoundMixer(music->Mixer());
  }
  plat::ShowDisplayWindow(window->handle(), true);
  SetMainWnd(window->handle());
  PexSetMainWindow(window->handle());
  return true;
}

CLmRectObject* CGameApp::GetGameFrame() const { return mainWnd_ ? mainWnd_->GetRootObject() : nullptr; }

CLmObject* CGameApp::GetMainGame() const {
  CLmRectObject* root = GetGameFrame();
  return root ? root->FindObjectByName("MainGame") : nullptr;
}

CLmObject* CGameApp::GetSubSystem() const {
  CLmRectObject* root = GetGameFrame();
  return root ? root->FindObjectByName("SubSystem") : nullptr;
}

namespace {

void SendToBar(CLmObject* subSystem, const char* bar, int code) {
  auto* panel = dynamic_cast<CLmSceneObject*>(subSystem);
  if (!panel) return;
  CLmObject* target = panel->FindObjectByName(bar);
  if (!target) return;
  EngineMessage m{0, code, 0, 0};
  target->OnMessage(&m);
}

}  // namespace

void CGameApp::RefreshAdvertBar() { SendToBar(GetSubSystem(), "AdvertBar", 80000054); }
void CGameApp::RefreshUserList() { SendToBar(GetSubSystem(), "UserListBar", 80000055); }
void CGameApp::ClearUserListWatch() { SendToBar(GetSubSystem(), "UserListBar", 80000056); }

void CGameApp::AddChatText(const std::string& text) {
  CLmObject* subSystem = GetSubSystem();
  if (!subSystem) return;
  EngineMessage m{0, 80000057, reinterpret_cast<LmParam>(text.c_str()), 0};
  subSystem->OnMessage(&m);
}

bool CGameApp::CanRequestForceQuit() {
  if (TestRoomKindBit1()) return false;
  CGameData* data = GetGameData();
  return !data || data->forceQuitRequests < 2;
}

std::string CGameApp::MakeRestartCommandLine() const {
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
  return SpawnProgram(selfPath_, {MakeRestartCommandLine()});
}

bool CGameApp::RunSelf(const std::vector<std::string>& args) {
  cmdField9_ = 1;
  lookOn_ = 0;
  return SpawnProgram(selfPath_, args);
}

void CGameApp::RunGameHall() { SpawnProgram(frame::GetHallExePath(), {}); }

void CGameApp::LeaveSeatAndDisconnect() {
  if (CGameConnection* c = GetConnection()) c->SendSeatAction(userId_, chairNo_);
  DisconnectServer();
}

void CGameApp::CloseMainWindow() {
  if (mainWnd_) mainWnd_->PostClose();
}

bool CGameApp::AddWatcherRecord(const std::uint8_t* data, std::size_t size) {
  if (!data || size < UserRecord::kSize) return false;
  UserRecord user;
  user.Load(data);
  const int userId = user.Int(user_field::kUserId);
  for (auto& w : watchers_) {
    if (w.Int(user_field::kUserId) == userId && userId != 0) {
      w = user;
      return true;
    }
  }
  for (auto& w : watchers_) {
    if (w.Int(user_field::kUserId) == 0) {
      w = user;
      return true;
    }
  }
  return false;
}
