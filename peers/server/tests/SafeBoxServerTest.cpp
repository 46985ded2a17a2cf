// The server's safe box over loopback, driven by the game client's own connection and its
// safe-box requests: balances, deposits and takes with the table told of each, a protected account
// with its challenge, wrong answers and their lock, refusals that move nothing, a watcher who may
// not move silver, and the ledger kept across a restart.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/RequestRecords.h"
#include "frame/app/tests/TestDir.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Clock.h"
#include "platform/core/Path.h"
#include "platform/core/Random.h"
#include "platform/msg/Queue.h"

namespace {

constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";
constexpr int kTable = 3;
constexpr std::int32_t kPin = 1234;

// A client at table 3 of room 9, with the room's bits as the hall gives them.
class BoxApp : public CGameApp {
 public:
  BoxApp(const std::string& dir, int userId, int chair, int watching, int options, int kind)
      : CGameApp("zelk", 21297, dir) {
    SetCommandLineGbk("7|127.0.0.1|0|1|0|" + std::to_string(userId) + "|" + std::to_string(kTable) + "|" +
                      std::to_string(chair) + "|" + std::to_string(watching));
    ParseCommandLine();
    std::vector<std::uint8_t> start(RoomRecord::kSize + TableBlock::kSize + UserRecord::kSize);
    WriteInt(start.data() + room_field::kRoomId, 9);
    WriteInt(start.data() + room_field::kKind, kind);
    WriteInt(start.data() + room_field::kOptions, options);
    std::uint8_t* table = start.data() + RoomRecord::kSize;
    WriteInt(table + table_field::kTableNo, kTable);
    WriteInt(table + table_field::kPlayerCount, 1);
    UserRecord me;
    me.SetInt(user_field::kUserId, userId);
    me.SetInt(user_field::kChair, chair);
    me.SetInt(user_field::kSilver, 123456);  // the client's own idea; the server keeps its own
    std::memcpy(table + TableBlock::kSize, me.bytes.data(), UserRecord::kSize);
    ApplyStartupRecord(start.data(), start.size());
    SetMachineUniqueID("M-0123456789");
    SetVersion(4, 1);
  }
  // Our client sends no move for a watcher: this one does, so that the server's own check shows.
  bool IsSilverTransferAllowed() const override { return TestRoomOptionBit2() && TestRoomKindBit24(); }
};

struct Moved {
  int userId, chair, kind, amount, silverNow;
};

class SafeBoxServerTest : public ::testing::Test {
 protected:
  void SetUp() override { thread_ = plat::EnsureThreadQueue(); }
  void TearDown() override {
    clients_.clear();
    if (server_) server_->Stop();
    Pump(0);
  }

  void WriteSettings(int options = 4, int kind = 1 << 24) {
    std::ofstream(dir_.Str() + "ZeLkSvr.ini")
        << "[Server]\nPort=0\nLinkKey=" << kKeyHex << "\nRobotDelayMs=2\nJudgeDelayMs=2\nOfflineJudgeMs=3000\n"
        << "[SafeBox]\nNewBalance=5000\nNewSilver=1000\nWrongAnswers=2\nAnswerLockMs=60000\n"
        << "[Rooms]\nCount=1\n[Room1]\nId=9\nTables=4\nOptions=" << options << "\nKind=" << kind << "\n";
  }
  void StartServer() {
    zsrv::ServerConfig config;
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(dir_.Str() + "ZeLkSvr.ini", config, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config, &clock_, &random_);
    ASSERT_TRUE(server_->Start());
  }
  void StopServer() {
    clients_.clear();
    server_->Stop();
    server_.reset();
  }

  struct Client {
    std::unique_ptr<BoxApp> app;
    std::unique_ptr<CGameConnection> link;
  };
  CGameConnection* Join(int userId, int chair, int watching = 0, int options = 4, int kind = 1 << 24) {
    auto c = std::make_unique<Client>();
    c->app = std::make_unique<BoxApp>(dir_.Str(), userId, chair, watching, options, kind);
    c->link = std::make_unique<CGameConnection>(c->app.get());
    std::vector<std::uint8_t> key;
    EXPECT_TRUE(ParseLinkKey(kKeyHex, key));
    c->link->SetLinkKey(key);
    c->link->SetNotifyThread(thread_);
    EXPECT_TRUE(c->link->InitCodec());
    int proxyFailed = 0;
    EXPECT_TRUE(c->link->ConnectServer("", "127.0.0.1", server_->Port(), proxyFailed));
    std::string error;
    int major = 0, minor = 0;
    EXPECT_EQ(c->link->CheckVersion(error, major, minor), 1) << error;
    EXPECT_EQ(c->link->EnterRoom(error), 1) << error;
    clients_.push_back(std::move(c));
    return clients_.back()->link.get();
  }

