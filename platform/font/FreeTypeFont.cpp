// The font providers: faces found by fontconfig, glyphs rasterised by FreeType one character at
// a time into a coverage cell. Bold and italic are synthesised when the face has no such style
// (the CJK faces we install have one weight only).
//
// The system provider opens each face file once and keeps it in FreeType's cache manager, with
// the sizes set on it and the rendered glyphs: plain glyphs in the cache's small-bitmap store,
// synthesised ones (the cache cannot embolden or shear) and very large ones in a store of our
// own per face, size and style. Once a character has been drawn, drawing it again reads no file.
// The uncached provider opens the file for every font and keeps nothing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_CACHE_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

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

class UncachedFontProvider final : public FontProvider {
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


// ---- The cached provider ----------------------------------------------------------------------

// Faces, sizes and plain glyphs the cache manager keeps. Our CJK faces are a handful; a face
// pushed out would be opened again from its file.
constexpr FT_UInt kMaxFaces = 16;
constexpr FT_UInt kMaxSizes = 64;
constexpr FT_ULong kMaxCacheBytes = 8u << 20;
// Above this size glyphs may not fit the small-bitmap store (its sizes and advances are bytes).
constexpr int kLargestSmallBitmap = 96;
// A store of our own starts again when it holds this many characters.
constexpr std::size_t kMaxOwnGlyphs = 8192;

// What the cache manager asks for a face by: the file and the face inside it.
struct FaceFile {
  std::string file;
  int index = 0;
};

// A pixel coverage as either store keeps it.
struct GlyphView {
  const unsigned char* buffer = nullptr;
  int width = 0, rows = 0, pitch = 0;
  int left = 0, top = 0;
  int advance = 0;
  int mode = FT_PIXEL_MODE_GRAY;
  int grays = 255;  // the largest coverage value
};

// One face at one size in one style.
struct Strike {
  FaceFile* faceFile = nullptr;
  bool usable = false;  // the face could be opened and sized
  int size = 0;         // the size asked for
  int height = 0;       // the pixel height the face is set to
  bool embolden = false, italic = false;
  bool own = false;  // glyphs in our own store
  FT_Int32 loadFlags = FT_LOAD_DEFAULT;
  int baseline = 0;
  FT_Matrix shear{0x10000, 0, 0, 0x10000};
  FT_Vector shift{0, 0};
  struct Glyph {
    FT_UInt index = 0;
    bool measured = false;
    int advance = 0;
    // Our own store.
    std::vector<unsigned char> pixels;
    int width = 0, rows = 0, left = 0, top = 0;
  };
  std::unordered_map<GbkChar, Glyph> glyphs;
};

class FontCache {
 public:
  static std::shared_ptr<FontCache> Instance() {
    static std::shared_ptr<FontCache> cache = std::make_shared<FontCache>();
    return cache;
  }

  FontCache() {
    if (FT_Init_FreeType(&lib_) != 0) {
      lib_ = nullptr;
      return;
    }
    if (FTC_Manager_New(lib_, kMaxFaces, kMaxSizes, kMaxCacheBytes, &RequestFace, nullptr,
                        &manager_) != 0 ||
        FTC_SBitCache_New(manager_, &sbits_) != 0) {
      Trace("font: the glyph cache could not be made");
      if (manager_) FTC_Manager_Done(manager_);
      manager_ = nullptr;
    }
  }
  ~FontCache() {
    if (manager_) FTC_Manager_Done(manager_);
    if (lib_) FT_Done_FreeType(lib_);
  }

  std::mutex lock;

  // The strike for a font; null when no font file is found. Called with the lock held.
  Strike* Find(const FontSpec& fontSpec, std::string* family) {
    if (!manager_) return nullptr;
    // Text is drawn in the same font many times in a row.
    if (last_ && fontSpec.size == lastSpec_.size && fontSpec.weight == lastSpec_.weight &&
        fontSpec.italic == lastSpec_.italic && fontSpec.face == lastSpec_.face) {
      *family = lastFamily_;
      return last_;
    }
    Strike* found = FindSlow(fontSpec, family);
    if (found) {
      last_ = found;
      lastSpec_ = fontSpec;
      lastFamily_ = *family;
    }
    return found;
  }

