// The table view's play road in a headless engine with a recording connection: the dispatch
// table, card selection by sweep and group buttons, the throw button's check and the throw and
// pass requests, the turn clock on a manual clock with its automatic play, auto-play switched by
// the server's echo, the automatic pass, and the start and card-view flows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cardgame/template/tests/CardViewTestSupport.h"
#include "engine/objects/InputState.h"

namespace {

constexpr int kOwnUser = 555;

// ---- dispatch ----

#define RECORD0(name) \
  void name() override { calls.push_back(#name); }
#define RECORD_USER(name) \
  void name(const UserRecord*) override { calls.push_back(#name); }
#define RECORD_COMMAND(name) \
  void name(int command) override { calls.push_back(std::string(#name " ") + std::to_string(command)); }

class RecordingView : public TestView {
 public:
  RECORD0(OnTableArranged)
  RECORD0(OnStartGame)
  RECORD0(RefreshSeats)
  RECORD0(RefreshBoards)
  RECORD0(RefreshBoards2)
  RECORD_USER(OnSeatTaken)
  RECORD_USER(OnSeatLeft)
  RECORD_USER(OnLookerEnter)
  RECORD_USER(OnLookerLeave)
  RECORD0(RebindBoards)
  RECORD0(RebindTakenBoards)
  RECORD0(UpdateBoardsFromApp)
  RECORD0(BindOwnBoard)
  RECORD0(ShowMatchScore)
  RECORD0(StopClock)
  RECORD0(ApplySoundSetting)
  RECORD0(ChangeTable)
  RECORD0(RequestStartCheck)
  RECORD0(ShowFlipCard)
  RECORD0(OnClockTick)
  RECORD0(FinishGame)
  RECORD0(OnThrow)
  RECORD0(OnPass)
  RECORD0(OnHint)
  RECORD0(OnAskCardView)
  RECORD0(OnCheckResult)
  RECORD0(OnCommand122)
  RECORD0(OnCommand123)
  RECORD_COMMAND(SortSingles)
  RECORD_COMMAND(SortPairs)
  RECORD_COMMAND(SortTriples)
  RECORD_COMMAND(SortBombs)
  RECORD0(ToggleSortOrder)
  RECORD0(SortByCount)
  RECORD0(SortSpecial)
  RECORD0(OnAutoPlayButton)
  void AnswerCardView(int user, int allowed) override {
    calls.push_back("AnswerCardView " + std::to_string(user) + " " + std::to_string(allowed));
  }
  int SendShowHandChoice(int a, int b) override {
    calls.push_back("SendShowHandChoice " + std::to_string(a) + " " + std::to_string(b));
    return 1;
  }
  std::vector<std::string> calls;
};

TEST(CardViewDispatch, EveryCodeReachesItsOperation) {
  ViewFixture<RecordingView> x;
  struct Case {
    int code;
    LmParam p1, p2;
    const char* call;  // "" when nothing is called
  } cases[] = {
      {80000002, 0, 0, "OnTableArranged"},      {80000003, 0, 0, "OnTableArranged"},
      {80000004, 0, 0, "OnStartGame"},          {80000007, 9, 1, "AnswerCardView 9 1"},
      {80000007, 9, 0, "AnswerCardView 9 0"},   {80000011, 0, 0, "RefreshSeats"},
      {80000012, 0, 0, "RefreshBoards"},        {80000013, 0, 0, "RefreshBoards2"},
      {80000014, 0, 0, "OnSeatTaken"},          {80000016, 0, 0, "OnSeatLeft"},
      {80000015, 0, 0, "OnLookerEnter"},        {80000017, 0, 0, "OnLookerLeave"},
      {80000018, 0, 0, "RebindBoards"},         {80000020, 0, 0, "RebindTakenBoards"},
      {80000022, 0, 0, "UpdateBoardsFromApp"},  {80000030, 0, 0, "BindOwnBoard"},
      {80000052, 0, 0, "ShowMatchScore"},       {80000053, 0, 0, "StopClock"},
      {80000075, 0, 0, ""},                     {80000076, 0, 0, "ApplySoundSetting"},
      {80000092, 0, 0, "ChangeTable"},          {80000093, 0, 0, "RequestStartCheck"},
      {80000097, 0, 0, "ShowFlipCard"},         {80000098, 0, 0, "OnClockTick"},
      {80000100, 0, 0, "FinishGame"},           {80000116, 0, 0, "OnThrow"},
      {80000117, 0, 0, "OnPass"},               {80000118, 0, 0, "OnHint"},
      {80000119, 0, 0, "OnAskCardView"},        {80000120, 0, 0, "OnAskCardView"},
      {80000121, 0, 0, "OnCheckResult"},        {80000122, 0, 0, "OnCommand122"},
      {80000123, 0, 0, "OnCommand123"},         {80000124, 0, 0, "SortSingles 80000124"},
      {80000125, 0, 0, "SortPairs 80000125"},   {80000126, 0, 0, "SortTriples 80000126"},
      {80000128, 0, 0, "SortBombs 80000128"},   {80000127, 0, 0, "ToggleSortOrder"},
      {80000129, 0, 0, "SortByCount"},          {80000130, 0, 0, "SortSpecial"},
      {80000131, 0, 0, "OnAutoPlayButton"},     {80000132, 0, 0, ""},
      {80000133, 0, 0, ""},                     {80000134, 0, 0, "SendShowHandChoice 0 1"},
      {80000135, 0, 0, "SendShowHandChoice 0 2"}, {80000136, 0, 0, "SendShowHandChoice 0 3"},
      {80000137, 0, 0, "SendShowHandChoice 1 0"}, {80000140, 0, 0, "OnPass"},
  };
  for (const Case& c : cases) {
    x.view->calls.clear();
    EXPECT_EQ(x.Send(c.code, c.p1, c.p2), 1) << c.code;
    const std::vector<std::string> want = c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(x.view->calls, want) << c.code;
  }
  EXPECT_EQ(x.host.closes, 1);  // 80000132 closes the main window

  // A press on the empty table ends auto-play only when it is on, hit nothing and lies inside.
  struct Press {
    int autoPlay, hovered, px, py;
    bool ends;
  } presses[] = {{1, 0, 100, 100, true}, {0, 0, 100, 100, false}, {1, 77, 100, 100, false}, {1, 0, 900, 100, false}};
  for (const Press& p : presses) {
    x.view->calls.clear();
    x.view->autoPlayOn = p.autoPlay;
    InputState input;
    input.x = p.px;
    input.y = p.py;
    input.hovered = p.hovered;
    x.Send(80000101, 0, reinterpret_cast<LmParam>(&input));
    EXPECT_EQ(!x.view->calls.empty(), p.ends) << p.autoPlay << " " << p.hovered << " " << p.px;
  }
}

// ---- card selection ----

TEST(CardViewSelection, SweepMarksTheRangeAndReleaseSelectsIt) {
  struct Case {
    int anchor;
    int x;  // -1: beyond the right end; -2: left of every card; else the left edge of that position + 2
    int low, high;
  } cases[] = {{3, -1, 3, 7}, {5, -2, 0, 5}, {2, 5, 2, 5}};
  for (const Case& c : cases) {
    ViewFixture<> x;
    const std::vector<int> hand = {1, 3, 5, 7, 9, 10, 11, 12};
    x.Deal(0, hand, 0);
    CCardSprite* pressed = x.view->FindHandCardAt(0, c.anchor);
    ASSERT_NE(pressed, nullptr);
    InputState input;
    EXPECT_EQ(x.Send(kCardLeftDown, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input)), 1);
    EXPECT_EQ(x.view->dragAnchor, c.anchor);
    if (c.x == -1) {
      input.x = 799;
    } else if (c.x == -2) {
      input.x = 1;
    } else {
      input.x = static_cast<int>(x.view->FindHandCardAt(0, c.x)->GetLeft()) + 2;
    }
    x.Send(kCardDrag, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input));
    for (int p = 0; p < 8; ++p)
      EXPECT_EQ(x.view->FindHandCardAt(0, p)->marked, p >= c.low && p <= c.high ? 1 : 0) << c.anchor << " pos " << p;
    x.Send(kCardLeftUp, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input));
    std::vector<int> want;
    for (int p = c.low; p <= c.high; ++p) want.push_back(hand[p]);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(x.SelectedIds(), want) << c.anchor;
    // A second sweep over cards that are all selected unselects them.
    x.Send(kCardLeftDown, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input));
    x.Send(kCardDrag, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input));
    x.Send(kCardLeftUp, reinterpret_cast<LmParam>(pressed), reinterpret_cast<LmParam>(&input));
    EXPECT_TRUE(x.SelectedIds().empty());
  }
}

TEST(CardViewSelection, CommandsOnOtherCardsOrFromAWatcherAreIgnored) {
  ViewFixture<> watcher(0, 1);
  watcher.Deal(0, {1, 3, 5}, 0);
  InputState input;
  CCardSprite* card = watcher.view->FindHandCardAt(0, 1);
  EngineMessage m;
  MakeEngineMessage(m, 0, kCardLeftDown, reinterpret_cast<LmParam>(card), reinterpret_cast<LmParam>(&input));
  EXPECT_EQ(watcher.view->OnCardCommand(&m), 0);
  MakeEngineMessage(m, 0, kCardDrag, reinterpret_cast<LmParam>(card), reinterpret_cast<LmParam>(&input));
  EXPECT_EQ(watcher.view->OnCardCommand(&m), 0);
  EXPECT_EQ(watcher.view->dragAnchor, -1);
  EXPECT_EQ(card->marked, 0);

  ViewFixture<> player;
  player.Deal(1, {1, 3, 5}, 0);  // the left neighbour's cards
  player.Deal(0, {7, 9}, 3);
  MakeEngineMessage(m, 0, kCardLeftDown, reinterpret_cast<LmParam>(player.view->FindHandCardAt(1, 0)),
                    reinterpret_cast<LmParam>(&input));
  EXPECT_EQ(player.view->OnCardCommand(&m), 0);
  // A pointer that is not one of the view's sprites is never followed.
  CCardSprite stranger;
  MakeEngineMessage(m, 0, kCardLeftDown, reinterpret_cast<LmParam>(&stranger), reinterpret_cast<LmParam>(&input));
  EXPECT_EQ(player.view->OnCardCommand(&m), 0);
  MakeEngineMessage(m, 0, kCardLeftDown, reinterpret_cast<LmParam>(player.Own(7)), reinterpret_cast<LmParam>(&input));
  EXPECT_EQ(player.view->OnCardCommand(&m), 1);
}

TEST(CardViewSelection, HoverHighlightsOnlyAfterTheRaisePause) {
  ViewFixture<> x;
  x.Deal(0, {1, 3, 5}, 0);
  CCardSprite* card = x.Own(3);
  card->RaiseTimed();
  x.RunFor(200);
  x.Send(kCardEnter, reinterpret_cast<LmParam>(card));
  EXPECT_EQ(card->highlighted, 0);
  x.Send(kCardLeave, reinterpret_cast<LmParam>(card));
  x.RunFor(200);
  x.Send(kCardEnter, reinterpret_cast<LmParam>(card));
  EXPECT_EQ(card->highlighted, 1);
  // Entering another card takes the highlight from the first.
  x.RunFor(400);
  x.Send(kCardEnter, reinterpret_cast<LmParam>(x.Own(5)));
  EXPECT_EQ(card->highlighted, 0);
  EXPECT_EQ(x.Own(5)->highlighted, 1);
}

TEST(CardViewSelection, GroupButtonsSelectAndASecondPressClears) {
  ViewFixture<> x;
  // Two 3s, one 7, three Ks, four 9s, four jokers.
  x.Deal(0, {1, 14, 5, 11, 24, 37, 7, 20, 33, 46, 52, 53, 106, 107}, 0);
  x.Send(80000125);
  EXPECT_EQ(x.SelectedIds(), (std::vector<int>{1, 14, 52, 53, 106, 107}));  // the jokers pair up by value
  x.Send(80000125);
  EXPECT_TRUE(x.SelectedIds().empty());
  EXPECT_EQ(x.view->groupSelectCommand, 0);
  x.Send(80000126);
  EXPECT_EQ(x.SelectedIds(), (std::vector<int>{11, 24, 37}));
  EXPECT_EQ(x.view->groupSelectCommand, 80000126);
  // The bomb button: the four jokers and the four-card bomb.
  x.Send(80000128);
  EXPECT_EQ(x.SelectedIds(), (std::vector<int>{7, 20, 33, 46, 52, 53, 106, 107}));
}

// ---- throw and pass ----

TEST(CardViewThrow, TheThrowButtonFollowsTheSelection) {
  struct Case {
    std::vector<int> selected;
    int lastChair;
    std::vector<int> last;
    int lastType;
    bool enabled;
  } cases[] = {
      {{}, -1, {}, 0, false},                            // nothing selected
      {{1, 14}, -1, {}, 0, true},                        // a pair on an open trick
      {{1, 5}, -1, {}, 0, false},                        // no play
      {{11, 24}, 2, {10, 23}, kPlayPair, true},          // Ks beat Qs
      {{1, 14}, 2, {10, 23}, kPlayPair, false},          // 3s do not
      {{11}, 2, {10, 23}, kPlayPair, false},             // a single does not answer a pair
  };
  for (const Case& c : cases) {
    ViewFixture<> x;
    x.Deal(0, {1, 14, 5, 11, 24}, 0);
    x.OwnTurn(c.lastChair, c.last, c.lastType);
    x.view->groupSelectCommand = 80000125;
    for (int id : c.selected) x.Own(id)->raised = 1;
    x.view->UpdateThrowButton();
    EXPECT_EQ(x.view->throwButton->IsInputActive(), c.enabled) << c.selected.size() << " " << c.lastChair;
    EXPECT_EQ(x.view->selectedCount, static_cast<int>(c.selected.size()));
    if (c.selected.empty()) {
      EXPECT_EQ(x.view->groupSelectCommand, 0);
    }
  }
}

TEST(CardViewThrow, ThrowSendsTheChosenReadingAndNothingWhenItCannot) {
  ViewFixture<> x(1);
  x.Deal(1, {1, 14, 5, 11, 24}, 0);
  x.OwnTurn(-1, {}, 0);
  // Nothing selected, a disabled button, or a watcher: no request.
  x.view->OnThrow();
  EXPECT_EQ(x.link.Count(kRequestThrow), 0);
  x.Own(1)->raised = 1;
  x.Own(5)->raised = 1;
  x.view->UpdateThrowButton();
  x.Send(kCardRightDown, reinterpret_cast<LmParam>(x.Own(1)));
  EXPECT_EQ(x.link.Count(kRequestThrow), 0);
  EXPECT_TRUE(x.view->throwButton->IsShown());
  // Cards that form no play are refused before anything is sent.
  const std::int32_t noPlay[] = {1, 5};
  EXPECT_EQ(x.view->ThrowCards(noPlay, 2), kCardRequestFailed);
  EXPECT_EQ(x.link.Count(kRequestThrow), 0);

  x.Own(5)->raised = 0;
  x.Own(14)->raised = 1;
  x.view->UpdateThrowButton();
  x.Send(80000116);
  ASSERT_EQ(x.link.Count(kRequestThrow), 1);
  const std::vector<std::uint8_t>& body = x.link.Last(kRequestThrow)->body;
  ASSERT_EQ(body.size(), 64u + 8u);
  EXPECT_EQ(Word(body.data(), 0), kOwnUser);
  EXPECT_EQ(Word(body.data(), 4), 3);
  EXPECT_EQ(Word(body.data(), 8), 2);
  EXPECT_EQ(Word(body.data(), 12), 1);
  EXPECT_EQ(Word(body.data(), 20), 0);  // the next chair plays after chair 1
  EXPECT_EQ(Word(body.data(), 48), static_cast<std::int32_t>(kPlayPair));
  EXPECT_EQ(Word(body.data(), 60), 2);
  EXPECT_EQ((std::set<int>{Word(body.data(), 64), Word(body.data(), 68)}), (std::set<int>{1, 14}));
  // The play buttons wait for the next turn; the cards stay until the server announces the play.
  EXPECT_FALSE(x.view->throwButton->IsShown());
  EXPECT_EQ(x.Own(1)->state, kCardInHand);

  ViewFixture<> watcher(1, 1);
  watcher.Deal(1, {1, 14}, 0);
  watcher.OwnTurn(-1, {}, 0);
  watcher.view->throwButton->Show();
  watcher.view->throwButton->SetEnabled(true);
  watcher.Own(1)->raised = watcher.Own(14)->raised = 1;
  watcher.view->OnThrow();
  EXPECT_EQ(watcher.link.Count(kRequestThrow), 0);
}

TEST(CardViewThrow, PassSendsTheLastPlayChairAndUnselects) {
  ViewFixture<> x(1);
  x.Deal(1, {1, 14, 5}, 0);
  x.OwnTurn(-1, {}, 0);
  x.view->OnPass();  // open trick: the pass button is hidden
  EXPECT_EQ(x.link.Count(kRequestPass), 0);
  x.OwnTurn(3, {11}, kPlaySingle);
  x.Own(5)->raised = 1;
  x.Send(80000117);
  ASSERT_EQ(x.link.Count(kRequestPass), 1);
  const std::vector<std::uint8_t>& body = x.link.Last(kRequestPass)->body;
  ASSERT_EQ(body.size(), kPassRequestSize);
  EXPECT_EQ(Word(body.data(), 8), 1);   // chair before table
  EXPECT_EQ(Word(body.data(), 12), 2);
  EXPECT_EQ(Word(body.data(), 16), 3);
  EXPECT_TRUE(x.SelectedIds().empty());
  EXPECT_FALSE(x.view->passButton->IsShown());
}

// What the view does when plays and passes are announced.
TEST(CardViewThrow, AnnouncedPlaysMoveToTheTableAndAClosedTrickClearsIt) {
  ViewFixture<> x(0);
  x.Deal(0, {1, 14, 12}, 0);
  x.Deal(2, std::vector<int>(6, -1), 10);  // the top player's face-down hand
  x.holder.current = 2;
  // A straight 5-6-7-8-9 of mixed suits from chair 2, listed low to high.
  ThrowRecord t{};
  t.chair = 2;
  t.nextChair = 1;
  ClearPlay(t.play);
  t.play.type = kPlayStraight;
  t.play.count = 5;
  const int ids[] = {3, 17, 5, 45, 7};  // 5d 6c 7d 8s 9d
  std::copy(ids, ids + 5, t.play.ids);
  x.view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&t), sizeof t);
  EXPECT_EQ(x.view->last.chair, 2);
  EXPECT_EQ(x.view->last.play.count, 5);
  EXPECT_EQ(x.view->CountCards(2, kCardOnTable), 5);
  EXPECT_EQ(x.view->CountCards(2, kCardInHand), 1);
  // Highest first on the table.
  const int order[] = {7, 45, 5, 17, 3};
  for (int p = 0; p < 5; ++p) {
    const CCardSprite* s = x.view->FindCardById(order[p]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->positionIndex, p);
    EXPECT_EQ(s->state, kCardOnTable);
    EXPECT_EQ(s->seat, 2);
  }
  // The move animation ends with each card in its place.
  x.RunFor(2000);
  for (int id : ids) {
    CCardSprite* s = x.view->FindCardById(id);
    EXPECT_EQ(s->moving, 0);
    EXPECT_NEAR(s->GetX(), s->targetX, 1.0);
    EXPECT_NEAR(s->GetY(), s->targetY, 1.0);
  }
  // A damaged record (count beyond its bytes) changes nothing.
  t.play.count = 40;
  t.chair = 0;
  x.view->OnCardsThrown(reinterpret_cast<const std::uint8_t*>(&t), 64 + 4 * 5);
  EXPECT_EQ(x.view->last.chair, 2);

  PassRecord p{};
  p.chair = 1;
  p.nextChair = 0;
  p.trickOver = 1;
  p.turnSeconds = 20;
  x.view->OnPassed(reinterpret_cast<const std::uint8_t*>(&p), sizeof p);
  EXPECT_EQ(x.view->last.chair, -1);
  EXPECT_EQ(x.view->CountCards(-1, kCardOnTable), 0);
  EXPECT_EQ(x.holder.current, 0);
  EXPECT_EQ(x.view->seatStates[0].configuredSeconds, 20);
  EXPECT_EQ(x.view->clock->GetValue(), 20);
  // The own turn on an open trick: the throw button, no pass.
  EXPECT_TRUE(x.view->throwButton->IsShown());
  EXPECT_FALSE(x.view->passButton->IsShown());
}

// ---- turns, clock, auto-play ----

TEST(CardViewClock, RunOutPlaysOnceThenReportsTheStoppedClock) {
  ViewFixture<> x(0);
  x.Deal(0, {1, 14, 7, 11, 12}, 0);  // two 3s are the lowest
  x.OwnTurn(-1, {}, 0);
  x.view->StartClock();
  x.view->clock->SetValue(2);
  x.RunFor(50);  // off the tick boundaries
  EXPECT_EQ(x.view->clock->GetValue(), 2);
  x.RunFor(1000);
  EXPECT_EQ(x.view->clock->GetValue(), 1);
  x.RunFor(1000);
  EXPECT_EQ(x.view->clock->GetValue(), 0);
  EXPECT_EQ(x.link.Count(kRequestThrow), 0);
  x.RunFor(1000);  // the first tick at zero
  ASSERT_EQ(x.link.Count(kRequestThrow), 1);
  const std::vector<std::uint8_t>& body = x.link.Last(kRequestThrow)->body;
  EXPECT_EQ(Word(body.data(), 48), static_cast<std::int32_t>(kPlayPair));
  EXPECT_EQ((std::set<int>{Word(body.data(), 64), Word(body.data(), 68)}), (std::set<int>{1, 14}));
  // The clock ran out with auto-play off: the view asks for it, and waits for the echo.
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840329), 1);
  EXPECT_EQ(x.view->autoPlayOn, 0);
  // Zero ticks 3 and 13 report the stopped clock; no further automatic play.
  x.RunFor(1000);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840327), 0);
  x.RunFor(1000);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840327), 1);
  x.RunFor(9000);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840327), 1);
  x.RunFor(1000);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840327), 2);
  EXPECT_EQ(x.link.Count(kRequestThrow), 1);
  // A second start does not double the pace.
  x.view->StartClock();
  x.view->StartClock();
  x.view->clock->SetValue(10);
  x.RunFor(3050);
  EXPECT_EQ(x.view->clock->GetValue(), 7);
  x.Send(80000053);
  x.RunFor(2000);
  EXPECT_EQ(x.view->clock->GetValue(), 7);
  EXPECT_FALSE(x.view->clock->IsShown());
}

