/*
 * Runs the game's main window, turning its messages into calls on the app, the server connection,
 * the hall channel and the engine's objects. OnMessage is the entry: server messages go to
 * OnCommReply, which checks them against the current connection and passes them to the app's
 * notify object, while Forward hands notifications to named engine objects or to the app. A close
 * runs through OnClose, which may refuse it, and ends in OnDestroyWindow, which stops the timers
 * and the message loop. Two flags steer this: leaving_ skips the exit questions, and
 * closeOnTimer_, once cleared, disarms the delayed close.
 */
#include "frame/app/GameFrameWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/objects/InputModule.h"
#include "frame/app/PanelCodes.h"
#include "frame/app/RecordReader.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/ObjectModule.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/HallChannel.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

namespace {

// 0x830A0000: popup, clip children, maximised, system menu, minimise box.
constexpr std::uint32_t kFrameStyle = 0x830A0000;

// Takes one or two %s and no other conversions; a format with a single %s simply ignores b.
// Results longer than 511 bytes are cut by snprintf.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

}  // namespace

CGameFrameWnd::CGameFrameWnd(CGameApp& app, plat::ClockSource* ticks) : CLumetraWnd(ticks), app_(app) {}

CGameFrameWnd::~CGameFrameWnd() {
  // The window goes while the derived parts still exist, so that its destroy handling runs here.
  DestroyWindowObject();
}

CLmModule* CGameFrameWnd::CreateObjectModule() { return new ObjectModule; }
CLmModule* CGameFrameWnd::CreateInputModule() { return new InputModule; }

// The caller's style is always replaced, its rectangle only when the work area is not empty;
// otherwise the rectangle passed in stands.
void CGameFrameWnd::PreCreateWindow(std::uint32_t& style, LmRect& rect) {
  style = kFrameStyle;
  // Maximised: the work area, clear of the desktop's panels.
  const plat::DisplayRect a = plat::GetWorkArea();
  if (a.right > a.left && a.bottom > a.top) rect = LmRect{a.left, a.top, a.right, a.bottom};
}

// Works on copies that PreCreateWindow may rewrite, so the origin set afterwards must come from r
// and not from rect.
int CGameFrameWnd::Create(const char* windowName, std::uint32_t style, std::uint32_t exStyle, const LmRect& rect,
                          plat::Hwnd parent) {
  std::uint32_t s = style;
  LmRect r = rect;
  PreCreateWindow(s, r);
  if (!CLumetraWnd::Create(windowName, s, exStyle, r, parent)) return 0;
  plat::SetClientOrigin(handle(), r.left, r.top);  // still hidden: it shows where it belongs
  return 1;
}

// The app's size counts only when both sides are positive; with 800 by 0, both values come from
// the screen instead.
void CGameFrameWnd::OnGetMinMaxInfo(int& maxWidth, int& maxHeight) {
  int w = 0, h = 0;
  if (app_.FrameMinSize(w, h) && w > 0 && h > 0) {
    maxWidth = w;
    maxHeight = h;
    return;
  }
  plat::GetScreenSize(&maxWidth, &maxHeight);
}

// Only the hall check starts with the window, once a second. The other three timers are set on
// demand by StartNoticeTimer, SetNetStatsTimer and OnPlayerQuit.
int CGameFrameWnd::OnCreate() {
  hallAliveTimer_ = plat::SetTimer(handle(), kTimerHallAlive, 1000);
  return 0;
}

// Maps a kTimer constant to the id that SetTimer returned; 0 means not running or unknown.
std::uintptr_t CGameFrameWnd::GetTimerId(std::uintptr_t which) const {
  switch (which) {
    case kTimerHallAlive: return hallAliveTimer_;
    case kTimerNotice: return noticeTimer_;
    case kTimerDelayedClose: return closeTimer_;
    case kTimerNetStats: return statsTimer_;
    default: return 0;
  }
}

// Zeroing the caller's field makes a second call harmless and lets GetTimerId report the timer as
// stopped.
void CGameFrameWnd::KillFrameTimer(std::uintptr_t& id) {
  if (id) plat::KillTimer(handle(), id);
  id = 0;
}

// The old timer goes first, so a new period replaces it and zero or less just stops the reports.
// The sign is tested before the cast, as a negative value would turn into a huge period.
void CGameFrameWnd::SetNetStatsTimer(int seconds) {
  KillFrameTimer(statsTimer_);
  if (seconds > 0) statsTimer_ = plat::SetTimer(handle(), kTimerNetStats, static_cast<std::uint32_t>(seconds) * 1000);
}

