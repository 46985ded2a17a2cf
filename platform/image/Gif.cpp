// GIF through giflib. The blocks are walked first, so that nothing the library allocates can be
// larger than the limits allow; then the frames are composed on the logical screen as a viewer
// shows them (offsets, transparency, disposal). Frames that share one colour table and one
// transparent index stay indexed; others become 32-bit pixels with alpha.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/image/ImageInternal.h"

namespace plat::image {
namespace {

bool SkipSubBlocks(const std::uint8_t* d, std::size_t size, std::size_t& at) {
  while (at < size) {
    std::size_t n = d[at++];
    if (n == 0) return true;
    if (size - at < n) return false;
    at += n;
  }
  return false;
}

// False unless the file is a clean chain of blocks (the end of the file may stand for the
// trailer) whose frames, each counted at least at the screen's size, stay within the limits. A
// byte between blocks is refused rather than skipped, so that the library reads no frame this
// walk has not seen.
bool WalkGif(const std::uint8_t* d, std::size_t size) {
  if (size < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return false;
  const std::uint64_t screen = std::uint64_t(Le16(d + 6)) * Le16(d + 8);
  if (!SizeFits(Le16(d + 6), Le16(d + 8))) return false;
  std::uint64_t total = 0;
  std::uint32_t frames = 0;
  std::size_t at = 13;
  if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
  if (at > size) return false;
  while (at < size) {
    const std::uint8_t tag = d[at++];
    if (tag == 0x3B) break;
    if (tag == 0x21) {
      if (at >= size) return false;
      ++at;  // label
      if (!SkipSubBlocks(d, size, at)) return false;
    } else if (tag == 0x2C) {
      if (size - at < 9) return false;
      const std::uint32_t w = Le16(d + at + 4), h = Le16(d + at + 6);
      const std::uint8_t packed = d[at + 8];
      at += 9;
      if (w == 0 || h == 0 || !SizeFits(w, h)) return false;
      total += std::max<std::uint64_t>(screen, std::uint64_t(w) * h);
      if (total > kMaxImagePixels) return false;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      if (at >= size) return false;
      const std::uint8_t codeSize = d[at++];
      if (codeSize < 1 || codeSize > 11) return false;
      ++frames;
      if (!SkipSubBlocks(d, size, at)) return false;
    } else {
      return false;
    }
  }
  return frames > 0;
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* to, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (n <= 0) return 0;
  const std::size_t take = std::min(std::size_t(n), r->size - r->at);
  std::memcpy(to, r->data + r->at, take);
  r->at += take;
  return int(take);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

bool SameMap(const ColorMapObject* a, const ColorMapObject* b) {
  if (a == b) return true;
  if (!a || !b || a->ColorCount != b->ColorCount) return false;
  return std::memcmp(a->Colors, b->Colors, sizeof(GifColorType) * std::size_t(a->ColorCount)) == 0;
}

struct FrameInfo {
  const SavedImage* image;
  const ColorMapObject* map;
  GraphicsControlBlock gcb;
  // The frame's rectangle clipped to the screen.
  std::uint32_t left, top, right, bottom;
};

}  // namespace

bool DecodeGif(const std::uint8_t* d, std::size_t size, DecodedImage* out) {
  if (!WalkGif(d, size)) return false;
  Reader reader{d, size};
  int error = 0;
  GifCloser file{DGifOpen(&reader, ReadGifBytes, &error)};
  GifFileType* gif = file.gif;
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SavedImages) return false;

  // The screen; a screen without area takes the first frame's extent.
  std::uint32_t w = std::uint32_t(std::max(0, gif->SWidth)), h = std::uint32_t(std::max(0, gif->SHeight));
  if (w == 0 || h == 0) {
    const GifImageDesc& first = gif->SavedImages[0].ImageDesc;
    w = std::uint32_t(std::max(0, first.Left + first.Width));
    h = std::uint32_t(std::max(0, first.Top + first.Height));
  }
  const std::size_t count = std::size_t(gif->ImageCount);
  if (w == 0 || h == 0 || !SizeFits(w, h, count)) return false;

  std::vector<FrameInfo> frames(count);
  bool shared = true;
  int keyIndex = NO_TRANSPARENT_COLOR;
  for (std::size_t i = 0; i < count; ++i) {
    FrameInfo& f = frames[i];
    f.image = &gif->SavedImages[i];
    const GifImageDesc& desc = f.image->ImageDesc;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 || !f.image->RasterBits) return false;
    f.map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!f.map || f.map->ColorCount < 1 || f.map->ColorCount > 256 || !f.map->Colors) return false;
    f.gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    if (DGifSavedExtensionToGCB(gif, int(i), &f.gcb) != GIF_OK) {
      f.gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    f.left = std::min(std::uint32_t(desc.Left), w);
    f.top = std::min(std::uint32_t(desc.Top), h);
    f.right = std::uint32_t(std::min<std::int64_t>(std::int64_t(desc.Left) + desc.Width, w));
    f.bottom = std::uint32_t(std::min<std::int64_t>(std::int64_t(desc.Top) + desc.Height, h));
    if (!SameMap(f.map, frames[0].map)) shared = false;
    if (f.gcb.TransparentColor != NO_TRANSPARENT_COLOR) {
      if (keyIndex != NO_TRANSPARENT_COLOR && keyIndex != f.gcb.TransparentColor) shared = false;
      keyIndex = f.gcb.TransparentColor;
    }
  }

