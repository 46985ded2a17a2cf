/*
 * Fills in the hooks of the system message box for two requests from another player. ShowRequest
 * first stores the length of the shortened name, and for quitting also the reason, then calls
 * Show. The measuring and drawing steps read those fields, so they must be set before it.
 */
#include "frame/ui/RequestBoxes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "frame/ui/CanvasText.h"
#include "platform/core/Gbk.h"

namespace {

// Player names are short; a longer one from the wire is cut on a character boundary.
constexpr std::size_t kNameLimit = 64;
constexpr std::size_t kReasonLimit = 256;

std::string Cut(const char* text, std::size_t limit) {
  if (!text) return {};
  // Looking one byte past the limit lets the cut see that the text goes on.
  const std::string_view all(text, strnlen(text, limit + 1));
  return std::string(all.substr(0, plat::GbkCutLength(all, limit)));
}

}  // namespace

CLmButton* CRequestBoxParts::CreateCloseButton() { return nullptr; }

void CRequestBoxParts::PlaceFace(const char* image) {
  CSystemMessageBox::PlaceFace(image);
  if (!face_) return;
  faceBack_ = NewPicture(GetResource("系统通知框_头像背景", 0));
  if (!faceBack_) return;
  faceBack_->MoveTo(face_->GetX(), face_->GetY());
  SetDrawZ(faceBack_, face_->GetZ() - 0.0000001);
  face_->AddChild(faceBack_, kLinkPart);
  faceBack_->Show();
}

int CRequestBoxParts::MeasureText(CLmCanvas* canvas, const char*, int fs) {
  // At size 12 a 20-byte name gives 12 * 15 = 180 pixels; a 4-byte one falls back to 12 * 12 =
  // 144.
  textWidth_ = fs * std::max(static_cast<int>((nameLength_ + 10) / 2), 12);
  textHeight_ = 2 * fs + ExtraHeight(canvas, textWidth_);
  return 1;
}

void CRequestBoxParts::DrawText(CLmCanvas* canvas, const char* text) {
  if (!canvas || !text) return;
  const int fs = GetFontSize();
  canvas->Clear();
  canvas->SetFont(fs, 700, "宋体");
  canvas->DrawText(0, 0, text);
  canvas->SetPen(0xBDD0B4, 1.0);
  canvas->DrawLine(0, fs + 5, textWidth_, fs + 5);
  canvas->SetPen(0xDEEED7, 1.0);
  canvas->DrawLine(0, fs + 6, textWidth_, fs + 6);
  canvas->SetPen(0, 1.0);
  DrawExtra(canvas);
  canvas->Invalidate();
}

const char* CRequestBoxParts::GetTemplateName() { return "系统通知框模板"; }
std::string CRequestBoxParts::GetTitle() { return {}; }

std::string CRequestBoxParts::Headline(const char* name, const char* format) {
  const std::string kept = PlainCanvasText(Cut(name, kNameLimit));
  // The length after escaping, from which MeasureText works out the width.
  nameLength_ = kept.size();
  char line[2 * kNameLimit + 64];  // each escaped sign takes two bytes
  std::snprintf(line, sizeof line, format, kept.c_str());
  return line;
}

void CSeeCardsRequestBox::ShowRequest(const char* name, const char* faceImage, const EngineMessage* ok,
                                      const EngineMessage* cancel) {
  const std::string line = Headline(name, "<c=255>%s<c=0> 请求看牌!");
  Show(line.c_str(), ok, cancel, 0, kRequestBoxFlags, faceImage, "同意", "拒绝");
}

void CQuitRequestBox::ShowRequest(const char* name, const char* reason, const char* faceImage,
                                  const EngineMessage* ok, const EngineMessage* cancel, int seconds) {
  reason_ = PlainCanvasText(Cut(reason, kReasonLimit));
  const std::string line = Headline(name, "<c=255>%s<c=0> 请求退出!");
  Show(line.c_str(), ok, cancel, seconds, kRequestBoxFlags, faceImage, "同意", "拒绝");
}

int CQuitRequestBox::ExtraHeight(CLmCanvas* canvas, int width) {
  return canvas ? canvas->MeasureText(reason_.c_str(), width) : 0;
}

void CQuitRequestBox::DrawExtra(CLmCanvas* canvas) {
  // DrawText leaves the bold font set, so the reason sets its own weight. It starts at 2 * fs, the
  // height MeasureText reserves for the name line.
  canvas->SetFont(GetFontSize(), 400, "宋体");
  canvas->DrawText(0, 2 * GetFontSize(), reason_.c_str());
}

void CQuitRequestBox::StartCountdown(int seconds) {
  countdown_ = seconds;
  if (seconds < 1) return;
  EngineMessage tick;
  // A countdown from 10 answers on tick 11, when it falls below 0, so more than `seconds` repeats
  // are needed. Ticks that arrive once the box is closing are ignored.
  repeat_ = ActRepeatMessage(1000, seconds + 3, &MakeEngineMessage(tick, static_cast<int>(GetId()), kEvBoxTick, 0, 0));
}

void CQuitRequestBox::OnCountdownTick() {
  if (closing_) return;
  if (--countdown_ < 0) {
    if (flags_ & kBoxCountdownCancels)
      OnCancel();
    else
      OnOK();
  }
}
