// The SDL back end: the service loop on the process's main thread, the only code that calls SDL
// video, clipboard and message-box functions. Other threads hand it requests and wake it with a
// user event; it waits on SDL events (no polling) and turns them into window messages.
#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Sync.h"
#include "platform/display/DisplayInternal.h"
#include "platform/display/SdlTestHooks.h"
#include "platform/msg/Queue.h"

namespace plat::display {

// SdlNativeId.cpp: the X11 headers it needs clash with names here.
std::uint64_t X11WindowIdOf(SDL_Window* window);
bool X11PointerOf(SDL_Window* window, int* x, int* y);
bool X11OriginOf(SDL_Window* window, int* x, int* y);
bool X11ReadClientArea(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* pixels);
void X11KeepGoingWhenAWindowWent();

namespace {

// Set on a message-box thread while it shows its box; the fork handler tells the service.
thread_local Event* tBoxForked = nullptr;
// A box that fails before it forks must not hold the service for long.
constexpr std::uint32_t kBoxForkWaitMs = 2000;

void MarkBoxForked() {
  if (tBoxForked) tBoxForked->Set();
}

// The client area's top-left on the screen as the X server has it.
void OriginOf(SDL_Window* win, int* x, int* y) {
  if (!X11OriginOf(win, x, y)) SDL_GetWindowPosition(win, x, y);
}

std::uint32_t VirtualKeyOf(const SDL_Keysym& k, bool* extended) {
  *extended = false;
  const SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<std::uint32_t>('A' + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<std::uint32_t>('0' + (c - SDLK_0));
  if (c >= SDLK_F1 && c <= SDLK_F12) return vk::kF1 + static_cast<std::uint32_t>(c - SDLK_F1);
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return vk::kNumpad0 + 1 + static_cast<std::uint32_t>(c - SDLK_KP_1);
  auto ext = [&](std::uint32_t v) {
    *extended = true;
    return v;
  };
  switch (c) {
    case SDLK_RETURN: return vk::kReturn;
    case SDLK_KP_ENTER: return ext(vk::kReturn);
    case SDLK_ESCAPE: return vk::kEscape;
    case SDLK_BACKSPACE: return vk::kBack;
    case SDLK_TAB: return vk::kTab;
    case SDLK_SPACE: return vk::kSpace;
    case SDLK_LEFT: return ext(vk::kLeft);
    case SDLK_RIGHT: return ext(vk::kRight);
    case SDLK_UP: return ext(vk::kUp);
    case SDLK_DOWN: return ext(vk::kDown);
    case SDLK_HOME: return ext(vk::kHome);
    case SDLK_END: return ext(vk::kEnd);
    case SDLK_PAGEUP: return ext(vk::kPrior);
    case SDLK_PAGEDOWN: return ext(vk::kNext);
    case SDLK_INSERT: return ext(vk::kInsert);
    case SDLK_DELETE: return ext(vk::kDelete);
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::kShift;
    case SDLK_LCTRL: return vk::kControl;
    case SDLK_RCTRL: return ext(vk::kControl);
    case SDLK_LALT: return vk::kMenu;
    case SDLK_RALT: return ext(vk::kMenu);
    case SDLK_CAPSLOCK: return vk::kCapital;
    case SDLK_PAUSE: return vk::kPause;
    case SDLK_PRINTSCREEN: return ext(vk::kSnapshot);
    case SDLK_NUMLOCKCLEAR: return ext(vk::kNumLock);
    case SDLK_SCROLLLOCK: return vk::kScroll;
    case SDLK_KP_0: return vk::kNumpad0;
    case SDLK_KP_MULTIPLY: return vk::kMultiply;
    case SDLK_KP_PLUS: return vk::kAdd;
    case SDLK_KP_MINUS: return vk::kSubtract;
    case SDLK_KP_PERIOD: return vk::kDecimal;
    case SDLK_KP_DIVIDE: return ext(vk::kDivide);
    default: break;
  }
  // Punctuation by position, as the program's keyboard had it.
  switch (k.scancode) {
    case SDL_SCANCODE_SEMICOLON: return vk::kOem1;
    case SDL_SCANCODE_EQUALS: return vk::kOemPlus;
    case SDL_SCANCODE_COMMA: return vk::kOemComma;
    case SDL_SCANCODE_MINUS: return vk::kOemMinus;
    case SDL_SCANCODE_PERIOD: return vk::kOemPeriod;
    case SDL_SCANCODE_SLASH: return vk::kOem2;
    case SDL_SCANCODE_GRAVE: return vk::kOem3;
    case SDL_SCANCODE_LEFTBRACKET: return vk::kOem4;
    case SDL_SCANCODE_BACKSLASH: return vk::kOem5;
    case SDL_SCANCODE_RIGHTBRACKET: return vk::kOem6;
    case SDL_SCANCODE_APOSTROPHE: return vk::kOem7;
    default: return 0;
  }
}

class SdlBackend final : public Backend {
 public:
  SdlBackend() : wakeType_(SDL_RegisterEvents(1)) {}

  DisplayBackend Kind() const override { return DisplayBackend::kSdl; }

  // ---- Requests to the service ----
  // Runs fn on the service; false when the service has ended.
  bool Post(std::function<void()> fn) {
    {
      std::lock_guard lock(qmu_);
      if (!alive_) return false;
      requests_.push_back(std::move(fn));
    }
    SDL_Event e{};
    e.type = wakeType_;
    SDL_PushEvent(&e);
    return true;
  }
  // Runs fn on the service and waits for it (at once when called on the service).
  void Call(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == service_) {
      fn();
      return;
    }
    auto done = std::make_shared<Event>(true, false);
    if (!Post([&fn, done] {
          fn();
          done->Set();
        }))
      return;
    done->Wait(kInfinite);
  }

  bool Create(const std::shared_ptr<Window>& w) override {
    bool ok = false;
    const std::string title = GbkToUtf8(w->title);
    Call([&] {
      Uint32 flags = w->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
      if (w->resizable) flags |= SDL_WINDOW_RESIZABLE;
      if (w->borderless) flags |= SDL_WINDOW_BORDERLESS;
      SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w->width,
                                         w->height, flags);
      if (!win) {
        Trace(std::string("display: a window could not be made: ") + SDL_GetError());
        return;
      }
      int x = 0, y = 0;
      OriginOf(win, &x, &y);
      {
        std::lock_guard lock(GetState().mu);
        w->native = win;
        w->nativeId = SDL_GetWindowID(win);
        w->screenX = x;
        w->screenY = y;
      }
      byId_[w->nativeId] = w->hwnd;
      ok = true;
    });
    return ok;
  }

