/*
 * Assembles a box from a board canvas, up to two text buttons and an optional countdown, and runs
 * it by messages addressed to the box's own id. Button clicks and timer ticks come back through
 * OnMessage, which posts the stored answer and then calls Close; closing_ lets only the first
 * answer through. The two Show functions register the box with the owner before calling Create,
 * because Create needs an id and a registry. They then draw on the board and return the serial of
 * the fade-in, or 0 when no box could be made.
 */
#include "engine/objects/LmMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmServices.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LmBlockPool.h"

namespace {

constexpr const char* kFace = "宋体";
constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr std::uint32_t kCountdownLink = 0x180A2;

// A negative value counts as not set; 0 is a real setting and is kept, so a colour of 0 does not
// turn into the fallback.
int PropertyOr(CLmSceneObject* object, int id, int fallback) {
  const int value = object->GetIntProperty(id);
  return value < 0 ? fallback : value;
}

}  // namespace

// Fails only when the board cannot be made. A button or countdown that cannot be made stays null
// and the box goes on without it, so callers must test those getters.
CLmCanvas* CLmMessageBox::Create(int width, int height, const EngineMessage* ok, const EngineMessage* cancel,
                                 int seconds) {
  const int buttonColour = PropertyOr(this, 11, 0xFF0080);
  board_ = NewCanvas(width, height, kTransparent);
  if (!board_) return nullptr;
  SetBody(board_, kLinkPart);
  const int id = static_cast<int>(GetId());
  EngineMessage m;
  auto makeButton = [&](const char* caption, int code, const EngineMessage* message, EngineMessage& keep) {
    auto* button = new CLmTextButton;
    RegisterObject(button);
    // RegisterObject returns nothing, so this test is the only sign of failure; an unregistered
    // button still belongs to this function and is deleted here.
    if (!button->IsRegistered()) {
      delete button;
      return static_cast<CLmTextButton*>(nullptr);
    }
    // The button reports to the box with the box's own code, not with the caller's message. This
    // lets OnMessage post the answer and close in one place.
    button->Create(caption, 80, 30, 18, static_cast<std::uint32_t>(buttonColour), 0,
                   &MakeEngineMessage(m, id, code, 0, 0));
    // The caller's message is copied into the box, so the caller's record need not outlive this
    // call.
    keep = *message;
    button->SetZ(GetZ() + 0.001);
    AddChild(button, kLinkPartNoScaling);
    return button;
  };
  if (ok) ok_ = makeButton("确定", kEvMessageBoxOk, ok, okMessage_);
  if (cancel) cancel_ = makeButton("取消", kEvMessageBoxCancel, cancel, cancelMessage_);
  board_->AddHandler(kInputLeftDrag, id, kEvDragMove, 0, 0);
  board_->SetInputActive(true);
  if (seconds > 0) {
    // 120 seconds start at 99, which keeps the number to two digits.
    seconds_ = std::min(seconds, 99);
    countdown_ = NewCanvas(40, 20, kTransparent);
    if (countdown_) {
      countdown_->SetZ(GetZ() + 0.002);
      countdown_->Show();
      countdown_->Invalidate();
      if (ok_) {
        const CLmCanvas* okBoard = ok_->GetBoard();
        const int okWidth = okBoard ? static_cast<int>(ok_->GetBoard()->GetWidth()) : 0;
        // Positions are centres, so both half widths are added before the gap of 5: with an OK
        // board 80 wide and a countdown 40 wide, the countdown's centre lies 65 to the right of
        // OK's.
        countdown_->MoveTo(ok_->GetX() + countdown_->GetWidth() / 2 + okWidth / 2 + 5, ok_->GetY());
        ok_->AddChild(countdown_, kCountdownLink);
      }
      AddChild(countdown_, kLinkPartNoScaling);
      DrawCountdown();
      tick_ = ActDelay(1000, &MakeEngineMessage(m, id, kEvMessageBoxTick, 0, 0));
    }
  }
  // The layer has to be set first, since BringToFront takes the highest z of the layer the box is
  // in at that moment.
  MakeSystemLayer();
  BringToFront();
  Invalidate();
  return board_;
}

CLmCanvas* CLmMessageBox::GetBoard() { return board_; }
CLmTextButton* CLmMessageBox::GetOkButton() { return ok_; }
CLmTextButton* CLmMessageBox::GetCancelButton() { return cancel_; }
CLmObject* CLmMessageBox::GetSpareObject() { return spare_; }
CLmCanvas* CLmMessageBox::GetCountdown() { return countdown_; }

