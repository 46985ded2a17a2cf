/*
 * Turns notification records from the game server into changes of the application's table state,
 * chat lines, message boxes and sounds, or hands them on to the owner. OnNotify is the way in: it
 * checks the record against MinimumLength, stores its length in length_ and dispatches by code.
 * Handlers receive a bare pointer, so In and Forward take the length from that shared member,
 * which must be set before a handler runs. Where a handler both changes state and forwards, the
 * order of the two decides which state the owner finds. OnNotifyDone is a separate call that keeps
 * the last notification's data for the connection.
 */
#include "frame/app/GameNotify.h"

#include "frame/app/GameConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/app/ChatMarkup.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

namespace {

// The arguments go straight to snprintf, so a std::string must be passed as c_str() and each
// argument must fit its conversion. Results longer than 1023 bytes are cut.
template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

}  // namespace

// Each value reaches the end of the fixed fields a handler reads, or the start of its text or
// entries. For kNotifyQuitAnswer the last word is at offset 20, so 20 + 4 = 24 bytes are needed;
// for kNotifyAdvertText the text starts at 32. A handler that starts reading a further fixed field
// needs its value raised here.
std::size_t CGameNotify::MinimumLength(int code) {
  switch (code) {
    case kNotifyCallPlayer: return 20;
    case kNotifyUserChat: return 48;
    case kNotifyQuitAnswer: return 24;
    case kNotifyLeaveTable: return 36;
    case kNotifyPlayerEntry: return 136;
    case kNotifyLookerLeave: case kNotifyHallForward: case kNotifySilverShortEnd: case kNotifyScoreShortEnd:
    case kNotifyScoreOverEnd:
      return 4;
    case kNotifyTablePlayers: return 64;
    case kNotifySeatInfo: return 20;
    case kNotifyPlayerRoundLimitEnd: return 16;
    case kNotifyTableRoundLimitEnd: case kNotifyWashoutFull: case kNotifySignUpCount: case kNotifyIdleRoundsKick:
      return 12;
    case kNotifyTimeWindowClosed: return 92;
    case kNotifyClosedText: case kNotifyRanks: return 8;
    case kNotifyChatRecord: return 36;
    case kNotifySignUpFailed: case kNotifyGiveUpFailed: return 16;
    case kNotifyMatchBoard: return 24;
    case kNotifyAdvertText: case kNotifyResultLink: return 32;
    case kNotifySilverMoved: return 20;
    case kNotifyMemberPoints: return 68;
    default: return 0;
  }
}

