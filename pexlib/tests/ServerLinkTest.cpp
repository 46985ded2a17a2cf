/*
 * Tests the server end of the link at two levels: CPexServerLink fed with bytes in memory, then a
 * running CPexServer reached through a loopback socket. The client's side is built by hand, as a
 * greeting followed by request frames, with one sequence counter carried from request to request.
 * In memory, the tests look at what Feed returns and which requests it collects, and they walk the
 * frames the link builds. Over loopback, callbacks are registered before Start, and RawClient
 * sends the stream and then reads a reply frame or the end of the connection.
 */
#include "pexlib/PexServerLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Tcp.h"

namespace {

PexLinkSettings Settings() {
  PexLinkSettings s;
  s.key = {'s', 'e', 'r', 'v', 'e', 'r', '-', 'l', 'i', 'n', 'k', '-', 'k', 'e', 'y', '!'};
  return s;
}

// The length word is little endian and counts the closing zero. The default text has 20
// characters, so the block is 15 00 00 00, the text and a zero, 25 bytes in all.
std::vector<std::uint8_t> Greeting(const std::string& text = "Hello! Game Channel.") {
  const auto n = static_cast<std::uint32_t>(text.size() + 1);
  std::vector<std::uint8_t> g;
  for (int i = 0; i < 4; ++i) g.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  for (char c : text) g.push_back(static_cast<std::uint8_t>(c));
  g.push_back(0);
  return g;
}

// The frames a client sends for one request.
std::vector<std::uint8_t> RequestFrames(const PexLinkSettings& s, std::uint32_t code, std::uint32_t id,
                                        const std::string& data, std::uint32_t& sequence) {
  // The message only borrows the bytes of data, which is enough because they are encoded before
  // this function returns.
  PexMessage m;
  m.header.code = code;
  m.length = static_cast<std::int32_t>(data.size());
  m.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
  CPexByteBuffer chunks, frames;
  EXPECT_GT(PexEncodeMessage(m, s.key.data(), s.keyBits, s.cipherFlags, 0, s.maxChunk, chunks), 0);
  EXPECT_GT(PexBuildMessageFrames(chunks, kPexFrameMessage, id, 1, true, sequence, frames), 0);
  return {frames.Data(), frames.Data() + frames.Length()};
}

// One byte per Feed puts a boundary at every possible place, inside length words and headers too.
// Feed has to return true for an incomplete frame as well, and the 9000 byte request has to come
// back as one message.
TEST(ServerLink, GreetingThenRequestsByteByByte) {
  const auto s = Settings();
  CPexServerLink link(s);
  std::uint32_t sequence = 0;
  auto stream = Greeting();
  const auto a = RequestFrames(s, 201001, 1, "version 4.1", sequence);
  const auto b = RequestFrames(s, 221080, 2, std::string(9000, 'k'), sequence);
  stream.insert(stream.end(), a.begin(), a.end());
  stream.insert(stream.end(), b.begin(), b.end());
  std::vector<PexRequest> requests;
  for (std::uint8_t byte : stream) ASSERT_TRUE(link.Feed(&byte, 1, requests));
  EXPECT_EQ(link.Greeting(), "Hello! Game Channel.");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].info.messageId, 1u);
  EXPECT_EQ(requests[0].info.replyWanted, 1u);
  EXPECT_EQ(requests[0].message->header.code, 201001u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(requests[0].message->data), 11), "version 4.1");
  EXPECT_EQ(requests[1].message->length, 9000);
}

TEST(ServerLink, RefusesBadGreetingsAndBrokenFrames) {
  const auto s = Settings();
  std::vector<PexRequest> requests;
  {
    CPexServerLink link(s);
    const auto g = Greeting("Hello! Other Channel.");
    EXPECT_FALSE(link.Feed(g.data(), static_cast<std::uint32_t>(g.size()), requests));
  }
  {
    CPexServerLink link(s);
    std::uint8_t huge[4];
    // Only these four bytes are ever fed, so the refusal has to come from the length itself and
    // not from a body that failed to arrive.
    PexStoreU32(huge, 0x7FFFFFFF);
    EXPECT_FALSE(link.Feed(huge, 4, requests));
  }
  {
    CPexServerLink link(s);
    auto stream = Greeting();
    std::uint32_t sequence = 0;
    // The greeting before this frame is a good one, so only the damaged frame can make Feed return
    // false.
    auto frame = RequestFrames(s, 1, 1, "x", sequence);
    frame.back() ^= 1;  // CRC no longer matches
    stream.insert(stream.end(), frame.begin(), frame.end());
    EXPECT_FALSE(link.Feed(stream.data(), static_cast<std::uint32_t>(stream.size()), requests));
  }
  EXPECT_TRUE(requests.empty());
}