void CLmMessageBox::DrawCountdown() {
  if (!countdown_) return;
  countdown_->SetFont(20, 400, kFace);
  countdown_->SetPen(0xFFFFFF, 1.0);
  countdown_->Clear();
  char text[16];
  std::snprintf(text, sizeof text, "%d", seconds_);
  countdown_->DrawText(0, 0, text);
  countdown_->Invalidate();
}

// Runs once; later calls return at closing_. The pending tick is cancelled so that the countdown
// cannot answer during the fade, and the deletion stands in the group after the fade.
void CLmMessageBox::Close() {
  if (closing_) return;
  closing_ = true;
  if (tick_) CancelEvent(tick_);
  tick_ = 0;
  BeginGroup();
  ActFadeTo(this, -0.1, 0.0, 0, nullptr);
  NextGroup();
  ActDeleteLater(this, nullptr);
  EndGroup();
}

int CLmMessageBox::OnMessage(EngineMessage* message) {
  if (!message) return 0;
  switch (message->code) {
    case kEvMessageBoxOk:
      // Messages can still arrive while the box fades out; this test drops them, so the caller
      // gets a single answer.
      if (!closing_) {
        Post(okMessage_);
        Close();
      }
      return 0;
    case kEvMessageBoxCancel:
      if (!closing_) {
        Post(cancelMessage_);
        Close();
      }
      return 0;
    case kEvMessageBoxTick: {
      if (closing_ || !countdown_) return 0;
      // The 0 is shown for a full second before the Cancel: a start value of 3 draws 3, 2, 1, 0
      // and the fourth tick closes the box.
      if (seconds_ == 0) {
        // This tick has already fired, so its serial is cleared before Close would try to cancel
        // it.
        tick_ = 0;
        Post(cancelMessage_);
        Close();
        return 1;
      }
      --seconds_;
      DrawCountdown();
      EngineMessage m;
      // Each tick arms the next one and stores the new serial for Close to cancel.
      tick_ = ActDelay(1000, &MakeEngineMessage(m, static_cast<int>(GetId()), kEvMessageBoxTick, 0, 0));
      return 0;
    }
    case kInputLeftDrag:
      if (message->param2) {
        const auto* motion = reinterpret_cast<const LmInputMotion*>(message->param2);
        MoveBy(motion->dx, motion->dy);
        Invalidate();
      }
      return 0;
    default:
      return CLmControl::OnMessage(message);
  }
}

// ---- the services that show boxes -------------------------------------------------------------

namespace {

// Ownership changes at registration: before it a failed box is deleted directly, after it the box
// goes through the owner's DeleteObject.
CLmMessageBox* NewBox(CLmSceneObject* owner, int width, int height, const EngineMessage* ok,
                      const EngineMessage* cancel, int seconds) {
  if (!owner) return nullptr;
  auto* box = new CLmMessageBox;
  owner->RegisterObject(box);
  if (!box->IsRegistered()) {
    delete box;
    return nullptr;
  }
  if (!box->Create(width, height, ok, cancel, seconds)) {
    owner->DeleteObject(box, false);
    return nullptr;
  }
  return box;
}

std::uint64_t FadeInAtCentre(CLmSceneObject* owner, CLmMessageBox* box) {
  box->SetZ(100000.0);
  box->MoveTo(owner->GetScreenWidth() / 2, owner->GetScreenHeight() / 2);
  // Alpha drops to 0 before Show, or the box could appear at full strength ahead of the fade.
  box->SetAlpha(0.0);
  box->Show();
  box->Invalidate();
  return owner->ActFadeTo(box, 0.1, 1.0, 0, nullptr);
}

}  // namespace

