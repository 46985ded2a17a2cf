// Player boards: binding, the plate's background by turn and hover, the badge, the sign, the
// rest-card count, places per seat, presses passed to the GameFrame and shortened names.
#include <gtest/gtest.h>

#include <cstring>

#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "cardgame/template/tests/ViewTestSupport.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"

namespace {

// A plain recording rectangle takes the place of the table view, and a test object that of the
// GameFrame, so the boards are tested without the real view. The own user sits in chair 0, which
// makes seat and chair numbers equal here.
class PlayerBoardTest : public ::testing::Test {
 protected:
  PlayerBoardTest() : images(*f.painter), app(folder.path), host(app) { Start(); }
  void Start() {
    app.Seat(7, 0);
    app.AddPlayer(0, 7, "own");
    app.AddPlayer(1, 8, "left");
    view = AddMainGameRect(f.owner, 20, 10, 1020, 710);  // 1000 x 700
    frame = f.Make<TestObject>();
    host.gameFrame = frame;
  }
  CCardPlayerBoard* NewBoard(int seat) {
    // The board is registered with the owner before it is built, and it is left unbound: its chair
    // stays -1 until a test calls BindSeat.
    auto* board = new CCardPlayerBoard;
    f.owner->RegisterObject(board);
    board->Build(seat);
    return board;
  }