TEST(CardViewClock, RunOutOnATrickBeatsAnOpponentButLeavesThePartnersPlay) {
  struct Case {
    int lastChair;
    std::vector<int> hand;
    int request;  // what the automatic play sends
  } cases[] = {
      {3, {7, 12, 14}, kRequestThrow},  // an opponent's 3: beaten
      {2, {7, 12, 14}, kRequestPass},   // the partner's 3 stands
      {2, {7}, kRequestThrow},          // unless the play empties the hand
      {3, {14}, kRequestPass},          // nothing beats a 9 with a 3
  };
  for (const Case& c : cases) {
    ViewFixture<> x(0);
    x.Deal(0, c.hand, 0);
    x.OwnTurn(c.lastChair, {c.lastChair == 3 && c.hand.size() == 1 ? 46 : 1}, kPlaySingle);
    x.view->StartClock();
    x.view->clock->SetValue(0);
    x.RunFor(1050);
    EXPECT_EQ(x.link.Count(c.request), 1) << c.lastChair << " " << c.hand.size();
    EXPECT_EQ(x.link.Count(kRequestThrow) + x.link.Count(kRequestPass), 1);
  }
}

TEST(CardViewClock, AutoPlayPlaysEverySecondTickAndNeverForAWatcher) {
  for (int lookOn : {0, 1}) {
    ViewFixture<> x(0, lookOn);
    x.Deal(0, {1, 14, 7, 11, 12}, 0);
    x.OwnTurn(-1, {}, 0);
    x.view->throwButton->Show();  // a watcher's turn shows nothing; make the button stand anyway
    x.view->StartClock();
    x.view->clock->SetValue(20);
    x.view->autoPlayOn = 1;
    x.RunFor(1050);
    EXPECT_EQ(x.link.Count(kRequestThrow), 0);
    x.RunFor(1000);
    EXPECT_EQ(x.link.Count(kRequestThrow), lookOn ? 0 : 1) << lookOn;
  }
}

