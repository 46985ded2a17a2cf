// The display service: top-level windows for message-layer windows, presenting 32-bit pixels,
// input delivered as window messages into the owning thread's queue, focus and capture, cursor,
// window titles, clipboard text, the IME position and modal message boxes.
//
// The process's main thread runs the service (RunDisplayMain) and alone calls the SDL video,
// clipboard and message-box functions; every other thread asks it. A UI thread that blocks does
// not freeze its windows: the service keeps the last presented frame and shows it again itself.
//
// Headless back end: chosen with ZELK_DISPLAY=headless, when no display is reachable, and whenever
// RunDisplayMain is not running. Windows then have a client size, presenting keeps the last frame
// for tests to read, input is injected with InjectInput, and the clipboard and message boxes are in
// memory (a message box answers with a scripted result).
//
// Text crossing this interface is GBK; the service converts to and from UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msg/Message.h"

namespace plat {

// ---- The service --------------------------------------------------------------------------
enum class DisplayBackend { kHeadless, kSdl };

// Runs `uiMain` on a new thread (the program's UI thread) while the calling thread (the process's
// main thread) serves the display; returns uiMain's result once it has returned and the service has
// closed its windows. ZELK_DISPLAY=headless (or no reachable display) runs uiMain headless;
// ZELK_DISPLAY=sdl insists on a display and falls back to headless with a trace line.
int RunDisplayMain(const std::function<int()>& uiMain);
DisplayBackend CurrentDisplayBackend();

// ---- Windows --------------------------------------------------------------------------------
struct DisplayRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct DisplayWindowOptions {
  int width = 640;   // client size
  int height = 480;
  std::string title;  // GBK
  bool visible = true;
  bool resizable = false;
  // No window-manager frame: the window draws its own title bar and borders.
  bool borderless = false;
};

// Makes `window` (a live window of the calling thread) a top-level display window; its input goes
// to the window's owning thread. It receives kMsgSize with its client size before this returns.
// False when the window is unknown, already attached, or the display refused. The display window
// goes with the message window (destroy hook).
bool AttachDisplayWindow(Hwnd window, const DisplayWindowOptions& options);
bool IsDisplayWindow(Hwnd window);

bool ShowDisplayWindow(Hwnd window, bool show);
bool SetWindowTitle(Hwnd window, std::string_view gbkTitle);
std::string GetWindowTitle(Hwnd window);
bool GetClientSize(Hwnd window, int* width, int* height);
// Asks for a new client size; kMsgSize follows when it changed.
bool SetClientSize(Hwnd window, int width, int height);
bool IsWindowMinimized(Hwnd window);
// Minimises the window; kMsgSize with kSizeMinimized follows.
bool MinimizeDisplayWindow(Hwnd window);
// Asks for the user's attention, unless the window has the keyboard focus: the task bar entry
// flashes until the window is focused, or (briefly) once. GetFlashCount: the requests made so far.
bool FlashDisplayWindow(Hwnd window, bool briefly = false);
int GetFlashCount(Hwnd window);
// The client area's top-left corner on the screen.
bool GetClientOrigin(Hwnd window, int* x, int* y);
// Moves the window so that its client area's top-left corner is at x, y on the screen (a window
// manager may still place it otherwise; GetClientOrigin follows what it did).
bool SetClientOrigin(Hwnd window, int x, int y);
// Raises the window and gives it the keyboard focus.
bool BringWindowToFront(Hwnd window);
// The desktop's id of the window's client area (an X11 window id), for a helper process that
// places its own window inside it; 0 headless or when the desktop is not X11.
std::uint64_t GetNativeWindowId(Hwnd window);
// The size of the screen (the desktop the windows live on; 1024 x 768 headless).
void GetScreenSize(int* width, int* height);
// The part of the screen windows may use: the desktop less the panels (the whole screen headless).
DisplayRect GetWorkArea();

// A disabled window gets no mouse, key or character messages (a modal dialog owns the input).
bool EnableWindowInput(Hwnd window, bool enable);
bool IsWindowInputEnabled(Hwnd window);

// ---- Painting -------------------------------------------------------------------------------
// Hands a frame to the service: pixels are width x height 32-bit values 0xAARRGGBB (bytes B, G, R,
// A), rows without gaps. Only the dirty rectangles are taken (clipped to the frame); none means the
// whole frame. The call copies what it needs and does not wait for the screen.
bool PresentWindowFrame(Hwnd window, const std::uint32_t* pixels, int width, int height,
                        std::span<const DisplayRect> dirty = {});

// Marks a rectangle of the client area (null: all of it) for painting; the owning thread gets one
// kMsgPaint for however many rectangles are marked before it paints.
bool InvalidateWindowRect(Hwnd window, const DisplayRect* rect);
// The rectangles marked since the last ValidateWindow (at most a few; many become their union).
std::vector<DisplayRect> GetInvalidRects(Hwnd window);
// Ends a paint: the marks are cleared and a later mark posts kMsgPaint again.
bool ValidateWindow(Hwnd window);

// The last presented frame as the service keeps it (for tests and screenshots).
struct PresentedFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t presentCount = 0;  // frames handed over so far
};
bool ReadPresentedFrame(Hwnd window, PresentedFrame* frame);
// What the player sees of the client area: the presented frame with the screen's pixels over it,
// windows of other programs placed inside it (a page helper's) included. Where the screen cannot
// be read (headless, minimised, off the screen) the presented frame stays.
bool ReadWindowScreen(Hwnd window, PresentedFrame* frame);

