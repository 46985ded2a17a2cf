// The GameFrame's match screens on a headless engine: the countdown texts and the give-up cut-off,
// the 5 s lock of the sign-up button, which status boards close the client, the tables-in-play
// texts, and the result dialog (its lines, one dialog at a time, the award links, hiding).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/LmSequencer.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/app/RequestRecords.h"
#include "frame/ui/GameFrame.h"
#include "frame/app/tests/NullGameData.h"

namespace {

namespace code = gameframe_code;

// Stores v as four little-endian bytes from offset at, so -5 becomes FB FF FF FF. The cast to
// unsigned gives the shifts the plain two's-complement bits. There is no bounds check: at + 3 must
// lie inside r.
void PutInt(std::vector<std::uint8_t>& r, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// A program folder whose game INI makes the client a match client.
struct MatchFolder {
  MatchFolder() {
    char pattern[] = "/tmp/zelk-match-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
    // The temporary stream closes at the end of this statement, so the INI is complete on disk
    // before a MatchApp is constructed on the folder.
    std::ofstream(dir + "/zelk.ini") << "[Test]\nIsMatch=1\n";
  }
  ~MatchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

// Keeps the chat lines in memory, in order of arrival, so a test can compare the exact text that
// would have reached the player.
class MatchApp : public CGameApp {
 public:
  explicit MatchApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  std::vector<std::string> chat;
};

// Answers in place of the server and counts the requests. The overrides with a counter return the
// new count, so the caller gets 1 on the first request and never 0.
class MatchConnection : public CGameConnection {
 public:
  explicit MatchConnection(CGameApp* app) : CGameConnection(app) {}
  int SignUpMatch() override { return ++signUps; }
  int GiveUpMatch() override { return ++giveUps; }
  int Send201221() override { return ++sent201221; }
  int Send201161(std::string&) override { return ++sent201161; }
  int RequestUserInfo(int) override { return 1; }
  // The leave succeeds when refusal is empty: result 0 and empty text. Otherwise it returns 1 and
  // hands the refusal back through text, which is how a test plays a server that will not let the
  // player go.
  int LeaveTable(std::string& text, int, int) override {
    ++leaves;
    text = refusal;
    return refusal.empty() ? 0 : 1;
  }
  std::string refusal;
  int leaves = 0;
  int signUps = 0, giveUps = 0, sent201221 = 0, sent201161 = 0;
};

using NoData = NullGameData;

// Stands in for the window and the hall. It counts or stores the calls the tests check and ignores
// the rest; the app, connection and data are borrowed pointers that must outlive it.
class MatchHost : public CGameFrameHost {
 public:
  MatchHost(CGameApp* app, CGameConnection* link, CGameData* data) : app_(app), link_(link), data_(data) {}
  CGameApp* GetApp() override { return app_; }
  CGameConnection* GetConnection() override { return link_; }
  CGameData* GetGameData() override { return data_; }
  LmRect GetWorkArea() override { return {0, 0, 1280, 1000}; }
  LmRect GetWindowRect() override { return {0, 0, 1280, 1000}; }
  void SetWindowPos(int, int, int, int) override {}
  void MoveWindow(int, int, int, int) override {}
  void MinimizeWindow() override {}
  void GetCursorPos(int& x, int& y) override { x = y = 0; }
  void PostCloseWindow() override { ++closes; }
  // Counted apart from closes, because a test has to tell a plain close request from one that
  // follows a successful leave.
  void PostCloseAfterLeave() override { ++closesAfterLeave; }
  int closesAfterLeave = 0;
  void FlashMainWindow() override {}
  void BringToForeground() override { ++raised; }
  int raised = 0;
  void EnterGame() override { ++entered; }
  void NotifyHall() override {}
  void EndCommThread() override {}
  // Joins text and value with a bar, so one string comparison covers both arguments: a link ending
  // in awardid=7 sent with value 1 is stored as "...awardid=7|1".
  void SendTextToHall(const std::string& text, int value) override {
    hallTexts.push_back(text + "|" + std::to_string(value));
  }
  void PostHallShowUser(int) override {}
  void OpenUrl(const std::string&) override {}
  // Returns the address unchanged, so the tests can search the link for its plain query text, such
  // as "&act=dj".
  std::string AppendSignToUrl(const std::string& url, int) override { return url; }
  bool LaunchBrowser(const std::string&) override { return true; }
  void OpenWithDefault(const std::string&) override {}
  // Stays at zero; the waits in these tests pass through the fixture's RunFor, not through this
  // tick count.
  std::uint32_t GetTickCount() override { return 0; }
  std::string GetShopHost() override { return "shop.test"; }
  std::string GetClothesShopUrl() override { return "http://shop.test/clothes.htm"; }

  int closes = 0, entered = 0;
  std::vector<std::string> hallTexts;

 private:
  CGameApp* app_;
  CGameConnection* link_;
  CGameData* data_;
};

// A child window that records what the frame tells it. codes and params grow together, so the same
// index in both belongs to one message. A pointer passed as param1 is kept as a bare number and is
// not followed.
class LoggingChild : public CLmRectObject {
 public:
  int OnMessage(EngineMessage* message) override {
    codes.push_back(message->code);
    params.push_back(message->param1);
    return 1;
  }
  std::vector<int> codes;
  std::vector<LmParam> params;
};

// Builds a 224-byte result record with its numbers at offsets 20 to 36 and the award text from 44.
// The text is copied without its terminator; the zero fill ends it, so it may take at most 179
// bytes.
std::vector<std::uint8_t> Result(int rank, int silver, int tickets, int awardId, const char* awardText, int points) {
  std::vector<std::uint8_t> r(224, 0);
  PutInt(r, 20, rank);
  PutInt(r, 24, points);
  PutInt(r, 28, tickets);
  PutInt(r, 32, silver);
  PutInt(r, 36, awardId);
  std::memcpy(r.data() + 44, awardText, std::strlen(awardText));
  return r;
}

// Builds a frame with its match objects on a headless engine for each test. The images are
// registered before the frame is created and laid out, and the frame goes before the app,
// connection and host it works with.
class GameFrameMatchTest : public ::testing::Test {
 protected:
  GameFrameMatchTest() {
    OwnedImage::Make32(board, 300, 200, 1, [](int, int, int) { return 0xFF202020u; });
    OwnedImage::Make32(wait, 120, 80, 2, [](int, int, int) { return 0xFF303030u; });
    // Two frames of 100 ms make one pass last 200 ms; the test that stops the begin animation
    // during its fade relies on that length.
    wait.SetDurations({100, 100});
    for (const char* name : {"btn_signup", "btn_giveup", "btn_gameset_ok", "btn_gameset_cancel", "btn_redcrossEx",
                             "btn_Award", "btn_ExChange", "btnFrameClose", "btnFrameFit", "btnFrameMax",
                             "btnFrameMin", "btnSet2", "btnHelp2", "btnShop2"})
      f.painter->images[name] = &f.button.desc;
    // These names must resolve to a picture: without "bit_systemboard", for one, the match board
    // is not shown at all.
    for (const char* name : {"bit_systemboard", "MatchResultDlg", "bit_SureQuit"}) f.painter->images[name] = &board.desc;
    for (const char* name : {"animation_WaitArrangeTable", "animation_NoSignUp", "bit_SelfCancel", "bit_Washout",
                             "bit_MatchEnd", "bit_MatchLate", "bit_SystemCancel", "bit_WaitSignUpCheck",
                             "bit_SystemRejected", "bit_MatchStarted", "animation_MatchBegin", "animation_MatchEnd"})
      f.painter->images[name] = &wait.desc;
    // One glyph a frame for the bitmap-font texts.
    OwnedImage::Make32(strip, 40, 42, 20, [](int, int, int) { return 0xFFE0C060u; });
    for (const char* name : {"word_waitmatchstart", "digit_waitmatchstart", "word_washturn", "word_resttable"})
      f.painter->images[name] = &strip.desc;
    f.owner->SetIntProperty(5, 12);
    // Registered in the next line and removed through the registry in the destructor, so it is
    // never deleted directly.
    frame = new CGameFrame(&host);
    f.registry->AddObject(frame, nullptr);
    // main is a borrowed pointer for reading the log. It is set before Layout, so it also hears
    // anything sent while the frame is being set up.
    frame->SetMainGame(main = new LoggingChild);
    frame->Layout();
    frame->CreateMatchObjects();
  }
  // The body of a destructor runs before the members are destroyed, so host, link, app and the
  // images still exist while the frame is torn down.
  ~GameFrameMatchTest() override { f.registry->DeleteObject(frame->GetId()); }

  // Calls the frame's handler directly, so its immediate effects can be checked without an engine
  // run. Anything timed still needs RunFor.
  int Send(int messageCode) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(frame->GetId()), messageCode, 0, 0);
    return frame->OnMessage(&m);
  }
  // A null object counts as not shown, so a board that was never created passes the same check as
  // a hidden one.
  bool Shown(CLmObject* o) { return o && o->IsShown(); }

  // Members are constructed in this order and the order matters: app takes folder.dir, link takes
  // app, and host takes all three. Destruction runs the other way round.
  WidgetFixture f;
  MatchFolder folder;
  MatchApp app{folder.dir};
  MatchConnection link{&app};
  NoData data;
  MatchHost host{&app, &link, &data};
  CGameFrame* frame = nullptr;
  LoggingChild* main = nullptr;
  OwnedImage board, wait, strip;
};

// Leading zero units are dropped, but once a unit has appeared the smaller ones follow even at
// zero. 90061 s is 1 day, 1 hour, 1 minute and 1 second; 86400 s still prints 0 hours, 0 minutes
// and 0 seconds.
TEST(MatchTexts, CountdownShowsUnitsFromTheFirstThatIsNotZero) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{86400 + 3600 + 60 + 1, "比赛倒计时:1天1小时1分1秒"},
               {3599, "比赛倒计时:59分59秒"},
               {60, "比赛倒计时:1分0秒"},
               {86400, "比赛倒计时:1天0小时0分0秒"},
               {7, "比赛倒计时:7秒"}};
  for (const Case& c : cases) EXPECT_EQ(FormatMatchCountdown(c.seconds), c.text) << c.seconds;
}

