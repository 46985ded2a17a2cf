// The template's table view: chairs and seats, what creation builds, seats and boards refreshed,
// the template layout, the info boxes, the reset, clearing and restore of the table and which
// table buttons show.
#include <gtest/gtest.h>

#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "cardgame/template/tests/ViewTestSupport.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/tests/ImageTestSupport.h"
#include "cardgame/template/CardConnection.h"

namespace {

// The kind argument of Make is a set of bits. In the cases below, bit 1 (value 2) is needed for
// the wait picture after a seat refresh, and bit 3 (value 8) stops ShowTableButtons from showing
// any of the buttons checked.
constexpr int kKindBit1 = 1 << 1, kKindBit3 = 1 << 3;

// The view with a table state of its own and its game messages recorded.
class TestView : public CCardGameView {
 public:
  // Hands out the member itself, so a test can write chair states into `last` and
  // RestoreTableState reads them from there.
  LastPlayRecord* GetLastPlay() override { return &last; }
  // There are eight seat states, chairs 0 to 7; any other chair gives a null pointer instead of an
  // index outside the array.
  SeatState* GetSeatState(int chair) override { return chair >= 0 && chair < 8 ? &seats[chair] : nullptr; }
  // Keeps only the id, in the order of sending, and answers 10 in place of a real send; the other
  // arguments are dropped.
  int SendGameMessage(int id, int, const void*, int) override {
    sent.push_back(id);
    return 10;
  }
  // Records the message before the real handler runs, so messages raised while handling it are
  // listed after it. The copy is shallow: a pointer carried in param2 still refers to whatever it
  // pointed at.
  int OnMessage(EngineMessage* message) override {
    received.push_back(*message);
    return CCardGameView::OnMessage(message);
  }
  std::vector<EngineMessage> received;
  LastPlayRecord last{};
  SeatState seats[8]{};
  std::vector<int> sent;
};

// Each test gets a fresh owner, app and host, and calls Make for the view. Host or app data that
// creation depends on must be set before Make, while table states in `last` and `seats` belong to
// the view and can only be set afterwards.
class CardGameViewTest : public ::testing::Test {
 protected:
  CardGameViewTest() : images(*f.painter), app(folder.path), host(app) {}
  // Own user 7 in `chair`; players 7, 8, 9 and 10 in chairs 2, 3, 0 and 1.
  TestView* Make(int chair = 2, int lookOn = 0, int kind = 0, int field9 = 0) {
    // The app's seat and player data are complete before the view is registered. The view is made
    // with new and handed to f.owner; nothing in these tests deletes it.
    app.Seat(7, chair, lookOn, kind, field9);
    app.AddPlayer(2, 7, "own");
    app.AddPlayer(3, 8, "next");
    app.AddPlayer(0, 9, "opposite");
    app.AddPlayer(1, 10, "previous");
    auto* view = new TestView;
    view->SetName("MainGame");
    f.owner->RegisterObject(view);
    SetTableArea(view, 10, 20, 1210, 820);  // 1200 x 800
    return view;
  }
  // Accepts a null pointer and calls it hidden, because pictures such as waitPicture may not have
  // been created yet.
  static bool Shown(CLmObject* object) { return object && object->IsShown(); }

