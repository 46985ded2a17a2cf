/*
 * Reads the hall's settings from an ini file, and makes from them the command lines and the user
 * details that the hall sends out. LoadHallConfig fills a local HallConfig and moves it out at the
 * end, so a refused file leaves the caller's object as it was, with error naming the first check
 * that failed. CurrentUser lays the user table's row over the settings at the moment it is called,
 * so a record built later shows newer values.
 */
#include "peers/hall/HallConfig.h"

#include "peers/server/SafeBoxLedger.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"

namespace zhall {

namespace {

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

bool LoadHallConfig(const std::string& path, HallConfig& out, std::string& error) {
  if (!plat::FileExists(path)) {
    error = "settings file " + path + " not found";
    return false;
  }
  auto str = [&](const char* section, const char* key, const char* def = "") {
    return plat::GetProfileString(path, section, key, def);
  };
  auto num = [&](const char* section, const char* key, int def) {
    return plat::GetProfileInt(path, section, key, def);
  };
  HallConfig c;
  auto key = ParseHallKey(str("Hall", "Key"));
  if (!key) {
    error = "[Hall] Key must be 32 hex digits";
    return false;
  }
  c.key = *key;
  c.clientPath = str("Hall", "Client", "zelk");
  c.hallFolder = str("Hall", "Folder");
  // Without a Folder entry the hall uses the folder of the settings file, and "./" when the path
  // has no folder part.
  if (c.hallFolder.empty()) c.hallFolder = plat::FolderOf(path);
  if (c.hallFolder.empty()) c.hallFolder = "./";
  c.hwqtIniPath = str("Hall", "HwqtIni");
  c.userTablePath = str("Hall", "UserTable");
  // A relative table path is taken from the settings file's folder and not from the current
  // directory: "users.ini" named in "conf/hall.ini" means the one in conf.
  if (!c.userTablePath.empty() && c.userTablePath[0] != '/')
    c.userTablePath = plat::PathJoin(plat::FolderOf(path).empty() ? "." : plat::FolderOf(path), c.userTablePath);
  c.gameId = num("Hall", "GameId", 30);
  c.hallValue2 = num("Hall", "Value2", 0);
  c.hallValue4 = num("Hall", "Value4", 0);
  c.openPages = num("Hall", "OpenPages", 0) != 0;
  int exitWait = num("Hall", "ClientExitWaitMs", 5000);
  // Checked while still signed: -1 cast to an unsigned 32-bit number would be a wait of 4294967295
  // ms. The two waits below are handled the same way.
  if (!InRange(exitWait, 0, 60000)) {
    error = "[Hall] ClientExitWaitMs out of range";
    return false;
  }
  c.clientExitWaitMs = static_cast<std::uint32_t>(exitWait);
  int relaunchWait = num("Hall", "RelaunchWaitMs", 10000);
  if (!InRange(relaunchWait, 0, 60000)) {
    error = "[Hall] RelaunchWaitMs out of range";
    return false;
  }
  c.relaunchWaitMs = static_cast<std::uint32_t>(relaunchWait);
  int reEnterWait = num("Hall", "ReEnterWaitMs", 300000);
  if (!InRange(reEnterWait, 0, 3600000)) {
    error = "[Hall] ReEnterWaitMs out of range";
    return false;
  }
  c.reEnterWaitMs = static_cast<std::uint32_t>(reEnterWait);

  c.serverHost = str("Server", "Host", "127.0.0.1");
  if (c.serverHost.empty() || c.serverHost.size() > 31 || c.serverHost.find('|') != std::string::npos) {
    error = "[Server] Host must be 1 to 31 bytes without '|'";
    return false;
  }
  c.serverPort = num("Server", "Port", 0);
  if (!InRange(c.serverPort, 0, 65535)) {
    error = "[Server] Port out of range";
    return false;
  }

  UserInfo& u = c.user;
  u.userId = num("User", "Id", 0);
  if (u.userId <= 0) {
    error = "[User] Id must be a positive number";
    return false;
  }
  u.name = str("User", "Name", "player");
  u.secondName = str("User", "SecondName");
  u.flags = num("User", "Flags", 0);
  u.sex = num("User", "Sex", 0);
  u.portrait = num("User", "Portrait", 0);
  u.silver = num("User", "Silver", 0);
  u.level = num("User", "Level", 0);
  u.levelName = str("User", "LevelName");
  u.score = num("User", "Score", 0);

  RoomInfo& r = c.room;
  r.roomId = num("Room", "Id", 1);
  c.roomTitle = str("Room", "Title", "Practice");
  // The name falls back to the title, so the title has to be read first.
  r.name = str("Room", "Name", c.roomTitle.c_str());
  r.options = num("Room", "Options", 0);
  r.kind = num("Room", "Kind", 0);
  r.extraBits = num("Room", "Extra", 0);
  r.word12 = num("Room", "Word12", 0);
  r.word296 = num("Room", "Word296", 0);
  r.word304 = num("Room", "Word304", 0);
  r.area = str("Room", "Area");
  r.advertHost = str("Room", "AdvertHost");
  r.noticeHost = str("Room", "NoticeHost");
  r.levelNames = str("Room", "LevelNames");
  r.noticePeriod = num("Room", "NoticePeriod", 60);
  r.matchName = str("Room", "MatchName");
  r.matchText = str("Room", "MatchText");
  c.match = num("Room", "Match", 0) != 0;
  // The match note is where the game's exchange and award pages hang from: by default the match
  // desk of the advert site.
  if (c.match && r.matchText.empty() && !r.advertHost.empty())
    r.matchText = "http://" + r.advertHost + "/match.htm?room=" + std::to_string(r.roomId);
  // A missing entry gives 60, so this refuses only a written value of zero or less. Outside a
  // match the period is not checked.
  if (c.match && r.noticePeriod <= 0) {
    error = "[Room] NoticePeriod must be positive in a match";
    return false;
  }
  c.table = num("Room", "Table", 0);
  c.chair = num("Room", "Chair", 0);
  // Read as a number and checked for 0 or 1, so a 2 is refused instead of passing as true.
  int watch = num("Room", "Watch", 0);
  if (!InRange(c.table, 0, 9999) || !InRange(c.chair, 0, 3) || !InRange(watch, 0, 1)) {
    error = "[Room] Table, Chair or Watch out of range";
    return false;
  }
  c.watch = watch != 0;

  UserInfo& w = c.watcher;
  w.userId = num("Watcher", "Id", 0);
  // An id of 0 means no watcher. Any other must differ from the player's, because the hall tells
  // the two apart by user id when it shows details.
  if (w.userId < 0 || (w.userId != 0 && (w.userId == u.userId || c.match))) {
    error = "[Watcher] Id must be another user's, and not in a match";
    return false;
  }
  w.name = str("Watcher", "Name", "watcher");
  w.sex = num("Watcher", "Sex", 0);
  w.portrait = num("Watcher", "Portrait", 0);
  w.silver = num("Watcher", "Silver", 0);
  w.level = num("Watcher", "Level", 0);
  w.score = num("Watcher", "Score", 0);
  // The watcher sits behind the player's chair unless told otherwise. The range is checked even
  // when no watcher is configured.
  c.watcherChair = num("Watcher", "Chair", c.chair);
  if (!InRange(c.watcherChair, 0, 3)) {
    error = "[Watcher] Chair out of range";
    return false;
  }
  out = std::move(c);
  return true;
}

// Returns the settings' values unchanged when there is no table, no valid id or no row. Otherwise
// silver, score and the game counts come from the row even when they are zero, while an empty name
// or a portrait of 0 leaves the settings' value: portrait 5 with a row of 0 stays 5. Sex, level
// and flags come from the settings in either case.
UserInfo CurrentUser(const HallConfig& config, const UserInfo& user) {
  UserInfo now = user;
  zsrv::SafeBoxAccount a;
  if (config.userTablePath.empty() || user.userId <= 0 || !zsrv::CSafeBoxLedger::ReadUser(config.userTablePath, user.userId, a))
    return now;
  if (!a.name.empty()) now.name = a.name;
  now.silver = a.silver;
  now.score = a.score;
  now.won = a.won;
  now.lost = a.lost;
  now.drawn = a.drawn;
  now.played = a.played;
  if (a.portrait > 0) now.portrait = a.portrait;
  return now;
}

// Built from the settings alone, without a look at the user table. In a match the chair goes out
// as 0 whatever is configured.
CommandLine MakeCommandLine(const HallConfig& config, std::uint32_t hallWindow) {
  CommandLine cmd;
  cmd.gameId = config.gameId;
  cmd.host = config.serverHost;
  cmd.hallValue2 = config.hallValue2;
  cmd.hallWindow = hallWindow;
  cmd.hallValue4 = config.hallValue4;
  cmd.userId = config.user.userId;
  cmd.table = config.table;
  cmd.chair = config.match ? 0 : config.chair;
  cmd.watch = config.watch ? 1 : 0;
  cmd.roomTitle = config.roomTitle;
  cmd.port = config.serverPort;
  cmd.roomOptions = config.room.options;
  cmd.roomKind = config.room.kind;
  cmd.extraBits = config.room.extraBits;
  return cmd;
}

// Starts from the player's line, so host, port, table and room stay the same for both, and a field
// added there reaches the watcher too.
CommandLine MakeWatcherCommandLine(const HallConfig& config, std::uint32_t hallWindow) {
  CommandLine cmd = MakeCommandLine(config, hallWindow);
  cmd.userId = config.watcher.userId;
  cmd.chair = config.watcherChair;
  cmd.watch = 1;
  return cmd;
}

}  // namespace zhall
