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

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

}  // namespace

std::size_t CGameNotify::MinimumLength(int code) {
  switch (code) {
    case 201200: return 20;
    case 201210: return 48;
    case 201213: return 24;
    case 211010: return 36;
    case 211011: return 136;
    case 211020: case 211025: case 211110: case 211130: case 211132: return 4;
    case 211028: return 64;
    case 211030: return 20;
    case 211134: return 16;
    case 211136: case 211210: case 211242: case 211800: return 12;
    case 211137: return 92;
    case 211138: case 211170: return 8;
    case 211200: return 36;
    case 211205: case 211206: return 16;
    case 211243: return 24;
    case 211400: case 211410: return 32;
    case 211600: return 20;
    case 211900: return 68;
    default: return 0;
  }
}

int CGameNotify::OnNotify(int code, const std::uint8_t* data, std::size_t length) {
  if ((!data && length) || length < MinimumLength(code)) {
    plat::Trace(Format("notification %d dropped: %zu bytes", code, length));
    if (owner_) owner_->ReportFailure(code, length);
    return 0;
  }
  length_ = length;
  try {
    switch (code) {
      case 201200: OnCallPlayer(data); break;
      case 211400: OnAdvertText(data); break;
      case 201210: OnUserChat(data); break;
      case 211030: OnSeatInfo(data); break;
      case 211000: OnPlayerLeft(data); break;
      case 201212: OnQuitRequest(data); break;
      case 201213: OnQuitAnswer(data); break;
      case 211025: OnHallForward(data); break;
      case 211020: OnTablePlayerUpdate(data); break;
      case 211120: OnSeatEmptyEnd(data); break;
      case 211110: OnSilverShortEnd(data); break;
      case 211130: OnScoreShortEnd(data); break;
      case 211132: OnScoreOverEnd(data); break;
      case 211134: OnPlayerRoundLimitEnd(data); break;
      case 211136: OnTableRoundLimitEnd(data); break;
      case 211137: OnTimeWindowClosed(data); break;
      case 211138: OnNotify211138(data); break;
      case 211200: OnChatRecord(data); break;
      case 211410: OnResultLink(data); break;
      case 211800: OnIdleRoundsKick(data); break;
      case 211900: OnNotify211900(data); break;
      case 211910: OnSeatTexts(data); break;
      case 211011: OnPlayerEntry(data); break;
      case 211010: OnWatchEnded(data); break;
      case 211028: OnTablePlayers(data); break;
      case 211150: OnNotify211150(data); break;
      case 211170: OnNotify211170(data); break;
      case 210530: OnServerMessageBox(data); break;
      case 211199: OnMatchBegin(data); break;
      case 211220: OnNotify211220(data); break;
      case 211241: OnNotify211241(data); break;
      case 211190: OnNotify211190(data); break;
      case 211191: OnNotify211191(data); break;
      case 211210: OnWashoutFull(data); break;
      case 211230: OnGameTimeout(data); break;
      case 211201: OnMatchSystemCancel(data); break;
      case 211202: OnNotify211202(data); break;
      case 211203: OnSignUpOk(data); break;
      case 211204: OnWithdrawn(data); break;
      case 211205: OnSignUpFailed(data); break;
      case 211206: OnGiveUpFailed(data); break;
      case 211242: OnNotify211242(data); break;
      case 211243: OnMatchBoard(data); break;
      case 211510: OnSeatScore(data); break;
      case 211600: OnSeatWord(data); break;
      case 211700: OnSeatList(data); break;
      default: break;
    }
  } catch (...) {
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
    const std::int32_t words[4] = {lastCode_, lastZero_, static_cast<std::int32_t>(lastLength_),
                                   static_cast<std::int32_t>(lastTick_)};
    link->SetLastNotification(words);
  }
}

void CGameNotify::OnCallPlayer(const std::uint8_t* data) {
  int caller = In(data).Int(0), called = In(data).Int(16);
  app_.AddChatText(Format(" %s呼叫 <c=%d>%s\n", EscapeChatMarkup(app_.GetDisplayNameByUserID(caller)).c_str(), 32768,
                          EscapeChatMarkup(app_.GetDisplayNameByUserID(called)).c_str()));
  if (called == app_.GetUserID() && owner_) owner_->PlaySound("SndAhoo");
}

