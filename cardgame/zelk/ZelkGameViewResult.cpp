// The end of a game: every hand is shown, the scores go to the chat, and the results box lists the
// four players with their partnership points, counted points and final values.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "frame/app/ChatMarkup.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmSequencer.h"
#include "frame/app/GameApp.h"
#include "frame/ui/ChatRichEdit.h"

namespace {

using zelkview::Format;
using zelkview::ValidChair;

// The parts of the box sit a fraction above this: portraits at +0.1, the two marks at +0.2 and the
// buttons at +0.3. A new part needs its own step, or its order against the others is left open.
constexpr double kResultZ = 60000.0;
constexpr std::uint32_t kKey = 0xFF00FF;
constexpr int kOwnColour = 255;
constexpr int kOtherColour = 2302755;  // 0x232323
constexpr std::uint32_t kTeamText = 0x01CFFB;
constexpr std::uint32_t kOtherText = 0xD9ECE0;
constexpr int kLongestNextStep = 600;  // seconds; a larger wait from the server is cut to this
// Names end here, a little left of the "队伍分" heading of the box (centred at x 245).
constexpr int kResultNameRight = 220;

// Zero and negative values print as they are and positive ones get a plus: 12 gives "+12", 0 gives
// "0", -5 gives "-5".
std::string Signed(int value) { return Format(value < 1 ? "%d" : "+%d", value); }

// Writes `text` with the "DigitPen" image font, its left edge at x.
void DrawDigits(CLmSceneObject* view, CLmCanvas* canvas, int x, int y, const std::string& text) {
  // The font is looked up by name on every call. When no object of that name and type exists, the
  // digits are left out and the rest of the box is still drawn.
  auto* pen = dynamic_cast<CLmImageFont*>(view->FindObjectByName("DigitPen"));
  if (pen != nullptr) pen->DrawGlyphs(canvas, x, y, text.c_str(), 0x1);
}

}  // namespace

