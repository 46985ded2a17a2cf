// The frame's requests to the game server and what their replies do to the mirror and the
// user interface. Every reply is checked for its length before a field of it is read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/HallUtil.h"
#include "frame/app/RequestRecords.h"
#include "platform/core/Clock.h"
#include "pexlib/PexLog.h"

namespace {

// A reply block the requesting operation owns until it returns.
struct ReplyBlock {
  // Filled in by ProcessRequest and released with std::free in the destructor, so the block must
  // come from malloc's family. A copy of this struct would free it twice; pass it by reference.
  char* data = nullptr;
  // Holds the size of the request before the call and is read as the size of the reply after it.
  int length = 0;
  int code = 0;
  ~ReplyBlock() { std::free(data); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(data); }
  // Without data the length may still be that of the request, so a null block counts as empty
  // whatever length says; a negative length counts as empty too.
  std::size_t Size() const { return data && length > 0 ? static_cast<std::size_t>(length) : 0; }
  // The size goes along with the offset, so the bound is that of the reply received and not of the
  // record expected.
  std::int32_t Word(std::size_t offset) const { return ReadInt(Bytes(), Size(), offset); }
};

// The arguments go through C varargs, so a std::string has to be passed as c_str(). A text longer
// than 511 bytes is cut there.
template <class... Args>
std::string Format(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The field argument is the width at that offset, not the size of the whole record; too large a
// width would let the text run into the next field.
void PutText(std::uint8_t* record, std::size_t offset, std::size_t field, const std::string& text) {
  SetRecordText(record + offset, field, text);
}

// Copies a reply into a fixed buffer, no more than it holds; the rest is cleared.
void CopyClipped(std::vector<std::uint8_t>& target, const std::uint8_t* data, std::size_t size) {
  // Cleared before the copy, so that a short reply leaves no bytes of the previous one behind it.
  // With a target of 100 bytes, a reply of 40 leaves 60 zeros and a reply of 120 loses its last
  // 20.
  std::fill(target.begin(), target.end(), 0);
  // A missing reply thus empties the target instead of keeping the old content.
  if (!data) return;
  if (size > target.size()) PexLog("reply of %u bytes clipped to %u", static_cast<unsigned>(size), static_cast<unsigned>(target.size()));
  std::memcpy(target.data(), data, std::min(size, target.size()));
}

constexpr char kEnterNoAnswer[] = "服务器未回应登入请求!";

// The text of a failed enter request: the server's own reason when it sent one, so that the player
// learns why he was refused; otherwise that the server did not answer.
void EnterFailureText(std::string& errorText, int replyCode) {
  // Both conditions count: a text under another code is not the server's reason, and the server's
  // code without a text would leave the player an empty message.
  if (replyCode != static_cast<int>(kReplyServerText) || errorText.empty()) errorText = kEnterNoAnswer;
}
// Given by EnterMatch and EnterRoom when the player's own record is missing or has user id 0;
// nothing is sent then.
constexpr char kNoObject[] = "对象不存在。";

}  // namespace

// ---- Helpers ----

void CGameConnection::FillSeatHeader(std::uint8_t* record) const {
  // Fills the first 16 bytes only: user, room, table and chair. What a request adds starts at
  // offset 16, and the record must have been zeroed by the caller.
  WriteInt(record + 0, app_->GetUserID());
  WriteInt(record + 4, app_->GetRoomID());
  WriteInt(record + 8, app_->GetOwnTable());
  WriteInt(record + 12, app_->GetChairNo());
}

// Builds the record for an action on a seat, shared by SendSeatAction and LeaveTable. The caller
// owns the block that comes back in reply, and length is overwritten here, so its value on entry
// does not matter.
int CGameConnection::SendSeatRecord(int requestId, int userId, int chair, std::string& errorText, int wait,
                                    int& code, char*& reply, int& length) {
  std::uint8_t record[req::seat::kSize] = {};
  WriteInt(record + req::seat::kTargetUserId, userId);
  WriteInt(record + req::seat::kRoomId, app_->GetRoomID());
  WriteInt(record + req::seat::kTable, app_->GetOwnTable());
  WriteInt(record + req::seat::kTargetChair, chair);
  // Set to 1 when the action is aimed at another player, 0 when the player acts on himself.
  WriteInt(record + req::seat::kNotSelf, userId != app_->GetUserID() ? 1 : 0);
  // The own table goes in twice, with the target's seat and with the sender's, so a target at
  // another table cannot be expressed.
  WriteInt(record + req::seat::kTable2, app_->GetOwnTable());
  WriteInt(record + req::seat::kOwnChair, app_->GetChairNo());
  WriteInt(record + req::seat::kOwnUserId, app_->GetUserID());
  PutText(record, req::seat::kMachineId, req::kMachineIdSize, app_->GetMachineUniqueID());
  length = sizeof record;
  return ProcessRequest(errorText, requestId, length, record, code, reply, wait);
}

namespace {

// A request made of the seat header in 32 bytes, waited for or not.
template <class Conn>
int HeaderRequest(Conn& c, std::uint8_t (&record)[req::kHeaderRecordSize], int id, std::string& errorText, int wait,
                  ReplyBlock& reply) {
  // The record is taken as a reference to an array, so sizeof gives its full size; a plain pointer
  // parameter would give the size of a pointer.
  reply.length = sizeof record;
  return c.ProcessRequest(errorText, id, reply.length, record, reply.code, reply.data, wait);
}

}  // namespace

// ---- Requests, in their slot order ----

int CGameConnection::RequestRoomOptions(std::string& errorText) {
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  if (!HeaderRequest(*this, record, kRequestRoomOptions, errorText, 1, reply)) return 0;
  // Only an answer that carries options may change them; an error text must not.
  if ((reply.code == kReplyRoomOptionsAsk || reply.code == kReplyOk) && reply.Size() >= 4) {
    app_->SetRoomOptions(reply.Word(0));
  }
  // Returns 1 only when the server asks about the options. A plain kReplyOk may have stored new
  // options just above and still gives 0, as does a failed request.
  return reply.code == kReplyRoomOptionsAsk ? 1 : 0;
}

// Replaces the mirrored table state by the server's. An error code or an empty reply returns 0
// before the copy, because CopyClipped would otherwise wipe the state.
int CGameConnection::RequestTableState(std::string& errorText) {
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  if (!HeaderRequest(*this, record, kRequestTableState, errorText, 1, reply)) return 0;
  if (reply.code != kReplyOk || reply.Size() == 0) return 0;
  CopyClipped(app_->GetTableState(), reply.Bytes(), reply.Size());
  return 1;
}

// Asks to enter a match and passes the answer to the handler for its code. A result of 1 means
// that a handler took the answer, not that the player got in: closed, late or rejected matches
// give 1 as well.
int CGameConnection::EnterMatch(std::string& errorText) {
  std::uint8_t record[req::match::kSize] = {};
  // The first test catches a missing own record, the second a record that is there but carries
  // user id 0.
  if (!FillMatchRequest(record) || ReadInt(record, sizeof record, req::match::kUserId) == 0) {
    errorText = kNoObject;
    return 0;
  }
  ReplyBlock reply;
  reply.length = sizeof record;
  if (!ProcessRequest(errorText, kRequestEnterMatch, reply.length, record, reply.code, reply.data, 1)) {
    EnterFailureText(errorText, reply.code);
    return 0;
  }
  // Points into the block that reply frees on return, so a handler has to copy what it wants to
  // keep.
  const std::uint8_t* d = reply.Bytes();
  const std::size_t n = reply.Size();
  switch (reply.code) {
    case kReplyMatchInfo: app_->OnMatchInfo(d, n); break;
    case kReplyMatchNoSignUp: app_->OnMatchNoSignUp(d, n); break;
    case kReplyMatchClosed: app_->OnMatchClosed(d, n); break;
    case kReplyMatchWashout: app_->OnMatchWashout(d, n); break;
    case kReplyMatchStarted: app_->OnMatchStarted(d, n); break;
    case kReplyMatchEnd: app_->OnMatchEnd(d, n); break;
    case kReplyMatchSystemCancel: app_->OnMatchSystemCancel(d, n); break;
    case kReplyMatchSelfCancel: app_->OnMatchSelfCancel(d, n); break;
    case kReplyMatchWaitSignUpCheck: app_->OnMatchWaitSignUpCheck(d, n); break;
    case kReplyMatchSystemRejected: app_->OnMatchSystemRejected(d, n); break;
    case kReplyMatchLate: app_->OnMatchLate(d, n); break;
    // An unknown code shows nothing by itself; errorText stays as ProcessRequest left it.
    default: return 0;
  }
  return 1;
}

// Asks to enter the room, then stores the reply and tells the application which of three ways the
// player came in: idle, back at a table, or watching. An unexpected code becomes an error text and
// 0.
int CGameConnection::EnterRoom(std::string& errorText) {
  // Sized for the longer form of the request; FillEnterExtra decides how much of it is sent.
  std::uint8_t record[req::enter::kSizeWithEntry] = {};
  FillEnterRequest(record);
  // The result of FillEnterRequest needs no check of its own: without an own record it writes user
  // id 0, which is caught here.
  if (ReadInt(record, sizeof record, req::enter::kUserId) == 0) {
    errorText = kNoObject;
    return 0;
  }
  ReplyBlock reply;
  // Has to run before the request, since it sets the length to be sent as well as the optional
  // entry.
  FillEnterExtra(record, reply.length);
  if (!ProcessRequest(errorText, kRequestEnterRoom, reply.length, record, reply.code, reply.data, 1)) {
    EnterFailureText(errorText, reply.code);
    return 0;
  }
  switch (reply.code) {
    case kReplyEnterIdle:
      app_->SetSeatedFlag(0);
      // In each of these cases the flag and the copied reply are in place before the OnEnterReply
      // handler runs, so the handler finds the new state.
      CopyEnterReply(reply.Bytes(), static_cast<int>(reply.Size()));
      app_->OnEnterReply1();
      break;
    case kReplyEnterBack:
      // A player who comes back counts as seated, but one who looks on does not, even under this
      // code.
      app_->SetSeatedFlag(app_->IsLookOn() ? 0 : 1);
      CopyEnterReply2(reply.Bytes(), static_cast<int>(reply.Size()));
      app_->OnEnterReply2();
      break;
    case kReplyEnterWatching:
      app_->SetSeatedFlag(0);
      CopyEnterReply3(reply.Bytes(), static_cast<int>(reply.Size()));
      app_->OnEnterReply3();
      break;
    default:
      GetErrorText(errorText, reply.code);
      return 0;
  }
  return 1;
}

// Turns the answer to a silver check into 1 for passed or 0 for refused, for CheckSilverLimits and
// Request201302. It only reads data; the caller's ReplyBlock keeps and frees it. Codes other than
// the two limits are refused without a word to the player.
int CGameConnection::SilverReply(int code, const char* data, int length) {
  const auto* d = reinterpret_cast<const std::uint8_t*>(data);
  const std::size_t n = data && length > 0 ? static_cast<std::size_t>(length) : 0;
  switch (code) {
    case kReplyTooLittleSilver: app_->OnTooLittleSilver(d, n); return 0;
    case kReplyTooMuchSilver: app_->OnTooMuchSilver(d, n); return 0;
    // Stopped only once the server agrees, so a refused player keeps the timer running.
    case kReplyOk: app_->StopIdleTimer(); return 1;
    default: return 0;
  }
}

// Returns 1 when the server lets the player's silver pass. On 0 the text may be left as it was,
// namely for the two limits, which SilverReply has already shown.
int CGameConnection::CheckSilverLimits(std::string& errorText) {
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  if (!HeaderRequest(*this, record, kRequestCheckSilver, errorText, 1, reply)) return 0;
  const int passed = SilverReply(reply.code, reply.data, reply.length);
  // The two limits have their own boxes; any other refusal is named for the caller to show.
  if (!passed && reply.code != kReplyTooLittleSilver && reply.code != kReplyTooMuchSilver) {
    // GetFullErrorText leaves its output alone for a code it does not know. Clearing first lets
    // the empty test below detect that; an old text would otherwise pass for the reason.
    errorText.clear();
    GetFullErrorText(errorText, reply.code);
    if (errorText.empty()) errorText = "请求处理失败。";
  }
  return passed;
}

// Sent with wait 0 and without a look at any reply code: the result is that of ProcessRequest and
// says nothing of the server's decision.
int CGameConnection::Send201160(std::string& errorText) {
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  return HeaderRequest(*this, record, kRequestStart, errorText, 0, reply);
}

int CGameConnection::Send201161(std::string& errorText) {
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  return HeaderRequest(*this, record, kRequestMatchCheck, errorText, 0, reply);
}

// The error text ends here with the local string, so a caller learns of a failure only by the
// returned value.
int CGameConnection::SendSeatAction(int userId, int chair) {
  std::string text;
  ReplyBlock reply;
  return SendSeatRecord(kRequestSeatAction, userId, chair, text, 0, reply.code, reply.data, reply.length);
}

// Here 1 means that the player has to stay and errorText says why; 0 means that nothing holds him.
// A request that failed gives 0 too, so a lost server does not keep him at the table.
int CGameConnection::LeaveTable(std::string& errorText, int userId, int chair) {
  // Cleared first, so that a text found afterwards belongs to this call.
  errorText.clear();
  ReplyBlock reply;
  if (!SendSeatRecord(kRequestLeaveTable, userId, chair, errorText, 1, reply.code, reply.data, reply.length)) return 0;
  if (reply.code == kReplyLeaveRefused) {
    errorText = "生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)";
    return 1;
  }
  if (reply.code == kReplyLeaveWait) {
    // The first word of the reply is the number of seconds left: 30 gives "必须再等 30 秒钟".
    errorText = Format("系统已经为您分配了随机桌位，\r\n\r\n必须再等 %d 秒钟才能离开。", reply.Word(0));
    return 1;
  }
  return 0;
}

namespace {

// Builds the record for both kinds of chat, which differ only in the request id. The first four
// words follow the layout of FillSeatHeader. The request is not waited for and its error text is
// dropped.
int Chat(CGameConnection& c, CGameApp& app, int id, const std::string& text) {
  std::uint8_t record[req::chat::kSize] = {};
  WriteInt(record + 0, app.GetUserID());
  WriteInt(record + 4, app.GetRoomID());
  WriteInt(record + 8, app.GetOwnTable());
  WriteInt(record + 12, app.GetChairNo());
  SetRecordText(record + req::chat::kMachineId, req::kMachineIdSize, app.GetMachineUniqueID());
  SetRecordText(record + req::chat::kText, req::chat::kTextField, text);
  std::string error;
  ReplyBlock reply;
  reply.length = sizeof record;
  return c.ProcessRequest(error, id, reply.length, record, reply.code, reply.data, 0);
}

}  // namespace

int CGameConnection::SendChat(const std::string& text) { return Chat(*this, *app_, kRequestChat, text); }

int CGameConnection::SendChat2(const std::string& text) { return Chat(*this, *app_, kRequestChat2, text); }

// Names the called player by user id and by the chair looked up for it. The 16 bytes after these
// two words stay zero.
int CGameConnection::CallPlayer(int userId) {
  std::uint8_t record[40] = {};
  FillSeatHeader(record);
  WriteInt(record + 16, userId);
  WriteInt(record + 20, app_->GetChairByUserID(userId));
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestCallPlayer, reply.length, record, reply.code, reply.data, 0);
}

