// The card-game level of the game-server link: the requests every card game sends (play, pass,
// game message, exception report, card-view ask and answer, show-hand choice), a 5 s reply wait
// for all card-game requests, and a log line for each waited card-game request that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/app/GameConnection.h"
#include "rules/Records.h"

constexpr int kCardRequestTimeout = 5;
constexpr int kCardRequestFailed = 10100;  // a card-level request that failed; never on the wire

// Wire sizes of the card-game requests.
constexpr std::size_t kGameMessageHeadSize = 20;
constexpr std::size_t kPassRequestSize = 56;
constexpr std::size_t kExceptionReportSize = 128;
constexpr std::size_t kCardViewAskSize = 32;
constexpr std::size_t kCardViewAnswerSize = 40;
constexpr std::size_t kShowHandChoiceSize = 40;

// The bytes of a throw request: head and the play's leading fields and its counted ids. The count
// is clamped to the play's capacity so a damaged record never reads past it.
std::size_t ThrowRequestSize(const ThrowRecord& record);
std::size_t WriteThrowRequest(const ThrowRecord& record, std::uint8_t* out);  // out: 320 bytes
void WritePassRequest(const PassRecord& record, std::uint8_t* out);           // out: 56 bytes

class CCardConnection : public CGameConnection {
 public:
  explicit CCardConnection(CGameApp* app) : CGameConnection(app), app_(app) {}
  ~CCardConnection() override { Close(); }  // the socket thread ends before this object goes

  int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                     char*& replyData, int waitReply) override;
  int GetRequestTimeout(int requestId) override;
  int ReportException(int code, const void* data, int length) override;
  int SendCardViewAnswer(int userId, int answer) override;
  void CopyEnterReply(const std::uint8_t* reply, int length) override;
  virtual int SendRequest229550();
  virtual int SendThrow(std::string& errorText, const ThrowRecord& record);
  virtual int SendPass(std::string& errorText, const PassRecord& record);
  virtual int SendShowHandChoice(int first, int second);

  // Reply code, or 10100.
  int SendGameData(int messageId, int length, const void* payload, int waitReply);
  // The reply block (free with PexFreeMessageData) or null; on failure code 10100 and length 0.
  char* SendGameDataWait(int messageId, int& replyCode, int& length, const void* payload);

  // The last notification handled completely: code, game-message id (or 0), payload length and
  // the tick its handling ended. Kept for the exception report.
  void SetLastCompleted(const std::int32_t words[4]);

 private:
  CGameApp* app_;
  void FillSeatHead(std::uint8_t* record) const;
  // A payload-less request that frees any reply.
  int SendRecord(int requestId, std::uint8_t* record, int length, int waitReply, int& replyCode);
  bool BuildGameMessage(int messageId, int length, const void* payload, std::string& block) const;
};
