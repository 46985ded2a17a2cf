/*
 * Turns pointer and key messages into button behaviour on a picture whose frames are 0 normal, 1
 * hovered, 2 pressed and 3 disabled. Create must come first: it builds the picture and has it
 * report input to the button, which arrives in OnMessage and goes on to the enter, leave, press
 * and click handlers. These set the frame, play the state's sound where there is one and send the
 * stored click message.
 */
#include "engine/objects/LmButton.h"

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidgetInput.h"

namespace {
constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr int kEnterKey = 13;
}  // namespace

void CLmButton::Create(ImageRef image, const EngineMessage* click, std::uint32_t flags, std::uint32_t pictureFlags) {
  picture_ = NewPicture(image);
  if (picture_) {
    picture_->SetFrame(0);
    picture_->MakeSystemLayer();
    picture_->AddFlags(pictureFlags);
    SetBody(picture_, kLinkPart);
    const int id = static_cast<int>(GetId());
    for (int code : {kInputEnter, kInputLeave, kInputLeftDown, kInputLeftClick})
      picture_->AddHandler(code, id, code, 0, 0);
  }
  if (flags & kButtonTakeEnter) {
    SetRootFlag(true);
    AddSelfHandler(kInputKeyDown);
  }
  flags_ |= flags;
  if (click) click_ = *click;
}

void CLmButton::SetClickMessage(EngineMessage message) { click_ = message; }

void CLmButton::SetImage(ImageRef image, bool resize) {
  if (picture_) picture_->SetImage(&image, resize);
}

// Creates the canvas on first use, at the picture's size and place, and returns the same one
// afterwards. Null when there is no picture.
CLmCanvas* CLmButton::GetCaptionCanvas() {
  if (caption_ || !picture_) return caption_;
  caption_ = NewCanvas(static_cast<int>(picture_->GetWidth()), static_cast<int>(picture_->GetHeight()), kTransparent);
  if (!caption_) return nullptr;
  caption_->MakeSystemLayer();
  caption_->MoveTo(picture_->GetX(), picture_->GetY());
  caption_->SetZ(picture_->GetZ() + 0.01);
  picture_->AddChild(caption_, kLinkPart);
  return caption_;
}

void CLmButton::SetSound(int index, const char* name) {
  if (index >= 0 && index < 4) sounds_[index] = name ? name : "";
}

void CLmButton::PlayStateSound(int index) {
  if (!sounds_[index].empty()) PlaySound(sounds_[index].c_str(), 1, nullptr);
}

void CLmButton::OnEnter() {
  // A checked button keeps its pressed frame while the pointer comes and goes.
  if (!IsInputActive() || (flags_ & kButtonChecked)) return;
  SetFrame(1);
  PlayStateSound(1);
  if (handCursor_) ShowHandCursor();
}

void CLmButton::OnLeave() {
  if (!IsInputActive() || (flags_ & kButtonChecked)) return;
  SetFrame(0);
  PlayStateSound(0);
  if (handCursor_) RestoreCursor();
}

void CLmButton::OnPress() {
  if (!IsInputActive()) return;
  SetFrame(2);
  PlayStateSound(2);
  // The flag picks either the press or the click as the moment to send, so one mouse click does
  // not send twice.
  if ((flags_ & kButtonSendOnPress) && click_.code != 0) SendNow(click_);
}

// Does not test whether input is active; OnMessage does that before calling, for the mouse and for
// the Enter key.
void CLmButton::OnClick() {
  SetFrame(1);
  if (!(flags_ & kButtonSendOnPress) && click_.code != 0) SendNow(click_);
}

void CLmButton::ShowPressed() { SetFrame(2); }
void CLmButton::ShowNormal() { SetFrame(0); }

bool CLmButton::HitTestBody(int x, int y) { return picture_ && picture_->HitTest(x, y); }

void CLmButton::SetFrame(int frame) {
  if (!picture_) return;
  picture_->SetFrame(frame);
  picture_->Invalidate();
}

int CLmButton::GetFrame() { return picture_ ? picture_->GetFrame() : 0; }

// Sends the message directly, without a change of frame, a sound or a test of the input state.
void CLmButton::Click() { SendNow(click_); }

void CLmButton::SetCaption(const char* text, std::uint32_t colour, int size) {
  CLmCanvas* canvas = GetCaptionCanvas();
  if (!canvas || !text) return;
  canvas->SetPen(colour, 1.0);
  canvas->SetFont(size, 400, "宋体");
  canvas->DrawTextCentred(canvas->GetCanvasWidth() / 2, canvas->GetCanvasHeight() / 2, text);
  canvas->Invalidate();
}

void CLmButton::SetSendOnPress() { flags_ |= kButtonSendOnPress; }
void CLmButton::ClearSendOnPress() { flags_ &= ~kButtonSendOnPress; }

void CLmButton::SetChecked(bool checked) {
  if (checked) {
    flags_ |= kButtonChecked;
    SetFrame(2);
    return;
  }
  flags_ &= ~kButtonChecked;
  // With the check gone, the frame must match the pointer now, as no enter or leave message may
  // follow.
  const LmWidgetInput input = CurrentWidgetInput(this);
  SetFrame(HitTestBody(input.x, input.y) ? 1 : 0);
}

int CLmButton::IsChecked() { return (flags_ & kButtonChecked) ? 1 : 0; }
int CLmButton::GetHandCursor() { return handCursor_; }
void CLmButton::SetHandCursor(int value) { handCursor_ = value; }
void CLmButton::ShowHandCursor() { ShowWidgetHandCursor(this); }
void CLmButton::RestoreCursor() { RestoreWidgetCursor(this); }

int CLmButton::OnMessage(EngineMessage* message) {
  if (!message) return 0;
  const LmWidgetInput* input = WidgetInputOf(message);
  switch (message->code) {
    case kInputEnter:
      OnEnter();
      return 0;
    case kInputLeave:
      OnLeave();
      return 0;
    case kInputLeftDown:
      OnPress();
      return 0;
    case kInputLeftClick:
      // The pointer must still be on the picture, so a click event off it sends nothing.
      if (input && HitTestBody(input->x, input->y) && IsInputActive()) OnClick();
      return 0;
    case kInputKeyDown:
      if (input && input->keyDown == kEnterKey && IsInputActive()) OnClick();
      return 0;
    case kEvControlEnabled:
      if (picture_) {
        const LmWidgetInput now = CurrentWidgetInput(this);
        // The pointer may already rest on the picture when the button is enabled, so the hovered
        // id decides between frames 1 and 0.
        SetFrame(now.hovered != 0 && static_cast<std::uint32_t>(now.hovered) == picture_->GetId() ? 1 : 0);
        picture_->SetInputActive(true);
      }
      return 0;
    case kEvControlDisabled:
      if (picture_) {
        picture_->SetInputActive(false);
        SetFrame(3);
      }
      return 0;
    default:
      return CLmControl::OnMessage(message);
  }
}
