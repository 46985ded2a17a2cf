// The game view's play roads on a headless engine: plays and passes received, the turn start,
// the snapshot after a reconnect, the throw request, the show-hand choice and the surrender
// answer, and auto-play's run-outs and cooldown.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/tests/ViewTestSupport.h"
#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "cardgame/zelk/tests/CardNotation.h"
#include "cardgame/zelk/tests/MarkupNames.h"
#include "engine/objects/LmButton.h"
#include "frame/ui/SystemMessageBox.h"
#include "engine/objects/LmImageFont.h"
#include "rules/Cards.h"

namespace {

PlayRecord Play(const std::string& text) {
  const std::vector<int> ids = Cards(text);
  PlayRecord r{};
  ZelkReadSelection(ids.data(), static_cast<int>(ids.size()), 0, nullptr, &r);
  return r;
}

class RecordingConnection : public CCardConnection {
 public:
  explicit RecordingConnection(CGameApp* app) : CCardConnection(app) {}
  int SendThrow(std::string&, const ThrowRecord& record) override {
    throws.push_back(record);
    return kReplyOk;
  }
  std::vector<ThrowRecord> throws;
};

class PlayHost : public CZelkTableHost {
 public:
  explicit PlayHost(CGameApp& a) : app(a), connection(&a) { SetTableHost(this); }
  ~PlayHost() override { SetTableHost(nullptr); }
  CGameApp* GetApp() override { return &app; }
  CGameConnection* GetConnection() override { return &connection; }
  CGameData* GetGameData() override { return &data; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void OnNotify(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  CLmObject* GetGameFrame() override { return nullptr; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void ShowAutoPlay(bool) override {}
  void HideMatchResult() override {}
  void PlaceRequestBox(CLmObject* box) override { placed = box; }
  void PostCloseMainWindow() override {}
  void FlashMainWindow() override {}
  void ShowInfoMessage(const std::string&) override {}
  bool IsSoundEffectOn() override { return true; }
  void HideWaitAnimation() override {}
  void RefreshAdvertPage(const char*) override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}
  CCardConnection* GetCardConnection() override { return &connection; }
  ZelkSettings* GetZelkSettings() override { return &settings; }
  int SendSurrenderAsk(std::string&) override { return ++asks, askResult; }
  int SendSurrenderAnswer(int user, int agree, std::string&) override {
    answers.push_back({user, agree});
    return 1;
  }
  void SetSortTypeSetting(int) override {}
  void OpenGameUrl(const std::string&, int) override {}
  void SendTextToHall(const std::string&, int) override {}
  std::string GetMobileSiteUrl() override { return {}; }
  bool IsMainWindowMaximized() override { return true; }

  CGameApp& app;
  CZelkGameData data;
  RecordingConnection connection;
  ZelkSettings settings;
  CLmObject* placed = nullptr;
  int asks = 0, askResult = 1;
  std::vector<std::pair<int, int>> answers;
};

// The view with the template's still-missing requests recorded instead.
class PlayView : public CZelkGameView {
 public:
  int OnMessage(EngineMessage* message) override {
    codes.push_back(message->code);
    return CZelkGameView::OnMessage(message);
  }
  int SendGameMessage(int id, int, const void*, int) override {
    sent.push_back(id);
    return 10;
  }
  void OnThrow() override {
    std::vector<int> ids;
    for (int i = 0; i < GetSpriteCount(); ++i)
      if (IsOwnHandCard(ZelkSprite(i)) && ZelkSprite(i)->raised) ids.push_back(ZelkSprite(i)->cardId);
    thrown.push_back(ids);
  }
  void OnPass() override { ++passes; }
  void OnAutoPlayStarted(int) override { autoPlayOn = 1; }
  void OnAutoPlayStopped(int) override {
    autoPlayOn = 0;
    autoPlayStoppedAt = GetTime();
  }
  CLmCanvas* InfoBox() { return infoBox; }
  std::vector<int> codes, sent;
  std::vector<std::vector<int>> thrown;
  int passes = 0;
};

class ZelkPlayViewTest : public ::testing::Test {
 protected:
  explicit ZelkPlayViewTest(plat::FontProvider* fonts = nullptr) : f(fonts), images(*f.painter), app(folder.path), host(app) {
    app.Seat(7, 0);
    app.AddPlayer(0, 7, "own");
    app.AddPlayer(1, 8, "left");
    app.AddPlayer(2, 9, "top");
    app.AddPlayer(3, 10, "right");
    view = new PlayView;
    view->SetName("MainGame");
    f.owner->RegisterObject(view);
    LmRect rect{0, 0, 1200, 800};
    view->SetRect(rect);
    State().head.status = 0x101;
    State().head.leaderPartner = -1;
    State().head.turnSeconds = 30;
    State().head.gameNumber = 2;
  }

  TableState& State() { return *host.data.GetTableState(); }
  // Deals `text` into `chair`'s hand, sprite after sprite from `first`.
  void Deal(int chair, const std::string& text, int first) {
    const std::vector<int> ids = Cards(text);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      CZelkCardSprite* s = view->ZelkSprite(first + static_cast<int>(k));
      s->cardId = chair == 0 ? ids[k] : kNoCard;
      s->ownerChair = chair;
      s->state = kCardInHand;
      s->positionIndex = static_cast<int>(k);
      s->seat = chair;
    }
  }
  std::vector<int> Selected() {
    std::vector<int> ids;
    for (int i = 0; i < view->GetSpriteCount(); ++i)
      if (view->IsOwnHandCard(view->ZelkSprite(i)) && view->ZelkSprite(i)->raised) ids.push_back(view->ZelkSprite(i)->cardId);
    return ids;
  }
  void Throw(int chair, int next, const std::string& cards, int nextPassed = 0, int showHand = 0, int tablePoints = 0) {
    ThrowRecord r;
    std::memset(&r, 0, sizeof(r));
    r.chair = chair;
    r.nextChair = next;
    r.nextSeconds = 20;
    r.tablePoints = tablePoints;
    r.nextPassed = nextPassed;
    r.showHand = showHand;
    r.play = Play(cards);
    view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&r), static_cast<std::uint32_t>(kThrowHeadSize + 4 * r.play.count));
  }
  void Pass(int chair, int next, int trickOver, int winner = -1, int points = 0) {
    PassRecord r;
    std::memset(&r, 0, sizeof(r));
    r.chair = chair;
    r.nextChair = next;
    r.trickOver = trickOver;
    r.trickWinner = winner;
    r.pointsWon = points;
    r.turnSeconds = 20;
    view->OnPassed(reinterpret_cast<const std::uint8_t*>(&r), sizeof(r));
  }
  static bool Shown(CLmObject* o) { return o != nullptr && o->IsShown() != 0; }
  static bool Enabled(CLmObject* o) { return o != nullptr && o->IsInputActive(); }

