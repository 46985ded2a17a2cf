// The display's front: window registry, frames, invalid marks, focus, capture, cursor, clipboard
// and message boxes, input translation into window messages, and the headless back end.
#include "platform/display/Display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Sync.h"
#include "platform/display/DisplayInternal.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace plat {
namespace display {

// Shared limit for a window's invalid list and its pending list. When a list is full, its marks
// are merged into one bounding box, so memory and paint work stay bounded.
constexpr std::size_t kMaxInvalidRects = 16;

namespace {

// Stands in for a screen: window state lives in the registry, and changes a window manager would
// make are fed back through InjectInput. Calls that return false or 0 tell the front to use its
// own fallback.
class HeadlessBackend final : public Backend {
 public:
  DisplayBackend Kind() const override { return DisplayBackend::kHeadless; }
  bool Create(const std::shared_ptr<Window>&) override { return true; }
  void Destroy(Hwnd, void*) override {}
  void Show(Hwnd, bool) override {}
  void SetTitle(Hwnd, const std::string&) override {}
  void SetSize(Hwnd hwnd, int width, int height) override {
    // A headless window takes any size at once, as a window manager would grant it.
    DisplayInput in;
    in.kind = DisplayInput::kResized;
    in.x = width;
    in.y = height;
    // InjectInput takes the state lock itself, so callers reach this after releasing it. It stores
    // the new size and posts kMsgSize.
    InjectInput(hwnd, in);
  }
  void Flush(Hwnd) override {}
  void Raise(Hwnd) override {}
  void Minimize(Hwnd hwnd) override {
    DisplayInput in;
    in.kind = DisplayInput::kMinimized;
    InjectInput(hwnd, in);
  }
  void Flash(Hwnd, bool) override {}
  void SetPosition(Hwnd hwnd, int x, int y) override {
    if (auto w = FindWindow(hwnd)) {
      std::lock_guard lock(GetState().mu);
      w->screenX = x;
      w->screenY = y;
    }
  }
  // False makes GetWorkArea use the whole screen, here 1024 by 768.
  bool WorkArea(DisplayRect*) override { return false; }
  void ClipCursor(Hwnd, const DisplayRect*) override {}
  void Capture(bool) override {}
  void Cursor(CursorShape, bool) override {}
  void Ime(Hwnd, int, int) override {}
  bool SetClipboard(const std::string&) override { return true; }
  std::string GetClipboard() override { return {}; }
  int ShowMessageBox(const std::string&, const std::string&, unsigned) override { return 0; }
  void ScreenSize(int* width, int* height) override {
    *width = 1024;
    *height = 768;
  }
  // False makes GetCursorPos answer with the position of the last injected mouse event.
  bool PointerPosition(int*, int*) override { return false; }
  std::uint64_t NativeWindowId(Hwnd) override { return 0; }
  bool ReadScreen(Hwnd, int, int, std::vector<std::uint32_t>*) override { return false; }
};

HeadlessBackend& Headless() {
  static HeadlessBackend backend;
  return backend;
}

// The bounding box, which may cover ground neither rectangle had: {0,0,10,10} and {20,20,30,30}
// give {0,0,30,30}.
DisplayRect UnionOf(const DisplayRect& a, const DisplayRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Runs as the destroy hook that AttachDisplayWindow installs. It drops the window from the
// registry together with any focus, capture or cursor clip it held, so later lookups fail; a
// handle that is not registered is ignored.
void OnWindowDestroyed(Hwnd hwnd) {
  State& s = GetState();
  std::shared_ptr<Window> w;
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return;
    w = it->second;
    s.windows.erase(it);
    if (s.focus == hwnd) s.focus = 0;
    if (s.capture == hwnd) s.capture = 0;
    if (s.clipWindow == hwnd) s.clipWindow = 0;
    backend = s.backend;
  }
  // Done after the lock is released. The local shared_ptr keeps the window alive although the
  // registry has let go of it.
  if (w->native) backend->Destroy(hwnd, w->native);
}

bool IsBoxHeadless() { return GetState().backend->Kind() == DisplayBackend::kHeadless; }

}  // namespace

State& GetState() {
  static State* state = [] {
    auto* s = new State;  // lives to the end of the process: threads may still ask at exit
    s->backend = &Headless();
    return s;
  }();
  return *state;
}

// The returned pointer keeps the object alive even if the window is destroyed meanwhile, but its
// changing fields must still be read and written under the state lock.
std::shared_ptr<Window> FindWindow(Hwnd hwnd) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

// Edges on the right and bottom are exclusive. In an 8 by 8 area {-5,0,10,10} becomes {0,0,8,8},
// while {8,0,10,8} ends with left equal to right and gives false. The rectangle is altered in both
// cases, so callers drop it on false.
bool ClipRect(DisplayRect* r, int w, int h) {
  r->left = std::max(r->left, 0);
  r->top = std::max(r->top, 0);
  r->right = std::min(r->right, w);
  r->bottom = std::min(r->bottom, h);
  return r->left < r->right && r->top < r->bottom;
}

// The low four bits select the set of buttons; other flags in type do not affect the answer.
int FirstButtonOf(unsigned type) {
  switch (type & 0xF) {
    case kMbYesNo:
    case kMbYesNoCancel:
      return kIdYes;
    default:
      return kIdOk;
  }
}

// Blocks the caller until uiMain has ended. EndThreadQueue is called on the new thread because the
// queue to end is that thread's own, and the join makes the result visible here.
int RunOnUiThread(const std::function<int()>& uiMain) {
  int result = 0;
  std::thread ui([&] {
    result = uiMain();
    EndThreadQueue();
  });
  ui.join();
  return result;
}

void InstallBackend(Backend* backend) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  // A null back end falls back to the headless one, so the pointer in the state stays usable.
  // Ownership is not taken: an installed back end must outlive its use.
  s.backend = backend ? backend : &Headless();
}

}  // namespace display

