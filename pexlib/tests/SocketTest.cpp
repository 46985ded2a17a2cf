// The client socket against the server end over loopback.
#include "pexlib/PexSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pexlib/PexServerLink.h"
#include "platform/core/Sync.h"
#include "platform/msg/Queue.h"
#include "platform/net/Tcp.h"

#include <sys/socket.h>

namespace {

// Sixteen bytes, the 128 key bits passed to CPexSocket. Both ends use this array, as neither could
// read the other's messages with a different key.
const std::uint8_t kKey[16] = {'l', 'o', 'o', 'p', 'b', 'a', 'c', 'k', '-', 'l', 'i', 'n', 'k', 'k', 'e', 'y'};
// Passed on with sizeof, which gives 21: the 20 characters and the closing zero.
const char kGreeting[] = "Hello! Game Channel.";

PexLinkSettings Settings() {
  PexLinkSettings s;
  s.key.assign(kKey, kKey + 16);
  return s;
}

// The message borrows the bytes of text and does not copy them, so the string must outlive it. A
// temporary is fine inside one call, as in Notify(c, Text(7, "last words")), but a message kept in
// a variable needs a named string beside it. Empty text gives a null pointer and length 0.
PexMessage Text(std::uint32_t code, const std::string& text) {
  PexMessage m;
  m.header.code = code;
  m.length = static_cast<std::int32_t>(text.size());
  m.data = text.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  return m;
}

// Makes a copy, so the result stays valid after the message is freed. With a length of 0 or less
// the data pointer is not touched.
std::string DataOf(const PexMessage& m) {
  return m.length > 0 ? std::string(reinterpret_cast<const char*>(m.data), static_cast<std::size_t>(m.length)) : "";
}

// One delivery taken from the test thread's queue.
struct Delivery {
  PexMessageInfo info;
  std::uint32_t code = 0;
  std::string data;
};

// Waits (bounded) for the next message 2025 on the calling thread and frees its blocks.
bool NextDelivery(Delivery& out, std::uint32_t timeoutMs = 5000) {
  // Looks at the calling thread's own queue, so it finds deliveries only on the thread whose id
  // was given to the socket as owner.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    plat::Msg msg;
    // The filter takes nothing but the delivery message, and other messages stay in the queue.
    // wParam and lParam hold pointers to two heap blocks that now belong to the receiver.
    if (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
      auto* info = reinterpret_cast<PexMessageInfo*>(msg.wParam);
      auto* message = reinterpret_cast<PexMessage*>(msg.lParam);
      // Everything the tests look at is copied before the two blocks are freed below.
      out.info = *info;
      out.code = message->header.code;
      out.data = DataOf(*message);
      delete info;
      PexDeleteMessage(message);
      return true;
    }
    // Waits in short slices so that the deadline is looked at again even when nothing arrives.
    plat::WaitMessage(20);
  }
  return false;
}

// Frees whatever deliveries are still queued, so nothing leaks at the end of a test.
void DrainDeliveries() {
  Delivery d;
  // Each round starts a new 50 ms wait, so the loop ends once the queue has been quiet for that
  // long.
  while (NextDelivery(d, 50)) {
  }
}