  // Members are constructed in this order and each needs an earlier one: images uses the painter
  // of f, app reads from the folder's path, and host refers to app. Reordering them would hand
  // over objects that are not yet built.
  WidgetFixture f;
  ViewImages images;
  TempFolder folder;
  TestTableApp app;
  TestCardHost host;
};

TEST_F(CardGameViewTest, ChairsMapToSeatsFromTheOwnChair) {
  TestView* view = Make(2);
  // The expected seat is (chair - own chair + 4) % 4. With the own chair at 2, chair 0 gives (0 -
  // 2 + 4) % 4 = 2, the place opposite. Next and previous chair count up and down modulo 4, so 3
  // is followed by 0.
  const struct {
    int chair, seat, next, prev;
  } cases[] = {{2, 0, 1, 3}, {3, 1, 2, 0}, {0, 2, 3, 1}, {1, 3, 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(view->ChairToSeat(c.chair), c.seat) << c.chair;
    EXPECT_EQ(view->SeatToChair(c.seat), c.chair) << c.chair;
    EXPECT_EQ(view->GetNextChair(c.chair), c.next) << c.chair;
    EXPECT_EQ(view->GetPrevChair(c.chair), c.prev) << c.chair;
  }
  // Numbers outside 0 to 3 answer -1; they are not wrapped round the table.
  EXPECT_EQ(view->ChairToSeat(4), -1);
  EXPECT_EQ(view->ChairToSeat(-1), -1);
  EXPECT_EQ(view->SeatToChair(4), -1);
  // Play runs from the own seat to seat 3, then 2, then 1.
  EXPECT_EQ(view->SeatNext(0), 3);
  // Seats step in the opposite direction to chairs: GetNextChair(2) is chair 3, which sits at seat
  // 1, whereas SeatNext(0) is seat 3. The two kinds of step must not be swapped.
  EXPECT_EQ(view->SeatNext(3), 2);
  EXPECT_EQ(view->SeatPrev(0), 1);
  // Opposite is measured from the own chair: chair 0 is two away from chair 2, while chairs 1 and
  // 3 are its neighbours.
  EXPECT_EQ(view->IsOppositeChair(0), 1);
  EXPECT_EQ(view->IsOppositeChair(1), 0);
  EXPECT_EQ(view->IsOppositeChair(3), 0);
}

TEST_F(CardGameViewTest, CreationBuildsBoardsSpritesAndSharedProperties) {
  TestView* view = Make(2);
  EXPECT_EQ(view->GetSpriteCount(), 216);
  EXPECT_EQ(view->GetBoardCount(), 4);
  for (int seat = 0; seat < 4; ++seat) {
    ASSERT_NE(view->Board(seat), nullptr);
    EXPECT_EQ(view->Board(seat)->GetSeat(), seat);
  }
  EXPECT_NE(f.owner->FindObjectByName("DigitPen"), nullptr);
  EXPECT_NE(f.owner->FindObjectByName("DigitPen2"), nullptr);
  EXPECT_NE(f.owner->FindObjectByName("玩家姓名板3"), nullptr);
  // These values are published on the owner, where other objects can read them by number. The
  // player board tests set the same 40 and 110 for 50016 and 50019 by hand to get the height of
  // the clock.
  EXPECT_EQ(f.owner->GetIntProperty(50013), 0x408000);
  EXPECT_EQ(f.owner->GetIntProperty(50014), 0xF67130);
  EXPECT_EQ(f.owner->GetIntProperty(50016), 40);
  EXPECT_EQ(f.owner->GetIntProperty(50020), 50);
  EXPECT_EQ(f.owner->GetIntProperty(50019), 110);  // the large card height of the layout (size 2)
  EXPECT_EQ(view->sortType, 1);
  // No game running: every sprite reset, numbered by its index.
  for (int i : {0, 107, 215}) {
    // The first, one middle and the last index of the 216 sprites are sampled; the last is 215.
    EXPECT_EQ(view->Sprite(i)->state, kCardGone) << i;
    EXPECT_EQ(view->Sprite(i)->positionIndex, i) << i;
    EXPECT_FALSE(view->Sprite(i)->IsShown()) << i;
  }
}

TEST_F(CardGameViewTest, CreationDuringARunningGameLeavesTheSpritesAsConstructed) {
  // Must come before Make, since creation decides by this flag whether to reset the sprites. A
  // reset would leave kCardGone and position 0 on sprite 0 instead of the constructed values
  // checked here.
  host.data.playing = 1;
  TestView* view = Make(2);
  EXPECT_EQ(view->Sprite(0)->state, kCardInDeck);
  EXPECT_EQ(view->Sprite(0)->positionIndex, -1);
}

TEST_F(CardGameViewTest, SeatRefreshBindsTakenChairsAndChoosesTheWaitPicture) {
  // The first row meets every condition for the wait picture: kind bit 1 set, field9 zero, not
  // watching and no game running. Each later row changes exactly one of these, so a failure names
  // the condition that is no longer respected.
  const struct {
    int kind, field9, lookOn, playing;
    bool wait;
  } cases[] = {
      {kKindBit1, 0, 0, 0, true}, {0, 0, 0, 0, false},         {kKindBit1, 1, 0, 0, false},
      {kKindBit1, 0, 1, 0, false}, {kKindBit1, 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    // The flags are set before Make because the view is built anew for each row in the same
    // fixture.
    host.data.playing = c.playing;
    host.data.ready[3] = 1;
    TestView* view = Make(2, c.lookOn, c.kind, c.field9);
    view->RefreshSeats();
    EXPECT_EQ(Shown(view->waitPicture), c.wait) << c.kind << "/" << c.field9 << "/" << c.lookOn << "/" << c.playing;
    // All four chairs have players, so each board ends up bound to the chair it is looked up by.
    for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(view->BoardOfChair(chair)->GetChair(), chair);
    // Only chair 3 was marked ready. A board has no sign picture until it first needs one, hence
    // the null pointer for chair 0. The ready sign is expected even in the row where a game is
    // running.
    ASSERT_NE(view->BoardOfChair(3)->GetSign(), nullptr);
    EXPECT_TRUE(view->BoardOfChair(3)->GetSign()->IsShown());
    EXPECT_EQ(view->BoardOfChair(0)->GetSign(), nullptr);
  }
}

TEST_F(CardGameViewTest, SeatNoticesWithAChairOutsideTheTableAreDropped) {
  TestView* view = Make(2);
  UserRecord user;
  // Chair 4 is the first one past the table, 8 is the first past the seat states, and the others
  // are far out or negative. Both notices must ignore them all.
  for (int chair : {4, 8, -1, 1000000}) {
    user.SetInt(user_field::kChair, chair);
    view->OnSeatTaken(&user);
    view->OnSeatLeft(&user);
  }
  // Make leaves the boards unbound, so -1 everywhere shows that no notice above got through. Board
  // 1 is then used for chair 3 because, from own chair 2, that chair sits at seat 1.
  for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(view->Board(seat)->GetChair(), -1);
  user.SetInt(user_field::kChair, 3);
  view->OnSeatTaken(&user);
  EXPECT_EQ(view->Board(1)->GetChair(), 3);
  view->OnSeatLeft(&user);
  EXPECT_EQ(view->Board(1)->GetChair(), -1);
}

TEST_F(CardGameViewTest, RearrangingTheTableResetsTheHolderAndRebindsEveryBoard) {
  TestView* view = Make(2);
  view->OnTableArranged2();
  // One clear belongs to the rearranging itself; the same count is checked again at the end to
  // show that RebindTakenBoards does not clear the holder's data.
  EXPECT_EQ(host.data.clears, 1);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(view->BoardOfChair(chair)->GetChair(), chair);
  // Only taken chairs come back after a move of the table.
  UserRecord empty;
  // An empty record vacates chair 1. Its board was bound by the rearranging, so the -1 below
  // proves that rebinding also releases boards and does not merely add new ones.
  app.SetSeatUser(1, empty);
  view->RebindTakenBoards();
  // BoardOfChair goes by the seat of the chair and not by the binding, so it still returns a board
  // whose own chair is -1.
  EXPECT_EQ(view->BoardOfChair(1)->GetChair(), -1);
  EXPECT_EQ(view->BoardOfChair(0)->GetChair(), 0);
  EXPECT_EQ(host.data.clears, 1);
}

TEST_F(CardGameViewTest, LayoutPlacesTheButtonsAroundTheTable) {
  TestView* view = Make(2);
  const int L = 10, T = 20, W = 1200, H = 800;
  // Works out to 20 + 800 - 110 - 40 - 30 - 15 = 625. The 110 and 40 equal the properties 50019
  // and 50016 checked in the creation test, so a change of those values moves this row.
  const int playY = T + H - 110 - 40 - 30 - 15;
  // With this table, pass, throw and hint stand at x 530, 610 and 690, 80 apart round the centre,
  // and the start button at 610, 620. The others are measured from the bottom corners, so
  // bombButton is at 1193, 803.
  const struct {
    CLmButton* button;
    double x, y;
  } cases[] = {
      {view->startButton, L + W / 2, T + 3 * H / 4}, {view->passButton, L + W / 2 - 80, playY},
      {view->throwButton, L + W / 2, playY},         {view->hintButton, L + W / 2 + 80, playY},
      {view->bombButton, L + W - 17, T + H - 17},    {view->groupButton1, L + W - 107, T + H - 17},
      {view->orderButton, L + W - 167, T + H - 17},  {view->autoPlayButton, L + 37, T + H - 18},
      {view->resultButton, L + 107, T + H - 18},     {view->askButton, L + 35, T + H - 20},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.button, nullptr);
    EXPECT_EQ(c.button->GetX(), c.x);
    EXPECT_EQ(c.button->GetY(), c.y);
  }
  EXPECT_EQ(view->passTip->GetY(), playY + 28);
  EXPECT_EQ(view->backgroundPattern->GetX(), L + W / 2);
  // The own board stands 20 above the lower edge, half the board height of 40.
  EXPECT_EQ(view->Board(0)->GetY(), T + H - 20);
}

TEST_F(CardGameViewTest, GameInfoBoxFadesInAtTheTopLeftCorner) {
  TestView* view = Make(2);
  host.data.baseScore = 40;
  view->ShowGameInfoBox();
  CLmCanvas* box = view->infoBox;
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsShown());
  // The box keeps a margin of 10 from the table's left and top edges, unlike the match box, which
  // sits exactly in the corner.
  EXPECT_EQ(box->GetLeft(), 10 + 10);
  EXPECT_EQ(box->GetTop(), 20 + 10);
  // The fade begins fully transparent although the box already counts as shown, so visibility
  // alone does not tell whether it can be seen.
  EXPECT_DOUBLE_EQ(box->GetAlpha(), 0.0);
  f.RunFor(600);
  EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);

