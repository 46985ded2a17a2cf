// The engine's text renderer: GBK text with inline style tags (<name=value;...>) laid out on a
// fixed grid, measured, fitted into caption boxes and drawn glyph by glyph into 32-bit BGRA
// pixels with the engine's own coverage blend. One renderer lives in the object module; users
// lock it, set their font state, draw or measure, restore the state and unlock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/FontState.h"
#include "platform/font/Font.h"

struct TextPosition {
  int x = 0;
  int y = 0;
};

class CLmTextRenderer {
 public:
  // Fonts come from `fonts` (the system's by default; tests give their own).
  explicit CLmTextRenderer(plat::FontProvider& fonts = plat::SystemFonts());
  ~CLmTextRenderer();
  CLmTextRenderer(const CLmTextRenderer&) = delete;
  CLmTextRenderer& operator=(const CLmTextRenderer&) = delete;

  // Zeroes the font state (then colour 0xFF7D327D), makes the glyph canvas, empties the script
  // list. No font exists until the first SelectFont.
  void CreateCanvas();
  void Destroy();

  void Lock();
  void Unlock();

  void GetFontState(FontState* out) const;
  void SetFontState(const FontState& state);
  void SelectFont(int size, int weight, const char* face, std::int32_t italic,
                  std::int32_t underline);
  void SetColour(std::uint32_t colour);

  // Lays the marked-up text out and draws it into `pixels` (`width` pixels a row, `heightLimit`
  // rows), the first line starting at (x, y). The text ends at its size or at a zero byte.
  void LayoutText(std::uint8_t* pixels, int width, int heightLimit, int x, int y,
                  std::string_view text);
  // The same into a surface view with its own pitch; its height is the height limit.
  void LayoutText(plat::PixelSurface target, int x, int y, std::string_view text);
  // Height of the text laid out at `width` (the bottom of its last line).
  int MeasureText(int width, std::string_view text);
  // Chooses size, spacing and position of a caption in a box; may shorten `text` with "..".
  // Writes size, pitch, rowspace and left margin (= x) into `state`; returns where to draw.
  TextPosition FitText(int boxWidth, int boxHeight, std::string& text, FontState& state,
                       int hMargin, int vMargin, int forcedSize);

  // Whether the text between a tag's brackets is a tag this renderer accepts (for callers that
  // walk marked-up text themselves). Changes nothing.
  bool IsAcceptedTag(std::string_view tagText) const;

  // Results of the last layout: the largest pen x plus right margin, and the height (the bottom
  // of the last line; 0 when the layout stopped early).
  int WidestLineEnd() const { return static_cast<int>(widest_); }
  int ResultHeight() const { return static_cast<int>(resultHeight_); }
  // Texts of the script tags met so far, and -1 while there are none, 0 after one.
  const std::vector<std::string>& Scripts() const { return scripts_; }
  int ScriptState() const { return scriptState_; }

 private:
  void RunLayout(plat::PixelSurface target, int x, int y, std::string_view text, bool measuring);
  bool TryTag(std::string_view text, std::size_t at, std::size_t* end);
  bool NewLine(std::size_t& index, std::size_t moveOnIndex);
  void Stop();
  void DrawGlyph(plat::GbkChar ch, int advance, std::int64_t left, std::int64_t top);
  void BlendRows(int rows, int cols, int c0, int c1, std::int64_t left, std::int64_t top, unsigned alpha);
  static void ClearCells(std::uint8_t* cell, int cols);
  void EnsureFont();

  plat::FontProvider& fonts_;
  int halfAdvance_ = 0;
  FontState cur_{};
  FontState start_{};                // saved at the start of a layout; what end tags restore
  std::vector<std::uint8_t> glyph_;  // kCanvasSide x kCanvasSide coverage, and 8 bytes of room
  std::unique_ptr<plat::Font> font_;
  bool fontWanted_ = false;  // a font is selected (it is opened when the first glyph is drawn)
  std::uint8_t blue_ = 0, green_ = 0, red_ = 0, top_ = 0;

  // Layout state. Positions are 64-bit so that outside sizes and spacings cannot overflow them.
  plat::PixelSurface target_{};
  std::int64_t penX_ = 0, lineTop_ = 0, lineHeight_ = 0, lineBottom_ = 0;
  std::size_t lineStartIndex_ = 0;
  std::int64_t lineStartX_ = 0;
  FontState lineStartState_{};
  int stalledLines_ = 0;  // lines in a row that started at the same index
  bool drawing_ = false, measuring_ = false;
  std::int64_t widest_ = 0, resultHeight_ = 0;
  TextPosition lastFit_{};

  std::mutex lock_;  // taken and given back on the same thread
  // The script tags only grow this list; it is emptied by CreateCanvas.
  std::vector<std::string> scripts_;
  int scriptState_ = -1;
};
