// Sections: records and set-up · start and close · the socket thread and the receive step ·
// deliveries · sending · request and reply.
#include "pexlib/PexSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "pexlib/PexLog.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "platform/net/SocketSelect.h"
#include "platform/net/Tcp.h"

namespace {

// Shared by every socket object. Start adds one to the value it fetches, so the first session gets
// 1, while Close stores 0 for "no connection".
std::atomic<std::uint32_t> g_connectionIds{0};

// Limits one standstill in SendAll, not a whole message: the second starts anew each time the
// socket is full.
constexpr std::uint32_t kWritableWaitMs = 1000;
// Serves as the limit for failed posts in WaitThreadReady and sets its total time: (50 + 1) * 100
// = 5100 ms.
constexpr int kReadyProbes = 50;
// Close sleeps 100 ms per poll, so it waits at most about 3 seconds for running requests.
constexpr int kRequestDrainPolls = 30;
// Reads per readiness; the watch is level-triggered, so a busy peer is served again next round.
constexpr int kReadsPerEvent = 256;

// Only the first 31 bytes of the host count, so longer names that agree up to there share a key
// for the same port. A null host with port 80 gives ":80".
std::string ConnectionKey(const char* host, std::uint16_t port) {
  std::string name = host ? std::string(host, strnlen(host, 31)) : std::string();
  return name + ":" + std::to_string(port);
}

}  // namespace

// ---- Records and set-up ---------------------------------------------------------------------

PexConnection::PexConnection() : replyEvent(true, false) {}

// The record owns a stored reply that nobody took. SendRequest clears the data pointer when it
// hands a reply over, so that block is not freed a second time here.
PexConnection::~PexConnection() { PexFreeMessageData(&reply); }

// Held by shared pointers. The descriptor closes only when the last holder lets go, so its number
// cannot be reused for another socket while a request or the socket thread still works with it.
struct CPexSocket::Session {
  ~Session() { plat::CloseSocket(fd); }
  int fd = -1;
  plat::Hwnd ownerWindow = 0;
  std::uint32_t ownerThread = 0;
  bool waitFirstData = false;
  std::uint32_t connectionId = 0;
  plat::Event stop{true, false};
  plat::Event ready{true, false};
  std::atomic<int> threadState{0};  // 0 starting, 1 running, 2 failed
  std::atomic<std::uint32_t> threadId{0};
  std::atomic<bool> linkDown{false};  // the end of the link was reported
  plat::Event down{true, false};      // set with linkDown: ends a request's wait for its reply
  bool stopReading = false;           // socket thread only
  std::thread thread;
};

// The key is kept as a pointer, not copied, so its bytes must outlive the socket or the next
// SetCodec. A chunk size of 0 or above the limit becomes kPexMaxChunk.
CPexSocket::CPexSocket(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                       std::uint32_t compressFlags, std::uint32_t crcOn, std::uint32_t maxChunk)
    : key_(key),
      keyBits_(keyBits),
      cipherFlags_(cipherFlags),
      compressFlags_(compressFlags),
      crcOn_(crcOn),
      maxChunk_(maxChunk == 0 || maxChunk > kPexMaxChunk ? kPexMaxChunk : maxChunk) {}

CPexSocket::~CPexSocket() {
  // Owners close first; closing here as well keeps a forgotten socket from outliving its object.
  Close();
}

// Hands out a counted reference taken under the lock. Callers take it once and work on that copy,
// which stays valid even if Close detaches the session meanwhile; it is null before the first
// Start and after Close.
std::shared_ptr<CPexSocket::Session> CPexSocket::CurrentSession() {
  std::lock_guard<std::mutex> hold(sessionLock_);
  return session_;
}

int CPexSocket::GetSocket() {
  auto s = CurrentSession();
  return s ? s->fd : -1;
}

// True once for the session: the first report of the link's end.
bool CPexSocket::MarkDown(Session& s) {
  // The exchange lets one caller win when the socket thread and a sending thread notice the end
  // together, so the owner is told of it once.
  if (s.linkDown.exchange(true)) return false;
  // Set after the flag, so a request woken by this event already sees LinkDown as true.
  s.down.Set();
  return true;
}

bool CPexSocket::LinkDown() {
  auto s = CurrentSession();
  return s && s->linkDown.load();
}

bool CPexSocket::IsConnected() {
  auto s = CurrentSession();
  return s && plat::IsConnected(s->fd);
}

