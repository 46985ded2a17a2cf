// The client's start-up end to end: a stand-in server on a loopback port, a stand-in hall on its
// own thread in this process, and the application on this thread, headless. It starts, takes the
// hall's start-up record, enters the table beside three robots and a game starts; and the
// start-up failures give their texts, the hall's status record and the program's exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <thread>

#include "cardgame/template/DesktopSeams.h"
#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "frame/ui/GameFrame.h"
#include "frame/app/CommWaitDlg.h"
#include "frame/app/HallUtil.h"
#include "peers/hall/GameHall.h"
#include "peers/hall/HallConfig.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Gbk.h"
#include "platform/core/Profile.h"
#include "platform/core/Sync.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"
#include "platform/net/Tcp.h"

extern char** environ;

namespace {

// Each desktop seam left out stops the start before anything else happens, naming the seam.
TEST_F(ZelkStartup, RefusesToStartWithoutEachDesktopSeam) {
  const struct {
    const char* name;
    std::function<void()> leaveOut;
  } cases[] = {
      {"rich edit host", [] { SetLmRichHost(nullptr); }},
      {"cursor clip", [] { SetLmCursorClip(nullptr); }},
      {"chat link opener", [] { SetChatUrlOpener(nullptr); }},
      {"screenshot capture source", [] { SetScreenCaptureSource(nullptr); }},
      {"replay file chooser", [] { SetReplayFileChooser(nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_.Install();
    c.leaveOut();
    EXPECT_EQ(MissingDesktopSeam(), c.name);
    auto app = MakeApp("30|127.0.0.1|0");
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(app->GetMainWnd(), nullptr);
    app->ExitInstance();
  }
  desktop_.Install();
  EXPECT_EQ(MissingDesktopSeam(), "");
}

// The whole road of a player: start-up, the table beside three robots, a game dealt and played
// to its results by the client's own auto-play, and the next game started.
TEST_F(ZelkStartup, StartsPlaysAWholeGameBesideRobotsAndStartsTheNext) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  plat::ManualClock windowClock(1000);
  g_windowClock = &windowClock;
  struct ClockReset {
    ~ClockReset() { g_windowClock = nullptr; }
  } clockReset;
  {
    auto app = MakeApp(hall.CommandLine());
    app->SetWindowClock(&windowClock);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(app->GetMainWnd(), nullptr);
    ASSERT_NE(app->GetFrame(), nullptr);
    // The frame's two children: the side panel and this game's table view.
    EXPECT_NE(app->GetSubSystem(), nullptr);
    EXPECT_NE(app->GetGameView(), nullptr);
    // The hall's start-up record leads to the room and the table.
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
    EXPECT_EQ(app->GetTableNo(), 0);
    EXPECT_EQ(app->GetChairNo(), 0);
    EXPECT_EQ(app->GetRoomID(), kRoom);
    EXPECT_NE(app->GetMainWnd()->GetTimerId(kTimerNetStats), 0u);
    const auto view = View();
    for (int chair = 1; chair < 4; ++chair) EXPECT_EQ(view.seatKind[chair], 2) << chair;

    // Pressing start: the robots are ready, the game starts and reaches this client.
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }));
    EXPECT_TRUE(View().playing);
    EXPECT_EQ(app->GetZelkGameData().GetGameNumber(), View().gamesPlayed + 1);
    // The first player's turn and the dealt cards reach the holder.
    ASSERT_TRUE(PumpUntil([&] { return (app->GetZelkGameData().GetStatus() & 1) != 0; }));

    // The view deals this client its 27 cards.
    std::int32_t ids[64] = {};
    EXPECT_TRUE(PumpUntil([&] { return app->GetGameView()->GetHandIds(ids) == 27; }, 20));

    // Once play runs (the turn clock has started), auto-play plays for this client; it stays on
    // across turns and tricks until the game ends.
    CZelkGameView* game = app->GetGameView();
    ASSERT_TRUE(PumpUntil([&] { return game->clockTimer != 0; }, 10));
    EngineMessage press{};
    press.code = 80000131;
    game->OnButtonCommand(&press);
    ASSERT_EQ(game->autoPlayOn, 1);
    plat::SetFocus(0);  // the player looks at another program while it plays
    const int firstGames = View().gamesPlayed;
    int fewestCards = 27;
    bool autoPlayDropped = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
          if (game->clockTimer != 0) {
            fewestCards = std::min(fewestCards, game->GetHandIds(ids));
            autoPlayDropped = autoPlayDropped || game->autoPlayOn == 0;
          }
          return View().gamesPlayed == firstGames + 1;
        },
        25))
        << "hand " << game->GetHandIds(ids) << " auto " << game->autoPlayOn;
    EXPECT_LT(fewestCards, 27) << "this client played cards itself";
    EXPECT_FALSE(autoPlayDropped);
    // The results reach the client: the game is over there, the results box shows.
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() == 0 && game->resultBox != nullptr; }, 5));
    EXPECT_NE(game->resultBox->IsShown(), 0);
    EXPECT_EQ(game->autoPlayOn, 0);
    // The game's end asked for the player's attention: the window was not in front.
    const plat::Hwnd window = app->GetMainWndHandle();
    EXPECT_GE(plat::GetFlashCount(window), 1);

    // Closing the results and pressing start again begins the next game.
    EngineMessage close{};
    close.code = 80000122;
    game->OnButtonCommand(&close);
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }, 10));
    EXPECT_EQ(app->GetZelkGameData().GetGameNumber(), View().gamesPlayed + 1);
    EXPECT_TRUE(PumpUntil([&] { return game->GetHandIds(ids) == 27; }, 10));

    // The table state asked for again reaches the game's holder, not only the frame's copy.
    TableState* held = app->GetZelkTableState();
    const int turnSeconds = held->head.turnSeconds;
    held->head.turnSeconds = -5;
    ASSERT_TRUE(app->GetConnection()->RequestTableState(error)) << error;
    EXPECT_EQ(held->head.turnSeconds, turnSeconds);
    EXPECT_EQ(std::memcmp(held, app->GetTableState().data(), sizeof(TableState)), 0);

    // The frame's minimise button reaches the display.
    app->GetFrameHost()->MinimizeWindow();
    EXPECT_TRUE(plat::IsWindowMinimized(window));

    app->ExitInstance();
  }
  hall.Stop();
  // The settings were written on the way out.
  EXPECT_EQ(plat::GetProfileInt((dir_ / "zelk.ini").string(), "GAMESET", "SortType", -1), 1);
}

