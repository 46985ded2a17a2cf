// The match list bar and its ranking list: the match clock, the sign-up line, the rank numbers,
// the title fit and the row styles; the row blocks' looks, selection and menu; and the operate
// bar's button spacing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmTextButton.h"
#include "frame/app/RequestRecords.h"
#include "frame/ui/MatchListBar.h"
#include "frame/ui/MatchPlayerList.h"
#include "frame/ui/OperateBar.h"
#include "frame/ui/tests/ListTestSupport.h"

namespace {

// Builds one ranking row of the 64 bytes that Ranking copies into the table; status and out
// default to 0, an ordinary player still in the match.
RankEntry Entry(int uid, const char* name, int rank, int score, int status = 0, int out = 0) {
  RankEntry e;
  e.SetInt(rank_field::kUserId, uid);
  e.SetInt(rank_field::kScore, score);
  e.SetInt(rank_field::kRank, rank);
  e.SetInt(rank_field::kStatus, status);
  e.SetInt(rank_field::kOut, out);
  e.SetText(rank_field::kName, 32, name);
  return e;
}

// Registers the skin images and seats the players before any bar exists; a test then calls
// MakeBar, feeds rows through Ranking and calls RebuildList to bring them into the list.
class MatchListTest : public ::testing::Test {
 protected:
  MatchListTest() {
    f.AddImage("SystemMatchListBar", 230, 300);
    f.AddImage("MatchListBlock", 200, 24, 5);
    f.AddImage("digitUserRank", 10, 12, 10);
    f.AddImage("digitUserRest", 10, 12, 10);
    f.AddImage("bitDivision", 6, 12);
    f.AddImage("SystemOperateBar", 240, 30);
    host.app = &app;
    host.link = &link;
    // Only users 100 and 102 sit at the table, with 102 in chair 2. The call-player test relies on
    // this, since any other id counts as a player elsewhere.
    app.Start(100, 0, 0, {MakeUser(100, "me", 0, 0), MakeUser(102, "east", 2, 0)}, {});
  }
  // Packs a 24-byte header and 64 bytes per row and applies it to the application only; the bar
  // shows nothing of it until RebuildList. The ASSERT leaves this helper, not the calling test, so
  // a refused table does not stop the test by itself.
  void Ranking(const std::vector<RankEntry>& entries, int left, int leading = 0, int leadingCount = 0) {
    std::vector<std::uint8_t> data(24 + 64 * entries.size());
    WriteInt(data.data() + rank_field::kCount, static_cast<int>(entries.size()));
    WriteInt(data.data() + rank_field::kLeadingCount, leadingCount);
    WriteInt(data.data() + rank_field::kPlayersLeft, left);
    WriteInt(data.data() + rank_field::kLeading, leading);
    // Row i starts at 24 + 64 * i, so the second row begins at byte 88.
    for (std::size_t i = 0; i < entries.size(); ++i) std::memcpy(data.data() + 24 + 64 * i, entries[i].bytes.data(), 64);
    ASSERT_TRUE(app.ApplyRankTable(data.data(), data.size()));
  }
  CMatchListBar* MakeBar() {
    bar = new CMatchListBar(&app, &host);
    f.owner->RegisterObject(bar);
    bar->SetSize(230, 300);
    // MoveTo takes the centre: half of 230 by 300.
    bar->MoveTo(115, 150);  // left 0, top 0
    bar->Show();
    bar->Layout();
    return bar;
  }
  // Fetches the rows afresh on each call; pointers kept from before a RebuildList should not be
  // used after it.
  std::vector<CMatchListBlock*> Blocks() { return bar->GetList()->Blocks(); }
  // Calls the target's OnMessage directly, so the effect is complete when Send returns and no
  // RunFor is needed for delivery.
  void Send(CLmObject* to, int code, LmParam p1 = 0) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), code, p1, 0);
    to->OnMessage(&m);
  }

  ListFixture f;
  ListTestApp app;
  // Takes the address of `app`, so it has to stay declared after it.
  ListTestConnection link{&app};
  RecordingPanelHost host;
  CMatchListBar* bar = nullptr;
};

