/*
 * Adds a text input below the prompt of the system message box and passes on what was typed when
 * OK is chosen. ShowInput sets the line count before Show, since the measuring and drawing steps
 * size everything from it. MeasureText stores the width and height that DrawText then uses, so it
 * has to run first. The input is made by the first DrawText that can register it, and OnOK reads
 * it.
 */
#include "frame/ui/InputMessageBox.h"

#include <algorithm>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"

namespace {

constexpr std::uint32_t kInputBackground = 0xEAF2F2;
constexpr std::uint32_t kInputBorder = 0x5A5151;

}  // namespace

void CInputMessageBox::ShowInput(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int lines) {
  lines_ = std::clamp(lines, 1, 20);
  prompt_ = text ? text : "";
  Show(text, ok, cancel, 0, kInputBoxFlags, nullptr, nullptr, nullptr);
}

// Kept for DrawText when the input doesn't exist yet, otherwise applied at once.
void CInputMessageBox::SetMaxLength(int bytes) {
  maxLength_ = bytes;
  if (input_) input_->SetMaxLength(bytes);
}

int CInputMessageBox::MeasureText(CLmCanvas* canvas, const char* text, int fs) {
  textWidth_ = 17 * fs;
  const int measured = canvas ? canvas->MeasureText(text ? text : "", textWidth_) : 0;
  // With fs 12, three lines and 30 measured, the prompt still gets 48, so the height is 36 + 48 +
  // 6 = 90.
  textHeight_ = fs * lines_ + std::max(measured, 4 * fs) + 6;
  return 1;
}

void CInputMessageBox::DrawText(CLmCanvas* canvas, const char* text) {
  if (!canvas) return;
  const int fs = GetFontSize();
  const int inputWidth = textWidth_ + 6;
  const int inputHeight = fs * lines_ + 6;
  canvas->Clear();
  if (text) canvas->DrawText(0, 0, text);
  // The border sits on the text canvas, just inside the input's outline.
  const int left = std::max(0, (textWidth_ - inputWidth) / 2);
  const int top = std::max(0, textHeight_ - inputHeight);
  canvas->SetPen(kInputBorder, 1.0);
  canvas->DrawRect(left, top, std::min(textWidth_, left + inputWidth) - 1, textHeight_ - 1, false);
  canvas->SetPen(0, 1.0);
  canvas->Invalidate();

  // Later redraws keep the existing input and its text.
  if (input_) return;
  auto* input = new CLmInputBox;
  RegisterObject(input);
  if (!input->IsRegistered()) {
    delete input;
    return;
  }
  input_ = input;
  input_->Create(inputWidth, inputHeight, 0);
  input_->SetMargins(3, 3);
  input_->SetBackgroundColour(kInputBackground);
  input_->SetFontSize(fs);
  input_->SetTextColour(0);
  if (maxLength_ > 0) input_->SetMaxLength(maxLength_);
  input_->MoveTo(canvas->GetX(), canvas->GetBottom() - inputHeight / 2.0);
  SetDrawZ(input_, GetZ() + 0.03);
  AddChild(input_, kLinkPart);
  input_->Show();
  input_->Invalidate();
}

void CInputMessageBox::OnOK() {
  if (closing_) return;
  EngineMessage message = okMessage_;
  char* typed = input_ ? input_->GetText() : nullptr;
  // The receiver gets a block to free even when there is no text.
  if (!typed) {
    typed = new char[1];
    typed[0] = '\0';
  }
  // Code 0 means the message carries no text to a receiver, so the block is freed here.
  if (message.code == 0) {
    delete[] typed;
  } else {
    message.param1 = reinterpret_cast<LmParam>(typed);
  }
  Finish(message);
}
