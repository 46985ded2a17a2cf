/*
 * Builds and drives a player's board from a plate canvas, with score digits, bomb counter and
 * badge linked to it, and with portrait, marks and sign placed separately. Build must come first;
 * BindSeat then ties the board to a player and UnbindSeat releases it. The seat is the place on
 * screen (0 bottom, 1 left, 2 top, 3 right), while the chair is the index used to look up player
 * data, -1 when none. DrawPlate measures the name and leaves nameOffset, from which LayoutScore
 * places the score and then the bomb counter.
 */
#include "cardgame/zelk/ZelkPlayerBoard.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "cardgame/template/CardSprite.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/ChatMarkup.h"
#include "frame/ui/TableScene.h"

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;
constexpr std::uint32_t kOnPlate = 98466;  // moves, turns and stacks with the plate, not owned by it
constexpr const char* kPlateImage = "PlayerBoardSmall";
// Room for the name on the plate: seven two-byte characters at its size.
constexpr int kNameRoom = 98;

// Input codes of the plate.

int ImageHeight(CLmSceneObject* any, const char* name) { return any->GetResource(name, 0).height; }

// Null when no object has that name or when it is another kind of view, so callers test the
// result.
CZelkGameView* MainGame(CLmSceneObject* any) {
  return dynamic_cast<CZelkGameView*>(any->FindObjectByName("MainGame"));
}

}  // namespace

CZelkPlayerBoard::CZelkPlayerBoard() = default;
CZelkPlayerBoard::~CZelkPlayerBoard() = default;

// AddScore has this message sent when the count-up ends. The digits may have grown wider by then,
// so the bomb counter beside them is placed again.
int CZelkPlayerBoard::OnMessage(EngineMessage* message) {
  if (message != nullptr && message->code == kBoardScoreArrived) {
    LayoutScore();
    return 1;
  }
  return CCardPlayerBoard::OnMessage(message);
}

void CZelkPlayerBoard::Build(int seatIndex) {
  seat = seatIndex;
  const ImageRef plateImage = GetResource(kPlateImage, 0);
  // A missing plate image still gives a canvas of at least 1 by 1.
  plate = NewCanvas(plateImage.width > 0 ? plateImage.width : 1, plateImage.height > 0 ? plateImage.height : 1, kKey);
  if (plate == nullptr) return;
  // Taken before the plate is raised to 1000 below. The linked parts follow the plate's depth, so
  // they are linked first and stay just above it.
  const double z = plate->GetZ() + 0.1;

  bombCanvas = NewCanvas(80, 30, kKey);
  bombCanvas->SetZ(z);
  plate->AddChild(bombCanvas, kOnPlate);

  // Not linked to the plate: the figure stays upright at the side seats, and Layout gives it its
  // own position.
  portraitCanvas = NewCanvas(135, 270, kKey);
  portraitCanvas->SetZ(z);
  portraitCanvas->SetAngle(0);

  // The suffix is a glyph of its own, added from a picture, because the digit image supplies the
  // numbers. Only the score digits are then linked to the plate.
  auto makeDigits = [this, z](const char* digits, const char* glyphImage, const char* suffix) {
    auto* text = new CLmNumberText;
    RegisterObject(text);
    text->Create(digits, kFontShowSuffix);
    text->AddGlyph(suffix, GetResource(glyphImage, 0));
    text->SetSuffix(suffix);
    text->SetZ(z);
    return text;
  };
  scoreDigits = makeDigits("ScoreDigit", "ScoreUnite", "分");
  plate->AddChild(scoreDigits, kOnPlate);
  restDigits = makeDigits("digit_restcard", "word_zhang", "张");
  pointsDigits = makeDigits("digit_restcard", "word_fen", "分");

  badge = NewPicture(GetResource("animation_AutoPlay", 0));
  if (badge != nullptr) {
    badge->MoveTo(plate->GetLeft() + 40, plate->GetY() + 3);
    badge->SetZ(z);
    plate->AddChild(badge, kOnPlate);
  }

  plate->MakeSystemLayer();
  plate->SetZ(1000);
  plate->SetPen(0xFFFFFF, 1.0);
  SetBody(plate, kLinkPart);

  char name[48];
  std::snprintf(name, sizeof name, "玩家姓名板%d", seat);
  SetName(name);
}

