// The ways out of a running game: the exit decision, leaving the table and the force-quit request.
#include <cstdio>
#include <string>

#include "engine/objects/LmRichEdit.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/InputMessageBox.h"

namespace {

namespace code = gameframe_code;

// Once this many requests are sent, an exit goes on to the leave lock and the penalty question.
constexpr int kMaxForceQuitRequests = 2;
constexpr std::uint32_t kForceQuitBlockMs = 30000;
// Room for the 30 Chinese characters named in the prompt, at two bytes each.
constexpr int kForceQuitReasonBytes = 60;
constexpr int kWaitLineColour = 2906200;

}  // namespace

// An onlooker, a missing connection or a zero result from the options request leads straight to
// LeaveTable. Otherwise OnExitDecision chooses.
void CGameFrame::OnExitRequest() {
  CGameApp* app = GetApp();
  if (!app || app->IsLookOn()) {
    LeaveTable();
    return;
  }
  CGameConnection* connection = GetConnection();
  std::string error;
  if (!connection || connection->RequestRoomOptions(error) == 0) {
    LeaveTable();
    return;
  }
  OnExitDecision();
}

// Rules 3-6: the room options are fresh (the caller has just asked for them).
void CGameFrame::OnExitDecision() {
  // The order matters: a request still waiting comes first, then a new force-quit request, then
  // the leave lock, and last the question whether to leave with a penalty.
  CGameApp* app = GetApp();
  if (!app) return;
  CGameData* data = GetGameData();
  const int sent = data ? data->forceQuitRequests : 0;
  const auto tick = static_cast<std::uint32_t>(data ? data->forceQuitTick : 0);
  if (app->IsGamePlaying() && tick != 0 && host_) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms. A stored tick of 0 means no request was made.
    const std::uint32_t passed = host_->GetTickCount() - tick;
    if (passed < kForceQuitBlockMs) {
      // After 12400 ms the line says 30 - 12 = 18 seconds; passed is below 30000 here, so it never
      // falls under 1.
      char line[160];
      std::snprintf(line, sizeof line, " <c=%d>已经请求退出，请耐心等候其他玩家回应(%u秒)。\r\n", kWaitLineColour,
                    30u - passed / 1000u);
      app->AddChatText(line);
      return;
    }
  }
  if (!app->TestRoomKindBit1() && sent < kMaxForceQuitRequests) {
    ShowForceQuitBox();
    return;
  }
  if (app->IsLeaveLocked()) {
    ShowMessageBox("生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)", nullptr,
                   nullptr, 5, 0x31, "kdf打牌");
    return;
  }
  EngineMessage ok;
  MakeEngineMessage(ok, static_cast<int>(GetId()), code::kLeaveAndClose, 0, 0);
  ShowMessageBox("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？", &ok, nullptr, 5, 0x35, "kdf疑问");
}

// A nonzero result is a refusal: its text is shown and the window stays open. Without an app or
// connection there is nobody to ask, and closing goes ahead.
void CGameFrame::LeaveTable() {
  CGameApp* app = GetApp();
  CGameConnection* connection = GetConnection();
  if (app && connection) {
    std::string text;
    if (connection->LeaveTable(text, app->GetUserID(), app->GetChairNo()) != 0) {
      ShowMessageBox(text.c_str(), nullptr, nullptr, 5, 0, nullptr);
      return;
    }
  }
  if (!host_) return;
  host_->NotifyHall();
  host_->EndCommThread();
  // The window only closes: the hall knows and the comm thread is gone.
  host_->PostCloseAfterLeave();
}

void CGameFrame::ShowForceQuitBox() {
  // One box at a time; a second exit request leaves the open one and its text alone.
  if (forceQuitBox_ && forceQuitBox_->IsShown()) return;
  CGameApp* app = GetApp();
  const char* cost = app && app->TestRoomOptionBit2() ? "银两" : "积分";
  char text[256];
  std::snprintf(text, sizeof text,
                "游戏还没结束，强退操作将扣除大量%s。输入理由请求其他玩家同意。（最多30个汉字，最多请求2次）", cost);
  auto* box = new CInputMessageBox;
  RegisterObject(box);
  if (!box->IsRegistered()) {
    delete box;
    return;
  }
  box->SetHost(this);
  const int id = static_cast<int>(GetId());
  EngineMessage ok, cancel;
  MakeEngineMessage(ok, id, code::kForceQuitReason, 0, 0);
  MakeEngineMessage(cancel, id, code::kForceQuitClosed, 0, 0);
  box->ShowInput(text, &ok, &cancel, 3);
  box->SetDraggable(true);
  SetDrawZ(box, kZForceQuitBox);
  box->SetMaxLength(kForceQuitReasonBytes);
  box->SetTitle("请求强退");
  PlaySound("SndHi", 1, nullptr);
  box->Show();
  const LmRect r = MainGameRect();
  box->MoveTo((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  box->Invalidate();
  // The input is made while the box is drawn, so it may be absent and is fetched only after Show.
  if (CLmInputBox* input = box->GetInput()) input->TakeFocus();
  forceQuitBox_ = box;
}

// Takes both outcomes of the box. For a reason, the text block belongs to this method and is freed
// after sending; the count and tick are stored for OnExitDecision even without a connection.
void CGameFrame::OnForceQuitAnswer(const EngineMessage& message) {
  if (message.code == code::kForceQuitReason) {
    char* reason = reinterpret_cast<char*>(message.param1);
    if (CGameConnection* connection = GetConnection()) connection->SendQuitRequest(reason ? reason : "");
    if (CGameData* data = GetGameData()) {
      ++data->forceQuitRequests;
      data->forceQuitTick = static_cast<int>(host_ ? host_->GetTickCount() : 0);
    }
    delete[] reason;
  }
  // Forgotten on OK and on cancel alike, so the next request makes a new box.
  forceQuitBox_ = nullptr;
}
