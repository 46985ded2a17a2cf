// The real zelk program on a virtual X desktop, started by the stand-in hall beside a stand-in
// server, driven with real pointer and key input: what the desktop services do in the program
// itself rather than behind a test's fakes. Positions are those of the restored 1050 x 600 window,
// relative to its client area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "cardgame/zelk/tests/XDesktop.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "frame/app/ReplayFile.h"
#include "frame/app/tests/PageServer.h"
#include "platform/display/tests/XvfbFixture.h"

bool XScreenFind(std::uint32_t rgb, int* count, int* left, int* top, int* right, int* bottom);

namespace {

namespace fs = std::filesystem;

struct Point {
  int x, y;
};
constexpr Point kMinimizeButton{-73, 11};  // from the right edge
constexpr Point kRestoreButton{-47, 11};   // from the right edge
constexpr Point kCloseButton{-20, 12};    // from the right edge
constexpr Point kTitleBar{300, 10};
constexpr Point kScreenshotButton{879, 548};
constexpr Point kInputLeft{813, 576};  // the first character's left half
constexpr Point kInputRight{955, 576};
constexpr int kChatLastLineY = 527;
constexpr int kRestoredWidth = 1050;
constexpr int kScreenWidth = 1280, kScreenHeight = 1024, kPanelHeight = 40;
constexpr std::uint32_t kReqRoomOptionsCode = 201130, kReqLeaveTableCode = 201125;

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The desktop's text is UTF-8, whatever the program's literals are.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ZelkDesktop : public ZelkStartup {
 protected:
  static void SetUpTestSuite() {
    xserver_ = new plat::test::XServer;
    if (!xserver_->Start("1280x1024x24")) {
      delete xserver_;
      xserver_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete xserver_;
    xserver_ = nullptr;
  }

  void SetUp() override {
    if (!xserver_) GTEST_SKIP() << "Xvfb could not be started (is the xvfb package installed?)";
    ZelkStartup::SetUp();
    setenv("DISPLAY", xserver_->display().c_str(), 1);
    setenv("ZELK_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(xdesk::Open());
    // The program folder: the program, its skin and its settings.
    program_ = dir_ / "program";
    fs::create_directories(program_);
    const fs::path built = ZELK_CLIENT_PROGRAM;
    std::error_code ec;
    fs::create_hard_link(built, program_ / "zelk", ec);
    if (ec) fs::copy_file(built, program_ / "zelk", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::create_directory_symlink(built.parent_path() / "skins", program_ / "skins");
    std::ofstream(program_ / "zelk.ini") << "[Server]\nLinkKey=" << kLinkKey << "\n[Hall]\nKey=" << kHallKey << "\n";
    // The desktop opener the program finds first: it writes down what it was given.
    const fs::path tools = dir_ / "tools";
    fs::create_directories(tools);
    std::ofstream(tools / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << (dir_ / "opened").string()
                                      << "\"\n";
    chmod((tools / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (tools.string() + ":" + oldPath_).c_str(), 1);
  }

  void TearDown() override {
    if (!xserver_) return;
    if (hall_) {
      hall_->Stop();  // the client follows its hall away
      xdesk::Rect gone;
      WaitFor([&] { return !xdesk::FindWindow("zelk", &gone); }, 8000);
      hall_.reset();
    }
    xdesk::Close();
    setenv("PATH", oldPath_.c_str(), 1);
    setenv("ZELK_DISPLAY", "headless", 1);
    // The client may still be writing its logs in the folder while it ends.
    WaitFor([&] {
      std::error_code ec;
      fs::remove_all(dir_, ec);
      return !ec && !fs::exists(dir_);
    }, 5000);
    ZelkStartup::TearDown();
  }

  // The server, the hall and the client started by it; true once the client sits at the table
  // and its window is up.
  bool StartClient(const std::string& roomSettings = {},
                   const std::function<void(zhall::HallConfig&)>& hallSettings = {}) {
    StartServer(4, kRoom, roomSettings);
    if (!server_) return false;
    zhall::HallConfig config = HallConfigFor(server_->Port());
    config.clientPath = (program_ / "zelk").string();
    if (hallSettings) hallSettings(config);
    hall_ = std::make_unique<HallThread>(config);
    if (!hall_->opened()) return false;
    hall_->OnHall([](zhall::GameHall& hall) {
      std::string error;
      hall.StartClient(error);
    });
    return WaitFor([&] { return View().seatKind[0] == 1 && xdesk::FindWindow("zelk", &window_) && window_.width >= 800; },
                   20000);
  }

  // The window at its restored size (it starts filling the screen).
  // The close button stands as far from the right edge at every size: once the restored window
  // shows it there, the program has laid out and drawn its new size, and a press meets the
  // controls where they now are (a loaded program can take a while after the window is resized).
  bool Restore() {
    xdesk::Rect w;
    if (!xdesk::FindWindow("zelk", &w)) return false;
    const std::uint32_t close = xdesk::Pixel(w.x + w.width + kCloseButton.x, w.y + kCloseButton.y);
    if (w.width != kRestoredWidth) xdesk::Click(w.x + w.width + kRestoreButton.x, w.y + kRestoreButton.y);
    return WaitFor(
        [&] {
          return xdesk::FindWindow("zelk", &window_) && window_.width == kRestoredWidth &&
                 xdesk::Pixel(window_.x + window_.width + kCloseButton.x, window_.y + kCloseButton.y) == close;
        },
        5000);
  }
  Point At(Point p) const { return {window_.x + p.x, window_.y + p.y}; }

  // The settings given (keys of [ADVERT], then further sections), the advert domain list that lets the page views show the loopback host
  // (under the hall's folder, this test's), and the page helper beside the program.
  bool LetPagesShow(const std::string& settings) {
    std::ofstream(program_ / "zelk.ini", std::ios::app)
        << "[ADVERT]\nDomainKey=00112233445566778899aabbccddeeff\n" << settings;
    const fs::path bin = fs::path(ZELK_CLIENT_PROGRAM).parent_path();
    std::error_code ec;
    fs::create_hard_link(bin / "zelk-webview", program_ / "zelk-webview", ec);
    if (ec) fs::copy_file(bin / "zelk-webview", program_ / "zelk-webview", ec);
    if (ec) return false;
    std::ofstream(dir_ / "hosts.txt") << "127.0.0.1\n";
    const std::string tool = (bin / "zelk-advert-domain").string() + " --ini " + (program_ / "zelk.ini").string() +
                             " --hosts " + (dir_ / "hosts.txt").string() + " --out " +
                             (dir_ / "Share/advert/domain.dat").string() + " >/dev/null";
    if (std::system(tool.c_str()) != 0) return false;
    std::ofstream(dir_ / "hwqt.ini") << "[SYSTEM]\nExePath=" << (dir_ / "zelk-hall").string() << "\n";
    return true;
  }

  int Requests(std::uint32_t code) {
    return server_->WithCore([code](zsrv::CZelkServerCore& core) { return core.RequestCount(code); });
  }
  static inline plat::test::XServer* xserver_ = nullptr;
  fs::path program_;
  std::string oldPath_;
  std::unique_ptr<HallThread> hall_;
  xdesk::Rect window_;
};

TEST_F(ZelkDesktop, TextCopiedFromTheChatInputReachesTheDesktopAndCtrlVPastesTheDesktopsText) {
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(Restore());
  const Point left = At(kInputLeft), right = At(kInputRight);
  xdesk::Click(right.x, right.y);
  xdesk::Type("zelk 50k");
  xdesk::Drag(left.x, left.y, right.x, right.y, 12);
  xdesk::Chord("Control_L", "c");
  std::string copied;
  ASSERT_TRUE(WaitFor([&] { return xdesk::ReadClipboard(&copied, 500) && copied == "zelk 50k"; }, 5000)) << copied;

  // Another program's text, with characters beyond ASCII, goes in through the GBK conversion.
  ASSERT_TRUE(xdesk::WriteClipboard(Utf8(u8"牌局OK")));
  xdesk::Click(right.x, right.y);
  xdesk::Chord("Control_L", "v");
  xdesk::Drag(left.x, left.y, right.x, right.y, 12);
  xdesk::Chord("Control_L", "c");
  EXPECT_TRUE(WaitFor([&] { return xdesk::ReadClipboard(&copied, 500) && copied == Utf8(u8"zelk 50k牌局OK"); }, 5000))
      << copied;
}

TEST_F(ZelkDesktop, TheScreenshotButtonWritesAJpegOfTheWindowAndItsChatLinkReachesTheOpener) {
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(Restore());
  const Point shot = At(kScreenshotButton);
  xdesk::Click(shot.x, shot.y);
  const fs::path temp = program_ / "temp";
  fs::path jpeg;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(temp, ec))
          if (e.path().extension() == ".jpg") jpeg = e.path();
        return !jpeg.empty();
      },
      5000));
  // A baseline JPEG of the client area: the frame header carries its height and width.
  const std::string bytes = ReadAll(jpeg);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  EXPECT_EQ(byteAt(sof + 5) << 8 | byteAt(sof + 6), 600);
  EXPECT_EQ(byteAt(sof + 7) << 8 | byteAt(sof + 8), kRestoredWidth);

  // The chat's last line links the folder ("临时目录" at its end): the opener gets that folder.
  const fs::path opened = dir_ / "opened";
  for (int x = 990; x >= 900 && !fs::exists(opened); x -= 10) {
    const Point link = At({x, kChatLastLineY});
    xdesk::MoveTo(link.x, link.y - 40);  // away from the button's tooltip
    xdesk::Click(link.x, link.y);
    WaitFor([&] { return fs::exists(opened); }, 500);
  }
  ASSERT_TRUE(WaitFor([&] { return ReadAll(opened).find('\n') != std::string::npos; }, 3000));
  EXPECT_EQ(ReadAll(opened), temp.string() + "/\n");
}

// 帮助 and 商城 show their pages over the table, one at a time; 投诉 has the hall start the
// desktop's browser on the advice page of this game. The pages are told apart by their colours on
// the screen.
TEST_F(ZelkDesktop, HelpAndShopShowTheirPagesOverTheTableAndComplaintOpensTheAdvicePage) {
  constexpr Point kHelpButton{-112, 11}, kShopButton{-200, 11};  // from the right edge
  constexpr Point kComplaintButton{912, 548};
  constexpr std::uint32_t kHelpColour = 0x2A9D8F, kShopColour = 0xE9A23B;
  constexpr int kTableRight = 790;  // the side panel starts beyond it
  webtest::PageServer site;
  const auto page = [](std::uint32_t colour) {
    char html[160];
    std::snprintf(html, sizeof html, "<html><body style='margin:0;background:#%06x'></body></html>", colour);
    return std::string(html);
  };
  site.SetPage("/help.htm", page(kHelpColour));
  site.SetPage("/shop.htm", page(kShopColour));
  // The pages' settings, the advert domain list that lets the page views show this host, and the
  // page helper beside the program.
  const std::string host = "127.0.0.1:" + std::to_string(site.port());
  ASSERT_TRUE(LetPagesShow("Help=" + site.Url("/help.htm") + "\nShop=" + site.Url("/shop.htm") +
                           "\n[Service]\nAdviceHost=" + host + "\nShopHost=" + host + "\n"));

  ASSERT_TRUE(StartClient({}, [](zhall::HallConfig& c) { c.openPages = true; }));
  ASSERT_TRUE(Restore());
  struct Found {
    int count = 0, left = 0, top = 0, right = 0, bottom = 0;
  };
  const auto find = [](std::uint32_t colour) {
    Found f;
    XScreenFind(colour, &f.count, &f.left, &f.top, &f.right, &f.bottom);
    return f;
  };
  // Over the table: inside the window, left of the side panel, the page's rectangle filled.
  const auto overTheTable = [&](const Found& f) {
    return f.count > 40000 && f.count == (f.right - f.left) * (f.bottom - f.top) && f.left >= window_.x &&
           f.top >= window_.y && f.right <= window_.x + kTableRight && f.bottom <= window_.y + window_.height;
  };
  const struct {
    const char* press;
    Point at;
    std::uint32_t shows, gone;
    const char* asked;
  } pages[] = {
      {"帮助", {window_.width + kHelpButton.x, kHelpButton.y}, kHelpColour, kShopColour, "/help.htm"},
      {"商城", {window_.width + kShopButton.x, kShopButton.y}, kShopColour, kHelpColour, "/shop.htm"},
  };
  for (const auto& p : pages) {
    const Point at = At(p.at);
    xdesk::Click(at.x, at.y);
    Found f;
    EXPECT_TRUE(WaitFor([&] { return overTheTable(f = find(p.shows)); }, 20000))
        << p.press << ": " << f.count << " pixels at " << f.left << "," << f.top << "-" << f.right << "," << f.bottom
        << " in the window at " << window_.x << "," << window_.y;
    EXPECT_EQ(find(p.gone).count, 0) << p.press;
    const auto asked = site.Requests();
    EXPECT_TRUE(!asked.empty() && asked.back().target == p.asked) << p.press;
  }

  const Point complaint = At(kComplaintButton);
  xdesk::Click(complaint.x, complaint.y);
  const fs::path opened = dir_ / "opened";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(opened).find('\n') != std::string::npos; }, 5000));
  EXPECT_EQ(ReadAll(opened), "http://" + host + "/advice.aspx?gameid=30\n");
}