TEST(MatchTexts, TablesInPlayNameTheAdvancingPlayersOnlyWhenThereAreAny) {
  EXPECT_EQ(FormatTablesInPlay(3, 0), "还有3桌游戏中");
  // The leading space belongs to the expected text; the form without advancing players has none.
  EXPECT_EQ(FormatTablesInPlay(3, 2), " 还有3桌游戏中，前2名晋级");
}

// Zero amounts and an empty award get no line, and the rank is not printed. The award name comes
// before the amounts, and the points line, when there is one, comes last in its own colour.
TEST(MatchTexts, ResultLinesListOnlyWhatWasWon) {
  const auto plain = Result(3, 500, 0, 0, "", 20);
  EXPECT_EQ(FormatMatchResultText(plain.data(), plain.size()),
            "\r\n  银两   +500\r\n\r\n  <c=16776960>段位分   +20");
  const auto award = Result(1, 0, 2, 7, "冠军奖杯", 0);
  EXPECT_EQ(FormatMatchResultText(award.data(), award.size()), "\r\n  <c=65535>冠军奖杯\r\n  奖券   +2\r\n\r\n");
  // A loss carries its own sign, printed once.
  const auto lost = Result(4, -5, 0, 0, "", 0);
  EXPECT_EQ(FormatMatchResultText(lost.data(), lost.size()), "\r\n  银两   -5\r\n\r\n");
}