using display::Backend;
using display::FindWindow;
using display::GetState;
using display::State;
using display::Window;

int RunDisplayMain(const std::function<int()>& uiMain) {
  const char* mode = std::getenv("ZELK_DISPLAY");
  std::string m = mode ? mode : "";
  bool want = m != "headless";
  // "headless" rules out a screen and "sdl" tries one regardless. For any other value, or none, a
  // screen is tried if DISPLAY or WAYLAND_DISPLAY is set.
  if (want && m != "sdl" && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) want = false;
  if (want) {
    int result = 0;
    // The result counts only when RunSdlMain returns true; otherwise uiMain runs through the
    // headless path below.
    if (display::RunSdlMain(uiMain, &result)) return result;
    Trace("display: no display could be opened, running headless");
  }
  return display::RunOnUiThread(uiMain);
}

DisplayBackend CurrentDisplayBackend() {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  return s.backend->Kind();
}

bool AttachDisplayWindow(Hwnd hwnd, const DisplayWindowOptions& options) {
  // Only the thread that owns the window may attach it, which also keeps two threads from
  // attaching the same handle between the two locked blocks below.
  if (!IsLocalWindow(hwnd) || WindowThreadId(hwnd) != CurrentThreadId()) return false;
  State& s = GetState();
  auto w = std::make_shared<Window>();
  w->hwnd = hwnd;
  w->thread = WindowThreadId(hwnd);
  w->width = std::max(options.width, 1);
  w->height = std::max(options.height, 1);
  w->title = options.title;
  w->visible = options.visible;
  w->resizable = options.resizable;
  w->borderless = options.borderless;
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    if (s.windows.count(hwnd)) return false;
    // One hook serves all windows and is installed with the first attach. Testing it under the
    // lock keeps two threads from adding it twice.
    if (s.destroyHook == 0) s.destroyHook = AddWindowDestroyHook(display::OnWindowDestroyed);
    backend = s.backend;
  }
  // On failure nothing has been registered, so the handle does not become a display window and may
  // be attached later.
  if (!backend->Create(w)) return false;
  {
    std::lock_guard lock(s.mu);
    s.windows[hwnd] = w;
  }
  SetWindowAttachment(hwnd, w);
  // Sent after registration, so a handler that asks for the client size already finds the window.
  // It gives the window its first size without waiting for a change.
  SendMessage(hwnd, kMsgSize, kSizeRestored, MakePointParam(w->width, w->height));
  return true;
}

bool IsDisplayWindow(Hwnd hwnd) { return FindWindow(hwnd) != nullptr; }

bool ShowDisplayWindow(Hwnd hwnd, bool show) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  State& s = GetState();
  Backend* backend;
  {
    // The back end pointer is copied under the lock and called after it is released, because a
    // back end may come back through FindWindow or InjectInput, which lock the same state. Other
    // functions here follow the same order.
    std::lock_guard lock(s.mu);
    w->visible = show;
    backend = s.backend;
  }
  backend->Show(hwnd, show);
  PostMessage(hwnd, kMsgShowWindow, show ? 1 : 0, 0);
  return true;
}

bool SetWindowTitle(Hwnd hwnd, std::string_view gbkTitle) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    w->title = std::string(gbkTitle);
    backend = s.backend;
  }
  // The registry keeps the title in GBK, as the program passes it; the back end receives UTF-8.
  backend->SetTitle(hwnd, GbkToUtf8(gbkTitle));
  return true;
}

std::string GetWindowTitle(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return {};
  std::lock_guard lock(GetState().mu);
  return w->title;
}

