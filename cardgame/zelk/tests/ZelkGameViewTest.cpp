// This game's table view: what creation builds, chairs and places before and after the
// partnerships are known, the card backs by table width, the reset before a game, the deal of the
// 108 cards with the turned-up card and partners, and the end of a game with its results box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "cardgame/zelk/tests/ZelkViewTestSupport.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/ReplayFile.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "rules/Cards.h"

namespace {

constexpr int kWatch = 1;

// The view, recording the engine messages it is sent.
class RecordingZelkView : public TestZelkView {
 public:
  int OnMessage(EngineMessage* message) override {
    if (message != nullptr) codes.push_back(message->code);
    return TestZelkView::OnMessage(message);
  }
  std::vector<int> codes;
};

class ZelkGameViewTest : public ::testing::Test {
 protected:
  ZelkGameViewTest() : images(*f.painter), zelkImages(*f.painter), app(folder.path), host(app) {}
  // Own user 7 in `chair`; users 7 + k sit in chairs (chair + k) mod 4, named "p<chair>".
  RecordingZelkView* Make(int chair = 0, int lookOn = 0, int width = 1200) {
    app.Seat(7, chair, lookOn);
    for (int k = 0; k < 4; ++k) {
      const int c = (chair + k) % 4;
      app.AddPlayer(c, 7 + k, ("p" + std::to_string(c)).c_str());
    }
    auto* view = new RecordingZelkView;
    view->SetName("MainGame");
    f.owner->RegisterObject(view);
    SetRect(view, width);
    return view;
  }
  static void SetRect(CZelkGameView* view, int width) { SetTableArea(view, 0, 0, width, 800); }
  TableState& State() { return *host.data.GetTableState(); }
  // A start record of a game: 27 cards each, own ids 0-26 at a player's chair, the opposite
  // player's 27-53; the turned-up card 40 drawn by chair 1, its other copy (94) by chair 2.
  void StartGame(int current) {
    TableState& s = State();
    s.head.gameNumber = 2;
    s.head.cardsPerSeat = 27;
    for (int i = 0; i < 27; ++i) {
      s.head.ownHand[i] = i;
      s.head.partnerHand[i] = 27 + i;
    }
    s.head.turnedCard = 40;
    s.head.turnedPosition = 54;
    s.head.banker = 1;
    s.head.leaderPartner = 2;
    s.head.recordPartner = 2;
    s.head.currentChair = current;
    s.head.firstTurnSeconds = 25;
    for (int c = 0; c < 4; ++c) s.head.handPoints[c] = 50 + c;
  }
  std::string Chat() const {
    std::string all;
    for (const std::string& l : app.chat) all += "[" + l + "]";
    return all;
  }
  bool ChatHas(const std::string& text) const {
    return std::any_of(app.chat.begin(), app.chat.end(), [&](const std::string& l) { return l == text; });
  }

