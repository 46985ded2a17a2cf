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
#include <unordered_map>
#include <vector>

#include "engine/runtime/FontState.h"
#include "platform/font/Font.h"

struct TextPosition {
  int x = 0;
  int y = 0;
};

class CLmTextRenderer {
 public:
  // Fonts come from `fonts` (the system's by default; tests give their own). The renderer keeps
  // the fonts it opened and the coverage of the glyphs it drew, so a line drawn again asks its
  // font for nothing; `keepGlyphs` false opens a font at every change of style and renders every
  // glyph through it (the yardstick the kept ones are measured and checked against).
  explicit CLmTextRenderer(plat::FontProvider& fonts = plat::SystemFonts(), bool keepGlyphs = true);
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
  // Coverage rows [r0, r1) and columns [x0, x1) of a cell, `pitch` bytes a row, cov pointing at
  // (x0, r0), readable four bytes at a time up to x1; the cell's top-left lands at (left, top).
  // `room`: the columns from x0 on that lie in the cell and on the target.
  struct Coverage {
    const std::uint8_t* cov = nullptr;
    int pitch = 0;
    int r0 = 0, r1 = 0, x0 = 0, x1 = 0;
    int room = 0;
  };
  void BlendRows(const Coverage& g, std::int64_t left, std::int64_t top, unsigned alpha);
  static void ClearCells(std::uint8_t* cell, int cols);
  void EnsureFont();

  // A glyph drawn before: the box of its coverage within the cell, and that coverage.
  struct KeptGlyph {
    int r0 = 0, r1 = 0, x0 = 0, x1 = 0;
    std::vector<std::uint8_t> cov;
  };
  // A font opened before, with the glyphs drawn in it (keyed by character and cell width).
  struct KeptFont {
    plat::FontSpec style;
    std::unique_ptr<plat::Font> font;
    std::unordered_map<std::uint64_t, KeptGlyph> glyphs;
  };
  const KeptGlyph& KeepGlyph(plat::GbkChar ch, int cols, int rows);

  plat::FontProvider& fonts_;
  const bool keepGlyphs_;
  std::vector<std::unique_ptr<KeptFont>> kept_;  // the last used first
  KeptFont* keptFont_ = nullptr;                 // the font of the current style, when kept
  std::size_t keptBytes_ = 0;
  int halfAdvance_ = 0;
  FontState cur_{};
  FontState start_{};                // saved at the start of a layout; what end tags restore
  std::vector<std::uint8_t> glyph_;  // kCanvasSide x kCanvasSide coverage, and 8 bytes of room
  std::unique_ptr<plat::Font> font_;  // without kept glyphs
  plat::Font* fontNow_ = nullptr;     // the font of the current style, once opened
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