  Strike* FindSlow(const FontSpec& fontSpec, std::string* family) {
    auto resolvedKey = std::make_tuple(fontSpec.face, fontSpec.weight, fontSpec.italic);
    auto r = resolved_.find(resolvedKey);
    if (r == resolved_.end()) {
      FaceMatch match = ResolveFace(fontSpec.face, fontSpec.weight, fontSpec.italic);
      Resolved entry;
      if (match.found) {
        auto& file = files_[std::make_pair(match.file, match.index)];
        if (!file) file = std::make_unique<FaceFile>(FaceFile{match.file, match.index});
        entry.faceFile = file.get();
        entry.family = match.family;
        entry.weight = match.weight;
        entry.slanted = match.slanted;
      }
      r = resolved_.emplace(resolvedKey, std::move(entry)).first;
    }
    const Resolved& face = r->second;
    if (!face.faceFile) return nullptr;
    *family = face.family;
    const int size = std::clamp(fontSpec.size, 0, 2000);
    const bool embolden = fontSpec.weight >= 600 && face.weight < 600;
    const bool italic = fontSpec.italic && !face.slanted;
    auto& strike = strikes_[std::make_tuple(face.faceFile, size, embolden, italic)];
    if (!strike) strike = MakeStrike(face.faceFile, size, embolden, italic);
    return strike->usable ? strike.get() : nullptr;
  }

  // The glyph record of a character, measured; null when the face has none. Lock held.
  Strike::Glyph* Measure(Strike& s, GbkChar ch) {
    auto it = s.glyphs.find(ch);
    if (it == s.glyphs.end()) {
      if (s.glyphs.size() >= kMaxOwnGlyphs) s.glyphs.clear();
      FT_Face face = nullptr;
      if (FTC_Manager_LookupFace(manager_, s.faceFile, &face) != 0) return nullptr;
      Strike::Glyph g;
      g.index = FT_Get_Char_Index(face, CodePointOf(ch));
      it = s.glyphs.emplace(ch, std::move(g)).first;
    }
    Strike::Glyph& g = it->second;
    if (g.index == 0) return nullptr;
    if (!g.measured) {
      GlyphView view;
      if (!s.own ? LookupSmall(s, g, &view) : RenderOwn(s, g)) g.measured = true;
      if (!g.measured) return nullptr;
    }
    return &g;
  }

  // The coverage of a measured glyph. Lock held.
  bool View(Strike& s, Strike::Glyph& g, GlyphView* view) {
    if (!s.own) return LookupSmall(s, g, view);
    view->buffer = g.pixels.empty() ? nullptr : g.pixels.data();
    view->width = g.width;
    view->rows = g.rows;
    view->pitch = g.width;
    view->left = g.left;
    view->top = g.top;
    view->advance = g.advance;
    view->mode = FT_PIXEL_MODE_GRAY;
    view->grays = 255;
    return true;
  }

 private:
  struct Resolved {
    FaceFile* faceFile = nullptr;
    std::string family;
    int weight = 400;
    bool slanted = false;
  };

  static FT_Error RequestFace(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
    const auto* f = static_cast<const FaceFile*>(id);
    const FT_Error e = FT_New_Face(lib, f->file.c_str(), f->index, face);
    if (e != 0) Trace("font: cannot open " + f->file);
    return e;
  }

  FTC_ScalerRec ScalerOf(const Strike& s) const {
    FTC_ScalerRec sc{};
    sc.face_id = s.faceFile;
    sc.width = static_cast<FT_UInt>(s.height);
    sc.height = static_cast<FT_UInt>(s.height);
    sc.pixel = 1;
    return sc;
  }