  WidgetFixture f;
  ViewImages images;
  TempFolder folder;
  TestTableApp app;
  PlayHost host;
  PlayView* view = nullptr;
};

TEST_F(ZelkPlayViewTest, APlayMovesTheCardsAndKeepsTheTrick) {
  Deal(0, "3d 5d Td Kd 9c", 0);
  Deal(1, "x x x x x x", 10);
  view->handPoints[1] = 40;
  // The left player (1) plays a pair of 10s; the own chair (0) is next, holding only specials.
  Throw(1, 0, "Th Th", 1, 0, 20);
  const LastPlayRecord* last = view->GetLastPlay();
  EXPECT_EQ(last->chair, 1);
  EXPECT_EQ(last->play.type, kPlayPair);
  EXPECT_EQ(view->specialsOnly, 1);
  EXPECT_EQ(view->handPoints[1], 20);
  EXPECT_EQ(host.data.GetCurrentChair(), 0);
  EXPECT_EQ(State().tablePoints, 20);
  EXPECT_TRUE(Shown(view->tablePoints));
  int onTable = 0;
  for (int i = 10; i < 16; ++i) onTable += view->ZelkSprite(i)->state == kCardOnTable;
  EXPECT_EQ(onTable, 2);
  // The own hand is not the table's: nothing of it moved.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view->ZelkSprite(i)->state, kCardInHand);
  // Own turn following a play: throw, pass and hint; only specials read as plays now.
  EXPECT_TRUE(Shown(view->throwButton));
  EXPECT_TRUE(Shown(view->passButton));
  view->ZelkSprite(4)->raised = 1;  // 9c
  view->UpdateThrowButton();
  EXPECT_FALSE(Enabled(view->throwButton));

  // The next play comes from the right (3), for the left to follow: the own specials flag goes.
  Throw(3, 2, "Jc Jc", 1);
  EXPECT_EQ(view->specialsOnly, 0);

  // A played id the own hand does not hold relabels no own card.
  Throw(0, 3, "Ah Ah");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view->ZelkSprite(i)->state, kCardInHand) << i;

  // A count beyond the ids that came is cut to them.
  ThrowRecord r;
  std::memset(&r, 0, sizeof(r));
  r.chair = 1;
  r.nextChair = 0;
  r.play = Play("Qc Qc");
  r.play.count = 60;
  view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&r), static_cast<std::uint32_t>(kThrowHeadSize + 8));
  EXPECT_EQ(view->GetLastPlay()->play.count, 2);
  // Short and foreign-chair records are dropped.
  r.chair = 7;
  view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&r), sizeof(r));
  view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&r), 20);
  EXPECT_EQ(view->GetLastPlay()->chair, 1);
}

