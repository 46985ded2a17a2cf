// The advert bar: the score history table (columns, newest round first, rows without gaps), its
// scrolling steps, the tab rotation and its settings, and the page view it drives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/app/tests/TestDir.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/SkinScrollBar.h"
#include "frame/ui/WebPageBox.h"
#include "frame/ui/tests/ListTestSupport.h"

namespace {

// The page display: what it was asked to load, click and where its window stands.
class FakeBrowser : public frame::HtmlBrowser {
 public:
  bool Navigate(const frame::NavigateRequest& request) override {
    urls.push_back(request.url);
    return true;
  }
  bool Refresh() override {
    ++refreshes;
    return true;
  }
  bool ClickLinksByText(const std::string& text) override {
    clicked.push_back(text);
    return true;
  }
  void Place(int left, int top, int width, int height, bool shown) override {
    placed = LmRect{left, top, left + width, top + height};
    this->shown = shown;
  }
  std::vector<std::string> urls;
  std::vector<std::string> clicked;
  int refreshes = 0;
  LmRect placed{};
  bool shown = false;
};

class AdvertBarTest : public ::testing::Test {
 protected:
  AdvertBarTest() : app(dir.Str()) {
    f.AddImage("btnAdvertTab", 60, 24, 4);
    f.AddImage("btnScoreTab", 60, 24, 4);
    f.AddImage("btnDepositTab", 60, 24, 4);
    f.AddImage("bitHistoryTitle", 50, 22);
    f.AddImage("jf_line", 2, 16);
  }
  void Settings(int seconds, int count) {
    std::ofstream(app.GetGameIniPath()) << "[GAMESET]\nAdvertACSencond=" << seconds << "\nAdvertACMaxCount=" << count
                                        << "\n";
  }
  // Seats 0 "south" and 2 "north" taken; chair 1 empty.
  void StartTable(int kind = 0, int watching = 0) {
    app.Start(100, watching ? 0 : 2, watching, {MakeUser(7, "south", 0, 0), MakeUser(100, "north", 2, 0)},
              watching ? std::vector<UserRecord>{MakeUser(100, "north", 0, 1)} : std::vector<UserRecord>{}, kind);
  }
  CAdvertBar* MakeBar(int width = 200) {
    bar = new CAdvertBar(&app);
    bar->SetSize(width, 200);
    bar->MoveTo(100 + width / 2.0, 150);  // left 100, top 50
    f.owner->RegisterObject(bar);
    bar->Show();
    bar->ArrangeChildren();
    return bar;
  }
  void Rounds(int n) {
    for (int r = 1; r <= n; ++r) {
      const std::int32_t values[8] = {r, 0, -r, 0};
      app.AddRoundScores(values);
    }
  }
  std::vector<std::string> Texts(int y) {
    std::vector<std::string> out;
    for (const HistoryText& t : bar->HistoryTexts())
      if (t.y == y) out.push_back(t.text);
    return out;
  }
  void Send(int code) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(bar->GetId()), code, 0, 0);
    bar->OnMessage(&m);
  }
  double Offset() { return bar->GetLeft() - bar->GetHistory()->GetLeft(); }

  TestDir dir;
  ListFixture f;
  ListTestApp app;
  CAdvertBar* bar = nullptr;
};

TEST_F(AdvertBarTest, HistoryWithoutRoundsHasTheNameTotalAndOneEmptyColumn) {
  StartTable();
  MakeBar(200);
  EXPECT_EQ(bar->GetHistory()->GetCanvasWidth(), 250);  // 2 x 70 + 110, wider than the bar
  EXPECT_EQ(bar->GetHistory()->GetCanvasHeight(), 4 * 26 + 22);
  EXPECT_EQ(Texts(5), std::vector<std::string>{"用户名"});
  EXPECT_EQ(Texts(12), std::vector<std::string>{"总积分"});
  // An empty chair leaves no gap: the next taken seat takes the next row.
  EXPECT_EQ(Texts(22 + 13), (std::vector<std::string>{"0"}));
  EXPECT_EQ(Texts(22 + 7), std::vector<std::string>{"south"});
  EXPECT_EQ(Texts(22 + 7 + 26), std::vector<std::string>{"north"});
  // A history narrower than the bar takes the bar's width and does not scroll.
  CAdvertBar* wide = MakeBar(400);
  EXPECT_EQ(wide->GetHistory()->GetCanvasWidth(), 400);
  wide->ScrollHistoryPage();
  EXPECT_EQ(wide->GetHistoryBar()->GetPosition(), 0);
}