// A chair of -1 changes nothing; UnbindSeat is the way to clear a board. The chair must be set
// before DrawPlate, which draws nothing for a negative one.
void CZelkPlayerBoard::BindSeat(int chairNo) {
  if (chairNo == -1) return;
  teamMark = 0;
  chair = chairNo;
  DrawPlate();
  CGameApp* app = GetApplication();

  if (badge != nullptr) {
    // The value doubles as the picture's frame number, so 0 is a valid rank and only a negative
    // value hides the badge.
    const int tier = app != nullptr ? app->GetMatchSeatValue(chair) : -1;
    if (tier >= 0) {
      ImageRef ref = GetResource("bit_Duan", tier);
      badge->SetImage(&ref, true);
      badge->Show();
    } else {
      badge->Hide();
    }
    badge->Invalidate();
  }

  if (app != nullptr && app->IsMatchMode()) {
    const int userId = app->GetSeatUserID(chair);
    const TablePlayerRecord* record = app->FindTablePlayerRecord(userId);
    // A player without a table record gets a match score of 0.
    SetMatchScore(record != nullptr ? record->Int(tp_field::kMatchScore) : 0,
                  app->GetTableListHeader().Int(tl_field::kMatchValue));
  }

  if (plate != nullptr) {
    // Old handlers go first, because they carry the previous player's id. Hover messages come back
    // to this board, while presses go to the game frame with the user id as parameter.
    for (std::uint32_t code : {kInputEnter, kInputLeave, kInputLeftDown, kInputRightDown}) plate->RemoveHandler(code);
    const int self = static_cast<int>(GetId());
    const int userId = app != nullptr ? app->GetSeatUserID(chair) : 0;
    CLmObject* frame = GetGameFrame();
    const int frameId = frame != nullptr ? static_cast<int>(frame->GetId()) : 0;
    plate->AddHandler(kInputEnter, self, kBoardHoverOn, 0, 0);
    plate->AddHandler(kInputLeave, self, kBoardHoverOff, 0, 0);
    plate->AddHandler(kInputLeftDown, frameId, kBoardLeftPress, userId, 0);
    plate->AddHandler(kInputRightDown, frameId, kBoardRightPress, userId, 0);
  }

  if (scoreDigits != nullptr) {
    // A count-up left from the previous player is stopped before the zero is set, so that it
    // cannot go on changing the digits.
    scoreDigits->StopAnimation();
    scoreDigits->SetValue(0);
    scoreDigits->Hide();
    scoreDigits->Invalidate();
  }
  if (bombCanvas != nullptr) {
    bombCanvas->Hide();
    bombCanvas->Invalidate();
  }
  bombCount_ = 0;
  Show();
  Invalidate();
  // Needs the chair set above. It keeps the figure hidden when cards are already out.
  ShowPortrait();
}

void CZelkPlayerBoard::UnbindSeat() {
  if (plate != nullptr) plate->RemoveHandler(kInputEnter);
  for (CLmObject* o : {static_cast<CLmObject*>(scoreDigits), static_cast<CLmObject*>(bombCanvas),
                       static_cast<CLmObject*>(restDigits)}) {
    if (o == nullptr) continue;
    o->Hide();
    o->Invalidate();
  }
  HideReady();
  HideSign();
  HidePlace();
  teamMark = 0;
  // Cleared before SetAutoPlay(0): with no chair, ShowBadge finds no rank to fall back on and
  // hides the badge.
  chair = -1;
  turnFlag = 0;
  SetAutoPlay(0);
  Hide();
  Invalidate();
  HidePortrait();
}

// Clears what belongs to one game and keeps the chair, the team mark and the input handlers, so
// the same player can go on without a new BindSeat.
void CZelkPlayerBoard::ResetForGame() {
  turnFlag = 0;
  if (scoreDigits != nullptr) {
    scoreDigits->StopAnimation();
    scoreDigits->SetValue(0);
    scoreDigits->Hide();
    scoreDigits->Invalidate();
  }
  if (restDigits != nullptr) {
    restDigits->Hide();
    restDigits->Invalidate();
  }
  DrawPlate();
  HideReady();
  HidePlace();
  ShowBombCount(0);
}

