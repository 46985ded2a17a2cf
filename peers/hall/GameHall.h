// The stand-in game hall: owns the hall window that the client reaches by the handle on its
// command line, starts the client, sends it the enciphered start-up record when its window
// appears, answers its sign requests and takes its status and page records. The hall ends when
// the client has ended: its process, or, when the client started itself again, the new client's
// window. A client that lost its game (it started itself again and found no server, or it left
// a running game when its link broke) is started again by the hall once the server answers, as a
// player goes back into the room from a hall. When the hall goes, its window goes, which ends the
// client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peers/hall/ClientProcess.h"
#include "peers/hall/HallConfig.h"
#include "platform/msg/Message.h"

namespace zhall {

// Creates what the client reads from the hall folder when it is missing: GameHall.ini with the
// [PROXY] defaults, users/<id>.dat with the six [FIXDEPOSIT] presets, and the [SYSTEM] ExePath of
// the configured hwqt.ini. Existing values are kept. False when a file cannot be written.
bool PrepareHallFiles(const HallConfig& config, const std::string& hallProgram, std::string& error);

// The web address the hall opens for a page the client names: an http or https address as it
// stands, or a host name (with a port, a path or a query after it), which is a site on http: the
// shop button sends only its site's host. Empty for anything else (other schemes, local paths,
// spaces, control characters).
std::string PageAddress(const std::string& text);

class GameHall {
 public:
  using LogSink = std::function<void(const std::string&)>;

  // Without a sink, lines go to the hall's daily log and to stderr.
  explicit GameHall(HallConfig config, LogSink log = {});
  ~GameHall();
  GameHall(const GameHall&) = delete;
  GameHall& operator=(const GameHall&) = delete;

  // Makes and exposes the hall window on the calling thread, which then runs Run.
  bool Open(std::string& error);
  // The client's command line for this hall's window.
  std::string CommandLineText() const;
  // Starts the client program (a path; relative to the program folder when not absolute).
  bool StartClient(std::string& error);
  // The message loop: returns once the client has ended, or after Stop. Returns 0, or 1 when the
  // client was never started.
  int Run();
  // From any thread or a signal watch: ends Run.
  void Stop();
  // Withdraws the window (the client sees the hall go and ends itself) and waits up to the
  // configured time for the client. True when no client is left running.
  bool Close();

  plat::Hwnd window() const;
  // Tells the player's client of a watcher who came to his table (dwData 4), or a client that a
  // player of its table quit (dwData 6). False when the record did not reach the window.
  bool AnnounceWatcher(const UserInfo& user, int chair);
  bool AnnouncePlayerQuit(plat::Hwnd to, int userId, int chair);
  // What the hall saw, for the program's log and for tests (read after Run).
  struct Seen {
    std::vector<StatusRecord> status;
    std::vector<TextRecord> texts;
    int startupsSent = 0;
    int signsAnswered = 0;
    int usersShown = 0;
    int watchersAnnounced = 0;
    int quitsAnnounced = 0;
    plat::Hwnd watcherWindow = 0;
    int refused = 0;
    plat::Hwnd hallWindow = 0;
    plat::Hwnd clientWindow = 0;
    bool clientEnded = false;
    int clientExitCode = 0;
    // Clients the hall started again to go back into the room after a lost game.
    int reentries = 0;
  };
  const Seen& seen() const { return seen_; }

 private:
  class Window;
  friend class Window;

  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
  plat::LResult OnCopyData(plat::Hwnd sender, const plat::CopyData& data);
  void OnClientWindow(plat::Hwnd clientWindow, bool match, std::int64_t value);
  void OnWatcherWindow(plat::Hwnd clientWindow);
  void StartWatcher();
  void OnSignRequest(plat::Hwnd dialog, std::uint32_t requestId);
  void OnShowUser(plat::Hwnd clientWindow, int userId);
  void OnTimer();
  // Following the player's client (HallFollow.cpp).
  enum class Follow { kChild, kRelaunch, kWindow, kReEnter, kDone };
  bool StartPlayer(bool relaunch, std::string& error);
  void FollowClient();
  void AwaitRelaunch();
  void AfterStatus();
  void ReEnter();
  void Finish();
  bool ServerAnswers() const;
  void OpenPage(const std::string& text);
  bool SendEnciphered(plat::Hwnd target, std::uint32_t code, const std::vector<std::uint8_t>& plain);
  std::string MakeSign(std::uint32_t requestId);
  void Log(const std::string& line);
  void Refuse(const std::string& why);

  HallConfig config_;
  LogSink log_;
  std::unique_ptr<Window> window_;
  ClientProcess client_;
  ClientProcess watcherClient_;
  bool quitAnnounced_ = false;
  std::vector<std::unique_ptr<ClientProcess>> pages_;
  std::uint32_t threadId_ = 0;
  std::uint32_t signCounter_ = 0;
  Follow following_ = Follow::kChild;
  int playerStartups_ = 0;        // start-up records sent to the player's windows
  int startupMark_ = 0;           // ... when the current client started
  std::size_t statusMark_ = 0;    // status records already taken into account
  plat::Hwnd windowMark_ = 0;     // the window of the client that may have started itself again
  bool lostGame_ = false;         // a client ended in a way that left its game behind
  std::chrono::steady_clock::time_point deadline_{};
  std::chrono::steady_clock::time_point nextProbe_{};
  Seen seen_;
};

}  // namespace zhall