TEST(CardViewClock, TurnMovesTheMarkerAndClearsThePassedOverPlays) {
  ViewFixture<> x(0);
  x.holder.current = 1;
  x.holder.status = 0x101;
  // Chairs 0, 3 and 2 have cards on the table; play runs 1 -> 0 -> 3 -> 2.
  for (int chair : {0, 3, 2}) {
    x.Deal(chair, {chair * 5 + 1}, chair * 4);
    x.view->FindHandCardAt(chair, 0)->state = kCardOnTable;
  }
  x.view->SetTurnChair(3, 15);
  EXPECT_EQ(x.holder.current, 3);
  EXPECT_EQ(x.view->CountCards(0, kCardOnTable), 0);
  EXPECT_EQ(x.view->CountCards(3, kCardOnTable), 0);
  EXPECT_EQ(x.view->CountCards(2, kCardOnTable), 1);
  EXPECT_EQ(x.view->seatStates[3].configuredSeconds, 15);
  EXPECT_EQ(x.view->clock->GetValue(), 15);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(x.view->BoardOfChair(chair)->GetTurnFlag(), chair == 3) << chair;
  x.view->SetTurnChair(2, -1);  // a negative value leaves the clock alone
  EXPECT_EQ(x.view->clock->GetValue(), 15);
  // 221165 names the chair that played; the turn goes to the one after it.
  const std::int32_t turn[2] = {0, 2};
  x.view->OnTurn(reinterpret_cast<const std::uint8_t*>(turn), sizeof turn);
  EXPECT_EQ(x.holder.current, 1);
  x.view->OnTurn(reinterpret_cast<const std::uint8_t*>(turn), 4);  // too short: nothing
  EXPECT_EQ(x.holder.current, 1);
}

