/*
 * Builds and updates a seat's name plate, a canvas repainted in full from stored fields: setters
 * for the turn, hover and match score change a field and call DrawPlate. Build must run first to
 * create the canvas, badge and card count; BindSeat then ties them to a chair and its user, and
 * unbinding hides them again. Seats are screen places and chairs are table places, so Layout,
 * PlaceSign and GetAnchor work from the seat while user data is looked up by chair. The badge is
 * shared by rank, auto play and offline, and one sign picture serves every ShowSign call.
 */
#include "cardgame/template/CardPlayerBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardgame/template/CardSprite.h"
#include "frame/app/ChatMarkup.h"
#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/ui/TableScene.h"

namespace {

constexpr std::uint32_t kBadgeLink = 98466;  // moves, turns and sizes with the plate, z above it

// A lead byte directly before the terminator counts as one byte, so a caller stepping by this
// result cannot jump past the end of the string.
int GbkCharBytes(const char* text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  return (lead >= 0x81 && text[i + 1] != '\0') ? 2 : 1;
}

}  // namespace

CCardPlayerBoard::CCardPlayerBoard() = default;

CCardPlayerBoard::~CCardPlayerBoard() { UnbindSeatBase(); }

CGameApp* CCardPlayerBoard::GetApplication() {
  CTableHost* host = GetTableHost();
  return host ? host->GetApp() : nullptr;
}

LmRect CCardPlayerBoard::Area() { return GetMainGameRect(this); }

// Without a host or application the count falls back to 4, so layout still has a usable seat
// arrangement.
int CCardPlayerBoard::ChairCount() {
  CGameApp* app = GetApplication();
  return app ? app->GetChairCount() : 4;
}

// If the canvas cannot be made, Build stops before the badge, digits and body exist, which is why
// the other methods test these pointers before using them.
void CCardPlayerBoard::Build(int seatIndex) {
  seat = seatIndex;
  const ImageRef plateImage = GetResource("PlayerBoardSmall", 0);
  plate = NewCanvas(plateImage.width, plateImage.height, 0xFF00FF);
  if (!plate) return;
  const double plateZ = plate->GetZ();

  badge = NewPicture(GetResource("animation_AutoPlay", 0));
  if (badge) {
    badge->MoveTo(plate->GetLeft() + 40, plate->GetY() + 3);
    badge->SetZ(plateZ + 0.1);
    plate->AddChild(badge, kBadgeLink);
  }

  restDigits = new CLmNumberText;
  RegisterObject(restDigits);
  restDigits->Create("digit_restcard", 2);
  // The digit font gets one extra glyph for the suffix, so a count of 5 is drawn as 5张.
  restDigits->AddGlyph("张", GetResource("word_zhang", 0));
  restDigits->SetSuffix("张");
  restDigits->SetZ(plateZ + 0.1);

  plate->MakeSystemLayer();
  plate->SetZ(1000);
  plate->SetPen(0xFFFFFF, 1.0);
  SetBody(plate, kLinkPart);

  char name[32];
  // The seat number makes each board's object name distinct, for example 玩家姓名板2 for seat 2.
  std::snprintf(name, sizeof name, "玩家姓名板%d", seat);
  SetName(name);
}

void CCardPlayerBoard::BindSeat(int chairNo) {
  // Chair -1 is ignored and leaves the present binding as it was; UnbindSeat is the way to clear
  // it.
  if (chairNo == -1) return;
  chair = chairNo;
  DrawPlate();
  CGameApp* app = GetApplication();
  ShowRankOrHide(false);
  if (app && app->IsMatchMode()) {
    std::srand(GetTime());
    // A user without a table record shows a score of 0.
    int score = 0;
    if (TablePlayerRecord* tp = app->FindTablePlayerRecord(app->GetSeatUserID(chair))) {
      score = tp->Int(tp_field::kMatchScore);
    }
    SetMatchScore(score, app->GetTableListHeader().Int(tl_field::kMatchValue));
  }
  if (plate) {
    // Old handlers go before new ones are added, so binding again does not stack them. The press
    // handlers also carry the user id of the chair, which has to be renewed when another player
    // sits there.
    plate->RemoveHandler(kInputEnter);
    plate->RemoveHandler(kInputEnter);
    plate->RemoveHandler(kInputLeave);
    plate->RemoveHandler(kInputLeftDown);
    plate->RemoveHandler(kInputRightDown);
    const int self = static_cast<int>(GetId());
    CLmObject* frame = GetGameFrame();
    const int frameId = frame ? static_cast<int>(frame->GetId()) : 0;
    const LmParam user = app ? app->GetSeatUserID(chair) : 0;
    // Hover messages come back to this board and end in OnMessage, while mouse presses go to the
    // game frame together with the user id.
    plate->AddHandler(kInputEnter, self, kBoardHoverOn, 0, 0);
    plate->AddHandler(kInputLeave, self, kBoardHoverOff, 0, 0);
    plate->AddHandler(kInputLeftDown, frameId, kBoardLeftPress, user, 0);
    plate->AddHandler(kInputRightDown, frameId, kBoardRightPress, user, 0);
  }
  Show();
  Invalidate();
}

