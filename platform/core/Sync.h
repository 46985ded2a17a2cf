// Synchronisation with the Windows semantics the program relies on: manual- and auto-reset events
// with waits on one or any of several, a recursive lock, and threads joined with a time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>

namespace plat {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
 public:
  Event(bool manualReset, bool initiallySet);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event was set within `timeoutMs` (0 polls, kInfinite waits for ever). An
  // auto-reset event is reset by the wait that takes it.
  bool Wait(std::uint32_t timeoutMs);

 private:
  friend int WaitAny(std::span<Event* const>, std::uint32_t);
  struct Waiter;
  bool TakeLocked();
  bool manual_;
  bool set_;
  Waiter* waiters_ = nullptr;
};

// Waits until one of the events is set; returns its index (the lowest set one, which an
// auto-reset event gives up), or -1 on time-out.
int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs);
inline int WaitAny(std::initializer_list<Event*> events, std::uint32_t timeoutMs) {
  return WaitAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

// A recursive lock (the critical sections of the program); usable with std::lock_guard.
class RecursiveLock {
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

// A thread that can be joined with a time-out. A thread that does not end in time keeps running;
// when the object is destroyed it is detached (there is no forced end on this platform), so the
// body must not use anything the owner frees.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(std::function<void()> body);
  // True when the thread has ended within `timeoutMs` (and has been joined).
  bool Join(std::uint32_t timeoutMs = kInfinite);
  bool Running() const;
  // A small number naming the thread in logs and message queues; 0 before Start.
  std::uint32_t Id() const { return id_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint32_t id_ = 0;
};

// The calling thread's id as used by Thread::Id (assigned on first use, never 0).
std::uint32_t CurrentThreadId();

}  // namespace plat
