// The engine's text renderer.
//
//   1. Markup: tag text to pairs, pairs to the font state
//   2. Font state and font selection
//   3. Layout: two passes per line (measure, then draw), line breaks, stops
//   4. Glyph blending
//   5. Caption fitting and shortening
//
// Rules of this file: text is bounded by its size and by a zero byte, and a lead byte with no
// byte after it ends the text; tags are looked for only inside the text. A glyph drawn again
// allocates nothing and asks its font for nothing.
#include "engine/runtime/TextRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/runtime/LmUtil.h"
#include "platform/core/Gbk.h"

namespace {

constexpr int kCanvasSide = 300;        // glyph canvas: the largest character cell
constexpr int kMaxSize = 300;           // a layout refuses sizes from here on
constexpr std::size_t kTagReach = 256;  // the closing '>' lies at most this far after '<'
constexpr std::uint32_t kCreateColour = 0xFF7D327D;
// Kept fonts and glyphs: a screen uses a handful of styles; the glyphs start again past this.
constexpr std::size_t kKeptFonts = 16;
constexpr std::size_t kKeptGlyphBytes = 4u << 20;
// "宋体": what an empty face name draws in (the Chinese character set's default face).
constexpr char kDefaultFace[] = "\xCB\xCE\xCC\xE5";

// ---------------------------------------------------------------------------------------------
// 1. Markup

// Decimal number as the C library's atoi reads it (leading spaces, sign, digits), saturated to
// the 32-bit range instead of overflowing.
std::int64_t ReadNumber(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  std::int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    n = std::min<std::int64_t>(n * 10 + (v[i] - '0'), 1LL << 32);
  return negative ? -n : n;
}

std::int32_t ReadInt(std::string_view v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ReadNumber(v), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// A colour reads as a 32-bit value (so "-1" and "4294967295" are both 0xFFFFFFFF).
std::uint32_t ReadColour(std::string_view v) { return static_cast<std::uint32_t>(ReadNumber(v)); }

// Effects of a tag beyond the font state, carried out by the layout after the tag.
struct TagEffects {
  bool leftMarginSet = false;
  std::int32_t leftMargin = 0;
  bool lineBreak = false;
  std::int32_t breakRightMargin = 0;  // the right margin when the break pair was met
  bool script = false;
};

void StyleOff(FontState& st) {
  st.italic = 0;
  st.underline = 0;
}

bool ApplyPair(std::string_view name, std::string_view value, FontState& st, FontState& start,
               TagEffects& fx) {
  if (name == "color" || name == "c") {
    start.colour = st.colour;
    st.colour = ReadColour(value);
  } else if (name == "rgb") {
    std::uint32_t part[3] = {};
    std::size_t count = 0, from = 0;
    for (;;) {
      std::size_t comma = value.find(',', from);
      if (count == 3) return false;
      part[count++] = ReadColour(value.substr(from, comma - from)) & 0xFF;
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (count != 3) return false;
    start.colour = st.colour;
    st.colour = part[0] | part[1] << 8 | part[2] << 16;
  } else if (name == "/color") {
    st.colour = start.colour;
  } else if (name == "size") {
    st.size = ReadInt(value);
    StyleOff(st);
  } else if (name == "/size") {
    st.size = start.size;
    StyleOff(st);
  } else if (name == "fontname") {
    plat::CopyGbkField(st.face, sizeof st.face, StripQuotes(value));
    StyleOff(st);
  } else if (name == "/fontname") {
    std::memcpy(st.face, start.face, sizeof st.face);
    StyleOff(st);
  } else if (name == "bold") {
    st.weight = value.empty() ? 700 : ReadInt(value);
    StyleOff(st);
  } else if (name == "/bold") {
    st.weight = start.weight;
    StyleOff(st);
  } else if (name == "underline") {
    st.underline = 1;
  } else if (name == "/underline") {
    st.underline = 0;
  } else if (name == "italic") {
    st.italic = 1;
  } else if (name == "/italic") {
    st.italic = 0;
  } else if (name == "rowspace") {
    st.rowspace = ReadInt(value);
  } else if (name == "/rowspace") {
    st.rowspace = start.rowspace;
  } else if (name == "pitch") {
    st.pitch = ReadInt(value);
  } else if (name == "/pitch") {
    st.pitch = start.pitch;
  } else if (name == "leftmargin") {
    st.leftMargin = ReadInt(value);
    fx.leftMarginSet = true;
    fx.leftMargin = st.leftMargin;
  } else if (name == "/leftmargin") {
    st.leftMargin = start.leftMargin;
  } else if (name == "rightmargin") {
    st.rightMargin = ReadInt(value);
  } else if (name == "/rightmargin") {
    st.rightMargin = start.rightMargin;
  } else if (name == "break") {
    fx.lineBreak = true;
    fx.breakRightMargin = st.rightMargin;
  } else {
    return false;
  }
  return true;
}

// Applies the text between a tag's brackets to `st` (and the saved start state); true when the
// tag is accepted: a script tag, a comment, or a pair list whose first pair applies. Parsing
// stops at the first pair that does not apply. `lowered` is the lower-cased tag text.
bool ParseTag(const std::string& lowered, FontState& st, FontState& start, TagEffects& fx) {
  std::string_view t(lowered);
  std::size_t i = t.find_first_not_of(' ');
  if (i == std::string_view::npos) i = t.size();
  std::size_t headEnd = t.find(':', i);
  std::string_view head = t.substr(i, headEnd == std::string_view::npos ? headEnd : headEnd - i);
  if (head == "script") {
    fx.script = true;
    return true;
  }
  if (head == "//") return true;

  bool accepted = false;
  std::size_t pos = 0;
  while (pos < t.size()) {
    while (pos < t.size() && (t[pos] == ' ' || t[pos] == ';')) ++pos;
    if (pos >= t.size()) break;
    std::size_t nameEnd = t.find_first_of("=;", pos);
    if (nameEnd == std::string_view::npos) nameEnd = t.size();
    std::string_view name = t.substr(pos, nameEnd - pos);
    std::string_view value;
    pos = nameEnd;
    if (pos < t.size() && t[pos] == '=') {
      while (pos < t.size() && (t[pos] == ' ' || t[pos] == '=')) ++pos;
      std::size_t valueEnd = t.find(';', pos);
      if (valueEnd == std::string_view::npos) valueEnd = t.size();
      value = t.substr(pos, valueEnd - pos);
      pos = valueEnd;
    }
    if (!ApplyPair(name, value, st, start, fx)) break;
    accepted = true;
  }
  return accepted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Font state and font selection

CLmTextRenderer::CLmTextRenderer(plat::FontProvider& fonts, bool keepGlyphs)
    : fonts_(fonts), keepGlyphs_(keepGlyphs) {}

CLmTextRenderer::~CLmTextRenderer() { Destroy(); }

void CLmTextRenderer::CreateCanvas() {
  cur_ = FontState{};
  SetColour(kCreateColour);
  cur_.pitch = 0;
  cur_.rowspace = 0;
  glyph_.assign(static_cast<std::size_t>(kCanvasSide) * kCanvasSide + 8, 0);
  scripts_.clear();
  scriptState_ = -1;
  lineStartIndex_ = 0;
  lineStartX_ = 0;
  lineStartState_ = FontState{};
}

void CLmTextRenderer::Destroy() {
  font_.reset();
  fontNow_ = nullptr;
  keptFont_ = nullptr;
  kept_.clear();
  keptBytes_ = 0;
  fontWanted_ = false;
  glyph_.clear();
  glyph_.shrink_to_fit();
}

void CLmTextRenderer::Lock() { lock_.lock(); }
void CLmTextRenderer::Unlock() { lock_.unlock(); }

void CLmTextRenderer::GetFontState(FontState* out) const {
  if (out) *out = cur_;
}

void CLmTextRenderer::SetFontState(const FontState& state) {
  SelectFont(state.size, state.weight, state.face, state.italic, state.underline);
  SetColour(state.colour);
  cur_ = state;
}

void CLmTextRenderer::SelectFont(int size, int weight, const char* face, std::int32_t italic,
                                 std::int32_t underline) {
  char wanted[sizeof cur_.face] = {};
  if (face)
    plat::CopyGbkField(wanted, sizeof wanted, std::string_view(face, strnlen(face, sizeof wanted)));
  if (fontWanted_ && size == cur_.size && weight == cur_.weight && italic == cur_.italic &&
      underline == cur_.underline && std::memcmp(wanted, cur_.face, sizeof wanted) == 0)
    return;
  font_.reset();
  fontNow_ = nullptr;
  keptFont_ = nullptr;
  // Sizes come from markup too: nothing below 0, nothing above the glyph canvas.
  size = std::clamp(size, 0, kMaxSize);
  cur_.size = cur_.advanceSize = size;
  cur_.weight = weight;
  cur_.italic = italic;
  cur_.underline = underline;
  std::memcpy(cur_.face, wanted, sizeof wanted);
  halfAdvance_ = (size + 1) / 2;
  fontWanted_ = true;
}

void CLmTextRenderer::SetColour(std::uint32_t colour) {
  cur_.colour = colour;
  red_ = colour & 0xFF;
  green_ = (colour >> 8) & 0xFF;
  blue_ = (colour >> 16) & 0xFF;
  top_ = colour >> 24;
}

void CLmTextRenderer::EnsureFont() {
  if (fontNow_ || !fontWanted_) return;
  plat::FontSpec fontSpec;
  fontSpec.face = cur_.face[0] ? cur_.face : kDefaultFace;
  fontSpec.size = cur_.size;
  fontSpec.weight = cur_.weight;
  fontSpec.italic = cur_.italic != 0;
  fontSpec.underline = cur_.underline != 0;
  if (!keepGlyphs_) {
    font_ = fonts_.Open(fontSpec);
    fontNow_ = font_.get();
    return;
  }
  auto same = [&](const std::unique_ptr<KeptFont>& k) {
    return k->style.size == fontSpec.size && k->style.weight == fontSpec.weight &&
           k->style.italic == fontSpec.italic && k->style.underline == fontSpec.underline &&
           k->style.face == fontSpec.face;
  };
  auto it = std::find_if(kept_.begin(), kept_.end(), same);
  if (it == kept_.end()) {
    auto font = fonts_.Open(fontSpec);
    if (!font) return;
    if (kept_.size() >= kKeptFonts) {
      for (const auto& [key, g] : kept_.back()->glyphs) keptBytes_ -= g.cov.size() + sizeof g;
      kept_.pop_back();
    }
    auto k = std::make_unique<KeptFont>();
    k->style = std::move(fontSpec);
    k->font = std::move(font);
    kept_.push_back(std::move(k));
    it = kept_.end() - 1;
  }
  std::rotate(kept_.begin(), it, it + 1);
  keptFont_ = kept_.front().get();
  fontNow_ = keptFont_->font.get();
}

bool CLmTextRenderer::IsAcceptedTag(std::string_view tagText) const {
  if (tagText.empty() || tagText.size() >= kTagReach) return false;
  FontState st = cur_, start = start_;
  TagEffects fx;
  std::string lowered(tagText);
  LowerCaseAscii(lowered);
  return ParseTag(lowered, st, start, fx);
}

// A tag at `at` ('<'): when it closes within reach and is accepted, its effects are carried out
// and `end` is set past its '>'.
bool CLmTextRenderer::TryTag(std::string_view text, std::size_t at, std::size_t* end) {
  const std::size_t last = std::min(text.size(), at + kTagReach + 1);
  std::size_t close = text.substr(0, last).find('>', at + 1);
  if (close == std::string_view::npos || close == at + 1) return false;
  std::string lowered(text.substr(at + 1, close - at - 1));
  LowerCaseAscii(lowered);
  FontState st = cur_, start = start_;
  TagEffects fx;
  if (!ParseTag(lowered, st, start, fx)) return false;

  start_ = start;
  SelectFont(st.size, st.weight, st.face, st.italic, st.underline);
  SetColour(st.colour);
  cur_.pitch = st.pitch;
  cur_.rowspace = st.rowspace;
  cur_.leftMargin = st.leftMargin;
  cur_.rightMargin = st.rightMargin;
  if (fx.script) {
    scripts_.push_back(lowered);
    scriptState_ = 0;
  }
  if (fx.leftMarginSet && lineStartX_ < fx.leftMargin) {
    // The line start moves to the margin, and the pen with it while the line is still empty.
    if (penX_ == lineStartX_) penX_ = fx.leftMargin;
    lineStartX_ = fx.leftMargin;
  }
  if (fx.lineBreak) penX_ = static_cast<std::int64_t>(target_.width) - fx.breakRightMargin;
  *end = close + 1;
  return true;
}

// ---------------------------------------------------------------------------------------------
// 3. Layout

void CLmTextRenderer::LayoutText(std::uint8_t* pixels, int width, int heightLimit, int x, int y,
                                 std::string_view text) {
  LayoutText(plat::PixelSurface{pixels, width, heightLimit, width * 4}, x, y, text);
}

void CLmTextRenderer::LayoutText(plat::PixelSurface target, int x, int y, std::string_view text) {
  RunLayout(target, x, y, text, false);
}

int CLmTextRenderer::MeasureText(int width, std::string_view text) {
  lineBottom_ = 0;
  RunLayout(plat::PixelSurface{nullptr, width, 999999, 0}, 0, 0, text, true);
  return static_cast<int>(std::clamp<std::int64_t>(lineBottom_, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Ends the current line. In the first pass of a line the line is replayed from its start with
// drawing on (its height is known now); otherwise the next line starts at `moveOnIndex`. False
// when the layout cannot advance: a second line in a row that starts where the one before it
// started would repeat it exactly, for ever when lines do not move down (rowspace from markup
// can cancel the line height).
bool CLmTextRenderer::NewLine(std::size_t& index, std::size_t moveOnIndex) {
  if (!drawing_ && !measuring_) {
    drawing_ = true;
    index = lineStartIndex_;
    penX_ = lineStartX_;
    SetFontState(lineStartState_);
    return true;
  }
  stalledLines_ = moveOnIndex == lineStartIndex_ ? stalledLines_ + 1 : 0;
  if (stalledLines_ >= 2) return false;
  penX_ = lineStartX_ = cur_.leftMargin;
  lineTop_ += cur_.rowspace + lineHeight_;
  lineHeight_ = measuring_ ? 1 : cur_.size;
  lineBottom_ = lineTop_ + lineHeight_;
  index = lineStartIndex_ = moveOnIndex;
  lineStartState_ = cur_;
  drawing_ = false;
  return true;
}

void CLmTextRenderer::Stop() { SetFontState(start_); }

void CLmTextRenderer::RunLayout(plat::PixelSurface target, int x, int y, std::string_view text,
                                bool measuring) {
  if (cur_.size >= kMaxSize) return;
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  target_ = target;
  measuring_ = measuring;
  start_ = cur_;
  widest_ = 0;
  resultHeight_ = 0;
  penX_ = x;
  if (cur_.leftMargin > 0 && cur_.leftMargin > penX_) penX_ = cur_.leftMargin;
  lineTop_ = y;
  lineHeight_ = 1;
  lineBottom_ = lineTop_ + 1;
  lineStartIndex_ = 0;
  lineStartX_ = penX_;
  lineStartState_ = cur_;
  stalledLines_ = 0;
  drawing_ = false;

  std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    if (i >= n) {
      if (!drawing_ && !measuring_) {
        NewLine(i, i);  // draws the last line
        continue;
      }
      resultHeight_ = lineBottom_;
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      NewLine(i, i + 1);  // always advances
      continue;
    }
    if (c == '<') {
      std::size_t end = 0;
      if (TryTag(text, i, &end)) {
        i = end;
        if (penX_ >= static_cast<std::int64_t>(target_.width) - cur_.rightMargin ||
            (i >= n && !drawing_)) {
          if (!NewLine(i, i)) {
            Stop();
            return;
          }
        }
        continue;
      }
    }
    plat::GbkChar ch = 0;
    const std::size_t len = plat::ReadGbkChar(text, i, &ch);
    if (len == 0) {  // a lone lead byte: the text ends before it
      n = i;
      continue;
    }
    const bool wide = len == 2;
    const std::int64_t a = wide ? cur_.size : halfAdvance_;
    const std::int64_t p = wide ? 2LL * cur_.pitch : cur_.pitch;
    const std::int64_t right = static_cast<std::int64_t>(target_.width) - cur_.rightMargin;
    if (penX_ + p + a > right) {
      if (!drawing_ && !measuring_) {  // draw what the line holds first
        NewLine(i, i);
        continue;
      }
      if (!cur_.wrap ||
          (drawing_ && lineTop_ + cur_.rowspace + lineHeight_ + cur_.size > target_.height) ||
          cur_.leftMargin + a > target_.width ||
          cur_.leftMargin + p + a > right) {  // not even on a new line: the layout would never end
        Stop();
        return;
      }
      if (!NewLine(i, i)) {
        Stop();
        return;
      }
      continue;
    }
    if (penX_ != lineStartX_) penX_ += p;
    if (!drawing_ && cur_.size > lineHeight_) {
      lineHeight_ = cur_.size;
      lineBottom_ = lineTop_ + lineHeight_;
    }
    if (drawing_ && (ch != ' ' || cur_.underline))
      DrawGlyph(ch, static_cast<int>(a), penX_, lineBottom_ - cur_.size);
    penX_ += a;
    widest_ = std::max(widest_, penX_ + cur_.rightMargin);
    i += len;
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Glyph blending

void CLmTextRenderer::DrawGlyph(plat::GbkChar ch, int advance, std::int64_t left,
                                std::int64_t top) {
  if (!target_.pixels || glyph_.empty()) return;
  EnsureFont();
  if (!fontNow_) return;
  const int rows = std::clamp(cur_.size, 0, kCanvasSide);
  const int cols = std::clamp(advance, 0, kCanvasSide);
  if (rows == 0 || cols == 0) return;
  const unsigned alpha = static_cast<unsigned>(std::clamp(cur_.alpha, 0, 255));
  // The columns that land on the target.
  const int c0 = static_cast<int>(std::clamp<std::int64_t>(-left, 0, cols));
  const int c1 = static_cast<int>(std::clamp<std::int64_t>(target_.width - left, c0, cols));
  if (keptFont_) {
    const KeptGlyph& k = KeepGlyph(ch, cols, rows);
    Coverage g{k.cov.data(), k.x1 - k.x0, k.r0, k.r1, std::max(k.x0, c0), std::min(k.x1, c1)};
    if (g.x1 <= g.x0) return;
    g.cov += g.x0 - k.x0;
    g.room = c1 - g.x0;
    BlendRows(g, left, top, alpha);
    return;
  }
  fontNow_->RenderChar(ch, cols, plat::CoverageView{glyph_.data(), kCanvasSide, rows, kCanvasSide});
  BlendRows(Coverage{glyph_.data() + c0, kCanvasSide, 0, rows, c0, c1, c1 - c0}, left, top, alpha);
  for (int r = 0; r < rows; ++r) ClearCells(glyph_.data() + static_cast<std::size_t>(r) * kCanvasSide, cols);
}

// The coverage of a character in a cell of `cols` x `rows`, rendered by the font the first time
// and kept in the box that holds its ink.
const CLmTextRenderer::KeptGlyph& CLmTextRenderer::KeepGlyph(plat::GbkChar ch, int cols, int rows) {
  const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(cols)} << 32 | ch;
  auto it = keptFont_->glyphs.find(key);
  if (it != keptFont_->glyphs.end()) return it->second;
  if (keptBytes_ > kKeptGlyphBytes) {
    for (auto& k : kept_) k->glyphs.clear();
    keptBytes_ = 0;
  }
  fontNow_->RenderChar(ch, cols, plat::CoverageView{glyph_.data(), kCanvasSide, rows, kCanvasSide});
  KeptGlyph g;
  g.r0 = rows;
  g.x0 = cols;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* cell = glyph_.data() + static_cast<std::size_t>(r) * kCanvasSide;
    for (int c = 0; c < cols; ++c)
      if (cell[c] != 0) {
        g.r0 = std::min(g.r0, r);
        g.r1 = r + 1;
        g.x0 = std::min(g.x0, c);
        g.x1 = std::max(g.x1, c + 1);
      }
  }
  if (g.r1 == 0) g.r0 = g.x0 = 0;  // no ink
  const int w = g.x1 - g.x0;
  // Three bytes past the last row: the blend reads coverage four bytes at a time.
  g.cov.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(g.r1 - g.r0) + 3);
  for (int r = g.r0; r < g.r1; ++r)
    std::memcpy(g.cov.data() + static_cast<std::size_t>(r - g.r0) * static_cast<std::size_t>(w),
                glyph_.data() + static_cast<std::size_t>(r) * kCanvasSide + g.x0, static_cast<std::size_t>(w));
  for (int r = 0; r < rows; ++r) ClearCells(glyph_.data() + static_cast<std::size_t>(r) * kCanvasSide, cols);
  keptBytes_ += g.cov.size() + sizeof g;
  return keptFont_->glyphs.emplace(key, std::move(g)).first->second;
}

// One row of coverage onto the target: over opaque pixels the colour is mixed in by the
// coverage, transparent pixels take the colour itself, and the alpha becomes the larger of the
// two. Without branches on the coverage: a glyph's edges would mispredict every other pixel.
// The coverage's columns x0 to x1 (those that land on the target) of its rows onto the target.
void CLmTextRenderer::BlendRows(const Coverage& g, std::int64_t left, std::int64_t top, unsigned alpha) {
  const unsigned cb = blue_, cg = green_, cr = red_;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i colour16 = _mm_setr_epi16(static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0,
                                          static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0);
  const __m128i colour = _mm_set1_epi32(static_cast<int>(cb | cg << 8 | cr << 16));
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
#endif
  const int n = g.x1 - g.x0;
  for (int r = g.r0; r < g.r1 && n > 0; ++r) {
    const std::int64_t ty = top + r;
    if (ty < 0 || ty >= target_.height) continue;
    const std::uint8_t* cell = g.cov + static_cast<std::ptrdiff_t>(r - g.r0) * g.pitch;
    std::uint8_t* px = target_.pixels + ty * target_.pitch + (left + g.x0) * 4;
    int col = 0;
#if defined(__SSE2__)
    // Four coverage bytes at the renderer's alpha, as the per-pixel path scales them.
    auto scaled = [alpha](std::uint32_t four) {
      if (alpha == 255) return four;
      std::uint32_t out = 0;
      for (int k = 0; k < 32; k += 8) out |= (alpha * ((four >> k) & 0xFF) / 256) << k;
      return out;
    };
    auto blend4 = [&](std::uint32_t four, std::uint8_t* at) {
      __m128i l = _mm_cvtsi32_si128(static_cast<int>(four));
      l = _mm_unpacklo_epi8(l, l);
      l = _mm_unpacklo_epi16(l, l);  // each coverage byte four times
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i lLo = _mm_unpacklo_epi8(l, zero), lHi = _mm_unpackhi_epi8(l, zero);
      const __m128i pLo = _mm_unpacklo_epi8(p, zero), pHi = _mm_unpackhi_epi8(p, zero);
      const __m128i mixLo = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(colour16, lLo), _mm_mullo_epi16(pLo, _mm_sub_epi16(k255, lLo))), 8);
      const __m128i mixHi = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(colour16, lHi), _mm_mullo_epi16(pHi, _mm_sub_epi16(k255, lHi))), 8);
      const __m128i mixed = _mm_packus_epi16(mixLo, mixHi);
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(p, alphaBytes), zero);
      const __m128i rgb = _mm_or_si128(_mm_and_si128(clear, colour), _mm_andnot_si128(clear, mixed));
      __m128i out = _mm_or_si128(_mm_andnot_si128(alphaBytes, rgb), _mm_and_si128(alphaBytes, _mm_max_epu8(l, p)));
      const __m128i none = _mm_cmpeq_epi32(l, zero);
      out = _mm_or_si128(_mm_and_si128(none, p), _mm_andnot_si128(none, out));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
    };
    for (; col + 4 <= n; col += 4, px += 16) {
      std::uint32_t four;
      std::memcpy(&four, cell + col, 4);
      if ((four = scaled(four)) != 0) blend4(four, px);
    }
    if (col < n) {
      // The last one to three pixels: the coverage past them counts as none, so the four
      // pixels are blended in place while they lie in the cell and on the target.
      const int k = n - col;
      std::uint32_t four;
      std::memcpy(&four, cell + col, 4);
      four &= 0xFFFFFFFFu >> (32 - 8 * k);
      if ((four = scaled(four)) != 0) {
        if (col + 4 <= g.room) {
          blend4(four, px);
        } else {
          std::uint8_t tail[16] = {};
          std::memcpy(tail, px, static_cast<std::size_t>(k) * 4);
          blend4(four, tail);
          std::memcpy(px, tail, static_cast<std::size_t>(k) * 4);
        }
      }
      col = n;
    }
#endif
    for (; col < n; ++col, px += 4) {
      unsigned l = cell[col];
      if (alpha != 255) l = alpha * l / 256;
      const unsigned inv = 255 - l;
      const unsigned a = px[3];
      const unsigned b = a ? (cb * l + px[0] * inv) / 256 : cb;
      const unsigned g = a ? (cg * l + px[1] * inv) / 256 : cg;
      const unsigned rd = a ? (cr * l + px[2] * inv) / 256 : cr;
      px[0] = static_cast<std::uint8_t>(l ? b : px[0]);
      px[1] = static_cast<std::uint8_t>(l ? g : px[1]);
      px[2] = static_cast<std::uint8_t>(l ? rd : px[2]);
      px[3] = static_cast<std::uint8_t>(std::max(l, a));
    }
  }
}

