/*
 * Shows a message box that sizes itself to its text, with one or two buttons, an optional face
 * picture and an optional countdown. Show measures the text first, then creates the frame around
 * it and places the parts. Button clicks and countdown ticks come back as engine messages
 * addressed to the box itself, and OnMessage turns them into OnOK, OnCancel or OnCountdownTick.
 * Either answer ends in Finish, which sends the stored message and deletes the box; from then on
 * closing_ makes further clicks and ticks do nothing. An address for OK to open must be set before
 * the box is answered.
 */
#include "frame/ui/SystemMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "platform/core/Gbk.h"

namespace {

constexpr const char* kFont = "宋体";
constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr const char* kOkImage = "系统信息框_确定";
constexpr const char* kCancelImage = "系统信息框_取消";
constexpr const char* kCloseImage = "系统信息框_关闭";

// Looks one byte past the limit, so the cut can see that the text goes on, and ends at a character
// boundary: with a limit of 4, "abc" followed by a two-byte character gives "abc". Null gives an
// empty string.
std::string Bounded(const char* text) {
  if (!text) return {};
  const std::string_view all(text, strnlen(text, kBoxTextLimit + 1));
  return std::string(all.substr(0, plat::GbkCutLength(all, kBoxTextLimit)));
}

// Decimal places of a number: 9 gives 1, 10 gives 2, 125 gives 3. Zero and negative numbers give
// 1.
int Digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

}  // namespace

// The order matters: the text size decides the frame size, and the face, buttons and digits are
// placed from the finished frame and text. The flags are stored first because the later steps read
// them.
void CSystemMessageBox::Show(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds,
                             int flags, const char* faceImage, const char* okImage, const char* cancelImage) {
  flags_ = flags;
  const std::string shown = Bounded(text);
  const int fs = GetFontSize();
  const int columns = GetColumns();
  const int rows = GetRows();
  const int p = GetInset();
  const int margin = GetMargin();
  int faceWidth = 0;
  if ((flags_ & kBoxFace) && faceImage) faceWidth = std::max(0, GetResource(faceImage, 0).width);

  // The size is only a start, since measuring needs a canvas with its font and spacing already
  // set.
  text_ = NewCanvas(10, 10, kTransparent);
  if (!text_) return;
  text_->SetPen(0, 1.0);
  text_->SetFont(fs, 400, kFont);
  text_->SetSpacing(0, fs / 3);
  // Zero means that no size was chosen, and the default applies: at font size 12 the text is 17 *
  // 12 = 204 wide and at least 4 * 12 = 48 high, longer text growing downwards only. An
  // implementation that returns non-zero must have set textWidth_ and textHeight_.
  if (!MeasureText(text_, shown.c_str(), fs)) {
    textWidth_ = columns * fs;
    textHeight_ = std::max(text_->MeasureText(shown.c_str(), textWidth_), rows * fs);
  }
  text_->Resize(textWidth_, textHeight_);
  text_->SetSize(textWidth_, textHeight_);

  // At font size 12 the inset is 18, so a 204 wide text gives 204 + 18 + 18 = 240. With a face 60
  // wide it is 204 + 60 + 18 + 9 = 291.
  const int width = textWidth_ + faceWidth + p + (faceWidth ? p / 2 : p);
  const int height = GetOkButtonHeight() + 2 * margin + textHeight_ + fs;
  const ImageRef frame = GetResource(GetTemplateName(), 0);
  CLmStretchPanel::Create(&frame, kDialogCentreColour, width, height);
  SetTitle(GetTitle().c_str());

  const LmRect content = GetContentRect();
  text_->MoveTo(GetLeft() + content.left + p + faceWidth + textWidth_ / 2.0,
                GetTop() + content.top + margin + textHeight_ / 2.0);
  SetContent(text_);

  DrawText(text_, shown.c_str());
  PlaceFace(faceImage);
  CreateButtons(ok, cancel, okImage, cancelImage);
  StartCountdown(seconds);
}