// The value follows the seat header at offset 16, and the last 16 of the 36 bytes stay zero.
int CGameConnection::Send201180(int value) {
  std::uint8_t record[36] = {};
  FillSeatHeader(record);
  WriteInt(record + 16, value);
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestValue, reply.length, record, reply.code, reply.data, 0);
}

// Does not begin with the seat header: the second word is the table list word, and the room comes
// third. FillSeatHeader would put the wrong values here.
int CGameConnection::Send201221() {
  std::uint8_t record[32] = {};
  WriteInt(record + 0, app_->GetUserID());
  WriteInt(record + 4, app_->GetTableListWord1());
  WriteInt(record + 8, app_->GetRoomID());
  WriteInt(record + 12, app_->GetRoomWord304());
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestMatchStep, reply.length, record, reply.code, reply.data, 0);
}

// Reports a local error with the seat it happened at and the four words of lastNote_, so the
// server also sees what was noted before it. It does not wait, so reporting cannot hold up the
// caller for an answer.
int CGameConnection::ReportException(int code, const void* data, int length) {
  (void)data;  // only its code and length travel
  std::uint8_t record[req::exc::kSize] = {};
  WriteInt(record + req::exc::kUserId, app_->GetUserID());
  WriteInt(record + req::exc::kRoomId, app_->GetRoomID());
  WriteInt(record + req::exc::kTable, app_->GetOwnTable());
  WriteInt(record + req::exc::kChair, app_->GetChairNo());
  WriteInt(record + req::exc::kWatch, app_->IsLookOn());
  WriteInt(record + req::exc::kCode, code);
  WriteInt(record + req::exc::kLength, length);
  // The cast keeps the 32 bits as they are: a tick count above 2147483647 travels as a negative
  // number and can be read back as unsigned.
  WriteInt(record + req::exc::kTick, static_cast<std::int32_t>(plat::TickCount()));
  for (int i = 0; i < 4; ++i) WriteInt(record + req::exc::kLastNote + 4 * i, lastNote_[i]);
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestException, reply.length, record, reply.code, reply.data, 0);
}