void CZelkPlayerBoard::DrawPlate() {
  if (chair < 0 || plate == nullptr) return;
  CGameApp* app = GetApplication();
  const UserRecord* user = app != nullptr ? app->GetSeat(chair) : nullptr;
  plate->Clear();
  // The frame is a sum of two flags: team mark 2, hover 1. A marked plate under the pointer uses
  // frame 3, a plain one frame 0.
  plateFrame_ = (teamMark != 0 ? 2 : 0) + (hoverFlag != 0 ? 1 : 0);
  ImageRef back = GetResource(kPlateImage, plateFrame_);
  plate->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);
  const int ph = plate->GetCanvasHeight();
  if (user != nullptr) {
    CTableHost* host = GetTableHost();
    const std::string picture = host != nullptr ? host->GetPortraitImage(user->Int(user_field::kPortrait), 1) : "";
    if (!picture.empty()) {
      ImageRef face = GetResource(picture.c_str(), 0);
      plate->DrawImage(&face, 80, ph - 33, face.width, face.height, 0, 1.0);
    }
  }
  plate->SetPen(0x24D8F6, 1.0);
  const int x = static_cast<int>(plate->GetCanvasWidth() * 0.5), y = static_cast<int>(ph * 0.5);
  // Distance from the plate's left edge to the end of the name's room, also set when there is no
  // user. On a plate 200 wide, x is 100 and the offset 156; a name 90 wide moves it to 190.
  nameOffset = x + 56;
  // Set before FitText and TextWidth, whose results depend on the font.
  plate->SetFont(14, 400, "宋体");
  if (user != nullptr) {
    // Cut to the plate: the score digits follow the name, and a long name would push them onto
    // what stands beside the board (the own board's sort and counter buttons).
    const std::string name = PlainCanvasText(user->Text(user_field::kName, user_field::kNameSize));
    const std::string shown = plate->FitText(name.c_str(), kNameRoom);
    plate->DrawText(x, y, shown.c_str());
    // A name wider than the usual room pushes the digits on.
    nameOffset = x + std::max(56, plate->TextWidth(shown.c_str()));
  }
  plate->MarkChanged();
  plate->Invalidate();
}

// Places the board by seat inside the table area, then everything that depends on it. The order
// matters: DrawPlate renews nameOffset before LayoutScore reads it.
void CZelkPlayerBoard::Layout() {
  SetAngle(0);
  const LmRect r = Area();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int midX = L + W / 2, midY = T + H / 2;
  const int bh = ImageHeight(this, kPlateImage);
  const double pw = portraitCanvas != nullptr ? portraitCanvas->GetWidth() : 135;
  const double ph = portraitCanvas != nullptr ? portraitCanvas->GetHeight() : 270;
  // The start values are those of the bottom seat, which other seat numbers also get. With a plate
  // 40 high and a figure 270 high, the plate's centre is 20 above the bottom edge and the figure's
  // 40 + 135 = 175. Writing 2 * (bh / 2) drops the odd pixel of an odd height.
  double bx = midX, by = T + H - bh / 2, angle = 0, px = midX, py = T + H - 2 * (bh / 2) - ph * 0.5;
  switch (seat) {
    case 1:
      // At the sides the plate is turned to run along the edge, so its image height becomes its
      // reach into the table.
      bx = L + bh / 2 - 1, by = midY, angle = 270;
      px = L + 2 * (bh / 2) - 1 + pw * 0.5, py = midY;
      break;
    case 2:
      bx = midX, by = T + bh / 2 + 1;
      px = midX, py = T + 2 * (bh / 2) + 1 + ph * 0.5;
      break;
    case 3:
      bx = L + W - bh / 2, by = midY, angle = 90;
      px = L + W - 2 * (bh / 2) - pw * 0.5, py = midY;
      break;
    default:
      break;
  }
  // Moved while the angle is still 0 and turned afterwards, so the linked parts turn with the
  // plate.
  MoveTo(bx, by);
  SetAngle(angle);
  if (portraitCanvas != nullptr) {
    portraitCanvas->MoveTo(px, py);
    portraitCanvas->Invalidate();
  }
  PlaceSign();
  DrawPlate();
  PlaceMarks();
  // An unbound board has no score to place.
  if (chair >= 0) LayoutScore();
  Invalidate();
}

