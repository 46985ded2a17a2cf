// The user list: rows from the seats and watchers, cell texts, pointer handling and the row menu,
// the watch permission and the call request, and scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "frame/app/RequestRecords.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SkinScrollBar.h"
#include "frame/ui/UserList.h"
#include "frame/ui/tests/ListTestSupport.h"

namespace {

constexpr int kRow = 32, kHeader = 20;

class UserListTest : public ::testing::Test {
 protected:
  UserListTest() {
    f.AddImage("SystemUserListBar", 300, kHeader);
    f.AddImage("UserListBlock", 300, kRow, 3);
    f.AddImage("bit_LookOn", 20, 20);
    host.app = &app;
    host.link = &link;
  }
  // Players at chairs 0 (own, 100), 2 (102) and 3 (103); watchers 201 of chair 0 and 202 of chair 2.
  void StartTable(int kind = 0, int ownWatching = 0) {
    app.ClearSeats();
    std::vector<UserRecord> players = {MakeUser(100, "me", 0, 0, 500, 7), MakeUser(102, "east", 2, 0),
                                       MakeUser(103, "north", 3, 0)};
    std::vector<UserRecord> watchers = {MakeUser(201, "w<c=255>one", 0, 1), MakeUser(202, "wtwo", 2, 1)};
    if (ownWatching) {
      players.erase(players.begin());
      watchers.insert(watchers.begin(), MakeUser(100, "me", 0, 1));
    }
    app.Start(100, 0, ownWatching, players, watchers, kind);
  }
  CUserListBar* MakeBar() {
    bar = new CUserListBar(&app, &host);
    f.owner->RegisterObject(bar);
    bar->AddColumn(kColumnName, 138, "用户名", 0, 0, 0);
    bar->AddColumn(kColumnScore, 60, "积分", 0, 0, 0);
    bar->AddColumn(kColumnWatched, 80, "旁观对象", 0, 0, 0);
    bar->SetSize(250, 200);
    bar->MoveTo(125 + 500, 100 + 100);  // left 500, top 100
    bar->Show();
    bar->CreateParts();
    return bar;
  }
  std::vector<int> RowIds() {
    std::vector<int> ids;
    for (int i = 0; i < bar->GetPanel()->GetRowCount(); ++i) ids.push_back(bar->GetPanel()->GetRowUserId(i));
    return ids;
  }
  // A pointer event at a row's centre.
  void AtRow(int code, int row) {
    CUserListPanel* panel = bar->GetPanel();
    f.Input(panel->GetCanvas(), code, static_cast<int>(panel->GetLeft()) + 20,
            static_cast<int>(panel->GetTop()) + row * kRow + kRow / 2);
  }
  void Send(CLmObject* to, int code) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), code, 0, 0);
    to->OnMessage(&m);
  }

  BlockFonts blocks;  // texts draw as blocks of their width
  ListFixture f{&blocks};
  ListTestApp app;
  ListTestConnection link{&app};
  RecordingPanelHost host;
  CUserListBar* bar = nullptr;
};

TEST_F(UserListTest, RowsAreSeatsThenWatchersThenFillersWithAlternatingStripes) {
  struct Case {
    int kind, watching;
    std::vector<int> ids;
  } cases[] = {
      {0, 0, {100, 102, 103, 201, 202, 0, 0}},
      {8, 0, {100, 201, 202, 0, 0, 0, 0}},      // kind bit 3, seated: only the own seat, and every watcher
      {8, 1, {102, 103, 100, 201, 202, 0, 0}},  // a watcher sees every seat
  };
  for (const Case& c : cases) {
    ListFixture fixture;
    StartTable(c.kind, c.watching);
    CUserListBar* list = MakeBar();
    EXPECT_EQ(RowIds(), c.ids) << c.kind << "/" << c.watching;
    for (int i = 0; i < list->GetPanel()->GetRowCount(); ++i) EXPECT_EQ(list->GetPanel()->GetRow(i)->stripe, i % 2 + 1);
    EXPECT_EQ(list->GetPanel()->GetHeight(), 7 * kRow);
    f.owner->RemoveAllChildren();
  }
  EXPECT_EQ(bar->GetPanel()->GetRowName(99), "");
  EXPECT_EQ(bar->GetPanel()->GetRowSilver(-1), 0);
}

