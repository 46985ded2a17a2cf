/*
 * Draws a card from its stored state: Draw picks the image, size, angle, position and depth for a
 * card in the deck, in a hand or on the table, and hides it otherwise. Position comes from the
 * seat, the card's index and its group's size, measured in the main game area, so these fields
 * must be set before Draw. PickCardSize chooses the image set and the card sizes that the position
 * formulas use. Mouse input on the picture is sent to the main view with the sprite's pointer, and
 * raising or lowering a card is a field change followed by Draw.
 */
#include "cardgame/template/CardSprite.h"

#include "engine/objects/InputState.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/ui/TableScene.h"

namespace {

struct CardImageSet {
  const char* largeBack;
  const char* largeFace;
  const char* smallBack;
  const char* smallFace;
};

// Indexed by sizeIndex minus 1. The first two sets differ in their large cards but share the small
// ones.
constexpr CardImageSet kImageSets[3] = {
    {"牌背面71x96", "牌正面71x96", "牌背面50x68", "牌正面50x68"},
    {"牌背面82x110", "牌正面82x110", "牌背面50x68", "牌正面50x68"},
    {"牌背面98x132", "牌正面98x132", "牌背面71x96", "牌正面71x96"},
};

const CardImageSet& ImagesOf(int sizeIndex) {
  // Any index outside 1 to 3 uses the first set, which matches the default spacing in
  // GetHandSpacing.
  return kImageSets[sizeIndex >= 1 && sizeIndex <= 3 ? sizeIndex - 1 : 0];
}

// Draw applies this value before looking at the state, so a tint from an earlier draw does not
// linger.
constexpr std::uint32_t kNoTint = 0xFF00FF;
constexpr std::uint32_t kDimTint = 0x50FF0000;

}  // namespace

// Tries the main view, then the game frame, and falls back to the screen size. A window that
// exists but has an empty rectangle is passed over, so callers do not lay out in a zero-sized area
// before the windows have their size.
LmRect GetMainGameRect(CLmSceneObject* anyObject) {
  if (!anyObject) return {};
  for (const char* name : {"MainGame", "GameFrame"}) {
    if (auto* rect = dynamic_cast<CLmRectObject*>(anyObject->FindObjectByName(name))) {
      const LmRect r = rect->GetRect();
      if (r.right > r.left && r.bottom > r.top) return r;
    }
  }
  LmRect screen;
  screen.right = anyObject->GetScreenWidth();
  screen.bottom = anyObject->GetScreenHeight();
  return screen;
}

CCardSprite::CCardSprite() = default;

int CCardSprite::OnCreate() { return Init(); }

LmRect CCardSprite::Area() { return GetMainGameRect(this); }

int CCardSprite::ChairCount() {
  CTableHost* host = GetTableHost();
  CGameApp* app = host ? host->GetApp() : nullptr;
  return app ? app->GetChairCount() : 4;
}

// The body is drawn at exactly this depth (a linked body otherwise keeps its registration offset).
void CCardSprite::SetDepth(double z) {
  SetZ(z);
  if (body) body->SetZ(z);
}

void CCardSprite::ShowImage(const char* name, int frame, bool resize) {
  if (!body) return;
  const ImageRef ref = GetResource(name, frame);
  body->SetImage(&ref, resize);
}

// Can run again: the picture is made once, and each handler is removed before it is added, so
// clicks are not delivered twice. The target is the view's id at this moment, or 0 if it does not
// exist yet. The card sizes set here hold until PickCardSize replaces them.
int CCardSprite::Init() {
  const ImageRef small = GetResource("牌背面50x68", 0);
  const ImageRef large = GetResource("牌背面71x96", 0);
  smallWidth = small.width;
  smallHeight = small.height;
  largeWidth = large.width;
  largeHeight = large.height;
  if (!body) {
    body = NewPicture(large);
    if (!body) return 0;
    SetBody(body, kLinkPart);
  }
  CLmObject* view = FindObjectByName("MainGame");
  const int target = view ? static_cast<int>(view->GetId()) : 0;
  const auto self = reinterpret_cast<LmParam>(this);
  static constexpr struct {
    int input;
    int command;
  } kBindings[] = {
      {kInputLeftDown, kCardLeftDown}, {kInputLeftUp, kCardLeftUp}, {kInputRightDown, kCardRightDown},
      {kInputLeftDrag, kCardDrag},     {kInputEnter, kCardEnter},   {kInputLeave, kCardLeave},
  };
  for (const auto& b : kBindings) {
    body->RemoveHandler(static_cast<std::uint32_t>(b.input));
    body->AddHandler(static_cast<std::uint32_t>(b.input), target, b.command, self, 0);
  }
  return 1;
}

int CCardSprite::OnMessage(EngineMessage* message) {
  if (message && message->code == kCardMoveDone) {
    // With moving cleared, Draw may place the card again and puts it exactly on its final spot.
    moving = 0;
    Draw();
    return 1;
  }
  return CLmControl::OnMessage(message);
}

