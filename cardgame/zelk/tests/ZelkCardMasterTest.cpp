// The card counter: what it keeps as cards are dealt and played, and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/tests/MarkupNames.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "rules/Cards.h"

namespace {

std::uint32_t RankColour(int frame) { return 0xFF000000u | (static_cast<std::uint32_t>(0x10 * (frame + 1)) << 16); }

class CardMasterTest : public ::testing::Test {
 protected:
  CardMasterTest() {
    OwnedImage::Make32(back, 300, 200, 1, [](int, int, int) { return 0xFF404040u; });
    OwnedImage::Make32(playerBack, 140, 100, 1, [](int, int, int) { return 0xFF303030u; });
    OwnedImage::Make32(rank, 16, 13, 15, [](int fr, int, int) { return RankColour(fr); });
    f.painter->images["bit_cardmaster"] = &back.desc;
    f.painter->images["bit_cardmaster_player"] = &playerBack.desc;
    f.painter->images["bit_cardrank"] = &rank.desc;
    f.painter->images["btn_redcross"] = &f.button.desc;
    f.painter->images["btn_popmenu"] = &f.button.desc;
    master = new CZelkCardMaster;
    f.owner->RegisterObject(master);
    master->OnCreate();
    master->Show();
    master->SetOwnChair(1);
    master->SetNameSource([](int chair) { return "p" + std::to_string(chair); });
    master->SetTableRect(LmRect{0, 0, 800, 600});
  }
  std::uint32_t Pixel(int x, int y) {
    CLmCanvas* c = master->GetPanel();
    return c->GetPixels()[y * c->GetCanvasWidth() + x];
  }
  // The rank frame drawn at (x, y), read back from its colour (blending may round by one).
  int FrameAt(int x, int y) { return static_cast<int>(((Pixel(x, y) >> 16) & 0xFF) + 8) / 16 - 1; }
  void Send(int code, LmParam p1 = 0) {
    EngineMessage m;
    master->OnMessage(&MakeEngineMessage(m, 0, code, p1, 0));
  }

