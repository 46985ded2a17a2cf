// zelk-server as its own process, killed without warning after games settled: the user table
// beside it holds what every game did, and the next server seats the player with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "peers/server/SafeBoxLedger.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/tests/TestClient.h"
#include "rules/PlayerEntry.h"
#include "rules/Records.h"

namespace {

using namespace zsrv;
using zsrv_test::Client;
using zsrv_test::Note;

constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";
constexpr int kRoom = 1;
constexpr int kUser = 700;

std::vector<std::uint8_t> Key() {
  std::vector<std::uint8_t> key(16);
  for (std::size_t i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(std::stoi(std::string(kKeyHex + 2 * i, 2), nullptr, 16));
  return key;
}

std::vector<std::uint8_t> Header32(int chair) {
  std::vector<std::uint8_t> b(32, 0);
  PutWord(b, 0, kUser);
  PutWord(b, 4, kRoom);
  PutWord(b, 12, chair);
  return b;
}

// The server program on the folder's settings; its port is the one the system gave it, read
// from the line it prints.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& ini) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(ZELK_SERVER_PROGRAM, ZELK_SERVER_PROGRAM, ini.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
      const char* colon = std::strrchr(line, ':');
      if (colon != nullptr) port_ = static_cast<std::uint16_t>(std::atoi(colon + 1));
    }
    if (f != nullptr) std::fclose(f);
  }
  ~ServerProcess() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

class KilledServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("zelk-killed-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ini_ = (dir_ / "ZeLkSvr.ini").string();
    table_ = (dir_ / "ZeLkBox.ini").string();
    std::ofstream(ini_) << "[Server]\nPort=0\nLinkKey=" << kKeyHex
                        << "\nRobotDelayMs=2\nJudgeDelayMs=2\n[SafeBox]\nNewBalance=500\nNewSilver=50\n"
                           "[Rooms]\nCount=1\n[Room1]\nId=1\nTables=2\nOptions=4\nKind=16777216\nScoreUnit=1\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Enters chair 0 of table 0 and returns the seat's entry as the table was told of it.
  std::unique_ptr<Client> Enter(std::uint16_t port, std::vector<std::uint8_t>& entry) {
    auto c = std::make_unique<Client>(Key());
    EXPECT_TRUE(c->Connect(port));
    EXPECT_EQ(c->Request(kRequestCheckVersion, {}), kReplyOk);
    std::vector<std::uint8_t> body(108, 0);
    PutWord(body, 0, kUser);
    PutWord(body, 8, 1);
    PutWord(body, 12, kRoom);
    std::memcpy(body.data() + 24, "test-machine", 12);
    EXPECT_EQ(c->Request(kRequestEnterRoom, body), kReplyEnterIdle);
    std::vector<std::uint8_t> header = Header32(0);
    header.resize(76, 0);
    std::vector<std::uint8_t> info;
    EXPECT_EQ(c->Request(kRequestQuerySafeBox, header, &info), kReplyOk);
    entry = info;
    return c;
  }

  std::filesystem::path dir_;
  std::string ini_, table_;
};

TEST_F(KilledServer, TheUserTableHoldsEveryGameSettledBeforeTheKill) {
  // The hall made the user with his name and what he carries.
  ASSERT_TRUE(CSafeBoxLedger::AddUser(table_, {kUser, "Keeper", 1000, 0}));
  std::int32_t silver = 1000, score = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ServerProcess server(ini_);
    ASSERT_NE(server.port(), 0);
    std::vector<std::uint8_t> box;
    auto c = Enter(server.port(), box);
    ASSERT_EQ(box.size(), 32u);
    EXPECT_EQ(Word(box.data(), 8), silver);  // the seat carries what the table held
    // The server plays the chair; two games settle, then the server dies in the third.
    ASSERT_TRUE(c->Send(kRequestStart, Header32(0)));
    ASSERT_EQ(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgAutoOn, {0})), kReplyOk);
    int games = 0;
    bool settled = false;
    Note n;
    for (int steps = 0; steps < 20000 && games < 2; ++steps) {
      if (!c->Next(n, 50)) continue;
      if (n.code == kNotifyGameEnd) {
        ASSERT_EQ(n.data.size(), sizeof(ResultRecord));
        ResultRecord r;
        std::memcpy(&r, n.data.data(), sizeof r);
        EXPECT_EQ(r.depositsBefore[0], silver);
        silver += r.depositChange[0];
        score += r.scoreChange[0];
        settled = true;
      } else if (n.code == kNotifySeatInfo && settled) {
        settled = false;
        // The values go out after the game's settlement was written.
        if (++games < 2) {
          ASSERT_TRUE(c->Send(kRequestStart, Header32(0)));
        }
      }
    }
    ASSERT_EQ(games, 2);
    ASSERT_TRUE(c->Send(kRequestStart, Header32(0)));
    ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
    server.Kill();

    SafeBoxAccount a;
    ASSERT_TRUE(CSafeBoxLedger::ReadUser(table_, kUser, a));
    EXPECT_EQ(a.silver, silver);
    EXPECT_EQ(a.score, score);
    EXPECT_EQ(a.played, 2 * (run + 1));
    EXPECT_EQ(a.name, "Keeper");
    EXPECT_EQ(a.balance, 500);
  }
  // Nothing but the table, its lock and the settings: no temporary file was left to be read.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ZeLkSvr.ini" || name == "ZeLkBox.ini" || name == "ZeLkBox.ini.lock" ||
                name.find(".log") != std::string::npos)
        << name;
  }
}

}  // namespace
