/*
 * Raw pointer, button, wheel, key and character input is folded into one shared state, and from it
 * events are sent to the hook object, the hovered object or the focus object. A handler calls
 * UpdatePosition or stores the key, changes the held flags and then calls SendInputEvent, so the
 * state copy that Post attaches already shows the new situation. Posted records stay in live_
 * until their free message comes back. Update covers what no window message reports: hover timing,
 * objects that move or vanish under a resting pointer, and the pointer crossing the window edge.
 * Init must run before anything can be delivered.
 */
#include "engine/objects/InputModule.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <new>

#include "engine/objects/ObjectModule.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"

// A delivered input message: the message first, so that its address is the message's, and the
// state copy it carries (if any) beside it, so that freeing never trusts what a handler left in
// param2.
struct InputModule::EventRecord {
  EngineMessage message;
  InputState* state = nullptr;
};

namespace {

constexpr const char* kCursorObjectName = "object_cursor";
// ShowCursor moves the display count by one per call; a host that does not must not hang us.
constexpr int kCursorLoopLimit = 4096;

bool IsGbkLead(unsigned b) { return b >= 0x81 && b <= 0xFE; }
// The trail range overlaps ASCII letters, so a byte such as 0x41 is a letter or half a character
// depending only on whether a lead byte came before it.
bool IsGbkTrail(unsigned b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

bool Usable(CLmObject* object) {
  return object->IsShown() != 0 && object->IsDrawn() && object->IsInputActive();
}

}  // namespace

// ---- the display as host ----------------------------------------------------------------------

int CLmDisplayInputHost::ShowCursor(bool show) { return plat::ShowCursor(show); }

void CLmDisplayInputHost::SetCursor(LmCursorHandle cursor) {
  plat::SetCursorShape(cursor == kLmHandCursor ? plat::CursorShape::kHand : plat::CursorShape::kArrow);
}

bool CLmDisplayInputHost::GetCursorPos(int& x, int& y) { return plat::GetCursorPos(&x, &y); }

// Builds the rectangle from origin and size: origin (100, 50) with an 800 by 600 client area gives
// (100, 50, 900, 650). On failure the caller's rectangle is left untouched.
bool CLmDisplayInputHost::GetWindowRect(LmWindowHandle window, LmRect& screen) {
  const auto hwnd = static_cast<plat::Hwnd>(window);
  int x = 0, y = 0, width = 0, height = 0;
  if (!plat::GetClientOrigin(hwnd, &x, &y) || !plat::GetClientSize(hwnd, &width, &height)) return false;
  screen = LmRect{x, y, x + width, y + height};
  return true;
}

bool CLmDisplayInputHost::GetClientOrigin(LmWindowHandle window, int& x, int& y) {
  return plat::GetClientOrigin(static_cast<plat::Hwnd>(window), &x, &y);
}

// Built on the first call and shared by each module constructed without a host of its own.
CLmInputHost& DisplayInputHost() {
  static CLmDisplayInputHost host;
  return host;
}

// ---- module ---------------------------------------------------------------------------------

InputModule::InputModule(CLmInputHost* host) : host_(host ? host : &DisplayInputHost()) {}

InputModule::~InputModule() = default;

int InputModule::Init() {
  copyPool_.Init(sizeof(InputState), 64);
  messagePool_.Init(sizeof(EventRecord), 64);
  // Post refuses to run until this is set, so events raised before Init are dropped instead of
  // reaching unprepared pools.
  pools_ = true;
  state_.copyPool = &copyPool_;
  SetInterval(100);
  return 1;
}

void InputModule::Uninit() {
  copyPool_.Reset();
  copyPool_.Destroy();
  messagePool_.Reset();
  messagePool_.Destroy();
  pools_ = false;
  // With the set empty, a free message that arrives after this point matches nothing in
  // FreeInputEvent and cannot touch the destroyed pools.
  live_.clear();
  state_.copyPool = nullptr;
}

int InputModule::OnModuleMessage(int code, LmParam param1, LmParam) {
  switch (code) {
    case kInputCodeFreeEvent:
      FreeInputEvent(param1);
      break;
    case kInputCodeEnable:
      enabled_ = true;
      break;
    case kInputCodeDisable:
      // The On... methods test this flag themselves. First-press reporting, release of the cursor
      // confinement and focus loss still run while input is disabled.
      enabled_ = false;
      break;
    default:
      break;
  }
  return 1;
}

int InputModule::Tick(std::uint32_t now) {
  // An overfull ring would be emptied before the next collection; the messages in it hold pool
  // records, so they are given back here instead of being dropped with them.
  if (Ring().Size() > GetQueueLimit()) DropQueued();
  return CLmModule::Tick(now);
}

void InputModule::DropQueued() {
  SendModuleMessage(kLmErrorModuleId, kLmErrRingOverflow, GetId(), 0);
  while (Ring().Size() > 0) {
    EngineMessage m = Ring().Pop();
    // Only free messages own pool memory, so they alone need work here; other codes are discarded
    // unhandled.
    if (m.code == kInputCodeFreeEvent) FreeInputEvent(m.param1);
  }
  Ring().Clear();
}

void InputModule::Update() {
  DrainMessages();

  const std::uint32_t now = ModuleTime();
  // Zero means there was no earlier update to measure from, so the first pass adds no hover time.
  if (previousUpdate_ != 0) {
    const std::uint32_t step = now - previousUpdate_;
    // The sum stops at the maximum instead of wrapping: 0xFFFFFFF0 plus a step of 100 would
    // otherwise become 84 and make a long rest look short.
    hoverTime_ = hoverTime_ > std::numeric_limits<std::uint32_t>::max() - step
                     ? std::numeric_limits<std::uint32_t>::max()
                     : hoverTime_ + step;
    // With a delay of 500 and steps of 100, the event goes out on the fifth step after the last
    // pointer message. The flag keeps it from repeating on later updates.
    if (hoverTime_ >= hoverDelay_ && !(state_.flags & kInputHoverSent)) {
      SendToHookAndHovered(kInputHover);
      state_.flags |= kInputHoverSent;
    }
  }
  previousUpdate_ = now;

  if (ObjectModule* objects = Objects()) {
    // Objects can move, appear or hide while the pointer rests, so the hit is tested again here.
    // This is skipped during a left press because the pressed object keeps the pointer.
    if (!(state_.flags & kInputLeftHeld)) {
      CLmObject* hit = objects->HitTest(state_.x, state_.y);
      if (state_.hovered) {
        if (!(hit && static_cast<std::int32_t>(hit->GetId()) == state_.hovered && Usable(hit))) RefreshHover();
      } else if (hit && Usable(hit)) {
        RefreshHover();
      }
    }
    if (state_.focus) {
      CLmObject* focus = objects->GetObject(static_cast<std::uint32_t>(state_.focus));
      // An object that was removed or went out of sight must not go on receiving keys.
      if (!focus || !focus->IsShown() || !focus->IsDrawn()) SetFocusObject(0);
    }
  }

  int cx = 0, cy = 0;
  LmRect window;
  // If either query fails, pointerInside_ keeps its last value and no crossing is reported.
  if (GetCore() && host_->GetCursorPos(cx, cy) && host_->GetWindowRect(GetCore()->GetHwnd(), window)) {
    const bool inside = LmPtInRect(window, cx, cy);
    if (inside && !pointerInside_) {
      if (cursorShown_) ApplyCursor();
      SendInputEvent(kInputWindowEnter, hook_);
      pointerInside_ = true;
    } else if (!inside && pointerInside_) {
      SendToHookAndHovered(kInputWindowLeave);
      pointerInside_ = false;
    }
  }
}

// ---- delivery -------------------------------------------------------------------------------

ObjectModule* InputModule::Objects() { return dynamic_cast<ObjectModule*>(GetModule(kLmObjectModuleId)); }

// Objects are held by id and looked up at each use, so one deleted in the meantime gives null here
// instead of a dangling pointer. Id 0 stands for no object.
CLmObject* InputModule::FindObject(std::int32_t id) {
  if (id == 0) return nullptr;
  ObjectModule* objects = Objects();
  return objects ? objects->GetObject(static_cast<std::uint32_t>(id)) : nullptr;
}

// Copies the message into a pool record and queues the record's address. If no state copy can be
// allocated, the message still goes out with param2 as it was; without a record nothing is sent.
bool InputModule::Post(const EngineMessage& message, bool attachState) {
  if (!pools_) return false;
  auto* record = static_cast<EventRecord*>(messagePool_.Alloc(sizeof(EventRecord)));
  if (!record) return false;
  new (record) EventRecord{message, nullptr};
  if (attachState) {
    auto* copy = static_cast<InputState*>(copyPool_.Alloc(sizeof(InputState)));
    if (copy) {
      *new (copy) InputState = state_;
      record->state = copy;
      record->message.param2 = reinterpret_cast<LmParam>(copy);
    }
  }
  // Registered before posting, since FreeInputEvent accepts only records found in this set.
  live_.insert(record);
  PostModuleMessage(kLmObjectModuleId, kObjDeliverInput, reinterpret_cast<LmParam>(&record->message), 0);
  return true;
}

// Codes from kInputEnter to kInputLostFocus go through the target's handler table, one post per
// matching entry, and the result tells whether there was an entry. Other codes are posted to the
// object directly and give true. The result does not report a failed post.
bool InputModule::SendInputEvent(int code, std::int32_t id) {
  CLmObject* object = FindObject(id);
  if (!object) return false;
  if (code >= kInputEnter && code <= kInputLostFocus) {
    bool found = false;
    int index = 0;
    while (const EngineMessage* entry = object->NextHandler(static_cast<std::uint32_t>(code), index)) {
      found = true;
      // An entry with its own param2 keeps it and gets no state copy; only a zero param2 is free
      // to carry one.
      Post(*entry, entry->param2 == 0);
    }
    return found;
  }
  EngineMessage message;
  Post(MakeEngineMessage(message, id, code, 0, 0), false);
  return true;
}

// The hook comes first. An id of 0 sends nothing, and an object that is both hook and hovered gets
// the event twice.
void InputModule::SendToHookAndHovered(int code) {
  SendInputEvent(code, hook_);
  SendInputEvent(code, state_.hovered);
}

void InputModule::FreeInputEvent(LmParam message) {
  auto* record = reinterpret_cast<EventRecord*>(message);
  // The erase compares only the pointer value, so a stale address is rejected without being read.
  if (!record || live_.erase(record) == 0) return;  // not one of ours, or already given back
  if (record->state) copyPool_.Free(record->state);
  messagePool_.Free(record);
}

// ---- pointer --------------------------------------------------------------------------------

void InputModule::UpdatePosition(int& x, int& y) {
  // x and y are changed in place, and callers go on with the converted values: with the view's
  // left edge at 100, an x of 340 becomes 240.
  if (ObjectModule* objects = Objects()) {
    const LmRect view = objects->GetViewRect();
    x -= view.left;
    y -= view.top;
  }
  // Restarted even when the point is unchanged, so a button press at rest also begins a new hover
  // wait.
  hoverTime_ = 0;
  state_.dx = x - state_.x;
  state_.dy = y - state_.y;
  state_.x = x;
  state_.y = y;
  // The new position is stored first, so the state copy sent with the hover end already holds it.
  if ((state_.dx || state_.dy) && (state_.flags & kInputHoverSent)) {
    SendToHookAndHovered(kInputHoverEnd);
    state_.flags &= ~kInputHoverSent;
  }
}

// A left press takes precedence over a right one. While left is held nothing but drags is sent,
// and they go to the object hovered at the press even when the pointer has left it.
void InputModule::OnMouseMove(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  const bool moved = state_.dx || state_.dy;
  if (state_.flags & kInputLeftHeld) {
    if (moved) SendToHookAndHovered(kInputLeftDrag);
    return;
  }
  if ((state_.flags & kInputRightHeld) && moved) {
    SendToHookAndHovered(kInputRightDrag);
    return;
  }
  SendInputEvent(kInputMove, hook_);
  UpdateHover(x, y);
}

// When the hovered object changes, the old one gets its leave before the new one gets enter and
// then move. Over empty space only the leave is sent.
void InputModule::UpdateHover(int x, int y) {
  ObjectModule* objects = Objects();
  if (!objects) return;
  CLmObject* hit = objects->HitTest(x, y);
  if (!hit) {
    if (state_.hovered) {
      SendInputEvent(kInputLeave, state_.hovered);
      state_.hovered = 0;
    }
    return;
  }
  const auto id = static_cast<std::int32_t>(hit->GetId());
  if (id == state_.hovered) {
    SendInputEvent(kInputMove, id);
    return;
  }
  // The pressed object keeps the pointer while a button is held.
  if (state_.flags & (kInputLeftHeld | kInputRightHeld)) return;
  ForgetPress();  // no double click spans two objects
  SendInputEvent(kInputLeave, state_.hovered);
  if (CanHover(id)) {
    state_.hovered = id;
    SendInputEvent(kInputEnter, id);
    SendInputEvent(kInputMove, id);
  } else {
    // An object outside the modal one is treated as if nothing were under the pointer.
    state_.hovered = 0;
  }
}

// While a modal object is visible, only it and its descendants may be hovered. Finding it gone or
// hidden clears modal_, so the restriction does not return when the object is shown again unless
// SetModalObject is called.
bool InputModule::CanHover(std::int32_t id) {
  if (modal_ == 0) return true;
  ObjectModule* objects = Objects();
  if (!objects) return false;
  CLmObject* modal = objects->GetObject(static_cast<std::uint32_t>(modal_));
  if (modal && modal->IsShown() && modal->IsDrawn()) return modal->IsSelfOrDescendant(static_cast<std::uint32_t>(id));
  modal_ = 0;  // the modal object went away or is out of sight
  return true;
}

// Expects a point already converted by UpdatePosition. A found object implies that the object
// module exists, so the view can be read without another check.
bool InputModule::IsPointOnObject(int x, int y, std::int32_t id) {
  CLmObject* object = FindObject(id);
  if (!object) return false;
  // Back to the points the registry's hit test gives objects.
  const LmRect view = Objects()->GetViewRect();
  return object->HitTest(x + view.left, y + view.top);
}

void InputModule::RefreshHover() {
  // The stored point is already converted; hand it back in the form UpdatePosition expects so
  // that replaying it does not move it.
  int x = state_.x, y = state_.y;
  if (ObjectModule* objects = Objects()) {
    const LmRect view = objects->GetViewRect();
    x += view.left;
    y += view.top;
  }
  // A stored x of 240 with the view at 100 goes in as 340 and comes out as 240 again. The deltas
  // are therefore zero, and the replay causes neither a drag nor a hover end, though it does
  // restart the hover time.
  OnMouseMove(x, y, 0);
}

void InputModule::ClearHover() {
  SendInputEvent(kInputLeave, state_.hovered);
  state_.hovered = 0;
}

// ---- buttons and wheel ----------------------------------------------------------------------

void InputModule::OnLButtonDown(int x, int y, std::uint32_t) {
  // Runs before the enabled test and before the position update, so the event carries the previous
  // pointer position.
  if (!pressSeen_) {
    SendToHookAndHovered(kInputFirstPress);
    pressSeen_ = true;
  }
  if (!enabled_) return;
  UpdatePosition(x, y);
  state_.flags |= kInputLeftHeld;
  state_.flags &= ~kInputHoverSent;
  const std::uint32_t now = ModuleTime();
  // Needs the same point exactly and less than the interval between presses: module times 1200 and
  // 1600 make a double click, 1200 and 1700 do not. pressKnown_ is separate from the time because
  // 0 could be a real press time.
  if (pressKnown_ && now - lastPressTime_ < doubleClickInterval_ && x == lastPressX_ && y == lastPressY_) {
    // A third quick press then starts a new pair instead of making a second double click.
    ForgetPress();
    // A target without a double-click handler gets an ordinary press instead, so fast clicking is
    // not lost on it.
    if (!SendInputEvent(kInputDoubleClick, hook_)) SendInputEvent(kInputLeftDown, hook_);
    if (!SendInputEvent(kInputDoubleClick, state_.hovered)) SendInputEvent(kInputLeftDown, state_.hovered);
  } else {
    pressKnown_ = true;
    lastPressTime_ = now;
    lastPressX_ = x;
    lastPressY_ = y;
    SendToHookAndHovered(kInputLeftDown);
  }
  // A press on empty space has hovered at 0 and so clears the focus.
  SetFocusObject(state_.hovered);
}

void InputModule::OnLButtonUp(int x, int y, std::uint32_t) {
  // Whatever confined the cursor for a drag lets it go, even when its object is gone.
  ReleaseLmCursorConfinement();
  if (!enabled_) return;
  UpdatePosition(x, y);
  // Cleared before the sends so that the copies show the button up, and before UpdateHover, which
  // refuses to change objects while it is set.
  state_.flags &= ~(kInputLeftHeld | kInputHoverSent);
  SendInputEvent(kInputLeftUp, hook_);
  SendInputEvent(kInputAfterRelease, hook_);
  SendInputEvent(kInputLeftUp, state_.hovered);
  // Dragging off the object before letting go still gives it the release, but no click. The hook
  // gets the release codes only.
  if (IsPointOnObject(x, y, state_.hovered)) {
    SendInputEvent(kInputLeftClick, state_.hovered);
    SendInputEvent(kInputAfterRelease, state_.hovered);
  }
  UpdateHover(x, y);  // an object change held back while the button was down
}

// Unlike the double click detected in OnLButtonDown, both codes go to each target regardless of
// its handlers, and the button is left marked as not held.
void InputModule::OnLButtonDblClk(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  state_.flags &= ~(kInputLeftHeld | kInputHoverSent);
  SendInputEvent(kInputDoubleClick, hook_);
  SendInputEvent(kInputLeftDown, hook_);
  SendInputEvent(kInputDoubleClick, state_.hovered);
  SendInputEvent(kInputLeftDown, state_.hovered);
}

void InputModule::OnRButtonDown(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  state_.flags |= kInputRightHeld;
  state_.flags &= ~kInputHoverSent;
  SendToHookAndHovered(kInputRightDown);
}

// There is no hover update at the end as there is for the left button; an object change held back
// during the press is picked up by the next move or Update.
void InputModule::OnRButtonUp(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  state_.flags &= ~(kInputRightHeld | kInputHoverSent);
  SendInputEvent(kInputRightUp, hook_);
  SendInputEvent(kInputAfterRelease, hook_);
  SendInputEvent(kInputRightUp, state_.hovered);
  if (IsPointOnObject(x, y, state_.hovered)) {
    SendInputEvent(kInputRightClick, state_.hovered);
    SendInputEvent(kInputAfterRelease, state_.hovered);
  }
}

void InputModule::OnMButtonDown(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  // Press and release share one event code, so the flag must change before the send for the copied
  // state to tell them apart.
  state_.flags |= kInputMiddleHeld;
  state_.flags &= ~kInputHoverSent;
  SendToHookAndHovered(kInputMiddle);
}

void InputModule::OnMButtonUp(int x, int y, std::uint32_t) {
  if (!enabled_) return;
  UpdatePosition(x, y);
  state_.flags &= ~(kInputMiddleHeld | kInputHoverSent);
  SendToHookAndHovered(kInputMiddle);
}

void InputModule::OnMouseWheel(int x, int y, int delta, std::uint32_t) {
  if (!enabled_) return;
  // The wheel message carries a screen point. Taken as it is it would move the stored pointer
  // away from where it really is; without a way to convert it the position stays.
  int ox = 0, oy = 0;
  if (GetCore() && host_->GetClientOrigin(GetCore()->GetHwnd(), ox, oy)) {
    x -= ox;
    y -= oy;
    UpdatePosition(x, y);
  }
  // Only the low 16 bits count, as a signed number: both -120 and 65416 turn the wheel back.
  const auto turn = static_cast<std::int16_t>(delta);
  if (turn == 0) return;
  const int code = turn < 0 ? kInputWheelBack : kInputWheelForward;
  SendInputEvent(code, hook_);
  // The wheel follows the focus object, not the one under the pointer.
  SendInputEvent(code, state_.focus);
}

// ---- keys and characters --------------------------------------------------------------------

void InputModule::OnKeyDown(std::uint32_t vk, std::uint32_t repeat, std::uint32_t keyFlags) {
  if (!enabled_) return;
  state_.keyFlags = keyFlags;
  state_.flags |= kInputKeyHeld;
  state_.keyDown = vk;
  // A key is never listed as both down and up: pressing 65 again after its release sets keyDown to
  // 65 and keyUp to 0.
  if (state_.keyUp == vk) state_.keyUp = 0;
  state_.repeat = repeat;
  SendInputEvent(kInputKeyDown, hook_);
  SendInputEvent(kInputKeyDown, state_.focus);
}

void InputModule::OnKeyUp(std::uint32_t vk, std::uint32_t repeat, std::uint32_t keyFlags) {
  if (!enabled_) return;
  state_.keyFlags = keyFlags;
  state_.flags &= ~kInputKeyHeld;
  state_.keyUp = vk;
  if (state_.keyDown == vk) state_.keyDown = 0;
  state_.repeat = repeat;
  SendInputEvent(kInputKeyUp, hook_);
  SendInputEvent(kInputKeyUp, state_.focus);
}

// Characters arrive byte by byte, and a lead byte waits in leadByte_ for the next call. 0xD6 then
// 0xD0 gives one event with both bytes; 0xD6 then 0x20 drops the lead and sends a space.
void InputModule::OnChar(std::uint32_t byte, std::uint32_t, std::uint32_t) {
  if (!enabled_) return;
  const unsigned b = byte & 0xFF;
  if (leadByte_) {
    const unsigned char lead = leadByte_;
    leadByte_ = 0;
    if (IsGbkTrail(b)) {
      state_.character[0] = lead;
      state_.character[1] = static_cast<unsigned char>(b);
      SendInputEvent(kInputChar, hook_);
      SendInputEvent(kInputChar, state_.focus);
      return;
    }
    // A lead byte without a trail is dropped; this byte stands on its own.
  }
  if (IsGbkLead(b)) {
    leadByte_ = static_cast<unsigned char>(b);
    return;
  }
  // Control characters make no character event, so Enter or Backspace reaches objects only as key
  // events.
  if (b <= 31 || b == 0x7F || b == 0xFF) return;
  state_.character[0] = static_cast<unsigned char>(b);
  // Clears the trail byte of an earlier two-byte character, so that a single byte is not read as a
  // pair.
  state_.character[1] = 0;
  SendInputEvent(kInputChar, hook_);
  SendInputEvent(kInputChar, state_.focus);
}

// ---- focus ----------------------------------------------------------------------------------

std::int32_t InputModule::SetFocusObject(std::int32_t id) {
  ObjectModule* objects = Objects();
  if (!objects) return 0;
  const auto focus = id ? static_cast<std::int32_t>(objects->FindRootAncestor(static_cast<std::uint32_t>(id))) : 0;
  if (focus == state_.focus) return 0;
  const std::int32_t old = state_.focus;
  if (CLmObject* previous = FindObject(old)) {
    previous->RemoveFlags(kObjKeyboardFocus);
    SendInputEvent(kInputLostFocus, old);
  }
  if (CLmObject* next = FindObject(focus)) {
    next->AddFlags(kObjKeyboardFocus);
    SendInputEvent(kInputGotFocus, focus);
  }
  // Set after both sends, so the state copies in the lost and got messages still name the old
  // focus object.
  state_.focus = focus;
  return old;
}

void InputModule::OnKillFocus() {
  ReleaseLmCursorConfinement();
  SendToHookAndHovered(kInputWindowLostFocus);
  // The real release may go to another window, so held buttons are ended here.
  if (state_.flags & kInputLeftHeld) SendInputEvent(kInputLeftUp, state_.hovered);
  if (state_.flags & kInputRightHeld) SendInputEvent(kInputRightUp, state_.hovered);
  SendInputEvent(kInputLeave, state_.hovered);
  ClearHover();
  SetFocusObject(0);
  ShowSystemCursor();
  // Has to follow the sends, which read the held buttons, hovered object and focus from this
  // state. The hook and modal ids are kept outside it and survive.
  state_ = InputState{};
  leadByte_ = 0;  // half a character must not join the first one typed after the focus returns
  pressSeen_ = false;
}

// ---- cursor ---------------------------------------------------------------------------------

void InputModule::ShowSystemCursor() {
  // The cursor is visible once the count reaches 0: from -3 this takes three calls, returning -2,
  // -1 and 0.
  for (int i = 0; i < kCursorLoopLimit && host_->ShowCursor(true) < 0; ++i) {
  }
}

void InputModule::ShowCursor(bool show) {
  if (show == cursorShown_) return;
  cursorShown_ = show;
  if (show) {
    ShowSystemCursor();
  } else {
    for (int i = 0; i < kCursorLoopLimit && host_->ShowCursor(false) >= 0; ++i) {
    }
  }
}

// Choosing a different cursor also brings a hidden one back; setting the same handle again leaves
// it hidden.
void InputModule::SetCursorHandle(LmCursorHandle cursor) {
  if (cursor != cursor_) {
    cursor_ = cursor;
    ShowCursor(true);
  }
  ApplyCursor();
}

namespace {

constexpr std::size_t kCursorFileLimit = std::size_t(1) << 20;
constexpr std::size_t kCursorFilesKept = 64;

// The casts prevent sign extension of bytes from 0x80 up. There is no bounds check, so callers
// must test the size first.
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t Le32(const std::string& b, std::size_t at) { return Le16(b, at) | std::uint32_t(Le16(b, at + 2)) << 16; }

// A static cursor (a directory of images whose entries lie inside the file) or an animated one
// (a RIFF "ACON" form whose size fits the file).
bool IsCursorFile(const std::string& b) {
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "ACON") == 0)
    return Le32(b, 4) >= 4 && Le32(b, 4) <= b.size() - 8;
  if (b.size() < 6 || Le16(b, 0) != 0 || Le16(b, 2) != 2) return false;
  const std::size_t count = Le16(b, 4);
  // The header takes 6 bytes and each entry 16, so two images need 38 bytes before any image data.
  if (count == 0 || b.size() < 6 + count * 16) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + i * 16;
    // Held in 64 bits so that the sum below cannot wrap: offset 0xFFFFFFF0 plus 0x20 bytes would
    // become 0x10 in 32 bits and pass.
    const std::uint64_t bytes = Le32(b, entry + 8), offset = Le32(b, entry + 12);
    if (bytes == 0 || offset < 6 + count * 16 || offset + bytes > b.size()) return false;
  }
  return true;
}

}  // namespace

