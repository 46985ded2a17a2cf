// The program's main window: the engine host window with the frame's window-level duties. It
// delivers the server's messages (2025) to the notification sink, decides WM_CLOSE, runs the four
// timers (hall alive, notices, delayed close, network statistics), takes the hall's copy-data
// records and the private messages of the worker threads, and is the owner the hall channel, the
// notification sink and the notice download report to.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/runtime/LumetraWnd.h"
#include "frame/app/GameNotify.h"
#include "frame/app/HallChannel.h"
#include "frame/app/NoticeFetch.h"

class CGameApp;
struct PexMessage;
struct PexMessageInfo;

// The player's place as the lost-link box names it: "area_room", or the one that is not empty.
std::string LostLinkPlace(const std::string& area, const std::string& room);

// Messages of the main window (besides the server's kPexDeliveryMessage).
constexpr std::uint32_t kMsgChatLine = 0x85B5;      // wParam = heap std::string* (a rich-text line)

// Timers.
constexpr std::uintptr_t kTimerHallAlive = 1;
constexpr std::uintptr_t kTimerNotice = 2;
constexpr std::uintptr_t kTimerDelayedClose = 3;
constexpr std::uintptr_t kTimerNetStats = 5;

class CGameFrameWnd : public CLumetraWnd,
                      public frame::HallChannelOwner,
                      public INotifyOwner,
                      public frame::NoticeOwner {
 public:
  explicit CGameFrameWnd(CGameApp& app, plat::ClockSource* ticks = nullptr);
  ~CGameFrameWnd() override;

  static const char* RuntimeClassName() { return "CGameFrameWnd"; }

  // ---- Host window overrides ----
  // Takes the work area and the frame's style, whatever the caller asks.
  int Create(const char* windowName, std::uint32_t style, std::uint32_t exStyle, const LmRect& rect,
             plat::Hwnd parent) override;
  CLmModule* CreateObjectModule() override;
  CLmModule* CreateInputModule() override;

  // ---- Virtual operations, in slot order ----
  virtual void* GetDialogBar() { return nullptr; }
  virtual void SetNetStatsTimer(int seconds);
  virtual void StartNetStatsTimer() { SetNetStatsTimer(60); }
  virtual void ReservedHook() {}
  virtual void OnDisconnected();
  virtual void OnPlayerQuit(int chair);

  // ---- Message handlers ----
  virtual int OnCreate();
  virtual void OnClose();
  virtual void PreCreateWindow(std::uint32_t& style, LmRect& rect);
  // WM_GETMINMAXINFO: the maximised size.
  virtual void OnGetMinMaxInfo(int& maxWidth, int& maxHeight);
  virtual void OnTimer(std::uintptr_t id);
  virtual plat::LResult OnCopyDataRecord(plat::Hwnd sender, const plat::CopyData* data);
  virtual void OnCommReply(PexMessageInfo* info, PexMessage* message);
  virtual void OnStartupDone();
  virtual void OnChatLineMessage(std::string* line);
  virtual void OnNoticeReady(plat::WParam request);
  virtual void OnUrlThreadDone(plat::WParam block);
  void OnDestroyWindow();

  // The notice download's fetch (timer 2).
  void StartNotifyFetch();
  // Posts WM_CLOSE to the window.
  void PostClose();
  // WM_CLOSE once the table has been left, the hall told and the comm thread ended: nothing is
  // asked or sent again, the window goes.
  void PostCloseAfterLeave();
  // Cleared by notification 211000: then timer 3 and the hall's player-quit record close nothing.
  void SetCloseOnTimer(bool on) { closeOnTimer_ = on; }
  bool GetCloseOnTimer() const { return closeOnTimer_; }
  std::uint32_t GetLastMessageTick() const { return lastMessageTick_; }
  std::uintptr_t GetTimerId(std::uintptr_t which) const;
  CGameApp& GetApp() { return app_; }

  // ---- HallChannelOwner ----
  bool ApplyStartupRecord(std::span<const std::uint8_t> record) override;
  bool ApplyMatchStartupRecord(std::span<const std::uint8_t> record) override;
  void StartNoticeTimer(std::uint32_t periodMs) override;
  void ShowStatusText(const std::string& text, std::uint32_t seconds) override;
  void HideStatusText() override;
  bool AddWatcher(std::span<const std::uint8_t> userRecord) override;
  bool IsCloseOnTimer() const override { return closeOnTimer_; }
  int TableNo() const override;
  void SendSeatAction(int userId, int chair) override;
  void OnPlayerQuit(const frame::HallPlayerQuit& record) override;
  void ShowUserAtCursor(std::span<const std::uint8_t> userRecord) override;
  void OnHallGone() override;

  // ---- INotifyOwner ----
  void Forward(int code, const std::uint8_t* data, std::size_t length) override;
  void PlaySound(const std::string& name) override;
  void ReportFailure(int code, std::size_t length) override;

  // ---- NoticeOwner ----
  void ShowNotice(const std::string& text) override;

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override;

 private:
  void KillFrameTimer(std::uintptr_t& id);
  // Sends an engine message to a child of the GameFrame by name, at once.
  int SendToNamed(const char* name, int code, LmParam param1, LmParam param2);

  CGameApp& app_;
  std::uintptr_t hallAliveTimer_ = 0;
  std::uintptr_t noticeTimer_ = 0;
  std::uintptr_t closeTimer_ = 0;
  std::uintptr_t statsTimer_ = 0;
  std::list<std::unique_ptr<frame::NoticeFetchRequest>> noticeRequests_;
  std::uint32_t lastMessageTick_ = 0;
  bool closeOnTimer_ = true;
  bool destroying_ = false;
  bool leaving_ = false;
};