bool GetClientSize(Hwnd hwnd, int* width, int* height) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  // A minimized window reports 0 by 0, but its stored size is left alone so that kRestored can
  // announce it again.
  if (width) *width = w->minimized ? 0 : w->width;
  if (height) *height = w->minimized ? 0 : w->height;
  return true;
}

bool SetClientSize(Hwnd hwnd, int width, int height) {
  // Sizes run from 1 to 32767 in each direction. The new size is not stored here: it takes effect
  // when it comes back as a kResized input, as the headless back end does at once.
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
  auto w = FindWindow(hwnd);
  if (!w) return false;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  backend->SetSize(hwnd, width, height);
  return true;
}

bool IsWindowMinimized(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  return w->minimized;
}

bool MinimizeDisplayWindow(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  backend->Minimize(hwnd);
  return true;
}

bool FlashDisplayWindow(Hwnd hwnd, bool briefly) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  Backend* backend;
  {
    State& s = GetState();
    std::lock_guard lock(s.mu);
    // Nothing is counted or flashed for the focused window, yet the call succeeds.
    if (s.focus == hwnd) return true;  // the user is looking at it already
    ++w->flashCount;
    backend = s.backend;
  }
  backend->Flash(hwnd, briefly);
  return true;
}

int GetFlashCount(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return 0;
  std::lock_guard lock(GetState().mu);
  return w->flashCount;
}

bool GetClientOrigin(Hwnd hwnd, int* x, int* y) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  if (x) *x = w->screenX;
  if (y) *y = w->screenY;
  return true;
}

bool SetClientOrigin(Hwnd hwnd, int x, int y) {
  if (!FindWindow(hwnd)) return false;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  // The stored origin is left to the back end; the headless one writes screenX and screenY
  // directly.
  backend->SetPosition(hwnd, x, y);
  return true;
}

bool BringWindowToFront(Hwnd hwnd) {
  if (!FindWindow(hwnd)) return false;
  SetFocus(hwnd);
  return true;
}

DisplayRect GetWorkArea() {
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  DisplayRect area;
  // An answer with no area is treated like no answer, and the whole screen is used instead.
  if (backend->WorkArea(&area) && area.right > area.left && area.bottom > area.top) return area;
  int w = 0, h = 0;
  backend->ScreenSize(&w, &h);
  return DisplayRect{0, 0, w, h};
}

// Confines the cursor to a part of a window's client area. A null rect lifts whatever confinement
// exists, and hwnd is then ignored. A rectangle that lies wholly outside the client area gives
// false and leaves the earlier confinement as it was.
bool ClipCursorToWindow(Hwnd hwnd, const DisplayRect* rect) {
  State& s = GetState();
  Backend* backend;
  Hwnd released = 0;
  {
    std::lock_guard lock(s.mu);
    backend = s.backend;
    if (!rect) {
      if (s.clipWindow == 0) return true;
      released = s.clipWindow;
      s.clipWindow = 0;
      s.clipRect = {};
    } else {
      auto it = s.windows.find(hwnd);
      if (it == s.windows.end()) return false;
      DisplayRect r = *rect;
      if (!display::ClipRect(&r, it->second->width, it->second->height)) return false;
      // Only one window can hold the cursor. If another one does, its hold is lifted through the
      // back end before the new one is set.
      if (s.clipWindow != 0 && s.clipWindow != hwnd) released = s.clipWindow;
      s.clipWindow = hwnd;
      s.clipRect = r;
    }
  }
  if (released) backend->ClipCursor(released, nullptr);
  if (rect) {
    DisplayRect r;
    {
      std::lock_guard lock(s.mu);
      r = s.clipRect;
    }
    backend->ClipCursor(hwnd, &r);
  }
  return true;
}

bool GetCursorClip(Hwnd* window, DisplayRect* rect) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  if (window) *window = s.clipWindow;
  if (rect) *rect = s.clipRect;
  return s.clipWindow != 0;
}

// Covers the three modifier keys, whose state InjectInput keeps from key events and clears on
// focus loss; other keys read as up.
bool IsKeyDown(std::uint32_t virtualKey) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  switch (virtualKey) {
    case vk::kShift: return s.shift;
    case vk::kControl: return s.control;
    case vk::kMenu: return s.alt;
    default: return false;
  }
}

std::uint64_t GetNativeWindowId(Hwnd window) {
  if (!FindWindow(window)) return 0;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  return backend ? backend->NativeWindowId(window) : 0;
}

