#include "pexlib/PexFtpUpload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "pexlib/PexLog.h"
#include "platform/core/Path.h"
#include "platform/core/tests/TempDir.h"
#include "platform/inet/tests/FtpServer.h"

namespace {

TEST(FtpSafeName, StaysOneFileInItsFolder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"replay.kdr", "replay.kdr"},
      {"../../etc/passwd", "._._etc_passwd"},
      {"a/b\\c.kdr", "a_b_c.kdr"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"x...kdr", "x.kdr"},
      {"line\r\nbreak", "line__break"},
      // '\' (0x5C) as the trail byte of a two-byte character is part of that character.
      {"\xD5\x5C\xB1\xC8.kdr", "\xD5\x5C\xB1\xC8.kdr"},
  };
  for (const auto& c : cases) EXPECT_EQ(PexFtpSafeName(c.in), c.out) << c.in;
}

struct Delivery {
  std::unique_ptr<FtpUploadJob> job;
  int result = -1;
};

class FtpUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory(dir_.File("root")));
    if (!server_.Start(dir_.File("root"), dir_.path())) GTEST_SKIP() << "FTP server not available: " << server_.Error();
    PexLogSetFolder(dir_.path());
  }
  void TearDown() override { PexLogSetFolder(""); }

  // Starts an upload and waits (bounded) for its notification.
  Delivery Upload(const std::string& local, const std::string& host, const std::string& folder,
                  const std::string& name, const std::string& user, const std::string& password) {
    auto promise = std::make_shared<std::promise<Delivery>>();
    auto future = promise->get_future();
    int window = 0;
    auto thread = StartFtpUpload(local, host, folder, name, user, password, &window, 0x7F01,
                                 [promise](std::unique_ptr<FtpUploadJob> job, int result) {
                                   promise->set_value(Delivery{std::move(job), result});
                                   return true;
                                 });
    EXPECT_TRUE(thread);
    if (!thread || future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
    Delivery d = future.get();
    EXPECT_TRUE(thread->Join(5000));
    EXPECT_EQ(d.job->notifyWindow, &window);
    EXPECT_EQ(d.job->notifyMessage, 0x7F01u);
    return d;
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

  plat::test::TempDir dir_;
  plat::test::FtpServer server_;
};

TEST_F(FtpUploadTest, ReplayArrivesWholeUnderItsSafeName) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i % 251);
  const std::string local = dir_.File("match.kdr");
  ASSERT_TRUE(plat::WriteWholeFile(local, data));
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("root/replays")));

  // A match title with a separator, a way up and GBK characters (one with a '\' trail byte).
  const std::string title = "\xB1\xC8\xC8\xFC/../\xD5\x5C #1.kdr";
  Delivery d = Upload(local, Host(), "replays/", title, "", "");
  ASSERT_TRUE(d.job);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.job->done, 1u);
  const std::string expectedName = "\xB1\xC8\xC8\xFC_._\xD5\x5C #1.kdr";
  EXPECT_STREQ(d.job->remoteName, expectedName.c_str());
  // The name goes to the server as its GBK bytes; the test server stores them as they came.
  std::ifstream in(std::filesystem::path(dir_.File("root/replays")) / expectedName, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(stored == data) << "stored " << stored.size() << " bytes of " << data.size();
  // Nothing landed outside the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("root")), {}), 1);
}

TEST_F(FtpUploadTest, FailedUploadReportsZeroAndLogsNoCredentials) {
  const std::string local = dir_.File("match.kdr");
  ASSERT_TRUE(plat::WriteWholeFile(local, "abc"));
  Delivery refused = Upload(local, Host(), "", "x.kdr", plat::test::FtpServer::kUser, "Secret-Pw-77");
  ASSERT_TRUE(refused.job);
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.job->done, 1u);

  Delivery unreachable = Upload(local, "127.0.0.1:" + std::to_string(plat::test::PickFreePort()), "", "x.kdr",
                                "someone", "Secret-Pw-77");
  ASSERT_TRUE(unreachable.job);
  EXPECT_EQ(unreachable.result, 0);

  const auto log = plat::ReadWholeFile(PexLogFilePath());
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("x.kdr"), std::string::npos);
  EXPECT_EQ(log->find("Secret-Pw-77"), std::string::npos);
  EXPECT_EQ(log->find("someone"), std::string::npos);
}

TEST_F(FtpUploadTest, TextsThatDoNotFitStartNothing) {
  int window = 0;
  EXPECT_FALSE(StartFtpUpload("a", std::string(64, 'h'), "", "x", "", "", &window, 1));
  EXPECT_FALSE(StartFtpUpload("a", "h", "", "x", std::string(32, 'u'), "", &window, 1));
  EXPECT_FALSE(StartFtpUpload(std::string(260, 'p'), "h", "", "x", "", "", &window, 1));
  // Without a notify target the worker frees the job itself (checked under the sanitizers).
  auto thread = StartFtpUpload(dir_.File("missing"), Host(), "", "x", "", "", nullptr, 0);
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->Join(20000));
}

}  // namespace