// The room comes before the asking user here, the reverse of the seat header, and the user asked
// about follows at offset 8.
int CGameConnection::RequestUserInfo(int userId) {
  std::uint8_t record[32] = {};
  WriteInt(record + 0, app_->GetRoomID());
  WriteInt(record + 4, app_->GetUserID());
  WriteInt(record + 8, userId);
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestUserInfo, reply.length, record, reply.code, reply.data, 0);
}

namespace {

// Signing up and giving up share this record of 56 bytes, of which only the first 12 are filled;
// the request id tells the two apart.
int MatchSign(CGameConnection& c, CGameApp& app, int id) {
  std::uint8_t record[56] = {};
  WriteInt(record + 0, app.GetUserID());
  WriteInt(record + 4, app.GetGameID());
  WriteInt(record + 8, app.GetRoomID());
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return c.ProcessRequest(text, id, reply.length, record, reply.code, reply.data, 0);
}

}  // namespace

int CGameConnection::SignUpMatch() { return MatchSign(*this, *app_, kRequestSignUpMatch); }

int CGameConnection::GiveUpMatch() { return MatchSign(*this, *app_, kRequestGiveUpMatch); }

// Puts the reason behind the seat header and does not wait. The other side of the exchange is
// SendQuitAnswer, which uses a record of its own size.
int CGameConnection::SendQuitRequest(const std::string& reason) {
  std::uint8_t record[req::quit::kSize] = {};
  FillSeatHeader(record);
  PutText(record, req::quit::kReason, req::quit::kReasonField, reason);
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return ProcessRequest(text, kRequestQuit, reply.length, record, reply.code, reply.data, 0);
}