TEST_F(ZelkStartup, ClosingAtTheTableLeavesItAndTellsTheHall) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  plat::Hwnd window = 0;
  {
    auto app = MakeApp(hall.CommandLine());
    ASSERT_TRUE(app->InitInstance());
    window = app->GetMainWndHandle();
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
    plat::PostMessage(window, plat::kMsgClose, 0, 0);
    // No game runs: either the server lets the client go at once, or the frame asks first and
    // its OK leaves.
    if (!PumpUntil([&] { return !plat::IsWindow(window); }, 2)) {
      ASSERT_NE(app->GetFrame(), nullptr);
      EngineMessage ok{0, 80000081, 0, 0};
      app->GetFrame()->OnMessage(&ok);
      ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(window); }));
    }
    EXPECT_TRUE(PumpUntil([&] { return View().seatKind[0] == 0; }));
    EXPECT_EQ(server_->WithCore([](zsrv::CZelkServerCore& core) { return core.RequestCount(kRequestLeaveTable); }), 1);
    app->ExitInstance();
  }
  hall.Stop();
  ASSERT_EQ(hall.seen().status.size(), 1u);  // one leave, one status record
  EXPECT_EQ(static_cast<plat::Hwnd>(hall.seen().status.back().code), window);
  EXPECT_EQ(hall.seen().status.back().userId, 777);
}

