// The message vocabulary of the platform layer: window handles, message numbers with the meanings
// the program's Windows-era code expects, pointer-sized parameters and the copy-data block.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// A window handle: unsigned 32-bit, never 0, unique across the processes of one user, and written
// in decimal where another process must find the window (the hall's command line).
using Hwnd = std::uint32_t;

// Pointer-sized parameters and result: a parameter may carry a heap block's address.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers. The system range keeps the numbers the program was written against.
constexpr std::uint32_t kMsgNull = 0x0000;
constexpr std::uint32_t kMsgCreate = 0x0001;   // sent by CreateWindow; lParam = creation data
constexpr std::uint32_t kMsgDestroy = 0x0002;  // sent by DestroyWindow before the handle goes
constexpr std::uint32_t kMsgClose = 0x0010;    // DefWindowProc destroys the window
constexpr std::uint32_t kMsgQuit = 0x0012;     // ends a GetMessage loop; wParam = exit code
constexpr std::uint32_t kMsgCopyData = 0x004A; // wParam = sender's window, lParam = const CopyData*
constexpr std::uint32_t kMsgTimer = 0x0113;    // wParam = timer id
constexpr std::uint32_t kMsgFdReady = 0x03F0;  // posted by WatchFdPost: wParam = fd, lParam = FdEvents

// Window and input messages. The display service produces them; they are listed here so that
// every layer shares one table of numbers.
constexpr std::uint32_t kMsgSize = 0x0005;            // lParam = width | height << 16
constexpr std::uint32_t kMsgActivate = 0x0006;
constexpr std::uint32_t kMsgSetFocus = 0x0007;
constexpr std::uint32_t kMsgKillFocus = 0x0008;
constexpr std::uint32_t kMsgPaint = 0x000F;
constexpr std::uint32_t kMsgEraseBackground = 0x0014;
constexpr std::uint32_t kMsgShowWindow = 0x0018;
constexpr std::uint32_t kMsgSetCursor = 0x0020;
constexpr std::uint32_t kMsgMouseActivate = 0x0021;
constexpr std::uint32_t kMsgGetMinMaxInfo = 0x0024;
constexpr std::uint32_t kMsgWindowPosChanging = 0x0046;
constexpr std::uint32_t kMsgKeyDown = 0x0100;
constexpr std::uint32_t kMsgKeyUp = 0x0101;
constexpr std::uint32_t kMsgChar = 0x0102;
constexpr std::uint32_t kMsgImeStartComposition = 0x010D;
constexpr std::uint32_t kMsgImeEndComposition = 0x010E;
constexpr std::uint32_t kMsgImeComposition = 0x010F;
constexpr std::uint32_t kMsgMouseMove = 0x0200;
constexpr std::uint32_t kMsgLButtonDown = 0x0201;
constexpr std::uint32_t kMsgLButtonUp = 0x0202;
constexpr std::uint32_t kMsgLButtonDblClk = 0x0203;
constexpr std::uint32_t kMsgRButtonDown = 0x0204;
constexpr std::uint32_t kMsgRButtonUp = 0x0205;
constexpr std::uint32_t kMsgMButtonDown = 0x0207;
constexpr std::uint32_t kMsgMButtonUp = 0x0208;
constexpr std::uint32_t kMsgMouseWheel = 0x020A;
constexpr std::uint32_t kMsgUser = 0x0400;     // first private message of a window class
constexpr std::uint32_t kMsgApp = 0x8000;      // first private message of the application
constexpr std::uint32_t kMsgLast = 0xFFFF;     // highest message number other processes may post

// One message as taken from a queue. `window` is 0 for a thread message.
struct Msg {
  Hwnd window = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;  // TickCount() when it was posted (or generated, for timers)
};

// The block of kMsgCopyData. `data` is valid only while the receiving procedure runs; the layer
// copies the block when it crosses a thread or a process, so the sender may free it on return.
struct CopyData {
  std::uintptr_t code = 0;  // the record kind (32 bits between processes)
  std::uint32_t size = 0;
  const void* data = nullptr;
};

// A window procedure. Runs on the window's owning thread.
using WindowProc = std::function<LResult(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam)>;

// A timer procedure: called by DispatchMessage in place of the window procedure.
using TimerProc = std::function<void(Hwnd window, std::uint32_t message, std::uintptr_t id, std::uint32_t tick)>;

}  // namespace plat