// Faces repeat every 54 ids, so id 60 has the same face as id 6. An id of -1 yields -1, which is
// not a usable frame.
int CCardSprite::FaceIndex() { return cardId % 54; }

void CCardSprite::PickCardSize() {
  const LmRect area = Area();
  const int w = area.right - area.left;
  // The width of the game area decides, not that of the screen: 1000 gives size 1, 1024 and 1400
  // give 2, and 1401 gives 3.
  sizeIndex = w > 1400 ? 3 : (w > 1000 ? 2 : 1);
  const CardImageSet& set = ImagesOf(sizeIndex);
  const ImageRef large = GetResource(set.largeBack, 0);
  const ImageRef small = GetResource(set.smallBack, 0);
  largeWidth = large.width;
  largeHeight = large.height;
  smallWidth = small.width;
  smallHeight = small.height;
  // Leaves the large back showing whatever the card's state, so Draw has to follow to bring the
  // right picture back.
  ShowImage(set.largeBack, 0, true);
}

void CCardSprite::Draw() {
  if (!body) return;
  body->SetAlpha(1.0);
  body->SetAngle(0);
  body->SetMatteColour(kNoTint);
  const CardImageSet& set = ImagesOf(sizeIndex);
  // A face is shown in a hand just for ids 0 to 215, four runs of 54; a face-up card with an
  // unknown id shows its back.
  const bool validFace = faceUp != 0 && cardId >= 0 && cardId < 216;
  CardPoint p;
  switch (state) {
    case kCardInDeck:
      ShowImage("牌背面50x68", 0, true);
      GetDeckPosition(&p);
      MoveTo(p.x, p.y);
      // Lower indices get the greater depth value, so index 0 lies on top of the deck.
      SetDepth(-positionIndex);
      Show();
      break;
    case kCardInHand:
      if (seat == 0) {
        if (validFace) {
          ShowImage(set.largeFace, cardId % 54, false);
          // Marked takes precedence over highlighted; both use the same tint and differ in
          // opacity.
          if (marked) {
            body->SetAlpha(0.7);
            body->SetMatteColour(kDimTint);
          } else if (highlighted) {
            body->SetAlpha(0.9);
            body->SetMatteColour(kDimTint);
          }
        } else {
          ShowImage(set.largeBack, 0, false);
        }
        // The size must be set before GetHandPosition, which reads the body's height to find the
        // distance from the edge.
        body->SetSize(largeWidth, largeHeight);
        GetHandPosition(&p);
        MoveTo(p.x, p.y);
        // Depth rises with the index, 1000 for card 0 and 1050 for card 5, so each card overlaps
        // the one to its left.
        SetDepth((positionIndex + 100) * 10);
      } else {
        const int chairs = ChairCount();
        if (chairs == 3) {
          if (seat == 1) body->SetAngle(270);
          if (seat == 2) body->SetAngle(90);
        } else if (chairs == 4) {
          if (seat == 1) body->SetAngle(270);
          if (seat == 2) body->SetAngle(0);
          if (seat == 3) body->SetAngle(90);
        }
        if (validFace) {
          ShowImage(sizeIndex == 3 ? "牌正面71x96" : "牌正面50x68", cardId % 54, false);
        } else {
          ShowImage(sizeIndex == 3 ? "牌背面71x96" : "牌背面50x68", 0, false);
        }
        body->SetSize(smallWidth, smallHeight);
        GetHandPosition(&p);
        MoveTo(p.x, p.y);
        // The order is reversed for the other seats: card 0 is at 1000 and card 5 at 950.
        SetDepth((100 - positionIndex) * 10);
      }
      Show();
      break;
    case kCardOnTable:
      // An unknown id shows frame 0 rather than indexing with a negative frame.
      ShowImage(set.largeFace, cardId >= 0 ? cardId % 54 : 0, true);
      body->SetAlpha(1.0);
      // Each seat has its own band of 324 depths: card 0 of seat 0 is at 5240, of seat 1 at 4916
      // and of seat 3 at 4268. Rows of lower seats therefore lie above those of higher ones while
      // indices stay below 324.
      SetDepth(positionIndex - 324 * seat + 5240);
      GetTablePosition(&p);
      targetX = p.x;
      targetY = p.y;
      // During a move just the target is updated, since setting the position here would make the
      // card jump; kCardMoveDone leads to the final placement.
      if (!moving) MoveTo(p.x, p.y);
      Show();
      break;
    default:
      Hide();
      break;
  }
  Invalidate();
}

// Resets the fields alone; the picture on screen and the chosen card size stay until Draw or
// PickCardSize runs.
int CCardSprite::Reset() {
  positionIndex = -1;
  groupSize = 0;
  cardId = -1;
  state = kCardGone;
  ownerChair = -1;
  seat = -1;
  moving = 0;
  raised = 0;
  marked = 0;
  faceUp = 0;
  highlighted = 0;
  raiseTime = 0;
  gameFlag1 = 0;
  gameFlag2 = 0;
  return 0;
}