  WidgetFixture f;
  OwnedImage back, playerBack, rank;
  CZelkCardMaster* master = nullptr;
};

TEST_F(CardMasterTest, AFullDeckLessTheOwnHandCountsAndDrawsJokersFirst) {
  master->Reset();
  for (int id = 0; id < 108; ++id) master->AddRemaining(id);
  master->AddRemaining(5);  // full: ignored
  EXPECT_EQ(master->GetRemainingCount(), 108);
  // The own hand: 27 plain cards, none of them a joker.
  int removed = 0;
  for (int id = 0; id < 108 && removed < 27; ++id) {
    if (GetCardValue(id) >= 14) continue;
    master->RemoveRemaining(id);
    ++removed;
  }
  EXPECT_EQ(master->GetRemainingCount(), 81);
  // Still packed: the count covers exactly the ids, -1 after them.
  for (int i = 0; i < 108; ++i) EXPECT_EQ(master->GetRemaining()[i] >= 0, i < 81) << i;
  master->DrawMainPanel();
  // Column 0 holds the four jokers, big ones first (frame 14), then small (frame 13).
  EXPECT_EQ(FrameAt(10 + 8, 30 + 6), 14);
  EXPECT_EQ(FrameAt(10 + 8, 14 * 1 + 30 + 6), 14);
  EXPECT_EQ(FrameAt(10 + 8, 14 * 2 + 30 + 6), 13);
  EXPECT_EQ(FrameAt(10 + 8, 14 * 3 + 30 + 6), 13);
  EXPECT_EQ(Pixel(10 + 8, 14 * 4 + 30 + 6), 0xFF404040u);
  // Column 1 starts with the highest plain rank at level 1, the level card 'A' (value 1, frame 0).
  EXPECT_EQ(FrameAt(16 + 10 + 8, 30 + 6), 0);
}

TEST_F(CardMasterTest, RemovingEveryCopyCompactsWithoutGaps) {
  master->Reset();
  for (int id : {3, 3, 3, 7, 3, 9}) master->AddRemaining(id);
  master->RemoveRemaining(3);
  EXPECT_EQ(master->GetRemainingCount(), 2);
  EXPECT_EQ(master->GetRemaining()[0], 7);
  EXPECT_EQ(master->GetRemaining()[1], 9);
  EXPECT_EQ(master->GetRemaining()[2], -1);
  master->AddRemaining(11);
  EXPECT_EQ(master->GetRemaining()[2], 11);
}

TEST_F(CardMasterTest, AFaceDownPlaceIsTakenByTheCardLaterShown) {
  master->AddPlayed(2, CZelkCardMaster::kFaceDown);
  master->AddPlayed(2, CZelkCardMaster::kFaceDown);
  master->AddPlayed(2, 17);
  const int seat = master->ChairToSeat(2);
  ASSERT_EQ(seat, 1);
  EXPECT_EQ(master->GetPlayed(seat)[0], 17);
  EXPECT_EQ(master->GetPlayed(seat)[1], CZelkCardMaster::kFaceDown);
  EXPECT_EQ(master->GetPlayed(seat)[2], -1);
  // Unknown chairs are dropped; a full list takes nothing more.
  master->AddPlayed(7, 1);
  master->AddPlayed(-1, 1);
  for (int k = 0; k < 40; ++k) master->AddPlayed(3, k);
  EXPECT_EQ(master->GetPlayed(master->ChairToSeat(3))[31], 31);
}

TEST_F(CardMasterTest, MenuListsOtherPlayersAndCloseAllHidesEverything) {
  master->LayoutPanels();  // on the table, where the menu opens in view
  Send(80000002);
  CLmPopupMenu* menu = master->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsShown());
  // Drawn, and above the panel it may overlap.
  EXPECT_GE(f.registry->PaintIndex(menu->GetBody()->GetId()), 0);
  EXPECT_EQ(menu->GetLayer(), master->GetPanel()->GetLayer());
  EXPECT_GT(menu->GetZ(), master->GetPanel()->GetZ());
  const char* expected[] = {"p0", "p2", "p3", "全部展开", "全部关闭", "取消"};
  for (int k = 0; k < 6; ++k) {
    ASSERT_NE(menu->GetItem(k), nullptr) << k;
    EXPECT_EQ(menu->GetItem(k)->GetText(), expected[k]) << k;
  }
  Send(80000003);
  EXPECT_FALSE(menu->IsShown());
  for (int seat = 1; seat < 4; ++seat) {
    ASSERT_NE(master->GetPlayerPanel(seat), nullptr);
    EXPECT_TRUE(master->GetPlayerPanel(seat)->IsShown());
  }
  EXPECT_EQ(master->GetPlayerPanel(0), nullptr);
  Send(80000002);
  EXPECT_TRUE(menu->IsShown());
  Send(80000004);
  EXPECT_FALSE(menu->IsShown());
  for (int seat = 1; seat < 4; ++seat) EXPECT_FALSE(master->GetPlayerPanel(seat)->IsShown());
}

TEST_F(CardMasterTest, APlayerPanelIsPulledBackInsideTheTable) {
  TestObject* board = f.Add(790, 5, 10, 10);
  board->SetName("玩家姓名板1");
  master->ShowPlayerPanel(2);  // seat 1
  CLmCanvas* p = master->GetPlayerPanel(1);
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->GetX(), 800 - 70);
  EXPECT_DOUBLE_EQ(p->GetY(), 50);
  p->MoveTo(-500, 900);  // dragged away
  master->LayoutPanels();
  EXPECT_DOUBLE_EQ(p->GetX(), 800 - 70);
  EXPECT_DOUBLE_EQ(p->GetY(), 50);
}

// "剩余%d张" in white at (50, 16): with block glyphs 14 wide (digits 7), three digits reach
// past x = 106 and two do not.
TEST(CardMasterText, TheCountLineGrowsWithTheCount) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  OwnedImage back;
  OwnedImage::Make32(back, 300, 200, 1, [](int, int, int) { return 0xFF404040u; });
  f.painter->images["bit_cardmaster"] = &back.desc;
  auto* master = new CZelkCardMaster;
  f.owner->RegisterObject(master);
  master->OnCreate();
  for (int id = 0; id < 108; ++id) master->AddRemaining(id);
  master->DrawMainPanel();
  CLmCanvas* c = master->GetPanel();
  EXPECT_GT(c->GetPixel(52, 20) & 0xFFu, 0xF0u);
  EXPECT_GT(c->GetPixel(109, 20) & 0xFFu, 0xF0u);
  for (int id = 0; id < 27; ++id) master->RemoveRemaining(id);  // hidden: no redraw yet
  EXPECT_GT(c->GetPixel(109, 20) & 0xFFu, 0xF0u);
  master->Show();
  master->RemoveRemaining(27);
  EXPECT_EQ(master->GetRemainingCount(), 80);
  EXPECT_GT(c->GetPixel(52, 20) & 0xFFu, 0xF0u);
  EXPECT_EQ(c->GetPixel(109, 20), 0x404040u);
}

