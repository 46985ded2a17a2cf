// The game server's settings, read from its INI file ("ZeLkSvr.ini" in the program folder, which
// also holds the table rules' own [throwwait] and [basescore] sections). The safe-box ledger is
// "ZeLkBox.ini" in the same folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zsrv {

struct RoomConfig {
  int id = 1;
  std::string name;
  int tables = 8;
  int options = 0;  // room option bits
  int kind = 0;     // room kind bits
  int scoreUnit = 1;
  // What a game starts with: the least silver and the score range a player needs, the games a
  // player and a table may play (0: no limit), and the hours the room is open ("hhmm-hhmm", up to
  // 8 separated by ','; empty: always). A closed text ends every table's games with that text.
  int minSilver = 0;
  int minScore = -1000000000;
  int maxScore = 1000000000;
  int gamesPerPlayer = 0;
  int gamesOfTable = 0;
  std::vector<std::pair<int, int>> openPeriods{};
  std::string closedText{};
  // The silver a player may carry to the table in rooms with kind bits 6 and 7 (0: no limit).
  int minCarry = 0;
  int maxCarry = 0;
  // Seconds a player may sit there without starting, and the score units a leaver pays.
  int idleLimit = 120;
  int escapeUnits = 3;
  std::string advert{};  // sent to everybody who enters, when set
  // When 7 or 8, every deal gives each person at a table (never a robot) that many cards of one
  // face, so that a player meets the big-bomb choice; 0 deals plainly.
  int bigBomb = 0;
  // A match room: the field (robots fill it when the sign-up closes), the seconds the sign-up
  // stays open after the first player signs up, the games each table plays a round, and the fee.
  bool match = false;
  int matchPlayers = 8;
  int matchSignUpSeconds = 30;
  int matchGamesPerRound = 1;
  int matchFee = 0;
  int matchFeeKind = 1;
  // The places, from the first, whose players get a prize to collect at the match desk.
  int matchAwardPlaces = 1;
  std::string matchResultPage{};  // when set, a player whose match is over is shown this page
};

struct ServerConfig {
  std::string iniPath;  // handed to the table rules
  std::string host = "127.0.0.1";
  std::uint16_t port = 21297;
  std::vector<std::uint8_t> key;  // 16 bytes; never logged
  int versionMajor = 4;
  int versionMinor = 1;
  std::uint32_t robotDelayMs = 800;     // a robot's think time
  std::uint32_t judgeDelayMs = 4500;    // the deal animation before a robot takes the judge step
  std::uint32_t offlineJudgeMs = 10000; // a silent player's judge step is taken for him
  std::uint32_t chatIntervalMs = 2000;
  int robotUserBase = 1000000000;       // robot users are numbered from here; clients may not use them
  // The safe boxes: the ledger beside this file, what a new user starts with, and how many wrong
  // protection answers in a row lock takes for how long.
  std::string ledgerPath;
  std::int32_t newBalance = 50000;
  std::int32_t newSilver = 10000;
  int wrongAnswerLimit = 3;
  std::uint32_t answerLockMs = 300000;
  std::vector<RoomConfig> rooms;

  const RoomConfig* FindRoom(int id) const;
};

// Reads the file; false with `error` set when a setting is missing or out of range (the key is
// never quoted in the error).
bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error);
// 32 hex digits into 16 bytes.
bool ParseKey(const std::string& hex, std::vector<std::uint8_t>& key);

}  // namespace zsrv
