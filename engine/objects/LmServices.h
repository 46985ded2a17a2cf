// How scene objects reach the parts of the painter and of the input module they use, through
// small interfaces rather than those modules' classes. A resolver turns the loaded module into the
// interface. By default a module that implements it is taken as it is (the input module, the test
// fakes), and the runtime's painter is reached through an adapter.
#pragma once

#include <cstdint>

#include "engine/runtime/EngineMessage.h"
#include "engine/runtime/ImageRecords.h"

class CLmModule;
struct InputState;

// A cursor as the host knows it. The system cursors are their resource numbers.
using LmCursorHandle = std::uintptr_t;
inline constexpr LmCursorHandle kLmArrowCursor = 32512;
inline constexpr LmCursorHandle kLmHandCursor = 32649;

// The painter's image cache and background, as scene objects use it.
class CLmPaintAccess {
 public:
  virtual ImageRef* GetImageRef(ImageRef* out, const char* name, int frame) = 0;
  virtual ImageDesc* GetImage(const char* cacheName) = 0;
  virtual void FreeImageByName(const char* name) = 0;
  virtual void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) = 0;
  virtual void FillBackground(std::uint32_t colour) = 0;
  virtual int GetViewWidth() = 0;
  virtual int GetViewHeight() = 0;
  virtual double GetFrameRate() = 0;

 protected:
  ~CLmPaintAccess() = default;
};

// The input module's routing, as scene objects use it.
class CLmInputAccess {
 public:
  virtual void AddHookHandler(std::uint32_t code, const EngineMessage& message) = 0;
  virtual void RemoveHookHandler(std::uint32_t code) = 0;
  virtual std::uint32_t SetHookObject(std::uint32_t id) = 0;  // the previous hook
  virtual void SetModalObject(std::uint32_t id) = 0;
  virtual void RefreshHover() = 0;
  virtual void ShowCursor(int show) = 0;
  virtual void SetFocusObject(std::uint32_t id) = 0;
  virtual void SetCursorHandle(LmCursorHandle cursor) = 0;
  // A handle for the cursor file at `path`; 0 when it is missing or not a cursor file.
  virtual LmCursorHandle LoadCursorFile(const char* path) = 0;
  virtual void GetInputState(InputState& out) const = 0;

 protected:
  ~CLmInputAccess() = default;
};

using LmPaintAccessResolver = CLmPaintAccess* (*)(CLmModule* module);
using LmInputAccessResolver = CLmInputAccess* (*)(CLmModule* module);
// Null restores the default.
void SetPaintAccessResolver(LmPaintAccessResolver resolver);
void SetInputAccessResolver(LmInputAccessResolver resolver);
CLmPaintAccess* PaintAccessOf(CLmModule* module);  // null for a null module
CLmInputAccess* InputAccessOf(CLmModule* module);
