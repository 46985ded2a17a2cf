// One thread's queue: order, filters, send to its own window, quit, dispatch and failed posts.

#include <gtest/gtest.h>

#include <thread>

#include "platform/msg/tests/MsgTestUtil.h"

namespace plat {
namespace {

using test::RecordingClass;

// Exercises one thread's message queue from the outside, with the posts, peeks and sends made on
// the test thread itself. Windows come from a RecordingClass, whose log shows what reached the
// window procedure, while PeekMessage shows what is still queued. The tests run on the same thread
// and so share its queue: each has to leave it empty and its windows destroyed, or leftovers would
// turn up in the next test's peeks.
TEST(Queue, PostedMessagesComeInPostingOrder) {
  RecordingClass cls;
  Hwnd a = cls.Create();
  Hwnd b = cls.Create();
  for (std::uint32_t i = 0; i < 5; ++i) {
    // Odd i goes to a and even i to b, so the order must hold across windows and not just within
    // one. The negative lParam shows that the sign survives: i = 3 arrives as -3.
    ASSERT_TRUE(PostMessage(i % 2 ? a : b, kMsgUser + i, i, -static_cast<LParam>(i)));
  }
  Msg m;
  for (std::uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.window, i % 2 ? a : b);
    EXPECT_EQ(m.message, kMsgUser + i);
    EXPECT_EQ(m.wParam, i);
    EXPECT_EQ(m.lParam, -static_cast<LParam>(i));
  }
  EXPECT_FALSE(PeekMessage(&m));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Queue, ParametersArePointerSized) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  auto* block = new std::string("owned by the receiver");
  ASSERT_TRUE(PostMessage(h, kMsgApp, reinterpret_cast<WParam>(block), static_cast<LParam>(INTPTR_MIN)));
  Msg m;
  ASSERT_TRUE(PeekMessage(&m));
  // The queue carries only the pointer's value, so the receiver has to take ownership here; a
  // message dropped unread would leak its block.
  std::unique_ptr<std::string> got(reinterpret_cast<std::string*>(m.wParam));
  EXPECT_EQ(*got, "owned by the receiver");
  EXPECT_EQ(m.lParam, INTPTR_MIN);
  DestroyWindow(h);
}

TEST(Queue, FiltersTakeMatchingMessagesAndLeaveTheRestInOrder) {
  RecordingClass cls;
  Hwnd a = cls.Create();
  Hwnd b = cls.Create();
  PostMessage(a, kMsgUser + 1, 0, 0);
  PostMessage(b, kMsgUser + 2, 0, 0);
  PostThreadMessage(CurrentThreadId(), kMsgUser + 3, 0, 0);
  PostMessage(a, kMsgApp + 4, 0, 0);

  struct Case {
    Hwnd window;
    std::uint32_t lo, hi;
    std::uint32_t expected;  // 0: nothing passes
  };
  // The rows depend on their order, since each match is removed. Row four finds nothing for b
  // because row one took its only message, and row five finds nothing from kMsgApp up because row
  // three took kMsgApp + 4. Only kMsgUser + 1 is left.
  const Case cases[] = {
      {b, 0, 0, kMsgUser + 2},
      {kThreadMessagesOnly, 0, 0, kMsgUser + 3},
      {a, kMsgApp, kMsgApp + 10, kMsgApp + 4},
      {b, 0, 0, 0},
      {0, kMsgApp, kMsgLast, 0},
  };
  for (const auto& c : cases) {
    Msg m;
    bool found = PeekMessage(&m, c.window, c.lo, c.hi);
    EXPECT_EQ(found, c.expected != 0) << c.expected;
    if (found) {
      EXPECT_EQ(m.message, c.expected);
    }
  }
  Msg m;
  // A peek with kPeekNoRemove leaves the message in place, so the next peek returns the same one
  // and the third finds the queue empty.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, kPeekNoRemove));
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, kMsgUser + 1);
  EXPECT_FALSE(PeekMessage(&m));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Queue, SendToOwnWindowRunsAtOnceAndReturnsTheResult) {
  RecordingClass cls([](Hwnd, std::uint32_t m, WParam w, LParam l) -> LResult {
    return m == kMsgUser ? static_cast<LResult>(w) * 10 + l : 0;
  });
  Hwnd h = cls.Create();
  PostMessage(h, kMsgUser + 9, 0, 0);
  EXPECT_EQ(SendMessage(h, kMsgUser, 4, 2), 42);
  // The send did not wait behind the posted message.
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser}));
  // A time-out of 0 still succeeds, because a send to the caller's own window runs directly
  // instead of waiting: 1 * 10 + 1 = 11.
  LResult r = 0;
  EXPECT_TRUE(SendMessageTimeout(h, kMsgUser, 1, 1, 0, &r));
  EXPECT_EQ(r, 11);
  test::DrainQueue();
  DestroyWindow(h);
}