int CGameNotify::OnNotify(int code, const std::uint8_t* data, std::size_t length) {
  // A null pointer passes only with length 0, and then only for codes whose minimum is 0.
  if ((!data && length) || length < MinimumLength(code)) {
    plat::Trace(Format("notification %d dropped: %zu bytes", code, length));
    if (owner_) owner_->ReportFailure(code, length);
    return 0;
  }
  // Set before the dispatch because In and Forward bound the record by it; a stale value would
  // describe the previous record.
  length_ = length;
  try {
    // Go by the pairing here, as some handler names differ from their codes: kNotifyLeaveTable
    // goes to OnWatchEnded, kNotifyLookerLeave to OnTablePlayerUpdate, kNotifyTableMoved to
    // OnSeatList. Codes not listed are ignored without a report.
    switch (code) {
      case kNotifyCallPlayer: OnCallPlayer(data); break;
      case kNotifyAdvertText: OnAdvertText(data); break;
      case kNotifyUserChat: OnUserChat(data); break;
      case kNotifySeatInfo: OnSeatInfo(data); break;
      case kNotifyPlayerLeft: OnPlayerLeft(data); break;
      case kNotifyQuitRequest: OnQuitRequest(data); break;
      case kNotifyQuitAnswer: OnQuitAnswer(data); break;
      case kNotifyHallForward: OnHallForward(data); break;
      case kNotifyLookerLeave: OnTablePlayerUpdate(data); break;
      case kNotifySeatEmptyEnd: OnSeatEmptyEnd(data); break;
      case kNotifySilverShortEnd: OnSilverShortEnd(data); break;
      case kNotifyScoreShortEnd: OnScoreShortEnd(data); break;
      case kNotifyScoreOverEnd: OnScoreOverEnd(data); break;
      case kNotifyPlayerRoundLimitEnd: OnPlayerRoundLimitEnd(data); break;
      case kNotifyTableRoundLimitEnd: OnTableRoundLimitEnd(data); break;
      case kNotifyTimeWindowClosed: OnTimeWindowClosed(data); break;
      case kNotifyClosedText: OnNotify211138(data); break;
      case kNotifyChatRecord: OnChatRecord(data); break;
      case kNotifyResultLink: OnResultLink(data); break;
      case kNotifyIdleRoundsKick: OnIdleRoundsKick(data); break;
      case kNotifyMemberPoints: OnNotify211900(data); break;
      case kNotifySeatTexts: OnSeatTexts(data); break;
      case kNotifyPlayerEntry: OnPlayerEntry(data); break;
      case kNotifyLeaveTable: OnWatchEnded(data); break;
      case kNotifyTablePlayers: OnTablePlayers(data); break;
      case kNotifyMatchTable: OnNotify211150(data); break;
      case kNotifyRanks: OnNotify211170(data); break;
      case kNotifyServerMessageBox: OnServerMessageBox(data); break;
      case kNotifyMatchBegin: OnMatchBegin(data); break;
      case kNotifyMatchWait: OnNotify211220(data); break;
      case kNotifyUserInfo: OnNotify211241(data); break;
      case kNotifyMatchFinished: OnNotify211190(data); break;
      case kNotifyMatchResult: OnNotify211191(data); break;
      case kNotifyWashoutFull: OnWashoutFull(data); break;
      case kNotifyGameTimeout: OnGameTimeout(data); break;
      case kNotifyMatchSystemCancel: OnMatchSystemCancel(data); break;
      case kNotifyMatchIgnored: OnNotify211202(data); break;
      case kNotifySignUpOk: OnSignUpOk(data); break;
      case kNotifyWithdrawn: OnWithdrawn(data); break;
      case kNotifySignUpFailed: OnSignUpFailed(data); break;
      case kNotifyGiveUpFailed: OnGiveUpFailed(data); break;
      case kNotifySignUpCount: OnNotify211242(data); break;
      case kNotifyMatchBoard: OnMatchBoard(data); break;
      case kNotifySeatScore: OnSeatScore(data); break;
      case kNotifySilverMoved: OnSeatWord(data); break;
      case kNotifyTableMoved: OnSeatList(data); break;
      default: break;
    }
  } catch (...) {
    // Changes a handler made before it threw stay in place; the caller still gets 0, as it does
    // after success or a dropped record.
    plat::Trace(Format("notification %d failed", code));
    if (owner_) owner_->ReportFailure(code, length);
  }
  return 0;
}

void CGameNotify::OnNotifyDone(int code, const std::uint8_t* data, std::size_t length) {
  (void)data;
  lastCode_ = code;
  lastZero_ = 0;
  lastLength_ = length;
  lastTick_ = plat::TickCount();
  // The exception report of a later handler carries this record.
  if (CGameConnection* link = app_.GetConnection()) {
    // The order is fixed: code, zero word, length, tick. The cast keeps the tick's bits, so a
    // large tick shows as a negative number.
    const std::int32_t words[4] = {lastCode_, lastZero_, static_cast<std::int32_t>(lastLength_),
                                   static_cast<std::int32_t>(lastTick_)};
    link->SetLastNotification(words);
  }
}

// Names are escaped because the chat line is itself markup; a name containing tags would otherwise
// change how the line is drawn. The sound is played just for the player who is being called.
void CGameNotify::OnCallPlayer(const std::uint8_t* data) {
  int caller = In(data).Int(0), called = In(data).Int(16);
  app_.AddChatText(Format(" %s呼叫 <c=%d>%s\n", EscapeChatMarkup(app_.GetDisplayNameByUserID(caller)).c_str(), 32768,
                          EscapeChatMarkup(app_.GetDisplayNameByUserID(called)).c_str()));
  if (called == app_.GetUserID() && owner_) owner_->PlaySound("SndAhoo");
}

void CGameNotify::OnAdvertText(const std::uint8_t* data) {
  // The application keeps the text; the advert bar gets its own copy (the owner forwards 80000060).
  app_.SetAdvertText(In(data).Text(32, 255));
  Forward(kNotifyAdvertText, data);
  app_.RefreshAdvertBar();
}

// Pure forwarders like this one leave the application's state alone; the owner gets the record
// unchanged, with length_ as its size, and without an owner nothing happens.
void CGameNotify::OnUserChat(const std::uint8_t* data) { Forward(kNotifyUserChat, data); }

