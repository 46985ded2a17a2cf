// The records of the frame's requests to the game server: ids, sizes and field offsets.
#pragma once

#include <cstddef>

namespace req {

constexpr int kQuerySafeBox = 200040, kTransferToGame = 200041, kTransferToSafeBox = 200042,
              kQueryProtectChallenge = 200043, kEnterRoom = 200110, kSeatAction = 201120, kLeaveTable = 201125,
              kRoomOptions = 201130, kTableState = 201140, k201160 = 201160, k201161 = 201161,
              kException = 201162, kCheckSilver = 201165, k201180 = 201180, kCallPlayer = 201200, kChat = 201210,
              kChat2 = 201211, kQuitRequest = 201212, kQuitAnswer = 201213, kEnterMatch = 201220, k201221 = 201221,
              kUserInfo = 201230, kSignUpMatch = 201231, kGiveUpMatch = 201232, kChangeTable = 201300,
              k201302 = 201302, kCardViewAnswer = 229560;

// Reply codes the requests understand.
constexpr int kOk = 10, kRoomOptionsAsk = 210030, kEnterIdle = 210200, kEnterBack = 210210,
              kEnterWatching = 210220, kLeaveWait = 210085, kLeaveRefused = 210086, kTooLittleSilver = 210541,
              kTooMuchSilver = 210542, kChangeTooOften = 210550;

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
