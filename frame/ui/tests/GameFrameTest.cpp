// The game frame on a headless engine: the side-panel rule and the layout, the top edge, the
// window commands, the relays and the dispatch, the exit roads with the force-quit box, and the
// player details board.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/InputMessageBox.h"
#include "frame/ui/RequestBoxes.h"
#include "frame/ui/SystemMessageBox.h"
#include "frame/app/tests/NullGameData.h"

namespace {

namespace code = gameframe_code;

// Writes v into four bytes, lowest byte first, whatever the byte order of the machine. The cast to
// unsigned makes the right shifts well defined for negative values too, and writing byte by byte
// means p needs no alignment. The caller must own four bytes at p.
void PutInt(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// An app that is set up from literals instead of a real start, and that keeps its chat lines in a
// vector so that a test can read back what the player was told.
class TestApp : public CGameApp {
 public:
  TestApp() : CGameApp("zelk", 21297, {}) {}
  // Own user 500 at chair 1 (or watching), a room of the given kind and options, and seated user 7.
  void Start(int watch, int kind, int options) {
    // The fields are separated by bars and the watch flag comes last, so Start(1, ...) ends the
    // line in "|1" and Start(0, ...) in "|0".
    SetCommandLineGbk("7|127.0.0.1|0|1|0|500|3|1|" + std::to_string(watch));
    // A failed ASSERT returns from Start alone and the calling test runs on, though it is marked
    // as failed. The macro also forces Start to return void.
    ASSERT_TRUE(ParseCommandLine());
    // The vector starts as zeros, so a room has just the two values written here. The kind takes
    // bytes 64 to 67, the last four of the 68.
    std::vector<std::uint8_t> header(68);
    PutInt(header.data() + 16, options);
    PutInt(header.data() + 64, kind);
    ASSERT_TRUE(ApplyRoomHeader(header.data(), header.size()));
    UserRecord other;
    other.SetInt(user_field::kUserId, 7);
    other.SetText(user_field::kName, user_field::kNameSize, "老王");
    other.SetInt(user_field::kPortrait, 3);
    // User 7 sits at chair 2, apart from the own user's chair 1. Tests that need another player at
    // the table, such as the quit request test, look for this user.
    SetSeatUser(2, other);
  }
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  std::vector<std::string> chat;
};

// Stands in for the server: each request is written down and answered at once from the public
// fields, so a test sets the answer before the call and reads the log after it.
class FakeConnection : public CGameConnection {
 public:
  explicit FakeConnection(CGameApp* app) : CGameConnection(app) {}
  int RequestRoomOptions(std::string&) override {
    ++optionRequests;
    return optionsAnswer;
  }
  // The call is logged before the answer is chosen, so a refused attempt counts in leaves as well.
  // An empty refusal gives 0, which the frame takes as having left; any text gives 1 and is handed
  // back as the reason.
  int LeaveTable(std::string& errorText, int userId, int chair) override {
    leaves.push_back({userId, chair});
    errorText = refusal;
    return refusal.empty() ? 0 : 1;
  }
  int SendQuitRequest(const std::string& reason) override {
    reasons.push_back(reason);
    return 1;
  }
  int SendQuitAnswer(int userId, int answer) override {
    answers.push_back({userId, answer});
    return 1;
  }
  int RequestUserInfo(int userId) override {
    infoRequests.push_back(userId);
    return 1;
  }
  int Send201221() override { return ++sent201221; }

  // Starts at 1, meaning the room options were answered. A test sets 0 to play the case of no
  // answer, where an exit request leaves the table straight away.
  int optionsAnswer = 1;
  int optionRequests = 0;
  int sent201221 = 0;
  std::string refusal;
  std::vector<std::pair<int, int>> leaves, answers;
  std::vector<std::string> reasons;
  std::vector<int> infoRequests;
};

using FakeData = NullGameData;

// Plays the window and the hall. Calls are counted or stored in public fields, and the position,
// cursor and clock are plain values that the tests set, so nothing here depends on a real desktop
// or on real time.
class FakeHost : public CGameFrameHost {
 public:
  FakeHost(CGameApp* app, CGameConnection* connection, CGameData* data)
      : app_(app), connection_(connection), data_(data) {}
  CGameApp* GetApp() override { return app_; }
  CGameConnection* GetConnection() override { return connection_; }
  CGameData* GetGameData() override { return data_; }
  LmRect GetWorkArea() override { return workArea; }
  LmRect GetWindowRect() override { return window; }
  // Writing the new place back into window matters: the next GetWindowRect then reports it, so a
  // second toggle or drag step starts from where the first one ended. Edges are stored, not sizes:
  // x 100 with w 1050 gives right 1150.
  void SetWindowPos(int x, int y, int w, int h) override {
    placed.push_back({x, y, x + w, y + h});
    window = {x, y, x + w, y + h};
  }
  // Does the same as SetWindowPos but logs to a separate list, which lets the drag test tell the
  // restoring step from the plain moves that follow it.
  void MoveWindow(int x, int y, int w, int h) override {
    moved.push_back({x, y, x + w, y + h});
    window = {x, y, x + w, y + h};
  }
  void MinimizeWindow() override { ++minimized; }
  void GetCursorPos(int& x, int& y) override {
    x = cursorX;
    y = cursorY;
  }
  void PostCloseWindow() override { ++closes; }
  // Counted apart from PostCloseWindow, so that tests can tell a close after the table was left
  // from a direct close.
  void PostCloseAfterLeave() override { ++closesAfterLeave; }
  int closesAfterLeave = 0;
  void FlashMainWindow() override {}
  void BringToForeground() override {}
  void EnterGame() override { ++entered; }
  void NotifyHall() override { ++hallNotes; }
  void EndCommThread() override { ++threadEnds; }
  // Joins text and value with a bar, so a test can compare both in one string, such as
  // "shop.test|1".
  void SendTextToHall(const std::string& text, int value) override { hallTexts.push_back(text + "|" + std::to_string(value)); }
  void PostHallShowUser(int userId) override { shownByHall.push_back(userId); }
  void OpenUrl(const std::string& url) override { opened.push_back(url); }
  // Returns the address unchanged, so the tests can compare whole addresses without a signature in
  // them.
  std::string AppendSignToUrl(const std::string& url, int) override { return url; }
  bool LaunchBrowser(const std::string& url) override {
    launched.push_back(url);
    return true;
  }
  void OpenWithDefault(const std::string& url) override { launched.push_back(url); }
  std::uint32_t GetTickCount() override { return tick; }
  std::string GetShopHost() override { return shopHost; }
  std::string GetClothesShopUrl() override { return clothesShop; }
  std::string shopHost = "shop.test", clothesShop = "http://shop.test/clothes.htm";

  // Makes the window cover the work area exactly, which is the state the frame takes for
  // maximised. Call it before Make, since the first layout depends on it.
  void Maximized(int width, int height) {
    workArea = {0, 0, width, height};
    window = workArea;
  }

  LmRect workArea{0, 0, 1280, 1000};
  LmRect window{0, 0, 1280, 1000};
  std::vector<LmRect> placed, moved;
  int cursorX = 0, cursorY = 0;
  int minimized = 0, closes = 0, entered = 0, hallNotes = 0, threadEnds = 0;
  std::vector<std::string> hallTexts, opened, launched;
  std::vector<int> shownByHall;
  // Large enough that a request time in the past stays positive: the longest wait in the exit
  // cases is 40000, which gives 60000.
  std::uint32_t tick = 100000;

 private:
  // These three are borrowed. The objects behind them must outlive the host and the frame that
  // uses it.
  CGameApp* app_;
  CGameConnection* connection_;
  CGameData* data_;
};

// Every message a child gets, in one log shared by both children.
struct ChildLog {
  // The two vectors grow together, so codes[i] and params[i] belong to the same message. The
  // second parameter is not kept.
  std::vector<std::pair<std::string, int>> codes;
  std::vector<LmParam> params;
};

class TestChild : public CLmRectObject {
 public:
  TestChild(ChildLog* log, const char* tag) : log_(log), tag_(tag) {}
  // Logs and answers 1 without passing the message to the base class, so the child does nothing of
  // its own that could disturb a test.
  int OnMessage(EngineMessage* message) override {
    log_->codes.push_back({tag_, message->code});
    log_->params.push_back(message->param1);
    return 1;
  }

 private:
  ChildLog* log_;
  std::string tag_;
};

struct BoxCall {
  std::string text;
  int okCode, cancelCode, seconds, flags;
  std::string face;
};

// Records the boxes it opens, then opens them.
class TestFrame : public CGameFrame {
 public:
  using CGameFrame::CGameFrame;
  // Null arguments are recorded as "" or 0, because building a std::string from a null pointer is
  // undefined. An okCode of 0 therefore means that OK carries no message. The codes are copied, so
  // the record does not depend on how long the caller's messages live.
  void ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds, int flags,
                      const char* face) override {
    boxes.push_back({text ? text : "", ok ? ok->code : 0, cancel ? cancel->code : 0, seconds, flags, face ? face : ""});
    CGameFrame::ShowMessageBox(text, ok, cancel, seconds, flags, face);
  }
  std::vector<BoxCall> boxes;
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class GameFrameTest : public ::testing::Test {
 protected:
  GameFrameTest() {
    // The sizes are part of the expected numbers further down: the splitter is 6 wide, and the 300
    // by 320 board has half sizes of 150 and 160.
    OwnedImage::Make32(splitterBack, 6, 10, 1, [](int, int, int) { return 0xFF101010u; });
    OwnedImage::Make32(boardBack, 300, 320, 1, [](int, int, int) { return 0xFF202020u; });
    OwnedImage::Make32(margin, 10, 10, 1, [](int, int, int) { return 0xFF303030u; });
    OwnedImage::Make32(portrait, 48, 48, 1, [](int, int, int) { return 0xFF404040u; });
    f.painter->images["左右分隔条_bg"] = &splitterBack.desc;
    f.painter->images["bit_playerdetail"] = &boardBack.desc;
    f.painter->images["PlayerBoardSmall"] = &margin.desc;
    for (const char* name : {"btnFrameClose", "btnFrameFit", "btnFrameMax", "btnFrameMin", "btnSet2", "btnHelp2",
                             "btnShop2", "btn_redcrossEx", "btn_buycharacter"})
      f.painter->images[name] = &f.button.desc;
    f.owner->SetIntProperty(5, 12);
  }
  // The frame goes here, in the destructor's body, while the registry, host and log are still
  // alive. Members are destroyed after the body has run.
  ~GameFrameTest() override { Drop(); }

  // Deletes the frame through the registry it was added to. The pointer is cleared afterwards, so
  // a second call, as when a test has already dropped its frame, does nothing.
  void Drop() {
    if (frame) f.registry->DeleteObject(frame->GetId());
    frame = nullptr;
  }

  // Builds a frame from the current state of host, app and painter, so a test sets those first. A
  // test that calls it in a loop must Drop the previous frame, because the pointer is simply
  // overwritten.
  void Make(bool withChildren = true) {
    frame = new TestFrame(&host);
    f.registry->AddObject(frame, nullptr);
    if (withChildren) {
      sub = new TestChild(&log, "sub");
      frame->SetSubSystem(sub);
      main = new TestChild(&log, "main");
      frame->SetMainGame(main);
    }
    frame->Layout();
    // Setting up and laying out may already have sent messages to the children. Clearing the log
    // makes entry 0 the first message the test itself causes.
    log.codes.clear();
    log.params.clear();
  }
  // Calls OnMessage directly instead of queueing, so the effects can be checked as soon as it
  // returns. A pointer travels as an LmParam, as the input event does in the drag tests.
  int Send(int messageCode, LmParam p1 = 0, LmParam p2 = 0) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(frame->GetId()), messageCode, p1, p2);
    return frame->OnMessage(&m);
  }

