// The input state: where the pointer is, which buttons and keys are held, what is hovered and what
// has the keyboard focus. A copy travels with every input event (param2 of the delivered message),
// and the game reads the current one through the scene-object services.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/LmObject.h"

class CLmBlockPool;

// Input event codes.
inline constexpr int kInputEnter = 19840325;         // to the newly hovered object
inline constexpr int kInputLeave = 19840326;         // to the previously hovered object
inline constexpr int kInputMove = 19840327;
inline constexpr int kInputLeftDown = 19840328;
inline constexpr int kInputLeftUp = 19840329;
inline constexpr int kInputLeftClick = 19840330;     // released on the pressed object
inline constexpr int kInputLeftDrag = 19840331;
inline constexpr int kInputRightDown = 19840332;
inline constexpr int kInputRightUp = 19840333;
inline constexpr int kInputRightClick = 19840334;
inline constexpr int kInputRightDrag = 19840335;
inline constexpr int kInputAfterRelease = 19840336;
inline constexpr int kInputDoubleClick = 19840337;
inline constexpr int kInputHover = 19840338;         // pointer at rest for the hover delay
inline constexpr int kInputHoverEnd = 19840339;
inline constexpr int kInputMiddle = 19840340;        // down and up; the middle-held flag tells which
inline constexpr int kInputWheelForward = 19840342;
inline constexpr int kInputWheelBack = 19840343;
inline constexpr int kInputKeyDown = 19840345;
inline constexpr int kInputKeyUp = 19840346;
inline constexpr int kInputChar = 19840347;
inline constexpr int kInputFirstPress = 19840348;    // first left press after start or a focus loss
inline constexpr int kInputWindowLostFocus = 19840349;
inline constexpr int kInputWindowEnter = 19840350;
inline constexpr int kInputWindowLeave = 19840351;
inline constexpr int kInputGotFocus = 19840352;
inline constexpr int kInputLostFocus = 19840353;
inline constexpr int kInputCursorQuery = 19840360;   // to "object_cursor", at once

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
