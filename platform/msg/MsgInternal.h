// Shared state of the message layer: the queue of a thread, a send in flight, the window record.
// Not part of the layer's interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/msg/Message.h"

namespace plat::detail {

struct Queue;

// A message sent to another thread. Shared by sender and receiver, so either side may give up
// first. `state` moves pending -> running -> done, or pending -> cancelled.
struct SendRecord {
  enum State { kPending, kRunning, kDone, kCancelled };
  Msg msg;
  std::atomic<int> state{kPending};
  bool handled = false;  // false when the window was gone by the time the receiver looked
  LResult result = 0;
  std::shared_ptr<Queue> sender;  // woken when done; null for a send from another process
  // Runs on the receiving thread once the record is done or dropped (the remote answer).
  std::function<void(bool handled, LResult result)> onDone;
  // A copy of a copy-data block, so the sender may free its own when it gives up.
  CopyData copy;
  std::vector<std::uint8_t> block;
};

struct TimerEntry {
  Hwnd window = 0;
  std::uintptr_t id = 0;
  std::uint32_t period = 1;
  std::uint32_t due = 0;
  std::shared_ptr<TimerProc> proc;  // null: the message goes to the window procedure
};

struct FdWatch {
  int id = 0;
  int fd = -1;
  unsigned interest = 0;
  std::shared_ptr<std::function<void(int, unsigned)>> callback;
};

struct Queue {
  explicit Queue(std::uint32_t threadId);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Makes the owner's wait return. Always writes: for sends, answers and shutdown.
  void Wake();
  // For posts and timer changes, with `m` held: writes only when the owner sleeps in a wait.
  void WakeIfSleepingLocked();

  const std::uint32_t threadId;
  int wakeFd = -1;  // eventfd

  std::mutex m;
  bool alive = true;
  bool sleeping = false;
  std::deque<Msg> posted;
  std::deque<std::shared_ptr<SendRecord>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<TimerEntry> timers;
  std::uintptr_t nextThreadTimerId = 0x7FF0;
  std::vector<FdWatch> watches;
  int nextWatchId = 1;
};

// The calling thread's queue; made when `create` and none is live.
std::shared_ptr<Queue> CurrentQueue(bool create);
std::shared_ptr<Queue> QueueOfThread(std::uint32_t threadId);
void ForEachQueue(const std::function<void(Queue&)>& fn);

// Hands a send record to the window's owning thread. False when the window or its thread is
// gone (the record is then untouched).
bool QueueSend(Hwnd window, const std::shared_ptr<SendRecord>& record);

// Marks the record done and wakes the sender, or runs its completion.
void CompleteSend(SendRecord& record, bool handled, LResult result);

// Waits until fd is ready for `events` (poll bits), handling messages sent to the calling thread
// meanwhile. Returns the poll revents, or 0 on time-out.
short WaitFdHandlingSends(int fd, short events, std::uint32_t timeoutMs);

// Window records (Window.cpp).
struct WindowRecord {
  Hwnd handle = 0;
  std::string className;
  std::shared_ptr<const WindowProc> proc;
  std::uint32_t threadId = 0;
  std::weak_ptr<Queue> queue;
  std::uintptr_t userData = 0;
  Hwnd parent = 0;
  std::shared_ptr<void> attachment;
  bool destroying = false;
};
std::shared_ptr<WindowRecord> FindWindowRecord(Hwnd window);
// Destroys every window the thread owns (its queue is ending).
void DestroyThreadWindows(std::uint32_t threadId);
// Drops every timer of the window from its owner's queue.
void KillWindowTimers(Queue& q, Hwnd window);

// A fresh handle (Remote.cpp: unique across the user's processes).
Hwnd AllocateHandle();
// Withdraws the window's endpoint, if any (Remote.cpp).
void UnexposeWindow(Hwnd window);

}  // namespace plat::detail
