// Events share one lock: a wait on several events must see their states together, and the
// program has few events, so the single lock costs nothing that matters.
#include "platform/core/Sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace plat {

namespace {
// Built on first use, so events that are static objects in other sources can lock it during their
// own start-up.
std::mutex& EventLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

// A waiting thread, linked into the list of every event it waits on.
struct Event::Waiter {
  std::condition_variable* cv = nullptr;
  Waiter* next = nullptr;
};

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> guard(EventLock());
  set_ = true;
  // Every waiting thread is woken, even for an auto-reset event: each one tries to take the event
  // under the lock, the first succeeds and the others go back to waiting.
  for (Waiter* w = waiters_; w; w = w->next) w->cv->notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(EventLock());
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(EventLock());
  return set_;
}

// The caller holds EventLock, so testing and clearing an auto-reset event is one step and two
// waiters cannot both take it.
bool Event::TakeLocked() {
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::Wait(std::uint32_t timeoutMs) {
  Event* self = this;
  return WaitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(EventLock());
  auto take = [&]() -> int {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i]->TakeLocked()) return static_cast<int>(i);
    return -1;
  };
  int got = take();
  if (got >= 0 || timeoutMs == 0) return got;

  // One waiter record per event, so each list stays singly linked.
  std::condition_variable cv;
  // The events' lists point into this vector, so it is sized once and each node is unlinked before
  // the function returns.
  std::vector<Event::Waiter> nodes(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    nodes[i].cv = &cv;
    nodes[i].next = events[i]->waiters_;
    events[i]->waiters_ = &nodes[i];
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    got = take();
    if (got >= 0) break;
    if (timeoutMs == kInfinite) {
      cv.wait(lock);
    } else if (cv.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A Set may have slipped in between the time-out and regaining the lock, so the events are
      // tried once more.
      got = take();
      break;
    }
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Walking a pointer to the link, not to the node, lets the head and a middle node be removed
    // alike.
    Event::Waiter** link = &events[i]->waiters_;
    while (*link && *link != &nodes[i]) link = &(*link)->next;
    if (*link) *link = nodes[i].next;
  }
  return got;
}

struct Thread::State {
  // Manual-reset, so Join, Running and the destructor can each look at it without using it up.
  Event done{true, false};
  std::thread thread;
};

namespace {
std::atomic<std::uint32_t> g_nextThreadId{1};
thread_local std::uint32_t t_threadId = 0;
}  // namespace

std::uint32_t CurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

Thread::~Thread() {
  if (state_ && state_->thread.joinable()) {
    // Once done is set the thread has only its last steps left, so joining is brief. Otherwise it
    // is detached, and the shared state captured by its lambda stays alive until it ends.
    if (state_->done.IsSet()) state_->thread.join();
    else state_->thread.detach();
  }
}

bool Thread::Start(std::function<void()> body) {
  // After a successful Join the thread is no longer joinable, so the object can be started again
  // with a fresh state and id.
  if (state_ && state_->thread.joinable()) return false;
  auto state = std::make_shared<State>();
  std::uint32_t id = g_nextThreadId.fetch_add(1);
  try {
    state->thread = std::thread([state, id, body = std::move(body)] {
      t_threadId = id;
      body();
      state->done.Set();
    });
  } catch (const std::system_error&) {
    return false;
  }
  state_ = std::move(state);
  id_ = id;
  return true;
}

bool Thread::Join(std::uint32_t timeoutMs) {
  if (!state_ || !state_->thread.joinable()) return true;
  if (!state_->done.Wait(timeoutMs)) return false;
  state_->thread.join();
  return true;
}

bool Thread::Running() const { return state_ && state_->thread.joinable() && !state_->done.IsSet(); }

}  // namespace plat
