/*
 * Answers hit tests, colour and alpha queries and frame timing for one image reference. Pixel
 * queries go through PixelOffset, whose -1 becomes a result of 0. The frame and rectangle belong
 * to the view, but the changed flag is set on the image itself, so views of the same image share
 * it. Only IsValid compares serials; the other methods check at most for a null image, so a caller
 * must test validity before relying on them.
 */
#include <cstring>

#include "engine/runtime/LmImageSource.h"

CLmImageView::~CLmImageView() = default;

namespace {

bool IsIndexed(const ImageDesc& d) { return d.gridColumns <= 1 && ImagePixelBytes(d) != 4; }

}  // namespace

long long CLmImageView::PixelOffset(int frame, int x, int y) const {
  const ImageDesc* d = ref_.image;
  if (!d || !d->pixels || x < 0 || y < 0 || x >= d->width || y >= d->height) return -1;
  const long long w = d->width, h = d->height;
  const long long f = frame < 0 ? 0 : frame;
  long long index;
  // Grid frames lie side by side, gridColumns to a row; otherwise they are stacked vertically.
  // With 10x5 frames in 4 columns, pixel (3, 2) of frame 6 is in grid row 1, column 2: ((1 * 5 +
  // 2) * 4 + 2) * 10 + 3 = 303, or byte 1212.
  if (d->gridColumns > 1) {
    const long long g = d->gridColumns;
    index = (((f / g) * h + y) * g + f % g) * w + x;
  } else {
    index = (h * f + y) * w + x;
  }
  const long long bytes = IsIndexed(*d) ? ImagePixelBytes(*d) : 4;
  const long long offset = index * bytes;
  // The frame number is not compared with frameCount; this bound is what rejects a frame beyond
  // the pixel block.
  if (offset + bytes > static_cast<long long>(d->byteSize)) return -1;
  return offset;
}

// Coordinates are relative to the view's rectangle, unlike those of GetPixel and GetAlpha. SetSize
// does not limit that rectangle to the image, so PixelOffset still has to check the shifted point.
int CLmImageView::HitTestPixel(int x, int y) {
  const ImageDesc* d = ref_.image;
  if (!d || x < 0 || x >= ref_.width || y < 0 || y >= ref_.height) return 0;
  const long long at = PixelOffset(ref_.frame, ref_.sourceX + x, ref_.sourceY + y);
  if (at < 0) return 0;
  const std::uint8_t* p = d->pixels + at;
  if (!IsIndexed(*d)) return p[3] != 0;
  if (d->flags & kImgAlpha) return p[0] != d->colourKey && p[1] != 0;
  return p[0] != d->colourKey;
}

int CLmImageView::IsValid() { return ref_.image && ref_.serial == ref_.image->serial; }

void CLmImageView::SetImageRef(const ImageRef* ref) {
  if (ref) ref_ = *ref;
}

ImageDesc* CLmImageView::GetImage() { return ref_.image; }
void CLmImageView::SetImage(ImageDesc* image) { ref_.image = image; }

void CLmImageView::MarkChanged() {
  if (ref_.image) ref_.image->flags |= kImgChanged;
}

void CLmImageView::ClearChanged() {
  if (ref_.image) ref_.image->flags &= ~std::uint32_t(kImgChanged);
}

std::uint32_t CLmImageView::GetColourKey() { return ref_.image ? ref_.image->colourKey : kNoMatte; }

ImageRef* CLmImageView::GetImageRef(ImageRef* out) {
  if (out) *out = ref_;
  return out;
}

int CLmImageView::GetSourceX() { return ref_.sourceX; }
int CLmImageView::GetSourceY() { return ref_.sourceY; }
int CLmImageView::GetWidth() { return ref_.width; }
int CLmImageView::GetHeight() { return ref_.height; }

std::uint32_t CLmImageView::GetFrameDuration(int frame) {
  const ImageDesc* d = ref_.image;
  if (!d || !d->durations || d->frameCount == 0) return 0;
  // The modulo follows the unsigned conversion: with 4 frames, 5 gives frame 1 and -1 gives frame
  // 3, but with 3 frames -1 gives frame 0.
  return d->durations[static_cast<std::uint32_t>(frame) % d->frameCount];
}

