// The game-server connection against the transport's server end over loopback.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/tests/TestDir.h"
#include "pexlib/PexServerLink.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "platform/net/Tcp.h"

namespace {

// Goes into both the client's INI and the server's settings, so the two ends work from the same
// key.
constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";


// A one-connection SOCKS5 relay with user and password login, enough to carry the game link.
class Socks5Relay {
 public:
  // Port 0 lets the system pick a free port, which is then read back. The thread starts last
  // because Run uses the listener at once.
  Socks5Relay() {
    listener_ = plat::TcpListen("127.0.0.1", 0);
    port_ = plat::LocalPort(listener_);
    thread_ = std::thread([this] { Run(); });
  }
  // The flag comes first so that the polling loops end, then the join; the listener is closed only
  // when the thread can no longer be polling it.
  ~Socks5Relay() {
    stop_ = true;
    thread_.join();
    plat::CloseSocket(listener_);
  }
  std::uint16_t Port() const { return port_; }
  // Returns a copy made under the lock, as the relay thread writes the login.
  std::string Login() {
    std::lock_guard<std::mutex> lock(m_);
    return login_;
  }

 private:
  // Collects exactly n bytes, since one recv may deliver fewer. It gives up when the peer closes
  // or after 500 rounds of at most 10 ms waiting, about 5 s. For n = 0 it succeeds without
  // reading, so an empty field is fine.
  static bool ReadExact(int fd, void* out, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(out);
    for (int guard = 0; n > 0 && guard < 500; ++guard) {
      pollfd pfd{fd, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      const ssize_t got = ::recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return n == 0;
  }
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that would end
  // the test process.
  static void Send(int fd, const void* p, std::size_t n) { (void)::send(fd, p, n, MSG_NOSIGNAL); }
  // Serves one client through the SOCKS5 steps in order: greeting, login, connect request, then
  // plain relaying. A step that cannot be read skips what depends on it, and the client socket is
  // closed at the end.
  void Run() {
    int client = -1;
    for (int guard = 0; client < 0 && !stop_ && guard < 1000; ++guard) {
      pollfd pfd{listener_, POLLIN, 0};
      if (poll(&pfd, 1, 10) > 0) client = ::accept(listener_, nullptr, nullptr);
    }
    if (client < 0) return;
    // Lengths are single bytes, so the longest read, a request with a 255-byte name, takes 4 + 1 +
    // 255 = 260 bytes.
    std::uint8_t b[262];
    int target = -1;
    // The second byte counts the login methods that follow. The answer picks method 2, user and
    // password, without looking at the list.
    if (ReadExact(client, b, 2) && ReadExact(client, b + 2, b[1])) {
      const std::uint8_t choose[2] = {5, 2};
      Send(client, choose, 2);
      std::uint8_t ulen = 0, plen = 0;
      std::string user, pass;
      if (ReadExact(client, b, 2)) {
        ulen = b[1];
        user.resize(ulen);
        ReadExact(client, user.data(), ulen);
        ReadExact(client, &plen, 1);
        pass.resize(plen);
        ReadExact(client, pass.data(), plen);
        {
          std::lock_guard<std::mutex> lock(m_);
          login_ = user + ":" + pass;
        }
        // Any login is accepted; the test compares what arrived through Login().
        const std::uint8_t ok[2] = {1, 0};
        Send(client, ok, 2);
      }
      if (ReadExact(client, b, 4)) {
        std::string host;
        // Address type 1 is four IPv4 bytes and type 3 a name after its length. Any other type
        // leaves the host empty, so no connection is tried and the answer reports failure.
        if (b[3] == 1 && ReadExact(client, b + 4, 4)) {
          host = std::to_string(b[4]) + "." + std::to_string(b[5]) + "." + std::to_string(b[6]) + "." +
                 std::to_string(b[7]);
        } else if (b[3] == 3 && ReadExact(client, b + 4, 1) && ReadExact(client, b + 5, b[4])) {
          host.assign(reinterpret_cast<char*>(b + 5), b[4]);
        }
        std::uint8_t portBytes[2];
        if (!host.empty() && ReadExact(client, portBytes, 2)) {
          // The port arrives high byte first: 0x1F, 0x90 is 8080.
          target = plat::TcpConnectTo(host, static_cast<std::uint16_t>(portBytes[0] << 8 | portBytes[1]), 2000);
        }
        // Ten bytes: version, status, a reserved zero, address type 1, then four address and two
        // port bytes left at zero.
        const std::uint8_t answer[10] = {5, static_cast<std::uint8_t>(target >= 0 ? 0 : 5), 0, 1};
        Send(client, answer, sizeof answer);
      }
    }
    if (target >= 0) Pump(client, target);
    if (target >= 0) plat::CloseSocket(target);
    plat::CloseSocket(client);
  }
  void Pump(int a, int b) {
    std::uint8_t buffer[4096];
    // Copies both ways until one side closes or the relay is stopped. A hang-up is read as well,
    // so the end shows up as a recv of 0.
    while (!stop_) {
      pollfd pfd[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(pfd, 2, 10) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(pfd[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t got = ::recv(pfd[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        Send(i == 0 ? b : a, buffer, static_cast<std::size_t>(got));
      }
    }
  }
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex m_;
  std::string login_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ShortWaitConnection : public CGameConnection {
 public:
  using CGameConnection::CGameConnection;
  // The fixture never answers 999, so a short limit keeps the time-out test quick; other requests
  // keep their usual limits.
  int GetRequestTimeout(int requestId) override {
    return requestId == 999 ? 1 : CGameConnection::GetRequestTimeout(requestId);
  }
};

class ConnectionTest : public ::testing::Test {
 protected:
  // connection_ takes the address of app_, and app_ takes the folder from dir_, so the members
  // must stay declared in that order.
  ConnectionTest() : app_("zelk", 21297, dir_.Str()), connection_(&app_), server_(Settings()) {
    std::ofstream(dir_.Path() / "zelk.ini") << "[Server]\nLinkKey=" << kKeyHex << "\n";
    app_.SetVersion(4, 1);
    plat::SetClock(&clock_);
    // Installed before Start, so no request can arrive without a handler.
    server_.OnRequest([this](CPexServer::ConnectionId c, PexRequest& r) { Answer(c, r); });
    EXPECT_TRUE(server_.Start());
    connection_.SetNotifyThread(plat::EnsureThreadQueue());
  }
  // Both ends stop before the queue is drained, so that no block is left behind by a link still
  // running. The clock is uninstalled here because clock_ is destroyed with the fixture.
  ~ConnectionTest() override {
    connection_.Disconnect();
    server_.Stop();
    plat::SetClock(nullptr);
    // The socket hands this thread its connection events as 2025 blocks; the receiver frees them.
    plat::Msg msg;
    while (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
      delete reinterpret_cast<PexMessageInfo*>(msg.wParam);
      PexDeleteMessage(reinterpret_cast<PexMessage*>(msg.lParam));
    }
  }
  static PexLinkSettings Settings() {
    PexLinkSettings s;
    ParseLinkKey(kKeyHex, s.key);
    return s;
  }
  // InitCodec has to succeed before connecting. A refusal ends here as false, and the proxy flag
  // must stay 0 with or without a proxy.
  bool Connect() {
    if (!connection_.InitCodec()) return false;
    int proxyFailed = 0;
    const int ok = connection_.ConnectServer("", "127.0.0.1", server_.Port(), proxyFailed);
    EXPECT_EQ(proxyFailed, 0);
    return ok != 0;
  }
  // Records each request before deciding on an answer, so tests can also count those that get
  // none. 998 drops the link, 999 is left waiting, and others that want a reply get the code and
  // body the test has set.
  void Answer(CPexServer::ConnectionId c, PexRequest& r) {
    const std::uint32_t code = r.message->header.code;
    {
      std::lock_guard<std::mutex> lock(m_);
      received_.emplace_back(code, std::vector<std::uint8_t>(r.message->data, r.message->data + r.message->length));
    }
    cv_.notify_all();
    if (code == 998) {  // the server goes away instead of answering
      server_.Disconnect(c, true);
      return;
    }
    if (code == 999 || !r.info.replyWanted) return;  // never answered / not wanted
    // Moving the manual clock before replying makes the measured reply time the chosen delay,
    // whatever the machine's speed.
    clock_.Advance(delayMs_.load());
    std::vector<std::uint8_t> body = replyBody_;
    PexMessage reply;
    reply.header.code = replyCode_;
    reply.length = static_cast<std::int32_t>(body.size());
    reply.data = body.data();
    server_.Reply(c, r.info.messageId, reply);
  }
  // Counts all requests since the fixture was set up, not just new ones. Needed where the client
  // does not wait for an answer; false after 5 s.
  bool WaitReceived(std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= n; });
  }
  // The version check reads the major number at offset 0 and the minor at offset 4.
  void ReplyVersion(int major, int minor) {
    replyCode_ = 10;
    replyBody_.assign(28, 0);
    WriteInt(replyBody_.data(), major);
    WriteInt(replyBody_.data() + 4, minor);
  }

  TestDir dir_;
  plat::ManualClock clock_{1000};
  CGameApp app_;
  ShortWaitConnection connection_;
  CPexServer server_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received_;
  std::uint32_t replyCode_ = 10;
  std::vector<std::uint8_t> replyBody_;
  std::atomic<std::uint32_t> delayMs_{0};
};

TEST_F(ConnectionTest, RequestWhileClosedFailsAtOnce) {
  std::string text;
  int length = 0, code = 0;
  char* reply = nullptr;
  EXPECT_EQ(connection_.ProcessRequest(text, 201001, length, nullptr, code, reply, 1), 0);
  EXPECT_EQ(code, 1031);
  EXPECT_EQ(text, "与服务器连接断开。");
  // A request that was never sent adds no reply time.
  EXPECT_EQ(connection_.ReplyTimeCount(), 0u);
}

// A request waiting when the link goes ends at once as disconnected, not after its ten seconds,
// and the next one fails before it is sent.
TEST_F(ConnectionTest, TheLinkGoingEndsAWaitingRequestAsDisconnected) {
  ASSERT_TRUE(Connect());
  for (int i = 0; i < 2; ++i) {
    std::string text;
    int length = 0, code = 0;
    char* reply = nullptr;
    EXPECT_EQ(connection_.ProcessRequest(text, 998, length, nullptr, code, reply, 1), 0) << i;
    EXPECT_EQ(code, 1031) << i;
    EXPECT_EQ(text, "与服务器连接断开。") << i;
    EXPECT_EQ(reply, nullptr);
  }
  std::lock_guard<std::mutex> lock(m_);
  // Two requests were made but only the first reached the server.
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(ConnectionTest, CheckVersionAgainstTheServer) {
  ASSERT_TRUE(Connect());
  EXPECT_EQ(connection_.GetPort(), server_.Port());
  // The client is 4.1. The major number is compared first, so 3.9 counts as an older server
  // despite its higher minor. Only a newer server fills in a required number: 5.0 sets the major
  // and 4.2 the minor.
  struct Case {
    int major, minor;
    int ok;
    const char* text;
    int reqMajor, reqMinor;
  } cases[] = {
      {4, 1, 1, "", 0, 0},
      {5, 0, 0, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 5, 0},
      {3, 9, 0, "服务正在更新中，请稍候再试。", 0, 0},
      {4, 2, 0, "您的游戏程序需要更新。", 0, 2},
      {4, 0, 0, "服务正在更新中，请稍候再试。", 0, 0},
  };
  for (const Case& c : cases) {
    ReplyVersion(c.major, c.minor);
    std::string text;
    int reqMajor = 0, reqMinor = 0;
    EXPECT_EQ(connection_.CheckVersion(text, reqMajor, reqMinor), c.ok) << c.major << "." << c.minor;
    EXPECT_EQ(text, c.text) << c.major << "." << c.minor;
    EXPECT_EQ(reqMajor, c.reqMajor);
    EXPECT_EQ(reqMinor, c.reqMinor);
  }
  replyBody_.assign(4, 0);  // too short to hold both numbers
  std::string text;
  int a = 0, b = 0;
  EXPECT_EQ(connection_.CheckVersion(text, a, b), 0);
  EXPECT_EQ(text, "服务器繁忙，请稍候再试。");
}

TEST_F(ConnectionTest, ServerTextCodesAndTimeOut) {
  ASSERT_TRUE(Connect());
  const char message[] = "房间已满";
  replyCode_ = 60031;
  // sizeof includes the terminating zero, so the body is a complete C string.
  replyBody_.assign(message, message + sizeof message);
  std::string text;
  int length = 0, code = 0;
  char* reply = nullptr;
  // With this code the body is the error text itself: the call fails, and neither a reply nor a
  // length is handed back.
  EXPECT_EQ(connection_.ProcessRequest(text, 201100, length, nullptr, code, reply, 1), 0);
  EXPECT_EQ(text, "房间已满");
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(length, 0);

  replyCode_ = 210020;
  replyBody_.clear();
  text = "unchanged";
  // This code still counts as an answered request, so the call returns 1, and the text comes from
  // the client's own table.
  EXPECT_EQ(connection_.ProcessRequest(text, 201100, length, nullptr, code, reply, 1), 1);
  EXPECT_EQ(code, 210020);
  EXPECT_EQ(text, "没有空余的旁观位置。");
  replyCode_ = 12345;
  text = "unchanged";
  EXPECT_EQ(connection_.ProcessRequest(text, 201100, length, nullptr, code, reply, 1), 1);
  // A code without a text of its own leaves the caller's string alone.
  EXPECT_EQ(text, "unchanged");
  std::free(reply);

  EXPECT_EQ(connection_.ProcessRequest(text, 999, length, nullptr, code, reply, 1), 0);
  EXPECT_EQ(code, 1030);
  EXPECT_EQ(text, "请求处理超时。");
}

TEST_F(ConnectionTest, NetStatsReportAverageAndMaximumThenReset) {
  ASSERT_TRUE(Connect());
  ReplyVersion(4, 1);
  std::string text;
  int a = 0, b = 0;
  // Delays of 100 and 300 ms should give an average of 200 and a maximum of 300.
  delayMs_ = 100;
  ASSERT_EQ(connection_.CheckVersion(text, a, b), 1);
  delayMs_ = 300;
  ASSERT_EQ(connection_.CheckVersion(text, a, b), 1);
  // Supplies user ID 777, which the report carries as its first number.
  app_.SetCommandLineGbk("1|h|0|1|0|777|5|2|0");
  ASSERT_TRUE(app_.ParseCommandLine());

  // Not waited for: not counted, TRUE with code 0.
  std::string t;
  int length = 0, code = 5;
  char* reply = nullptr;
  EXPECT_EQ(connection_.ProcessRequest(t, 201300, length, nullptr, code, reply, 0), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(connection_.ReplyTimeCount(), 2u);

  ASSERT_EQ(connection_.ReportNetStats(), 1);
  // The second report follows with no timed request in between, so its zeros show that the first
  // one reset the figures.
  ASSERT_EQ(connection_.ReportNetStats(), 1);
  // Two version checks, the unawaited 201300 and two reports make five, which puts the reports at
  // indexes 3 and 4.
  ASSERT_TRUE(WaitReceived(5));
  std::lock_guard<std::mutex> lock(m_);
  const auto& first = received_[3];
  const auto& second = received_[4];
  ASSERT_EQ(first.first, 201020u);
  ASSERT_EQ(first.second.size(), 16u);
  EXPECT_EQ(ReadInt(first.second.data(), 16, 0), 777);
  EXPECT_EQ(ReadInt(first.second.data(), 16, 4), 200);
  EXPECT_EQ(ReadInt(first.second.data(), 16, 8), 300);
  EXPECT_EQ(ReadInt(second.second.data(), 16, 4), 0);
  EXPECT_EQ(ReadInt(second.second.data(), 16, 8), 0);
}

TEST_F(ConnectionTest, MissingKeyRefusesTheCodecAndTablesHold) {
  // Overwrites the fixture's valid key; a new connection is used so that nothing set up earlier
  // can help it.
  std::ofstream(dir_.Path() / "zelk.ini") << "[Server]\nLinkKey=short\n";
  CGameConnection fresh(&app_);
  EXPECT_EQ(fresh.InitCodec(), 0);
  const std::pair<int, int> timeouts[] = {{200110, 30}, {201220, 30}, {201001, 15}, {201130, 5}, {201100, 10}};
  for (const auto& [id, seconds] : timeouts) EXPECT_EQ(fresh.GetRequestTimeout(id), seconds) << id;
  std::string text;
  fresh.GetErrorText(text, 210535);
  EXPECT_EQ(text, "进入游戏失败，请重新开始。");
}

TEST_F(ConnectionTest, ProxySettingsAndFailure) {
  // There is no Sock entry, so the kind 3 checked below is the default. Nothing is expected to
  // listen on port 1, so the proxy connection fails.
  std::ofstream(dir_.Path() / "GameHall.ini") << "[PROXY]\nNeed=1\nPort=1\nHost=127.0.0.1\nUser=u\npwd=p\n";
  connection_.LoadProxySettings(app_.GetGameHallIniPath());
  EXPECT_EQ(connection_.IsProxyNeeded(), 1);
  EXPECT_EQ(connection_.GetProxyKind(), 3);
  EXPECT_EQ(connection_.GetProxyHost(), "127.0.0.1");
  int proxyFailed = 0;
  ASSERT_TRUE(connection_.InitCodec());
  EXPECT_EQ(connection_.ConnectServer("", "127.0.0.1", server_.Port(), proxyFailed), 0);
  // The flag tells a proxy failure apart from a failure to reach the server itself.
  EXPECT_EQ(proxyFailed, 1);
}

TEST_F(ConnectionTest, ConnectsThroughTheProxy) {
  Socks5Relay relay;
  std::ofstream(dir_.Path() / "GameHall.ini") << "[PROXY]\nNeed=1\nSock=3\nPort=" << relay.Port()
                                              << "\nHost=127.0.0.1\nUser=someone\npwd=secret\n";
  connection_.LoadProxySettings(app_.GetGameHallIniPath());
  ASSERT_TRUE(Connect());
  // The relay stores the login before it accepts it, so the text is complete once the client has
  // connected.
  EXPECT_EQ(relay.Login(), "someone:secret");
  ReplyVersion(4, 1);
  std::string text;
  int a = 0, b = 0;
  // A full request and reply have to pass through the relay in both directions for this to
  // succeed.
  EXPECT_EQ(connection_.CheckVersion(text, a, b), 1);
}

}  // namespace
