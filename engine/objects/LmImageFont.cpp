/*
 * Turns text into glyph pictures on a canvas. Text is split into one-byte and two-byte codes that
 * are looked up in the glyph map; SetText sizes the canvas from MeasureWidth, then DrawGlyphs
 * fills it and Align places it. Create has to come first, since without a canvas SetText does
 * nothing. Number text formats its value and goes the same way, and a count is a timed event whose
 * step function changes the value and so redraws it.
 */
#include "engine/objects/LmImageFont.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/ObjectModule.h"

namespace {

constexpr std::uint32_t kTransparent = 0xFF00FF;

// The character at text[i]: its code and byte count; 0 bytes at the end, or at a lead byte with
// no trail byte (which ends the text).
int NextChar(const char* text, std::size_t i, std::uint16_t& code) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b == 0) return 0;
  if (b <= 0x80) {
    code = b;
    return 1;
  }
  // A lead byte is not the terminator, so this read reaches the terminator at most. The bytes 0xB0
  // 0xA1 give the code 0xB0A1.
  const auto t = static_cast<unsigned char>(text[i + 1]);
  if (t == 0) return 0;
  code = static_cast<std::uint16_t>(b << 8 | t);
  return 2;
}

}  // namespace

CLmImageFont::~CLmImageFont() = default;

// The stored pointer counts only while its id still leads to the same object, so a canvas deleted
// elsewhere yields null instead of a dangling pointer.
CLmCanvas* CLmImageFont::GetCanvas() {
  return canvas_ && GetObject(canvasId_) == canvas_ ? canvas_ : nullptr;
}

void CLmImageFont::MoveBy(double dx, double dy) {
  CLmControl::MoveBy(dx, dy);
  Align();
}

void CLmImageFont::Create(int cellWidth, int cellHeight, std::uint32_t style) {
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  style_ = style;
  if (CLmCanvas* old = GetCanvas()) DeleteObject(old, false);
  canvas_ = NewCanvas(cellWidth, cellHeight, kTransparent);
  canvasId_ = canvas_ ? canvas_->GetId() : 0;
  if (canvas_) SetBody(canvas_, kLinkPart);
}

// Builds the key high byte first, as NextChar does, or no lookup would match. A null or empty code
// goes to key 0, which no character of a text has; a repeated code replaces its glyph.
void CLmImageFont::AddGlyph(const char* code, const ImageRef& glyph) {
  std::uint16_t key = 0;
  if (code && code[0]) {
    const auto first = static_cast<unsigned char>(code[0]);
    key = code[1] ? static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(code[1])) : first;
  }
  glyphs_[key] = glyph;
}

void CLmImageFont::LoadGlyphs(const char* characters, const char* imageName) {
  if (!characters) return;
  const ImageRef r = GetResource(imageName, 0);
  if (!r.image) return;
  std::size_t i = 0;
  for (int frame = 0; frame < r.image->frameCount; ++frame) {
    std::uint16_t code;
    const int bytes = NextChar(characters, i, code);
    if (bytes == 0) break;
    ImageRef glyph = r;
    glyph.frame = frame;
    // In fixed cells a one-byte character uses half the frame's width: a 32 pixel frame gives a 16
    // pixel glyph.
    if (bytes == 1 && !(style_ & kFontProportional)) glyph.width /= 2;
    const char text[3] = {characters[i], bytes == 2 ? characters[i + 1] : '\0', '\0'};
    AddGlyph(text, glyph);
    i += static_cast<std::size_t>(bytes);
  }
}

const ImageRef* CLmImageFont::FindGlyph(std::uint16_t code) const {
  auto it = glyphs_.find(code);
  return it == glyphs_.end() ? nullptr : &it->second;
}

int CLmImageFont::MeasureWidth(const char* text) {
  if (!text) return 0;
  const bool proportional = style_ & kFontProportional;
  long long width = 0;
  int gap = 0;  // spacing after the previous character
  std::uint16_t code;
  for (std::size_t i = 0; int bytes = NextChar(text, i, code); i += static_cast<std::size_t>(bytes)) {
    // The gap is added when another character follows, so none trails the text. With fixed cells
    // of 16 and spacing 2, a one-byte and then a two-byte character make 8 + 1 + 16 = 25.
    width += gap;
    const ImageRef* glyph = proportional ? FindGlyph(code) : nullptr;
    if (bytes == 2) {
      width += glyph ? glyph->width : cellWidth_;
      gap = spacing_;
    } else {
      width += glyph ? glyph->width : cellWidth_ / 2;
      gap = proportional ? spacing_ : spacing_ / 2;
    }
  }
  return static_cast<int>(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width);
}

void CLmImageFont::SetText(const char* text) {
  CLmCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const int width = MeasureWidth(text);
  if (width > 0 && cellHeight_ > 0) {
    canvas->Resize(width, cellHeight_);
    canvas->SetSize(width, cellHeight_);
    canvas->Clear();
    DrawGlyphs(canvas, 0.0, 0.0, text, 1);
  } else {
    // Nothing to show: an empty object (a canvas keeps at least one pixel).
    canvas->Clear();
    canvas->SetSize(0, cellHeight_);
  }
  Align();
}

