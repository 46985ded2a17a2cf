// Construction, the command line and modes, and the configuration of the frame application:
// its INI files, folders and skin colours.
#include "frame/app/GameApp.h"

#include <unistd.h>

#include <cstdlib>

// The owned members' types, complete for the constructor.
#include "frame/app/GameCommThread.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/HallChannel.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexUtil.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/display/Display.h"

namespace {

// Entry i belongs to kColorKeys[i] and to the getter that reads colors_[i], so the three must keep
// the same order. Values are 0x00BBGGRR: 0x355808 is red 8, green 88, blue 53.
constexpr COLORREF kDefaultColors[7] = {0x355808, 0, 0xE5F1E1, 0xD9E6D8, 0, 0, 0};
const char* const kColorKeys[7] = {"AdvHeader", "AdvText", "AdvBk", "AdvGrid",
                                   "PlayerViewHeader", "PlayerViewText", "TitleText"};

std::string OwnExecutable() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return plat::Utf8ToGbk(std::string(buf, static_cast<std::size_t>(n)));
}

std::string WithSlash(std::string path) {
  // An empty path stays empty; with a slash added it would name the root folder.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

// Splits at the first maxParts - 1 bars and leaves later ones in the last part: "a|b|c" with 2
// gives "a" and "b|c". Empty text gives one empty part, and maxParts 0 gives none.
std::vector<std::string> SplitByBar(std::string_view text, std::size_t maxParts) {
  std::vector<std::string> parts;
  if (maxParts == 0) return parts;
  std::size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// The string forms of the hall text helpers, with their reading: only ' ' is a blank, and each
// colour number keeps its low 8 bits.
std::string TrimSpaces(std::string_view text) {
  // The helper works on a writable, zero-terminated buffer, and a string_view promises neither.
  std::string buffer(text);
  return frame::TrimSpaces(buffer.data());
}

COLORREF ParseRgbText(std::string_view text, COLORREF fallback) { return frame::ParseRgbText(text, fallback); }

CGameApp::CGameApp(std::string gameName, int defaultPort, std::string programDir)
    : gameName_(std::move(gameName)), defaultPort_(defaultPort) {
  if (programDir.empty()) PexGetProgramFolder(programDir);
  // programDir_ must be set before the INI is read below, since GetGameIniPath and the skin lookup
  // build on it. The hall root is the same folder until SetHallRootPath changes it.
  programDir_ = WithSlash(plat::NormalizeSlashes(programDir));
  hallRoot_ = programDir_;
  serverPort_ = defaultPort_;
  matchMode_ = plat::GetProfileInt(GetGameIniPath(), "Test", "IsMatch", 0) != 0;
  LoadSkinColors();
  int screenWidth = 0, screenHeight = 0;
  plat::GetScreenSize(&screenWidth, &screenHeight);
  // A width of 800 counts as small and 801 does not; a width that is not positive counts as not
  // small.
  smallScreen_ = screenWidth > 0 && screenWidth <= 800 ? 1 : 0;
  selfPath_ = OwnExecutable();
}

void CGameApp::SetHallRootPath(std::string path) { hallRoot_ = WithSlash(plat::NormalizeSlashes(path)); }

void CGameApp::SetCommandLineUtf8(std::string_view utf8) { commandLine_ = plat::Utf8ToGbk(utf8); }

// Offline it leaves the fields alone, so the values from SetOfflineHallFields stand. Otherwise
// fields 0 to 8 are required and the later ones optional.
bool CGameApp::ParseCommandLine() {
  if (IsOffline()) return true;
  std::string line = commandLine_;
  // A leading quote takes the last character away with it, so a quoted line must end in its quote.
  // A lone quote becomes an empty line and fails the field count.
  if (!line.empty() && line.front() == '"') line = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
  const std::vector<std::string> parts = SplitByBar(line, 30);
  if (parts.size() < 9) {
    // The result is false even when the user agrees to start the hall: this process cannot go on
    // without its fields.
    if (AskYesNo("该程序必须从游戏大厅中启动,是否启动游戏大厅？\r\n\r\n(frame2.0)")) RunGameHall();
    return false;
  }
  // A missing field reads as 0, and so does text that does not begin with a number.
  const auto num = [&](std::size_t i) { return i < parts.size() ? std::atoi(parts[i].c_str()) : 0; };
  gameId_ = num(0);
  // The cut falls on a GBK character boundary, so a two-byte character is not split at the limit.
  serverHost_ = parts[1].substr(0, plat::GbkCutLength(parts[1], 31));
  hallValue2_ = num(2);
  hallWnd_ = static_cast<std::uint32_t>(num(3));
  hallValue4_ = num(4);
  userId_ = num(5);
  ownTable_ = num(6);
  chairNo_ = num(7);
  lookOn_ = num(8);
  cmdField9_ = num(9);
  if (parts.size() > 10) roomTitle_ = parts[10].substr(0, plat::GbkCutLength(parts[10], 127));
  if (parts.size() > 11) serverPort_ = num(11);
  // Without field 11 the constructor's port remains; an empty or zero field comes back to the
  // default here.
  if (serverPort_ == 0) serverPort_ = defaultPort_;
  // These three go straight into the room record, where GetRoomOptions, GetRoomKind and
  // GetExtraBits read them. An absent field leaves its word unchanged.
  if (parts.size() > 12) room_.SetInt(room_field::kOptions, num(12));
  if (parts.size() > 13) room_.SetInt(room_field::kKind, num(13));
  if (parts.size() > 14) room_.SetInt(room_field::kExtraBits, num(14));
  return true;
}

// The port and the room record's words are not touched and keep what they held before.
void CGameApp::SetOfflineHallFields(int gameId, int userId, int value4, std::string host, std::string roomTitle) {
  gameId_ = gameId;
  userId_ = userId;
  hallValue4_ = value4;
  hallValue2_ = 0;
  hallWnd_ = 0;
  ownTable_ = 0;
  chairNo_ = 0;
  lookOn_ = 0;
  cmdField9_ = 0;
  serverHost_ = std::move(host);
  roomTitle_ = std::move(roomTitle);
}

std::string CGameApp::GetGameIniPath() const { return programDir_ + gameName_ + ".ini"; }

std::string CGameApp::GameIniText(const char* section, const char* key) const {
  return plat::GetProfileString(GetGameIniPath(), section, key, "").substr(0, 259);
}

// The configured path is used as written, not joined to the program folder, and counts only if it
// exists. An empty result means no skin, and LoadSkinColors then takes the defaults.
std::string CGameApp::GetSkinIniPath() const {
  const std::string configured = GameIniText("SKIN", "Path");
  if (!configured.empty() && PexPathExists(plat::NormalizeSlashes(configured), 0)) {
    return plat::NormalizeSlashes(configured);
  }
  const std::string fallback = programDir_ + "skins/skin.ini";
  if (plat::FileExists(fallback)) return fallback;
  return {};
}

std::string CGameApp::GetGameHallIniPath() const { return hallRoot_ + "GameHall.ini"; }

// The folder is checked at each call, so it comes back if deleted while the program runs. The path
// is returned even when creating it fails.
std::string CGameApp::GetTempDir() const {
  const std::string dir = programDir_ + "temp/";
  if (!plat::FolderExists(dir)) plat::CreateFolderChain(dir);
  return dir;
}

std::string CGameApp::GetPortraitDir() const { return hallRoot_ + "Share/Image/portrait/"; }

std::string CGameApp::GetCharacterDir(int character) const {
  return hallRoot_ + "Share/Image/Character/" + std::to_string(character) + "/";
}

// Depends on userId_, so it is meaningful only once the command line or the offline fields are in:
// user 1234 gives "users/1234.dat".
std::string CGameApp::GetUserDataPath() const { return hallRoot_ + "users/" + std::to_string(userId_) + ".dat"; }

std::string CGameApp::GetAdvertUrl() const {
  std::string url = TrimSpaces(GameIniText("ADVERT", "WWW3"));
  if (url.empty()) {
    // The fallback needs the host from the room record and the game id, so asking before both are
    // filled gives an incomplete address.
    url = "http://" + room_.Text(room_field::kAdvertHost, room_field::kHostSize) + "/advert/window/" +
          std::to_string(gameId_) + "/kd.htm";
  }
  return url;
}

std::string CGameApp::GetPayUrl() const { return TrimSpaces(GameIniText("ADVERT", "Pay")); }

// Rewrites all seven colours, so a key missing from a newly chosen skin returns to its default and
// does not keep the former skin's colour.
void CGameApp::LoadSkinColors() {
  const std::string skin = GetSkinIniPath();
  for (int i = 0; i < 7; ++i) {
    const std::string text = skin.empty() ? std::string() : plat::GetProfileString(skin, "CommColors", kColorKeys[i], "");
    colors_[i] = ParseRgbText(text, kDefaultColors[i]);
  }
}