TEST_F(GameFrameMatchTest, EachCountdownStepCountsDownAndTheGiveUpButtonGoesInTheLastMinute) {
  frame->GetGiveUpButton()->Show();
  // Two steps above the limit: the first step leaves 61 and keeps the button, the second reaches
  // 60 and removes it. The last minute therefore includes 60 itself.
  frame->GetMatchInfo().secondsToStart = 62;
  Send(code::kCountdownSecond);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 61);
  EXPECT_TRUE(Shown(frame->GetCountdownText()));
  EXPECT_TRUE(Shown(frame->GetGiveUpButton()));
  Send(code::kCountdownSecond);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 60);
  EXPECT_FALSE(Shown(frame->GetGiveUpButton()));

  // Once the match runs, a step only stops the countdown.
  app.SetMatchStage(500);
  Send(code::kCountdownSecond);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 60);
  EXPECT_FALSE(Shown(frame->GetCountdownText()));
}

TEST_F(GameFrameMatchTest, TheCountdownRunsOnTheEngineClockUntilTheStart) {
  frame->GetMatchInfo().secondsToStart = 70;
  // A null reply carries no countdown word, so the 70 set above stays and is what the countdown
  // starts from.
  frame->OnMatchInfo(nullptr, 0);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 69);  // the first step at once
  EXPECT_TRUE(Shown(frame->GetGiveUpButton()));
  // Steps fall due at 1000 and 2000 ms, taking 69 to 67. The extra 100 ms keeps the check clear of
  // the exact moment of a step.
  f.RunFor(2100);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 67);
  // 70 s is longer than the 67 s left, so this also proves that the count stops at 0 and does not
  // run on below it.
  f.RunFor(70000);
  EXPECT_EQ(frame->GetMatchInfo().secondsToStart, 0);
  EXPECT_FALSE(Shown(frame->GetGiveUpButton()));
}

