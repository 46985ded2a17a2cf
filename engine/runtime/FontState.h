// The text style record canvases keep and hand to the text renderer (80 bytes, the layout the
// engine's canvases copy in and out whole).
#pragma once

#include <cstddef>
#include <cstdint>

struct FontState {
  char face[32];              // face name, GBK, zero-terminated
  std::uint32_t colour;       // 0x00BBGGRR; the top byte is carried along
  std::int32_t size;          // character height in pixels (at most 300)
  std::int32_t advanceSize;   // equal to size after a font change
  std::int32_t weight;        // 400 normal, 700 bold
  std::int32_t pitch;         // extra pixels between characters (twice before a wide one)
  std::int32_t rowspace;      // extra pixels between lines
  std::int32_t leftMargin;
  std::int32_t rightMargin;
  std::int32_t wrap;          // BOOL: wrap at the right margin; 0 stops the layout there
  std::int32_t underline;     // BOOL
  std::int32_t italic;        // BOOL
  std::int32_t alpha;         // 0 to 255: opacity multiplier of the glyphs
};
static_assert(sizeof(FontState) == 80);
static_assert(offsetof(FontState, colour) == 32);
static_assert(offsetof(FontState, wrap) == 64);
static_assert(offsetof(FontState, alpha) == 76);
