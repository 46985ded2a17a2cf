/*
 * Prepares the hall folder, then runs a hall driven by window messages. Open makes the window,
 * StartClient puts its handle on the client's command line, and Run dispatches messages on the
 * thread that called Open. OnMessage answers a client's new window with an enciphered start-up
 * record and hands copy-data to the checks in OnCopyData, while a timer reaps ended child
 * processes and calls FollowClient. Results and refusals gather in seen_. Close takes the window
 * away before it waits for the clients, because its going is their sign to end.
 */
#include "peers/hall/GameHall.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "peers/server/SafeBoxLedger.h"
#include "pexlib/PexBase64.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"
#include "platform/msg/WindowObject.h"

namespace zhall {

namespace {

constexpr std::uint32_t kStopMessage = plat::kMsgApp + 0x100;  // thread message: end Run
constexpr std::uintptr_t kPollTimer = 1;
constexpr std::uint32_t kPollMs = 100;
constexpr std::uint32_t kSendTimeoutMs = 5000;
// The largest enciphered payload the hall takes from the client (the text record and its extra block).
constexpr std::size_t kMaxClientPayload = kTextRecordSize + 16;

const int kDepositPresets[6] = {100, 200, 500, 1000, 10000, 30000};

std::string ResolveProgram(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return plat::PathJoin(plat::ProgramFolder(), path);
}

// Compares without regard to case. The casts matter: tolower is undefined for a negative char,
// which a byte above 0x7F can be.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Writes the key only when the section does not have it yet, so the owner's values stay.
bool EnsureKey(const std::string& file, const char* section, const char* key, const std::string& value) {
  // Looks at key names and not at values, so a key the owner left empty still counts as present.
  for (const auto& k : plat::GetProfileKeys(file, section)) {
    if (SameName(k, key)) return true;
  }
  return plat::WriteProfileString(file, section, key, value.c_str());
}

}  // namespace

bool PrepareHallFiles(const HallConfig& config, const std::string& hallProgram, std::string& error) {
  const std::string& folder = config.hallFolder;
  if (!plat::CreateFolderChain(folder) || !plat::CreateFolderChain(plat::PathJoin(folder, "users"))) {
    error = "cannot make the hall folder " + folder;
    return false;
  }
  const std::string hallIni = plat::PathJoin(folder, "GameHall.ini");
  // The chain stops at the first failed write; keys written before it stay, and the next call
  // finds them present.
  bool ok = EnsureKey(hallIni, "PROXY", "Need", "0") && EnsureKey(hallIni, "PROXY", "Port", "1080") &&
            EnsureKey(hallIni, "PROXY", "Sock", "3") && EnsureKey(hallIni, "PROXY", "Host", "") &&
            EnsureKey(hallIni, "PROXY", "User", "") && EnsureKey(hallIni, "PROXY", "pwd", "");
  if (!ok) {
    error = "cannot write " + hallIni;
    return false;
  }
  const std::string userFile =
      plat::PathJoin(plat::PathJoin(folder, "users"), std::to_string(config.user.userId) + ".dat");
  // Fix5 is written last, so finding it means an earlier pass got through all six. If a pass broke
  // off before it, the next call writes all six again, from Fix0 = 100 to Fix5 = 30000.
  if (plat::GetProfileString(userFile, "FIXDEPOSIT", "Fix5").empty()) {
    for (int i = 0; i < 6; ++i) {
      std::string key = "Fix" + std::to_string(i);
      if (!plat::WriteProfileString(userFile, "FIXDEPOSIT", key.c_str(), std::to_string(kDepositPresets[i]).c_str())) {
        error = "cannot write " + userFile;
        return false;
      }
    }
  }
  if (!config.hwqtIniPath.empty()) {
    // The client finds the hall folder as the folder of this entry.
    std::string exePath = plat::PathJoin(folder, plat::FileNameOf(hallProgram));
    // Unlike the keys above, this entry is written on each call whatever stood there, so it
    // follows the hall folder when that changes.
    if (!plat::CreateFolderChain(plat::FolderOf(config.hwqtIniPath)) ||
        !plat::WriteProfileString(config.hwqtIniPath, "SYSTEM", "ExePath", exePath.c_str())) {
      error = "cannot write " + config.hwqtIniPath;
      return false;
    }
  }
  return true;
}

// The hall window: a message target only, reached by other processes through its endpoint.
class GameHall::Window : public plat::WindowObject {
 public:
  explicit Window(GameHall& hall) : hall_(hall) {}
  ~Window() override = default;

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override {
    return hall_.OnMessage(message, wParam, lParam);
  }