  BlockFonts blocks;  // texts draw as blocks of their width
  WidgetFixture f{&blocks};
  ViewImages images;
  ZelkImages zelkImages;
  TempFolder folder;
  TestTableApp app;
  TestZelkHost host;
};

TEST_F(ZelkGameViewTest, CreationBuildsTheTableAndKeepsBoardsByChairOrder) {
  CZelkGameView* view = Make(2);
  EXPECT_EQ(view->GetSpriteCount(), 108);
  EXPECT_EQ(view->GetMaxCards(), 108);
  for (int i = 0; i < 108; ++i) ASSERT_NE(view->ZelkSprite(i), nullptr) << i;
  ASSERT_NE(view->flipSprite, nullptr);
  for (int i = 0; i < kZelkSmallSprites; ++i) ASSERT_NE(view->SmallSprite(i), nullptr) << i;
  // The board of chair c stands at index (c - own) mod 4 and carries its name.
  for (int chair = 0; chair < 4; ++chair) {
    const int index = (chair + 2) % 4;
    ASSERT_NE(view->ZelkBoard(index), nullptr) << chair;
    EXPECT_EQ(view->ZelkBoardOfChair(chair), view->ZelkBoard(index));
    EXPECT_STREQ(view->ZelkBoard(index)->GetName(), ("玩家姓名板" + std::to_string(index)).c_str());
  }
  for (const char* name : {"btn_StartGame", "btn_change", "btnThrow", "btnPass", "btnRemaind", "btn_5TK",
                           "btn_SortBig", "btn_LastThrow", "理牌", "恢复", "btnbuliang", "btnliang", "投降",
                           "手机二维码_按钮", "手机二维码_关闭", "手机二维码_前去官网"})
    EXPECT_NE(view->FindObjectByName(name), nullptr) << name;
  // The QR buttons ride on the hidden panel.
  ASSERT_NE(view->qrPanel, nullptr);
  EXPECT_FALSE(view->qrPanel->IsShown());
  EXPECT_NE(view->qrPanel->GetChildLink(view->qrCloseButton->GetId()), 0u);
  // No game runs: the table is reset.
  EXPECT_EQ(State().lastPlayChair, -1);
  EXPECT_EQ(view->ZelkSprite(5)->state, kCardInDeck);
  EXPECT_EQ(view->ZelkSprite(5)->positionIndex, 5);
}

TEST_F(ZelkGameViewTest, PlacesFollowTheChairsUntilThePartnershipsAreKnown) {
  CZelkGameView* view = Make(3);
  for (int chair = 0; chair < 4; ++chair) {
    EXPECT_EQ(view->GetSeatIndex(chair, 0), (chair + 1) % 4) << chair;
    EXPECT_EQ(view->GetSeatIndex(chair, 1), (chair + 1) % 4) << chair;
    EXPECT_EQ(view->SeatToChair((chair + 1) % 4), chair);
    EXPECT_EQ(view->GetNextChair(chair), (chair + 3) % 4);
  }
  EXPECT_EQ(view->GetSeatIndex(5, 0), -1);
  EXPECT_EQ(view->GetSeatIndex(-1, 1), -1);
  EXPECT_EQ(view->SeatToChair(4), -1);

  // The turned-up card's holder 0 and its partner 1: play alternates 0, 3, 1, 2.
  State().head.banker = 0;
  State().head.leaderPartner = 1;
  const struct {
    int own, places[4];  // the chair at places 0-3 (bottom, left, top, right)
  } cases[] = {{0, {0, 2, 1, 3}}, {1, {1, 3, 0, 2}}, {2, {2, 1, 3, 0}}, {3, {3, 0, 2, 1}}};
  for (const auto& c : cases) {
    app.SetOwnChair(c.own);
    for (int place = 0; place < 4; ++place) {
      EXPECT_EQ(view->SeatToChair(place), c.places[place]) << c.own << "/" << place;
      EXPECT_EQ(view->GetSeatIndex(c.places[place], 1), place) << c.own << "/" << place;
    }
    // The partner sits at the top, the next to play at the right.
    EXPECT_EQ(view->IsOppositeChair(c.places[2]), 1) << c.own;
    EXPECT_EQ(view->GetNextChair(c.own), c.places[3]) << c.own;
    EXPECT_EQ(view->SeatNext(0), 3);
    EXPECT_EQ(view->SeatPrev(0), 1);
    // The board array keeps the chair order.
    EXPECT_EQ(view->GetSeatIndex((c.own + 1) % 4, 0), 1);
  }
}

TEST_F(ZelkGameViewTest, CardBacksFollowTheWidthOfTheTable) {
  CZelkGameView* view = Make(0);
  const struct {
    int width, largeH, smallW;
  } cases[] = {{1000, 96, 50}, {1001, 110, 50}, {1400, 110, 50}, {1401, 132, 71}};
  for (const auto& c : cases) {
    SetRect(view, c.width);
    EXPECT_EQ(view->GetIntProperty(kPropLargeCardHeight), c.largeH) << c.width;
    EXPECT_EQ(view->GetIntProperty(kPropSmallCardWidth), c.smallW) << c.width;
    EXPECT_EQ(view->GetIntProperty(kPropBoardHeight), 40);
    EXPECT_EQ(view->GetIntProperty(kPropNoticeNameColour), 0xF67130);
  }
}

TEST_F(ZelkGameViewTest, ResetClearsTheTrickMemoryAndPlacesBoardsByGame) {
  CZelkGameView* view = Make(0);
  State().lastPlayChair = 2;
  State().showHandAllowed = 1;
  State().levelValue = 7;
  State().seats[1].pointsWon = 30;
  view->lastTrickIds[1][0] = 17;
  view->passCounts[2] = 3;
  view->handPoints[0] = 40;
  view->newTrickFlag = 0;
  view->ZelkSprite(3)->state = kCardOnTable;
  view->ZelkSprite(3)->cardId = 9;

  // The second game of a table, the first one's partnerships known: boards follow play order.
  State().head.gameNumber = 2;
  State().head.banker = 0;
  State().head.leaderPartner = 1;
  view->ResetTable();
  EXPECT_EQ(State().lastPlayChair, -1);
  EXPECT_EQ(State().showHandAllowed, 0);
  EXPECT_EQ(State().levelValue, 1);
  EXPECT_EQ(State().seats[1].pointsWon, 0);
  EXPECT_EQ(view->lastTrickIds[1][0], -1);
  EXPECT_EQ(view->passCounts[2], 0);
  EXPECT_EQ(view->handPoints[0], 0);
  EXPECT_EQ(view->newTrickFlag, 1);
  EXPECT_EQ(view->ZelkSprite(3)->state, kCardInDeck);
  EXPECT_EQ(view->ZelkSprite(3)->cardId, -1);
  EXPECT_EQ(view->ZelkBoardOfChair(1)->GetSeat(), 2);  // the partner at the top
  EXPECT_EQ(view->ZelkBoardOfChair(2)->GetSeat(), 1);

  // The first game of a table: boards by chair order.
  State().head.gameNumber = 1;
  view->ResetTable();
  EXPECT_EQ(view->ZelkBoardOfChair(1)->GetSeat(), 1);
  EXPECT_EQ(view->ZelkBoardOfChair(2)->GetSeat(), 2);
}

TEST_F(ZelkGameViewTest, TheDealReachesAll108CardsInTheRightHands) {
  const struct {
    const char* who;
    int lookOn, options, replay;
    bool oppositeFaces, ownFaces;
  } cases[] = {
      {"player", 0, 0, 0, false, true},
      {"player, opposite shown", 0, 0x1, 0, true, true},
      {"watcher", kWatch, 0x1, 0, false, false},
      {"replay", 0, 0, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    app.chat.clear();
    RecordingZelkView* view = Make(0, c.lookOn);
    app.SetRoomOptions(c.options);
    app.SetReplayMode(c.replay != 0);
    host.data.ClearTableState();
    StartGame(0);
    view->ResetTable();
    view->OnDealStart();
    if (c.replay == 0) {
      EXPECT_TRUE(view->IsDealing());
      EXPECT_EQ(view->handPoints[3], 53);
      f.RunFor(108 * 30 + 60);
      EXPECT_FALSE(view->IsDealing());
      EXPECT_EQ(view->dealIndex, 108);
      EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), kViewDealStep), 108);
      EXPECT_TRUE(ChatHas(" <c=3307740>p1<c=0>抓到翻牌<c=11153950>" + view->GetCardName(40) + "\r\n")) << Chat();
      EXPECT_EQ(view->flipSprite->cardId, 40);
      EXPECT_EQ(view->flipSprite->state, kCardOnTable);
    }
    std::set<int> ownIds, oppositeIds;
    int perChair[4] = {};
    for (int k = 0; k < 108; ++k) {
      CZelkCardSprite* s = view->ZelkSprite(k);
      ASSERT_GE(s->ownerChair, 0);
      ASSERT_LT(s->ownerChair, 4);
      EXPECT_EQ(s->state, kCardInHand) << k;
      ++perChair[s->ownerChair];
      if (c.replay == 0) {
        EXPECT_EQ(s->ownerChair, k % 4) << k;
      }
      EXPECT_EQ(s->seat, view->GetSeatIndex(s->ownerChair, 1)) << k;
      if (s->ownerChair == 0) {
        if (c.ownFaces) {
          ownIds.insert(s->cardId);
        } else {
          EXPECT_EQ(s->cardId, -1) << k;
        }
      } else if (view->IsOppositeChair(s->ownerChair) != 0 && c.oppositeFaces) {
        oppositeIds.insert(s->cardId);
      } else {
        EXPECT_EQ(s->cardId, -1) << k;
        EXPECT_EQ(s->faceUp, 0) << k;
      }
    }
    for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(perChair[chair], 27);
    std::set<int> dealtOwn, dealtOpposite;
    for (int i = 0; i < 27; ++i) {
      dealtOwn.insert(i);
      dealtOpposite.insert(27 + i);
    }
    if (c.ownFaces) {
      EXPECT_EQ(ownIds, dealtOwn);
    }
    if (c.oppositeFaces) {
      EXPECT_EQ(oppositeIds, dealtOpposite);
    }

