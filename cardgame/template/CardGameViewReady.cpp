// Getting the table ready: the info boxes, the reset before a game, the clearing after one, the
// restore from a table snapshot, which table buttons show, and the sound setting.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"

namespace {

// Accepts null, so callers can pass a button that does not exist.
void ShowButton(CLmButton* button, bool show) {
  if (!button) return;
  if (show) {
    button->Show();
  } else {
    button->Hide();
  }
  button->Invalidate();
}

}  // namespace

// ---- info boxes -------------------------------------------------------------------------------

// One canvas serves both boxes; it takes the size of the first box image asked for.
static CLmCanvas* EnsureInfoCanvas(CCardGameView& view, const char* image) {
  // Once created, the canvas is returned whatever image is named, so callers must clear it before
  // drawing. It can still be null if creation failed.
  if (!view.infoBox) {
    const ImageRef ref = view.GetResource(image, 0);
    view.infoBox = view.NewCanvas(ref.width, ref.height, 0xFF00FF);
    if (view.infoBox) view.infoBox->MakeSystemLayer();
  }
  return view.infoBox;
}

// A replay shows the box at once; otherwise it fades in.
void CCardGameView::RevealBox(CLmObject* box) {
  if (IsReplay()) {
    box->SetAlpha(1.0);
    box->Show();
  } else {
    // Made transparent before it is shown, so the box does not appear at full strength ahead of
    // the fade.
    box->SetAlpha(0.0);
    box->Show();
    ActFadeTo(box, 0.1, 1.0, static_cast<std::uint32_t>(GetMinActionPeriod()), nullptr);
  }
  box->Invalidate();
}

static void PresentInfoBox(CCardGameView& view, int left, int top) {
  CLmCanvas* box = view.infoBox;
  // MoveTo places the centre, so half the size is added to the corner: a box 200 wide with its
  // left edge at 10 gets x = 110.
  box->MoveTo(left + box->GetWidth() / 2, top + box->GetHeight() / 2);
  view.RevealBox(box);
}

static void DrawImageAt(CLmCanvas* canvas, CCardGameView& view, const char* image, int x, int y) {
  const ImageRef ref = view.GetResource(image, 0);
  canvas->DrawImage(&ref, x, y, ref.width, ref.height, 0, 1.0);
}

void CCardGameView::ShowGameInfoBox() {
  CLmCanvas* box = EnsureInfoCanvas(*this, "游戏信息框");
  if (!box) return;
  // The digit object is built on first use and kept. It stays hidden itself, serving only as the
  // source of glyphs that DrawGlyphs copies onto the canvas.
  if (!infoDigits) {
    infoDigits = new CLmNumberText;
    RegisterObject(infoDigits);
    infoDigits->Create("digit_Pen", 2);
    // The score text ends in this character, so it needs a glyph beside the digits.
    infoDigits->AddGlyph("分", GetResource("str_分", 0));
    infoDigits->Hide();
  }
  box->Clear();
  DrawImageAt(box, *this, "游戏信息框", 0, 0);
  DrawImageAt(box, *this, "str_基础分", 10, 10);
  CGameData* holder = Holder();
  char score[32];
  std::snprintf(score, sizeof score, "%d分", holder ? holder->GetStakeUnit40() : 0);
  infoDigits->DrawGlyphs(box, 80, 10, score, 0);
  DrawImageAt(box, *this, "str_翻牌", 10, 40);
  DrawImageAt(box, *this, "牌角", 85, 40);
  const LmRect r = GetRect();
  PresentInfoBox(*this, r.left + 10, r.top + 10);
}

void CCardGameView::ShowMatchInfoBox() {
  CLmCanvas* box = EnsureInfoCanvas(*this, "比赛信息框");
  if (!box) return;
  box->Clear();
  DrawImageAt(box, *this, "比赛信息框", 0, 0);
  box->SetPen(0x81C593, 1.0);
  CGameApp* app = GetApp();
  // Without a player record the box is cleared down to its background and not presented, so
  // nothing here moves or reveals it.
  if (!app || !app->FindTablePlayerRecord(app->GetUserID())) {
    box->Invalidate();
    return;
  }
  CCardTableHost* host = Host();
  CGameData* holder = Holder();
  const std::string rule = host ? host->GetMatchRuleName() : std::string();
  const std::string note = host ? host->GetMatchRuleText() : std::string();
  // Height of the first text line. The knockout rule adds a title above and pushes the lines down
  // by 10, from 30, 50 and 70 to 40, 60 and 80.
  int y0 = 30;
  if (rule == "定局淘汰") {
    char title[48];
    std::snprintf(title, sizeof title, "本轮第%d局", holder ? holder->GetGameNumber() : 0);
    box->SetFont(20, 400, "宋体");
    box->DrawTextCentred(box->GetCanvasWidth() / 2, 25, title);
    y0 = 40;
  }
  box->SetFont(12, 400, "宋体");
  char line[96];
  std::snprintf(line, sizeof line, "基础分  : %d分", holder ? holder->GetStakeUnit40() : 0);
  box->DrawText(20, y0, line);
  const std::string ruleLine = "赛制    : " + rule;
  box->DrawText(20, y0 + 20, ruleLine.c_str());
  // The description stands in its own colour after its label.
  const char* label = "赛制说明: ";
  box->DrawText(20, y0 + 40, label);
  // Measured in the font the label was drawn with: a label 60 wide puts the description at x = 80.
  const int labelWidth = box->MeasureText(label, 0);
  box->SetPen(655045, 1.0);
  box->DrawText(20 + labelWidth, y0 + 40, note.c_str());
  const LmRect r = GetRect();
  PresentInfoBox(*this, r.left, r.top);
}