  WidgetFixture f;
  TestApp app;
  FakeConnection connection{&app};
  FakeData data;
  FakeHost host{&app, &connection, &data};
  TestFrame* frame = nullptr;
  TestChild* sub = nullptr;
  TestChild* main = nullptr;
  ChildLog log;
  // The painter holds pointers to the desc of these images, not copies made here, so they are
  // members and not locals of the constructor.
  OwnedImage splitterBack, boardBack, margin, portrait;
};

// ---- side panel, layout and chrome ----

TEST_F(GameFrameTest, SidePanelWidthAndMinimumWidthFollowTheWorkArea) {
  // 1279 and 1280 stand on either side of a step: the minimum width jumps from 800 to 1050 while
  // the side panel shrinks from 284 to 282. The two 1920 rows show that the panel drops to 250
  // when the window is not maximised, while the minimum width depends on the work area alone.
  struct Case {
    int workWidth;
    bool maximised;
    int side, minWidth;
  } cases[] = {{1024, true, 250, 800}, {1279, true, 284, 800}, {1280, true, 282, 1050},
               {1920, true, 282, 1050}, {1920, false, 250, 1050}};
  for (const Case& c : cases) {
    host.Maximized(c.workWidth, 900);
    if (!c.maximised) host.window = {10, 10, 810, 610};
    // The probe lives on the stack and is not given to the registry. Its maximised flag has to be
    // refreshed from the host before the widths are read.
    CGameFrame probe(&host);
    probe.UpdateMaximizedFlag();
    EXPECT_EQ(probe.GetSidePanelWidth(), c.side) << c.workWidth << " " << c.maximised;
    EXPECT_EQ(probe.GetMinWidth(), c.minWidth) << c.workWidth;
    EXPECT_EQ(probe.GetMinHeight(), 600);
  }
}