void GetScreenSize(int* width, int* height) {
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  int w = 0, h = 0;
  backend->ScreenSize(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

bool EnableWindowInput(Hwnd hwnd, bool enable) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  w->inputEnabled = enable;
  return true;
}

bool IsWindowInputEnabled(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  return w->inputEnabled;
}

// Copies the changed parts of a full picture into the window's kept frame and asks the back end to
// show them. Both buffers are width pixels per row without padding, and rects in dirty are clipped
// to the picture. An empty dirty list means the whole picture.
bool PresentWindowFrame(Hwnd hwnd, const std::uint32_t* pixels, int width, int height,
                        std::span<const DisplayRect> dirty) {
  if (!pixels || width <= 0 || height <= 0) return false;
  auto w = FindWindow(hwnd);
  if (!w) return false;
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool whole = dirty.empty();
    // A new picture size makes the kept frame and its pending rects meaningless, so the frame
    // starts over zeroed and is copied whole whatever dirty says.
    if (w->frameWidth != width || w->frameHeight != height) {
      w->frame.assign(count, 0);
      w->frameWidth = width;
      w->frameHeight = height;
      w->pending.clear();
      whole = true;
    }
    auto take = [&](DisplayRect r) {
      if (!display::ClipRect(&r, width, height)) return;
      for (int y = r.top; y < r.bottom; ++y) {
        // The same index fits both buffers. In a picture 100 wide, row 2 from column 5 starts at
        // 205, and each pixel is 4 bytes.
        const std::size_t at = static_cast<std::size_t>(y) * width + r.left;
        std::memcpy(&w->frame[at], pixels + at, static_cast<std::size_t>(r.right - r.left) * 4);
      }
      // With 16 rects pending, the next one folds all 17 into a single bounding box; repainting
      // too much is harmless, losing a rect is not.
      if (w->pending.size() >= display::kMaxInvalidRects) {
        DisplayRect u = w->pending[0];
        for (const auto& p : w->pending) u = display::UnionOf(u, p);
        w->pending.assign(1, display::UnionOf(u, r));
      } else {
        w->pending.push_back(r);
      }
    };
    if (whole) {
      w->pending.clear();
      take(DisplayRect{0, 0, width, height});
    } else {
      for (const auto& r : dirty) take(r);
    }
    ++w->presentCount;
    if (w->presentCount == 1) TraceStartupPhase("first frame of \"" + w->title + "\" presented");
    // Headless, the kept frame is the screen. Otherwise one flush request at a time carries
    // whatever is pending when the service gets to it.
    backend = s.backend;
    if (backend->Kind() == DisplayBackend::kHeadless) {
      w->pending.clear();
      // Null means no flush is needed, so the call after the lock is skipped.
      backend = nullptr;
    } else if (w->flushQueued || w->pending.empty()) {
      backend = nullptr;
    } else {
      w->flushQueued = true;
    }
  }
  if (backend) backend->Flush(hwnd);
  return true;
}

// Adds a rectangle to the window's invalid marks, the whole client area when rect is null. Marks
// pile up behind a single kMsgPaint, and the painter reads them with GetInvalidRects and clears
// them with ValidateWindow.
bool InvalidateWindowRect(Hwnd hwnd, const DisplayRect* rect) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  bool post = false;
  {
    std::lock_guard lock(GetState().mu);
    DisplayRect r = rect ? *rect : DisplayRect{0, 0, w->width, w->height};
    // Nothing visible to repaint is still a success; no message is posted.
    if (!display::ClipRect(&r, w->width, w->height)) return true;
    if (w->invalid.size() >= display::kMaxInvalidRects) {
      DisplayRect u = r;
      for (const auto& p : w->invalid) u = display::UnionOf(u, p);
      w->invalid.assign(1, u);
    } else {
      w->invalid.push_back(r);
    }
    // paintPosted stays true until ValidateWindow, so ten calls before the painter runs post one
    // message.
    if (!w->paintPosted) post = w->paintPosted = true;
  }
  if (post && !PostMessage(hwnd, kMsgPaint, 0, 0)) {
    std::lock_guard lock(GetState().mu);
    // The message did not go out, so the flag is taken back; otherwise later calls would wait for
    // a paint that never comes.
    w->paintPosted = false;
  }
  return true;
}

std::vector<DisplayRect> GetInvalidRects(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return {};
  std::lock_guard lock(GetState().mu);
  return w->invalid;
}

bool ValidateWindow(Hwnd hwnd) {
  auto w = FindWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(GetState().mu);
  // A paint handler has to call this: while paintPosted is set, new marks post no further
  // kMsgPaint.
  w->invalid.clear();
  w->paintPosted = false;
  return true;
}

bool ReadPresentedFrame(Hwnd hwnd, PresentedFrame* frame) {
  auto w = FindWindow(hwnd);
  if (!w || !frame) return false;
  std::lock_guard lock(GetState().mu);
  frame->width = w->frameWidth;
  frame->height = w->frameHeight;
  frame->pixels = w->frame;
  frame->presentCount = w->presentCount;
  return true;
}