// The window is made smaller while the player is to act: the play buttons follow the hand at
// once and stay inside the table, above the own cards.
TEST_F(ZelkPlayViewTest, ANewSizeDuringTheOwnTurnMovesThePlayButtons) {
  Deal(0, "3d 5d Td Kd 9c", 0);
  Deal(1, "x x x x x x", 10);
  Throw(1, 0, "Th Th", 1);
  ASSERT_TRUE(Shown(view->throwButton) && Shown(view->passButton));
  const double before = view->throwButton->GetY();
  for (const LmRect rect : {LmRect{0, 0, 900, 540}, LmRect{0, 0, 760, 480}}) {
    view->SetRect(rect);
    view->Layout();
    const int cardH = view->GetIntProperty(kPropLargeCardHeight), boardH = view->GetIntProperty(kPropBoardHeight);
    for (CLmObject* b : {static_cast<CLmObject*>(view->passButton), static_cast<CLmObject*>(view->hintButton),
                         static_cast<CLmObject*>(view->throwButton)}) {
      EXPECT_LE(b->GetBottom(), rect.bottom - cardH - boardH) << rect.bottom;
      EXPECT_GE(b->GetTop(), rect.top);
      EXPECT_GE(b->GetLeft(), rect.left);
      EXPECT_LE(b->GetRight(), rect.right);
    }
  }
  EXPECT_LT(view->throwButton->GetY(), before);
  // The pass tip stands clear of the row, and of the surrender button when that is up too.
  auto apart = [](CLmObject* a, CLmObject* b) {
    return a->GetRight() <= b->GetLeft() || b->GetRight() <= a->GetLeft() || a->GetBottom() <= b->GetTop() ||
           b->GetBottom() <= a->GetTop();
  };
  for (const bool surrender : {false, true}) {
    view->surrenderButton->Show();
    if (!surrender) view->surrenderButton->Hide();
    view->LayoutPlayButtons();
    for (CLmObject* b : {static_cast<CLmObject*>(view->passButton), static_cast<CLmObject*>(view->hintButton),
                         static_cast<CLmObject*>(view->throwButton), static_cast<CLmObject*>(view->surrenderButton)})
      EXPECT_TRUE(apart(view->passTip, b)) << surrender;
    EXPECT_LE(view->passTip->GetBottom(), view->throwButton->GetTop());
  }
  // Where it comes up the own pass mark of the round before may stand: the tip is drawn over it.
  CZelkPlayerBoard* own = view->ZelkBoardOfChair(0);
  ASSERT_NE(own, nullptr);
  own->ShowPass();
  view->passTip->Show();
  view->passTip->Invalidate();
  EXPECT_GT(f.registry->PaintIndex(view->passTip->GetId()), f.registry->PaintIndex(own->GetPassMark()->GetId()));
}

// Quick robots can play before the play starts on this screen: what they showed is not counted
// as unseen again when the card counter fills up.
TEST_F(ZelkPlayViewTest, PlaysBeforeThePlayStartsStaySeenInTheCardCounter) {
  view->CreateCardMaster();
  ASSERT_NE(view->cardMaster, nullptr);
  Deal(0, "3d 5d Td Kd 9c", 0);
  Deal(1, "x x x x x x", 10);
  Throw(1, 2, "Qh Qh");  // the left player's pair arrives before the play starts
  view->StartPlay();
  EXPECT_EQ(view->cardMaster->GetRemainingCount(), 108 - 5 - 2);
  // The pair is in the left player's played cards once, beside his four unknown ones.
  const auto* played = view->cardMaster->GetPlayed(view->cardMaster->ChairToSeat(1));
  EXPECT_EQ(std::count(played, played + 32, Cards("Qh")[0]) + std::count(played, played + 32, Cards("Qh")[0] + 54), 2);
}