    // The partners: 1 s after the last card (100 ms in a replay).
    f.RunFor(1100);
    EXPECT_TRUE(ChatHas(" <c=3307740>p2<c=0>抓到另一张<c=11153950>" + view->GetCardName(40) + "\r\n"));
    EXPECT_TRUE(ChatHas(" <c=3307740>p1<c=0>与<c=3307740>p2<c=0>一组\r\n"));
    EXPECT_EQ(view->flipSprite->state, kCardGone);
    EXPECT_FALSE(view->flipSprite->IsShown());
    for (int chair = 0; chair < 4; ++chair)
      EXPECT_EQ(view->ZelkBoardOfChair(chair)->GetTeamMark(), chair == 1 || chair == 2 ? 1 : 0) << chair;
    // Holder 1 with partner 2: play runs 1, 0, 2, 3, so the own chair 0 faces chair 3.
    EXPECT_EQ(view->ZelkBoardOfChair(3)->GetSeat(), 2);
    // Own cards take input again; the judge step is asked for by the player to move only.
    for (int k = 0; k < 108; ++k)
      EXPECT_EQ(view->ZelkSprite(k)->IsInputBound(), view->ZelkSprite(k)->ownerChair == 0) << k;
    if (c.lookOn) {
      EXPECT_TRUE(view->sent.empty());
    } else {
      ASSERT_EQ(view->sent.size(), 1u);
      EXPECT_EQ(view->sent[0].id, kGameMsgJudge);
      EXPECT_EQ(view->sent[0].wantsReply, 1);
      EXPECT_EQ(view->sent[0].bytes, std::vector<std::uint8_t>(8, 0));
    }
    view->Hide();
    view->SetName("old");
  }
}