 private:
  // The hall owns the window through window_, so the reference stays good for as long as the
  // window lives.
  GameHall& hall_;
};

GameHall::GameHall(HallConfig config, LogSink log) : config_(std::move(config)), log_(std::move(log)) {}

// Covers a hall that goes without Close: the window is destroyed, but no client is waited for.
GameHall::~GameHall() {
  if (window_ && window_->handle()) window_->DestroyWindowObject();
}

void GameHall::Log(const std::string& line) {
  if (log_) {
    log_(line);
    return;
  }
  // The line is passed as an argument and not as the format, since text from the client may hold
  // percent signs.
  PexLog("%s", line.c_str());
  plat::Trace("zelk-hall: " + line);
}

void GameHall::Refuse(const std::string& why) {
  ++seen_.refused;
  Log("refused: " + why);
}

plat::Hwnd GameHall::window() const { return window_ ? window_->handle() : 0; }

bool GameHall::Open(std::string& error) {
  // A user the table does not have yet starts there with his settings' name and values.
  for (const UserInfo* u : {&config_.user, &config_.watcher}) {
    // Without a user table there is nothing to add to, and a watcher id of 0 means no watcher is
    // configured.
    if (config_.userTablePath.empty() || u->userId <= 0) continue;
    if (!zsrv::CSafeBoxLedger::AddUser(config_.userTablePath, {u->userId, u->name, u->silver, u->score})) {
      error = "cannot write the user table " + config_.userTablePath;
      return false;
    }
  }
  // Stop posts to this thread id, so it has no effect before this point. The window and Run must
  // stay on the same thread.
  threadId_ = plat::EnsureThreadQueue();
  window_ = std::make_unique<Window>(*this);
  if (!window_->CreateWindowObject()) {
    error = "cannot make the hall window";
    return false;
  }
  // The five messages listed are the ones clients post, each with its case in OnMessage; a new one
  // needs both.
  if (!plat::ExposeWindow(window_->handle(), {kPostRoomClient, kPostMatchClient, kPostRelay211025, kPostShowUser,
                                              kPostSignRequest})) {
    error = "cannot expose the hall window (runtime folder: " + plat::RuntimeFolder() + ")";
    return false;
  }
  seen_.hallWindow = window_->handle();
  plat::SetTimer(window_->handle(), kPollTimer, kPollMs);
  Log("hall window " + std::to_string(window_->handle()));
  return true;
}

std::string GameHall::CommandLineText() const { return FormatCommandLine(MakeCommandLine(config_, window())); }

bool GameHall::StartClient(std::string& error) { return StartPlayer(false, error); }

// The command line carries the window's handle, so Open must have succeeded first. client_ refuses
// a second start until it is Reset, which a relaunch therefore has to do beforehand.
bool GameHall::StartPlayer(bool relaunch, std::string& error) {
  if (!window()) {
    error = "the hall window is not open";
    return false;
  }
  const std::string program = ResolveProgram(config_.clientPath);
  CommandLine line = MakeCommandLine(config_, window());
  line.relaunch = relaunch ? 1 : 0;
  // The argument is GBK inside the program and UTF-8 for the system, as every process argument is.
  if (!client_.Start(plat::NativePath(program), {plat::GbkToUtf8(FormatCommandLine(line))}, error)) return false;
  Log("client started, process " + std::to_string(client_.pid()));
  return true;
}

int GameHall::Run() {
  if (!client_.started()) return 1;
  plat::Msg msg;
  while (plat::GetMessage(&msg)) {
    // A thread message has window 0, so there is no window to dispatch it to and it is handled
    // here. PostQuitMessage then makes a following GetMessage return false, which ends the loop.
    if (msg.window == 0 && msg.message == kStopMessage) {
      Log("stop asked");
      plat::PostQuitMessage(0);
      continue;
    }
    plat::DispatchMessage(msg);
  }
  return 0;
}

// Only posts a message, so the loop ends on its own thread and Stop returns without waiting for
// it.
void GameHall::Stop() {
  if (threadId_) plat::PostThreadMessage(threadId_, kStopMessage, 0, 0);
}

// Waits for the watcher first and then for the player's client, each up to clientExitWaitMs: with
// the default of 5000 ms, Close can take about ten seconds. The result speaks of the player's
// client; a watcher still running is only logged.
bool GameHall::Close() {
  if (window_ && window_->handle()) {
    plat::KillTimer(window_->handle(), kPollTimer);
    window_->DestroyWindowObject();
  }
  for (auto& page : pages_) page->Poll();
  if (watcherClient_.started() && !watcherClient_.ended() && !watcherClient_.WaitFor(config_.clientExitWaitMs))
    Log("watcher still running after the hall closed");
  if (!client_.started() || client_.ended()) return true;
  if (client_.WaitFor(config_.clientExitWaitMs)) {
    seen_.clientEnded = true;
    seen_.clientExitCode = client_.exitCode();
    Log("client ended with code " + std::to_string(client_.exitCode()));
    return true;
  }
  Log("client still running after the hall closed");
  return false;
}

// Posts from a client carry its window in wParam and a number in lParam: the table or user of a
// new window, the user to show, or the id of a sign request. For copy-data, lParam is a pointer,
// so zero is turned away before it is followed.
plat::LResult GameHall::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::kMsgCopyData:
      if (lParam == 0) return 0;
      return OnCopyData(static_cast<plat::Hwnd>(wParam), *reinterpret_cast<const plat::CopyData*>(lParam));
    case plat::kMsgTimer:
      if (wParam == kPollTimer) OnTimer();
      return 0;
    case kPostRoomClient:
      OnClientWindow(static_cast<plat::Hwnd>(wParam), false, lParam);
      return 0;
    case kPostMatchClient:
      OnClientWindow(static_cast<plat::Hwnd>(wParam), true, lParam);
      return 0;
    case kPostRelay211025:
      Log("client relays word " + std::to_string(static_cast<std::int32_t>(lParam)));
      return 0;
    case kPostShowUser:
      OnShowUser(static_cast<plat::Hwnd>(wParam), static_cast<std::int32_t>(lParam));
      return 0;
    case kPostSignRequest:
      OnSignRequest(static_cast<plat::Hwnd>(wParam), static_cast<std::uint32_t>(lParam));
      return 0;
    default:
      return plat::DefWindowProc(window(), message, wParam, lParam);
  }
}

