#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "pexlib/PexLog.h"
#include "pexlib/PexProxySocket.h"
#include "platform/core/Path.h"
#include "platform/core/tests/TempDir.h"
#include "pexlib/tests/ProxyStandIn.h"
#include "platform/msg/Queue.h"
#include "platform/net/Tcp.h"

namespace {

using namespace pextest;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

constexpr std::uint16_t kTargetPort = 4321;  // 0x10E1
const std::string kPort = Bytes({0x10, 0xE1});
const std::string kLoopback = Bytes({127, 0, 0, 1});
const std::string kAfter = "TARGET-DATA";  // what the target says first, right behind the answer

// Reads what arrives on fd within a bounded wait.
std::string ReadSome(int fd, std::size_t n) {
  std::string got;
  for (int i = 0; i < 100 && got.size() < n; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[256];
    const long r = plat::RecvSome(fd, buffer, std::min(sizeof buffer, n - got.size()));
    if (r <= 0) break;
    got.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

struct Case {
  const char* name;
  std::uint32_t kind;
  const char* host;
  const char* user;  // nullptr: no login
  const char* password;
  std::vector<ScriptStep> script;
  int result;
  std::uint32_t error;
};

std::vector<Case> Cases() {
  const std::string socks5Request = Bytes({5, 1, 0, 1}) + kLoopback + kPort;
  const std::string socks5Answer = Bytes({5, 0, 0, 1, 10, 0, 0, 9, 0x04, 0x38});
  const std::string longUser = "player_name_with_31_characters_";
  const std::string longPassword = "a-password-of-31-chars-is-long!";
  static const std::string kLongUser = longUser, kLongPassword = longPassword;
  return {
      {"Socks4NameResolvedHereSendsTheAddress", kPexProxySocks4, "localhost", nullptr, nullptr,
       {Expect(Bytes({4, 1}) + kPort + kLoopback + Bytes({0})), Reply(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + kAfter)},
       1, 0},
      {"Socks4aUnresolvableNameGoesToTheProxy", kPexProxySocks4a, "game.invalid", nullptr, nullptr,
       {Expect(Bytes({4, 1}) + kPort + Bytes({0, 0, 0, 1, 0}) + "game.invalid" + Bytes({0})),
        Reply(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + kAfter)},
       1, 0},
      {"Socks4Refused", kPexProxySocks4, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({4, 1}) + kPort + kLoopback + Bytes({0})), Reply(Bytes({0, 91, 0, 0, 0, 0, 0, 0}))}, 0, 2},
      {"Socks4ShortReplyThenClose", kPexProxySocks4, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({4, 1}) + kPort + kLoopback + Bytes({0})), Reply(Bytes({0, 90, 0})), Close()}, 0, 2},
      {"Socks5WithoutLoginOffersOnlyNoAuthentication", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request), Reply(socks5Answer + kAfter)}, 1, 0},
      {"Socks5LoginOfferedProxyChoosesNone", kPexProxySocks5, "127.0.0.1", "bob", "pw",
       {Expect(Bytes({5, 2, 2, 0})), Reply(Bytes({5, 0})), Expect(socks5Request), Reply(socks5Answer + kAfter)}, 1, 0},
      {"Socks5UserAndPassword", kPexProxySocks5, "127.0.0.1", "bob", "pw",
       {Expect(Bytes({5, 2, 2, 0})), Reply(Bytes({5, 2})), Expect(Bytes({1, 3}) + "bob" + Bytes({2}) + "pw"),
        Reply(Bytes({1, 0})), Expect(socks5Request), Reply(socks5Answer + kAfter)},
       1, 0},
      {"Socks5NameGoesToTheProxy", kPexProxySocks5, "game.invalid", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(Bytes({5, 1, 0, 3, 12}) + "game.invalid" + kPort),
        Reply(socks5Answer + kAfter)},
       1, 0},
      {"Socks5MethodAnswerByteByByteIsAnsweredOnce", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), ReplySlowly(Bytes({5, 0})), Expect(socks5Request), ExpectNothing(),
        ReplySlowly(socks5Answer), Reply(kAfter)},
       1, 0},
      {"Socks5AnswerWithNameIsReadToItsEnd", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request),
        Reply(Bytes({5, 0, 0, 3, 13}) + "proxy.example" + kPort + kAfter)},
       1, 0},
      {"Socks5AnswerWithIpv6IsReadToItsEnd", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request),
        Reply(Bytes({5, 0, 0, 4}) + std::string(15, '\0') + Bytes({1}) + kPort + kAfter)},
       1, 0},
      {"Socks5AnswerWithUnknownAddressType", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request), Reply(Bytes({5, 0, 0, 7, 1, 2, 3}))},
       0, 2},
      {"Socks5TargetRefused", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request), Reply(Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}))},
       0, 2},
      {"Socks5AnswerNotVersion5", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(socks5Request), Reply(Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}))},
       0, 2},
      {"Socks5NoAcceptableMethod", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0xFF}))}, 0, 3},
      {"Socks5MethodAnswerNotVersion5", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({4, 0}))}, 0, 3},
      {"Socks5OtherMethod", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 1}))}, 0, 4},
      {"Socks5LoginRefused", kPexProxySocks5, "127.0.0.1", "bob", "wrong",
       {Expect(Bytes({5, 2, 2, 0})), Reply(Bytes({5, 2})), Expect(Bytes({1, 3}) + "bob" + Bytes({5}) + "wrong"),
        Reply(Bytes({1, 1}))},
       0, 5},
      {"Socks5LoginAskedForAndNoneSet", kPexProxySocks5, "127.0.0.1", nullptr, nullptr,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 2}))}, 0, 6},
      {"HttpWithoutLogin", kPexProxyHttp, "localhost", nullptr, nullptr,
       {Expect("CONNECT localhost:4321 HTTP/1.1\r\nHost: localhost:4321\r\n\r\n"),
        Reply("HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n" + kAfter)},
       1, 0},
      {"HttpByAddress", kPexProxyHttp, "127.0.0.1", nullptr, nullptr,
       {Expect("CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n\r\n"),
        ReplySlowly("HTTP/1.1 200 OK\r\n\r\n"), Reply(kAfter)},
       1, 0},
      {"HttpLongLoginStaysOnOneHeaderLine", kPexProxyHttp, "localhost", kLongUser.c_str(), kLongPassword.c_str(),
       {Expect("CONNECT localhost:4321 HTTP/1.1\r\nHost: localhost:4321\r\n"
               "Authorization: Basic cGxheWVyX25hbWVfd2l0aF8zMV9jaGFyYWN0ZXJzXzphLXBhc3N3b3JkLW9mLTMxLWNoYXJzLWlzLWxvbmch\r\n"
               "Proxy-Authorization: Basic cGxheWVyX25hbWVfd2l0aF8zMV9jaGFyYWN0ZXJzXzphLXBhc3N3b3JkLW9mLTMxLWNoYXJzLWlzLWxvbmch\r\n"
               "\r\n"),
        Reply("HTTP/1.1 200 OK\r\n\r\n" + kAfter)},
       1, 0},
      {"HttpProxyWantsLogin", kPexProxyHttp, "localhost", nullptr, nullptr,
       {Expect("CONNECT localhost:4321 HTTP/1.1\r\nHost: localhost:4321\r\n\r\n"),
        Reply("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")},
       0, 2},
      {"HttpNotHttpFailsAtTheFirstWrongByte", kPexProxyHttp, "localhost", nullptr, nullptr,
       {Expect("CONNECT localhost:4321 HTTP/1.1\r\nHost: localhost:4321\r\n\r\n"), Reply("X")}, 0, 2},
      {"HttpStatusLineWithoutStatus", kPexProxyHttp, "localhost", nullptr, nullptr,
       {Expect("CONNECT localhost:4321 HTTP/1.1\r\nHost: localhost:4321\r\n\r\n"), Reply("HTTP/1.1\r\n\r\n")}, 0, 2},
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProxyHandshake : public ::testing::TestWithParam<Case> {};