// Gives each test a running server and an unconnected client socket whose deliveries go to the
// test thread. Server callbacks add to greeted_ under m_, and cv_ wakes WaitGreeted.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue has to exist before Connect, because the thread id returned here is the address
    // for deliveries.
    ownerThread_ = plat::EnsureThreadQueue();
    server_.OnGreeted([this](CPexServer::ConnectionId c) {
      std::lock_guard<std::mutex> hold(m_);
      greeted_.push_back(c);
      cv_.notify_all();
    });
    // Goes through the virtual Handle, so a derived fixture can change the server's answers
    // without registering anything itself.
    server_.OnRequest([this](CPexServer::ConnectionId c, PexRequest& r) { Handle(c, r); });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    // The queue is drained last, so that it also catches what was posted while the two ends were
    // shutting down.
    socket_.Close();
    server_.Stop();
    DrainDeliveries();
  }

  // Default server behaviour: echo with code 10, when a reply is wanted.
  virtual void Handle(CPexServer::ConnectionId c, PexRequest& r) {
    if (r.info.replyWanted) {
      // Kept in a named string because Text only borrows the bytes.
      const std::string data = DataOf(*r.message);
      server_.Reply(c, r.info.messageId, Text(10, data));
    }
  }

  int Connect() {
    // The 5 is the connect time-out in seconds. The result is 1 for a connection and 0 for a
    // failure.
    return socket_.Connect("127.0.0.1", server_.Port(), 5, 0, ownerThread_, 0, kGreeting, sizeof kGreeting, 0, 0);
  }
  CPexServer::ConnectionId WaitGreeted(std::size_t count = 1) {
    // Connect can return before the server has read the greeting, so a test that needs the
    // server's connection id waits here. count starts at 1 and picks the connection in order of
    // greeting: 2 gives greeted_[1]. The result is 0 when five seconds pass first.
    std::unique_lock<std::mutex> hold(m_);
    cv_.wait_for(hold, std::chrono::seconds(5), [&] { return greeted_.size() >= count; });
    return greeted_.size() >= count ? greeted_[count - 1] : 0;
  }
  int Request(const std::string& data, std::string* answer, int* timedOut, std::uint32_t waitMs = 5000,
              std::uint32_t code = 201001) {
    PexMessageInfo info;
    info.replyWanted = 1;
    const PexMessage message = Text(code, data);
    PexMessage reply;
    const int rc = socket_.SendRequest(&info, &message, &reply, timedOut, waitMs, 0, 0, 1, "127.0.0.1", server_.Port());
    // Only a result of 1 fills the reply. The struct itself is on the stack, so just its data is
    // freed, after the copy for the caller, who may pass null for answer.
    if (rc == 1) {
      EXPECT_EQ(reply.header.code, 10u);
      if (answer) *answer = DataOf(reply);
      PexFreeMessageData(&reply);
    }
    return rc;
  }

  std::uint32_t ownerThread_ = 0;
  CPexServer server_{Settings()};
  CPexSocket socket_{kKey, 128, kPexCipherLayer, 0, 1, kPexMaxChunk};
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<CPexServer::ConnectionId> greeted_;
};

TEST_F(SocketTest, ConnectGreetRequestAndReply) {
  ASSERT_EQ(Connect(), 1);
  EXPECT_NE(socket_.GetConnectionId(), 0u);
  EXPECT_TRUE(socket_.IsConnected());
  ASSERT_NE(WaitGreeted(), 0u);
  // An empty message, a short one and one that needs several frames.
  for (const std::string& data : {std::string(), std::string("ping"), std::string(9000, 'r')}) {
    std::string answer;
    // The value -1 is neither outcome, so the 0 expected below must have been written by the call.
    int timedOut = -1;
    ASSERT_EQ(Request(data, &answer, &timedOut), 1);
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(answer, data);
  }
  // No reply wanted: back as soon as it is sent.
  PexMessageInfo info;
  const std::string report = "report";
  const PexMessage note = Text(201162, report);
  int timedOut = -1;
  EXPECT_EQ(socket_.SendRequest(&info, &note, nullptr, &timedOut, 1, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(timedOut, 0);
}

TEST_F(SocketTest, NotificationsArriveAsMessage2025) {
  ASSERT_EQ(Connect(), 1);
  const auto c = WaitGreeted();
  ASSERT_TRUE(server_.Notify(c, Text(221170, "a play")));
  Delivery d;
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.code, 221170u);
  EXPECT_EQ(d.data, "a play");
  EXPECT_EQ(d.info.messageId, 1u);
  // Connection events arrive through the same queue message, and only the info block tells them
  // from server messages.
  EXPECT_FALSE(PexIsConnectionEvent(d.info));
  EXPECT_EQ(d.info.connectionId, socket_.GetConnectionId());
  EXPECT_EQ(static_cast<int>(d.info.socket), socket_.GetSocket());
}

TEST_F(SocketTest, FramesInOneReadAndAcrossReads) {
  ASSERT_EQ(Connect(), 1);
  const auto c = WaitGreeted();
  // A link of its own builds the frames, so the test can choose how the bytes are cut into sends.
  // Its ids and sequence run on from the first buffer to the second.
  CPexServerLink builder(Settings());
  CPexByteBuffer two, split;
  ASSERT_TRUE(builder.BuildNotification(Text(1001, "first"), two));
  ASSERT_TRUE(builder.BuildNotification(Text(1002, std::string(5000, 's')), two));  // two frames itself
  ASSERT_TRUE(server_.SendRaw(c, two.Data(), two.Length()));
  Delivery d;
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.code, 1001u);
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.code, 1002u);
  EXPECT_EQ(d.data.size(), 5000u);
  // One frame in three pieces with pauses between them.
  ASSERT_TRUE(builder.BuildNotification(Text(1003, "third"), split));
  // The pieces are bytes 0 to 2, 3 to 69 and the rest. The first cut falls inside the four byte
  // length word, so the client has to keep even a partial length between reads.
  const std::uint32_t cuts[] = {0, 3, 70, split.Length()};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(server_.SendRaw(c, split.At(cuts[i]), cuts[i + 1] - cuts[i]));
    // The pause lets the client read one piece before the next is sent; otherwise the pieces could
    // arrive together.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.code, 1003u);
  EXPECT_EQ(d.data, "third");
}