void CGameFrameWnd::StartNoticeTimer(std::uint32_t periodMs) {
  KillFrameTimer(noticeTimer_);
  if (periodMs > 0) noticeTimer_ = plat::SetTimer(handle(), kTimerNotice, periodMs);
}

// Posted rather than called, so the running handler finishes before OnClose can destroy the
// window.
void CGameFrameWnd::PostClose() { plat::PostMessage(handle(), plat::kMsgClose, 0, 0); }

// The flag must be set before the message is handled: OnClose then goes straight to
// DestroyWindowObject, without exit questions, LeaveTable, NotifyHall or EndCommThread.
void CGameFrameWnd::PostCloseAfterLeave() {
  leaving_ = true;
  PostClose();
}

void CGameFrameWnd::OnTimer(std::uintptr_t id) {
  switch (id) {
    case kTimerHallAlive:
      if (!app_.IsOffline()) {
        if (frame::HallChannel* hall = app_.GetHallChannel()) hall->CheckHallAlive();
      }
      break;
    case kTimerNotice: StartNotifyFetch(); break;
    case kTimerDelayedClose:
      // Window timers repeat until killed, so this makes it a one-shot.
      KillFrameTimer(closeTimer_);
      // The flag is tested when the timer fires, because Forward may have cleared it during the
      // three seconds of waiting.
      if (closeOnTimer_ && handle()) PostClose();
      break;
    case kTimerNetStats:
      if (CGameConnection* c = app_.GetConnection()) c->ReportNetStats();
      break;
    default: break;
  }
}

void CGameFrameWnd::StartNotifyFetch() {
  // The qualification matters: the plain name would find this member function instead of the one
  // in the namespace.
  frame::StartNotifyFetch(handle(), app_.GetNoticeHost(), app_.GetGameID());
}

// Ends the message loop directly, so OnClose and its exit questions do not run.
void CGameFrameWnd::OnHallGone() {
  PexLog("the hall has gone: the game ends");
  plat::PostQuitMessage(0);
}

// The order matters: timers are killed while the handle is still valid, and the mixer is detached
// before the base class takes the modules down.
void CGameFrameWnd::OnDestroyWindow() {
  destroying_ = true;
  KillFrameTimer(hallAliveTimer_);
  KillFrameTimer(noticeTimer_);
  KillFrameTimer(closeTimer_);
  KillFrameTimer(statsTimer_);
  frame::SetSoundMixer(nullptr);  // the mixer goes with the engine's modules
  CLumetraWnd::OnDestroy();
  noticeRequests_.clear();
  // The main window gone, the program's loop ends.
  plat::PostQuitMessage(0);
}

// Each branch only decides whether to leave; the shared tail then does the leaving. A seated
// online player outside match mode needs the consent of FrameExitDecision, but when
// RequestRoomOptions fails that step is skipped and the window may close.
void CGameFrameWnd::OnClose() {
  CGameConnection* connection = app_.GetConnection();
  bool leave = false;
  if (leaving_) {
    DestroyWindowObject();
    return;
  }
  if (app_.IsMatchMode()) {
    const int stage = app_.GetMatchStage();
    // At stages 500 to 599 the app may show its closing board, and the window then stays. At stage
    // 600, or when no board was shown, the close goes on.
    if (stage >= 500 && stage < 600 && app_.FrameShowMatchCloseBoard()) return;
    leave = true;
  } else if (app_.IsLookOn() || app_.IsOffline() || !connection) {
    leave = true;
  } else {
    std::string error;
    if (!connection->RequestRoomOptions(error)) leave = true;
    // The exit rules show a box and keep the window; without a GameFrame there is no box to show.
    else if (!app_.FrameExitDecision()) leave = true;
  }
  if (!leave) return;
  if (connection && !app_.IsOffline()) {
    std::string text;
    // A non-zero result ends this attempt: the text is shown, and the hall, the comm thread and
    // the window are left as they are.
    if (connection->LeaveTable(text, app_.GetUserID(), app_.GetChairNo())) {
      app_.ShowMessageBox(text, EngineMessage{}, EngineMessage{}, 5, 0, std::string());
      return;
    }
  }
  // NotifyHall is given the window handle, so it has to run before the window is destroyed.
  app_.NotifyHall(handle());
  app_.EndCommThread();
  DestroyWindowObject();
}

