// Decoded-image records: allocation, frame extraction, clearing and copying.
#include "engine/runtime/ImageRecords.h"

#include <cstdlib>
#include <cstring>

#include "engine/runtime/LmBlockPool.h"

void* AllocImageBlock(std::size_t bytes) {
  // calloc may answer a request for 0 bytes with either null or a pointer, depending on the
  // library; refusing it here makes the answer null everywhere.
  if (bytes == 0 || bytes > (std::size_t(1) << 40)) return nullptr;
  return std::calloc(1, bytes);
}

void FreeImageBlock(void* block) { std::free(block); }

// The output record is overwritten without being cleared, so it must not own buffers on entry. A
// failed allocation still yields a record, with null pixels and byteSize 0.
ImageDesc* ExtractImageFrame(ImageDesc* out, const ImageDesc* source, int frameIndex) {
  if (!out || !source) return out;
  const std::size_t w = source->width, h = source->height;
  const std::size_t rowBytes = w * 4;
  auto* pixels = static_cast<std::uint8_t*>(AllocImageBlock(rowBytes * h));
  const std::size_t g = source->gridColumns > 1 ? std::size_t(source->gridColumns) : 1;
  if (pixels && source->pixels && frameIndex >= 0) {
    const std::size_t f = std::size_t(frameIndex);
    // In a grid 4 frames wide, frame 6 lies in band 1, column 2. With 32 x 32 frames its first row
    // starts at ((1 * 32 + 0) * 4 * 32 + 2 * 32) * 4 = 16640.
    const std::size_t band = f / g, column = f % g;
    for (std::size_t y = 0; y < h; ++y) {
      const std::size_t at = ((band * h + y) * g * w + column * w) * 4;
      // Offsets grow with y, so once one row passes the end all later ones do too.
      if (at + rowBytes > source->byteSize) break;
      std::memcpy(pixels + y * rowBytes, source->pixels + at, rowBytes);
    }
  }
  ImageDesc d{};
  d.width = source->width;
  d.height = source->height;
  d.pixels = pixels;
  d.byteSize = pixels ? std::uint32_t(rowBytes * h) : 0;
  d.colourKey = source->colourKey;
  d.frameCount = 1;
  d.flags = source->flags & ~kImgDurations;
  d.stretchOffsetX = source->stretchOffsetX;
  d.stretchOffsetY = source->stretchOffsetY;
  d.gridColumns = 1;
  *out = d;
  return out;
}

// The flags decide whether palette and durations are freed, so the record must be initialised
// before the first call. Zeroing it afterwards makes a second call harmless.
void ClearImageDesc(ImageDesc* desc) {
  if (!desc) return;
  if (desc->flags & kImgDurations) FreeImageBlock(desc->durations);
  // The pps extension block sits in the palette pointer and is owned the same way.
  if (desc->flags & (kImgIndexed | kImgPpsBytes)) FreeImageBlock(desc->palette);
  FreeImageBlock(desc->pixels);
  *desc = ImageDesc{};
}

namespace {
// Takes a size in bytes, not elements. Null means either nothing to copy or a failed allocation.
template <typename T>
T* Duplicate(const T* from, std::size_t bytes) {
  if (!from || bytes == 0) return nullptr;
  void* to = AllocImageBlock(bytes);
  if (to) std::memcpy(to, from, bytes);
  return static_cast<T*>(to);
}
}  // namespace

void CopyImageDesc(const ImageDesc* source, ImageDesc* destination, int copyPixels) {
  // Copying a record onto itself must stop here, since the clearing below would free the source's
  // buffers.
  if (!source || !destination || source == destination) return;
  ClearImageDesc(destination);
  ImageDesc d = *source;
  // Nothing may stay shared with the source: a buffer the flags do not account for is dropped.
  d.pixels = nullptr;
  d.palette = nullptr;
  d.durations = nullptr;
  if (source->flags & kImgDurations)
    d.durations = Duplicate(source->durations, std::size_t(source->frameCount) * 4);
  // Tested before kImgIndexed because both use the palette pointer with different sizes: 32 bytes
  // here, 3 per entry there, so 768 for 256 entries.
  if (source->flags & kImgPpsBytes)
    d.palette = Duplicate(source->palette, 32);
  else if (source->flags & kImgIndexed)
    d.palette = Duplicate(source->palette, std::size_t(source->paletteCount) * 3);
  if (copyPixels) {
    d.pixels = Duplicate(source->pixels, source->byteSize);
    // Keeps byteSize from promising pixels that are not there.
    if (!d.pixels) d.byteSize = 0;
  } else {
    d.byteSize = 0;
  }
  d.gridColumns = 1;
  d.timeAdded = 0;
  d.reserved = 0;
  *destination = d;
}

void FreePaintRequest(PaintRequest* request) {
  if (!request) return;
  for (PaintItem* item = request->firstItem; item;) {
    // The link is read first because the item may be gone once the pool has it back.
    PaintItem* next = item->next;
    if (request->itemPool) request->itemPool->Free(item);
    item = next;
  }
  delete[] request->dirtyRects;
  delete request;
}