TEST_F(GameFrameTest, LayoutPlacesBothChildrenBesideTheSplitter) {
  // View 800 x 600, splitter 6 wide.
  struct Case {
    // With side 282 the numbers run from the right: 800 - 4 = 796, 796 - 282 = 514, 514 - 6 = 508.
    // The top is the 25-pixel edge and the bottom is 600 - 4. Collapsed, the side panel keeps a
    // width of 250 but starts at 800, just outside the view, and the main game ends at 800 - 4 - 6
    // = 790.
    int workWidth;
    LmRect sub, main;
  } cases[] = {
      {1280, {514, 25, 796, 596}, {4, 25, 508, 596}},  // side 282
      {800, {800, 25, 1050, 596}, {4, 25, 790, 596}},  // collapsed at start: full width less edges and splitter
  };
  for (const Case& c : cases) {
    host.Maximized(c.workWidth, 768);
    Make();
    const LmRect s = sub->GetRect(), m = main->GetRect();
    // Comparing the four edges as one vector makes a failure print the whole rectangle.
    EXPECT_EQ(std::vector<int>({s.left, s.top, s.right, s.bottom}),
              std::vector<int>({c.sub.left, c.sub.top, c.sub.right, c.sub.bottom}))
        << c.workWidth;
    EXPECT_EQ(std::vector<int>({m.left, m.top, m.right, m.bottom}),
              std::vector<int>({c.main.left, c.main.top, c.main.right, c.main.bottom}))
        << c.workWidth;
    EXPECT_EQ(frame->GetSplitter()->IsExpanded(), c.workWidth > 800 ? 1 : 0);
    // The free function takes no frame, yet it must give the same rectangle as the frame that was
    // just laid out.
    LmRect viaFree;
    GetMainGameRect(viaFree);
    EXPECT_EQ(viaFree.right, c.main.right);
    Drop();
  }
}

TEST_F(GameFrameTest, SplitterToggleCollapsesAndRestoresTheSidePanel) {
  Make();
  EXPECT_EQ(frame->GetSideWidth(), 282);
  // The same message is sent twice, so it acts as a toggle. The first press takes the panel to 0
  // and the main game grows to 790; the second brings back the earlier width of 282, and 508 with
  // it.
  EngineMessage press;
  MakeEngineMessage(press, static_cast<int>(frame->GetSplitter()->GetId()), 80000004, 0, 0);
  frame->GetSplitter()->OnMessage(&press);
  EXPECT_EQ(frame->GetSideWidth(), 0);
  EXPECT_EQ(main->GetRect().right, 800 - 4 - 6);
  frame->GetSplitter()->OnMessage(&press);
  EXPECT_EQ(frame->GetSideWidth(), 282);
  EXPECT_EQ(main->GetRect().right, 508);
}

TEST_F(GameFrameTest, MissingTopImageGivesTheDefaultEdgeWithButtonsOnItsCentreLine) {
  Make();
  CLmCanvas* top = frame->GetTopEdge();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetCanvasHeight(), 25);
  EXPECT_EQ(top->GetClearColour(), 0x4CB122u);
  EXPECT_EQ(frame->GetIntProperty(50007), 28);
  EXPECT_EQ(frame->GetIntProperty(50012), 1);
  // 40-pixel buttons abut leftwards from 4 pixels before the right end: close, fit, minimise,
  // help, settings, shop.
  const std::vector<CLmButton*> order = {frame->GetCloseButton(),    frame->GetFitButton(),
                                         frame->GetMinimizeButton(), frame->GetHelpButton(),
                                         frame->GetSettingsButton(), frame->GetShopButton()};
  // The centre of the first button: 4 pixels of edge and half of a 40-pixel button from the right
  // end of 800 give 776. The later ones follow at 736, 696, 656, 616 and 576.
  double expectedX = 800 - 4 - 20;
  for (CLmButton* b : order) {
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->GetX(), expectedX);
    EXPECT_DOUBLE_EQ(b->GetY(), 13.0);
    expectedX -= 40;
  }
}

// ---- window commands ----

TEST_F(GameFrameTest, DoubleClickRestoresThenMaximisesTheWindow) {
  host.Maximized(1280, 1000);
  Make();
  // The window fills the work area, so the first toggle restores it. It goes to 100,100 with 1050
  // by 600, the minimum size for a work area 1280 wide, and the panel takes its unmaximised 250.
  EXPECT_EQ(Send(code::kToggleMaximize), 1);
  ASSERT_EQ(host.placed.size(), 1u);
  EXPECT_EQ(host.placed[0].left, 100);
  EXPECT_EQ(host.placed[0].top, 100);
  EXPECT_EQ(host.placed[0].right - host.placed[0].left, 1050);
  EXPECT_EQ(host.placed[0].bottom - host.placed[0].top, 600);
  EXPECT_EQ(frame->GetFitState(), 0);
  EXPECT_EQ(frame->GetSideWidth(), 250);
  // The fake host now reports the restored window, so this second toggle goes the other way and
  // fills the work area again.
  Send(code::kToggleMaximize);
  ASSERT_EQ(host.placed.size(), 2u);
  EXPECT_EQ(host.placed[1].left, 0);
  EXPECT_EQ(host.placed[1].right, 1280);
  EXPECT_EQ(host.placed[1].bottom, 1000);
  EXPECT_EQ(frame->GetFitState(), 1);
  EXPECT_EQ(frame->GetSideWidth(), 282);
}

TEST_F(GameFrameTest, DraggingAMaximisedWindowRestoresItUnderThePointerThenMovesIt) {
  host.Maximized(1280, 1000);
  Make();
  Send(code::kMoveDrag);  // no press yet: ignored
  EXPECT_TRUE(host.placed.empty() && host.moved.empty());

  f.event = LmWidgetInput{};
  f.event.x = 640;
  f.event.y = 10;
  // The second parameter carries the input event with the point of the press, and the frame keeps
  // that point as its drag anchor. Without this step a move sample is ignored, as checked above.
  Send(code::kBeginMove, 0, reinterpret_cast<LmParam>(&f.event));
  EXPECT_EQ(frame->GetDragAnchorX(), 640);
  host.cursorX = 640;
  host.cursorY = 10;
  // The first sample restores the window instead of moving it, and keeps the pointer at the same
  // share of its size. 640 is half of 1280, and with left at 115 the pointer lies 525 into the
  // 1050, again half.
  Send(code::kMoveDrag);
  ASSERT_EQ(host.placed.size(), 1u);
  // (1280 - 1050) * 640 / 1280 and (1000 - 600) * 10 / 1000.
  EXPECT_EQ(host.placed[0].left, 115);
  EXPECT_EQ(host.placed[0].top, 4);

  host.cursorX = 650;
  host.cursorY = 20;
  // Later samples are plain moves by as much as the pointer went: 10 right and 10 down take 115,4
  // to 125,14.
  Send(code::kMoveDrag);
  ASSERT_EQ(host.moved.size(), 1u);
  EXPECT_EQ(host.moved[0].left, 125);
  EXPECT_EQ(host.moved[0].top, 14);
  Send(code::kEndMove);
  Send(code::kMoveDrag);
  EXPECT_EQ(host.moved.size(), 1u);
}