TEST_F(SocketTest, BadLengthWordIsASocketErrorAtOnce) {
  ASSERT_EQ(Connect(), 1);
  const auto c = WaitGreeted();
  const std::uint8_t huge[4] = {0x00, 0x00, 0x00, 0x40};  // 1 GiB: never waited for
  ASSERT_TRUE(server_.SendRaw(c, huge, 4));
  Delivery d;
  // No byte follows the length word, so the error can only come from the value itself.
  ASSERT_TRUE(NextDelivery(d, 2000));
  EXPECT_TRUE(PexIsConnectionEvent(d.info));
  EXPECT_EQ(d.code, kPexEventSocketError);
  EXPECT_EQ(d.info.connectionId, socket_.GetConnectionId());
}

TEST_F(SocketTest, PeerCloseIsReportedOnceAfterTheDataBeforeIt) {
  ASSERT_EQ(Connect(), 1);
  const auto c = WaitGreeted();
  ASSERT_TRUE(server_.Notify(c, Text(7, "last words")));
  server_.Disconnect(c);
  Delivery d;
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.code, 7u);
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_TRUE(PexIsConnectionEvent(d.info));
  EXPECT_EQ(d.code, kPexEventPeerClosed);
  // A second report of the same close would show up within this wait.
  EXPECT_FALSE(NextDelivery(d, 300));
}

TEST_F(SocketTest, RefusedConnectFailsWithoutDelivery) {
  // Read while the server still runs. After Stop nobody listens on this port, so the connect is
  // refused.
  const std::uint16_t port = server_.Port();
  server_.Stop();
  EXPECT_EQ(socket_.Connect("127.0.0.1", port, 5, 0, ownerThread_, 0, kGreeting, sizeof kGreeting, 0, 0), 0);
  EXPECT_EQ(socket_.GetConnectionId(), 0u);
  EXPECT_EQ(socket_.GetSocket(), -1);
  Delivery d;
  EXPECT_FALSE(NextDelivery(d, 200));
  int timedOut = -1;
  EXPECT_EQ(Request("x", nullptr, &timedOut, 100), 0);
}

TEST_F(SocketTest, RestartGivesANewConnectionId) {
  ASSERT_EQ(Connect(), 1);
  const auto first = socket_.GetConnectionId();
  // Makes sure the first connection has its entry in greeted_, so that the new one becomes entry 2
  // below.
  WaitGreeted(1);
  socket_.Close();
  EXPECT_EQ(socket_.GetConnectionId(), 0u);
  socket_.Close();  // harmless twice
  ASSERT_EQ(Connect(), 1);
  const auto second = socket_.GetConnectionId();
  // With different ids, an owner can tell a delivery left over from the old connection from one of
  // the new.
  EXPECT_NE(second, first);
  const auto c = WaitGreeted(2);
  ASSERT_TRUE(server_.Notify(c, Text(5, "again")));
  Delivery d;
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_EQ(d.info.connectionId, second);
}