void CZelkPlayerBoard::PlaceSign() {
  if (sign == nullptr) return;
  const LmRect r = Area();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int midX = L + W / 2, midY = T + H / 2;
  // Distance of the sign from the table edge: a property value of 132 gives 222, 131 gives 200.
  const int d = GetIntProperty(50019) >= 132 ? 222 : 200;
  switch (seat) {
    case 0:
      // Beside the figure, 127 to the right of the middle. The 135 is half the figure's height of
      // 270, so the sign is level with its centre.
      if (IsPortraitShown()) sign->MoveTo(midX + 127, T + H - ImageHeight(this, kPlateImage) - 135);
      else sign->MoveTo(midX, T + H - d);
      break;
    case 1: sign->MoveTo(L + d, midY); break;
    case 2: sign->MoveTo(midX, T + d); break;
    case 3: sign->MoveTo(L + W - d, midY); break;
    default: break;
  }
  sign->Invalidate();
}

// The marks are not linked to the plate, so they stay upright and get positions from the table
// area. A seat outside 0 to 3 uses the entry for seat 0.
void CZelkPlayerBoard::PlaceMarks() {
  const LmRect r = Area();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int midX = L + W / 2, midY = T + H / 2;
  if (placeMark != nullptr) {
    // The own mark stands left of the column of the start button and the slogan, which come up
    // beneath it once the game is over.
    const int ownX = midX - GetResource("slogan", 0).width / 2 - 8 - static_cast<int>(placeMark->GetWidth() / 2);
    const int at[4][2] = {{ownX, T + H - 100}, {L + 95, midY}, {midX, T + 100}, {L + W - 95, midY}};
    const int s = seat >= 0 && seat < 4 ? seat : 0;
    placeMark->MoveTo(at[s][0], at[s][1]);
    placeMark->Invalidate();
  }
  if (passMark != nullptr) {
    const int at[4][2] = {{midX, T + H - 250}, {L + 245, midY}, {midX, T + 230}, {L + W - 245, midY}};
    const int s = seat >= 0 && seat < 4 ? seat : 0;
    passMark->MoveTo(at[s][0], at[s][1]);
    passMark->Invalidate();
  }
}

// Fills the caller's point and returns the same pointer, so out must not be null. The kind matters
// only at the own seat, and there only when the user is playing: 80 left of the middle for kind 1,
// 160 for others. An onlooker gets the middle.
CardPoint* CZelkPlayerBoard::GetAnchor(int kind, CardPoint* out) {
  const LmRect r = Area();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int midX = L + W / 2, midY = T + H / 2;
  switch (seat) {
    case 1: out->x = L + 180, out->y = midY; break;
    case 2: out->x = midX, out->y = T + 180; break;
    case 3: out->x = L + W - 180, out->y = midY; break;
    default: {
      CGameApp* app = GetApplication();
      const bool watching = app != nullptr && app->IsLookOn() != 0;
      out->x = watching ? midX : kind == 1 ? midX - 80 : midX - 160;
      out->y = T + H - GetIntProperty(50019) - GetIntProperty(50016) - 48;
      break;
    }
  }
  return out;
}

// Adds to the number already shown; zero is ignored and does not bring up hidden digits. The sum
// is formed in long long, so 2147483000 + 1000 is held at 2147483647 instead of overflowing.
void CZelkPlayerBoard::AddScore(int value) {
  if (value == 0 || scoreDigits == nullptr) return;
  scoreDigits->Show();
  scoreDigits->Invalidate();
  scoreDigits->StopAnimation();
  // Scores come from the server: the sum is held to what the digits' int can show.
  const int target = static_cast<int>(std::clamp<long long>(static_cast<long long>(scoreDigits->GetValue()) + value,
                                                            INT_MIN, INT_MAX));
  CGameApp* app = GetApplication();
  // A replay sets the sum at once, so no arrival message follows and the LayoutScore below is the
  // final placement.
  if (app != nullptr && app->IsReplayMode()) {
    scoreDigits->SetValue(target);
  } else {
    EngineMessage done;
    MakeEngineMessage(done, static_cast<int>(GetId()), kBoardScoreArrived, 0, 0);
    // The second argument grows with the gain: 5 gives 1 and 100 gives 11. The added one keeps a
    // gain under 10 from giving 0.
    scoreDigits->AnimateTo(target, value / 10 + 1, 30, &done);
  }
  LayoutScore();
}