// The release can come before the drag's last sample: the window still ends under the pointer,
// and a press and release in place does not move it.
TEST_F(GameFrameTest, ReleasingADragLeavesTheWindowWhereThePointerIs) {
  host.Maximized(1280, 1000);
  Make();
  Send(code::kToggleMaximize);
  ASSERT_EQ(host.window.left, 100);
  ASSERT_EQ(host.window.top, 100);

  // The press is in window coordinates while the cursor is in screen coordinates. The window's
  // place is the cursor minus the press point: 350,150 less 200,10 gives 150,140 for the first
  // sample.
  f.event = LmWidgetInput{};
  f.event.x = 200;
  f.event.y = 10;
  Send(code::kBeginMove, 0, reinterpret_cast<LmParam>(&f.event));
  host.cursorX = 350;
  host.cursorY = 150;
  Send(code::kMoveDrag);
  host.cursorX = 400;
  host.cursorY = 190;
  // No sample was sent for the last cursor position, so the release itself has to make the final
  // move: 400 - 200 = 200 and 190 - 10 = 180.
  Send(code::kEndMove);
  ASSERT_EQ(host.moved.size(), 2u);
  EXPECT_EQ(host.moved[1].left, 200);
  EXPECT_EQ(host.moved[1].top, 180);
  EXPECT_EQ(host.moved[1].right - host.moved[1].left, 1050);

  f.event.x = 300;
  host.cursorX = 500;  // the window's left + 300
  // The cursor minus the press point is 500 - 300 = 200 and 190 - 10 = 180, where the window
  // already stands. The release therefore has nothing to move, and the sample after it is ignored.
  Send(code::kBeginMove, 0, reinterpret_cast<LmParam>(&f.event));
  Send(code::kEndMove);
  Send(code::kMoveDrag);
  EXPECT_EQ(host.moved.size(), 2u);
}

// ---- relays and dispatch ----

TEST_F(GameFrameTest, RelaysReachBothChildrenInTheirOrder) {
  Make();
  UserRecord user;
  const auto p = reinterpret_cast<LmParam>(&user);
  // A player entering is told to the main game first, then to the side panel, which gets a further
  // message to rebuild its users. The order differs between relays: a forwarded notice reaches the
  // side panel first.
  frame->OnPlayerEnter(&user);
  frame->ForwardNotice(77);
  frame->OnSafeBoxNotice(user.bytes.data(), user.bytes.size());
  const std::vector<std::pair<std::string, int>> expected = {
      {"main", code::kPlayerEnter}, {"sub", code::kPlayerEnter},    {"sub", code::kRebuildUsers},
      {"sub", code::kForwardNotice}, {"main", code::kForwardNotice}, {"main", code::kSafeBoxNotice},
      {"sub", code::kSafeBoxNotice}};
  EXPECT_EQ(log.codes, expected);
  // The pointer itself is passed on, not a copy of the record. Index 3 is the first message of the
  // forwarded notice, because the entering player caused three.
  EXPECT_EQ(log.params[0], p);
  EXPECT_EQ(log.params[3], 77);
}

TEST_F(GameFrameTest, FrameCodesAreHandledAndOthersGoToTheBase) {
  Make();
  EXPECT_EQ(Send(code::kHelp), 1);  // no help page set: the player is told
  ASSERT_EQ(frame->boxes.size(), 1u);
  EXPECT_EQ(frame->boxes[0].text, "没有可以打开的帮助网页。");
  // Answered with 1 by the frame itself: neither child hears of it and the window is not closed.
  EXPECT_EQ(Send(code::kAccepted1), 1);
  EXPECT_TRUE(log.codes.empty());
  EXPECT_EQ(host.closes, 0);

  // This code closes without asking, unlike kClose below, which goes through the exit rules.
  Send(code::kCloseWindow);
  EXPECT_EQ(host.closes, 1);
  // The close button asks as closing the window does: a player in a running game gets the
  // force-quit box, the window stays; with no game running the table is left and it closes.
  app.SetGamePlaying(1);
  connection.optionsAnswer = 1;
  Send(code::kClose);
  EXPECT_EQ(host.closes, 1);
  EXPECT_NE(frame->GetForceQuitBox(), nullptr);
  EXPECT_TRUE(connection.leaves.empty());
  app.SetGamePlaying(0);
  connection.optionsAnswer = 0;
  Send(code::kClose);
  EXPECT_EQ(connection.leaves.size(), 1u);
  EXPECT_EQ(host.closes, 1);  // the table left, the window closes without asking again
  EXPECT_EQ(host.closesAfterLeave, 1);
  Send(code::kShop);
  ASSERT_EQ(host.hallTexts.size(), 1u);
  EXPECT_EQ(host.hallTexts[0], "shop.test|1");
  host.shopHost.clear();  // no shop set: the player is told, the hall is not asked
  Send(code::kShop);
  EXPECT_EQ(host.hallTexts.size(), 1u);
  EXPECT_EQ(frame->boxes.back().text, "没有可以打开的商城网页。");
  // The first parameter is the user who asked and the second is the answer, and they reach the
  // connection in that order.
  Send(code::kQuitAnswer, 7, 1);
  Send(code::kSend201221);
  EXPECT_EQ(connection.answers, (std::vector<std::pair<int, int>>{{7, 1}}));
  EXPECT_EQ(connection.sent201221, 1);
  Send(code::kMinimize);
  EXPECT_EQ(host.minimized, 1);

  frame->Refresh();
  EXPECT_EQ(host.entered, 1);
}

TEST_F(GameFrameTest, ResultLinkBoxOpensOnlyWebPages) {
  Make();
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {{"http://score.example/r?id=1", true},
               {"https://score.example/r", true},
               {"file:///home/u/run.sh", false},
               {"C:\\Windows\\x.exe", false},
               {"", false}};
  for (const Case& c : cases) {
    host.launched.clear();
    host.closes = 0;
    frame->ShowUrlMessageBox("成绩", c.url, 1, 60, 1, "", "查看成绩", "退出");
    CSystemMessageBox* box = nullptr;
    // The frame does not hand the box out, so the ids after its own are searched. Boxes from
    // earlier rounds may still be registered while they close, hence the IsClosing test; of the
    // rest, the highest id wins.
    for (std::uint32_t id = frame->GetId() + 1; id < frame->GetId() + 400; ++id)
      if (auto* b = dynamic_cast<CSystemMessageBox*>(f.registry->GetObject(id)); b && !b->IsClosing()) box = b;
    ASSERT_NE(box, nullptr) << c.url;
    // leaves keeps growing over the rounds, so the check compares with the count just before OK.
    const std::size_t leaves = connection.leaves.size();
    box->OnOK();
    EXPECT_EQ(host.launched.size(), c.opened ? 1u : 0u) << c.url;
    EXPECT_EQ(connection.leaves.size(), leaves + 1);  // and OK leaves the table either way
  }
}

