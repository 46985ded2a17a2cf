// Window and thread timers. A timer never queues: when it is due and the owning thread finds no
// posted message before it, GetMessage or PeekMessage produces one kMsgTimer and the next due time
// is counted from then, so a busy thread sees one timer message however late it is. Time is
// plat::TickCount(), so tests drive timers with a ManualClock.
#pragma once

#include <cstdint>

#include "platform/msg/Message.h"

namespace plat {

// Starts, or restarts with the new period and procedure, the timer (window, id); the window's
// owning thread receives it. With window 0 the timer belongs to the calling thread and its
// messages are thread messages: id 0 (or an id that is not running) picks a new id. A period of 0
// counts as 1 ms. Returns the timer's id, 0 when the window is unknown.
std::uintptr_t SetTimer(Hwnd window, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc = {});
// Stops the timer; false when it is not running.
bool KillTimer(Hwnd window, std::uintptr_t id);

// Wakes every waiting thread so that it looks at its timers again: call after moving a
// ManualClock, since a clock that moves by hand cannot wake anyone by itself.
void WakeTimerWaits();

}  // namespace plat