  // In replay mode the box appears at once. A normal showing would have put alpha back to 0 as
  // above, so reading 1 straight after the call proves that the fade was skipped.
  app.SetReplayMode(true);
  view->ShowGameInfoBox();
  EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);
  EXPECT_EQ(view->infoBox, box);  // one canvas for every showing
}

TEST_F(CardGameViewTest, MatchInfoBoxNeedsTheOwnTablePlayerRecord) {
  // The fixture's own app was built before this file existed, so a second app and host are made
  // after writing it; these are the ones in match mode.
  folder.Write("zelk.ini", "[Test]\nIsMatch=1\n");
  TestTableApp match(folder.path);
  TestCardHost matchHost(match);
  ASSERT_TRUE(match.IsMatchMode());
  match.Seat(7, 0);
  auto* view = new TestView;
  view->SetName("MainGame");
  f.owner->RegisterObject(view);
  view->ShowMatchInfoBox();
  ASSERT_NE(view->infoBox, nullptr);
  // Without a record for the own user the canvas is created but stays hidden.
  EXPECT_FALSE(view->infoBox->IsShown());

  // One header followed by one player record, all zero. Writing a single byte is enough for the
  // small numbers below because the fields are little-endian.
  std::vector<std::uint8_t> list(TableListHeader::kSize + TablePlayerRecord::kSize, 0);
  list[tl_field::kCount] = 1;
  list[TableListHeader::kSize + tp_field::kUserId] = 7;
  // Four double-byte characters make 8 bytes. No terminator is copied; the list was filled with
  // zeros beforehand.
  std::memcpy(list.data() + tl_field::kRuleName, "定局淘汰", 8);
  ASSERT_TRUE(match.ApplyTableList(list.data(), list.size()));
  EXPECT_EQ(matchHost.GetMatchRuleName(), "定局淘汰");
  view->ShowMatchInfoBox();
  EXPECT_TRUE(view->infoBox->IsShown());
  EXPECT_EQ(view->infoBox->GetLeft(), view->GetRect().left);
  EXPECT_EQ(view->infoBox->GetTop(), view->GetRect().top);
}