TEST(CardViewAutoPlay, TheServersEchoSwitchesItAfterThePause) {
  ViewFixture<> x(2);
  std::uint8_t block[24] = {};
  auto echo = [&](int id, int chair) {
    std::memcpy(block + 8, &id, 4);
    const std::int32_t four = 4;
    std::memcpy(block + 16, &four, 4);
    std::memcpy(block + 20, &chair, 4);
    x.view->OnGameMessage(block, sizeof block);
  };
  x.Send(80000131);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840329), 1);
  EXPECT_EQ(Word(x.link.Last(kRequestGameMessage)->body.data(), 20), 2);
  EXPECT_EQ(x.view->autoPlayOn, 0);  // not before the echo
  echo(19840329, 2);
  EXPECT_EQ(x.view->autoPlayOn, 1);
  EXPECT_TRUE(x.host.autoPlayShown);
  EXPECT_TRUE(x.app.ChatHas("游戏托管已启动"));
  x.Send(80000131);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840330), 1);
  echo(19840330, 2);
  EXPECT_EQ(x.view->autoPlayOn, 0);
  EXPECT_FALSE(x.host.autoPlayShown);
  // Switching on again 3 s later: the notice with the seconds left, nothing sent.
  x.RunFor(3000);
  x.Send(80000131);
  EXPECT_TRUE(x.app.ChatHas("您还需要3秒才能再次开启托管功能"));
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840329), 1);
  x.RunFor(2100);
  x.Send(80000131);
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840329), 2);
  // Another chair's echo marks only that board.
  echo(19840329, 1);
  EXPECT_EQ(x.view->autoPlayOn, 0);
  // Out-of-range chairs and short payloads are dropped.
  echo(19840329, 9);
  x.view->OnGameMessage(block, 20);
  EXPECT_EQ(x.view->autoPlayOn, 0);
}