// The menu's items stand on the engine's white item board: their names must be dark to be read.
TEST(CardMasterText, MenuNamesAreDarkOnTheWhiteItems) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  OwnedImage back;
  OwnedImage::Make32(back, 300, 200, 1, [](int, int, int) { return 0xFF404040u; });
  f.painter->images["bit_cardmaster"] = &back.desc;
  auto* master = new CZelkCardMaster;
  f.owner->RegisterObject(master);
  master->OnCreate();
  master->SetOwnChair(0);
  master->SetNameSource([](int chair) { return "p" + std::to_string(chair); });
  EngineMessage m;
  master->OnMessage(&MakeEngineMessage(m, 0, 80000002, 0, 0));
  ASSERT_NE(master->GetMenu(), nullptr);
  CLmCanvas* board = master->GetMenu()->GetItem(0)->GetBoard();
  int dark = 0;
  for (int y = 0; y < board->GetCanvasHeight(); ++y)
    for (int x = 0; x < board->GetCanvasWidth(); ++x) dark += (board->GetPixel(x, y) & 0xFFu) < 0x60u;
  EXPECT_GT(dark, 20);
}

// A player's name is shown as he wrote it, in the player panel and in the menu: a name holding a
// tag draws as its lookalike without one, neither restyling the board nor losing its letters.
TEST(CardMasterText, NamesHoldingTagsDrawAsText) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  OwnedImage back, playerBack;
  OwnedImage::Make32(back, 300, 200, 1, [](int, int, int) { return 0xFF404040u; });
  OwnedImage::Make32(playerBack, 260, 100, 1, [](int, int, int) { return 0xFF303030u; });
  f.painter->images["bit_cardmaster"] = &back.desc;
  f.painter->images["bit_cardmaster_player"] = &playerBack.desc;
  // The player panel of chair 2 and the menu's first item (chair 0), as drawn for `name`.
  auto drawn = [&](const std::string& name) {
    auto* master = new CZelkCardMaster;
    f.owner->RegisterObject(master);
    master->OnCreate();
    master->Show();
    master->SetOwnChair(1);
    master->SetNameSource([name](int) { return name; });
    EngineMessage m;
    master->OnMessage(&MakeEngineMessage(m, 0, 80000001, 2, 0));
    master->OnMessage(&MakeEngineMessage(m, 0, 80000002, 0, 0));
    std::vector<CLmCanvas*> boards = {master->GetMenu()->GetItem(0)->GetBoard()};
    for (int seat = 0; seat < 4; ++seat)
      if (CLmCanvas* panel = master->GetPlayerPanel(seat); panel && panel->IsShown()) boards.push_back(panel);
    EXPECT_EQ(boards.size(), 2u);
    std::vector<std::uint32_t> pixels;
    for (CLmCanvas* c : boards)
      pixels.insert(pixels.end(), c->GetPixels(), c->GetPixels() + c->GetCanvasWidth() * c->GetCanvasHeight());
    return pixels;
  };
  for (const std::string& name : markup_names::TagNames()) {
    EXPECT_TRUE(drawn(name) == drawn(markup_names::Lookalike(name))) << name;
  }
}

// What the counter draws: its panel and the faces of its close and menu buttons.
std::vector<CLmObject*> ShownParts(CZelkCardMaster* master) {
  std::vector<CLmObject*> parts{master->GetPanel()};
  for (const ChildLink* l = master->GetPanel()->FirstChildLink(); l && parts.size() < 16; l = l->next) {
    auto* control = dynamic_cast<CLmControl*>(l->child);
    parts.push_back(control ? control->GetBody() : l->child);
  }
  return parts;
}

