/*
 * Takes raw server notifications by code, checks that the record is long enough, then feeds the
 * application, the stored game data and the game view in that order of need. OnNotify is the way
 * in: it sets length_, which handlers without a length parameter rely on, so it has to run before
 * them. The game data and the view may both be absent, and the handlers then skip that side. After
 * a handled code, the recorder is offered the bytes as they arrived.
 */
#include "cardgame/zelk/ZelkNotify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "frame/app/ChatMarkup.h"
#include "frame/ui/SystemBar.h"
#include "platform/core/Log.h"
#include "platform/display/Display.h"

// The fill values stand for whatever a short record leaves out: zeros in the first 64 bytes, 0xFF
// after them, so a missing 32-bit id reads as -1. With a length of 100, bytes 0 to 99 come from
// the record and 100 to 319 stay 0xFF. Null data gives the fill alone.
void MakeWholeThrowRecord(const std::uint8_t* data, std::size_t length, std::uint8_t out[kThrowRecordBytes]) {
  std::memset(out, 0, 64);
  std::memset(out + 64, 0xFF, kThrowRecordBytes - 64);
  if (data) std::memcpy(out, data, std::min(length, kThrowRecordBytes));
}

CZelkNotify::CZelkNotify(CZelkApp& app, INotifyOwner* owner, CZelkGameData* gameData)
    : CCardNotify(app, owner, gameData), zelkApp_(app), data_(gameData) {}

// Works in two passes: the first finds the least size for the code, or hands a foreign code to the
// base class; the second calls the handler. Handlers can therefore read their fixed offsets
// without testing again.
int CZelkNotify::OnNotify(int code, const std::uint8_t* data, std::size_t length) {
  std::size_t least = 0;
  switch (code) {
    case kNotifyGameStart: least = sizeof(StartRecord); break;
    case kNotifyGameEnd: least = sizeof(ResultRecord); break;
    case kNotifyTableState: least = sizeof(TableState); break;
    case kNotifySurrenderAsk: case kNotifySurrenderAnswer: least = 24; break;
    case kNotifyBombReward: least = 40; break;
    case kNotifyCardsThrown: least = 64; break;
    case kNotifyScoreUpdate: break;
    default: return CCardNotify::OnNotify(code, data, length);
  }
  // A score update has no least size, so it passes even with null data and length 0. Null data
  // with a length above 0 is dropped for the codes handled here.
  if ((!data && length) || length < least) {
    plat::Trace("notification " + std::to_string(code) + " dropped: " + std::to_string(length) + " bytes");
    if (owner_) owner_->ReportFailure(code, length);
    return 0;
  }
  length_ = length;
  switch (code) {
    case kNotifyGameStart: OnGameStart(data, length); break;
    case kNotifyGameEnd: OnGameEnd(data, length); break;
    case kNotifyScoreUpdate: OnScoreUpdate(data); break;
    case kNotifyTableState: OnTableState(data, length); break;
    case kNotifyCardsThrown: {
      std::uint8_t record[kThrowRecordBytes];
      MakeWholeThrowRecord(data, length, record);
      // The view receives the padded copy, so length_ is set to its 320 bytes instead of the size
      // that arrived.
      length_ = kThrowRecordBytes;
      ViewCardsThrown(record);
      break;
    }
    case kNotifySurrenderAsk: OnSurrenderAsk(data); break;
    case kNotifySurrenderAnswer: OnSurrenderAnswer(data); break;
    case kNotifyBombReward: OnBombReward(data); break;
    default: break;
  }
  // The recorder gets the original data and length, not the padded throw record. Dropped
  // notifications never get here.
  OfferToRecorder(code, data, length);
  return 0;
}

// Also reached from OnTableGameRecord, which is why the size is tested again here.
void CZelkNotify::OnGameStart(const std::uint8_t* data, std::size_t length) {
  if (!data || length < sizeof(StartRecord)) return;
  zelkApp_.SetGamePlaying(1);
  StartRecord record;
  std::memcpy(&record, data, sizeof record);
  if (data_) data_->StoreStartRecord(record);
  ViewGameStart(data, length);
  // Written after the view has handled the start, so the record's flag stands whatever that call
  // did to the table state.
  if (data_) data_->GetTableState()->showHandAllowed = record.showHandAllowed;
}

void CZelkNotify::OnTableGameRecord(const std::uint8_t* data) {
  // The game record behind the player entries of 211028: only a whole start record is taken.
  const std::size_t after = 64 + 136 * static_cast<std::size_t>(std::max(0, zelkApp_.GetTablePlayerCount()));
  // The first test guards the unsigned subtraction in the second, which would wrap on a short
  // message. With four players, after is 64 + 4 * 136 = 608, so length_ must reach 608 plus a
  // whole StartRecord.
  if (length_ < after || length_ - after < sizeof(StartRecord)) return;
  OnGameStart(data, length_ - after);
}

void CZelkNotify::OnGameEnd(const std::uint8_t* data, std::size_t length) {
  zelkApp_.ClearGamePlaying();
  ResultRecord result;
  std::memcpy(&result, data, std::min(length, sizeof result));
  if (data_) data_->StoreResult(result);
  // The longer end record is optional: a message that holds only the result still ends the game,
  // without ApplyGameEnd.
  if (length >= GameEndRecord::kSize) {
    GameEndRecord end;
    end.Load(data);
    zelkApp_.ApplyGameEnd(end);
  }
  ViewGameEnd();
}