// Autoplay and offline share this one badge, so the latest call decides what it shows. A zero flag
// goes back to the player's rank picture, or hides the badge if there is none.
void CZelkPlayerBoard::ShowBadge(int flag, const char* animation) {
  if (badge == nullptr) return;
  // Pending events are cancelled first, so an earlier blink cannot act on the new picture.
  CancelObjectEvents(badge->GetId());
  if (flag != 0) {
    ImageRef ref = GetResource(animation, 0);
    badge->SetImage(&ref, true);
    badge->Show();
    badge->Invalidate();
    ActBlink(badge, 0.3, 3, 200, 1.0, 0.1, nullptr);
    return;
  }
  CGameApp* app = GetApplication();
  const int tier = chair >= 0 && app != nullptr ? app->GetMatchSeatValue(chair) : -1;
  if (tier >= 0) {
    ImageRef ref = GetResource("bit_Duan", tier);
    badge->SetImage(&ref, true);
    // A cancelled blink may have left the badge partly faded.
    badge->SetAlpha(1.0);
    badge->Show();
  } else {
    badge->Hide();
  }
  badge->Invalidate();
}

void CZelkPlayerBoard::SetAutoPlay(int flag) { ShowBadge(flag, "animation_AutoPlay"); }

void CZelkPlayerBoard::SetOffline(int flag) {
  offlineFlag = flag;
  ShowBadge(flag, "animation_Offline");
}

// Puts the score after the name and the bomb counter after the score. It can bring the digits up
// when the seat has won points, but never hides them.
void CZelkPlayerBoard::LayoutScore() {
  if (scoreDigits == nullptr) return;
  CZelkGameView* view = MainGame(this);
  SeatState* seatState = view != nullptr && chair >= 0 ? view->GetSeatState(chair) : nullptr;
  if (seatState != nullptr && seatState->pointsWon != 0) scoreDigits->Show();
  const double angle = GetAngle();
  // Positions are worked out along a level plate; restoring the angle at the end turns the linked
  // parts into place at the side seats.
  SetAngle(0);
  const double w = scoreDigits->GetWidth();
  // MoveTo takes a centre, hence half the width. With left 100, nameOffset 156 and digits 60 wide,
  // x is 100 + 156 + 10 + 30 = 296; the digits end at 326 and the 80 wide counter is centred at
  // 366.
  const double x = GetLeft() + nameOffset + 10 + static_cast<int>(w / 2), y = GetY();
  scoreDigits->MoveTo(x, y);
  if (bombCanvas != nullptr) {
    const double left = scoreDigits->IsShown() ? scoreDigits->GetRight() : x;
    bombCanvas->MoveTo(left + bombCanvas->GetWidth() / 2, y);
  }
  SetAngle(angle);
  Invalidate();
}

// Zero hides the counter. Other numbers redraw the whole canvas and call LayoutScore, since the
// score may have changed width while the counter was hidden.
void CZelkPlayerBoard::ShowBombCount(int n) {
  if (bombCanvas == nullptr) return;
  bombCount_ = n;
  if (n == 0) {
    bombCanvas->Hide();
    bombCanvas->Invalidate();
    return;
  }
  bombCanvas->Clear();
  ImageRef icon = GetResource("炸弹图标", 0);
  bombCanvas->DrawImage(&icon, 0, 0, 50, 30, 0, 1.0);
  // Without the shared digit font only the icon is drawn.
  if (auto* pen = dynamic_cast<CLmImageFont*>(FindObjectByName("DigitPen"))) {
    const std::string digits = std::to_string(n);
    pen->DrawGlyphs(bombCanvas, 45, 7, digits.c_str(), 0x1);
  }
  bombCanvas->MarkChanged();
  bombCanvas->Show();
  bombCanvas->Invalidate();
  LayoutScore();
}

// Sets the score without a count-up. Zero hides the digits and leaves the value they hold alone.
void CZelkPlayerBoard::SetScore(int n) {
  if (scoreDigits == nullptr) return;
  if (n != 0) {
    scoreDigits->SetValue(n);
    scoreDigits->Show();
    scoreDigits->Invalidate();
    LayoutScore();
  } else {
    scoreDigits->Hide();
    scoreDigits->Invalidate();
  }
}

