/*
 * Turns the bytes of an image file into a DecodedImage whose frames hold palette indexes or 32-bit
 * pixels. DecodeImage passes WBMP, GIF and TIFF to decoders of their own. For the other supported
 * formats it checks the dimensions in the header, runs the SDL_image loader chosen by format, and
 * has FromSurface copy the resulting surface out. During that last path a DecodeBudget switches on
 * thread-local counting in the allocation functions installed into SDL, so the header check and
 * the heap count work together: one judges what the file declares, the other what decoding it
 * takes.
 */
#include "platform/image/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/image/ImageInternal.h"

namespace plat {
namespace {

using image::Be16;
using image::Be32;
using image::Le16;
using image::Le32;
using image::SizeFits;

// While a thread decodes, what the library holds of the heap is counted and bounded: a damaged
// file can ask for far more than any header we check says. Outside a decoding the functions are
// the C library's own.
constexpr std::size_t kMaxDecodeHeap = std::size_t(256) << 20;
// Per thread, so a decoding on one thread neither limits nor counts the allocations of another.
thread_local bool t_decoding = false;
thread_local std::size_t t_held = 0;

void Release(void* p) {
  // A block taken before the decoding began may be freed during it. It was never counted, so the
  // subtraction stops at zero instead of wrapping.
  if (t_decoding && p) t_held -= std::min(t_held, malloc_usable_size(p));
}
bool Fits(std::size_t n) { return !t_decoding || n <= kMaxDecodeHeap - t_held; }
void Take(void* p) {
  if (t_decoding && p) t_held += malloc_usable_size(p);
}

void* SDLCALL CountedMalloc(size_t n) {
  if (!Fits(n)) return nullptr;
  void* p = std::malloc(n);
  Take(p);
  return p;
}
void* SDLCALL CountedCalloc(size_t count, size_t n) {
  // Keeps count * n from wrapping to a small number that would pass the next test. A zero n is
  // left out to avoid dividing by it.
  if (n != 0 && count > SIZE_MAX / n) return nullptr;
  if (!Fits(count * n)) return nullptr;
  void* p = std::calloc(count, n);
  Take(p);
  return p;
}
void* SDLCALL CountedRealloc(void* old, size_t n) {
  // Read before the realloc, which may free the old block. Only growth is tested against the
  // limit, and a refusal leaves the old block alive and still counted.
  const std::size_t had = old ? malloc_usable_size(old) : 0;
  if (n > had && !Fits(n - had)) return nullptr;
  void* p = std::realloc(old, n);
  if (p && t_decoding) t_held = t_held - std::min(t_held, had) + malloc_usable_size(p);
  return p;
}
void SDLCALL CountedFree(void* p) {
  // Must come before the free, since the size can be read only from a live block.
  Release(p);
  std::free(p);
}

// Installed before main, while no thread uses the library yet.
[[maybe_unused]] const bool g_countedHeap = SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, CountedFree) == 0;

// Each scope starts the count afresh. Scopes must not nest on one thread: the inner one would
// reset the count and switch counting off for the outer.
struct DecodeBudget {
  DecodeBudget() {
    t_decoding = true;
    t_held = 0;
  }
  ~DecodeBudget() { t_decoding = false; }
};

// The PNG reader does not notice the end of its input and may then run on without end, so every
// chunk must lie inside the data, up to the end chunk.
bool PngChunksFit(const std::uint8_t* d, std::size_t size) {
  // The walk starts after the 8-byte signature. The caller has checked for at least 24 bytes, so
  // size - at cannot wrap.
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t len = Be32(d + at);
    // The 12 bytes are the length, type and checksum around the data. Subtracting on the right
    // avoids overflow for a huge len, and keeps at within size. A 13-byte first chunk moves at
    // from 8 to 33.
    if (len > size - at - 12) return false;
    const bool end = std::memcmp(d + at + 4, "IEND", 4) == 0;
    at += 12 + std::size_t(len);
    if (end) return true;
  }
  return false;
}

