#include "pexlib/PexFtpUpload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pexlib/PexLog.h"
#include "platform/core/Path.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"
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
      // A lead byte without a GBK trail byte after it is no character: the byte after it counts alone.
      {"\x81/x", "__x"},
      {"a\x81\r\nb", "a___b"},
      {"\x81\x7F\xFE\x3F", "___?"},
      {"\x80\xFF\x81", "___"},
      {"\x81\x40\xFE\xFE", "\x81\x40\xFE\xFE"},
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

  // Starts an upload and waits (bounded) for its notification at a window of the test thread.
  Delivery Upload(const std::string& local, const std::string& host, const std::string& folder,
                  const std::string& name, const std::string& user, const std::string& password) {
    static const bool registered = plat::RegisterWindowClass("FtpNotifyTarget", plat::DefWindowProc);
    EXPECT_TRUE(registered);
    const plat::Hwnd window = plat::CreateWindow("FtpNotifyTarget");
    EXPECT_NE(window, 0u);
    constexpr std::uint32_t kDone = 0x7F01;
    auto thread = StartFtpUpload(local, host, folder, name, user, password, window, kDone);
    EXPECT_TRUE(thread);
    Delivery d;
    for (int i = 0; thread && i < 1000 && !d.job; ++i) {
      plat::Msg msg;
      if (plat::PeekMessage(&msg, window, kDone, kDone, plat::kPeekRemove)) {
        d.job.reset(reinterpret_cast<FtpUploadJob*>(msg.wParam));
        d.result = static_cast<int>(msg.lParam);
      } else {
        plat::WaitMessage(20);
      }
    }
    EXPECT_TRUE(d.job) << "no notification";
    if (thread) {
      EXPECT_TRUE(thread->Join(5000));
    }
    if (d.job) {
      EXPECT_EQ(d.job->notifyWindow, window);
      EXPECT_EQ(d.job->notifyMessage, kDone);
    }
    plat::DestroyWindow(window);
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
  EXPECT_FALSE(StartFtpUpload("a", std::string(64, 'h'), "", "x", "", "", 0, 1));
  EXPECT_FALSE(StartFtpUpload("a", "h", "", "x", std::string(32, 'u'), "", 0, 1));
  EXPECT_FALSE(StartFtpUpload(std::string(260, 'p'), "h", "", "x", "", "", 0, 1));
  // Without a notify target the worker frees the job itself (checked under the sanitizers).
  auto thread = StartFtpUpload(dir_.File("missing"), Host(), "", "x", "", "", 0, 0);
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->Join(20000));
  // A notify window that is gone by then: the post fails and the worker frees the job.
  static const bool registered = plat::RegisterWindowClass("FtpGoneTarget", plat::DefWindowProc);
  ASSERT_TRUE(registered);
  const plat::Hwnd gone = plat::CreateWindow("FtpGoneTarget");
  ASSERT_TRUE(plat::DestroyWindow(gone));
  auto late = StartFtpUpload(dir_.File("missing"), Host(), "", "x", "", "", gone, 0x7F02);
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->Join(20000));
}

}  // namespace