// Messages encoded or decoded from now on use these values. As in the constructor, the key bytes
// stay with the caller.
int CPexSocket::SetCodec(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                         std::uint32_t compressFlags) {
  key_ = key;
  keyBits_ = keyBits;
  cipherFlags_ = cipherFlags;
  compressFlags_ = compressFlags;
  return 1;
}

// SendRequest and SendMessage refuse a record whose count is above zero. Requests already waiting
// for a reply are not woken by this; the session's stop event does that.
void CPexSocket::MarkClosing() {
  std::lock_guard<std::mutex> hold(mapLock_);
  for (auto& [key, connection] : connections_) connection->closing.fetch_add(1);
}

void CPexSocket::RemoveAllConnections() {
  std::lock_guard<std::mutex> hold(mapLock_);
  // A record still used by a request or the socket thread lives on until they let it go.
  connections_.clear();
}

// Replaces a record with the same key, so a new start begins with an empty cutter, empty
// assemblers and message ids from 1.
int CPexSocket::AddConnection(const char* host, std::uint16_t port) {
  auto record = std::make_shared<PexConnection>();
  std::lock_guard<std::mutex> hold(mapLock_);
  connections_[ConnectionKey(host, port)] = std::move(record);
  return 1;
}

// Looks for the exact key and writes *key only when it finds a record. The sending calls fall back
// to FirstConnection when this returns null.
std::shared_ptr<PexConnection> CPexSocket::FindConnection(const char* host, std::uint16_t port, std::string* key) {
  const std::string k = ConnectionKey(host, port);
  std::lock_guard<std::mutex> hold(mapLock_);
  auto it = connections_.find(k);
  if (it == connections_.end()) return nullptr;
  if (key) *key = k;
  return it->second;
}

std::shared_ptr<PexConnection> CPexSocket::FirstConnection(std::string* key) {
  std::lock_guard<std::mutex> hold(mapLock_);
  if (connections_.empty()) return nullptr;
  if (key) *key = connections_.begin()->first;
  return connections_.begin()->second;
}

void CPexSocket::SetConnection(const char* host, std::uint16_t port, std::shared_ptr<PexConnection> record) {
  std::lock_guard<std::mutex> hold(mapLock_);
  connections_[ConnectionKey(host, port)] = std::move(record);
}

int CPexSocket::CreateSocket(std::uintptr_t) { return plat::TcpSocket(); }

