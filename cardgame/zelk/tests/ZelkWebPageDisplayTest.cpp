// The advert page in the running program, under a virtual X server: zelk-hall starts the real
// zelk at a table of a stand-in server; the advert area shows the page of the advert host the hall
// names (served here), and a killed page helper leaves the program running with the area blank.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <thread>

#include "cardgame/zelk/tests/XDesktop.h"
#include "frame/app/tests/PageServer.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/image/Image.h"
#include "platform/display/tests/XvfbFixture.h"

bool XScreenFind(std::uint32_t rgb, int* count, int* left, int* top, int* right, int* bottom);

extern char** environ;

namespace {

constexpr std::uint32_t kAdvertColour = 0x13C7A5;
const std::string kBin = ZELK_BIN_DIR;

// The processes whose parent is `parent` and whose name is `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    const pid_t ppid = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
    if (ppid == parent && comm == name) out.push_back(static_cast<pid_t>(std::stoi(pid)));
  }
  return out;
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

template <class Done>
bool WaitFor(Done done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// A screen wide enough for the side panel, which the frame leaves out on a small one.
class ZelkWebPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_x_ = new plat::test::XServer;
    if (!server_x_->Start("1280x800x24")) {
      delete server_x_;
      server_x_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_x_;
    server_x_ = nullptr;
  }
  void SetUp() override {
    if (!server_x_) GTEST_SKIP() << "Xvfb could not be started (is the xvfb package installed?)";
    setenv("DISPLAY", server_x_->display().c_str(), 1);
    setenv("ZELK_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::string ini = kBin + "zelk.ini";
    linkKey_ = plat::GetProfileString(ini, "Server", "LinkKey", "");
    hallKey_ = plat::GetProfileString(ini, "Hall", "Key", "");
    if (plat::GetProfileString(ini, "ADVERT", "DomainKey", "").empty()) {
      GTEST_SKIP() << "the program folder's zelk.ini predates the advert domain key";
    }
    dir_ = std::filesystem::temp_directory_path() / ("zelk-webpage-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (hall_ > 0) {
      kill(hall_, SIGTERM);  // the hall ends its client
      if (!WaitFor([&] { return waitpid(hall_, nullptr, WNOHANG) == hall_; }, 10)) {
        kill(hall_, SIGKILL);
        waitpid(hall_, nullptr, 0);
      }
    }
    if (server_) server_->Stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    setenv("ZELK_DISPLAY", "headless", 1);
  }

  void Start() {
    const std::string serverIni = (dir_ / "ZeLkSvr.ini").string();
    std::ofstream(serverIni) << "[Server]\nPort=0\nLinkKey=" << linkKey_
                             << "\nRobotDelayMs=5\nJudgeDelayMs=5\n[Rooms]\nCount=1\n[Room1]\nId=1\nTables=2\n";
    zsrv::ServerConfig config;
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(serverIni, config, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config);
    ASSERT_TRUE(server_->Start());

    // The hall's advert domain file, written by its tool with the program's key.
    std::ofstream(dir_ / "hosts.txt") << "127.0.0.1\n";
    const std::string tool = kBin + "zelk-advert-domain --ini " + kBin + "zelk.ini --hosts " +
                             (dir_ / "hosts.txt").string() + " --out " + (dir_ / "Share/advert/domain.dat").string() +
                             " >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);

    const std::string hallIni = (dir_ / "zelk-hall.ini").string();
    std::ofstream(hallIni) << "[Hall]\nKey=" << hallKey_ << "\nClient=" << kBin << "zelk\nGameId=30\nValue2=0\n"
                           << "Value4=0\nFolder=" << dir_.string() << "\nHwqtIni=" << (dir_ / "hwqt.ini").string()
                           << "\nOpenPages=0\n[Server]\nHost=127.0.0.1\nPort=" << server_->Port()
                           << "\n[User]\nId=777\nName=Player\nSex=1\nPortrait=0\nSilver=10000\nScore=0\nLevel=1\n"
                           << "LevelName=\n[Room]\nId=1\nTitle=Practice\nOptions=0\nKind=0\nExtra=0\n"
                           << "AdvertHost=127.0.0.1:" << site_.port()
                           << "\nTable=0\nChair=0\nWatch=0\nMatch=0\nNoticePeriod=60\n";
    setenv("ZELK_HWQT_INI", (dir_ / "hwqt.ini").c_str(), 1);
    setenv("ZELK_QUIET", "1", 1);
    const std::string program = kBin + "zelk-hall";
    std::vector<std::string> args = {program, "--ini", hallIni};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&hall_, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  }

  pid_t Client() {
    const auto clients = ChildrenNamed(hall_, "zelk");
    return clients.empty() ? -1 : clients.front();
  }

  struct Found {
    int count = 0, left = 0, top = 0, right = 0, bottom = 0;
  };
  static Found FindAdvert() {
    Found f;
    XScreenFind(kAdvertColour, &f.count, &f.left, &f.top, &f.right, &f.bottom);
    return f;
  }

  // The screenshots in the program folder's temp folder.
  static std::vector<std::filesystem::path> Jpegs() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kBin + "temp", ec))
      if (e.path().extension() == ".jpg") out.push_back(e.path());
    return out;
  }

  static inline plat::test::XServer* server_x_ = nullptr;
  webtest::PageServer site_;
  std::unique_ptr<zsrv::CZelkServer> server_;
  std::filesystem::path dir_;
  std::string linkKey_, hallKey_;
  pid_t hall_ = -1;
};

