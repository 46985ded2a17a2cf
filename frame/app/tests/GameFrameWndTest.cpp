// The main window's delivery of server messages, its delayed close and the relaunch line.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/GameNotify.h"
#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

// Drives the main window by calling its entry points directly, with no socket or comm thread
// behind them. Deliver passes a heap-built message to OnCommReply, and the window reaches the
// test's connection and notify objects through TestApp, which leaves vectors to compare. The
// connection id must be set before a delivery, as it decides whether the message counts. The
// relaunch tests need no window: the line made by one app is parsed by a second one. Code 999
// makes the handler throw after it has recorded the call.
class CountingNotify : public CGameNotify {
 public:
  explicit CountingNotify(CGameApp& app) : CGameNotify(app, nullptr, nullptr) {}
  int OnNotify(int code, const std::uint8_t*, std::size_t length) override {
    dispatched.push_back(code);
    lengths.push_back(length);
    if (code == 999) throw std::runtime_error("handler fault");
    return 0;
  }
  void OnNotifyDone(int code, const std::uint8_t*, std::size_t) override { done.push_back(code); }
  std::vector<int> dispatched, done;
  std::vector<std::size_t> lengths;
};

class TestApp : public CGameApp {
 public:
  // A relaunch here would start the test program again: there is nothing to start.
  TestApp() : CGameApp("zelk", 21297, ::testing::TempDir()), connection(this), notify(*this) { SetSelfPath({}); }
  CGameConnection* GetConnection() override { return &connection; }
  CGameNotify* GetNotify() override { return &notify; }
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    quitBoxes.push_back(text);
    (void)seconds;
    (void)flags;
    (void)face;
  }
  int IsGamePlaying() const override { return playing; }
  CGameConnection connection;
  CountingNotify notify;
  std::vector<std::string> quitBoxes;
  int playing = 0;
};

// A delivery as the comm thread hands it over: both blocks on the heap, owned by the window.
void Deliver(CGameFrameWnd& wnd, std::uint32_t connectionId, std::uint32_t messageId, std::uint32_t code,
             std::size_t length) {
  auto* info = new PexMessageInfo;
  info->connectionId = connectionId;
  info->messageId = messageId;
  auto* message = new PexMessage;
  message->header.code = code;
  message->length = static_cast<std::int32_t>(length);
  // A length of 0 goes with a null pointer, so length and data agree.
  message->data = length ? PexAllocMessageData(static_cast<std::uint32_t>(length)) : nullptr;
  wnd.OnCommReply(info, message);
}

// The number of rounds is fixed, so the call returns even when the window under test stays open,
// which one case expects.
void Pump(int rounds = 20) {
  plat::Msg m;
  for (int i = 0; i < rounds; ++i) {
    while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    plat::WaitMessage(5);
  }
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.connection.SetConnectionId(7);
    ASSERT_TRUE(wnd_.Create("zelk", 0, 0, LmRect{0, 0, 640, 480}, 0));
  }
  TestApp app_;
  // Declared after app_, so the window is built on a finished app and destroyed before it.
  CGameFrameWnd wnd_{app_};
};