std::uint64_t ShowMessageBox(CLmSceneObject* owner, const char* text, const EngineMessage* ok,
                             const EngineMessage* cancel, int seconds) {
  // The 10 by 10 size is provisional: text can only be measured on an existing board with its font
  // and margins set.
  CLmMessageBox* box = NewBox(owner, 10, 10, ok, cancel, seconds);
  if (!box) return 0;
  CLmCanvas* board = box->GetBoard();
  board->SetPen(static_cast<std::uint32_t>(PropertyOr(owner, 8, 0xFFFFFF)), 1.0);
  board->SetFont(15, 400, kFace);
  board->SetMargins(10, 10);

  std::vector<std::string> lines;
  const std::string all = text ? text : "";
  // Empty lines are kept: "a\n\nb" gives three entries, and null or empty text gives one empty
  // entry.
  for (std::size_t start = 0;;) {
    const std::size_t end = all.find('\n', start);
    lines.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  auto measure = [&](int width) {
    int h = 70;
    for (const std::string& line : lines) h += board->MeasureText(line.c_str(), width);
    return h;
  };
  int w = 200;
  int h = measure(w);
  // Widens in steps of 50 until the box is at least as wide as tall, or 500 wide. If the height is
  // 300 at width 200 and 250 at width 250, it stops at 250.
  while (w < h && w < 500) {
    w += 50;
    h = measure(w);
  }
  board->Resize(w, h);
  board->SetSize(w, h);
  board->SetClearColour(static_cast<std::uint32_t>(PropertyOr(owner, 9, 0x8000)));
  board->Clear();
  board->DrawBorder(0, 2);
  board->DrawBorder(static_cast<std::uint32_t>(PropertyOr(owner, 10, 0)), 1);
  int y = 10;
  for (const std::string& line : lines) {
    board->DrawTextWrapped(line.c_str(), y);
    // Uses the same measure and width as the height above, so the lines fill just the space
    // reserved for them.
    y += board->MeasureText(line.c_str(), w);
  }

  const double cx = board->GetX();
  const double by = board->GetY() + h / 2 - 20;
  CLmTextButton* okButton = box->GetOkButton();
  CLmTextButton* cancelButton = box->GetCancelButton();
  CLmCanvas* countdown = box->GetCountdown();
  if (okButton && !cancelButton) {
    okButton->MoveTo(cx, by);
    if (countdown) countdown->MoveTo(board->GetRight() - 10, by);
  } else if (okButton && cancelButton) {
    // Half a button plus 10 on either side of the centre leaves a gap of 20: with cx 400 and
    // widths of 80, the centres are 350 and 450.
    okButton->MoveTo(cx - okButton->GetWidth() / 2 - 10, by);
    cancelButton->MoveTo(cx + cancelButton->GetWidth() / 2 + 10, by);
    // With two buttons the countdown moves up until its bottom edge meets OK's top edge, clear of
    // the button row.
    if (countdown)
      countdown->MoveTo(board->GetRight() - 10,
                        okButton->GetY() - okButton->GetHeight() / 2 - countdown->GetHeight() / 2);
  } else if (cancelButton) {
    // A lone Cancel takes the place of a lone OK.
    cancelButton->MoveTo(cx, by);
    if (countdown) countdown->MoveTo(board->GetRight() - 10, by);
  }
  return FadeInAtCentre(owner, box);
}

// Has no buttons and no timer, so nothing inside the box closes it. The figures are read once and
// do not refresh.
std::uint64_t ShowSystemDetails(CLmSceneObject* owner) {
  CLmMessageBox* box = NewBox(owner, 300, 200, nullptr, nullptr, -1);
  if (!box) return 0;
  CLmCanvas* board = box->GetBoard();
  board->SetClearColour(0x8000);
  board->Clear();
  board->DrawBorder(0, 1);
  board->SetPen(0xFFFFFF, 1.0);
  board->SetFont(15, 400, kFace);
  ObjectModule* registry = owner->GetObjectModule();
  CLmPaintAccess* paint = PaintAccessOf(owner->GetPaintModule());
  char line[96];
  board->DrawText(100, 0, "<size=20>系统详情");
  std::snprintf(line, sizeof line, "实体:%d", registry ? registry->GetObjectCount() : 0);
  board->DrawText(10, 20, line);
  std::snprintf(line, sizeof line, "事件:%d", registry ? registry->GetEventCount() : 0);
  board->DrawText(10, 40, line);
  std::snprintf(line, sizeof line, "内存申请:%ld Byte", static_cast<long>(LmPoolBytesReserved()));
  board->DrawText(10, 60, line);
  std::snprintf(line, sizeof line, "内存使用:%ld Byte", static_cast<long>(LmPoolBytesInUse()));
  board->DrawText(10, 80, line);
  std::snprintf(line, sizeof line, "FPS:%.1f 帧", paint ? paint->GetFrameRate() : 0.0);
  board->DrawText(10, 100, line);
  board->Invalidate();
  return FadeInAtCentre(owner, box);
}
