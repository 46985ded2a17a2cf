// The hall with a fake client process: the start-up round trip, the hall noticing the client's
// end, the client ending when the hall goes, and refused records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <thread>

#include "peers/hall/GameHall.h"
#include "platform/net/Tcp.h"
#include "platform/core/Profile.h"
#include "platform/core/Sync.h"

// RunProgram passes this to posix_spawn, so the variables a test sets with setenv also reach the
// hall program.
extern char** environ;

using namespace zhall;

namespace {

// The ini file and ZELK_FAKE_KEY both get this value, because the client can only decrypt the
// hall's records with the hall's own key.
const char* kKeyHex = "00112233445566778899aabbccddeeff";

// A key written twice keeps its last value. Clients append to one report file, so after a relaunch
// the newest process wins: "relaunch=0" from the first and "relaunch=1" from the second read as
// "1". A file that does not exist yet gives an empty map.
std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// SetUp writes valid settings, a test changes some with Set, and RunHall loads them when it
// starts, so a later Set has no effect on that run. Afterwards a test can compare three views of
// the same run: the client's report, the hall's seen() and the log.
class HallChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    // Parameterised tests have a '/' in their name, which would split the folder name into two
    // levels.
    for (char& c : name) if (c == '/') c = '_';
    dir_ = (std::filesystem::temp_directory_path() / ("zelk-hall-" + name + "-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    report_ = dir_ + "report.txt";
    ini_ = dir_ + "zelk-hall.ini";
    Set("Hall", "Key", kKeyHex);
    Set("Hall", "Client", ZELK_FAKE_CLIENT);
    Set("Hall", "GameId", "30");
    Set("Hall", "ClientExitWaitMs", "10000");
    Set("Server", "Host", "127.0.0.1");
    // With 0 here the client is told the default port; the round trip test expects 21297.
    Set("Server", "Port", "0");
    Set("User", "Id", "777");
    Set("User", "Name", "Player");
    Set("Room", "Id", "1");
    Set("Room", "Title", "Practice");
    Set("Room", "Table", "5");
    Set("Room", "Chair", "2");
    setenv("ZELK_FAKE_KEY", kKeyHex, 1);
    setenv("ZELK_FAKE_REPORT", report_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Set(const char* section, const char* key, const char* value) {
    plat::WriteProfileString(ini_, section, key, value);
  }

  // Runs a hall on its own thread until the client ends (or `whileRunning` returns and the hall
  // is stopped); every wait is bounded.
  void RunHall(const char* mode, std::function<void(GameHall&)> whileRunning = {}) {
    // Has to come before StartClient, since the client takes its mode from the environment it is
    // started with.
    setenv("ZELK_FAKE_MODE", mode, 1);
    HallConfig config;
    std::string error;
    ASSERT_TRUE(LoadHallConfig(ini_, config, error)) << error;
    hall_ = std::make_unique<GameHall>(config, [this](const std::string& line) {
      // The hall may log from its own thread while the test counts lines, so writing and reading
      // log_ take the same lock.
      std::lock_guard<std::mutex> lock(logLock_);
      log_.push_back(line);
    });
    plat::Event opened(true, false), done(true, false);
    bool ok = false;
    std::thread thread([&] {
      std::string err;
      ok = hall_->Open(err) && hall_->StartClient(err);
      // Set even when opening or starting failed, so the test thread does not sit out the 10
      // seconds. Because ok is written first, the test thread can read it after the wait.
      opened.Set();
      if (ok) hall_->Run();
      closed_ = hall_->Close();
      done.Set();
    });
    ASSERT_TRUE(opened.Wait(10000));
    if (ok && whileRunning) whileRunning(*hall_);
    // The hall normally finishes because the client ended or whileRunning stopped it; Stop here is
    // the fallback after 30 seconds.
    if (!done.Wait(30000)) {
      hall_->Stop();
      done.Wait(15000);
    }
    thread.join();
    ASSERT_TRUE(ok);
    // A client that was started again can still be writing its last line when the hall has
    // finished, so the relaunch test waits and reads the file once more.
    report = ReadReport(report_);
  }

  // Polls the file while the client is still running, which works because the client flushes after
  // each line. A key left by an earlier process of the same test counts too.
  bool WaitForReport(const std::string& key, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadReport(report_).count(key)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string AllLog() {
    std::lock_guard<std::mutex> lock(logLock_);
    std::string all;
    for (const auto& l : log_) all += "\n" + l;
    return all;
  }

  int CountLog(const std::string& part) {
    std::lock_guard<std::mutex> lock(logLock_);
    int n = 0;
    for (const auto& l : log_) n += l.find(part) != std::string::npos;
    return n;
  }

  std::string dir_, report_, ini_;
  // Kept after RunHall returns, so that tests can read seen() from a hall that is already closed.
  std::unique_ptr<GameHall> hall_;
  std::mutex logLock_;
  std::vector<std::string> log_;
  // Looking up a missing key with [] gives an empty string, so a step the client never reached
  // fails its comparison instead of crashing the test.
  std::map<std::string, std::string> report;
  bool closed_ = false;
};

struct SeatCase {
  const char* name;
  const char* watch;
  const char* match;
  const char* chair;  // what the client reads
  // In mode "match" the client walks the same steps as "full", but announces itself with
  // kPostMatchClient and its user id instead of kPostRoomClient and the table.
  const char* mode;
  // Size after encryption, which pads with zeros to whole 16-byte blocks: a room record of 940
  // bytes becomes 944, a match record of 2548 becomes 2560.
  std::size_t startupSize;
};

// The test framework finds this overload by the argument's type and prints the case name instead
// of the raw bytes.
void PrintTo(const SeatCase& c, std::ostream* os) { *os << c.name; }

class HallRoundTrip : public HallChannel, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(HallRoundTrip, StartupSignPagesAndStatus) {
  const SeatCase& c = GetParam();
  Set("Room", "Watch", c.watch);
  Set("Room", "Match", c.match);
  RunHall(c.mode);
  EXPECT_EQ(report["argc"], "2");
  EXPECT_EQ(report["parsed"], "1");
  // window() is 0 once the hall has closed, so the client's number is compared with the copy kept
  // in seen().
  EXPECT_EQ(report["hall"], std::to_string(hall_->seen().hallWindow));
  EXPECT_EQ(hall_->window(), 0u);  // withdrawn on close
  EXPECT_EQ(report["user"], "777");
  EXPECT_EQ(report["table"], "5");
  EXPECT_EQ(report["chair"], c.chair);
  EXPECT_EQ(report["watch"], c.watch);
  EXPECT_EQ(report["title"], "Practice");
  EXPECT_EQ(report["port"], "21297");
  EXPECT_EQ(report["hall_alive"], "1");
  EXPECT_EQ(report["startup"], "ok");
  EXPECT_EQ(report["startup_size"], std::to_string(c.startupSize));
  EXPECT_EQ(report["sign"], "ok");
  EXPECT_EQ(report["shown"], "ok");
  EXPECT_EQ(report["text"], "1");
  EXPECT_EQ(report["text560"], "1");
  EXPECT_EQ(report["status"], "1");

  const auto& seen = hall_->seen();
  EXPECT_EQ(seen.startupsSent, 1);
  // The client asks with the number 0x5150, which is the 20816 in the log line checked at the end.
  EXPECT_EQ(seen.signsAnswered, 1);
  EXPECT_EQ(seen.usersShown, 1);
  EXPECT_EQ(seen.refused, 0);
  // The plain text record of 544 bytes and the same one lengthened to 560 both count.
  ASSERT_EQ(seen.texts.size(), 2u);
  EXPECT_EQ(seen.texts[0].text, "http://example.invalid/pay");
  EXPECT_EQ(seen.texts[0].mainWindow, seen.clientWindow);
  ASSERT_EQ(seen.status.size(), 1u);
  EXPECT_EQ(static_cast<plat::Hwnd>(seen.status[0].code), seen.clientWindow);
  EXPECT_EQ(seen.status[0].table, 5);
  EXPECT_TRUE(seen.clientEnded);
  EXPECT_EQ(seen.clientExitCode, 0);
  EXPECT_TRUE(closed_);
  EXPECT_EQ(CountLog("client ended with code 0"), 1);
  // The sign never reaches the log; only that it was answered.
  EXPECT_EQ(CountLog("sign request 20816 answered"), 1);
}

// Player and watcher have the same size because the user's record only moves from one list to the
// other. The match case keeps chair 2 in the ini file, yet the client has to read 0.
INSTANTIATE_TEST_SUITE_P(Seats, HallRoundTrip,
                         ::testing::Values(SeatCase{"player", "0", "0", "2", "full", 944},
                                           SeatCase{"watcher", "1", "0", "2", "full", 944},
                                           SeatCase{"match", "0", "1", "0", "match", 2560}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HallChannel, MalformedRecordsAreRefusedAndLogged) {
  RunHall("malformed");
  EXPECT_EQ(report["startup"], "ok");
  for (const char* key : {"status_short", "status_other_user", "status_playing_flag", "text_ragged",
                          "text_unterminated", "text_long", "unknown_code", "empty_status"}) {
    // The client reports -1 when a send fails, so "0" means the record arrived and the hall turned
    // it down.
    EXPECT_EQ(report[key], "0") << key;
  }
  EXPECT_EQ(report["startup_other_table"], "none");
  EXPECT_EQ(report["status"], "1");
  const auto& seen = hall_->seen();
  // The eight records above plus the start-up request for table 6, which is posted and therefore
  // has no result of its own to report.
  EXPECT_EQ(seen.refused, 9);
  EXPECT_EQ(CountLog("refused: "), 9);
  EXPECT_EQ(seen.startupsSent, 1);
  EXPECT_EQ(seen.status.size(), 1u);
  EXPECT_TRUE(seen.texts.empty());
  EXPECT_TRUE(seen.clientEnded);
}

TEST_F(HallChannel, HallEndsWhenTheClientEnds) {
  setenv("ZELK_FAKE_EXIT", "3", 1);
  RunHall("exit");
  const auto& seen = hall_->seen();
  EXPECT_TRUE(seen.clientEnded);
  EXPECT_EQ(seen.clientExitCode, 3);
  EXPECT_EQ(seen.startupsSent, 0);
  EXPECT_EQ(CountLog("client ended with code 3"), 1);
}

TEST_F(HallChannel, HallFollowsAClientThatStartedItselfAgain) {
  RunHall("relaunch");
  // The second client writes this line after the hall has answered its status record, so the hall
  // may end first. The first client never writes the key, so it cannot satisfy the wait.
  ASSERT_TRUE(WaitForReport("status", 10000));
  report = ReadReport(report_);
  EXPECT_EQ(report["relaunch_started"], "1");
  EXPECT_EQ(report["relaunch"], "1");
  EXPECT_EQ(report["startup"], "ok");
  EXPECT_EQ(report["status"], "1");
  const auto& seen = hall_->seen();
  EXPECT_EQ(seen.startupsSent, 2);
  EXPECT_EQ(seen.status.size(), 1u);
  EXPECT_EQ(CountLog("no relaunched client"), 0);
}

TEST_F(HallChannel, ClientGoneWithoutStatusEndsTheHallAfterTheRelaunchWait) {
  // A client that exits with 0 and no status record looks just like one that is about to start
  // itself again, so the hall waits this long for a successor before it gives up.
  Set("Hall", "RelaunchWaitMs", "300");
  RunHall("silent");
  const auto& seen = hall_->seen();
  EXPECT_EQ(seen.startupsSent, 1);
  EXPECT_TRUE(seen.status.empty());
  EXPECT_EQ(CountLog("no relaunched client"), 1);
}

// A loopback port held for the whole test: bound, so no other program can take it, and refusing
// connections until the test makes it listen.
class HeldPort {
 public:
  HeldPort() : fd_(plat::TcpBind("127.0.0.1", 0)), port_(plat::LocalPort(fd_)) {}
  ~HeldPort() { plat::CloseSocket(fd_); }
  // A copy would close the same socket a second time.
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }
  // From here on the system completes connections by itself, even if nobody accepts them, which is
  // enough for the client's probe. The socket still belongs to this object; the caller only
  // borrows it.
  int Listen() {
    plat::TcpStartListening(fd_);
    return fd_;
  }

 private:
  // Must stay declared before port_: members are initialised in this order, and LocalPort needs
  // the bound socket.
  int fd_;
  std::uint16_t port_;
};

struct ReEntryCase {
  const char* name;
  const char* mode;
  // "start", "later" (once the client found none), "never", or "closing": something takes every
  // connection and closes it at once, as a relay whose server is gone does.
  const char* serverFrom;
  int reentries;
  const char* logLine;
};

// Takes connections on a listening socket and closes each at once, until it goes.
class Closer {
 public:
  explicit Closer(int listening) : fd_(listening) {
    // A blocking accept would never look at stop_ again when no connection comes, and the join in
    // the destructor would hang.
    plat::SetNonBlocking(fd_, true);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = plat::TcpAccept(fd_);
        if (c >= 0) plat::CloseSocket(c);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~Closer() {
    stop_ = true;
    thread_.join();
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void PrintTo(const ReEntryCase& c, std::ostream* os) { *os << c.name; }

class HallReEntry : public HallChannel, public ::testing::WithParamInterface<ReEntryCase> {};

TEST_P(HallReEntry, AClientThatLostItsGameGoesBackIntoTheRoomOnceTheServerAnswers) {
  const ReEntryCase& c = GetParam();
  HeldPort held;
  Set("Server", "Port", std::to_string(held.port()).c_str());
  Set("Hall", "ReEnterWaitMs", "1500");
  if (std::string(c.serverFrom) == "start") held.Listen();
  std::unique_ptr<Closer> closer;
  if (std::string(c.serverFrom) == "closing") closer = std::make_unique<Closer>(held.Listen());
  // In the "later" case three clients run. The first starts itself again, the second finds no
  // server and leaves with status 0, and its back_server line is the signal to listen. The hall
  // then starts the third, which gets in. Only the first and third ask for a start-up record,
  // hence the 2 below.
  RunHall(c.mode, [&](GameHall&) {
    if (std::string(c.serverFrom) != "later") return;
    ASSERT_TRUE(WaitForReport("back_server", 10000));
    held.Listen();
  });
  // The accepting thread has to end before held closes the socket it uses.
  closer.reset();
  const auto& seen = hall_->seen();
  EXPECT_EQ(seen.reentries, c.reentries);
  EXPECT_EQ(CountLog(c.logLine), 1) << c.logLine << AllLog();
  if (c.reentries == 0) return;
  // The client started again comes back as one that left its game, gets its start-up record and
  // leaves as usual, which ends the hall.
  EXPECT_EQ(report["relaunch"], "1");
  EXPECT_EQ(report["back_server"], "1");
  EXPECT_EQ(report["back_startup"], "ok");
  EXPECT_EQ(report["back_status"], "1");
  EXPECT_EQ(seen.startupsSent, 2);
  ASSERT_FALSE(seen.status.empty());
  // An earlier client of the same run may have sent a status record too, so the last one is
  // compared.
  EXPECT_EQ(static_cast<plat::Hwnd>(seen.status.back().code), seen.clientWindow);
  EXPECT_TRUE(seen.clientEnded);
}

// The relay case shows that a completed connection is not enough: Closer takes it and drops it,
// and the hall still has to report that no server answered.
INSTANTIATE_TEST_SUITE_P(
    LostGames, HallReEntry,
    ::testing::Values(
        ReEntryCase{"relaunched_without_server", "lost", "later", 1, "the client found no server"},
        ReEntryCase{"left_a_running_game", "dropped", "start", 1, "the client left a running game"},
        ReEntryCase{"no_server_comes_back", "lost", "never", 0, "no server answered"},
        ReEntryCase{"only_a_relay_answers", "dropped", "closing", 0, "no server answered"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HallChannel, ClientEndsWhenTheHallGoes) {
  RunHall("stay", [this](GameHall& hall) {
    // Stopping earlier could catch the client before it has its start-up record, and it would then
    // exit with 5 instead of watching for the hall window to go.
    ASSERT_TRUE(WaitForReport("startup", 10000));
    hall.Stop();
  });
  EXPECT_EQ(report["startup"], "ok");
  EXPECT_EQ(report["hall_gone"], "1");
  EXPECT_TRUE(closed_);
  EXPECT_TRUE(hall_->seen().clientEnded);
  EXPECT_EQ(hall_->seen().clientExitCode, 0);
}

// Runs zelk-hall as a program with the fake client; `whileRunning` gets its process id.
int RunProgram(const std::string& ini, std::function<void(pid_t)> whileRunning = {}) {
  std::string program = ZELK_HALL_PROGRAM;
  std::vector<std::string> args = {program, "--ini", ini, "--client", ZELK_FAKE_CLIENT};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or go away before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  // The process has not been waited for yet, so its id cannot have passed to another process when
  // the callback sends a signal.
  if (whileRunning) whileRunning(pid);
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Still 0 means the time ran out with the program running. The second waitpid blocks until the
  // killed process is collected.
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  // Exit codes are 0 to 255, so the negative results stay distinct: -1 for a failed start, -2 for
  // a timeout, -3 for an end by signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST_F(HallChannel, ProgramStartsTheClientAndKeepsItsFiles) {
  setenv("ZELK_FAKE_MODE", "full", 1);
  EXPECT_EQ(RunProgram(ini_), 0);
  report = ReadReport(report_);
  EXPECT_EQ(report["startup"], "ok");
  EXPECT_EQ(report["sign"], "ok");
  EXPECT_EQ(report["status"], "1");
  EXPECT_EQ(plat::GetProfileString(dir_ + "users/777.dat", "FIXDEPOSIT", "Fix5"), "30000");
  EXPECT_EQ(plat::GetProfileInt(dir_ + "GameHall.ini", "PROXY", "Sock", 0), 3);
}

TEST_F(HallChannel, ProgramStoppedBySignalEndsTheClient) {
  setenv("ZELK_FAKE_MODE", "stay", 1);
  // The expected 0 shows that the program handles SIGTERM and closes in order; dying from the
  // signal would give -3.
  EXPECT_EQ(RunProgram(ini_, [this](pid_t pid) {
              EXPECT_TRUE(WaitForReport("startup", 10000));
              kill(pid, SIGTERM);
            }),
            0);
  report = ReadReport(report_);
  EXPECT_EQ(report["startup"], "ok");
  EXPECT_EQ(report["hall_gone"], "1");
}

TEST_F(HallChannel, ProgramRefusesBadSettings) {
  Set("Hall", "Key", "short");
  setenv("ZELK_FAKE_MODE", "full", 1);
  EXPECT_EQ(RunProgram(ini_), 1);
  // The fake client opens its report before anything else, so a missing file proves it was never
  // started.
  EXPECT_FALSE(std::filesystem::exists(report_));
}

}  // namespace
