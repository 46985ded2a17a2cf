// The geometry and visibility block of an engine object, and the object flags. The painter and the
// blitter read it, so it lives with the runtime even though the object layer fills it.
#pragma once

#include <cstdint>

#include "engine/runtime/EngineRect.h"

// Object flags (ObjectState::flags).
enum : std::uint32_t {
  kObjInputActive = 0x1,
  kObjClip = 0x2,
  kObjPixelHitTest = 0x4,
  kObjDrawOnOpaque = 0x8,
  kObjSmoothTurn = 0x20,
  kObjSystemLayer = 0x40,
  kObjHitTransparent = 0x80,
  kObjRoot = 0x100,
  kObjKeyboardFocus = 0x200,
  kObjClipFollowsMoves = 0x400,
  kObjInvert = 0x800,
  kObjNotDrawn = 0x1000,
  kObjSmoothScale = 0x4000,
  kObjConfineCursor = 0x8000,
};

struct ObjectState {
  double x = -100000.0;
  double y = -100000.0;
  double z = 0.0;
  double angle = 0.0;
  double alpha = 1.0;
  double width = 0.0;
  double height = 0.0;
  std::uint32_t flags = 0;
  std::uint32_t layer = 0;
  std::int32_t shown = 0;
  RECT clip{0, 0, 0, 0};
};