void GameHall::OnTimer() {
  for (auto it = pages_.begin(); it != pages_.end();) {
    // Poll reaps an ended page opener, and erase then gives the next position, so the loop
    // advances only when nothing was removed.
    it = (*it)->Poll() ? pages_.erase(it) : it + 1;
  }
  if (watcherClient_.started() && !watcherClient_.ended()) watcherClient_.Poll();
  // With no client started there is nothing to follow yet; the timer runs from Open on, before
  // StartClient.
  if (!client_.started()) return;
  FollowClient();
}

// Enciphers the record under the configured key and sends it with a limit of kSendTimeoutMs. True
// means SendCopyData succeeded; the receiving window's own answer in result is not looked at.
// Callers raise their counters only on true.
bool GameHall::SendEnciphered(plat::Hwnd target, std::uint32_t code, const std::vector<std::uint8_t>& plain) {
  std::vector<std::uint8_t> payload = EncryptHallData(config_.key, plain);
  plat::LResult result = 0;
  if (!plat::SendCopyData(target, window(), code, payload, kSendTimeoutMs, &result)) {
    Log("record " + std::to_string(code) + " did not reach window " + std::to_string(target));
    return false;
  }
  return true;
}

void GameHall::OnClientWindow(plat::Hwnd clientWindow, bool match, std::int64_t value) {
  if (match != config_.match) {
    Refuse(std::string(match ? "a match" : "a room") + " client window in a " + (config_.match ? "match" : "room"));
    return;
  }
  // A match client names its user and a room client its table. With table 7 configured, a room
  // window that posts 8 is refused and gets no start-up record.
  const std::int64_t expected = match ? config_.user.userId : config_.table;
  if (value != expected) {
    Refuse("client window " + std::to_string(clientWindow) + " names " + (match ? "user " : "table ") +
           std::to_string(value));
    return;
  }
  // A new window beside the player's is the watcher's; once the player's has gone, it is the
  // player's own client, started again.
  if (!match && config_.watcher.userId != 0 && watcherClient_.started() && seen_.clientWindow != 0 &&
      clientWindow != seen_.clientWindow && plat::IsWindow(seen_.clientWindow)) {
    OnWatcherWindow(clientWindow);
    return;
  }
  // Set before the record is sent, and replaced when the player's client comes back with a new
  // window, so later announcements go to the newest one.
  seen_.clientWindow = clientWindow;
  std::vector<std::uint8_t> record =
      match ? BuildMatchStartup(config_.room, CurrentUser(config_, config_.user), config_.table)
            : BuildRoomStartup(config_.room, CurrentUser(config_, config_.user), config_.table, config_.chair,
                               config_.watch);
  if (SendEnciphered(clientWindow, kHallStartup, record)) {
    ++seen_.startupsSent;
    // startupsSent also counts the watcher's record, so the player's start-ups are counted apart
    // for the code that follows his client.
    ++playerStartups_;
    Log("start-up record of " + std::to_string(record.size()) + " bytes sent to window " +
        std::to_string(clientWindow));
  }
  // The watcher comes once the player's window is up, so the next new window is his.
  if (!match && config_.watcher.userId != 0 && client_.started() && !watcherClient_.started()) StartWatcher();
}

