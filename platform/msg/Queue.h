// Per-thread message queues: post, send, get and peek with a filter, dispatch, quit, and the wait
// that also watches file descriptors, so sockets deliver into the same loop as messages.
//
// Rules of the queue:
// - Every thread has at most one queue, made on its first use (creating a window, setting a timer,
//   getting, peeking, waiting or sending; EnsureThreadQueue makes it explicitly). A thread that
//   has no queue yet, or has ended, cannot be posted to: the post fails and the poster keeps what
//   it meant to hand over.
// - Order of retrieval: sent messages are handled first (inside the call), then posted messages
//   in the order they were posted, then the quit message, then due timers.
// - A thread blocked in SendMessage still handles messages sent to it, so two threads (or two
//   processes) sending to each other do not deadlock.
// - Posted messages still queued for a window when it is destroyed reach no procedure (GetMessage
//   returns them, DispatchMessage drops them). A window that receives heap blocks by post takes
//   its remaining messages (PeekMessage with its handle as filter) and frees them before it goes.
// - Time-outs of blocking calls run on real time; only timers follow the platform clock.
// - File descriptors (WatchFd) are served while the owning thread waits in GetMessage,
//   WaitMessage or MsgWaitForFds, and by PeekMessage without blocking. Their callbacks run on the
//   owning thread, between messages.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/Sync.h"
#include "platform/msg/Message.h"

namespace plat {

// Makes the calling thread's queue now (so others can post to it); returns its thread id.
std::uint32_t EnsureThreadQueue();
// Whether the thread currently has a live queue.
bool HasThreadQueue(std::uint32_t threadId);
// Ends the calling thread's queue early, as the thread's end does: its windows are destroyed,
// pending sends to it fail, later posts fail. A later use makes a fresh queue.
void EndThreadQueue();

// Posting: false when the window is unknown or destroyed, its thread or process has ended, or
// (another process) the parameters do not fit in 32 bits or the message is not accepted there.
// On false the message was not queued and the caller still owns whatever the parameters point to.
bool PostMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);
bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, WParam wParam, LParam lParam);
// Sets the calling thread's quit flag; GetMessage returns false with msg.wParam = exitCode once
// no posted message is left before it.
void PostQuitMessage(int exitCode);

// Sending: on the owning thread the procedure is called at once; from another thread the caller
// blocks until the owner has handled it (handling messages sent to itself meanwhile). Returns the
// procedure's result, 0 when the window is unknown.
LResult SendMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);
// As SendMessage, but gives up after timeoutMs (kInfinite waits for ever). True when the message
// was handled, with *result set. A message the owner has not started when the time runs out is
// withdrawn; one already running completes on the owner's side, and its result is lost.
// kMsgCopyData to another process's window travels over its endpoint (see Remote.h).
bool SendMessageTimeout(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs, LResult* result = nullptr);

// Filters: window 0 takes every message of the thread (window and thread messages);
// kThreadMessagesOnly takes only thread messages. minMessage = maxMessage = 0 takes any number.
// The quit flag passes every filter.
constexpr Hwnd kThreadMessagesOnly = 0xFFFFFFFFu;

// Blocks until a message passes the filter. False for the quit message (msg->wParam = exit
// code), true otherwise.
bool GetMessage(Msg* msg, Hwnd window = 0, std::uint32_t minMessage = 0, std::uint32_t maxMessage = 0);

constexpr unsigned kPeekNoRemove = 0;
constexpr unsigned kPeekRemove = 1;
// Does not block. True when a message passing the filter was found (and removed with kPeekRemove;
// a peeked quit message clears the quit flag only when removed).
bool PeekMessage(Msg* msg, Hwnd window = 0, std::uint32_t minMessage = 0, std::uint32_t maxMessage = 0,
                 unsigned flags = kPeekRemove);

// Calls the window's procedure (or a timer's own procedure) and returns its result; a thread
// message, or one for a window that is gone, gives 0.
LResult DispatchMessage(const Msg& msg);

// Waits until the queue holds a message of any kind (serving watched fds meanwhile). False on
// time-out.
bool WaitMessage(std::uint32_t timeoutMs = kInfinite);

// Waits for the queue and for readability of extra descriptors (eventfds, pipes) that are not
// watched: returns the index of the first readable fd, fds.size() when a message is there, -1 on
// time-out. Watched fds are served meanwhile.
int MsgWaitForFds(std::span<const int> fds, std::uint32_t timeoutMs);

// The common loop: GetMessage and DispatchMessage until the quit message; returns its exit code.
int RunMessageLoop();

// ---- File descriptors delivered into the thread's wait ----------------------------------------
// Watches are level-triggered: a callback runs at every wait in which the descriptor is ready for
// one of its interests, until the owner reads, writes, changes interest or stops watching. A watch
// belongs to the thread that made it; only that thread may change or remove it. The layer never
// closes the descriptor: remove the watch first, then close. Watches are not served while the
// thread is blocked in SendMessage (only sent messages are), nor by a thread that never waits.
//
// A socket owned by the thread that reads it, for example:
//   FdWatchId id = WatchFd(sock, kFdRead, [&](int fd, unsigned events) {
//     if (events & kFdError) { UnwatchFd(id); close(fd); PostMessage(owner, kSocketClosed, 0, 0); return; }
//     if (events & kFdRead) { /* read until EAGAIN */ }
//     if (events & kFdWrite) { /* flush; SetFdInterest(id, kFdRead) once the output is empty */ }
//   });
//   SetFdInterest(id, kFdRead | kFdWrite);  // while output is pending
// Another thread asks the owner to change a watch by posting it a message.
constexpr unsigned kFdRead = 1;
constexpr unsigned kFdWrite = 2;
constexpr unsigned kFdError = 4;  // error or hang-up; reported with any non-zero interest
using FdCallback = std::function<void(int fd, unsigned events)>;
using FdWatchId = int;

// Watches fd on the calling thread's queue; returns an id > 0, or 0 when fd is negative.
FdWatchId WatchFd(int fd, unsigned interest, FdCallback callback);
// Changes the interest; 0 pauses the watch (nothing is reported, not even errors). False when
// the id is not a watch of the calling thread.
bool SetFdInterest(FdWatchId id, unsigned interest);
bool UnwatchFd(FdWatchId id);
// A watch that posts kMsgFdReady (wParam = fd, lParam = events) to the window instead of calling
// back. It posts once and then pauses until SetFdInterest re-arms it, so an unread socket does not
// flood the queue.
FdWatchId WatchFdPost(int fd, unsigned interest, Hwnd window, std::uint32_t message = kMsgFdReady);

}  // namespace plat