TEST_F(GameFrameMatchTest, MatchInformationGivesThePanelTheSignUpCountAndTheViewTheMatchData) {
  auto* panel = new LoggingChild;
  frame->SetSubSystem(panel);  // registered: the registry owns it
  // Picks the param1 values of the 80000028 messages alone, so other messages to the same child do
  // not disturb the comparison.
  const auto dataSent = [](const LoggingChild& child) {
    std::vector<LmParam> sent;
    for (std::size_t i = 0; i < child.codes.size(); ++i)
      if (child.codes[i] == 80000028) sent.push_back(child.params[i]);
    return sent;
  };
  // No count heard yet: the panel gets none, rather than a pointer read as a number.
  frame->OnMatchInfo(nullptr, 0);
  EXPECT_TRUE(dataSent(*panel).empty());
  // The main view gets the address of the app's own match block, while the panel gets a plain
  // number under the same code. Mixing up the two receivers would make one read a pointer as a
  // count.
  EXPECT_EQ(dataSent(*main), std::vector<LmParam>{reinterpret_cast<LmParam>(app.GetMatchBlock().bytes.data())});
  app.SetSignUpCount(37);
  frame->OnMatchInfo(nullptr, 0);
  EXPECT_EQ(dataSent(*panel), std::vector<LmParam>{37});
}

// Once the match runs the countdown word tells how long ago it started (negative): it is kept for
// the side panel's match clock, within a month either way.
TEST_F(GameFrameMatchTest, ARunningMatchKeepsTheTimeSinceItsStart) {
  app.SetMatchStage(500);
  // The middle case is one day beyond the limit: -31 days is kept as -30 days, or -2592000 s. -42
  // lies inside the range and passes unchanged, as does 0.
  const struct {
    std::int32_t word;
    int kept;
  } cases[] = {{-42, -42}, {-31 * 86400, -30 * 86400}, {0, 0}};
  for (const auto& c : cases) {
    // The reply has the smallest length named for it, all zero but for the countdown word written
    // below.
    std::vector<std::uint8_t> reply(req::match::kReplyMin, 0);
    const auto v = static_cast<std::uint32_t>(c.word);
    // The word goes out low byte first, from its unsigned form, so -42 is sent as D6 FF FF FF.
    for (int i = 0; i < 4; ++i) reply[req::match::kCountdownWord + i] = static_cast<std::uint8_t>(v >> (8 * i));
    frame->OnMatchInfo(reply.data(), reply.size());
    EXPECT_EQ(frame->GetMatchInfo().secondsToStart, c.kept) << c.word;
  }
}