TEST_F(ZelkPlayViewTest, ATrickEndsWithItsPointsAndTheReviewShowsIt) {
  Deal(0, "3d 4d", 0);
  Deal(1, "x x x x", 10);
  Deal(2, "x x x x", 20);
  Deal(3, "x x x x", 30);
  Throw(3, 2, "5c");
  Throw(2, 1, "Tc");
  Pass(1, 0, 0);
  Pass(0, 3, 0);
  Pass(3, 2, 1, 2, 15);
  EXPECT_EQ(view->GetLastPlay()->chair, -1);
  EXPECT_EQ(State().tablePoints, 0);
  EXPECT_FALSE(Shown(view->tablePoints));
  for (int i = 30; i < 34; ++i) {
    if (view->ZelkSprite(i)->cardId == Cards("5c")[0]) {
      EXPECT_EQ(view->ZelkSprite(i)->state, kCardGone);
    }
  }
  EXPECT_EQ(view->lastTrickIds[3][0], Cards("5c")[0]);
  EXPECT_EQ(view->lastTrickIds[2][0], Cards("Tc")[0]);
  EXPECT_EQ(view->newTrickFlag, 1);
  // Chair 3 passed twice since its play: the review leaves its card out.
  EXPECT_EQ(view->passCounts[3], 1);
  view->passCounts[3] = 2;
  view->ShowLastTrick();
  std::set<int> highlighted;
  for (int i = 0; i < view->GetSpriteCount(); ++i)
    if (view->ZelkSprite(i)->shownFlag1) highlighted.insert(view->ZelkSprite(i)->cardId);
  EXPECT_EQ(highlighted, std::set<int>{Cards("Tc")[0]});
  EXPECT_EQ(view->reviewingLastTrick, 1);
}

TEST_F(ZelkPlayViewTest, TheTurnStartPassesByItselfOnlyWhenHopeless) {
  struct Case {
    const char* hand;
    const char* table;
    bool autoPass;
  };
  const Case cases[] = {
      {"3d 4d", "7c 7d 7h", true},
      {"3d 4d", "7c 7d", false},
      {"3d", "bj", true},
      {"3d 4d 5d", "7c 7d 7h 7s", false},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < view->GetSpriteCount(); ++i) view->ZelkSprite(i)->Reset();
    Deal(0, c.hand, 0);
    Deal(1, "x x x x", 10);
    view->codes.clear();
    view->passes = 0;
    Throw(1, 0, c.table);
    f.RunFor(1200);
    const bool passed = std::count(view->codes.begin(), view->codes.end(), kViewAutoPass) > 0;
    EXPECT_EQ(passed, c.autoPass) << c.hand << " vs " << c.table;
    State().lastPlayChair = -1;
  }
}

TEST_F(ZelkPlayViewTest, TheThrowRequestCarriesTheChosenReading) {
  Deal(0, "3d 4c 5h 6s 7d 9c", 0);
  Deal(1, "x x x x x", 10);
  // An open trick on the own turn.
  host.data.SetCurrentChair(0);
  State().lastPlayChair = -1;
  const std::vector<int> bad = Cards("3d 9c");
  EXPECT_EQ(view->ThrowCards(bad.data(), 2), kCardRequestFailed);
  EXPECT_TRUE(host.connection.throws.empty());
  const std::vector<int> run = Cards("3d 4c 5h 6s 7d");
  EXPECT_EQ(view->ThrowCards(run.data(), 5), kReplyOk);
  ASSERT_EQ(host.connection.throws.size(), 1u);
  const ThrowRecord& t = host.connection.throws[0];
  EXPECT_EQ(t.userId, 7);
  EXPECT_EQ(t.chair, 0);
  EXPECT_EQ(t.nextChair, 3);
  EXPECT_EQ(t.place, 0);
  EXPECT_EQ(t.play.type, kPlayStraight);
  EXPECT_EQ(t.play.count, 5);
}