// ---- Focus, capture, cursor, IME --------------------------------------------------------------
// The keyboard focus moves to the window (raising it); kMsgKillFocus goes to the window that had
// it and kMsgSetFocus to the new one. Returns the window that had the focus.
Hwnd SetFocus(Hwnd window);
Hwnd GetFocus();
// Mouse messages go to the capturing window until ReleaseCapture, wherever the pointer is.
Hwnd SetCapture(Hwnd window);
bool ReleaseCapture();
Hwnd GetCapture();

// Where the pointer is on the screen (headless: where the last injected mouse event put it).
bool GetCursorPos(int* x, int* y);

enum class CursorShape { kArrow, kHand };
void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();
// The display counter: show adds one, hide takes one; the cursor shows while it is 0 or more.
// Returns the new count.
int ShowCursor(bool show);

// Keeps the pointer inside `rect` (client coordinates) of the window while it has the focus; null
// (or another window's release) lets it go. GetCursorClip: the rectangle in force (for tests).
bool ClipCursorToWindow(Hwnd window, const DisplayRect* rect);
bool GetCursorClip(Hwnd* window, DisplayRect* rect);

// Whether a modifier key (vk::kShift, vk::kControl, vk::kMenu) is held, as the input seen so far
// has it.
bool IsKeyDown(std::uint32_t virtualKey);

// Where the IME shows its composition window, in client coordinates.
bool SetImeCompositionPos(Hwnd window, int x, int y);

// ---- Clipboard --------------------------------------------------------------------------------
bool SetClipboardText(std::string_view gbkText);
std::string GetClipboardText();  // empty when there is no text

// ---- Message boxes ----------------------------------------------------------------------------
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNoCancel = 0x3;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Shows a modal box and blocks the calling thread (not the service) until it is answered; the
// owner's input is disabled meanwhile. An empty caption is the default caption "错误". Returns the
// button's id, or 0 when the box could not be shown (the reason goes to the trace): a caller that
// acts on the answer must not take 0 for a confirmation.
int MessageBox(Hwnd owner, std::string_view gbkText, std::string_view gbkCaption, unsigned type);

// Headless: the answers the next boxes give, in order (0 stands for a box that could not be
// shown); without one a box answers with its first button. Every box shown headless is recorded.
void PushMessageBoxAnswer(int answer);
struct MessageBoxRecord {
  Hwnd owner = 0;
  std::string text;     // GBK
  std::string caption;  // GBK
  unsigned type = 0;
  int answer = 0;
};
std::vector<MessageBoxRecord> TakeMessageBoxRecords();

// ---- Input ------------------------------------------------------------------------------------
// One input event as a display produces it. The service turns it into window messages for the
// window (or the capturing window) and posts them to its owning thread.
struct DisplayInput {
  enum Kind {
    kMouseMove,
    kMouseDown,
    kMouseUp,
    kMouseWheel,  // wheel: notches, positive away from the user
    kKeyDown,     // key: virtual-key code; repeat for auto-repeat
    kKeyUp,
    kText,        // text: UTF-8, as an input method commits it
    kFocusGained,
    kFocusLost,
    kResized,     // x, y: the new client size
    kMinimized,
    kRestored,
    kClose,
  };
  Kind kind = kMouseMove;
  int x = 0, y = 0;     // client coordinates
  int button = 1;       // 1 left, 2 right, 3 middle
  int wheel = 0;
  std::uint32_t key = 0;
  bool repeat = false;
  bool extended = false;  // the key is one of the extended (grey) keys
  std::string text;
};
// Delivers the event as if the display had produced it (headless tests; also works with SDL).
bool InjectInput(Hwnd window, const DisplayInput& input);

// Virtual-key codes the program compares against.
namespace vk {
constexpr std::uint32_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
                        kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20,
                        kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
                        kRight = 0x27, kDown = 0x28, kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E,
                        kNumpad0 = 0x60, kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D,
                        kDecimal = 0x6E, kDivide = 0x6F, kF1 = 0x70, kNumLock = 0x90, kScroll = 0x91,
                        kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD,
                        kOemPeriod = 0xBE, kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC,
                        kOem6 = 0xDD, kOem7 = 0xDE;
}  // namespace vk

// Mouse-message key flags (wParam of mouse messages).
constexpr WParam kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8, kMkMButton = 0x10;
// kMsgSize wParam values.
constexpr WParam kSizeRestored = 0, kSizeMinimized = 1;

// The key-data word of key and character messages: repeat count, scan code, extended bit, the
// Alt bit, previous state and transition, as the program reads them.
LParam MakeKeyData(std::uint32_t virtualKey, bool extended, bool keyUp, bool wasDown, bool altDown,
                   unsigned repeat = 1);
// The PC scan code of a virtual key (0 when it has none here).
std::uint32_t ScanCodeOfKey(std::uint32_t virtualKey);

inline LParam MakePointParam(int x, int y) {
  return static_cast<LParam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
inline int PointParamX(LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline int PointParamY(LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

}  // namespace plat
