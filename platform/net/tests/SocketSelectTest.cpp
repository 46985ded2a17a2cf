/*
 * Runs SocketSelect over a real loopback connection, with the watch and the receiving queue on the
 * test's own thread. The watch acts only while that thread peeks or waits, so NextEvent both
 * drives it and collects its messages. One test follows data, the pause until Rearm and an orderly
 * close; the other breaks the connection and expects an error in the message.
 */
#include "platform/net/SocketSelect.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/net/Tcp.h"

namespace {

constexpr std::uint32_t kEventMessage = 0x2B11;

// The next socket message on this thread, waited for at most timeoutMs.
bool NextEvent(plat::Msg& msg, std::uint32_t timeoutMs = 2000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Equal lower and upper bounds let only this message number through; others stay in the queue.
    if (plat::PeekMessage(&msg, 0, kEventMessage, kEventMessage, plat::kPeekRemove)) return true;
    plat::WaitMessage(20);
  }
  return false;
}

struct Pair {
  Pair() {
    listener = plat::TcpListen("127.0.0.1", 0);
    // The kernel completes the handshake from the listen backlog, so one thread can connect first
    // and accept afterwards.
    client = plat::TcpConnectTo("127.0.0.1", plat::LocalPort(listener), 2000);
    server = plat::TcpAccept(listener);
  }
  ~Pair() {
    plat::CloseSocket(client);
    plat::CloseSocket(server);
    plat::CloseSocket(listener);
  }
  int listener = -1, client = -1, server = -1;
};

TEST(SocketSelect, ReadThenOrderlyClose) {
  plat::EnsureThreadQueue();
  Pair p;
  ASSERT_GE(p.server, 0);
  // Declared after the pair and so destroyed before it: the watch ends while its descriptor is
  // still open.
  plat::SocketSelect select;
  ASSERT_TRUE(select.Start(p.client, plat::kNetRead, 0, kEventMessage));
  ASSERT_EQ(plat::SendSome(p.server, "abc", 3), 3);
  plat::Msg msg;
  ASSERT_TRUE(NextEvent(msg));
  EXPECT_EQ(static_cast<int>(msg.wParam), p.client);
  EXPECT_EQ(plat::NetEvent(msg.lParam), plat::kNetRead);
  EXPECT_EQ(plat::NetError(msg.lParam), 0);
  // Paused until rearmed: unread data posts nothing more.
  EXPECT_FALSE(NextEvent(msg, 150));
  char buf[8];
  // The bytes are read before Rearm, or the next message would report them again instead of the
  // close.
  EXPECT_EQ(plat::RecvSome(p.client, buf, sizeof buf), 3);
  select.Rearm();
  shutdown(p.server, SHUT_WR);
  ASSERT_TRUE(NextEvent(msg));
  EXPECT_EQ(plat::NetEvent(msg.lParam), plat::kNetClose);
  EXPECT_EQ(plat::NetError(msg.lParam), 0);
  EXPECT_FALSE(select.Active());
}

TEST(SocketSelect, ResetCarriesTheError) {
  plat::EnsureThreadQueue();
  Pair p;
  ASSERT_GE(p.server, 0);
  plat::SocketSelect select;
  ASSERT_TRUE(select.Start(p.client, plat::kNetRead, 0, kEventMessage));
  // Lingering switched on with a time of 0 makes the close send a reset instead of an orderly end.
  linger hard{1, 0};
  setsockopt(p.server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  plat::CloseSocket(p.server);
  // Keeps the destructor of Pair from closing this number a second time.
  p.server = -1;
  plat::Msg msg;
  ASSERT_TRUE(NextEvent(msg));
  EXPECT_EQ(plat::NetEvent(msg.lParam), plat::kNetClose);
  EXPECT_NE(plat::NetError(msg.lParam), 0);
}

}  // namespace
