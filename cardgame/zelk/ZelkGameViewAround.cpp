// Around the games: the chat header and info box at a game start, players who start or leave,
// the start button with the slogan and the change-table button, the card master and the panel
// with the mobile-site code.
#include <algorithm>
#include <cstring>

#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"

using namespace zelkview;

namespace {

// Used both when an info box canvas is created and as its image colour key. The two must stay the
// same, or the see-through parts of the box pictures would show as a solid colour.
constexpr std::uint32_t kColourKey = 0xFF00FF;
// Compared with the whole rule name from the table header. A name that differs in one character
// gets the plain layout in ShowMatchInfoBox.
constexpr char kKnockOutRule[] = "定局淘汰";

}  // namespace

// ---- the game start ----

void CZelkGameView::OnGameStart(const std::uint8_t*, std::uint32_t) {
  CCardTableHost* host = Host();
  if (!IsWatching() && host != nullptr) host->FlashMainWindow();
  for (int c = 0; c < kZelkChairs; ++c)
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->HidePortrait();
  if (IsWatching() && Visible(resultCanvas)) ShowObject(resultCanvas, false);
  // AutoPlayOnce counts its throws and passes here and turns auto-play on at the second one.
  // Starting from zero keeps moves of the last game from counting against the player in this one.
  autoPlayTimeouts = 0;
  ShowObject(slogan, false);
  CGameApp* app = GetApp();
  TableState* state = State();
  if (!IsReplay() && app != nullptr && state != nullptr) {
    // Only a match with a positive round number gets the knock-out line. A match whose header
    // holds round 0 falls through to the ordinary line with the game number.
    const int round = app->GetTableListHeader().Int(tl_field::kRound);
    if (IsMatch() && round > 0)
      AddChat(Format(" <c=%d><size=16>淘汰赛第%s轮\r\n", 255, FormatChineseNumber(round).c_str()));
    else if (app->TestRoomOptionBit2())
      AddChat(Format("\r\n<size=12>【第%d局】基础银：<c=255>%d<>两\r\n", state->head.gameNumber, state->head.depositUnit));
    else
      AddChat(Format("\r\n<size=12>【第%d局】基础分：<c=255>%d<>分\r\n", state->head.gameNumber, state->head.scoreUnit));
  }
  ResetTable();
  if (IsMatch())
    ShowMatchInfoBox();
  else
    ShowGameInfoBox();
  HideWaitSolo();
  // A match's wait for its table ends with the game; the picture would otherwise stay over it.
  if (IsMatch() && host != nullptr) host->HideWaitAnimation();
  ShowObject(changeButton, false);
  // In a live game this only starts the deal: the cards follow on timer messages, so nothing after
  // this line may count on full hands.
  OnDealStart();
  if (host != nullptr && host->HasAdvertText()) host->RefreshAdvertPage("刷新排名");
}

void CZelkGameView::OnPlayerStarted(int chair) {
  if (IsMatch() || !ValidChair(chair)) return;
  // The player's own start needs no chat line, but the ready mark below is shown for the own chair
  // too.
  if (chair != OwnChair()) {
    CGameApp* app = GetApp();
    const std::string name = app ? app->GetDisplayNameBySeat(chair) : std::string();
    AddChat(Format("<c=%d> %s 已经开始\r\n", 8421504, EscapeChatMarkup(name).c_str()));
  }
  if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->ShowReady();
}

// ---- info boxes ----

void CZelkGameView::ShowGameInfoBox() {
  // The box is built once and then kept; later games only redraw it. ShowMatchInfoBox uses the
  // same pointer, so whichever of the two runs first decides the size and the background.
  if (infoBox == nullptr) {
    const ImageRef back = GetResource("游戏信息框", 0);
    // A picture that reports no size still gives a canvas of 1 by 1 instead of an empty one.
    infoBox = NewCanvas(std::max(back.width, 1), std::max(back.height, 1), kColourKey);
    if (infoBox == nullptr) return;
    infoBox->SetImageColourKey(kColourKey);
    infoBox->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
    infoDigits = new CLmNumberText;
    RegisterObject(infoDigits);
    infoDigits->Create("digit_basescore", 18);
    // The unit is added as a glyph of its own, so that a text such as "100分" can be drawn in a
    // single DrawGlyphs call.
    infoDigits->AddGlyph("分", GetResource("str_分", 0));
  }
  TableState* state = State();
  infoBox->Clear();
  const ImageRef label = GetResource("str_基础分", 0);
  infoBox->DrawImage(&label, 10, 10, label.width, label.height, 0.0, 1.0);
  if (infoDigits != nullptr) {
    const std::string text = Format("%d分", state ? state->head.scoreUnit : 0);
    infoDigits->DrawGlyphs(infoBox, 80, 11, text.c_str(), kFontAnchorLeft);
  }
  const LmRect r = GetRect();
  const double w = infoBox->GetWidth();
  const double h = infoBox->GetHeight();
  // The position is that of the box's centre, hence the half sizes. A box of 200 by 100 in a view
  // at 0, 0 goes to 110, 60, which leaves a gap of 10 at the left and the top.
  infoBox->MoveTo(r.left + w / 2 + 10, r.top + h / 2 + 10);
  RevealBox(infoBox);
}