// A name as long as a name can be (a one-byte character and 15 two-byte ones) is cut to its
// column, which ends at the grid line at x 110 where the totals begin: whole characters only.
TEST_F(AdvertBarTest, ALongNameIsCutToItsColumn) {
  std::string longName = "x";
  for (int i = 0; i < 15; ++i) longName += "\xB0\xA1";
  app.Start(100, 2, 0, {MakeUser(7, longName.c_str(), 0, 0), MakeUser(100, "north", 2, 0)}, {}, 0);
  MakeBar(200);
  const std::vector<std::string> names = Texts(22 + 7);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], longName.substr(0, 1 + 6 * 2) + "..");  // 6 + 72 + 12 of 98 px
  EXPECT_LE(bar->GetHistory()->TextWidth(names[0].c_str()), 110 - 9 - 3);
  EXPECT_EQ(Texts(22 + 7 + 26), std::vector<std::string>{"north"});
}

TEST_F(AdvertBarTest, AfterThirtyFiveRoundsTheLatestThirtyAreShownNewestFirst) {
  StartTable(0, 0);
  Rounds(35);
  MakeBar();
  const std::vector<std::string> header = Texts(12);
  ASSERT_EQ(header.size(), 31u);
  EXPECT_EQ(header[1], "第35局");
  EXPECT_EQ(header[30], "第6局");
  const std::vector<std::string> south = Texts(22 + 13);
  ASSERT_EQ(south.size(), 31u);
  EXPECT_EQ(south[0], "630");  // 1 + ... + 35
  EXPECT_EQ(south[1], "35");
  EXPECT_EQ(south[30], "6");
  EXPECT_EQ(Texts(22 + 13 + 26)[1], "-35");
  EXPECT_EQ(bar->GetHistory()->GetCanvasWidth(), 31 * 70 + 110);
}

TEST_F(AdvertBarTest, ScrollStepsUseTheHundredPixelRule) {
  StartTable();
  Rounds(10);
  MakeBar(200);  // canvas 880, at most 680 to scroll
  bar->ScrollHistoryPage();
  EXPECT_EQ(Offset(), 100);  // not one column width
  bar->ScrollHistoryPage();
  EXPECT_EQ(Offset(), 170);
  bar->ScrollHistoryLine();
  EXPECT_EQ(Offset(), 100);
  bar->ScrollHistoryLine();  // 30 is below 100
  EXPECT_EQ(Offset(), 0);
  for (int i = 0; i < 20; ++i) Send(kEvArrowRight);
  EXPECT_EQ(Offset(), 680);
  Send(advert_code::kRedrawHistory);  // a player came or went: back to the start
  EXPECT_EQ(Offset(), 0);
}

