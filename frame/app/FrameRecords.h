// The fixed binary records that the hall and the game server send about room, table and people.
// Each is a byte image of its exact wire size, read and written field by field, little-endian.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/app/RecordReader.h"

template <std::size_t N>
struct RawRecord {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  std::int32_t Int(std::size_t offset) const { return Reader().Int(offset); }
  void SetInt(std::size_t offset, std::int32_t value) {
    if (offset + 4 > N) return;
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    std::memcpy(bytes.data() + offset, le, 4);
  }
  // The zero-terminated text of a field; an unterminated field yields all its bytes.
  std::string Text(std::size_t offset, std::size_t size) const { return Reader().Text(offset, size); }
  RecordReader Reader() const { return {bytes.data(), N}; }
  // Stores at most size − 1 bytes, cut at a GBK character boundary, zero-filled behind.
  void SetText(std::size_t offset, std::size_t size, std::string_view text);
  void Clear() { bytes.fill(0); }
  void Load(const std::uint8_t* data) { std::memcpy(bytes.data(), data, N); }
  // Copies what the record holds of N bytes; what it lacks reads as zeros.
  void Load(const RecordReader& from) {
    bytes.fill(0);
    if (from.Size()) std::memcpy(bytes.data(), from.Data(), std::min(N, from.Size()));
  }
  // Copies bytes [offset, offset+count) of another record of any size, clipped to both.
  template <std::size_t M>
  void CopyBytes(std::size_t offset, const RawRecord<M>& source, std::size_t from, std::size_t count) {
    if (offset >= N || from >= M) return;
    count = std::min({count, N - offset, M - from});
    std::memcpy(bytes.data() + offset, source.bytes.data() + from, count);
  }
  void Zero(std::size_t offset, std::size_t count) {
    if (offset >= N) return;
    std::memset(bytes.data() + offset, 0, std::min(count, N - offset));
  }
};

void SetRecordText(std::uint8_t* field, std::size_t size, std::string_view text);

template <std::size_t N>
void RawRecord<N>::SetText(std::size_t offset, std::size_t size, std::string_view text) {
  if (offset >= N || size == 0) return;
  SetRecordText(bytes.data() + offset, std::min(size, N - offset), text);
}

// One user as the hall and the frame hold it.
using UserRecord = RawRecord<320>;
namespace user_field {
constexpr std::size_t kUserId = 0, kFlags = 4, kState = 8, kName = 20, kSecondName = 52, kSex = 68, kWord72 = 72,
                      kPortrait = 76, kSilver = 80, kLevel = 84, kLevelName = 88, kScore = 104, kPlayMinutes = 108,
                      kDisconnects = 112, kNetSpeed = 116, kWon = 120, kLost = 124, kDrawn = 128, kPlayed = 132,
                      kPlaySeconds = 136, kTable = 140, kChair = 144, kWatching = 148, kWord164 = 164;
constexpr std::size_t kNameSize = 32, kSecondNameSize = 16, kLevelNameSize = 16;
}  // namespace user_field

// A user as the game server sends and receives it.
using PlayerEntry = RawRecord<136>;
namespace entry_field {
constexpr std::size_t kUserId = 0, kFlags = 4, kState = 8, kTable = 12, kChair = 16, kSex = 20, kWord = 24,
                      kNetSpeed = 28, kPortrait = 32, kName = 36, kSecondName = 68, kSilver = 84, kLevel = 88,
                      kScore = 92, kDisconnects = 96, kWon = 100, kLost = 104, kDrawn = 108, kPlayed = 112,
                      kPlaySeconds = 116;
}  // namespace entry_field

using RoomRecord = RawRecord<444>;
namespace room_field {
constexpr std::size_t kRoomId = 0, kWord12 = 12, kOptions = 16, kAreaName = 20, kAdvertHost = 84,
                      kNoticeHost = 148, kRoomName = 212, kNoticePeriod = 288, kKind = 292, kWord296 = 296,
                      kWord304 = 304, kExtraBits = 308, kLevelNameFlag = 320;
constexpr std::size_t kAreaNameSize = 64, kHostSize = 64, kRoomNameSize = 76;
}  // namespace room_field

using TableBlock = RawRecord<176>;
namespace table_field {
constexpr std::size_t kTableNo = 0, kPlayerCount = 8, kWatcherCount = 12;
}

using MatchRecord = RawRecord<1480>;
namespace match_field {
constexpr std::size_t kName = 72, kNote = 200, kTextSize = 128;
}

using TablePlayerRecord = RawRecord<288>;
namespace tp_field {
constexpr std::size_t kUserId = 0, kFlags = 4, kSex = 8, kWord = 12, kPortrait = 16, kName = 20, kSecondName = 52,
                      kRanked = 88, kRankTier = 96, kRankPoints = 100, kRankWord = 184, kMatchScore = 188,
                      kMatchSilver = 192, kWon = 196, kLost = 200, kDrawn = 204, kPlayed = 208, kDisconnects = 212,
                      kPlaySeconds = 216, kNextTierPoints = 264;
}  // namespace tp_field

using TableListHeader = RawRecord<244>;
namespace tl_field {
constexpr std::size_t kRoomId = 0, kWord1 = 4, kTableNo = 8, kCount = 12, kWords = 116, kMatchValue = 132,
                      kReplayUpload = 140, kRuleName = 144, kRuleText = 160, kRound = 224;
}

using RankEntry = RawRecord<64>;
namespace rank_field {
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kWord = 0, kCount = 4, kLeadingCount = 8, kPlayersLeft = 12, kMatchValue = 16, kLeading = 20;
constexpr std::size_t kUserId = 0, kScore = 4, kSilver = 8, kRank = 12, kStatus = 16, kOut = 20, kName = 32;
}  // namespace rank_field

using GameEndRecord = RawRecord<432>;
namespace end_field {
constexpr std::size_t kEntries = 8, kBaseScore = 96, kBaseSilver = 128, kScoreChange = 160, kSilverChange = 192,
                      kLevel = 256, kLevelName = 288, kSkipMask = 420;
}

constexpr int kMaxSeats = 8;
constexpr int kMaxWatchers = 64;
constexpr int kMaxTablePlayers = 8;
constexpr int kScoreRing = 30;

inline void WriteInt(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