// Zeroes the first `cols` bytes of a canvas row, eight at a time (the canvas has room past the
// last row for that).
void CLmTextRenderer::ClearCells(std::uint8_t* cell, int cols) {
  const std::uint64_t none = 0;
  for (int c = 0; c < cols; c += 8) std::memcpy(cell + c, &none, 8);
}

// ---------------------------------------------------------------------------------------------
// 5. Caption fitting and shortening

namespace {

// Shortens a caption by one step: a text longer than 4 bytes ends in ".." instead of its last
// three or four bytes; one of 3 or 4 bytes keeps its first character; a shorter one empties.
void Shorten(std::string& text) {
  const std::size_t n = text.size();
  if (n <= 2) {
    text.clear();
    return;
  }
  if (n <= 4) {
    text.resize(plat::IsGbkLead(static_cast<unsigned char>(text[0])) ? 2 : 1);
    return;
  }
  int high = 0;
  for (std::size_t k = n - 4; k < n; ++k) high += static_cast<unsigned char>(text[k]) >= 0x80;
  std::size_t cut = (5 - high) % 2 == 0 ? n - 3 : n - 4;
  // The byte count above keys on high bytes only; a trail byte below 0x80 (valid in GBK) could
  // still put the cut inside a character, so it moves to the character's start.
  std::size_t at = 0;
  while (at < cut) {
    std::size_t step = plat::IsGbkLead(static_cast<unsigned char>(text[at])) && at + 1 < n ? 2 : 1;
    if (at + step > cut) break;
    at += step;
  }
  text.resize(at);
  text += "..";
}

int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

TextPosition CLmTextRenderer::FitText(int boxWidth, int boxHeight, std::string& text,
                                      FontState& state, int hMargin, int vMargin, int forcedSize) {
  // Only whole characters count: the text ends at a zero byte or a lone trailing lead byte.
  {
    std::size_t len = 0;
    for (std::size_t step; (step = plat::ReadGbkChar(text, len, nullptr)) != 0;) len += step;
    text.resize(len);
  }
  // Signed 64-bit throughout: margins wider than the box give no room rather than wrapping
  // round to huge sizes and spacings.
  const std::int64_t W = boxWidth, H = boxHeight, mx = hMargin, my = vMargin, e = forcedSize;
  bool shortened = false;
  for (;;) {
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    if (n == 0) return lastFit_;
    std::int64_t hx = mx, hy = my;
    std::int64_t r = mx ? (2 * W - 4 * hx) / n : 2 * W / (n + 2);
    const std::int64_t t = my ? H - 2 * hy : H * 2 / 3;
    r = std::max<std::int64_t>(0, std::min(r, t));
    if (!mx) hx = r / 2;
    if (!my) hy = r / 4;
    std::int64_t size = std::max<std::int64_t>(0, e ? e : r) & ~std::int64_t{1};
    state.size = state.advanceSize = ToInt(size);
    const std::int64_t least = std::max<std::int64_t>(12, std::min(W, H) / 5);

    if (e) {
      while (W - 2 * hx - size * static_cast<std::int64_t>(text.size()) / 2 < 0) {
        if (text.size() <= 2) {
          text.clear();
          return lastFit_;
        }
        Shorten(text);
        shortened = true;
      }
    }
    const std::int64_t len = static_cast<std::int64_t>(text.size());

    std::int64_t singles = 0, doubles = 0;
    bool firstWide = false;
    for (std::size_t k = 0, step; (step = plat::ReadGbkChar(text, k, nullptr)) != 0; k += step) {
      if (k == 0) firstWide = step == 2;
      (step == 2 ? doubles : singles) += 1;
    }
    const bool anySingle = singles > 0;
    const std::int64_t allDoubles = doubles;
    (firstWide ? doubles : singles) -= 1;
    std::int64_t g = singles + 2 * doubles;
    std::int64_t w = size * len / 2;
    std::int64_t side = std::max<std::int64_t>(0, std::max(hx, (W - w) / (g + 2)));
    std::int64_t pitch = 0;
    if ((len > 2 || (len == 2 && anySingle)) && g > 0)
      pitch = std::max<std::int64_t>(0, (W - 2 * side - w) / g);
    std::int64_t rowspace = 0;
    std::int64_t x = (W - g * pitch - w) / 2;
    std::int64_t y = (H - size) / 2;

    if (len % 4 == 0 && !anySingle && !shortened && !e) {
      std::int64_t c = mx ? (4 * W - 8 * hx) / len : 2 * W / (len / 2 + 2);
      const std::int64_t limit = my ? (H - 2 * hy) / 2 : H / 3;
      c = std::max<std::int64_t>(0, std::min(c, limit));
      if (!mx) hx = c / 2;
      if (c >= size) {
        size = c & ~std::int64_t{1};
        const std::int64_t g2 = 2 * (allDoubles - 1) - 2;
        const std::int64_t w2 = size * len / 4;
        side = std::max<std::int64_t>(0, std::max(hx, (W - w2) / (g2 / 2 + 2)));
        y = std::max(my, (H - 2 * size) / 3);
        pitch =
            len > 4 && g2 / 2 > 0 ? std::max<std::int64_t>(0, (W - 2 * side - w2) / (g2 / 2)) : 0;
        rowspace = H - 2 * size - 2 * y;
        x = (W - (g2 / 2) * pitch - w2) / 2;
        state.size = state.advanceSize = ToInt(size);
      }
    }
    state.pitch = ToInt(pitch);
    state.rowspace = ToInt(rowspace);
    state.leftMargin = ToInt(x);
    lastFit_ = TextPosition{ToInt(x), ToInt(y)};

    if (size < least && len > 4 && !e) {
      Shorten(text);
      shortened = true;
      continue;
    }
    return lastFit_;
  }
}
