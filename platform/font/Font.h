// Fonts by face name, size and weight (fontconfig + FreeType), glyph coverage of one GBK
// character at a time, and plain drawing and measuring of GBK text into 32-bit pixels.
//
// The program names its faces as Windows does ("宋体", "黑体", "幼圆"). Our own fontconfig rules
// map those names to installed CJK faces; an unknown face falls back to any installed CJK face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

struct FontSpec {
  std::string face;  // GBK, as the program names it; empty means "宋体"
  int size = 12;     // character height in pixels
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
};

// One 8-bit coverage plane (0 nothing, 255 full), `pitch` bytes per row.
struct CoverageView {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// A 32-bit pixel buffer: 4 bytes B, G, R, A per pixel, `pitch` bytes per row.
struct PixelSurface {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// A GBK character as a number: the byte itself, or lead << 8 | trail.
using GbkChar = std::uint32_t;

// Reads the character at `pos`: its length in bytes (1 or 2), or 0 at the end of the text. A text
// ends at its size, at a zero byte, and at a lead byte that has no byte after it.
std::size_t ReadGbkChar(std::string_view text, std::size_t pos, GbkChar* ch);

class Font {
 public:
  virtual ~Font() = default;
  virtual const FontSpec& Settings() const = 0;
  // The family that was opened (UTF-8), for diagnostics.
  virtual std::string Family() const = 0;
  // Draws the coverage of one character into `cell`, whose top-left is the top-left of the
  // character cell: `cell.height` rows (the font size) by `cellWidth` columns. The glyph sits on a
  // baseline chosen so that ideographs fill the cell; a glyph narrower or wider than the cell is
  // centred on it. Nothing is written outside `cellWidth` × `cell.height` (nor outside `cell`);
  // coverage is combined with what is there by taking the larger value. Underline, when the
  // font asks for it, is part of the coverage. False when the face has no glyph for it.
  virtual bool RenderChar(GbkChar ch, int cellWidth, CoverageView cell) = 0;
  // The face's own advance of the character, in pixels.
  virtual int Advance(GbkChar ch) = 0;
};

// Opens fonts. The system provider is the real one; tests of layout code use their own.
class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Null only when no font at all can be opened.
  virtual std::unique_ptr<Font> Open(const FontSpec& fontSpec) = 0;
};

// The process-wide fontconfig + FreeType provider (thread-safe). Faces are opened once per file
// and kept with their sizes and rendered glyphs; opening a font again is a look-up.
FontProvider& SystemFonts();
// The same faces opened from their files for every font, keeping no glyphs (the cached
// provider's yardstick).
FontProvider& UncachedFonts();

// What a face name resolves to.
struct FaceMatch {
  bool found = false;  // some font file was found
  bool cjk = false;    // it has Chinese ideographs
  std::string family;  // UTF-8
  std::string file;    // file-system path
  int index = 0;       // face index inside the file
  int weight =
      400;  // the face's own weight and slant (bold and italic are made when it lacks them)
  bool slanted = false;
};
FaceMatch ResolveFace(std::string_view gbkFace, int weight = 400, bool italic = false);

// Plain text drawing with the face's own advances (for text outside the engine's grid layout).
struct TextExtent {
  int width = 0;
  int height = 0;
};
TextExtent MeasureText(Font& font, std::string_view gbk);

// Source-over blend of `colour` (0x00BBGGRR) at `alpha` (0 to 255) times the glyph coverage; the
// character cell's top-left is at (x, y) and it is `Advance` wide. Pixels outside the surface are
// left alone.
void DrawChar(Font& font, PixelSurface target, int x, int y, GbkChar ch, std::uint32_t colour,
              int alpha = 255);
// Draws a run of text on one line; returns the pen x after it.
int DrawText(Font& font, PixelSurface target, int x, int y, std::string_view gbk,
             std::uint32_t colour, int alpha = 255);

}  // namespace plat
