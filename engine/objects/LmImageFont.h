// CLmImageFont: text drawn with glyph images, one image frame per character code, composed on a
// canvas (the body) that is left-aligned, right-aligned or centred on the control's own position.
// CLmNumberText shows an integer (and a suffix) with the ten digit frames of one image and can
// count toward a value as a timed action.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;

// Image font styles.
inline constexpr std::uint32_t kFontAnchorLeft = 0x1;   // the position is the text's left edge
inline constexpr std::uint32_t kFontAnchorRight = 0x4;  // ... its right edge (neither: the centre)
inline constexpr std::uint32_t kFontShowSuffix = 0x8;
inline constexpr std::uint32_t kFontProportional = 0x10;

class CLmImageFont : public CLmControl {
 public:
  CLmImageFont() = default;
  ~CLmImageFont() override;
  using CLmControl::Create;

  // Moves as every object does, then places the canvas against the new anchor again.
  void MoveBy(double dx, double dy) override;

  // ---- own virtual operations, in slot order ----
  virtual void Create(int cellWidth, int cellHeight, std::uint32_t style);
  virtual void AddGlyph(const char* code, const ImageRef& glyph);
  virtual void LoadGlyphs(const char* characters, const char* imageName);
  virtual void SetText(const char* text);
  // Flag 0x1: x is the left edge, else the centre (0x2: of single-byte text).
  virtual void DrawGlyphs(CLmCanvas* canvas, double x, double y, const char* text, std::uint32_t flags);
  virtual void Align();
  virtual void SetSpacing(int spacing) { spacing_ = spacing; }

  CLmCanvas* GetCanvas();
  std::uint32_t GetStyle() const { return style_; }
  void SetStyle(std::uint32_t style) { style_ = style; }
  // The text's width as SetText lays it out.
  int MeasureWidth(const char* text);

 private:
  const ImageRef* FindGlyph(std::uint16_t code) const;

  CLmCanvas* canvas_ = nullptr;
  std::uint32_t canvasId_ = 0;
  std::map<std::uint16_t, ImageRef> glyphs_;
  std::uint32_t style_ = 0;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int spacing_ = 0;
};

class CLmNumberText : public CLmImageFont {
 public:
  CLmNumberText() = default;
  using CLmImageFont::Create;

  // ---- own virtual operations, in slot order ----
  // Digits from frames 0 to 9 of the image; cells twice the image's width.
  virtual void Create(const char* imageName, std::uint32_t style);
  virtual int GetValue() { return value_; }
  virtual void SetValue(int value);
  virtual void SetSuffix(const char* text);  // shown from the next redraw
  virtual void ClearSuffix();
  virtual void AddValue(int delta);
  virtual void Refresh();
  // Counts toward `target` by |step| (0: 1) every period (0: 30 ms), the first step at once.
  virtual std::uint64_t AnimateTo(int target, int step, std::uint32_t period, const EngineMessage* done);
  virtual void StopAnimation();

 private:
  int value_ = 0;
  std::string suffix_;
};