// The handle is the base plus the path's index, so the third file gets 0x10002. Paths are not
// removed, which keeps handles stable. A known path is answered without reading the file, even
// when the list is full; 0 means failure.
LmCursorHandle InputModule::LoadCursorFile(const char* path) {
  if (!path || !*path) return 0;
  const auto known = std::find(cursorFiles_.begin(), cursorFiles_.end(), path);
  if (known != cursorFiles_.end()) return kLmFirstFileCursor + LmCursorHandle(known - cursorFiles_.begin());
  if (cursorFiles_.size() >= kCursorFilesKept) return 0;
  const std::optional<std::string> bytes = plat::ReadWholeFile(path, kCursorFileLimit);
  if (!bytes || !IsCursorFile(*bytes)) return 0;
  cursorFiles_.emplace_back(path);
  return kLmFirstFileCursor + (cursorFiles_.size() - 1);
}

void InputModule::ApplyCursor() {
  if (!cursorShown_) return;
  if (ObjectModule* objects = Objects()) {
    if (CLmObject* stand = objects->FindObjectByName(kCursorObjectName)) {
      EngineMessage query;
      // Called directly instead of posted, so the message can live on the stack and the cursor
      // object answers before this returns. The host's cursor is then not set here.
      stand->OnMessage(&MakeEngineMessage(query, static_cast<int>(stand->GetId()), kInputCursorQuery, 0, 0));
      return;
    }
  }
  host_->SetCursor(cursor_);
}

