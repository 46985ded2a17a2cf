// A small stand-in for the client, started by the hall in the channel tests. It reads the one
// command-line argument, shows its window to the hall and walks the channel; each step's outcome
// goes to the report file as "name=value" lines. Every wait is bounded.
//
// Environment: ZELK_FAKE_KEY (the hall key, hex), ZELK_FAKE_REPORT (report file), ZELK_FAKE_MODE:
//   full       start-up, sign, show user, two text records, status record, exit 0
//   malformed  start-up, then records the hall must refuse, then a good status record, exit 0
//   stay       start-up, then wait until the hall window is gone, exit 0
//   relaunch   start-up, then start itself again (field 9 = 1, mode full) and exit 0 at once
//   silent     start-up, then exit 0 without a status record
//   lost       start-up, then start itself again (field 9 = 1) and exit 0 at once, as a client whose
//              link broke in a running game
//   dropped    start-up, then the status record of a client that left a running game, exit 0
//   (lost and dropped started with field 9 = 1: the server is tried first; when it does not
//   answer, status record 0 and exit 0; else start-up, status record, exit 0)
//   exit       exit at once with ZELK_FAKE_EXIT (default 3)
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peers/hall/HallRecords.h"
#include "platform/net/Tcp.h"
#include "platform/core/Gbk.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Window.h"

extern char** environ;

using namespace plat;
using namespace zhall;

namespace {

std::FILE* g_report = nullptr;
std::vector<std::uint8_t> g_startup, g_sign, g_shown;
bool g_gotStartup = false, g_gotSign = false, g_gotShown = false;

void Report(const std::string& key, const std::string& value) {
  if (!g_report) return;
  std::fprintf(g_report, "%s=%s\n", key.c_str(), value.c_str());
  std::fflush(g_report);
}

LResult MainProc(Hwnd self, std::uint32_t message, WParam wParam, LParam lParam) {
  if (message == kMsgCopyData) {
    const auto* cd = reinterpret_cast<const CopyData*>(lParam);
    const auto* b = static_cast<const std::uint8_t*>(cd->data);
    if (cd->code == kHallStartup) {
      g_startup.assign(b, b + cd->size);
      g_gotStartup = true;
    } else if (cd->code == kHallShowUser) {
      g_shown.assign(b, b + cd->size);
      g_gotShown = true;
    }
    return 1;
  }
  return DefWindowProc(self, message, wParam, lParam);
}

LResult DialogProc(Hwnd self, std::uint32_t message, WParam wParam, LParam lParam) {
  if (message == kMsgCopyData) {
    const auto* cd = reinterpret_cast<const CopyData*>(lParam);
    const auto* b = static_cast<const std::uint8_t*>(cd->data);
    if (cd->code == kHallSignAnswer) {
      g_sign.assign(b, b + cd->size);
      g_gotSign = true;
    }
    return 1;
  }
  return DefWindowProc(self, message, wParam, lParam);
}

// Serves the queue until the flag is set or the time is up.
bool PumpUntil(const bool& flag, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!flag && std::chrono::steady_clock::now() < deadline) {
    Msg m;
    while (PeekMessage(&m)) DispatchMessage(m);
    if (!flag) WaitMessage(20);
  }
  return flag;
}

// The receiver's result, or -1 when the send itself failed.
long long Send(Hwnd hall, Hwnd from, std::uint32_t code, const std::vector<std::uint8_t>& block) {
  LResult result = 0;
  if (!SendCopyData(hall, from, code, block, 5000, &result)) return -1;
  return result;
}

std::string CheckStartup(const HallKey& key, const CommandLine& cmd, bool match) {
  auto plain = DecryptHallData(key, g_startup);
  if (!plain) return "not whole blocks";
  std::span<const std::uint8_t> r(*plain);
  if (match) {
    if (r.size() < kMatchStartupSize) return "short match record";
    const std::size_t own = kMatchRoomBlockSize + kTableBlockSize;
    if (GetI32(r, own) != cmd.userId) return "own user missing";
    if (GetI32(r, 288) <= 0) return "no notice period";
    return "ok";
  }
  const std::size_t head = kRoomRecordSize + kTableBlockSize;
  if (r.size() < head) return "short room record";
  const int n = GetI32(r, kRoomRecordSize + 8), m = GetI32(r, kRoomRecordSize + 12);
  if (n < 0 || n > 8 || m < 0 || m > 64 || head + kUserRecordSize * static_cast<std::size_t>(n + m) > r.size())
    return "bad counts";
  if (GetI32(r, kRoomRecordSize) != cmd.table) return "other table";
  for (int i = 0; i < n + m; ++i) {
    const std::size_t at = head + kUserRecordSize * static_cast<std::size_t>(i);
    if (GetI32(r, at) == cmd.userId) {
      if (GetI32(r, at + 144) != cmd.chair || GetI32(r, at + 148) != cmd.watch) return "seat differs";
      if ((i >= n) != (cmd.watch != 0)) return "in the wrong list";
      return "ok";
    }
  }
  return "own user missing";
}

}  // namespace