TEST_P(ProxyHandshake, AgainstAScriptedProxy) {
  const Case& c = GetParam();
  ScriptedProxy proxy(c.script);
  ASSERT_NE(proxy.Port(), 0);
  CPexProxyConnectSocket socket;
  const auto start = std::chrono::steady_clock::now();
  const int result =
      socket.ConnectThroughProxy(c.host, kTargetPort, c.kind, "127.0.0.1", proxy.Port(), c.user, c.password, 5, 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(socket.GetLastProxyError(), c.error);
  // Success and failure alike come when the proxy has spoken, not at the time-out.
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  if (result == 1) {
    const int fd = socket.Detach();
    ASSERT_GE(fd, 0);
    // What came behind the proxy's answer is the target's, untouched.
    EXPECT_EQ(ReadSome(fd, kAfter.size()), kAfter);
    plat::CloseSocket(fd);
  } else {
    EXPECT_LT(socket.Handle(), 0);
  }
  EXPECT_EQ(proxy.Problems(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyHandshake, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyConnect, FailsWithoutTalkingWhenItCannot) {
  // Kind 5 does not exist: no socket is made.
  CPexProxyConnectSocket unknown;
  EXPECT_EQ(unknown.ConnectThroughProxy("127.0.0.1", 1, 5, "127.0.0.1", 1080, nullptr, nullptr, 5, 1), 0);
  EXPECT_LT(unknown.Handle(), 0);

  // SOCKS4 cannot carry a name that does not resolve here.
  ScriptedProxy proxy({});
  CPexProxyConnectSocket socks4;
  EXPECT_EQ(socks4.ConnectThroughProxy("game.invalid", 1, kPexProxySocks4, "127.0.0.1", proxy.Port(), nullptr,
                                       nullptr, 5, 1), 0);
  EXPECT_EQ(socks4.GetLastProxyError(), kPexProxyErrorNoName);

  // A target name that would change the HTTP request is not sent.
  CPexProxyConnectSocket http;
  EXPECT_EQ(http.ConnectThroughProxy("evil\r\nX-Injected: 1", 1, kPexProxyHttp, "127.0.0.1", proxy.Port(), nullptr,
                                     nullptr, 5, 1), 0);
  EXPECT_EQ(http.GetLastProxyError(), kPexProxyErrorNoName);
  EXPECT_FALSE(proxy.Accepted());
}

TEST(ProxyConnect, LoginNeverReachesTheLog) {
  plat::test::TempDir dir;
  PexLogSetFolder(dir.path());
  {
    ScriptedProxy socks({Expect(Bytes({5, 2, 2, 0})), Reply(Bytes({5, 2})),
                         Expect(Bytes({1, 5}) + "alice" + Bytes({15}) + "Secret-Proxy-Pw"), Reply(Bytes({1, 1}))});
    CPexProxyConnectSocket socket;
    EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", kTargetPort, kPexProxySocks5, "127.0.0.1", socks.Port(), "alice",
                                         "Secret-Proxy-Pw", 5, 1), 0);
    EXPECT_EQ(socks.Problems(), "");
  }
  {
    // "alice:Secret-Proxy-Pw" in Base64.
    ScriptedProxy http({Expect("CONNECT 127.0.0.1:4321 HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n"
                               "Authorization: Basic YWxpY2U6U2VjcmV0LVByb3h5LVB3\r\n"
                               "Proxy-Authorization: Basic YWxpY2U6U2VjcmV0LVByb3h5LVB3\r\n\r\n"),
                        Reply("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n")});
    CPexProxyConnectSocket socket;
    EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", kTargetPort, kPexProxyHttp, "127.0.0.1", http.Port(), "alice",
                                         "Secret-Proxy-Pw", 5, 1), 0);
    EXPECT_EQ(http.Problems(), "");
  }
  const std::string path = PexLogFilePath();
  PexLogSetFolder("");
  const auto log = plat::ReadWholeFile(path);
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("proxy handshake"), std::string::npos);
  for (const char* secret : {"alice", "Secret-Proxy-Pw", "YWxpY2U6U2VjcmV0LVByb3h5LVB3"}) {
    EXPECT_EQ(log->find(secret), std::string::npos) << secret;
  }
}

