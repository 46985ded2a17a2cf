// This game's card sprites: where a card stands in each state and seat, how it looks, that an
// unknown id never shows a face, and that its mouse bindings come and go with Reset and BindInput.
#include <gtest/gtest.h>

#include <cstdint>

#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/tests/ZelkViewTestSupport.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"

namespace {

// Stands a card sprite in a 1200 x 800 main rectangle backed by test images, so a test can set the
// sprite's public fields, call Draw and read the result back from its picture or canvas. The
// expected values hold after Draw, so each change of fields is followed by another Draw before the
// next check. The binding test goes the other way: it feeds input codes to the body picture and
// reads the messages that reach the view.
class ZelkCardSpriteTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not the order listed here: the image sets
  // need the painter in f, app needs the folder's path and host needs app. Keep the fields below
  // in that order.
  ZelkCardSpriteTest() : images(*f.painter), zelkImages(*f.painter), app(folder.path), host(app) {
    app.Seat(7, 0);
    // 1200 x 800: size index 2 (82 x 110 large, 50 x 68 small)
    view = AddMainGameRect(f.owner, 100, 50, 1300, 850);
  }
  // The sprite is handed to f.owner and the tests never delete it. The size is picked here because
  // the view already exists by then.
  CZelkCardSprite* NewSprite() {
    auto* sprite = new CZelkCardSprite;
    f.owner->RegisterObject(sprite);
    sprite->PickCardSize();
    return sprite;
  }
  static const ImageDesc* Shown(CZelkCardSprite* s) { return ShownImage(s->GetBodyPicture()); }

  WidgetFixture f;
  ViewImages images;
  ZelkImages zelkImages;
  TempFolder folder;
  TestTableApp app;
  TestZelkHost host;
  RecordingRect* view = nullptr;
};

// L = 100, T = 50, W = 1200, H = 800; large 82 x 110, small 50 x 68; hand spacing 20.
TEST_F(ZelkCardSpriteTest, PlacesByStateAndSeat) {
  // Expected places are spelled out as the rectangle's corner plus offsets. Deck position 53 is 26
  // whole pairs down at 2 pixels each, so 52 lower, while 54 and 55 start the right pile and share
  // its first step. In the left hand, position 2 of 10 is 10 * 8 / 2 - 2 * 8 = 24 below the
  // middle, so that hand runs upwards; the right hand runs downwards and the top one from right to
  // left.
  const struct {
    const char* what;
    int state, seat, position, count, faceUp, raised, group, shown;
    int x, y;
  } cases[] = {
      {"deck, left pile", kCardInDeck, -1, 53, 0, 0, 0, 0, 0, 100 + 600 - 25 - 2, 50 + 400 + 2 * 26 - 48},
      {"deck, right pile", kCardInDeck, -1, 54, 0, 0, 0, 0, 0, 100 + 600 + 25 + 2, 50 + 400 - 48},
      {"deck, two per step", kCardInDeck, -1, 55, 0, 0, 0, 0, 0, 100 + 600 + 25 + 2, 50 + 400 - 48},
      // Own hand of 27: centred, the first card 260 left of the middle.
      {"own hand, first", kCardInHand, 0, 0, 27, 1, 0, 0, 0, 100 + 600 - 260, 50 + int(800 - 55 - 40 + 5)},
      {"own hand, last", kCardInHand, 0, 26, 27, 1, 0, 0, 0, 100 + 600 + 260, 50 + int(800 - 55 - 40 + 5)},
      {"own hand, raised", kCardInHand, 0, 0, 27, 1, 1, 0, 0, 100 + 600 - 260, 50 + 710 - 14},
      {"own hand, group 3", kCardInHand, 0, 0, 27, 1, 0, 3, 0, 100 + 600 - 260 - 20, 50 + 710},
      // Other hands: small cards 8 apart face down, 15 face up.
      {"left hand", kCardInHand, 1, 2, 10, 0, 0, 0, 0, 100 + 34 + 40, 50 + 400 + 40 - 16},
      {"top hand, face up", kCardInHand, 2, 2, 10, 1, 0, 0, 0, 100 + 600 + 75 - 30, 50 + 34 + 40},
      {"right hand", kCardInHand, 3, 2, 10, 0, 0, 0, 0, 100 + 1200 - 74, 50 + 400 + 16 - 40},
      // Played cards.
      {"own play", kCardOnTable, 0, 1, 3, 1, 0, 0, 0, 100 + 600 + 20 - 20, 50 + 800 - 55 - 110 - 70},
      {"left play", kCardOnTable, 1, 1, 3, 1, 0, 0, 0, 100 + 85 + 110 + 41 + 20, 50 + 400},
      {"top play", kCardOnTable, 2, 0, 4, 1, 0, 0, 0, 100 + 600 - 40, 50 + 110 + 55 + 40},
      {"right play", kCardOnTable, 3, 0, 4, 1, 0, 0, 0, 100 + 1200 - 85 - 110 - 41 - 80, 50 + 400},
      {"top shown", kCardGone, 2, 0, 4, 1, 0, 0, 1, 100 + 600 - 40, 50 + 110 + 55 + 40 - 22},
  };
  for (const auto& c : cases) {
    CZelkCardSprite* s = NewSprite();
    s->cardId = 5;
    s->state = c.state;
    s->seat = c.seat;
    s->positionIndex = c.position;
    s->groupSize = c.count;
    s->faceUp = c.faceUp;
    s->raised = c.raised;
    s->groupNumber = c.group;
    // A gone card needs these flags to be drawn at all; LookAndDepthByState clears the second one
    // and the card disappears. The other states in the table draw with both at 0.
    s->shownFlag1 = s->shownFlag2 = c.shown;
    s->Draw();
    EXPECT_TRUE(s->IsShown()) << c.what;
    // Target and actual place are both checked: after a plain Draw the sprite already stands at
    // its target.
    EXPECT_EQ(s->targetX, c.x) << c.what;
    EXPECT_EQ(s->targetY, c.y) << c.what;
    EXPECT_EQ(static_cast<int>(s->GetX()), c.x) << c.what;
    EXPECT_EQ(static_cast<int>(s->GetY()), c.y) << c.what;
  }
}