void CLmImageFont::DrawGlyphs(CLmCanvas* canvas, double x, double y, const char* text, std::uint32_t flags) {
  if (!canvas || !text) return;
  if (!(flags & 0x1)) {
    const double r = static_cast<double>(std::strlen(text)) * (cellWidth_ + spacing_);
    x -= (flags & 0x2) ? static_cast<long long>(r) / 4 : static_cast<long long>(r) / 2;
  }
  const bool proportional = style_ & kFontProportional;
  std::uint16_t code;
  for (std::size_t i = 0; int bytes = NextChar(text, i, code); i += static_cast<std::size_t>(bytes)) {
    const ImageRef* glyph = FindGlyph(code);
    const int left = static_cast<int>(x);
    if (proportional) {
      if (glyph) {
        if (glyph->width > 0 && glyph->height > 0)
          canvas->DrawImage(glyph, left, static_cast<int>(y + cellHeight_ / 2 - glyph->height / 2), glyph->width,
                            glyph->height, 0.0, 1.0);
        x += spacing_ + glyph->width;
      } else {
        x += bytes == 1 ? spacing_ / 2 + cellWidth_ / 2 : cellWidth_ + spacing_;
      }
      continue;
    }
    const int cell = bytes == 1 ? cellWidth_ / 2 : cellWidth_;
    // A size of 0 would mean the whole canvas.
    if (glyph && cell > 0 && cellHeight_ > 0) canvas->DrawImage(glyph, left, static_cast<int>(y), cell, cellHeight_, 0.0, 1.0);
    x += bytes == 1 ? spacing_ / 2 + cellWidth_ / 2 : spacing_ + cellWidth_;
  }
}

void CLmImageFont::Align() {
  CLmCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // Taken from State() because GetX and GetY answer from the canvas when its link carries
  // kLinkMoves, and repeated calls would then add shift upon shift. The canvas is placed by its
  // centre: anchor 100 and width 40 with the left style put it at 120, so the text starts at 100.
  const double ax = State().x, ay = State().y;
  const int half = static_cast<int>(canvas->CLmObject::GetWidth()) / 2;
  if (style_ & kFontAnchorLeft)
    canvas->MoveTo(ax + half, ay);
  else if (style_ & kFontAnchorRight)
    canvas->MoveTo(ax - half, ay);
  else
    canvas->MoveTo(ax, ay);
  canvas->Invalidate();
}

// ---- number text ----

namespace {

// Copied bytewise into the event's parameter block, so it has to stay plain data that fits there.
struct CountParams {
  std::int32_t target;
  std::int32_t step;
};

// Returns 1 on arrival and 0 before it. From 0 to 10 by 4 the value goes 4, 8 and then straight to
// 10, as the 2 left are no more than a step. The value is read again each time, so the count goes
// on from a change made meanwhile.
int CountStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto* text = static_cast<CLmNumberText*>(target);
  const auto* p = static_cast<const CountParams*>(block);
  const long long value = text->GetValue();
  if (std::llabs(p->target - value) > p->step) {
    text->AddValue(p->target > value ? p->step : -p->step);
    return 0;
  }
  text->SetValue(p->target);
  return 1;
}

}  // namespace

void CLmNumberText::Create(const char* imageName, std::uint32_t style) {
  const ImageRef r = GetResource(imageName, 0);
  // A digit is a one-byte character and gets half a cell, hence the doubled width.
  CLmImageFont::Create(2 * r.width, r.height, style);
  if (!r.image) return;
  for (int digit = 0; digit < 10; ++digit) {
    const char code[2] = {static_cast<char>('0' + digit), '\0'};
    AddGlyph(code, GetResource(imageName, digit));
  }
}

void CLmNumberText::SetValue(int value) {
  value_ = value;
  Refresh();
}

void CLmNumberText::SetSuffix(const char* text) {
  suffix_ = text ? text : "";
  SetStyle(GetStyle() | kFontShowSuffix);
}

void CLmNumberText::ClearSuffix() {
  SetStyle(GetStyle() & ~kFontShowSuffix);
  Refresh();
}

void CLmNumberText::AddValue(int delta) {
  // Added as unsigned, so that going past the int range wraps instead of being undefined overflow.
  value_ = static_cast<int>(static_cast<std::uint32_t>(value_) + static_cast<std::uint32_t>(delta));
  Refresh();
}

void CLmNumberText::Refresh() {
  std::string text = std::to_string(value_);
  if (GetStyle() & kFontShowSuffix) text += suffix_;
  SetText(text.c_str());
}

std::uint64_t CLmNumberText::AnimateTo(int target, int step, std::uint32_t period, const EngineMessage* done) {
  ObjectModule* registry = GetObjectModule();
  TimedEvent* event = registry ? registry->NewEvent() : nullptr;
  if (!event) return 0;
  // Widened first, because the magnitude of the lowest int does not fit an int; it is capped at
  // 0x7FFFFFFF below.
  const long long magnitude = std::llabs(static_cast<long long>(step));
  const CountParams p{target, static_cast<std::int32_t>(magnitude == 0 ? 1 : magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : magnitude)};
  event->target = this;
  event->period = period == 0 ? 30 : period;
  std::memcpy(event->parameters, &p, sizeof p);
  event->step = CountStep;
  if (done) event->completion = *done;
  // Read before the hand-over, after which the event is the registry's and is not touched here.
  const std::uint64_t serial = event->serial;
  registry->OnModuleMessage(kObjAddEvent, reinterpret_cast<LmParam>(event), 0);
  return serial;
}

void CLmNumberText::StopAnimation() { CancelObjectEvents(GetId()); }