// Refuses a file whose header asks for a larger image than we take, before the library allocates.
bool HeaderFits(const std::uint8_t* d, std::size_t size, ImageFormat format) {
  std::uint64_t w = 0, h = 0;
  switch (format) {
    case ImageFormat::Png:
      // The size test comes first because both the signature comparison and the chunk walk rely on
      // it.
      if (size < 24 || std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0 || !PngChunksFit(d, size)) return false;
      w = Be32(d + 16);
      h = Be32(d + 20);
      break;
    case ImageFormat::Bmp: {
      if (size < 26) return false;
      std::uint32_t header = Le32(d + 14);
      // A 12-byte header is the old form with 16-bit dimensions; the others are read as signed
      // 32-bit.
      if (header == 12) {
        w = Le16(d + 18);
        h = Le16(d + 20);
      } else {
        std::int32_t sw = std::int32_t(Le32(d + 18)), sh = std::int32_t(Le32(d + 22));
        // A negative height marks rows stored top to bottom. Widening before the negation lets
        // -2147483648 become 2147483648 without overflow.
        w = sw < 0 ? std::uint64_t(-std::int64_t(sw)) : std::uint64_t(sw);
        h = sh < 0 ? std::uint64_t(-std::int64_t(sh)) : std::uint64_t(sh);
      }
      break;
    }
    case ImageFormat::Jpg: {
      std::size_t at = 2;
      if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
      bool found = false;
      while (at + 4 <= size && !found) {
        if (d[at] != 0xFF) return false;
        std::uint8_t m = d[at + 1];
        // Repeated FF bytes are padding before a marker, so only one byte is passed.
        if (m == 0xFF) { ++at; continue; }
        std::uint32_t len = Be16(d + at + 2);
        // The range C0 to CF holds the frame headers with the dimensions, except C4, C8 and CC,
        // which are other segments.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
          if (at + 9 > size) return false;
          h = Be16(d + at + 5);
          w = Be16(d + at + 7);
          found = true;
        }
        // The stored length counts its own two bytes but not the two of the marker.
        at += 2 + len;
      }
      if (!found) return false;
      break;
    }
    case ImageFormat::Tga:
      if (size < 18) return false;
      w = Le16(d + 12);
      h = Le16(d + 14);
      break;
    case ImageFormat::Pcx:
      if (size < 128) return false;
      // The corners are inclusive, so 0 to 319 is 320 wide. Taking the smaller value makes
      // reversed corners give 1 instead of wrapping.
      w = std::uint64_t(Le16(d + 8)) - std::min(Le16(d + 4), Le16(d + 8)) + 1;
      h = std::uint64_t(Le16(d + 10)) - std::min(Le16(d + 6), Le16(d + 10)) + 1;
      break;
    case ImageFormat::Ico: {
      if (size < 6) return false;
      std::uint32_t n = Le16(d + 4);
      // Every entry is checked, because the loader makes its own choice among them. The dimensions
      // come from the image data each entry points to.
      for (std::uint32_t i = 0; i < n; ++i) {
        std::size_t e = 6 + std::size_t(i) * 16;
        if (e + 16 > size) return false;
        std::size_t off = Le32(d + e + 12);
        if (off > size || size - off < 12) return false;
        // The stored height of a bitmap icon covers colour and mask together, so a 32 by 32 icon
        // is tested as 32 by 64.
        std::uint64_t ew = Le32(d + off + 4), eh = Le32(d + off + 8);
        if (std::memcmp(d + off, "\x89PNG", 4) == 0) {
          if (size - off < 24) return false;
          ew = Be32(d + off + 16);
          eh = Be32(d + off + 20);
        }
        if (!SizeFits(ew, eh)) return false;
      }
      return true;
    }
    default:
      return false;
  }
  return SizeFits(w, h);
}

// Each format goes to its own loader: the library's general entry sniffs the content and would
// hand the bytes to whatever decoder claims them.
using SurfaceLoader = SDL_Surface* (*)(SDL_RWops*);