bool ReadWindowScreen(Hwnd hwnd, PresentedFrame* frame) {
  // The presented frame is read first and supplies the size. The headless back end reads no
  // screen, so there the presented pixels are the answer.
  if (!ReadPresentedFrame(hwnd, frame)) return false;
  if (frame->width <= 0 || frame->height <= 0) return true;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  if (backend) backend->ReadScreen(hwnd, frame->width, frame->height, &frame->pixels);
  return true;
}

// Moves the focus and returns its former holder. An hwnd of 0 takes the focus away altogether. The
// result 0 means either that no window had it or that hwnd is unknown. Setting the focus where it
// already is posts nothing and raises nothing.
Hwnd SetFocus(Hwnd hwnd) {
  State& s = GetState();
  Hwnd old;
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    if (hwnd && !s.windows.count(hwnd)) return 0;
    old = s.focus;
    if (old == hwnd) return old;
    s.focus = hwnd;
    backend = s.backend;
  }
  // The old window hears of its loss before the new one hears of its gain, and each message names
  // the other window.
  if (old) PostMessage(old, kMsgKillFocus, hwnd, 0);
  if (hwnd) {
    PostMessage(hwnd, kMsgSetFocus, old, 0);
    backend->Raise(hwnd);
  }
  return old;
}

Hwnd GetFocus() {
  std::lock_guard lock(GetState().mu);
  return GetState().focus;
}

// Sends mouse input to one window wherever the pointer is. An unknown hwnd gives 0 and leaves the
// capture unchanged.
Hwnd SetCapture(Hwnd hwnd) {
  State& s = GetState();
  Hwnd old;
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    if (!s.windows.count(hwnd)) return 0;
    old = s.capture;
    s.capture = hwnd;
    backend = s.backend;
  }
  // The back end is told only when capture begins; passing it from one window to another changes
  // just the registry, which InjectInput consults.
  if (!old) backend->Capture(true);
  return old;
}

bool ReleaseCapture() {
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    if (!s.capture) return true;
    s.capture = 0;
    backend = s.backend;
  }
  backend->Capture(false);
  return true;
}

Hwnd GetCapture() {
  std::lock_guard lock(GetState().mu);
  return GetState().capture;
}

void SetCursorShape(CursorShape shape) {
  State& s = GetState();
  Backend* backend;
  bool visible;
  {
    std::lock_guard lock(s.mu);
    // Repeated calls with the same shape, as happen on mouse moves, stop here and never reach the
    // back end.
    if (s.cursor == shape) return;
    s.cursor = shape;
    visible = s.cursorCount >= 0;
    backend = s.backend;
  }
  backend->Cursor(shape, visible);
}

bool GetCursorPos(int* x, int* y) {
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    backend = s.backend;
  }
  int px = 0, py = 0;
  // Without an answer from the back end, the screen position of the last mouse input is used.
  if (!backend->PointerPosition(&px, &py)) {
    std::lock_guard lock(s.mu);
    px = s.pointerX;
    py = s.pointerY;
  }
  if (x) *x = px;
  if (y) *y = py;
  return true;
}

CursorShape GetCursorShape() {
  std::lock_guard lock(GetState().mu);
  return GetState().cursor;
}

// Showing and hiding are counted, and the cursor is visible while the count is 0 or more. From 0,
// two hides give -2, so two shows are needed to bring it back. The back end is called only when
// visibility changes, here at the first hide and the second show.
int ShowCursor(bool show) {
  State& s = GetState();
  Backend* backend;
  int count;
  bool changed;
  CursorShape shape;
  {
    std::lock_guard lock(s.mu);
    const bool was = s.cursorCount >= 0;
    s.cursorCount += show ? 1 : -1;
    count = s.cursorCount;
    changed = was != (count >= 0);
    shape = s.cursor;
    backend = s.backend;
  }
  if (changed) backend->Cursor(shape, count >= 0);
  return count;
}

bool SetImeCompositionPos(Hwnd hwnd, int x, int y) {
  if (!FindWindow(hwnd)) return false;
  Backend* backend;
  {
    std::lock_guard lock(GetState().mu);
    backend = GetState().backend;
  }
  backend->Ime(hwnd, x, y);
  return true;
}

bool SetClipboardText(std::string_view gbkText) {
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    backend = s.backend;
    // Headless text stays inside the process in GBK, so it is read back without any conversion.
    if (backend->Kind() == DisplayBackend::kHeadless) {
      s.clipboard = std::string(gbkText);
      return true;
    }
  }
  return backend->SetClipboard(GbkToUtf8(gbkText));
}

