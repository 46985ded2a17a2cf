/*
 * Turns card-game actions into fixed-layout byte records and sends them to the game server. Each
 * sender fills a buffer, passes it to ProcessRequest, which calls the base link and logs failed
 * card requests, and then frees the reply block; SendGameDataWait instead gives that block to its
 * caller. The length argument works both ways: the body size goes in and the reply size is read
 * from it afterwards. Layouts differ between records in the order of user, room, table and chair,
 * so offsets cannot be copied from one to another.
 */
#include "cardgame/template/CardConnection.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/app/FrameRecords.h"
#include "frame/app/GameApp.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexMessage.h"
#include "platform/core/Clock.h"

namespace {

// Wraps the block in a temporary PexMessage because the library has to free it, not delete or
// free. The caller's pointer is nulled, so a second call does nothing.
void FreeReply(char*& reply, int length) {
  if (!reply) return;
  PexMessage owned;
  owned.data = reinterpret_cast<std::uint8_t*>(reply);
  owned.length = length;
  PexFreeMessageData(&owned);
  reply = nullptr;
}

// The comparison is unsigned, so a negative id counts as a very large one: -1 compares as
// 4294967295. The base value itself is not a card request.
bool IsCardRequest(int requestId) {
  return static_cast<std::uint32_t>(requestId) > static_cast<std::uint32_t>(kCardRequestBase);
}

}  // namespace

// Five cards give the head plus 20 bytes; a zero or negative count gives the head alone.
std::size_t ThrowRequestSize(const ThrowRecord& record) {
  const int count = std::clamp(record.play.count, 0, kPlayMaxCards);
  return kThrowHeadSize + 4 * static_cast<std::size_t>(count);
}

// Clears the whole record first, so the words not written here (offsets 16 and 28 to 47) go out as
// zero. The buffer must hold a full ThrowRecord even when the returned size is smaller.
std::size_t WriteThrowRequest(const ThrowRecord& record, std::uint8_t* out) {
  std::memset(out, 0, sizeof(ThrowRecord));
  WriteInt(out + 0, record.userId);
  WriteInt(out + 4, record.roomId);
  WriteInt(out + 8, record.table);
  WriteInt(out + 12, record.chair);
  WriteInt(out + 20, record.nextChair);
  WriteInt(out + 24, record.place);
  WriteInt(out + 48, record.play.type);
  WriteInt(out + 52, record.play.mask);
  WriteInt(out + 56, record.play.key);
  // The clamped count is what goes on the wire, so it agrees with the ids written after it and
  // with ThrowRequestSize.
  const int count = std::clamp(record.play.count, 0, kPlayMaxCards);
  WriteInt(out + 60, count);
  for (int i = 0; i < count; ++i) WriteInt(out + 64 + 4 * i, record.play.ids[i]);
  return ThrowRequestSize(record);
}

// Chair comes before table here, the reverse of the throw record. Bytes 20 to 55 stay zero.
void WritePassRequest(const PassRecord& record, std::uint8_t* out) {
  std::memset(out, 0, kPassRequestSize);
  WriteInt(out + 0, record.userId);
  WriteInt(out + 4, record.roomId);
  WriteInt(out + 8, record.chair);
  WriteInt(out + 12, record.table);
  WriteInt(out + 16, record.nextChair);
}

// A nonzero result from the base class is returned unchanged. Failures of other requests go back
// without a log line here.
int CCardConnection::ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                                    char*& replyData, int waitReply) {
  const int ok = CGameConnection::ProcessRequest(errorText, requestId, length, data, replyCode, replyData, waitReply);
  // An unwaited request reports whether it went out: a caller must not act on a send that failed.
  if (!IsCardRequest(requestId) || ok) return ok;
  PexLog("ProcoessRequest Faild,ReQuestid:%ld,nResponse:%ld", static_cast<long>(requestId),
         static_cast<long>(replyCode));
  return 0;
}

int CCardConnection::GetRequestTimeout(int requestId) {
  if (IsCardRequest(requestId)) return kCardRequestTimeout;
  return CGameConnection::GetRequestTimeout(requestId);
}

// Fills the first 16 bytes, so callers put their own fields at offset 16 and up.
void CCardConnection::FillSeatHead(std::uint8_t* record) const {
  WriteInt(record + 0, app_->GetUserID());
  WriteInt(record + 4, app_->GetRoomID());
  WriteInt(record + 8, app_->GetTableNo());
  WriteInt(record + 12, app_->GetChairNo());
}

// Works on a copy of the length, because after the call it describes the reply that FreeReply
// releases. The error text is dropped.
int CCardConnection::SendRecord(int requestId, std::uint8_t* record, int length, int waitReply, int& replyCode) {
  std::string text;
  char* reply = nullptr;
  int size = length;
  replyCode = 0;
  const int ok = ProcessRequest(text, requestId, size, record, replyCode, reply, waitReply);
  FreeReply(reply, size);
  return ok;
}

// ReportException reads these four words back and places them at offsets 36 to 48.
void CCardConnection::SetLastCompleted(const std::int32_t words[4]) { SetLastNotification(words); }