void CZelkNotify::OnScoreUpdate(const std::uint8_t* data) { ViewScoreNotice(data); }

void CZelkNotify::OnTableState(const std::uint8_t* data, std::size_t length) {
  // The view is reset before the snapshot overwrites the table state, and the boards are refreshed
  // last so that they see the new state.
  ViewResetTable();
  if (data_) {
    std::memcpy(data_->GetTableState(), data, std::min(length, sizeof(TableState)));
    zelkApp_.CopyHolderStateToFrame();
  }
  if (zelkApp_.IsMatchMode()) UpdateMatchTime();
  ViewRefreshBoards();
}

void CZelkNotify::OnSurrenderAsk(const std::uint8_t* data) { ViewSurrenderAsk(data); }
void CZelkNotify::OnSurrenderAnswer(const std::uint8_t* data) { ViewSurrenderAnswer(data); }

void CZelkNotify::OnBombReward(const std::uint8_t* data) {
  // The word at 36 ends at byte 40, the least size OnNotify accepts for this code. The value is
  // kept here as well as in the view, so it outlives a missing view.
  bombReward_ = In(data).Int(36);
  ViewSetBombReward(bombReward_);
}

void CZelkNotify::OnPlayerLeft(const std::uint8_t* data) {
  // Read before the base class handles the departure, so nothing done there can change the figure
  // shown.
  const int reward = GameView() ? ViewBombReward() : bombReward_;
  CCardNotify::OnPlayerLeft(data);
  if (length_ < 12) return;
  const RecordReader in = In(data);
  // The box draws markup: the leaver's name goes in as plain text.
  const std::string name = PlainCanvasText(zelkApp_.GetDisplayNameBySeat(in.Int(4)));
  char text[512];
  // The loss words at 20 and 24 need 28 bytes. A shorter record, or a zero at 8, gets the plain
  // departure text. A word of -50 is shown as 50.
  if (in.Int(8) != 0 && in.Has(0, 28)) {
    // The server sends the losses as negative words; -INT_MIN has no int.
    std::snprintf(text, sizeof text, "%s 已经强行退出,扣除%lld两,%lld分。您获得的炸弹奖励分数为%d分。游戏结束",
                  name.c_str(), -static_cast<long long>(in.Int(24)), -static_cast<long long>(in.Int(20)), reward);
  } else {
    std::snprintf(text, sizeof text, "%s 已经离开，游戏结束。", name.c_str());
  }
  zelkApp_.ShowQuitMessageBox(text, 10, 0x30, "kdf抱歉");
}

// ---- The game view's side ----

CZelkGameView* CZelkNotify::GameView() const { return dynamic_cast<CZelkGameView*>(zelkApp_.GetMainGame()); }

namespace {
// Caps a length at the 32-bit maximum, where a plain cast would keep only the low bits.
std::uint32_t Length32(std::size_t length) { return static_cast<std::uint32_t>(std::min<std::size_t>(length, 0xFFFFFFFFu)); }
}  // namespace

void CZelkNotify::ViewGameStart(const std::uint8_t* data, std::size_t length) {
  // The view is looked up on every call and not cached, so it may appear or go away between
  // notifications.
  if (CZelkGameView* v = GameView()) v->OnGameStart(data, Length32(length));
}
void CZelkNotify::ViewGameEnd() {
  if (CZelkGameView* v = GameView()) v->OnGameEnd();
}
void CZelkNotify::ViewScoreNotice(const std::uint8_t* data) {
  if (CZelkGameView* v = GameView()) v->OnScoreNotice(data, Length32(length_));
}
void CZelkNotify::ViewResetTable() {
  if (CZelkGameView* v = GameView()) v->ResetTable();
}
void CZelkNotify::ViewRefreshBoards() {
  if (CZelkGameView* v = GameView()) v->RefreshBoards();
}
void CZelkNotify::ViewCardsThrown(const std::uint8_t* record) {
  if (CZelkGameView* v = GameView()) v->OnCardsThrown(record, kThrowRecordBytes);
}
void CZelkNotify::ViewSurrenderAsk(const std::uint8_t* data) {
  if (CZelkGameView* v = GameView()) v->OnSurrenderAsk(data, Length32(length_));
}
void CZelkNotify::ViewSurrenderAnswer(const std::uint8_t* data) {
  if (CZelkGameView* v = GameView()) v->OnSurrenderAnswer(data, Length32(length_));
}
void CZelkNotify::ViewSetBombReward(int reward) {
  if (CZelkGameView* v = GameView()) v->bombRewardScore = reward;
}
int CZelkNotify::ViewBombReward() const {
  if (CZelkGameView* v = GameView()) return v->bombRewardScore;
  return bombReward_;
}
void CZelkNotify::UpdateMatchTime() {
  if (auto* bar = dynamic_cast<CSystemBar*>(zelkApp_.GetSubSystem())) bar->UpdateMatchTime();
}