std::string GetClipboardText() {
  State& s = GetState();
  Backend* backend;
  {
    std::lock_guard lock(s.mu);
    backend = s.backend;
    if (backend->Kind() == DisplayBackend::kHeadless) return s.clipboard;
  }
  return Utf8ToGbk(backend->GetClipboard());
}

int MessageBox(Hwnd owner, std::string_view gbkText, std::string_view gbkCaption, unsigned type) {
  std::string caption = gbkCaption.empty() ? std::string("错误") : std::string(gbkCaption);
  // The owner is disabled only if it was enabled, and only then enabled again. With two boxes on
  // one owner, the inner one leaves it disabled for the outer one.
  const bool disable = owner && IsWindowInputEnabled(owner);
  if (disable) EnableWindowInput(owner, false);
  int answer = 0;
  if (display::IsBoxHeadless()) {
    State& s = GetState();
    std::lock_guard lock(s.mu);
    // Headless, answers queued by PushMessageBoxAnswer are used in order; once they run out, the
    // box is answered with its first button. The call is recorded either way.
    if (s.answers.empty()) {
      answer = display::FirstButtonOf(type);
    } else {
      answer = s.answers.front();
      s.answers.pop_front();
    }
    s.records.push_back(MessageBoxRecord{owner, std::string(gbkText), caption, type, answer});
  } else {
    Backend* backend;
    {
      std::lock_guard lock(GetState().mu);
      backend = GetState().backend;
    }
    answer = backend->ShowMessageBox(GbkToUtf8(gbkText), GbkToUtf8(caption), type);
  }
  if (disable) EnableWindowInput(owner, true);
  return answer;
}

