// This game's player board: the plate frame by partnership and hover, the score count-up, the
// bomb counter beside the score, the rest-card and points labels, places by seat, the badge and
// the large portrait.
#include <gtest/gtest.h>

#include <cstdint>

#include "cardgame/template/CardSprite.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "cardgame/zelk/tests/ZelkViewTestSupport.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"

namespace {

class ZelkPlayerBoardTest : public ::testing::Test {
 protected:
  ZelkPlayerBoardTest() : images(*f.painter), zelkImages(*f.painter), app(folder.path), host(app) {
    app.Seat(7, 0);
    AddPlayer(0, 7, "own", 5);
    AddPlayer(1, 8, "left", 0);
    view = AddMainGameRect(f.owner, 20, 10, 1020, 710);  // 1000 x 700
    frame = f.Make<TestObject>();
    host.gameFrame = frame;
  }
  void AddPlayer(int chair, int user, const char* name, int portrait) {
    app.AddPlayer(chair, user, name);
    UserRecord* u = app.GetSeat(chair);
    u->SetInt(user_field::kPortrait, portrait);
  }
  CZelkPlayerBoard* NewBoard(int seat) {
    auto* board = new CZelkPlayerBoard;
    f.owner->RegisterObject(board);
    board->Build(seat);
    return board;
  }
  // The plate frame drawn, read from the colour of its first pixel.
  static int PlateFrame(CZelkPlayerBoard* board) {
    return static_cast<int>(board->GetPlate()->GetPixels()[0] & 0xFFu) - 1;
  }
  static void Send(CZelkPlayerBoard* board, int code) {
    EngineMessage m;
    board->OnMessage(&MakeEngineMessage(m, 0, code, 0, 0));
  }

  WidgetFixture f;
  ViewImages images;
  ZelkImages zelkImages;
  TempFolder folder;
  TestTableApp app;
  TestZelkHost host;
  RecordingRect* view = nullptr;
  TestObject* frame = nullptr;
};

TEST_F(ZelkPlayerBoardTest, PlateFrameFollowsPartnershipAndHoverButNeverTheTurn) {
  CZelkPlayerBoard* board = NewBoard(1);
  board->BindSeat(1);
  const struct {
    int team, hover, turn, frame;
  } cases[] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 3}, {0, 0, 1, 0}, {1, 1, 1, 3}};
  for (const auto& c : cases) {
    board->SetTeamMark(c.team);
    Send(board, c.hover ? kBoardHoverOn : kBoardHoverOff);
    board->SetTurn(c.turn);
    board->DrawPlate();
    EXPECT_EQ(PlateFrame(board), c.frame) << c.team << c.hover << c.turn;
  }
  // Binding -1 changes nothing, not even the mark; binding a chair clears it.
  board->SetTeamMark(1);
  board->BindSeat(-1);
  EXPECT_EQ(board->GetChair(), 1);
  EXPECT_EQ(board->GetTeamMark(), 1);
  board->BindSeat(0);
  EXPECT_EQ(board->GetTeamMark(), 0);
}

TEST_F(ZelkPlayerBoardTest, ScoreCountsUpInStepsAndJumpsInReplay) {
  CZelkPlayerBoard* board = NewBoard(0);
  board->BindSeat(0);
  CLmNumberText* score = board->GetScoreDigits();
  ASSERT_NE(score, nullptr);
  EXPECT_FALSE(score->IsShown());
  board->AddScore(0);
  EXPECT_FALSE(score->IsShown());

  board->AddScore(25);  // steps of 25 / 10 + 1 = 3 every 30 ms
  EXPECT_TRUE(score->IsShown());
  const int first = score->GetValue();
  EXPECT_LE(first, 3);
  f.Run(30);
  EXPECT_EQ(score->GetValue(), first + 3);
  f.RunFor(600);
  EXPECT_EQ(score->GetValue(), 25);

  app.SetReplayMode(true);
  board->AddScore(-40);
  EXPECT_EQ(score->GetValue(), -15);
  // Scores from the server that would overflow stop at the ends of the range.
  board->AddScore(INT32_MAX);
  board->AddScore(INT32_MAX);
  EXPECT_EQ(score->GetValue(), INT32_MAX);
  board->AddScore(INT32_MIN);
  board->AddScore(INT32_MIN);
  EXPECT_EQ(score->GetValue(), INT32_MIN);
}