TEST_F(CardGameViewTest, ResetNumbersTheSpritesAndClearingHidesTheTable) {
  TestView* view = Make(2);
  // Every value set from here to the hint play differs from its reset value, apart from indices
  // that match by nature, so the checks after ResetTable cannot pass on untouched data.
  for (int i = 0; i < 3; ++i) {
    view->Sprite(i)->state = kCardInHand;
    view->Sprite(i)->cardId = i;
    view->seats[i].handCount = 27;
  }
  view->dragAnchor = 4;
  view->groupSelectCommand = 80000125;
  view->autoPlayStoppedAt = 5000;
  view->hintPlay.type = 0x40;
  view->ResetTable();
  EXPECT_EQ(view->Sprite(1)->state, kCardGone);
  // The empty value is -1 for card ids, the drag anchor and the hint's ids, because 0 is an
  // ordinary card id, as sprite 0 shows above. Commands, times and types go back to 0.
  EXPECT_EQ(view->Sprite(1)->cardId, -1);
  EXPECT_EQ(view->Sprite(1)->positionIndex, 1);
  EXPECT_EQ(view->seats[1].handCount, 0);
  EXPECT_EQ(view->dragAnchor, -1);
  EXPECT_EQ(view->groupSelectCommand, 0);
  EXPECT_EQ(view->autoPlayStoppedAt, 0u);
  EXPECT_EQ(view->hintPlay.type, 0);
  EXPECT_EQ(view->hintPlay.ids[0], -1);

  view->ShowGameInfoBox();
  view->Board(1)->ShowReady();
  // ClearTable needs something to hide: a card in the own hand that has really been drawn, an info
  // box and a ready sign. The assertion on IsShown makes sure the card was visible first.
  view->Sprite(0)->state = kCardInHand;
  view->Sprite(0)->seat = 0;
  view->Sprite(0)->Draw();
  ASSERT_TRUE(view->Sprite(0)->IsShown());
  view->ClearTable();
  EXPECT_EQ(view->Sprite(0)->state, 7);
  EXPECT_FALSE(view->Sprite(0)->IsShown());
  EXPECT_FALSE(view->infoBox->IsShown());
  EXPECT_FALSE(view->Board(1)->GetSign()->IsShown());
  // The host counts since the fixture was set up, so creation, ResetTable and ClearTable together
  // may ask it only once for each of the two.
  EXPECT_EQ(host.waitHidden, 1);
  EXPECT_EQ(host.resultHidden, 1);
}