// The close board and the match board stand over the table's system-layer objects (the table's
// points at z 1000) and the match texts (the sign-up countdown), their buttons over the board.
TEST_F(GameFrameMatchTest, TheCloseBoardAndTheMatchBoardAreDrawnOverTheTable) {
  const LmRect view = f.registry->GetViewRect();
  const double cx = (view.left + view.right) / 2.0, cy = (view.top + view.bottom) / 2.0;
  TestObject* points = f.Add(cx, cy, 60, 30);
  TestObject* countdown = f.Add(cx, cy, 300, 60);
  for (auto [o, z] : {std::pair{points, 1000.0}, std::pair{countdown, kZAnimation}}) {
    o->MakeSystemLayer();
    o->SetZ(z);
    o->Invalidate();
    // An object that is not drawn has paint index -1, and every drawn board would beat that.
    // Without this check the order comparisons below could pass while proving nothing.
    ASSERT_GE(f.registry->PaintIndex(o->GetId()), 0);
  }
  // Captureless lambdas convert to plain function pointers, so both boards go through the same
  // checks, each with its own way to show it, fetch it and count its buttons.
  struct Case {
    const char* name;
    void (*show)(CGameFrame&);
    CLmObject* (*board)(const CGameFrame&);
    int buttons;
  } cases[] = {{"close board", [](CGameFrame& g) { g.ShowMatchCloseBoard(); },
                [](const CGameFrame& g) { return g.GetCloseBoard(); }, 2},
               {"match board", [](CGameFrame& g) { g.ShowMatchBoard("恭喜您，报名成功！", 0xFFFFFF, 16); },
                [](const CGameFrame& g) { return g.GetMatchBoard(); }, 1}};
  for (const Case& c : cases) {
    c.show(*frame);
    CLmObject* board = c.board(*frame);
    ASSERT_NE(board, nullptr) << c.name;
    const int at = f.registry->PaintIndex(board->GetId());
    EXPECT_GT(at, f.registry->PaintIndex(points->GetId())) << c.name;
    EXPECT_GT(at, f.registry->PaintIndex(countdown->GetId())) << c.name;
    int buttons = 0;
    // The cap of 4 ends the walk on an overlong child list; the count then still differs from the
    // expected 2 or 1 and the test fails.
    for (const ChildLink* l = board->FirstChildLink(); l && buttons < 4; l = l->next, ++buttons) {
      auto* button = dynamic_cast<CLmControl*>(l->child);
      ASSERT_NE(button, nullptr) << c.name;
      // What is painted is the control's body, so the body's place in the paint order is compared,
      // not that of the control.
      EXPECT_GT(f.registry->PaintIndex(button->GetBody()->GetId()), at) << c.name;
    }
    EXPECT_EQ(buttons, c.buttons) << c.name;
    // Takes this board away before the next case, so each board is checked without the other on
    // screen.
    board->Hide();
  }
}

TEST_F(GameFrameMatchTest, TheSignUpButtonIsLockedForFiveSecondsAfterUse) {
  CLmButton* button = frame->GetSignUpButton();
  ASSERT_NE(button, nullptr);
  Send(code::kSignUp);
  // The request goes out at once; the lock concerns further clicks only.
  EXPECT_EQ(link.signUps, 1);
  EXPECT_FALSE(button->GetBody()->IsInputActive());
  // 4900 ms is just short of the 5 s lock, and the next 200 ms bring the total to 5100 ms, just
  // past it.
  f.RunFor(4900);
  EXPECT_FALSE(button->GetBody()->IsInputActive());
  f.RunFor(200);
  EXPECT_TRUE(button->GetBody()->IsInputActive());
}

// Each status handler must show its picture without any reply data. Those that leave the player
// free to sign up show the button and never close; the others hide the button and ask for one
// close.
TEST_F(GameFrameMatchTest, StatusBoardsEitherOfferSignUpOrCloseTheClientAfterFifteenSeconds) {
  using Op = void (CGameFrame::*)(const std::uint8_t*, std::size_t);
  struct Case {
    Op op;
    bool closes;
  } cases[] = {{&CGameFrame::OnMatchNoSignUp, false},      {&CGameFrame::OnMatchSelfCancel, false},
               {&CGameFrame::OnMatchWashout, true},        {&CGameFrame::OnMatchEnd, true},
               {&CGameFrame::OnMatchLate, true},           {&CGameFrame::OnMatchSystemCancel, true},
               {&CGameFrame::OnMatchWaitSignUpCheck, true}, {&CGameFrame::OnMatchSystemRejected, true},
               {&CGameFrame::OnMatchStarted, true}};
  for (const Case& c : cases) {
    host.closes = 0;
    // Hidden before every case, so a button found shown afterwards was put there by this handler
    // and not left over from the previous one.
    frame->GetSignUpButton()->Hide();
    (frame->*c.op)(nullptr, 0);
    EXPECT_TRUE(Shown(frame->GetWaitPicture()));
    EXPECT_EQ(Shown(frame->GetSignUpButton()), !c.closes);
    // 14900 ms must not close yet, and 15100 ms in all must. Running past the limit also uses up
    // this case's close, so it cannot be counted in the next case.
    f.RunFor(14900);
    EXPECT_EQ(host.closes, 0);
    f.RunFor(200);
    EXPECT_EQ(host.closes, c.closes ? 1 : 0);
  }
}