TEST_F(ZelkPlayerBoardTest, BombCounterStandsBesideTheScoreAndZeroHidesIt) {
  CZelkPlayerBoard* board = NewBoard(0);
  board->BindSeat(0);
  board->Layout();
  CLmCanvas* bombs = board->GetBombCanvas();
  ASSERT_NE(bombs, nullptr);
  board->ShowBombCount(3);
  EXPECT_TRUE(bombs->IsShown());
  EXPECT_EQ(board->GetBombCount(), 3);
  // The icon fills the left 50 x 30 of the counter.
  EXPECT_EQ(bombs->GetPixels()[10 * 80 + 10] & 0xFF000000u, 0xFF000000u);

  board->SetScore(120);
  CLmNumberText* score = board->GetScoreDigits();
  EXPECT_TRUE(score->IsShown());
  EXPECT_NEAR(bombs->GetLeft(), score->GetRight(), 1.0);
  EXPECT_NEAR(bombs->GetY(), board->GetY(), 1.0);
  board->SetScore(0);
  EXPECT_FALSE(score->IsShown());

  board->ShowBombCount(0);
  EXPECT_FALSE(bombs->IsShown());
}

TEST_F(ZelkPlayerBoardTest, ScoreStartsAfterTheNameOnEveryPlate) {
  // A short name keeps the usual room; a long one (seven double-byte characters, 98 px in 14 px
  // type) pushes the score on, whichever way the plate is turned. A longer one is cut to that
  // room (a one-byte and five two-byte characters and "..": 7 + 70 + 14), so that the score
  // stays beside the plate, off the buttons beside the own board.
  std::string longest = "x";
  for (int i = 0; i < 15; ++i) longest += "\xB0\xA1";
  struct Case {
    int seat;
    const char* name;
    int nameWidth;
  };
  const Case cases[] = {{0, "own", 56},
                        {0, "游戏玩家【乙】", 98},
                        {2, "游戏玩家【乙】", 98},
                        {3, "游戏玩家【乙】", 98},
                        {0, longest.c_str(), 91}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " seat " + std::to_string(c.seat));
    AddPlayer(0, 7, c.name, 5);
    CZelkPlayerBoard* board = NewBoard(c.seat);
    board->BindSeat(0);
    board->Layout();
    board->SetScore(40);
    CLmNumberText* score = board->GetScoreDigits();
    ASSERT_TRUE(score->IsShown());
    const int nameLeft = board->GetPlate()->GetCanvasWidth() / 2;
    EXPECT_EQ(board->GetNameOffset(), nameLeft + c.nameWidth);
    // Measured along the plate: unturned for the bottom and top plates, along y when turned.
    const double angle = board->GetAngle();
    board->SetAngle(0);
    EXPECT_GE(score->GetLeft() - board->GetLeft(), nameLeft + c.nameWidth + 10 - 1);
    board->SetAngle(angle);
  }
}

TEST_F(ZelkPlayerBoardTest, LabelsLeftAndPointsTakeTheWiderWidth) {
  CZelkPlayerBoard* board = NewBoard(1);
  board->BindSeat(1);
  board->SetRestCards(5);
  board->SetPoints(100);
  CLmNumberText* rest = board->GetRestDigits();
  CLmNumberText* points = board->GetPointsDigits();
  ASSERT_TRUE(rest != nullptr && points != nullptr);
  EXPECT_EQ(points->GetValue(), 100);
  ASSERT_LT(rest->GetWidth(), points->GetWidth());
  EXPECT_EQ(board->GetRestCardsWidth(), static_cast<int>(points->GetWidth() + 4));
  board->SetRestCards(12345);
  ASSERT_GE(rest->GetWidth(), points->GetWidth());
  EXPECT_EQ(board->GetRestCardsWidth(), static_cast<int>(rest->GetWidth()));
  board->SetPoints(0);
  EXPECT_FALSE(points->IsShown());
}

