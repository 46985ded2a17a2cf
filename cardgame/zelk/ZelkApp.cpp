#include "cardgame/zelk/ZelkApp.h"

#include <cstdio>
#include <cstring>

#include "cardgame/zelk/ZelkGameFrame.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkSystemBar.h"
#include "engine/objects/LmRectObject.h"
#include "frame/ui/TableScene.h"
#include "pexlib/PexLog.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/msg/Queue.h"
#include "rules/ZelkRules.h"

namespace {

// The game's rules object: its construction installs the card callbacks for the whole process,
// which every card comparison and sort relies on; nothing reads it. It is made with the
// application rather than during static start-up, when the clock it reads may not exist yet.
void InstallGameRules() { static CZelkRules rules; }

const char* const kSettingKeys[CZelkApp::kSettingCount] = {"SoundEffect", "Music", "RejectKanPaiAsk",
                                                            "RejectPassSound", "SortType"};
const int kSettingDefaults[CZelkApp::kSettingCount] = {0, 0, 0, 0, 1};

}  // namespace

int CMainFrame::OnCreate() {
  if (CGameFrameWnd::OnCreate() == -1) return -1;
  dialogBar_.created = true;
  return 0;
}

CZelkApp::CZelkApp(std::string programDir)
    : CCardGameApp(kZelkGameName, kZelkDefaultPort, kZelkVersionMajor, kZelkVersionMinor, std::move(programDir)),
      connection_(this),
      notify_(*this, nullptr, &gameData_) {
  InstallGameRules();
}

CZelkApp::~CZelkApp() {
  // The window goes while the connection and the sink it reports to still exist.
  notify_.SetOwner(nullptr);
  DestroyMainWnd();
}

void CZelkApp::LoadGameSettings() {
  const std::string ini = GetGameIniPath();
  for (int i = 0; i < kSettingCount; ++i) settings_[i] = plat::GetProfileInt(ini, "GAMESET", kSettingKeys[i], kSettingDefaults[i]);
}

void CZelkApp::SaveGameSettings() {
  const std::string ini = GetGameIniPath();
  for (int i = 0; i < kSettingCount; ++i) {
    char value[256];
    std::snprintf(value, sizeof value, "%d", settings_[i]);
    plat::WriteProfileString(ini, "GAMESET", kSettingKeys[i], value);
  }
}

bool CZelkApp::InitInstance() {
  RegisterReplayFileType();
  LoadGameSettings();
  ParseReplayCommandLine();
  if (IsOffline()) SetOfflineHallFields(30, 0, 1, "127.0.0.1", kZelkOfflineRoomTitle);
  if (!CGameApp::InitInstance()) return false;
  if (!CreateMainWindow()) return false;
  if (IsReplayMode()) {
    SetTablePlayerCount(4);
    plat::PostMessage(GetMainWndHandle(), frame::kMsgStartupDone, 0, 0);
  }
  return true;
}

int CZelkApp::ExitInstance() {
  SaveGameSettings();
  return CGameApp::ExitInstance();
}

bool CZelkApp::CreateMainWindow() {
  if (!CreateMainWindowWith(new CMainFrame(*this, windowClock_))) return false;
  notify_.SetOwner(GetMainWnd());
  return true;
}

CLmRectObject* CZelkApp::CreateGameFrame() {
  SetTableHost(GetTableHostOfApp());
  return new CZelkGameFrame(GetFrameHost(), MakeSystemBar(), MakeGameView());
}

void CZelkApp::OnEnterReply1() {
  CGameApp::OnEnterReply1();
  const auto& record = GetTableRecord();
  std::memcpy(gameData_.GetTableRecord(), record.data(), std::min(record.size(), sizeof(TableRecord)));
}

void CZelkApp::OnEnterReply2() {
  CGameApp::OnEnterReply2();
  const auto& state = GetTableState();
  std::memcpy(gameData_.GetTableState(), state.data(), std::min(state.size(), sizeof(TableState)));
}

void CZelkApp::OnEnterReply3() {
  CGameApp::OnEnterReply3();
  const auto& state = GetTableState();
  std::memcpy(gameData_.GetTableState(), state.data(), std::min(state.size(), sizeof(TableState)));
}


void TraceGameMsg(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  plat::Trace(text);
}

std::function<CLmRectObject*()> CZelkApp::MakeSystemBar() {
  return [this]() -> CLmRectObject* { return new CZelkSystemBar(this); };
}

std::function<CLmRectObject*()> CZelkApp::MakeGameView() {
  return []() -> CLmRectObject* { return new CZelkGameView(); };
}

CZelkGameView* CZelkApp::GetGameView() const { return dynamic_cast<CZelkGameView*>(GetMainGame()); }

void CZelkApp::RearrangeTable() {
  if (auto* view = dynamic_cast<CTableScene*>(GetMainGame())) view->OnTableArranged();
}
