// Windows as message targets: classes, creation, destruction, user data and the display seam.

#include <gtest/gtest.h>

#include <thread>

#include "platform/msg/tests/MsgTestUtil.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"

namespace plat {
namespace {

using test::RecordingClass;

TEST(Window, ClassNamesAreUniqueAndCreationNeedsAClass) {
  std::string name = test::FreshClassName();
  EXPECT_TRUE(RegisterWindowClass(name, DefWindowProc));
  EXPECT_FALSE(RegisterWindowClass(name, DefWindowProc));
  // The name is new here, so the null procedure alone causes the refusal.
  EXPECT_FALSE(RegisterWindowClass(test::FreshClassName(), nullptr));
  EXPECT_TRUE(IsWindowClassRegistered(name));
  Hwnd h = CreateWindow(name);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(WindowClassName(h), name);
  EXPECT_TRUE(UnregisterWindowClass(name));
  EXPECT_FALSE(UnregisterWindowClass(name));
  EXPECT_EQ(CreateWindow(name), 0u);
  // A window made before the class went keeps working.
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(Window, CreateSendsItsParameterAndMinusOneRefuses) {
  std::vector<LParam> created;
  int destroyed = 0;
  std::string name = test::FreshClassName();
  // The procedure captures locals by reference, so the class must be unregistered before the test
  // returns.
  RegisterWindowClass(name, [&](Hwnd, std::uint32_t m, WParam, LParam l) -> LResult {
    if (m == kMsgCreate) {
      created.push_back(l);
      return l == 99 ? -1 : 0;
    }
    if (m == kMsgDestroy) ++destroyed;
    return 0;
  });
  Hwnd h = CreateWindow(name, 5);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(CreateWindow(name, 99), 0u);
  EXPECT_EQ(created, (std::vector<LParam>{5, 99}));
  // Only the refused window has been destroyed so far: it gets kMsgDestroy although CreateWindow
  // returned 0. The window made with 5 brings the count to 2 later.
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_EQ(destroyed, 2);
  UnregisterWindowClass(name);
}

TEST(Window, HandlesAreDistinctNonZeroAndFitASignedWord) {
  RecordingClass cls;
  std::vector<Hwnd> handles;
  // All 200 windows are alive together, so a handle value that is reused after a destroy cannot
  // upset the test.
  for (int i = 0; i < 200; ++i) handles.push_back(cls.Create());
  std::vector<Hwnd> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  // std::unique drops adjacent duplicates only, hence the sort. It returns the end iterator when
  // it found none.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (Hwnd h : handles) {
    EXPECT_NE(h, 0u);
    // With bit 31 clear, the handle stays positive in a signed 32-bit value.
    EXPECT_LT(h, 0x80000000u);
    DestroyWindow(h);
  }
}

TEST(Window, DestroyRunsDestroyThenHooksThenForgetsEverything) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  SetWindowUserData(h, 1234);
  EXPECT_EQ(GetWindowUserData(h), 1234u);
  auto attached = std::make_shared<int>(7);
  SetWindowAttachment(h, attached);
  std::vector<std::string> order;
  // Each call for h adds two entries, so an order of exactly two also shows that the hook ran
  // once.
  int hook = AddWindowDestroyHook([&](Hwnd w) {
    if (w != h) return;
    // Hooks still see the attachment and run after kMsgDestroy.
    order.push_back(GetWindowAttachment(w) ? "hook+attachment" : "hook");
    order.push_back(cls.Count(kMsgDestroy) == 1 ? "after-destroy" : "before-destroy");
  });
  // Left running on purpose: the failing KillTimer at the end shows that destroying the window
  // took the timer with it.
  SetTimer(h, 1, 10);
  EXPECT_TRUE(DestroyWindow(h));
  RemoveWindowDestroyHook(hook);
  EXPECT_EQ(order, (std::vector<std::string>{"hook+attachment", "after-destroy"}));
  // Only the local pointer is left, so the window has released its share of the attachment.
  EXPECT_EQ(attached.use_count(), 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetWindowUserData(h), 0u);
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_FALSE(KillTimer(h, 1));
}

TEST(Window, OnlyTheOwningThreadDestroysAndDefaultCloseDestroys) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  EXPECT_EQ(WindowThreadId(h), CurrentThreadId());
  // Starts as true so that the false checked below can only come from the call on the other
  // thread.
  bool destroyedElsewhere = true;
  std::thread([&] { destroyedElsewhere = DestroyWindow(h); }).join();
  EXPECT_FALSE(destroyedElsewhere);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, kMsgClose, 0, 0), 0);
  EXPECT_FALSE(IsWindow(h));
}

TEST(Window, SetWindowProcReplacesTheProcedure) {
  RecordingClass cls([](Hwnd, std::uint32_t, WParam, LParam) -> LResult { return 1; });
  Hwnd h = cls.Create();
  // The lambda must capture old by reference: it is built before SetWindowProc returns, so a copy
  // would be taken before old has its value. For the same reason old has to outlive the window's
  // use of this procedure.
  WindowProc old = SetWindowProc(h, [&](Hwnd w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    return m == kMsgUser ? 2 : old(w, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(h, kMsgUser, 0, 0), 2);
  EXPECT_EQ(SendMessage(h, kMsgUser + 1, 0, 0), 1);
  DestroyWindow(h);
}

TEST(Window, ThreadEndDestroysItsWindowsForOthers) {
  RecordingClass cls;
  Hwnd h = 0;
  std::vector<Hwnd> hooked;
  int hook = AddWindowDestroyHook([&](Hwnd w) { hooked.push_back(w); });
  // The join waits for the thread's end, which is what destroys the window and calls the hook. It
  // also makes h and hooked readable here without a lock.
  std::thread([&] { h = cls.Create(); }).join();
  RemoveWindowDestroyHook(hook);
  EXPECT_NE(h, 0u);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(hooked, (std::vector<Hwnd>{h}));
  EXPECT_FALSE(PostMessage(h, kMsgUser, 0, 0));
}

}  // namespace
}  // namespace plat
