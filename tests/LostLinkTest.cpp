// Back to the table after a lost link, end to end: the stand-in server, the stand-in hall on a
// thread and the client on the test's thread, with a relay between client and server that the
// test cuts. The first client starts itself again when it ends (a recorder takes its command line),
// and the client started with that line is at the same table with the same hand; when the server
// itself went away, the client started again says the game is gone.
#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "engine/objects/LmImageFont.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "frame/ui/GameFrame.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/net/Tcp.h"

namespace {

// Carries bytes both ways between the client and the server. Cut closes every link through it and
// stops listening (a connect is refused, as when the network is gone); Mend listens again on the
// same port.
class Relay {
 public:
  explicit Relay(std::uint16_t target) : target_(target) {
    listen_ = plat::TcpListen("127.0.0.1", 0);
    port_ = plat::LocalPort(listen_);
    plat::SetNonBlocking(listen_, true);
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    thread_.join();
    CloseAll();
  }
  std::uint16_t Port() const { return port_; }
  bool Cut() { return Command(kCut); }
  bool Mend() { return Command(kMend); }

 private:
  enum { kNone, kCut, kMend };
  struct Pair {
    int client;
    int server;
  };

  bool Command(int command) {
    std::unique_lock<std::mutex> hold(lock_);
    command_ = command;
    return done_.wait_for(hold, std::chrono::seconds(5), [&] { return command_ == kNone; });
  }

  void CloseAll() {
    for (const Pair& p : pairs_) {
      plat::CloseSocket(p.client);
      plat::CloseSocket(p.server);
    }
    pairs_.clear();
    if (listen_ >= 0) plat::CloseSocket(listen_);
    listen_ = -1;
  }

  // False when the link ended.
  static bool Carry(int from, int to) {
    char buffer[16384];
    const long n = plat::RecvSome(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    return plat::SendAllWithin(to, buffer, static_cast<std::size_t>(n), 2000) == static_cast<std::size_t>(n);
  }

  void Run() {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (stop_) return;
        if (command_ == kCut) CloseAll();
        if (command_ == kMend && listen_ < 0) {
          listen_ = plat::TcpListen("127.0.0.1", port_);
          if (listen_ >= 0) plat::SetNonBlocking(listen_, true);
        }
        if (command_ != kNone) {
          command_ = kNone;
          done_.notify_all();
        }
      }
      std::vector<pollfd> fds;
      const bool listening = listen_ >= 0;
      if (listening) fds.push_back({listen_, POLLIN, 0});
      for (const Pair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::size_t at = listening ? 1 : 0;
      std::vector<Pair> kept;
      for (const Pair& p : pairs_) {
        bool alive = true;
        if (fds[at].revents != 0) alive = Carry(p.client, p.server);
        if (alive && fds[at + 1].revents != 0) alive = Carry(p.server, p.client);
        at += 2;
        if (alive) {
          kept.push_back(p);
        } else {
          plat::CloseSocket(p.client);
          plat::CloseSocket(p.server);
        }
      }
      if (listening && (fds[0].revents & POLLIN) != 0) {
        const int client = plat::TcpAccept(listen_);
        if (client >= 0) {
          const int server = plat::TcpConnectTo("127.0.0.1", target_, 2000);
          if (server < 0) plat::CloseSocket(client);
          else kept.push_back({client, server});
        }
      }
      pairs_ = std::move(kept);
    }
  }

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listen_ = -1;
  std::vector<Pair> pairs_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable done_;
  int command_ = kNone;
  bool stop_ = false;
};

// The client as the program runs it, keeping the texts of the boxes it shows.
class BoxRecordingApp : public CZelkApp {
 public:
  using CZelkApp::CZelkApp;
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    boxes.push_back(text);
    CZelkApp::ShowQuitMessageBox(text, seconds, flags, face);
  }
  void FrameShowMessageBox(const std::string& text, const EngineMessage& ok, const EngineMessage& cancel, int seconds,
                           int flags, const std::string& face) override {
    boxes.push_back(text);
    CZelkApp::FrameShowMessageBox(text, ok, cancel, seconds, flags, face);
  }
  bool Showed(const std::string& part) const {
    return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(part) != std::string::npos; });
  }
  std::vector<std::string> boxes;
};