void CGameNotify::OnSeatInfo(const std::uint8_t* data) {
  int n = In(data).Int(0);
  // Must come before the cast below, which would turn a negative count into a huge one.
  if (n < 0) return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    // Entries of 52 bytes follow a 20-byte header. With a count of 3 and 124 bytes, the entries at
    // 20 and 72 fit, the second ending exactly at 124; the third would need 176 and ends the loop.
    std::size_t at = 20 + 52 * i;
    if (at + 52 > length_) break;  // entries beyond the record are not there
    UserRecord* user = app_.FindUserRecord(In(data).Int(at));
    // An entry for a user without a record is skipped, and the entries after it are still applied.
    if (!user) continue;
    user->SetInt(user_field::kScore, In(data).Int(at + 8));
    user->SetInt(user_field::kSilver, In(data).Int(at + 12));
    user->SetInt(user_field::kLevel, In(data).Int(at + 16));
    user->SetText(user_field::kLevelName, user_field::kLevelNameSize, In(data).Text(at + 20, 15));
  }
}

void CGameNotify::OnPlayerLeft(const std::uint8_t* data) {
  // The owner clears the close-on-timer flag, hides the status text and drops the connection.
  Forward(kNotifyPlayerLeft, data);
}

void CGameNotify::OnQuitRequest(const std::uint8_t* data) { Forward(kNotifyQuitRequest, data); }

void CGameNotify::OnQuitAnswer(const std::uint8_t* data) {
  int answering = In(data).Int(0), asking = In(data).Int(16), answer = In(data).Int(20);
  app_.AddChatText(Format(" <c=%d>%s%s%s的退出请求 \r\n", 2906200,
                          EscapeChatMarkup(app_.GetPlayerNameByUserID(answering)).c_str(), answer ? "答应" : "拒绝",
                          EscapeChatMarkup(app_.GetPlayerNameByUserID(asking)).c_str()));
  // A refusal resets the forced-quit tick; an agreement leaves it as it was.
  if (answer == 0 && gameData_) gameData_->forceQuitTick = 0;
}

void CGameNotify::OnHallForward(const std::uint8_t* data) { Forward(kNotifyHallForward, data); }

void CGameNotify::OnTablePlayerUpdate(const std::uint8_t* data) {
  // Dropped when the user at offset 0 has no record here, so the owner isn't told about unknown
  // users.
  if (app_.FindUserRecord(In(data).Int(0))) Forward(kNotifyLookerLeave, data);
}

void CGameNotify::OnSeatEmptyEnd(const std::uint8_t* data) {
  (void)data;
  app_.ShowQuitMessageBox("有玩家未入座，游戏结束。", 5, 1, "");
}

void CGameNotify::OnSilverShortEnd(const std::uint8_t* data) {
  // Message box texts pass names through PlainCanvasText, while chat lines use EscapeChatMarkup.
  app_.ShowQuitMessageBox(Format("%s的银子不够了，这一桌游戏结束。", PlainCanvasText(app_.GetPlayerNameByUserID(In(data).Int(0))).c_str()),
                          5, 1, "");
}

void CGameNotify::OnScoreShortEnd(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(Format("%s的积分不够了，这一桌游戏结束。", PlainCanvasText(app_.GetPlayerNameByUserID(In(data).Int(0))).c_str()),
                          5, 1, "");
}

void CGameNotify::OnScoreOverEnd(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(
      Format("%s的积分超出限制，这一桌游戏结束。", PlainCanvasText(app_.GetPlayerNameByUserID(In(data).Int(0))).c_str()), 5, 1, "");
}

void CGameNotify::OnPlayerRoundLimitEnd(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(Format("%s的总局数超出限制(%d局)，这一桌游戏结束。",
                                 PlainCanvasText(app_.GetPlayerNameByUserID(In(data).Int(0))).c_str(), In(data).Int(12)),
                          30, 1, "");
}

void CGameNotify::OnTableRoundLimitEnd(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(Format("这一桌的局数超出限制(%d局)，游戏结束。", In(data).Int(8)), 30, 1, "");
}

void CGameNotify::OnTimeWindowClosed(const std::uint8_t* data) {
  // The record holds eight start words at 28 to 59 and eight end words at 60 to 91, which is why
  // the minimum is 92. The clamp keeps a larger count from reading start words out of the end
  // words.
  int n = std::clamp(In(data).Int(8), 0, 8);
  std::string text = "已超出限定时间，不能继续游戏。";
  if (n > 0) text += "下列时间段开放：\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    int from = In(data).Int(28 + 4 * i), to = In(data).Int(60 + 4 * i);
    // Times are hour * 100 + minute: 930 gives 9 and 30, 1405 gives 14 and 05.
    text += Format("%d点%02d分 ~ %d点%02d分\r\n", from / 100, from % 100, to / 100, to % 100);
  }
  app_.ShowQuitMessageBox(text, 60, 1, "");
}