  void Destroy(Hwnd, void* native) override {
    Post([this, native] {
      auto* win = static_cast<SDL_Window*>(native);
      byId_.erase(SDL_GetWindowID(win));
      SDL_DestroyWindow(win);
    });
  }

  void Show(Hwnd hwnd, bool show) override {
    Post([this, hwnd, show] {
      if (SDL_Window* win = NativeOf(hwnd)) show ? SDL_ShowWindow(win) : SDL_HideWindow(win);
    });
  }
  void SetTitle(Hwnd hwnd, const std::string& utf8) override {
    Post([this, hwnd, utf8] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_SetWindowTitle(win, utf8.c_str());
    });
  }
  void SetSize(Hwnd hwnd, int width, int height) override {
    Post([this, hwnd, width, height] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_SetWindowSize(win, width, height);
    });
  }
  void Flush(Hwnd hwnd) override {
    Post([this, hwnd] { FlushNow(hwnd, false); });
  }
  void Raise(Hwnd hwnd) override {
    Post([this, hwnd] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_RaiseWindow(win);
    });
  }
  void Minimize(Hwnd hwnd) override {
    Post([this, hwnd] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_MinimizeWindow(win);
    });
  }
  void Flash(Hwnd hwnd, bool briefly) override {
    Post([this, hwnd, briefly] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_FlashWindow(win, briefly ? SDL_FLASH_BRIEFLY : SDL_FLASH_UNTIL_FOCUSED);
    });
  }
  void SetPosition(Hwnd hwnd, int x, int y) override {
    Call([&] {
      SDL_Window* win = NativeOf(hwnd);
      if (!win) return;
      SDL_SetWindowPosition(win, x, y);
      // Without a window manager the move is done at once and no event may tell of it.
      int nx = x, ny = y;
      OriginOf(win, &nx, &ny);
      if (auto w = FindWindow(hwnd)) {
        std::lock_guard lock(GetState().mu);
        w->screenX = nx;
        w->screenY = ny;
      }
    });
  }
  bool WorkArea(DisplayRect* area) override {
    bool ok = false;
    Call([&] {
      SDL_Rect r;
      if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
        *area = DisplayRect{r.x, r.y, r.x + r.w, r.y + r.h};
        ok = true;
      }
    });
    return ok;
  }
  void ClipCursor(Hwnd hwnd, const DisplayRect* rect) override {
    const bool on = rect != nullptr;
    const SDL_Rect r = on ? SDL_Rect{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top}
                          : SDL_Rect{};
    Post([this, hwnd, on, r] {
      if (SDL_Window* win = NativeOf(hwnd)) SDL_SetWindowMouseRect(win, on ? &r : nullptr);
    });
  }
  void Capture(bool on) override {
    Post([on] { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); });
  }
  void Cursor(CursorShape shape, bool visible) override {
    Post([this, shape, visible] {
      SDL_Cursor*& c = cursors_[shape];
      if (!c) c = SDL_CreateSystemCursor(shape == CursorShape::kHand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
      if (c) SDL_SetCursor(c);
      SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    });
  }
  void Ime(Hwnd hwnd, int x, int y) override {
    Post([this, hwnd, x, y] {
      if (!NativeOf(hwnd)) return;
      SDL_Rect r{x, y, 1, 16};
      SDL_SetTextInputRect(&r);
    });
  }
  bool SetClipboard(const std::string& utf8) override {
    bool ok = false;
    Call([&] { ok = SDL_SetClipboardText(utf8.c_str()) == 0; });
    return ok;
  }
  std::string GetClipboard() override {
    std::string out;
    Call([&] {
      if (char* text = SDL_GetClipboardText()) {
        out = text;
        SDL_free(text);
      }
    });
    return out;
  }

  // The box runs on a thread the service starts for it, so the service keeps serving the
  // windows while the caller waits for the answer. SDL shows an X box from a forked child;
  // the service holds still until that fork is done, so the child never inherits an Xlib lock
  // the service held at that moment.
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    struct Box {
      std::string text, caption;
      unsigned type = 0;
      int answer = 0;  // stays 0 when the box cannot be shown
      Event forked{true, false};
      Event done{true, false};
    };
    static std::once_flag atFork;
    std::call_once(atFork, [] { pthread_atfork(nullptr, &MarkBoxForked, nullptr); });
    auto box = std::make_shared<Box>();
    box->text = text;
    box->caption = caption;
    box->type = type;
    // An SDL thread, so that SDL frees what it keeps per thread when the box is done.
    if (!Post([box] {
          auto* held = new std::shared_ptr<Box>(box);
          auto run = [](void* p) -> int {
            std::unique_ptr<std::shared_ptr<Box>> keep(static_cast<std::shared_ptr<Box>*>(p));
            const std::shared_ptr<Box>& box = *keep;
            tBoxForked = &box->forked;
            static const std::string ok = GbkToUtf8("确定"), cancel = GbkToUtf8("取消"), yes = GbkToUtf8("是"),
                                     no = GbkToUtf8("否");
            std::vector<SDL_MessageBoxButtonData> buttons;
            switch (box->type & 0xF) {
              case kMbOkCancel:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, ok.c_str()},
                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, cancel.c_str()}};
                break;
              case kMbYesNo:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, yes.c_str()}, {0, kIdNo, no.c_str()}};
                break;
              case kMbYesNoCancel:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, yes.c_str()},
                           {0, kIdNo, no.c_str()},
                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, cancel.c_str()}};
                break;
              default:
                buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdOk,
                            ok.c_str()}};
                break;
            }
            Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
            if ((box->type & 0xF0) == kMbIconError) flags = SDL_MESSAGEBOX_ERROR;
            if ((box->type & 0xF0) == kMbIconWarning) flags = SDL_MESSAGEBOX_WARNING;
            SDL_MessageBoxData data{flags, nullptr, box->caption.c_str(), box->text.c_str(),
                                    static_cast<int>(buttons.size()), buttons.data(), nullptr};
            int pressed = -1;
            if (SDL_ShowMessageBox(&data, &pressed) != 0) {
              Trace(std::string("display: a message box could not be shown: ") + SDL_GetError());
            } else if (pressed > 0) {
              box->answer = pressed;
            } else {
              // Closed by the window manager: the answer of the box's escape button.
              const unsigned kind = box->type & 0xF;
              box->answer = kind == kMbOk ? kIdOk : kind == kMbYesNo ? kIdNo : kIdCancel;
            }
            tBoxForked = nullptr;
            box->forked.Set();
            box->done.Set();
            return 0;
          };
          if (SDL_Thread* t = SDL_CreateThread(run, "message box", held)) {
            SDL_DetachThread(t);
            box->forked.Wait(kBoxForkWaitMs);
          } else {
            Trace(std::string("display: a message box could not be shown: ") + SDL_GetError());
            delete held;
            box->done.Set();
          }
        })) {
      Trace("display: a message box could not be shown: the display service has ended");
      return 0;
    }
    box->done.Wait(kInfinite);
    return box->answer;
  }

  void ScreenSize(int* width, int* height) override {
    Call([&] {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
      } else {
        *width = 1024;
        *height = 768;
      }
    });
  }

  bool PointerPosition(int* x, int* y) override {
    bool ok = false;
    Call([&] {
      // SDL's global state on X11 follows raw input events, which synthetic input need not make,
      // and a window's own state lags behind the window's moves: the X server's answer is exact.
      SDL_Window* any = SDL_GetMouseFocus();
      if (!any) any = SDL_GetKeyboardFocus();
      if (!any && !byId_.empty()) any = SDL_GetWindowFromID(byId_.begin()->first);
      if (any && X11PointerOf(any, x, y)) {
        ok = true;
        return;
      }
      if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int wx = 0, wy = 0, mx = 0, my = 0;
        SDL_GetWindowPosition(focus, &wx, &wy);
        SDL_GetMouseState(&mx, &my);
        *x = wx + mx;
        *y = wy + my;
      } else {
        SDL_GetGlobalMouseState(x, y);
      }
      ok = true;
    });
    return ok;
  }

  std::uint64_t NativeWindowId(Hwnd hwnd) override {
    std::uint64_t id = 0;
    Call([&] {
      if (SDL_Window* win = NativeOf(hwnd)) id = X11WindowIdOf(win);
    });
    return id;
  }

  bool ReadScreen(Hwnd hwnd, int width, int height, std::vector<std::uint32_t>* pixels) override {
    bool ok = false;
    Call([&] {
      if (SDL_Window* win = NativeOf(hwnd)) ok = X11ReadClientArea(win, width, height, pixels);
    });
    return ok;
  }

  // ---- The service loop ----
  int Run(const std::function<int()>& uiMain) {
    service_ = std::this_thread::get_id();
    {
      std::lock_guard lock(qmu_);
      alive_ = true;
    }
    int result = 0;
    std::thread ui([&] {
      result = uiMain();
      EndThreadQueue();  // its windows go now, while the service can still close them
      Post([this] { stop_ = true; });
    });
    SDL_StartTextInput();
    while (!stop_) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 1000)) {
        Handle(e);
        while (!stop_ && SDL_PollEvent(&e)) Handle(e);
      }
      RunRequests();
    }
    ui.join();
    InstallBackend(nullptr);
    {
      std::lock_guard lock(qmu_);
      alive_ = false;
    }
    RunRequests();
    // Windows of threads that are still running lose their screen side.
    {
      std::lock_guard lock(GetState().mu);
      for (auto& [hwnd, w] : GetState().windows) {
        w->native = nullptr;
        w->nativeId = 0;
        w->flushQueued = false;
      }
    }
    for (auto& [id, hwnd] : byId_) {
      if (SDL_Window* win = SDL_GetWindowFromID(id)) SDL_DestroyWindow(win);
    }
    byId_.clear();
    for (auto& [shape, c] : cursors_) SDL_FreeCursor(c);
    cursors_.clear();
    return result;
  }

  SDL_Window* NativeOf(Hwnd hwnd) {
    auto w = FindWindow(hwnd);
    if (!w) return nullptr;
    std::lock_guard lock(GetState().mu);
    return static_cast<SDL_Window*>(w->native);
  }

  // Copies the pending parts of the kept frame (or all of it) to the window's surface.
  void FlushNow(Hwnd hwnd, bool whole) {
    auto w = FindWindow(hwnd);
    if (!w) return;
    std::vector<SDL_Rect> rects;
    SDL_Window* win;
    bool first = false;
    std::string firstTitle;
    {
      std::lock_guard lock(GetState().mu);
      w->flushQueued = false;
      win = static_cast<SDL_Window*>(w->native);
      if (!win || w->frame.empty()) return;
      SDL_Surface* dst = SDL_GetWindowSurface(win);
      if (!dst) return;
      SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(w->frame.data(), w->frameWidth, w->frameHeight, 32,
                                                           w->frameWidth * 4, SDL_PIXELFORMAT_ARGB8888);
      if (!src) return;
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      if (whole) {
        w->pending.assign(1, DisplayRect{0, 0, w->frameWidth, w->frameHeight});
      }
      for (const auto& p : w->pending) {
        SDL_Rect r{p.left, p.top, p.right - p.left, p.bottom - p.top};
        SDL_Rect d = r;
        if (SDL_BlitSurface(src, &r, dst, &d) == 0 && d.w > 0 && d.h > 0) rects.push_back(d);
      }
      w->pending.clear();
      SDL_FreeSurface(src);
      if (!rects.empty() && !w->shown) {
        w->shown = true;
        first = true;
        firstTitle = w->title;
      }
    }
    if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(win, rects.data(), static_cast<int>(rects.size()));
      if (first) TraceStartupPhase("first frame of \"" + firstTitle + "\" on the screen");
    }
  }

  void NoteOrigin(Hwnd hwnd, Uint32 id) {
    SDL_Window* win = SDL_GetWindowFromID(id);
    auto w = FindWindow(hwnd);
    if (!win || !w) return;
    int x = 0, y = 0;
    OriginOf(win, &x, &y);
    std::lock_guard lock(GetState().mu);
    w->screenX = x;
    w->screenY = y;
  }

  Hwnd HwndOf(Uint32 id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? 0 : it->second;
  }

  void Handle(const SDL_Event& e) {
    DisplayInput in;
    Hwnd hwnd = 0;
    switch (e.type) {
      case SDL_WINDOWEVENT: {
        hwnd = HwndOf(e.window.windowID);
        if (!hwnd) return;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SHOWN:
            NoteOrigin(hwnd, e.window.windowID);  // a window manager places it as it maps it
            FlushNow(hwnd, true);
            return;
          case SDL_WINDOWEVENT_EXPOSED:
            FlushNow(hwnd, true);  // the kept frame, whatever the owner is doing
            return;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            in.kind = DisplayInput::kResized;
            in.x = e.window.data1;
            in.y = e.window.data2;
            break;
          case SDL_WINDOWEVENT_MINIMIZED: in.kind = DisplayInput::kMinimized; break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: in.kind = DisplayInput::kRestored; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: in.kind = DisplayInput::kFocusGained; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: in.kind = DisplayInput::kFocusLost; break;
          case SDL_WINDOWEVENT_CLOSE: in.kind = DisplayInput::kClose; break;
          case SDL_WINDOWEVENT_MOVED:
            NoteOrigin(hwnd, e.window.windowID);
            return;
          default: return;
        }
        break;
      }
      case SDL_MOUSEMOTION:
        stale_ = false;
        hwnd = HwndOf(e.motion.windowID);
        in.kind = DisplayInput::kMouseMove;
        in.x = e.motion.x;
        in.y = e.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        hwnd = HwndOf(e.button.windowID);
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? DisplayInput::kMouseDown : DisplayInput::kMouseUp;
        in.x = e.button.x;
        in.y = e.button.y;
        if (SDL_Window* win = SDL_GetWindowFromID(e.button.windowID)) {
          // Coming back from a page window placed inside ours, the pointer's moves may have gone
          // to that window (its grab), so SDL still has the old point: the press belongs where
          // the pointer is, the move to it comes first, and its release (before SDL sees a move)
          // goes to the same point. A button event SDL made itself carries SDL's remembered point.
          if (e.type == SDL_MOUSEBUTTONDOWN) {
            stale_ = false;
            int sx = 0, sy = 0, gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetMouseState(&sx, &sy);
            SDL_GetGlobalMouseState(&gx, &gy);
            OriginOf(win, &wx, &wy);
            if (hwnd && sx == in.x && sy == in.y && (gx - wx != in.x || gy - wy != in.y)) {
              stale_ = true;
              staleX_ = in.x;
              staleY_ = in.y;
              DisplayInput move;
              move.kind = DisplayInput::kMouseMove;
              move.x = in.x = realX_ = gx - wx;
              move.y = in.y = realY_ = gy - wy;
              InjectInput(hwnd, move);
            }
            // That window may also hold the keyboard; a click on ours takes it back.
            SDL_SetWindowInputFocus(win);
          } else {
            if (stale_ && in.x == staleX_ && in.y == staleY_) {
              in.x = realX_;
              in.y = realY_;
            }
            stale_ = false;
          }
        }
        if (e.button.button == SDL_BUTTON_LEFT) in.button = 1;
        else if (e.button.button == SDL_BUTTON_RIGHT) in.button = 2;
        else if (e.button.button == SDL_BUTTON_MIDDLE) in.button = 3;
        else return;
        break;
      case SDL_MOUSEWHEEL: {
        hwnd = HwndOf(e.wheel.windowID);
        in.kind = DisplayInput::kMouseWheel;
        in.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (in.wheel == 0) return;
        SDL_GetMouseState(&in.x, &in.y);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        hwnd = HwndOf(e.key.windowID);
        in.kind = e.type == SDL_KEYDOWN ? DisplayInput::kKeyDown : DisplayInput::kKeyUp;
        in.key = VirtualKeyOf(e.key.keysym, &in.extended);
        in.repeat = e.key.repeat != 0;
        if (!in.key) return;
        break;
      case SDL_TEXTINPUT:
        hwnd = HwndOf(e.text.windowID);
        in.kind = DisplayInput::kText;
        in.text = e.text.text;
        break;
      default:
        return;
    }
    if (hwnd) InjectInput(hwnd, in);
  }

  void RunRequests() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(qmu_);
        if (requests_.empty()) return;
        fn = std::move(requests_.front());
        requests_.pop_front();
      }
      fn();
    }
  }

  std::uint32_t NativeIdOf(Hwnd hwnd) {
    auto w = FindWindow(hwnd);
    if (!w) return 0;
    std::lock_guard lock(GetState().mu);
    return w->nativeId;
  }

 private:
  // A press SDL reported at a point the pointer had left (see SDL_MOUSEBUTTONDOWN).
  bool stale_ = false;
  int staleX_ = 0, staleY_ = 0, realX_ = 0, realY_ = 0;
  const Uint32 wakeType_;
  std::mutex qmu_;
  std::deque<std::function<void()>> requests_;
  bool alive_ = false;
  std::atomic<bool> stop_{false};
  std::thread::id service_;
  std::map<Uint32, Hwnd> byId_;  // service thread only
  std::map<CursorShape, SDL_Cursor*> cursors_;
};

