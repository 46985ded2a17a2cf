/*
 * Turns a client's byte stream into decoded requests, turns messages into frames, and runs one
 * poll thread that carries both over TCP. Received bytes pass the greeting check, the frame
 * cutter, the assembler and the decoder before the request handler sees them. Outgoing messages
 * are built into a connection's output buffer under lock_, then an eventfd wakes the loop, which
 * does the sending. Handlers run with lock_ released, so they can queue answers themselves. Stop
 * joins the thread before it closes the remaining sockets.
 */
#include "pexlib/PexServerLink.h"

#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pexlib/PexLog.h"
#include "platform/net/Tcp.h"

// ---- One link ------------------------------------------------------------------------------

CPexServerLink::CPexServerLink(const PexLinkSettings& settings)
    : settings_(settings), cutter_(settings.maxChunk) {}

bool CPexServerLink::Feed(const std::uint8_t* bytes, std::uint32_t count, std::vector<PexRequest>& requests) {
  if (!greeted_) {
    // The greeting is one raw block [u32 n][n bytes] ahead of the first frame.
    const std::uint32_t had = pending_.Length();
    // The length word may arrive split over several calls: with 3 bytes pending and 10 received, 1
    // completes it and 9 remain for the text.
    const std::uint32_t want = had < 4 ? 4 - had : 0;
    const std::uint32_t head = std::min(want, count);
    if (head != 0) pending_.Append(bytes, head);
    bytes += head;
    count -= head;
    if (pending_.Length() < 4) return true;
    const std::uint32_t n = pending_.ReadU32(0);
    if (n == 0 || n > kMaxGreeting) return false;
    // Takes no more than the greeting still lacks, as the same read may already hold frames. With
    // n = 20, 4 bytes pending and 50 received, 20 go here and 30 to the cutter.
    const std::uint32_t rest = std::min(n + 4 - pending_.Length(), count);
    if (rest != 0) pending_.Append(bytes, rest);
    bytes += rest;
    count -= rest;
    if (pending_.Length() < n + 4) return true;
    const char* text = reinterpret_cast<const char*>(pending_.At(4));
    // strnlen stops at a terminating zero but does not need one, so a greeting compares equal with
    // or without it.
    greetingText_.assign(text, strnlen(text, n));
    if (!settings_.greeting.empty() && greetingText_ != settings_.greeting) return false;
    greeted_ = true;
    pending_ = CPexByteBuffer();
  }
  if (count != 0 && !cutter_.Feed(bytes, count)) return false;
  for (;;) {
    std::uint8_t* frame;
    std::uint32_t length;
    const auto result = cutter_.Peek(&frame, &length);
    if (result == CPexFrameCutter::Result::kNeedMore) return true;
    if (result == CPexFrameCutter::Result::kBadLength) return false;
    PexFrameView view;
    // The order matters: a frame is parsed only once verified. A type other than kPexFrameMessage
    // ends the link as a damaged frame does.
    const bool ok = PexVerifyFrame(frame, length, settings_.maxChunk) && PexParseFrame(frame, length, view) &&
                    view.header.type == kPexFrameMessage;
    if (!ok) {
      cutter_.Pop();
      return false;
    }
    CPexByteBuffer complete;
    const PexAssembly step = assembler_.Add(view, 0, 0, complete);
    // Popped only after Add, because the view was parsed from the frame the cutter still holds.
    cutter_.Pop();
    if (step == PexAssembly::kError) return false;
    if (step != PexAssembly::kComplete) continue;
    PexMessageInfo* info = nullptr;
    PexMessage* message = nullptr;
    // A message that fails to decode costs only itself: its frames were whole, so the stream is
    // still in step and the link goes on.
    if (!PexDecodeMessage(complete.Data(), complete.Length(), &info, &message, settings_.key.data(),
                          settings_.keyBits, settings_.cipherFlags, settings_.compressFlags, settings_.maxChunk)) {
      PexLog("server: a request that does not decode was dropped");
      continue;
    }
    PexRequest request;
    request.info = *info;
    delete info;
    request.message.reset(message);
    requests.push_back(std::move(request));
  }
}