TEST(CardViewAutoPlay, NoAnswerToTheTablePassesByItselfOnlyWhenHopeless) {
  struct Case {
    std::vector<int> hand;
    std::vector<int> last;
    int type;
    bool autoPass;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {53}, kPlaySingle, true},          // a single big joker
      {{1, 7}, {10, 23, 36}, kPlayTriple, true},           // two cards against three
      {{1, 14}, {11, 24}, kPlayPair, false},               // as many cards: only the tip
      {{1, 2, 3, 4, 5}, {52}, kPlaySingle, false},         // a small joker might be answered later
  };
  for (const Case& c : cases) {
    ViewFixture<> x(0);
    x.Deal(0, c.hand, 0);
    x.OwnTurn(3, c.last, c.type);
    x.RunFor(900);
    EXPECT_EQ(x.link.Count(kRequestPass), 0);
    x.RunFor(300);
    EXPECT_EQ(x.link.Count(kRequestPass), c.autoPass ? 1 : 0) << c.hand.size() << " vs " << c.last.size();
  }
}

// ---- game flow and card views ----

TEST(CardViewGame, StartRequestByRoomKindAndFailure) {
  struct Case {
    int kind;
    bool fail;
    bool offline;
    int request;
    int closes;
  } cases[] = {
      {0, false, false, 201160, 0},
      {0, true, false, 201160, 1},
      {0, true, true, 201160, 0},
      {0xC0, false, false, 201165, 0},
      {0xC0, true, false, 201165, 0},
  };
  for (const Case& c : cases) {
    ViewFixture<> x(0, 0, c.kind);
    x.holder.playing = 0;
    x.holder.ready[2] = 1;
    x.app.SetOffline(c.offline);
    x.link.fail = c.fail;
    x.view->startButton->Show();
    x.Send(80000004);
    EXPECT_EQ(x.link.Count(c.request), 1) << c.kind << c.fail;
    EXPECT_EQ(x.host.closes, c.closes) << c.kind << c.fail;
    // A refused start tells why; a refused silver check too, but the client stays.
    EXPECT_EQ(x.host.boxes.size(), static_cast<std::size_t>(c.closes + (c.kind == 0xC0 && c.fail ? 1 : 0)));
    // A failed silver check brings the start button back.
    EXPECT_EQ(x.view->startButton->IsShown() != 0, c.kind == 0xC0 && c.fail) << c.kind << c.fail;
    EXPECT_NE(x.view->BoardOfChair(2)->GetSign(), nullptr);
  }
  // During a game the button only hides.
  ViewFixture<> playing;
  playing.Send(80000004);
  EXPECT_TRUE(playing.link.sent.empty());
}

