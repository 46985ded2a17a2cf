// The geometry and visibility block every engine object carries, and the object flags. It lives
// with the runtime because the painter and the blitter read it as well as the object layer.
#pragma once

#include <cstdint>

// An integer rectangle with exclusive right and bottom edges.
struct LmRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Object flags (ObjectState::flags).
inline constexpr std::uint32_t kObjInputActive = 0x1;
inline constexpr std::uint32_t kObjClip = 0x2;
inline constexpr std::uint32_t kObjPixelHitTest = 0x4;
inline constexpr std::uint32_t kObjDrawOnOpaqueOnly = 0x8;
inline constexpr std::uint32_t kObjSmoothTurning = 0x20;
inline constexpr std::uint32_t kObjSystemLayer = 0x40;
inline constexpr std::uint32_t kObjHitTransparent = 0x80;
inline constexpr std::uint32_t kObjRoot = 0x100;
inline constexpr std::uint32_t kObjKeyboardFocus = 0x200;
inline constexpr std::uint32_t kObjClipFollowsMoves = 0x400;
inline constexpr std::uint32_t kObjInvert = 0x800;
inline constexpr std::uint32_t kObjNotDrawn = 0x1000;
inline constexpr std::uint32_t kObjSmoothScaling = 0x4000;
inline constexpr std::uint32_t kObjConfineCursorDrag = 0x8000;

inline constexpr std::uint32_t kLayerMax = 1000000;
inline constexpr std::uint32_t kLayerSystem = 1000100;
inline constexpr double kZMax = 999989.0;
// Degrees to radians as the engine has always turned them (3.14159 / 180, not the exact value).
inline constexpr double kLmDegToRad = 0.01745327777777778;

struct ObjectState {
  double x = -100000.0;  // centre, world pixels
  double y = -100000.0;  // centre, world pixels, growing downwards
  double z = 0.0;        // order within a layer; id - 10000 once registered
  double angle = 0.0;    // degrees
  double alpha = 1.0;    // 0..1
  double width = 0.0;
  double height = 0.0;
  std::uint32_t flags = 0;
  std::uint32_t layer = 0;
  std::int32_t shown = 0;  // 1 shown, 0 hidden
  LmRect clip;             // world pixels, used with kObjClip
};