void CZelkGameView::ShowMatchInfoBox() {
  if (infoBox == nullptr) {
    const ImageRef back = GetResource("比赛信息框", 0);
    infoBox = NewCanvas(std::max(back.width, 1), std::max(back.height, 1), kColourKey);
    if (infoBox == nullptr) return;
    infoBox->SetImageColourKey(kColourKey);
  }
  CGameApp* app = GetApp();
  TableState* state = State();
  // Fetched again because the copy above lives only in the creation branch, while the background
  // has to be redrawn after each Clear.
  const ImageRef back = GetResource("比赛信息框", 0);
  infoBox->Clear();
  infoBox->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  infoBox->SetPen(0x81C593, 1.0);
  // Without a table record for this user the method stops at the bare background: no text is
  // drawn, and this call neither places nor reveals the box.
  if (app == nullptr || app->FindTablePlayerRecord(app->GetUserID()) == nullptr) return;
  const std::string rule = app->GetTableListHeader().Text(tl_field::kRuleName, 16);
  const int base = state ? state->head.scoreUnit : 0;
  const int width = infoBox->GetCanvasWidth();
  int y = 0;
  // The knock-out layout has a headline with the game number, so its lines start 10 lower: 40, 60
  // and 80 against 30, 50 and 70. The last of these goes into y for the description drawn after
  // both branches.
  if (rule == kKnockOutRule) {
    infoBox->SetFont(20, 400, "宋体");
    infoBox->DrawTextCentred(width / 2, 25, Format("本轮第%d局", state ? state->head.gameNumber : 0).c_str());
    infoBox->SetFont(12, 400, "宋体");
    infoBox->SetMargins(20, 20);
    infoBox->SetSpacing(0, 6);
    infoBox->DrawText(20, 40, Format("基础分  : %d分", base).c_str());
    infoBox->DrawText(20, 60, Format("赛制    : %s", PlainCanvasText(rule).c_str()).c_str());
    y = 80;
  } else {
    infoBox->SetFont(12, 400, "宋体");
    infoBox->SetMargins(20, 10);
    infoBox->SetSpacing(0, 6);
    infoBox->DrawText(20, 30, Format("基础分  : %d分", base).c_str());
    infoBox->DrawText(20, 50, Format("赛制    : %s", PlainCanvasText(rule).c_str()).c_str());
    y = 70;
  }
  // The client keeps no description of a match format.
  infoBox->DrawText(20, y, Format("赛制说明: <color=%d>%s", 655045, "").c_str());
  const LmRect r = GetRect();
  infoBox->MoveTo(r.left + infoBox->GetWidth() / 2, r.top + infoBox->GetHeight() / 2);
  RevealBox(infoBox);
}

// ---- seats ----

void CZelkGameView::RefreshSeats() {
  CCardGameView::RefreshSeats();
  CGameApp* app = GetApp();
  if (app != nullptr) {
    const std::vector<std::uint8_t>& bytes = app->GetTableRecord();
    // A record shorter than the struct is ignored, since the copy would read past its end. Copying
    // also avoids reading the struct through a byte pointer that may not be aligned for it.
    if (bytes.size() >= sizeof(TableRecord)) {
      TableRecord record;
      std::memcpy(&record, bytes.data(), sizeof(record));
      app->SetScoreHistory(&record.history[0][0], record.historyTotals, record.gameNumber);
    }
    app->RefreshAdvertBar();
  }
  // The slogan comes back only while the start button is showing and no wait picture exists, so a
  // refresh during a game does not bring it up.
  if (waitPicture == nullptr && slogan != nullptr && Visible(startButton)) ShowObject(slogan, true);
}

void CZelkGameView::OnSeatTaken(const UserRecord* user) {
  CCardGameView::OnSeatTaken(user);
  // A seat told of while the game runs (to a client that came back to it): the fresh board takes
  // the game's look from the snapshot just restored.
  CZelkGameData* data = Data();
  TableState* state = State();
  // A null user becomes chair -1, which leaves board null and ends the method at the test below.
  const int chair = user != nullptr ? user->Int(user_field::kChair) : -1;
  CZelkPlayerBoard* board = ValidChair(chair) ? ZelkBoardOfChair(chair) : nullptr;
  if (board == nullptr || data == nullptr || state == nullptr || (data->GetStatus() & 0x1) == 0) return;
  board->HidePortrait();
  board->ShowBombCount(state->seats[chair].bombReward);
  // This is the whole total taken so far, not one trick's points, so it must be added only once to
  // a fresh board.
  board->AddScore(state->pointsTaken[chair]);
  // A place of 0 means that the chair has not finished yet.
  if ((data->GetStatus() & 0x100) != 0 && state->place[chair] != 0) board->ShowPlace(state->place[chair]);
  if (state->chairWords[chair] & (0x20 | 0x8)) board->SetOffline(1);
  MarkTeams();
}