SdlBackend* g_running = nullptr;

}  // namespace

bool RunSdlMain(const std::function<int()>& uiMain, int* result) {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGINT and SIGTERM keep ending the program; SDL's handlers would make them quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Frames are finished pixels: the display's own framebuffer, not a renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that brings the keyboard back from a page window inside ours is still a click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Trace(std::string("display: SDL video did not start: ") + SDL_GetError());
    return false;
  }
  TraceStartupPhase("SDL video");
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::strcmp(driver, "x11") == 0)
    X11KeepGoingWhenAWindowWent();
  {
    // Threads may still hold the back end after the run; it stays, answering nothing.
    static std::vector<std::unique_ptr<SdlBackend>> ended;
    auto backend = std::make_unique<SdlBackend>();
    g_running = backend.get();
    InstallBackend(backend.get());
    *result = backend->Run(uiMain);
    g_running = nullptr;
    ended.push_back(std::move(backend));
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

}  // namespace plat::display

namespace plat::sdltest {

std::uint32_t NativeWindowId(Hwnd window) {
  auto* b = display::g_running;
  return b ? b->NativeIdOf(window) : 0;
}

bool ReadWindowSurfacePixel(Hwnd window, int x, int y, std::uint32_t* argb) {
  auto* b = display::g_running;
  if (!b) return false;
  bool ok = false;
  b->Call([&] {
    SDL_Window* win = b->NativeOf(window);
    if (!win) return;
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    std::uint32_t raw = 0;
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    std::memcpy(&raw, row + x * s->format->BytesPerPixel, std::min<int>(4, s->format->BytesPerPixel));
    Uint8 r, g, bl;
    SDL_GetRGB(raw, s->format, &r, &g, &bl);
    *argb = 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | bl;
    ok = true;
  });
  return ok;
}

bool PushEvent(const void* sdlEvent) {
  SDL_Event e;
  std::memcpy(&e, sdlEvent, sizeof e);
  return SDL_PushEvent(&e) == 1;
}

}  // namespace plat::sdltest