TEST(Queue, QuitEndsTheLoopWithItsCodeAfterEarlierPosts) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  PostMessage(h, kMsgUser + 1, 0, 0);
  PostQuitMessage(7);
  PostMessage(h, kMsgUser + 2, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 7);
  // Posted messages come before the quit flag, whenever they were posted.
  EXPECT_EQ(cls.Numbers(), (std::vector<std::uint32_t>{kMsgUser + 1, kMsgUser + 2}));
  // A quit message posted like any other message ends GetMessage too.
  PostMessage(h, kMsgQuit, 3, 0);
  Msg m;
  // GetMessage returns false for the quit message but still fills m, so the exit code can be read
  // from wParam.
  EXPECT_FALSE(GetMessage(&m));
  EXPECT_EQ(m.wParam, 3u);
  DestroyWindow(h);
}

TEST(Queue, PostsToGoneTargetsFailAndSayWhy) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  DestroyWindow(h);
  EXPECT_FALSE(PostMessage(h, kMsgUser, 0, 0));
  EXPECT_FALSE(PostMessage(0x7FFFFFF0u, kMsgUser, 0, 0));
  EXPECT_EQ(SendMessage(h, kMsgUser, 0, 0), 0);
  // SendMessage can only return 0 here, which is also a valid result; the time-out form tells
  // failure apart through its return value.
  EXPECT_FALSE(SendMessageTimeout(h, kMsgUser, 0, 0, 100));
  EXPECT_EQ(DispatchMessage(Msg{h, kMsgUser, 0, 0, 0}), 0);

  // A thread that never made a queue, and one that has ended, cannot be posted to.
  std::uint32_t id = 0;
  std::uint32_t ended = 0;
  // Asking for the id does not create a queue, while EnsureThreadQueue creates one and returns the
  // id. Both threads are joined first, so the ids are written and the second thread has ended
  // before the checks.
  std::thread([&] { id = CurrentThreadId(); }).join();
  std::thread([&] { ended = EnsureThreadQueue(); }).join();
  EXPECT_FALSE(PostThreadMessage(id, kMsgUser, 0, 0));
  EXPECT_FALSE(HasThreadQueue(ended));
  EXPECT_FALSE(PostThreadMessage(ended, kMsgUser, 0, 0));
  EXPECT_TRUE(PostThreadMessage(EnsureThreadQueue(), kMsgUser, 0, 0));
  test::DrainQueue();
}

TEST(Queue, EndThreadQueueDropsItsWindowsAndStartsFresh) {
  RecordingClass cls;
  Hwnd h = cls.Create();
  PostMessage(h, kMsgUser, 0, 0);
  EndThreadQueue();
  EXPECT_FALSE(IsWindow(h));
  Msg m;
  EXPECT_FALSE(PeekMessage(&m));
  // The thread can go on using messages after EndThreadQueue: by the time the peek above has
  // returned, it has a queue again, without the old post.
  EXPECT_TRUE(HasThreadQueue(CurrentThreadId()));
}

}  // namespace
}  // namespace plat