// Run from the destructor too, where the calls below reach this level's operations.
void CCardPlayerBoard::UnbindSeatBase() {
  if (plate) plate->RemoveHandler(kInputEnter);
  HideReady();
  HideSign();
  if (restDigits) {
    restDigits->Hide();
    restDigits->Invalidate();
  }
  // The chair must be cleared before SetAutoPlay(0): that call ends in ShowRankOrHide, which hides
  // the badge for chair -1 but would show the old player's rank again if the chair were still set.
  chair = -1;
  turnFlag = 0;
  SetAutoPlay(0);
  Hide();
  Invalidate();
}

void CCardPlayerBoard::UnbindSeat() { UnbindSeatBase(); }

// The binding, badge and match score survive a new game; just the turn mark and the card count are
// cleared.
void CCardPlayerBoard::ResetForGame() {
  turnFlag = 0;
  if (restDigits) {
    restDigits->Hide();
    restDigits->Invalidate();
  }
  DrawPlate();
}

// Does nothing without a plate, a bound chair or a seated user, so the earlier picture stays on
// the canvas in those cases. A non-null user also proves that the application pointer used further
// down is not null.
void CCardPlayerBoard::DrawPlate() {
  if (chair < 0 || !plate) return;
  CGameApp* app = GetApplication();
  const UserRecord* user = app ? app->GetSeat(chair) : nullptr;
  if (!user) return;
  plate->Clear();
  // The turn picture wins over the hover picture: a hovered plate whose turn it is uses frame 1,
  // not 2.
  const int frame = turnFlag ? 1 : (hoverFlag ? 2 : 0);
  const ImageRef back = GetResource("PlayerBoardSmall", frame);
  plate->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);
  const int height = plate->GetCanvasHeight();
  CTableHost* host = GetTableHost();
  const std::string portrait = host ? host->GetPortraitImage(user->Int(user_field::kPortrait), 1) : std::string();
  if (!portrait.empty()) {
    const ImageRef face = GetResource(portrait.c_str(), 0);
    plate->DrawImage(&face, 80, height - 33, face.width, face.height, 0, 1.0);
  }
  plate->SetPen(64229, 1.0);
  // The canvas reads tags: a name is drawn as the text it is.
  const std::string name = PlainCanvasText(user->Text(user_field::kName, user_field::kNameSize));
  const int x = static_cast<int>(plate->GetCanvasWidth() * 0.5);
  nameOffset = x + 56;
  plate->SetFont(14, 400, "宋体");
  if (app->IsMatchMode()) {
    plate->DrawTextCentred(x, 11, name.c_str());
    const ImageRef score = GetResource("Player_MatchScore", turnFlag ? 1 : 0);
    const int w = score.width, h = score.height;
    // The strip's lower edge is 3 pixels above the plate's, and the text goes to its middle: with
    // a plate height of 60 and a strip height of 20 the strip starts at 37 and the text is placed
    // at 47.
    plate->DrawImage(&score, x - w / 2, height - h - 3, w, h, 0, 1.0);
    char text[32];
    std::snprintf(text, sizeof text, "积分:%d", matchScore);
    plate->SetPen(13099216, 1.0);
    plate->SetFont(12, 400, "宋体");
    plate->DrawTextCentred(x, height - h / 2 - 3, text);
  } else {
    const int y = static_cast<int>(height * 0.5);
    plate->DrawTextCentred(x, y, name.c_str());
  }
  plate->Invalidate();
}

