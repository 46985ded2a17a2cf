// CLumetraWnd: the window the engine lives in. It embeds the one GameCore, creates and loads the
// five modules, attaches the application's root object, drives the engine with a 5 ms timer and
// turns its window messages into calls on the input module, the painter and the root object.
// The frame's main window derives from it and calls its handlers from its own message handling.
//
// The object registry and the input module belong to other parts of the engine: they are made by
// the factory operations below (which the layers that have them override) and reached through the
// interfaces of LmHostInterfaces.h.
#pragma once

#include <cstdint>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/LmHostInterfaces.h"
#include "engine/runtime/ObjectState.h"
#include "platform/msg/WindowObject.h"

class ResourceModule;
class PaintModule;

namespace plat {
class ClockSource;
}

// Window styles the host reads when it makes its display window.
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;

class CLumetraWnd : public plat::WindowObject {
 public:
  // `ticks` drives the engine clock (tests); the process clock when null.
  explicit CLumetraWnd(plat::ClockSource* ticks = nullptr);
  ~CLumetraWnd() override;

  static CLumetraWnd* CreateObject() { return new CLumetraWnd; }
  static const char* RuntimeClassName() { return "CLumetraWnd"; }
  static constexpr unsigned kSchema = 0xFFFF;

  // Virtual operations, in slot order.
  // Makes the window (top level; `parent` is not used) with the rectangle's size as client size.
  virtual int Create(const char* windowName, std::uint32_t style, std::uint32_t exStyle, const LmRect& rect,
                     plat::Hwnd parent);
  virtual void InitEngine(CLmRectObject* root, ResourceModule* resourceModule);
  virtual void UpdateViewSize();
  virtual void OnTick();
  virtual int GetViewWidth() { return viewWidth_; }
  virtual int GetViewHeight() { return viewHeight_; }
  // A modal dialog of the frame holds the input while it is up.
  virtual void BeginModalState();
  virtual void EndModalState();

  // Module factories, called by InitEngine. Null means the module is not made.
  virtual CLmModule* CreateResourceModule();
  virtual CLmModule* CreateObjectModule() { return nullptr; }
  virtual PaintModule* CreatePaintModule();
  virtual CLmModule* CreateMusicModule();
  virtual CLmModule* CreateInputModule() { return nullptr; }

  GameCore& GetCore() { return core_; }
  CLmRectObject* GetRootObject() const { return root_; }
  std::uint32_t GetTimerId() const { return timerId_; }

  static void TimerProc(plat::Hwnd window, std::uint32_t message, std::uintptr_t id, std::uint32_t tick);

  // Handlers a derived window calls from its own message handling.
  void OnSize(plat::WParam type, int width, int height);
  void OnDestroy();
  plat::LResult OnCopyData(plat::Hwnd from, const plat::CopyData* data);

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override;

 private:
  LmInputTarget* Input();
  LmViewRegistry* Registry();

  CLmRectObject* root_ = nullptr;
  std::uint32_t timerId_ = 0;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  GameCore core_;
};

// The next engine timer id (the program-wide counter starts at 19840323).
std::uint32_t PeekNextEngineTimerId();