  WidgetFixture f;
  ViewImages images;
  TempFolder folder;
  TestTableApp app;
  TestCardHost host;
  RecordingRect* view = nullptr;
  TestObject* frame = nullptr;
};

TEST_F(PlayerBoardTest, BuildMakesTheNamedPlateOnTheSystemLayer) {
  CCardPlayerBoard* board = NewBoard(2);
  EXPECT_STREQ(board->GetName(), "玩家姓名板2");
  ASSERT_NE(board->GetPlate(), nullptr);
  EXPECT_EQ(board->GetPlate()->GetCanvasWidth(), 160);
  EXPECT_EQ(board->GetPlate()->GetZ(), 1000);
  EXPECT_EQ(board->GetBody(), board->GetPlate());
  EXPECT_EQ(board->GetChair(), -1);
  EXPECT_EQ(board->GetSeat(), 2);
}

TEST_F(PlayerBoardTest, BindingMinusOneChangesNothingAndUnbindingHidesAll) {
  CCardPlayerBoard* board = NewBoard(1);
  // Hidden first, so that a BindSeat(-1) which wrongly showed the board would be noticed.
  board->Hide();
  board->BindSeat(-1);
  EXPECT_EQ(board->GetChair(), -1);
  EXPECT_FALSE(board->IsShown());

  board->BindSeat(1);
  EXPECT_EQ(board->GetChair(), 1);
  EXPECT_TRUE(board->IsShown());
  EXPECT_EQ(board->GetNameOffset(), 80 + 56);
  // Gives every part something to undo: a sign, visible rest digits and the turn flag.
  // SetRestCards alone would not show the digits, so MoveRestCards is needed as well.
  board->ShowReady();
  board->SetRestCards(9);
  board->MoveRestCards(100, 100);
  board->SetTurn(1);
  board->UnbindSeat();
  EXPECT_EQ(board->GetChair(), -1);
  EXPECT_EQ(board->GetTurnFlag(), 0);
  EXPECT_FALSE(board->IsShown());
  EXPECT_FALSE(board->GetSign()->IsShown());
  EXPECT_FALSE(board->GetRestDigits()->IsShown());
}

TEST_F(PlayerBoardTest, PlateBackgroundShowsTurnBeforeHover) {
  CCardPlayerBoard* board = NewBoard(0);
  board->BindSeat(0);
  // Sets both flags on every call, so no state is left over from the call before, and then reads
  // one pixel near the plate's corner as a sample of the background.
  const auto pixelFor = [&](int turn, int hover) {
    EngineMessage m;
    board->OnMessage(&MakeEngineMessage(m, 0, hover ? kBoardHoverOn : kBoardHoverOff, 0, 0));
    board->SetTurn(turn);
    return board->GetPlate()->GetPixel(2, 2);
  };
  const std::uint32_t plain = pixelFor(0, 0), hover = pixelFor(0, 1), turn = pixelFor(1, 0), both = pixelFor(1, 1);
  EXPECT_NE(plain, hover);
  EXPECT_NE(plain, turn);
  EXPECT_NE(hover, turn);
  // Turn wins over hover: with both set, the plate looks exactly as it does for the turn alone.
  EXPECT_EQ(both, turn);
}

TEST_F(PlayerBoardTest, RestCardCountKeepsItsVisibilityUntilMoved) {
  CCardPlayerBoard* board = NewBoard(1);
  CLmNumberText* digits = board->GetRestDigits();
  digits->Hide();
  // A new count changes the value but does not bring hidden digits back; placing them does. A
  // count of 0 hides them again.
  board->SetRestCards(5);
  EXPECT_EQ(digits->GetValue(), 5);
  EXPECT_FALSE(digits->IsShown());
  board->MoveRestCards(300, 200);
  EXPECT_TRUE(digits->IsShown());
  EXPECT_EQ(digits->GetX(), 300);
  board->SetRestCards(0);
  EXPECT_FALSE(digits->IsShown());
  EXPECT_EQ(board->GetChildWidth(), static_cast<int>(digits->GetWidth()));
}

TEST_F(PlayerBoardTest, AutoPlayBadgeBlinksAndGoesAwayOutsideAMatch) {
  CCardPlayerBoard* board = NewBoard(1);
  board->BindSeat(1);
  EXPECT_FALSE(board->GetBadge()->IsShown());
  board->SetAutoPlay(1);
  EXPECT_TRUE(board->GetBadge()->IsShown());
  EXPECT_EQ(ShownImage(board->GetBadge()), images.Desc("animation_AutoPlay"));
  // Far enough into the blink for the badge to be partly transparent.
  f.RunFor(300);
  EXPECT_LT(board->GetBadge()->GetAlpha(), 1.0);
  board->SetAutoPlay(0);
  f.RunFor(300);
  EXPECT_FALSE(board->GetBadge()->IsShown());
  // Alpha must be back at 1 once the blinking has ended, or the next badge, such as the offline
  // one below, would start out faded.
  EXPECT_DOUBLE_EQ(board->GetBadge()->GetAlpha(), 1.0);

  board->SetOffline(1);
  EXPECT_EQ(board->IsOffline(), 1);
  EXPECT_EQ(ShownImage(board->GetBadge()), images.Desc("animation_Offline"));
}

TEST_F(PlayerBoardTest, TwoSignsShareOnePictureNearTheSeat) {
  CCardPlayerBoard* board = NewBoard(2);
  board->ShowSign("不出");
  CLmPicture* first = board->GetSign();
  board->ShowReady();
  // The second sign reuses the picture and only changes its image, so two signs can never stand
  // beside one seat together.
  EXPECT_EQ(board->GetSign(), first);
  EXPECT_EQ(ShownImage(first), images.Desc("animation_Ready"));
  EXPECT_EQ(first->GetZ(), 10000);
  EXPECT_EQ(first->GetX(), 20 + 500);  // four chairs: seat 2 at the top
  EXPECT_EQ(first->GetY(), 10 + 200);
  board->HideReady();
  EXPECT_FALSE(first->IsShown());
}

TEST_F(PlayerBoardTest, LayoutPlacesAndTurnsTheBoardBySeatAndChairCount) {
  // With four chairs, seats 1 and 3 are turned to face in from the left and right. With three,
  // seat 2 takes the place on the right, and seat 3, which does not exist there, falls back to the
  // table's corner with no turn.
  const struct {
    int chairs, seat;
    double x, y, angle;
  } cases[] = {
      {4, 0, 20 + 500, 10 + 700 - 20, 0},  // board height 40
      {4, 1, 20 + 19, 10 + 350, 270},
      {4, 2, 20 + 500, 10 + 20, 0},
      {4, 3, 20 + 1000 - 20, 10 + 350, 90},
      {3, 2, 20 + 1000 - 20, 10 + 350, 90},
      {3, 3, 20, 10, 0},
  };
  for (const auto& c : cases) {
    // Set before the board is laid out, because Layout picks the place by the chair count.
    app.chairs = c.chairs;
    CCardPlayerBoard* board = NewBoard(c.seat);
    board->Layout();
    EXPECT_EQ(board->GetX(), c.x) << c.chairs << "/" << c.seat;
    EXPECT_EQ(board->GetY(), c.y) << c.chairs << "/" << c.seat;
    EXPECT_EQ(board->GetAngle(), c.angle) << c.chairs << "/" << c.seat;
  }
}

TEST_F(PlayerBoardTest, ClockAnchorStandsBesideTheSeat) {
  // No real table view exists here to publish these two values. They enter the height for seat 0:
  // 110 + 40 + 48 = 198 above the lower edge, which gives y 512.
  f.owner->SetIntProperty(50019, 110);
  f.owner->SetIntProperty(50016, 40);
  // For seat 0 the kind shifts the clock left of the centre at 520: kind 1 gives 440, kind 0 gives
  // 360 and kind 2 gives 320. A watcher gets the centre itself. The other seats stand 180 in from
  // their edge.
  const struct {
    int seat, kind, lookOn, x, y;
  } cases[] = {
      {0, 1, 0, 20 + 500 - 80, 10 + 700 - 110 - 40 - 48}, {0, 0, 0, 20 + 500 - 160, 10 + 700 - 198},
      {0, 2, 0, 20 + 500 - 200, 10 + 700 - 198},          {0, 0, 1, 20 + 500, 10 + 700 - 198},
      {1, 0, 0, 20 + 180, 10 + 350},                      {2, 0, 0, 20 + 500, 10 + 180},
      {3, 0, 0, 20 + 1000 - 180, 10 + 350},
  };
  for (const auto& c : cases) {
    app.Seat(7, 0, c.lookOn);
    CCardPlayerBoard* board = NewBoard(c.seat);
    CardPoint p;
    board->GetAnchor(c.kind, &p);
    EXPECT_EQ(p.x, c.x) << c.seat << "/" << c.kind << "/" << c.lookOn;
    EXPECT_EQ(p.y, c.y) << c.seat << "/" << c.kind << "/" << c.lookOn;
  }
}

TEST_F(PlayerBoardTest, PressesOnThePlateGoToTheGameFrameWithTheUserId) {
  CCardPlayerBoard* board = NewBoard(1);
  board->BindSeat(1);
  board->BindSeat(1);  // binding again leaves one handler per press
  f.Input(board->GetPlate(), kInputLeftDown);
  f.Input(board->GetPlate(), kInputRightDown);
  // The complete list is compared, so a second handler left by binding twice would show up as a
  // repeated code. The parameter is user id 8, not chair 1.
  ASSERT_EQ(WidgetFixture::Codes(frame), (std::vector<int>{kBoardLeftPress, kBoardRightPress}));
  EXPECT_EQ(frame->received[0].param1, 8);
  EXPECT_EQ(frame->received[1].param1, 8);
}

TEST_F(PlayerBoardTest, LongNamesAreShortenedBetweenCharacters) {
  CCardPlayerBoard* board = NewBoard(0);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"abcdefghi", "abcdefghi"},       // nine bytes stay whole
      {"abcdefghij", "abcdefgh.."},     // ten bytes: eight kept
      {"一二三四五", "一二三四.."},     // ten bytes of double-byte characters
      {"a一二三四五", "a一二三.."},     // the fourth character would be cut in half: left out
      {"", ""},
  };
  for (const auto& c : cases) {
    // Ten bytes of text and the terminator. The buffer is filled with x first, so a missing
    // terminator would be seen, also for the empty name.
    char out[11];
    std::memset(out, 'x', sizeof out);
    board->ShortenName(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

// A match client's board: the rank tier on the badge when auto play goes off again.
TEST(MatchPlayerBoard, AutoPlayOffShowsTheRankTierAgain) {
  WidgetFixture f;
  ViewImages images(*f.painter);
  TempFolder folder;
  // Must be written before the app is built, as in the other match tests, for the app to come up
  // in match mode.
  folder.Write("zelk.ini", "[Test]\nIsMatch=1\n");
  TestTableApp app(folder.path);
  TestCardHost host(app);
  app.Seat(7, 0);
  ASSERT_TRUE(app.IsMatchMode());
  // The table list of a match: one player, ranked, tier 4, match score 120.
  std::vector<std::uint8_t> list(TableListHeader::kSize + TablePlayerRecord::kSize, 0);
  auto put = [&](std::size_t at, int v) {
    for (int i = 0; i < 4; ++i) list[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  put(tl_field::kCount, 1);
  const std::size_t tp = TableListHeader::kSize;
  put(tp + tp_field::kUserId, 7);
  put(tp + tp_field::kRanked, 1);
  put(tp + tp_field::kRankTier, 4);
  put(tp + tp_field::kMatchScore, 120);
  // The list is applied before the board is bound, so the tier is already known when the badge is
  // first chosen.
  ASSERT_TRUE(app.ApplyTableList(list.data(), list.size()));
  ASSERT_EQ(app.GetMatchSeatValue(0), 4);

  auto* board = new CCardPlayerBoard;
  f.owner->RegisterObject(board);
  board->Build(0);
  board->BindSeat(0);
  EXPECT_TRUE(board->GetBadge()->IsShown());
  EXPECT_EQ(ShownImage(board->GetBadge()), images.Desc("bit_Duan"));
  board->SetAutoPlay(1);
  EXPECT_EQ(ShownImage(board->GetBadge()), images.Desc("animation_AutoPlay"));
  // Outside a match the badge goes away when auto play ends; here it returns to the rank picture
  // at once, and the frame shown is the tier, 4.
  board->SetAutoPlay(0);
  EXPECT_TRUE(board->GetBadge()->IsShown());
  EXPECT_EQ(ShownImage(board->GetBadge()), images.Desc("bit_Duan"));
  EXPECT_EQ(ShownFrame(board->GetBadge()), 4);
}

}  // namespace
