// Card sprites: size choice by the table's width, places by state and seat, the look of own
// cards, the mouse commands they send the view and the end of a move.
#include <gtest/gtest.h>

#include "cardgame/template/CardSprite.h"
#include "cardgame/template/tests/ViewTestSupport.h"
#include "engine/objects/LmPicture.h"

namespace {

// Fixture with a fresh table area of 1200 x 800 for each test. A test sets the sprite's public
// fields by hand, calls Draw or one of the position getters, and compares the result with numbers
// worked out from the area and the card size.
class CardSpriteTest : public ::testing::Test {
 protected:
  CardSpriteTest() : images(*f.painter), app(folder.path), host(app) {
    app.Seat(7, 0);
    view = AddMainGameRect(f.owner, 0, 0, 1200, 800);
  }
  void SetArea(int l, int t, int r, int b) { SetTableArea(view, l, t, r, b); }
  // The size is picked here, from the table area as it stands, so a test that needs another width
  // calls SetArea before this. The sprite is registered with the owner first, and the tests never
  // delete it themselves.
  CCardSprite* NewSprite() {
    auto* sprite = new CCardSprite;
    f.owner->RegisterObject(sprite);
    sprite->PickCardSize();
    return sprite;
  }

  // Declaration order matters: members are built from top to bottom, and images needs the painter
  // in f, app needs the folder's path and host needs app.
  WidgetFixture f;
  ViewImages images;
  TempFolder folder;
  TestTableApp app;
  TestCardHost host;
  RecordingRect* view = nullptr;
};

TEST_F(CardSpriteTest, SizeFollowsTheWidthOfTheTable) {
  // The widths sit on both sides of each limit: 1000 still gives size 1 and 1001 gives size 2,
  // 1400 still gives size 2 and 1401 gives size 3. Size 2 changes the large card but keeps the
  // small width of 50.
  const struct {
    int width, index, largeHeight, smallWidth;
  } cases[] = {{1000, 1, 96, 50}, {1001, 2, 110, 50}, {1400, 2, 110, 50}, {1401, 3, 132, 71}};
  for (const auto& c : cases) {
    SetArea(0, 0, c.width, 800);
    CCardSprite* sprite = NewSprite();
    EXPECT_EQ(sprite->sizeIndex, c.index) << c.width;
    EXPECT_EQ(sprite->GetCardHeight(), c.largeHeight) << c.width;
    EXPECT_EQ(sprite->smallWidth, c.smallWidth) << c.width;
  }
}

TEST_F(CardSpriteTest, DeckPositionsFormTwoPilesTwoCardsPerStep) {
  SetArea(100, 50, 1100, 850);  // 1000 x 800 at an offset
  CCardSprite* sprite = NewSprite();
  // Positions 0 to 53 form the right pile and 54 starts the left one. Each pair of cards moves the
  // pile 2 pixels down: position 53 is in pair 53 / 2 = 26, so y = 50 + 400 + 52 - 216 = 286.
  // Positions 54 and 55 share a pair and therefore a place.
  const struct {
    int position, x, y;
  } cases[] = {{0, 100 + 500 + 25 + 2, 50 + 400 - 216},
               {53, 100 + 500 + 25 + 2, 50 + 400 + 2 * 26 - 216},
               {54, 100 + 500 - 25 - 2, 50 + 400 - 216},
               {55, 100 + 500 - 25 - 2, 50 + 400 - 216}};
  for (const auto& c : cases) {
    sprite->positionIndex = c.position;
    CardPoint p;
    sprite->GetDeckPosition(&p);
    EXPECT_EQ(p.x, c.x) << c.position;
    EXPECT_EQ(p.y, c.y) << c.position;
  }
}

// With 27 cards there are 26 gaps of 20, 520 pixels in all, so the first card lies 260 left of the
// middle at 340 and the last 260 right of it at 860.
TEST_F(CardSpriteTest, OwnHandOfTwentySevenSpansTwoHundredSixtyEachSide) {
  CCardSprite* sprite = NewSprite();  // 1200 wide: size 2, step 20
  ASSERT_EQ(sprite->GetHandSpacing(), 20);
  sprite->state = kCardInHand;
  sprite->seat = 0;
  sprite->groupSize = 27;
  sprite->raised = 0;
  sprite->faceUp = 1;
  sprite->cardId = 5;
  for (int position : {0, 26}) {
    sprite->positionIndex = position;
    sprite->Draw();
    EXPECT_EQ(static_cast<int>(sprite->GetX()), 600 + (position == 0 ? -260 : 260));
  }
  // The loop has left the sprite at position 26, which the depth below depends on: (26 + 100) * 10
  // = 1260. Raising lifts the card by 10, and y grows downwards, so the value gets smaller.
  const double lowered = sprite->GetY();
  sprite->Raise();
  EXPECT_EQ(sprite->GetY(), lowered - 10);
  EXPECT_EQ(sprite->GetZ(), (26 + 100) * 10);
}

TEST_F(CardSpriteTest, OwnCardLooksFollowIdMarkAndHighlight) {
  CCardSprite* sprite = NewSprite();
  CLmPicture* body = sprite->GetBodyPicture();
  sprite->state = kCardInHand;
  sprite->seat = 0;
  sprite->groupSize = 1;
  sprite->positionIndex = 0;
  // Marked and highlighted cards share one tint, so only the alpha, 0.7 against 0.9, shows which
  // of the two won. Id 60 gives frame 60 - 54 = 6, while a back shows frame 0 whatever the id.
  const struct {
    int id, faceUp, marked, highlighted;
    const char* image;
    int frame;
    double alpha;
    std::uint32_t tint;
  } cases[] = {
      {-1, 1, 0, 0, "牌背面82x110", 0, 1.0, 0xFF00FF},   // unknown id: a back, face up or not
      {60, 0, 0, 0, "牌背面82x110", 0, 1.0, 0xFF00FF},
      {60, 1, 0, 0, "牌正面82x110", 6, 1.0, 0xFF00FF},   // frame = id mod 54
      {60, 1, 1, 1, "牌正面82x110", 6, 0.7, 0x50FF0000}, // marked wins over highlighted
      {60, 1, 0, 1, "牌正面82x110", 6, 0.9, 0x50FF0000},
  };
  // One sprite goes through all rows, so each pass writes all four fields; this also proves that
  // Draw takes back the alpha and tint of the row before.
  for (const auto& c : cases) {
    sprite->cardId = c.id;
    sprite->faceUp = c.faceUp;
    sprite->marked = c.marked;
    sprite->highlighted = c.highlighted;
    sprite->Draw();
    EXPECT_EQ(ShownImage(body), images.Desc(c.image)) << c.id << c.faceUp << c.marked;
    EXPECT_EQ(ShownFrame(body), c.frame) << c.id;
    EXPECT_DOUBLE_EQ(body->GetAlpha(), c.alpha) << c.id << c.marked << c.highlighted;
    EXPECT_EQ(body->View().GetMatteColour(), c.tint) << c.id << c.marked << c.highlighted;
    EXPECT_DOUBLE_EQ(body->GetWidth(), 82);
  }
}

TEST_F(CardSpriteTest, OtherSeatsAreTurnedAndPlacedAtTheirEdge) {
  CCardSprite* sprite = NewSprite();  // 1200 x 800, small cards 50 x 68
  sprite->state = kCardInHand;
  sprite->groupSize = 2;
  sprite->positionIndex = 0;
  // The first of two cards lies 8 from the middle of its edge, and the sign gives the direction:
  // seat 1 starts at 408 and runs up, seat 3 starts at 392 and runs down. 34 is half the small
  // card's height of 68. With three chairs seat 2 takes the right edge, and seat 3 falls back to
  // 0, 0.
  const struct {
    int chairs, seat;
    double angle;
    int x, y;
  } cases[] = {
      {4, 1, 270, 34 + 48, 8 + 400},         // left edge, cards going up
      {4, 2, 0, 8 + 600, 34 + 48},           // top edge
      {4, 3, 90, 1200 - (34 + 48), -8 + 400},  // right edge, cards going down
      {3, 2, 90, 1200 - (34 + 48), -8 + 400},
      {3, 3, 0, 0, 0},                        // three chairs have no seat 3
  };
  for (const auto& c : cases) {
    app.chairs = c.chairs;
    sprite->seat = c.seat;
    sprite->Draw();
    EXPECT_DOUBLE_EQ(sprite->GetBodyPicture()->GetAngle(), c.angle) << c.chairs << "/" << c.seat;
    EXPECT_EQ(static_cast<int>(sprite->GetX()), c.x) << c.chairs << "/" << c.seat;
    EXPECT_EQ(static_cast<int>(sprite->GetY()), c.y) << c.chairs << "/" << c.seat;
  }
}

TEST_F(CardSpriteTest, TablePlacesAndRowsFollowSeatAndGroup) {
  SetArea(10, 20, 1210, 820);  // 1200 x 800: size 2, step 20, large cards 82 x 110
  CCardSprite* sprite = NewSprite();
  sprite->groupSize = 3;
  sprite->positionIndex = 1;
  // Here 20 is position 1 times the step. On the left the group grows from its edge, x = 256; on
  // the right the whole group of 3 * 20 = 60 is taken off first, x = 924. At top and bottom the
  // middle card of three lands on the centre, 600. The area's offset of 10, 20 is added in the
  // checks.
  const struct {
    int chairs, seat, x, y;
  } cases[] = {
      {4, 1, 20 + 41 + 110 + 85, 400},           {4, 3, 20 - 60 - 41 - 110 + 1200 - 85, 400},
      {4, 2, 20 - 20 + 600, 55 + 110 + 40},      {4, 0, 600, 800 - 55 - 110 - 100},
      {3, 2, 20 - 60 - 41 - 110 + 1200 - 85, 400}, {3, 3, 0, 0},
  };
  for (const auto& c : cases) {
    app.chairs = c.chairs;
    sprite->seat = c.seat;
    CardPoint p;
    sprite->GetTablePosition(&p);
    EXPECT_EQ(p.x, 10 + c.x) << c.chairs << "/" << c.seat;
    EXPECT_EQ(p.y, 20 + c.y) << c.chairs << "/" << c.seat;
  }
  // Rows of cards one large width plus 20 apart, centred a quarter down.
  const struct {
    // The pitch is 82 + 20 = 102. An even count has no middle card, so the row shifts by half a
    // pitch: four cards run from 447 to 753, which is again centred on 600.
    int n, p, x;
  } rows[] = {{3, 0, 600 - 102}, {3, 1, 600}, {4, 0, 600 + 51 - 204}, {4, 3, 600 + 51 + 102}};
  for (const auto& r : rows) {
    sprite->groupSize = r.n;
    sprite->positionIndex = r.p;
    CardPoint p;
    sprite->GetRowPosition(&p);
    EXPECT_EQ(p.x, 10 + r.x) << r.n << "/" << r.p;
    EXPECT_EQ(p.y, 20 + 200) << r.n << "/" << r.p;
  }
}

TEST_F(CardSpriteTest, AMovingTableCardSnapsToItsPlaceWhenTheMoveEnds) {
  CCardSprite* sprite = NewSprite();
  sprite->MoveTo(5, 5);
  sprite->state = kCardOnTable;
  sprite->seat = 0;
  sprite->cardId = 3;
  sprite->groupSize = 1;
  sprite->positionIndex = 0;
  // With this flag set, Draw only works out the target and leaves the sprite where it is, so x
  // stays 5 until the move is reported as done.
  sprite->moving = 1;
  sprite->Draw();
  EXPECT_EQ(static_cast<int>(sprite->GetX()), 5);
  const int tx = sprite->targetX, ty = sprite->targetY;
  EXPECT_EQ(tx, 600);
  EXPECT_EQ(ty, 800 - 55 - 110 - 100);
  EXPECT_EQ(sprite->GetZ(), 0 - 0 + 5240);
  // The end of the move is handed straight to the sprite, so no engine time has to pass. It must
  // clear the flag and put the sprite exactly on the target stored by Draw.
  EngineMessage m;
  EXPECT_EQ(sprite->OnMessage(&MakeEngineMessage(m, 0, kCardMoveDone, 0, 0)), 1);
  EXPECT_EQ(sprite->moving, 0);
  EXPECT_EQ(static_cast<int>(sprite->GetX()), tx);
  EXPECT_EQ(static_cast<int>(sprite->GetY()), ty);
}

TEST_F(CardSpriteTest, MouseEventsOnTheBodyReachTheViewWithTheSprite) {
  CCardSprite* sprite = NewSprite();
  const struct {
    int input, command;
  } cases[] = {{kInputLeftDown, kCardLeftDown}, {kInputLeftUp, kCardLeftUp},   {kInputRightDown, kCardRightDown},
               {kInputLeftDrag, kCardDrag},     {kInputEnter, kCardEnter},     {kInputLeave, kCardLeave}};
  for (const auto& c : cases) {
    // The view collects what it receives, so the list is emptied to make the count below belong to
    // this input alone.
    view->received.clear();
    f.Input(sprite->GetBody(), c.input, 10, 20);
    // This has to stop the test on a wrong count, because the lines below index the first entry.
    ASSERT_EQ(view->received.size(), 1u) << c.input;
    EXPECT_EQ(view->received[0].code, c.command);
    EXPECT_EQ(view->received[0].param1, reinterpret_cast<LmParam>(sprite));
    EXPECT_NE(view->received[0].param2, 0);
  }
}

TEST_F(CardSpriteTest, ResetKeepsTheSizesAndForgetsTheCard) {
  CCardSprite* sprite = NewSprite();
  // The constructor leaves the card raised while Reset lowers it, so a reset sprite is not the
  // same as a new one.
  EXPECT_EQ(sprite->raised, 1);  // as constructed
  sprite->cardId = 9;
  sprite->state = kCardInHand;
  sprite->faceUp = sprite->marked = sprite->gameFlag1 = 1;
  EXPECT_EQ(sprite->Reset(), 0);
  EXPECT_EQ(sprite->cardId, -1);
  EXPECT_EQ(sprite->state, kCardGone);
  EXPECT_EQ(sprite->raised, 0);
  EXPECT_EQ(sprite->faceUp + sprite->marked + sprite->gameFlag1, 0);
  EXPECT_EQ(sprite->sizeIndex, 2);
  // Reset itself only sets the state; the check for a hidden sprite is made after a Draw with that
  // state.
  sprite->Draw();
  EXPECT_FALSE(sprite->IsShown());
}

}  // namespace