std::vector<int> Sorted(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class LostLink : public ZelkStartup {
 protected:
  void SetUp() override {
    ZelkStartup::SetUp();
    // A window an earlier test destroyed left its quit message on this thread.
    plat::Msg m;
    while (plat::PeekMessage(&m)) {
    }
    record_ = dir_ / "relaunch.txt";
    setenv("ZELK_RELAUNCH_RECORD", record_.c_str(), 1);
    g_windowClock = &windowClock_;
  }
  void TearDown() override {
    g_windowClock = nullptr;
    unsetenv("ZELK_RELAUNCH_RECORD");
    ZelkStartup::TearDown();
  }

  // Robots think long enough that a game outlasts the time the player is away.
  void StartServerOn(std::uint16_t port, const std::string& linkKey = kLinkKey) {
    const std::string ini = (dir_ / "ZeLkSvr.ini").string();
    std::ofstream(ini) << "[Server]\nPort=" << port << "\nLinkKey=" << linkKey
                       << "\nRobotDelayMs=120\nJudgeDelayMs=5\n[Rooms]\nCount=1\n[Room1]\nId=" << kRoom
                       << "\nTables=2\n";
    zsrv::ServerConfig config;
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini, config, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config);
    ASSERT_TRUE(server_->Start());
  }

  std::unique_ptr<BoxRecordingApp> MakeClient(const std::string& commandLine) {
    auto app = std::make_unique<BoxRecordingApp>(dir_.string());
    app->SetFailureDelayScale(0);
    app->SetCommandLineGbk(commandLine);
    app->SetProcessCommandLine("\"" + app->GetSelfPath() + "\" \"" + commandLine + "\"");
    app->SetSelfPath(ZELK_RELAUNCH_RECORDER);
    app->SetWindowClock(&windowClock_);
    return app;
  }

  // Seated, the game started and dealt, and play running at the table.
  void PlayUntilTricks(BoxRecordingApp& app) {
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
    std::string error;
    ASSERT_TRUE(app.GetConnection()->Send201160(error)) << error;
    std::int32_t ids[64] = {};
    CZelkGameView* game = app.GetGameView();
    ASSERT_TRUE(PumpUntil([&] { return game->GetHandIds(ids) == 27 && game->clockTimer != 0; }, 20));
    ASSERT_TRUE(View().playing);
  }

  // The player answers the lost-link box with OK: the window closes, and the program ending
  // starts it again. Returns the relaunch's command line (GBK).
  std::string AnswerAndEnd(std::unique_ptr<BoxRecordingApp>& app) {
    const plat::Hwnd window = app->GetMainWndHandle();
    EngineMessage ok{0, 80000081, 0, 0};
    app->GetFrame()->OnMessage(&ok);
    EXPECT_TRUE(PumpUntil([&] { return !plat::IsWindow(window); }, 5));
    app->ExitInstance();
    app.reset();
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(record_); }, 5)) << "no relaunch";
    std::ifstream in(record_);
    std::string argc, line;
    std::getline(in, argc);
    std::getline(in, line);
    EXPECT_EQ(argc, "2");
    std::filesystem::remove(record_);
    return plat::Utf8ToGbk(line);
  }

  plat::ManualClock windowClock_{1000};
  std::filesystem::path record_;
};