TEST_F(CardGameViewTest, TableButtonsDependOnWatchingAndTheFlag) {
  // A player always gets the result button, and the flag decides on sorting and auto play. A
  // watcher gets only the ask button, whatever the flag says. With kind bit 3 nothing is shown.
  const struct {
    int lookOn, kind, show;
    bool result, sort, autoPlay, ask;
  } cases[] = {
      {0, 0, 1, true, true, true, false},  {0, 0, 0, true, false, false, false},
      {1, 0, 1, false, false, false, true}, {1, 0, 0, false, false, false, true},
      {0, kKindBit3, 1, false, false, false, false},
  };
  for (const auto& c : cases) {
    TestView* view = Make(2, c.lookOn, c.kind);
    view->groupButton2->Show();  // shown before: only the flag hides it
    view->ShowTableButtons(c.show);
    const bool sortBefore = c.kind == kKindBit3;  // untouched in such rooms
    EXPECT_EQ(Shown(view->resultButton), c.result) << c.lookOn << "/" << c.kind << "/" << c.show;
    // This button was shown beforehand, so it tells hidden from untouched. Only the second row, a
    // player with the flag at 0, expects it to be gone; for watchers and for kind bit 3 it keeps
    // its state.
    EXPECT_EQ(Shown(view->groupButton2), c.sort || sortBefore || c.lookOn) << c.lookOn << "/" << c.show;
    // This button starts hidden and was not shown beforehand, so the exceptions above are not
    // needed: left alone, it is still hidden.
    EXPECT_EQ(Shown(view->bombButton), c.sort) << c.lookOn << "/" << c.show;
    EXPECT_EQ(Shown(view->autoPlayButton), c.autoPlay) << c.lookOn << "/" << c.show;
    EXPECT_EQ(Shown(view->askButton), c.ask) << c.lookOn << "/" << c.show;
  }
}

TEST_F(CardGameViewTest, RestoreMarksAwayChairsAndTellsTheTableTheOwnPlayerIsBack) {
  for (int lookOn : {0, 1}) {
    TestView* view = Make(2, lookOn);
    // States 0x8 and 0x20 count as away, while 0x1 and the untouched 0 of chair 3 do not.
    view->last.chairStatus[0] = 0x8;
    view->last.chairStatus[1] = 0x1;
    view->last.chairStatus[2] = 0x20;  // the own (or watched) chair
    view->RestoreTableState();
    // The whole list is compared, so no other message may be sent. A player reports back and is
    // not marked away; a watcher sends nothing, and the watched chair, 2, is marked as away like
    // any other.
    EXPECT_EQ(view->sent, lookOn ? std::vector<int>{} : std::vector<int>{19840325}) << lookOn;
    EXPECT_EQ(view->BoardOfChair(0)->IsOffline(), 1) << lookOn;
    EXPECT_EQ(view->BoardOfChair(1)->IsOffline(), 0) << lookOn;
    EXPECT_EQ(view->BoardOfChair(2)->IsOffline(), lookOn) << lookOn;
    EXPECT_EQ(view->BoardOfChair(3)->IsOffline(), 0) << lookOn;
    EXPECT_TRUE(view->infoBox && view->infoBox->IsShown()) << lookOn;
  }
}

