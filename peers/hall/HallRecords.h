// The hall channel's records as they travel: the client's command line, the start-up records the
// hall sends, the client's status and text records, the sign answer, and the cipher layer
// (AES-128-ECB, each record zero-padded to whole blocks). Everything here is pure so the tests
// and the fuzz program drive it without processes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zhall {

// Copy-data codes of the channel.
constexpr std::uint32_t kHallStartup = 1;
constexpr std::uint32_t kHallStatus = 2;
constexpr std::uint32_t kHallWatcher = 4;
constexpr std::uint32_t kHallStatusPlaying = 5;
constexpr std::uint32_t kHallPlayerQuit = 6;
constexpr std::uint32_t kHallShowUser = 7;
constexpr std::uint32_t kHallText = 11;
constexpr std::uint32_t kHallIgnored = 13;
constexpr std::uint32_t kHallSignAnswer = 14;

// Messages the client posts to the hall window.
constexpr std::uint32_t kPostRoomClient = 0x9105;   // wparam main window, lparam table
constexpr std::uint32_t kPostMatchClient = 0x9118;  // wparam main window, lparam uid
constexpr std::uint32_t kPostRelay211025 = 0x9107;  // wparam main window, lparam word
constexpr std::uint32_t kPostShowUser = 0x9108;     // wparam main window, lparam uid
constexpr std::uint32_t kPostSignRequest = 0x910C;  // wparam wait-dialog window, lparam request id

constexpr std::size_t kUserRecordSize = 320;
constexpr std::size_t kRoomRecordSize = 444;
constexpr std::size_t kTableBlockSize = 176;
constexpr std::size_t kLevelNameTextSize = 360;
constexpr std::size_t kMatchRoomBlockSize = 572;
constexpr std::size_t kMatchRecordSize = 1480;
constexpr std::size_t kMatchStartupSize = kMatchRoomBlockSize + kTableBlockSize + kUserRecordSize + kMatchRecordSize;
constexpr std::size_t kStatusRecordSize = 188;
constexpr std::size_t kTextRecordSize = 544;
constexpr std::size_t kSignAnswerSize = 272;
constexpr std::size_t kSignTextSize = 256;
constexpr std::size_t kPlayerQuitSize = 16;
constexpr int kDefaultPort = 21297;

static_assert(kMatchStartupSize == 2548);
static_assert(kSignAnswerSize % 16 == 0);

// Little-endian words in a byte record.
void PutU32(std::vector<std::uint8_t>& rec, std::size_t offset, std::uint32_t value);
inline void PutI32(std::vector<std::uint8_t>& rec, std::size_t offset, std::int32_t value) {
  PutU32(rec, offset, static_cast<std::uint32_t>(value));
}
std::uint32_t GetU32(std::span<const std::uint8_t> rec, std::size_t offset);
inline std::int32_t GetI32(std::span<const std::uint8_t> rec, std::size_t offset) {
  return static_cast<std::int32_t>(GetU32(rec, offset));
}
// GBK text into a fixed field: cut at a character boundary, always NUL-terminated.
void PutText(std::vector<std::uint8_t>& rec, std::size_t offset, std::size_t fieldSize, std::string_view text);
// The text of a fixed field; nullopt when the field holds no NUL.
std::optional<std::string> GetText(std::span<const std::uint8_t> rec, std::size_t offset, std::size_t fieldSize);

// ---- Command line ------------------------------------------------------------------------------
struct CommandLine {
  int gameId = 0;
  std::string host;      // at most 31 bytes
  int hallValue2 = 0;    // echoed by the client in its text records
  std::uint32_t hallWindow = 0;
  int hallValue4 = 0;    // kept by the client for its relaunch line
  int userId = 0;
  int table = 0;
  int chair = 0;
  int watch = 0;
  int relaunch = 0;
  std::string roomTitle; // at most 127 bytes
  int port = 0;          // 0 means the default port
  int roomOptions = 0;
  int roomKind = 0;
  int extraBits = 0;
};