TEST_F(ZelkPlayViewTest, WhatUnselectsTheHandLeavesNothingToThrow) {
  Deal(0, "3d 4c 5h 6s 7d 9c", 0);
  Deal(1, "x x x x x", 10);
  host.data.SetCurrentChair(0);
  State().lastPlayChair = -1;
  view->ShowPlayButtons();
  const std::vector<int> run = Cards("3d 4c 5h 6s 7d");
  struct Case {
    const char* name;
    std::function<void()> press;
  } cases[] = {{"arrange", [&] { view->ArrangeSelected(); }},
               {"restore", [&] { view->RestoreArranged(); }},
               {"sort", [&] { view->ToggleSortOrder(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(view->SelectHandIds(run.data(), 5), 5);
    view->UpdateThrowButton();
    ASSERT_TRUE(Enabled(view->throwButton));
    c.press();
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(Enabled(view->throwButton));
  }
}

TEST_F(ZelkPlayViewTest, TheShowHandChoiceOffersTheLargestBomb) {
  // Eight 9s and seven Js: the eight go up and the show button works at once.
  Deal(0, "9d 9c 9h 9s 9d 9c 9h 9s Jd Jc Jh Js Jd Jc Jh 3d", 0);
  Deal(1, "x x x x", 20);
  Throw(1, 0, "4c", 0, 1);
  std::vector<int> up = Selected();
  EXPECT_EQ(up.size(), 8u);
  for (int id : up) EXPECT_EQ(GetCardValue(id), 8);
  EXPECT_TRUE(Shown(view->showButton));
  EXPECT_TRUE(Enabled(view->showButton));
  EXPECT_TRUE(Shown(view->noShowButton));
  EXPECT_TRUE(Shown(view->surrenderButton));
  EXPECT_EQ(view->clock->GetValue(), 10);
  // Seven of them are still a show; with the three instead of one, no bomb, no show.
  for (int i = 0; i < 16; ++i)
    if (view->ZelkSprite(i)->raised) {
      view->ZelkSprite(i)->raised = 0;
      break;
    }
  view->UpdateThrowButton();
  EXPECT_TRUE(Enabled(view->showButton));
  view->ZelkSprite(15)->raised = 1;  // 3d
  view->UpdateThrowButton();
  EXPECT_FALSE(Enabled(view->showButton));
  // Declining plays on with the turn's seconds less ten.
  view->DeclineShowHand();
  EXPECT_EQ(State().showHandAllowed, 0);
  EXPECT_EQ(view->clock->GetValue(), 20);
  EXPECT_FALSE(Shown(view->showButton));
  EXPECT_TRUE(Shown(view->throwButton));
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ZelkPlayViewTest, WithoutABigBombTheTurnIsNormalAndSurrenderIsOffered) {
  Deal(0, "9d 9c 9h 9s Kd", 0);
  Deal(1, "x x x x", 20);
  Throw(1, 0, "4c", 0, 1);
  EXPECT_FALSE(Shown(view->showButton));
  EXPECT_TRUE(Shown(view->throwButton));
  EXPECT_TRUE(Shown(view->surrenderButton));
  EXPECT_EQ(view->clock->GetValue(), 20);
  // Asking: the choice ends and the chat says so; a failed send keeps it and says that.
  host.askResult = 0;
  view->AskSurrender();
  EXPECT_EQ(State().showHandAllowed, 1);
  host.askResult = 1;
  view->AskSurrender();
  EXPECT_EQ(State().showHandAllowed, 0);
  ASSERT_GE(app.chat.size(), 2u);
  EXPECT_NE(app.chat.back().find("请求投降,对家回应之前请正常出牌!"), std::string::npos);
}

TEST_F(ZelkPlayViewTest, ASurrenderAnswerGoesOnlyToTheGameItWasAskedIn) {
  std::int32_t ask[6] = {9, 0, 0, 2, 0, 2};  // user 9 in chair 2 asks chair 0 in game 2
  view->OnSurrenderAsk(reinterpret_cast<const std::uint8_t*>(ask), sizeof(ask));
  EXPECT_EQ(view->surrenderGameNo, 2);
  view->AnswerSurrender(9, 1);
  State().head.gameNumber = 3;
  view->AnswerSurrender(9, 1);
  ASSERT_EQ(host.answers.size(), 1u);
  EXPECT_EQ(host.answers[0], std::make_pair(9, 1));
  // The lines name players as inert markup.
  app.AddPlayer(2, 9, "<url=x>");
  view->OnSurrenderAsk(reinterpret_cast<const std::uint8_t*>(ask), sizeof(ask));
  EXPECT_NE(app.chat.back().find("#<url=x#>请求投降"), std::string::npos) << app.chat.back();
}

TEST_F(ZelkPlayViewTest, RunOutsEscalateToAutoPlayAndTheSwitchCoolsDown) {
  f.RunFor(100);
  Deal(0, "3d 8c 9h", 0);
  Deal(1, "x x x x", 10);
  Throw(1, 0, "7c");
  view->clock->Show();
  view->clock->SetValue(0);
  view->OnClockTick();  // first run-out: one automatic move
  ASSERT_EQ(view->thrown.size(), 1u);
  EXPECT_EQ(view->autoPlayOn, 0);
  view->clock->SetValue(0);
  view->zeroTicks = 0;
  view->OnClockTick();  // the second automatic move of the game switches auto-play on
  EXPECT_EQ(view->autoPlayOn, 1);
  // Ticks at 0 on: the clock-stop message at the 3rd and 13th, auto-play left on.
  for (int i = 0; i < 12; ++i) view->OnClockTick();
  EXPECT_EQ(std::count(view->sent.begin(), view->sent.end(), 19840327), 2);
  EXPECT_EQ(view->autoPlayOn, 1);
  // Off, then on again too soon.
  view->OnAutoPlayButton();
  EXPECT_EQ(view->autoPlayOn, 0);
  view->OnAutoPlayButton();  // within 0.5 s: silent
  const std::size_t lines = app.chat.size();
  f.RunFor(2500);
  view->OnAutoPlayButton();
  ASSERT_EQ(app.chat.size(), lines + 1);
  EXPECT_NE(app.chat.back().find("您还需要3秒"), std::string::npos);
  f.RunFor(2600);
  view->OnAutoPlayButton();
  EXPECT_EQ(view->autoPlayOn, 1);
}

TEST_F(ZelkPlayViewTest, OnlyAPressOnTheBareTableEndsAutoPlay) {
  struct Press {
    int hovered, x, y;
    bool ends;
  } presses[] = {{0, 600, 400, true},    // the table
                 {0, 1210, 400, false},  // beside it: the side panel's edge, the window's frame
                 {0, 600, 810, false},
                 {77, 600, 400, false}};  // on a board, a button, a box
  for (const Press& p : presses) {
    SCOPED_TRACE(std::to_string(p.hovered) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    view->autoPlayOn = 1;
    InputState input;
    input.x = p.x;
    input.y = p.y;
    input.hovered = p.hovered;
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(view->GetId()), kViewTablePress, 0, reinterpret_cast<LmParam>(&input));
    view->OnMessage(&m);
    EXPECT_EQ(view->autoPlayOn, p.ends ? 0 : 1);
  }
}

// The link goes during the own turn: the clock stops and nothing is played for the player when
// its time would have run out; the play buttons go.
TEST_F(ZelkPlayViewTest, WhileTheLinkIsDownTheClockStopsAndTheButtonsGo) {
  f.RunFor(100);
  Deal(0, "3d 8c 9h", 0);
  Deal(1, "x x x x", 10);
  Throw(1, 0, "7c");
  view->StartClock();
  view->SetTurnChair(0, 3);
  ASSERT_TRUE(Shown(view->throwButton) && Shown(view->clock));
  // An application that ends with the flag starts the program again: it goes whatever happens.
  struct ClearRestart {
    CGameApp& app;
    ~ClearRestart() { app.SetRestartFlag(false); }
  } clear{app};
  app.SetRestartFlag(true);  // as the main window does when the link goes
  f.RunFor(1100);            // the clock's next tick holds the table
  EXPECT_FALSE(Shown(view->clock));
  for (CLmObject* b : {static_cast<CLmObject*>(view->passButton), static_cast<CLmObject*>(view->hintButton),
                       static_cast<CLmObject*>(view->throwButton)}) {
    EXPECT_FALSE(Shown(b));
    EXPECT_FALSE(Enabled(b));
  }
  EXPECT_EQ(view->clockTimer, 0u);
  const auto ticks = [this] { return std::count(view->codes.begin(), view->codes.end(), 80000098); };  // the clock's tick
  const auto before = ticks();
  f.RunFor(10000);  // longer than the turn
  EXPECT_EQ(ticks(), before);
  EXPECT_TRUE(view->thrown.empty());
  EXPECT_EQ(view->passes, 0);
}

TEST_F(ZelkPlayViewTest, TheSnapshotRebuildsTheTable) {
  TableState& s = State();
  s.head.status = 0x101;
  s.head.currentChair = 0;
  s.head.turnSeconds = 30;
  s.head.recordPartner = 12;  // seconds already used
  s.head.gameNumber = 4;
  const std::vector<int> own = Cards("3d 4d 5d");
  for (int k = 0; k < 3; ++k) s.slots[k] = CardSlot{own[k], 0, 0, 0, kSlotInHand, 0, k, 3};
  s.slots[3] = CardSlot{-1, 0, 0, 0, kSlotInHand, 2, 0, 1};
  s.slots[4] = CardSlot{Cards("Kc")[0], 0, 0, 0, kSlotOnTable, 1, 0, 1};
  s.lastPlayChair = 1;
  s.lastPlay = Play("Kc");
  s.chairWords[2] = 0x20;
  s.history[1][0] = 5;
  s.history[1][1] = -3;
  s.historyTotals[1] = 2;
  view->RestoreTableState();
  EXPECT_EQ(view->sent.front(), 19840325);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(view->ZelkSprite(k)->cardId, own[k]);
    EXPECT_EQ(view->ZelkSprite(k)->state, kCardInHand);
    EXPECT_TRUE(view->ZelkSprite(k)->IsInputBound()) << k;
  }
  EXPECT_EQ(view->ZelkSprite(3)->cardId, kNoCard);
  EXPECT_EQ(view->ZelkSprite(4)->state, kCardOnTable);
  EXPECT_EQ(view->clock->GetValue(), 18);
  EXPECT_TRUE(view->ZelkBoardOfChair(2)->IsOffline());
  EXPECT_FALSE(view->ZelkBoardOfChair(1)->IsOffline());
  EXPECT_EQ(app.GetRoundCount(), 3);
  EXPECT_EQ(app.GetRoundScore(1, 1), -3);
  EXPECT_EQ(app.GetScoreTotal(1), 2);
  // Own turn following the king: the play buttons are up.
  EXPECT_TRUE(Shown(view->throwButton));
  EXPECT_TRUE(Shown(view->passButton));
}

// The server sends the table again when the view is out of step (a move out of turn); the clock
// starts again but the player's auto-play stays as it was.
TEST_F(ZelkPlayViewTest, TheSnapshotKeepsTheChosenAutoPlay) {
  TableState& s = State();
  s.head.status = 0x101;
  s.head.currentChair = 1;
  s.head.turnSeconds = 30;
  for (const int chosen : {1, 0}) {
    view->autoPlayOn = chosen;
    view->RestoreTableState();
    EXPECT_NE(view->clockTimer, 0u);
    EXPECT_EQ(view->autoPlayOn, chosen);
  }
}

TEST_F(ZelkPlayViewTest, PhrasesAreCheckedAgainstWhatArrived) {
  struct Case {
    std::int32_t chair, phrase, declared;
    std::uint32_t sent;
    bool line;
  };
  const Case cases[] = {
      {1, 3, 8, 28, true},
      {1, 3, 100, 28, true},  // a length field past the block is cut to it
      {1, 3, 4, 28, false},   // ... and one shorter than the phrase record drops it
      {1, 20, 8, 28, false},
      {4, 3, 8, 28, false},
      {1, 3, 8, 24, false},
  };
  for (const Case& c : cases) {
    std::int32_t message[7] = {0, 8, kGameMsgPhrase, 0, c.declared, c.chair, c.phrase};
    const std::size_t before = app.chat.size();
    view->OnGameMessage(reinterpret_cast<const std::uint8_t*>(message), c.sent);
    ASSERT_EQ(app.chat.size(), before + (c.line ? 1 : 0)) << c.phrase << "/" << c.chair << "/" << c.declared;
    if (c.line) {
      EXPECT_EQ(app.chat.back(), " left说：我要不起，你压住他！\r\n");
    }
  }
}

TEST_F(ZelkPlayViewTest, TheGameStartHeaderNamesTheRoomsStake) {
  State().head.gameNumber = 3;
  State().head.depositUnit = 500;
  State().head.scoreUnit = 20;
  view->OnGameStart(nullptr, 0);
  ASSERT_FALSE(app.chat.empty());
  EXPECT_EQ(app.chat.back(), "\r\n<size=12>【第3局】基础分：<c=255>20<>分\r\n");
  app.SetRoomOptions(1 << 2);
  State().head.gameNumber = 3;
  State().head.depositUnit = 500;
  view->OnGameStart(nullptr, 0);
  EXPECT_EQ(app.chat.back(), "\r\n<size=12>【第3局】基础银：<c=255>500<>两\r\n");
  // A player who starts is named, the own player not; both show the ready sign.
  const std::size_t lines = app.chat.size();
  view->OnPlayerStarted(0);
  EXPECT_EQ(app.chat.size(), lines);
  view->OnPlayerStarted(3);
  EXPECT_EQ(app.chat.back(), "<c=8421504> right 已经开始\r\n");
}

TEST_F(ZelkPlayViewTest, HintPressesWalkGroupKeepingPlaysFirstAndPassWhenHopeless) {
  Deal(0, "8d 8c 9h Jc", 0);
  Deal(1, "x x x x", 10);
  // Nothing on the table: nothing happens.
  State().lastPlayChair = -1;
  view->OnHint();
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(view->passes, 0);
  Throw(1, 0, "7c");
  std::vector<int> walk;
  for (int press = 0; press < 5; ++press) {
    view->OnHint();
    const std::vector<int> up = Selected();
    ASSERT_EQ(up.size(), 1u) << press;
    walk.push_back(GetCardValue(up[0]));
  }
  // 9 and J keep the pair whole; then every single upwards; then again from the start.
  EXPECT_EQ(walk, (std::vector<int>{8, 10, 7, 8, 10}));
  EXPECT_EQ(view->passes, 0);
  Throw(1, 0, "2c");
  view->OnHint();
  EXPECT_EQ(view->passes, 1);
}

TEST_F(ZelkPlayViewTest, SortButtonsStepThroughTheirOrders) {
  struct Step {
    int command;
    int sortType;
  };
  // Big/small twice returns; the count order toggles 6/5; big/small in the suit order first goes
  // back to the order saved (5), which then becomes 1; the suit order pressed twice returns.
  const Step steps[] = {{80000127, 4}, {80000127, 1}, {80000129, 6}, {80000129, 5},
                        {80000130, 3}, {80000127, 1}, {80000130, 3}, {80000130, 1}};
  for (const Step& step : steps) {
    EngineMessage m{};
    m.code = step.command;
    view->OnButtonCommand(&m);
    EXPECT_EQ(view->sortType, step.sortType) << step.command;
  }
}

// The same table with fonts that draw, so that what a box shows of a text can be compared.
class ZelkPlayViewTextTest : public ZelkPlayViewTest {
 protected:
  ZelkPlayViewTextTest() : ZelkPlayViewTest(&Blocks()) {}
  static BlockFonts& Blocks() {
    static BlockFonts blocks;
    return blocks;
  }
  static std::vector<std::uint32_t> Pixels(CLmCanvas* c) {
    if (c == nullptr) return {};
    return {c->GetPixels(), c->GetPixels() + c->GetCanvasWidth() * c->GetCanvasHeight()};
  }
  // The surrender request box's text, as drawn when a player named `name` asks.
  std::vector<std::uint32_t> SurrenderBoxFor(const std::string& name) {
    app.AddPlayer(1, 8, name.c_str());
    std::int32_t ask[6] = {8, 0, 0, 1, 0, 2};
    host.placed = nullptr;
    view->OnSurrenderAsk(reinterpret_cast<const std::uint8_t*>(ask), sizeof ask);
    auto* box = dynamic_cast<CSystemMessageBox*>(host.placed);
    EXPECT_NE(box, nullptr) << name;
    return box ? Pixels(box->GetTextCanvas()) : std::vector<std::uint32_t>{};
  }
  // The match information box, as drawn for a match whose rule is named `rule`.
  std::vector<std::uint32_t> MatchInfoFor(const std::string& rule) {
    std::vector<std::uint8_t> list(TableListHeader::kSize + TablePlayerRecord::kSize);
    TableListHeader header;
    header.SetInt(tl_field::kCount, 1);
    header.SetText(tl_field::kRuleName, 16, rule);
    std::memcpy(list.data(), header.bytes.data(), TableListHeader::kSize);
    TablePlayerRecord own;
    own.SetInt(tp_field::kUserId, 7);
    std::memcpy(list.data() + TableListHeader::kSize, own.bytes.data(), TablePlayerRecord::kSize);
    EXPECT_TRUE(app.ApplyTableList(list.data(), list.size()));
    EXPECT_EQ(app.GetTableListHeader().Text(tl_field::kRuleName, 16), rule);
    view->ShowMatchInfoBox();
    return Pixels(view->InfoBox());
  }
};

// Names and rule names come from outside: on the surrender box and the match information box they
// show as written, so a name holding a tag draws as its lookalike without one.
TEST_F(ZelkPlayViewTextTest, OutsideNamesOnTheBoxesDrawAsText) {
  for (const std::string& name : markup_names::TagNames()) {
    const std::string lookalike = markup_names::Lookalike(name);
    EXPECT_TRUE(SurrenderBoxFor(name) == SurrenderBoxFor(lookalike)) << name;
    if (lookalike.size() < 16) {
      EXPECT_TRUE(MatchInfoFor(name) == MatchInfoFor(lookalike)) << name;
    }
  }
  // The boxes did draw the names: a longer one draws more.
  EXPECT_FALSE(SurrenderBoxFor("ab") == SurrenderBoxFor("abcd"));
  EXPECT_FALSE(MatchInfoFor("ab") == MatchInfoFor("abcd"));
}

}  // namespace
