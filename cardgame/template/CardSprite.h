// CCardSprite: one playing card on the table, an engine control whose body picture shows the
// card's back or face. The view owns a fixed pool of them and drives them through their fields;
// Draw works out image, size, angle, place and depth from those fields and the "MainGame" area.
// Mouse events on the body go to the view as commands 80000106-80000112 with the sprite as param1.
#pragma once

#include <cstdint>

#include "cardgame/template/CardViewCommands.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmRectObject.h"

class CLmPicture;

// A point in view coordinates; the position operations fill the caller's and return it.
struct CardPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Card sprite states.
inline constexpr int kCardInDeck = 0;
inline constexpr int kCardInHand = 1;
inline constexpr int kCardOnTable = 2;
inline constexpr int kCardGone = 3;


// The rectangle of the "MainGame" object, or of the screen when there is none.
LmRect GetMainGameRect(CLmSceneObject* anyObject);

class CCardSprite : public CLmControl {
 public:
  CCardSprite();

  // CLmObject
  int OnCreate() override;  // runs Init
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual int Init();
  virtual int FaceIndex();
  virtual void PickCardSize();
  virtual void Draw();
  virtual int Reset();
  virtual CardPoint* GetDeckPosition(CardPoint* out);
  virtual CardPoint* GetHandPosition(CardPoint* out);
  virtual CardPoint* GetTablePosition(CardPoint* out);
  virtual int GetHandSpacing();
  virtual int GetSideSpacing();
  virtual int GetCardHeight();
  virtual CardPoint* GetRowPosition(CardPoint* out);
  virtual void Raise();
  virtual void RaiseTimed();
  virtual void Lower();

  CLmPicture* GetBodyPicture() const { return body; }

  // Fields, driven by the view (see the constructor and Reset for their starting values).
  std::int32_t sizeIndex = 0;       // 1, 2 or 3: which image sizes are in use
  std::int32_t largeWidth = 0;      // own hand and table images
  std::int32_t largeHeight = 0;
  std::int32_t smallWidth = 0;      // deck and other seats' hands
  std::int32_t smallHeight = 0;
  std::int32_t positionIndex = -1;  // place within its group; -1 none
  std::int32_t groupSize = 0;
  std::int32_t targetX = -10000;    // last computed place of the centre
  std::int32_t targetY = -10000;
  std::int32_t cardId = -1;         // -1 unknown: drawn as a back
  std::int32_t state = kCardInDeck;
  std::int32_t ownerChair = -1;
  std::int32_t seat = -1;           // counted from the own seat (0, at the bottom)
  std::int32_t moving = 0;          // a move animation places the card, not Draw
  std::int32_t raised = 1;          // selected for playing: drawn 10 pixels higher
  std::int32_t marked = 0;          // swept by a drag selection: drawn dimmed
  std::int32_t faceUp = 0;
  std::int32_t highlighted = 0;     // pointer rests on the own card
  std::uint32_t raiseTime = 0;      // engine time of the last RaiseTimed
  // Cleared here (construction, reset); this game's sprites use them.
  std::int32_t gameFlag1 = 0;
  std::int32_t gameFlag2 = 0;

 protected:
  // Shows `name` at `frame` on the body; the image's size, or 0 x 0 when it is missing.
  void ShowImage(const char* name, int frame, bool resize);
  void SetDepth(double z);
  // The "MainGame" area and the table's chair count.
  LmRect Area();
  int ChairCount();

  CLmPicture* body = nullptr;
};
