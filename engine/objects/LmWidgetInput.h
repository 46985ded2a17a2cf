// What the widgets read of the input: the input state that travels with an input event (param2
// of a delivered event), the current input state, and the system cursor. They come from the input
// module; a host (or a test) may install a CLmWidgetHost that answers instead.
#pragma once

#include <cstdint>

#include "engine/objects/InputModule.h"
#include "engine/objects/InputState.h"
#include "engine/runtime/EngineMessage.h"

class CLmSceneObject;

using LmWidgetInput = InputState;

class CLmWidgetHost {
 public:
  virtual ~CLmWidgetHost() = default;
  virtual void GetInputState(InputState& out) = 0;
  virtual void SetCursorHandle(LmCursorHandle cursor) = 0;
};
void SetLmWidgetHost(CLmWidgetHost* host);  // null: the input module

// The input state of an event, or null when it carries none.
const InputState* WidgetInputOf(const EngineMessage* message);
// The current input state as `from` sees it (all zero without an input module).
InputState CurrentWidgetInput(CLmSceneObject* from);

// The cursor routine of buttons, text buttons, widgets and links: an object named
// "object_cursor" is told at once; otherwise the system hand or arrow cursor is set.
void ShowWidgetHandCursor(CLmSceneObject* from);
void RestoreWidgetCursor(CLmSceneObject* from);