TEST(ProxyConnect, ProxyNotListeningFailsAtOnce) {
  const int listener = plat::TcpListen("127.0.0.1", 0);
  const std::uint16_t port = plat::LocalPort(listener);
  plat::CloseSocket(listener);  // nothing listens there now
  CPexProxyConnectSocket socket;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", 80, kPexProxySocks5, "127.0.0.1", port, nullptr, nullptr, 10, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(socket.GetLastProxyError(), kPexProxyErrorConnect);
  EXPECT_LT(socket.Handle(), 0);
}

TEST(ProxyConnect, SilentProxyEndsAtTheTimeOut) {
  ScriptedProxy proxy({Expect(Bytes({5, 1, 0}))});
  CPexProxyConnectSocket socket;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", 80, kPexProxySocks5, "127.0.0.1", proxy.Port(), nullptr, nullptr,
                                       1, 1), 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  EXPECT_LT(socket.Handle(), 0);
}

TEST(ProxyConnect, QuitRequestEndsTheWaitAndStaysPending) {
  ScriptedProxy proxy({Expect(Bytes({5, 1, 0}))});
  CPexProxyConnectSocket socket;
  const std::uint32_t self = plat::EnsureThreadQueue();
  // A thread message (nobody to dispatch it to) and a quit request arrive while the call waits.
  ASSERT_TRUE(plat::PostThreadMessage(self, 0x7F10, 42, 0));
  plat::PostQuitMessage(5);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", 80, kPexProxySocks5, "127.0.0.1", proxy.Port(), nullptr, nullptr,
                                       10, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LT(socket.Handle(), 0);
  // Both are still there for the thread's own loop, in their order.
  plat::Msg msg;
  ASSERT_TRUE(plat::PeekMessage(&msg, 0, 0, 0, plat::kPeekRemove));
  EXPECT_EQ(msg.message, 0x7F10u);
  EXPECT_EQ(msg.wParam, 42u);
  ASSERT_TRUE(plat::PeekMessage(&msg, 0, 0, 0, plat::kPeekRemove));
  EXPECT_EQ(msg.message, plat::kMsgQuit);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST(ProxyConnect, DirectConnectionCompletesAndTheCallerOwnsTheSocket) {
  const int listener = plat::TcpListen("127.0.0.1", 0);
  ASSERT_GE(listener, 0);
  int fd = -1;
  {
    CPexProxyConnectSocket socket;
    EXPECT_EQ(socket.ConnectThroughProxy("127.0.0.1", plat::LocalPort(listener), kPexProxyDirect, "", 0, nullptr,
                                         nullptr, 5, 1), 1);
    fd = socket.Detach();
    EXPECT_LT(socket.Handle(), 0);
  }
  // The proxy object is gone and has not closed the socket it handed over.
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  EXPECT_TRUE(plat::IsConnected(fd));
  plat::CloseSocket(fd);
  plat::CloseSocket(listener);
}

}  // namespace

