// Timers driven by a manual clock: due times, coalescing, priority, kill and reset.

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/msg/Timer.h"
#include "platform/msg/tests/MsgTestUtil.h"

namespace plat {
namespace {

using test::RecordingClass;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&clock_); }
  void TearDown() override { SetClock(nullptr); }

  // Timer messages waiting now, dispatched.
  int TimersNow() {
    int n = 0;
    Msg m;
    while (n < 100 && PeekMessage(&m)) {
      n += m.message == kMsgTimer;
      DispatchMessage(m);
    }
    return n;
  }

  ManualClock clock_{0xFFFFFF00u};  // close to the wrap, which timers must survive
};

TEST_F(TimerTest, FiresWhenDueByTheClockAndCoalesces) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  EXPECT_EQ(SetTimer(h, 5, 100), 5u);
  EXPECT_EQ(TimersNow(), 0);
  clock_.Advance(99);
  EXPECT_EQ(TimersNow(), 0);
  clock_.Advance(1);
  EXPECT_EQ(TimersNow(), 1);
  EXPECT_EQ(TimersNow(), 0);
  // Far behind (and across the wrap of the tick): still one message, then a full period.
  clock_.Advance(1000);
  EXPECT_EQ(TimersNow(), 1);
  clock_.Advance(99);
  EXPECT_EQ(TimersNow(), 0);
  clock_.Advance(1);
  EXPECT_EQ(TimersNow(), 1);
  auto got = cls.Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wParam, 5u);
  EXPECT_TRUE(KillTimer(h, 5));
  EXPECT_FALSE(KillTimer(h, 5));
  clock_.Advance(500);
  EXPECT_EQ(TimersNow(), 0);
  DestroyWindow(h);
}

TEST_F(TimerTest, TimersComeAfterPostedMessages) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  SetTimer(h, 1, 10);
  clock_.Advance(10);
  PostMessage(h, kMsgUser, 0, 0);
  PostMessage(h, kMsgUser + 1, 0, 0);
  test::DrainQueue();
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser, kMsgUser + 1, kMsgTimer}));
  DestroyWindow(h);
}

// A thread behind on its posted messages still gets its timers: one that has waited 100 ms goes
// ahead of them, once, and the posted messages follow in their order.
TEST_F(TimerTest, ATimerKeptWaitingByPostedMessagesGoesAheadOfThem) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  SetTimer(h, 1, 10);
  PostMessage(h, kMsgUser, 0, 0);
  clock_.Advance(99 + 10);  // 99 ms late: it still waits its turn
  PostMessage(h, kMsgUser + 1, 0, 0);
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, kPeekRemove));
  EXPECT_EQ(m.message, kMsgUser);
  clock_.Advance(1);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, kPeekRemove));
  EXPECT_EQ(m.message, kMsgTimer);
  PostMessage(h, kMsgUser + 2, 0, 0);
  clock_.Advance(10);  // due again, but not kept waiting long
  test::DrainQueue();
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser + 1, kMsgUser + 2, kMsgTimer}));
  DestroyWindow(h);
}

// A backlog that never empties, as a chat flood keeps it: each posted message takes 3 ms and
// two more arrive meanwhile. The engine's 5 ms tick still comes within the starving wait plus
// one message, every time, and the posted messages keep their order.
TEST_F(TimerTest, ATimerKeepsComingWhilePostedMessagesNeverRunOut) {
  std::uint32_t next = 0;
  RecordingClass cls([&](Hwnd h, std::uint32_t m, WParam, LParam) -> LResult {
    if (m == kMsgUser) {
      clock_.Advance(3);
      for (int k = 0; k < 2; ++k) PostMessage(h, kMsgUser, ++next, 0);
    }
    return 0;
  });
  Hwnd h = cls.Create();
  SetTimer(h, 1, 5);
  PostMessage(h, kMsgUser, next, 0);
  std::vector<std::uint32_t> ticks;
  std::uintptr_t lastPosted = 0;
  Msg m;
  for (int i = 0; i < 3000 && PeekMessage(&m); ++i) {
    if (m.message == kMsgTimer) ticks.push_back(clock_.Tick());
    if (m.message == kMsgUser) {
      EXPECT_TRUE(i == 0 || m.wParam == lastPosted + 1) << "posted messages out of order at " << i;
      lastPosted = m.wParam;
    }
    DispatchMessage(m);
  }
  ASSERT_GE(ticks.size(), 20u);
  std::uint32_t before = 0xFFFFFF00u;
  for (std::uint32_t t : ticks) {
    EXPECT_LE(t - before, 5u + 100u + 3u) << "a tick kept waiting";
    before = t;
  }
  DestroyWindow(h);
}

TEST_F(TimerTest, SettingTheSameIdAgainRestartsIt) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  SetTimer(h, 2, 100);
  clock_.Advance(90);
  SetTimer(h, 2, 50);  // restarts from now with the new period
  clock_.Advance(49);
  EXPECT_EQ(TimersNow(), 0);
  clock_.Advance(1);
  EXPECT_EQ(TimersNow(), 1);
  // Two ids of one window are two timers.
  SetTimer(h, 3, 50);
  clock_.Advance(50);
  EXPECT_EQ(TimersNow(), 2);
  DestroyWindow(h);
}

TEST_F(TimerTest, TimerProcRunsInsteadOfTheWindowProcedure) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  std::vector<std::uintptr_t> fired;
  SetTimer(h, 9, 5, [&](Hwnd w, std::uint32_t m, std::uintptr_t id, std::uint32_t) {
    EXPECT_EQ(w, h);
    EXPECT_EQ(m, kMsgTimer);
    fired.push_back(id);
  });
  clock_.Advance(5);
  EXPECT_EQ(TimersNow(), 1);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{9}));
  EXPECT_TRUE(cls.Received().empty());
  DestroyWindow(h);
}

TEST_F(TimerTest, ThreadTimersGetIdsOfTheirOwn) {
  std::uintptr_t a = SetTimer(0, 0, 10);
  std::uintptr_t b = SetTimer(0, 0, 20);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(SetTimer(0, a, 30), a);  // a running id restarts
  clock_.Advance(20);
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, kThreadMessagesOnly));
  EXPECT_EQ(m.window, 0u);
  EXPECT_EQ(m.wParam, b);
  EXPECT_FALSE(PeekMessage(&m));
  EXPECT_TRUE(KillTimer(0, a));
  EXPECT_TRUE(KillTimer(0, b));
  EXPECT_EQ(SetTimer(0x7FFFFFF0u, 1, 10), 0u);  // unknown window
}

TEST_F(TimerTest, DueTimerOfAnotherWindowPassesOnlyItsFilter) {
  RecordingClass cls;
  Hwnd a = cls.Create();
  Hwnd b = cls.Create();
  SetTimer(a, 1, 10);
  clock_.Advance(10);
  Msg m;
  EXPECT_FALSE(PeekMessage(&m, b));
  EXPECT_FALSE(PeekMessage(&m, 0, kMsgUser, kMsgLast));
  EXPECT_TRUE(PeekMessage(&m, a));
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
}  // namespace plat
