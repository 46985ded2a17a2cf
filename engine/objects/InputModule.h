// InputModule, engine module 1005: turns the host window's mouse, keyboard and focus messages into
// input events for scene objects. It tracks the pointer, the hovered object, the focus object, held
// buttons, hover timing and double clicks, and delivers each event through the target's handler
// table: every entry for the code becomes a message posted to ObjectModule (code 1020) with a copy
// of the input state, and ObjectModule posts it back (code 1044) to be freed. A hook object, when
// set, gets nearly every event before the real target.
//
// Times are module times (the time of the last update), so they move in steps of the 100 ms
// interval. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmServices.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LmHostInterfaces.h"
#include "engine/runtime/LmModule.h"
#include "platform/msg/Message.h"

class ObjectModule;

// Handles of loaded cursor files count up from here, clear of the system cursors' numbers.
inline constexpr LmCursorHandle kLmFirstFileCursor = 0x10000;

// Module codes of the input module.
inline constexpr int kInputCodeFreeEvent = 1044;  // param1: a delivered input message
inline constexpr int kInputCodeEnable = 1045;
inline constexpr int kInputCodeDisable = 1046;

// What the input module asks of the system around the host window: by default the display
// service; tests install their own.
class CLmInputHost {
 public:
  virtual ~CLmInputHost() = default;
  virtual int ShowCursor(bool show) = 0;  // the display count after the change
  virtual void SetCursor(LmCursorHandle cursor) = 0;
  virtual bool GetCursorPos(int& x, int& y) = 0;  // screen pixels; false when unknown
  virtual bool GetWindowRect(LmWindowHandle window, LmRect& screen) = 0;
  virtual bool GetClientOrigin(LmWindowHandle window, int& x, int& y) = 0;  // screen pixels
};

// The display service as the input module's host. The window rectangle is the client area;
// cursor handles other than the system hand show the arrow.
class CLmDisplayInputHost : public CLmInputHost {
 public:
  int ShowCursor(bool show) override;
  void SetCursor(LmCursorHandle cursor) override;
  bool GetCursorPos(int& x, int& y) override;
  bool GetWindowRect(LmWindowHandle window, LmRect& screen) override;
  bool GetClientOrigin(LmWindowHandle window, int& x, int& y) override;
};
CLmInputHost& DisplayInputHost();

// The host window reaches it as its input target, scene objects through their input access.
class InputModule : public CLmModule, public LmInputTarget, public CLmInputAccess {
 public:
  explicit InputModule(CLmInputHost* host = nullptr);  // not owned; the display service when null

