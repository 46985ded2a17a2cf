// The application's side of the GameFrame and of the table view: one host object that the frame
// and the view reach the main window, the hall and the program through.
#pragma once

#include <cstdint>
#include <string>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardGameApp.h"
#include "cardgame/template/CardGameView.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/GameNotify.h"
#include "frame/app/HallChannel.h"
#include "frame/app/HallUtil.h"
#include "frame/app/ReplayChooser.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/TableScene.h"
#include "pexlib/PexFlash.h"
#include "platform/core/Clock.h"
#include "platform/core/Profile.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

// The window and the program as the GameFrame and the table scene see them. `TableBase` is the
// card-game table host or a game's own host built on it, so that one object answers both the
// frame and the game's view.
template <class TableBase>
class TCardAppHost : public CGameFrameHost, public TableBase {
 public:
  explicit TCardAppHost(CCardGameApp& app) : app_(app) {}

  CGameApp* GetApp() override { return &app_; }
  CGameConnection* GetConnection() override { return app_.GetConnection(); }
  CGameData* GetGameData() override { return app_.GetGameData(); }

  // ---- main window ----
  LmRect GetWorkArea() override {
    const plat::DisplayRect a = plat::GetWorkArea();
    return LmRect{a.left, a.top, a.right, a.bottom};
  }
  LmRect GetWindowRect() override {
    int x = 0, y = 0, w = 0, h = 0;
    const plat::Hwnd window = app_.GetMainWndHandle();
    plat::GetClientOrigin(window, &x, &y);
    plat::GetClientSize(window, &w, &h);
    return LmRect{x, y, x + w, y + h};
  }
  void SetWindowPos(int x, int y, int width, int height) override { MoveWindow(x, y, width, height); }
  void MoveWindow(int x, int y, int width, int height) override {
    const plat::Hwnd window = app_.GetMainWndHandle();
    if (width > 0 && height > 0) plat::SetClientSize(window, width, height);
    plat::SetClientOrigin(window, x, y);
  }
  void MinimizeWindow() override { plat::MinimizeDisplayWindow(app_.GetMainWndHandle()); }
  void GetCursorPos(int& x, int& y) override { plat::GetCursorPos(&x, &y); }
  void PostCloseWindow() override {
    if (CGameFrameWnd* wnd = app_.GetMainWnd()) wnd->PostClose();
  }
  // The frame has left the table, told the hall and ended the comm thread: close without repeating.
  void PostCloseAfterLeave() override {
    if (CGameFrameWnd* wnd = app_.GetMainWnd()) wnd->PostCloseAfterLeave();
  }
  // Unless it is the foreground window; one flash, as the player may be busy elsewhere.
  void FlashMainWindow() override { ::FlashMainWindow(); }
  void BringToForeground() override { plat::BringWindowToFront(app_.GetMainWndHandle()); }

  // ---- application, hall and browser ----
  void EnterGame() override { app_.EnterGame(); }
  void NotifyHall() override { app_.NotifyHall(app_.GetMainWndHandle()); }
  void EndCommThread() override { app_.EndCommThread(); }
  void SendTextToHall(const std::string& text, int value) override {
    if (frame::HallChannel* hall = app_.GetHallChannel()) hall->SendTextToHall(text, value);
  }
  void PostHallShowUser(int userId) override {
    if (app_.IsOffline() || !app_.GetHallWnd()) return;
    plat::PostMessage(app_.GetHallWnd(), 0x9108, app_.GetMainWndHandle(), static_cast<plat::LParam>(userId));
  }
  void OpenUrl(const std::string& url) override { app_.OpenUrl(url, false); }
  std::string AppendSignToUrl(const std::string& url, int signMode) override {
    return app_.AppendSignToUrl(url, signMode != 0);
  }
  bool LaunchBrowser(const std::string& url) override {
    return frame::IsOpenableUrl(url) && frame::LaunchUrlInBrowser(url);
  }
  void OpenWithDefault(const std::string& url) override { LaunchBrowser(url); }
  std::uint32_t GetTickCount() override { return plat::TickCount(); }

  // ---- settings (the game INI's [Service]) ----
  std::string GetShopHost() override { return ServiceSetting("ShopHost"); }
  std::string GetClothesShopUrl() override { return ServiceSetting("ClothesShop"); }

  // ---- the table scene ----
  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override {
    if (CGameNotify* notify = app_.GetNotify()) {
      notify->OnNotify(static_cast<int>(code), data, length);
      notify->OnNotifyDone(static_cast<int>(code), data, length);
    }
  }
  CLmObject* GetGameFrame() override { return app_.GetFrame(); }
  CLmSequencer* GetFrameSequencer() override {
    CGameFrame* frame = app_.GetFrame();
    return frame ? frame->GetResultSequencer() : nullptr;
  }
  void ShowAutoPlay(bool on) override {
    if (CGameFrame* frame = app_.GetFrame()) frame->ShowAutoPlay(on ? 1 : 0);
  }
  void HideMatchResult() override {
    if (CGameFrame* frame = app_.GetFrame()) frame->HideMatchResult();
  }
  void HideWaitAnimation() override {
    if (CGameFrame* frame = app_.GetFrame()) frame->HideWaitAnimation();
  }
  void CloseMainGameDialog() override {
    if (CGameFrame* frame = app_.GetFrame()) frame->CloseMainGameDialog();
  }
  // A replay rewound past the round's end shows its elimination screen again.
  void ShowRoundElimination() override {
    if (CGameFrame* frame = app_.GetFrame()) frame->ShowRoundElimination(nullptr, 0);
  }
  void RefreshAdvertPage(const char* page) override {
    auto* panel = dynamic_cast<CLmSceneObject*>(app_.GetSubSystem());
    if (auto* bar = panel ? dynamic_cast<CAdvertBar*>(panel->FindObjectByName("AdvertBar")) : nullptr) {
      bar->ExecPageCommand(page);
    }
  }
  void PlaceRequestBox(CLmObject* box) override {
    if (CGameFrame* frame = app_.GetFrame()) frame->PlaceRequestBox(box);
  }
  void PostCloseMainWindow() override { app_.CloseMainWindow(); }
  void ShowInfoMessage(const std::string& text) override {
    app_.ShowMessageBox(text, EngineMessage{}, EngineMessage{}, 5, 0, std::string());
  }
  bool IsSoundEffectOn() override { return app_.IsSoundEffectOn() != 0; }
  void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) override {
    if (!ChooseReplayFileWithSeam(folder, std::move(chosen)))
      app_.ShowMessageBox(kReplayChooserFailedText, EngineMessage{}, EngineMessage{}, 5, 0, std::string());
  }
  std::string GetPortraitImage(int character, int size) override {
    if (CGameFrame* frame = app_.GetFrame()) return frame->GetPortraitImage(character, size);
    return {};
  }

  // ---- the card-game view ----
  CCardConnection* GetCardConnection() override { return dynamic_cast<CCardConnection*>(app_.GetConnection()); }
  int GetTurnSeconds() override { return app_.GetTurnSeconds(); }
  int GetLevelValue() override { return app_.GetLevelValue(); }
  int GetSeatCardSlots() override { return app_.GetSeatCardSlots(); }
  std::string GetReplayPath() override { return app_.GetReplayPath(); }

 protected:
  CCardGameApp& app_;

 private:
  std::string ServiceSetting(const char* key) {
    return plat::GetProfileString(app_.GetGameIniPath(), "Service", key, "").substr(0, 255);
  }
};

using CCardAppHost = TCardAppHost<CCardTableHost>;