// ---- leaving ----

struct ExitCase {
  // One row of the exit table. requests and sinceMs describe the force-quit requests already made,
  // where a negative sinceMs stands for no earlier request. playing says whether a game is
  // running.
  const char* what;
  int watch, kind, options, optionsAnswer, requests, sinceMs, playing;
  // What happens: "leave", "wait", "force", "locked", "confirm".
  const char* outcome;
};

// The rows follow the decision: a watcher leaves even during a game, and so does a player whose
// room options were not answered. After that the room's lock, a recent request and the number of
// requests choose between the boxes and the waiting text.
TEST_F(GameFrameTest, ExitDecisionTakesTheFirstRuleThatApplies) {
  const ExitCase cases[] = {
      {"watcher leaves at once", 1, 0, 0, 1, 0, -1, 1, "leave"},
      {"no room options answer", 0, 0, 0, 0, 0, -1, 1, "leave"},
      {"request pending 12 s", 0, 0, 0, 1, 1, 12000, 1, "wait"},
      {"request pending but no game", 0, 0, 0, 1, 1, 12000, 0, "force"},
      {"force quit offered", 0, 0, 0, 1, 0, -1, 1, "force"},
      {"two requests, unlocked", 0, 0, 0, 1, 2, 40000, 1, "confirm"},
      {"no requests in this room, locked", 0, 2, 1 << 14, 1, 0, -1, 1, "locked"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    app.Start(c.watch, c.kind, c.options);
    app.SetGamePlaying(c.playing);
    app.chat.clear();
    connection.optionsAnswer = c.optionsAnswer;
    connection.leaves.clear();
    data.forceQuitRequests = c.requests;
    // Turns an age into a clock value: 12000 ms ago at tick 100000 gives 88000.
    data.forceQuitTick = c.sinceMs < 0 ? 0 : static_cast<int>(host.tick - static_cast<std::uint32_t>(c.sinceMs));
    host.closes = host.closesAfterLeave = 0;
    Make();
    frame->OnExitRequest();
    const std::string outcome = c.outcome;
    EXPECT_EQ(connection.leaves.size(), outcome == "leave" ? 1u : 0u);
    EXPECT_EQ(host.closesAfterLeave, outcome == "leave" ? 1 : 0);
    // Even the rows that leave must not use the plain close. It would count here, while leaving
    // has its own counter.
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(frame->GetForceQuitBox() != nullptr, outcome == "force");
    if (outcome == "wait") {
      ASSERT_EQ(app.chat.size(), 1u);
      // The request is 12 s old and 18 s remain, so the wait measured here is 30 s.
      EXPECT_TRUE(Contains(app.chat[0], "(18秒)")) << app.chat[0];
      EXPECT_TRUE(Contains(app.chat[0], "<c=2906200>"));
    } else {
      EXPECT_TRUE(app.chat.empty());
    }
    if (outcome == "confirm" || outcome == "locked") {
      ASSERT_EQ(frame->boxes.size(), 1u);
      const BoxCall& box = frame->boxes[0];
      EXPECT_EQ(box.seconds, 5);
      EXPECT_EQ(box.flags, outcome == "confirm" ? 0x35 : 0x31);
      // OK in the confirm box sends kLeaveAndClose. The locked box carries no message, so agreeing
      // to it does not take the player from the table.
      EXPECT_EQ(box.okCode, outcome == "confirm" ? code::kLeaveAndClose : 0);
      EXPECT_EQ(box.face, outcome == "confirm" ? "kdf疑问" : "kdf打牌");
    } else {
      EXPECT_TRUE(frame->boxes.empty());
    }
    Drop();
  }
}

TEST_F(GameFrameTest, RefusedLeaveShowsTheServerTextAndKeepsTheWindow) {
  app.Start(0, 0, 0);
  connection.refusal = "必须再等 9 秒钟才能离开。";
  Make();
  EXPECT_EQ(Send(code::kLeaveAndClose), 1);
  ASSERT_EQ(connection.leaves.size(), 1u);
  // The own user and chair that Start put on the command line.
  EXPECT_EQ(connection.leaves[0], std::make_pair(500, 1));
  ASSERT_EQ(frame->boxes.size(), 1u);
  EXPECT_EQ(frame->boxes[0].text, connection.refusal);
  EXPECT_EQ(frame->boxes[0].flags, 0);
  // The counters only go up, so a sum of 0 proves that all three are 0: after a refusal the hall
  // is not told, the thread runs on and the window stays.
  EXPECT_EQ(host.closesAfterLeave + host.hallNotes + host.threadEnds, 0);

  // With no refusal text the fake connection returns 0, and the same command now goes all the way
  // through.
  connection.refusal.clear();
  Send(code::kLeaveAndClose);
  EXPECT_EQ(host.hallNotes, 1);
  EXPECT_EQ(host.threadEnds, 1);
  EXPECT_EQ(host.closesAfterLeave, 1);
  EXPECT_EQ(host.closes, 0);
}

TEST_F(GameFrameTest, ForceQuitBoxSendsTheTypedReasonOnceAndCountsIt) {
  // Option value 4 changes what the player is warned of losing: silver when it is set, points when
  // it is not.
  for (int silver : {0, 1}) {
    app.Start(0, 0, silver ? 4 : 0);
    Make();
    frame->ShowForceQuitBox();
    CInputMessageBox* box = frame->GetForceQuitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Contains(box->GetPrompt(), silver ? "扣除大量银两" : "扣除大量积分")) << box->GetPrompt();
    EXPECT_EQ(box->GetBoxFlags(), 5);
    EXPECT_EQ(box->GetLines(), 3);
    ASSERT_NE(box->GetInput(), nullptr);
    // This property rises by one when a box comes up, as the quit request test checks. An
    // unchanged value shows that no second box was opened behind the first.
    const int before = frame->GetIntProperty(50012);
    frame->ShowForceQuitBox();  // already shown: the same box
    EXPECT_EQ(frame->GetForceQuitBox(), box);
    EXPECT_EQ(frame->GetIntProperty(50012), before);
    Drop();
  }

  app.Start(0, 0, 0);
  Make();
  frame->ShowForceQuitBox();
  CInputMessageBox* box = frame->GetForceQuitBox();
  ASSERT_NE(box, nullptr);
  box->GetInput()->AppendText("家里有事");
  // Set before OK so that the stored request time can be told from the default clock. The exit
  // rules later measure the wait from that time.
  host.tick = 555555;
  box->OnOK();
  // The box must still exist at this point: the first OK ends its role for the frame but does not
  // destroy it at once.
  box->OnOK();  // a second choice sends nothing more
  EXPECT_EQ(connection.reasons, std::vector<std::string>{"家里有事"});
  EXPECT_EQ(data.forceQuitRequests, 1);
  EXPECT_EQ(data.forceQuitTick, 555555);
  EXPECT_EQ(frame->GetForceQuitBox(), nullptr);

  frame->ShowForceQuitBox();
  // Cancelling also frees the frame from the box, but sends no reason and leaves the request count
  // at 1.
  frame->GetForceQuitBox()->OnCancel();
  EXPECT_EQ(frame->GetForceQuitBox(), nullptr);
  EXPECT_EQ(connection.reasons.size(), 1u);
  EXPECT_EQ(data.forceQuitRequests, 1);
}