TEST_F(MatchListTest, ClockResumesFromTheMatchStartAndRunsOnce) {
  MakeBar();
  // A negative value is a match already running: 3725 seconds are 1 hour, 2 minutes and 5 seconds,
  // and the one tick below makes it 06.
  host.matchStart = -3725;
  bar->ResumeClock();
  f.RunFor(1050);
  EXPECT_EQ(bar->GetStatusLine(), "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>01小时02分06秒");
  // A second start restarts the count instead of adding a second clock.
  bar->StartClock();
  // Two clocks running side by side would have counted 6 in the three seconds that follow; the
  // extra 50 ms leave room for the last tick.
  bar->StartClock();
  f.RunFor(3050);
  EXPECT_EQ(bar->GetElapsed(), 3);
  bar->StopClock();
  f.RunFor(2000);
  EXPECT_EQ(bar->GetElapsed(), 3);
  host.matchStart = 5;  // not started: nothing
  bar->ResumeClock();
  EXPECT_FALSE(bar->IsClockRunning());
}

// Painted again whenever its line changes.
bool StatusPainted(ListFixture& f, CMatchListBar* bar) {
  // Searches all the paints recorded so far, so the caller has to clear them before the change it
  // wants to observe.
  for (const RecordedPaint& paint : f.painter->paints)
    for (const RecordedItem& item : paint.items)
      if (item.drawable == bar->GetStatus()->GetImageView()) return true;
  return false;
}

TEST_F(MatchListTest, SignUpCountOnlyBeforeTheMatchBegins) {
  MakeBar();
  // Lets the first paint happen and then drops it, so that a paint found later can only come from
  // the changed line.
  f.RunFor(50);
  f.painter->paints.clear();
  bar->ShowSignUpCount(12);
  f.RunFor(20);
  EXPECT_TRUE(StatusPainted(f, bar));
  const std::string line = "    <rgb=115,226,149>本场比赛当前<rgb=255,255,255> 12 <rgb=115,226,149>人报名。";
  EXPECT_EQ(bar->GetStatusLine(), line);
  f.painter->paints.clear();
  bar->ShowRoundTime();
  f.RunFor(20);
  EXPECT_TRUE(StatusPainted(f, bar));
  // Puts the sign-up line back after the round time replaced it. With the stage then at 500 the
  // count of 13 is ignored and the line still says 12.
  bar->ShowSignUpCount(12);
  app.SetMatchStage(500);
  bar->ShowSignUpCount(13);
  EXPECT_EQ(bar->GetStatusLine(), line);
}

TEST_F(MatchListTest, RankNumbersFollowPlayersLeftAndTheStatusWord) {
  MakeBar();
  struct Case {
    int left, status;
    bool rank, division, rest;
  } cases[] = {
      {0, 0, false, false, false},   // no one left: none shown
      {9, -2, true, false, false},  // special status: the rank alone
      {9, 0, true, true, true},
  };
  // One bar goes through all the cases in turn, so the last one also proves that numbers hidden
  // earlier are shown again.
  for (const Case& c : cases) {
    Ranking({Entry(300, "a", 4, 10, c.status)}, c.left);
    bar->RebuildList();
    EXPECT_EQ(bar->GetRankNumber()->IsShown() != 0, c.rank) << c.left << "/" << c.status;
    EXPECT_EQ(bar->GetDivision()->IsShown() != 0, c.division);
    EXPECT_EQ(bar->GetRestNumber()->IsShown() != 0, c.rest);
    if (c.division) {
      EXPECT_EQ(bar->GetDivision()->GetX(), 178);
      EXPECT_EQ(bar->GetDivision()->GetY(), 125);
    }
  }
  // The numbers count up over time instead of jumping, so their values are read only after this
  // wait.
  f.RunFor(500);  // the counts reach their values
  EXPECT_EQ(bar->GetRankNumber()->GetValue(), 4);
  EXPECT_EQ(bar->GetRestNumber()->GetValue(), 9);
}

