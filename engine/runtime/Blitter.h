// The software blitter: draws a rectangle of a decoded image into a 32-bit surface, placed, scaled,
// turned, clipped, blended, matte-coloured, colour-keyed or inverted. The only way image pixels
// reach the screen.
#pragma once

#include <cstdint>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/ImageRecords.h"

// Draws the source rectangle (srcY already includes frame x frame height) of `image`.
// `alpha` is the object's opacity (1.0 opaque); `matte` is kNoMatte or a colour 0xTTBBGGRR whose
// top byte is the alpha threshold.
void BlitImage(const BlitTarget& target, BlitParams& params, const ImageDesc& image, int srcX, int srcY,
               int srcW, int srcH, double alpha, std::uint32_t matte);

// Where the blitter's problem lines go: the engine's daily log unless a test installs its own; null
// restores the daily log.
using BlitLogSink = void (*)(const char* line);
void SetBlitLogSink(BlitLogSink sink);