// Takes ownership of both heap objects and frees them at the end, also when the message is
// ignored. A handler's exception is caught inside, so it cannot skip the unlock or the release.
void CGameFrameWnd::OnCommReply(PexMessageInfo* info, PexMessage* message) {
  lastMessageTick_ = plat::TickCount();
  CGameConnection* connection = app_.GetConnection();
  // Drops messages still queued from a connection other than the present one; without the id test,
  // an old close event could end a new link.
  if (info && message && connection && info->connectionId == connection->GetConnectionId()) {
    const int code = static_cast<int>(message->header.code);
    // Events of the link itself are sorted out first, so their codes are not mistaken for server
    // notifications.
    if (PexIsConnectionEvent(*info)) {
      if (code == static_cast<int>(kPexEventPeerClosed) || code == static_cast<int>(kPexEventSocketError)) {
        OnDisconnected();
      }
    } else if (CGameNotify* notify = app_.GetNotify()) {
      // A length of zero or less becomes a null pointer with size 0, so the handler gets no
      // pointer without bytes behind it.
      const std::uint8_t* data = message->length > 0 ? message->data : nullptr;
      const std::size_t length = message->length > 0 ? static_cast<std::size_t>(message->length) : 0;
      auto* root = dynamic_cast<CLmObject*>(GetRootObject());
      // The root object stays locked while the handler runs and is unlocked after the catch
      // blocks, so the lock is released on the exception path too.
      if (root) root->LockCore();
      try {
        notify->OnNotify(code, data, length);
      } catch (const std::exception& e) {
        plat::Trace(std::string("notification handler failed: ") + e.what());
        connection->ReportException(code, data, static_cast<int>(length));
      } catch (...) {
        connection->ReportException(code, data, static_cast<int>(length));
      }
      if (root) root->UnlockCore();
      notify->OnNotifyDone(code, data, length);
    }
  }
  delete info;
  PexDeleteMessage(message);
}

// The separator appears only between two non-empty parts: "A" and "B" give "A_B", "A" and an empty
// room give "A".
std::string LostLinkPlace(const std::string& area, const std::string& room) {
  if (area.empty() || room.empty()) return area + room;
  return area + "_" + room;
}

void CGameFrameWnd::OnDisconnected() {
  // Worked out before DisconnectServer, so that nothing the call changes can affect the decision.
  // Watchers and offline games do not count as a seat in play.
  const bool seatInGame = app_.IsGamePlaying() && !app_.IsLookOn() && !app_.IsOffline();
  app_.SetWasPlaying(app_.IsGamePlaying());
  app_.DisconnectServer();
  if (seatInGame) app_.OnLinkLostInGame();
  std::string text;
  // Only a player in a running game is told to re-enter and where the seat was; everyone else gets
  // the short text.
  if (!app_.IsGamePlaying() || app_.IsLookOn()) {
    text = "与服务器连接断开。";
  } else {
    text = Format("断线了！请尽快重入房间续玩。\r\n\r\n您的位置【%s】。", LostLinkPlace(app_.GetAreaName(), app_.GetRoomName()));
  }
  PexLog("%s", text.c_str());
  if (handle()) app_.ShowQuitMessageBox(text, 30, 49, "kdf大哭");
}

// The status text and the close timer both last three seconds, so the reason stays visible until
// the window closes. A further quit restarts the countdown.
void CGameFrameWnd::OnPlayerQuit(int chair) {
  app_.ShowStatusTextFor(Format("%s已经退出,游戏结束。", app_.GetDisplayNameBySeat(chair)), 3);
  KillFrameTimer(closeTimer_);
  closeTimer_ = plat::SetTimer(handle(), kTimerDelayedClose, 3000);
}

// Once closeOnTimer_ is cleared, the hall's record is ignored entirely: no text and no timer.
void CGameFrameWnd::OnPlayerQuit(const frame::HallPlayerQuit& record) {
  if (!closeOnTimer_) return;
  OnPlayerQuit(record.chair);
}

void CGameFrameWnd::OnStartupDone() {
  if (CLmRectObject* root = GetRootObject()) root->Refresh();
  app_.FrameAdvertInit();
}