// Sent without waiting for a reply, so the result only tells whether the report went out.
int CCardConnection::ReportException(int code, const void* data, int length) {
  std::uint8_t record[kExceptionReportSize] = {};
  FillSeatHead(record);
  WriteInt(record + 16, app_->IsLookOn());
  WriteInt(record + 20, code);
  // Only a payload long enough to hold the message id is read.
  std::int32_t messageId = 0;
  // The id sits at offset 8, where BuildGameMessage also puts it, so 8 + 4 = 12 bytes is the
  // shortest payload that holds it.
  if (code == kNotifyGameMessage && data && length >= 12)
    std::memcpy(&messageId, static_cast<const std::uint8_t*>(data) + 8, 4);
  WriteInt(record + 24, messageId);
  WriteInt(record + 28, length);
  WriteInt(record + 32, static_cast<std::int32_t>(plat::TickCount()));
  for (int i = 0; i < 4; ++i) WriteInt(record + 36 + 4 * i, GetLastNotification()[i]);
  int replyCode = 0;
  return SendRecord(kRequestException, record, sizeof record, 0, replyCode);
}

int CCardConnection::SendCardViewAnswer(int userId, int answer) {
  std::uint8_t record[kCardViewAnswerSize] = {};
  FillSeatHead(record);
  WriteInt(record + 16, userId);
  WriteInt(record + 20, answer);
  int replyCode = 0;
  return SendRecord(kRequestCardViewAnswer, record, sizeof record, 0, replyCode);
}

void CCardConnection::CopyEnterReply(const std::uint8_t* reply, int length) {
  CGameConnection::CopyEnterReply(reply, length);
}

// Carries the seat head alone; the other 16 of its 32 bytes are zero.
int CCardConnection::SendRequest229550() {
  std::uint8_t record[kCardViewAskSize] = {};
  FillSeatHead(record);
  int replyCode = 0;
  return SendRecord(kRequestCardViewAsk, record, sizeof record, 0, replyCode);
}

// The ids come from the record, not from the app, so the caller must have filled them. The
// server's reply code and kCardRequestFailed share the return value.
int CCardConnection::SendThrow(std::string& errorText, const ThrowRecord& record) {
  errorText.clear();
  std::uint8_t body[sizeof(ThrowRecord)];
  int length = static_cast<int>(WriteThrowRequest(record, body));
  int replyCode = 0;
  char* reply = nullptr;
  const int ok = ProcessRequest(errorText, kRequestThrow, length, body, replyCode, reply, 1);
  FreeReply(reply, length);
  return ok ? replyCode : kCardRequestFailed;
}

int CCardConnection::SendPass(std::string& errorText, const PassRecord& record) {
  errorText.clear();
  std::uint8_t body[kPassRequestSize];
  WritePassRequest(record, body);
  int length = static_cast<int>(sizeof body);
  int replyCode = 0;
  char* reply = nullptr;
  const int ok = ProcessRequest(errorText, kRequestPass, length, body, replyCode, reply, 1);
  FreeReply(reply, length);
  return ok ? replyCode : kCardRequestFailed;
}

// A refusal by the server and a failed request both give 0.
int CCardConnection::SendShowHandChoice(int first, int second) {
  std::uint8_t record[kShowHandChoiceSize] = {};
  FillSeatHead(record);
  WriteInt(record + 16, first);
  WriteInt(record + 20, second);
  int replyCode = 0;
  const int ok = SendRecord(kRequestShowHandChoice, record, sizeof record, 1, replyCode);
  return ok && replyCode == kReplyOk ? 1 : 0;
}

// A null payload is accepted only with length 0, which yields the 20-byte head alone. An 8-byte
// payload yields a 28-byte block with 8 at offset 16. Room comes before user here, and offset 12
// stays zero.
bool CCardConnection::BuildGameMessage(int messageId, int length, const void* payload, std::string& block) const {
  if (length < 0 || (length > 0 && !payload)) return false;
  block.assign(kGameMessageHeadSize + static_cast<std::size_t>(length), '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(block.data());
  WriteInt(p + 0, app_->GetRoomID());
  WriteInt(p + 4, app_->GetUserID());
  WriteInt(p + 8, messageId);
  WriteInt(p + 16, length);
  if (length > 0) std::memcpy(p + kGameMessageHeadSize, payload, static_cast<std::size_t>(length));
  return true;
}

int CCardConnection::SendGameData(int messageId, int length, const void* payload, int waitReply) {
  std::string block;
  if (!BuildGameMessage(messageId, length, payload, block)) return kCardRequestFailed;
  int replyCode = 0;
  const int ok = SendRecord(kRequestGameMessage, reinterpret_cast<std::uint8_t*>(block.data()),
                      static_cast<int>(block.size()), waitReply, replyCode);
  return ok ? replyCode : kCardRequestFailed;
}

// On success the caller owns the reply. A null return can also mean success with an empty reply,
// so failure has to be read from replyCode.
char* CCardConnection::SendGameDataWait(int messageId, int& replyCode, int& length, const void* payload) {
  std::string block;
  if (!BuildGameMessage(messageId, length, payload, block)) {
    replyCode = kCardRequestFailed;
    length = 0;
    return nullptr;
  }
  std::string text;
  char* reply = nullptr;
  int size = static_cast<int>(block.size());
  replyCode = 0;
  const int ok = ProcessRequest(text, kRequestGameMessage, size, block.data(), replyCode, reply, 1);
  if (!ok) {
    FreeReply(reply, size);
    replyCode = kCardRequestFailed;
    length = 0;
    return nullptr;
  }
  // Without a reply block, size may still hold the request's length, so 0 is reported instead.
  length = reply ? size : 0;
  return reply;
}