TEST_F(AdvertBarTest, RotationBackToTheAdvertsFollowsItsSettingsAndThePointer) {
  auto* input = new FakeInputModule;
  f.core.LoadModule(input, true, false);
  StartTable();

  Settings(2, 0);  // never returns by itself
  MakeBar();
  EXPECT_EQ(bar->IsScoreTabShown(), 1);
  f.RunFor(5000);
  EXPECT_EQ(bar->IsScoreTabShown(), 1);
  EXPECT_FALSE(bar->IsPageShown());

  Settings(2, 3);
  CAdvertBar* second = MakeBar();
  EXPECT_EQ(second->GetRotationsLeft(), 2);
  input->state.x = 150;  // resting on the bar: the delay is armed again
  input->state.y = 100;
  f.RunFor(2100);
  EXPECT_EQ(second->IsScoreTabShown(), 1);
  input->state.x = 5;
  f.RunFor(2100);
  EXPECT_EQ(second->IsScoreTabShown(), 0);
  EXPECT_TRUE(second->IsPageShown());
  EXPECT_TRUE(second->CanRotate());
  EXPECT_TRUE(second->GetAdvertTab()->IsChecked());
  second->HidePage();
  EXPECT_FALSE(second->IsPageShown());
  second->ShowPage();
  EXPECT_TRUE(second->IsPageShown());
  // The pointer entering a tab switches to it.
  f.Input(second->GetScoreTab()->GetBody(), kInputEnter);
  EXPECT_EQ(second->IsScoreTabShown(), 1);
  f.Input(second->GetAdvertTab()->GetBody(), kInputEnter);
  EXPECT_EQ(second->IsScoreTabShown(), 0);

  // A press on the history stops every later return.
  bar = second;
  Send(advert_code::kScoreTab);
  EXPECT_EQ(second->GetRotationsLeft(), 0);
  Send(advert_code::kHistoryPressed);
  f.RunFor(4500);
  EXPECT_EQ(second->IsScoreTabShown(), 1);
  EXPECT_FALSE(second->CanRotate());
}

// The window changes size and the bar moves: its tabs are drawn at their new place. The bar is
// first laid out off the view, where nothing of it is drawn.
TEST_F(AdvertBarTest, TheTabsAreDrawnWhereTheBarMoves) {
  StartTable();
  MakeBar();
  bar->MoveTo(-5000, -5000);
  bar->ArrangeChildren();
  bar->MoveTo(200, 150);
  bar->ArrangeChildren();
  for (CLmButton* tab : {bar->GetAdvertTab(), bar->GetScoreTab()}) {
    ASSERT_NE(tab, nullptr);
    EXPECT_GE(f.registry->PaintIndex(tab->GetBody()->GetId()), 0);
  }
}

TEST_F(AdvertBarTest, SeatedPlayerInAKindBitThreeRoomHasOnlyTheAdvertTab) {
  struct Case {
    int watching;
    bool only;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    StartTable(8, c.watching);
    MakeBar();
    EXPECT_EQ(bar->IsAdvertOnly(), c.only);
    EXPECT_EQ(bar->GetScoreTab() == nullptr, c.only);
    EXPECT_EQ(bar->GetHistory() == nullptr, c.only);
    bar->ShowAdvertTab();  // nothing in the advert-only case
    EXPECT_EQ(bar->IsPageShown(), !c.only);
  }
}

TEST_F(AdvertBarTest, PageViewNavigatesAndTakesPageCommands) {
  StartTable();
  MakeBar();
  FakeBrowser browser;
  bar->PageView().SetBrowser(&browser);
  app.SetOffline(true);
  bar->OnInitData();
  EXPECT_EQ(bar->GetPageUrl(), "about:blank");
  std::ofstream(app.GetGameIniPath()) << "[ADVERT]\nOfflineShop=http://shop.example/\n";
  bar->OnInitData();
  EXPECT_EQ(bar->GetPageUrl(), "http://shop.example/");
  bar->ExecPageCommand("刷新排名");
  EXPECT_EQ(browser.clicked, std::vector<std::string>{"刷新排名"});
  bar->RefreshPage();
  EXPECT_EQ(browser.refreshes, 1);
  EXPECT_TRUE(bar->PageView().restricted());
  // The page sits under the tab strip, as wide as the bar, over the history and its scroll bar.
  const LmRect page = bar->GetPageRect();
  EXPECT_EQ(page.left, 100);
  EXPECT_EQ(page.top, 50 + 28);
  EXPECT_EQ(page.right, 300);
  EXPECT_EQ(bar->GetAdvertTab()->GetBottom(), 50 + 28);
  EXPECT_EQ(bar->GetScoreTab()->GetLeft(), bar->GetAdvertTab()->GetRight() + 1);
  // The page window follows the rectangle and the tabs.
  bar->ShowAdvertTab();
  EXPECT_TRUE(browser.shown);
  EXPECT_EQ(browser.placed.left, page.left);
  EXPECT_EQ(browser.placed.top, page.top);
  EXPECT_EQ(browser.placed.right, page.right);
  EXPECT_EQ(browser.placed.bottom, page.bottom);
  bar->HidePage();
  EXPECT_FALSE(browser.shown);
  bar->ShowPage();
  EXPECT_TRUE(browser.shown);
  bar->ShowOtherTab();
  EXPECT_FALSE(browser.shown);
}