  // The face at the strike's size, ready to load glyphs from.
  FT_Face SizedFace(const Strike& s) {
    FTC_ScalerRec sc = ScalerOf(s);
    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(manager_, &sc, &size) != 0 || !size) return nullptr;
    return size->face;
  }

  std::unique_ptr<Strike> MakeStrike(FaceFile* file, int size, bool embolden, bool italic) {
    auto s = std::make_unique<Strike>();
    s->faceFile = file;
    s->size = s->height = size;
    s->embolden = embolden;
    s->italic = italic;
    s->own = embolden || italic || size > kLargestSmallBitmap;
    // Embedded bitmaps ignore transforms, so a sheared face uses its outlines.
    s->loadFlags = FT_LOAD_DEFAULT | (italic ? FT_LOAD_NO_BITMAP : 0);
    FT_Face face = nullptr;
    if (FTC_Manager_LookupFace(manager_, file, &face) != 0 || !face) return s;
    s->usable = true;
    if (size <= 0) return s;
    FT_Face sized = SizedFace(*s);
    if (!sized && FT_HAS_FIXED_SIZES(face)) {
      // A bitmap-only face: the strike nearest the size.
      int best = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - size) <
            std::abs(face->available_sizes[best].height - size))
          best = i;
      s->height = face->available_sizes[best].height;
      sized = SizedFace(*s);
    }
    if (!sized) {
      s->usable = false;
      return s;
    }
    s->baseline = FindBaseline(sized, *s);
    if (italic) {
      // Shear about the middle of the cell so the glyph stays centred on it.
      s->shear = FT_Matrix{0x10000, static_cast<FT_Fixed>(kItalicShear * 0x10000), 0, 0x10000};
      s->shift = FT_Vector{static_cast<FT_Pos>(-kItalicShear * (s->baseline - size / 2.0) * 64), 0};
    }
    return s;
  }

  // As the uncached font finds it: ideographs centred in the cell, or the face's ascent.
  static int FindBaseline(FT_Face face, const Strike& s) {
    FT_UInt index = FT_Get_Char_Index(face, 0x56FD);  // 国
    if (index != 0 && FT_Load_Glyph(face, index, s.loadFlags) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = face->glyph->bitmap;
      if (b.rows > 0) return face->glyph->bitmap_top + (s.size - static_cast<int>(b.rows)) / 2;
    }
    const double ascent = static_cast<double>(face->size->metrics.ascender);
    const double descent = -static_cast<double>(face->size->metrics.descender);
    if (ascent + descent <= 0) return s.size * 7 / 8;
    return static_cast<int>(std::lround(s.size * ascent / (ascent + descent)));
  }

  bool LookupSmall(Strike& s, Strike::Glyph& g, GlyphView* view) {
    FTC_ScalerRec sc = ScalerOf(s);
    FTC_SBit sbit = nullptr;
    if (FTC_SBitCache_LookupScaler(sbits_, &sc, static_cast<FT_ULong>(s.loadFlags | FT_LOAD_RENDER),
                                   g.index, &sbit, nullptr) != 0 ||
        !sbit)
      return false;
    view->buffer = sbit->buffer;
    view->width = sbit->width;
    view->rows = sbit->height;
    view->pitch = sbit->pitch;
    view->left = sbit->left;
    view->top = sbit->top;
    view->advance = sbit->xadvance;
    view->mode = sbit->format;
    view->grays = sbit->max_grays;
    g.advance = sbit->xadvance;
    return true;
  }

  // Loads, styles and renders a glyph into our own store.
  bool RenderOwn(Strike& s, Strike::Glyph& g) {
    FT_Face face = SizedFace(s);
    if (!face) return false;
    if (s.italic) FT_Set_Transform(face, &s.shear, &s.shift);
    const FT_Error e = FT_Load_Glyph(face, g.index, s.loadFlags);
    // The face is shared with the plain strikes.
    if (s.italic) FT_Set_Transform(face, nullptr, nullptr);
    if (e != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (s.embolden) FT_GlyphSlot_Embolden(slot);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& b = slot->bitmap;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.pixels.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
    if (!b.buffer) return true;
    const int stride = std::abs(b.pitch);
    for (int r = 0; r < g.rows; ++r) {
      const unsigned char* src =
          b.buffer + static_cast<std::ptrdiff_t>(b.pitch >= 0 ? r : g.rows - 1 - r) * stride;
      unsigned char* dst = g.pixels.data() + static_cast<std::ptrdiff_t>(r) * g.width;
      for (int c = 0; c < g.width; ++c) {
        unsigned v = 0;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
        else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
          v = b.num_grays > 1 ? src[c] * 255u / (b.num_grays - 1u) : src[c];
        dst[c] = static_cast<unsigned char>(v);
      }
    }
    return true;
  }

  FT_Library lib_ = nullptr;
  FTC_Manager manager_ = nullptr;
  FTC_SBitCache sbits_ = nullptr;
  std::map<std::tuple<std::string, int, bool>, Resolved> resolved_;
  std::map<std::pair<std::string, int>, std::unique_ptr<FaceFile>> files_;
  std::map<std::tuple<FaceFile*, int, bool, bool>, std::unique_ptr<Strike>> strikes_;
  Strike* last_ = nullptr;  // the strike of the font asked for last
  FontSpec lastSpec_;
  std::string lastFamily_;
};

