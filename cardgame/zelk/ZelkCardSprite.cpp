/*
 * Turns a card's state, seat and position number into an image, a depth and a screen point. In
 * both sprites Draw does the central work: it picks the picture, asks the matching position method
 * for the point and stores that as the target before the body moves there. Init has to succeed
 * first, because it creates the body and sets the sizes used for placing. The full card also sends
 * its mouse events to the game view, while the small card just shows the corner of a face in a
 * row.
 */
#include "cardgame/zelk/ZelkCardSprite.h"

#include <algorithm>

#include "cardgame/zelk/ZelkGameView.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"

namespace {

// Places and group sizes may come from a server's record: held to a range in which the layout's
// products cannot overflow (a table holds 108 cards).
constexpr int kMaxSlot = 1024;
int Slot(int value) { return std::clamp(value, -kMaxSlot, kMaxSlot); }

// The six mouse events of a card and the view commands they become.
struct CardBinding {
  std::uint32_t input;
  int command;
};
constexpr CardBinding kBindings[] = {
    {kInputLeftDown, kCardLeftDown}, {kInputLeftUp, kCardLeftUp}, {kInputRightDown, kCardRightDown},
    {kInputLeftDrag, kCardDrag},     {kInputEnter, kCardEnter},   {kInputLeave, kCardLeave},
};

bool ValidId(int id) { return id >= 0 && id < kZelkDeckCards; }

// Sizes other than 2 and 3 fall back to the 71-pixel face, so an unexpected size index still gives
// an image. LargeBack uses the same steps to keep both sides of a card matched.
const char* LargeFace(int sizeIndex) {
  return sizeIndex == 3 ? kFace98 : sizeIndex == 2 ? kFace82 : kFace71;
}
const char* LargeBack(int sizeIndex) {
  return sizeIndex == 3 ? kBack98 : sizeIndex == 2 ? kBack82 : kBack71;
}

// The "MainGame" view while it lays out a deal.
bool ViewIsDealing(CLmSceneObject* any) {
  // With no object of that name, or one of another type, the deal counts as not running.
  auto* view = dynamic_cast<CZelkGameView*>(any->FindObjectByName("MainGame"));
  return view != nullptr && view->IsDealing();
}

}  // namespace

// ---- full card ----

CZelkCardSprite::CZelkCardSprite() = default;
CZelkCardSprite::~CZelkCardSprite() = default;

int CZelkCardSprite::Init() {
  // Sizes are measured from the backs, so they are known before any card has an id.
  ImageRef small = GetResource(kBack50, 0);
  ImageRef large = GetResource(kBack71, 0);
  smallWidth = small.width;
  smallHeight = small.height;
  largeWidth = large.width;
  largeHeight = large.height;
  body = NewPicture(large);
  if (body == nullptr) return 0;
  SetBody(body, kLinkPart);
  BindInput(1);
  return 1;
}

void CZelkCardSprite::BindInput(int flag) {
  if (body == nullptr) return;
  // Removing first, even when binding, keeps a repeated BindInput(1) from registering an event
  // twice.
  for (const CardBinding& b : kBindings) body->RemoveHandler(b.input);
  inputBound_ = false;
  if (flag == 0) return;
  CLmObject* view = FindObjectByName("MainGame");
  const int target = view != nullptr ? static_cast<int>(view->GetId()) : 0;
  // The sprite's own address travels as the parameter, so the command tells which card it
  // concerns.
  for (const CardBinding& b : kBindings)
    body->AddHandler(b.input, target, b.command, reinterpret_cast<LmParam>(this), 0);
  inputBound_ = true;
}

// The base reset runs first so that the values set here win. shownFlag2 is left as it is, and the
// card takes no mouse input until BindInput(1) is called again.
int CZelkCardSprite::Reset() {
  CCardSprite::Reset();
  state = kCardInDeck;  // this game's cards start in the deck, not gone
  groupNumber = 0;
  shownFlag1 = 0;
  bombFlag = 0;
  BindInput(0);
  return 0;
}

CardPoint* CZelkCardSprite::GetDeckPosition(CardPoint* out) {
  const LmRect r = Area();
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Positions 0-53 form the left pile and 54 upwards the right one. Two neighbours share a height
  // and each pair lies 2 pixels lower: position 53 gives 2 * 26 - 48, 4 pixels below the middle,
  // and position 54 starts again 48 above it.
  const int p = Slot(positionIndex);
  out->x = p < 54 ? r.left + w / 2 - smallWidth / 2 - 2 : r.left + w / 2 + smallWidth / 2 + 2;
  out->y = r.top + h / 2 + 2 * ((p % 54) / 2) - 48;
  return out;
}

