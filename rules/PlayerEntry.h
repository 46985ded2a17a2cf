// The parts of the server's player entry and table reply that the table rules read and write when
// they make entries for robot players. The frame owns the whole layout; the rules touch only these
// bytes. All words are little-endian 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rules {

// PlayerEntry: 136 bytes.
inline constexpr std::size_t kPlayerEntrySize = 136;
inline constexpr std::size_t kEntryFlags = 4;
inline constexpr std::size_t kEntryChair = 16;
inline constexpr std::size_t kEntrySex = 20;
inline constexpr std::size_t kEntryWord = 24;
inline constexpr std::size_t kEntrySpeed = 28;
inline constexpr std::size_t kEntryPortrait = 32;
inline constexpr std::size_t kEntryName = 36;
inline constexpr std::size_t kEntryNameSize = 32;
inline constexpr std::size_t kEntrySecondName = 68;  // 16 bytes
inline constexpr std::size_t kEntrySilver = 84;
inline constexpr std::size_t kEntryLevel = 88;
inline constexpr std::size_t kEntryScore = 92;
inline constexpr std::size_t kEntryDisconnects = 96;  // 96..119: counters, cleared for robots
inline constexpr std::size_t kEntryCountersEnd = 120;

// Table reply: a 64-byte head, then `count` entries.
inline constexpr std::size_t kTableReplyHeadSize = 64;
inline constexpr std::size_t kReplyCount = 8;
inline constexpr std::size_t kReplyFlags = 12;  // one word per entry, non-zero = present
inline constexpr int kReplyMaxEntries = 8;      // the head holds flag words for eight chairs

inline std::int32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLe32(std::uint8_t* p, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Entries a reply of `size` bytes really holds: its count, limited to the head's flag words and to
// the bytes present; -1 when the head itself is short or the count is negative.
inline int TableReplyEntries(const std::uint8_t* reply, std::size_t size) {
  if (reply == nullptr || size < kTableReplyHeadSize) return -1;
  std::int32_t count = LoadLe32(reply + kReplyCount);
  if (count < 0 || count > kReplyMaxEntries) return -1;
  if (size < kTableReplyHeadSize + static_cast<std::size_t>(count) * kPlayerEntrySize) return -1;
  return count;
}

inline bool TableReplyEntryPresent(const std::uint8_t* reply, int index) {
  return LoadLe32(reply + kReplyFlags + 4 * static_cast<std::size_t>(index)) != 0;
}

inline std::uint8_t* TableReplyEntry(std::uint8_t* reply, int index) {
  return reply + kTableReplyHeadSize + static_cast<std::size_t>(index) * kPlayerEntrySize;
}
inline const std::uint8_t* TableReplyEntry(const std::uint8_t* reply, int index) {
  return reply + kTableReplyHeadSize + static_cast<std::size_t>(index) * kPlayerEntrySize;
}

}  // namespace rules