TEST_F(ZelkWebPage, TheAdvertPageShowsInTheAdvertAreaAndAKilledHelperLeavesTheProgramRunning) {
  site_.SetPage("/advert/window/30/kd.htm",
                "<html><head><title>stand-in advert</title></head><body style='margin:0;background:#13c7a5'></body></html>");
  Start();
  // The bar starts on its score tab and turns to the advert after its delay (10 s by default).
  Found f;
  ASSERT_TRUE(WaitFor([&] { return (f = FindAdvert()).count > 5000; }, 40))
      << "advert colour on " << f.count << " pixels; requests " << site_.Requests().size();
  // Inside the side panel's advert area: the top of the right-hand column of the 1280 x 800 screen.
  EXPECT_GE(f.left, 900);
  EXPECT_LE(f.right, 1280);
  EXPECT_LE(f.bottom, 300);
  EXPECT_GE(f.right - f.left, 150);
  EXPECT_GE(f.bottom - f.top, 60);
  // The page's rectangle is filled: nothing of the game shows through it.
  EXPECT_EQ(f.count, (f.right - f.left) * (f.bottom - f.top));
  ASSERT_FALSE(site_.Requests().empty());
  EXPECT_EQ(site_.Requests().front().target, "/advert/window/30/kd.htm");

  const pid_t client = Client();
  ASSERT_GT(client, 0);
  const auto helpers = ChildrenNamed(client, "zelk-webview");
  ASSERT_EQ(helpers.size(), 1u);
  ASSERT_EQ(kill(helpers.front(), SIGKILL), 0);
  EXPECT_TRUE(WaitFor([&] { return FindAdvert().count == 0; }, 10)) << "the page stayed on the screen";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Alive(client));
  EXPECT_TRUE(Alive(hall_));
}

// A click into the page gives that window the keyboard; a click on the chat input takes it back,
// and the keys typed reach the input. The screenshot then holds the page, not the panel drawn
// under it. Positions are those of the maximised window on the 1280 x 800 screen.
TEST_F(ZelkWebPage, AfterAClickIntoThePageTheKeysReachTheChatAndTheScreenshotHoldsThePage) {
  constexpr int kInputLeft = 1011, kInputRight = 1100, kInputY = 776;  // first character's left half
  constexpr int kScreenshotX = 1077, kScreenshotY = 748;                // the chat bar's "截"
  site_.SetPage("/advert/window/30/kd.htm",
                "<html><head><title>stand-in advert</title></head><body style='margin:0;background:#13c7a5'></body></html>");
  Start();
  Found f;
  ASSERT_TRUE(WaitFor([&] { return (f = FindAdvert()).count > 5000; }, 40));
  ASSERT_TRUE(xdesk::Open());
  const int pageX = (f.left + f.right) / 2, pageY = (f.top + f.bottom) / 2;
  xdesk::Click(pageX, pageY);
  xdesk::Click(kInputRight, kInputY);
  xdesk::Type("abc");
  xdesk::Drag(kInputLeft, kInputY, kInputRight, kInputY, 10);
  xdesk::Chord("Control_L", "c");
  std::string copied;
  EXPECT_TRUE(WaitFor([&] { return xdesk::ReadClipboard(&copied, 500) && copied == "abc"; }, 5)) << copied;

  const auto before = Jpegs();
  xdesk::MoveTo(kScreenshotX, kScreenshotY - 60);  // away from the button's tooltip
  xdesk::Click(kScreenshotX, kScreenshotY);
  std::filesystem::path jpeg;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& p : Jpegs())
          if (std::find(before.begin(), before.end(), p) == before.end()) jpeg = p;
        return !jpeg.empty();
      },
      10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // written whole
  const auto bytes = plat::ReadWholeFile(jpeg.string());
  std::filesystem::remove(jpeg);
  xdesk::Close();
  ASSERT_TRUE(bytes);
  plat::DecodedImage image;
  ASSERT_TRUE(plat::DecodeImage(bytes->data(), bytes->size(), plat::ImageFormat::Jpg, &image));
  ASSERT_EQ(image.width, 1280u);
  ASSERT_FALSE(image.frames.empty());
  // The window fills the screen from its top-left corner: screen and picture points agree.
  const auto near = [](int a, int b) { return a - b < 24 && b - a < 24; };
  const std::uint8_t* p = image.frames[0].pixels.data() + (static_cast<std::size_t>(pageY) * image.width + pageX) * 4;
  EXPECT_TRUE(near(p[2], 0x13) && near(p[1], 0xC7) && near(p[0], 0xA5))
      << "r " << int(p[2]) << " g " << int(p[1]) << " b " << int(p[0]);
}

}  // namespace