TEST_F(GameFrameMatchTest, TheMatchBoardWaitsForItsImageAndTheSignUpLeadsBackIntoTheMatch) {
  frame->OnSignUpOk(nullptr, 0);
  ASSERT_TRUE(Shown(frame->GetMatchBoard()));
  EXPECT_EQ(host.entered, 1);
  f.painter->images.erase("bit_systemboard");
  // The board is still up from the successful sign-up. It has to go first, or the last check would
  // see the old board instead of the refusal to show one without its image.
  frame->GetMatchBoard()->Hide();
  frame->ShowMatchBoard("报名失败,请重试!", 0xFFFFFF, 14);
  EXPECT_FALSE(Shown(frame->GetMatchBoard()));
}

TEST_F(GameFrameMatchTest, TablesInPlayAnimateTheWaitPictureOrTellTheChat) {
  std::vector<std::uint8_t> r(64, 0);
  // The number of tables sits at offset 20, which is why the 20-byte reply further down, ending at
  // offset 19, has no count to show.
  PutInt(r, 20, 3);
  std::memcpy(r.data() + 28, "请稍候", 6);
  frame->ShowTablesInPlay(r.data(), r.size());
  ASSERT_EQ(app.chat.size(), 1u);
  EXPECT_EQ(app.chat[0], " <z=ov系统通知><c=255> 请稍候");
  EXPECT_TRUE(Shown(frame->GetTablesText()));
  frame->ShowTablesInPlay(r.data(), 20);  // cut short: nothing
  EXPECT_EQ(app.chat.size(), 1u);
}

TEST_F(GameFrameMatchTest, ASecondResultWhileTheFirstIsShownOnlyReplacesTheKeptResult) {
  const auto first = Result(3, 500, 0, 0, "", 20);
  frame->ShowMatchResult(first.data(), first.size());
  ASSERT_TRUE(Shown(frame->GetResultBoard()));
  EXPECT_TRUE(Shown(frame->GetResultMask()));
  // A result that opens the dialog sends the main view two messages, 80000053 and then 80000052.
  // The second result, arriving while the dialog is open, adds just one, hence 3 below.
  ASSERT_EQ(main->codes.size(), 2u);
  EXPECT_EQ(main->codes[0], 80000053);
  EXPECT_EQ(main->codes[1], 80000052);

  const auto second = Result(1, 0, 0, 7, "奖杯", 0);
  frame->ShowMatchResult(second.data(), second.size());
  EXPECT_EQ(main->codes.size(), 3u) << "only the arrival is told";
  // Offset 36 holds the award id. The link sent next is built from this kept result, so it names
  // award 7 although the dialog was opened by a result without an award.
  EXPECT_EQ(frame->GetLastMatchResult().Int(36), 7);
  Send(code::kAwardLink1);
  ASSERT_EQ(host.hallTexts.size(), 1u);
  EXPECT_NE(host.hallTexts[0].find("&act=lj&awardid=7|1"), std::string::npos);

  frame->HideMatchResult();
  EXPECT_FALSE(Shown(frame->GetResultBoard()));
  EXPECT_FALSE(Shown(frame->GetResultMask()));
}

TEST_F(GameFrameMatchTest, EachResultReusesTheBoardButtonsAndTheAwardButtonFollowsTheResult) {
  const auto award = Result(1, 0, 0, 7, "奖杯", 0);
  const auto plain = Result(5, 100, 0, 0, "", 0);
  frame->ShowMatchResult(award.data(), award.size());
  // Taken after the first showing, when the board and its buttons exist. Any object created by a
  // later showing would raise the count.
  const int objects = f.registry->GetObjectCount();
  CLmButton* button = frame->GetResultAwardButton();
  ASSERT_NE(button, nullptr);
  // The order covers the change from award to plain and back, and it ends on a plain result so
  // that the button's last meaning can be tested below.
  for (const auto* result : {&plain, &award, &plain}) {
    // Hidden first, because a result that arrives while the dialog is up only replaces the kept
    // one and would not go through the showing code.
    frame->HideMatchResult();
    frame->ShowMatchResult(result->data(), result->size());
    EXPECT_EQ(f.registry->GetObjectCount(), objects) << "no second close or award button";
    EXPECT_EQ(frame->GetResultAwardButton(), button);
  }
  // The last result has no award: its one button exchanges, it does not fetch the earlier award.
  host.hallTexts.clear();
  button->Click();
  f.Run();
  ASSERT_EQ(host.hallTexts.size(), 1u);
  EXPECT_NE(host.hallTexts[0].find("&act=dj"), std::string::npos);
}