namespace {

// Carries an answer to another player's question: the seat header of the one who answers, then the
// user who asked. The request id tells a quit question from a card view question.
int Answer(CGameConnection& c, CGameApp& app, int id, int userId, int answer) {
  std::uint8_t record[req::quit::kAnswerSize] = {};
  WriteInt(record + 0, app.GetUserID());
  WriteInt(record + 4, app.GetRoomID());
  WriteInt(record + 8, app.GetOwnTable());
  WriteInt(record + 12, app.GetChairNo());
  WriteInt(record + req::quit::kAskingUser, userId);
  WriteInt(record + req::quit::kAnswer, answer);
  std::string text;
  ReplyBlock reply;
  reply.length = sizeof record;
  return c.ProcessRequest(text, id, reply.length, record, reply.code, reply.data, 0);
}

}  // namespace

int CGameConnection::SendQuitAnswer(int userId, int answer) {
  return Answer(*this, *app_, kRequestQuitAnswer, userId, answer);
}

int CGameConnection::SendCardViewAnswer(int userId, int answer) {
  return Answer(*this, *app_, kRequestCardViewAnswer, userId, answer);
}

// Chooses between the two sizes of the enter request and always returns 1. The record must have
// room for kSizeWithEntry bytes, whichever size comes out.
int CGameConnection::FillEnterExtra(std::uint8_t* record, int& length) {
  length = static_cast<int>(req::enter::kSize);
  if (!app_->TestRoomKindBit6()) return 1;
  PlayerEntry entry;
  // Without an own record the entry goes out as its constructor left it; the longer size is sent
  // all the same.
  if (const UserRecord* own = app_->FindUserRecord(app_->GetUserID())) CGameApp::MakePlayerEntry(entry, *own);
  std::memcpy(record + req::enter::kEntry, entry.bytes.data(), PlayerEntry::kSize);
  length = static_cast<int>(req::enter::kSizeWithEntry);
  return 1;
}

