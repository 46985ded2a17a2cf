// The show-hand choice at a turn start (show a bomb of seven or more and settle, play on, or ask
// the partner to surrender) and the surrender exchange with its chat lines and request box.
#include <algorithm>
#include <cstring>

#include "cardgame/template/CardConnection.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "rules/Cards.h"
#include "engine/objects/LmButton.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/RequestBoxes.h"
#include "frame/ui/SystemMessageBox.h"

using namespace zelkview;

namespace {

// Looks for a bomb of at least seven cards in the player's own hand, selects it and opens the
// choice buttons. The button handlers then close the choice by throwing the raised cards,
// declining, or sending a surrender request. UpdateShowHandButton reads the raised cards again to
// decide whether the show button may be pressed, and OnShowHand relies on that button state.
// Declining and a request that was sent both clear showHandAllowed before the hand and play
// buttons are refreshed. Incoming surrender records become chat lines, and surrenderGameNo ties
// the request box to its game.
constexpr int kShowHandMinimum = 7;
// The last field of either record is a four-byte integer at offset 20, so 20 + 4 = 24 bytes must
// be present; a shorter record is dropped unread.
constexpr std::size_t kSurrenderAskRecord = 24;
constexpr std::size_t kSurrenderAnswerRecord = 24;

// Without a table state the number is 0, so AnswerSurrender then sends only when surrenderGameNo
// is 0 as well.
int GameNumber(CZelkGameView& view) {
  TableState* state = view.State();
  return state ? state->head.gameNumber : 0;
}

}  // namespace

namespace zelkview {

// Returns true when the show-hand choice was opened. The surrender button is shown and enabled on
// both paths, so false still leaves that option on the table.
bool OfferShowHand(CZelkGameView& view) {
  std::int32_t hand[kZelkHandIds];
  std::int32_t out[kZelkHandIds];
  OwnHandIds(view, hand, kZelkHandIds);
  std::fill(out, out + kZelkHandIds, kNoCard);
  view.hintPlay.type = kZelkBombAnswerable;
  // Copied before the search, because the search is also given hintPlay as the place for its
  // result.
  const PlayRecord toBeat = view.hintPlay;
  int selected = 0;
  if (view.FindBigBomb(hand, kZelkHandIds, out, kZelkHandIds, toBeat, &view.hintPlay, kZelkPlayMask, 0, -1))
    selected = view.SelectHandIds(out, kZelkHandIds);
  // The test uses the number of cards selected, not the size of the bomb found, so nothing is
  // offered when fewer than seven cards could be selected.
  if (selected >= kShowHandMinimum) {
    ShowObject(view.showButton, true);
    // Starts disabled; UpdateShowHandButton, called once the layout is done, enables it if the
    // selected cards read as a bomb.
    EnableObject(view.showButton, false);
    ShowObject(view.noShowButton, true);
    EnableObject(view.noShowButton, true);
    ShowObject(view.surrenderButton, true);
    EnableObject(view.surrenderButton, true);
    view.LayoutChoiceButtons();
    CZelkGameData* data = view.Data();
    view.SetTurnChair(data ? data->GetCurrentChair() : view.OwnChair(), 10);
    view.UpdateShowHandButton();
    return true;
  }
  ShowObject(view.surrenderButton, true);
  EnableObject(view.surrenderButton, true);
  return false;
}

}  // namespace zelkview

void CZelkGameView::UpdateShowHandButton() {
  // A visible noShowButton serves as the sign that the choice is open.
  if (IsWatching() || !Visible(noShowButton)) return;
  std::int32_t ids[kHandSlots];
  const int n = OwnSelectedIds(*this, ids, kHandSlots);
  selectedCount = n;
  EnableObject(showButton, false);
  if (n < kShowHandMinimum) return;
  PlayRecord chosen{};
  // With no play to beat, the strongest reading is taken, and its type must be exactly a bomb.
  // Seven raised cards that read as another kind of play leave the button disabled.
  if (ZelkReadSelection(ids, n, specialsOnly, nullptr, &chosen) != ZelkReading::kNone &&
      static_cast<std::uint32_t>(chosen.type) == kPlayBomb)
    EnableObject(showButton, true);
}

void CZelkGameView::OnShowHand() {
  // The active state carries UpdateShowHandButton's verdict. The type of play is not read again
  // here, only the number of cards.
  if (IsWatching() || !Visible(showButton) || !showButton->IsInputActive()) return;
  std::int32_t ids[kMaxHandCards];
  std::fill(ids, ids + kMaxHandCards, kNoCard);
  int n = 0;
  for (int i = 0; i < GetMaxCards() && i < GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite && IsOwnHandCard(sprite) && sprite->raised && n < kMaxHandCards) ids[n++] = sprite->cardId;
  }
  if (n < kShowHandMinimum) return;
  HidePlayButtons();
  ThrowShowHand(ids, n);
}

int CZelkGameView::ThrowShowHand(const std::int32_t* ids, int count) { return SendChosenPlay(ids, count, true); }