void CGameFrameWnd::OnChatLineMessage(std::string* line) {
  // The line came as a raw pointer in a message parameter; holding it here frees it even if
  // AddChatText throws.
  std::unique_ptr<std::string> owned(line);
  if (owned) app_.AddChatText(*owned);
}

void CGameFrameWnd::OnNoticeReady(plat::WParam request) { frame::OnNoticeReady(request, *this); }

// The block goes to the hall channel when there is one and is deleted here otherwise, as nobody
// else would release it. The status text is hidden in both cases.
void CGameFrameWnd::OnUrlThreadDone(plat::WParam block) {
  if (frame::HallChannel* hall = app_.GetHallChannel()) {
    hall->OnUrlOpened(block);
  } else {
    delete reinterpret_cast<frame::UrlOpenBlock*>(block);
  }
  app_.ShowStatusText(std::string(), false);
}

// The hall channel looks first, and 1 tells the sender that the data was taken; whatever it
// declines goes to the base class.
plat::LResult CGameFrameWnd::OnCopyDataRecord(plat::Hwnd sender, const plat::CopyData* data) {
  if (data) {
    if (frame::HallChannel* hall = app_.GetHallChannel()) {
      if (hall->OnCopyData(sender, *data)) return 1;
    }
  }
  return CLumetraWnd::OnCopyData(sender, data);
}

// ---- Owner of the hall channel ----

bool CGameFrameWnd::ApplyStartupRecord(std::span<const std::uint8_t> record) {
  return app_.ApplyStartupRecord(record.data(), record.size());
}

bool CGameFrameWnd::ApplyMatchStartupRecord(std::span<const std::uint8_t> record) {
  return app_.ApplyMatchStartupRecord(record.data(), record.size());
}

void CGameFrameWnd::ShowStatusText(const std::string& text, std::uint32_t seconds) {
  // Zero seconds means no expiry: the text stays until HideStatusText or another text replaces it.
  if (seconds == 0) app_.ShowStatusText(text, true);
  else app_.ShowStatusTextFor(text, static_cast<int>(seconds));
}

void CGameFrameWnd::HideStatusText() { app_.ShowStatusText(std::string(), false); }

// The frame hears of a watcher only after the app has accepted the record.
bool CGameFrameWnd::AddWatcher(std::span<const std::uint8_t> userRecord) {
  if (!app_.AddWatcherRecord(userRecord.data(), userRecord.size())) return false;
  app_.FrameLookerEnter(userRecord.data(), userRecord.size());
  return true;
}

int CGameFrameWnd::TableNo() const { return app_.GetTableNo(); }

void CGameFrameWnd::SendSeatAction(int userId, int chair) {
  if (CGameConnection* c = app_.GetConnection()) c->SendSeatAction(userId, chair);
}

void CGameFrameWnd::ShowUserAtCursor(std::span<const std::uint8_t> userRecord) {
  app_.FrameShowUser(userRecord.data(), userRecord.size());
}

// ---- Owner of the notification sink ----

void CGameFrameWnd::Forward(int code, const std::uint8_t* data, std::size_t length) {
  const RecordReader in(data, length);
  // Records handed on carry their length: the receiver reads them through the same bounded reader.
  const auto record = reinterpret_cast<LmParam>(data);
  const auto size = static_cast<LmParam>(in.Size());
  switch (code) {
    case kNotifyPlayerLeft:
      // The table has ended for this client: nothing may close the window behind the box.
      closeOnTimer_ = false;
      app_.ShowStatusText(std::string(), false);
      app_.DisconnectServer();
      break;
    case kNotifyUserChat: SendToNamed("SubSystem", sysbar_code::kUserChat, record, size); return;
    case kNotifyChatRecord: SendToNamed("SubSystem", sysbar_code::kChatRecord, record, size); return;
    case kNotifyAdvertText: {
      // The system bar frees the copy.
      const std::string advert = in.Text(32, 255);
      char* copy = new char[advert.size() + 1];
      std::memcpy(copy, advert.c_str(), advert.size() + 1);
      // A result of 0 means that no receiver was found and nobody took the copy, so it is released
      // here.
      if (!SendToNamed("SubSystem", sysbar_code::kAdvertUrl, reinterpret_cast<LmParam>(copy), 0)) delete[] copy;
      return;
    }
    case kNotifyMemberPoints:
      SendToNamed("SubSystem", sysbar_code::kAmuletNotice, record, size);
      SendToNamed("MainGame", table_code::kAmuletNotice, record, size);
      return;
    case kNotifySignUpCount:
      SendToNamed("MainGame", table_code::kMatchData, in.Int(8), 0);
      SendToNamed("SubSystem", sysbar_code::kSignUpCount, in.Int(8), 0);
      return;
    case kNotifyMatchFinished: SendToNamed("SubSystem", sysbar_code::kStopClock, 0, 0); break;
    case kNotifyHallForward:
      if (frame::HallChannel* hall = app_.GetHallChannel()) hall->RelayNotice211025(in.UInt(0));
      return;
    case kNotifyResultLink: {
      app_.DisconnectServer();
      const std::string all = in.Text(32, 4096);
      // Splits at the first bar: "Rank 3|page" gives the message "Rank 3" and the url "page", and
      // later bars stay in the url. Without a bar, find returns npos, so the whole text is the
      // message and the url is empty.
      const std::size_t bar = all.find('|');
      const std::string message = all.substr(0, bar);
      const std::string url = bar == std::string::npos ? std::string() : all.substr(bar + 1);
      app_.ShowUrlMessageBox(message, url, 1, 60, 1, std::string(), "查看成绩", "退出");
      return;
    }
    default: break;
  }
  app_.ForwardNotification(code, data, length);
}