// Two piles stand beside the centre with a 4-pixel gap: indices below 54 on the right, the others
// on the left. Every second card moves down 2 pixels, so index 0 is at h/2 - 216 and index 53 at
// h/2 - 164.
CardPoint* CCardSprite::GetDeckPosition(CardPoint* out) {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  out->x = positionIndex < 54 ? w / 2 + smallWidth / 2 + 2 : w / 2 - smallWidth / 2 - 2;
  out->y = h / 2 + 2 * ((positionIndex % 54) / 2) - 216;
  out->x += a.left;
  out->y += a.top;
  return out;
}

// Seat 0's row is centred: with spacing 16, card width 71 and three cards in an area 1000 wide,
// the centres are at 484, 500 and 516. The left seat runs from bottom to top, the right seat from
// top to bottom and the top seat from right to left. Closed side hands use a tighter step of 8.
CardPoint* CCardSprite::GetHandPosition(CardPoint* out) {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int p = positionIndex, n = groupSize;
  const int e = faceUp ? GetSideSpacing() : 8;
  const double bh = body ? body->GetHeight() : 0;
  const int chairs = ChairCount();
  out->x = 0;
  out->y = 0;
  if (seat == 0) {
    const int s = GetHandSpacing();
    out->x = s * p + largeWidth / 2 - (s * (n - 1) + largeWidth) / 2 + w / 2;
    out->y = static_cast<int>(h - bh * 0.5 - 40 - 8);
    if (raised) out->y -= 10;
  } else if ((chairs == 3 || chairs == 4) && seat == 1) {
    out->x = static_cast<int>(bh * 0.5 + 48);
    out->y = (n * e) / 2 - p * e + h / 2;
  } else if (chairs == 3 && seat == 2) {
    out->x = static_cast<int>(w - (bh * 0.5 + 48));
    out->y = p * e - (n * e) / 2 + h / 2;
  } else if (chairs == 4 && seat == 2) {
    out->x = (n * e) / 2 - p * e + w / 2;
    out->y = static_cast<int>(bh * 0.5 + 48);
  } else if (chairs == 4 && seat == 3) {
    out->x = static_cast<int>(w - (bh * 0.5 + 48));
    out->y = p * e - (n * e) / 2 + h / 2;
  }
  out->x += a.left;
  out->y += a.top;
  return out;
}

// The left seat's row starts at a fixed point and grows to the right, while the right seat's row
// keeps its end fixed and starts further left as groupSize grows. The top and bottom rows are
// centred: five cards at spacing 16 run from w/2 - 32 to w/2 + 32. The extra card height in the
// offsets leaves room for the hand nearer the edge.
CardPoint* CCardSprite::GetTablePosition(CardPoint* out) {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int s = GetHandSpacing(), p = positionIndex, n = groupSize;
  const int lw = largeWidth, lh = largeHeight;
  const int chairs = ChairCount();
  out->x = 0;
  out->y = 0;
  if (chairs == 3 || chairs == 4) {
    if (seat == 1) {
      out->x = s * p + lw / 2 + lh + 85;
      out->y = h / 2;
    } else if ((chairs == 3 && seat == 2) || (chairs == 4 && seat == 3)) {
      out->x = s * p - s * n - lw / 2 - lh + w - 85;
      out->y = h / 2;
    } else if (chairs == 4 && seat == 2) {
      out->x = s * p - s * (n / 2) + w / 2;
      out->y = lh / 2 + lh + 40;
    } else if (seat == 0 || chairs == 4) {
      out->x = s * p - s * (n / 2) + w / 2;
      out->y = h - lh / 2 - lh - 100;
    }
  }
  out->x += a.left;
  out->y += a.top;
  return out;
}

int CCardSprite::GetHandSpacing() {
  switch (sizeIndex) {
    case 2:
      return 20;
    case 3:
      return 22;
    default:
      return 16;
  }
}

int CCardSprite::GetSideSpacing() { return sizeIndex == 3 ? 16 : 13; }

int CCardSprite::GetCardHeight() { return largeHeight; }

// Lays cards side by side with 20 pixels between them. An even count is shifted by half a step to
// stay centred: at width 71 the step is 91, so two cards sit at -46 and +45 from the middle and
// three at -91, 0 and +91.
CardPoint* CCardSprite::GetRowPosition(CardPoint* out) {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int n = groupSize, p = positionIndex, step = largeWidth + 20;
  out->x = w / 2 + (1 - n % 2) * (step / 2) - (n / 2 - p) * step + a.left;
  out->y = h / 4 + a.top;
  return out;
}

// Clears the mark as well, so the redraw removes its tint. The 10-pixel lift comes from
// GetHandPosition and shows for seat 0 alone.
void CCardSprite::Raise() {
  raised = 1;
  marked = 0;
  Draw();
}

void CCardSprite::RaiseTimed() {
  raised = 1;
  // Stores when the card was raised; Raise leaves this time unchanged, and Lower does not clear
  // it.
  raiseTime = GetTime();
  marked = 0;
  Draw();
}

void CCardSprite::Lower() {
  raised = 0;
  marked = 0;
  Draw();
}