  // Balance and table silver, or {-1, -1} when the query is refused.
  std::pair<int, int> Query(CGameConnection* link) {
    std::string error;
    std::uint8_t info[req::safe::kBoxInfoSize] = {};
    if (!link->QuerySafeBox(error, info)) return {-1, -1};
    return {ReadInt(info, sizeof info, 4), ReadInt(info, sizeof info, 8)};
  }
  // The challenge, or -code when none is given.
  int Challenge(CGameConnection* link) {
    std::string error;
    std::uint8_t ask[req::safe::kChallengeSize] = {};
    int code = 0;
    if (link->QueryProtectChallenge(error, ask, code)) return ReadInt(ask, sizeof ask, 4);
    return -code;
  }
  std::string Take(CGameConnection* link, int amount, const std::string& answer = {}) {
    std::string error;
    return link->TransferToGame(error, amount, answer) ? "ok" : error;
  }
  std::string Deposit(CGameConnection* link, int amount) {
    std::string error;
    int code = 0;
    return link->TransferToSafeBox(error, amount, code) ? "ok" : error;
  }

  // The silver notes delivered so far (waits a little for the last one).
  std::vector<Moved> MovedNotes(std::size_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (moved_.size() < atLeast && std::chrono::steady_clock::now() < deadline) Pump(20);
    Pump(0);
    return moved_;
  }
  void Pump(std::uint32_t waitMs) {
    plat::Msg msg;
    bool any = false;
    while (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
      any = true;
      auto* info = reinterpret_cast<PexMessageInfo*>(msg.wParam);
      auto* message = reinterpret_cast<PexMessage*>(msg.lParam);
      if (!PexIsConnectionEvent(*info) && message->header.code == kNotifySilverMoved && message->length >= 20) {
        const auto* d = message->data;
        moved_.push_back({ReadInt(d, 24, 0), ReadInt(d, 24, 4), ReadInt(d, 24, 8), ReadInt(d, 24, 12), ReadInt(d, 24, 16)});
      }
      delete info;
      PexDeleteMessage(message);
    }
    if (!any && waitMs) plat::WaitMessage(waitMs);
  }