void CGameNotify::OnAdvertText(const std::uint8_t* data) {
  // The application keeps the text; the advert bar gets its own copy (the owner forwards 80000060).
  app_.SetAdvertText(In(data).Text(32, 255));
  Forward(211400, data);
  app_.RefreshAdvertBar();
}

void CGameNotify::OnUserChat(const std::uint8_t* data) { Forward(201210, data); }

void CGameNotify::OnSeatInfo(const std::uint8_t* data) {
  int n = In(data).Int(0);
  if (n < 0) return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    std::size_t at = 20 + 52 * i;
    if (at + 52 > length_) break;  // entries beyond the record are not there
    UserRecord* user = app_.FindUserRecord(In(data).Int(at));
    if (!user) continue;
    user->SetInt(user_field::kScore, In(data).Int(at + 8));
    user->SetInt(user_field::kSilver, In(data).Int(at + 12));
    user->SetInt(user_field::kLevel, In(data).Int(at + 16));
    user->SetText(user_field::kLevelName, user_field::kLevelNameSize, In(data).Text(at + 20, 15));
  }
}

void CGameNotify::OnPlayerLeft(const std::uint8_t* data) {
  // The owner clears the close-on-timer flag, hides the status text and drops the connection.
  Forward(211000, data);
}

void CGameNotify::OnQuitRequest(const std::uint8_t* data) { Forward(201212, data); }

void CGameNotify::OnQuitAnswer(const std::uint8_t* data) {
  int answering = In(data).Int(0), asking = In(data).Int(16), answer = In(data).Int(20);
  app_.AddChatText(Format(" <c=%d>%s%s%s的退出请求 \r\n", 2906200,
                          EscapeChatMarkup(app_.GetPlayerNameByUserID(answering)).c_str(), answer ? "答应" : "拒绝",
                          EscapeChatMarkup(app_.GetPlayerNameByUserID(asking)).c_str()));
  if (answer == 0 && gameData_) gameData_->forceQuitTick = 0;
}

void CGameNotify::OnHallForward(const std::uint8_t* data) { Forward(211025, data); }

void CGameNotify::OnTablePlayerUpdate(const std::uint8_t* data) {
  if (app_.FindUserRecord(In(data).Int(0))) Forward(211020, data);
}

void CGameNotify::OnSeatEmptyEnd(const std::uint8_t* data) {
  (void)data;
  app_.ShowQuitMessageBox("有玩家未入座，游戏结束。", 5, 1, "");
}

void CGameNotify::OnSilverShortEnd(const std::uint8_t* data) {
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
  int n = std::clamp(In(data).Int(8), 0, 8);
  std::string text = "已超出限定时间，不能继续游戏。";
  if (n > 0) text += "下列时间段开放：\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    int from = In(data).Int(28 + 4 * i), to = In(data).Int(60 + 4 * i);
    text += Format("%d点%02d分 ~ %d点%02d分\r\n", from / 100, from % 100, to / 100, to % 100);
  }
  app_.ShowQuitMessageBox(text, 60, 1, "");
}

void CGameNotify::OnNotify211138(const std::uint8_t* data) {
  app_.ShowQuitMessageBox(In(data).Text(8, 1024), 60, 1, "");
}

void CGameNotify::OnChatRecord(const std::uint8_t* data) { Forward(211200, data); }

void CGameNotify::OnResultLink(const std::uint8_t* data) {
  // The owner drops the connection and shows the message with its URL.
  Forward(211410, data);
}

void CGameNotify::OnIdleRoundsKick(const std::uint8_t* data) {
  int user = In(data).Int(0), chair = In(data).Int(4), rounds = In(data).Int(8);
  const UserRecord* own = app_.FindUserRecord(user);
  if (user != app_.GetUserID() || chair != app_.GetChairNo()) return;
  if (own && own->Int(user_field::kWatching)) return;
  app_.ShowQuitMessageBox(Format("您已经连续%d局未参与本桌游戏了，请您换张桌子！", rounds), 5, 1, "");
}

void CGameNotify::OnNotify211900(const std::uint8_t* data) { Forward(211900, data); }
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
  const bool wasEmpty = !app_.IsSeatTaken(chair);
  UserRecord user;
  app_.PlayerEntryToUser(user, entry);
  if (!app_.SetSeatUser(chair, user)) return;
  if (wasEmpty) app_.SetTablePlayerCount(std::min(app_.GetTablePlayerCount() + 1, app_.GetChairCount()));
  Forward(211011, data);
}

