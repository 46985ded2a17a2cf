// The client's side of the hall channel: the copy-data records from and to the hall (AES-128-ECB
// under the installation's hall key, zero-padded to whole blocks), the private messages posted to
// the hall window, the sign request that the hall answers at the wait dialog's window, and the
// liveness check that ends the client when the hall goes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Sync.h"
#include "platform/msg/Message.h"

namespace frame {

// Copy-data codes.
constexpr std::uint32_t kHallDataStartup = 1;
constexpr std::uint32_t kHallDataStatus = 2;
constexpr std::uint32_t kHallDataWatcher = 4;
constexpr std::uint32_t kHallDataStatusPlaying = 5;
constexpr std::uint32_t kHallDataPlayerQuit = 6;
constexpr std::uint32_t kHallDataShowUser = 7;
constexpr std::uint32_t kHallDataText = 11;
constexpr std::uint32_t kHallDataIgnored = 13;
constexpr std::uint32_t kHallDataSignAnswer = 14;

// Posted to the hall window.
constexpr std::uint32_t kMsgHallRoomClient = 0x9105;   // wParam main window, lParam table
constexpr std::uint32_t kMsgHallRelay211025 = 0x9107;  // wParam main window, lParam word 0 of 211025
constexpr std::uint32_t kMsgHallMatchClient = 0x9118;  // wParam main window, lParam own user id
constexpr std::uint32_t kMsgHallSignRequest = 0x910C;  // wParam wait dialog window, lParam request id
// Posted to the own main window once the start-up record is applied.
constexpr std::uint32_t kMsgStartupDone = 0x85B1;
// Posted to the own main window by the URL worker: wParam = UrlOpenBlock*, owned by the receiver.
constexpr std::uint32_t kMsgUrlOpened = 0x8618;

constexpr std::size_t kHallUserRecordSize = 320;
constexpr std::size_t kHallStatusRecordSize = 188;
constexpr std::size_t kHallTextRecordSize = 544;
constexpr std::size_t kHallPlayerQuitSize = 16;
constexpr std::size_t kHallSignAnswerSize = 272;
constexpr std::size_t kHallSignTextSize = 256;
constexpr std::size_t kHallRoomStartupMinSize = 940;  // room record, table block, own user record
constexpr std::size_t kHallMatchStartupSize = 2548;
constexpr std::size_t kHallNoticePeriodOffset = 288;  // seconds, in the match start-up record
constexpr std::uint32_t kSignWaitMs = 6000;
constexpr std::uint32_t kHallSendTimeoutMs = 5000;

using HallKey = std::array<std::uint8_t, 16>;

// 32 hex digits; nullopt otherwise.
std::optional<HallKey> ParseHallKey(std::string_view hex);
// The hall key of the installation: [Hall] Key of the INI file, 32 hex digits. Never logged.
std::optional<HallKey> LoadHallKey(std::string_view iniFile);

// Zero-padded to whole blocks (no extra block when the record is whole), enciphered.
std::vector<std::uint8_t> EncryptHallData(const HallKey& key, std::span<const std::uint8_t> plain);
// Nullopt for an empty payload or one that is not whole blocks.
std::optional<std::vector<std::uint8_t>> DecryptHallData(const HallKey& key, std::span<const std::uint8_t> cipher);

struct HallPlayerQuit {
  std::uint32_t hallWindow = 0;
  int userId = 0;
  int table = 0;
  int chair = 0;
};

struct UrlOpenBlock {
  plat::Hwnd window = 0;
  std::string url;  // at most 1023 bytes
};

// Opens a URL outside the program; true when it was handed over.
using UrlLauncher = std::function<bool(const std::string& url)>;
// Only http and https URLs without blanks or control bytes go outside.
bool IsOpenableUrl(std::string_view url);
// The desktop's browser: xdg-open with the URL as its one argument (no shell), started and left
// running; true when it started (its failure is traced when it ends).
bool LaunchUrlInBrowser(const std::string& url);

struct HallStatus {
  std::uint32_t code = 0;  // 0 after a failed connection or version check, else the main window
  int requiredMajor = 0;
  int requiredMinor = 0;
  bool wasPlaying = false;
};

// What the channel needs of the application, the mirror and the main window; all on the UI thread.
class HallChannelOwner {
 public:
  virtual ~HallChannelOwner() = default;
  // The start-up records (deciphered, padding included); true when they fit the command line.
  virtual bool ApplyStartupRecord(std::span<const std::uint8_t> record) = 0;
  virtual bool ApplyMatchStartupRecord(std::span<const std::uint8_t> record) = 0;
  // The notice download's period (timer 2 of the main window).
  virtual void StartNoticeTimer(std::uint32_t periodMs) = 0;
  virtual void ShowStatusText(const std::string& text, std::uint32_t seconds) = 0;
  virtual void HideStatusText() = 0;
  // A watcher's user record into the first free watcher place; false when all are used.
  virtual bool AddWatcher(std::span<const std::uint8_t> userRecord) = 0;
  virtual bool IsCloseOnTimer() const = 0;
  virtual int TableNo() const = 0;
  virtual void SendSeatAction(int userId, int chair) = 0;
  virtual void OnPlayerQuit(const HallPlayerQuit& record) = 0;
  virtual void ShowUserAtCursor(std::span<const std::uint8_t> userRecord) = 0;
  // The hall window is gone: the client ends.
  virtual void OnHallGone() = 0;
};

struct HallChannelSettings {
  HallKey key{};
  plat::Hwnd hallWindow = 0;  // command-line field 3; 0 offline
  int userId = 0;
  int table = 0;              // command-line field 6
  int chair = 0;
  bool watch = false;
  int gameId = 0;
  int hallValue2 = 0;         // command-line field 2
  bool match = false;
  bool offline = false;
  std::uint32_t startupFailureDelayMs = 2000;
};

class HallChannel {
 public:
  HallChannel(HallChannelSettings settings, HallChannelOwner& owner);
  HallChannel(const HallChannel&) = delete;
  HallChannel& operator=(const HallChannel&) = delete;