TEST_F(ZelkCardSpriteTest, LookAndDepthByState) {
  CZelkCardSprite* s = NewSprite();
  // The faces repeat after 54 ids, so 60 gives 60 - 54 = 6.
  s->cardId = 60;  // face frame 6
  s->faceUp = 1;
  s->seat = 2;
  s->positionIndex = 1;
  s->groupSize = 3;

  s->state = kCardOnTable;
  s->Draw();
  EXPECT_EQ(Shown(s), images.Desc("牌正面82x110"));
  EXPECT_EQ(ShownFrame(s->GetBodyPicture()), 6);
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetAlpha(), 1.0);
  // This comes to 4593; the same card once gone gets 3945, which is 648 lower.
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetZ(), 1 - 648 + 5240);

  // A gone card drawn for the review: dimmed, tinted, below the played cards of its seat.
  s->state = kCardGone;
  s->shownFlag1 = s->shownFlag2 = 1;
  s->Draw();
  EXPECT_TRUE(s->IsShown());
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetAlpha(), 0.8);
  EXPECT_EQ(s->GetBodyPicture()->View().GetMatteColour(), kCardTint);
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetZ(), 1 - 648 + 4592);
  s->shownFlag2 = 0;
  s->Draw();
  EXPECT_FALSE(s->IsShown());

  // Other seats' hand cards lie along their edge; the own ones are dimmed while swept.
  s->state = kCardInHand;
  s->seat = 1;
  s->Draw();
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetAngle(), 270);
  EXPECT_EQ(Shown(s), images.Desc("牌正面50x68"));
  // The same sprite goes back to the own seat, so this also checks that Draw undoes the turned
  // angle and small face left by seat 1.
  s->seat = 0;
  s->marked = 1;
  s->Draw();
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetAngle(), 0);
  EXPECT_EQ(Shown(s), images.Desc("牌正面82x110"));
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetAlpha(), 0.7);
  EXPECT_DOUBLE_EQ(s->GetBodyPicture()->GetZ(), 10 * 1 + 1000);
}

// One extreme value goes into position, count and group together. INT32_MIN has no positive
// counterpart in an int, and INT32_MAX times a card spacing of 20 does not fit, so the placing
// arithmetic has to allow for both.
TEST_F(ZelkCardSpriteTest, PlacesFromAServerRecordAtTheEndsOfTheRangeStillDraw) {
  // Under the sanitizers a product or negation that overflows fails here.
  for (int value : {INT32_MIN, -1, INT32_MAX}) {
    for (int state : {kCardInDeck, kCardInHand, kCardOnTable}) {
      for (int seat = 0; seat < 4; ++seat) {
        CZelkCardSprite* s = NewSprite();
        s->cardId = 5;
        s->faceUp = 1;
        s->positionIndex = value;
        s->groupSize = value;
        s->groupNumber = value;
        s->state = state;
        s->seat = seat;
        s->Draw();
        // Where the card lands is left open for such values; it only has to show some image.
        EXPECT_NE(Shown(s), nullptr) << value << " " << state << " " << seat;
      }
    }
  }
}