TEST_F(MainWindow, ServerMessagesOfTheCurrentLinkAloneAreDelivered) {
  struct Case {
    const char* name;
    std::uint32_t connectionId, messageId, code;
    bool dispatched, disconnected;
  } cases[] = {
      {"a notification of the link", 7, 5, 211400, true, false},
      {"a notification of an older link", 6, 5, 211400, false, false},
      {"the peer closed the link", 7, 0, kPexEventPeerClosed, false, true},
      {"a socket error", 7, 0, kPexEventSocketError, false, true},
      {"a handler that fails", 7, 5, 999, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one app and window. Without the clearing, the first case's 211400 would make
    // the second find one entry where it expects none.
    app_.notify.dispatched.clear();
    app_.notify.done.clear();
    app_.quitBoxes.clear();
    app_.connection.SetConnectionId(7);  // a disconnect ends the id of the link
    // Nothing here catches an exception, so the one thrown for 999 has to stop inside OnCommReply
    // for the checks below to run.
    Deliver(wnd_, c.connectionId, c.messageId, c.code, 40);
    EXPECT_EQ(app_.notify.dispatched.size(), c.dispatched ? 1u : 0u);
    // The completion follows every dispatch, also one whose handler threw.
    EXPECT_EQ(app_.notify.done, app_.notify.dispatched);
    if (c.dispatched) {
      // lengths is not cleared between cases, so back() is the entry of this case.
      EXPECT_EQ(app_.notify.lengths.back(), 40u);
    }
    ASSERT_EQ(app_.quitBoxes.size(), c.disconnected ? 1u : 0u);
    if (c.disconnected) {
      EXPECT_EQ(app_.quitBoxes[0], "与服务器连接断开。");
    }
    // Without a running game there is no seat to go back to: the program will not start again.
    EXPECT_FALSE(app_.GetRestartFlag());
  }
}

TEST_F(MainWindow, ALostLinkDuringAGameNamesTheRoom) {
  app_.playing = 1;
  Deliver(wnd_, 7, 0, kPexEventPeerClosed, 0);
  ASSERT_EQ(app_.quitBoxes.size(), 1u);
  // rfind with position 0 can only match at the start, so this is a prefix check and leaves the
  // rest of the text open.
  EXPECT_EQ(app_.quitBoxes[0].rfind("断线了！请尽快重入房间续玩。", 0), 0u);
  EXPECT_EQ(app_.GetWasPlaying(), 1);
  // The server keeps the seat: the program starts again when it ends, and tells the hall nothing.
  EXPECT_TRUE(app_.GetRestartFlag());
}

// The underscore joins two names and does not stand before or after a single one.
TEST(LostLinkPlace, JoinsAreaAndRoomOnlyWhenBothAreNamed) {
  EXPECT_EQ(LostLinkPlace("华东", "Practice"), "华东_Practice");
  EXPECT_EQ(LostLinkPlace("", "Practice"), "Practice");
  EXPECT_EQ(LostLinkPlace("华东", ""), "华东");
  EXPECT_EQ(LostLinkPlace("", ""), "");
}

TEST_F(MainWindow, TheDelayedCloseClosesUnlessTheTableHasEnded) {
  for (bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "after 211000" : "no 211000");
    // Each pass has its own app and window, since 211000 changes how the window treats a later
    // quit.
    TestApp app;
    app.connection.SetConnectionId(1);
    auto wnd = std::make_unique<CGameFrameWnd>(app);
    ASSERT_TRUE(wnd->Create("zelk", 0, 0, LmRect{0, 0, 320, 240}, 0));
    if (ended) wnd->Forward(211000, nullptr, 0);
    wnd->OnPlayerQuit(frame::HallPlayerQuit{0, 1, 0, 2});
    EXPECT_EQ(wnd->GetTimerId(kTimerDelayedClose) != 0, !ended);
    // Called by hand instead of waiting for the timer. After 211000 no timer runs, and the call
    // must still leave the window open.
    wnd->OnTimer(kTimerDelayedClose);
    Pump();
    // WM_CLOSE offline leaves at once: the window goes.
    EXPECT_EQ(plat::IsWindow(wnd->handle()), ended);
  }
}

TEST(Relaunch, TheLineCarriesTheHallFieldsAndAFreshStart) {
  TestApp app;
  app.SetCommandLineGbk("30|10.0.0.1|2|12345|4|777|5|2|1|0|Room One|4000|3|9|131072");
  ASSERT_TRUE(app.ParseCommandLine());
  const std::string line = app.MakeRestartCommandLine();
  // The second app is given nothing but the line, so the values checked below must have travelled
  // in it.
  TestApp again;
  again.SetCommandLineGbk(line);
  ASSERT_TRUE(again.ParseCommandLine());
  EXPECT_EQ(again.GetGameID(), 30);
  EXPECT_EQ(again.GetServerHost(), "10.0.0.1");
  EXPECT_EQ(again.GetHallWnd(), 12345u);
  EXPECT_EQ(again.GetUserID(), 777);
  EXPECT_EQ(again.GetOwnTable(), 5);
  EXPECT_EQ(again.GetChairNo(), 2);
  // Watching ends and the start counts as a restart.
  EXPECT_EQ(again.IsLookOn(), 0);
  EXPECT_EQ(again.GetCmdField9(), 1);
  EXPECT_EQ(again.GetRoomTitle(), "Room One");
  EXPECT_EQ(again.GetServerPort(), 4000);
  EXPECT_EQ(again.GetRoomOptions(), 3);
  EXPECT_EQ(again.GetRoomKind(), 9);
  EXPECT_EQ(again.GetExtraBits(), 131072);
}

// The bar separates the fields, so an unchanged "A|B" would push the port and the room kind one
// place on. It becomes a space instead.
TEST(Relaunch, ABarInTheRoomTitleShiftsNoField) {
  TestApp app;
  app.SetOfflineHallFields(30, 777, 4, "10.0.0.1", "A|B");
  TestApp again;
  again.SetCommandLineGbk(app.MakeRestartCommandLine());
  ASSERT_TRUE(again.ParseCommandLine());
  EXPECT_EQ(again.GetRoomTitle(), "A B");
  EXPECT_EQ(again.GetServerPort(), app.GetServerPort());
  EXPECT_EQ(again.GetRoomKind(), 0);
}

}  // namespace