CardPoint* CZelkCardSprite::GetHandPosition(CardPoint* out) {
  const LmRect r = Area();
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int p = Slot(positionIndex), n = Slot(groupSize);
  const double ph = body != nullptr ? body->GetHeight() : 0.0;
  int s = faceUp != 0 ? 15 : 8;
  // During the deal the side hands use the narrow step of 8 even when face up; seat 0 has its own
  // spacing and ignores it.
  if (ViewIsDealing(this)) s = 8;
  switch (seat) {
    case 0: {
      const int sp = GetHandSpacing(), cw = largeWidth;
      // Centres the whole fan, then steps from the middle of its first card. With spacing 20,
      // three cards and width 71, the centres fall at -20, 0 and +20 from the middle. An arranged
      // group moves left by a third of the spacing per group number, so group 3 shifts by 20.
      out->x = r.left + W / 2 - (sp * (n - 1) + cw) / 2 + cw / 2 + sp * p - (sp * Slot(groupNumber)) / 3;
      out->y = r.top + static_cast<int>(H - ph * 0.5 - 40 + 5) - (raised != 0 ? 14 : 0);
      break;
    }
    case 1:
      out->x = r.left + static_cast<int>(ph * 0.5 + 40);
      // Seat 1 counts upwards from the lower end, seat 2 from right to left and seat 3 downwards.
      // Ten cards at step 8 start 40 pixels below the middle here, and the last stands 32 above
      // it.
      out->y = r.top + H / 2 + (n * s) / 2 - p * s;
      break;
    case 2:
      out->x = r.left + W / 2 + (n * s) / 2 - p * s;
      out->y = r.top + static_cast<int>(ph * 0.5 + 40);
      break;
    case 3:
      out->x = r.left + static_cast<int>(W - (ph * 0.5 + 40));
      out->y = r.top + H / 2 + p * s - (n * s) / 2;
      break;
    default:
      out->x = r.left;
      out->y = r.top;
      break;
  }
  return out;
}

CardPoint* CZelkCardSprite::GetTablePosition(CardPoint* out) {
  const LmRect r = Area();
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int p = Slot(positionIndex), n = Slot(groupSize);
  const int cw = largeWidth, ch = largeHeight, sp = GetHandSpacing();
  switch (seat) {
    case 1:
      out->x = r.left + 85 + ch + cw / 2 + sp * p;
      out->y = r.top + H / 2;
      break;
    case 2:
      out->x = r.left + W / 2 + sp * p - sp * (n / 2);
      out->y = r.top + ch + ch / 2 + 40;
      break;
    case 3:
      // The row is anchored at its right end: a larger group starts further left, while its last
      // card stays one spacing short of the anchor.
      out->x = r.left + W - 85 - ch - cw / 2 - sp * n + sp * p;
      out->y = r.top + H / 2;
      break;
    default:
      out->x = r.left + W / 2 + sp * p - sp * (n / 2);
      out->y = r.top + H - ch / 2 - ch - 70;
      break;
  }
  // Integer division cuts -45 / 2 to -22, so a shown card stands 22 pixels above its table place.
  if (IsShownCard()) out->y += (-3 * 15) / 2;
  return out;
}

