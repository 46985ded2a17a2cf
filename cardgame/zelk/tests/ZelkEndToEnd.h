// The end-to-end harness: a stand-in server on a loopback port, a stand-in hall on its own thread
// in this process, and the application on the test's thread, headless.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/tests/FakeDesktop.h"
#include "frame/app/CommWaitDlg.h"
#include "frame/app/HallUtil.h"
#include "peers/hall/GameHall.h"
#include "peers/hall/HallConfig.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Sync.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

constexpr char kLinkKey[] = "00112233445566778899aabbccddeeff";
constexpr char kHallKey[] = "ffeeddccbbaa99887766554433221100";
constexpr int kRoom = 1;

// The window's clock, when a test gives one, moves on by `step` ms each round, so that the table's
// animations and turn clock run faster than real time.
plat::ManualClock* g_windowClock = nullptr;
constexpr std::uint32_t kClockStep = 50;

[[maybe_unused]] bool PumpUntil(const std::function<bool()>& done, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  plat::Msg m;
  while (std::chrono::steady_clock::now() < end) {
    while (plat::PeekMessage(&m)) {
      if (m.message == plat::kMsgQuit) return done();
      plat::DispatchMessage(m);
    }
    if (done()) return true;
    plat::WaitMessage(g_windowClock ? 2 : 10);
    if (g_windowClock) g_windowClock->Advance(kClockStep);
  }
  return done();
}

// The hall's window and loop on a thread of its own, as the hall process would run them.
class HallThread {
 public:
  explicit HallThread(zhall::HallConfig config) : config_(std::move(config)) {
    thread_ = std::thread([this] { Run(); });
    ready_.Wait(plat::kInfinite);
  }
  ~HallThread() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    plat::PostThreadMessage(threadId_, plat::kMsgQuit, 0, 0);
    thread_.join();
  }
  const std::string& CommandLine() const { return commandLine_; }
  // Runs `f` with the hall on its thread, as the hall's own events would. It does not wait: what
  // the hall sends to the client's window needs the caller's thread to pump.
  void OnHall(std::function<void(zhall::GameHall&)> f) {
    auto* task = new std::function<void(zhall::GameHall&)>(std::move(f));
    plat::PostThreadMessage(threadId_, kRunMessage, 0, reinterpret_cast<plat::LParam>(task));
  }
  bool opened() const { return opened_; }
  // After Stop.
  const zhall::GameHall::Seen& seen() const { return seen_; }

 private:
  void Run() {
    threadId_ = plat::EnsureThreadQueue();
    zhall::GameHall hall(config_, [](const std::string&) {});
    std::string error;
    opened_ = hall.Open(error);
    commandLine_ = hall.CommandLineText();
    ready_.Set();
    plat::Msg m;
    while (opened_ && plat::GetMessage(&m)) {
      if (m.window == 0 && m.message == kRunMessage) {
        auto* task = reinterpret_cast<std::function<void(zhall::GameHall&)>*>(m.lParam);
        (*task)(hall);
        delete task;
        continue;
      }
      plat::DispatchMessage(m);
    }
    seen_ = hall.seen();
  }

  zhall::HallConfig config_;
  std::thread thread_;
  std::atomic<std::uint32_t> threadId_{0};
  static constexpr std::uint32_t kRunMessage = plat::kMsgApp + 0x300;
  plat::Event ready_{true, false};
  bool opened_ = false;
  std::string commandLine_;
  zhall::GameHall::Seen seen_;
};

class ZelkStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.Install();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("zelk-app-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "zelk.ini") << "[Server]\nLinkKey=" << kLinkKey << "\n[Hall]\nKey=" << kHallKey << "\n";
    // The hall is found through this file; the file association goes to the test folder.
    setenv("ZELK_HWQT_INI", (dir_ / "hwqt.ini").c_str(), 1);
    frame::SetHwqtIniPath((dir_ / "hwqt.ini").string());
    setenv("XDG_DATA_HOME", (dir_ / "share").c_str(), 1);
  }
  void TearDown() override {
    FakeDesktop::Uninstall();
    if (server_) server_->Stop();
    frame::SetHwqtIniPath({});
    std::filesystem::remove_all(dir_);
  }

  // `roomSettings` are further lines of the room's section (its kind, options, match...), and
  // `more` further sections.
  // `random`, when given, deals the cards.
  void StartServer(int versionMajor = 4, int roomId = kRoom, const std::string& roomSettings = {},
                   const std::string& more = {}, plat::RandomSource* random = nullptr) {
    const std::string ini = (dir_ / "ZeLkSvr.ini").string();
    std::ofstream(ini) << "[Server]\nPort=0\nLinkKey=" << kLinkKey
                       << "\nRobotDelayMs=5\nJudgeDelayMs=5\n[Rooms]\nCount=1\n[Room1]\nId=" << roomId
                       << "\nTables=2\n" << roomSettings << more;
    zsrv::ServerConfig config;
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini, config, error)) << error;
    config.versionMajor = versionMajor;
    server_ = std::make_unique<zsrv::CZelkServer>(config, nullptr, random);
    ASSERT_TRUE(server_->Start());
  }

  // `room` replaces the room's settings after its id and title.
  zhall::HallConfig HallConfigFor(int port, const std::string& room = "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\n"
                                                                     "Watch=0\nMatch=0\nNoticePeriod=60\n") {
    const std::string ini = (dir_ / "zelk-hall.ini").string();
    std::ofstream(ini) << "[Hall]\nKey=" << kHallKey << "\nClient=zelk\nGameId=30\nValue2=0\nValue4=0\nFolder="
                       << dir_.string() << "\nHwqtIni=\nOpenPages=0\n[Server]\nHost=127.0.0.1\nPort=" << port
                       << "\n[User]\nId=777\nName=Player\nSex=1\nPortrait=0\nSilver=10000\nScore=0\nLevel=1\n"
                       << "LevelName=\n[Room]\nId=" << kRoom << "\nTitle=Practice\n" << room;
    zhall::HallConfig config;
    std::string error;
    EXPECT_TRUE(zhall::LoadHallConfig(ini, config, error)) << error;
    return config;
  }

  template <class App = CZelkApp>
  std::unique_ptr<App> MakeApp(const std::string& commandLine) {
    auto app = std::make_unique<App>(dir_.string());
    app->SetFailureDelayScale(0);
    app->SetCommandLineGbk(commandLine);
    app->SetProcessCommandLine("\"" + app->GetSelfPath() + "\" \"" + commandLine + "\"");
    // The program's own path is this test program: a relaunch after a lost link must not start it.
    app->SetSelfPath({});
    return app;
  }

  std::vector<std::string> WaitTexts(CZelkApp& app) {
    auto dlg = std::dynamic_pointer_cast<CCommWaitDlg>(app.GetWaitView());
    return dlg ? dlg->GetShownTexts() : std::vector<std::string>{};
  }

  zsrv::TableView View() {
    return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.View(kRoom, 0); });
  }

  FakeDesktop desktop_;
  std::filesystem::path dir_;
  std::unique_ptr<zsrv::CZelkServer> server_;
};

}  // namespace
