/*
 * Starts and ends the game's program and ties its view, connection and notification sink together.
 * Construction fills the settings with defaults and installs the host object that answers the
 * view's requests. InitInstance then checks the desktop services, reads the INI and the command
 * line and opens the window; ExitInstance writes the settings back. The enter replies are copied
 * into the game-data holder before the frame handles them. The sink gets its owner once the window
 * is made and loses it before the destructor destroys that window.
 */
#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/template/CardGameAppHost.h"
#include "cardgame/template/DesktopSeams.h"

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

// Indexed by CZelkApp::Setting, as are the defaults below: a new setting needs its enum value, key
// and default at the same position.
const char* const kSettingKeys[CZelkApp::kSettingCount] = {"SoundEffect", "Music", "RejectKanPaiAsk",
                                                            "RejectPassSound", "SortType"};
const int kSettingDefaults[CZelkApp::kSettingCount] = {0, 0, 0, 0, 1};

constexpr char kDefaultMobileSite[] = "http://m.zelk.example/";

}  // namespace

// The program as this game's view sees it, beyond the card-game host.
class CZelkAppHost : public TCardAppHost<CZelkTableHost> {
 public:
  explicit CZelkAppHost(CZelkApp& app) : TCardAppHost<CZelkTableHost>(app), zelk_(app) {}

  ZelkSettings* GetZelkSettings() override { return &zelk_.GetSettings(); }
  void SetSortTypeSetting(int sortType) override { zelk_.SetSetting(CZelkApp::kSortType, sortType); }
  // The text is filled only when the connection returns 0; clearing it first keeps an older error
  // from showing after a success.
  int SendSurrenderAsk(std::string& errorText) override {
    errorText.clear();
    const int sent = zelk_.GetZelkConnection().SendSurrenderAsk();
    if (!sent) errorText = "请求投降失败!";
    return sent;
  }
  int SendSurrenderAnswer(int askingUserId, int agree, std::string& errorText) override {
    errorText.clear();
    return zelk_.GetZelkConnection().SendSurrenderAnswer(askingUserId, agree);
  }
  void OpenGameUrl(const std::string& url, int flag) override { zelk_.OpenUrl(url, flag != 0); }
  std::string GetMobileSiteUrl() override { return zelk_.GetMobileSiteUrl(); }
  // With no frame yet the window counts as maximized.
  bool IsMainWindowMaximized() override {
    CGameFrame* frame = zelk_.GetFrame();
    return frame == nullptr || frame->IsMaximized() != 0;
  }

 private:
  CZelkApp& zelk_;
};

// A base failure (-1) is passed on before the dialog bar is marked as created.
int CMainFrame::OnCreate() {
  if (CGameFrameWnd::OnCreate() == -1) return -1;
  dialogBar_.created = true;
  return 0;
}

// Members are built in the order the class declares them, so `gameData_` does not exist yet when
// `notify_` is given its address; the sink's constructor may store the pointer but not read
// through it.
CZelkApp::CZelkApp(std::string programDir)
    : CCardGameApp(kZelkGameName, kZelkDefaultPort, kZelkVersionMajor, kZelkVersionMinor, std::move(programDir)),
      connection_(this),
      notify_(*this, nullptr, &gameData_) {
  // The rules are a function-local static, so a second application in the same process reuses the
  // first one's object.
  InstallGameRules();
  // Until the INI is read the settings are its defaults.
  for (int i = 0; i < kSettingCount; ++i) SetSetting(static_cast<Setting>(i), kSettingDefaults[i]);
  UseAppHost(std::make_unique<CZelkAppHost>(*this));
}

// The sort type lives outside `settings_`, so code holding the ZelkSettings pointer does not see
// it. An index outside the five reads as 0, and SetSetting ignores it.
int CZelkApp::GetSetting(Setting which) const {
  switch (which) {
    case kSoundEffect: return settings_.soundEffect;
    case kMusic: return settings_.music;
    case kRejectKanPaiAsk: return settings_.rejectKanPaiAsk;
    case kRejectPassSound: return settings_.rejectPassSound;
    case kSortType: return sortType_;
    default: return 0;
  }
}

void CZelkApp::SetSetting(Setting which, int value) {
  switch (which) {
    case kSoundEffect: settings_.soundEffect = value; break;
    case kMusic: settings_.music = value; break;
    case kRejectKanPaiAsk: settings_.rejectKanPaiAsk = value; break;
    case kRejectPassSound: settings_.rejectPassSound = value; break;
    case kSortType: sortType_ = value; break;
    default: break;
  }
}

std::string CZelkApp::GetMobileSiteUrl() const {
  return plat::GetProfileString(GetGameIniPath(), "Site", "Mobile", kDefaultMobileSite);
}

CZelkApp::~CZelkApp() {
  // The window goes while the connection and the sink it reports to still exist.
  notify_.SetOwner(nullptr);
  // Left to a base destructor this would come too late, since this class's members are gone by
  // then. With the owner already cleared, the sink no longer points at the window being destroyed.
  DestroyMainWnd();
}