SurfaceLoader LoaderOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::Bmp: return IMG_LoadBMP_RW;
    case ImageFormat::Jpg: return IMG_LoadJPG_RW;
    case ImageFormat::Png: return IMG_LoadPNG_RW;
    case ImageFormat::Ico: return IMG_LoadICO_RW;
    case ImageFormat::Tga: return IMG_LoadTGA_RW;
    case ImageFormat::Pcx: return IMG_LoadPCX_RW;
    default: return nullptr;
  }
}

// Test ok_ before touching the pixels. The lock must end before the surface is freed, hence the
// inner block in Frame32.
struct SurfaceLock {
  explicit SurfaceLock(SDL_Surface* s) : s_(s) { ok_ = SDL_LockSurface(s) == 0; }
  ~SurfaceLock() {
    if (ok_) SDL_UnlockSurface(s_);
  }
  SDL_Surface* s_;
  bool ok_ = false;
};

// 32-bit frame of a surface: B, G, R, A rows top to bottom.
bool Frame32(SDL_Surface* surface, bool keepAlpha, DecodedFrame* frame) {
  // ARGB8888 names a packed 32-bit value, which lies in memory as B, G, R, A on a little-endian
  // machine.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!conv) return false;
  bool ok = false;
  {
    SurfaceLock lock(conv);
    if (lock.ok_ && conv->pixels) {
      const std::size_t w = std::size_t(conv->w), h = std::size_t(conv->h);
      frame->pixels.resize(w * h * 4);
      for (std::size_t y = 0; y < h; ++y) {
        // Copied row by row because the surface's pitch may be larger than w * 4.
        std::memcpy(frame->pixels.data() + y * w * 4,
                    static_cast<const std::uint8_t*>(conv->pixels) + y * std::size_t(conv->pitch), w * 4);
      }
      if (!keepAlpha) {
        for (std::size_t i = 3; i < frame->pixels.size(); i += 4) frame->pixels[i] = 255;
      }
      ok = true;
    }
  }
  SDL_FreeSurface(conv);
  return ok;
}

// An indexed frame of a palette surface of 1, 4 or 8 bits; false for other layouts.
bool FrameIndexed(SDL_Surface* surface, DecodedFrame* frame, std::uint32_t* maxIndex) {
  const SDL_PixelFormat* f = surface->format;
  const int bits = f->BitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  // In this order the leftmost pixel sits in the lowest bits of its byte; otherwise it sits in the
  // highest.
  const bool lsb = SDL_PIXELORDER(f->format) == SDL_BITMAPORDER_4321;
  SurfaceLock lock(surface);
  if (!lock.ok_ || !surface->pixels) return false;
  const std::size_t w = std::size_t(surface->w), h = std::size_t(surface->h);
  frame->pixels.resize(w * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = static_cast<const std::uint8_t*>(surface->pixels) + y * std::size_t(surface->pitch);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v;
      if (bits == 8) {
        v = row[x];
      } else {
        const std::size_t perByte = 8 / std::size_t(bits);
        const std::uint8_t byte = row[x / perByte];
        const std::size_t slot = x % perByte;
        // At 4 bits the byte 0x5A holds 5 then 10 when the high bits come first, with shifts 4 and
        // 0, and 10 then 5 in the other order.
        const std::size_t shift = lsb ? slot * std::size_t(bits) : (perByte - 1 - slot) * std::size_t(bits);
        v = (byte >> shift) & ((1u << bits) - 1);
      }
      frame->pixels[y * w + x] = std::uint8_t(v);
      *maxIndex = std::max(*maxIndex, v);
    }
  }
  return true;
}