TEST_F(LostLink, ACutLinkLeadsBackToTheSameTableWithTheSameHand) {
  StartServerOn(0);
  Relay relay(server_->Port());
  HallThread hall(HallConfigFor(relay.Port()));
  ASSERT_TRUE(hall.opened());

  auto app = MakeClient(hall.CommandLine());
  ASSERT_NO_FATAL_FAILURE(PlayUntilTricks(*app));
  const int gameNumber = app->GetZelkGameData().GetGameNumber();
  const int gamesPlayed = View().gamesPlayed;

  ASSERT_TRUE(relay.Cut());
  // The window's time stands still while the player is away: the box's countdown waits for him.
  g_windowClock = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return app->GetRestartFlag(); }, 5));
  // One box, the one that names the seat to go back to.
  EXPECT_TRUE(app->Showed("断线了！请尽快重入房间续玩。"));
  EXPECT_FALSE(app->Showed("您的网络出现了异常"));
  // The server keeps the seat and plays it meanwhile.
  EXPECT_TRUE(PumpUntil([&] { return !View().online[0]; }, 5));
  const std::size_t cardsAtCut = View().hands[0].size();
  ASSERT_TRUE(PumpUntil([&] { return View().hands[0].size() < cardsAtCut; }, 10)) << "nobody played the seat";
  EXPECT_TRUE(View().playing);
  EXPECT_EQ(View().seatKind[0], 1);

  ASSERT_TRUE(relay.Mend());
  const std::string relaunch = AnswerAndEnd(app);
  const std::vector<std::string> fields = SplitByBar(relaunch, 15);
  ASSERT_EQ(fields.size(), 15u) << relaunch;
  EXPECT_EQ(fields[8], "0");  // a player again
  EXPECT_EQ(fields[9], "1");  // started itself again

  // Within a few seconds the program started again is back in the running game, where the server
  // waits for its turn: the same game, the hand the server holds for the seat, the trick on the
  // table, the points taken, whose turn it is, and the clock.
  auto back = MakeClient(relaunch);
  g_windowClock = &windowClock_;
  ASSERT_TRUE(back->InitInstance());
  CZelkGameView* game = back->GetGameView();
  std::int32_t ids[64] = {};
  const auto handOf = [&] {
    const int n = game->GetHandIds(ids);
    return Sorted(std::vector<int>(ids, ids + std::max(n, 0)));
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        const zsrv::TableView v = View();
        // The others come in notifications after the answer that brings the hand.
        return v.online[0] && v.currentChair == 0 && back->GetZelkGameData().GetCurrentChair() == 0 &&
               handOf() == Sorted(v.hands[0]) && back->IsSeatTaken(1) && back->IsSeatTaken(2) &&
               back->IsSeatTaken(3);
      },
      8))
      << "hand " << handOf().size() << " of " << View().hands[0].size();
  const zsrv::TableView v = View();
  EXPECT_TRUE(v.playing);
  EXPECT_NE(back->IsGamePlaying(), 0);
  EXPECT_EQ(back->GetZelkGameData().GetGameNumber(), gameNumber);
  EXPECT_EQ(v.gamesPlayed, gamesPlayed);
  const TableState* state = back->GetZelkTableState();
  EXPECT_EQ(state->lastPlayChair, v.lastPlayChair);
  // The others at the table are known again, their boards in the game's look.
  for (int c = 1; c < 4; ++c) {
    EXPECT_NE(back->IsSeatTaken(c), 0) << c;
    CZelkPlayerBoard* board = game->ZelkBoardOfChair(c);
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->IsPortraitShown()) << c;
  }
  // The points each board shows (they count up to their value).
  const auto boardPoints = [&](int c) {
    CZelkPlayerBoard* board = game->ZelkBoardOfChair(c);
    return board && board->GetScoreDigits() ? board->GetScoreDigits()->GetValue() : -1;
  };
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (int c = 0; c < 4; ++c)
          if (boardPoints(c) != v.pointsTaken[static_cast<std::size_t>(c)]) return false;
        return true;
      },
      5))
      << boardPoints(0) << " " << boardPoints(1) << " " << boardPoints(2) << " " << boardPoints(3);
  EXPECT_NE(game->clockTimer, 0u);
  EXPECT_FALSE(back->Showed("游戏已经结束"));
  back->ExitInstance();
  back.reset();
  hall.Stop();
  // The program that lost its link told the hall nothing: it came back instead.
  EXPECT_TRUE(hall.seen().status.empty());
}

