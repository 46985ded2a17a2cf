// How the hall starts the client of one user in tests: the command line and the start-up record
// that seat (or let watch) the own user, "tester" with 4000 silver, at a table of a room.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/app/FrameRecords.h"

inline std::string OwnSeatCommandLine(int userId, int table, int chair, int watch) {
  return "7|127.0.0.1|0|1|0|" + std::to_string(userId) + "|" + std::to_string(table) + "|" + std::to_string(chair) +
         "|" + std::to_string(watch);
}

// The room, the table with the own user as its one player (or its one watcher) and his record.
inline std::vector<std::uint8_t> OwnSeatStartRecord(int userId, int table, int chair, int roomId, int watch = 0,
                                                    int kind = 0, int options = 0) {
  std::vector<std::uint8_t> start(RoomRecord::kSize + TableBlock::kSize + UserRecord::kSize);
  WriteInt(start.data() + room_field::kRoomId, roomId);
  WriteInt(start.data() + room_field::kKind, kind);
  WriteInt(start.data() + room_field::kOptions, options);
  WriteInt(start.data() + RoomRecord::kSize + table_field::kTableNo, table);
  WriteInt(start.data() + RoomRecord::kSize + table_field::kPlayerCount, watch ? 0 : 1);
  WriteInt(start.data() + RoomRecord::kSize + table_field::kWatcherCount, watch ? 1 : 0);
  std::uint8_t* user = start.data() + RoomRecord::kSize + TableBlock::kSize;
  WriteInt(user + user_field::kUserId, userId);
  WriteInt(user + user_field::kFlags, 0x20);
  WriteInt(user + user_field::kChair, chair);
  WriteInt(user + user_field::kWatching, watch);
  WriteInt(user + user_field::kSilver, 4000);
  std::memcpy(user + user_field::kName, "tester", 7);
  return start;
}
