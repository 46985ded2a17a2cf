// The hall's settings, from its INI file ("zelk-hall.ini" in the program folder unless told
// otherwise): the hall key, the game server, the user, the room and seat, and the client program.
#pragma once

#include <string>

#include "peers/hall/HallRecords.h"

namespace zhall {

struct HallConfig {
  HallKey key{};            // never logged
  std::string clientPath;   // the client program; relative paths are taken from the program folder
  std::string hallFolder;   // GameHall.ini and users/ live here; default the program folder
  std::string hwqtIniPath;  // when set, [SYSTEM] ExePath there names this hall for the client
  // The user table the game server keeps too (empty: none): a user's name and values are taken
  // from there, and [User] and [Watcher] only make a user the table does not have yet.
  std::string userTablePath;
  int gameId = 0;
  int hallValue2 = 0;
  int hallValue4 = 0;
  std::string serverHost = "127.0.0.1";
  int serverPort = 0;       // 0: the client's default port
  bool match = false;       // start a match client instead of a room client
  bool openPages = false;   // open http(s) pages the client asks for
  int table = 0;
  int chair = 0;
  bool watch = false;
  UserInfo user;
  RoomInfo room;
  std::string roomTitle;
  // A second user the hall starts as a watcher of `watcherChair` once the player's window is up
  // (user id 0: none). The hall tells the player of him, and him of the player's quitting.
  UserInfo watcher;
  int watcherChair = 0;
  std::uint32_t clientExitWaitMs = 5000;  // after the hall window goes, how long to wait for the client
  std::uint32_t relaunchWaitMs = 10000;   // for a client that started itself again to show its window
  std::uint32_t reEnterWaitMs = 300000;   // after a lost game, for the server to answer again (0: never)
};

// Reads the file; false with `error` set when a setting is missing or out of range (the key is
// never quoted in the error). The file's own folder is the default hall folder.
bool LoadHallConfig(const std::string& path, HallConfig& out, std::string& error);

// The user as the user table holds him now (his settings when there is no table or no entry).
UserInfo CurrentUser(const HallConfig& config, const UserInfo& user);

// The command line the client gets for this configuration and hall window.
CommandLine MakeCommandLine(const HallConfig& config, std::uint32_t hallWindow);
// The command line of the configured watcher.
CommandLine MakeWatcherCommandLine(const HallConfig& config, std::uint32_t hallWindow);

}  // namespace zhall