void CGameNotify::OnWatchEnded(const std::uint8_t* data) {
  if (app_.IsGamePlaying() && !(app_.GetRoomKind() & (1 << 12))) return;
  int userId = In(data).Int(0), chair = In(data).Int(4), table = In(data).Int(28), agreed = In(data).Int(32);
  UserRecord* user = app_.FindUserRecord(userId);
  if (!user || user->Int(user_field::kTable) != table || user->Int(user_field::kChair) != chair ||
      user->Int(user_field::kWatching))
    return;
  if (chair == app_.GetChairNo()) {
    const UserRecord* own = app_.FindUserRecord(app_.GetUserID());
    if (own && own->Int(user_field::kWatching))
      app_.ShowQuitMessageBox(Format("%s 已经离开，旁观结束。", PlainCanvasText(app_.GetDisplayNameByUserID(userId)).c_str()), 10, 48,
                              "kdf抱歉");
    else if (agreed)
      app_.ShowQuitMessageBox("其他玩家同意您退出游戏！", 10, 48, "kdf胜利");
  }
  UserRecord* seat = app_.GetSeat(chair);
  if (seat && seat->Int(user_field::kUserId)) Forward(211010, data);
  if (seat) seat->Clear();
  if (user != seat) user->Clear();
  app_.SetTablePlayerCount(std::max(app_.GetTablePlayerCount() - 1, 0));
}

void CGameNotify::OnTablePlayers(const std::uint8_t* data) {
  if (!app_.ApplyTablePlayers(data, length_)) return;
  Forward(211028, data);
  std::size_t after = 64 + 136 * static_cast<std::size_t>(std::max(0, app_.GetTablePlayerCount()));
  if (after <= length_) OnTableGameRecord(data + after);
}

void CGameNotify::OnNotify211150(const std::uint8_t* data) {
  if (!app_.ApplyTableList(data, length_)) return;
  Forward(211150, data);
  app_.SetGamePlaying(1);
}

void CGameNotify::OnNotify211170(const std::uint8_t* data) {
  if (app_.ApplyRankTable(data, length_)) app_.SortRankList();
}

void CGameNotify::OnServerMessageBox(const std::uint8_t* data) { app_.ShowMessageBox(In(data).Text(0, 4096), 0); }

void CGameNotify::OnMatchBegin(const std::uint8_t* data) {
  app_.SetMatchStage(500);
  Forward(211199, data);
}

void CGameNotify::OnNotify211220(const std::uint8_t* data) { Forward(211220, data); }
void CGameNotify::OnNotify211241(const std::uint8_t* data) { Forward(211241, data); }

void CGameNotify::OnNotify211190(const std::uint8_t* data) {
  app_.SetMatchStage(600);
  Forward(211190, data);
}

void CGameNotify::OnNotify211191(const std::uint8_t* data) { Forward(211191, data); }

void CGameNotify::OnWashoutFull(const std::uint8_t* data) {
  app_.AddChatText(Format(" <z=ov系统通知><c=255,s=240> 出局人数已满，本局结束后将等待其他桌结束确定前%d名晋级者。\r\n",
                          In(data).Int(8)));
}

void CGameNotify::OnGameTimeout(const std::uint8_t* data) {
  (void)data;
  app_.AddChatText(" <z=ov系统通知>#r 游戏超时，本局结束!\r\n");
}

void CGameNotify::OnMatchSystemCancel(const std::uint8_t* data) { Forward(211201, data); }
void CGameNotify::OnSignUpOk(const std::uint8_t* data) { Forward(211203, data); }
void CGameNotify::OnWithdrawn(const std::uint8_t* data) { Forward(211204, data); }
void CGameNotify::OnSignUpFailed(const std::uint8_t* data) { Forward(211205, data); }
void CGameNotify::OnGiveUpFailed(const std::uint8_t* data) { Forward(211206, data); }
void CGameNotify::OnNotify211242(const std::uint8_t* data) {
  app_.SetSignUpCount(In(data).Int(8));
  Forward(211242, data);
}
void CGameNotify::OnMatchBoard(const std::uint8_t* data) { Forward(211243, data); }
void CGameNotify::OnSeatScore(const std::uint8_t* data) { app_.UpdateSeatScore(data, length_); }
void CGameNotify::OnSeatWord(const std::uint8_t* data) { app_.SetSeatWord(data, length_); }

void CGameNotify::OnSeatList(const std::uint8_t* data) {
  if (app_.ApplySeatList(data, length_)) Forward(211700, data);
}
