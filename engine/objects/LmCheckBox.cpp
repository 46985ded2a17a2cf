/*
 * Implements two small widgets that each build a body on creation and are then driven by messages
 * sent to their own id. The check box shows its state as a picture frame, flips on a left press
 * and posts a message for the new state. The tooltip draws its text into a canvas when the text is
 * set; enter and leave handlers placed on other objects later make it appear beside them and
 * close.
 */
#include "engine/objects/LmCheckBox.h"

#include <cstring>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"

// ---- check box --------------------------------------------------------------------------------

int CLmCheckBox::Create(ImageRef image, int state) {
  // The picture's left-press handler sends the press to this object's id, where OnMessage toggles.
  // The starting frame is set directly, so no on or off message goes out. The state is kept even
  // if no picture could be made.
  if (CLmPicture* picture = NewPicture(image)) {
    picture->MakeSystemLayer();
    picture->SetInputActive(true);
    picture->Invalidate();
    SetBody(picture, kLinkPart);
    picture->AddHandler(kInputLeftDown, static_cast<int>(GetId()), kInputLeftDown, 0, 0);
    picture->SetFrame(state);
  }
  state_ = state;
  return state_;
}

int CLmCheckBox::GetChecked() { return state_; }

// Posts only when both target and code are set, so a check box without configured messages just
// changes its frame. Without a picture body nothing is posted either.
void CLmCheckBox::ShowState(int frame, const EngineMessage& message) {
  auto* picture = dynamic_cast<CLmPicture*>(GetBody());
  if (!picture) return;
  picture->SetFrame(frame);
  if (message.target != 0 && message.code != 0) Post(message);
  picture->Invalidate();
}

// Any non-zero state shows frame 1 but is stored as given, and the message goes out even if the
// state did not change. Toggle flips only 0 and 1; with a state such as 2 it merely redraws the
// body.
void CLmCheckBox::SetChecked(int state) {
  state_ = state;
  if (state) {
    ShowState(1, on_);
  } else {
    ShowState(0, off_);
  }
}

void CLmCheckBox::SetOnMessage(EngineMessage message) { on_ = message; }
void CLmCheckBox::SetOffMessage(EngineMessage message) { off_ = message; }

void CLmCheckBox::Toggle() {
  if (state_ == 1) {
    state_ = 0;
    ShowState(0, off_);
  } else if (state_ == 0) {
    state_ = 1;
    ShowState(1, on_);
  } else if (CLmObject* body = GetBody(); body != this) {
    body->Invalidate();
  }
}

int CLmCheckBox::OnMessage(EngineMessage* message) {
  if (message && message->code == kInputLeftDown) {
    Toggle();
    return 1;
  }
  return CLmControl::OnMessage(message);
}

// ---- tooltip ----------------------------------------------------------------------------------

namespace {
// Pixels kept free around the text on each side; the border drawn by Clear lies in the outermost
// one.
constexpr int kTipMargin = 3;
}

// The 10 by 10 size is only a start, as WrapText resizes the canvas to each text.
int CLmToolTip::OnCreate() {
  canvas_ = NewCanvas(10, 10, 0xFFFFFF);
  if (canvas_) {
    canvas_->MakeSystemLayer();
    canvas_->SetFont(12, 400, "宋体");
    canvas_->SetPen(0, 1.0);
    canvas_->Invalidate();
    SetBody(canvas_, kLinkPart);
  }
  return CLmControl::OnCreate();
}

// Sizes the canvas for the text and returns where the text should start. The one-line width is
// estimated as half the font size per byte: 20 bytes at size 12 give 120, so with a maximum of 200
// the tip is 126 wide, while 50 bytes give 300 and it stays at 206.
int CLmToolTip::WrapText(const char* text, int maxWidth) {
  if (!canvas_ || !text) return 0;
  FontState font{};
  canvas_->GetFontState(&font);
  const unsigned e = static_cast<unsigned>(std::strlen(text)) * static_cast<unsigned>(font.size) / 2u;
  const int wrap = maxWidth > 0 && e < static_cast<unsigned>(maxWidth) ? static_cast<int>(e) : maxWidth;
  const int width = wrap + 2 * kTipMargin;
  const int height = canvas_->MeasureText(text, wrap) + 2 * kTipMargin;
  // This rescales the old tip's pixels, so SetText has to clear before it draws.
  canvas_->Resize(width, height);
  canvas_->SetSize(width, height);
  canvas_->SetMargins(kTipMargin, kTipMargin);
  return kTipMargin;
}