// On a slow table the server's records outrun the deal: a play of cards not yet dealt out, and a
// shown hand, find the whole hand, and nothing is dealt after them.
TEST_F(ZelkGameViewTest, APlayAndAShownHandThatComeDuringTheDealFindTheWholeHand) {
  RecordingZelkView* view = Make(2, kWatch);
  host.data.ClearTableState();
  StartGame(2);
  view->ResetTable();
  view->OnDealStart();
  f.RunFor(5 * 30);  // chair 2 holds one card so far
  ASSERT_TRUE(view->IsDealing());
  ThrowRecord r;
  std::memset(&r, 0, sizeof(r));
  r.chair = 2;
  r.nextChair = 3;
  r.nextSeconds = 20;
  r.play.type = kPlayTriple;
  r.play.count = 3;
  r.play.ids[0] = 60, r.play.ids[1] = 61, r.play.ids[2] = 62;
  view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&r), static_cast<std::uint32_t>(kThrowHeadSize + 12));
  EXPECT_FALSE(view->IsDealing());
  EXPECT_EQ(view->CountCards(2, kCardInHand), 24);
  EXPECT_EQ(view->CountCards(2, kCardOnTable), 3);
  // The hand shown to its watcher: every card of it face up.
  std::vector<std::uint8_t> shown(12 + 24 * 4, 0);
  const auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(shown.data() + at, &v, 4); };
  put(4, 2);
  put(8, 24);
  for (int i = 0; i < 24; ++i) put(12 + 4 * static_cast<std::size_t>(i), 70 + i);
  view->OnShowCards(shown.data(), static_cast<std::uint32_t>(shown.size()));
  f.RunFor(108 * 30 + 60);  // the deal's own steps that are left change nothing
  EXPECT_EQ(view->CountCards(2, kCardInHand), 24);
  EXPECT_EQ(view->IsViewingHand(), 1);
  std::int32_t ids[64];
  const int n = view->GetHandIds(ids);
  std::sort(ids, ids + n);
  std::vector<int> want;
  for (int i = 0; i < 24; ++i) want.push_back(70 + i);
  EXPECT_EQ(std::vector<int>(ids, ids + n), want);
}

