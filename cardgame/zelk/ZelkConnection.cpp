/*
 * Adds surrender messages and a second copy of the table state to the card level's link. A
 * surrender request is built in a local buffer as fixed-size little-endian words read from the
 * app, then handed to the frame's ProcessRequest without waiting for a reply. The app must
 * therefore already hold the current user, room, table and chair when a send method is called.
 */
#include "cardgame/zelk/ZelkConnection.h"

#include <cstring>

#include "cardgame/zelk/ZelkApp.h"
#include "frame/app/GameApp.h"

namespace {

void PutWord(std::uint8_t* out, std::size_t offset, std::int32_t value) {
  // Shifting the unsigned value gives the same byte order on every host and is well defined for
  // negatives: 258 becomes 02 01 00 00, and -1 becomes four FF bytes.
  const auto v = static_cast<std::uint32_t>(value);
  out[offset] = static_cast<std::uint8_t>(v);
  out[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  out[offset + 2] = static_cast<std::uint8_t>(v >> 16);
  out[offset + 3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

int CZelkConnection::ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                                    char*& replyData, int waitReply) {
  // The card level already logs a failed waited game request and counts an unwaited one as done.
  return CCardConnection::ProcessRequest(errorText, requestId, length, data, replyCode, replyData, waitReply);
}

int CZelkConnection::RequestTableState(std::string& errorText) {
  const int ok = CCardConnection::RequestTableState(errorText);
  // The holder is updated only after a successful request, so a failure leaves its earlier state
  // alone. The result does not depend on the copy.
  if (ok)
    if (auto* app = dynamic_cast<CZelkApp*>(GetApp())) app->CopyTableStateToHolder();
  return ok;
}

void CZelkConnection::BuildSurrenderAsk(std::uint8_t out[kSurrenderAskSize]) const {
  CGameApp* app = const_cast<CZelkConnection*>(this)->GetApp();
  // Only the first 16 of the 32 bytes are filled below; clearing keeps stack contents out of the
  // rest. The constant is needed because sizeof on an array parameter gives the size of a pointer.
  std::memset(out, 0, kSurrenderAskSize);
  PutWord(out, 0, app->GetUserID());
  PutWord(out, 4, app->GetRoomID());
  PutWord(out, 8, app->GetTableNo());
  PutWord(out, 12, app->GetChairNo());
}

void CZelkConnection::BuildSurrenderAnswer(int askingUserId, int answer, std::uint8_t out[kSurrenderAnswerSize]) const {
  CGameApp* app = const_cast<CZelkConnection*>(this)->GetApp();
  std::memset(out, 0, kSurrenderAnswerSize);
  PutWord(out, 0, app->GetUserID());
  PutWord(out, 4, app->GetRoomID());
  PutWord(out, 8, app->GetTableNo());
  PutWord(out, 12, app->GetChairNo());
  PutWord(out, 16, askingUserId);
  // Only the low byte of the answer is kept: 1 stays 1, while -1 goes out as 255.
  PutWord(out, 20, answer & 0xFF);
}

int CZelkConnection::SendSurrenderAsk() {
  std::uint8_t body[kSurrenderAskSize];
  BuildSurrenderAsk(body);
  std::string text;
  int length = static_cast<int>(sizeof body);
  int code = 0;
  char* reply = nullptr;
  // The card level counts every unwaited request as done; the view must know when this one was
  // not sent, so the frame's own send result is returned.
  return CGameConnection::ProcessRequest(text, kRequestSurrenderAsk, length, body, code, reply, 0);
}

int CZelkConnection::SendSurrenderAnswer(int askingUserId, int answer) {
  std::uint8_t body[kSurrenderAnswerSize];
  BuildSurrenderAnswer(askingUserId, answer, body);
  std::string text;
  int length = static_cast<int>(sizeof body);
  int code = 0;
  char* reply = nullptr;
  return CGameConnection::ProcessRequest(text, kRequestSurrenderAnswer, length, body, code, reply, 0);
}