// Fills the whole record even when the own user record is missing, and returns 0 in that case.
int CGameConnection::FillEnterRequest(std::uint8_t* record) {
  const UserRecord* own = app_->FindUserRecord(app_->GetUserID());
  // Taken from the user record and not from GetUserID(), so that a missing record shows up as 0,
  // the value EnterRoom tests for.
  WriteInt(record + req::enter::kUserId, own ? own->Int(user_field::kUserId) : 0);
  WriteInt(record + req::enter::kFlags, own ? own->Int(user_field::kFlags) : 0);
  WriteInt(record + req::enter::kGameId, app_->GetGameID());
  WriteInt(record + req::enter::kRoomId, app_->GetRoomID());
  WriteInt(record + req::enter::kTable, app_->GetOwnTable());
  WriteInt(record + req::enter::kChair, app_->GetChairNo());
  PutText(record, req::enter::kMachineId, req::kMachineIdSize, app_->GetMachineUniqueID());
  WriteInt(record + req::enter::kWatch, app_->IsLookOn());
  WriteInt(record + req::enter::kRequestWord, app_->GetEnterRequestWord());
  WriteInt(record + req::enter::kRoomWord304, app_->GetRoomWord304());
  return own != nullptr;
}

// The counterpart of FillEnterRequest for matches, with its own offsets. It adds the table list
// word and room word 296 and has no enter request word, so the two layouts cannot stand in for
// each other.
int CGameConnection::FillMatchRequest(std::uint8_t* record) {
  const UserRecord* own = app_->FindUserRecord(app_->GetUserID());
  WriteInt(record + req::match::kUserId, own ? own->Int(user_field::kUserId) : 0);
  WriteInt(record + req::match::kFlags, own ? own->Int(user_field::kFlags) : 0);
  WriteInt(record + req::match::kGameId, app_->GetGameID());
  WriteInt(record + req::match::kTableListWord1, app_->GetTableListWord1());
  WriteInt(record + req::match::kRoomId, app_->GetRoomID());
  WriteInt(record + req::match::kTable, app_->GetOwnTable());
  WriteInt(record + req::match::kChair, app_->GetChairNo());
  PutText(record, req::match::kMachineId, req::kMachineIdSize, app_->GetMachineUniqueID());
  WriteInt(record + req::match::kWatch, app_->IsLookOn());
  WriteInt(record + req::match::kRoomWord296, app_->GetRoomWord296());
  WriteInt(record + req::match::kRoomWord304, app_->GetRoomWord304());
  return own != nullptr;
}