void CLmToolTip::SetText(const char* text, int maxWidth) {
  if (!canvas_ || !text) return;
  const int m = WrapText(text, maxWidth);
  Clear();
  canvas_->DrawText(m, m, text);
}

// The text is drawn now, not when the tip appears. A tip attached to several objects therefore
// shows the last text given, beside whichever object was entered.
void CLmToolTip::Attach(CLmObject* object, const char* text, int maxWidth) {
  if (!object) return;
  SetText(text, maxWidth);
  EngineMessage m;
  const int id = static_cast<int>(GetId());
  // param2 carries the object's id too, so that a show arriving after the object went is dropped.
  object->AddHandlerMessage(kInputEnter, MakeEngineMessage(m, id, kEvShow, reinterpret_cast<LmParam>(object),
                                                        static_cast<LmParam>(object->GetId())));
  object->AddHandlerMessage(kInputLeave, MakeEngineMessage(m, id, kEvHide, 0, 0));
}

void CLmToolTip::Popup(double step, bool autoHide) {
  // Drops fades and hides still queued from an earlier showing. A hidden tip starts from alpha 0,
  // while a visible one goes on from its present alpha.
  CancelObjectEvents(GetId());
  if (!IsShown()) {
    SetAlpha(0.0);
    Show();
  }
  BeginGroup();
  ActFadeTo(this, step, 1.0, 0, nullptr);
  if (autoHide) {
    NextGroup();
    ActShowLater(this, false, nullptr);
  }
  EndGroup();
}

void CLmToolTip::Close() {
  // Cancelled before hiding, so that a queued fade does not go on working on the hidden tip.
  CancelObjectEvents(GetId());
  Hide();
  Invalidate();
}

// The border is wiped along with the rest, so it is redrawn each time.
void CLmToolTip::Clear() {
  if (!canvas_) return;
  canvas_->Clear();
  canvas_->DrawBorder(0xE7BFC8, 1);
}

// Positions are centres: the tip's left edge goes to the object's x and its bottom to the object's
// top. With a screen 800 wide, a tip of 100 and x 780, the centre 830 is pulled back to 750. The
// left edge is tested last, so it wins when the tip is wider than the screen.
void CLmToolTip::PlaceNear(CLmObject* object) {
  if (!object) return;
  const double hw = GetWidth() / 2, hh = GetHeight() / 2;
  double x = static_cast<int>(object->GetX() + hw);
  double y = static_cast<int>(object->GetTop() - hh);
  const int screen = GetScreenWidth();
  if (x + hw > screen) x = static_cast<int>(screen - hw);
  if (x - hw < 0) x = static_cast<int>(hw);
  if (y - hh < 0) y = static_cast<int>(hh);
  BringToFront();
  MoveTo(x, y);
  Invalidate();
}

CLmCanvas* CLmToolTip::GetCanvas() { return canvas_; }

int CLmToolTip::OnMessage(EngineMessage* message) {
  if (message && message->code == kEvShow) {
    auto* object = reinterpret_cast<CLmObject*>(message->param1);
    // The pointer is only compared here, before anything reads through it. A sender that leaves
    // param2 at 0 skips this test and must ensure the object still exists.
    if (message->param2 != 0 && GetObject(static_cast<std::uint32_t>(message->param2)) != object) return 1;
    PlaceNear(object);
    // No automatic hiding: the tip stays until the leave message closes it.
    Popup(0.2, false);
    return 1;
  }
  if (message && message->code == kEvHide) {
    Close();
    return 1;
  }
  return CLmControl::OnMessage(message);
}