// The program itself started again, with the keys of its own folder: it is back in the running
// game (the server saw it enter its chair again and come online after rebuilding the table).
TEST_F(LostLink, TheProgramStartedAgainIsBackInTheRunningGame) {
  const std::string programIni = plat::PathJoin(plat::FolderOf(ZELK_CLIENT_PROGRAM), "zelk.ini");
  const std::string linkKey = plat::GetProfileString(programIni, "Server", "LinkKey");
  const std::string hallKey = plat::GetProfileString(programIni, "Hall", "Key");
  ASSERT_EQ(linkKey.size(), 32u);
  ASSERT_EQ(hallKey.size(), 32u);
  std::ofstream(dir_ / "zelk.ini") << "[Server]\nLinkKey=" << linkKey << "\n[Hall]\nKey=" << hallKey << "\n";
  StartServerOn(0, linkKey);
  Relay relay(server_->Port());
  const std::string hallIni = (dir_ / "zelk-hall.ini").string();
  std::ofstream(hallIni) << "[Hall]\nKey=" << hallKey << "\nFolder=" << dir_.string() << "\n[Server]\nHost=127.0.0.1\nPort="
                         << relay.Port() << "\n[User]\nId=777\nName=Player\nSilver=10000\n[Room]\nId=" << kRoom
                         << "\nTitle=练习\n";
  zhall::HallConfig config;
  std::string error;
  ASSERT_TRUE(zhall::LoadHallConfig(hallIni, config, error)) << error;
  HallThread hall(config);
  ASSERT_TRUE(hall.opened());

  auto app = MakeClient(hall.CommandLine());
  app->SetSelfPath(ZELK_CLIENT_PROGRAM);
  ASSERT_NO_FATAL_FAILURE(PlayUntilTricks(*app));
  ASSERT_TRUE(relay.Cut());
  g_windowClock = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return app->GetRestartFlag(); }, 5));
  ASSERT_TRUE(PumpUntil([&] { return !View().online[0]; }, 5));
  ASSERT_TRUE(relay.Mend());
  const plat::Hwnd window = app->GetMainWndHandle();
  EngineMessage ok{0, 80000081, 0, 0};
  app->GetFrame()->OnMessage(&ok);
  ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(window); }, 5));
  app->ExitInstance();
  app.reset();
  // The server marks the seat offline while it plays it; the program back clears the mark.
  constexpr int kOfflineMarks = kChairOffline | kChairAutoPlay;
  EXPECT_TRUE(PumpUntil(
      [&] {
        const zsrv::TableView v = View();
        return v.playing && v.online[0] && (v.chairWords[0] & kOfflineMarks) == 0;
      },
      20))
      << "online " << View().online[0] << " word " << View().chairWords[0];
  // The hall going ends the program.
  hall.Stop();
  EXPECT_TRUE(PumpUntil([&] { return !View().online[0]; }, 10));
}

TEST_F(LostLink, AfterTheServerWentAwayTheClientStartedAgainSaysTheGameIsGone) {
  StartServerOn(0);
  const std::uint16_t port = server_->Port();
  HallThread hall(HallConfigFor(port));
  ASSERT_TRUE(hall.opened());

  auto app = MakeClient(hall.CommandLine());
  ASSERT_NO_FATAL_FAILURE(PlayUntilTricks(*app));
  server_->Stop();
  server_.reset();
  g_windowClock = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return app->GetRestartFlag(); }, 5));
  EXPECT_TRUE(app->Showed("断线了！请尽快重入房间续玩。"));
  const std::string relaunch = AnswerAndEnd(app);

  // Started again while no server answers: it says so and tells the hall.
  {
    auto early = MakeClient(relaunch);
    EXPECT_FALSE(early->InitInstance());
    // The wait dialog shows its texts on the comm thread.
    EXPECT_TRUE(PumpUntil([&] {
      const auto texts = WaitTexts(*early);
      return std::find(texts.begin(), texts.end(), "无法连接游戏服务器，请稍后再试。") != texts.end();
    }, 5));
    early->ExitInstance();
  }

  // A server answers again: the client is back at the table, where no game runs, and says why.
  StartServerOn(port);
  auto back = MakeClient(relaunch);
  ASSERT_TRUE(back->InitInstance());
  ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1 && back->Showed("您断线时的那局游戏已经结束了。"); }, 8));
  EXPECT_EQ(back->IsGamePlaying(), 0);
  EXPECT_FALSE(View().playing);
  back->ExitInstance();
  back.reset();
  hall.Stop();
  ASSERT_EQ(hall.seen().status.size(), 1u);
  EXPECT_EQ(hall.seen().status[0].code, 0);
}

}  // namespace