// Eight coverage bytes (0 or 255) for each byte of a one-bit bitmap, the leftmost pixel first.
constexpr auto kMonoBytes = [] {
  std::array<std::uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned k = 0; k < 8; ++k)
      if (b & (0x80u >> k)) t[b] |= std::uint64_t{0xFF} << (8 * k);
  return t;
}();

// The larger of each pair of bytes.
std::uint64_t MaxBytes(std::uint64_t a, std::uint64_t b) {
#if defined(__SSE2__)
  const __m128i m = _mm_max_epu8(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi64_si128(static_cast<long long>(b)));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(m));
#else
  std::uint64_t out = 0;
  for (int k = 0; k < 64; k += 8) out |= std::max((a >> k) & 0xFF, (b >> k) & 0xFF) << k;
  return out;
#endif
}

// Copies a coverage into the cell at (left, top), clipped to w x h, keeping the larger value.
bool CopyCoverage(const GlyphView& g, int left, int top, int w, int h, CoverageView cell) {
  if (!g.buffer || g.rows <= 0 || g.width <= 0) return false;
  const int stride = std::abs(g.pitch);
  const int c0 = std::max(0, -left), c1 = std::min(g.width, w - left);
  const int r0 = std::max(0, -top), r1 = std::min(g.rows, h - top);
  unsigned any = 0;
  const bool scaled = g.mode == FT_PIXEL_MODE_GRAY && g.grays > 0 && g.grays != 255;
  for (int r = r0; r < r1; ++r) {
    const unsigned char* src =
        g.buffer + static_cast<std::ptrdiff_t>(g.pitch >= 0 ? r : g.rows - 1 - r) * stride;
    std::uint8_t* dst = cell.pixels + static_cast<std::ptrdiff_t>(top + r) * cell.pitch + left;
    if (g.mode == FT_PIXEL_MODE_MONO) {
      int c = c0;
      if (c == 0) {
        // Whole source bytes: eight pixels at a time from the table.
        for (; c + 8 <= c1; c += 8) {
          const std::uint64_t v = kMonoBytes[src[c >> 3]];
          std::uint64_t d;
          std::memcpy(&d, dst + c, 8);
          d = MaxBytes(d, v);
          std::memcpy(dst + c, &d, 8);
          any |= static_cast<unsigned>(v != 0);
        }
        // The last part byte the same way while the row has room for eight (the bytes past the
        // clip take their own value again).
        if (c < c1 && left + c + 8 <= cell.width) {
          const std::uint64_t v = kMonoBytes[src[c >> 3]] & (~std::uint64_t{0} >> (64 - 8 * (c1 - c)));
          std::uint64_t d;
          std::memcpy(&d, dst + c, 8);
          d = MaxBytes(d, v);
          std::memcpy(dst + c, &d, 8);
          any |= static_cast<unsigned>(v != 0);
          c = c1;
        }
      }
      for (; c < c1; ++c) {
        const unsigned v = ((src[c >> 3] >> (7 - (c & 7))) & 1u) * 255u;
        dst[c] = static_cast<std::uint8_t>(std::max<unsigned>(v, dst[c]));
        any |= v;
      }
    } else if (g.mode == FT_PIXEL_MODE_GRAY) {
      int c = c0;
      if (!scaled) {
        for (; c + 8 <= c1; c += 8) {
          std::uint64_t v, d;
          std::memcpy(&v, src + c, 8);
          std::memcpy(&d, dst + c, 8);
          std::memcpy(dst + c, &(d = MaxBytes(d, v)), 8);
          any |= static_cast<unsigned>(v != 0);
        }
      }
      for (; c < c1; ++c) {
        const unsigned v = scaled ? src[c] * 255u / static_cast<unsigned>(g.grays) : src[c];
        dst[c] = static_cast<std::uint8_t>(std::max<unsigned>(v, dst[c]));
        any |= v;
      }
    }
  }
  return any != 0;
}