TEST_F(CardGameViewTest, TheWaitPictureRunsOnlyWhileShown) {
  // Four frames of 100 make a cycle of 400. After running for 250 the picture must therefore have
  // left frame 0.
  images.images["waitsolo"]->SetDurations({100, 100, 100, 100});
  TestView* view = Make(2);
  view->ShowWaitSolo();
  ASSERT_TRUE(Shown(view->waitPicture));
  EXPECT_EQ(view->waitPicture->GetZ(), 52000);
  // The centre of the table and three quarters of its height, 610 and 620, the same point as the
  // start button.
  EXPECT_EQ(view->waitPicture->GetX(), 10 + 600);
  EXPECT_EQ(view->waitPicture->GetY(), 20 + 600);
  f.RunFor(250);
  const int frame = ShownFrame(view->waitPicture);
  EXPECT_NE(frame, 0);
  view->HideWaitSolo();
  EXPECT_FALSE(view->waitPicture->IsShown());
  f.RunFor(250);
  // A hidden picture must stand still. Had it kept running, 500 in a cycle of 400 would be 100
  // into the cycle and not 250, so it would show another frame.
  EXPECT_EQ(ShownFrame(view->waitPicture), frame);
  // This brings the picture back even though the kind is 0, for which RefreshSeats shows none in
  // the seat refresh test.
  view->RefreshAllBoards();
  EXPECT_TRUE(view->waitPicture->IsShown());
}

TEST_F(CardGameViewTest, EveryPressOnTheTableAlsoReachesTheViewWithItsInputState) {
  TestView* view = Make(2);
  ASSERT_NE(view->eventSink, nullptr);
  // A right press gives two messages and their order matters, 80000110 before 80000101. A left
  // press gives only the latter, and a release gives none.
  const struct {
    int input;
    std::vector<int> codes;
  } cases[] = {{kInputRightDown, {80000110, 80000101}}, {kInputLeftDown, {80000101}}, {kInputLeftUp, {}}};
  for (const auto& c : cases) {
    // Drops what creation and the earlier rows recorded, so only the messages of this one input
    // are compared.
    view->received.clear();
    f.Input(view->eventSink, c.input, 300, 400);
    std::vector<int> codes;
    for (const EngineMessage& m : view->received) {
      codes.push_back(m.code);
      // param2 carries the address of the input record as an integer; the assertion stops the test
      // before a null address would be read.
      ASSERT_NE(m.param2, 0);
      EXPECT_EQ(reinterpret_cast<const LmWidgetInput*>(m.param2)->x, 300);
    }
    EXPECT_EQ(codes, c.codes) << c.input;
  }
}

TEST_F(CardGameViewTest, ButtonsSendTheirCommandsToTheView) {
  TestView* view = Make(2);
  // The table holds pointers to members, resolved with ->* on the view, so each button is paired
  // with the command its click must carry.
  const struct {
    CLmButton* CCardGameView::*button;
    int command;
  } cases[] = {{&CCardGameView::startButton, 80000004},   {&CCardGameView::throwButton, 80000116},
               {&CCardGameView::passButton, 80000117},    {&CCardGameView::hintButton, 80000118},
               {&CCardGameView::groupButton1, 80000124},  {&CCardGameView::bombButton, 80000128},
               {&CCardGameView::orderButton, 80000127},   {&CCardGameView::countOrderButton, 80000129},
               {&CCardGameView::autoPlayButton, 80000131}, {&CCardGameView::resultButton, 80000121},
               {&CCardGameView::askButton, 80000119}};
  for (const auto& c : cases) {
    CLmButton* button = view->*c.button;
    ASSERT_NE(button, nullptr) << c.command;
    // Clicks are addressed to the view by its object id, so they arrive in its OnMessage. Creation
    // leaves these buttons hidden until some later step shows them.
    EXPECT_EQ(button->GetClickMessage().target, static_cast<int>(view->GetId()));
    EXPECT_EQ(button->GetClickMessage().code, c.command);
    EXPECT_FALSE(button->IsShown()) << c.command;
    EXPECT_EQ(button->GetZ(), 10000) << c.command;
  }
  EXPECT_EQ(view->askButton->GetHandCursor(), 0);
  EXPECT_NE(view->throwButton->GetHandCursor(), 0);
}