namespace {

// The bind operation: the proxy listens for the remote side and reports twice.
class BindSocket : public CPexProxySocket {
 public:
  void OnProxyError(std::uint32_t operation) override { failedOperation = static_cast<int>(operation); }
  void OnProxyBound(std::uint32_t address, std::uint16_t port) override {
    boundAddress = address;
    boundPort = port;
  }
  void OnAccept(int) override { accepted = true; }
  // Lets the notifications run (bounded) until the remote side is there or the bind failed.
  void Run() {
    for (int i = 0; i < 250 && !accepted && failedOperation < 0; ++i) {
      plat::Msg msg;
      while (plat::PeekMessage(&msg, 0, 0, 0, plat::kPeekRemove)) plat::DispatchMessage(msg);
      plat::WaitMessage(20);
    }
  }
  int failedOperation = -1;
  std::uint32_t boundAddress = 0;
  std::uint16_t boundPort = 0;
  bool accepted = false;
};

TEST(ProxyBind, Socks4AndSocks5ReportTheBoundAddressThenTheRemoteSide) {
  struct BindCase {
    std::uint32_t kind;
    std::vector<ScriptStep> script;
    std::uint32_t address;  // network order, as reported
  } cases[] = {
      // A zero address in the reply means the proxy's own address.
      {kPexProxySocks4,
       {Expect(Bytes({4, 2, 0, 0}) + kLoopback + Bytes({0})), Reply(Bytes({0, 90, 0x1F, 0x90, 0, 0, 0, 0})),
        Reply(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + kAfter)},
       htonl(INADDR_LOOPBACK)},
      {kPexProxySocks5,
       {Expect(Bytes({5, 1, 0})), Reply(Bytes({5, 0})), Expect(Bytes({5, 2, 0, 1}) + kLoopback + Bytes({0, 0})),
        Reply(Bytes({5, 0, 0, 1, 10, 0, 0, 9, 0x1F, 0x90})), Reply(Bytes({5, 0, 0, 1, 10, 0, 0, 8, 0, 1}) + kAfter)},
       htonl(0x0A000009)},
  };
  for (auto& c : cases) {
    ScriptedProxy proxy(c.script);
    BindSocket socket;
    socket.SetProxy(c.kind, "127.0.0.1", proxy.Port());
    ASSERT_TRUE(socket.Create());
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(socket.ListenThroughProxy(&remote), 1);
    socket.Run();
    EXPECT_TRUE(socket.accepted) << "kind " << c.kind;
    EXPECT_EQ(socket.failedOperation, -1);
    EXPECT_EQ(socket.boundAddress, c.address);
    EXPECT_EQ(socket.boundPort, 0x1F90);
    // The connection to the proxy becomes the data connection, with the remote side's bytes.
    plat::AsyncSocket data;
    ASSERT_EQ(socket.AcceptConnection(data), 1);
    EXPECT_LT(socket.Handle(), 0);
    EXPECT_EQ(ReadSome(data.Handle(), kAfter.size()), kAfter);
    EXPECT_EQ(proxy.Problems(), "");
  }
}

}  // namespace