// Holds back the reply to requests with code 1 until told.
class LateReplyTest : public SocketTest {
 protected:
  void Handle(CPexServer::ConnectionId c, PexRequest& r) override {
    if (r.message->header.code == 1) {
      // The lock is needed because the test thread reads heldId_ while the server's callback may
      // be writing it.
      std::lock_guard<std::mutex> hold(lateLock_);
      heldId_ = r.info.messageId;
      heldConnection_ = c;
      return;
    }
    if (r.message->header.code == 2) {
      // The late answer to the held request goes out just before this one's own.
      std::uint32_t held;
      {
        std::lock_guard<std::mutex> hold(lateLock_);
        held = heldId_;
      }
      // heldId_ is not cleared, so each request with code 2 is preceded by another stale reply.
      // The lock is already released here, before anything is sent.
      if (held != 0) server_.Reply(c, held, Text(10, "stale"));
    }
    SocketTest::Handle(c, r);
  }
  std::mutex lateLock_;
  std::uint32_t heldId_ = 0;
  CPexServer::ConnectionId heldConnection_ = 0;
};

TEST_F(LateReplyTest, LateReplyNeverEndsTheNextWait) {
  ASSERT_EQ(Connect(), 1);
  WaitGreeted();
  int timedOut = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Request("A", nullptr, &timedOut, 300, 1), 0);
  EXPECT_EQ(timedOut, 1);
  // Asked for 300 ms; the 20 ms less leave room for coarse timers.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));
  for (int i = 0; i < 5; ++i) {
    std::string answer;
    ASSERT_EQ(Request("B" + std::to_string(i), &answer, &timedOut, 5000, 2), 1);
    // Had the stale reply ended the wait, the answer would be "stale" instead of, say, "B0".
    EXPECT_EQ(answer, "B" + std::to_string(i));
  }
  // Late replies are dropped quietly: no socket error reached the owner.
  Delivery d;
  EXPECT_FALSE(NextDelivery(d, 200));
}

TEST_F(LateReplyTest, CloseWhileARequestWaitsEndsItAtOnce) {
  ASSERT_EQ(Connect(), 1);
  WaitGreeted();
  // The request would wait three times longer than the test waits for it: only the close ends it
  // in time.
  std::atomic<int> result{-1}, timedOut{-1};
  plat::Event ended(true, false);
  std::thread waiter([&] {
    int late = -1;
    result = Request("held", nullptr, &late, 30000, 1);
    // Both results are stored before the event is set, so whoever sees the event also sees them.
    timedOut = late;
    ended.Set();
  });
  // Closed only once the server holds the request, so it is surely in flight.
  bool held = false;
  // Polls for at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !held; ++i) {
    {
      std::lock_guard<std::mutex> hold(lateLock_);
      held = heldId_ != 0;
    }
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  socket_.Close();
  const bool endedByClose = ended.Wait(10000);
  // Joined before any ASSERT: a failed ASSERT leaves the function, and destroying a thread that is
  // still joinable ends the whole program.
  waiter.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(endedByClose);
  EXPECT_EQ(result.load(), 0);
  // A wait cut short by Close reports timedOut as 1, while a request refused before any wait
  // reports 0, as checked below.
  EXPECT_EQ(timedOut.load(), 1);
  // A request on the closed socket refuses without waiting.
  int late = -1;
  EXPECT_EQ(Request("after", nullptr, &late, 5000, 2), 0);
  EXPECT_EQ(late, 0);
}

TEST_F(SocketTest, TwoThreadsRequestingAtOnceEachGetTheirOwnReplies) {
  ASSERT_EQ(Connect(), 1);
  WaitGreeted();
  std::atomic<int> failures{0};
  // Both threads share the one socket. Every request differs by tag and number, for instance "a3"
  // followed by 9000 times "a", so a reply handed to the wrong thread cannot match.
  auto worker = [&](char tag) {
    for (int i = 0; i < 15; ++i) {
      // Large enough for several frames each, so interleaved frames would break messages.
      const std::string data = std::string(1, tag) + std::to_string(i) + std::string(9000, tag);
      std::string answer;
      int timedOut = -1;
      if (Request(data, &answer, &timedOut) != 1 || answer != data) ++failures;
    }
  };
  std::thread a(worker, 'a'), b(worker, 'b');
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // Frames mixed up on the way could also have broken the link, which would be delivered here as a
  // connection event.
  Delivery d;
  EXPECT_FALSE(NextDelivery(d, 100));
}