void PushMessageBoxAnswer(int answer) {
  std::lock_guard lock(GetState().mu);
  GetState().answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeMessageBoxRecords() {
  std::lock_guard lock(GetState().mu);
  std::vector<MessageBoxRecord> out;
  // Swapping hands over the records and empties the list, so a box is reported once.
  out.swap(GetState().records);
  return out;
}

// ---- Keys -----------------------------------------------------------------------------------
std::uint32_t ScanCodeOfKey(std::uint32_t key) {
  static constexpr char kTop[] = "QWERTYUIOP";
  static constexpr char kMiddle[] = "ASDFGHJKL";
  static constexpr char kBottom[] = "ZXCVBNM";
  // The range check also keeps 0 away from strchr, which would match the end of the string. Codes
  // follow the rows of the keyboard: W is second in the top row, so 0x10 + 1 = 0x11.
  if (key >= 'A' && key <= 'Z') {
    if (const char* p = std::strchr(kTop, static_cast<int>(key))) return 0x10 + static_cast<std::uint32_t>(p - kTop);
    if (const char* p = std::strchr(kMiddle, static_cast<int>(key))) return 0x1E + static_cast<std::uint32_t>(p - kMiddle);
    if (const char* p = std::strchr(kBottom, static_cast<int>(key))) return 0x2C + static_cast<std::uint32_t>(p - kBottom);
  }
  // On the keyboard 0 comes after 9, so 1 to 9 take 0x02 to 0x0A and 0 takes 0x0B.
  if (key >= '1' && key <= '9') return 0x02 + (key - '1');
  if (key == '0') return 0x0B;
  if (key >= vk::kF1 && key < vk::kF1 + 10) return 0x3B + (key - vk::kF1);
  switch (key) {
    case vk::kEscape: return 0x01;
    case vk::kOemMinus: return 0x0C;
    case vk::kOemPlus: return 0x0D;
    case vk::kBack: return 0x0E;
    case vk::kTab: return 0x0F;
    case vk::kOem4: return 0x1A;
    case vk::kOem6: return 0x1B;
    case vk::kReturn: return 0x1C;
    case vk::kControl: return 0x1D;
    case vk::kOem1: return 0x27;
    case vk::kOem7: return 0x28;
    case vk::kOem3: return 0x29;
    case vk::kShift: return 0x2A;
    case vk::kOem5: return 0x2B;
    case vk::kOemComma: return 0x33;
    case vk::kOemPeriod: return 0x34;
    case vk::kOem2: return 0x35;
    case vk::kMultiply: return 0x37;
    case vk::kMenu: return 0x38;
    case vk::kSpace: return 0x39;
    case vk::kCapital: return 0x3A;
    case vk::kNumLock: return 0x45;
    case vk::kScroll: return 0x46;
    // A navigation key and its number pad twin share one code; the extended bit in MakeKeyData
    // tells them apart.
    case vk::kHome: case vk::kNumpad0 + 7: return 0x47;
    case vk::kUp: case vk::kNumpad0 + 8: return 0x48;
    case vk::kPrior: case vk::kNumpad0 + 9: return 0x49;
    case vk::kSubtract: return 0x4A;
    case vk::kLeft: case vk::kNumpad0 + 4: return 0x4B;
    case vk::kNumpad0 + 5: return 0x4C;
    case vk::kRight: case vk::kNumpad0 + 6: return 0x4D;
    case vk::kAdd: return 0x4E;
    case vk::kEnd: case vk::kNumpad0 + 1: return 0x4F;
    case vk::kDown: case vk::kNumpad0 + 2: return 0x50;
    case vk::kNext: case vk::kNumpad0 + 3: return 0x51;
    case vk::kInsert: case vk::kNumpad0: return 0x52;
    case vk::kDelete: case vk::kDecimal: return 0x53;
    // F11 and F12 do not continue the run of F1 to F10, so they have entries of their own.
    case vk::kF1 + 10: return 0x57;
    case vk::kF1 + 11: return 0x58;
    case vk::kDivide: return 0x35;
    default: return 0;
  }
}

// Packs a key event the way Windows does: repeat count in bits 0 to 15, scan code in 16 to 23,
// then the flags. With a repeat of 1, a first press of A (scan code 0x1E) gives 0x001E0001 and its
// release 0xC01E0001, as a release always counts as previously down.
LParam MakeKeyData(std::uint32_t key, bool extended, bool keyUp, bool wasDown, bool altDown, unsigned repeat) {
  std::uint32_t v = repeat & 0xFFFF;
  v |= (ScanCodeOfKey(key) & 0xFF) << 16;
  if (extended) v |= 1u << 24;
  if (altDown) v |= 1u << 29;
  if (wasDown || keyUp) v |= 1u << 30;
  if (keyUp) v |= 1u << 31;
  return static_cast<LParam>(v);
}

// ---- Input translation ----------------------------------------------------------------------
namespace {

WParam ButtonFlag(int button) {
  switch (button) {
    case 2: return kMkRButton;
    case 3: return kMkMButton;
    default: return kMkLButton;
  }
}

std::uint32_t ButtonMessage(int button, bool down) {
  switch (button) {
    case 2: return down ? kMsgRButtonDown : kMsgRButtonUp;
    case 3: return down ? kMsgMButtonDown : kMsgMButtonUp;
    default: return down ? kMsgLButtonDown : kMsgLButtonUp;
  }
}

}  // namespace

// Turns one input event into state changes and window messages. The state is updated under the
// lock while messages are collected in order, and they are posted afterwards. True means the
// window exists, even when the event led to no message.
bool InjectInput(Hwnd hwnd, const DisplayInput& in) {
  State& s = GetState();
  std::shared_ptr<Window> w = FindWindow(hwnd);
  if (!w) return false;
  struct Post {
    Hwnd to;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
  };
  std::vector<Post> posts;
  {
    std::lock_guard lock(s.mu);
    const WParam mods = (s.shift ? kMkShift : 0) | (s.control ? kMkControl : 0);
    switch (in.kind) {
      case DisplayInput::kMouseMove:
      case DisplayInput::kMouseDown:
      case DisplayInput::kMouseUp:
      case DisplayInput::kMouseWheel: {
        // The capturing window takes the mouse wherever it is; points are moved into its client area.
        Window* target = w.get();
        if (s.capture && s.capture != hwnd) {
          auto it = s.windows.find(s.capture);
          if (it != s.windows.end()) target = it->second.get();
        }
        // Input arrives in the client coordinates of hwnd and passes through screen coordinates. A
        // point (10,20) in a window at (100,50) is (110,70) on the screen, and (-190,20) for a
        // capturing window at (300,50); negative values are normal there.
        const int sx = in.x + w->screenX, sy = in.y + w->screenY;
        const int cx = sx - target->screenX, cy = sy - target->screenY;
        s.pointerX = sx;
        s.pointerY = sy;
        // The button state changes before the flags are built, so a press includes its own button
        // and a release does not. It also changes before the check for disabled input, so a button
        // released over a disabled window does not stay marked as held.
        if (in.kind == DisplayInput::kMouseDown) s.buttons |= ButtonFlag(in.button);
        if (in.kind == DisplayInput::kMouseUp) s.buttons &= ~ButtonFlag(in.button);
        if (!target->inputEnabled) break;
        const WParam flags = s.buttons | mods;
        if (in.kind == DisplayInput::kMouseMove) {
          // The cursor message goes ahead of the move, so the window can choose a shape first.
          posts.push_back({target->hwnd, kMsgSetCursor, target->hwnd, static_cast<LParam>(1 | (kMsgMouseMove << 16))});
          posts.push_back({target->hwnd, kMsgMouseMove, flags, MakePointParam(cx, cy)});
        } else if (in.kind == DisplayInput::kMouseWheel) {
          // One wheel step is 120. The signed value is narrowed to 16 bits for the high half of
          // the parameter: -1 step is -120, stored as 0xFF88. Unlike the other mouse messages, the
          // wheel carries screen coordinates.
          const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(in.wheel * 120));
          posts.push_back({target->hwnd, kMsgMouseWheel, flags | (static_cast<WParam>(delta) << 16),
                           MakePointParam(sx, sy)});
        } else {
          posts.push_back({target->hwnd, ButtonMessage(in.button, in.kind == DisplayInput::kMouseDown), flags,
                           MakePointParam(cx, cy)});
        }
        break;
      }
      case DisplayInput::kKeyDown:
      case DisplayInput::kKeyUp: {
        const bool down = in.kind == DisplayInput::kKeyDown;
        // Modifiers are tracked even while the window is disabled, and before the key data is
        // built, so the release of the alt key itself no longer carries the alt bit.
        if (in.key == vk::kShift) s.shift = down;
        if (in.key == vk::kControl) s.control = down;
        if (in.key == vk::kMenu) s.alt = down;
        if (!w->inputEnabled) break;
        const LParam data = MakeKeyData(in.key, in.extended, !down, in.repeat, s.alt);
        posts.push_back({hwnd, down ? kMsgKeyDown : kMsgKeyUp, in.key, data});
        if (!down) break;
        // The characters a key itself types (the rest come as text from the input method).
        WParam ch = 0;
        if (in.key == vk::kBack || in.key == vk::kTab || in.key == vk::kReturn || in.key == vk::kEscape) {
          ch = in.key;
        } else if (s.control && !s.alt && in.key >= 'A' && in.key <= 'Z') {
          // Control with a letter types a control character: C is 0x43, so it gives 3. With alt
          // held as well, nothing is produced here.
          ch = in.key - 0x40;
        }
        if (ch) posts.push_back({hwnd, kMsgChar, ch, data});
        break;
      }
      case DisplayInput::kText: {
        if (!w->inputEnabled) break;
        const std::string gbk = Utf8ToGbk(in.text);
        // One message per GBK byte, so a two-byte character arrives as two kMsgChar messages, lead
        // byte first, and the receiver joins them. Control characters are skipped, since the key
        // branch already posts the ones it handles; GBK trail bytes are never below 0x40 nor 0x7F,
        // so no character is torn.
        for (unsigned char c : gbk) {
          if (c < 0x20 || c == 0x7F) continue;
          posts.push_back({hwnd, kMsgChar, c, 1});
        }
        break;
      }
      case DisplayInput::kFocusGained:
        // If SetFocus has already recorded this window, the report from the back end posts
        // nothing, so the focus messages are not doubled.
        if (s.focus != hwnd) {
          if (s.focus) posts.push_back({s.focus, kMsgKillFocus, hwnd, 0});
          posts.push_back({hwnd, kMsgSetFocus, s.focus, 0});
          s.focus = hwnd;
        }
        break;
      case DisplayInput::kFocusLost:
        // Keys released while another program had the keyboard never reach us.
        s.shift = s.control = s.alt = false;
        // The focus may have moved to another window of the program already; then that window
        // keeps it and only the modifiers are cleared.
        if (s.focus == hwnd) {
          s.focus = 0;
          posts.push_back({hwnd, kMsgKillFocus, 0, 0});
        }
        break;
      case DisplayInput::kResized:
        if (in.x <= 0 || in.y <= 0) break;
        // A repeated size is dropped, unless the window was minimized: then it counts as a restore
        // and must be announced.
        if (in.x == w->width && in.y == w->height && !w->minimized) break;
        w->width = in.x;
        w->height = in.y;
        w->minimized = false;
        posts.push_back({hwnd, kMsgSize, kSizeRestored, MakePointParam(in.x, in.y)});
        break;
      case DisplayInput::kMinimized:
        if (w->minimized) break;
        w->minimized = true;
        posts.push_back({hwnd, kMsgSize, kSizeMinimized, 0});
        break;
      case DisplayInput::kRestored:
        if (!w->minimized) break;
        w->minimized = false;
        posts.push_back({hwnd, kMsgSize, kSizeRestored, MakePointParam(w->width, w->height)});
        break;
      case DisplayInput::kClose:
        posts.push_back({hwnd, kMsgClose, 0, 0});
        break;
    }
  }
  // Posting waits until the lock is released, so the queue never works under the display's lock.
  // The entries hold handles, not pointers, so they do not depend on the window objects staying
  // registered.
  for (const auto& p : posts) PostMessage(p.to, p.message, p.wParam, p.lParam);
  return true;
}

}  // namespace plat