TEST_F(ZelkGameViewTest, JudgeReplyStartsPlayHalfASecondLater) {
  RecordingZelkView* view = Make(0);
  StartGame(0);
  State().head.turnSeconds = 20;
  State().head.status = 0x10;
  view->OnJudgeReply(nullptr, 0);
  f.RunFor(400);
  EXPECT_EQ(host.data.GetStatus(), 0x10);
  f.RunFor(200);
  EXPECT_EQ(host.data.GetStatus(), 0x101);
  EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), kZelkStartPlay), 1);
}

TEST_F(ZelkGameViewTest, GameEndWritesTheScoresAndOpensTheResultsBox) {
  RecordingZelkView* view = Make(0);
  view->sortType = 5;
  ResultRecord& r = *host.data.GetResultRecord();
  r.kind = 1;
  r.scoreChange[0] = -30;
  r.scoreChange[1] = 0;
  r.scoreChange[2] = 45;
  r.scoreChange[3] = -15;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 32; ++i) r.handLeft[c][i] = i < 2 ? 60 + 2 * c + i : -1;
  r.multiplier = 2;
  r.heldChairs[0] = 0;  // the own chair is held at the table
  r.heldChairs[1] = 2;
  host.advert = true;
  app.AddPlayer(3, 10, "<u>");  // a name that would be markup

  view->OnGameEnd();
  EXPECT_EQ(host.sortTypeSetting, 5);
  EXPECT_EQ(host.flashes, 1);
  // Names padded to 21 - (length + 2) blanks; a negative score keeps its sign, others get "+".
  EXPECT_TRUE(ChatHas(" <c=255>[p0]" + std::string(17, ' ') + "<c=255>-30分\r\n"));
  EXPECT_TRUE(ChatHas(" <c=2302755>[p1]" + std::string(17, ' ') + "<c=2302755>+0分\r\n"));
  EXPECT_TRUE(ChatHas(" <c=2302755>[p2]" + std::string(17, ' ') + "<c=2302755>+45分\r\n"));
  EXPECT_TRUE(ChatHas(" <c=2302755>[#<u#>]" + std::string(16, ' ') + "<c=2302755>-15分\r\n")) << Chat();
  EXPECT_TRUE(ChatHas("p0\r\np2\r\n被逼统,不允许退出游戏。\r\n"));
  EXPECT_EQ(host.advertPages, std::vector<std::string>({"刷新排名"}));

  ASSERT_NE(view->resultCanvas, nullptr);
  EXPECT_TRUE(view->resultCanvas->IsShown());
  EXPECT_DOUBLE_EQ(view->resultCanvas->GetX(), 600);
  EXPECT_DOUBLE_EQ(view->resultCanvas->GetY(), 400);
  // Rows: own chair, partner, previous, next; each row's portrait follows the box.
  EXPECT_DOUBLE_EQ(view->resultPortraits[1]->GetY(), view->resultCanvas->GetTop() + 94 + 40 + 16);
  // Held: the game restarts for the own player 10 s later.
  f.RunFor(9900);
  EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), kZelkRestartHeld), 0);
  f.RunFor(200);
  EXPECT_EQ(std::count(view->codes.begin(), view->codes.end(), kZelkRestartHeld), 1);

  // Closing hides the box; a second game end reuses it.
  view->OnCommand122();
  EXPECT_FALSE(view->resultCanvas->IsShown());
  CLmCanvas* box = view->resultCanvas;
  view->OnGameEnd();
  EXPECT_EQ(view->resultCanvas, box);
  EXPECT_TRUE(box->IsShown());
}

}  // namespace