int main(int argc, char** argv) {
  const char* reportPath = std::getenv("ZELK_FAKE_REPORT");
  if (reportPath) g_report = std::fopen(reportPath, "a");
  const std::string mode = std::getenv("ZELK_FAKE_MODE") ? std::getenv("ZELK_FAKE_MODE") : "full";
  Report("argc", std::to_string(argc));
  if (mode == "exit") {
    const char* code = std::getenv("ZELK_FAKE_EXIT");
    return code ? std::atoi(code) : 3;
  }
  if (argc != 2) return 2;
  auto key = ParseHallKey(std::getenv("ZELK_FAKE_KEY") ? std::getenv("ZELK_FAKE_KEY") : "");
  auto cmd = ParseCommandLine(Utf8ToGbk(argv[1]));
  if (!key || !cmd) {
    Report("parsed", "0");
    return 2;
  }
  Report("parsed", "1");
  Report("game", std::to_string(cmd->gameId));
  Report("host", cmd->host);
  Report("hall", std::to_string(cmd->hallWindow));
  Report("user", std::to_string(cmd->userId));
  Report("table", std::to_string(cmd->table));
  Report("chair", std::to_string(cmd->chair));
  Report("watch", std::to_string(cmd->watch));
  Report("title", cmd->roomTitle);
  Report("port", std::to_string(cmd->port));
  Report("options", std::to_string(cmd->roomOptions));
  Report("kind", std::to_string(cmd->roomKind));
  Report("extra", std::to_string(cmd->extraBits));
  Report("relaunch", std::to_string(cmd->relaunch));

  const Hwnd hall = cmd->hallWindow;
  StatusRecord status;
  status.userId = cmd->userId;
  status.table = cmd->table;
  status.chair = cmd->chair;
  status.watch = cmd->watch;
  status.gameId = cmd->gameId;
  const bool comingBack = (mode == "lost" || mode == "dropped") && cmd->relaunch == 1;
  if (comingBack) {
    const int fd = TcpConnectTo(cmd->host, static_cast<std::uint16_t>(cmd->port ? cmd->port : 21297), 1000);
    Report("back_server", fd >= 0 ? "1" : "0");
    if (fd < 0) {
      status.code = 0;
      Report("back_status", std::to_string(Send(hall, 0, kHallStatus, BuildStatusRecord(status))));
      return 0;
    }
    CloseSocket(fd);
  }
  RegisterWindowClass("fake_main", MainProc);
  RegisterWindowClass("fake_dialog", DialogProc);
  const Hwnd main = CreateWindow("fake_main");
  const Hwnd dialog = CreateWindow("fake_dialog");
  if (!main || !dialog || !ExposeWindow(main) || !ExposeWindow(dialog)) return 4;
  const bool match = mode == "match";
  Report("hall_alive", IsWindow(hall) ? "1" : "0");

  PostMessage(hall, match ? kPostMatchClient : kPostRoomClient, main,
              match ? cmd->userId : cmd->table);
  if (!PumpUntil(g_gotStartup, 5000)) {
    Report("startup", "none");
    return 5;
  }
  Report("startup", CheckStartup(*key, *cmd, match));
  Report("startup_size", std::to_string(g_startup.size()));

  if (mode == "silent") return 0;
  status.code = static_cast<int>(main);
  if (comingBack) {
    Report("back_startup", CheckStartup(*key, *cmd, false));
    Report("back_status", std::to_string(Send(hall, main, kHallStatus, BuildStatusRecord(status))));
    return 0;
  }
  if (mode == "dropped") {
    status.wasPlaying = 1;
    Report("dropped_status", std::to_string(Send(hall, main, kHallStatusPlaying, BuildStatusRecord(status))));
    return 0;
  }
  if (mode == "relaunch" || mode == "lost") {
    CommandLine again = *cmd;
    again.relaunch = 1;
    std::string self = argv[0];
    std::string line = GbkToUtf8(FormatCommandLine(again));
    char* args[] = {self.data(), line.data(), nullptr};
    if (mode == "relaunch") setenv("ZELK_FAKE_MODE", "full", 1);
    pid_t pid = -1;
    Report("relaunch_started", posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) == 0 ? "1" : "0");
    return 0;
  }
  if (mode == "stay") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
      Msg m;
      while (PeekMessage(&m)) DispatchMessage(m);
      gone = !IsWindow(hall);
      if (!gone) WaitMessage(100);
    }
    Report("hall_gone", gone ? "1" : "0");
    return 0;
  }

  if (mode == "malformed") {
    std::vector<std::uint8_t> shortStatus(100, 0);
    Report("status_short", std::to_string(Send(hall, main, kHallStatus, shortStatus)));
    StatusRecord other = status;
    other.userId = cmd->userId + 1;
    Report("status_other_user", std::to_string(Send(hall, main, kHallStatus, BuildStatusRecord(other))));
    Report("status_playing_flag", std::to_string(Send(hall, main, kHallStatusPlaying, BuildStatusRecord(status))));
    TextRecord t{main, cmd->userId, cmd->gameId, cmd->hallValue2, 1, "http://example.invalid/"};
    std::vector<std::uint8_t> ragged = EncryptHallData(*key, BuildTextRecord(t));
    ragged.push_back(0);
    Report("text_ragged", std::to_string(Send(hall, main, kHallText, ragged)));
    std::vector<std::uint8_t> unterminated = BuildTextRecord(t);
    std::fill(unterminated.begin() + 20, unterminated.end(), 'a');
    Report("text_unterminated", std::to_string(Send(hall, main, kHallText, EncryptHallData(*key, unterminated))));
    std::vector<std::uint8_t> big(kTextRecordSize + 32, 0);
    Report("text_long", std::to_string(Send(hall, main, kHallText, EncryptHallData(*key, big))));
    Report("unknown_code", std::to_string(Send(hall, main, 99, std::vector<std::uint8_t>(16, 0))));
    Report("empty_status", std::to_string(Send(hall, main, kHallStatus, {})));
    // A start-up that names another table is refused too, and nothing comes back.
    g_gotStartup = false;
    PostMessage(hall, kPostRoomClient, main, cmd->table + 1);
    Report("startup_other_table", PumpUntil(g_gotStartup, 500) ? "sent" : "none");
    Report("status", std::to_string(Send(hall, main, kHallStatus, BuildStatusRecord(status))));
    return 0;
  }

  PostMessage(hall, kPostSignRequest, dialog, 0x5150);
  if (PumpUntil(g_gotSign, 6000)) {
    auto plain = DecryptHallData(*key, g_sign);
    std::string verdict = "bad";
    if (plain && plain->size() >= kSignAnswerSize && GetI32(*plain, 0) == cmd->userId &&
        GetU32(*plain, 268) == 0x5150) {
      auto text = GetText(*plain, 8, kSignTextSize);
      if (text && !text->empty()) verdict = "ok";
    }
    Report("sign", verdict);
  } else {
    Report("sign", "none");
  }

  PostMessage(hall, kPostShowUser, main, cmd->userId);
  if (PumpUntil(g_gotShown, 5000)) {
    auto plain = DecryptHallData(*key, g_shown);
    Report("shown", plain && GetI32(*plain, 0) == cmd->userId ? "ok" : "bad");
  } else {
    Report("shown", "none");
  }

  TextRecord t{main, cmd->userId, cmd->gameId, cmd->hallValue2, 1, "http://example.invalid/pay"};
  Report("text", std::to_string(Send(hall, main, kHallText, EncryptHallData(*key, BuildTextRecord(t)))));
  std::vector<std::uint8_t> withExtra = BuildTextRecord(t);
  withExtra.resize(kTextRecordSize + 16, 0);
  Report("text560", std::to_string(Send(hall, main, kHallText, EncryptHallData(*key, withExtra))));
  Report("status", std::to_string(Send(hall, main, kHallStatus, BuildStatusRecord(status))));
  return 0;
}