TEST(ServerLink, RepliesAndNotificationsAreFramedForTheClient) {
  const auto s = Settings();
  CPexServerLink link(s);
  PexMessage m;
  m.header.code = 10;
  CPexByteBuffer out;
  ASSERT_TRUE(link.BuildReply(7, m, out));
  ASSERT_TRUE(link.BuildNotification(m, out));
  ASSERT_TRUE(link.BuildNotification(m, out));
  // Message id 0 is refused, and nothing may be appended for it: the last check finds the end of
  // out right after the third frame.
  EXPECT_FALSE(link.BuildReply(0, m, out));
  // Type, message id and sequence. A reply carries the id of its request, notifications count
  // their own ids from 1, and the sequence runs on through both kinds.
  const std::uint32_t expect[][3] = {{kPexFrameReply, 7, 1}, {kPexFrameMessage, 1, 2}, {kPexFrameMessage, 2, 3}};
  std::uint32_t pos = 0;
  for (const auto& e : expect) {
    ASSERT_LT(pos, out.Length());
    const std::uint32_t l = out.ReadU32(pos);
    ASSERT_TRUE(PexVerifyFrame(out.At(pos), l, kPexMaxChunk));
    const PexFrameHeader h = PexReadFrameHeader(out.At(pos + 4));
    EXPECT_EQ(h.type, e[0]);
    EXPECT_EQ(h.messageId, e[1]);
    EXPECT_EQ(h.sequence, e[2]);
    EXPECT_EQ(h.last, 1u);
    // The length word does not count its own four bytes.
    pos += l + 4;
  }
  EXPECT_EQ(pos, out.Length());
}

// A blocking test client over a plain socket.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(plat::TcpConnectTo("127.0.0.1", port, 2000)) {
    // ReadExact takes an empty read for a failure, so the socket has to block until data comes or
    // the receive time-out ends.
    if (fd_ >= 0) plat::SetNonBlocking(fd_, false);
  }
  ~RawClient() { plat::CloseSocket(fd_); }
  bool Send(const std::vector<std::uint8_t>& bytes) {
    return plat::SendAllWithin(fd_, bytes.data(), bytes.size(), 2000) == bytes.size();
  }
  // Reads one frame (bounded wait).
  bool ReadFrame(std::vector<std::uint8_t>& frame) {
    frame.assign(4, 0);
    if (!ReadExact(frame.data(), 4)) return false;
    const std::uint32_t l = PexLoadU32(frame.data());
    // Checked before the resize, so that a bad length word cannot ask for a huge buffer.
    if (!PexFrameLengthOk(l, kPexMaxChunk)) return false;
    frame.resize(l + 4);
    return ReadExact(frame.data() + 4, l);
  }
  bool ReadExact(std::uint8_t* p, std::size_t n) {
    // The five seconds hold for each receive, not for the whole read, so data that trickles in can
    // take longer.
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (n > 0) {
      const long got = plat::RecvSome(fd_, p, n);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  // True when the server closed the connection.
  bool SeesClose() {
    std::uint8_t byte;
    return !ReadExact(&byte, 1);
  }
  int fd_;
};

TEST(Server, AnswersRequestsOverLoopback) {
  const auto s = Settings();
  CPexServer server(s);
  std::atomic<int> greeted{0};
  server.OnGreeted([&](CPexServer::ConnectionId) { ++greeted; });
  server.OnRequest([&](CPexServer::ConnectionId c, PexRequest& r) {
    PexMessage reply;
    reply.header.code = 10;
    reply.length = r.message->length;
    // The echo lends the request's own bytes to the reply, so the handler has nothing to free.
    reply.data = r.message->data;
    server.Reply(c, r.info.messageId, reply);
  });
  ASSERT_TRUE(server.Start());
  RawClient client(server.Port());
  ASSERT_GE(client.fd_, 0);
  std::uint32_t sequence = 0;
  auto stream = Greeting();
  const auto request = RequestFrames(s, 201001, 1, "ping", sequence);
  stream.insert(stream.end(), request.begin(), request.end());
  ASSERT_TRUE(client.Send(stream));
  std::vector<std::uint8_t> frame;
  ASSERT_TRUE(client.ReadFrame(frame));
  PexFrameView view;
  ASSERT_TRUE(PexVerifyFrame(frame.data(), PexLoadU32(frame.data()), kPexMaxChunk));
  ASSERT_TRUE(PexParseFrame(frame.data(), PexLoadU32(frame.data()), view));
  EXPECT_EQ(view.header.type, kPexFrameReply);
  EXPECT_EQ(view.header.messageId, 1u);
  CPexReplyAssembler replies;
  replies.Begin(1);
  CPexByteBuffer complete;
  int id = 0;
  ASSERT_EQ(replies.Add(view, 0, 0, complete, &id), PexAssembly::kComplete);
  PexMessageInfo* info;
  PexMessage* message;
  ASSERT_EQ(PexDecodeMessage(complete.Data(), complete.Length(), &info, &message, s.key.data(), 128, 0, 0, kPexMaxChunk), 1);
  EXPECT_EQ(message->header.code, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(message->data), 4), "ping");
  // Decoding hands over two separate blocks, and each has its own way to be freed.
  delete info;
  PexDeleteMessage(message);
  EXPECT_EQ(greeted.load(), 1);
}

TEST(Server, ClosesAConnectionThatBreaksTheProtocol) {
  CPexServer server(Settings());
  std::mutex m;
  std::condition_variable cv;
  int closed = 0;
  server.OnClosed([&](CPexServer::ConnectionId) {
    std::lock_guard<std::mutex> hold(m);
    ++closed;
    cv.notify_all();
  });
  ASSERT_TRUE(server.Start());
  RawClient client(server.Port());
  auto stream = Greeting();
  stream.insert(stream.end(), {0xFF, 0xFF, 0xFF, 0x7F});  // a length word no frame has
  ASSERT_TRUE(client.Send(stream));
  EXPECT_TRUE(client.SeesClose());
  std::unique_lock<std::mutex> hold(m);
  // The count is tested under the mutex before any waiting, so a close reported before this line
  // is not missed.
  EXPECT_TRUE(cv.wait_for(hold, std::chrono::seconds(5), [&] { return closed == 1; }));
}

}  // namespace