// Seat 0 is at the bottom and seat 1 on the left; seat 2 is on the right with three chairs but at
// the top with four, where seat 3 takes the right. Positions are for the plate's centre, and half
// the image height is used at the sides too because the plate is turned there. In a 1024x768 area
// with a 60-pixel image, seat 0 lands at (512, 738) and seat 1 at (29, 384). Other combinations go
// to the area's top left corner.
void CCardPlayerBoard::Layout() {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int hb = GetResource("PlayerBoardSmall", 0).height;
  const int chairs = ChairCount();
  int dx = 0, dy = 0;
  bool known = true;
  if (seat == 0) {
    dx = w / 2;
    dy = h - hb / 2;
  } else if (seat == 1) {
    dx = hb / 2 - 1;
    dy = h / 2;
    SetAngle(270);
  } else if (seat == 2 && chairs == 3) {
    dx = w - hb / 2;
    dy = h / 2;
    SetAngle(90);
  } else if (seat == 2 && chairs == 4) {
    dx = w / 2;
    dy = hb / 2;
  } else if (seat == 3 && chairs == 4) {
    dx = w - hb / 2;
    dy = h / 2;
    SetAngle(90);
  } else {
    known = false;
  }
  if (known) {
    MoveTo(a.left + dx, a.top + dy);
  } else {
    MoveTo(a.left, a.top);
  }
  Invalidate();
  // The sign is a separate picture that does not follow the plate, so it has to be placed again
  // here.
  PlaceSign();
}

// Puts the sign 200 pixels in from the seat's edge, at (512, 568) for seat 0 in a 1024x768 area.
// With a chair count other than 3 or 4 the sign stays where it is.
void CCardPlayerBoard::PlaceSign() {
  if (!sign) return;
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int chairs = ChairCount();
  if (chairs != 3 && chairs != 4) return;
  int x, y;
  if (seat == 0) {
    x = a.left + w / 2;
    y = a.top + h - 200;
  } else if (seat == 1) {
    x = a.left + 200;
    y = a.top + h / 2;
  } else if (seat == 2 && chairs == 3) {
    x = a.left + w - 200;
    y = a.top + h / 2;
  } else if (seat == 2) {
    x = a.left + w / 2;
    y = a.top + 200;
  } else if (seat == 3 && chairs == 4) {
    x = a.left + w - 200;
    y = a.top + h / 2;
  } else {
    return;
  }
  sign->MoveTo(x, y);
  sign->Invalidate();
}

void CCardPlayerBoard::SetTurn(int flag) {
  turnFlag = flag;
  DrawPlate();
}

void CCardPlayerBoard::ShowReady() { ShowSign("animation_Ready"); }

// Ready has no picture of its own, so this hides whatever sign is showing.
void CCardPlayerBoard::HideReady() { HideSign(); }

// The picture is created on first use and kept, later calls just swap its image. It is placed
// before Show so that it does not appear at an old position.
void CCardPlayerBoard::ShowSign(const char* imageName) {
  const ImageRef ref = GetResource(imageName, 0);
  if (!sign) {
    sign = NewPicture(ref);
    if (!sign) return;
    sign->MakeSystemLayer();
    sign->SetZ(10000);
  } else {
    sign->SetImage(&ref, true);
  }
  PlaceSign();
  sign->Show();
  sign->Invalidate();
}

void CCardPlayerBoard::HideSign() {
  if (!sign) return;
  sign->Hide();
  sign->Invalidate();
}

// The kind matters for seat 0 alone, and not for an onlooker: in an area 1024 wide starting at 0,
// kind 1 gives x 432, kind 0 gives 352 and other kinds 312. The other known seats use a point 180
// pixels in from their edge, the rest the board's own position. The out pointer must not be null.
CardPoint* CCardPlayerBoard::GetAnchor(int kind, CardPoint* out) {
  const LmRect a = Area();
  const int w = a.right - a.left, h = a.bottom - a.top;
  const int chairs = ChairCount();
  CGameApp* app = GetApplication();
  if (seat == 0) {
    int x = a.left + w / 2;
    if (!(app && app->IsLookOn())) x -= kind == 1 ? 80 : (kind == 0 ? 160 : 200);
    out->x = x;
    out->y = a.top + h - GetIntProperty(50019) - GetIntProperty(50016) - 48;
  } else if (seat == 1) {
    out->x = a.left + 180;
    out->y = a.top + h / 2;
  } else if (seat == 2 && chairs == 3) {
    out->x = a.left + w - 180;
    out->y = a.top + h / 2;
  } else if (seat == 2 && chairs == 4) {
    out->x = a.left + w / 2;
    out->y = a.top + 180;
  } else if (seat == 3 && chairs == 4) {
    out->x = a.left + w - 180;
    out->y = a.top + h / 2;
  } else {
    out->x = static_cast<int>(GetX()) + a.left;
    out->y = static_cast<int>(GetY()) + a.top;
  }
  return out;
}