TEST_F(ZelkStartup, ClosingDuringAGameAsksFirstAndKeepsTheWindow) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = MakeApp(hall.CommandLine());
    ASSERT_TRUE(app->InitInstance());
    const plat::Hwnd window = app->GetMainWndHandle();
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0 && View().playing; }));
    // Neither the window's close nor the frame's close button leaves a running game at once: the
    // player is asked and the seat stays. Each asks the server for the room options once.
    const auto options = [&] {
      return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.RequestCount(kRequestRoomOptions); });
    };
    plat::PostMessage(window, plat::kMsgClose, 0, 0);
    EXPECT_FALSE(PumpUntil([&] { return !plat::IsWindow(window); }, 2));
    EXPECT_EQ(options(), 1);
    ASSERT_NE(app->GetFrame(), nullptr);
    EngineMessage closeButton{0, 80000080, 0, 0};
    app->GetFrame()->OnMessage(&closeButton);
    EXPECT_FALSE(PumpUntil([&] { return !plat::IsWindow(window); }, 2));
    EXPECT_EQ(options(), 2);
    EXPECT_EQ(View().seatKind[0], 1);
    app->ExitInstance();
  }
  hall.Stop();
}

TEST_F(ZelkStartup, ARoomTheServerDoesNotHaveShowsWhyAndCloses) {
  StartServer(4, kRoom + 1);
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = MakeApp(hall.CommandLine());
    ASSERT_TRUE(app->InitInstance());
    const plat::Hwnd window = app->GetMainWndHandle();
    // The enter request fails after the start-up record: its text, then the window closes.
    ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(window); }));
    const auto texts = WaitTexts(*app);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts.back(), "正在连接游戏服务器......");
    EXPECT_FALSE(texts.back().empty());
    app->ExitInstance();
  }
  hall.Stop();
  EXPECT_FALSE(hall.seen().status.empty());
}

TEST_F(ZelkStartup, AReplayPathOnTheCommandLineStartsOfflineInReplayMode) {
  // Only an existing file counts, and only the exact lower-case extension switches replay mode on.
  struct Case {
    const char* name;
    const char* file;
    bool create, replay, stored;
  } cases[] = {
      {"an existing replay", "game.ovrep", true, true, true},
      {"the extension in capitals", "GAME.OVREP", true, false, true},
      {"a missing file", "gone.ovrep", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.file).string();
    if (c.create) std::ofstream(path) << "not a replay";
    CZelkApp app(dir_.string());
    app.SetProcessCommandLine("\"" + app.GetSelfPath() + "\" \"" + path + "\"");
    app.ParseReplayCommandLine();
    EXPECT_EQ(app.IsReplayMode(), c.replay);
    EXPECT_EQ(app.IsOffline(), c.replay);
    EXPECT_EQ(app.GetReplayPath(), c.stored ? path : std::string());
  }

  // The replaying program needs no hall and no server; a file that is no replay stops nothing.
  auto app = std::make_unique<CZelkApp>(dir_.string());
  app->SetFailureDelayScale(0);
  app->SetProcessCommandLine("\"" + app->GetSelfPath() + "\" \"" + (dir_ / "game.ovrep").string() + "\"");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->GetServerHost(), "127.0.0.1");
  EXPECT_EQ(app->GetRoomTitle(), kZelkOfflineRoomTitle);
  EXPECT_EQ(app->GetGameID(), 30);
  EXPECT_EQ(app->GetTablePlayerCount(), 4);
  PumpUntil([] { return false; }, 1);
  EXPECT_TRUE(plat::IsWindow(app->GetMainWndHandle()));
  app->ExitInstance();
}

struct FailureCase {
  const char* name;
  bool withHall;         // a hall command line (else a bad one)
  int serverMajor;       // the version the server wants; 0: no server
  const char* waitText;  // the wait dialog's last text, GBK
  const char* linkKey = nullptr;  // [Server] LinkKey of zelk.ini when not the good one
};

