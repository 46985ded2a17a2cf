// Queues across threads: sends that wait for the owner, time-outs, mutual sends, thread end,
// many posters, and timers waking a blocked thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/Sync.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"
#include "platform/msg/tests/MsgTestUtil.h"

namespace plat {
namespace {

using test::RecordingClass;

// A thread that owns one window of `cls` and runs a message loop until quit.
class OwnerThread {
 public:
  // Returns once the new thread has stored its window and id, so the accessors need no lock.
  // `beforeLoop` runs after that signal, which lets a test hold the owner at a point where its
  // window exists but nothing is pumped. `cls` must outlive this object.
  explicit OwnerThread(RecordingClass& cls, std::function<void()> beforeLoop = nullptr) {
    Event ready(true, false);
    // `beforeLoop` is captured by value because the thread may still be running it after the
    // constructor has returned and its parameter is gone.
    thread_ = std::thread([&, beforeLoop] {
      window_ = cls.Create();
      threadId_ = CurrentThreadId();
      ready.Set();
      if (beforeLoop) beforeLoop();
      exitCode_ = RunMessageLoop();
    });
    EXPECT_TRUE(ready.Wait(10000));
  }
  ~OwnerThread() { Stop(); }
  // May be called more than once: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing. Tests call it early when they want to read what the window
  // procedure wrote.
  void Stop() {
    if (!thread_.joinable()) return;
    PostThreadMessage(threadId_, kMsgQuit, 0, 0);
    thread_.join();
  }
  Hwnd window() const { return window_; }
  std::uint32_t threadId() const { return threadId_; }

 private:
  std::thread thread_;
  Hwnd window_ = 0;
  std::uint32_t threadId_ = 0;
  int exitCode_ = 0;
};

TEST(Threads, SendFromAnotherThreadWaitsForTheOwnerAndReturnsItsResult) {
  std::atomic<std::uint32_t> ranOn{0};
  RecordingClass cls([&](Hwnd, std::uint32_t m, WParam w, LParam) -> LResult {
    if (m != kMsgUser) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the sender must really wait
    ranOn = CurrentThreadId();
    return static_cast<LResult>(w) + 1;
  });
  OwnerThread owner(cls);
  EXPECT_EQ(SendMessage(owner.window(), kMsgUser, 41, 0), 42);
  // The procedure ran on the window's own thread, not on the sender's.
  EXPECT_EQ(ranOn.load(), owner.threadId());
  LResult r = 0;
  EXPECT_TRUE(SendMessageTimeout(owner.window(), kMsgUser, 1, 0, 10000, &r));
  EXPECT_EQ(r, 2);
}

TEST(Threads, SendTimeOutWithdrawsAMessageTheOwnerHasNotStarted) {
  Event release(true, false);
  RecordingClass cls;
  // Keeps the owner out of its loop until `release` is set, so the send below cannot be started
  // before its 50 ms are over.
  OwnerThread owner(cls, [&] { release.Wait(10000); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeout(owner.window(), kMsgUser, 0, 0, 50));
  // The bound is 5 ms below the time-out to leave room for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  release.Set();
  EXPECT_EQ(SendMessage(owner.window(), kMsgUser + 1, 0, 0), 0);  // the owner pumps again
  // The second send returned only after the owner had handled it, so a first message still waiting
  // would have had its chance to run and would be listed here as kMsgUser.
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser + 1}));
}

TEST(Threads, CopyDataToAnotherThreadIsCopiedForTheReceiver) {
  std::string seen;
  RecordingClass cls([&](Hwnd, std::uint32_t m, WParam, LParam l) -> LResult {
    if (m != kMsgCopyData) return 0;
    const auto* cd = reinterpret_cast<const CopyData*>(l);
    seen.assign(static_cast<const char*>(cd->data), cd->size);
    return static_cast<LResult>(cd->code);
  });
  OwnerThread owner(cls);
  std::string block = "payload";
  LResult r = 0;
  EXPECT_TRUE(SendCopyData(owner.window(), 0, 14, {reinterpret_cast<const std::uint8_t*>(block.data()), block.size()},
                           5000, &r));
  EXPECT_EQ(r, 14);
  // Joining the owner first means the procedure can no longer be writing `seen` when it is read.
  owner.Stop();
  EXPECT_EQ(seen, "payload");
}

TEST(Threads, SendsBetweenTwoThreadsInBothDirectionsDoNotDeadlock) {
  RecordingClass mine([](Hwnd, std::uint32_t m, WParam w, LParam) -> LResult {
    return m == kMsgUser ? static_cast<LResult>(w) * 2 : 0;
  });
  Hwnd here = mine.Create();
  // With 10 sent, this sends 11 back, `mine` returns 22 and the result is 23. It works only
  // because a thread waiting in a send still serves sends to its own windows; otherwise both would
  // wait until the time-out.
  RecordingClass theirs([&](Hwnd, std::uint32_t m, WParam w, LParam) -> LResult {
    // Sends back to the thread that is blocked sending to us.
    return m == kMsgUser ? SendMessage(here, kMsgUser, w + 1, 0) + 1 : 0;
  });
  OwnerThread owner(theirs);
  LResult r = 0;
  ASSERT_TRUE(SendMessageTimeout(owner.window(), kMsgUser, 10, 0, 10000, &r));
  EXPECT_EQ(r, 23);
  owner.Stop();
  DestroyWindow(here);
}