bool FromSurface(SDL_Surface* surface, DecodedImage* out) {
  if (surface->w <= 0 || surface->h <= 0 || !SizeFits(std::uint32_t(surface->w), std::uint32_t(surface->h))) {
    return false;
  }
  out->width = std::uint32_t(surface->w);
  out->height = std::uint32_t(surface->h);
  DecodedFrame frame;
  Uint32 key = 0;
  // The call succeeds only if a key is set. The key is an index on a palette surface and a packed
  // pixel value on others.
  const bool keyed = SDL_GetColorKey(surface, &key) == 0;
  const SDL_Palette* pal = surface->format->palette;
  std::uint32_t maxIndex = 0;
  // If the indexed copy cannot be made, the surface still goes through the 32-bit branch.
  if (pal && pal->ncolors >= 1 && pal->ncolors <= 256 && FrameIndexed(surface, &frame, &maxIndex)) {
    // Indexes past the palette get black entries, so that every pixel names an entry.
    const std::uint32_t count = std::max<std::uint32_t>(std::uint32_t(pal->ncolors), maxIndex + 1);
    out->palette.assign(std::size_t(count) * 3, 0);
    bool paletteAlpha = false;
    for (int i = 0; i < pal->ncolors; ++i) {
      out->palette[std::size_t(i) * 3] = pal->colors[i].r;
      out->palette[std::size_t(i) * 3 + 1] = pal->colors[i].g;
      out->palette[std::size_t(i) * 3 + 2] = pal->colors[i].b;
      // The key's own entry is left out, since the transparent index already expresses it and
      // needs no alpha plane.
      if (pal->colors[i].a != 255 && !(keyed && key == Uint32(i))) paletteAlpha = true;
    }
    if (keyed && key < count) {
      out->transparent = true;
      out->transparentIndex = key;
    }
    if (paletteAlpha) {
      out->alphaValid = true;
      frame.alpha.resize(frame.pixels.size());
      for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const std::uint8_t v = frame.pixels[i];
        // Indexes past the palette have no alpha of their own and count as opaque, matching their
        // black entries.
        frame.alpha[i] = v < pal->ncolors ? pal->colors[v].a : 255;
      }
    }
  } else {
    out->palette.clear();
    frame = DecodedFrame{};
    out->alphaValid = surface->format->Amask != 0;
    if (keyed) {
      Uint8 r = 0, g = 0, b = 0;
      // The key is a value in the surface's own layout, so it is unpacked and rebuilt with red in
      // the high byte: 255, 0, 255 gives 0xFF00FF.
      SDL_GetRGB(key, surface->format, &r, &g, &b);
      out->transparent = true;
      out->transparentColour = (std::uint32_t(r) << 16) | (g << 8) | b;
    }
    if (!Frame32(surface, out->alphaValid, &frame)) return false;
  }
  out->frames.push_back(std::move(frame));
  return true;
}

}  // namespace

bool DecodeImage(const void* data, std::size_t size, ImageFormat format, DecodedImage* out) {
  *out = DecodedImage{};
  if (!data || size == 0 || size > kMaxImageFileBytes) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (format == ImageFormat::Wbmp) return DecodeWbmp(data, size, out);
  if (format == ImageFormat::Gif || format == ImageFormat::Tif) {
    const bool ok = format == ImageFormat::Gif ? image::DecodeGif(bytes, size, out) : image::DecodeTiff(bytes, size, out);
    if (!ok) *out = DecodedImage{};
    return ok;
  }
  const SurfaceLoader load = LoaderOf(format);
  if (!load) return false;  // wmf and mng have no decoder here
  if (!HeaderFits(bytes, size, format)) return false;

  bool ok = false;
  // Lives until the return, so it spans the loading, the conversion in FromSurface and the freeing
  // of the surface.
  DecodeBudget budget;
  // The stream reads the caller's buffer in place, so data must stay valid until it is closed.
  SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
  if (!rw) return false;
  SDL_Surface* surface = load(rw);
  SDL_RWclose(rw);
  if (surface) {
    ok = FromSurface(surface, out);
    SDL_FreeSurface(surface);
  }
  // FromSurface may have set the dimensions and other fields before it failed, so the half-filled
  // result is dropped.
  if (!ok) *out = DecodedImage{};
  return ok;
}

}  // namespace plat
