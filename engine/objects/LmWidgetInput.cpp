/*
 * Supplies widgets with the input state and switches the cursor. An installed host answers first;
 * without one the calling object does.
 */
#include "engine/objects/LmWidgetInput.h"

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmSceneObject.h"

namespace {

CLmWidgetHost* g_host = nullptr;

void CursorRoutine(CLmSceneObject* from, int code, LmCursorHandle system) {
  if (!from) return;
  // A cursor object found by name takes precedence even over the host, and the system cursor is
  // then left alone.
  if (CLmObject* cursor = from->FindObjectByName("object_cursor")) {
    EngineMessage m;
    from->SendNow(MakeEngineMessage(m, static_cast<int>(cursor->GetId()), code, 0, 0));
    return;
  }
  if (g_host) {
    g_host->SetCursorHandle(system);
  } else {
    from->SetCursorHandle(system);
  }
}

}  // namespace

// Only the pointer is kept, so the host must outlive its use here or be replaced with null first.
void SetLmWidgetHost(CLmWidgetHost* host) { g_host = host; }

const InputState* WidgetInputOf(const EngineMessage* message) {
  return message && message->param2 ? reinterpret_cast<const InputState*>(message->param2) : nullptr;
}

InputState CurrentWidgetInput(CLmSceneObject* from) {
  InputState state;
  if (g_host) {
    g_host->GetInputState(state);
  } else if (from) {
    from->GetInputState(state);
  }
  return state;
}

void ShowWidgetHandCursor(CLmSceneObject* from) { CursorRoutine(from, kEvHandCursor, kLmHandCursor); }
void RestoreWidgetCursor(CLmSceneObject* from) { CursorRoutine(from, kEvRestoreCursor, kLmArrowCursor); }
