// The demo programs' test picture: a colour ramp with a white border, so turning, scaling and
// blending show at a glance.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/runtime/ImageRecords.h"

// A w x h image from the image block pool; the caller frees it with ClearImageDesc.
inline ImageDesc MakeRampImage(int w, int h, std::uint32_t tint) {
  ImageDesc d{};
  d.width = static_cast<std::uint16_t>(w);
  d.height = static_cast<std::uint16_t>(h);
  d.frameCount = 1;
  d.gridColumns = 1;
  d.colourKey = kNoColourKeyIndex;
  d.byteSize = static_cast<std::uint32_t>(w * h * 4);
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
  auto* p = reinterpret_cast<std::uint32_t*>(d.pixels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      const std::uint32_t v = static_cast<std::uint32_t>(255 * x / std::max(w - 1, 1));
      p[y * w + x] = border ? 0xFFFFFFFF : (0xFF000000 | (tint & 0xFF0000) | (v << 8) | (tint & 0xFF));
    }
  }
  return d;
}
