// What the display's front (the public calls, input translation) shares with its back ends.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/Display.h"

namespace plat::display {

// The display state of one window: the attachment of its message window.
struct Window {
  Hwnd hwnd = 0;
  std::uint32_t thread = 0;
  int width = 0, height = 0;  // client size
  int screenX = 0, screenY = 0;
  std::string title;  // GBK
  bool visible = false;
  bool resizable = false;
  bool borderless = false;
  bool minimized = false;
  bool inputEnabled = true;
  int flashCount = 0;
  // The last frame handed over, and the parts of it the screen has not been given yet.
  std::vector<std::uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  std::uint32_t presentCount = 0;
  std::vector<DisplayRect> pending;
  bool flushQueued = false;
  bool shown = false;  // a frame has reached the screen
  // Marked for painting.
  std::vector<DisplayRect> invalid;
  bool paintPosted = false;
  // The back end's own window.
  void* native = nullptr;
  std::uint32_t nativeId = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual DisplayBackend Kind() const = 0;
  // Called on the window's thread without the state lock held.
  virtual bool Create(const std::shared_ptr<Window>& window) = 0;
  virtual void Destroy(Hwnd hwnd, void* native) = 0;
  virtual void Show(Hwnd hwnd, bool show) = 0;
  virtual void SetTitle(Hwnd hwnd, const std::string& utf8) = 0;
  virtual void SetSize(Hwnd hwnd, int width, int height) = 0;
  virtual void Flush(Hwnd hwnd) = 0;  // the window has pending frame parts
  virtual void Raise(Hwnd hwnd) = 0;
  virtual void Minimize(Hwnd hwnd) = 0;
  virtual void Flash(Hwnd hwnd, bool briefly) = 0;
  virtual void SetPosition(Hwnd hwnd, int x, int y) = 0;  // the client area's top-left on the screen
  // The desktop less what panels keep for themselves; false when the back end does not know.
  virtual bool WorkArea(DisplayRect* area) = 0;
  // Keeps the pointer inside `rect` (client coordinates) of the window; null lets it go.
  virtual void ClipCursor(Hwnd hwnd, const DisplayRect* rect) = 0;
  virtual void Capture(bool on) = 0;
  virtual void Cursor(CursorShape shape, bool visible) = 0;
  virtual void Ime(Hwnd hwnd, int x, int y) = 0;
  virtual bool SetClipboard(const std::string& utf8) = 0;
  virtual std::string GetClipboard() = 0;
  virtual int ShowMessageBox(const std::string& utf8Text, const std::string& utf8Caption, unsigned type) = 0;
  virtual void ScreenSize(int* width, int* height) = 0;
  // False when the back end does not know (headless: the front keeps the last injected point).
  virtual bool PointerPosition(int* x, int* y) = 0;
  // The desktop's own id of the window (an X11 window id); 0 when there is none.
  virtual std::uint64_t NativeWindowId(Hwnd hwnd) = 0;
  // Overwrites `pixels` (width x height, the kept frame's size) with what the screen shows of the
  // window's client area; false when the back end cannot read the screen.
  virtual bool ReadScreen(Hwnd hwnd, int width, int height, std::vector<std::uint32_t>* pixels) = 0;
};

struct State {
  std::mutex mu;
  std::map<Hwnd, std::shared_ptr<Window>> windows;
  Hwnd focus = 0;
  Hwnd capture = 0;
  CursorShape cursor = CursorShape::kArrow;
  int cursorCount = 0;
  bool shift = false, control = false, alt = false;
  WParam buttons = 0;  // mouse buttons held, as MK_ flags
  int pointerX = 0, pointerY = 0;  // screen point of the last mouse event
  Hwnd clipWindow = 0;             // the window the pointer is kept inside (0: none)
  DisplayRect clipRect;
  std::string clipboard;  // headless, GBK
  std::deque<int> answers;
  std::vector<MessageBoxRecord> records;
  Backend* backend = nullptr;
  int destroyHook = 0;
};

State& GetState();
std::shared_ptr<Window> FindWindow(Hwnd hwnd);  // takes the lock

// Starts SDL video on the calling thread, installs the SDL back end, runs uiMain on a new thread and
// serves the display until it returns. False (and nothing run) when SDL video cannot start.
bool RunSdlMain(const std::function<int()>& uiMain, int* result);
// Null restores the headless back end.
void InstallBackend(Backend* backend);
// Runs uiMain on a new thread and waits for it.
int RunOnUiThread(const std::function<int()>& uiMain);

// Clips r to the w x h area; false when nothing is left.
bool ClipRect(DisplayRect* r, int w, int h);

// The first button's answer of a box type.
int FirstButtonOf(unsigned type);

}  // namespace plat::display
