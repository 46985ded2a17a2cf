/*
 * Tests URL encoding and host checking on their own, then uploads against a real FTP server on
 * loopback. The fixture starts a server for each upload test, serving a "root" folder inside a
 * temporary directory, and tests compare what lands there with what was sent. Without a usable
 * server the upload tests are skipped, not failed.
 */
#include "platform/inet/Ftp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/Path.h"
#include "platform/core/tests/TempDir.h"
#include "platform/inet/tests/FtpServer.h"

namespace {

using plat::InetResult;

TEST(Inet, PercentEncodePathKeepsOnlyUnreservedAndSlash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"replay.kdr", "replay.kdr"},
      {"a/b c", "a/b%20c"},
      {"x#y?z%", "x%23y%3Fz%25"},
      {"\xC5\xC6\xBF\xCB.kdr", "%C5%C6%BF%CB.kdr"},
      {"\r\n", "%0D%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::PercentEncodePath(c.in), c.out) << c.in;
}

TEST(Inet, IsPlainHostRejectsWhatWouldChangeTheUrl) {
  for (const char* good : {"127.0.0.1", "ftp.example.org", "host:2121", "[::1]", "[::1]:21", "a_b-c"}) {
    EXPECT_TRUE(plat::IsPlainHost(good)) << good;
  }
  // Each entry breaks one rule: "host:65536" is one above the highest port, "[::1" lacks its
  // bracket, "[zz]" is not hexadecimal and ":21" has no name.
  for (const char* bad : {"", "user@host", "host/x", "host:", "host:0", "host:65536", "host:2x", "h ost", "[::1",
                          "[zz]", ":21", "host#x"}) {
    EXPECT_FALSE(plat::IsPlainHost(bad)) << bad;
  }
}

class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist before the server starts; script and log go beside it in dir_, outside
    // the served tree.
    ASSERT_TRUE(std::filesystem::create_directory(root()));
    if (!server_.Start(root(), dir_.path())) GTEST_SKIP() << "FTP server not available: " << server_.Error();
  }
  std::string root() const { return dir_.File("root"); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
  plat::FtpPutRequest Request(const std::string& local, const std::string& remote) const {
    plat::FtpPutRequest r;
    r.host = Host();
    r.user = plat::test::FtpServer::kUser;
    r.password = plat::test::FtpServer::kPassword;
    r.localPath = local;
    r.remotePath = remote;
    r.timeouts.connectMs = 3000;
    r.timeouts.responseMs = 5000;
    r.timeouts.stallMs = 5000;
    return r;
  }
  std::string Payload() const {
    std::string data;
    // As 7 is odd, the pattern runs through all 256 byte values before repeating, so a changed or
    // dropped byte shows up in the comparison.
    for (int i = 0; i < 70000; ++i) data.push_back(static_cast<char>((i * 7) & 0xFF));
    data += "\r\n\n\r";  // binary mode: line ends pass untouched
    return data;
  }

  // Declared before server_, so the server is ended first, while its folder is still there.
  plat::test::TempDir dir_;
  plat::test::FtpServer server_;
};

TEST_F(FtpTest, UploadArrivesWholeInActiveAndPassiveModeAndAnonymously) {
  const std::string local = dir_.File("replay.kdr");
  const std::string data = Payload();
  ASSERT_TRUE(plat::WriteWholeFile(local, data));

  EXPECT_EQ(plat::FtpPutFile(Request(local, "active.kdr")), InetResult::Ok);
  auto passive = Request(local, "passive.kdr");
  passive.passive = true;
  EXPECT_EQ(plat::FtpPutFile(passive), InetResult::Ok);
  auto anonymous = Request(local, "anon.kdr");
  // With an empty user FtpPutFile sets no login options, and libcurl then logs in as anonymous;
  // the test server lets that account write to the same root.
  anonymous.user.clear();
  anonymous.password.clear();
  EXPECT_EQ(plat::FtpPutFile(anonymous), InetResult::Ok);

  // Each mode wrote under its own name, so a mismatch points to the mode that failed.
  for (const char* name : {"active.kdr", "passive.kdr", "anon.kdr"}) {
    EXPECT_EQ(plat::ReadWholeFile(root() + "/" + name), data) << name;
  }
}

TEST_F(FtpTest, GbkAndUrlSpecialNamesArriveAsTheirOwnBytes) {
  const std::string local = dir_.File("in.bin");
  ASSERT_TRUE(plat::WriteWholeFile(local, "abc"));
  ASSERT_TRUE(std::filesystem::create_directory(root() + "/sub"));
  // GBK for a two-character title, then characters a URL would read as syntax.
  const std::string gbk = "\xB1\xC8\xC8\xFC #1?%.kdr";
  // The name travels in the URL as "%B1%C8%C8%FC%20%231%3F%25.kdr" and libcurl decodes it before
  // sending it to the server. Unencoded, the '#' would have ended the path.
  EXPECT_EQ(plat::FtpPutFile(Request(local, "sub/" + gbk)), InetResult::Ok);
  const std::filesystem::path onDisk = std::filesystem::path(root()) / "sub" / gbk;  // raw bytes
  EXPECT_TRUE(std::filesystem::exists(onDisk));
}

TEST_F(FtpTest, FailuresAreReportedAsSuch) {
  const std::string local = dir_.File("in.bin");
  ASSERT_TRUE(plat::WriteWholeFile(local, "abc"));

  auto wrongPassword = Request(local, "x.kdr");
  wrongPassword.password = "nope";
  EXPECT_EQ(plat::FtpPutFile(wrongPassword), InetResult::LoginRefused);

  // Ends before any connection is made, since the local file is opened first.
  EXPECT_EQ(plat::FtpPutFile(Request(dir_.File("missing.bin"), "x.kdr")), InetResult::LocalFileError);

  auto badHost = Request(local, "x.kdr");
  // In a URL the '@' would turn the text before it into a user name.
  badHost.host = "evil@127.0.0.1";
  EXPECT_EQ(plat::FtpPutFile(badHost), InetResult::BadArgument);
  EXPECT_EQ(plat::FtpPutFile(Request(local, "")), InetResult::BadArgument);

  auto closedPort = Request(local, "x.kdr");
  // The port was just released by PickFreePort, so a refused connection is expected.
  closedPort.host = "127.0.0.1:" + std::to_string(plat::test::PickFreePort());
  EXPECT_EQ(plat::FtpPutFile(closedPort), InetResult::CannotConnect);

  // libcurl does not create missing remote folders by default, so the upload must fail. The check
  // after it makes sure the file did not land in the login folder instead.
  auto noFolder = Request(local, "no-such-folder/x.kdr");
  EXPECT_EQ(plat::FtpPutFile(noFolder), InetResult::TransferFailed);
  EXPECT_FALSE(std::filesystem::exists(root() + "/x.kdr"));
}

}  // namespace