// Needs a session, and Start creates that just before it calls ConnectSocket; without one the
// result is false.
bool CPexSocket::Bind(const char* host, std::uint16_t port) {
  auto s = CurrentSession();
  sockaddr_in address;
  if (!s || !plat::ResolveIpv4(host ? host : "", port, &address)) return false;
  return bind(s->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// ---- Start and close ------------------------------------------------------------------------

int CPexSocket::Connect(const char* host, std::uint16_t port, std::uint32_t timeoutSeconds, plat::Hwnd ownerWindow,
                        std::uint32_t ownerThread, int waitFirstData, const void* greeting,
                        std::uint32_t greetingLength, std::uint32_t firstDataWaitMs, std::uintptr_t spare) {
  // When no socket can be made, Start is not reached and a session that is already running stays
  // untouched.
  const int fd = CreateSocket(spare);
  if (fd < 0) return 0;
  return Start(fd, ownerWindow, ownerThread, waitFirstData, greeting, greetingLength, firstDataWaitMs, host, port,
               timeoutSeconds, 0);
}

int CPexSocket::Attach(int fd, plat::Hwnd ownerWindow, std::uint32_t ownerThread, int waitFirstData,
                       const void* greeting, std::uint32_t greetingLength, std::uint32_t firstDataWaitMs,
                       const char* host, std::uint16_t port, std::uint32_t timeoutSeconds) {
  // The final 1 makes ConnectSocket skip connecting, so the timeout has no effect here; host and
  // port then only name the connection record.
  return Start(fd, ownerWindow, ownerThread, waitFirstData, greeting, greetingLength, firstDataWaitMs, host, port,
               timeoutSeconds, 1);
}

int CPexSocket::ConnectSocket(const char* host, std::uint16_t port, std::uint32_t timeoutSeconds,
                              int alreadyConnected) {
  auto s = CurrentSession();
  if (!s || s->fd < 0) return 0;
  // SendAll and ReadAll rely on calls that return instead of blocking, so a socket connected
  // elsewhere must be switched as well.
  if (alreadyConnected) return plat::SetNonBlocking(s->fd, true) ? 1 : 0;
  // Clamped before multiplying: 4294968 seconds times 1000 would wrap round 32 bits to a timeout
  // of 704 ms.
  const std::uint32_t timeoutMs = timeoutSeconds > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : timeoutSeconds * 1000;
  return plat::TcpConnect(s->fd, host ? host : "", port, timeoutMs) ? 1 : 0;
}

int CPexSocket::Start(int fd, plat::Hwnd ownerWindow, std::uint32_t ownerThread, int waitFirstData,
                      const void* greeting, std::uint32_t greetingLength, std::uint32_t firstDataWaitMs,
                      const char* host, std::uint16_t port, std::uint32_t timeoutSeconds, int alreadyConnected) {
  // Recursive because Close, called below with the lock held, takes it again.
  std::lock_guard<std::recursive_mutex> serial(closeLock_);
  if (CurrentSession()) Close();
  auto s = std::make_shared<Session>();
  s->fd = fd;  // owned from here on, also when the start fails
  s->ownerWindow = ownerWindow;
  s->ownerThread = ownerThread;
  s->waitFirstData = waitFirstData != 0;
  s->connectionId = g_connectionIds.fetch_add(1) + 1;
  {
    // Published before connecting, because ConnectSocket, SendRaw and the socket thread all find
    // the session through CurrentSession.
    std::lock_guard<std::mutex> hold(sessionLock_);
    session_ = s;
  }
  connectionId_.store(s->connectionId);
  bytesRead_.store(0);
  readEvents_.store(0);

  // Each step runs only if the one before it worked. The record has to exist before the thread
  // starts, since ReadAll drops bytes that have no record.
  bool ok = fd >= 0 && ConnectSocket(host, port, timeoutSeconds, alreadyConnected) && AddConnection(host, port);
  // The greeting leaves before the socket thread exists and is skipped when the peer is to speak
  // first. A null greeting with a non-zero length fails the start; an empty one still sends its
  // four length bytes.
  if (ok && !s->waitFirstData) {
    ok = (greeting != nullptr || greetingLength == 0) && SendRaw(greeting, greetingLength, host, port);
  }
  if (ok) {
    // The thread keeps its own reference to the session, so nothing it uses goes away under it.
    s->thread = std::thread([this, s] { ThreadMain(); });
    ok = WaitThreadReady(0) != 0;
  }
  if (!ok) {
    // Detaches the session and removes the record; the descriptor closes once the last reference
    // goes.
    Close();
    return 0;
  }
  // Unlike the failure above, a 0 from this wait leaves the session and its thread running until
  // Close.
  if (s->waitFirstData) return WaitFirstData(firstDataWaitMs, host, port);
  return 1;
}

// Returns 1 only after the thread's loop has answered a probe message. The thread id alone would
// not prove that the loop runs, because it is stored before the socket watch is set up.
int CPexSocket::WaitThreadReady(std::uint32_t) {
  auto s = CurrentSession();
  if (!s) return 0;
  int failedPosts = 0;
  const std::uint32_t start = plat::TickCount();
  while (plat::TickElapsed(start, plat::TickCount()) < (kReadyProbes + 1) * 100u) {
    if (s->stop.IsSet() || s->threadState.load() == 2) return 0;
    const std::uint32_t thread = s->threadId.load();
    // The queue or the watch is not ready yet. Waiting on stop instead of sleeping lets a stop end
    // the pause early.
    if (thread == 0 || s->threadState.load() == 0) {
      s->stop.Wait(5);
      continue;
    }
    if (plat::PostThreadMessage(thread, kPexReadyProbe, 0, 0)) {
      // Answered only by a running loop: a thread that failed its set-up never counts as ready.
      if (s->ready.Wait(100) && s->threadState.load() == 1) return 1;
    } else if (++failedPosts > kReadyProbes) {
      // Reached on the 51st failed post; each earlier failure pauses 100 ms before the next try.
      return 0;
    } else {
      s->stop.Wait(100);
    }
  }
  return 0;
}

// Detaches the session first, then stops the thread, turns new requests away, waits for running
// ones and empties the map. Calling it without a session is allowed and still clears the records.
void CPexSocket::Close() {
  std::lock_guard<std::recursive_mutex> serial(closeLock_);
  std::shared_ptr<Session> s;
  {
    // Held only for the move. The socket thread calls CurrentSession, so keeping this lock during
    // the join below would deadlock.
    std::lock_guard<std::mutex> hold(sessionLock_);
    s = std::move(session_);
  }
  connectionId_.store(0);
  if (s) {
    s->stop.Set();  // wakes every request waiting for a reply or for the socket
    // Ends traffic in both directions but keeps the descriptor number, which other holders of the
    // session may still be using.
    if (s->fd >= 0) shutdown(s->fd, SHUT_RDWR);
    // An id of 0 means the thread has no queue yet. It needs no message then, as its loop tests
    // stop before the first wait.
    const std::uint32_t thread = s->threadId.load();
    if (thread != 0) plat::PostThreadMessage(thread, kPexStopThread, 0, 0);
    // There is nothing to join when the start failed before the thread was made. A close running
    // on the socket thread itself detaches, since a thread cannot join itself.
    if (s->thread.joinable()) {
      // The thread only waits in its queue, so it ends promptly; it is never left running.
      if (s->thread.get_id() == std::this_thread::get_id()) s->thread.detach();
      else s->thread.join();
    }
  }
  bytesRead_.store(0);
  readEvents_.store(0);
  // Comes before the wait, so no further message starts on a record that is still in the map.
  MarkClosing();
  // Requests hold their own references; this wait only lets them return before the map empties.
  for (int i = 0; i < kRequestDrainPolls && requestsInFlight_.load() > 0; ++i) plat::SleepMs(100);
  RemoveAllConnections();
  // The socket itself closes when the last holder of the session lets it go.
}

// ---- The socket thread and the receive step -------------------------------------------------

bool CPexSocket::CreateNotifyWindow() {
  auto s = CurrentSession();
  if (!s) return false;
  // Must run on the socket thread, whose queue it sets up. The id is stored after the queue
  // exists, so whoever reads it can post.
  s->threadId.store(plat::EnsureThreadQueue());
  return true;
}

void CPexSocket::ThreadMain() {
  // This reference keeps the descriptor and the events alive until the loop has ended, even when
  // Close has already detached the session.
  std::shared_ptr<Session> s = CurrentSession();
  if (!s) return;
  plat::SocketSelect select;
  if (!CreateNotifyWindow() || !select.Start(s->fd, plat::kNetRead, 0, kPexSocketEvent)) {
    // The state is set before the event, so a waiter woken by ready finds the failure instead of
    // taking it for an answer.
    s->threadState.store(2);
    s->ready.Set();
    plat::EndThreadQueue();
    return;
  }
  s->threadState.store(1);
  plat::Msg msg;
  bool running = true;
  while (running && !s->stop.IsSet() && plat::GetMessage(&msg)) {
    switch (msg.message) {
      case kPexReadyProbe:
        s->ready.Set();
        break;
      case kPexStopThread:
        running = false;
        break;
      case kPexSocketEvent: {
        // Stop may have been set while this message was being fetched; the event is then dropped.
        if (s->stop.IsSet()) break;
        const unsigned event = plat::NetEvent(msg.lParam);
        const int error = plat::NetError(msg.lParam);
        // An error takes precedence over the event bits and counts as the end of the link,
        // reported once. A failed OnRead is reported each time and does not mark the link down,
        // because later frames and sends can still work.
        if (error != 0) {
          if (MarkDown(*s)) OnError();
        } else if (event & plat::kNetRead) {
          if (!OnRead()) OnError();
        } else if (event & plat::kNetClose) {
          if (MarkDown(*s)) OnPeerClose();
        }
        // Once the stream cannot be cut, the watch stops, but the thread goes on serving its queue
        // until Close.
        if (!s->stopReading) select.Rearm();
        else select.Stop();
        break;
      }
      default:
        plat::DispatchMessage(msg);
        break;
    }
  }
  select.Stop();
  plat::EndThreadQueue();
}

std::uint32_t CPexSocket::ReadAll(std::vector<std::shared_ptr<PexConnection>>& received) {
  auto s = CurrentSession();
  if (!s) return 0;
  std::uint32_t total = 0;
  // With the default 4096 bytes and 256 reads, one event takes in at most 1 MiB before the thread
  // returns to its queue and can notice a stop.
  std::vector<std::uint8_t> block(RecvChunkSize());
  for (int i = 0; i < kReadsPerEvent; ++i) {
    std::string host;
    std::uint16_t port = 0;
    const long n = Recv(s->fd, block.data(), static_cast<std::uint32_t>(block.size()), &host, &port);
    if (n <= 0) break;  // would block (the normal end), or the peer closed: its own event reports it
    total += static_cast<std::uint32_t>(n);
    // A TCP client has exactly one peer: the first connection.
    auto connection = FirstConnection(nullptr);
    // These bytes still count in the total that OnRead adds to bytesRead_.
    if (!connection) continue;  // no record: the bytes are dropped
    // A non-zero result means the hook took the bytes itself, so the cutter must not see them.
    if (!OnRawData(*connection, block.data(), static_cast<std::uint32_t>(n))) {
      connection->cutter.Feed(block.data(), static_cast<std::uint32_t>(n));
    }
    bool noted = false;
    // Each connection is listed once however many blocks it received, so OnRead walks its frames a
    // single time.
    for (auto& r : received) noted = noted || r == connection;
    if (!noted) received.push_back(connection);
  }
  return total;
}

int CPexSocket::OnRead() {
  auto s = CurrentSession();
  if (!s) return 1;
  // Numbers the read events of this start from 1; only the first can count as first data.
  const std::uint32_t events = readEvents_.fetch_add(1) + 1;
  std::vector<std::shared_ptr<PexConnection>> received;
  bytesRead_.fetch_add(ReadAll(received));
  bool ok = true;
  for (auto& connection : received) {
    // When the start waits for first data, only its arrival matters: the bytes are discarded
    // unread and frame cutting begins with the next event.
    if (events == 1 && OnFirstData(*connection)) {
      connection->cutter.Reset();
      continue;
    }
    for (;;) {
      std::uint8_t* frame = nullptr;
      std::uint32_t length = 0;
      const auto result = connection->cutter.Peek(&frame, &length);
      if (result == CPexFrameCutter::Result::kNeedMore) break;
      if (result == CPexFrameCutter::Result::kBadLength) {
        // The stream can no longer be cut into frames: say so once and read no more of it.
        PexLog("bad frame length, reading stopped");
        s->stopReading = true;
        ok = false;
        break;
      }
      // A frame that fails is removed; the frames after it are still read.
      const bool good = VerifyFrame(frame, length, *connection) && DispatchFrame(frame, length, *connection);
      // Removed only after handling, since frame and length describe what the cutter still holds.
      connection->cutter.Pop();
      if (!good) ok = false;
    }
  }
  return ok ? 1 : 0;
}

// The watch asks for read events only; SendAll does its own waiting for room.
int CPexSocket::OnWrite() { return 1; }

int CPexSocket::VerifyFrame(std::uint8_t* frame, std::uint32_t length, PexConnection&) {
  return PexVerifyFrame(frame, length, maxChunk_) ? 1 : 0;
}

int CPexSocket::DispatchFrame(std::uint8_t* frame, std::uint32_t length, PexConnection& connection) {
  // A frame arriving while the socket closes is dropped without counting as an error.
  auto s = CurrentSession();
  if (!s) return 1;
  PexFrameView view;
  if (!PexParseFrame(frame, length, view)) return 0;
  CPexByteBuffer complete;
  const auto socket = static_cast<std::uint32_t>(s->fd);
  // Messages and replies are assembled separately, so a reply may arrive between the fragments of
  // a message. Any type other than kPexFrameMessage is taken as a reply. Results of OnMessage and
  // OnReply are ignored, so content that does not decode raises no error event.
  if (view.header.type == kPexFrameMessage) {
    const PexAssembly step = connection.messages.Add(view, socket, s->connectionId, complete);
    if (step == PexAssembly::kError) return 0;
    if (step == PexAssembly::kComplete) OnMessage(complete.Data(), complete.Length(), connection);
    return 1;
  }
  int replyId = 0;
  const PexAssembly step = connection.replies.Add(view, socket, s->connectionId, complete, &replyId);
  if (step == PexAssembly::kError) return 0;
  if (step == PexAssembly::kComplete) OnReply(complete.Data(), complete.Length(), connection, replyId);
  return 1;
}

int CPexSocket::AppendFragment(CPexByteBuffer& buffer, const PexFrameView& frame, PexConnection&) {
  auto s = CurrentSession();
  return PexAppendFragment(buffer, frame, s ? static_cast<std::uint32_t>(s->fd) : 0, s ? s->connectionId : 0) ? 1 : 0;
}

// An override returning non-zero keeps the bytes away from the frame cutter.
int CPexSocket::OnRawData(PexConnection&, const std::uint8_t*, std::uint32_t) { return 0; }

int CPexSocket::OnFirstData(PexConnection& connection) {
  auto s = CurrentSession();
  if (!s || !s->waitFirstData) return 0;
  // Borrows the reply event to wake WaitFirstData, which resets it so that it can serve replies
  // afterwards.
  connection.replyEvent.Set();
  return 1;
}

int CPexSocket::WaitFirstData(std::uint32_t waitMs, const char* host, std::uint16_t port) {
  auto connection = FindConnection(host, port, nullptr);
  if (!connection) return 0;
  if (!connection->replyEvent.Wait(waitMs)) return 0;
  connection->replyEvent.Reset();
  return 1;
}

long CPexSocket::Recv(int fd, void* buffer, std::uint32_t size, std::string*, std::uint16_t*) {
  return plat::RecvSome(fd, buffer, size);
}

// SendAll reads errno after a negative result, so an override has to leave it set. A result of 0
// is treated like a full socket.
long CPexSocket::Send(int fd, const void* bytes, std::uint32_t n, const char*, std::uint16_t) {
  return plat::SendSome(fd, bytes, n);
}

int CPexSocket::SplitPacket(CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk) {
  return PexSplitPacket(source, target, maxChunk);
}

int CPexSocket::JoinPacket(const CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk) {
  return PexJoinPacket(source, target, maxChunk);
}

// ---- Deliveries -----------------------------------------------------------------------------

bool CPexSocket::Post(PexMessageInfo* info, PexMessage* message) {
  // Takes over both objects whatever the result: the receiver frees them after a successful post,
  // otherwise they are freed here. Callers must not touch them afterwards.
  auto s = CurrentSession();
  bool posted = false;
  if (s && !s->stop.IsSet()) {
    const auto wParam = reinterpret_cast<plat::WParam>(info);
    const auto lParam = reinterpret_cast<plat::LParam>(message);
    // A window takes precedence; the owner thread is used only when no window was given.
    if (s->ownerWindow != 0) posted = plat::PostMessage(s->ownerWindow, kPexDeliveryMessage, wParam, lParam);
    else if (s->ownerThread != 0) posted = plat::PostThreadMessage(s->ownerThread, kPexDeliveryMessage, wParam, lParam);
  }
  if (!posted) {
    delete info;
    PexDeleteMessage(message);
  }
  return posted;
}

int CPexSocket::OnMessage(const std::uint8_t* bytes, std::uint32_t length, PexConnection&) {
  PexMessageInfo* info = nullptr;
  PexMessage* message = nullptr;
  if (!PexDecodeMessage(bytes, length, &info, &message, key_, keyBits_, cipherFlags_, compressFlags_, maxChunk_)) {
    PexLog("a message that does not decode was dropped");
    return 0;
  }
  return Post(info, message) ? 1 : 0;
}

bool CPexSocket::Deliver(std::uint32_t code) {
  auto s = CurrentSession();
  // Having no owner to tell counts as success, and nothing is allocated.
  if (!s || (s->ownerWindow == 0 && s->ownerThread == 0)) return true;
  auto* info = new PexMessageInfo;
  info->socket = static_cast<std::uint32_t>(s->fd);
  info->connectionId = s->connectionId;
  auto* message = new PexMessage;
  message->header.code = code;
  return Post(info, message);
}

int CPexSocket::OnError() {
  Deliver(kPexEventSocketError);
  return 1;
}

int CPexSocket::OnPeerClose() {
  Deliver(kPexEventPeerClosed);
  return 1;
}

// ---- Sending --------------------------------------------------------------------------------

void CPexSocket::BreakLink() {
  auto s = CurrentSession();
  if (!s) return;
  // Set first, so SendMessage refuses further messages before the waiting request and the owner
  // learn of the break. The shutdown below then shows the peer the end of the stream.
  if (auto connection = FirstConnection(nullptr)) connection->broken.store(true);
  PexLog("a message was not sent whole; the link is broken");
  if (MarkDown(*s)) OnError();
  shutdown(s->fd, SHUT_RDWR);
}

// Returns the bytes sent and removes them from the buffer, so callers must note the length
// beforehand to recognise a short send.
std::uint32_t CPexSocket::SendAll(CPexByteBuffer& buffer, const char* host, std::uint16_t port) {
  auto s = CurrentSession();
  if (!s) return 0;
  std::uint32_t total = 0;
  while (buffer.Length() != 0) {
    const long n = Send(s->fd, buffer.Data(), buffer.Length(), host, port);
    if (n > 0) {
      total += static_cast<std::uint32_t>(n);
      buffer.Consume(static_cast<std::uint32_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    // Wait for room, or for Close.
    bool writable = false;
    const std::uint32_t start = plat::TickCount();
    while (!writable && !s->stop.IsSet() && plat::TickElapsed(start, plat::TickCount()) < kWritableWaitMs) {
      pollfd p{s->fd, POLLOUT, 0};
      // Short slices of 50 ms, so a stop is noticed quickly during the wait.
      const int rc = poll(&p, 1, 50);
      // An error or hang-up also ends the wait: the next Send then returns the real failure at
      // once.
      if (rc > 0) writable = (p.revents & POLLOUT) != 0 || (p.revents & (POLLERR | POLLHUP)) != 0;
    }
    if (!writable || s->stop.IsSet()) break;
  }
  return total;
}

int CPexSocket::SendRaw(const void* bytes, std::uint32_t n, const char* host, std::uint16_t port) {
  auto s = CurrentSession();
  if (!s || s->fd < 0 || !plat::IsConnected(s->fd)) return 0;
  CPexByteBuffer block;
  // This is a plain block, not a frame: a four-byte length and then the bytes, so a greeting of 5
  // bytes sends 9.
  block.AppendU32(n);
  if (n != 0 && block.Append(bytes, n) != n) return 0;
  const std::uint32_t want = block.Length();
  return SendAll(block, host, port) == want ? 1 : 0;
}

int CPexSocket::SendFrame(const std::uint8_t* chunk, std::uint32_t n, const PexFrameHeader& header, int crcWanted,
                          const char* host, std::uint16_t port) {
  CPexByteBuffer frame;
  if (!PexBuildFrame(chunk, n, header, crcWanted == 1 || crcOn_ != 0, frame)) return 0;
  // Read before sending, because SendAll empties the frame. When nothing at all went out, the
  // stream is still intact and the link is kept.
  const std::uint32_t want = frame.Length();
  const std::uint32_t sent = SendAll(frame, host, port);
  if (sent == want) return 1;
  // Part of a frame on the stream: nothing after it can be read by the peer.
  if (sent != 0) BreakLink();
  return 0;
}

int CPexSocket::SendMessage(const CPexByteBuffer& chunks, int replyWanted, int crcWanted, const char* host,
                            std::uint16_t port, std::uint32_t* messageId) {
  auto connection = FindConnection(host, port, nullptr);
  if (!connection) connection = FirstConnection(nullptr);
  if (!connection || connection->closing.load() > 0 || connection->broken.load()) return 0;
  auto s = CurrentSession();
  if (!s || s->fd < 0 || !plat::IsConnected(s->fd)) return 0;

  std::lock_guard<std::mutex> whole(connection->sendLock);
  PexFrameHeader header;
  header.type = kPexFrameMessage;
  header.replyWanted = replyWanted ? 1 : 0;
  // Ids start at 1 for each record, so they never equal the 0 that marks an empty stored reply
  // until the counter wraps.
  header.messageId = connection->messageIdCounter.fetch_add(1) + 1;
  if (messageId) *messageId = header.messageId;
  if (replyWanted) {
    // Armed before the first frame leaves; a reply stored for an earlier id is never taken.
    BeginWaitReply(static_cast<int>(header.messageId), *connection);
    // OnReply stores and signals under this lock too, so the reset clears a signal left by an
    // earlier late reply without splitting a store in progress.
    std::lock_guard<std::mutex> hold(connection->replyLock);
    connection->replyEvent.Reset();
  }
  const std::uint32_t size = chunks.Length();
  std::uint32_t pos = 0;
  std::uint32_t fragment = 0;
  // The input is a row of four-byte lengths, each followed by its chunk, and each chunk becomes
  // one frame. Chunks of 10 and 6 bytes make size 24: after the first, 10 bytes remain, so last is
  // 0; after the second none remain, so last is 1. A tail of four bytes or less holds no chunk.
  while (size - pos > 4) {
    const std::uint32_t n = chunks.ReadU32(pos);
    pos += 4;
    if (n > size - pos) return 0;
    // The sequence runs on across the messages of a connection, while fragment restarts at 1 for
    // each message.
    header.sequence = ++connection->sequenceCounter;
    header.fragment = ++fragment;
    header.last = size - pos - n <= 4 ? 1 : 0;
    if (!SendFrame(chunks.At(pos), n, header, crcWanted, host, port)) {
      // Earlier frames of this message are out: the peer holds a message that cannot be completed,
      // and the stream can no longer be trusted to carry the next one whole.
      if (fragment > 1) BreakLink();
      return 0;
    }
    pos += n;
  }
  return 1;
}

// ---- Request and reply ----------------------------------------------------------------------

void CPexSocket::BeginWaitReply(int id, PexConnection& connection) { connection.replies.Begin(id); }

void CPexSocket::GetWaitReply(int* id, int* fragments, PexConnection& connection) {
  connection.replies.Get(id, fragments);
}

// Runs on the socket thread and stores the reply under its id, even when the request has given up;
// SendRequest compares the ids.
int CPexSocket::OnReply(const std::uint8_t* bytes, std::uint32_t length, PexConnection& connection, int replyId) {
  PexMessageInfo* info = nullptr;
  PexMessage* message = nullptr;
  if (!PexDecodeMessage(bytes, length, &info, &message, key_, keyBits_, cipherFlags_, compressFlags_, maxChunk_)) {
    PexLog("a reply that does not decode was dropped");
    return 0;
  }
  delete info;
  std::lock_guard<std::mutex> hold(connection.replyLock);
  // Frees an earlier reply that nobody took before it is overwritten.
  PexFreeMessageData(&connection.reply);
  connection.reply = *message;  // the data block moves into the stored reply
  connection.replyId = replyId;
  // A plain delete frees only the shell; PexDeleteMessage would also free the data block just
  // handed to the record.
  delete message;
  connection.replyEvent.Set();
  return 1;
}

int CPexSocket::SendRequest(const PexMessageInfo* info, const PexMessage* message, PexMessage* reply, int* timedOut,
                            std::uint32_t waitMs, std::uint32_t cipherFlags, std::uint32_t compressFlags,
                            int crcWanted, const char* host, std::uint16_t port) {
  // Counted before anything else, so Close can wait for this call; Leave takes the count back on
  // every return path.
  requestsInFlight_.fetch_add(1);
  struct Leave {
    std::atomic<int>& count;
    ~Leave() { count.fetch_sub(1); }
  } leave{requestsInFlight_};
  int ignored = 0;
  int& late = timedOut ? *timedOut : ignored;
  late = 0;
  if (info == nullptr || message == nullptr) return 0;
  auto connection = FindConnection(host, port, nullptr);
  if (!connection) connection = FirstConnection(nullptr);
  if (!connection || connection->closing.load() > 0) return 0;
  auto s = CurrentSession();
  if (!s || s->linkDown.load()) return 0;

  CPexByteBuffer chunks;
  // Flags of 0 select the socket's own settings. Encoding happens before the turn is taken, so it
  // does not hold up other requests.
  if (PexEncodeMessage(*message, key_, keyBits_, cipherFlags ? cipherFlags : cipherFlags_,
                       compressFlags ? compressFlags : compressFlags_, maxChunk_, chunks) <= 0)
    return 0;
  const bool replyWanted = info->replyWanted != 0;
  // One awaited reply per connection: requests that want one take turns.
  std::unique_lock<std::mutex> turn(replyTurn_, std::defer_lock);
  if (replyWanted) {
    turn.lock();
    // Close may have run while this request waited for its turn.
    if (s->stop.IsSet()) return 0;
  }
  std::uint32_t id = 0;
  if (!SendMessage(chunks, replyWanted ? 1 : 0, crcWanted, host, port, &id)) return 0;
  if (!replyWanted) return 1;

  // The clock starts after sending, so waitMs covers neither the wait for the turn nor the send
  // itself.
  const std::uint32_t start = plat::TickCount();
  for (;;) {
    const std::uint32_t elapsed = plat::TickElapsed(start, plat::TickCount());
    // Without the test, 3200 ms elapsed of 3000 would wrap to a wait of 4294967096 ms.
    const std::uint32_t left = elapsed >= waitMs ? 0 : waitMs - elapsed;
    // The link going ends the wait at once: no reply can come over it any more.
    const int which = plat::WaitAny({&s->stop, &connection->replyEvent, &s->down}, left);
    // The index follows the list: 2 is the link going down, 1 a stored reply. A stop and an
    // expired wait both leave through the break and set late.
    if (which == 2) return 0;
    if (which != 1) break;
    std::lock_guard<std::mutex> hold(connection->replyLock);
    if (connection->replyId == static_cast<int>(id)) {
      if (reply) {
        *reply = connection->reply;  // the caller owns the data from here on
        // The copy shares the data block, so the record must forget it before the free below.
        // Without a reply argument the data is freed there instead.
        connection->reply.data = nullptr;
      }
      PexFreeMessageData(&connection->reply);
      connection->reply = PexMessage{};
      connection->replyId = 0;
      connection->replyEvent.Reset();
      return 1;
    }
    // A reply to an earlier request that timed out: not ours, keep waiting.
    connection->replyEvent.Reset();
  }
  late = 1;
  return 0;
}