void CZelkGameView::DeclineShowHand() {
  TableState* state = State();
  CZelkGameData* data = Data();
  if (state != nullptr) state->showHandAllowed = 0;
  // The choice was opened with 10 seconds on the clock, so they come off the turn: a turn of 40
  // seconds goes on with 30.
  SetTurnChair(data ? data->GetCurrentChair() : OwnChair(), (state ? state->head.turnSeconds : 0) - 10);
  RefreshHand();
  ShowPlayButtons();
}

void CZelkGameView::AskSurrender() {
  if (IsWatching()) return;
  CZelkTableHost* host = ZelkHost();
  std::string error;
  const int sent = host ? host->SendSurrenderAsk(error) : 0;
  if (!sent) {
    // Nothing reached the server: the choice stays open and the player is told.
    AddChat(Format(" <c=%u>%s\r\n", kSystemColour, EscapeChatMarkup(error.empty() ? std::string("请求投降失败!") : error).c_str()));
    return;
  }
  // Reached only after a successful send. The choice closes at once and the player goes on playing
  // while the partner's answer is awaited.
  if (TableState* state = State()) state->showHandAllowed = 0;
  RefreshHand();
  ShowPlayButtons();
  AddChat(Format(" <c=%u>请求投降,对家回应之前请正常出牌!\r\n", kSystemColour));
}

void CZelkGameView::AnswerSurrender(int askingUserId, int choice) {
  // A request box can outlive its game. If the table has moved on to another game number, the
  // answer is dropped instead of being applied to the new game.
  if (surrenderGameNo != GameNumber(*this)) return;
  if (CZelkTableHost* host = ZelkHost()) {
    std::string error;
    host->SendSurrenderAnswer(askingUserId, choice != 0 ? 1 : 0, error);
  }
}

void CZelkGameView::OnSurrenderAsk(const std::uint8_t* payload, std::uint32_t length) {
  if (payload == nullptr || length < kSurrenderAskRecord) return;
  const RecordReader in(payload, length);
  const int askingUser = in.Int(0);
  const int askingChair = in.Int(12);
  const int askedChair = in.Int(16);
  const int gameNo = in.Int(20);
  CGameApp* app = GetApp();
  if (app == nullptr) return;
  const std::string asker = ValidChair(askingChair) ? app->GetPlayerNameBySeat(askingChair) : std::string();
  AddChat(Format(" <c=%u>%s请求投降。\r\n", kSystemColour, EscapeChatMarkup(asker).c_str()));
  // The chat line above is for everyone at the table, watchers included; the box below opens only
  // for the player in the asked chair.
  if (IsWatching() || askedChair != OwnChair()) return;
  surrenderGameNo = gameNo;
  const UserRecord* user = app->FindUserRecord(askingUser);
  if (user == nullptr) return;
  auto* box = new CQuitRequestBox;
  RegisterObject(box);
  EngineMessage ok;
  EngineMessage cancel;
  // Both messages carry the asking user's id and differ in the last value, 1 to agree and 0 to
  // refuse, matching the arguments of AnswerSurrender.
  MakeEngineMessage(ok, static_cast<int>(GetId()), kZelkSurrenderAnswer, askingUser, 1);
  MakeEngineMessage(cancel, static_cast<int>(GetId()), kZelkSurrenderAnswer, askingUser, 0);
  const std::string name = user->Text(user_field::kName, user_field::kNameSize);
  const std::string text = Format("<c=255>%s<c=0> 请求投降!", PlainCanvasText(name).c_str());
  CZelkTableHost* host = ZelkHost();
  const std::string face = host ? host->GetPortraitImage(user->Int(user_field::kPortrait), 1) : std::string();
  box->Show(text.c_str(), &ok, &cancel, 10, kBoxTwoButtons | kBoxCountdownCancels | kBoxFace,
            face.empty() ? nullptr : face.c_str(), "同意", "拒绝");
  box->SetDraggable(true);
  SetDrawZ(box, 90000.0);
  box->Invalidate();
  PlaySound("SndHi", 1, nullptr);
  if (CCardTableHost* tableHost = Host()) tableHost->PlaceRequestBox(box);
}

void CZelkGameView::OnSurrenderAnswer(const std::uint8_t* payload, std::uint32_t length) {
  if (payload == nullptr || length < kSurrenderAnswerRecord) return;
  const RecordReader in(payload, length);
  CGameApp* app = GetApp();
  if (app == nullptr) return;
  const bool agreed = in.Int(20) != 0;
  const std::string answering = app->GetPlayerNameByUserID(in.Int(0));
  const std::string asking = app->GetPlayerNameByUserID(in.Int(16));
  AddChat(Format(" <c=%u>%s%s%s的投降请求,本局%s。 \r\n", kSystemColour, EscapeChatMarkup(answering).c_str(),
                 agreed ? "同意" : "拒绝", EscapeChatMarkup(asking).c_str(), agreed ? "结束" : "继续"));
}