namespace {

TEST_F(ZelkGameViewTest, TheChangeTableButtonStandsBesideTheStartButtonWhereTablesCanBeChanged) {
  for (int kind : {0, 192}) {
    SCOPED_TRACE(kind);
    RecordingZelkView* view = Make(0);
    app.Seat(7, 0, 0, kind);
    view->ShowStartButton();
    f.Run();
    CLmObject* change = view->changeButton->GetBody();
    EXPECT_EQ(f.registry->PaintIndex(change->GetId()) >= 0, kind == 192);
    if (kind == 192) {
      EXPECT_DOUBLE_EQ(view->changeButton->GetX(),
                       view->startButton->GetX() + view->changeButton->GetWidth() + 20);
      const LmRect v = f.registry->GetViewRect();
      EXPECT_EQ(f.registry->HitTest(static_cast<int>(change->GetX()) - v.left, static_cast<int>(change->GetY()) - v.top),
                change);
    }
    f.registry->DeleteObject(view->GetId());
    f.Run();
  }
}

TEST_F(ZelkGameViewTest, TheMultiplierMarkGoesToTheRowWhoseScoreRoseAboveItsCountedPoints) {
  // In a silver room the silver column runs the other way here: only the score decides the row.
  for (const bool silver : {false, true}) {
    SCOPED_TRACE(silver);
    app.SetRoomOptions(silver ? 4 : 0);
    RecordingZelkView* view = Make(0);
    State().head.scoreUnit = 2;
    ResultRecord& r = *host.data.GetResultRecord();
    std::memset(&r, 0, sizeof r);
    r.kind = 1;
    for (int c = 0; c < 4; ++c) {
      const bool own = c % 2 == 0;
      r.scoreChange[c] = own ? 8 : -8;
      r.countedPoints[c] = own ? 2 : 0;  // (8 - 2) / 2 = 3
      r.depositChange[c] = own ? -500 : 900;
      for (int i = 0; i < 32; ++i) r.handLeft[c][i] = -1;
    }
    view->OnGameEnd();
    f.Run();
    ASSERT_NE(view->resultMultiplierMark, nullptr);
    EXPECT_GE(f.registry->PaintIndex(view->resultMultiplierMark->GetId()), 0);
    // Row 0, the own partnership's.
    EXPECT_DOUBLE_EQ(view->resultMultiplierMark->GetY(), view->resultCanvas->GetTop() + 135);
    f.registry->DeleteObject(view->GetId());
    f.Run();
  }
}

// The point cards a chair has taken stand in rows of eight, none hidden by another, none on a clock's
// place, a pass sign or the auto-play banner, all on the table; at the table sizes of the restored, the smallest and the maximised
// window, for a chair at each place.
TEST_F(ZelkGameViewTest, SmallCardsStandInRowsClearOfEachOtherAndOfTheClocks) {
  RecordingZelkView* view = Make(0);
  const std::pair<int, int> tables[] = {{542, 570}, {755, 570}, {790, 570}, {990, 995}};
  for (const auto& [w, h] : tables) {
    SetTableArea(view, 0, 0, w, h);
    for (int chair = 0; chair < 4; ++chair) {
      SCOPED_TRACE(std::to_string(w) + " chair " + std::to_string(chair));
      view->ResetTable();
      std::vector<std::uint8_t> shown(104, 0);
      auto put = [&shown](std::size_t at, std::int32_t v) { std::memcpy(shown.data() + at, &v, 4); };
      for (int k = 0; k < 24; ++k) put(4 * k, k);
      put(96, 20);
      put(100, chair);
      view->OnShownCards(shown.data(), static_cast<std::uint32_t>(shown.size()));
      std::vector<LmRect> cards;
      for (int i = 0; i < view->GetSmallSpriteCount(); ++i) {
        CZelkSmallCardSprite* s = view->SmallSprite(i);
        ASSERT_TRUE(s->IsShown());
        cards.push_back({static_cast<int>(s->GetLeft()), static_cast<int>(s->GetTop()), static_cast<int>(s->GetRight()),
                         static_cast<int>(s->GetBottom())});
      }
      ASSERT_EQ(cards.size(), 20u);
      const ImageRef bannerImage = view->GetResource("animation_autoplaying", 0);
      ASSERT_GT(bannerImage.width, 0);
      const LmRect banner{w - 8 - bannerImage.width, 8, w - 8, 8 + bannerImage.height};
      LmRect both;
      for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_GE(cards[i].left, 0) << i;
        EXPECT_GE(cards[i].top, 0) << i;
        EXPECT_LE(cards[i].right, w) << i;
        EXPECT_LE(cards[i].bottom, h) << i;
        // In a row a card may lie on the next one's edge on a narrow table, leaving 12 pixels of
        // it (its index) in sight; rows stand apart.
        for (std::size_t j = i + 1; j < cards.size(); ++j) {
          if (cards[i].top == cards[j].top)
            EXPECT_GE(std::abs(cards[i].left - cards[j].left), 12) << i << " " << j;
          else
            EXPECT_FALSE(LmIntersectRect(both, cards[i], cards[j])) << i << " " << j;
        }
        // The clock of each chair's turn, two digits of 18 x 26 about its place.
        for (int c = 0; c < 4; ++c) {
          for (int kind = 0; kind < 2; ++kind) {
            CardPoint at{};
            view->ZelkBoardOfChair(c)->GetAnchor(kind, &at);
            const LmRect clock{at.x - 18, at.y - 13, at.x + 18, at.y + 13};
            EXPECT_FALSE(LmIntersectRect(both, cards[i], clock)) << i << " on the clock of chair " << c;
          }
          // Each chair's "不出" sign.
          CZelkPlayerBoard* board = view->ZelkBoardOfChair(c);
          board->ShowPass();
          CLmPicture* mark = board->GetPassMark();
          ASSERT_NE(mark, nullptr);
          const LmRect pass{static_cast<int>(mark->GetLeft()), static_cast<int>(mark->GetTop()),
                            static_cast<int>(mark->GetRight()), static_cast<int>(mark->GetBottom())};
          EXPECT_FALSE(LmIntersectRect(both, cards[i], pass)) << i << " on the pass sign of chair " << c;
          board->HidePass();
        }
        // The auto-play banner in the table's top right corner.
        EXPECT_FALSE(LmIntersectRect(both, cards[i], banner)) << i << " under the auto-play banner";
      }
    }
  }
}

