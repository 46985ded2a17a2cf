/*
 * Turns a position between 0 and 1 into the left part of the bar image, cut to the filled width,
 * and moves the handle to the end of that fill. Direct setting, presses, drags and animation steps
 * change position_ and then call UpdateBar, which clamps it and redraws. Input handlers and timed
 * steps come back to this object as messages, and OnMessage turns them into new positions and into
 * messages to target_. Create must run first, since without bar_ nothing is drawn, and SetHandle
 * must run before EnableInput.
 */
#include "engine/objects/LmProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidgetInput.h"

namespace {
constexpr const char* kFace = "宋体";
constexpr int kStep = 80000002;
constexpr int kDrag = 80000001;
constexpr int kClick = 80000003;
constexpr int kPress = 80000004;
constexpr int kRelease = 80000005;  // the left button went up, wherever the pointer is
}  // namespace

void CLmProgressBar::Create(ImageRef background, ImageRef bar, double position) {
  CLmPicture* body = NewPicture(background);
  if (!body) return;
  SetBody(body, kLinkPart);
  barImage_ = bar;
  bar_ = NewCanvas(bar.width, bar.height, 0xFF00FF);
  if (bar_) {
    bar_->MoveTo(body->GetX(), body->GetY());
    bar_->SetZ(body->GetZTop());
    body->AddChild(bar_, kLinkPart);
  }
  SetPos(position);
}

void CLmProgressBar::SetHandle(ImageRef image, int target) {
  CLmObject* body = GetBody();
  const bool fresh = handle_ == nullptr;
  if (fresh) {
    handle_ = NewPicture(image);
    if (!handle_) return;
  } else {
    handle_->SetImage(&image, true);
  }
  if (bar_) handle_->SetZ(bar_->GetZ() + 0.01);
  if (IsShown()) {
    handle_->Show();
    // Stops a frame play already running on the handle, so that two do not run on it at once.
    CancelObjectEvents(handle_->GetId());
    ActPlayFrames(handle_, 0, -1, 0, 0, nullptr);
  }
  handle_->Invalidate();
  if (fresh && body != this) body->AddChild(handle_, kLinkPart);
  target_ = target;
  UpdateBar();
}

int CLmProgressBar::SetPos(double value) {
  if (dragging_) return dragging_;
  position_ = std::min(value, 1.0);
  UpdateBar();
  // The completion of an earlier AnimateTo is dropped, so it does not follow a value set directly.
  completion_ = EngineMessage{};
  return 0;
}

double CLmProgressBar::GetPos() { return position_; }

void CLmProgressBar::ScheduleStep() {
  EngineMessage m;
  ActWaitTick(static_cast<std::uint32_t>(std::max(period_, 0)),
              &MakeEngineMessage(m, static_cast<int>(GetId()), kStep, static_cast<LmParam>(serial_), 0));
}

void CLmProgressBar::AnimateTo(double target, double step, int period, const EngineMessage* completion) {
  completion_ = completion ? *completion : EngineMessage{};
  step_ = std::fabs(step);
  if (step_ == 0) step_ = 0.01;
  // The shown value never leaves 0 .. 1, so a target outside would never be reached.
  animationTarget_ = std::clamp(target, 0.0, 1.0);
  period_ = period;
  // A step still waiting from an earlier animation carries an old serial, so OnMessage ignores it
  // and only the new chain runs.
  serial_ += 100;
  ScheduleStep();
}

void CLmProgressBar::UpdateBar() {
  position_ = std::clamp(position_, 0.0, 1.0);
  if (!bar_) return;
  bar_->Clear();
  // The fraction is cut off: a 200 pixel bar at 0.333 fills 66 pixels. Narrowing a copy of the
  // reference shows the left part of the image and leaves barImage_ whole.
  const int fill = static_cast<int>(barImage_.width * position_);
  if (fill > 0) {
    ImageRef cut = barImage_;
    cut.width = static_cast<std::uint16_t>(fill);
    bar_->DrawImage(&cut, 0, 0, fill, barImage_.height, 0.0, 1.0);
  }
  bar_->Invalidate();
  if (handle_) {
    handle_->MoveTo(bar_->GetLeft() + fill, bar_->GetY());
    handle_->Invalidate();
  }
}

void CLmProgressBar::MakeCaption() {
  if (caption_ || !bar_) return;
  caption_ = NewCanvas(bar_->GetCanvasWidth(), bar_->GetCanvasHeight(), 0xFF00FF);
  if (!caption_) return;
  caption_->SetSize(bar_->GetWidth(), bar_->GetHeight());
  caption_->SetZ(bar_->GetZTop());
  caption_->MoveTo(GetX(), GetY());
  int size = GetIntProperty(5);
  if (size <= 0) size = 14;
  // At most two thirds of the caption's height: 18 pixels high allows 12, even if the property
  // asks for 14.
  size = std::min(size, static_cast<int>(caption_->GetHeight() * 2 / 3));
  caption_->SetFont(size, 400, kFace);
  if (bar_->IsShown()) caption_->Show();
  bar_->AddChild(caption_, kLinkPart);
}

CLmCanvas* CLmProgressBar::GetCaption() {
  if (!caption_) MakeCaption();
  return caption_;
}