// A failed start is only logged and the player's game goes on. watcherClient_ then still counts as
// not started, so the next accepted player window tries again.
void GameHall::StartWatcher() {
  std::string error;
  const std::string program = ResolveProgram(config_.clientPath);
  const std::string line = FormatCommandLine(MakeWatcherCommandLine(config_, window()));
  if (!watcherClient_.Start(plat::NativePath(program), {plat::GbkToUtf8(line)}, error)) {
    Log("watcher not started: " + error);
    return;
  }
  Log("watcher started, process " + std::to_string(watcherClient_.pid()));
}

void GameHall::OnWatcherWindow(plat::Hwnd clientWindow) {
  // One watcher window at a time: while the known one exists another is refused, and once it is
  // gone a new one takes its place.
  if (seen_.watcherWindow != 0 && plat::IsWindow(seen_.watcherWindow)) {
    Refuse("a third client window " + std::to_string(clientWindow));
    return;
  }
  seen_.watcherWindow = clientWindow;
  const auto record = BuildRoomStartup(config_.room, CurrentUser(config_, config_.watcher), config_.table,
                                       config_.watcherChair, true);
  // The player's client hears of the watcher only after the watcher's own record was delivered, so
  // a failed send announces nobody.
  if (!SendEnciphered(clientWindow, kHallStartup, record)) return;
  ++seen_.startupsSent;
  Log("start-up record sent to the watcher's window " + std::to_string(clientWindow));
  AnnounceWatcher(CurrentUser(config_, config_.watcher), config_.watcherChair);
}

bool GameHall::AnnounceWatcher(const UserInfo& user, int chair) {
  // Until the player's window has appeared there is nobody to tell.
  if (seen_.clientWindow == 0) return false;
  if (!SendEnciphered(seen_.clientWindow, kHallWatcher, BuildUserRecord(user, config_.table, chair, true))) return false;
  ++seen_.watchersAnnounced;
  Log("watcher " + std::to_string(user.userId) + " of chair " + std::to_string(chair) + " announced");
  return true;
}

bool GameHall::AnnouncePlayerQuit(plat::Hwnd to, int userId, int chair) {
  // Four 32-bit words at bytes 0, 4, 8 and 12: hall window, user, table and chair. Whatever else
  // the record holds stays zero, and kPlayerQuitSize must leave room for all four.
  std::vector<std::uint8_t> record(kPlayerQuitSize, 0);
  PutI32(record, 0, static_cast<std::int32_t>(window()));
  PutI32(record, 4, userId);
  PutI32(record, 8, config_.table);
  PutI32(record, 12, chair);
  if (!SendEnciphered(to, kHallPlayerQuit, record)) return false;
  ++seen_.quitsAnnounced;
  Log("player " + std::to_string(userId) + " quit, told window " + std::to_string(to));
  return true;
}

