// The system font provider: faces found by fontconfig, glyphs rasterised by FreeType one
// character at a time into a coverage cell. Bold and italic are synthesised when the face has no
// such style (the CJK faces we install have one weight only).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/font/Font.h"

namespace plat {
namespace {

// Horizontal shear of synthesised italics (about 12 degrees).
constexpr double kItalicShear = 0.21;

// FT_Library is shared; creating and destroying faces must be serialised on it. Fonts hold a
// reference, so one destroyed late at exit still finds its library.
struct Library {
  static std::shared_ptr<Library> Instance() {
    static std::shared_ptr<Library> lib = std::make_shared<Library>();
    return lib;
  }
  Library() {
    if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
  }
  ~Library() {
    if (handle) FT_Done_FreeType(handle);
  }
  FT_Library handle = nullptr;
  std::mutex lock;
};

// The Unicode code point of one GBK character (U+FFFD when it is not valid GBK).
std::uint32_t CodePointOf(GbkChar ch) {
  if (ch < 0x80) return ch;
  std::string bytes;
  if (ch > 0xFF) bytes.push_back(static_cast<char>(ch >> 8));
  bytes.push_back(static_cast<char>(ch & 0xFF));
  std::string u = GbkToUtf8(bytes);
  const auto* b = reinterpret_cast<const unsigned char*>(u.data());
  if (u.size() == 2 && (b[0] & 0xE0) == 0xC0) return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  if (u.size() == 3 && (b[0] & 0xF0) == 0xE0)
    return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  if (u.size() == 4 && (b[0] & 0xF8) == 0xF0)
    return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
  return 0xFFFD;
}

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(const FontSpec& fontSpec, const FaceMatch& match, std::shared_ptr<Library> lib,
               FT_Face face)
      : spec_(fontSpec), family_(match.family), lib_(std::move(lib)), face_(face) {
    size_ = std::clamp(fontSpec.size, 0, 2000);
    embolden_ = fontSpec.weight >= 600 && match.weight < 600;
    italic_ = fontSpec.italic && !match.slanted;
    // Embedded bitmaps ignore transforms, so a sheared face uses its outlines.
    loadFlags_ = FT_LOAD_DEFAULT | (italic_ ? FT_LOAD_NO_BITMAP : 0);
    if (size_ > 0 && FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size_)) != 0 &&
        FT_HAS_FIXED_SIZES(face_)) {
      // A bitmap-only face: the strike nearest the size.
      int best = 0;
      for (int i = 1; i < face_->num_fixed_sizes; ++i)
        if (std::abs(face_->available_sizes[i].height - size_) <
            std::abs(face_->available_sizes[best].height - size_))
          best = i;
      FT_Select_Size(face_, best);
    }
    baseline_ = FindBaseline();
    if (italic_) {
      // Shear about the middle of the cell so the glyph stays centred on it.
      FT_Matrix m{0x10000, static_cast<FT_Fixed>(kItalicShear * 0x10000), 0, 0x10000};
      FT_Vector shift{static_cast<FT_Pos>(-kItalicShear * (baseline_ - size_ / 2.0) * 64), 0};
      FT_Set_Transform(face_, &m, &shift);
    }
  }

  ~FreeTypeFont() override {
    std::lock_guard<std::mutex> guard(lib_->lock);
    FT_Done_Face(face_);
  }

  const FontSpec& Settings() const override { return spec_; }
  std::string Family() const override { return family_; }

  int Advance(GbkChar ch) override {
    if (size_ <= 0 || !Load(ch)) return 0;
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }

  bool RenderChar(GbkChar ch, int cellWidth, CoverageView cell) override {
    const int w = std::min(cellWidth, cell.width);
    const int h = std::min(size_, cell.height);
    if (w <= 0 || h <= 0 || !cell.pixels) return false;
    bool drew = false;
    if (Load(ch)) {
      FT_GlyphSlot slot = face_->glyph;
      if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
      const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
      const int left = (cellWidth - advance) / 2 + slot->bitmap_left;
      const int top = baseline_ - slot->bitmap_top;
      drew = Copy(slot->bitmap, left, top, w, h, cell);
    }
    if (spec_.underline) {
      const int thick = std::max(1, size_ / 14);
      for (int r = std::min(baseline_ + 1, h - thick); r < h && r < baseline_ + 1 + thick; ++r) {
        if (r < 0) continue;
        std::fill_n(cell.pixels + static_cast<std::ptrdiff_t>(r) * cell.pitch, w, 255);
      }
      drew = true;
    }
    return drew;
  }

 private:
  bool Load(GbkChar ch) {
    auto it = codes_.find(ch);
    if (it == codes_.end()) {
      FT_UInt index = FT_Get_Char_Index(face_, CodePointOf(ch));
      it = codes_.emplace(ch, index).first;
    }
    if (it->second == 0 || FT_Load_Glyph(face_, it->second, loadFlags_) != 0) return false;
    if (embolden_) FT_GlyphSlot_Embolden(face_->glyph);
    return true;
  }

  // The baseline row: ideographs are centred in the cell by the box of a full-width one, so
  // that a cell of `size` rows holds them whole; faces without them use their ascent.
  int FindBaseline() {
    if (size_ <= 0) return 0;
    FT_UInt index = FT_Get_Char_Index(face_, 0x56FD);  // 国
    if (index != 0 && FT_Load_Glyph(face_, index, loadFlags_) == 0 &&
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = face_->glyph->bitmap;
      if (b.rows > 0) return face_->glyph->bitmap_top + (size_ - static_cast<int>(b.rows)) / 2;
    }
    const double ascent = static_cast<double>(face_->size->metrics.ascender);
    const double descent = -static_cast<double>(face_->size->metrics.descender);
    if (ascent + descent <= 0) return size_ * 7 / 8;
    return static_cast<int>(std::lround(size_ * ascent / (ascent + descent)));
  }

  static bool Copy(const FT_Bitmap& bitmap, int left, int top, int w, int h, CoverageView cell) {
    const int rows = static_cast<int>(bitmap.rows);
    const int cols = static_cast<int>(bitmap.width);
    const int stride = std::abs(bitmap.pitch);
    if (!bitmap.buffer || rows == 0 || cols == 0) return false;
    bool any = false;
    for (int r = 0; r < rows; ++r) {
      const int y = top + r;
      if (y < 0 || y >= h) continue;
      const unsigned char* src =
          bitmap.buffer +
          static_cast<std::ptrdiff_t>(bitmap.pitch >= 0 ? r : rows - 1 - r) * stride;
      std::uint8_t* dst = cell.pixels + static_cast<std::ptrdiff_t>(y) * cell.pitch;
      for (int c = 0; c < cols; ++c) {
        const int x = left + c;
        if (x < 0 || x >= w) continue;
        unsigned v = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
          v = bitmap.num_grays > 1 ? src[c] * 255u / (bitmap.num_grays - 1u) : src[c];
        if (v > dst[x]) dst[x] = static_cast<std::uint8_t>(v);
        any = any || v != 0;
      }
    }
    return any;
  }

  FontSpec spec_;
  std::string family_;
  std::shared_ptr<Library> lib_;
  FT_Face face_;
  int size_ = 0;
  int baseline_ = 0;
  bool embolden_ = false;
  bool italic_ = false;
  FT_Int32 loadFlags_ = FT_LOAD_DEFAULT;
  std::unordered_map<GbkChar, FT_UInt> codes_;
};

class SystemFontProvider final : public FontProvider {
 public:
  std::unique_ptr<Font> Open(const FontSpec& fontSpec) override {
    FaceMatch match = ResolveFace(fontSpec.face, fontSpec.weight, fontSpec.italic);
    if (!match.found) return nullptr;
    std::shared_ptr<Library> lib = Library::Instance();
    FT_Face face = nullptr;
    {
      std::lock_guard<std::mutex> guard(lib->lock);
      if (!lib->handle || FT_New_Face(lib->handle, match.file.c_str(), match.index, &face) != 0) {
        Trace("font: cannot open " + match.file);
        return nullptr;
      }
    }
    return std::make_unique<FreeTypeFont>(fontSpec, match, std::move(lib), face);
  }
};

}  // namespace

FontProvider& SystemFonts() {
  static SystemFontProvider provider;
  return provider;
}

}  // namespace plat