  const std::size_t pixels = std::size_t(w) * h;
  out->width = w;
  out->height = h;
  if (shared) {
    // Indexes past the table get black entries, so that every pixel names an entry.
    int top = frames[0].map->ColorCount - 1;
    for (const FrameInfo& f : frames) {
      const std::size_t n = std::size_t(f.image->ImageDesc.Width) * std::size_t(f.image->ImageDesc.Height);
      for (std::size_t p = 0; p < n; ++p) top = std::max<int>(top, f.image->RasterBits[p]);
    }
    if (keyIndex != NO_TRANSPARENT_COLOR) top = std::max(top, keyIndex);
    out->palette.assign(std::size_t(top + 1) * 3, 0);
    for (int i = 0; i < frames[0].map->ColorCount; ++i) {
      out->palette[std::size_t(i) * 3] = frames[0].map->Colors[i].Red;
      out->palette[std::size_t(i) * 3 + 1] = frames[0].map->Colors[i].Green;
      out->palette[std::size_t(i) * 3 + 2] = frames[0].map->Colors[i].Blue;
    }
    if (keyIndex != NO_TRANSPARENT_COLOR) {
      out->transparent = true;
      out->transparentIndex = std::uint32_t(keyIndex);
    }
  } else {
    out->alphaValid = true;
  }

  // What shows where no frame has drawn, and where a frame is disposed to the background.
  const std::size_t bytesPerPixel = shared ? 1 : 4;
  std::vector<std::uint8_t> background(bytesPerPixel, 0);
  if (shared) {
    background[0] = std::uint8_t(keyIndex != NO_TRANSPARENT_COLOR ? keyIndex
                                 : gif->SBackGroundColor >= 0 && std::size_t(gif->SBackGroundColor) * 3 < out->palette.size()
                                     ? gif->SBackGroundColor
                                     : 0);
  }
  std::vector<std::uint8_t> canvas(pixels * bytesPerPixel);
  for (std::size_t p = 0; p < pixels; ++p) std::memcpy(&canvas[p * bytesPerPixel], background.data(), bytesPerPixel);
  std::vector<std::uint8_t> previous;

  for (const FrameInfo& f : frames) {
    if (f.gcb.DisposalMode == DISPOSE_PREVIOUS) previous = canvas;
    const GifImageDesc& desc = f.image->ImageDesc;
    for (std::uint32_t y = f.top; y < f.bottom; ++y) {
      const GifByteType* row = f.image->RasterBits + std::size_t(y - std::uint32_t(desc.Top)) * std::size_t(desc.Width);
      for (std::uint32_t x = f.left; x < f.right; ++x) {
        const int v = row[x - std::uint32_t(desc.Left)];
        if (v == f.gcb.TransparentColor) continue;
        std::uint8_t* to = &canvas[(std::size_t(y) * w + x) * bytesPerPixel];
        if (shared) {
          *to = std::uint8_t(v);
        } else if (v < f.map->ColorCount) {
          const GifColorType& c = f.map->Colors[v];
          to[0] = c.Blue;
          to[1] = c.Green;
          to[2] = c.Red;
          to[3] = 255;
        } else {
          to[0] = to[1] = to[2] = 0;
          to[3] = 255;
        }
      }
    }
    DecodedFrame frame;
    frame.pixels = canvas;
    frame.delayCs = std::uint32_t(std::max(0, f.gcb.DelayTime));
    if (!shared) {
      for (std::size_t p = 3; p < frame.pixels.size() && !out->transparent; p += 4) {
        if (frame.pixels[p] == 0) out->transparent = true;
      }
    }
    out->frames.push_back(std::move(frame));

    if (f.gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (std::uint32_t y = f.top; y < f.bottom; ++y) {
        for (std::uint32_t x = f.left; x < f.right; ++x) {
          std::memcpy(&canvas[(std::size_t(y) * w + x) * bytesPerPixel], background.data(), bytesPerPixel);
        }
      }
    } else if (f.gcb.DisposalMode == DISPOSE_PREVIOUS && !previous.empty()) {
      canvas.swap(previous);
    }
  }
  return true;
}

}  // namespace plat::image