TEST_F(ZelkCardSpriteTest, AnUnknownIdNeverShowsAFace) {
  // These are the neighbours of the valid range 0 to 107, two runs of 54 faces.
  for (int id : {-1, 108}) {
    CZelkCardSprite* s = NewSprite();
    s->cardId = id;
    // Face up is requested on purpose: the back must win over this flag when the id is unknown.
    s->faceUp = 1;
    s->positionIndex = 0;
    s->groupSize = 1;
    s->state = kCardInDeck;
    s->Draw();
    EXPECT_EQ(Shown(s), images.Desc("牌背面50x68")) << id;
    s->state = kCardInHand;
    s->seat = 0;
    s->Draw();
    EXPECT_EQ(Shown(s), images.Desc("牌背面82x110")) << id;
    s->state = kCardOnTable;
    s->Draw();
    EXPECT_EQ(Shown(s), images.Desc("牌背面82x110")) << id;

    auto* small = new CZelkSmallCardSprite;
    f.owner->RegisterObject(small);
    small->Reset();
    small->cardId = id;
    small->Draw();
    // Unlike the large sprite, which falls back to the card's back, the small one hides.
    EXPECT_FALSE(small->IsShown()) << id;
  }
}

TEST_F(ZelkCardSpriteTest, SmallCardsShowTheFaceCornerInRowsOfEight) {
  auto* small = new CZelkSmallCardSprite;
  f.owner->RegisterObject(small);
  small->Reset();
  small->cardId = 57;  // frame 3 of the 82 x 110 faces
  small->anchorX = 500;
  small->anchorY = 300;
  const struct {
    // Cards are 16 apart, leftwards from the anchor for seats 0 and 3 and rightwards for seat 1.
    // Position 9 wraps to column 9 - 8 = 1, so x is 500 - 16 = 484, while y stays at the anchor.
    int seat, position, x;
  } cases[] = {{0, 0, 500}, {0, 3, 452}, {0, 9, 484}, {1, 3, 548}, {3, 3, 452}};
  for (const auto& c : cases) {
    small->seat = c.seat;
    small->positionIndex = c.position;
    small->Draw();
    EXPECT_TRUE(small->IsShown());
    EXPECT_EQ(static_cast<int>(small->GetX()), c.x) << c.seat << "/" << c.position;
    EXPECT_EQ(static_cast<int>(small->GetY()), 300);
  }
  CLmCanvas* canvas = small->GetCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetCanvasWidth(), 16);
  EXPECT_EQ(canvas->GetCanvasHeight(), 32);
  // Rows are 16 pixels wide, so this reads column 5 of row 5.
  EXPECT_EQ(canvas->GetPixels()[5 * 16 + 5] & 0xFFu, 4u);  // frame 3 drawn
  // It takes no input of its own.
  EngineMessage m;
  EXPECT_EQ(small->OnMessage(&MakeEngineMessage(m, 0, kCardMoveDone, 0, 0)), 1);
}

TEST_F(ZelkCardSpriteTest, ResetDropsTheMouseBindingsAndBindInputRenewsThem) {
  CZelkCardSprite* s = NewSprite();
  // This pointer is used again after Reset, which drops the bindings but keeps the picture.
  CLmPicture* body = s->GetBodyPicture();
  ASSERT_TRUE(s->IsInputBound());
  EXPECT_EQ(f.Input(body, 19840328), 1);
  ASSERT_EQ(view->received.size(), 1u);
  EXPECT_EQ(view->received[0].code, kCardLeftDown);
  // The message carries the sprite itself, which is how the view can tell which card was pressed.
  EXPECT_EQ(view->received[0].param1, reinterpret_cast<LmParam>(s));

  // Values other than the defaults, so that the checks after Reset can see them cleared.
  s->cardId = 5;
  s->groupNumber = 2;
  s->shownFlag1 = 1;
  s->Reset();
  EXPECT_EQ(s->state, kCardInDeck);
  EXPECT_EQ(s->cardId, -1);
  EXPECT_EQ(s->groupNumber, 0);
  EXPECT_EQ(s->shownFlag1, 0);
  for (int code : {19840328, 19840329, 19840332, 19840331, 19840325, 19840326}) EXPECT_EQ(f.Input(body, code), 0);

  s->BindInput(1);
  const int codes[][2] = {{19840328, kCardLeftDown}, {19840329, kCardLeftUp}, {19840332, kCardRightDown},
                          {19840331, kCardDrag},     {19840325, kCardEnter},  {19840326, kCardLeave}};
  // The press made before Reset is still recorded and would shift the indices compared below.
  view->received.clear();
  for (const auto& c : codes) EXPECT_EQ(f.Input(body, c[0]), 1);
  // This must stop the test on a wrong count, since the loop below indexes six messages.
  ASSERT_EQ(view->received.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(view->received[i].code, codes[i][1]);
}

}  // namespace