// ---- reset, clearing, restore -------------------------------------------------------------------

void CCardGameView::ResetTable() {
  // Brings cards, hints, boards and clock back to their state before a game. The chair count is
  // capped at the number of boards the view can hold.
  boardCount = std::min(ChairCount(), kMaxViewBoards);
  dragAnchor = -1;
  selectedCount = 0;
  groupSelectCommand = 0;
  // Zero lifts the waiting time, so auto-play can be requested at once in the new game.
  autoPlayStoppedAt = 0;
  for (PlayRecord* play : {&hintPlay, &groupHintPlay}) {
    *play = PlayRecord{};
    // A zeroed record already means "no hint yet" through its type, but empty card places are
    // marked with -1, not 0.
    std::fill(std::begin(play->ids), std::end(play->ids), -1);
  }
  for (int i = 0; i < spriteCount; ++i) {
    cardSprites[i]->Reset();
    cardSprites[i]->positionIndex = i;
    cardSprites[i]->Draw();
  }
  for (int chair = 0; chair < boardCount; ++chair) {
    if (CCardPlayerBoard* board = BoardOfChair(chair)) board->ResetForGame();
    if (SeatState* state = GetSeatState(chair)) state->handCount = 0;
  }
  if (clockTimer) {
    CancelEvent(clockTimer);
    // Forgetting the id keeps StartClock and StopClock from cancelling an event that is already
    // gone.
    clockTimer = 0;
  }
}

// Clears the display after a game. Unlike ResetTable it leaves the hints, the selection count and
// the clock event alone.
void CCardGameView::ClearTable() {
  for (int i = 0; i < spriteCount; ++i) {
    cardSprites[i]->state = 7;
    cardSprites[i]->Draw();
  }
  for (CCardPlayerBoard* board : boards) {
    if (!board) continue;
    board->HideSign();
    board->ResetForGame();
  }
  if (resultBox) {
    resultBox->Hide();
    resultBox->Invalidate();
  }
  if (infoBox) {
    infoBox->Hide();
    infoBox->Invalidate();
  }
  HidePlayButtons();
  ShowTableButtons(0);
  if (CTableHost* host = GetTableHost()) {
    host->HideWaitAnimation();
    host->HideMatchResult();
  }
}

void CCardGameView::RestoreTableState() {
  // Only a player reports being online; a watcher holds no seat to report.
  if (!IsWatching()) SendGameMessage(kGameMsgPlayerOnline, 0, nullptr, 0);
  for (int chair = 0; chair < ChairCount(); ++chair) ArrangeHand(chair);
  // Starting the clock also switches the auto-play display off, so a restored table begins without
  // it.
  StartClock();
  CGameData* holder = Holder();
  CCardTableHost* host = Host();
  // Without game data the chair is -1, which SetTurnChair ignores. The turn has to be set before
  // ShowPlayButtons below, which checks whose turn it is.
  SetTurnChair(holder ? holder->GetCurrentChair() : -1, host ? host->GetTurnSeconds() : 0);
  if (IsMatch()) {
    ShowMatchInfoBox();
  } else {
    ShowGameInfoBox();
  }
  SortHand(1);
  ShowTableButtons(1);
  ShowPlayButtons();
  const LastPlayRecord* last = GetLastPlay();
  if (!last) return;
  const int own = OwnChair();
  const bool watching = IsWatching();
  for (int chair = 0; chair < ChairCount(); ++chair) {
    // A player's own chair is skipped, since this client is evidently connected. A watcher has all
    // chairs checked.
    if (chair == own && !watching) continue;
    // Either of the two bits is enough to mark the chair offline.
    if (last->chairStatus[chair] & (0x20 | 0x8)) {
      if (CCardPlayerBoard* board = BoardOfChair(chair)) board->SetOffline(1);
    }
  }
}

// ---- buttons and sound --------------------------------------------------------------------------

void CCardGameView::ShowTableButtons(int show) {
  CGameApp* app = GetApp();
  // In a replay, or a room with that kind bit, the buttons are left exactly as they are, neither
  // shown nor hidden.
  if (!app || app->IsReplayMode() || app->TestRoomKindBit3()) return;
  if (app->IsLookOn()) {
    ShowButton(askButton, true);
    return;
  }
  // The result button appears whatever the argument says, so it remains available when ClearTable
  // passes 0 to hide the others.
  ShowButton(resultButton, true);
  for (CLmButton* button :
       {groupButton1, groupButton2, groupButton3, bombButton, orderButton, countOrderButton, autoPlayButton}) {
    ShowButton(button, show != 0);
  }
}

void CCardGameView::ApplySoundSetting() {
  CTableHost* host = GetTableHost();
  // Without a host there is no setting to read, and the sound stays on.
  SetSoundDisabled(host && !host->IsSoundEffectOn() ? 1 : 0);
}