// The order matters here: the live table is shut down first (pass signs, clock, buttons), then the
// hands are opened and the scores written, then the box is filled and shown. In a match the view
// finally posts itself a delayed message that finishes the game.
void CZelkGameView::OnGameEnd() {
  CZelkGameData* data = Data();
  CGameApp* app = App();
  if (data == nullptr || app == nullptr) return;
  const ResultRecord* result = data->GetResultRecord();
  if (CZelkTableHost* host = ZelkHost()) host->SetSortTypeSetting(sortType);
  if (!IsWatching())
    if (CTableHost* host = GetTableHost()) host->FlashMainWindow();

  // The limit set for the last turn must not reach into the next game.
  specialsOnly = 0;
  for (int i = 0; i < kMaxViewBoards; ++i)
    if (CZelkPlayerBoard* board = ZelkBoard(i)) board->HidePass();
  StopClock();
  HidePlayButtons();
  ShowTableButtons(0);

  AddChat("\r\n");
  AddChat(Format(" <c=%d><size=14>===本局结束===\r\n", 0));
  if (tablePoints != nullptr) {
    tablePoints->SetValue(0);
    tablePoints->Hide();
    tablePoints->Invalidate();
  }

  const int own = OwnChair();
  // Both bounds are needed: playerCount may differ from the table's size, while the result arrays
  // are read by chair below kZelkChairs.
  for (int chair = 0; chair < playerCount && chair < kZelkChairs; ++chair) {
    if (chair != own) {
      std::int32_t left[kZelkTrickIds];
      for (int i = 0; i < kZelkTrickIds; ++i) {
        // Ids come from the server, so anything outside 0 to kZelkCards - 1 becomes -1 before it
        // reaches the sprites. The own hand is skipped, as its cards are known already.
        const int id = result->handLeft[chair][i];
        left[i] = id >= 0 && id < kZelkCards ? id : -1;
      }
      PlaceShownCards(chair, left, kZelkTrickIds);
    }
    ArrangeHand(chair);
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->HideBadge();
    const int colour = chair == own ? kOwnColour : kOtherColour;
    const std::string name = app->GetPlayerNameBySeat(chair);
    // Names are the players' own text: escaped for the chat markup, padded by what they show.
    std::string line = Format(" <c=%d>[%s]", colour, EscapeChatMarkup(name).c_str());
    // The 2 stands for the brackets. A name of 6 bytes gives 21 - 8 = 13 spaces; from 19 bytes on
    // nothing is added and the score follows the bracket directly.
    const int pad = 21 - static_cast<int>(name.size() + 2);
    if (pad > 0) line.append(static_cast<std::size_t>(pad), ' ');
    const int score = result->scoreChange[chair];
    // Zero counts as a gain here and reads "+0分", unlike in the box, where Signed prints a bare 0.
    line += Format(score < 0 ? "<c=%d>%d分\r\n" : "<c=%d>+%d分\r\n", colour, score);
    AddChat(line);
  }

  AddChat("\r\n");
  PlaySound("Snd_GameWin", 1, nullptr);
  ShowResultBox();
  if (resultCanvas != nullptr) {
    const LmRect r = GetRect();
    // The box lives on from game to game and can be dragged, so it is put back in the middle of
    // the view each time. ShowResultBox only fills it; showing it is done here.
    resultCanvas->MoveTo(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
    resultCanvas->Show();
    resultCanvas->Invalidate();
  }

  CCardTableHost* host = Host();
  if (host != nullptr && host->HasAdvertText()) host->RefreshAdvertPage("刷新排名");

  if (app->IsMatchMode() && !IsWatching() && !app->IsReplayMode()) {
    if (CLmSequencer* sequencer = GetFrameSequencer()) sequencer->Next();
    // Clamping comes before the cast, since a negative wait would turn into a huge unsigned delay.
    // A wait of 700 is cut to 600 and becomes 600000 milliseconds.
    const int seconds = std::clamp(result->nextStepSeconds, 0, kLongestNextStep);
    EngineMessage message;
    ActDelay(static_cast<std::uint32_t>(seconds) * 1000,
             &MakeEngineMessage(message, static_cast<int>(GetId()), kViewFinishGame, 0, 0));
  }
}

// Builds the box on the first call and reuses it afterwards. Everything after the creation block
// runs for every game and therefore has to undo what the previous result left behind.
void CZelkGameView::ShowResultBox() {
  CZelkGameData* data = Data();
  CGameApp* app = App();
  TableState* state = State();
  if (data == nullptr || app == nullptr || state == nullptr) return;
  const ResultRecord* result = data->GetResultRecord();
  const int self = static_cast<int>(GetId());
  const int own = OwnChair();
  EngineMessage message;

  // Players held at the table after a forced ending.
  const int heldA = result->heldChairs[0], heldB = result->heldChairs[1];
  // Both chairs must be valid, so a record without held players writes nothing. The restart
  // message is posted only in the views of the two held players, ten seconds later.
  if (result->multiplier > 0 && ValidChair(heldA) && ValidChair(heldB)) {
    AddChat(Format("%s\r\n%s\r\n被逼统,不允许退出游戏。\r\n", EscapeChatMarkup(app->GetPlayerNameBySeat(heldA)).c_str(),
                   EscapeChatMarkup(app->GetPlayerNameBySeat(heldB)).c_str()));
    if (own == heldA || own == heldB) ActDelay(10000, &MakeEngineMessage(message, self, kZelkRestartHeld, 0, 0));
  }

  if (resultCanvas == nullptr) {
    const ImageRef back = GetResource("游戏结果框", 0);
    // An image that reports no size still yields a canvas of 1 by 1, so the creation never asks
    // for an empty one.
    resultCanvas = NewCanvas(back.width > 0 ? back.width : 1, back.height > 0 ? back.height : 1, kKey);
    if (resultCanvas == nullptr) return;
    // Two members point at the same canvas: OnCommand122 hides the box through resultBox, the
    // drawing goes through resultCanvas.
    resultBox = resultCanvas;
    resultCanvas->MakeSystemLayer();
    resultCanvas->SetZ(kResultZ);
    const LmRect r = GetRect();
    resultCanvas->MoveTo(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
    resultCanvas->AddHandler(kInputLeftDrag, self, kViewResultDrag, 0, 0);
    resultCanvas->AddHandler(kInputRightDown, self, kViewResultClose, 0, 0);
    const double top = resultCanvas->GetTop();
    // The loop variable is a reference to the pointer, so each new canvas is stored in
    // resultPortraits itself.
    for (CLmCanvas*& portrait : resultPortraits) {
      portrait = NewCanvas(32, 32, kKey);
      portrait->SetZ(kResultZ + 0.1);
      resultCanvas->AddChild(portrait, kLinkPart);
    }
    resultMultiplierMark = NewPicture(GetResource("逼统", 0));
    resultEndingMark = NewPicture(GetResource("亮牌", 0));
    for (CLmPicture* mark : {resultMultiplierMark, resultEndingMark}) {
      if (mark == nullptr) continue;
      mark->SetZ(kResultZ + 0.2);
      resultCanvas->AddChild(mark, kLinkPart);
    }
    auto button = [&](const char* image, double x, double y) {
      // Both buttons send the same kViewResultClose as a right click on the box, so there is one
      // way of closing it.
      CLmButton* b = CreateButton(image, MakeEngineMessage(message, self, kViewResultClose, 0, 0), nullptr, 1, 0, 0);
      if (b == nullptr) return b;
      b->SetName(image);
      b->MoveTo(x, y);
      b->SetZ(kResultZ + 0.3);
      resultCanvas->AddChild(b, kLinkPart);
      return b;
    };
    resultCloseButton = button("结果框关闭按钮", resultCanvas->GetRight() - 30, top + 21);
    resultOkButton = button("结果框确定", resultCanvas->GetX(), top + 282);
  }

  // Read afresh because the box may have been moved. Portraits and marks are separate objects
  // placed in scene coordinates and need these offsets, while text and digits are drawn in the
  // canvas's own coordinates.
  const double boxLeft = resultCanvas->GetLeft(), boxTop = resultCanvas->GetTop(), boxX = resultCanvas->GetX();
  // The marks are parked far outside until a row below claims them; otherwise a mark of the last
  // game would stay beside a player.
  for (CLmPicture* mark : {resultMultiplierMark, resultEndingMark})
    if (mark != nullptr) mark->MoveTo(-10000, -10000);
  resultCanvas->Clear();
  ImageRef back = GetResource("游戏结果框", 0);
  resultCanvas->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);

  const int partner = GetNextChair(GetNextChair(own));
  // Partners get neighbouring rows. With chairs running 0, 1, 2, 3 and the own chair 0, the rows
  // are 0, 2, 3, 1, so rows 0 and 2 each open a partnership.
  const int rows[kZelkChairs] = {own, partner, GetPrevChair(own), GetNextChair(own)};
  const bool silverRoom = app->TestRoomOptionBit2();
  const int baseScore = state->head.scoreUnit;
  CTableHost* host = GetTableHost();
  auto finalValue = [&](int chair) { return silverRoom ? result->depositChange[chair] : result->scoreChange[chair]; };

  for (int r = 0; r < kZelkChairs; ++r) {
    const int k = rows[r];
    if (!ValidChair(k)) continue;
    const int y = 87 + 40 * r;
    const UserRecord* user = app->GetSeat(k);
    const int portraitWord = user != nullptr ? user->Int(user_field::kPortrait) : 0;

    if (CLmCanvas* portrait = resultPortraits[r]) {
      // MoveTo sets the centre, hence the 16, half of the 32 pixel portrait. In row 2 the centre
      // lies 94 + 80 + 16 = 190 below the top of the box.
      portrait->MoveTo(boxLeft + 54 + 16, boxTop + 94 + 40 * r + 16);
      portrait->Clear();
      const std::string image = host != nullptr ? host->GetPortraitImage(portraitWord, 1) : "";
      if (!image.empty()) {
        ImageRef face = GetResource(image.c_str(), 0);
        portrait->DrawImage(&face, 0, 0, 32, 32, 0, 1.0);
      }
      portrait->MarkChanged();
      // The canvas is reused, so the old handlers go first; else they would pile up and still
      // carry the portrait of an earlier player.
      portrait->RemoveHandler(kInputEnter);
      portrait->RemoveHandler(kInputLeave);
      portrait->AddHandler(kInputEnter, self, kViewShowPortrait, portraitWord, 0);
      portrait->AddHandler(kInputLeave, self, kViewHidePortrait, 0, 0);
      portrait->Show();
      portrait->Invalidate();
    }

    const bool team = k == own || k == partner;
    resultCanvas->SetPen(team ? kTeamText : kOtherText, 1.0);
    resultCanvas->SetFont(14, k == own ? 700 : 400, "宋体");

    const int place = result->place[k];
    if (resultEndingMark != nullptr) {
      int frame = -1;
      // One picture serves all rows: the first place gets frame 0 for end kinds 4 and 5, the
      // fourth place frame 1 for end kind 6. Other endings leave it parked.
      if (place == 1 && (result->endKind == 4 || result->endKind == 5)) frame = 0;
      else if (place == 4 && result->endKind == 6) frame = 1;
      if (frame >= 0) {
        ImageRef ref = GetResource("亮牌", frame);
        resultEndingMark->SetImage(&ref, true);
        resultEndingMark->MoveTo(boxX - 90, boxTop + 96 + 39 * r);
        resultEndingMark->Show();
      }
    }

    if (user != nullptr) {
      // Cut clear of the partnership's points, whose heading starts at x 224.
      const std::string name = PlainCanvasText(user->Text(user_field::kName, user_field::kNameSize));
      resultCanvas->DrawText(89, y, resultCanvas->FitText(name.c_str(), kResultNameRight - 89).c_str());
    }

    if (r == 0 || r == 2) {
      const int kPartner = GetNextChair(GetNextChair(k));
      // The server's words are summed wide: two large ones must not overflow.
      const long long captured =
          static_cast<long long>(result->finalPoints[k]) + (ValidChair(kPartner) ? result->finalPoints[kPartner] : 0);
      // A base score of 0 leaves no multiple to show. Score units throughout: in a silver room
      // the silver column would mix its units with the counted points'.
      const long long quotient =
          baseScore != 0 ? (static_cast<long long>(result->scoreChange[k]) - result->countedPoints[k]) / baseScore : 0;
      // With a base score of 10, a score change of 130 and 100 counted points the quotient is 3,
      // which is marked when the kind is 1. The division drops the rest, so a difference of 5
      // gives 0 and no mark.
      const bool marked = quotient > 0 && result->kind == 1;
      if (marked && resultMultiplierMark != nullptr) {
        // Multiples of 3 take frame 0, others frame 1: a quotient of 6 gives 0, 4 gives 1.
        const int frame = quotient % 3 == 0 ? 0 : 1;
        ImageRef ref = GetResource("逼统", frame);
        resultMultiplierMark->SetImage(&ref, true);
        double mx = boxX - 2;
        if (frame == 0 && result->multiplier > 1) {
          // Pen and font can be changed here because the name of this row is already drawn and the
          // next row sets its own.
          resultCanvas->SetPen(kTeamText, 1.0);
          resultCanvas->SetFont(14, 400, "宋体");
          resultCanvas->DrawText(283, 131 + 37 * r, Format("* %d", result->multiplier).c_str());
          mx -= 10;
        }
        resultMultiplierMark->MoveTo(mx, boxTop + 135 + 37 * r);
        resultMultiplierMark->Show();
      }
      const std::string text = Format("%lld", captured);
      // Each character moves the start 5 pixels left, so "120" starts at 245. Unmarked, the sum
      // sits 23 below the row, between the two partners; with a mark it moves up 20 to leave room
      // beneath.
      DrawDigits(this, resultCanvas, 260 - 5 * static_cast<int>(text.size()), y + (marked ? 3 : 23), text);
    }

    const std::string counted = Signed(result->countedPoints[k]);
    DrawDigits(this, resultCanvas, 360 - 5 * static_cast<int>(counted.size()), y, counted);
    const std::string value = Signed(finalValue(k));
    DrawDigits(this, resultCanvas, 465 - 5 * static_cast<int>(value.size()), y, value);
  }
  resultCanvas->MarkChanged();
  resultCanvas->Invalidate();
}

void CZelkGameView::OnCommand122() {
  if (resultBox != nullptr) {
    resultBox->Hide();
    resultBox->Invalidate();
  }
  CGameApp* app = App();
  // The box closes in any case, but once a game is running neither the start button nor the slogan
  // may come up over it.
  if (app == nullptr || app->IsGamePlaying() != 0) return;
  const bool player = !IsWatching();
  if (!app->IsMatchMode() && player) ShowStartButton();
  if (player && slogan != nullptr && !IsReplay()) {
    slogan->Show();
    slogan->Invalidate();
  }
}
