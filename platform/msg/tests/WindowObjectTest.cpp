// The base classes: a window object receiving its messages, a thread with its own loop.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/msg/Queue.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"
#include "platform/msg/WindowObject.h"

namespace plat {
namespace {

// Keeps the creation message out of seen, so that list starts with the first message after the
// window stands. A creation parameter of -5 makes OnMessage return -1, the answer that refuses the
// window.
class Probe : public WindowObject {
 public:
  std::vector<std::uint32_t> seen;
  int gone = 0;
  LParam created = 0;

 protected:
  LResult OnMessage(std::uint32_t message, WParam wParam, LParam lParam) override {
    if (message == kMsgCreate) {
      created = lParam;
      return lParam == -5 ? -1 : 0;
    }
    seen.push_back(message);
    // Tripling wParam gives SendMessage a result the test can recognise: 4 sent must come back as
    // 12.
    if (message == kMsgUser) return static_cast<LResult>(wParam) * 3;
    return WindowObject::OnMessage(message, wParam, lParam);
  }
  void OnWindowGone() override { ++gone; }
};

TEST(WindowObject, MessagesReachTheObjectUntilTheHandleGoes) {
  Probe probe;
  ASSERT_TRUE(probe.CreateWindowObject(17));
  EXPECT_FALSE(probe.CreateWindowObject());
  EXPECT_EQ(probe.created, 17);
  Hwnd h = probe.handle();
  EXPECT_EQ(WindowObject::FromHandle(h), &probe);
  EXPECT_EQ(SendMessage(h, kMsgUser, 4, 0), 12);
  PostMessage(h, kMsgUser + 1, 0, 0);
  // The posted message has to be dispatched before the close is sent, or kMsgUser + 1 would not
  // stand ahead of kMsgClose in seen.
  Msg m;
  while (PeekMessage(&m)) DispatchMessage(m);
  // The default handling of a close destroys the window.
  SendMessage(h, kMsgClose, 0, 0);
  EXPECT_EQ(probe.seen, (std::vector<std::uint32_t>{kMsgUser, kMsgUser + 1, kMsgClose, kMsgDestroy}));
  EXPECT_EQ(probe.gone, 1);
  EXPECT_EQ(probe.handle(), 0u);
  EXPECT_EQ(WindowObject::FromHandle(h), nullptr);
  EXPECT_FALSE(IsWindow(h));
}

TEST(WindowObject, RefusedCreationLeavesNoHandle) {
  Probe probe;
  EXPECT_FALSE(probe.CreateWindowObject(-5));
  EXPECT_EQ(probe.handle(), 0u);
  // OnWindowGone runs once for a refused creation too, so cleanup placed there must cope with a
  // window that never got going.
  EXPECT_EQ(probe.gone, 1);
}

TEST(WindowObject, DeletingTheObjectDestroysItsWindow) {
  Hwnd h = 0;
  {
    Probe probe;
    ASSERT_TRUE(probe.CreateWindowObject());
    h = probe.handle();
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, kMsgUser, 0, 0));
}

// One kMsgUser sets off the whole chain: OnThreadMessage starts a timer, its tick posts kMsgUser +
// 7 to the hidden window, and that window posts quit code 9, which ExitInstance turns into 109.
class Relay : public MessageThread {
 public:
  explicit Relay(bool initOk) : initOk_(initOk) {}
  std::mutex m;
  std::vector<std::uint32_t> got;
  // Stays -1 until ExitInstance has run. It is atomic because the test reads it from another
  // thread.
  std::atomic<int> exitSeen{-1};
  std::atomic<int> hiddenMessages{0};

 protected:
  bool InitInstance() override {
    if (!initOk_) return false;
    hidden_ = std::make_unique<Hidden>(this);
    return hidden_->CreateWindowObject();
  }
  int ExitInstance(int code) override {
    exitSeen = code;
    // The window is given up here, on its own thread, because DestroyWindow fails on any other.
    hidden_.reset();
    return code + 100;
  }
  void OnThreadMessage(const Msg& msg) override {
    std::lock_guard lock(m);
    got.push_back(msg.message);
    // A thread timer without a procedure is a thread message as well.
    if (msg.message == kMsgUser) SetTimer(0, 0, 1);
    if (msg.message == kMsgTimer) {
      // The timer repeats until killed, and each further tick would add a kMsgTimer to got. Its id
      // comes from wParam, as the result of SetTimer was not kept.
      KillTimer(0, msg.wParam);
      PostMessage(hidden_->handle(), kMsgUser + 7, 0, 0);
    }
  }

 private:
  struct Hidden : WindowObject {
    explicit Hidden(Relay* owner) : owner(owner) {}
    LResult OnMessage(std::uint32_t message, WParam w, LParam l) override {
      if (message == kMsgUser + 7) {
        ++owner->hiddenMessages;
        PostQuitMessage(9);
      }
      return WindowObject::OnMessage(message, w, l);
    }
    Relay* owner;
  };
  bool initOk_;
  std::unique_ptr<Hidden> hidden_;
};

TEST(MessageThread, RunsItsLoopUntilQuitAndEndsItsQueue) {
  Relay relay(true);
  ASSERT_TRUE(relay.Start());
  EXPECT_NE(relay.threadId(), 0u);
  EXPECT_TRUE(relay.PostThreadMessage(kMsgUser, 0, 0));
  ASSERT_TRUE(relay.Join(10000));
  EXPECT_EQ(relay.exitSeen.load(), 9);
  EXPECT_EQ(relay.exitCode(), 109);
  EXPECT_EQ(relay.hiddenMessages.load(), 1);
  {
    std::lock_guard lock(relay.m);
    // The kMsgUser + 7 message is missing here because it was addressed to the window and not to
    // the thread.
    EXPECT_EQ(relay.got, (std::vector<std::uint32_t>{kMsgUser, kMsgTimer}));
  }
  EXPECT_FALSE(relay.PostThreadMessage(kMsgUser, 0, 0));
}

TEST(MessageThread, FailedInitInstanceFailsTheStart) {
  Relay relay(false);
  EXPECT_FALSE(relay.Start());
  EXPECT_FALSE(relay.PostThreadMessage(kMsgUser, 0, 0));
}

TEST(MessageThread, PostQuitEndsAnIdleLoop) {
  Relay relay(true);
  ASSERT_TRUE(relay.Start());
  EXPECT_TRUE(relay.PostQuit(4));
  ASSERT_TRUE(relay.Join(10000));
  // The quit code 4 passes through ExitInstance, which adds 100.
  EXPECT_EQ(relay.exitCode(), 104);
}

}  // namespace
}  // namespace plat
