// The game link's connect path against real proxies (Debian's dante-server, microsocks and
// tinyproxy), each started by the test on a loopback port and ended with it; the target is the
// server end of the transport, which answers a request sent through the proxied socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "pexlib/PexProxySocket.h"
#include "pexlib/PexServerLink.h"
#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"
#include "platform/core/tests/TempDir.h"
#include "platform/inet/tests/Daemon.h"
#include "platform/net/Tcp.h"

namespace {

constexpr const char* kSocksUser = "gamer";
constexpr const char* kSocksPassword = "socks-pw-31";
constexpr const char* kHttpUser = "gamer";
constexpr const char* kHttpPassword = "http-pw-47";

PexLinkSettings Link() {
  PexLinkSettings s;
  s.key = {'p', 'r', 'o', 'x', 'y', '-', 't', 'e', 's', 't', '-', 'k', 'e', 'y', '-', '1'};
  return s;
}

// One daemon of the suite; `error` says why it is not there.
struct Peer {
  plat::test::Daemon daemon;
  std::uint16_t port = 0;
  std::string error;
  // Starts the daemon on a free port (`argv` builds the command for a port, writing its config if
  // it needs one). A daemon that lost its port to another program in the meantime has exited
  // shortly after, so it is tried again on another one.
  bool Start(const std::function<std::vector<std::string>(std::uint16_t)>& argv, const std::string& log) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = plat::test::PickFreePort();
      const auto command = argv(port);
      if (port == 0 || !daemon.Start(command, log)) {
        error = "cannot start " + command[0];
        return false;
      }
      if (daemon.WaitForPort(port)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (daemon.Alive() && plat::test::PortAccepts(port)) {
          error.clear();
          return true;
        }
      }
      error = command[0] + " did not start listening (see " + log + ")";
      daemon.Stop();
    }
    return false;
  }
};

// The program's path: from PATH, else the system folders daemons live in (not always on PATH).
std::string Find(const std::string& program) {
  if (plat::test::RunQuiet({"sh", "-c", "command -v " + program}) == 0) return program;
  for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
    if (access((folder + program).c_str(), X_OK) == 0) return folder + program;
  }
  return {};
}

class ProxyPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new plat::test::TempDir(); }

  // Each daemon starts when a test first needs it.
  static Peer* Dante() {
    if (dante_) return dante_;
    dante_ = new Peer();
    const std::string danted = Find("danted");
    if (danted.empty()) {
      dante_->error = "danted not installed (Debian package dante-server)";
      return dante_;
    }
    dante_->Start(
        [danted](std::uint16_t port) {
          std::ofstream(dir_->File("danted.conf"))
              << "logoutput: stderr\n"
              << "internal: 127.0.0.1 port = " << port << "\n"
              << "external: 127.0.0.1\n"
              << "clientmethod: none\nsocksmethod: none\n"
              // Started as root (as in CI) it must know whom to run as.
              << (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "")
              << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
              << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
          return std::vector<std::string>{danted, "-f", dir_->File("danted.conf"), "-p", dir_->File("danted.pid"),
                                          "-N", "1"};
        },
        dir_->File("danted.log"));
    return dante_;
  }
  static Peer* Microsocks() {
    if (microsocks_) return microsocks_;
    microsocks_ = new Peer();
    const std::string microsocks = Find("microsocks");
    if (microsocks.empty()) {
      microsocks_->error = "microsocks not installed (Debian package microsocks)";
      return microsocks_;
    }
    microsocks_->Start(
        [microsocks](std::uint16_t port) {
          return std::vector<std::string>{microsocks, "-i", "127.0.0.1", "-p", std::to_string(port),
                                          "-u",       kSocksUser,  "-P", kSocksPassword};
        },
        dir_->File("microsocks.log"));
    return microsocks_;
  }
  static Peer* Tinyproxy() {
    if (tinyproxy_) return tinyproxy_;
    tinyproxy_ = new Peer();
    const std::string tinyproxy = Find("tinyproxy");
    if (tinyproxy.empty()) {
      tinyproxy_->error = "tinyproxy not installed (Debian package tinyproxy)";
      return tinyproxy_;
    }
    tinyproxy_->Start(
        [tinyproxy](std::uint16_t port) {
          std::ofstream(dir_->File("tinyproxy.conf"))
              << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nMaxClients 20\n"
              << (geteuid() == 0 ? "User nobody\nGroup nogroup\n" : "") << "BasicAuth " << kHttpUser << " "
              << kHttpPassword << "\n";
          return std::vector<std::string>{tinyproxy, "-d", "-c", dir_->File("tinyproxy.conf")};
        },
        dir_->File("tinyproxy.log"));
    return tinyproxy_;
  }

  static void TearDownTestSuite() {
    delete dante_;
    delete microsocks_;
    delete tinyproxy_;
    dante_ = microsocks_ = tinyproxy_ = nullptr;
    delete dir_;
  }

  void SetUp() override {
    server_ = std::make_unique<CPexServer>(Link());
    server_->OnRequest([this](CPexServer::ConnectionId c, PexRequest& r) {
      PexMessage reply;
      reply.header.code = 10;
      reply.length = r.message->length;
      reply.data = r.message->data;
      server_->Reply(c, r.info.messageId, reply);
    });
    ASSERT_TRUE(server_->Start());
  }

  // Connects through the proxy and checks the time it took: a result must never wait for the
  // time-out (10 s, as the game link uses).
  int Connect(CPexProxyConnectSocket& socket, std::uint32_t kind, std::uint16_t proxyPort, const char* user,
              const char* password, std::uint16_t targetPort = 0, const char* host = "127.0.0.1") {
    const auto start = std::chrono::steady_clock::now();
    const int result = socket.ConnectThroughProxy(host, targetPort ? targetPort : server_->Port(), kind, "127.0.0.1",
                                                  proxyPort, user, password, 10, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    return result;
  }

  // The game link's path: the proxied socket goes to the client socket, which owns it from then
  // on, greets the server and carries a request and its reply.
  void ExpectRoundTrip(CPexProxyConnectSocket& socket) {
    const int fd = socket.Detach();
    ASSERT_GE(fd, 0);
    EXPECT_LT(socket.Handle(), 0);
    static const std::vector<std::uint8_t> key = Link().key;
    CPexSocket link(key.data(), 128, kPexCipherLayer, 0, 1, kPexMaxChunk);
    const char greeting[] = "Hello! Game Channel.";
    const std::uint32_t owner = plat::EnsureThreadQueue();
    ASSERT_EQ(link.Attach(fd, 0, owner, 0, greeting, sizeof greeting, 10000, "127.0.0.1", server_->Port(), 5), 1);
    PexMessageInfo info;
    info.replyWanted = 1;
    const std::string data = "request through the proxy";
    PexMessage request;
    request.header.code = 201001;
    request.length = static_cast<std::int32_t>(data.size());
    request.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    PexMessage reply;
    int timedOut = 0;
    ASSERT_EQ(link.SendRequest(&info, &request, &reply, &timedOut, 5000, 0, 0, 1, "127.0.0.1", server_->Port()), 1);
    EXPECT_EQ(reply.header.code, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data), static_cast<std::size_t>(reply.length)), data);
    PexFreeMessageData(&reply);
    link.Close();
    // Deliveries of the link's close, if any, are freed here.
    plat::Msg msg;
    while (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
      delete reinterpret_cast<PexMessageInfo*>(msg.wParam);
      PexDeleteMessage(reinterpret_cast<PexMessage*>(msg.lParam));
    }
  }

  static std::uint16_t ClosedPort() { return plat::test::PickFreePort(); }

  static plat::test::TempDir* dir_;
  static Peer* dante_;
  static Peer* microsocks_;
  static Peer* tinyproxy_;
  std::unique_ptr<CPexServer> server_;
};