void GameHall::OnShowUser(plat::Hwnd clientWindow, int userId) {
  if (userId != config_.user.userId) {
    // Anybody else at the table, robots and watchers too, is shown as the user table has him.
    zsrv::SafeBoxAccount account;
    if (config_.userTablePath.empty() || userId <= 0 ||
        !zsrv::CSafeBoxLedger::ReadUser(config_.userTablePath, userId, account)) {
      Log("no details of user " + std::to_string(userId));
      return;
    }
    // The read above only settles that the table has this user. CurrentUser reads the row again
    // and fills in the rest from the bare id. The record goes out with chair 0 and no watch mark,
    // wherever he sits.
    UserInfo other;
    other.userId = userId;
    if (SendEnciphered(clientWindow, kHallShowUser, BuildUserRecord(CurrentUser(config_, other), config_.table, 0, false)))
      ++seen_.usersShown;
    return;
  }
  // A match client gets chair 0, the same as on its command line.
  const int chair = config_.match ? 0 : config_.chair;
  if (SendEnciphered(clientWindow, kHallShowUser, BuildUserRecord(CurrentUser(config_, config_.user), config_.table, chair, config_.watch)))
    ++seen_.usersShown;
}

std::string GameHall::MakeSign(std::uint32_t requestId) {
  // One block under the hall key: who, for which request, when and how many so far.
  std::vector<std::uint8_t> block(16, 0);
  // User at byte 0, request at 4, seconds since 1970 at 8, counter at 12, which fills the 16
  // bytes. The seconds fit an unsigned 32-bit word until 2106.
  PutI32(block, 0, config_.user.userId);
  PutU32(block, 4, requestId);
  PutU32(block, 8, static_cast<std::uint32_t>(
                       std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count()));
  // Raised before use, so the first sign carries 1. The counter keeps two signs for the same
  // request within one second from being equal.
  PutU32(block, 12, ++signCounter_);
  std::vector<std::uint8_t> cipher = EncryptHallData(config_.key, block);
  CPexBase64 base64;
  std::vector<std::uint8_t> encoded;
  base64.EncodeBytes(cipher, encoded);
  std::string sign(encoded.begin(), encoded.end());
  // The sign goes into a URL query: keep it to characters that need no escaping.
  for (char& c : sign) {
    // Each of the three characters gets one of its own, so the change can be undone before
    // decoding: "a+/=" becomes "a-_.".
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
    else if (c == '=') c = '.';
  }
  return sign;
}

void GameHall::OnSignRequest(plat::Hwnd dialog, std::uint32_t requestId) {
  // The answer goes back to this window, so without one there is nowhere to send it.
  if (dialog == 0) {
    Refuse("sign request without a window");
    return;
  }
  // The sign itself is never written to the log.
  if (SendEnciphered(dialog, kHallSignAnswer, BuildSignAnswer(config_.user.userId, MakeSign(requestId), requestId))) {
    ++seen_.signsAnswered;
    Log("sign request " + std::to_string(requestId) + " answered");
  }
}

