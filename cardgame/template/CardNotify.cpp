/*
 * Checks the length of card-game notifications that have a known minimum, then dispatches by code
 * to virtual forwarders, which may update the game data or filter the message before a helper
 * passes it to the table view. The forwarders receive just the data pointer, so OnNotify leaves
 * the byte count in length_ for them; a forwarder called outside OnNotify would pair its data with
 * an older length. OnNotifyDone is a separate entry point that keeps the last-notification record
 * and passes it to the connection.
 */
#include "cardgame/template/CardNotify.h"

#include <algorithm>

#include "cardgame/template/CardGameApp.h"
#include "cardgame/template/CardGameView.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

CCardNotify::CCardNotify(CCardGameApp& app, INotifyOwner* owner, CGameData* gameData)
    : CGameNotify(app, owner, gameData), cardApp_(app) {}

// The minimum lets a handler read fixed offsets without its own check: player-started needs 16
// bytes because OnPlayerStarted reads a 4-byte integer at offset 12. A result of 0 turns the check
// off, so handlers of those codes can receive null or short data.
std::size_t CCardNotify::CardMinimumLength(int code) {
  switch (code) {
    case kNotifyPlayerStarted: return 16;
    case kNotifyPlayerOffline: return 4;
    case kNotifyTurn: return 8;
    case kNotifyPassed: return 36;
    case kNotifyGameMessage: return 12;
    case kNotifyCardViewAsk: return 4;
    case kNotifyShowCards: return 12;
    default: return 0;
  }
}

int CCardNotify::OnNotify(int code, const std::uint8_t* data, std::size_t length) {
  const std::size_t least = CardMinimumLength(code);
  // A null or short record ends here, and neither a handler nor the recorder sees it. An 11-byte
  // game message, whose minimum is 12, is reported to the owner and dropped.
  if (least && (!data || length < least)) {
    plat::Trace("notification " + std::to_string(code) + " dropped: " + std::to_string(length) + " bytes");
    if (owner_) owner_->ReportFailure(code, length);
    return 0;
  }
  length_ = length;
  switch (code) {
    case kNotifyPlayerStarted: OnPlayerStarted(data); break;
    case kNotifyGameMessage: OnGameMessage(data); break;
    case kNotifyPlayerOffline: OnPlayerOffline(data); break;
    case kNotifyCardViewAsk: OnCardViewAsk(data); break;
    case kNotifyCardViewAnswer: OnCardViewAnswer(data); break;
    case kNotifyShowCards: OnShowCards(data); break;
    case kNotifyPassed: OnPassed(data); break;
    case kNotifyCardsThrown: OnCardsThrown(data); break;
    case kNotifyTurn: OnTurn(data); break;
    case kNotifyPlayPhase: OnPlayPhase(data); break;
    case kNotifyScoresChanged: OnScoresChanged(); break;
    default: CGameNotify::OnNotify(code, data, length); break;
  }
  // The forwarders' return values are ignored, so a request that OnCardViewAsk filtered out is
  // still offered for recording.
  OfferToRecorder(code, data, length);
  return 0;
}

void CCardNotify::OnNotifyDone(int code, const std::uint8_t* data, std::size_t length) {
  CGameNotify::OnNotifyDone(code, data, length);
  lastCode_ = code;
  // The message number is the 4-byte integer at offset 8, hence the 12 bytes; other codes and
  // shorter records store 0.
  lastGameMessage_ = code == kNotifyGameMessage && data && length >= 12 ? RecordReader(data, length).Int(8) : 0;
  lastLength_ = length;
  lastTick_ = plat::TickCount();
  // The card level's record names the game message (the frame's has a zero there).
  if (CGameConnection* link = cardApp_.GetConnection()) {
    const std::int32_t words[4] = {lastCode_, lastGameMessage_, static_cast<std::int32_t>(lastLength_),
                                   static_cast<std::int32_t>(lastTick_)};
    link->SetLastNotification(words);
  }
}

void CCardNotify::OfferToRecorder(int code, const std::uint8_t* data, std::size_t length) {
  // Replay mode wins over the recording setting, so a replay is not recorded again.
  if (cardApp_.IsReplayMode() || !cardApp_.IsRecordingEnabled()) return;
  RecordToView(code, data, length);
}