void CLmProgressBar::SetCaption(const char* text, std::uint32_t colour, int size) {
  CLmCanvas* caption = GetCaption();
  if (!caption || !text) return;
  FontState font{};
  caption->GetFontState(&font);
  // A size given by the caller holds for this text only; the earlier size is put back after
  // drawing.
  const int remembered = font.size;
  if (size != 0) caption->SetFont(size, 400, kFace);
  caption->SetPen(colour, 1.0);
  caption->Clear();
  caption->DrawTextCentred(static_cast<int>(caption->GetWidth() / 2), static_cast<int>(caption->GetHeight() / 2),
                           text);
  caption->SetFont(remembered, 400, kFace);
  caption->Invalidate();
}

void CLmProgressBar::EnableInput(bool enable) {
  if (!handle_) return;
  CLmObject* body = GetBody();
  const int id = static_cast<int>(GetId());
  if (enable) {
    handle_->AddHandler(kInputLeftDrag, id, kDrag, 0, 0);
    handle_->AddHandler(kInputLeftClick, id, kClick, 0, 0);
    // A release off the handle (the pointer went past the bar's end) ends the drag too.
    handle_->AddHandler(kInputLeftUp, id, kRelease, 0, 0);
    if (bar_) bar_->AddHandler(kInputLeftDown, id, kPress, 0, 0);
    if (body != this) body->AddHandler(kInputLeftDown, id, kPress, 0, 0);
    AddHandler(kInputLostFocus, id, kRelease, 0, 0);
  } else {
    handle_->RemoveHandler(kInputLeftDrag);
    handle_->RemoveHandler(kInputLeftClick);
    handle_->RemoveHandler(kInputLeftUp);
    if (bar_) bar_->RemoveHandler(kInputLeftDown);
    if (body != this) body->RemoveHandler(kInputLeftDown);
    RemoveHandler(kInputLostFocus);
  }
}

void CLmProgressBar::SetFromX(double x) {
  const double left = bar_->GetLeft(), right = bar_->GetRight(), width = bar_->GetWidth();
  x = std::clamp(x, left, right);
  position_ = width > 0 ? (x - left) / width : 0.0;
  UpdateBar();
}

// A drag may end with a release, a click or both, in either order, and target_ must hear of it
// once. After a release has reported it, releaseSent_ swallows the click; after a click, dragging_
// is 0 and the release returns early. A click without a drag still reports the position.
void CLmProgressBar::EndDrag(bool fromRelease) {
  const bool wasDragging = dragging_ != 0;
  dragging_ = 0;
  if (fromRelease) {
    if (!wasDragging) return;
    releaseSent_ = true;
  } else if (releaseSent_) {
    releaseSent_ = false;  // the release already told this drag's end
    return;
  }
  EngineMessage m;
  SendNow(MakeEngineMessage(m, target_, kEvPositionSet, reinterpret_cast<LmParam>(&position_), 0));
}

void CLmProgressBar::Show() {
  CLmControl::Show();
  if (handle_) {
    CancelObjectEvents(handle_->GetId());
    ActPlayFrames(handle_, 0, -1, 0, 0, nullptr);
  }
}

void CLmProgressBar::Hide() {
  CLmControl::Hide();
  if (handle_) CancelObjectEvents(handle_->GetId());
}

int CLmProgressBar::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  const LmWidgetInput* input = WidgetInputOf(message);
  switch (message->code) {
    case kDrag: {
      if (!bar_ || !handle_ || !input) return 1;
      dragging_ = 1;
      // A flag left over from an earlier drag must not swallow the end of this one.
      releaseSent_ = false;
      SetFromX(handle_->GetX() + input->dx);
      // The fill in pixels, the minimum and the maximum. The array lives on this stack frame, so
      // the receiver must read it during the call.
      double values[3] = {position_ * bar_->GetWidth(), 0.0, bar_->GetWidth()};
      EngineMessage m;
      SendNow(MakeEngineMessage(m, target_, kEvValueChanged, reinterpret_cast<LmParam>(values), 0));
      return 1;
    }
    case kStep:
      if (static_cast<std::uint64_t>(message->param1) != serial_) return 1;
      // A move is made only while at least a full step remains, so the target is not overshot:
      // from 0 to 0.25 by 0.1 goes 0.1, 0.2, then 0.25, and that last message ends the animation.
      if (std::fabs(position_ - animationTarget_) >= step_) {
        position_ += position_ < animationTarget_ ? step_ : -step_;
        UpdateBar();
        ++serial_;
        ScheduleStep();
      } else {
        position_ = animationTarget_;
        UpdateBar();
        // Taken out before sending, because the receiver may start a new AnimateTo whose
        // completion would otherwise be cleared.
        const EngineMessage done = completion_;
        completion_ = EngineMessage{};
        if (done.target != 0 && done.code != 0) SendNow(done);
      }
      return 1;
    case kClick:
      EndDrag(false);
      return 1;
    case kRelease:
      EndDrag(true);
      return 1;
    case kPress: {
      if (!bar_ || !input) return 1;
      SetFromX(input->x);
      EngineMessage m;
      SendNow(MakeEngineMessage(m, target_, kEvPositionSet, reinterpret_cast<LmParam>(&position_), 0));
      return 1;
    }
    default:
      CLmControl::OnMessage(message);
      return 1;
  }
}
