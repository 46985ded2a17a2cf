// The input state: where the pointer is, which buttons and keys are held, what is hovered and what
// has the keyboard focus. A copy travels with every input event (param2 of the delivered message),
// and the game reads the current one through the scene-object services.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmObject.h"

class CLmBlockPool;

// Input state flags.
inline constexpr std::uint32_t kInputLeftHeld = 0x10;
inline constexpr std::uint32_t kInputRightHeld = 0x20;
inline constexpr std::uint32_t kInputHoverSent = 0x10000;
inline constexpr std::uint32_t kInputMiddleHeld = 0x80000;
inline constexpr std::uint32_t kInputKeyHeld = 0x100000;

struct InputState {
  std::int32_t x = 0;   // pointer, view coordinates
  std::int32_t y = 0;
  std::int32_t dx = 0;  // movement of the last pointer event
  std::int32_t dy = 0;
  std::uint32_t flags = 0;
  std::int32_t hovered = 0;  // object id, 0 none
  std::int32_t focus = 0;    // object id, 0 none
  std::uint32_t keyFlags = 0;  // flags word of the last key message
  std::uint32_t keyDown = 0;   // last key pressed; 0 once it is released
  std::uint32_t keyUp = 0;     // last key released; 0 once it is pressed again
  std::uint32_t repeat = 0;
  unsigned char character[2] = {0, 0};  // {byte, 0} or {lead, trail}
  CLmBlockPool* copyPool = nullptr;     // the pool of the state copies; 0 after a focus loss
};

// Drag handlers of the object core read the pointer fields through this prefix.
static_assert(offsetof(InputState, x) == offsetof(LmInputMotion, x));
static_assert(offsetof(InputState, y) == offsetof(LmInputMotion, y));
static_assert(offsetof(InputState, dx) == offsetof(LmInputMotion, dx));
static_assert(offsetof(InputState, dy) == offsetof(LmInputMotion, dy));
