// The records of the frame's requests to the game server: sizes and field offsets.
#pragma once

#include <cstddef>

#include "rules/WireCodes.h"

namespace req {

// UserSeatHeader: 0 own user id, 4 room id, 8 table number, 12 own chair.
constexpr std::size_t kHeaderSize = 16, kHeaderRecordSize = 32;
constexpr std::size_t kMachineIdSize = 32;

namespace enter {
constexpr std::size_t kSize = 108, kSizeWithEntry = 244;
constexpr std::size_t kUserId = 0, kFlags = 4, kGameId = 8, kRoomId = 12, kTable = 16, kChair = 20, kMachineId = 24,
                      kWatch = 56, kRequestWord = 72, kRoomWord304 = 88, kEntry = 108;
}  // namespace enter

namespace match {
constexpr std::size_t kSize = 176;
constexpr std::size_t kUserId = 0, kFlags = 4, kGameId = 8, kTableListWord1 = 12, kRoomId = 16, kTable = 20,
                      kChair = 24, kMachineId = 28, kWatch = 60, kRoomWord296 = 64, kRoomWord304 = 68;
// The 210500 reply: the table-player head, the match block and its stage.
constexpr std::size_t kReplyMin = 328, kPlayerHead = 260, kBlockAt = 260, kBlockSize = 68, kStageWord = 268,
                      kNextTierWord = 296;
// The rest of the block as the server lays it out: seconds to the start, the sign-up fee and its
// kind (1 silver, 2 tokens), the rank points the next tier needs, the first knock-out round.
constexpr std::size_t kCountdownWord = 272, kFeeWord = 276, kFeeKindWord = 280, kRankThresholdWord = 284,
                      kKnockOutRoundWord = 288;
}  // namespace match

namespace seat {
constexpr std::size_t kSize = 96;
constexpr std::size_t kTargetUserId = 0, kRoomId = 4, kTable = 8, kTargetChair = 12, kNotSelf = 16, kTable2 = 20,
                      kOwnChair = 24, kOwnUserId = 28, kMachineId = 32;
}  // namespace seat

namespace chat {
constexpr std::size_t kSize = 128, kMachineId = 16, kText = 48, kTextField = 62;  // 61 bytes and the zero
}

namespace quit {
constexpr std::size_t kSize = 84, kReason = 20, kReasonField = 64;
constexpr std::size_t kAnswerSize = 40, kAskingUser = 16, kAnswer = 20;
}  // namespace quit

namespace exc {
constexpr std::size_t kSize = 128, kUserId = 0, kRoomId = 4, kTable = 8, kChair = 12, kWatch = 16, kCode = 20,
                      kLength = 28, kTick = 32, kLastNote = 36;
}

namespace safe {
constexpr std::size_t kQuerySize = 76, kQueryUserId = 0, kQueryGameId = 4, kQueryMachineId = 12;
constexpr std::size_t kTransferSize = 112, kUserId = 0, kGameId = 4, kRoomId = 8, kTable = 12, kChair = 16,
                      kAmount = 20, kAnswer = 24, kAnswerField = 24, kMachineId = 48, kSilver = 80, kDirection = 84;
constexpr std::size_t kBoxInfoSize = 32, kChallengeSize = 24;
}  // namespace safe

// 210210 in rooms that send the table players first: 8 count, 60 the entries.
constexpr std::size_t kPlayersCountWord = 8, kPlayersAt = 60, kEntrySize = 136;
// 210541 / 210542: 8 carried silver, 12 the room's limit.
constexpr std::size_t kSilverCarried = 8, kSilverLimit = 12, kSilverReplyMin = 16;

}  // namespace req