// With no shop page to show over the table, 商城 sends the hall the shop's host, and the hall starts
// the browser on that site.
TEST_F(ZelkDesktop, WithoutAShopPageShopOpensTheShopSiteInTheBrowser) {
  constexpr Point kShopButton{-200, 11};  // from the right edge
  std::ofstream(program_ / "zelk.ini", std::ios::app) << "[Service]\nShopHost=127.0.0.1:8123\n";
  ASSERT_TRUE(StartClient({}, [](zhall::HallConfig& c) { c.openPages = true; }));
  ASSERT_TRUE(Restore());
  const Point shop = At({window_.width + kShopButton.x, kShopButton.y});
  xdesk::Click(shop.x, shop.y);
  const fs::path opened = dir_ / "opened";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(opened).find('\n') != std::string::npos; }, 5000));
  EXPECT_EQ(ReadAll(opened), "http://127.0.0.1:8123/\n");
}

TEST_F(ZelkDesktop, DraggingTheTitleBarMovesTheWindow) {
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(Restore());
  const xdesk::Rect before = window_;
  const Point grip = At(kTitleBar);
  xdesk::Drag(grip.x, grip.y, grip.x + 100, grip.y + 80, 10);
  xdesk::Rect after;
  EXPECT_TRUE(WaitFor([&] { return xdesk::FindWindow("zelk", &after) && after.x == before.x + 100; }, 3000));
  EXPECT_EQ(after.x, before.x + 100);
  EXPECT_EQ(after.y, before.y + 80);
  EXPECT_EQ(after.width, before.width);
}

