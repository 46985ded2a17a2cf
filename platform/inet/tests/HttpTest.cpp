// HTTP GET against a local static server: bodies as they are, errors and the size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/inet/Http.h"
#include "platform/inet/tests/HttpTestServer.h"

namespace {

// Serves a temporary folder through a local HTTP server, a new one for each test. Tests put files
// into the folder with Put and fetch them with Get.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("zelk-http-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "notify" / "game");
    // TearDown runs after a skip too, so the folder is still removed.
    if (!server_.Start(dir_.string())) GTEST_SKIP() << "python3 http.server not available";
  }
  void TearDown() override {
    server_.Stop();
    std::filesystem::remove_all(dir_);
  }
  void Put(const std::string& name, const std::string& body) {
    std::ofstream(dir_ / name, std::ios::binary) << body;
  }
  plat::HttpGetResult Get(const std::string& path, std::size_t maxBytes = 1u << 20) {
    plat::HttpGetRequest r;
    r.host = server_.host();
    r.path = path;
    r.maxBytes = maxBytes;
    return plat::HttpGet(r);
  }

  std::filesystem::path dir_;
  plat::testing::HttpTestServer server_;
};

TEST_F(HttpTest, BodyArrivesByteForByte) {
  // The zero byte at the end would be lost if the body were handled as a C string anywhere.
  const std::string body = std::string("<notify>\xB9\xAB\xB8\xE6\r\n", 12) + std::string(5000, 'x') + std::string(1, '\0');
  Put("notify/game/7.txt", body);
  const auto r = Get("/notify/game/7.txt");
  ASSERT_EQ(r.result, plat::InetResult::Ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, body);
  // An empty file is an empty body, not a failure.
  Put("empty.txt", "");
  const auto e = Get("/empty.txt");
  EXPECT_EQ(e.result, plat::InetResult::Ok);
  EXPECT_TRUE(e.body.empty());
}

TEST_F(HttpTest, ErrorsAndLimitsFail) {
  const auto missing = Get("/notify/game/404.txt");
  EXPECT_EQ(missing.result, plat::InetResult::TransferFailed);
  EXPECT_EQ(missing.status, 404);
  // The server's error page is received but not handed out, as HttpGet moves the body into the
  // result only for a 2xx status.
  EXPECT_TRUE(missing.body.empty());

  Put("big.txt", std::string(70000, 'b'));
  EXPECT_EQ(Get("/big.txt", 65536).result, plat::InetResult::TransferFailed);
  // The limit is inclusive: a body of exactly maxBytes passes.
  EXPECT_EQ(Get("/big.txt", 70000).result, plat::InetResult::Ok);

  plat::HttpGetRequest bad;
  bad.host = "127.0.0.1/evil?";
  bad.path = "/x";
  EXPECT_EQ(plat::HttpGet(bad).result, plat::InetResult::BadArgument);
  // The host is made valid again, so only the missing leading '/' can cause the next refusal.
  bad.host = server_.host();
  bad.path = "x";
  EXPECT_EQ(plat::HttpGet(bad).result, plat::InetResult::BadArgument);

  // Nobody listens on the port once the server is gone.
  const std::string host = server_.host();
  // Stop waits for the child to exit, so its listening socket is closed before the request below.
  // The second Stop in TearDown then finds no process and does nothing.
  server_.Stop();
  plat::HttpGetRequest gone;
  gone.host = host;
  gone.path = "/x";
  EXPECT_EQ(plat::HttpGet(gone).result, plat::InetResult::CannotConnect);
}

}  // namespace
