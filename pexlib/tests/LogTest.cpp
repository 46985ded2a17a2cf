#include "pexlib/PexLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"

namespace fs = std::filesystem;

namespace {

class PexLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("zelk-pexlog-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    PexLogSetFolder(dir_.string() + "/");
    plat::LocalTime t;
    t.year = 2014;
    t.month = 3;
    t.day = 3;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    clock_.SetLocal(t);
    plat::SetClock(&clock_);
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    PexLogInit("PEXLog", kPexLogDefaultFlags);
    PexLogSetFolder("");
    fs::remove_all(dir_);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  plat::ManualClock clock_;
};

TEST_F(PexLogTest, LineFormAndDailyFileName) {
  PexLogInit("Game", 0xA001D);
  PexLog("packet length error! len = %ld", 4001L);
  EXPECT_EQ(Read("Game20140303.log"), "2014/03/03  23:59:58  packet length error! len = 4001\r\r\n");
}

TEST_F(PexLogTest, LinesEitherSideOfMidnightGoToTwoFiles) {
  PexLogInit("Game", 0xA001D);
  PexLog("before");
  plat::LocalTime t;
  t.year = 2014;
  t.month = 3;
  t.day = 4;
  clock_.SetLocal(t);
  PexLog("after");
  EXPECT_NE(Read("Game20140303.log").find("before"), std::string::npos);
  EXPECT_EQ(Read("Game20140304.log"), "2014/03/04  00:00:00  after\r\r\n");
}

TEST_F(PexLogTest, DefaultsAndFlags) {
  PexLogInit(nullptr, 0);  // keeps "PEXLog" and 0x80008
  PexLog("a\nb");
  EXPECT_EQ(Read("PEXLog20140303.log"), "2014/03/03  23:59:58  a\r\nb\r\r\n");
  PexLogInit("Quiet", 0x8);  // no file bit: nothing is written
  PexLog("dropped");
  EXPECT_FALSE(fs::exists(dir_ / "Quiet20140303.log"));
  PexLogInit("Bare", 0x80000);  // file without CR LF
  PexLog("x");
  PexLog("y");
  EXPECT_EQ(Read("Bare20140303.log"), "2014/03/03  23:59:58  x2014/03/03  23:59:58  y");
}

TEST_F(PexLogTest, LongMessagesAreCutNotOverrun) {
  PexLogInit("Long", kPexLogDefaultFlags);
  const std::string big(10000, 'z');
  PexLog("%s", big.c_str());
  const std::string file = Read("Long20140303.log");
  EXPECT_EQ(file.size(), 22u + 4071u + 3u);
}

TEST_F(PexLogTest, ThreadsNeverInterleaveLines) {
  PexLogInit("Threads", kPexLogDefaultFlags);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) PexLog("thread %d line %d %s", t, i, std::string(200, char('a' + t)).c_str());
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream lines(Read("Threads20140303.log"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.size(), 22u + line.substr(22).size());
    const char c = line[line.size() - 3];
    EXPECT_EQ(line.substr(line.size() - 202, 200), std::string(200, c)) << line;
  }
  EXPECT_EQ(count, 200);
}

}  // namespace