// Zero and negative numbers hide the digits.
void CZelkPlayerBoard::SetPoints(int n) {
  if (pointsDigits == nullptr) return;
  if (n > 0) {
    pointsDigits->SetValue(n);
  } else {
    pointsDigits->Hide();
  }
  pointsDigits->Invalidate();
}

void CZelkPlayerBoard::HidePoints() {
  if (pointsDigits == nullptr) return;
  pointsDigits->Hide();
  pointsDigits->Invalidate();
}

// Room for the wider of the two digit rows, counted even when they are hidden. Widths of 40 and 38
// give 40; 40 and 50 give 54, as the points row gets 4 more.
int CZelkPlayerBoard::GetRestCardsWidth() {
  if (restDigits == nullptr) return 0;
  const double rest = restDigits->GetWidth();
  const double points = pointsDigits != nullptr ? pointsDigits->GetWidth() : 0;
  return rest >= points ? static_cast<int>(rest) : static_cast<int>(points + 4);
}

namespace {

// A mark picture on the system layer at depth 10000, made on first use and re-imaged after.
void ShowMark(CLmSceneObject* owner, CLmPicture*& mark, const char* image, int frame) {
  // The mark is passed by reference, so a new picture lands in the board's own field and is reused
  // next time. If creation fails the field stays null, which callers test.
  ImageRef ref = owner->GetResource(image, frame);
  if (mark == nullptr) {
    mark = owner->NewPicture(ref);
    if (mark == nullptr) return;
    mark->MakeSystemLayer();
    mark->SetZ(10000);
  } else {
    mark->SetImage(&ref, true);
  }
}

}  // namespace

void CZelkPlayerBoard::ShowPass() {
  ShowMark(this, passMark, "pass", 0);
  if (passMark == nullptr) return;
  // Placed before it is shown, because a mark just made has no position yet.
  PlaceMarks();
  passMark->Show();
  passMark->Invalidate();
}

void CZelkPlayerBoard::HidePass() {
  if (passMark == nullptr) return;
  passMark->Hide();
  passMark->Invalidate();
}

void CZelkPlayerBoard::ShowPlace(int n) {
  // Places run 1 to 4; anything else from the server shows no mark.
  if (n < 1 || n > 4) {
    HidePlace();
    return;
  }
  // Frames count from 0, so first place uses frame 0 and fourth uses frame 3.
  ShowMark(this, placeMark, "名次", n - 1);
  if (placeMark == nullptr) return;
  PlaceMarks();
  placeMark->Show();
  placeMark->Invalidate();
}

void CZelkPlayerBoard::HidePlace() {
  if (placeMark == nullptr) return;
  placeMark->Hide();
  placeMark->Invalidate();
}

void CZelkPlayerBoard::ShowPortrait() {
  if (GetGameFrame() == nullptr || portraitCanvas == nullptr || chair < 0) return;
  // The figure stands there while the players wait: a seat bound again during a game (the
  // partners re-seated, a match table, a replay) keeps it away from the hands and plays.
  if (const CZelkGameView* view = MainGame(this); view != nullptr && view->HasCardsOut()) {
    HidePortrait();
    return;
  }
  CGameApp* app = GetApplication();
  const UserRecord* user = app != nullptr ? app->GetSeat(chair) : nullptr;
  if (user == nullptr) return;
  const int portrait = user->Int(user_field::kPortrait);
  // These two portrait values have no large figure.
  if (portrait == 0 || portrait == 1) return;
  CTableHost* host = GetTableHost();
  // Asks for kind 3, the large figure; DrawPlate asks for kind 1 for the small face.
  const std::string picture = host != nullptr ? host->GetPortraitImage(portrait, 3) : "";
  portraitCanvas->Clear();
  if (!picture.empty()) {
    ImageRef ref = GetResource(picture.c_str(), 0);
    portraitCanvas->DrawImage(&ref, 0, 0, 135, 270, 0, 1.0);
  }
  portraitCanvas->MarkChanged();
  portraitCanvas->Show();
  portraitCanvas->Invalidate();
}

void CZelkPlayerBoard::HidePortrait() {
  if (portraitCanvas == nullptr) return;
  portraitCanvas->Hide();
  portraitCanvas->Invalidate();
}

// PlaceSign uses this to move the own sign aside from the figure.
bool CZelkPlayerBoard::IsPortraitShown() const {
  return portraitCanvas != nullptr && portraitCanvas->IsShown() != 0;
}