// The window draws its own title bar: a window manager adds no frame, and the maximised window
// covers the work area exactly (under a panel's strut when a manager keeps one).
TEST_F(ZelkDesktop, TheMaximisedWindowFillsTheWorkAreaWithoutAFrameOfTheWindowManager) {
  xdesk::Rect area{0, 0, 0, kScreenWidth, kScreenHeight, {}};
  if (xdesk::Managed()) {
    ASSERT_NE(xdesk::TopPanel(kPanelHeight), 0u);
    ASSERT_TRUE(WaitFor([&] { return xdesk::WorkArea(&area) && area.y == kPanelHeight; }, 5000));
  }
  ASSERT_TRUE(StartClient());
  const auto fills = [&](const xdesk::Rect& w) {
    return w.x == area.x && w.y == area.y && w.width == area.width && w.height == area.height;
  };
  const auto unframed = [](const xdesk::Rect& w) {
    return w.frame.x == w.x && w.frame.y == w.y && w.frame.width == w.width && w.frame.height == w.height;
  };
  xdesk::Rect w;
  EXPECT_TRUE(WaitFor([&] { return xdesk::FindWindow("zelk", &w) && fills(w); }, 5000))
      << w.x << "," << w.y << " " << w.width << "x" << w.height;
  EXPECT_TRUE(unframed(w)) << "frame " << w.frame.x << "," << w.frame.y << " " << w.frame.width << "x"
                           << w.frame.height;

  ASSERT_TRUE(Restore());
  EXPECT_EQ(window_.height, 600);
  // The manager may still be fitting its frame to the new size.
  EXPECT_TRUE(WaitFor([&] { return xdesk::FindWindow("zelk", &window_) && unframed(window_); }, 5000))
      << "frame " << window_.frame.x << "," << window_.frame.y << " " << window_.frame.width << "x"
      << window_.frame.height;
  // Its own maximise button fills the work area again.
  const Point maximize = At({window_.width + kRestoreButton.x, kRestoreButton.y});
  xdesk::Click(maximize.x, maximize.y);
  EXPECT_TRUE(WaitFor([&] { return xdesk::FindWindow("zelk", &w) && fills(w); }, 5000))
      << w.x << "," << w.y << " " << w.width << "x" << w.height;
  EXPECT_TRUE(unframed(w));
}