TEST_F(UserListTest, CellTextsByColumnKind) {
  StartTable();
  MakeBar();
  CUserListPanel* panel = bar->GetPanel();
  UserListRow row;
  row.user = MakeUser(300, "somebody", 2, 1, 12345, -40);
  row.user.SetText(user_field::kLevelName, user_field::kLevelNameSize, "一二三四五六");
  row.user.SetText(user_field::kSecondName, user_field::kSecondNameSize, "abcdefghijklmno");
  struct Case {
    int kind;
    int sex;
    std::string text;
  } cases[] = {
      {kColumnName, 2, "somebody"}, {kColumnScore, 2, "-40"},      {kColumnSilver, 2, "12345"},
      {kColumnLevel, 2, "一二三四."}, {kColumnWatched, 2, "east"},  {kColumnEmpty, 2, ""},
      {kColumnSecondName, 2, "abcdefghi.."}, {kColumnSex, 0, "帅哥"}, {kColumnSex, 1, "美女"},
      {kColumnSex, 2, ""},          {42, 2, ""},
  };
  for (const Case& c : cases) {
    row.user.SetInt(user_field::kSex, c.sex);
    EXPECT_EQ(panel->CellText(row, c.kind), c.text) << c.kind;
  }
  row.user.SetInt(user_field::kWatching, 0);  // a seated player watches nobody
  EXPECT_EQ(panel->CellText(row, kColumnWatched), "");
  EXPECT_FALSE(panel->CellText(row, kColumnWealth).empty());
}

// Every cell is cut to its column: a name as long as a name can be (a one-byte character and
// 15 two-byte ones) and a long level name end before the next column's text, whole characters
// only, and say they were cut.
TEST_F(UserListTest, LongTextsAreCutToTheirColumns) {
  std::string longName = "x";
  for (int i = 0; i < 15; ++i) longName += "\xB0\xA1";
  app.ClearSeats();
  UserRecord other = MakeUser(102, longName.c_str(), 2, 0, 0, 123456789);
  app.Start(100, 0, 0, {MakeUser(100, "me", 0, 0), other}, {}, 0);
  bar = new CUserListBar(&app, &host);
  f.owner->RegisterObject(bar);
  bar->AddColumn(kColumnName, 138, "用户名", 0, 0, 0);
  bar->AddColumn(kColumnScore, 40, "积分", 0, 0, 0);  // nine digits are 54 px
  bar->AddColumn(kColumnSilver, 60, "银子", 0, 0, 0);
  bar->SetSize(250, 200);
  bar->MoveTo(125 + 500, 100 + 100);
  bar->Show();
  bar->CreateParts();
  CLmCanvas* c = bar->GetPanel()->GetCanvas();
  // Where the second row's texts have ink (the row's background is one colour).
  auto inked = [&](int x0, int x1) {
    int last = -1;
    for (int y = kRow; y < 2 * kRow; ++y)
      for (int x = x0; x < x1; ++x)
        if (c->GetPixel(x, y) != c->GetPixel(2, y)) last = std::max(last, x);
    return last;
  };
  EXPECT_GT(inked(34, 138), 34 + 80);  // the name, cut
  EXPECT_EQ(inked(138 - 3, 138 + 4), -1);
  EXPECT_GT(inked(138 + 4, 178), 138 + 4 + 20);  // the score, cut
  EXPECT_EQ(inked(178 - 3, 178 + 4), -1);
  EXPECT_EQ(c->FitText(longName.c_str(), 138 - 34 - 3), longName.substr(0, 1 + 6 * 2) + "..");  // 6 + 72 + 12
}

