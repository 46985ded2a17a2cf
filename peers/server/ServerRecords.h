// The records the game server takes from clients, each checked for its exact size and ranges
// before anything reads it, and the little helpers that write the records it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/Records.h"
#include "rules/WireCodes.h"

namespace zsrv {

inline constexpr char kUserOnlineText[] = "您已经在游戏中，不能重复进入。";
// A reason as the data of a kReplyServerText reply.
inline std::vector<std::uint8_t> ReasonText(const char* text) {
  std::vector<std::uint8_t> bytes(text, text + std::char_traits<char>::length(text));
  bytes.push_back(0);
  return bytes;
}

inline constexpr int kRoomKindPlayerEntry = 1 << 6;
// Random seating: no start button, the server seats and starts (211028).
inline constexpr int kRoomKindRandomSeat = 1 << 1;
// Rooms with both bits start through a check (201165), change tables (201300) and send the idle
// players away.
inline constexpr int kRoomKindStartCheck = (1 << 6) | (1 << 7);
inline constexpr std::uint32_t kTableChangeIntervalMs = 5000;
// The server waits this much past the idle limit, so the client's own reminder comes first.
inline constexpr std::uint32_t kIdleGraceSeconds = 5;
// Rooms where every player is known to the others: watchers may not ask to see a hand.
inline constexpr int kRoomKindNoCardView = 1 << 3;
// A watcher may ask a player for his cards at most this often.
inline constexpr std::uint32_t kCardAskIntervalMs = 15000;

// A match's stages: below 500 the sign-up, from 500 the games, from 600 over.
inline constexpr int kStageSignUp = 100;
inline constexpr int kStageRunning = 500;
inline constexpr int kStageOver = 600;

// The match information (210500 reply, 328 bytes): the player's table record head (260 bytes),
// then the 68-byte match block. This server lays the block out as follows (offsets inside the
// block; the reply offset is 260 more):
//   0 match id (the table-list word the client echoes), 4 players signed up, 8 stage,
//   12 seconds until the sign-up closes and the match starts (0: no countdown), 16 sign-up fee,
//   20 fee kind (1 silver, 2 tokens; 0 without a fee), 24 rank points the next tier needs,
//   28 the round from which the lower half is knocked out, 32 reserved, 36 points of the next
//   tier (copied into the table record), 40 rounds in all; the rest zero.
inline constexpr std::size_t kMatchInfoSize = 328;
inline constexpr std::size_t kMatchBlockAt = 260;
inline constexpr std::size_t kBlockMatchId = 0, kBlockSignedUp = 4, kBlockStage = 8, kBlockCountdown = 12,
                             kBlockFee = 16, kBlockFeeKind = 20, kBlockRankThreshold = 24, kBlockKnockOutRound = 28,
                             kBlockNextTier = 36, kBlockRounds = 40;
// The match result (211191): 12 uid, 16 match, 20 final place, 24 rank points gained, 32 match
// score, 36 award (> 0), 44 award text, 180/184/188 rank tier, points and next tier's points.
inline constexpr std::size_t kMatchResultSize = 224;

// The user information record (211241, 160 bytes): 0 uid, 16 portrait, 20 name[32], 68 rank
// tier, 72 rank points, 76 points for the next tier, 80/84/88 won, lost, drawn, 116/120/124 the
// same in this match. This server's tiers are kRankTierPoints points each; the tier is the
// frame of the rank badge, so the lowest is 0, and the next one's points are (tier + 1) tiers.
inline constexpr std::size_t kUserInfoSize = 160;
inline constexpr std::int32_t kRankTierPoints = 100;
inline std::int32_t RankTier(std::int32_t points) { return (points > 0 ? points : 0) / kRankTierPoints; }
inline std::int32_t NextTierPoints(std::int32_t points) { return (RankTier(points) + 1) * kRankTierPoints; }
// Silver may move between the safe box and the table only where both bits are set.
inline constexpr int kRoomOptionSilverTransfer = 1 << 2;
inline constexpr int kRoomKindSilverTransfer = 1 << 24;
// The table rules' player-word bit of a game played for silver (rooms with option bit 2).
inline constexpr int kPlayerWordSilverGame = 0x4;
inline constexpr std::size_t kMaxWatchers = 16;  // the enter request carries the own entry
inline constexpr std::size_t kGameMessageHead = 20;
inline constexpr std::size_t kGameMessageMaxPayload = 256;
inline constexpr std::size_t kChatTextOffset = 48;
inline constexpr std::size_t kChatTextMax = 62;  // 61 bytes and the NUL

// Whether a request of this id may have this size; unknown ids are refused.
bool RequestSizeOk(std::uint32_t code, std::size_t size, int roomKind);

std::int32_t Word(const std::uint8_t* data, std::size_t offset);
void PutWord(std::uint8_t* data, std::size_t offset, std::int32_t value);
void PutWord(std::vector<std::uint8_t>& data, std::size_t offset, std::int32_t value);

struct EnterRoomRequest {
  std::int32_t userId = 0, flags = 0, gameId = 0, roomId = 0, table = 0, chair = 0, watch = 0;
  std::string machineId;
  std::string name;  // from the own entry of a 244-byte request
};
bool ReadEnterRoom(const std::uint8_t* data, std::size_t size, int roomKind, EnterRoomRequest& out);

// A force-quit request's reason: at most 63 bytes and its NUL at 20.
bool ReadQuitReason(const std::uint8_t* data, std::size_t size, std::string& reason);

// A chat line: its text must end inside its field.
bool ReadChatText(const std::uint8_t* data, std::size_t size, std::string& text);

struct GameMessage {
  std::int32_t roomId = 0, userId = 0, id = 0;
  std::vector<std::uint8_t> payload;
};
// The head, a payload length that matches the bytes present (and a small cap), and the payload
// size each client message must have.
bool ReadGameMessage(const std::uint8_t* data, std::size_t size, GameMessage& out);
std::vector<std::uint8_t> BuildGameMessage(std::int32_t roomId, std::int32_t userId, std::int32_t id,
                                           const std::vector<std::int32_t>& payload);

// A throw request: 64 + 4 x count bytes exactly, 1 <= count <= 27, the ids past it -1; the
// claimed type is narrowed to what may be thrown.
bool ReadThrowRequest(const std::uint8_t* data, std::size_t size, ThrowRecord& out);
// A pass request: 56 bytes exactly.
bool ReadPassRequest(const std::uint8_t* data, std::size_t size, PassRecord& out);

// A safe-box transfer (112 bytes): the amount and the protection answer, a decimal number in its
// 24-byte field at 24 (empty: no answer, 0). False when the answer is not NUL-terminated inside
// its field or is not a number of at most 9 digits.
struct TransferRequest {
  std::int32_t amount = 0;
  std::int32_t answer = 0;
};
bool ReadTransfer(const std::uint8_t* data, std::size_t size, TransferRequest& out);

template <class Record>
std::vector<std::uint8_t> BytesOf(const Record& record, std::size_t size = sizeof(Record)) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  return std::vector<std::uint8_t>(p, p + size);
}

}  // namespace zsrv
