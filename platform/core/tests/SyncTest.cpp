/*
 * Checks events, threads and the recursive lock, with short sleeps to let another thread reach or
 * change a wait. Waits expected to succeed get a generous 5000 ms, which costs nothing when they
 * do, while waits expected to fail get a few milliseconds. Helper threads capture locals by
 * reference, so they are joined before the test ends.
 */
#include "platform/core/Sync.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Clock.h"

namespace plat {
namespace {

TEST(Event, ManualStaysSetAutoIsTakenOnce) {
  Event manual(true, false), automatic(false, false);
  EXPECT_FALSE(manual.Wait(0)) << "time-out 0 polls";
  manual.Set();
  automatic.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());
  Event initially(false, true);
  EXPECT_TRUE(initially.Wait(0));
}

TEST(Event, WaitTimesOutAndWakesFromAnotherThread) {
  Event e(false, false);
  EXPECT_FALSE(e.Wait(20));
  std::thread setter([&] {
    SleepMs(10);
    e.Set();
  });
  EXPECT_TRUE(e.Wait(5000));
  setter.join();
}

TEST(Event, WaitAnyReturnsTheLowestSetAndTakesOnlyIt) {
  Event a(false, false), b(false, false), c(true, false);
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), -1);
  b.Set();
  c.Set();
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 1);
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 2);  // b was taken, c is manual
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 2);
  c.Reset();
  std::thread setter([&] {
    SleepMs(10);
    b.Set();  // wakes a waiter that is not first in its list
  });
  EXPECT_EQ(WaitAny({&a, &b}, 5000), 1);
  setter.join();
  EXPECT_EQ(WaitAny({&a, &b}, 10), -1);
}

TEST(Event, OneSetWakesOneAutoResetWaiter) {
  Event e(false, false);
  std::atomic<int> woken{0};
  std::thread t1([&] { woken += e.Wait(300) ? 1 : 0; });
  std::thread t2([&] { woken += e.Wait(300) ? 1 : 0; });
  // Gives both threads time to be waiting. The count is 1 in either case, because an auto-reset
  // event stays set until one wait takes it; the other runs into its 300 ms.
  SleepMs(20);
  e.Set();
  t1.join();
  t2.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(Thread, JoinWithTimeOut) {
  Event release(true, false);
  Thread t;
  ASSERT_TRUE(t.Start([&] { release.Wait(kInfinite); }));
  EXPECT_NE(t.Id(), 0u);
  // Both ids come from one counter, so they cannot match.
  EXPECT_NE(t.Id(), CurrentThreadId());
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Join(20));
  release.Set();
  EXPECT_TRUE(t.Join(5000));
  EXPECT_FALSE(t.Running());
  // Already joined, so this returns true at once.
  EXPECT_TRUE(t.Join(0));
}

TEST(RecursiveLock, SameThreadReenters) {
  RecursiveLock lock;
  std::lock_guard<RecursiveLock> a(lock);
  std::lock_guard<RecursiveLock> b(lock);
  bool other = true;
  // Another thread has to try, because the owner would simply enter again.
  std::thread t([&] { other = lock.try_lock(); });
  t.join();
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace plat