void CGameNotify::OnNotify211138(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(In(data).Text(8, 1024), 60, 1, "");
}

void CGameNotify::OnChatRecord(const std::uint8_t* data) { Forward(kNotifyChatRecord, data); }

void CGameNotify::OnResultLink(const std::uint8_t* data) {
  // The owner drops the connection and shows the message with its URL.
  Forward(kNotifyResultLink, data);
}

void CGameNotify::OnIdleRoundsKick(const std::uint8_t* data) {
  int user = In(data).Int(0), chair = In(data).Int(4), rounds = In(data).Int(8);
  const UserRecord* own = app_.FindUserRecord(user);
  // The user and the chair must both be our own. The record looked up above is therefore our own
  // by the time its watching flag is tested, and a watcher isn't asked to change tables.
  if (user != app_.GetUserID() || chair != app_.GetChairNo()) return;
  if (own && own->Int(user_field::kWatching)) return;
  app_.ShowQuitMessageBox(Format("您已经连续%d局未参与本桌游戏了，请您换张桌子！", rounds), 5, 1, "");
}

void CGameNotify::OnNotify211900(const std::uint8_t* data) { Forward(kNotifyMemberPoints, data); }
// The code has no minimum length, so a record of any size arrives here and its length is passed
// along with it.
void CGameNotify::OnSeatTexts(const std::uint8_t* data) { app_.SetSeatTexts(data, length_); }

void CGameNotify::OnPlayerEntry(const std::uint8_t* data) {
  PlayerEntry entry;
  entry.Load(In(data));
  if (entry.Int(entry_field::kUserId) <= 0) return;
  // Seats do not change while a game runs; but a client that came back to its running game
  // learns the others this way, into chairs it knows nobody in.
  if (app_.IsGamePlaying() && !(app_.GetRoomKind() & (1 << 12)) && app_.IsSeatTaken(entry.Int(entry_field::kChair)))
    return;
  const int chair = entry.Int(entry_field::kChair);
  // Read before SetSeatUser fills the chair. Replacing someone already seated must not raise the
  // player count; a newly filled chair raises it by one, up to the number of chairs.
  const bool wasEmpty = !app_.IsSeatTaken(chair);
  UserRecord user;
  app_.PlayerEntryToUser(user, entry);
  if (!app_.SetSeatUser(chair, user)) return;
  if (wasEmpty) app_.SetTablePlayerCount(std::min(app_.GetTablePlayerCount() + 1, app_.GetChairCount()));
  Forward(kNotifyPlayerEntry, data);
}

void CGameNotify::OnWatchEnded(const std::uint8_t* data) {
  // While a game runs, departures are ignored unless bit 12 of the room kind is set, the same bit
  // that lets OnPlayerEntry replace a seated player.
  if (app_.IsGamePlaying() && !(app_.GetRoomKind() & (1 << 12))) return;
  int userId = In(data).Int(0), chair = In(data).Int(4), table = In(data).Int(28), agreed = In(data).Int(32);
  UserRecord* user = app_.FindUserRecord(userId);
  // The record must agree with what is known here: same table, same chair and not a watcher. A
  // late message about a place the user no longer holds thus clears nothing.
  if (!user || user->Int(user_field::kTable) != table || user->Int(user_field::kChair) != chair ||
      user->Int(user_field::kWatching))
    return;
  // A watcher has the chair number of the player being watched, so a match means either that this
  // player has left or that the chair is our own. In the second case a box appears only if the
  // others agreed.
  if (chair == app_.GetChairNo()) {
    const UserRecord* own = app_.FindUserRecord(app_.GetUserID());
    if (own && own->Int(user_field::kWatching))
      app_.ShowQuitMessageBox(Format("%s 已经离开，旁观结束。", PlainCanvasText(app_.GetDisplayNameByUserID(userId)).c_str()), 10, 48,
                              "kdf抱歉");
    else if (agreed)
      app_.ShowQuitMessageBox("其他玩家同意您退出游戏！", 10, 48, "kdf胜利");
  }
  // The owner is told while the seat still holds its user, then the seat is cleared. The user
  // record may be the seat itself or a separate one, hence the pointer comparison before the
  // second clear.
  UserRecord* seat = app_.GetSeat(chair);
  if (seat && seat->Int(user_field::kUserId)) Forward(kNotifyLeaveTable, data);
  if (seat) seat->Clear();
  if (user != seat) user->Clear();
  app_.SetTablePlayerCount(std::max(app_.GetTablePlayerCount() - 1, 0));
}

