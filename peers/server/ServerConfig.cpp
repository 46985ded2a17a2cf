/*
 * Turns the INI file into a checked ServerConfig, or into an error text that names the setting at
 * fault. The server's own settings come first, then the safe-box amounts, then the numbered room
 * sections, each checked before the next is read. Some bad values stop the load, while delays and
 * safe-box settings fall back to their defaults without a word. Everything is gathered in a local
 * object and handed over at the end, so a failed load leaves the caller's settings as they were.
 */
#include "peers/server/ServerConfig.h"

#include <cstdio>

#include "platform/core/Path.h"
#include "platform/core/Profile.h"

namespace zsrv {

// Returns null for an unknown id. The pointer goes into the rooms vector, so it is good only while
// that vector is unchanged.
const RoomConfig* ServerConfig::FindRoom(int id) const {
  for (const RoomConfig& room : rooms)
    if (room.id == id) return &room;
  return nullptr;
}

// Takes hex digits of either case, two to a byte: "a0" is 10 * 16 + 0 = 160. The bytes are
// gathered aside, so the caller's key changes only when all 32 digits are good.
bool ParseKey(const std::string& hex, std::vector<std::uint8_t>& key) {
  if (hex.size() != 32) return false;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < 32; i += 2) {
    int value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = hex[j];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      value = value * 16 + d;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  key = std::move(bytes);
  return true;
}

namespace {

// "0800-1200,1400-2300": each a start and an end as hhmm.
bool ParsePeriods(const std::string& text, std::vector<std::pair<int, int>>& out) {
  // An empty text succeeds with no periods. After a failure the list may hold the periods read so
  // far, so callers must not use it then.
  out.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string one = text.substr(at, end - at);
    at = end + 1;
    int from = 0, to = 0;
    char dash = 0;
    // The length check makes both times four characters wide, so "800-1200" is refused; the scan
    // alone would accept it.
    if (one.size() != 9 || std::sscanf(one.c_str(), "%4d%c%4d", &from, &dash, &to) != 3 || dash != '-') return false;
    // Hours and minutes are split by 100: 2359 gives 23 and 59 and passes, while 2400 and 0860
    // fail. The two times are not compared, so "2200-0200" is accepted as it stands.
    auto valid = [](int hhmm) { return hhmm >= 0 && hhmm / 100 < 24 && hhmm % 100 < 60; };
    // Checked before the append, so the eighth period is accepted and a ninth refuses the whole
    // text.
    if (!valid(from) || !valid(to) || out.size() >= 8) return false;
    out.emplace_back(from, to);
  }
  return true;
}

}  // namespace

bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error) {
  if (!plat::FileExists(path)) {
    error = "settings file not found: " + path;
    return false;
  }
  ServerConfig c;
  c.iniPath = path;
  c.host = plat::GetProfileString(path, "Server", "Host", "127.0.0.1");
  const int port = plat::GetProfileInt(path, "Server", "Port", 21297);
  // The range must be checked before the cast to 16 bits, where 70000 would silently become 4464.
  if (port < 0 || port > 65535) {
    error = "[Server] Port out of range";
    return false;
  }
  c.port = static_cast<std::uint16_t>(port);
  if (!ParseKey(plat::GetProfileString(path, "Server", "LinkKey"), c.key)) {
    error = "[Server] LinkKey must be 32 hex digits";
    return false;
  }
  c.versionMajor = plat::GetProfileInt(path, "Server", "VersionMajor", 4);
  c.versionMinor = plat::GetProfileInt(path, "Server", "VersionMinor", 1);
  // A negative or too large delay falls back to the default instead of stopping the load. The sign
  // is tested first, because a negative number cast to unsigned would be huge.
  auto ms = [&](const char* key, std::uint32_t fallback, std::uint32_t max) {
    const int v = plat::GetProfileInt(path, "Server", key, static_cast<int>(fallback));
    return v < 0 || static_cast<std::uint32_t>(v) > max ? fallback : static_cast<std::uint32_t>(v);
  };
  c.robotDelayMs = ms("RobotDelayMs", c.robotDelayMs, 60000);
  c.judgeDelayMs = ms("JudgeDelayMs", c.judgeDelayMs, 60000);
  c.offlineJudgeMs = ms("OfflineJudgeMs", c.offlineJudgeMs, 600000);
  c.chatIntervalMs = ms("ChatIntervalMs", c.chatIntervalMs, 600000);
  c.ledgerPath = plat::FolderOf(path) + "ZeLkBox.ini";
  auto amount = [&](const char* key, std::int32_t fallback) {
    const int v = plat::GetProfileInt(path, "SafeBox", key, fallback);
    return v < 0 ? fallback : v;
  };
  c.newBalance = amount("NewBalance", c.newBalance);
  c.newSilver = amount("NewSilver", c.newSilver);
  const int limit = plat::GetProfileInt(path, "SafeBox", "WrongAnswers", c.wrongAnswerLimit);
  // Out of range, the default limit stays; at least 1 is required, so the file cannot set a limit
  // of 0.
  if (limit >= 1 && limit <= 100) c.wrongAnswerLimit = limit;
  const int lock = plat::GetProfileInt(path, "SafeBox", "AnswerLockMs", static_cast<int>(c.answerLockMs));
  if (lock >= 0 && lock <= 86400000) c.answerLockMs = static_cast<std::uint32_t>(lock);
  // The default of 0 lies outside the range, so a missing Count is reported as an error.
  const int rooms = plat::GetProfileInt(path, "Rooms", "Count", 0);
  if (rooms < 1 || rooms > 64) {
    error = "[Rooms] Count must be 1..64";
    return false;
  }
  // Sections are numbered from 1 without gaps up to Count. The Id defaults to that number but may
  // differ, so code that looks for a room must go by id.
  for (int i = 1; i <= rooms; ++i) {
    const std::string section = "Room" + std::to_string(i);
    RoomConfig r;
    r.id = plat::GetProfileInt(path, section, "Id", i);
    r.name = plat::GetProfileString(path, section, "Name", section);
    r.tables = plat::GetProfileInt(path, section, "Tables", 8);
    r.options = plat::GetProfileInt(path, section, "Options", 0);
    r.kind = plat::GetProfileInt(path, section, "Kind", 0);
    r.scoreUnit = plat::GetProfileInt(path, section, "ScoreUnit", 1);
    // FindRoom sees only the rooms accepted so far, which is enough to catch repeats: if Room1 has
    // the id 2, Room2 must name another one.
    if (r.id <= 0 || r.tables < 1 || r.tables > 200 || r.scoreUnit < 1 || c.FindRoom(r.id) != nullptr) {
      error = "[" + section + "] needs a new Id > 0, Tables 1..200 and ScoreUnit >= 1";
      return false;
    }
    auto num = [&](const char* key, int fallback) { return plat::GetProfileInt(path, section, key, fallback); };
    r.minSilver = num("MinSilver", r.minSilver);
    r.minScore = num("MinScore", r.minScore);
    r.maxScore = num("MaxScore", r.maxScore);
    r.gamesPerPlayer = num("GamesPerPlayer", r.gamesPerPlayer);
    r.gamesOfTable = num("GamesOfTable", r.gamesOfTable);
    r.minCarry = num("MinCarry", r.minCarry);
    r.maxCarry = num("MaxCarry", r.maxCarry);
    r.idleLimit = num("IdleLimit", r.idleLimit);
    r.escapeUnits = num("EscapeUnits", r.escapeUnits);
    r.closedText = plat::GetProfileString(path, section, "ClosedText", "");
    r.advert = plat::GetProfileString(path, section, "Advert", "");
    r.bigBomb = num("BigBomb", r.bigBomb);
    // A maxCarry of 0 means no limit and is therefore left out of the comparison with minCarry;
    // otherwise a room with only a lower bound would be refused.
    if (r.minSilver < 0 || r.minScore > r.maxScore || r.gamesPerPlayer < 0 || r.gamesOfTable < 0 || r.minCarry < 0 ||
        r.maxCarry < 0 || (r.maxCarry != 0 && r.maxCarry < r.minCarry) || r.idleLimit < 1 || r.idleLimit > 3600 ||
        r.escapeUnits < 0 || r.escapeUnits > 1000 || r.closedText.size() > 200 || r.advert.size() > 255 ||
        (r.bigBomb != 0 && (r.bigBomb < 7 || r.bigBomb > 8))) {
      error = "[" + section + "] has a limit out of range";
      return false;
    }
    r.match = num("Match", 0) != 0;
    r.matchPlayers = num("MatchPlayers", r.matchPlayers);
    r.matchSignUpSeconds = num("MatchSignUpSeconds", r.matchSignUpSeconds);
    r.matchGamesPerRound = num("MatchGamesPerRound", r.matchGamesPerRound);
    r.matchFee = num("MatchFee", r.matchFee);
    r.matchFeeKind = num("MatchFeeKind", r.matchFeeKind);
    r.matchAwardPlaces = num("MatchAwardPlaces", r.matchAwardPlaces);
    r.matchResultPage = plat::GetProfileString(path, section, "MatchResultPage", "");
    if (r.matchResultPage.size() > 200 || r.matchResultPage.find('|') != std::string::npos) {
      error = "[" + section + "] MatchResultPage must be at most 200 bytes without '|'";
      return false;
    }
    // These limits count only for a match room, so an ordinary room may keep unfinished match
    // settings. The field must fill whole tables of 4 and fit the room: 8 tables allow at most 32
    // players.
    if (r.match && (r.matchPlayers < 4 || r.matchPlayers % 4 != 0 || r.matchPlayers > 4 * r.tables ||
                    r.matchSignUpSeconds < 1 || r.matchSignUpSeconds > 86400 || r.matchGamesPerRound < 1 ||
                    r.matchGamesPerRound > 100 || r.matchFee < 0 || r.matchFeeKind < 1 || r.matchFeeKind > 2 ||
                    r.matchAwardPlaces < 0 || r.matchAwardPlaces > r.matchPlayers)) {
      error = "[" + section + "] needs MatchPlayers a multiple of 4 within its tables, and its match settings in range";
      return false;
    }
    if (!ParsePeriods(plat::GetProfileString(path, section, "OpenHours", ""), r.openPeriods)) {
      error = "[" + section + "] OpenHours must be up to 8 periods hhmm-hhmm separated by ','";
      return false;
    }
    // The room is moved only after all its checks, so each room in the list is complete.
    c.rooms.push_back(std::move(r));
  }
  out = std::move(c);
  return true;
}

}  // namespace zsrv