TEST_F(MatchListTest, TitleFontShrinksToFitAndRowStylesFollowTheLeadingGroup) {
  std::vector<std::uint8_t> start(1068 + MatchRecord::kSize);
  // The own user record fills the 320 bytes from 748 up to 1068, where the match record begins.
  std::memcpy(start.data() + 748, app.GetSeat(0)->bytes.data(), 320);
  // Forty characters make the title too wide for a larger font, which forces the shrinking checked
  // below.
  std::memset(start.data() + 1068 + match_field::kName, 'x', 40);
  ASSERT_TRUE(app.ApplyMatchStartupRecord(start.data(), start.size()));
  MakeBar();
  bar->DrawTitle();
  EXPECT_EQ(bar->GetTitleFontSize(), 10);  // 2 x (200 / 40)

  const std::vector<RankEntry> five = {Entry(301, "a", 1, 9), Entry(302, "b", 2, 8), Entry(303, "c", 3, 7),
                                       Entry(304, "d", 4, 6), Entry(305, "e", 5, 5)};
  struct Case {
    int leading;
    // With the leading flag set and a group of three, rows two and three get the group's kinds 2
    // and 1, and the rows after them alternate 4 and 3. Without the flag the group size has no
    // effect and the alternation starts at row two. The first row is kind 5 either way.
    std::vector<int> kinds;
  } cases[] = {{1, {5, 2, 1, 4, 3}}, {0, {5, 4, 3, 4, 3}}};
  for (const Case& c : cases) {
    Ranking(five, 5, c.leading, 3);
    bar->RebuildList();
    std::vector<int> kinds;
    for (CMatchListBlock* b : Blocks()) kinds.push_back(b->GetKind());
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(MatchListTest, BlocksShowOutMarksAndHoverLooks) {
  MakeBar();
  struct Case {
    int status, out;
    const char* right;
  } cases[] = {{0, 0, "77"}, {0, 1, "出局"}, {-4, 1, "77"}};
  for (const Case& c : cases) {
    Ranking({Entry(300, "a", 1, 77, c.status, c.out)}, 1);
    bar->RebuildList();
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(Blocks()[0]->RightText(), c.right);
  }
  // Two rows are needed because the first one has its own background frame; the second shows the
  // ordinary look, which changes to frame 0 on enter and returns to 4 on leave.
  Ranking({Entry(300, "a", 1, 77), Entry(301, "b", 2, 70)}, 2);
  bar->RebuildList();
  CMatchListBlock* second = Blocks()[1];
  EXPECT_EQ(second->BackgroundFrame(), 4);
  // The list learns which row is meant from the block pointer carried in the first parameter.
  Send(bar->GetList(), matchlist_code::kEnter, reinterpret_cast<LmParam>(second));
  EXPECT_EQ(second->BackgroundFrame(), 0);
  EXPECT_EQ(second->TextColour(), 0x407382u);
  Send(bar->GetList(), matchlist_code::kLeave, reinterpret_cast<LmParam>(second));
  EXPECT_EQ(second->BackgroundFrame(), 4);
  EXPECT_EQ(Blocks()[0]->BackgroundFrame(), 1);  // the emphasised row
  // The block follows the view's width and keeps its height.
  Send(second, kEvContainerResized, 150);
  EXPECT_EQ(second->GetCanvas()->GetCanvasWidth(), 150);
  EXPECT_EQ(second->GetCanvas()->GetCanvasHeight(), 24);
}

TEST_F(MatchListTest, PressesSelectAskForDetailsAndTheMenuCallsOnlyPlayersAtTheTable) {
  MakeBar();
  // 999 has no seat at this table and 102 does, which is the difference the menu checks below turn
  // on.
  Ranking({Entry(999, "far", 1, 9), Entry(102, "east", 2, 8)}, 2);
  bar->RebuildList();
  CMatchPlayerList* list = bar->GetList();
  CMatchListBlock* far = Blocks()[0];
  CMatchListBlock* east = Blocks()[1];
  f.InputAt(far->GetCanvas(), kInputLeftDown);
  EXPECT_EQ(list->GetSelected(), far);
  EXPECT_EQ(link.ids, std::vector<int>{kRequestUserInfo});
  // The id of the pressed row stands at byte 8 of the request.
  EXPECT_EQ(ReadInt(link.sent.data(), link.sent.size(), 8), 999);

  f.InputAt(far->GetCanvas(), kInputRightDown);
  ASSERT_TRUE(list->GetPopup()->IsShown());
  EXPECT_FALSE(list->GetPopupItem(1)->IsInputActive());  // not at this table
  EXPECT_EQ(list->GetPopup()->GetRight(), list->GetRight() - 20);
  // Sent although the menu item is inactive: the handler has to refuse the call on its own, while
  // still closing the menu. The request count stays at the one user-info request.
  Send(list, matchlist_code::kCallPlayer);
  EXPECT_EQ(link.ids.size(), 1u);
  EXPECT_FALSE(list->GetPopup()->IsShown());

  // Opening the menu on another row must also take the hover look off the earlier one.
  f.InputAt(east->GetCanvas(), kInputRightDown);
  EXPECT_EQ(far->GetHover(), 0);
  EXPECT_TRUE(list->GetPopupItem(1)->IsInputActive());
  Send(list, matchlist_code::kCallPlayer);
  EXPECT_EQ(link.ids.back(), kRequestCallPlayer);
  ASSERT_EQ(host.echo.size(), 40u);
  // The echoed call record carries the user id at byte 16 and the chair at byte 20.
  EXPECT_EQ(ReadInt(host.echo.data(), 40, 16), 102);
  EXPECT_EQ(ReadInt(host.echo.data(), 40, 20), 2);
  Send(list, matchlist_code::kCopyName);
  EXPECT_EQ(host.clipboard, "east");
  // Clearing must drop the selection too, or the list would go on pointing at a row it no longer
  // holds.
  list->Clear();
  EXPECT_EQ(list->GetSelected(), nullptr);
}

TEST_F(MatchListTest, OperateBarSpacesItsThreeButtons) {
  auto* operate = new COperateBar;
  f.owner->RegisterObject(operate);
  EXPECT_STREQ(operate->GetName(), "OpereateBar");
  // The centre is 200, so the left edge is 200 - 120 = 80.
  operate->MoveTo(200, 100);  // 240 wide: left 80
  std::vector<TestObject*> buttons;
  for (int k = 0; k < 3; ++k) {
    buttons.push_back(f.Add(0, 0, 40, 20));
    operate->SetButton(k, buttons.back());
  }
  operate->Layout();
  // gap = (240 - 120) / 4 = 30
  EXPECT_EQ(buttons[0]->GetX(), 80 + 30 + 20);
  // Positions are button centres: left edge, plus one gap for each step so far, plus the widths
  // before it and half its own. Here that is 80 + 2 * 30 + 40 + 20 = 200, and the third comes to
  // 270.
  EXPECT_EQ(buttons[1]->GetX(), 80 + 60 + 60);
  EXPECT_EQ(buttons[2]->GetX(), 80 + 90 + 100);
  // Two pixels above the bar's centre line at 100.
  EXPECT_EQ(buttons[2]->GetY(), 98);

  f.painter->images.erase("SystemOperateBar");
  auto* bare = new COperateBar;
  f.owner->RegisterObject(bare);
  EXPECT_EQ(bare->GetBody(), bare);  // no image: no body
}

}  // namespace
