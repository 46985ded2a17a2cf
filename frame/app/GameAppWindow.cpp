// The main window of the frame application and the user interface inside it: the window's
// creation, the scene objects the other parts reach, the bars' refreshes and the boxes.
#include "frame/app/GameApp.h"

#include "engine/objects/LmRectObject.h"
#include "engine/runtime/MusicModule.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallUtil.h"
#include "frame/app/PanelCodes.h"
#include "pexlib/PexFlash.h"
#include "pexlib/PexLog.h"
#include "platform/core/Log.h"
#include "platform/display/Display.h"

// The new window belongs to mainWnd_ from the first line of CreateMainWindowWith, so a failed
// creation frees it too.
bool CGameApp::CreateMainWindow() { return CreateMainWindowWith(new CGameFrameWnd(*this)); }

bool CGameApp::CreateMainWindowWith(CGameFrameWnd* window) {
  mainWnd_.reset(window);
  int screenWidth = 0, screenHeight = 0;
  plat::GetScreenSize(&screenWidth, &screenHeight);
  // A display that reports no usable size is treated as 1024 by 768.
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = 1024;
    screenHeight = 768;
  }
  constexpr int kCaptionHeight = 19;
  // Two caption heights stay free: a screen 768 high gives 768 - 38 = 730.
  const LmRect rect{0, 0, screenWidth, screenHeight - 2 * kCaptionHeight};
  // On failure the pointer is cleared, so the accessors below answer zero or null instead of
  // reaching a window that was never created.
  if (!window->Create(roomTitle_.c_str(), 0x23080000, 0, rect, 0)) {
    mainWnd_.reset();
    return false;
  }
  plat::TraceStartupPhase("window made");
  // The scene's root is built once the window exists and before the engine starts, because
  // InitEngine takes it.
  CLmRectObject* frame = CreateGameFrame();
  plat::TraceStartupPhase("game frame made");
  window->InitEngine(frame, nullptr);
  plat::TraceStartupPhase("engine started");
  // The program's own sounds play through the engine's mixer.
  if (auto* music = dynamic_cast<MusicModule*>(window->GetCore().GetModule(kLmMusicModuleId))) {
    // A mixer that is missing or not open is not handed over; window creation goes on either way.
    if (music->Mixer() && music->Mixer()->IsOpen()) frame::SetSoundMixer(music->Mixer());
  }
  // The window is shown only now, with its engine already running. Its handle is then given to the
  // comm side and the library.
  plat::ShowDisplayWindow(window->handle(), true);
  SetMainWnd(window->handle());
  PexSetMainWindow(window->handle());
  return true;
}

plat::Hwnd CGameApp::GetMainWndHandle() const { return mainWnd_ ? mainWnd_->handle() : 0; }

CLmRectObject* CGameApp::GetGameFrame() const { return mainWnd_ ? mainWnd_->GetRootObject() : nullptr; }

// Null before the window exists, while it has no root, or when the scene has no object of this
// name; callers must check.
CLmObject* CGameApp::GetMainGame() const {
  CLmRectObject* root = GetGameFrame();
  return root ? root->FindObjectByName("MainGame") : nullptr;
}

CLmObject* CGameApp::GetSubSystem() const {
  CLmRectObject* root = GetGameFrame();
  return root ? root->FindObjectByName("SubSystem") : nullptr;
}

namespace {

// Finds the bar by name at each call and delivers the code directly, not through a queue. A
// missing subsystem or bar drops the request, so the refreshes may be called before the scene is
// built.
void SendToBar(CLmObject* subSystem, const char* bar, int code) {
  auto* panel = dynamic_cast<CLmSceneObject*>(subSystem);
  if (!panel) return;
  CLmObject* target = panel->FindObjectByName(bar);
  if (!target) return;
  EngineMessage m{0, code, 0, 0};
  target->OnMessage(&m);
}

}  // namespace

void CGameApp::RefreshAdvertBar() { SendToBar(GetSubSystem(), "AdvertBar", advert_code::kRedrawHistory); }
void CGameApp::RefreshUserList() { SendToBar(GetSubSystem(), "UserListBar", userlist_code::kRebuild); }
void CGameApp::ClearUserListWatch() { SendToBar(GetSubSystem(), "UserListBar", userlist_code::kClearWatch); }

void CGameApp::AddChatText(const std::string& text) {
  CLmObject* subSystem = GetSubSystem();
  if (!subSystem) return;
  // The message carries a bare pointer to the caller's text. It holds only during this direct
  // call, so a receiver that keeps the line must copy it.
  EngineMessage m{0, sysbar_code::kChatLine, reinterpret_cast<LmParam>(text.c_str()), 0};
  subSystem->OnMessage(&m);
}

void CGameApp::ShowMessageBox(const std::string& text, const EngineMessage& okMessage,
                              const EngineMessage& cancelMessage, int seconds, int flags, const std::string& face) {
  FrameShowMessageBox(text, okMessage, cancelMessage, seconds, flags, face);
}

void CGameApp::ShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds, int flags,
                                 const std::string& face, const std::string& okImage, const std::string& cancelImage) {
  FrameShowUrlMessageBox(text, url, urlFlag, seconds, flags, face, okImage, cancelImage);
}

// The box has no owner window, so it also works before the main window exists, as when
// InitInstance cannot start the comm thread. The log entry comes first.
void CGameApp::ShowErrorBox(const std::string& text) {
  PexLog("%s", text.c_str());
  plat::MessageBox(0, text, "", plat::kMbOk | plat::kMbIconError);
}

// Only asks the window to close; the object lives on until DestroyMainWnd.
void CGameApp::CloseMainWindow() {
  if (mainWnd_) mainWnd_->PostClose();
}