TEST(SocketConnect, TheConnectTimeOutIsReal) {
  const std::uint32_t owner = plat::EnsureThreadQueue();
  // A listener with a full backlog that never accepts: a further connect gets no answer.
  const int listener = plat::TcpListen("127.0.0.1", 0, 0);
  ASSERT_GE(listener, 0);
  const std::uint16_t port = plat::LocalPort(listener);
  std::vector<int> fillers;
  for (int i = 0; i < 16; ++i) {
    const int fd = plat::TcpConnectTo("127.0.0.1", port, 200);
    // The first connect without an answer in 200 ms shows that the queue is full. The fillers stay
    // open until the measurement is over, as they hold the places in it.
    if (fd < 0) break;
    fillers.push_back(fd);
  }
  CPexSocket socket(kKey, 128, kPexCipherLayer, 0, 1, kPexMaxChunk);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Connect("127.0.0.1", port, 1, 0, owner, 0, kGreeting, sizeof kGreeting, 0, 0), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  // The time-out given is one second. The lower bound rules out a quick refusal, the upper one a
  // wait left to the system's much longer connect retries.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(4));
  for (int fd : fillers) plat::CloseSocket(fd);
  plat::CloseSocket(listener);
}

TEST(SocketSend, AMessageNotSentWholeBreaksTheLinkVisibly) {
  const std::uint32_t owner = plat::EnsureThreadQueue();
  // A peer that accepts and then never reads, with small buffers on both sides.
  const int small = 16 * 1024;
  const int listener = plat::TcpSocket();
  // Set before listen, because an accepted socket takes its buffer size from the listener.
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address;
  ASSERT_TRUE(plat::ResolveIpv4("127.0.0.1", 0, &address));
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const int fd = plat::TcpSocket();
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // The address was bound with port 0, so the port the system picked has to be asked for.
  ASSERT_TRUE(plat::TcpConnect(fd, "127.0.0.1", plat::LocalPort(listener), 2000));
  const int peer = plat::TcpAccept(listener);
  ASSERT_GE(peer, 0);

  CPexSocket socket(kKey, 128, kPexCipherLayer, 0, 1, kPexMaxChunk);
  // The socket takes over an already connected descriptor, and the test closes only peer and
  // listener itself.
  ASSERT_EQ(socket.Attach(fd, 0, owner, 0, kGreeting, sizeof kGreeting, 0, "127.0.0.1", 1, 5), 1);
  // 2 MiB is 128 times the requested buffer size, so the send has to stall long before the end.
  const std::string big(2 * 1024 * 1024, 'q');
  PexMessageInfo info;
  const PexMessage message = Text(221080, big);
  int timedOut = -1;
  EXPECT_EQ(socket.SendRequest(&info, &message, nullptr, &timedOut, 1000, 0, 0, 1, nullptr, 0), 0);
  // The failure lies in the sending and not in waiting for a reply, so it does not count as a
  // time-out.
  EXPECT_EQ(timedOut, 0);
  Delivery d;
  ASSERT_TRUE(NextDelivery(d));
  EXPECT_TRUE(PexIsConnectionEvent(d.info));
  EXPECT_EQ(d.code, kPexEventSocketError);
  // Reported once; later requests are refused at once.
  const std::string small_text = "after";
  const PexMessage after = Text(1, small_text);
  EXPECT_EQ(socket.SendRequest(&info, &after, nullptr, &timedOut, 1000, 0, 0, 1, nullptr, 0), 0);
  EXPECT_FALSE(NextDelivery(d, 200));
  socket.Close();
  plat::CloseSocket(peer);
  plat::CloseSocket(listener);
}

}  // namespace