bool CPexServerLink::Build(std::uint32_t type, std::uint32_t id, const PexMessage& message, CPexByteBuffer& out) {
  CPexByteBuffer chunks;
  if (PexEncodeMessage(message, settings_.key.data(), settings_.keyBits, settings_.cipherFlags,
                       settings_.compressFlags, settings_.maxChunk, chunks) <= 0)
    return false;
  CPexByteBuffer frames;
  // Numbering runs on a copy and is stored only once the frames are in out, so a failed build uses
  // up no sequence numbers.
  std::uint32_t sequence = sequence_;
  if (PexBuildMessageFrames(chunks, type, id, 0, settings_.crcOn, sequence, frames) <= 0) return false;
  if (out.Append(frames.Data(), frames.Length()) != frames.Length()) return false;
  sequence_ = sequence;
  return true;
}

bool CPexServerLink::BuildReply(std::uint32_t requestId, const PexMessage& message, CPexByteBuffer& out) {
  // Refuses id 0 and ids from 0x80000000 up, which are negative when read as signed.
  if (static_cast<std::int32_t>(requestId) <= 0) return false;
  return Build(kPexFrameReply, requestId, message, out);
}

bool CPexServerLink::BuildNotification(const PexMessage& message, CPexByteBuffer& out) {
  // The id advances only on success, so a failed build leaves no gap; the first notification
  // carries 1.
  if (!Build(kPexFrameMessage, messageId_ + 1, message, out)) return false;
  ++messageId_;
  return true;
}

// ---- The server ----------------------------------------------------------------------------

struct CPexServer::Connection {
  explicit Connection(const PexLinkSettings& settings) : link(settings) {}
  int fd = -1;
  CPexServerLink link;
  CPexByteBuffer out;
  // Once set, this is never cleared: Queue refuses new output, Run stops polling for input, and
  // the connection is dropped when out is empty.
  bool closeWhenSent = false;
};

CPexServer::CPexServer(PexLinkSettings settings) : settings_(std::move(settings)) {}

CPexServer::~CPexServer() { Stop(); }

bool CPexServer::Start(const std::string& host, std::uint16_t port) {
  if (thread_.joinable()) return false;
  listenFd_ = plat::TcpListen(host, port);
  if (listenFd_ < 0) return false;
  plat::SetNonBlocking(listenFd_, true);
  // Read back from the socket, since port 0 lets the system choose.
  port_ = plat::LocalPort(listenFd_);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    plat::CloseSocket(listenFd_);
    listenFd_ = -1;
    return false;
  }
  stopping_ = false;
  // Started last, because Run uses both descriptors and stopping_ from its first pass.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CPexServer::Stop() {
  // Makes a second call harmless. Must not be called from a handler, as the thread would then join
  // itself.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& [id, c] : connections_) plat::CloseSocket(c->fd);
  connections_.clear();
  plat::CloseSocket(listenFd_);
  close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

bool CPexServer::WaitSent(std::uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      bool empty = true;
      // An empty buffer means the bytes were handed to the system, not that the peer has received
      // them.
      for (auto& [id, c] : connections_) empty = empty && c->out.Length() == 0;
      if (empty) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CPexServer::Wake() {
  const std::uint64_t one = 1;
  // The eventfd adds up writes, so several wakes before the next pass merge into one.
  if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

bool CPexServer::Queue(ConnectionId connection,
                       const std::function<bool(Connection&, CPexByteBuffer&)>& build) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = connections_.find(connection);
    if (it == connections_.end() || it->second->closeWhenSent) return false;
    // Built under lock_ because Run sends from and consumes the same buffer.
    if (!build(*it->second, it->second->out)) return false;
  }
  Wake();
  return true;
}

bool CPexServer::Reply(ConnectionId connection, std::uint32_t requestId, const PexMessage& message) {
  return Queue(connection, [&](Connection& c, CPexByteBuffer& out) { return c.link.BuildReply(requestId, message, out); });
}

bool CPexServer::Notify(ConnectionId connection, const PexMessage& message) {
  return Queue(connection, [&](Connection& c, CPexByteBuffer& out) { return c.link.BuildNotification(message, out); });
}

bool CPexServer::SendRaw(ConnectionId connection, const void* bytes, std::uint32_t count) {
  return Queue(connection, [&](Connection&, CPexByteBuffer& out) { return out.Append(bytes, count) == count; });
}