TEST(Threads, PendingSendFailsWhenTheOwnerThreadEnds) {
  Event made(true, false);
  Event release(true, false);
  RecordingClass cls;
  std::uint32_t ownerId = 0;
  Hwnd h = 0;
  std::thread owner([&] {
    h = cls.Create();
    ownerId = CurrentThreadId();
    made.Set();
    release.Wait(10000);  // never pumps; the thread just ends
  });
  ASSERT_TRUE(made.Wait(10000));
  // The delay gives the main thread time to be waiting in its send when the owner ends.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    release.Set();
  });
  auto start = std::chrono::steady_clock::now();
  // The time-out is 20 s but the check below allows only 10 s, so the failure has to come from the
  // owner's end, about 30 ms in, and not from the time-out running out.
  EXPECT_FALSE(SendMessageTimeout(h, kMsgUser, 0, 0, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  releaser.join();
  owner.join();
  EXPECT_TRUE(cls.Received().empty());
  EXPECT_FALSE(SendMessageTimeout(h, kMsgUser, 0, 0, 10000));
  // The owner has been joined by now, so neither its window nor its queue can be reached.
  EXPECT_FALSE(PostThreadMessage(ownerId, kMsgUser, 0, 0));
}

TEST(Threads, ManyPostersLoseNothingAndKeepEachSendersOrder) {
  constexpr int kSenders = 4;
  constexpr int kEach = 2000;
  // Starts at -1 so that each sender's first message, numbered 0, passes the last + 1 check. Only
  // the receiver's thread touches these counters until it is joined, so they need no lock.
  std::vector<int> last(kSenders, -1);
  int total = 0;
  bool ordered = true;
  RecordingClass cls([&](Hwnd, std::uint32_t m, WParam w, LParam l) -> LResult {
    if (m == kMsgUser) {
      ordered &= static_cast<int>(l) == last[w] + 1;
      last[w] = static_cast<int>(l);
      // The loop ends on message 4 * 2000 = 8000. A lost message would therefore show as a
      // receiver that never finishes its join.
      if (++total == kSenders * kEach) PostQuitMessage(0);
    }
    return 0;
  });
  Event ready(true, false);
  Hwnd h = 0;
  std::thread receiver([&] {
    h = cls.Create();
    ready.Set();
    RunMessageLoop();
  });
  ASSERT_TRUE(ready.Wait(10000));
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      // wParam names the sender and indexes `last`; lParam is that sender's sequence number.
      // Messages of different senders may interleave freely.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(h, kMsgUser, s, i));
    });
  }
  for (auto& t : senders) t.join();
  receiver.join();
  EXPECT_EQ(total, kSenders * kEach);
  EXPECT_TRUE(ordered);
}

TEST(Threads, ManualClockTimerWakesABlockedGetMessage) {
  ManualClock clock(1000);
  // The clock is replaced before the owner starts, so its SetTimer counts from manual time. It is
  // put back only after the join, since `clock` is a local that the owner's loop reads.
  SetClock(&clock);
  Event armed(true, false);
  std::atomic<int> timers{0};
  RecordingClass cls([&](Hwnd, std::uint32_t m, WParam, LParam) -> LResult {
    if (m == kMsgTimer && ++timers == 1) PostQuitMessage(0);
    return 0;
  });
  std::thread owner([&] {
    Hwnd h = cls.Create();
    SetTimer(h, 1, 60000);  // a minute of manual time: no real wait would reach it in time
    armed.Set();
    RunMessageLoop();
  });
  ASSERT_TRUE(armed.Wait(10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block
  // The timer set at 1000 is due at 61000, exactly where this lands. The wake comes after the
  // advance so that the blocked thread sees the new time when it looks again.
  clock.Advance(60000);
  WakeTimerWaits();
  owner.join();
  EXPECT_EQ(timers.load(), 1);
  SetClock(nullptr);
}

TEST(Threads, RealClockTimerArrivesInABlockingLoop) {
  // A plain int is enough here, because the window, its timer and the loop all belong to the test
  // thread.
  int timers = 0;
  RecordingClass cls([&](Hwnd, std::uint32_t m, WParam, LParam) -> LResult {
    if (m == kMsgTimer && ++timers == 3) PostQuitMessage(0);
    return 0;
  });
  Hwnd h = cls.Create();
  SetTimer(h, 1, 5);
  // The third tick asks for quit with code 0, which the loop returns; no fourth tick may be
  // dispatched before it ends, or the count below would be off.
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(timers, 3);
  DestroyWindow(h);
}

}  // namespace
}  // namespace plat