void CCardPlayerBoard::AddScore(int) {}

// Names of ten bytes or more keep at most their first eight bytes, cut between characters so that
// a double-byte character is never split, and end in "..".
void CCardPlayerBoard::ShortenName(const char* source, char* destination) {
  if (!destination) return;
  if (!source) {
    destination[0] = '\0';
    return;
  }
  const std::size_t length = std::strlen(source);
  if (length < 10) {
    std::memcpy(destination, source, length + 1);
    return;
  }
  std::size_t kept = 0;
  while (kept < 8) {
    const int bytes = GbkCharBytes(source, kept);
    if (kept + static_cast<std::size_t>(bytes) > 8) break;
    kept += static_cast<std::size_t>(bytes);
  }
  std::memcpy(destination, source, kept);
  std::memcpy(destination + kept, "..", 3);
}

// The second value is just stored for GetMatchSecond; the plate draws the first.
void CCardPlayerBoard::SetMatchScore(int score, int second) {
  matchScore = score;
  matchSecond = second;
  DrawPlate();
}

void CCardPlayerBoard::ShowRankOrHide(bool setOpacity) {
  if (!badge) return;
  CGameApp* app = GetApplication();
  // Rank 0 is a real rank and picks frame 0; -1 stands for no chair or no application.
  const int v = (chair >= 0 && app) ? app->GetMatchSeatValue(chair) : -1;
  if (setOpacity) badge->SetAlpha(1.0);
  if (v >= 0) {
    const ImageRef rank = GetResource("bit_Duan", v);
    badge->SetImage(&rank, true);
    badge->Show();
  } else {
    badge->Hide();
  }
  badge->Invalidate();
}

void CCardPlayerBoard::ShowStateBadge(const char* image, int flag) {
  if (!badge) return;
  // Pending events of the badge are cancelled first, so an earlier blink neither adds to a new one
  // nor goes on under the rank picture. The rank branch passes true to restore the opacity the
  // blink may have lowered.
  CancelObjectEvents(badge->GetId());
  if (flag) {
    const ImageRef ref = GetResource(image, 0);
    badge->SetImage(&ref, true);
    badge->Show();
    badge->Invalidate();
    ActBlink(badge, 0.3, -1, 200, 1.0, 0.1, nullptr);
  } else {
    ShowRankOrHide(true);
  }
}

void CCardPlayerBoard::SetAutoPlay(int flag) {
  ShowStateBadge("animation_AutoPlay", flag);
}

// Auto play and offline use the same badge, so the later call decides what is seen, while
// offlineFlag keeps the offline state for IsOffline.
void CCardPlayerBoard::SetOffline(int flag) {
  offlineFlag = flag;
  ShowStateBadge("animation_Offline", flag);
}

int CCardPlayerBoard::IsOffline() { return offlineFlag; }

void CCardPlayerBoard::HideBadge() {
  if (!badge) return;
  badge->Hide();
  badge->Invalidate();
}

// A positive count is set without calling Show; MoveRestCards does that, so call it to bring back
// digits hidden by a zero count or a reset.
void CCardPlayerBoard::SetRestCards(int n) {
  if (!restDigits) return;
  if (n > 0) {
    restDigits->SetValue(n);
  } else {
    restDigits->Hide();
  }
  restDigits->Invalidate();
}

void CCardPlayerBoard::MoveRestCards(int x, int y) {
  if (!restDigits) return;
  restDigits->MoveTo(x, y);
  restDigits->Show();
  restDigits->Invalidate();
}

// Takes effect on screen at the next Layout or PlaceSign.
void CCardPlayerBoard::SetSeat(int seatIndex) { seat = seatIndex; }

int CCardPlayerBoard::GetChildWidth() { return restDigits ? static_cast<int>(restDigits->GetWidth()) : 0; }

int CCardPlayerBoard::GetChildHeight() { return restDigits ? static_cast<int>(restDigits->GetHeight()) : 0; }

int CCardPlayerBoard::OnMessage(EngineMessage* message) {
  if (message && (message->code == kBoardHoverOn || message->code == kBoardHoverOff)) {
    hoverFlag = message->code == kBoardHoverOn ? 1 : 0;
    DrawPlate();
  }
  // Hover messages are passed on to the base class as well, after the redraw.
  return CLmControl::OnMessage(message);
}