void CGameNotify::OnTablePlayers(const std::uint8_t* data) {
  if (!app_.ApplyTablePlayers(data, length_)) return;
  Forward(kNotifyTablePlayers, data);
  // The count is read after ApplyTablePlayers has accepted the record. With 3 players the game's
  // own part starts at 64 + 136 * 3 = 472. If the record ends exactly there, OnTableGameRecord is
  // still called with no bytes left, so an override must check against length_, which covers the
  // whole record.
  std::size_t after = 64 + 136 * static_cast<std::size_t>(std::max(0, app_.GetTablePlayerCount()));
  if (after <= length_) OnTableGameRecord(data + after);
}

void CGameNotify::OnNotify211150(const std::uint8_t* data) {
  // A list that isn't applied is not forwarded and doesn't start the game. Once the playing flag
  // is set, OnPlayerEntry and OnWatchEnded apply their limits for a running game.
  if (!app_.ApplyTableList(data, length_)) return;
  Forward(kNotifyMatchTable, data);
  app_.SetGamePlaying(1);
}

void CGameNotify::OnNotify211170(const std::uint8_t* data) {
  if (app_.ApplyRankTable(data, length_)) app_.SortRankList();
}

void CGameNotify::OnServerMessageBox(const std::uint8_t* data) { app_.ShowMessageBox(In(data).Text(0, 4096), 0); }

void CGameNotify::OnMatchBegin(const std::uint8_t* data) {
  // The stage is set before forwarding, so the owner already finds 500 here, and 600 in the
  // handler of kNotifyMatchFinished.
  app_.SetMatchStage(500);
  Forward(kNotifyMatchBegin, data);
}

void CGameNotify::OnNotify211220(const std::uint8_t* data) { Forward(kNotifyMatchWait, data); }
void CGameNotify::OnNotify211241(const std::uint8_t* data) { Forward(kNotifyUserInfo, data); }

void CGameNotify::OnNotify211190(const std::uint8_t* data) {
  app_.SetMatchStage(600);
  Forward(kNotifyMatchFinished, data);
}

void CGameNotify::OnNotify211191(const std::uint8_t* data) { Forward(kNotifyMatchResult, data); }

void CGameNotify::OnWashoutFull(const std::uint8_t* data) {
  app_.AddChatText(Format(" <z=ov系统通知><c=255,s=240> 出局人数已满，本局结束后将等待其他桌结束确定前%d名晋级者。\r\n",
                          In(data).Int(8)));
}

void CGameNotify::OnGameTimeout(const std::uint8_t* data) {
  (void)data;
  app_.AddChatText(" <z=ov系统通知>#r 游戏超时，本局结束!\r\n");
}

void CGameNotify::OnMatchSystemCancel(const std::uint8_t* data) { Forward(kNotifyMatchSystemCancel, data); }
void CGameNotify::OnSignUpOk(const std::uint8_t* data) { Forward(kNotifySignUpOk, data); }
void CGameNotify::OnWithdrawn(const std::uint8_t* data) { Forward(kNotifyWithdrawn, data); }
void CGameNotify::OnSignUpFailed(const std::uint8_t* data) { Forward(kNotifySignUpFailed, data); }
void CGameNotify::OnGiveUpFailed(const std::uint8_t* data) { Forward(kNotifyGiveUpFailed, data); }
void CGameNotify::OnNotify211242(const std::uint8_t* data) {
  // Stored first, so the application has the new count when the owner receives the record.
  app_.SetSignUpCount(In(data).Int(8));
  Forward(kNotifySignUpCount, data);
}
void CGameNotify::OnMatchBoard(const std::uint8_t* data) { Forward(kNotifyMatchBoard, data); }
void CGameNotify::OnSeatScore(const std::uint8_t* data) { app_.UpdateSeatScore(data, length_); }
void CGameNotify::OnSeatWord(const std::uint8_t* data) { app_.SetSeatWord(data, length_); }

void CGameNotify::OnSeatList(const std::uint8_t* data) {
  // The owner hears of the move only if the application accepted the list.
  if (app_.ApplySeatList(data, length_)) Forward(kNotifyTableMoved, data);
}
