// This game's level of the game-server link: the card level's requests with their failure log,
// and the two surrender requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cardgame/template/CardConnection.h"

constexpr std::size_t kSurrenderAskSize = 32;
constexpr std::size_t kSurrenderAnswerSize = 40;

class CZelkConnection : public CCardConnection {
 public:
  explicit CZelkConnection(CGameApp* app) : CCardConnection(app) {}
  ~CZelkConnection() override { Close(); }  // the socket thread ends before this object goes

  // Card and game requests (ids above 220000): 1 unless a waited one fails, which is logged.
  int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                     char*& replyData, int waitReply) override;

  // The table state of request 201140 goes to the game's holder as well as the frame's copy.
  int RequestTableState(std::string& errorText) override;

  // Sent without waiting: 1 once sent, 0 when the request could not go out.
  int SendSurrenderAsk();
  int SendSurrenderAnswer(int askingUserId, int answer);

  // The request bodies (little-endian words).
  void BuildSurrenderAsk(std::uint8_t out[kSurrenderAskSize]) const;
  void BuildSurrenderAnswer(int askingUserId, int answer, std::uint8_t out[kSurrenderAnswerSize]) const;
};