TEST_F(GameFrameTest, QuitRequestOfASeatedPlayerIsShownWithItsMarkupDisarmed) {
  app.Start(0, 0, 0);
  Make();
  // The user id is at offset 0 and the reason at offset 20. The zeroed array ends the text.
  std::uint8_t record[84] = {};
  PutInt(record, 99);  // not at the table
  std::strcpy(reinterpret_cast<char*>(record + 20), "<c=255>系统通知");
  const int before = frame->GetIntProperty(50012);
  // User 99 holds no seat, so the request is dropped and no box comes up.
  frame->ShowQuitRequest(record, sizeof record);
  EXPECT_EQ(frame->GetIntProperty(50012), before);

  // User 7 was seated by Start, so the same record with this id is shown.
  PutInt(record, 7);
  frame->ShowQuitRequest(record, sizeof record);
  EXPECT_EQ(frame->GetIntProperty(50012), before + 1);
  // The box that came up answers for user 7; its reason shows the sign, not a colour tag.
  const CQuitRequestBox* box = nullptr;
  for (std::uint32_t id = frame->GetId() + 1; id < frame->GetId() + 200 && !box; ++id)
    box = dynamic_cast<const CQuitRequestBox*>(f.registry->GetObject(id));
  ASSERT_NE(box, nullptr);
  // Just the opening sign is swapped for its full-width form. That is enough to stop the text from
  // being read as markup, and the player still sees what was typed.
  EXPECT_EQ(box->GetReason(), "＜c=255>系统通知");
}

// ---- player details ----

TEST(PlayerRates, WinAndDisconnectRates) {
  // Draws count as games: 1 win in 1 + 1 + 2 is 25%. Disconnects are divided by that same total
  // and do not add to it. In the last row the total is 4000000000, beyond a 32-bit int, so the sum
  // has to be made in a wider type. With no games the result is 0.00% instead of a division by
  // zero.
  struct Case {
    int wins, losses, draws, disconnects;
    const char* win;
    const char* lost;
  } cases[] = {{3, 1, 0, 0, "75.00%", "0.00%"},
               {0, 0, 0, 0, "0.00%", "0.00%"},  // no games played: no wins either
               {1, 1, 2, 1, "25.00%", "25.00%"},
               {2000000000, 2000000000, 0, 1000000000, "50.00%", "25.00%"}};  // no overflow
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWinRate(c.wins, c.losses, c.draws), c.win);
    EXPECT_EQ(FormatDisconnectRate(c.disconnects, c.wins, c.losses, c.draws), c.lost);
  }
}

// The auto-play indicator stands in the table's top right corner, where no plays, points or
// marks go, and follows the table to a new size.
TEST_F(GameFrameTest, TheAutoPlayIndicatorStandsInTheTablesTopRightCorner) {
  OwnedImage banner;
  OwnedImage::Make32(banner, 180, 50, 4, [](int, int, int) { return 0xFF506070u; });
  f.painter->images["animation_autoplaying"] = &banner.desc;
  Make();
  for (const LmRect rect : {LmRect{4, 25, 704, 596}, LmRect{4, 25, 504, 396}}) {
    // The table is resized before each showing, so the second round proves that the place is
    // worked out from the current rectangle, 504 wide at the right instead of 704.
    main->SetRect(rect);
    frame->ShowAutoPlay(1);
    CLmPicture* p = frame->GetAutoPlayPicture();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsShown());
    // Being shown is not enough: the picture also has to be in the paint list, where a negative
    // index means it is missing.
    EXPECT_GE(f.registry->PaintIndex(p->GetId()), 0);
    EXPECT_LE(p->GetRight(), rect.right);
    EXPECT_GE(p->GetRight(), rect.right - 20);
    EXPECT_GE(p->GetTop(), rect.top);
    EXPECT_LE(p->GetBottom(), rect.top + 80);
    frame->ShowAutoPlay(0);
    // Hiding keeps the picture object, so the pointer taken above is still good here.
    EXPECT_FALSE(p->IsShown());
  }
}