std::uint32_t CLmImageView::GetTotalDuration() {
  const ImageDesc* d = ref_.image;
  if (!d || !d->durations) return 0;
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < d->frameCount; ++i) total += d->durations[i];
  return total;
}

int CLmImageView::GetFrame() { return ref_.frame; }
std::uint32_t CLmImageView::GetMatteColour() { return ref_.matteColour; }
int CLmImageView::GetStretchOffsetX() { return ref_.image ? ref_.image->stretchOffsetX : 0; }
int CLmImageView::GetStretchOffsetY() { return ref_.image ? ref_.image->stretchOffsetY : 0; }

std::uint32_t CLmImageView::GetPixel(int x, int y) {
  const ImageDesc* d = ref_.image;
  const long long at = PixelOffset(ref_.frame, x, y);
  if (at < 0) return 0;
  const std::uint8_t* p = d->pixels + at;
  // Direct pixels and palette entries are packed in opposite byte orders: bytes 10 20 30 (hex)
  // give 0x102030 here but 0x302010 from the palette.
  if (!IsIndexed(*d)) return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  if (!d->palette || p[0] >= d->paletteCount) return 0;
  const std::uint8_t* entry = d->palette + 3 * p[0];
  return std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
}

int CLmImageView::GetAlpha(int x, int y) {
  const ImageDesc* d = ref_.image;
  const long long at = PixelOffset(ref_.frame, x, y);
  if (at < 0) return 0;
  const std::uint8_t* p = d->pixels + at;
  if (!IsIndexed(*d)) return p[3];
  // The stored alpha is returned even for the colour-key index, which HitTestPixel counts as
  // clear.
  if (d->flags & kImgAlpha) return p[1];
  return p[0] != d->colourKey ? 255 : 0;
}

int CLmImageView::GetFrameCount() { return ref_.image ? ref_.image->frameCount : 0; }

ResourceKey* CLmImageView::GetKey(ResourceKey* out) {
  if (out) *out = ref_.key;
  return out;
}

std::uint32_t CLmImageView::GetSerial() { return ref_.serial; }

void CLmImageView::SetSize(int width, int height) {
  ref_.width = width;
  ref_.height = height;
}

std::uint32_t CLmImageView::SetFrame(int frame) {
  ImageDesc* d = ref_.image;
  if (!d || d->frameCount <= 1) return 0;
  const int next = static_cast<int>(static_cast<std::uint32_t>(frame) % d->frameCount);
  if (next != ref_.frame) d->flags |= kImgChanged;
  ref_.frame = next;
  return GetFrameDuration(next);
}

// Walks the durations from startFrame, wrapping round, until their sum passes the time. With
// durations 100, 50, 200, time 470 and start 1, 470 % 350 = 120; the sums are 50, then 250, so
// frame 2 is chosen. The result is SetFrame's duration if the frame changes and startFrame
// otherwise, as when all durations are zero.
std::uint32_t CLmImageView::FrameAtTime(std::uint32_t time, int startFrame) {
  const ImageDesc* d = ref_.image;
  const auto start = static_cast<std::uint32_t>(startFrame);
  if (!d || d->frameCount <= 1 || !d->durations) return start;
  const std::uint32_t total = GetTotalDuration();
  if (total != 0) time %= total;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < d->frameCount; ++i) {
    const std::uint32_t f = (start + i) % d->frameCount;
    sum += d->durations[f];
    if (sum > time) {
      if (static_cast<int>(f) == ref_.frame) return start;
      return SetFrame(static_cast<int>(f));
    }
  }
  return start;
}

// Advances without setting kImgChanged, unlike SetFrame.
std::uint32_t CLmImageView::NextFrame() {
  const ImageDesc* d = ref_.image;
  if (!d || d->frameCount <= 1) return 0;
  ref_.frame = static_cast<int>((static_cast<std::uint32_t>(ref_.frame) + 1) % d->frameCount);
  return GetFrameDuration(ref_.frame);
}

void CLmImageView::SetMatteColour(std::uint32_t colour) { ref_.matteColour = colour; }
