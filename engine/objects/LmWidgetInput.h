// What the widgets read of the input: the fields of the input state that travels with an input
// event (param2 of a delivered event), the current input state, and the system cursor. The input
// module owns all three; until the scene services reach it, the host installs a CLmWidgetHost and
// widgets go through the helpers below. Without a host the current state is all zero and the
// system cursor stays as it is.
#pragma once

#include <cstdint>

#include "engine/runtime/EngineMessage.h"

class CLmSceneObject;

// The leading fields of the input state, in its order.
struct LmWidgetInput {
  std::int32_t x = 0;  // pointer, view coordinates
  std::int32_t y = 0;
  std::int32_t dx = 0;  // movement of the last pointer event
  std::int32_t dy = 0;
  std::uint32_t flags = 0;
  std::int32_t hovered = 0;  // object id, 0 none
  std::int32_t focus = 0;
  std::uint32_t keyFlags = 0;
  std::uint32_t keyDown = 0;  // virtual key of the last key pressed
};

// System cursors, by their resource numbers.
inline constexpr std::uintptr_t kLmSystemArrowCursor = 32512;
inline constexpr std::uintptr_t kLmSystemHandCursor = 32649;

class CLmWidgetHost {
 public:
  virtual ~CLmWidgetHost() = default;
  virtual void GetInputState(LmWidgetInput& out) = 0;
  virtual void SetCursorHandle(std::uintptr_t cursor) = 0;
};
void SetLmWidgetHost(CLmWidgetHost* host);  // null: none

// The input state of an event, or null when it carries none.
const LmWidgetInput* WidgetInputOf(const EngineMessage* message);
// The current input state (all zero without a host).
LmWidgetInput CurrentWidgetInput();

// The cursor routine of buttons, text buttons, widgets and links: an object named
// "object_cursor" is told at once; otherwise the system hand or arrow cursor is set.
void ShowWidgetHandCursor(CLmSceneObject* from);
void RestoreWidgetCursor(CLmSceneObject* from);