plat::test::TempDir* ProxyPeers::dir_ = nullptr;
Peer* ProxyPeers::dante_ = nullptr;
Peer* ProxyPeers::microsocks_ = nullptr;
Peer* ProxyPeers::tinyproxy_ = nullptr;

#define NEED(name, start) \
  Peer* name = start();     \
  if (!name->error.empty()) GTEST_SKIP() << "proxy server not available: " << name->error

TEST_F(ProxyPeers, Socks4AndSocks5WithoutLoginThroughDante) {
  NEED(dante, Dante);
  for (std::uint32_t kind : {kPexProxySocks4, kPexProxySocks5}) {
    CPexProxyConnectSocket socket;
    ASSERT_EQ(Connect(socket, kind, dante->port, nullptr, nullptr), 1) << "kind " << kind;
    ExpectRoundTrip(socket);
  }
  // A name resolved here: SOCKS4 sends the address.
  CPexProxyConnectSocket byName;
  ASSERT_EQ(Connect(byName, kPexProxySocks4, dante->port, nullptr, nullptr, 0, "localhost"), 1);
  ExpectRoundTrip(byName);
}

TEST_F(ProxyPeers, DanteRefusingTheTargetFailsAtOnce) {
  NEED(dante, Dante);
  for (std::uint32_t kind : {kPexProxySocks4, kPexProxySocks5}) {
    CPexProxyConnectSocket socket;
    EXPECT_EQ(Connect(socket, kind, dante->port, nullptr, nullptr, ClosedPort()), 0) << "kind " << kind;
    EXPECT_EQ(socket.GetLastProxyError(), kPexProxyErrorHandshake);
  }
}

TEST_F(ProxyPeers, Socks5WithUserAndPassword) {
  NEED(microsocks, Microsocks);
  CPexProxyConnectSocket socket;
  ASSERT_EQ(Connect(socket, kPexProxySocks5, microsocks->port, kSocksUser, kSocksPassword), 1);
  ExpectRoundTrip(socket);

  CPexProxyConnectSocket wrong;
  EXPECT_EQ(Connect(wrong, kPexProxySocks5, microsocks->port, kSocksUser, "not-the-password"), 0);
  EXPECT_EQ(wrong.GetLastProxyError(), kPexProxyErrorLogin);

  CPexProxyConnectSocket none;
  EXPECT_EQ(Connect(none, kPexProxySocks5, microsocks->port, nullptr, nullptr), 0);
  EXPECT_EQ(none.GetLastProxyError(), kPexProxyErrorNoMethod);

  CPexProxyConnectSocket refused;
  EXPECT_EQ(Connect(refused, kPexProxySocks5, microsocks->port, kSocksUser, kSocksPassword, ClosedPort()), 0);
  EXPECT_EQ(refused.GetLastProxyError(), kPexProxyErrorHandshake);
}

TEST_F(ProxyPeers, HttpConnectWithBasicLogin) {
  NEED(tinyproxy, Tinyproxy);
  CPexProxyConnectSocket socket;
  ASSERT_EQ(Connect(socket, kPexProxyHttp, tinyproxy->port, kHttpUser, kHttpPassword), 1);
  ExpectRoundTrip(socket);

  for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
    CPexProxyConnectSocket wrong;
    EXPECT_EQ(Connect(wrong, kPexProxyHttp, tinyproxy->port, password ? kHttpUser : nullptr, password), 0);
    EXPECT_EQ(wrong.GetLastProxyError(), kPexProxyErrorHandshake);
  }

  CPexProxyConnectSocket refused;
  EXPECT_EQ(Connect(refused, kPexProxyHttp, tinyproxy->port, kHttpUser, kHttpPassword, ClosedPort()), 0);
  EXPECT_EQ(refused.GetLastProxyError(), kPexProxyErrorHandshake);
}

}  // namespace