TEST(CardViewGame, AfterAGameOnlyTheOwnBoardStaysBound) {
  ViewFixture<> x(2);
  for (int c = 0; c < 4; ++c) x.view->BoardOfChair(c)->BindSeat(c);
  x.view->FinishGame();  // a game still runs: nothing
  EXPECT_EQ(x.holder.clears, 0);
  x.holder.playing = 0;
  x.view->FinishGame();
  EXPECT_EQ(x.holder.clears, 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(x.view->BoardOfChair(c)->GetChair(), c == 2 ? 2 : -1) << c;
}

TEST(CardViewGame, OfflineNoticesAndTheReturn) {
  ViewFixture<> x(1);
  x.view->OnPlayerOffline(555);  // the own user: say "online", no line
  EXPECT_EQ(x.link.Count(kRequestGameMessage, 19840325), 1);
  EXPECT_TRUE(x.app.chat.empty());
  x.view->OnPlayerOffline(103);
  EXPECT_TRUE(x.app.ChatHas("north掉线了"));
  EXPECT_EQ(x.view->BoardOfChair(3)->IsOffline(), 1);
  x.view->seatStates[3].configuredSeconds = 17;
  x.holder.current = 3;
  std::uint8_t block[24] = {};
  const std::int32_t id = 19840324, four = 4, chair = 3;
  std::memcpy(block + 8, &id, 4);
  std::memcpy(block + 16, &four, 4);
  std::memcpy(block + 20, &chair, 4);
  x.view->OnGameMessage(block, sizeof block);
  EXPECT_TRUE(x.app.ChatHas("north重新回到了游戏"));
  EXPECT_EQ(x.view->BoardOfChair(3)->IsOffline(), 0);
  EXPECT_EQ(x.view->clock->GetValue(), 17);
}

TEST(CardViewGame, CardViewAskAnswerAndTheRefusedWatcher) {
  // The watcher of chair 2 asks; a second ask within 15 s does nothing.
  ViewFixture<> watcher(2, 1);
  watcher.view->askButton->Show();
  watcher.view->askButton->SetEnabled(true);
  watcher.Send(80000119);
  watcher.Send(80000119);
  EXPECT_EQ(watcher.link.Count(kRequestCardViewAsk), 1);
  EXPECT_TRUE(watcher.app.ChatHas("请求west给我看牌"));
  watcher.RunFor(15100);
  watcher.Send(80000119);
  EXPECT_EQ(watcher.link.Count(kRequestCardViewAsk), 2);

  // The watched hand is shown: 229580 with a count that does not match shows nothing.
  watcher.Deal(2, std::vector<int>(3, -1), 0);
  std::int32_t shown[6] = {0, 2, 2, 1, 14, 7};
  watcher.view->OnShowCards(reinterpret_cast<const std::uint8_t*>(shown), sizeof shown);
  EXPECT_EQ(watcher.view->IsViewingHand(), 0);
  shown[2] = 3;
  watcher.view->OnShowCards(reinterpret_cast<const std::uint8_t*>(shown), sizeof shown);
  EXPECT_EQ(watcher.view->IsViewingHand(), 1);
  EXPECT_FALSE(watcher.view->askButton->IsShown());
  // Refused: the line, and the faces go down again.
  CardViewAnswer answer;
  answer.userId = 102;
  answer.chair = 2;
  answer.askingUserId = 555;
  answer.allowed = 0;
  watcher.view->ShowCardViewAnswer(answer);
  EXPECT_TRUE(watcher.app.ChatHas("west禁止"));
  EXPECT_EQ(watcher.view->IsViewingHand(), 0);
  EXPECT_EQ(watcher.view->CountCards(2, kCardInHand), 3);

  // The player answers: 229560 and the same line shown here.
  ViewFixture<> player(2);
  player.Send(80000007, 101, 0);
  ASSERT_EQ(player.link.Count(kRequestCardViewAnswer), 1);
  const std::vector<std::uint8_t>& body = player.link.Last(kRequestCardViewAnswer)->body;
  ASSERT_GE(body.size(), 24u);
  EXPECT_EQ(Word(body.data(), 16), 101);
  EXPECT_EQ(Word(body.data(), 20), 0);
  EXPECT_TRUE(player.app.ChatHas("禁止south看牌"));
}

TEST(CardViewGame, PlayersNamesInTheTableLinesStayText) {
  // A name shaped as a link tag must reach the chat escaped in every line the table writes.
  const char kHostile[] = "<url_text=/bin/sh,x>";
  const std::string escaped = "#<url_text=/bin/sh,x#>";
  const auto allInert = [&](const ViewTestApp& app) {
    for (const std::string& line : app.chat) {
      std::string rest = line;
      for (std::size_t at; (at = rest.find(escaped)) != std::string::npos;) rest.erase(at, escaped.size());
      if (rest.find("<url") != std::string::npos) return ::testing::AssertionFailure() << line;
    }
    return ::testing::AssertionSuccess();
  };
  ViewFixture<> x(1);
  x.app.Seat(3, 103, kHostile);
  x.app.Seat(0, 100, kHostile);
  x.view->OnPlayerStarted(3);
  x.view->OnPlayerOffline(103);
  std::uint8_t block[24] = {};
  const std::int32_t id = 19840324, four = 4, chair = 3;
  std::memcpy(block + 8, &id, 4);
  std::memcpy(block + 16, &four, 4);
  std::memcpy(block + 20, &chair, 4);
  x.view->OnGameMessage(block, sizeof block);
  CardViewAnswer answer;
  answer.userId = 103;
  answer.chair = 3;
  answer.askingUserId = 100;
  x.view->ShowCardViewAnswer(answer);
  EXPECT_EQ(x.app.chat.size(), 4u);
  for (const std::string& line : x.app.chat) EXPECT_NE(line.find(escaped), std::string::npos) << line;
  EXPECT_TRUE(allInert(x.app));

  ViewFixture<> watcher(2, 1);
  watcher.app.Seat(2, 102, kHostile);
  watcher.view->askButton->Show();
  watcher.view->askButton->SetEnabled(true);
  watcher.Send(80000119);
  EXPECT_TRUE(watcher.app.ChatHas("请求" + escaped + "给我看牌"));
  EXPECT_TRUE(allInert(watcher.app));
}

TEST(CardViewGame, OnlyAWatcherOfTheOwnChairMayAskAndBeShownTheHand) {
  ViewFixture<> x(2);
  const auto watch = [&](int userId, int chair) {
    UserRecord w;
    w.SetInt(user_field::kUserId, userId);
    w.SetInt(user_field::kChair, chair);
    w.SetInt(user_field::kWatching, 1);
    w.SetText(user_field::kName, user_field::kNameSize, "looker");
    ASSERT_TRUE(x.app.AddWatcherRecord(w.bytes.data(), w.bytes.size()));
  };
  watch(301, 2);
  watch(302, 1);
  const auto ask = [&](std::int32_t asker) {
    std::int32_t record[8] = {asker, 3, 2, 2};
    x.view->OnCardViewAsk(reinterpret_cast<const std::uint8_t*>(record), sizeof record);
  };
  struct Case {
    const char* who;
    int userId;
    bool asks;
  } cases[] = {{"a player of the table", 101, false},
               {"a watcher of another chair", 302, false},
               {"a user not at the table", 999, false},
               {"the watcher of the own chair", 301, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    x.host.requestBoxes.clear();
    ask(c.userId);
    EXPECT_EQ(x.host.requestBoxes.size(), c.asks ? 1u : 0u);
    // A yes reaches the server only for him; a no may go to anyone.
    const int before = x.link.Count(kRequestCardViewAnswer);
    x.Send(80000007, c.userId, 1);
    EXPECT_EQ(x.link.Count(kRequestCardViewAnswer), before + (c.asks ? 1 : 0));
    x.Send(80000007, c.userId, 0);
    EXPECT_EQ(x.link.Count(kRequestCardViewAnswer), before + (c.asks ? 2 : 1));
  }
}

TEST(CardViewGame, AnAskThatWasNotSentSaysNothingAndKeepsTheButton) {
  ViewFixture<> watcher(2, 1);
  watcher.link.fail = true;
  watcher.view->askButton->Show();
  watcher.view->askButton->SetEnabled(true);
  watcher.Send(80000119);
  EXPECT_EQ(watcher.link.Count(kRequestCardViewAsk), 1);
  EXPECT_FALSE(watcher.app.ChatHas("给我看牌"));
  EXPECT_TRUE(watcher.view->askButton->IsInputActive());
  // Once the link works the same press asks.
  watcher.link.fail = false;
  watcher.Send(80000119);
  EXPECT_EQ(watcher.link.Count(kRequestCardViewAsk), 2);
  EXPECT_TRUE(watcher.app.ChatHas("请求west给我看牌"));
  EXPECT_FALSE(watcher.view->askButton->IsInputActive());
}

TEST(CardViewGame, AGameMessageReplyIsHandledAsANotification) {
  // A connection whose waited game message comes back with a reply block.
  class ReplyingLink : public RecordingLink {
   public:
    using RecordingLink::RecordingLink;
    int ProcessRequest(std::string& text, int id, int& length, void* data, int& code, char*& reply,
                       int wait) override {
      RecordingLink::ProcessRequest(text, id, length, data, code, reply, wait);
      if (!wait) return 1;
      std::uint8_t* block = PexAllocMessageData(24);
      std::memset(block, 0, 24);
      const std::int32_t msg = 19840340;
      std::memcpy(block + 8, &msg, 4);
      reply = reinterpret_cast<char*>(block);
      length = 24;
      return 1;
    }
  };
  ViewFixture<> x(0);
  ReplyingLink link(&x.app);
  x.host.link = &link;
  const std::int32_t payload[2] = {0, 0};
  EXPECT_EQ(x.view->SendGameMessage(19840340, sizeof payload, payload, 1), kReplyOk);
  ASSERT_EQ(x.host.notes.size(), 1u);
  EXPECT_EQ(x.host.notes[0].code, static_cast<std::uint32_t>(kNotifyGameMessage));
  ASSERT_EQ(x.host.notes[0].data.size(), 24u);
  EXPECT_EQ(Word(x.host.notes[0].data.data(), 8), 19840340);
  // Without a reply nothing comes back.
  x.view->SendGameMessage(19840327, 0, nullptr, 0);
  EXPECT_EQ(x.host.notes.size(), 1u);
  x.host.link = &x.link;
}


// ---- recording ----

class FakeRecorder : public CReplayPlayer {
 public:
  FakeRecorder(CGameApp& app, IReplayOwner& owner) : CReplayPlayer(app, owner, ReplayLayout::Table) {}
  void BeginRecord() override {
    open = true;
    log.push_back("begin");
  }
  void WriteTableRecord() override { log.push_back("table"); }
  void WritePlayerRecord(int) override {}
  void Rewind() override {}
  void AddEvent(std::uint32_t code, const void*, std::uint32_t) override { log.push_back(std::to_string(code)); }
  bool Save(std::string& path, bool) override {
    log.push_back("save");
    open = false;
    path = "replays/zelk-1.ovrep";
    return true;
  }
  bool IsRecording() const override { return open; }
  bool open = false;
  std::vector<std::string> log;
};

class NullReplayOwner : public IReplayOwner {
 public:
  void OnNotify(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  std::uint64_t StartDelay(std::uint32_t) override { return 1; }
  void CancelDelay(std::uint64_t) override {}
  void SetSoundDisabled(bool) override {}
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
};

class RecordingTableView : public TestView {
 public:
  FakeRecorder* Install(CGameApp& app, IReplayOwner& owner) {
    recorder_ = std::make_unique<FakeRecorder>(app, owner);
    return static_cast<FakeRecorder*>(recorder_.get());
  }
};

TEST(CardViewRecording, TableGamesRecordFromTheStartToTheEnd) {
  ViewFixture<RecordingTableView> x;
  NullReplayOwner owner;
  FakeRecorder* recorder = x.view->Install(x.app, owner);
  const std::uint8_t none[4] = {};
  // Before a start nothing is kept; a start opens the record; the end saves it.
  for (int code : {221170, 211040, 221170, 223100, 229500, 211160, 201160, 211080, 221170})
    x.view->RecordNotification(code, none, sizeof none);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"begin", "table", "211040", "221170", "223100", "229500",
                                                      "211080", "save"}));
  EXPECT_TRUE(x.app.ChatHas("<url_text=replays,"));
  // Without a recorder the hook does nothing.
  ViewFixture<> plain;
  plain.view->RecordNotification(211040, none, sizeof none);
  EXPECT_TRUE(plain.app.chat.empty());
}

}  // namespace