TEST_F(ZelkStartup, StartUpFailuresShowTheirTextAndTellTheHall) {
  const FailureCase cases[] = {
      {"command line of fewer than 9 fields", false, 0, nullptr},
      {"no server on the port", true, 0, "无法连接游戏服务器，请稍后再试。"},
      {"the server wants a newer program", true, 5, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。"},
      {"a malformed link key", true, 4, "zelk.ini 的 [Server] LinkKey 有误。",
       "00112233445566778899aabbccddeeXY"},
      {"an empty link key", true, 4, "zelk.ini 的 [Server] LinkKey 有误。", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::TakeMessageBoxRecords();
    // A port held bound but not listening, so connections are refused, or a server that wants
    // that version.
    int port = 0;
    const int held = plat::TcpBind("127.0.0.1", 0);
    ASSERT_GE(held, 0);
    if (c.serverMajor) {
      StartServer(c.serverMajor);
      port = server_->Port();
    } else {
      port = plat::LocalPort(held);
    }
    HallThread hall(HallConfigFor(port));
    ASSERT_TRUE(hall.opened());
    std::ofstream(dir_ / "zelk.ini") << "[Server]\nLinkKey=" << (c.linkKey ? c.linkKey : kLinkKey) << "\n[Hall]\nKey="
                                     << kHallKey << "\n";
    {
      plat::PushMessageBoxAnswer(plat::kIdNo);
      auto app = MakeApp(c.withHall ? hall.CommandLine() : std::string("30|127.0.0.1|0"));
      EXPECT_FALSE(app->InitInstance());
      if (!c.withHall) {
        const auto boxes = plat::TakeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("(frame2.0)"), std::string::npos);
      }
      app->ExitInstance();
      if (c.waitText) {
        const auto texts = WaitTexts(*app);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), "正在连接游戏服务器......");
        EXPECT_EQ(texts.back(), c.waitText);
      }
    }
    hall.Stop();
    plat::CloseSocket(held);
    if (server_) {
      server_->Stop();
      server_.reset();
    }
    if (c.withHall) {
      ASSERT_EQ(hall.seen().status.size(), 1u);
      EXPECT_EQ(hall.seen().status[0].code, 0);
      EXPECT_EQ(hall.seen().status[0].userId, 777);
      EXPECT_EQ(hall.seen().status[0].requiredMajor, c.linkKey ? 0 : c.serverMajor);
    } else {
      EXPECT_TRUE(hall.seen().status.empty());
    }
  }
}

// Started without the hall, the program offers to start it; only a "是" does, and a box the
// desktop could not show (answer 0) is no "是".
TEST_F(ZelkStartup, TheHallIsStartedOnlyWhenThePlayerSaysYes) {
  struct CountingApp : CZelkApp {
    using CZelkApp::CZelkApp;
    void RunGameHall() override { ++hallRuns; }
    int hallRuns = 0;
  };
  const std::pair<int, int> cases[] = {{plat::kIdYes, 1}, {plat::kIdNo, 0}, {0, 0}};
  for (const auto& [answer, runs] : cases) {
    SCOPED_TRACE(answer);
    plat::TakeMessageBoxRecords();
    plat::PushMessageBoxAnswer(answer);
    CountingApp app(dir_.string());
    app.SetCommandLineGbk("30|127.0.0.1|0");
    EXPECT_FALSE(app.ParseCommandLine());
    EXPECT_EQ(plat::TakeMessageBoxRecords().size(), 1u);
    EXPECT_EQ(app.hallRuns, runs);
  }
}

TEST_F(ZelkStartup, TheProgramEndsWithCodeOneWhenItCannotStart) {
  // No argument: the hall question (answered headless with its first button) and no hall to run.
  const std::string program = ZELK_CLIENT_PROGRAM;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
