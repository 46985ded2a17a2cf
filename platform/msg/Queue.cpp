// Per-thread queues, sends between threads, timers and the fd-aware wait.
//
// Sections: queue registry and thread end; waking and waiting; sends; retrieval; posting;
// timers; fd watches.
//
// Every wait is a poll on the queue's eventfd (plus watched fds), never a sleep-and-look loop.
// Posters write the eventfd only when the owner sleeps (the flag is set and read under the queue
// lock, so no wake-up is lost); sends and their answers always write.

#include "platform/msg/Queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/msg/MsgInternal.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

namespace plat {
namespace detail {

// ---- Queue registry and thread end ------------------------------------------------------------

namespace {

// The registry finds queues by thread id and shares ownership of them, so a lookup from another
// thread stays valid while that queue is ending. Its lock is held just for map access and is
// released before a queue's own lock is taken, which rules out a lock-order deadlock between the
// two.
struct QueueRegistry {
  std::mutex m;
  std::unordered_map<std::uint32_t, std::shared_ptr<Queue>> byThread;
};

// Never destroyed: queues of threads still running at exit must stay reachable.
QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

// Teardown runs in a fixed order. Windows go first, while the queue is still alive and registered,
// so code run by their destruction can still use it. Then the registry entry goes, so new lookups
// fail. Last, the contents are emptied under the queue lock. Callers that already hold a pointer
// see `alive` false and are refused.
void EndQueue(const std::shared_ptr<Queue>& q) {
  DestroyThreadWindows(q->threadId);
  {
    std::lock_guard lock(Registry().m);
    auto it = Registry().byThread.find(q->threadId);
    // The entry is erased only while it still maps to this queue, so a newer queue registered
    // under the same thread id is left in place.
    if (it != Registry().byThread.end() && it->second == q) Registry().byThread.erase(it);
  }
  std::deque<std::shared_ptr<SendRecord>> sent;
  {
    std::lock_guard lock(q->m);
    q->alive = false;
    // Records are swapped out under the same lock that clears `alive`. A concurrent QueueSend
    // therefore either gets its record into this list or sees `alive` false and fails, and no
    // sender is left waiting on a dead queue.
    sent.swap(q->sent);
    q->posted.clear();
    q->timers.clear();
    q->watches.clear();
  }
  for (auto& record : sent) {
    int expected = SendRecord::kPending;
    // Winning the exchange from pending gives the right to complete the record; one already
    // cancelled by its sender is skipped. This runs without q->m held, because completion can call
    // onDone and wake another queue.
    if (record->state.compare_exchange_strong(expected, SendRecord::kRunning)) CompleteSend(*record, false, 0);
  }
}

// Ties the queue's teardown to thread exit through the thread_local below. EndThreadQueue resets
// the pointer after ending the queue, so the destructor does not end the same queue twice.
struct ThreadQueueHolder {
  std::shared_ptr<Queue> queue;
  ~ThreadQueueHolder() {
    if (queue) EndQueue(queue);
  }
};

thread_local ThreadQueueHolder tQueue;

using SteadyClock = std::chrono::steady_clock;

// Deadline arithmetic for blocking waits. These run on real time: a ManualClock cannot wake a
// blocked thread, so only timers follow the platform clock.
struct Deadline {
  // `end` is computed for an infinite wait too, but Left and Passed test `infinite` first and
  // never use it then.
  explicit Deadline(std::uint32_t timeoutMs)
      : infinite(timeoutMs == kInfinite), end(SteadyClock::now() + std::chrono::milliseconds(timeoutMs)) {}
  // Milliseconds left for poll: -1 for ever, 0 when passed.
  int Left() const {
    if (infinite) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    if (left <= 0) return 0;
    // A 32-bit time-out can exceed what poll's int takes. With 3,000,000,000 ms left this returns
    // 2,147,483,647; the callers loop, so the remaining 852,516,353 ms are waited in a later
    // round.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
  }
  bool Passed() const { return !infinite && SteadyClock::now() >= end; }
  bool infinite;
  SteadyClock::time_point end;
};

// Combines two poll time-outs in which a negative value means no limit, so a plain minimum would
// wrongly pick -1. MinWait(-1, 40) is 40, MinWait(25, 40) is 25, and only two unlimited waits give
// -1.
int MinWait(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

Queue::Queue(std::uint32_t id) : threadId(id) {
  // Non-blocking mode matters on both sides: a waker never stalls on a full counter, and DrainWake
  // returns at once when there is nothing to read.
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) Trace("msg: eventfd failed; the thread's waits cannot be woken");
}

// The descriptor closes only when the last shared_ptr goes. A SendRecord holds its sender's queue,
// so a late answer still writes to an open eventfd even after the sending thread has ended.
Queue::~Queue() {
  if (wakeFd >= 0) close(wakeFd);
}

void Queue::Wake() {
  std::uint64_t one = 1;
  ssize_t n = write(wakeFd, &one, sizeof one);
  (void)n;  // a full counter is still readable, which is all a wake needs
}

void Queue::WakeIfSleepingLocked() {
  if (sleeping) Wake();
}

// Creates on demand and publishes the queue in the registry before storing it in the thread_local.
// With `create` false, a thread without a queue gets null and nothing is made.
std::shared_ptr<Queue> CurrentQueue(bool create) {
  if (tQueue.queue || !create) return tQueue.queue;
  auto q = std::make_shared<Queue>(CurrentThreadId());
  {
    std::lock_guard lock(Registry().m);
    Registry().byThread[q->threadId] = q;
  }
  tQueue.queue = q;
  return q;
}

std::shared_ptr<Queue> QueueOfThread(std::uint32_t threadId) {
  std::lock_guard lock(Registry().m);
  auto it = Registry().byThread.find(threadId);
  return it == Registry().byThread.end() ? nullptr : it->second;
}

// Works on a copied list so that `fn` runs without the registry lock and may take queue locks. A
// queue in the list may have ended by the time `fn` sees it; the copied pointer keeps the object
// valid.
void ForEachQueue(const std::function<void(Queue&)>& fn) {
  std::vector<std::shared_ptr<Queue>> all;
  {
    std::lock_guard lock(Registry().m);
    for (auto& [id, q] : Registry().byThread) all.push_back(q);
  }
  for (auto& q : all) fn(*q);
}

// ---- Waking and waiting -----------------------------------------------------------------------

namespace {

// One read returns the whole eventfd count and resets it to zero, so several wakes collapse into
// one. Callers must look at the queue or the record again after draining; draining after the look
// could swallow a wake for something not yet seen.
void DrainWake(Queue& q) {
  std::uint64_t count;
  ssize_t n = read(q.wakeFd, &count, sizeof count);
  (void)n;
}

unsigned EventsFromPoll(short revents) {
  unsigned events = 0;
  if (revents & POLLIN) events |= kFdRead;
  if (revents & POLLOUT) events |= kFdWrite;
  // poll reports these three conditions even when they were not requested, so a watch for writing
  // alone can still get kFdError. Bits combine: POLLIN with POLLHUP gives 1 | 4 = 5, letting the
  // callback read what is left before closing.
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) events |= kFdError;
  return events;
}

short PollFromInterest(unsigned interest) {
  short events = 0;
  if (interest & kFdRead) events |= POLLIN;
  if (interest & kFdWrite) events |= POLLOUT;
  return events;
}

// One wait of the owner thread: the wake fd, `extra` fds (readability) and the active watches.
// The caller has set q.sleeping under the lock when it found nothing to do. Runs the callbacks of
// ready watches. Returns the index of a readable extra fd, or -1.
int WaitOnce(Queue& q, int timeoutMs, std::span<const int> extra, bool serveWatches) {
  // Kept per thread so a wait allocates nothing once the thread is warm. A callback may wait
  // again (re-entering this function), so the outer wait copies what it needs before calling.
  thread_local std::vector<pollfd> tFds;
  thread_local std::vector<int> tWatchIds;
  std::vector<pollfd>& fds = tFds;
  std::vector<int>& watchIds = tWatchIds;
  fds.clear();
  watchIds.clear();
  fds.push_back({q.wakeFd, POLLIN, 0});
  for (int fd : extra) fds.push_back({fd, POLLIN, 0});
  if (serveWatches) {
    std::lock_guard lock(q.m);
    for (const auto& w : q.watches) {
      // A paused watch is left out of the poll set entirely. An entry with no requested events
      // would still report errors and hang-ups.
      if (w.interest == 0) continue;
      fds.push_back({w.fd, PollFromInterest(w.interest), 0});
      watchIds.push_back(w.id);
    }
  }
  int n = poll(fds.data(), fds.size(), timeoutMs);
  {
    std::lock_guard lock(q.m);
    // Cleared as soon as poll returns, before callbacks run, so posts made while the owner is
    // awake skip the eventfd write. The owner looks at the queue again before its next sleep.
    q.sleeping = false;
  }
  if (n <= 0) {
    if (n < 0 && errno != EINTR) Trace("msg: poll failed in a message wait");
    return -1;
  }
  if (fds[0].revents) DrainWake(q);
  int readyExtra = -1;
  for (std::size_t i = 0; i < extra.size(); ++i) {
    // Keeps the lowest ready index. Other ready descriptors are not lost, since nothing has been
    // read from them and the next poll reports them again.
    if (fds[1 + i].revents && readyExtra < 0) readyExtra = static_cast<int>(i);
  }
  std::vector<std::pair<int, short>> ready;
  for (std::size_t i = 0; i < watchIds.size(); ++i) {
    // Slot 0 is the wake fd, then come the extra fds, then the watches in the order of `watchIds`.
    // With two extra fds, the first watch is at index 3.
    short revents = fds[1 + extra.size() + i].revents;
    if (revents) ready.emplace_back(watchIds[i], revents);
  }
  for (const auto& entry : ready) {
    const int watchId = entry.first;
    const short revents = entry.second;
    std::shared_ptr<std::function<void(int, unsigned)>> callback;
    int fd = -1;
    {
      std::lock_guard lock(q.m);
      // Looked up again by id for each callback, because an earlier one may have added or removed
      // watches and moved the vector's elements. The shared_ptr copy keeps the function alive if
      // it removes its own watch, and the lock is released before the call so that it can.
      auto it = std::find_if(q.watches.begin(), q.watches.end(), [&](const FdWatch& w) { return w.id == watchId; });
      if (it == q.watches.end()) continue;  // removed by an earlier callback of this round
      callback = it->callback;
      fd = it->fd;
      // A closed descriptor would report itself at every wait: the watch ends with this report.
      if (revents & POLLNVAL) q.watches.erase(it);
    }
    (*callback)(fd, EventsFromPoll(revents));
  }
  return readyExtra;
}

// ---- Sends --------------------------------------------------------------------------------------

// Handles the messages other threads (or processes) have sent to this one.
void ProcessSent(Queue& q) {
  for (;;) {
    std::shared_ptr<SendRecord> record;
    {
      std::lock_guard lock(q.m);
      if (q.sent.empty()) return;
      record = std::move(q.sent.front());
      q.sent.pop_front();
    }
    int expected = SendRecord::kPending;
    // This exchange competes with the sender's time-out, which tries pending to cancelled. Exactly
    // one of them wins, so a withdrawn message never reaches the procedure.
    if (!record->state.compare_exchange_strong(expected, SendRecord::kRunning)) continue;  // withdrawn
    const Msg& m = record->msg;
    // The window was known when the record was queued but may have been destroyed since, so it is
    // checked again on the receiving thread.
    if (!IsLocalWindow(m.window)) {
      CompleteSend(*record, false, 0);
      continue;
    }
    LResult result = 0;
    try {
      result = CallWindowProc(m.window, m.message, m.wParam, m.lParam);
    } catch (...) {
      // The record is completed before the exception travels on; otherwise a sender with an
      // infinite time-out would never see it done.
      CompleteSend(*record, false, 0);
      throw;
    }
    CompleteSend(*record, true, result);
  }
}

}  // namespace

// `handled` and `result` must be written before the release store of kDone: the sender reads them
// without a lock after its acquire load. The caller must hold its own reference to the record, as
// the sender may drop its one as soon as the state is visible.
void CompleteSend(SendRecord& record, bool handled, LResult result) {
  record.handled = handled;
  record.result = result;
  record.state.store(SendRecord::kDone, std::memory_order_release);
  if (record.onDone) record.onDone(handled, result);
  if (record.sender) record.sender->Wake();
}

bool QueueSend(Hwnd window, const std::shared_ptr<SendRecord>& record) {
  auto rec = FindWindowRecord(window);
  if (!rec) return false;
  auto q = rec->queue.lock();
  if (!q) return false;
  {
    std::lock_guard lock(q->m);
    if (!q->alive) return false;
    q->sent.push_back(record);
  }
  // Wakes regardless of `sleeping`, because an owner blocked in SendMessageTimeout or
  // WaitFdHandlingSends waits on the eventfd without setting that flag.
  q->Wake();
  return true;
}

// Sent messages are handled before each poll, and the descriptor is polled at least once even with
// a time-out of 0. Posted messages and timers stay queued. A poll failure other than an
// interruption is returned as POLLERR.
short WaitFdHandlingSends(int fd, short events, std::uint32_t timeoutMs) {
  auto self = CurrentQueue(true);
  Deadline deadline(timeoutMs);
  for (;;) {
    ProcessSent(*self);
    pollfd fds[2] = {{fd, events, 0}, {self->wakeFd, POLLIN, 0}};
    int n = poll(fds, 2, deadline.Left());
    if (n < 0 && errno != EINTR) return POLLERR;
    if (n > 0) {
      if (fds[1].revents) DrainWake(*self);
      if (fds[0].revents) return fds[0].revents;
    }
    if (deadline.Passed()) return 0;
  }
}

// ---- Retrieval ----------------------------------------------------------------------------------

namespace {

bool Passes(const Msg& m, Hwnd filter, std::uint32_t lo, std::uint32_t hi) {
  if (filter == kThreadMessagesOnly) {
    if (m.window != 0) return false;
  } else if (filter != 0 && m.window != filter) {
    return false;
  }
  // Both bounds zero means no number filter. Otherwise the range is inclusive at both ends, so 5
  // to 5 takes just message 5, while 10 to 0 takes nothing.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

enum class Found { kNothing, kMessage, kQuit };

// With q.m held: the next message passing the filter. When nothing is found, *waitMs is the time
// to the next timer (-1: none) and, with `sleepIfNothing`, the owner is marked sleeping.
Found FindLocked(Queue& q, Msg* out, Hwnd filter, std::uint32_t lo, std::uint32_t hi, bool remove,
                 bool sleepIfNothing, int* waitMs) {
  // Timers come after posted messages, but one that has waited this long goes first: a thread
  // that takes input more slowly than it arrives would otherwise never see its timers again
  // (no frames, and the clicks it took acted on only once the backlog is gone).
  constexpr std::int32_t kStarvedMs = 100;
  if (!q.posted.empty()) {
    const std::uint32_t now = TickCount();
    for (auto& t : q.timers) {
      // The signed difference stays right when the tick count wraps: now = 5 and due = 0xFFFFFFF6
      // gives 15 ms late. With now = 1000, a timer due at 880 is 120 ms late and overtakes posted
      // messages, while one due at 950 does not.
      if (static_cast<std::int32_t>(now - t.due) < kStarvedMs) continue;
      Msg probe{t.window, kMsgTimer, t.id, 0, now};
      if (!Passes(probe, filter, lo, hi)) continue;
      *out = Msg{t.window, kMsgTimer, t.id, t.proc ? 1 : 0, now};
      // The next due time counts from now, not from the missed one, so a late timer fires once
      // instead of catching up on every missed period. Without `remove` it stays due and is found
      // again.
      if (remove) t.due = now + t.period;
      return Found::kMessage;
    }
  }
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Passes(*it, filter, lo, hi)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return Found::kMessage;
  }
  // Quit is a flag, not a queued entry, and is tested without the filter. It is reached only when
  // no posted message passes the filter, so messages the filter rejects may still be queued.
  if (q.quit) {
    *out = Msg{0, kMsgQuit, static_cast<WParam>(static_cast<std::intptr_t>(q.quitCode)), 0, TickCount()};
    if (remove) q.quit = false;
    return Found::kQuit;
  }
  std::uint32_t now = TickCount();
  TimerEntry* best = nullptr;
  std::int32_t bestLate = 0;
  int wait = -1;
  for (auto& t : q.timers) {
    Msg probe{t.window, kMsgTimer, t.id, 0, now};
    if (!Passes(probe, filter, lo, hi)) continue;
    auto late = static_cast<std::int32_t>(now - t.due);
    if (late >= 0) {
      // Picks the most overdue timer, and the first in the list on a tie, so a short-period timer
      // placed early cannot keep shutting out the others.
      if (!best || late > bestLate) {
        best = &t;
        bestLate = late;
      }
    } else {
      wait = MinWait(wait, static_cast<int>(-late));
    }
  }
  if (best) {
    *out = Msg{best->window, kMsgTimer, best->id, best->proc ? 1 : 0, now};
    if (remove) best->due = now + best->period;
    return Found::kMessage;
  }
  *waitMs = wait;
  // Set under the same lock as the failed search. A poster that takes the lock afterwards sees the
  // flag and writes the eventfd, so poll returns even if it had not started yet.
  if (sleepIfNothing) q.sleeping = true;
  return Found::kNothing;
}

bool AnyMessageLocked(Queue& q, int* waitMs) {
  Msg ignored;
  return FindLocked(q, &ignored, 0, 0, 0, false, true, waitMs) != Found::kNothing;
}

bool HasActiveWatches(Queue& q) {
  std::lock_guard lock(q.m);
  for (const auto& w : q.watches) {
    if (w.interest) return true;
  }
  return false;
}

}  // namespace
}  // namespace detail

using detail::Queue;

std::uint32_t EnsureThreadQueue() { return detail::CurrentQueue(true)->threadId; }

bool HasThreadQueue(std::uint32_t threadId) { return detail::QueueOfThread(threadId) != nullptr; }

void EndThreadQueue() {
  // The local copy keeps the queue alive through teardown, and the thread_local is reset only
  // afterwards. Code that runs during teardown thus gets this queue from CurrentQueue instead of
  // creating a second one.
  auto q = detail::tQueue.queue;
  if (!q) return;
  detail::EndQueue(q);
  detail::tQueue.queue.reset();
}

// Repeats: handle sent messages, search, then sleep until the next timer or a wake. WaitOnce
// returning proves nothing about a message, as it also returns for interruptions, served watches
// and stale wakes, so the search always runs again.
bool GetMessage(Msg* msg, Hwnd window, std::uint32_t minMessage, std::uint32_t maxMessage) {
  auto q = detail::CurrentQueue(true);
  for (;;) {
    detail::ProcessSent(*q);
    int waitMs = -1;
    detail::Found found;
    {
      std::lock_guard lock(q->m);
      found = detail::FindLocked(*q, msg, window, minMessage, maxMessage, true, true, &waitMs);
    }
    if (found == detail::Found::kQuit) return false;
    // A message posted with the number kMsgQuit also ends the loop, just as the quit flag does.
    if (found == detail::Found::kMessage) return msg->message != kMsgQuit;
    detail::WaitOnce(*q, waitMs, {}, true);
  }
}

bool PeekMessage(Msg* msg, Hwnd window, std::uint32_t minMessage, std::uint32_t maxMessage, unsigned flags) {
  auto q = detail::CurrentQueue(true);
  // A zero time-out serves ready watches without blocking, and the system call is skipped when no
  // watch is active. It comes before the search, so messages posted by the callbacks can be found
  // in this same call.
  if (detail::HasActiveWatches(*q)) detail::WaitOnce(*q, 0, {}, true);
  detail::ProcessSent(*q);
  int waitMs = -1;
  std::lock_guard lock(q->m);
  bool remove = (flags & kPeekRemove) != 0;
  return detail::FindLocked(*q, msg, window, minMessage, maxMessage, remove, false, &waitMs) != detail::Found::kNothing;
}

int MsgWaitForFds(std::span<const int> fds, std::uint32_t timeoutMs) {
  auto q = detail::CurrentQueue(true);
  detail::Deadline deadline(timeoutMs);
  for (;;) {
    detail::ProcessSent(*q);
    int waitMs = -1;
    {
      std::lock_guard lock(q->m);
      // A message takes precedence: the function returns fds.size() without polling the
      // descriptors. The search does not remove anything, so the caller still has to retrieve the
      // message.
      if (detail::AnyMessageLocked(*q, &waitMs)) {
        q->sleeping = false;
        return static_cast<int>(fds.size());
      }
    }
    // Sleeps for the shorter of the next timer and the deadline. With a timer due in 40 ms and 100
    // ms left, poll gets 40, and the next round finds the timer due.
    int ready = detail::WaitOnce(*q, detail::MinWait(waitMs, deadline.Left()), fds, true);
    if (ready >= 0) return ready;
    if (deadline.Passed()) {
      std::lock_guard lock(q->m);
      int ignored;
      // A last look catches a message or timer that became ready during the final wait. An empty
      // search sets `sleeping`, and no WaitOnce follows to clear it, so it is cleared by hand.
      bool any = detail::AnyMessageLocked(*q, &ignored);
      q->sleeping = false;
      return any ? static_cast<int>(fds.size()) : -1;
    }
  }
}

// With no descriptors, fds.size() is 0, so 0 means a message is there and -1 means time-out.
bool WaitMessage(std::uint32_t timeoutMs) { return MsgWaitForFds({}, timeoutMs) == 0; }

LResult DispatchMessage(const Msg& msg) {
  // FindLocked sets lParam to 1 for a timer that had its own procedure. That procedure is looked
  // up now, so a timer killed after retrieval does not call it: a thread timer's message is
  // dropped, and a window timer's goes to the window procedure.
  if (msg.message == kMsgTimer && msg.lParam == 1) {
    std::shared_ptr<TimerProc> proc;
    if (auto q = detail::CurrentQueue(false)) {
      std::lock_guard lock(q->m);
      for (const auto& t : q->timers) {
        if (t.window == msg.window && t.id == msg.wParam) proc = t.proc;
      }
    }
    if (proc) {
      (*proc)(msg.window, kMsgTimer, msg.wParam, msg.time);
      return 0;
    }
    if (msg.window == 0) return 0;
  }
  if (msg.window == 0) return 0;
  return CallWindowProc(msg.window, msg.message, msg.wParam, msg.lParam);
}

int RunMessageLoop() {
  Msg msg;
  while (GetMessage(&msg)) DispatchMessage(msg);
  // Casting back through intptr_t mirrors how the quit message was built, so a negative exit code
  // such as -1 comes back unchanged.
  return static_cast<int>(static_cast<std::intptr_t>(msg.wParam));
}

// ---- Posting ------------------------------------------------------------------------------------

namespace {

bool PostToQueue(Queue& q, const Msg& m) {
  std::lock_guard lock(q.m);
  // Tested under the lock that EndQueue takes to clear the flag, so a message is either queued
  // before the end or refused, and true is never returned for a queue already emptied.
  if (!q.alive) return false;
  q.posted.push_back(m);
  q.WakeIfSleepingLocked();
  return true;
}

}  // namespace

bool PostMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) {
  // Window 0 makes this a thread message to the caller itself; it fails if the calling thread has
  // no queue yet, since posting does not create one.
  if (window == 0) return PostThreadMessage(CurrentThreadId(), message, wParam, lParam);
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return RemotePost(window, message, wParam, lParam);
  auto q = rec->queue.lock();
  if (!q) return false;
  return PostToQueue(*q, Msg{window, message, wParam, lParam, TickCount()});
}

bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, WParam wParam, LParam lParam) {
  auto q = detail::QueueOfThread(threadId);
  if (!q) return false;
  return PostToQueue(*q, Msg{0, message, wParam, lParam, TickCount()});
}

void PostQuitMessage(int exitCode) {
  auto q = detail::CurrentQueue(true);
  std::lock_guard lock(q->m);
  // No wake is needed, because the calling thread owns the queue and so is not asleep in it. A
  // second call before retrieval replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
}

LResult SendMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) {
  LResult result = 0;
  SendMessageTimeout(window, message, wParam, lParam, kInfinite, &result);
  return result;
}

bool SendMessageTimeout(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam, std::uint32_t timeoutMs,
                        LResult* result) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) {
    if (message == kMsgCopyData && lParam != 0) {
      return RemoteSendCopyData(window, static_cast<Hwnd>(wParam), *reinterpret_cast<const CopyData*>(lParam),
                                timeoutMs, result);
    }
    return false;
  }
  // A send within the thread is a direct call. It passes by the queue, so the time-out does not
  // apply and messages already queued are not handled first.
  if (rec->threadId == CurrentThreadId()) {
    LResult r = CallWindowProc(window, message, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  auto self = detail::CurrentQueue(true);
  auto record = std::make_shared<detail::SendRecord>();
  record->msg = Msg{window, message, wParam, lParam, TickCount()};
  record->sender = self;
  if (message == kMsgCopyData && lParam != 0) {
    const auto& cd = *reinterpret_cast<const CopyData*>(lParam);
    const auto* bytes = static_cast<const std::uint8_t*>(cd.data);
    if (cd.size && bytes) record->block.assign(bytes, bytes + cd.size);
    // The block and its descriptor live in the shared record, so the pointers stay valid for the
    // receiver after this function returns. The size comes from the copied block, so null data
    // with a non-zero size arrives as size 0.
    record->copy = CopyData{cd.code, static_cast<std::uint32_t>(record->block.size()), record->block.data()};
    record->msg.lParam = reinterpret_cast<LParam>(&record->copy);
  }
  if (!detail::QueueSend(window, record)) return false;

  detail::Deadline deadline(timeoutMs);
  for (;;) {
    detail::ProcessSent(*self);
    // Checked before the deadline, so an answer that has already arrived counts even when time has
    // run out. `result` is written only for a handled message; otherwise the caller's value stays
    // as it was.
    if (record->state.load(std::memory_order_acquire) == detail::SendRecord::kDone) {
      if (record->handled && result) *result = record->result;
      return record->handled;
    }
    if (deadline.Passed()) {
      int expected = detail::SendRecord::kPending;
      record->state.compare_exchange_strong(expected, detail::SendRecord::kCancelled);
      // A send already running completes on the owner's side; its answer is dropped.
      return false;
    }
    pollfd fd{self->wakeFd, POLLIN, 0};
    if (poll(&fd, 1, deadline.Left()) > 0) detail::DrainWake(*self);
  }
}

// ---- Timers -------------------------------------------------------------------------------------

namespace detail {

void KillWindowTimers(Queue& q, Hwnd window) {
  std::lock_guard lock(q.m);
  std::erase_if(q.timers, [&](const TimerEntry& t) { return t.window == window; });
}

}  // namespace detail

namespace {

// For a window, gives the queue of its owning thread, which may not be the caller's. Null means
// that the window is unknown or its queue is gone.
std::shared_ptr<Queue> TimerQueue(Hwnd window) {
  if (window == 0) return detail::CurrentQueue(true);
  auto rec = detail::FindWindowRecord(window);
  return rec ? rec->queue.lock() : nullptr;
}

}  // namespace

// An existing timer with the same window and id is restarted with the new period and procedure. A
// period of 0 becomes 1. For window 0, an id that matches no timer is replaced by a generated one,
// so the caller must keep the returned id.
std::uintptr_t SetTimer(Hwnd window, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc) {
  auto q = TimerQueue(window);
  if (!q) return 0;
  if (periodMs == 0) periodMs = 1;
  std::lock_guard lock(q->m);
  if (!q->alive) return 0;
  auto find = [&](std::uintptr_t wanted) {
    return std::find_if(q->timers.begin(), q->timers.end(),
                        [&](const detail::TimerEntry& t) { return t.window == window && t.id == wanted; });
  };
  auto it = find(id);
  if (it == q->timers.end() && window == 0) {
    do {
      // The counter is raised before use, so the first generated id is 0x7FF1. Zero is skipped
      // because it is the failure value, and ids in use are skipped as well.
      id = ++q->nextThreadTimerId;
    } while (id == 0 || find(id) != q->timers.end());
  }
  if (it == q->timers.end()) {
    q->timers.push_back(detail::TimerEntry{window, id, 1, 0, nullptr});
    it = q->timers.end() - 1;
  }
  it->period = periodMs;
  it->due = TickCount() + periodMs;
  it->proc = proc ? std::make_shared<TimerProc>(std::move(proc)) : nullptr;
  // A sleeping owner computed its poll time-out from the old timers; waking it makes it search
  // again and take the new due time into account.
  q->WakeIfSleepingLocked();
  return id;
}

// The owner is not woken: at worst it wakes at the removed timer's due time, finds nothing and
// sleeps again.
bool KillTimer(Hwnd window, std::uintptr_t id) {
  auto q = TimerQueue(window);
  if (!q) return false;
  std::lock_guard lock(q->m);
  return std::erase_if(q->timers, [&](const detail::TimerEntry& t) { return t.window == window && t.id == id; }) > 0;
}

// Makes sleeping owners recompute their timer waits, which were derived from an earlier reading of
// TickCount.
void WakeTimerWaits() {
  detail::ForEachQueue([](Queue& q) {
    std::lock_guard lock(q.m);
    q.WakeIfSleepingLocked();
  });
}

// ---- Fd watches ---------------------------------------------------------------------------------

FdWatchId WatchFd(int fd, unsigned interest, FdCallback callback) {
  if (fd < 0 || !callback) return 0;
  auto q = detail::CurrentQueue(true);
  std::lock_guard lock(q->m);
  int id = q->nextWatchId++;
  // The interest is masked to read and write, so passing kFdError alone leaves the watch paused.
  // No wake is needed, since the watch joins the caller's own queue and is picked up at its next
  // wait.
  q->watches.push_back(detail::FdWatch{id, fd, interest & (kFdRead | kFdWrite),
                                       std::make_shared<std::function<void(int, unsigned)>>(std::move(callback))});
  return id;
}

bool SetFdInterest(FdWatchId id, unsigned interest) {
  auto q = detail::CurrentQueue(false);
  if (!q) return false;
  std::lock_guard lock(q->m);
  for (auto& w : q->watches) {
    if (w.id == id) {
      w.interest = interest & (kFdRead | kFdWrite);
      return true;
    }
  }
  return false;
}

bool UnwatchFd(FdWatchId id) {
  auto q = detail::CurrentQueue(false);
  if (!q) return false;
  std::lock_guard lock(q->m);
  return std::erase_if(q->watches, [&](const detail::FdWatch& w) { return w.id == id; }) > 0;
}

FdWatchId WatchFdPost(int fd, unsigned interest, Hwnd window, std::uint32_t message) {
  // The callback needs an id that exists only after WatchFd returns, so it shares a cell that is
  // filled in afterwards. Callbacks run only in this thread's waits, so the cell is set before the
  // first one reads it.
  auto self = std::make_shared<FdWatchId>(0);
  FdWatchId id = WatchFd(fd, interest, [self, window, message](int readyFd, unsigned events) {
    SetFdInterest(*self, 0);
    PostMessage(window, message, static_cast<WParam>(readyFd), static_cast<LParam>(events));
  });
  *self = id;
  return id;
}

}  // namespace plat