TEST_F(ZelkDesktop, TheMinimiseButtonHidesTheWindowAndTheTaskBarBringsItBackDrawn) {
  if (xserver_ && !xserver_->managed()) GTEST_SKIP() << "minimising needs a window manager";
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(Restore());
  // A point of the frame's own title bar: the table under it may change meanwhile (a slow build can
  // meet a box or a deal there), the chrome does not.
  const Point probe = At(kTitleBar);
  const std::uint32_t before = xdesk::Pixel(probe.x, probe.y);
  const Point minimize = At({window_.width + kMinimizeButton.x, kMinimizeButton.y});
  xdesk::Click(minimize.x, minimize.y);
  ASSERT_TRUE(WaitFor([&] { return xdesk::Iconic(window_.window); }, 5000));
  xdesk::Activate(window_.window);
  xdesk::Rect back;
  ASSERT_TRUE(WaitFor([&] { return !xdesk::Iconic(window_.window) && xdesk::FindWindow("zelk", &back); }, 5000));
  EXPECT_EQ(back.width, kRestoredWidth);
  EXPECT_EQ(back.x, window_.x);
  EXPECT_EQ(back.y, window_.y);
  EXPECT_TRUE(WaitFor([&] { return xdesk::Pixel(probe.x, probe.y) == before; }, 3000))
      << std::hex << xdesk::Pixel(probe.x, probe.y) << " for " << before;
}