// Laid out, the counter stands at the side panel's foot above the input line, clear of the
// table's boards, hands and buttons; a side panel too narrow for it puts it on the table.
// Its menu button stands clear of the count line.
TEST_F(CardMasterTest, ThePanelStandsBesideTheTableAboveTheInputLine) {
  OwnedImage input;
  OwnedImage::Make32(input, 60, 64, 1, [](int, int, int) { return 0xFF000000u; });
  f.painter->images["SystemInputBar"] = &input.desc;
  master->SetTableRect(LmRect{0, 0, 480, 600});  // the view is 800 x 600, the panel 300 wide
  master->LayoutPanels();
  EXPECT_GE(master->GetLeft(), 480);
  EXPECT_LE(master->GetRight(), 800);
  EXPECT_LE(master->GetBottom(), 600 - 64);
  EXPECT_GE(master->GetTop(), 0);
  // Too narrow a side panel: on the table, in its top part, away from where the plays land.
  master->SetTableRect(LmRect{100, 0, 700, 600});
  master->LayoutPanels();
  EXPECT_GE(master->GetLeft(), 100);
  EXPECT_LE(master->GetRight(), 700);
  EXPECT_LE(master->GetBottom(), 300);
  // The count line "剩余108张" at (50, 16), 14 pixels a character, ends at 50 + 3 * 14 + 3 * 7.
  const std::vector<CLmObject*> parts = ShownParts(master);
  ASSERT_EQ(parts.size(), 3u);
  for (CLmObject* button : {parts[1], parts[2]}) EXPECT_GE(button->GetLeft(), master->GetPanel()->GetLeft() + 113);
  EXPECT_TRUE(parts[1]->GetRight() <= parts[2]->GetLeft() || parts[2]->GetRight() <= parts[1]->GetLeft());
}

// With the side panel folded away the table has the whole window, and the counter looks for a
// place on it. The table as laid out at 1050 x 600 and at the restored 800 x 600 (rectangles
// from the screen: left, top, right, bottom), with a hand and a play out.
struct TableCase {
  const char* name;
  int width;
  std::vector<LmRect> boards, names, rest;  // names: the name and portrait part of each board
};

TEST_F(CardMasterTest, FoldedAwayThePanelFindsAPlaceClearOfTheTable) {
  OwnedImage input;
  OwnedImage::Make32(input, 60, 64, 1, [](int, int, int) { return 0xFF000000u; });
  f.painter->images["SystemInputBar"] = &input.desc;
  const TableCase cases[] = {
      {"1050",
       1050,
       {{372, 27, 670, 65}, {5, 160, 45, 460}, {998, 160, 1038, 460}, {372, 558, 670, 600}},
       {{372, 27, 670, 65}, {5, 230, 45, 410}, {998, 210, 1038, 390}, {372, 558, 670, 600}},
       {// hands, then counts
        {397, 65, 653, 132}, {45, 197, 112, 430}, {930, 178, 998, 435}, {220, 450, 822, 560},
        {657, 90, 693, 106}, {77, 428, 112, 445}, {962, 447, 998, 463},
        // buttons: 上轮 理牌 托管, the sort row, the play row, 投降; the base score, a play, the clock
        {955, 462, 1025, 548}, {840, 565, 1035, 592}, {403, 382, 638, 415}, {483, 327, 558, 360},
        {20, 40, 130, 70}, {200, 255, 320, 365}, {300, 385, 320, 410}}},
      {"800",
       800,
       {{247, 27, 545, 65}, {5, 160, 45, 460}, {748, 160, 788, 460}, {247, 558, 545, 600}},
       {{247, 27, 545, 65}, {5, 230, 45, 410}, {748, 210, 788, 390}, {247, 558, 545, 600}},
       {{272, 65, 527, 132}, {45, 197, 112, 430}, {680, 178, 748, 435}, {152, 463, 638, 560},
        {530, 90, 568, 106}, {77, 443, 112, 460}, {713, 447, 748, 463},
        {705, 462, 775, 548}, {590, 565, 785, 592}, {278, 397, 514, 430}, {358, 342, 433, 375},
        {185, 262, 287, 357}, {168, 397, 205, 428}}},
  };
  auto add = [&](const LmRect& r) {
    return f.Add((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, r.right - r.left, r.bottom - r.top);
  };
  auto overlap = [&](const LmRect& r) {
    const LmRect m{static_cast<int>(master->GetLeft()), static_cast<int>(master->GetTop()),
                   static_cast<int>(master->GetRight()), static_cast<int>(master->GetBottom())};
    LmRect both;
    return LmIntersectRect(both, m, r) ? both : LmRect{};
  };
  // The skin's panel, 240 x 165; the fixture's own counter is closed.
  OwnedImage skinBack;
  OwnedImage::Make32(skinBack, 240, 165, 1, [](int, int, int) { return 0xFF404040u; });
  f.painter->images["bit_cardmaster"] = &skinBack.desc;
  master->Hide();
  master->Invalidate();
  master = new CZelkCardMaster;
  f.owner->RegisterObject(master);
  master->OnCreate();
  master->Show();
  master->Invalidate();
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.painter->viewWidth = c.width;
    f.registry->SetViewCentre(c.width / 2.0, 300);
    f.registry->SetViewSize(c.width, 600);
    std::vector<CLmObject*> laid;
    for (const auto* list : {&c.boards, &c.names, &c.rest})
      for (const LmRect& r : *list) laid.push_back(add(r));
    // A hand is a row of cards, each its own sprite.
    for (int hand = 0; hand < 4; ++hand) {
      const LmRect r = c.rest[hand];
      const bool across = r.right - r.left > r.bottom - r.top;
      for (int k = 0; k < 26; ++k) {
        const int at = (across ? r.right - r.left - 60 : r.bottom - r.top - 60) * k / 25;
        laid.push_back(add(across ? LmRect{r.left + at, r.top, r.left + at + 60, r.bottom}
                                  : LmRect{r.left, r.top + at, r.right, r.top + at + 60}));
      }
    }
    laid.push_back(add(LmRect{0, 25, c.width - 12, 600}));  // the felt: under everything
    master->SetTableRect(LmRect{0, 25, c.width - 12, 600});
    const LmRect baseScore{20, 40, 130, 70};
    master->SetKeepClear({baseScore});
    master->LayoutPanels();
    EXPECT_GE(master->GetLeft(), 0);
    EXPECT_GE(master->GetTop(), 25);
    EXPECT_LE(master->GetRight(), c.width - 12);
    EXPECT_LE(master->GetBottom(), 600);
    EXPECT_TRUE(overlap(baseScore).right <= overlap(baseScore).left) << "the base score covered";
    // 1050 wide has a place that touches nothing; 800 wide has none 240 x 165 anywhere, and below
    // the base score only the top ends of the left board, its name part and its face-down hand
    // are covered.
    for (const auto* list : {&c.rest, &c.names, &c.boards}) {
      for (const LmRect& r : *list) {
        const LmRect o = overlap(r);
        if (o.right <= o.left) continue;
        EXPECT_LT(c.width, 1000) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_EQ(o.top, r.top) << r.left << "," << r.top;
        EXPECT_LE(o.bottom - o.top, 80) << r.left << "," << r.top;
        EXPECT_LT(r.left, 120) << "not at the left side: " << r.left << "," << r.top;
      }
    }
    // Unfolded the panel goes back to the side panel's foot.
    master->SetTableRect(LmRect{0, 25, c.width - 300, 600});
    master->LayoutPanels();
    EXPECT_GE(master->GetLeft(), c.width - 300);
    EXPECT_LE(master->GetBottom(), 600 - 64);
    for (CLmObject* o : laid) {
      o->Hide();
      o->Invalidate();
    }
  }
}

