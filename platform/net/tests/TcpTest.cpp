/*
 * Runs the TCP helpers against real sockets, with every connection going over loopback. The tests
 * cover turning a host name into an address, one full exchange from listen to close, a refused
 * connect and a connect that runs into its deadline. Each test that listens asks for port 0 and
 * reads the port it was given back from the listener, so no fixed port has to be free.
 */
#include "platform/net/Tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(Tcp, ResolveForms) {
  sockaddr_in a;
  ASSERT_TRUE(plat::ResolveIpv4("", 80, &a));
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(a.sin_port, htons(80));
  ASSERT_TRUE(plat::ResolveIpv4("127.0.0.1", 21297, &a));
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  ASSERT_TRUE(plat::ResolveIpv4("localhost", 1, &a));
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  // Cleared first, so the EINVAL checked below must come from this failed lookup and not from an
  // earlier call.
  errno = 0;
  EXPECT_FALSE(plat::ResolveIpv4("no-such-host.invalid", 1, &a));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(plat::ResolveIpv4(std::string(128, 'a'), 1, &a));
}

TEST(Tcp, ConnectAcceptSendReceive) {
  const int listener = plat::TcpListen("127.0.0.1", 0);
  ASSERT_GE(listener, 0);
  const std::uint16_t port = plat::LocalPort(listener);
  ASSERT_NE(port, 0);
  const int unconnected = plat::TcpSocket();
  EXPECT_FALSE(plat::IsConnected(unconnected));
  EXPECT_EQ(plat::ConnectTimeSeconds(-1), -1);
  // Descriptor 0 is a valid number but is expected to fail like -1, since only a connected TCP
  // socket has a connect time.
  EXPECT_EQ(plat::ConnectTimeSeconds(0), -1);
  int error = 0;
  const int client = plat::TcpConnectTo("127.0.0.1", port, 2000, &error);
  ASSERT_GE(client, 0) << error;
  EXPECT_TRUE(plat::IsConnected(client));
  EXPECT_EQ(plat::ConnectTimeSeconds(client), 0);
  const int server = plat::TcpAccept(listener);
  ASSERT_GE(server, 0);
  EXPECT_EQ(plat::SendAllWithin(client, "hello", 5, 1000), 5u);
  char buf[8] = {};
  EXPECT_EQ(plat::RecvSome(server, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // A send to a peer that has gone raises no signal; it fails.
  plat::CloseSocket(server);
  std::vector<char> big(1 << 16, 'x');
  // The first sends after the close may still succeed, because the kernel takes the bytes before
  // the peer's reset is seen. The loop therefore repeats, up to 50 times 64 KiB, and stops at the
  // first negative result.
  long last = 0;
  for (int i = 0; i < 50 && last >= 0; ++i) last = plat::SendSome(client, big.data(), big.size());
  EXPECT_LT(last, 0);
  plat::CloseSocket(client);
  plat::CloseSocket(unconnected);
  plat::CloseSocket(listener);
}

TEST(Tcp, RefusedConnectFailsAtOnce) {
  const int listener = plat::TcpListen("127.0.0.1", 0);
  const std::uint16_t port = plat::LocalPort(listener);
  // Closing the listener leaves a port number that was just valid but has nobody listening on it.
  plat::CloseSocket(listener);
  int error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::TcpConnectTo("127.0.0.1", port, 5000, &error), -1);
  EXPECT_EQ(error, ECONNREFUSED);
  // Well under the 5 second limit passed in, so a refusal that was only reported at the deadline
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(plat::TcpConnectTo("no-such-host.invalid", port, 5000, &error), -1);
  EXPECT_EQ(error, EINVAL);
}

TEST(Tcp, ConnectDeadlineIsHonoured) {
  // A listener that never accepts, with a full backlog: further connects get no answer.
  const int listener = plat::TcpListen("127.0.0.1", 0, 0);
  ASSERT_GE(listener, 0);
  const std::uint16_t port = plat::LocalPort(listener);
  std::vector<int> clients;
  bool timedOut = false;
  for (int i = 0; i < 16 && !timedOut; ++i) {
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    const int fd = plat::TcpConnectTo("127.0.0.1", port, 300, &error);
    const auto took = std::chrono::steady_clock::now() - start;
    if (fd >= 0) {
      // Kept open until the end: these connections fill the backlog that makes a later connect
      // hang.
      clients.push_back(fd);
      continue;
    }
    EXPECT_EQ(error, ETIMEDOUT);
    // Slightly under the 300 ms limit to allow for timer rounding; the upper bound is loose for
    // slow machines.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(3));
    timedOut = true;
  }
  EXPECT_TRUE(timedOut);
  for (int fd : clients) plat::CloseSocket(fd);
  plat::CloseSocket(listener);
}

}  // namespace