// The page box of the help and shop buttons: listed pages only, centred over the area it is
// given, its page window below the title strip, gone again with its close button.
TEST_F(AdvertBarTest, PageBoxShowsListedPagesOverTheAreaAndCloses) {
  f.AddImage("btn_redcrossEx", 20, 20, 4);
  auto* box = new CWebPageBox(&app);
  f.owner->RegisterObject(box);
  FakeBrowser browser;
  box->PageView().SetBrowser(&browser);
  const frame::HallKey key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  {
    std::ofstream out(dir.Str() + "domain.dat", std::ios::binary);
    const auto record = frame::MakeAllowedHostRecord(key, "pages.example");
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
  box->PageView().SetAllowedHostsFile(dir.Str() + "domain.dat");
  box->PageView().SetAllowedHostsKey(key);
  const LmRect area{0, 0, 1000, 700};

  EXPECT_FALSE(box->Open("http://elsewhere.example/", "帮助", area));
  EXPECT_FALSE(box->IsOpen());
  EXPECT_TRUE(browser.urls.empty());
  EXPECT_FALSE(box->Open("http://pages.example/help.htm", "帮助", LmRect{0, 0, 120, 90}));  // no room

  ASSERT_TRUE(box->Open("http://pages.example/help.htm", "帮助", area));
  EXPECT_EQ(browser.urls, std::vector<std::string>{"http://pages.example/help.htm"});
  // 760 x 560 centred in the area; the page inside the 3-pixel border, below the 26-pixel strip.
  EXPECT_TRUE(browser.shown);
  EXPECT_EQ(browser.placed.left, 123);
  EXPECT_EQ(browser.placed.top, 96);
  EXPECT_EQ(browser.placed.right, 877);
  EXPECT_EQ(browser.placed.bottom, 627);
  ASSERT_NE(box->GetCloseButton(), nullptr);
  EXPECT_TRUE(box->GetCloseButton()->IsShown());
  // The page's title joins the caption, inert.
  EXPECT_EQ(box->GetCaption(), "帮助");
  box->OnPageTitle("<c=255>规则");
  EXPECT_EQ(box->GetCaption(), "帮助 - ＜c=255>规则");
  // A smaller window: the box takes the middle of the new area.
  box->FitTo(LmRect{0, 0, 600, 500});
  EXPECT_EQ(browser.placed.left, 20 + 3);
  EXPECT_EQ(browser.placed.top, 20 + 26);
  EXPECT_EQ(browser.placed.right, 580 - 3);
  EXPECT_EQ(browser.placed.bottom, 480 - 3);
  EXPECT_TRUE(browser.shown);

  EngineMessage close;
  MakeEngineMessage(close, static_cast<int>(box->GetId()), CWebPageBox::kCloseCode, 0, 0);
  box->OnMessage(&close);
  EXPECT_FALSE(box->IsOpen());
  EXPECT_FALSE(browser.shown);
  EXPECT_FALSE(box->GetCloseButton()->IsShown());
  // Closed, it stays closed whatever the layout does; open, a window with no room closes it.
  box->FitTo(area);
  EXPECT_FALSE(browser.shown);
  ASSERT_TRUE(box->Open("http://pages.example/help.htm", "帮助", area));
  box->FitTo(LmRect{0, 0, 100, 100});
  EXPECT_FALSE(box->IsOpen());
  EXPECT_FALSE(browser.shown);
}

}  // namespace