  // ---- CLmModule ----
  ~InputModule() override;
  int Init() override;
  void Uninit() override;
  void Update() override;
  int GetId() override { return kLmInputModuleId; }
  const char* GetName() override { return "InputModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;
  std::uint32_t GetQueueLimit() override { return 1024; }
  int Tick(std::uint32_t now) override;

  // ---- virtual operations, in slot order ----
  void OnMouseMove(int x, int y, std::uint32_t keyFlags) override;
  void OnMouseWheel(int x, int y, int delta, std::uint32_t keyFlags) override;  // x, y: screen
  void OnLButtonDown(int x, int y, std::uint32_t keyFlags) override;
  void OnLButtonUp(int x, int y, std::uint32_t keyFlags) override;
  void OnLButtonDblClk(int x, int y, std::uint32_t keyFlags) override;
  void OnRButtonDown(int x, int y, std::uint32_t keyFlags) override;
  void OnRButtonUp(int x, int y, std::uint32_t keyFlags) override;
  void OnMButtonDown(int x, int y, std::uint32_t keyFlags) override;
  void OnMButtonUp(int x, int y, std::uint32_t keyFlags) override;
  void OnKeyDown(std::uint32_t vk, std::uint32_t repeat, std::uint32_t keyFlags) override;
  void OnKeyUp(std::uint32_t vk, std::uint32_t repeat, std::uint32_t keyFlags) override;
  void OnChar(std::uint32_t byte, std::uint32_t repeat, std::uint32_t keyFlags) override;
  void OnKillFocus() override;
  virtual bool IsPointOnObject(int x, int y, std::int32_t id);
  virtual bool CanHover(std::int32_t id);
  virtual void UpdateHover(int x, int y);
  virtual void UpdatePosition(int& x, int& y);
  virtual void FreeInputEvent(LmParam message);
  void RefreshHover() override;
  virtual void Reserved(LmParam, LmParam) {}
  virtual void ClearHover();
  void ApplyCursor() override;
  virtual void SetHoverDelay(std::uint32_t ms);
  virtual void SetModalObject(std::int32_t id);
  virtual std::int32_t SetHookObject(std::int32_t id);
  virtual std::int32_t SetFocusObject(std::int32_t id);
  void SetCursorHandle(LmCursorHandle cursor) override;
  virtual void ShowCursor(bool show);
  void AddHookHandler(std::uint32_t code, const EngineMessage& message) override;
  void RemoveHookHandler(std::uint32_t code) override;
  virtual bool SendInputEvent(int code, std::int32_t id);

  // ---- input access of scene objects (ids as the object layer gives them) ----
  std::uint32_t SetHookObject(std::uint32_t id) override;
  void SetModalObject(std::uint32_t id) override { SetModalObject(static_cast<std::int32_t>(id)); }
  void ShowCursor(int show) override { ShowCursor(show != 0); }
  void SetFocusObject(std::uint32_t id) override { SetFocusObject(static_cast<std::int32_t>(id)); }
  // Cursor files are checked and remembered by path; the host shows them as it can.
  LmCursorHandle LoadCursorFile(const char* path) override;
  void GetInputState(InputState& out) const override { out = state_; }

  // ---- non-virtual ----
  const InputState& State() const { return state_; }
  std::int32_t GetHookObject() const { return hook_; }
  std::int32_t GetModalObject() const { return modal_; }
  bool IsInputEnabled() const { return enabled_; }
  bool IsPointerInWindow() const { return pointerInside_; }
  // Input messages handed out and not yet given back.
  std::size_t OutstandingEvents() const { return live_.size(); }

 private:
  struct EventRecord;

  ObjectModule* Objects();
  CLmObject* FindObject(std::int32_t id);
  std::uint32_t ModuleTime() const { return GetLastUpdate(); }
  bool Post(const EngineMessage& message, bool attachState);
  void SendToHookAndHovered(int code);
  void ForgetPress() { pressKnown_ = false; lastPressTime_ = 0; }
  void DropQueued();
  void ShowSystemCursor();

  CLmInputHost* host_;
  unsigned char leadByte_ = 0;
  CLmBlockPool copyPool_;
  CLmBlockPool messagePool_;
  bool pools_ = false;
  std::unordered_set<EventRecord*> live_;
  InputState state_;
  std::int32_t hook_ = 0;
  std::uint32_t hoverDelay_ = 500;
  std::uint32_t hoverTime_ = 0;
  std::uint32_t lastPressTime_ = 0;
  std::int32_t lastPressX_ = 0;
  std::int32_t lastPressY_ = 0;
  bool pressKnown_ = false;
  std::uint32_t doubleClickInterval_ = 500;
  std::uint32_t previousUpdate_ = 0;
  LmCursorHandle cursor_ = kLmArrowCursor;
  bool cursorShown_ = true;
  bool pointerInside_ = false;
  bool pressSeen_ = false;
  bool enabled_ = true;
  std::int32_t modal_ = 0;
  std::vector<std::string> cursorFiles_;  // handle kLmFirstFileCursor + i
};

// Hands one window message of the host window to the module: mouse, wheel, key, character, focus
// loss and cursor messages, decoded as the platform layer encodes them. Mouse points are signed
// 16-bit halves of lParam (the wheel's a screen point, its delta the high half of wParam, its key
// flags the low half); key and character messages give the repeat count from the low half of the
// key data and, as key flags, its high half (scan code, extended, context, previous state,
// transition). False for other messages; the focus and capture calls stay with the host.
bool DispatchInputMessage(InputModule& input, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
