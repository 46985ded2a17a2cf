// The records every picture passes through: the decoded image, the by-name reference image views
// hold, and the paint request/item pair in which the object registry hands a frame's drawing work to
// the painter. Also the three functions that work on a whole decoded image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/runtime/LmHash.h"
#include "engine/runtime/ObjectState.h"

class CLmBlockPool;
class CLmImageSource;

// ImageDesc flags.
enum : std::uint32_t {
  kImgTransparent = 0x1,  // a transparent index in use, or key-colour pixels turned to alpha 0
  kImgPpsBytes = 0x2,     // pps only: byte elements and a 32-byte extension block as "palette"
  kImgIndexed = 0x4,      // palette indexes, palette present
  kImgAlpha = 0x8,        // per-pixel alpha (indexed: index, alpha pairs)
  kImgDurations = 0x10,   // the durations table is present
  kImgChanged = 0x200,    // an image view's frame changed
};

constexpr std::uint32_t kNoColourKeyIndex = 256;
constexpr std::uint32_t kNoMatte = 0xFF00FF;

// Every buffer an ImageDesc owns (pixels, palette, durations) and every block the codec hands out
// comes from here, so whoever ends up holding it frees it the same way.
void* AllocImageBlock(std::size_t bytes);        // zero-filled; null when bytes is 0 or too large
void FreeImageBlock(void* block);

struct ImageDesc {
  std::uint32_t serial;
  std::uint16_t width;
  std::uint16_t height;       // of one frame
  std::uint8_t* pixels;
  std::uint32_t byteSize;
  std::uint32_t colourKey;
  std::uint16_t frameCount;
  std::uint32_t flags;
  std::uint8_t* palette;      // R, G, B per entry; the 32-byte extension block with kImgPpsBytes
  std::uint16_t paletteCount;
  std::uint32_t* durations;   // ms per frame, with kImgDurations
  std::int16_t stretchOffsetX;
  std::int16_t stretchOffsetY;
  std::int32_t gridColumns;   // 1: frames stacked; g > 1: a grid g frames wide
  std::uint32_t timeAdded;
  std::uint32_t reserved;
};

// Bytes of one pixel of the image's layout.
inline std::uint32_t ImagePixelBytes(const ImageDesc& d) {
  if (d.flags & (kImgPpsBytes | kImgIndexed)) return (d.flags & kImgAlpha) ? 2 : 1;
  return 4;
}

struct ImageRef {
  std::uint32_t serial;
  ImageDesc* image;
  std::int32_t sourceX;
  std::int32_t sourceY;
  std::int32_t width;
  std::int32_t height;
  std::int32_t frame;
  std::uint32_t matteColour;
  ResourceKey key;  // of the cache name (name plus ".imge"); zero for canvases
};

inline bool IsImageRefValid(const ImageRef& ref) {
  return ref.image != nullptr && ref.serial == ref.image->serial;
}

struct PaintItem {
  ObjectState state;
  CLmImageSource* drawable;
  PaintItem* next;
};

struct PaintRequest {
  std::int32_t viewX;
  std::int32_t viewY;
  CLmBlockPool* itemPool;
  LmRect* dirtyRects;
  std::int32_t rectCount;
  PaintItem* firstItem;
};

// A paint request is a heap record (new) with a heap rectangle array (new[]); whoever takes it
// over gives every item back to the request's item pool (CLmBlockPool::Free), then deletes the
// array and the record. This does exactly that.
void FreePaintRequest(PaintRequest* request);

// A one-frame 32-bit copy of frame `frameIndex` of a grid-laid 32-bit image. The caller frees the
// pixel block with FreeImageBlock. Rows that lie outside the source's pixel block stay zero.
ImageDesc* ExtractImageFrame(ImageDesc* out, const ImageDesc* source, int frameIndex);

// Frees what the record owns and zeroes it; the record itself stays.
void ClearImageDesc(ImageDesc* desc);

// Clears `destination`, then makes it a copy of `source` with buffers of its own (the pixels only
// when `copyPixels` is non-zero).
void CopyImageDesc(const ImageDesc* source, ImageDesc* destination, int copyPixels);