void CPexServer::Disconnect(ConnectionId connection, bool now) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    it->second->closeWhenSent = true;
    // Discarding the queue makes the connection droppable on the loop's next pass; the socket is
    // still closed there, not here.
    if (now) it->second->out = CPexByteBuffer();
  }
  Wake();
}

std::vector<CPexServer::ConnectionId> CPexServer::Connections() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ConnectionId> ids;
  for (auto& [id, c] : connections_) ids.push_back(id);
  return ids;
}

// The caller must hold lock_.
void CPexServer::CloseLocked(ConnectionId id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  plat::CloseSocket(it->second->fd);
  connections_.erase(it);
}

void CPexServer::Run() {
  std::vector<pollfd> fds;
  std::vector<ConnectionId> ids;
  std::vector<std::uint8_t> piece(4096);
  for (;;) {
    fds.clear();
    ids.clear();
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      fds.push_back({wakeFd_, POLLIN, 0});
      fds.push_back({listenFd_, POLLIN, 0});
      for (auto& [id, c] : connections_) {
        short events = c->closeWhenSent ? 0 : POLLIN;
        // Asked for only when output waits; an idle socket is nearly always writable, and poll
        // would return at once every time.
        if (c->out.Length() != 0) events |= POLLOUT;
        fds.push_back({c->fd, events, 0});
        ids.push_back(id);
      }
    }
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t value;
      (void)!read(wakeFd_, &value, sizeof value);
    }
    if (fds[1].revents & POLLIN) {
      // At most 16 accepts a pass, so a burst cannot hold up existing connections; poll reports
      // the remainder again.
      for (int i = 0; i < 16; ++i) {
        const int fd = plat::TcpAccept(listenFd_);
        if (fd < 0) break;
        plat::SetNonBlocking(fd, true);
        std::lock_guard<std::mutex> hold(lock_);
        auto c = std::make_unique<Connection>(settings_);
        c->fd = fd;
        connections_[++nextId_] = std::move(c);
      }
    }
    std::vector<ConnectionId> closed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const ConnectionId id = ids[i];
      // Entries 0 and 1 are the eventfd and the listener, so connection i sits at i + 2.
      const short revents = fds[i + 2].revents;
      std::vector<PexRequest> requests;
      bool greetedNow = false;
      bool drop = false;
      {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        Connection& c = *it->second;
        if (revents & POLLOUT) {
          const long n = plat::SendSome(c.fd, c.out.Data(), c.out.Length());
          // A send may take only part of the buffer; the rest stays queued and keeps POLLOUT
          // requested.
          if (n > 0) c.out.Consume(static_cast<std::uint32_t>(n));
          else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) drop = true;
        }
        if (!drop && (revents & (POLLIN | POLLHUP | POLLERR))) {
          const bool wasGreeted = c.link.Greeted();
          // Bounds one connection's turn to 64 reads of 4096 bytes, 256 KiB, so a busy client
          // cannot starve the others.
          for (int rounds = 0; rounds < 64; ++rounds) {
            const long n = plat::RecvSome(c.fd, piece.data(), piece.size());
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
              drop = true;
              break;
            }
            if (n < 0) break;
            if (!c.link.Feed(piece.data(), static_cast<std::uint32_t>(n), requests)) {
              PexLog("server: protocol error, connection %u closed", id);
              drop = true;
              break;
            }
          }
          greetedNow = !wasGreeted && c.link.Greeted();
        }
        if (c.closeWhenSent && c.out.Length() == 0) drop = true;
      }
      // Called without lock_, since Reply and Notify take it and std::mutex is not recursive. The
      // greeting is announced before requests that came in the same read.
      if (greetedNow && onGreeted_) onGreeted_(id);
      for (PexRequest& request : requests) {
        if (onRequest_) onRequest_(id, request);
      }
      // Closing waits until the requests read before the end of the stream have been handled.
      if (drop) closed.push_back(id);
    }
    for (ConnectionId id : closed) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        CloseLocked(id);
      }
      // The id is already gone from the map here, so Queue returns false for it.
      if (onClosed_) onClosed_(id);
    }
  }
}
