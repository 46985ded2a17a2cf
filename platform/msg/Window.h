// Windows as message targets: classes registered by name, windows with a handle, a procedure, an
// owning thread and user data. A window here has no pixels; the display service attaches its own
// state to a window (SetWindowAttachment) and learns of its end through a destroy hook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/msg/Message.h"

namespace plat {

// Registers a class once per process; false when the name is taken or the procedure is empty.
bool RegisterWindowClass(std::string_view className, WindowProc proc);
// False when the class is unknown. Windows already made from it keep their procedure.
bool UnregisterWindowClass(std::string_view className);
bool IsWindowClassRegistered(std::string_view className);

// Makes a window of the class, owned by the calling thread (whose queue is made on first use),
// and sends it kMsgCreate with lParam = createParam; a result of -1 destroys it again. Returns 0
// when the class is unknown or creation was refused.
Hwnd CreateWindow(std::string_view className, LParam createParam = 0);
// Sends kMsgDestroy, kills the window's timers, withdraws it from other processes and forgets the
// handle. Only the owning thread may destroy a window (false otherwise, or when unknown).
bool DestroyWindow(Hwnd window);

// True for a live window of this process, or for a handle another process of this user exposes
// (asked over its endpoint; a handle whose process has ended reads as not alive).
bool IsWindow(Hwnd window);
// True only for a live window of this process.
bool IsLocalWindow(Hwnd window);

// The owning thread's id (CurrentThreadId numbering), 0 when unknown.
std::uint32_t WindowThreadId(Hwnd window);
std::string WindowClassName(Hwnd window);

// One pointer-sized word of user data per window (0 at creation). Set returns the previous value.
std::uintptr_t SetWindowUserData(Hwnd window, std::uintptr_t value);
std::uintptr_t GetWindowUserData(Hwnd window);

// The window a child window reports to (0: none). Set returns the previous parent.
Hwnd SetParentWindow(Hwnd window, Hwnd parent);
Hwnd GetParentWindow(Hwnd window);

// Replaces the window's procedure; returns the previous one (empty when unknown).
WindowProc SetWindowProc(Hwnd window, WindowProc proc);

// Calls the window's procedure directly on the calling thread.
LResult CallWindowProc(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);

// The default handling: kMsgClose destroys the window; everything else gives 0.
LResult DefWindowProc(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);

// State a higher layer keeps with a window (the display service's real window). Dropped with the
// window, after the destroy hooks ran.
void SetWindowAttachment(Hwnd window, std::shared_ptr<void> attachment);
std::shared_ptr<void> GetWindowAttachment(Hwnd window);

// Hooks called on the owning thread for every window that is destroyed (also when its thread
// ends), after kMsgDestroy. Returns an id for RemoveWindowDestroyHook.
int AddWindowDestroyHook(std::function<void(Hwnd)> hook);
void RemoveWindowDestroyHook(int id);

}  // namespace plat
