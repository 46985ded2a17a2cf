// The comm thread: relaying server messages only once the main window is known, status texts that
// hide themselves, and the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "frame/app/GameCommThread.h"
#include "platform/core/Clock.h"
#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

struct RecordingView : frame::CommWaitView {
  std::mutex lock;
  std::vector<std::string> shown;
  int hides = 0;
  void ShowStatus(const std::string& text) override {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(text);
  }
  void HideStatus() override {
    std::lock_guard<std::mutex> g(lock);
    ++hides;
  }
  int Hides() {
    std::lock_guard<std::mutex> g(lock);
    return hides;
  }
};

void PostServerMessage(std::uint32_t thread, std::uint32_t code) {
  auto* info = new PexMessageInfo;
  info->messageId = code;
  auto* message = new PexMessage;
  message->header.code = code;
  message->length = 8;
  message->data = PexAllocMessageData(8);
  ASSERT_TRUE(plat::PostThreadMessage(thread, kPexDeliveryMessage, reinterpret_cast<plat::WParam>(info),
                                      reinterpret_cast<plat::LParam>(message)));
}

// Pumps this thread's messages until `done` or 5 s.
template <class Done>
bool PumpUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  plat::Msg msg;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (plat::PeekMessage(&msg)) {
      plat::DispatchMessage(msg);
    } else {
      plat::WaitMessage(20);
    }
  }
  return done();
}

TEST(GameCommThread, RelaysOnlyOnceTheMainWindowIsKnown) {
  auto view = std::make_shared<RecordingView>();
  frame::CGameCommThread comm(view, {});
  ASSERT_TRUE(comm.Start());
  ASSERT_NE(comm.ThreadId(), 0u);
  EXPECT_NE(comm.DialogWindow(), 0u);

  static std::vector<std::uint32_t> received;
  received.clear();
  ASSERT_TRUE(plat::IsWindowClassRegistered("CommTestMain") ||
              plat::RegisterWindowClass("CommTestMain", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
                if (m == kPexDeliveryMessage) {
                  PexInfoPtr info(reinterpret_cast<PexMessageInfo*>(wp));
                  PexMessagePtr message(reinterpret_cast<PexMessage*>(lp));
                  received.push_back(message->header.code);
                  return plat::LResult{0};
                }
                return plat::DefWindowProc(w, m, wp, lp);
              }));
  const plat::Hwnd main = plat::CreateWindow("CommTestMain");
  ASSERT_NE(main, 0u);

  // Before the window is known the blocks are freed on the comm thread (the leak checker of the
  // sanitizer build sees it otherwise), and nothing is queued for later.
  PostServerMessage(comm.ThreadId(), 1);
  PostServerMessage(comm.ThreadId(), 2);
  ASSERT_TRUE(plat::PostThreadMessage(comm.ThreadId(), frame::kMsgCommSetMainWnd, main, 0));
  PostServerMessage(comm.ThreadId(), 3);
  PostServerMessage(comm.ThreadId(), 4);
  ASSERT_TRUE(PumpUntil([] { return received.size() >= 2; }));
  EXPECT_EQ(received, (std::vector<std::uint32_t>{3, 4}));

  // Once the window is gone the relay frees again.
  plat::DestroyWindow(main);
  PostServerMessage(comm.ThreadId(), 5);
  EXPECT_TRUE(comm.Stop(2000));
  EXPECT_EQ(received.size(), 2u);
  EXPECT_FALSE(plat::PostThreadMessage(comm.ThreadId(), frame::kMsgCommQuit, 0, 0));
}

// The hide timer runs on the process clock, which the test moves by hand, so nothing depends on how
// fast a loaded machine runs the thread.
TEST(GameCommThread, StatusTextHidesItselfOrStaysUntilHidden) {
  plat::ManualClock clock(1000);
  struct ClockInstalled {
    explicit ClockInstalled(plat::ClockSource* c) { plat::SetClock(c); }
    ~ClockInstalled() { plat::SetClock(nullptr); }
  } installed(&clock);
  auto view = std::make_shared<RecordingView>();
  frame::CGameCommThread comm(view, {});
  ASSERT_TRUE(comm.Start());
  static std::vector<std::uint32_t> received;
  received.clear();
  ASSERT_TRUE(plat::IsWindowClassRegistered("CommTestStatus") ||
              plat::RegisterWindowClass("CommTestStatus", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
                if (m == kPexDeliveryMessage) {
                  PexInfoPtr info(reinterpret_cast<PexMessageInfo*>(wp));
                  PexMessagePtr message(reinterpret_cast<PexMessage*>(lp));
                  received.push_back(message->header.code);
                  return plat::LResult{0};
                }
                return plat::DefWindowProc(w, m, wp, lp);
              }));
  const plat::Hwnd main = plat::CreateWindow("CommTestStatus");
  ASSERT_TRUE(plat::PostThreadMessage(comm.ThreadId(), frame::kMsgCommSetMainWnd, main, 0));
  // A relayed message wakes the comm thread; once it is back here, the thread has looked at its
  // timers with the clock as it was set. Two in a row leave no timer that was due unserved.
  std::uint32_t next = 1;
  auto settle = [&] {
    for (int i = 0; i < 2; ++i) {
      const std::uint32_t code = next++;
      PostServerMessage(comm.ThreadId(), code);
      ASSERT_TRUE(PumpUntil([&] { return !received.empty() && received.back() == code; }));
    }
  };

  ASSERT_TRUE(frame::PostCommStatusText(comm.ThreadId(), "正在连接...", 1));
  settle();
  clock.Advance(999);
  settle();
  EXPECT_EQ(view->Hides(), 0);
  clock.Advance(1);
  ASSERT_TRUE(PumpUntil([&] { return view->Hides() == 1; }));
  {
    std::lock_guard<std::mutex> g(view->lock);
    EXPECT_EQ(view->shown, (std::vector<std::string>{"正在连接..."}));
  }

  ASSERT_TRUE(frame::PostCommStatusText(comm.ThreadId(), "stays", 0));
  settle();
  clock.Advance(24 * 3600 * 1000u);
  settle();
  EXPECT_EQ(view->Hides(), 1);
  ASSERT_TRUE(frame::PostCommHideStatus(comm.ThreadId()));
  ASSERT_TRUE(PumpUntil([&] { return view->Hides() == 2; }));

  // A text still queued at the stop is freed with the thread.
  frame::PostCommStatusText(comm.ThreadId(), "late", 0);
  EXPECT_TRUE(comm.Stop(2000));
  EXPECT_FALSE(frame::PostCommStatusText(comm.ThreadId(), "after", 0));
  plat::DestroyWindow(main);
}

}  // namespace