void CSystemMessageBox::CreateButtons(const EngineMessage* ok, const EngineMessage* cancel, const char* okImage,
                                      const char* cancelImage) {
  const int fs = GetFontSize();
  const LmRect content = GetContentRect();
  const double centreX = (GetLeft() + GetRight()) / 2.0;
  ok_ = CreateOkButton(okImage);
  if (flags_ & kBoxTwoButtons) cancel_ = CreateCancelButton(cancelImage);
  // The top of a button lies one font size below the text; half the button height is added because
  // MoveTo works on centres.
  auto buttonY = [&](CLmButton* b) {
    return GetTop() + content.top + textHeight_ + fs + GetMargin() + b->GetHeight() / 2.0;
  };
  // The pair stands around the middle with a gap of 20. If the cancel button could not be made, OK
  // takes the middle alone.
  if (ok_ && cancel_) {
    ok_->MoveTo(centreX - ok_->GetWidth() / 2.0 - 10, buttonY(ok_));
    cancel_->MoveTo(centreX + cancel_->GetWidth() / 2.0 + 10, buttonY(cancel_));
  } else if (ok_) {
    ok_->MoveTo(centreX, buttonY(ok_));
  }
  if (ok) okMessage_ = *ok;
  if (cancel) cancelMessage_ = *cancel;
  close_ = CreateCloseButton();
}

// The button is registered before it is created, and its click is addressed to this box with the
// given code. It is left at 0, 0 for the caller to place.
CLmButton* CSystemMessageBox::MakeButton(const char* image, int code) {
  auto* button = new CLmButton;
  RegisterObject(button);
  if (!button->IsRegistered()) {
    delete button;
    return nullptr;
  }
  EngineMessage click;
  button->Create(GetResource(image, 0), &MakeEngineMessage(click, static_cast<int>(GetId()), code, 0, 0), 0, 0);
  button->SetSound(1, "SndTouchButton");
  button->SetSound(2, "SndHitButton");
  SetDrawZ(button, GetZ() + 0.02);
  AddChild(button, kLinkPart);
  button->Show();
  return button;
}

CLmButton* CSystemMessageBox::CreateOkButton(const char* image) { return MakeButton(image ? image : kOkImage, kEvBoxOK); }

CLmButton* CSystemMessageBox::CreateCancelButton(const char* image) {
  return MakeButton(image ? image : kCancelImage, kEvBoxCancel);
}

CLmButton* CSystemMessageBox::CreateCloseButton() {
  // Closing counts as cancel only when there is a cancel choice; in a one-button box it answers
  // like OK.
  CLmButton* button = MakeButton(kCloseImage, (flags_ & kBoxTwoButtons) ? kEvBoxCancel : kEvBoxOK);
  if (button) button->MoveTo(GetRight() - 7 - button->GetWidth() / 2.0, GetTop() + 1 + button->GetHeight() / 2.0);
  return button;
}

// Zero or less means no countdown, and the box waits for a click. The canvas is wide enough for
// the starting number, which no later one exceeds in digits: 15 seconds at font size 12 gives 12 *
// 2 / 2 = 12.
void CSystemMessageBox::StartCountdown(int seconds) {
  countdown_ = seconds;
  if (seconds <= 0) return;
  const int fs = GetFontSize();
  digits_ = NewCanvas(std::max(1, fs * Digits(seconds) / 2), std::max(1, fs), kTransparent);
  if (digits_) {
    digits_->SetFont(fs, 400, kFont);
    digits_->SetPen(0, 1.0);
    // Measured from the text, the box's content: the digits end the button row on the right.
    const double right = text_ ? text_->GetRight() : GetRight();
    const double bottom = text_ ? text_->GetBottom() : GetBottom();
    digits_->MoveTo(right - digits_->GetWidth(), bottom + GetOkButtonHeight() / 2.0 + fs);
    SetDrawZ(digits_, GetZ() + 0.01);
    AddChild(digits_, kLinkPart);
    digits_->Show();
    DrawDigits();
  }
  EngineMessage tick;
  // The box closes on tick seconds + 1, because 0 is still shown: from 5 the ticks show 4, 3, 2,
  // 1, 0 and the sixth closes. The repeat therefore has two ticks to spare, and Finish cancels
  // what is left. It starts even when the digits canvas could not be made.
  repeat_ = ActRepeatMessage(1000, seconds + 3, &MakeEngineMessage(tick, static_cast<int>(GetId()), kEvBoxTick, 0, 0));
}

void CSystemMessageBox::DrawDigits() {
  if (!digits_) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", countdown_);
  digits_->Clear();
  digits_->DrawTextCentred(static_cast<int>(digits_->GetWidth() / 2), static_cast<int>(digits_->GetHeight() / 2),
                           text);
  digits_->Invalidate();
}

