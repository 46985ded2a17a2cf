// The panel's own environment on the application and its GameFrame.
#include "frame/ui/SystemBarHost.h"

#include "frame/app/GameApp.h"
#include "frame/app/GameNotify.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/SystemBarApp.h"

namespace {

// The frame is looked up on each call and not kept, so one set after this host was made is found
// too. The result is null without an application or when its frame is of another class.
CGameFrame* FrameOf(CGameApp* app) { return app ? dynamic_cast<CGameFrame*>(app->GetGameFrame()) : nullptr; }

}  // namespace

CGameConnection* CSystemBarPanelHost::GetConnection() { return sysbar_app::ConnectionOf(app_); }

// Without a frame the result is 0, the same value as a countdown that has just reached its end.
int CSystemBarPanelHost::GetMatchStartValue() {
  CGameFrame* frame = FrameOf(app_);
  return frame ? frame->GetMatchInfo().secondsToStart : 0;
}

void CSystemBarPanelHost::ShowPlayerInfo(int userId, int flag) {
  if (CGameFrame* frame = FrameOf(app_)) frame->ShowPlayerInfo(userId, flag);
}

std::string CSystemBarPanelHost::GetPortraitImage(int character, int sizeType) {
  CGameFrame* frame = FrameOf(app_);
  return frame ? frame->GetPortraitImage(character, sizeType) : std::string();
}

// The record is passed on as a bare pointer without a length, so the caller must supply a complete
// one.
void CSystemBarPanelHost::EchoCallPlayer(const std::uint8_t* record) {
  // The same line the table sees when the server relays the call.
  if (CGameNotify* notify = app_ ? app_->GetNotify() : nullptr; notify && record) notify->OnCallPlayer(record);
}

// A null ok turns into an empty message, and the cancel side never carries one.
void CSystemBarPanelHost::ShowMessageBox(const std::string& text, const EngineMessage* ok, int seconds, int flags,
                                         const std::string& face) {
  if (app_) app_->ShowMessageBox(text, ok ? *ok : EngineMessage{}, EngineMessage{}, seconds, flags, face);
}

void CSystemBarPanelHost::ShowStatusText(const std::string& text, int on) {
  if (app_) app_->ShowStatusText(text, on != 0);
}

bool CSystemBarPanelHost::SendTextToHall(const std::string& text, int value) {
  return sysbar_app::SendTextToHall(app_, text, value);
}