  TestDir dir_;
  plat::ManualClock clock_{1000};
  plat::SeededRandom random_{11};
  std::uint32_t thread_ = 0;
  std::unique_ptr<zsrv::CZelkServer> server_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<Moved> moved_;
};

TEST_F(SafeBoxServerTest, DepositAndTakeMoveSilverAndTellTheTable) {
  WriteSettings();
  StartServer();
  CGameConnection* me = Join(700, 0);
  CGameConnection* watcher = Join(800, 0, 1);
  EXPECT_EQ(Query(me), std::make_pair(5000, 1000));  // a new user's box and carried silver
  EXPECT_EQ(Challenge(me), -60000);                    // no protection number: take at once

  EXPECT_EQ(Deposit(me, 300), "ok");
  EXPECT_EQ(Take(me, 200), "ok");
  EXPECT_EQ(Query(me), std::make_pair(5300 - 200, 700 + 200));
  // The player and the watcher hear of both moves, with the silver now at the chair.
  const std::vector<Moved> notes = MovedNotes(4);
  ASSERT_EQ(notes.size(), 4u);
  int deposits = 0, takes = 0;
  for (const Moved& n : notes) {
    EXPECT_EQ(n.userId, 700);
    EXPECT_EQ(n.chair, 0);
    if (n.kind == 2 && n.amount == 300 && n.silverNow == 700) ++deposits;
    if (n.kind == 1 && n.amount == 200 && n.silverNow == 900) ++takes;
  }
  EXPECT_EQ(deposits, 2);
  EXPECT_EQ(takes, 2);

  // Refused moves: nothing changes and nobody is told.
  struct Case {
    bool take;
    int amount;
    const char* text;
  };
  const Case refused[] = {
      {false, 0, "操作失败！"},
      {false, -50, "操作失败！"},
      {false, 901, "您的划帐数额超过现在拥有的金额。"},
      {true, 0, "操作失败！"},
      {true, 5101, "您的保险箱里的银子不够。"},
      {true, -2147483647 - 1, "操作失败！"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(c.take ? Take(me, c.amount) : Deposit(me, c.amount), c.text) << c.take << " " << c.amount;
  }
  // A watcher may not move silver, whatever his client sends.
  EXPECT_EQ(Deposit(watcher, 10), "操作失败！");
  EXPECT_EQ(Take(watcher, 10), "操作失败！");
  EXPECT_EQ(Query(me), std::make_pair(5100, 900));
  EXPECT_EQ(MovedNotes(4).size(), 4u);
}

TEST_F(SafeBoxServerTest, ARoomWithoutTransfersRefusesThem) {
  // Either bit missing closes the box for moves; the balance may still be looked at.
  for (const auto& [options, kind] : {std::pair{0, 1 << 24}, std::pair{4, 0}}) {
    WriteSettings(options, kind);
    StartServer();
    CGameConnection* me = Join(700, 0, 0, 4, 1 << 24);  // the client believes it may
    EXPECT_EQ(Deposit(me, 100), "系统禁止在【】里存放银子。");
    EXPECT_EQ(Take(me, 100), "系统禁止在【】里存放银子。");
    EXPECT_EQ(Query(me), std::make_pair(5000, 1000));
    StopServer();
  }
}

TEST_F(SafeBoxServerTest, AProtectedTakeNeedsTheAnswerToTheLastChallenge) {
  std::ofstream(dir_.Str() + "ZeLkBox.ini") << "[User701]\nBalance=800\nSilver=0\nPin=" << kPin << "\n";
  WriteSettings();
  StartServer();
  CGameConnection* me = Join(701, 1);
  EXPECT_EQ(Query(me), std::make_pair(800, 0));
  const std::string wrong = "保护密码计算结果错误。";

  EXPECT_EQ(Take(me, 100), wrong);  // no challenge asked
  int challenge = Challenge(me);
  ASSERT_GE(challenge, 0);
  ASSERT_LE(challenge, 99999999);
  EXPECT_EQ(Take(me, 100, std::to_string(challenge + kPin)), "ok");
  // A challenge answers one take only.
  EXPECT_EQ(Take(me, 100, std::to_string(challenge + kPin)), wrong);
  EXPECT_EQ(Query(me), std::make_pair(700, 100));

  // Two wrong answers in a row lock takes, even with the right answer, until the lock runs out.
  challenge = Challenge(me);
  EXPECT_EQ(Take(me, 100, std::to_string(challenge + kPin + 1)), wrong);
  challenge = Challenge(me);
  EXPECT_EQ(Take(me, 100, std::to_string(challenge + kPin)), "由于您连续的保护密码计算结果错误,系统禁止您在这段时间内取银子。");
  clock_.Advance(60000);
  challenge = Challenge(me);
  EXPECT_EQ(Take(me, 50, std::to_string(challenge + kPin)), "ok");
  // Deposits need no answer.
  EXPECT_EQ(Deposit(me, 150), "ok");
  EXPECT_EQ(Query(me), std::make_pair(800, 0));
}

TEST_F(SafeBoxServerTest, NoMoveOverflowsAnAmount) {
  std::ofstream(dir_.Str() + "ZeLkBox.ini") << "[User702]\nBalance=2147483647\nSilver=5\n";
  WriteSettings();
  StartServer();
  CGameConnection* me = Join(702, 0);
  EXPECT_EQ(Take(me, 2147483643), "高于房间最高银子限制【2147483647两】。");
  EXPECT_EQ(Take(me, 2147483642), "ok");
  EXPECT_EQ(Query(me), std::make_pair(5, 2147483647));
  EXPECT_EQ(Deposit(me, 2147483647), "操作失败！");  // the box would overflow
  EXPECT_EQ(Deposit(me, 2147483642), "ok");
  EXPECT_EQ(Query(me), std::make_pair(2147483647, 5));
}

TEST_F(SafeBoxServerTest, TheLedgerOutlivesTheServer) {
  WriteSettings();
  StartServer();
  CGameConnection* me = Join(700, 0);
  EXPECT_EQ(Deposit(me, 400), "ok");
  StopServer();
  EXPECT_TRUE(plat::FileExists(dir_.Str() + "ZeLkBox.ini"));

  StartServer();
  me = Join(700, 2);  // the carried silver comes back to whichever chair he takes
  EXPECT_EQ(Query(me), std::make_pair(5400, 600));
  EXPECT_EQ(Take(me, 5400), "ok");
  StopServer();

  StartServer();
  me = Join(700, 1);
  EXPECT_EQ(Query(me), std::make_pair(0, 6000));
  EXPECT_EQ(Take(me, 1), "您的保险箱里的银子不够。");
  // Only the ledger itself and its lock are left in the folder: no temporary files.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ZeLkSvr.ini" || name == "ZeLkBox.ini" || name == "ZeLkBox.ini.lock" ||
                name.find(".log") != std::string::npos)
        << name;
    ++files;
  }
  EXPECT_GE(files, 2);
}

}  // namespace