class CachedFont final : public Font {
 public:
  CachedFont(const FontSpec& fontSpec, std::string family, std::shared_ptr<FontCache> cache,
             Strike* strike)
      : spec_(fontSpec), family_(std::move(family)), cache_(std::move(cache)), strike_(strike) {}

  const FontSpec& Settings() const override { return spec_; }
  std::string Family() const override { return family_; }

  int Advance(GbkChar ch) override {
    if (strike_->size <= 0) return 0;
    std::lock_guard<std::mutex> guard(cache_->lock);
    const Strike::Glyph* g = cache_->Measure(*strike_, ch);
    return g ? g->advance : 0;
  }

  bool RenderChar(GbkChar ch, int cellWidth, CoverageView cell) override {
    const int size = strike_->size;
    const int w = std::min(cellWidth, cell.width);
    const int h = std::min(size, cell.height);
    if (w <= 0 || h <= 0 || !cell.pixels) return false;
    bool drew = false;
    {
      std::lock_guard<std::mutex> guard(cache_->lock);
      GlyphView view;
      if (Strike::Glyph* g = cache_->Measure(*strike_, ch); g && cache_->View(*strike_, *g, &view)) {
        const int left = (cellWidth - view.advance) / 2 + view.left;
        const int top = strike_->baseline - view.top;
        drew = CopyCoverage(view, left, top, w, h, cell);
      }
    }
    if (spec_.underline) {
      const int baseline = strike_->baseline;
      const int thick = std::max(1, size / 14);
      for (int r = std::min(baseline + 1, h - thick); r < h && r < baseline + 1 + thick; ++r) {
        if (r < 0) continue;
        std::fill_n(cell.pixels + static_cast<std::ptrdiff_t>(r) * cell.pitch, w, 255);
      }
      drew = true;
    }
    return drew;
  }

 private:
  FontSpec spec_;
  std::string family_;
  std::shared_ptr<FontCache> cache_;
  Strike* strike_;  // the cache keeps it
};

class SystemFontProvider final : public FontProvider {
 public:
  std::unique_ptr<Font> Open(const FontSpec& fontSpec) override {
    std::shared_ptr<FontCache> cache = FontCache::Instance();
    std::string family;
    Strike* strike = nullptr;
    {
      std::lock_guard<std::mutex> guard(cache->lock);
      strike = cache->Find(fontSpec, &family);
    }
    if (!strike) return nullptr;
    return std::make_unique<CachedFont>(fontSpec, std::move(family), std::move(cache), strike);
  }
};

}  // namespace

FontProvider& SystemFonts() {
  static SystemFontProvider provider;
  return provider;
}

FontProvider& UncachedFonts() {
  static UncachedFontProvider provider;
  return provider;
}

}  // namespace plat