void CZelkApp::LoadGameSettings() {
  const std::string ini = GetGameIniPath();
  for (int i = 0; i < kSettingCount; ++i)
    SetSetting(static_cast<Setting>(i), plat::GetProfileInt(ini, "GAMESET", kSettingKeys[i], kSettingDefaults[i]));
}

// Writes all five values, including those still at their defaults, so the INI then holds every
// key.
void CZelkApp::SaveGameSettings() {
  const std::string ini = GetGameIniPath();
  for (int i = 0; i < kSettingCount; ++i) {
    char value[256];
    std::snprintf(value, sizeof value, "%d", GetSetting(static_cast<Setting>(i)));
    plat::WriteProfileString(ini, "GAMESET", kSettingKeys[i], value);
  }
}

// The order matters: settings are loaded before the window and its children can ask for them, and
// the command line is parsed before the offline and replay checks. Any false return ends the
// start-up at that step.
bool CZelkApp::InitInstance() {
  // A desktop service left out would make its feature do nothing without a word.
  if (const std::string missing = MissingDesktopSeam(); !missing.empty()) {
    const std::string text = "zelk: the " + missing + " is not installed; the program cannot start";
    plat::Trace(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
  }
  RegisterReplayFileType();
  LoadGameSettings();
  ParseReplayCommandLine();
  if (IsOffline()) SetOfflineHallFields(30, 0, 1, "127.0.0.1", kZelkOfflineRoomTitle);
  plat::TraceStartupPhase("settings");
  // Naming CGameApp calls that level directly; an override in CCardGameApp would be bypassed.
  if (!CGameApp::InitInstance()) return false;
  if (!CreateMainWindow()) return false;
  plat::TraceStartupPhase("main window");
  // A replay posts the start-up message itself. This needs the window's handle, so it comes after
  // CreateMainWindow.
  if (IsReplayMode()) {
    SetTablePlayerCount(4);
    plat::PostMessage(GetMainWndHandle(), frame::kMsgStartupDone, 0, 0);
  }
  return true;
}

// Settings are saved before the frame level shuts down.
int CZelkApp::ExitInstance() {
  SaveGameSettings();
  return CGameApp::ExitInstance();
}

// If the window cannot be made, the sink keeps the null owner it was built with.
bool CZelkApp::CreateMainWindow() {
  if (!CreateMainWindowWith(new CMainFrame(*this, windowClock_))) return false;
  notify_.SetOwner(GetMainWnd());
  return true;
}

// The table host is set before the frame is built, so that it is in place when the children are
// made. The frame receives makers, not finished children.
CLmRectObject* CZelkApp::CreateGameFrame() {
  SetTableHost(GetTableHostOfApp());
  auto* frame = new CZelkGameFrame(GetFrameHost(), MakeSystemBar(), MakeGameView());
  InstallIdleLimitReader(*frame);
  return frame;
}

// The holder gets the replies before the frame hands them on, so the view reads this reply's
// record and state rather than the previous ones.
void CZelkApp::OnEnterReply1() {
  const auto& record = GetTableRecord();
  // The smaller of the two sizes bounds the copy: a short buffer leaves the rest of the holder's
  // record as it was, and a long one is cut.
  std::memcpy(gameData_.GetTableRecord(), record.data(), std::min(record.size(), sizeof(TableRecord)));
  CGameApp::OnEnterReply1();
}

void CZelkApp::OnEnterReply2() {
  CopyTableStateToHolder();
  CGameApp::OnEnterReply2();
}

void CZelkApp::OnEnterReply3() {
  CopyTableStateToHolder();
  CGameApp::OnEnterReply3();
}

void CZelkApp::CopyTableStateToHolder() {
  const auto& state = GetTableState();
  std::memcpy(gameData_.GetTableState(), state.data(), std::min(state.size(), sizeof(TableState)));
}

// The reverse of CopyTableStateToHolder, for when the game has changed the holder's copy. Calling
// the wrong one overwrites the newer state with the older.
void CZelkApp::CopyHolderStateToFrame() {
  auto& state = GetTableState();
  std::memcpy(state.data(), gameData_.GetTableState(), std::min(state.size(), sizeof(TableState)));
}


// Text beyond 1023 characters is cut, as vsnprintf keeps the last byte for the terminator.
void TraceGameMsg(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  plat::Trace(text);
}

// The maker captures `this`, so it must not be called after the application is gone. Each call
// makes a new object.
std::function<CLmRectObject*()> CZelkApp::MakeSystemBar() {
  return [this]() -> CLmRectObject* { return new CZelkSystemBar(this); };
}

std::function<CLmRectObject*()> CZelkApp::MakeGameView() {
  return []() -> CLmRectObject* { return new CZelkGameView(); };
}

// Null while there is no main game object, or when it is of another type; callers must check.
CZelkGameView* CZelkApp::GetGameView() const { return dynamic_cast<CZelkGameView*>(GetMainGame()); }

// Casts to the general table scene, not this game's view, so another kind of scene is told too;
// without one nothing happens.
void CZelkApp::RearrangeTable() {
  if (auto* view = dynamic_cast<CTableScene*>(GetMainGame())) view->OnTableArranged();
}