// The frame's close button outside a game: the room options are asked once, the table is left
// once, the hall gets one status record, and the window goes.
TEST_F(ZelkDesktop, LeavingSendsEachRequestOnceAndTellsTheHallOnce) {
  ASSERT_TRUE(StartClient());
  ASSERT_TRUE(Restore());
  const Point close = At({window_.width + kCloseButton.x, kCloseButton.y});
  xdesk::Click(close.x, close.y);
  xdesk::Rect gone;
  ASSERT_TRUE(WaitFor([&] { return !xdesk::FindWindow("zelk", &gone); }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // nothing further comes
  EXPECT_EQ(Requests(kReqRoomOptionsCode), 1);
  EXPECT_EQ(Requests(kReqLeaveTableCode), 1);
  hall_->Stop();
  EXPECT_EQ(hall_->seen().status.size(), 1u);
}

// Started with a replay file (no hall, no server), the program shows the replay's advert page of
// its settings in the side panel's advert area once the bar turns to its advert tab.
TEST_F(ZelkDesktop, AReplayShowsTheReplayAdvertPageInTheSidePanel) {
  constexpr std::uint32_t kAdvertColour = 0x3B7AE9;
  constexpr int kPanelLeft = 790;  // in the window: the side panel lies beyond it
  webtest::PageServer site;
  char html[160];
  std::snprintf(html, sizeof html, "<html><body style='margin:0;background:#%06x'></body></html>", kAdvertColour);
  site.SetPage("/advert/window/30/kd.htm", html);
  ASSERT_TRUE(LetPagesShow("ReplayPage=" + site.Url("/advert/window/30/kd.htm") +
                           "\n[GAMESET]\nAdvertACSencond=1\n"));
  // A replay of one table as the recorder writes it: the table record and four players.
  CReplayImage image;
  image.BeginTable("zelk", 30, 4, 1, 777, 0, {});
  ReplayTableRecord table;
  table.SetInt(8, 4);
  image.Append(table.bytes.data(), table.kSize);
  for (int i = 0; i < 4; ++i) image.Append(ReplayPlayerRecord{}.bytes.data(), kReplayPlayerRecordSize);
  const auto file = EncodeReplayFile(image, {});
  const fs::path replay = dir_ / "replays/777/Practice/game.ovrep";
  fs::create_directories(replay.parent_path());
  std::ofstream(replay, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));

  const std::string program = (program_ / "zelk").string(), path = replay.string();
  const pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const bool up = WaitFor([&] { return xdesk::FindWindow("zelk", &window_) && window_.width >= 800; }, 20000);
  int count = 0, left = 0, top = 0, right = 0, bottom = 0;
  const bool shown = up && WaitFor([&] {
    return XScreenFind(kAdvertColour, &count, &left, &top, &right, &bottom) && count > 10000 &&
           count == (right - left) * (bottom - top);
  }, 20000);
  kill(client, SIGTERM);
  int status = 0;
  waitpid(client, &status, 0);
  ASSERT_TRUE(up);
  EXPECT_TRUE(shown) << count << " pixels at " << left << "," << top << "-" << right << "," << bottom;
  EXPECT_GE(left, window_.x + kPanelLeft) << "in the side panel";
  EXPECT_LE(right, window_.x + window_.width);
  EXPECT_LT(top, window_.y + window_.height / 3) << "at its top";
  const auto asked = site.Requests();
  EXPECT_TRUE(!asked.empty() && asked.front().target == "/advert/window/30/kd.htm");
}

}  // namespace