// A host of the frame level only: the view still finds the card connection and the defaults.
class FrameOnlyHost : public CTableHost {
 public:
  explicit FrameOnlyHost(CGameApp& app) : app_(app), connection_(&app) {}
  CGameApp* GetApp() override { return &app_; }
  CGameConnection* GetConnection() override { return &connection_; }
  // No game data, frame or sequencer is offered, so the card values read in the test below cannot
  // have come from here.
  CGameData* GetGameData() override { return nullptr; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void OnNotify(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  CLmObject* GetGameFrame() override { return nullptr; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void ShowAutoPlay(bool) override {}
  void PlaceRequestBox(CLmObject*) override {}
  void PostCloseMainWindow() override {}
  void FlashMainWindow() override {}
  void ShowInfoMessage(const std::string&) override {}
  bool IsSoundEffectOn() override { return true; }
  void HideWaitAnimation() override {}
  void RefreshAdvertPage(const char*) override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}
  // Counted so that the test can see a call on the card-level host arrive at this one.
  void HideMatchResult() override { ++resultHidden; }
  CGameApp& app_;
  CCardConnection connection_;
  int resultHidden = 0;
};

TEST(CardTableHost, AFrameLevelHostIsAnsweredWithTheCardDefaults) {
  TempFolder folder;
  TestTableApp app(folder.path);
  EXPECT_EQ(GetCardTableHost(), nullptr);
  FrameOnlyHost frameHost(app);
  SetTableHost(&frameHost);
  // FrameOnlyHost is not a CCardTableHost, so the pointer leads to another object standing in
  // front of it. The app, the connection and HideMatchResult are passed through, while the 20
  // seconds and 64 slots are defaults.
  CCardTableHost* host = GetCardTableHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetApp(), &app);
  EXPECT_EQ(host->GetCardConnection(), &frameHost.connection_);
  EXPECT_EQ(host->GetTurnSeconds(), 20);
  EXPECT_EQ(host->GetSeatCardSlots(), 64);
  host->HideMatchResult();
  EXPECT_EQ(frameHost.resultHidden, 1);
  // The host is a local object, so the global pointer must be cleared before it goes out of scope.
  SetTableHost(nullptr);
}

TEST(CardViewAnswerRecord, ReadsItsFieldsAndRefusesShortBlocks) {
  std::uint8_t bytes[40] = {};
  // Six little-endian words. Word 0 is the user, word 3 the chair, word 4 the asking user and word
  // 5 the permission; 101 and 3 in words 1 and 2 are not checked.
  const int values[6] = {7, 101, 3, 2, 55, 1};
  for (int i = 0; i < 6; ++i) bytes[4 * i] = static_cast<std::uint8_t>(values[i]);
  CardViewAnswer answer;
  ASSERT_TRUE(ReadCardViewAnswer(bytes, sizeof bytes, answer));
  EXPECT_EQ(answer.userId, 7);
  EXPECT_EQ(answer.chair, 2);
  EXPECT_EQ(answer.askingUserId, 55);
  EXPECT_EQ(answer.allowed, 1);
  // Six words need 6 * 4 = 24 bytes, so 23 is one too few. A null block is refused even when the
  // length given is large enough.
  EXPECT_FALSE(ReadCardViewAnswer(bytes, 23, answer));
  EXPECT_FALSE(ReadCardViewAnswer(nullptr, 40, answer));
}

// Within the blender's rounding of the score line's colour 0xC7E0D0.
bool ScoreColour(std::uint32_t pixel) {
  const std::uint32_t want = 13099216u;
  // Each colour channel may differ by 2, so the lowest one, 208, accepts 206 to 210. The top byte
  // is not compared.
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFFu), b = static_cast<int>((want >> shift) & 0xFFu);
    if (a < b - 2 || a > b + 2) return false;
  }
  return true;
}

// The width of the match score line a plate shows: the columns in its text colour.
int ScoreLineWidth(CCardPlayerBoard* board) {
  CLmCanvas* plate = board->GetPlate();
  int columns = 0;
  for (int x = 0; x < plate->GetCanvasWidth(); ++x) {
    bool lit = false;
    // Stops at the first matching pixel, so a column counts once however many of its pixels are
    // lit.
    for (int y = 0; y < plate->GetCanvasHeight() && !lit; ++y) lit = ScoreColour(plate->GetPixel(x, y));
    columns += lit;
  }
  return columns;
}
// "积分:" and n digits in the test fonts (12 px: a double-byte sign 12 wide, a single-byte one 6).
constexpr int ScoreWidth(int digits) { return 2 * 12 + 6 + 6 * digits; }