// L = 20, T = 10, W = 1000, H = 700; the plate is 40 high.
TEST_F(ZelkPlayerBoardTest, PlacesBySeat) {
  f.owner->SetIntProperty(50019, 110);
  f.owner->SetIntProperty(50016, 40);
  const struct {
    int seat;
    double x, y, angle;
    int anchorX, anchorY, placeX, placeY, passX, passY;
  } cases[] = {
      // The own place mark stands left of the slogan (200 wide) under the start button.
      {0, 520, 690, 0, 520 - 80, 10 + 700 - 110 - 40 - 48, 520 - 100 - 8 - 20, 610, 520, 460},
      {1, 39, 360, 270, 200, 360, 115, 360, 265, 360},
      {2, 520, 31, 0, 520, 190, 520, 110, 520, 240},
      {3, 1000, 360, 90, 840, 360, 925, 360, 775, 360},
  };
  for (const auto& c : cases) {
    CZelkPlayerBoard* board = NewBoard(c.seat);
    board->BindSeat(1);
    board->Layout();
    EXPECT_DOUBLE_EQ(board->GetX(), c.x) << c.seat;
    EXPECT_DOUBLE_EQ(board->GetY(), c.y) << c.seat;
    EXPECT_DOUBLE_EQ(board->GetAngle(), c.angle) << c.seat;
    CardPoint at;
    board->GetAnchor(1, &at);
    EXPECT_EQ(at.x, c.anchorX) << c.seat;
    EXPECT_EQ(at.y, c.anchorY) << c.seat;
    board->ShowPlace(2);
    ASSERT_NE(board->GetPlaceMark(), nullptr);
    EXPECT_EQ(ShownFrame(board->GetPlaceMark()), 1);
    EXPECT_DOUBLE_EQ(board->GetPlaceMark()->GetX(), c.placeX) << c.seat;
    EXPECT_DOUBLE_EQ(board->GetPlaceMark()->GetY(), c.placeY) << c.seat;
    board->ShowPass();
    EXPECT_DOUBLE_EQ(board->GetPassMark()->GetX(), c.passX) << c.seat;
    EXPECT_DOUBLE_EQ(board->GetPassMark()->GetY(), c.passY) << c.seat;
    // A place outside 1-4 from the server shows no mark.
    board->ShowPlace(0);
    EXPECT_FALSE(board->GetPlaceMark()->IsShown());
  }
}

TEST_F(ZelkPlayerBoardTest, BadgeBlinksForAutoPlayAndGoesWithItOutsideAMatch) {
  CZelkPlayerBoard* board = NewBoard(0);
  board->BindSeat(0);
  CLmPicture* badge = board->GetBadge();
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->IsShown());
  board->SetAutoPlay(1);
  EXPECT_TRUE(badge->IsShown());
  EXPECT_EQ(ShownImage(badge), images.Desc("animation_AutoPlay"));
  board->SetOffline(1);
  EXPECT_EQ(ShownImage(badge), images.Desc("animation_Offline"));
  EXPECT_EQ(board->IsOffline(), 1);
  board->SetAutoPlay(0);
  EXPECT_FALSE(badge->IsShown());
}

TEST_F(ZelkPlayerBoardTest, LargePortraitForARealPortraitOnlyAndGoneWhenUnbound) {
  CZelkPlayerBoard* own = NewBoard(0);
  own->BindSeat(0);  // portrait 5
  EXPECT_TRUE(own->IsPortraitShown());
  EXPECT_EQ(own->GetPortraitCanvas()->GetPixels()[0] & 0xFFu, 1u);
  CZelkPlayerBoard* left = NewBoard(1);
  left->BindSeat(1);  // portrait 0: none
  EXPECT_FALSE(left->IsPortraitShown());
  own->HidePortrait();
  host.gameFrame = nullptr;  // without the GameFrame there is no large portrait
  own->BindSeat(0);
  EXPECT_FALSE(own->IsPortraitShown());
  host.gameFrame = frame;
  own->BindSeat(0);
  own->UnbindSeat();
  EXPECT_FALSE(own->IsPortraitShown());
  EXPECT_FALSE(own->IsShown());
  EXPECT_EQ(own->GetChair(), -1);
}

}  // namespace