TEST_F(ZelkGameViewTest, CardNamesJoinSuitAndFace) {
  CZelkGameView* view = Make(0);
  int checked = 0;
  for (int id = 0; id < 108; ++id) {
    const int suit = GetCardSuit(id), value = GetCardValue(id);
    if (value == 9 && suit == 2) {
      EXPECT_EQ(view->GetCardName(id), "红桃10");
      ++checked;
    }
    if (value == 15) {
      EXPECT_EQ(view->GetCardName(id), "大王");  // jokers have no suit name
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4);  // two decks
  EXPECT_EQ(view->GetCardName(-1), "");
  EXPECT_EQ(view->GetCardName(108), "");
}

}  // namespace

namespace {

// A recorded game keeps every chair's dealt hand of the game-end record as its special record.
// A seat bound again while cards are out (the partners re-seated, a match table, a replay's
// seats) keeps the standing figure away from the hands and plays; between games it stands there.
TEST_F(ZelkGameViewTest, TheStandingFigureStaysAwayWhileCardsAreOut) {
  RecordingZelkView* view = Make(0);
  host.gameFrame = f.Make<TestObject>();
  app.GetSeat(1)->SetInt(user_field::kPortrait, 5);
  CZelkPlayerBoard* board = view->ZelkBoardOfChair(1);
  ASSERT_NE(board, nullptr);
  board->BindSeat(1);
  EXPECT_TRUE(board->IsPortraitShown());
  for (const int state : {kCardInHand, kCardOnTable}) {
    view->ZelkSprite(5)->state = state;
    board->BindSeat(1);
    EXPECT_FALSE(board->IsPortraitShown()) << state;
  }
  view->ZelkSprite(5)->state = kCardInDeck;
  board->BindSeat(1);
  EXPECT_TRUE(board->IsPortraitShown());
  // Bound after the game's start but before the deal (a match table): the deal takes it away.
  StartGame(0);
  view->OnDealStart();
  EXPECT_FALSE(board->IsPortraitShown());
}

// Within blending's rounding of each other.
bool NearColour(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

// A name as long as a name can be (15 two-byte characters after a one-byte one) is cut clear
// of the partnership's points: its ink, in the partnership's colour, ends before the column's
// heading at x 224.
TEST_F(ZelkGameViewTest, TheResultsBoxCutsALongNameBeforeThePartnershipsPoints) {
  RecordingZelkView* view = Make(0);
  std::string longName = "x";
  for (int i = 0; i < 15; ++i) longName += "\xB0\xA1";
  app.AddPlayer(0, 7, longName.c_str());
  host.data.GetResultRecord()->kind = 1;
  view->OnGameEnd();
  CLmCanvas* box = view->resultCanvas;
  ASSERT_NE(box, nullptr);
  int last = -1;
  for (int y = 87; y < 87 + 30 && y < box->GetCanvasHeight(); ++y)  // the own row
    for (int x = 89; x < box->GetCanvasWidth(); ++x)
      if (NearColour(box->GetPixel(x, y), 0x01CFFBu)) last = std::max(last, x);
  EXPECT_GT(last, 89 + 100);
  EXPECT_LT(last, 224);
}

TEST_F(ZelkGameViewTest, ARecordedGameEndKeepsTheDealtHandsAsTheSpecialRecord) {
  app.recording = true;
  CZelkGameView* view = Make(0);
  ASSERT_NE(view->GetRecorder(), nullptr);
  const std::vector<std::uint8_t> start(sizeof(StartRecord), 0);
  view->OnRecorderNotify(211040, start.data(), static_cast<std::uint32_t>(start.size()));
  ResultRecord& result = *host.data.GetResultRecord();
  for (int chair = 0; chair < 4; ++chair)
    for (int i = 0; i < 32; ++i) result.dealtHands[chair][i] = chair * 32 + i;
  view->OnRecorderNotify(211080, reinterpret_cast<const std::uint8_t*>(&result), sizeof result);

  std::string file;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path))
    if (e.path().extension() == ".ovrep") file = e.path().string();
  ASSERT_FALSE(file.empty());
  const auto read = plat::ReadWholeFile(plat::Utf8ToGbk(file));  // the program's paths are GBK
  ASSERT_TRUE(read.has_value());
  const std::string& bytes = *read;
  CReplayImage image;
  ASSERT_EQ(DecodeReplayFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ReplayLayout::Table,
                             "zelk", image),
            ReplayLoadResult::Ok);
  ReplayContents contents;
  ASSERT_TRUE(ParseReplayBody(image, contents));
  ASSERT_TRUE(contents.special.has_value());
  EXPECT_EQ(contents.special->code, 0u);  // played back after the game start, it reaches no handler
  ASSERT_EQ(contents.special->length, sizeof result.dealtHands);
  EXPECT_EQ(std::memcmp(contents.special->data, result.dealtHands, sizeof result.dealtHands), 0);
}