// In a match the boards show the scores of the ranking the server sent (entry word 4), not the
// table list's flags; the own board shows the own record's score before a ranking has come.
TEST(MatchBoards, TheRankingFeedsTheScoresTheBoardsShow) {
  // Declared before the fixture that receives its address, so the fonts outlive it.
  BlockFonts blocks;
  WidgetFixture f(&blocks);
  ViewImages images(*f.painter);
  TempFolder folder;
  folder.Write("zelk.ini", "[Test]\nIsMatch=1\n");
  TestTableApp app(folder.path);
  TestCardHost host(app);
  app.Seat(7, 0);
  ASSERT_TRUE(app.IsMatchMode());
  auto put = [](std::vector<std::uint8_t>& r, std::size_t at, int v) {
    // Writes four bytes, lowest first. The cast to unsigned keeps the shifts well defined for
    // negative scores: -40 becomes D8 FF FF FF.
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  // Users 7, 8, 9 and 10 in chairs 0 to 3, with flags set and a match value of the table list.
  std::vector<std::uint8_t> list(TableListHeader::kSize + 4 * TablePlayerRecord::kSize, 0);
  put(list, tl_field::kCount, 4);
  put(list, tl_field::kMatchValue, 3);
  for (int i = 0; i < 4; ++i) {
    const std::size_t tp = TableListHeader::kSize + i * TablePlayerRecord::kSize;
    put(list, tp + tp_field::kUserId, 7 + i);
    // 0x4d2 is 1234, a value no board may show as a score.
    put(list, tp + tp_field::kFlags, 0x4d2);
    put(list, tp + tp_field::kMatchScore, i == 0 ? 5 : 0);
  }
  ASSERT_TRUE(app.ApplyTableList(list.data(), list.size()));
  auto* view = new TestView;
  view->SetName("MainGame");
  f.owner->RegisterObject(view);
  SetTableArea(view, 10, 20, 1210, 820);
  // Binds the boards to their chairs; the update messages sent below then refresh the scores on
  // them.
  view->RefreshSeats();
  EngineMessage update{0, 80000022, 0, 0};

  // No ranking yet: the own board, with the own record's score.
  EXPECT_EQ(host.GetMatchScoreFlag(), 0);
  view->OnMessage(&update);
  // The score 5 is from the own record and the 3 from the list's match value. One digit gives a
  // line of 24 + 6 + 6 = 36 pixels.
  EXPECT_EQ(view->BoardOfChair(0)->GetMatchScore(), 5);
  EXPECT_EQ(view->BoardOfChair(0)->GetMatchSecond(), 3);
  EXPECT_EQ(ScoreLineWidth(view->BoardOfChair(0)), ScoreWidth(1));

  // The ranking: the whole match, the own entry first once sorted; a player of another table
  // (77) stands between the table's players, and a unit of 50 at word 16.
  const int users[] = {9, 77, 8, 7, 10}, scores[] = {4321, 99, -40, 120, 0};
  std::vector<std::uint8_t> rank(rank_field::kHeaderSize + 5 * RankEntry::kSize, 0);
  put(rank, rank_field::kCount, 5);
  put(rank, rank_field::kMatchValue, 50);
  for (int i = 0; i < 5; ++i) {
    const std::size_t e = rank_field::kHeaderSize + i * RankEntry::kSize;
    put(rank, e + rank_field::kUserId, users[i]);
    put(rank, e + rank_field::kScore, scores[i]);
    put(rank, e + rank_field::kRank, i + 1);
  }
  ASSERT_TRUE(app.ApplyRankTable(rank.data(), rank.size()));
  EXPECT_EQ(host.GetMatchScoreFlag(), 1);
  EXPECT_EQ(host.GetMatchUnit(), 50);
  view->OnMessage(&update);
  // Scores are matched by user, not by place in the ranking: chair 0 holds user 7, the fourth
  // entry, with 120. The 99 of user 77 must appear nowhere. The minus sign takes a character, so
  // -40 is as wide as 120, 48 pixels.
  const struct {
    int chair, score, digits;
  } shown[] = {{0, 120, 3}, {1, -40, 3}, {2, 4321, 4}, {3, 0, 1}};
  for (const auto& c : shown) {
    CCardPlayerBoard* board = view->BoardOfChair(c.chair);
    EXPECT_EQ(board->GetMatchScore(), c.score) << c.chair;
    EXPECT_EQ(board->GetMatchSecond(), 50) << c.chair;
    EXPECT_EQ(ScoreLineWidth(board), ScoreWidth(c.digits)) << c.chair;
  }
}

// The round of the table list (word 224) names the knock-out round; none before the first.
TEST(MatchBoards, TheRoundTextComesFromTheTableList) {
  TempFolder folder;
  TestTableApp app(folder.path);
  TestCardHost host(app);
  EXPECT_EQ(host.GetMatchRoundText(), "");
  // A header with a player count of 0 is accepted as a list, which is enough to deliver the round.
  std::vector<std::uint8_t> list(TableListHeader::kSize, 0);
  list[tl_field::kRound] = 3;
  ASSERT_TRUE(app.ApplyTableList(list.data(), list.size()));
  EXPECT_EQ(host.GetMatchRoundText(), "3");
}

}  // namespace