// The 15 "|"-separated fields, GBK. The title loses any "|" and '"' (a bar would shift the later
// fields) and is cut to 127 bytes at a character boundary; the host is cut to 31 bytes.
std::string FormatCommandLine(const CommandLine& cmd);
// The client's reading: optional surrounding quotes, at least 9 fields, at most 15 read, numbers
// as atoi reads them. Nullopt for fewer than 9 fields.
std::optional<CommandLine> ParseCommandLine(std::string_view text);

// ---- Records the hall sends -----------------------------------------------------------------
struct UserInfo {
  int userId = 0;
  int flags = 0;
  int state = 0;
  std::string name;        // 32
  std::string secondName;  // 16
  int sex = 0;
  int portrait = 0;
  int silver = 0;
  int level = 0;
  std::string levelName;   // 16
  int score = 0;
  int won = 0;
  int lost = 0;
  int drawn = 0;
  int played = 0;
  int disconnects = 0;
  int playSeconds = 0;
};

struct RoomInfo {
  int roomId = 0;
  int word12 = 0;
  int options = 0;
  std::string area;        // 64
  std::string advertHost;  // 64
  std::string noticeHost;  // 64
  std::string name;        // 76
  int noticePeriod = 60;   // seconds; the match client's notice timer
  int kind = 0;
  int word296 = 0;
  int word304 = 0;
  int extraBits = 0;
  std::string levelNames;  // "|"-separated, 359 bytes at most; empty: no level-name text
  std::string matchName;   // 128 bytes from offset 72 of the match record
  std::string matchText;   // 256 bytes from offset 200
};

std::vector<std::uint8_t> BuildUserRecord(const UserInfo& user, int table, int chair, bool watching);
std::vector<std::uint8_t> BuildRoomRecord(const RoomInfo& room);
// Room start-up record: the own user as the one player at its chair, or as the one watcher.
std::vector<std::uint8_t> BuildRoomStartup(const RoomInfo& room, const UserInfo& user, int table, int chair,
                                           bool watching);
std::vector<std::uint8_t> BuildMatchStartup(const RoomInfo& room, const UserInfo& user, int table);
std::vector<std::uint8_t> BuildSignAnswer(int userId, std::string_view sign, std::uint32_t requestId);

// ---- Records from the client ------------------------------------------------------------------
struct StatusRecord {
  int code = 0;
  int userId = 0;
  int table = 0;
  int chair = 0;
  int requiredMajor = 0;
  int watch = 0;
  int wasPlaying = 0;
  int gameId = 0;
  int requiredMinor = 0;
};

struct TextRecord {
  std::uint32_t mainWindow = 0;
  int userId = 0;
  int gameId = 0;
  int hallValue2 = 0;
  int value = 0;
  std::string text;
};

// Both fail with `why` set (for the log) on a size or content that does not fit.
std::optional<StatusRecord> ReadStatusRecord(std::span<const std::uint8_t> block, std::string& why);
// `plain` is the deciphered payload (544 bytes, or 560 with the extra block).
std::optional<TextRecord> ReadTextRecord(std::span<const std::uint8_t> plain, std::string& why);

std::vector<std::uint8_t> BuildStatusRecord(const StatusRecord& s);
std::vector<std::uint8_t> BuildTextRecord(const TextRecord& t);

// ---- Cipher -------------------------------------------------------------------------------------
using HallKey = std::array<std::uint8_t, 16>;

// 32 hex digits; nullopt otherwise.
std::optional<HallKey> ParseHallKey(std::string_view hex);
// The record zero-padded to the next multiple of 16 (no extra block when it is whole), enciphered.
std::vector<std::uint8_t> EncryptHallData(const HallKey& key, std::span<const std::uint8_t> plain);
// Nullopt when the payload is empty or not whole blocks.
std::optional<std::vector<std::uint8_t>> DecryptHallData(const HallKey& key, std::span<const std::uint8_t> cipher);

}  // namespace zhall