// Show has already reserved the width of this picture to the left of the text. A missing image
// leaves the box without a face.
void CSystemMessageBox::PlaceFace(const char* image) {
  if (!(flags_ & kBoxFace) || !image) return;
  const ImageRef ref = GetResource(image, 0);
  if (!ref.image) return;
  face_ = NewPicture(ref);
  if (!face_) return;
  const LmRect content = GetContentRect();
  face_->MoveTo(GetLeft() + content.left + GetInset() / 2.0 + face_->GetWidth() / 2.0,
                GetTop() + content.top + GetMargin() + face_->GetHeight() / 2.0);
  SetDrawZ(face_, GetZ() + 0.02);
  AddChild(face_, kLinkPart);
  face_->Show();
  if (flags_ & kBoxFaceLoop) ActPlayFrames(face_, 0, 0, 0, 0, nullptr);
}

int CSystemMessageBox::MeasureText(CLmCanvas*, const char*, int) { return 0; }

void CSystemMessageBox::DrawText(CLmCanvas* canvas, const char* text) {
  if (!canvas || !text) return;
  // The canvas may be higher than the text because of the minimum rows, so the text is centred: 30
  // high in 48 starts at 9. Text that is too high starts at 0.
  const int measured = canvas->MeasureText(text, textWidth_);
  canvas->Clear();
  canvas->DrawText(0, std::max(0, (textHeight_ - measured) / 2), text);
  canvas->Invalidate();
}

// Show needs this height before any button exists, so it comes from the default OK image and not
// from a button.
int CSystemMessageBox::GetOkButtonHeight() { return std::max(0, GetResource(kOkImage, 0).height); }
int CSystemMessageBox::GetTextHeight() { return textHeight_; }
int CSystemMessageBox::GetTextWidth() { return textWidth_; }
int CSystemMessageBox::GetColumns() { return 17; }
int CSystemMessageBox::GetRows() { return 4; }
// Zero until PlaceFace has made the picture, which is why Show takes the width from the resource
// instead.
int CSystemMessageBox::GetFaceWidth() { return face_ ? static_cast<int>(face_->GetWidth()) : 0; }
int CSystemMessageBox::Hook() { return 0; }

int CSystemMessageBox::GetFontSize() {
  // A missing or absurd property would give a box of no size or of the whole heap.
  const int fs = GetIntProperty(5);
  return fs > 0 && fs <= 200 ? fs : 12;
}

int CSystemMessageBox::GetInset() { return GetFontSize() * 3 / 2; }
int CSystemMessageBox::GetMargin() { return GetFontSize(); }
const char* CSystemMessageBox::GetTemplateName() { return "系统信息框模板"; }
std::string CSystemMessageBox::GetTitle() { return host_ ? host_->GetRoomTitle() : std::string(); }

void CSystemMessageBox::OnCountdownTick() {
  if (closing_) return;
  --countdown_;
  if (countdown_ < 0) {
    if (flags_ & kBoxCountdownCancels)
      OnCancel();
    else
      OnOK();
    return;
  }
  DrawDigits();
}

// The flag goes up before the answer is sent, so that a click or tick arriving meanwhile cannot
// answer twice. Deletion must stay last, since the message is a member of this box. A message with
// code 0 means that nobody is to be told.
void CSystemMessageBox::Finish(const EngineMessage& message) {
  closing_ = true;
  if (repeat_) CancelEvent(repeat_);
  repeat_ = 0;
  CancelObjectEvents(GetId());
  if (message.code) SendNow(message);
  DeleteObject(this, true);
}

void CSystemMessageBox::OnOK() {
  if (closing_) return;
  // The page is opened before Finish, while the address and the host can still be used. The
  // system's default handler is tried only when the browser does not start.
  if (!url_.empty() && host_) {
    const std::string url = host_->AppendSignToUrl(url_, signMode_);
    if (!host_->LaunchBrowser(url)) host_->OpenWithDefault(url);
  }
  Finish(okMessage_);
}

void CSystemMessageBox::OnCancel() {
  if (closing_) return;
  Finish(cancelMessage_);
}

// Null clears the address, and OK then only answers. The sign mode is kept until OnOK has the host
// sign the address.
void CSystemMessageBox::SetUrl(const char* url, int signMode) {
  url_ = url ? std::string(url, strnlen(url, kBoxTextLimit)) : std::string();
  signMode_ = signMode;
}

int CSystemMessageBox::OnMessage(EngineMessage* message) {
  if (message) {
    switch (message->code) {
      case kEvBoxTick:
        OnCountdownTick();
        break;
      case kEvBoxOK:
        OnOK();
        break;
      case kEvBoxCancel:
        OnCancel();
        break;
      default:
        break;
    }
  }
  // The base class gets every message too, including the codes handled above and a null one.
  return CLmStretchPanel::OnMessage(message);
}