// Delivers synchronously, which is why the message can live on the stack. The result 1 says that
// the object was found and called, not that it acted on the code.
int CGameFrameWnd::SendToNamed(const char* name, int code, LmParam param1, LmParam param2) {
  CLmRectObject* root = GetRootObject();
  if (!root) return 0;
  CLmObject* target = root->FindObjectByName(name);
  if (!target) return 0;
  EngineMessage m{0, code, param1, param2};
  target->OnMessage(&m);
  return 1;
}

void CGameFrameWnd::PlaySound(const std::string& name) {
  if (CLmRectObject* root = GetRootObject()) root->PlaySound(name.c_str(), 1, nullptr);
}

void CGameFrameWnd::ReportFailure(int code, std::size_t length) {
  // No payload is available here, so the report carries a null pointer and only the length of the
  // failed record.
  if (CGameConnection* c = app_.GetConnection()) c->ReportException(code, nullptr, static_cast<int>(length));
}

void CGameFrameWnd::ShowNotice(const std::string& text) {
  CLmObject* subSystem = app_.GetSubSystem();
  if (!subSystem) return;
  // The text pointer is valid only while OnMessage runs; the receiver has to copy what it wants to
  // keep.
  EngineMessage m{0, sysbar_code::kNotifyText, reinterpret_cast<LmParam>(text.c_str()), 0};
  subSystem->OnMessage(&m);
}

// ---- Messages ----

plat::LResult CGameFrameWnd::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // Several parameters carry heap pointers (server messages, chat lines, url blocks); their
  // handlers take ownership, so each must be dispatched exactly once. Messages not listed go to
  // the base class.
  switch (message) {
    case plat::kMsgCreate: return OnCreate();
    case plat::kMsgClose: OnClose(); return 0;
    case plat::kMsgDestroy: OnDestroyWindow(); return 0;
    case plat::kMsgGetMinMaxInfo: {
      // lParam: two ints, the maximised width and height.
      if (lParam) {
        auto* size = reinterpret_cast<int*>(lParam);
        OnGetMinMaxInfo(size[0], size[1]);
      }
      return 0;
    }
    case plat::kMsgTimer:
      // Engine timers carry their own procedure; only the window's four arrive here.
      OnTimer(static_cast<std::uintptr_t>(wParam));
      return 0;
    case plat::kMsgCopyData:
      return OnCopyDataRecord(static_cast<plat::Hwnd>(wParam), reinterpret_cast<const plat::CopyData*>(lParam));
    case kPexDeliveryMessage:
      OnCommReply(reinterpret_cast<PexMessageInfo*>(wParam), reinterpret_cast<PexMessage*>(lParam));
      return 0;
    case frame::kMsgStartupDone: OnStartupDone(); return 0;
    case kMsgChatLine: OnChatLineMessage(reinterpret_cast<std::string*>(wParam)); return 0;
    case frame::kMsgNoticeReady: OnNoticeReady(wParam); return 0;
    case frame::kMsgUrlOpened: OnUrlThreadDone(wParam); return 0;
    default: break;
  }
  return CLumetraWnd::OnMessage(message, wParam, lParam);
}