TEST_F(GameFrameMatchTest, ResultsGoThroughTheSequencerOnTheNextEngineRuns) {
  ASSERT_TRUE(app.IsMatchMode());
  ASSERT_NE(frame->GetResultSequencer(), nullptr);
  const auto r = Result(2, 0, 0, 0, "", 0);
  // The vector dies at the end of this statement, but the queue is worked off later in RunFor, so
  // a queued step cannot lean on this pointer.
  frame->QueueMatchFinished(std::vector<std::uint8_t>(40, 0).data(), 40);
  frame->QueueMatchResult(r.data(), r.size());
  // 100 bytes is less than the 224-byte record. The empty queue at the end shows that nothing of
  // it stays behind.
  frame->QueueMatchResult(r.data(), 100);  // cut short: dropped
  EXPECT_FALSE(Shown(frame->GetResultBoard()));
  f.RunFor(100);
  EXPECT_TRUE(Shown(frame->GetResultBoard()));
  EXPECT_EQ(frame->GetResultSequencer()->QueuedCount(), 0u);
}

TEST_F(GameFrameMatchTest, AFinishedMatchStopsTheBeginAnimationBeforeItAsksForTheNextStep) {
  frame->OnMatchBegin(nullptr, 0);
  frame->QueueMatchFinished(std::vector<std::uint8_t>(40, 0).data(), 40);
  // 3000 ms is enough for an undisturbed begin animation to send its request, as another test
  // shows, so a count of 0 means the animation was really stopped.
  f.RunFor(3000);
  EXPECT_EQ(link.sent201221, 0);
}

TEST_F(GameFrameMatchTest, TheEndOfTheGameLeavesTheAnimationsThatFollowedTheBeginAnimationAlone) {
  frame->OnMatchBegin(nullptr, 0);
  f.RunFor(3000);
  ASSERT_EQ(link.sent201221, 1);
  // Card moves, bubbles and tips run in two-stage groups that take the begin group's records.
  EngineMessage done;
  // Addressed to the main view, whose log then shows how many of the delayed messages arrived.
  MakeEngineMessage(done, static_cast<int>(main->GetId()), 80000199, 0, 0);
  for (int i = 0; i < 6; ++i) {
    frame->BeginGroup();
    // Each stage waits 60 ms and then sends the message, so one group delivers two, and six groups
    // deliver twelve.
    frame->ActDelay(60, &done);
    frame->NextGroup();
    frame->ActDelay(60, &done);
    frame->EndGroup();
  }
  frame->QueueMatchFinished(std::vector<std::uint8_t>(40, 0).data(), 40);
  // Even if the six groups ran one after another they would need 6 x 120 = 720 ms, so 1000 ms lets
  // them all finish.
  f.RunFor(1000);
  // One request from the begin animation plus twelve stage messages make 13. A delay cancelled by
  // the end of the game would lower the sum; a repeated request would raise it.
  EXPECT_EQ(link.sent201221 + std::count(main->codes.begin(), main->codes.end(), 80000199), 13);
}

TEST_F(GameFrameMatchTest, AFinishedMatchStopsTheBeginAnimationInItsFadeToo) {
  frame->OnMatchBegin(nullptr, 0);
  f.RunFor(250);  // the frames have played: the fade runs
  frame->QueueMatchFinished(std::vector<std::uint8_t>(40, 0).data(), 40);
  f.RunFor(3000);
  EXPECT_EQ(link.sent201221, 0);
}