void CZelkGameView::OnSeatLeft(const UserRecord* user) {
  if (user == nullptr) return;
  const int chair = user->Int(user_field::kChair);
  if (!ValidChair(chair)) return;
  if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->UnbindSeat();
  if (CZelkGameData* data = Data()) data->ClearChairReady(chair);
  // One player leaving breaks up both partnerships, so the marks go from all the boards, not just
  // from the leaver's. Boards without a mark are skipped, which saves redrawing their plates.
  for (int c = 0; c < kZelkChairs; ++c) {
    CZelkPlayerBoard* board = ZelkBoardOfChair(c);
    if (board != nullptr && board->GetTeamMark() != 0) SetBoardTeamMark(c, 0);
  }
}

// ---- the start button and changing tables ----

void CZelkGameView::ShowStartButton() {
  // A replay has no table to start, and no idle player to send away.
  if (startButton == nullptr || IsReplay()) return;
  PlaceStartButton();
  CGameApp* app = GetApp();
  if (app != nullptr && app->TestRoomKindBit6()) {
    // The idle reminder tells the player to change tables: the way to do it stands by the start.
    ShowObject(changeButton, true);
    StartIdleTimer();
  }
  ShowObject(startButton, true);
  // It does nothing while the timer already runs.
  StartIdleTimer();
}

void CZelkGameView::OnStartGame() {
  CCardGameView::OnStartGame();
  ShowObject(slogan, false);
}

void CZelkGameView::ChangeTable() {
  CGameApp* app = GetApp();
  if (app == nullptr) return;
  // The two room bits are tested separately, so a room with both set runs both blocks. The button
  // is then disabled first and hidden afterwards.
  if (app->TestRoomKindBit6()) {
    CCardGameView::ChangeTable();
    ClearTable();
    EnableObject(changeButton, false);
    EngineMessage again;
    // The message comes back to this view after four seconds to enable the button again; until
    // then a second press cannot ask for another change.
    ActDelay(4000, &MakeEngineMessage(again, static_cast<int>(GetId()), kZelkChangeEnable, 0, 0));
  }
  if (app->TestRoomKindBit1()) {
    RequestStartCheck();
    ClearTable();
    ShowObject(startButton, false);
    ShowObject(changeButton, false);
  }
}

// ---- the card master ----

void CZelkGameView::CreateCardMaster() {
  // A replay gets neither the button nor the panel, which is why the other methods test cardMaster
  // before they use it.
  if (IsReplay()) return;
  EngineMessage click;
  cardMasterButton =
      CreateButton("btn_Cardmaster", MakeEngineMessage(click, static_cast<int>(GetId()), kZelkCardMasterButton, 0, 0),
                   "记牌器", 0, 0, 0);
  cardMaster = new CZelkCardMaster;
  cardMaster->SetOwnChair(OwnChair());
  CGameApp* app = GetApp();
  // The name is looked up at each call, so it follows changes of seat. The lambda keeps the bare
  // app pointer, so the app must outlive the card master.
  if (app != nullptr) cardMaster->SetNameSource([app](int chair) { return app->GetPlayerNameBySeat(chair); });
  RegisterObject(cardMaster);
}

void CZelkGameView::ToggleCardMaster() {
  if (cardMaster == nullptr) return;
  if (Visible(cardMaster)) {
    ShowObject(cardMaster, false);
    return;
  }
  // The table is handed over before the panel is drawn and shown, so that it opens with the
  // current cards and not those of its last showing.
  GiveCardMasterTheTable();
  cardMaster->PlaceAside();
  cardMaster->DrawMainPanel();
  ShowObject(cardMaster, true);
}

void CZelkGameView::OnTableArranged() {
  CCardGameView::OnTableArranged();
  if (cardMaster != nullptr) cardMaster->RefreshMenuNames();
}

// ---- the mobile-site panel ----

void CZelkGameView::OnQrButton() {
  if (qrPanel == nullptr) return;
  if (Visible(qrPanel)) {
    ShowObject(qrPanel, false);
    return;
  }
  qrPanel->Show();
  CZelkTableHost* host = ZelkHost();
  // The button is hidden only when there is a game frame and the main window is not maximized;
  // otherwise it stays beside the open panel.
  if (host != nullptr && host->GetGameFrame() != nullptr && !host->IsMainWindowMaximized())
    ShowObject(qrButton, false);
  qrPanel->Invalidate();
}

void CZelkGameView::OpenMobileSite() {
  CZelkTableHost* host = ZelkHost();
  CGameApp* app = GetApp();
  if (host == nullptr || app == nullptr) return;
  const std::string url = host->GetMobileSiteUrl();
  if (url.empty()) return;
  // Offline there is no hall to pass the address to, so the host opens it itself.
  if (app->IsOffline())
    host->OpenGameUrl(url, 0);
  else
    host->SendTextToHall(url, 1);
}