TEST_F(UserListTest, HoverFollowsThePointerAndSkipsFillersAndRebuildForgetsIt) {
  StartTable();
  MakeBar();
  CUserListPanel* panel = bar->GetPanel();
  AtRow(kInputMove, 1);
  EXPECT_EQ(panel->GetHoverIndex(), 1);
  EXPECT_EQ(panel->GetRow(1)->hover, 1);
  // Row 1 shows the highlighted frame 0, row 0 its stripe.
  EXPECT_EQ(panel->GetCanvas()->GetPixel(5, kRow + 5) & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(panel->GetCanvas()->GetPixel(5, 5) & 0xFFFFFF, 0x606060u);
  AtRow(kInputMove, 2);
  EXPECT_EQ(panel->GetRow(1)->hover, 0);
  AtRow(kInputMove, 6);  // a filler row
  EXPECT_EQ(panel->GetHoverIndex(), 2);
  AtRow(kInputLeftDown, 6);
  AtRow(kInputRightDown, 6);
  EXPECT_TRUE(host.info.empty());
  EXPECT_FALSE(panel->GetMenu()->IsShown());
  Send(bar, userlist_code::kRebuild);
  EXPECT_EQ(panel->GetHoverIndex(), -1);
  for (int i = 0; i < panel->GetRowCount(); ++i) EXPECT_EQ(panel->GetRow(i)->hover, 0);
  // A point outside the panel's view is on no row.
  EXPECT_EQ(panel->RowAtPoint(static_cast<int>(panel->GetLeft()) + 5, static_cast<int>(bar->GetTop()) + 2), -1);
}

TEST_F(UserListTest, LeftPressAsksForDetailsAndTheMenuIsFilledFromTheRow) {
  app.SetGamePlaying(1);
  StartTable();
  MakeBar();
  CUserListPanel* panel = bar->GetPanel();
  CSkinPopupMenu* menu = panel->GetMenu();
  AtRow(kInputLeftDown, 0);
  EXPECT_EQ(host.info, std::vector<int>{1001});
  EXPECT_EQ(panel->GetSelectedIndex(), 0);

  struct Case {
    int row;
    bool call, watch;
    const char* watchCaption;
  } cases[] = {
      {0, false, false, "允许旁观看牌"},  // own row
      {1, true, false, "允许旁观看牌"},   // another player
      {3, true, true, "允许旁观看牌"},    // a watcher of the own chair
      {4, true, false, "允许旁观看牌"},   // a watcher of another chair
  };
  for (const Case& c : cases) {
    AtRow(kInputRightDown, c.row);
    ASSERT_TRUE(menu->IsShown());
    EXPECT_EQ(menu->GetItem(6)->IsInputActive(), c.call) << c.row;
    EXPECT_EQ(menu->GetItem(5)->IsInputActive(), c.watch) << c.row;
    EXPECT_EQ(menu->GetItem(5)->Caption(), c.watchCaption);
  }
  AtRow(kInputRightDown, 0);
  EXPECT_EQ(menu->GetItem(0)->Caption(), "me");
  EXPECT_EQ(menu->GetItem(2)->Caption(), "银子：500两");
  EXPECT_EQ(menu->GetItem(3)->Caption(), "积分：7分");
  Send(panel, userlist_code::kCopyName);
  EXPECT_EQ(host.clipboard, "me");
  EXPECT_FALSE(menu->IsShown());
}

TEST_F(UserListTest, PopupNearThePanelEdgeStaysInsideIt) {
  StartTable();
  MakeBar();
  TestObject* sub = f.Add(400, 300, 800, 600);
  sub->SetName("SubSystem");
  CUserListPanel* panel = bar->GetPanel();
  panel->SelectRow(0);
  panel->ShowPopupMenu(1, 790, 590);
  CSkinPopupMenu* menu = panel->GetMenu();
  EXPECT_LE(menu->GetRight(), 800.5);
  EXPECT_LE(menu->GetBottom(), 600.5);
  panel->ShowPopupMenu(1, 10, 10);
  EXPECT_NEAR(menu->GetLeft(), 11.5, 0.6);  // just right of and below the pointer
  EXPECT_NEAR(menu->GetTop(), 11.5, 0.6);
  // Over the system-layer panels the table keeps on the side panel (up to 11000), items too.
  for (CLmObject* part : {menu->GetBody(), menu->GetItem(7)->GetBody()}) {
    EXPECT_EQ(part->GetLayer(), kLayerSystem);
    EXPECT_GT(part->GetZ(), 11000);
  }
}

TEST_F(UserListTest, WatchPermissionChangesOnlyWhenTheServerTakesIt) {
  app.SetGamePlaying(1);
  StartTable();
  MakeBar();
  CUserListPanel* panel = bar->GetPanel();
  AtRow(kInputRightDown, 3);  // watcher 201 of the own chair
  Send(panel, userlist_code::kWatchCards);
  EXPECT_TRUE(panel->IsWatchAllowed(201));
  ASSERT_EQ(link.ids.back(), kRequestCardViewAnswer);
  ASSERT_EQ(app.chat.size(), 1u);
  // The watcher's name is inert in the chat markup.
  EXPECT_EQ(app.chat[0], " <c=2906200>me允许w#<c=255#>one看牌 \r\n");
  AtRow(kInputRightDown, 3);
  EXPECT_EQ(panel->GetMenu()->GetItem(5)->Caption(), "禁止旁观看牌");

  link.answers = false;
  Send(panel, userlist_code::kWatchCards);
  EXPECT_TRUE(panel->IsWatchAllowed(201));
  EXPECT_EQ(app.chat.size(), 1u);
  link.answers = true;
  Send(panel, userlist_code::kWatchCards);
  EXPECT_FALSE(panel->IsWatchAllowed(201));
  EXPECT_EQ(app.chat.back(), " <c=2906200>me禁止w#<c=255#>one看牌 \r\n");

  // A seated player is never a watch target.
  AtRow(kInputRightDown, 1);
  const std::size_t sent = link.ids.size();
  Send(panel, userlist_code::kWatchCards);
  EXPECT_EQ(link.ids.size(), sent);
  panel->SelectRow(3);
  Send(panel, userlist_code::kWatchCards);
  EXPECT_TRUE(panel->IsWatchAllowed(201));
  Send(bar, userlist_code::kClearWatch);
  EXPECT_FALSE(panel->IsWatchAllowed(201));
  // The answer given in the ask box sets the permission the same way.
  EngineMessage allowed{0, userlist_code::kSetWatch, 201, 1};
  bar->OnMessage(&allowed);
  EXPECT_TRUE(panel->IsWatchAllowed(201));
  AtRow(kInputRightDown, 3);
  EXPECT_EQ(panel->GetMenu()->GetItem(5)->Caption(), "禁止旁观看牌");
  EngineMessage refused{0, userlist_code::kSetWatch, 201, 0};
  bar->OnMessage(&refused);
  EXPECT_FALSE(panel->IsWatchAllowed(201));
}

TEST_F(UserListTest, CallPlayerSendsTheRequestAndShowsTheCallLocally) {
  for (int kind : {0, 8}) {
    StartTable(kind, 1);  // as a watcher; the call is still refused in a kind-bit-3 room
    host.echo.clear();
    link.ids.clear();
    MakeBar();
    CUserListPanel* panel = bar->GetPanel();
    panel->SelectRow(1);  // 103 at chair 3
    Send(panel, userlist_code::kCallPlayer);
    if (kind == 8) {
      EXPECT_TRUE(link.ids.empty());
      EXPECT_TRUE(host.echo.empty());
      continue;
    }
    EXPECT_EQ(link.ids, std::vector<int>{kRequestCallPlayer});
    ASSERT_EQ(host.echo.size(), 40u);
    const std::vector<int> words = {ReadInt(host.echo.data(), 40, 0), ReadInt(host.echo.data(), 40, 4),
                                    ReadInt(host.echo.data(), 40, 8), ReadInt(host.echo.data(), 40, 12),
                                    ReadInt(host.echo.data(), 40, 16), ReadInt(host.echo.data(), 40, 20)};
    EXPECT_EQ(words, (std::vector<int>{100, 9, 3, 0, 103, 3}));
    panel->SelectRow(5);  // a filler: nothing
    Send(panel, userlist_code::kCallPlayer);
    EXPECT_EQ(link.ids.size(), 1u);
  }
}

TEST_F(UserListTest, ScrollStepsAreClampedAndMoveThePanelAndHeader) {
  std::vector<UserRecord> watchers;
  for (int i = 0; i < 12; ++i) watchers.push_back(MakeUser(300 + i, "w", 0, 1));
  app.Start(100, 0, 0, {MakeUser(100, "me", 0, 0)}, watchers);
  MakeBar();
  CUserListPanel* panel = bar->GetPanel();
  CSkinScrollBar* v = bar->GetVerticalBar();
  ASSERT_TRUE(v);
  const double top = panel->GetTop();
  EXPECT_EQ(top, 100 + kHeader);
  bar->ScrollUp();
  EXPECT_EQ(v->GetPosition(), 0);
  bar->ScrollDown();
  EXPECT_EQ(v->GetPosition(), kRow);
  EXPECT_EQ(panel->GetTop(), top - kRow);
  f.Input(panel->GetCanvas(), kInputWheelBack);  // the wheel over the rows or the header scrolls too
  EXPECT_EQ(v->GetPosition(), 2 * kRow);
  f.Input(bar->GetHeader(), kInputWheelForward);
  EXPECT_EQ(v->GetPosition(), kRow);
  for (int i = 0; i < 30; ++i) Send(bar, kEvArrowDown);
  EXPECT_EQ(v->GetPosition(), v->GetMaxPosition());
  EXPECT_EQ(panel->GetBottom(), bar->GetBottom() - bar->GetHorizontalBar()->GetHeight());
  // Columns of 278 pixels in a view of 238: 40 to scroll across, in steps of 10, header along.
  CSkinScrollBar* h = bar->GetHorizontalBar();
  EXPECT_EQ(v->GetWidth(), 12);
  const double headerLeft = bar->GetHeader()->GetLeft();
  bar->ScrollLeft();
  EXPECT_EQ(h->GetPosition(), 0);
  bar->ScrollRight();
  EXPECT_EQ(h->GetPosition(), 10);
  EXPECT_EQ(bar->GetHeader()->GetLeft(), headerLeft - 10);
  for (int i = 0; i < 10; ++i) bar->ScrollRight();
  EXPECT_EQ(h->GetPosition(), 40);
  EXPECT_EQ(panel->GetRight(), bar->GetRight() - 12);
  // A scroll is drawn: the rows' area is repainted where they now stand.
  f.registry->BuildPaintList();
  ASSERT_TRUE(f.registry->DirtyRects().empty());
  bar->ScrollLeft();
  bool repainted = false;
  for (const LmRect& r : f.registry->DirtyRects())
    repainted = repainted || (r.left <= panel->GetLeft() && r.right >= panel->GetRight() - 1);
  EXPECT_TRUE(repainted);
}

TEST_F(UserListTest, MissingHeaderImageCreatesNothing) {
  f.painter->images.erase("SystemUserListBar");
  StartTable();
  MakeBar();
  EXPECT_EQ(bar->GetPanel(), nullptr);
  bar->RebuildRows();
  bar->ScrollDown();
}

}  // namespace