TEST_F(GameFrameMatchTest, ConfirmingTheCloseBoardLeavesTheRunningMatchOrSaysWhyItCannot) {
  app.SetMatchStage(520);
  for (const char* refusal : {"", "生命不息，战斗不止，请继续游戏。"}) {
    SCOPED_TRACE(refusal);
    link.refusal = refusal;
    // Both passes use the same link and host, so the counters start again from zero and each pass
    // expects exactly one leave.
    link.leaves = host.closes = host.closesAfterLeave = 0;
    frame->ShowMatchCloseBoard();
    ASSERT_TRUE(Shown(frame->GetCloseBoard()));
    CLmButton* ok = nullptr;
    // Finds the button by the message its click sends, walking the registry's ids from 1 and
    // stopping at the first match. It must also be shown, so a hidden button with the same message
    // is passed over.
    for (std::uint32_t id = 1; id < 100000 && !ok; ++id)
      if (auto* b = dynamic_cast<CLmButton*>(f.registry->GetObject(id));
          b && b->GetClickMessage().code == code::kCloseWindow && Shown(b))
        ok = b;
    ASSERT_NE(ok, nullptr);
    ok->Click();
    EXPECT_EQ(link.leaves, 1);
    EXPECT_EQ(host.closes, 0);  // a plain close would only bring the board back
    // The client closes only after a granted leave. With a refusal the board still goes away, but
    // the client stays open.
    EXPECT_EQ(host.closesAfterLeave, link.refusal.empty() ? 1 : 0);
    EXPECT_FALSE(Shown(frame->GetCloseBoard()));
  }
}

TEST_F(GameFrameMatchTest, TheBeginAnimationFadesOutAndAsksForTheNextStep) {
  frame->OnMatchBegin(nullptr, 0);
  f.RunFor(3000);
  EXPECT_EQ(link.sent201221, 1);
  // The wait picture is still up after the fade, so clearing the table takes a separate
  // HideWaitAnimation.
  EXPECT_TRUE(Shown(frame->GetWaitPicture()));
}

}  // namespace


// What the registry draws and hit-tests, not only what the objects say of themselves.
class MatchScreenTest : public GameFrameMatchTest {
 protected:
  // Asks the registry's paint list, where -1 means not drawn. An object can say it is hidden and
  // still be in that list, which Shown would not notice.
  bool Drawn(CLmObject* o) { return o && f.registry->PaintIndex(o->GetId()) >= 0; }
};

TEST_F(MatchScreenTest, TheOfferedSignUpButtonIsDrawnAndTakesTheClick) {
  frame->OnMatchNoSignUp(nullptr, 0);
  CLmButton* button = frame->GetSignUpButton();
  ASSERT_TRUE(Drawn(frame->GetWaitPicture()));
  EXPECT_TRUE(Drawn(button->GetBody()));
  const LmRect view = f.registry->GetViewRect();
  // Object positions are world coordinates, while HitTest counts from the view's top-left corner.
  // With a view starting at -640, a button at -600 is hit at 40.
  CLmObject* hit = f.registry->HitTest(static_cast<int>(button->GetX()) - view.left,
                                       static_cast<int>(button->GetY()) - view.top);
  // The wait picture is drawn at the same time, so this also proves that it does not take the
  // click from the button.
  EXPECT_EQ(hit, button->GetBody());
}

TEST_F(MatchScreenTest, NothingOfTheSignUpPhaseStaysOnTheTableOnceAGameBegins) {
  // Well above the last minute: the first step leaves 89, so the give-up button is really on
  // screen for the check below.
  frame->GetMatchInfo().secondsToStart = 90;
  frame->OnMatchInfo(nullptr, 0);
  frame->OnMatchNoSignUp(nullptr, 0);
  // These checks come first because objects that were never drawn would make the final loop pass
  // without proving anything.
  ASSERT_TRUE(Drawn(frame->GetCountdownText()->GetBody()));
  ASSERT_TRUE(Drawn(frame->GetGiveUpButton()->GetBody()));
  frame->OnSignUpOk(nullptr, 0);
  ASSERT_TRUE(Drawn(frame->GetMatchBoard()));
  app.SetMatchStage(500);
  frame->OnMatchBegin(nullptr, 0);
  f.RunFor(3000);  // the begin animation has played and faded
  frame->HideWaitAnimation();  // the table is cleared for the game
  // The list names its element type because the pointers differ in type. Controls are represented
  // by their bodies, since those are what the registry paints; the picture and the board are
  // painted themselves.
  for (CLmObject* o : std::initializer_list<CLmObject*>{frame->GetWaitPicture(), frame->GetCountdownText()->GetBody(), frame->GetMatchBoard(),
                       frame->GetSignUpButton()->GetBody(), frame->GetGiveUpButton()->GetBody(),
                       frame->GetTablesText()->GetBody()})
    EXPECT_FALSE(Drawn(o)) << o->GetId();
}