TEST_F(GameFrameTest, BoardOpensTowardsTheInsideAndStaysInsideMainGame) {
  Make();
  main->SetRect({4, 25, 504, 596});
  UserRecord user;
  user.SetInt(user_field::kUserId, 7);
  frame->FillWealthBoard(user);
  CLmCanvas* board = frame->GetPlayerBoard();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(frame->GetBoardUserId(), 7);
  // The main game spans 4 to 504 and 25 to 596, and the board's centre lies 150 and 160 from its
  // edges. Row one: 100 + 150 = 250, and 596 - 10 - 160 = 426. Row two: 450 - 150 = 300, and 100 +
  // 160 = 260. Row three: 160 and 190 would cross the 10-pixel margin, so 4 + 10 + 150 = 164 and
  // 25 + 10 + 160 = 195.
  struct Case {
    int x, y;
    double cx, cy;
  } cases[] = {
      {100, 590, 250, 426},  // left half, near the bottom: pushed up to 10 px above it
      {450, 100, 300, 260},  // right half, top: to the left of and below the point
      {10, 30, 164, 195},    // top-left corner: kept inside by the margin
  };
  for (const Case& c : cases) {
    frame->ShowPlayerBoard(7, c.x, c.y);
    EXPECT_DOUBLE_EQ(board->GetX(), c.cx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(board->GetY(), c.cy) << c.x << "," << c.y;
    EXPECT_TRUE(board->IsShown());
  }
}

TEST_F(GameFrameTest, BoardOpenedFromTheUserListStaysClearOfTheAdvertPage) {
  // The restored 1050 x 600 window, the advert bar at the top of the side panel.
  host.window = {100, 100, 1150, 700};
  // Painter and registry each hold the view size, and the centre is half of it. All three have to
  // agree before Make lays the frame out.
  f.painter->viewWidth = 1050;
  f.registry->SetViewSize(1050, 600);
  f.registry->SetViewCentre(525, 300);
  Make();
  const LmRect side = sub->GetRect();
  ASSERT_EQ(side.left, 1050 - frame->GetSideWidth() - 4);
  auto* advert = new CAdvertBar(&app);
  f.owner->RegisterObject(advert);
  advert->SetSize(side.right - side.left, 200);
  // MoveTo takes the centre, so a bar 200 high placed at top + 100 starts exactly at the top of
  // the side panel.
  advert->MoveTo((side.left + side.right) / 2.0, side.top + 100);
  advert->Show();
  advert->ArrangeChildren();
  // Without a page window of some width the overlap check below would pass without proving
  // anything.
  ASSERT_TRUE(advert->HasPageWindow());
  const LmRect page = advert->GetPageRect();
  ASSERT_GT(page.right - page.left, 100);

  UserRecord user;
  user.SetInt(user_field::kUserId, 7);
  frame->FillWealthBoard(user);
  CLmCanvas* board = frame->GetPlayerBoard();
  ASSERT_NE(board, nullptr);
  // Pointer on rows of the list just under the bar, and one far down the list.
  for (int y : {side.top + 220, side.top + 300, side.bottom - 20}) {
    frame->ShowPlayerBoard(7, side.left + 60, y);
    const LmRect b{static_cast<int>(board->GetLeft()), static_cast<int>(board->GetTop()), static_cast<int>(board->GetRight()),
                   static_cast<int>(board->GetBottom())};
    // Two rectangles are apart when one ends before the other begins in at least one direction, so
    // one true part is enough.
    EXPECT_TRUE(b.right <= page.left || b.left >= page.right || b.bottom <= page.top || b.top >= page.bottom)
        << y << ": board " << b.left << "," << b.top << "-" << b.right << "," << b.bottom;
    EXPECT_GE(b.left, 0) << y;
    EXPECT_LE(b.bottom, 600) << y;
  }
  // Where the page is not in the way, the board keeps its place to the left of the pointer.
  frame->ShowPlayerBoard(7, 450, 500);
  // 450 lies in the right half of the main game, so the board goes to the left of it: 450 - 150 =
  // 300.
  EXPECT_DOUBLE_EQ(board->GetX(), 300);
  // The advert was registered on the fixture's owner and not through the frame, so the test
  // removes it itself.
  f.registry->DeleteObject(advert->GetId());
}

TEST_F(GameFrameTest, UnpinnedBoardFadesWhenThePointerLeavesTheSeat) {
  Make();
  UserRecord user;
  user.SetInt(user_field::kUserId, 7);
  frame->FillWealthBoard(user);
  frame->ShowPlayerBoard(7, 100, 100);
  CLmCanvas* board = frame->GetPlayerBoard();

  // Pointer now on the board: it stays.
  f.host.state.hovered = static_cast<std::int32_t>(board->GetId());
  Send(code::kSeatLeft, 7, 0);
  // Gives a fade the time to show. If one had been started by mistake, the alpha would be below 1
  // by now.
  f.RunFor(300);
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 1.0);

  // Another seat's leave does nothing; this seat's leave without an input state fades it out.
  f.host.state.hovered = 0;
  Send(code::kSeatLeft, 8, 0);
  f.RunFor(300);
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 1.0);
  Send(code::kSeatLeft, 7, 0);
  f.RunFor(600);
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 0.0);
}

// 帮助, 商城 and the board's 购买 with nothing to open: the box says so and shows the sorry face,
// drawn over the box.
TEST_F(GameFrameTest, EveryBoxSayingThereIsNoPageDrawsItsFace) {
  OwnedImage box, face;
  OwnedImage::Make32(box, 9, 9, 1, [](int, int, int) { return 0xFF406080u; });
  OwnedImage::Make32(face, 32, 32, 4, [](int, int, int) { return 0xFF00FF00u; });
  f.painter->images["系统信息框模板"] = &box.desc;
  for (const char* name : {"系统信息框_确定", "系统信息框_关闭"}) f.painter->images[name] = &f.button.desc;
  f.painter->images["kdf抱歉"] = &face.desc;
  Make();
  main->SetRect({4, 25, 504, 596});
  // Both shop addresses are emptied, because the shop button and the board's buy button take
  // theirs from different host calls.
  host.shopHost.clear();
  host.clothesShop.clear();
  std::uint8_t record[160] = {};
  PutInt(record + 0, 7);
  PutInt(record + 16, 3);  // a clothes id, so that 购买 has something to buy
  std::memcpy(record + 20, "老王", 4);
  frame->OnUserInfoReply(record, sizeof record);
  ASSERT_EQ(frame->GetBoardClothesId(), 3);

  const struct {
    const char* press;
    int code;
    const char* told;
  } cases[] = {{"帮助", code::kHelp, "没有可以打开的帮助网页。"},
               {"商城", code::kShop, "没有可以打开的商城网页。"},
               {"购买", code::kClothesShop, "没有可以打开的商城网页。"}};
  for (const auto& c : cases) {
    const std::size_t before = frame->boxes.size();
    Send(c.code);
    ASSERT_EQ(frame->boxes.size(), before + 1) << c.press;
    EXPECT_EQ(frame->boxes.back().text, c.told) << c.press;
    CSystemMessageBox* top = nullptr;
    int at = -1;
    // Finds the box on top by the paint index of its body. Starting from -1 leaves out boxes
    // without a body and those that are not painted.
    f.registry->ForEachObject([&](CLmObject* o) {
      auto* b = dynamic_cast<CSystemMessageBox*>(o);
      const int index = b && b->GetBody() ? f.registry->PaintIndex(b->GetBody()->GetId()) : -1;
      if (index > at) top = b, at = index;
    });
    ASSERT_NE(top, nullptr) << c.press;
    CLmPicture* picture = top->GetFacePicture();
    ASSERT_NE(picture, nullptr) << c.press;
    ImageRef shown{};
    picture->GetImageRef(&shown);
    // Compares the address of the image, so another picture of the same size would not pass.
    EXPECT_EQ(shown.image, &face.desc) << c.press << ": the sorry face";
    EXPECT_TRUE(picture->IsShown()) << c.press;
    EXPECT_GT(f.registry->PaintIndex(picture->GetId()), at) << c.press << ": the face lies over the box";
    // Closes this box before the next round opens its own.
    top->OnOK();
  }
}