// This reply goes to the table record, whereas the other two enter replies fill the table state.
void CGameConnection::CopyEnterReply(const std::uint8_t* reply, int length) {
  CopyClipped(app_->GetTableRecord(), reply, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Stores the reply to a player coming back. It is the bare table state, except in rooms of kind
// bit 3 for a player who does not look on: there a counted list of players stands before the
// state.
void CGameConnection::CopyEnterReply2(const std::uint8_t* reply, int length) {
  const std::size_t size = reply && length > 0 ? static_cast<std::size_t>(length) : 0;
  if (!app_->TestRoomKindBit3() || app_->IsLookOn()) {
    CopyClipped(app_->GetTableState(), reply, size);
    return;
  }
  // The table players first; a count that does not fit the reply leaves state and seats alone.
  if (!app_->UpdateTablePlayers(reply, size)) return;
  // Read only after UpdateTablePlayers has accepted the reply. With a count of 3 the state begins
  // three entries after kPlayersAt.
  const std::size_t n = static_cast<std::size_t>(ReadInt(reply, size, req::kPlayersCountWord));
  const std::size_t stateAt = req::kPlayersAt + req::kEntrySize * n;
  // The subtraction is unsigned: a stateAt beyond the size would wrap to a huge length. The check
  // on the count above must therefore stay ahead of it.
  CopyClipped(app_->GetTableState(), reply + stateAt, size - stateAt);
}

void CGameConnection::CopyEnterReply3(const std::uint8_t* reply, int length) {
  CopyClipped(app_->GetTableState(), reply, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Returns 1 only when the server agrees to the change. One who looks on gets 0 without a request
// and without a text.
int CGameConnection::ChangeTable(std::string& errorText) {
  if (app_->IsLookOn()) return 0;
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  if (!HeaderRequest(*this, record, kRequestChangeTable, errorText, 1, reply)) return 0;
  if (reply.code == kReplyOk) return 1;
  if (reply.code == kReplyChangeTooOften) {
    // The text carries the chat window's markup and goes both to the chat and to the caller, so a
    // caller that shows it again would repeat it.
    errorText = " <z=ov系统通知> <c=255>您的换桌操作过于频繁，请稍等片刻!\r\n";
    app_->AddChatText(errorText);
  }
  return 0;
}

// Applies only to a player who does not look on, in rooms with both kind bits 1 and 7; elsewhere
// it returns 0 unsent. Unlike CheckSilverLimits it adds no text for a refusal other than the two
// limits.
int CGameConnection::Request201302(std::string& errorText) {
  if (app_->IsLookOn() || !app_->TestRoomKindBit1() || !app_->TestRoomKindBit7()) return 0;
  std::uint8_t record[req::kHeaderRecordSize] = {};
  FillSeatHeader(record);
  ReplyBlock reply;
  if (!HeaderRequest(*this, record, kRequestStartCheck, errorText, 1, reply)) return 0;
  return SilverReply(reply.code, reply.data, reply.length);
}

namespace {

void FillSafeQuery(std::uint8_t* record, CGameApp& app) {
  WriteInt(record + req::safe::kQueryUserId, app.GetUserID());
  WriteInt(record + req::safe::kQueryGameId, app.GetGameID());
  SetRecordText(record + req::safe::kQueryMachineId, req::kMachineIdSize, app.GetMachineUniqueID());
}

// Fills what both directions of a transfer have in common. The direction word and the answer stay
// zero unless the caller writes them afterwards.
void FillTransfer(std::uint8_t* record, CGameApp& app, int amount) {
  WriteInt(record + req::safe::kUserId, app.GetUserID());
  WriteInt(record + req::safe::kGameId, app.GetGameID());
  WriteInt(record + req::safe::kRoomId, app.GetRoomID());
  WriteInt(record + req::safe::kTable, app.GetOwnTable());
  WriteInt(record + req::safe::kChair, app.GetChairNo());
  WriteInt(record + req::safe::kAmount, amount);
  SetRecordText(record + req::safe::kMachineId, req::kMachineIdSize, app.GetMachineUniqueID());
  const UserRecord* seat = app.GetSeat(app.GetChairNo());
  // The silver is that of the player in the own chair as the mirror knows it, or 0 when the chair
  // has no record.
  WriteInt(record + req::safe::kSilver, seat ? seat->Int(user_field::kSilver) : 0);
}

}  // namespace

// The out buffer must hold kBoxInfoSize bytes and is written only when 1 is returned.
int CGameConnection::QuerySafeBox(std::string& errorText, std::uint8_t* out) {
  if (app_->IsLookOn()) return 0;
  std::uint8_t record[req::safe::kQuerySize] = {};
  FillSafeQuery(record, *app_);
  ReplyBlock reply;
  reply.length = sizeof record;
  if (!ProcessRequest(errorText, kRequestQuerySafeBox, reply.length, record, reply.code, reply.data, 1)) return 0;
  // A kReplyOk that is too short counts as a failure; having no text of its own, it ends as
  // "操作失败！".
  if (reply.code == kReplyOk && reply.Size() >= req::safe::kBoxInfoSize) {
    std::memcpy(out, reply.data, req::safe::kBoxInfoSize);
    return 1;
  }
  GetSafeBoxErrorText(errorText, reply.code);
  return 0;
}

// Moves silver from the game into the safe box. The amount is input and output: one refusal
// replaces it by the sum the server would allow. The code is set only once an answer has arrived,
// so the caller has to initialise it.
int CGameConnection::TransferToSafeBox(std::string& errorText, int& amount, int& code) {
  if (!app_->IsSilverTransferAllowed()) return 0;
  std::uint8_t record[req::safe::kTransferSize] = {};
  FillTransfer(record, *app_, amount);
  // Marks the deposit; TransferToGame leaves this word at zero.
  WriteInt(record + req::safe::kDirection, 1);
  ReplyBlock reply;
  reply.length = sizeof record;
  if (!ProcessRequest(errorText, kRequestTransferToSafeBox, reply.length, record, reply.code, reply.data, 1)) return 0;
  code = reply.code;
  switch (reply.code) {
    case kReplyOk: return 1;
    case kReplyNotEnoughSilver: errorText = "您的划帐数额超过现在拥有的金额。"; break;
    case kReplyDepositForbidden: errorText = Format("系统禁止在【%s】里存放银子。", app_->GetRoomTitle().c_str()); break;
    case kReplyTooFewGames:
      errorText = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 局才能转出。", reply.Word(0));
      break;
    case kReplyTooFewMinutes:
      errorText = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两，\r\n请您至少玩 %d 分钟才能转出。", reply.Word(0));
      break;
    case kReplyKeepSilver: {
      // The first word is what the player has to count with, the second what must remain: 5000 and
      // 1000 allow 4000, and that sum also goes back in amount.
      const int allowed = reply.Word(0) - reply.Word(4);
      errorText = Format("很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出%d两。(至少保留%d两)", allowed,
                         reply.Word(4));
      amount = allowed;
      break;
    }
    case kReplyGameReady: errorText = "已经准备的游戏不能划帐。"; break;
    case kReplyGamePlaying: errorText = "正在玩的游戏不能划帐。"; break;
    case kReplyBelowRoomMinimum: errorText = Format("低于房间最低银子限制【%d两】。", reply.Word(0)); break;
    default: GetSafeBoxErrorText(errorText, reply.code); break;
  }
  return 0;
}

// Moves silver from the safe box into the game, with the answer to the protection question. The
// text is set on success as well, so a filled errorText does not mean failure; only the result
// tells.
int CGameConnection::TransferToGame(std::string& errorText, int amount, const std::string& answer) {
  if (!app_->IsSilverTransferAllowed()) return 0;
  std::uint8_t record[req::safe::kTransferSize] = {};
  FillTransfer(record, *app_, amount);
  PutText(record, req::safe::kAnswer, req::safe::kAnswerField, answer);
  ReplyBlock reply;
  reply.length = sizeof record;
  if (!ProcessRequest(errorText, kRequestTransferToGame, reply.length, record, reply.code, reply.data, 1)) return 0;
  const std::string title = app_->GetRoomTitle();
  switch (reply.code) {
    case kReplyOk: errorText = "银子已经成功划入您指定的游戏。"; return 1;
    // In this request the code stands for a wrong answer to the protection question;
    // GetFullErrorText has a different text for the same number.
    case 1011: errorText = "保护密码计算结果错误。"; break;
    case kReplyNotEnoughSilver: errorText = "您的保险箱里的银子不够。"; break;
    case kReplyTakeLocked: errorText = "由于您连续的保护密码计算结果错误,系统禁止您在这段时间内取银子。"; break;
    case kReplyDepositForbidden: errorText = Format("系统禁止在【%s】里存放银子。", title.c_str()); break;
    case kReplyGameReady: errorText = "已经准备的游戏不能划帐。"; break;
    case kReplyGamePlaying: errorText = "正在玩的游戏不能划帐。"; break;
    case kReplyAboveRoomMaximum: errorText = Format("高于房间最高银子限制【%d两】。", reply.Word(0)); break;
    case kReplyDailyLimit: {
      const int moved = reply.Word(0);
      const int limit = reply.Word(4);
      // With a limit of 10000 and 7500 already moved, 2500 are left to move. At 10000 moved the
      // difference is 0, below 1, and the text points to tomorrow.
      errorText = limit - moved < 1
                      ? Format("系统限定每日划入【%s】不能超过%d两，\r\n今天您已经超限，到明天才能划银。", title.c_str(), limit)
                      : Format("系统限定每日划入【%s】不能超过%d两，\r\n今天您最多还可以划入%d两。", title.c_str(), limit,
                               limit - moved);
      break;
    }
    default: GetSafeBoxErrorText(errorText, reply.code); break;
  }
  return 0;
}

// Fetches the data for the protection question, which TransferToGame answers. The out buffer must
// hold kChallengeSize bytes and is filled only on 1; code is set whenever an answer arrives. It
// has no test for looking on, unlike QuerySafeBox.
int CGameConnection::QueryProtectChallenge(std::string& errorText, std::uint8_t* out, int& code) {
  std::uint8_t record[req::safe::kQuerySize] = {};
  FillSafeQuery(record, *app_);
  ReplyBlock reply;
  reply.length = sizeof record;
  if (!ProcessRequest(errorText, kRequestQueryProtectChallenge, reply.length, record, reply.code, reply.data, 1)) {
    return 0;
  }
  code = reply.code;
  if (reply.code == kReplyOk && reply.Size() >= req::safe::kChallengeSize) {
    std::memcpy(out, reply.data, req::safe::kChallengeSize);
    return 1;
  }
  GetSafeBoxErrorText(errorText, reply.code);
  return 0;
}

// Always replaces the text, with a general one for unknown codes, so nothing the server put there
// survives this call.
void CGameConnection::GetSafeBoxErrorText(std::string& out, int code) {
  switch (code) {
    case kReplyNotSupported: out = "该功能暂不支持。"; break;
    case kReplyMaintenance: out = "非常抱歉，系统正在维护中，请稍候再操作。"; break;
    // For the safe box a lost link and a needed login share one text; GetFullErrorText tells them
    // apart.
    case kReplyLinkLost:
    case kReplyLoginAgain: out = "请求失败，请您重新登录大厅进行身份验证。"; break;
    case kReplyPasswordLength: out = "密码位数不正确。"; break;
    case kReplyHallLogin: out = "请先登录游戏大厅。"; break;
    case kReplyRoomClosed: out = "对不起，此房间已关闭，请到别的房间。"; break;
    case kReplyRoomPaused: out = "该房间暂时关闭，请换一个房间。"; break;
    case kReplyRoomNotOpen: out = "房间未开放。"; break;
    case kReplyServerBusy: out = "服务器繁忙！"; break;
    case kReplyAccountDisabled: out = "帐户已被禁用，请与管理员联系。"; break;
    default: out = "操作失败！"; break;
  }
}

// Leaves the text untouched for a code it does not know. A caller that wants to notice this must
// clear the string first, as CheckSilverLimits does.
void CGameConnection::GetFullErrorText(std::string& out, int code) {
  switch (code) {
    case 1000: out = "对象不存在。"; break;
    case 1001: out = "对象已存在。"; break;
    case 1010: out = "请求处理失败。"; break;
    case 1011: out = "无效的参数。"; break;
    case 1020: out = "密码错误。"; break;
    case kReplyUnsupported: out = "不支持的请求。"; break;
    case kReplyNotSupported: out = "该功能暂不支持。"; break;
    case kReplyMaintenance: out = "非常抱歉，系统正在维护中，请稍候再操作。"; break;
    case kReplyPasswordTooSimple: out = "密码太简单，容易被盗号，请换一个密码。"; break;
    case kReplyLinkLost: out = "与服务器连接已经断开。"; break;
    case kReplyLoginAgain: out = "请求失败，请您重新登录大厅进行身份验证。"; break;
    case kReplyNoPermission: out = "没有许可！"; break;
    case kReplyPasswordLength: out = "密码位数不正确。"; break;
    case kReplyHallLogin: out = "请先登录游戏大厅。"; break;
    case kReplyRoomClosed: out = "对不起，此房间已关闭，请到别的房间。"; break;
    case kReplyUserNameLength: out = "用户名位数不正确。"; break;
    case kReplyRoomPaused: out = "该房间暂时关闭，请换一个房间。"; break;
    case kReplyBadIdNumber: out = "身份证号码无效，请准确输入您本人的身份证号码。"; break;
    case kReplyBadRealName: out = "真实姓名无效，请准确输入您本人的真实姓名。"; break;
    case kReplyRoomNotOpen: out = "房间未开放。"; break;
    case kReplyServerBusy: out = "服务器繁忙！"; break;
    case kReplyAccountDisabled: out = "帐户已被禁用，请与管理员联系。"; break;
    default: break;
  }
}
