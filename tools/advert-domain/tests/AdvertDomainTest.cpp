// The advert domain tool: what it writes is what the web view reads back with the same key, and
// bad input leaves no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frame/app/GameHtmlView.h"

namespace {

// Runs the advert domain tool as a child process in a temporary directory and reads its output
// back through frame::CGameHtmlView, so writer and reader are checked against each other and not
// against fixed bytes. SetUp writes the key INI that both sides load, Run writes the host list and
// returns the exit code, and this stub host, offline and opening nothing, is what the view needs
// to be constructed.
struct NoHost : frame::WebViewHost {
  bool IsOffline() const override { return true; }
  std::string AppendSignToUrl(const std::string& url, bool) override { return url; }
  bool OpenUrl(const std::string&, bool) override { return false; }
};

class AdvertDomainTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("advert_domain_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "zelk.ini") << "[ADVERT]\nDomainKey=00112233445566778899aabbccddeeff\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  int Run(const std::string& hosts, const std::string& ini = "zelk.ini", const std::string& extra = "") {
    std::ofstream(dir / "hosts.txt") << hosts;
    const std::string command = std::string(ZELK_ADVERT_DOMAIN) + " --ini " + (dir / ini).string() + " --hosts " +
                                (dir / "hosts.txt").string() + " --out " + (dir / "Share/advert/domain.dat").string() +
                                extra + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A tool ended by a signal gives -1, which equals neither 0 nor 1, so a crash cannot pass for
    // a refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path dir;
};

TEST_F(AdvertDomainTool, WritesWhatTheViewReads) {
  ASSERT_EQ(Run("# stand-in\n127.0.0.1\n  zelk.localhost  # names\n\n"), 0);
  // The comment line and the blank line yield no record, so two names make two fixed-size records.
  EXPECT_EQ(std::filesystem::file_size(dir / "Share/advert/domain.dat"), 2 * frame::kAllowedHostRecordSize);
  NoHost host;
  frame::CGameHtmlView view(host);
  view.SetAllowedHostsFile((dir / "Share/advert/domain.dat").string());
  view.SetAllowedHostsKey(frame::LoadAllowedHostsKey((dir / "zelk.ini").string()));
  std::vector<std::string> list;
  EXPECT_EQ(view.LoadAllowedHosts(list), 2u);
  EXPECT_EQ(list, (std::vector<std::string>{"127.0.0.1", "zelk.localhost"}));
  EXPECT_TRUE(view.IsUrlAllowed("http://www.zelk.localhost:21298/a"));
}

TEST_F(AdvertDomainTool, BadInputWritesNothing) {
  std::ofstream(dir / "nokey.ini") << "[ADVERT]\nWWW3=x\n";
  EXPECT_EQ(Run("127.0.0.1\n", "nokey.ini"), 1);
  EXPECT_EQ(Run("127.0.0.1\n", "nokey.ini", " --if-key"), 0);  // reported, and left for a fresh INI
  // One bad line refuses the whole list, even after a good one.
  EXPECT_EQ(Run("127.0.0.1\nEvil Host\n"), 1);
  EXPECT_EQ(Run(std::string(70, 'a') + "\n"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "Share/advert/domain.dat"));
}

}  // namespace