TEST_F(GameFrameTest, ServerAnswerPinsTheBoardBesideTheListUntilClosed) {
  Make();
  main->SetRect({4, 25, 504, 596});
  std::uint8_t record[160] = {};
  PutInt(record + 0, 7);
  PutInt(record + 16, 3);
  std::memcpy(record + 20, "老王<c=255>", 12);
  PutInt(record + 80, 3);
  PutInt(record + 84, 1);
  frame->OnUserInfoReply(record, sizeof record);
  CLmCanvas* board = frame->GetPlayerBoard();
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(frame->IsBoardPinned());
  EXPECT_EQ(frame->GetBoardClothesId(), 3);
  // The board's right edge lies on the right edge of the main game, 504, and half its width is
  // 150, so the centre is at 354.
  EXPECT_DOUBLE_EQ(board->GetX(), 504 - 150);
  // One third of the way down the main game: its height is 596 - 25 = 571, which puts the centre
  // at about 215.33. The fraction is why the check allows a small difference.
  EXPECT_NEAR(board->GetY(), 25 + 571 / 3.0, 1e-6);

  f.event = LmWidgetInput{};
  f.event.x = 0;
  f.event.y = 0;
  // The pointer leaves the board for 0,0. Unlike the board in the fading test above, this one is
  // pinned and has to stay fully visible after the same 600 ms.
  Send(code::kBoardLeft, 0, reinterpret_cast<LmParam>(&f.event));
  f.RunFor(600);
  EXPECT_TRUE(board->IsShown());
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 1.0);

  Send(code::kClothesShop);
  ASSERT_EQ(host.hallTexts.size(), 1u);
  // The clothes id of the record is added to the shop address as a query; the "|1" at the end
  // comes from the fake host.
  EXPECT_EQ(host.hallTexts[0], "http://shop.test/clothes.htm?clothesid=3|1");

  Send(code::kBoardClose);
  EXPECT_FALSE(board->IsShown());
  EXPECT_FALSE(frame->IsBoardPinned());

  // A record too short for its fields is dropped.
  frame->OnUserInfoReply(record, 100);
  EXPECT_FALSE(board->IsShown());
}

TEST_F(GameFrameTest, SeatedPlayerInAKindBit3RoomMayOnlyLookAtHimself) {
  // Kind 8 is bit 3 alone. With it a seated player is refused for user 7 but not for himself, 500.
  // A watcher is not bound by it, and without the bit any of the two may be looked at.
  struct Case {
    int watch, kind, clicked;
    bool shown;
  } cases[] = {{0, 8, 7, false}, {0, 8, 500, true}, {1, 8, 7, true}, {0, 0, 7, true}};
  for (const Case& c : cases) {
    app.Start(c.watch, c.kind, 0);
    host.shownByHall.clear();
    Make();
    frame->OnPlayerClicked(c.clicked, 10, 10);
    EXPECT_EQ(host.shownByHall.size(), c.shown ? 1u : 0u) << c.watch << " " << c.kind << " " << c.clicked;
    Drop();
  }
}

TEST_F(GameFrameTest, MatchClientClickFillsTheRankBoardFromTheTablePlayer) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gameframe-match-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // app below reads it.
  std::ofstream(dir / "zelk.ini") << "[Test]\nIsMatch=1\n";
  CGameApp matchApp("zelk", 21297, dir.string());
  ASSERT_TRUE(matchApp.IsMatchMode());
  // Room for the header and one player record, zeroed, so the fields not written below are 0.
  std::vector<std::uint8_t> list(TableListHeader::kSize + TablePlayerRecord::kSize);
  PutInt(list.data() + tl_field::kCount, 1);
  std::uint8_t* tp = list.data() + TableListHeader::kSize;
  PutInt(tp + tp_field::kUserId, 41);
  PutInt(tp + tp_field::kPortrait, 6);
  std::memcpy(tp + tp_field::kName, "棋手", 5);
  PutInt(tp + tp_field::kRankTier, 2);
  PutInt(tp + tp_field::kWon, 3);
  PutInt(tp + tp_field::kLost, 1);
  ASSERT_TRUE(matchApp.ApplyTableList(list.data(), list.size()));
  FakeHost matchHost(&matchApp, &connection, &data);
  // A plain frame without children, outside the fixture's frame pointer. Drop does not know it, so
  // the test deletes it at the end.
  auto* matchFrame = new CGameFrame(&matchHost);
  f.registry->AddObject(matchFrame, nullptr);
  EXPECT_NE(matchFrame->GetResultSequencer(), nullptr);

  matchFrame->OnPlayerClicked(41, 10, 10);
  EXPECT_EQ(matchFrame->GetBoardUserId(), 41);
  // For a table player the portrait number, 6, takes the place of the clothes id.
  EXPECT_EQ(matchFrame->GetBoardClothesId(), 6);
  ASSERT_NE(matchFrame->GetPlayerBoard(), nullptr);
  EXPECT_TRUE(matchHost.shownByHall.empty());  // a match client shows the board itself
  EXPECT_TRUE(matchFrame->GetPlayerBoard()->IsShown());
  EXPECT_GE(f.registry->PaintIndex(matchFrame->GetPlayerBoard()->GetId()), 0);

  // User 42 is not in the list, so the board is emptied and hidden instead of going on showing
  // user 41.
  matchFrame->OnPlayerClicked(42, 10, 10);  // no match record
  EXPECT_EQ(matchFrame->GetBoardUserId(), -1);
  EXPECT_EQ(matchFrame->GetBoardClothesId(), -1);
  EXPECT_FALSE(matchFrame->GetPlayerBoard()->IsShown());
  // Has to come before the end of the test: the frame uses matchHost and matchApp, which are
  // locals and go away there.
  f.registry->DeleteObject(matchFrame->GetId());
  std::filesystem::remove_all(dir);
}

TEST_F(GameFrameTest, PortraitFallsBackToTheHallFileThenToCharacterZero) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("gameframe-portraits-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Share/Image/Character/5");
  // One byte is enough, so the lookup is satisfied by the file being there and does not need a
  // readable picture.
  std::ofstream(root / "Share/Image/Character/5/48x48.png") << "x";
  app.SetHallRootPath(root.string());
  Make();
  EXPECT_EQ(frame->GetPortraitImage(17, 2), "");  // nothing for 17 nor for 0
  f.painter->images["Character0Type2"] = &portrait.desc;
  EXPECT_EQ(frame->GetPortraitImage(17, 2), "Character0Type2");
  // The painter has no image for 5, but the hall's file exists, so the name for 5 is kept and
  // character 0 is not used.
  EXPECT_EQ(frame->GetPortraitImage(5, 2), "Character5Type2");  // the hall's file
  f.painter->images["Character17Type1"] = &portrait.desc;
  // The character's own image comes first. It holds for type 1 alone: the type 2 request below
  // still ends at character 0.
  EXPECT_EQ(frame->GetPortraitImage(17, 1), "Character17Type1");
  std::string viaFree;
  GetPortraitImage(viaFree, 17, 2);
  EXPECT_EQ(viaFree, "Character0Type2");
  std::filesystem::remove_all(root);
}

}  // namespace