// A replay of a game: the table record names game 3, the turned-up card's holder and the stakes;
// the header the recording player's user and chair.
std::string WriteReplay(const std::string& folder, int chair) {
  CReplayImage image;
  image.BeginTable("zelk", 0, 0, 0, 12345, chair, {});
  ReplayTableRecord table;
  table.SetInt(8, 4);
  table.SetInt(28, 3);
  table.SetInt(32, 2);
  table.SetInt(56, 40);
  table.SetInt(60, -5);
  image.Append(table.bytes.data(), table.kSize);
  for (int i = 0; i < 4; ++i) image.Append(ReplayPlayerRecord{}.bytes.data(), kReplayPlayerRecordSize);
  const auto file = EncodeReplayFile(image, {});
  const std::string path = folder + "game" + std::to_string(chair) + ".ovrep";
  plat::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  return path;
}

TEST_F(ZelkGameViewTest, ReplayRefreshTakesTheTableFromTheFileAndBindsNoBoardToABadChair) {
  for (int chair : {2, 9}) {
    SCOPED_TRACE(chair);
    host.replayPath = WriteReplay(folder.path, chair);
    app.SetReplayMode(true);
    CZelkGameView* view = Make(0);
    ASSERT_NE(view->GetRecorder(), nullptr);
    view->Refresh();
    EXPECT_EQ(State().head.gameNumber, 3);
    EXPECT_EQ(State().head.banker, 2);
    EXPECT_EQ(State().head.scoreUnit, 40);
    EXPECT_EQ(State().head.depositUnit, 0);  // below zero in the file
    for (int index = 0; index < 4; ++index) {
      ASSERT_NE(view->ZelkBoard(index), nullptr);
      // The own board shows the recording player's chair; the others follow it. A file with a
      // chair off the table is refused and the seat the player already had stays.
      EXPECT_EQ(view->ZelkBoard(index)->GetChair(), chair == 2 ? (2 + index) % 4 : index) << index;
    }
    if (chair == 2) {
      EXPECT_EQ(app.GetChairNo(), 2);
      EXPECT_EQ(app.GetUserID(), 12345);
    }
    view->SetName("old");
  }
}

}  // namespace
