// Plain drawing and measuring of GBK text on a font's own advances, and the character reader
// shared by everything that walks GBK text.
#include <algorithm>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/font/Font.h"

namespace plat {

// Yields the byte length of the character at pos, 1 or 2, and 0 once the text is over, so callers
// loop until 0. A zero byte also ends the text, and ch keeps its old value then. The bytes D6 D0
// give 0xD6D0 and 2.
std::size_t ReadGbkChar(std::string_view text, std::size_t pos, GbkChar* ch) {
  if (pos >= text.size() || text[pos] == '\0') return 0;
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (!IsGbkLead(lead)) {
    if (ch) *ch = lead;
    return 1;
  }
  if (pos + 1 >= text.size() || text[pos + 1] == '\0') return 0;  // a lone lead byte ends the text
  if (ch) *ch = static_cast<GbkChar>(lead) << 8 | static_cast<unsigned char>(text[pos + 1]);
  return 2;
}

TextExtent MeasureText(Font& font, std::string_view gbk) {
  TextExtent e;
  // The height is the font size even for empty text.
  e.height = std::max(0, font.Settings().size);
  GbkChar ch = 0;
  for (std::size_t i = 0, n; (n = ReadGbkChar(gbk, i, &ch)) != 0; i += n)
    e.width += font.Advance(ch);
  return e;
}

namespace {

// The product sums are rounded to nearest by the 127. With a = 128, a source of 200 over 100 gives
// 38427 / 255 = 150, and an alpha of 128 becomes 128 + 64 = 192. a must stay within 0 to 255 or
// 255 - a wraps.
void Blend(std::uint8_t* px, std::uint32_t colour, unsigned a) {
  const unsigned src[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};  // B, G, R
  for (int k = 0; k < 3; ++k)
    px[k] = static_cast<std::uint8_t>((src[k] * a + px[k] * (255 - a) + 127) / 255);
  px[3] = static_cast<std::uint8_t>(a + (px[3] * (255 - a) + 127) / 255);
}

}  // namespace

void DrawChar(Font& font, PixelSurface target, int x, int y, GbkChar ch, std::uint32_t colour,
              int alpha) {
  const int size = font.Settings().size;
  const int width = font.Advance(ch);
  alpha = std::clamp(alpha, 0, 255);
  if (!target.pixels || size <= 0 || width <= 0 || alpha == 0) return;
  // Starts zeroed, so whatever RenderChar leaves untouched counts as no coverage and is skipped
  // below.
  std::vector<std::uint8_t> cell(static_cast<std::size_t>(width) * size);
  if (!font.RenderChar(ch, width, CoverageView{cell.data(), width, size, width})) return;
  for (int r = 0; r < size; ++r) {
    const int ty = y + r;
    if (ty < 0 || ty >= target.height) continue;
    for (int c = 0; c < width; ++c) {
      const int tx = x + c;
      const unsigned cov = cell[static_cast<std::size_t>(r) * width + c];
      if (tx < 0 || tx >= target.width || cov == 0) continue;
      // Coverage and opacity multiply: 128 at alpha 128 gives 64. The pitch counts bytes, four to
      // a pixel.
      Blend(target.pixels + static_cast<std::ptrdiff_t>(ty) * target.pitch + tx * 4, colour,
            cov * static_cast<unsigned>(alpha) / 255);
    }
  }
}

// Gives back the pen position after the last character, which moves on even where clipping hides
// the drawing.
int DrawText(Font& font, PixelSurface target, int x, int y, std::string_view gbk,
             std::uint32_t colour, int alpha) {
  GbkChar ch = 0;
  for (std::size_t i = 0, n; (n = ReadGbkChar(gbk, i, &ch)) != 0; i += n) {
    DrawChar(font, target, x, y, ch, colour, alpha);
    x += font.Advance(ch);
  }
  return x;
}

}  // namespace plat