void CZelkCardSprite::Draw() {
  if (body == nullptr) return;
  auto show = [this](const char* name, int frame, bool resize) {
    ImageRef ref = GetResource(name, frame);
    body->SetImage(&ref, resize);
  };
  // The branches below change only some of these, so each draw starts from neutral values;
  // otherwise a tint or a turned side card would carry over into the next state.
  body->SetAlpha(1.0);
  body->SetAngle(0);
  body->SetMatteColour(kNoTint);
  const bool face = faceUp != 0 && ValidId(cardId);
  const int p = Slot(positionIndex);
  CardPoint at;
  bool shown = true;
  if (state == kCardInDeck) {
    if (face) show(kFace50, FaceIndex(), true);
    else show(kBack50, 0, true);
    GetDeckPosition(&at);
    SetDepth(-p);
  } else if (state == kCardInHand && seat == 0) {
    if (face) {
      show(LargeFace(sizeIndex), FaceIndex(), false);
      // A mark takes precedence over a highlight, and neither is drawn on a card that lies face
      // down.
      if (marked != 0) {
        body->SetAlpha(0.7);
        body->SetMatteColour(kCardTint);
      } else if (highlighted != 0) {
        body->SetAlpha(0.9);
        body->SetMatteColour(kCardTint);
      }
    } else {
      show(LargeBack(sizeIndex), 0, false);
    }
    body->SetSize(largeWidth, largeHeight);
    GetHandPosition(&at);
    SetDepth(10 * p + 1000);
  } else if (state == kCardInHand && seat >= 1 && seat <= 3) {
    body->SetAngle(seat == 1 ? 270 : seat == 3 ? 90 : 0);
    if (face) show(sizeIndex == 3 ? kFace71 : kFace50, FaceIndex(), false);
    else show(sizeIndex == 3 ? kBack71 : kBack50, 0, false);
    body->SetSize(smallWidth, smallHeight);
    GetHandPosition(&at);
    // Depth falls with the position here but rises in the own hand, so the overlap order of side
    // hands is reversed.
    SetDepth(1000 - 10 * p);
  } else if (state == kCardOnTable || (state == kCardGone && IsShownCard())) {
    // A card on the table always has a known id; one without shows its back rather than a
    // frame that does not exist.
    if (ValidId(cardId)) show(LargeFace(sizeIndex), FaceIndex(), true);
    else show(LargeBack(sizeIndex), 0, true);
    const bool shownCard = state == kCardGone;
    body->SetAlpha(shownCard ? 0.8 : 1.0);
    if (shownCard) body->SetMatteColour(kCardTint);
    // Each seat has its own band of 324 depths, within which the position orders the cards. Seat 1
    // at position 5 gets 5240 - 324 + 5 = 4921 on the table; as a shown card it lies 648 lower.
    SetDepth(p - 324 * seat + (shownCard ? 4592 : 5240));
    GetTablePosition(&at);
    // A card in flight gets only a new target. Calling MoveTo here would make it jump to the end
    // of its path.
    if (moving != 0) {
      targetX = at.x;
      targetY = at.y;
      Show();
      Invalidate();
      return;
    }
  } else {
    // Covers gone cards outside the review and hand cards with a seat outside 0-3; they are hidden
    // and keep their last target.
    shown = false;
  }
  if (!shown) {
    Hide();
    Invalidate();
    return;
  }
  targetX = at.x;
  targetY = at.y;
  MoveTo(at.x, at.y);
  Show();
  Invalidate();
}

// ---- small card ----

CZelkSmallCardSprite::CZelkSmallCardSprite() = default;
CZelkSmallCardSprite::~CZelkSmallCardSprite() = default;

int CZelkSmallCardSprite::Init() {
  largeWidth = smallWidth = 16;
  largeHeight = smallHeight = 32;
  canvas_ = NewCanvas(16, 32, kNoTint);
  if (canvas_ == nullptr) return 0;
  SetBody(canvas_, kLinkPart);
  return 1;
}

int CZelkSmallCardSprite::OnMessage(EngineMessage*) { return 1; }

int CZelkSmallCardSprite::Reset() {
  CCardSprite::Reset();
  state = kCardInDeck;
  anchorX = 0;
  anchorY = 0;
  rowStep = 16;
  return 0;
}

CardPoint* CZelkSmallCardSprite::GetHandPosition(CardPoint* out) {
  // The column repeats after eight cards: at step 16, position 10 stands 32 pixels from the
  // anchor, just like position 2. The height comes from anchorY alone, so a further row needs
  // another anchor. Seat 1 grows to the right, the others to the left.
  const int step = (positionIndex % 8) * rowStep;
  out->x = seat == 1 ? anchorX + step : anchorX - step;
  out->y = anchorY;
  return out;
}

void CZelkSmallCardSprite::Draw() {
  if (canvas_ == nullptr) return;
  canvas_->SetAlpha(1.0);
  canvas_->SetAngle(0);
  // The canvas keeps its pixels between draws, so the old face must be wiped before another one is
  // drawn or the id becomes invalid.
  canvas_->Clear();
  const bool valid = ValidId(cardId);
  if (state == kCardInDeck) {
    if (valid) {
      ImageRef ref = GetResource(kFace82, FaceIndex());
      // The corner of the face, where its value and suit stand.
      if (ref.width > 16) ref.width = 16;
      if (ref.height > 32) ref.height = 32;
      canvas_->DrawImage(&ref, 0, 0, ref.width, ref.height, 0, 1.0);
      canvas_->MarkChanged();
    }
    CardPoint at;
    GetHandPosition(&at);
    targetX = at.x;
    targetY = at.y;
    MoveTo(at.x, at.y);
    SetDepth(positionIndex);
  }
  if (valid) Show();
  else Hide();
  Invalidate();
}