int CCardNotify::OnPlayerStarted(const std::uint8_t* data) {
  // The holder is updated before the view is told, so a view that reads it while handling the call
  // finds the new state.
  if (gameData_) gameData_->SetChairReady(data, length_);
  return ViewPlayerStarted(In(data).Int(12));
}

// The status changes even when there is no view, and none of the record's bytes are read, so null
// data is fine here.
int CCardNotify::OnPlayPhase(const std::uint8_t* data) {
  if (gameData_) gameData_->SetStatus(0x101);
  return ViewTurn2(data);
}

int CCardNotify::OnScoresChanged() {
  if (cardApp_.IsGamePlaying()) return 0;
  return ViewRefreshAllBoards();
}

// Two filters run before the view sees the request: the application's general refusal, then a
// nonzero word kept for the user whose id is the record's first integer.
int CCardNotify::OnCardViewAsk(const std::uint8_t* data) {
  if (cardApp_.IsCardViewAskRejected()) return 0;
  if (cardApp_.GetUserWord164(In(data).Int(0)) != 0) return 0;
  return ViewCardViewAsk(data);
}

int CCardNotify::OnGameMessage(const std::uint8_t* data) { return ViewGameMessage(data); }
int CCardNotify::OnPlayerOffline(const std::uint8_t* data) { return ViewPlayerOffline(In(data).Int(0)); }
int CCardNotify::OnCardViewAnswer(const std::uint8_t* data) { return ViewCardViewAnswer(data); }
int CCardNotify::OnShowCards(const std::uint8_t* data) { return ViewShowCards(data); }
int CCardNotify::OnPassed(const std::uint8_t* data) { return ViewPassed(data); }
int CCardNotify::OnCardsThrown(const std::uint8_t* data) { return ViewCardsThrown(data); }
int CCardNotify::OnTurn(const std::uint8_t* data) { return ViewTurn(data); }

// ---- The table view's side ----

CCardGameView* CCardNotify::View() const { return dynamic_cast<CCardGameView*>(cardApp_.GetMainGame()); }

namespace {
// Clamps instead of wrapping: with a 64-bit size_t, 0x100000005 becomes 0xFFFFFFFF, where a plain
// cast would give 5.
std::uint32_t Length32(std::size_t length) { return static_cast<std::uint32_t>(std::min<std::size_t>(length, 0xFFFFFFFFu)); }
}  // namespace

int CCardNotify::ViewPlayerStarted(int chair) {
  if (CCardGameView* v = View()) v->OnPlayerStarted(chair);
  return 0;
}
int CCardNotify::ViewGameMessage(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnGameMessage(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewPlayerOffline(int userId) {
  if (CCardGameView* v = View()) v->OnPlayerOffline(userId);
  return 0;
}
int CCardNotify::ViewCardViewAsk(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnCardViewAsk(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewCardViewAnswer(const std::uint8_t* data) {
  CardViewAnswer answer;
  // CardMinimumLength sets no minimum for this code, so the parser is given the length, and a
  // record it refuses does not reach the view.
  if (!ReadCardViewAnswer(data, length_, answer)) return 0;
  if (CCardGameView* v = View()) v->ShowCardViewAnswer(answer);
  return 0;
}
int CCardNotify::ViewShowCards(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnShowCards(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewPassed(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnPassed(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewCardsThrown(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnCardsThrown(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewTurn(const std::uint8_t* data) {
  if (CCardGameView* v = View()) v->OnTurn(data, Length32(length_));
  return 0;
}
int CCardNotify::ViewTurn2(const std::uint8_t* data) {
  (void)data;
  if (CCardGameView* v = View()) v->OnTurn2();
  return 0;
}
int CCardNotify::ViewRefreshAllBoards() {
  if (CCardGameView* v = View()) v->RefreshAllBoards();
  return 0;
}
void CCardNotify::RecordToView(int code, const std::uint8_t* data, std::size_t length) {
  if (CCardGameView* v = View()) v->RecordNotification(code, data, Length32(length));
}