// ---- setters --------------------------------------------------------------------------------

void InputModule::SetHoverDelay(std::uint32_t ms) { hoverDelay_ = ms; }

// Does not end the current hover; the restriction is applied when the hovered object next changes.
void InputModule::SetModalObject(std::int32_t id) { modal_ = id; }

// Returns the previous id so that a caller can put it back later.
std::int32_t InputModule::SetHookObject(std::int32_t id) {
  const std::int32_t previous = hook_;
  hook_ = id;
  return previous;
}

std::uint32_t InputModule::SetHookObject(std::uint32_t id) {
  return static_cast<std::uint32_t>(SetHookObject(static_cast<std::int32_t>(id)));
}

// The entry goes into the table of the current hook object and stays there if the hook is changed
// later. Without a hook nothing is stored.
void InputModule::AddHookHandler(std::uint32_t code, const EngineMessage& message) {
  if (CLmObject* hook = FindObject(hook_)) hook->AddHandlerMessage(code, message);
}

void InputModule::RemoveHookHandler(std::uint32_t code) {
  if (CLmObject* hook = FindObject(hook_)) hook->RemoveHandler(code);
}

// ---- window messages ------------------------------------------------------------------------

namespace {

// Sign extension keeps points left of or above the origin negative: 0xFFFB becomes -5.
int PointX(plat::LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
int PointY(plat::LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

}  // namespace

// True means the message was recognised, even if the module is disabled and ignored it.
bool DispatchInputMessage(InputModule& input, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  const auto mouseFlags = static_cast<std::uint32_t>(wParam & 0xFFFF);
  const auto repeat = static_cast<std::uint32_t>(lParam & 0xFFFF);
  const auto keyData = static_cast<std::uint32_t>((lParam >> 16) & 0xFFFF);
  switch (message) {
    case plat::kMsgMouseMove:
      input.OnMouseMove(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgMouseWheel:
      input.OnMouseWheel(PointX(lParam), PointY(lParam), static_cast<std::int16_t>((wParam >> 16) & 0xFFFF),
                         static_cast<std::uint32_t>(wParam & 0xFFFF));
      return true;
    case plat::kMsgLButtonDown:
      input.OnLButtonDown(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgLButtonUp:
      input.OnLButtonUp(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgLButtonDblClk:
      input.OnLButtonDblClk(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgRButtonDown:
      input.OnRButtonDown(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgRButtonUp:
      input.OnRButtonUp(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgMButtonDown:
      input.OnMButtonDown(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgMButtonUp:
      input.OnMButtonUp(PointX(lParam), PointY(lParam), mouseFlags);
      return true;
    case plat::kMsgKeyDown:
      input.OnKeyDown(static_cast<std::uint32_t>(wParam), repeat, keyData);
      return true;
    case plat::kMsgKeyUp:
      input.OnKeyUp(static_cast<std::uint32_t>(wParam), repeat, keyData);
      return true;
    case plat::kMsgChar:
      // Passes one byte at a time; OnChar joins the two halves of a double-byte character.
      input.OnChar(static_cast<std::uint32_t>(wParam & 0xFF), repeat, keyData);
      return true;
    case plat::kMsgKillFocus:
      input.OnKillFocus();
      return true;
    case plat::kMsgSetCursor:
      input.ApplyCursor();
      return true;
    default:
      return false;
  }
}