// Closed, the counter draws nothing when the table is laid out: not its buttons either.
TEST_F(CardMasterTest, AClosedCounterLaidOutDrawsNothing) {
  auto* closed = new CZelkCardMaster;
  f.owner->RegisterObject(closed);
  closed->OnCreate();
  closed->SetTableRect(LmRect{0, 0, 480, 600});
  closed->LayoutPanels();
  for (CLmObject* part : ShownParts(closed)) EXPECT_LT(f.registry->PaintIndex(part->GetId()), 0) << part->GetId();
  closed->Show();
  closed->Invalidate();
  for (CLmObject* part : ShownParts(closed)) EXPECT_GE(f.registry->PaintIndex(part->GetId()), 0) << part->GetId();
}

// A new window size refreshes the draw order before the table is laid out again: the counter
// moved back into view must take its place there again, not wait for a hide and a show.
TEST_F(CardMasterTest, AfterANewSizeEveryPartIsDrawnAgain) {
  master->SetTableRect(LmRect{0, 0, 800, 600});
  master->LayoutPanels();
  for (CLmObject* part : ShownParts(master)) ASSERT_GE(f.registry->PaintIndex(part->GetId()), 0);
  // The window restored to 600 wide: the registry's view shrinks first, leaving the counter's
  // right end outside, then the table is laid out.
  f.registry->SetViewCentre(300, 300);
  f.registry->SetViewSize(600, 600);
  master->SetTableRect(LmRect{0, 0, 600, 600});
  master->LayoutPanels();
  ASSERT_LE(master->GetRight(), 600);
  for (CLmObject* part : ShownParts(master))
    EXPECT_GE(f.registry->PaintIndex(part->GetId()), 0) << part->GetId();
}

}  // namespace
