/*
 * Hands image and matte changes to the embedded view and sums frame durations over a range that
 * may wrap.
 */
#include "engine/objects/LmPicture.h"

CLmPicture::~CLmPicture() = default;

void CLmPicture::SetImage(const ImageRef* ref, bool resize) {
  if (!ref) return;
  view_.SetImageRef(ref);
  if (resize) SetSize(ref->width, ref->height);
  Invalidate();
}

void CLmPicture::SetMatteColour(std::uint32_t colour) { view_.SetMatteColour(colour); }

std::uint32_t CLmPicture::GetDurationBetween(int from, int to) {
  const int count = GetFrameCount();
  if (count <= 0) return 0;
  from &= 0xFFFF;
  to &= 0xFFFF;
  // With 5 frames, 3 to 1 becomes 3 to 6 and sums frames 3, 4 and 0.
  if (from > to) to += count;
  std::uint32_t sum = 0;
  for (int f = from; f < to; ++f) sum += view_.GetFrameDuration(f % count);
  return sum;
}