  const HallChannelSettings& settings() const { return settings_; }
  bool HallExists() const;

  // Makes the main window reachable by the hall (copy-data only), remembers it, tells the comm
  // thread and, unless offline, announces it to the hall (0x9118 match, 0x9105 room).
  bool SetMainWnd(plat::Hwnd mainWindow, std::uint32_t commThread);
  plat::Hwnd mainWindow() const { return mainWindow_; }
  void SetDialogWindow(plat::Hwnd dialogWindow) { dialogWindow_ = dialogWindow; }

  // The main window's copy-data handler for the hall's records; true when the record was taken.
  bool OnCopyData(plat::Hwnd sender, const plat::CopyData& data);
  // The wait dialog's copy-data handler (comm thread): the sign answers.
  bool OnSignAnswer(plat::Hwnd sender, const plat::CopyData& data);

  void SetRestartFlag() { restart_ = true; }
  void NotifyHall(const HallStatus& status);
  bool SendTextToHall(std::string_view text, int value);
  bool RelayNotice211025(std::uint32_t word);
  // Blocks the UI thread up to kSignWaitMs (or waitMs); empty when the hall does not answer.
  std::string RequestHallSign(std::uint32_t waitMs = kSignWaitMs);
  std::string AppendSignToUrl(const std::string& url, bool withSign);
  // Shows "正在打开..." and opens the URL on a worker thread, which posts kMsgUrlOpened back.
  // False (nothing shown) for a URL that may not go outside.
  bool OpenUrl(const std::string& url, bool withSign);
  // The main window's handler of kMsgUrlOpened.
  void OnUrlOpened(plat::WParam wParam);
  void SetUrlLauncher(UrlLauncher launcher) { launcher_ = std::move(launcher); }

  // Timer 1 of the main window: ends the client when the hall window has gone. True while alive.
  bool CheckHallAlive();
  // Runs CheckHallAlive every periodMs on a timer of the main window (set by SetMainWnd).
  bool StartHallWatch(std::uint32_t periodMs = 1000);
  static constexpr std::uintptr_t kHallWatchTimer = 1;

  std::size_t PendingSignCount() const;

 private:
  struct SignRequest {
    std::uint32_t id = 0;
    int userId = 0;
    plat::Event event{true, false};
    std::string sign;  // written before the event is set
  };

  void OnStartup(std::span<const std::uint8_t> record);

  HallChannelSettings settings_;
  HallChannelOwner& owner_;
  plat::Hwnd mainWindow_ = 0;
  plat::Hwnd dialogWindow_ = 0;
  bool restart_ = false;
  bool hallGoneReported_ = false;
  // Kept until the channel goes, so a late answer still lands in a live block.
  mutable std::mutex signLock_;
  std::list<std::unique_ptr<SignRequest>> pendingSigns_;
  std::uint32_t nextSignId_ = 0;
  UrlLauncher launcher_ = LaunchUrlInBrowser;
};

}  // namespace frame