// Answers 1 for a record that passed its checks and was kept in seen_, and 0 for one refused.
// Status records are read as they come, text records are deciphered first, and both must name the
// configured user.
plat::LResult GameHall::OnCopyData(plat::Hwnd sender, const plat::CopyData& data) {
  const auto* bytes = static_cast<const std::uint8_t*>(data.data);
  // With a null pointer the span is empty whatever size the sender gave, so the record readers see
  // no bytes at all.
  std::span<const std::uint8_t> block(bytes, bytes ? data.size : 0);
  const std::uint32_t code = static_cast<std::uint32_t>(data.code);
  std::string why;
  if (code == kHallStatus || code == kHallStatusPlaying) {
    auto status = ReadStatusRecord(block, why);
    if (!status) {
      Refuse(why);
      return 0;
    }
    if (status->userId != config_.user.userId) {
      Refuse("status record of user " + std::to_string(status->userId));
      return 0;
    }
    // The message code and the flag in the record say the same thing twice and must agree:
    // kHallStatusPlaying with a flag of 0 is refused, and so is kHallStatus with a flag of 1.
    if ((code == kHallStatusPlaying) != (status->wasPlaying != 0)) {
      Refuse("status record " + std::to_string(code) + " with was-playing " + std::to_string(status->wasPlaying));
      return 0;
    }
    if (status->code == 0) {
      Log("client status: no connection or an old version (required " + std::to_string(status->requiredMajor) +
          "." + std::to_string(status->requiredMinor) + ")");
    } else {
      Log("client status: window " + std::to_string(status->code) + " closes, table " +
          std::to_string(status->table) + ", chair " + std::to_string(status->chair) +
          (status->wasPlaying ? ", a game was running" : ""));
    }
    seen_.status.push_back(*status);
    return 1;
  }
  if (code == kHallText) {
    // Checked before deciphering, so an oversized block costs no work.
    if (block.size() > kMaxClientPayload) {
      Refuse("text record of " + std::to_string(block.size()) + " bytes");
      return 0;
    }
    auto plain = DecryptHallData(config_.key, block);
    if (!plain) {
      Refuse("text record of " + std::to_string(block.size()) + " bytes, not whole blocks");
      return 0;
    }
    auto text = ReadTextRecord(*plain, why);
    if (!text) {
      Refuse(why);
      return 0;
    }
    if (text->userId != config_.user.userId) {
      Refuse("text record of user " + std::to_string(text->userId));
      return 0;
    }
    Log("client page request (value " + std::to_string(text->value) + "): " + text->text);
    // A page opens only when the settings allow it and the value is 1; otherwise the request is
    // just logged and kept.
    if (config_.openPages && text->value == 1) OpenPage(text->text);
    // The move comes last, because the log line and OpenPage above still read the text.
    seen_.texts.push_back(std::move(*text));
    return 1;
  }
  Refuse("copy-data " + std::to_string(code) + " of " + std::to_string(block.size()) + " bytes from window " +
         std::to_string(sender));
  return 0;
}

std::string PageAddress(const std::string& text) {
  // The loop variable must be unsigned: as a signed char, a byte of 0x80 or more would be
  // negative, count as below a space and turn away GBK text in a path or query.
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7F) return {};
  const auto starts = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
  const bool web = starts("http://") || starts("https://");
  const std::string address = web ? text : "http://" + text;
  // The host: letters, digits, dots and hyphens, then an optional port, up to the path or query.
  const std::size_t hostAt = address.find("://") + 3;
  // find_first_of gives npos when no path or query follows, and min turns that into the end of the
  // address.
  const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostAt), address.size());
  const std::string host = address.substr(hostAt, hostEnd - hostAt);
  const std::size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  // An @ or a square bracket is not in the list, nor is it a digit for the port check, so
  // addresses with a user name or a bracketed IPv6 host come back empty.
  if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-") !=
                          std::string::npos) {
    return {};
  }
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // The order matters: stoi throws on text that is not a number or is too large, so it runs only
    // on one to five digits. 65535 passes, while 65536 and 0 do not.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) == 0 || std::stoi(port) > 65535) {
      return {};
    }
  }
  // A bare host opens the site's front page.
  return hostEnd == address.size() ? address + "/" : address;
}

void GameHall::OpenPage(const std::string& text) {
  // Only web pages, and through the desktop's opener with an argument vector.
  const std::string url = PageAddress(text);
  if (url.empty()) {
    Log("page not opened: not a web address");
    return;
  }
  Log("opening page " + url);
  auto opener = std::make_unique<ClientProcess>();
  std::string error;
  // The opener is a bare name, so the last argument asks for the PATH lookup. The address is one
  // argument of its own, so no shell reads its characters.
  if (!opener->Start("xdg-open", {plat::GbkToUtf8(url)}, error, true)) {
    Log(error);
    return;
  }
  // Kept until OnTimer finds the opener ended. Dropping the object while it still runs would leave
  // nobody to reap it.
  pages_.push_back(std::move(opener));
}

}  // namespace zhall
