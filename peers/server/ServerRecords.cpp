/*
 * Checks the raw bytes of client requests and turns them into typed records, and builds game
 * messages in the layout the game message reader takes. RequestSizeOk ties each request code to
 * the sizes it may have, and the readers settle the size, through it or by their own comparison,
 * before they touch an offset. That order matters because the raw word access below them checks no
 * bounds. A reader answers false for a malformed request, and the functions keep no state between
 * calls.
 */
#include "peers/server/ServerRecords.h"

#include <cstring>

#include "rules/PlayerEntry.h"

namespace zsrv {

// Sizes are exact except for three codes: entering a room has a longer form that only rooms with
// the kRoomKindPlayerEntry bit accept, and throws and game messages vary within limits. An unknown
// code fails at any size.
bool RequestSizeOk(std::uint32_t code, std::size_t size, int roomKind) {
  switch (code) {
    case kRequestCheckVersion: return size == 0;
    case kRequestNetStats: return size == 16;
    case kRequestRoomOptions: case kRequestTableState: case kRequestStart: case kRequestMatchCheck:
    case kRequestCheckSilver: case kRequestMatchStep: case kRequestUserInfo: case kRequestChangeTable:
    case kRequestStartCheck: case kRequestCardViewAsk: case kRequestSurrenderAsk:
      return size == 32;
    case kRequestValue: return size == 36;
    case kRequestCallPlayer: case kRequestQuitAnswer: case kRequestShowHandChoice: case kRequestCardViewAnswer:
    case kRequestSurrenderAnswer:
      return size == 40;
    case kRequestSignUpMatch: case kRequestGiveUpMatch: case kRequestPass: return size == 56;
    case kRequestQuerySafeBox: case kRequestQueryProtectChallenge: return size == 76;
    case kRequestQuit: return size == 84;
    case kRequestSeatAction: case kRequestLeaveTable: return size == 96;
    case kRequestEnterRoom: return size == 108 || (size == 244 && (roomKind & kRoomKindPlayerEntry) != 0);
    case kRequestTransferToGame: case kRequestTransferToSafeBox: return size == 112;
    case kRequestException: case kRequestChat: case kRequestChat2: return size == 128;
    case kRequestEnterMatch: return size == 176;
    case kRequestThrow: {
      // The lower limit is tested first, since the unsigned subtraction would wrap for a request
      // shorter than the head. With 108 bytes after the head n is 27 and passes; with 112 it is 28
      // and fails.
      if (size < kThrowHeadSize + 4 || (size - kThrowHeadSize) % 4 != 0) return false;
      const std::size_t n = (size - kThrowHeadSize) / 4;
      return n >= 1 && n <= 27;
    }
    case kRequestGameMessage: return size >= kGameMessageHead && size <= kGameMessageHead + kGameMessageMaxPayload;
    default: return false;
  }
}

// The caller must have made sure that four bytes are there at the offset.
std::int32_t Word(const std::uint8_t* data, std::size_t offset) { return rules::LoadLe32(data + offset); }

void PutWord(std::uint8_t* data, std::size_t offset, std::int32_t value) { rules::StoreLe32(data + offset, value); }

// Unlike the raw form, this one grows the buffer, filling with zeros: a word at offset 8 of an
// empty vector leaves 12 bytes.
void PutWord(std::vector<std::uint8_t>& data, std::size_t offset, std::int32_t value) {
  if (data.size() < offset + 4) data.resize(offset + 4);
  rules::StoreLe32(data.data() + offset, value);
}

namespace {

// The text of a fixed field, or false when it has no NUL inside the field.
bool FieldText(const std::uint8_t* field, std::size_t size, std::string& out) {
  // The search stops at the field's end, so an unterminated field cannot run into the next one;
  // out is untouched then.
  const void* end = std::memchr(field, 0, size);
  if (end == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(field), static_cast<const std::uint8_t*>(end) - field);
  return true;
}

}  // namespace

// Fills a local record and moves it to out only after the last check, so a refused request leaves
// out as it was.
bool ReadEnterRoom(const std::uint8_t* data, std::size_t size, int roomKind, EnterRoomRequest& out) {
  if (data == nullptr || !RequestSizeOk(kRequestEnterRoom, size, roomKind)) return false;
  EnterRoomRequest r;
  r.userId = Word(data, 0);
  r.flags = Word(data, 4);
  r.gameId = Word(data, 8);
  r.roomId = Word(data, 12);
  r.table = Word(data, 16);
  r.chair = Word(data, 20);
  r.watch = Word(data, 56);
  if (!FieldText(data + 24, 32, r.machineId)) return false;
  if (size == 244) {
    // The own entry's name field need not be terminated: at most its 32 bytes.
    const char* name = reinterpret_cast<const char*>(data + 108 + 36);
    r.name.assign(name, strnlen(name, 32));
  }
  // Table and chair may be 0. Only negatives are refused, as the room's own limits are not known
  // here.
  if (r.userId <= 0 || r.table < 0 || r.chair < 0 || (r.watch != 0 && r.watch != 1)) return false;
  out = std::move(r);
  return true;
}

// An empty reason is accepted, while ReadChatText refuses an empty text.
bool ReadQuitReason(const std::uint8_t* data, std::size_t size, std::string& reason) {
  if (data == nullptr || size != 84) return false;
  return FieldText(data + 20, 64, reason);
}

bool ReadChatText(const std::uint8_t* data, std::size_t size, std::string& text) {
  if (data == nullptr || size != 128) return false;
  std::string t;
  if (!FieldText(data + kChatTextOffset, kChatTextMax, t) || t.empty()) return false;
  text = std::move(t);
  return true;
}

bool ReadGameMessage(const std::uint8_t* data, std::size_t size, GameMessage& out) {
  if (data == nullptr || !RequestSizeOk(kRequestGameMessage, size, 0)) return false;
  const std::int32_t n = Word(data, 16);
  // The length word must match the bytes that really follow the head.
  if (n < 0 || static_cast<std::size_t>(n) != size - kGameMessageHead) return false;
  if (Word(data, 12) != 0) return false;
  GameMessage m;
  m.roomId = Word(data, 0);
  m.userId = Word(data, 4);
  m.id = Word(data, 8);
  std::size_t want;
  switch (m.id) {
    case kGameMsgPlayerOnline: case kGameMsgClockStop: want = 0; break;
    case kGameMsgAutoOn: case kGameMsgAutoOff: want = 4; break;
    case kGameMsgJudge: want = 8; break;
    default: return false;  // nothing else comes from a client
  }
  // Each id has one exact payload size, so a handler can read its words without measuring again.
  if (static_cast<std::size_t>(n) != want) return false;
  m.payload.assign(data + kGameMessageHead, data + size);
  out = std::move(m);
  return true;
}

std::vector<std::uint8_t> BuildGameMessage(std::int32_t roomId, std::int32_t userId, std::int32_t id,
                                           const std::vector<std::int32_t>& payload) {
  // Zero filling leaves word 12 at 0, which ReadGameMessage insists on. Two payload words give a
  // length word of 8.
  std::vector<std::uint8_t> out(kGameMessageHead + 4 * payload.size(), 0);
  PutWord(out, 0, roomId);
  PutWord(out, 4, userId);
  PutWord(out, 8, id);
  PutWord(out, 16, static_cast<std::int32_t>(4 * payload.size()));
  for (std::size_t i = 0; i < payload.size(); ++i) PutWord(out, kGameMessageHead + 4 * i, payload[i]);
  return out;
}

bool ReadThrowRequest(const std::uint8_t* data, std::size_t size, ThrowRecord& out) {
  if (data == nullptr || !RequestSizeOk(kRequestThrow, size, 0)) return false;
  // The count must explain the whole size: 3 goes only with kThrowHeadSize + 12 bytes.
  if (static_cast<std::size_t>(Word(data, offsetof(ThrowRecord, play.count))) * 4 + kThrowHeadSize != size)
    return false;
  ThrowRecord t;
  if (!ReadThrowRecord(data, size, t)) return false;
  // The claimed type only narrows what the rules look for; it can never widen it.
  t.play.type = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.play.type) & kViewPlayMask);
  // A claim with no bit inside kViewPlayMask has become 0 and names no play.
  if (t.play.type == 0) return false;
  out = t;
  return true;
}

bool ReadPassRequest(const std::uint8_t* data, std::size_t size, PassRecord& out) {
  if (data == nullptr || !RequestSizeOk(kRequestPass, size, 0)) return false;
  return ReadPassRecord(data, size, out);
}

bool ReadTransfer(const std::uint8_t* data, std::size_t size, TransferRequest& out) {
  if (data == nullptr || size != 112) return false;
  std::string answer;
  // Nine digits at most keep the value at or below 999999999, so the sum below cannot overflow 32
  // bits.
  if (!FieldText(data + 24, 24, answer) || answer.size() > 9) return false;
  std::int32_t value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return false;
    // "407" runs through 4 and 40 to 407; an empty answer skips the loop and gives 0.
    value = value * 10 + (c - '0');
  }
  out.amount = Word(data, 20);
  out.answer = value;
  return true;
}

}  // namespace zsrv
