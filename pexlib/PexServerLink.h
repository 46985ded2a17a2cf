// The server end of the transport, for the stand-in server and for tests: one client connection's
// state (the greeting, then frames in both directions) without any I/O, and a small event-driven
// TCP server around it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pexlib/PexMessage.h"

struct PexLinkSettings {
  std::vector<std::uint8_t> key;  // the cipher key (16 bytes on the game link)
  std::uint32_t keyBits = 128;
  std::uint32_t cipherFlags = kPexCipherLayer;
  std::uint32_t compressFlags = 0;
  bool crcOn = true;
  std::uint32_t maxChunk = kPexMaxChunk;
  // The greeting a client must send first, without its terminating zero; empty: any greeting.
  std::string greeting = "Hello! Game Channel.";
};

struct PexRequest {
  PexMessageInfo info;  // messageId is the request's id, to be carried by its reply
  PexMessagePtr message;
};

class CPexServerLink {
 public:
  static constexpr std::uint32_t kMaxGreeting = 1024;

  explicit CPexServerLink(const PexLinkSettings& settings);

  // Takes received bytes; complete requests are appended to `requests`. False on a protocol error
  // (bad greeting, bad length word, a frame that fails its check, a reply frame from a client):
  // the connection is to be closed.
  bool Feed(const std::uint8_t* bytes, std::uint32_t count, std::vector<PexRequest>& requests);
  bool Greeted() const { return greeted_; }
  const std::string& Greeting() const { return greetingText_; }

  // The frames of a reply to request `requestId` (type 2) or of a notification (type 1, with this
  // link's own message ids), appended whole to `out`.
  bool BuildReply(std::uint32_t requestId, const PexMessage& message, CPexByteBuffer& out);
  bool BuildNotification(const PexMessage& message, CPexByteBuffer& out);

 private:
  bool Build(std::uint32_t type, std::uint32_t id, const PexMessage& message, CPexByteBuffer& out);

  PexLinkSettings settings_;
  bool greeted_ = false;
  std::string greetingText_;
  CPexByteBuffer pending_;  // greeting bytes until it is whole
  CPexFrameCutter cutter_;
  CPexMessageAssembler assembler_;
  std::uint32_t messageId_ = 0;
  std::uint32_t sequence_ = 0;
};

// A TCP server speaking the transport on one thread of its own. Handlers run on that thread.
class CPexServer {
 public:
  using ConnectionId = std::uint32_t;
  using RequestHandler = std::function<void(ConnectionId, PexRequest&)>;
  using EventHandler = std::function<void(ConnectionId)>;

  explicit CPexServer(PexLinkSettings settings);
  ~CPexServer();
  CPexServer(const CPexServer&) = delete;
  CPexServer& operator=(const CPexServer&) = delete;

  void OnRequest(RequestHandler handler) { onRequest_ = std::move(handler); }
  void OnGreeted(EventHandler handler) { onGreeted_ = std::move(handler); }
  void OnClosed(EventHandler handler) { onClosed_ = std::move(handler); }

  // Listens on host:port (port 0: the system picks) and starts the thread.
  bool Start(const std::string& host = "127.0.0.1", std::uint16_t port = 0);
  std::uint16_t Port() const { return port_; }
  void Stop();
  // Waits up to `ms` for everything queued to be written out; false when some is left.
  bool WaitSent(std::uint32_t ms);

  // Any thread. A message's frames are queued whole, so they never mix with another's.
  bool Reply(ConnectionId connection, std::uint32_t requestId, const PexMessage& message);
  bool Notify(ConnectionId connection, const PexMessage& message);
  // Raw bytes as they are, for tests of broken peers.
  bool SendRaw(ConnectionId connection, const void* bytes, std::uint32_t count);
  // Closes after what is queued has gone out (or at once with `now`).
  void Disconnect(ConnectionId connection, bool now = false);
  std::vector<ConnectionId> Connections();

 private:
  struct Connection;
  void Run();
  void Wake();
  bool Queue(ConnectionId connection, const std::function<bool(Connection&, CPexByteBuffer&)>& build);
  void CloseLocked(ConnectionId id);

  PexLinkSettings settings_;
  RequestHandler onRequest_;
  EventHandler onGreeted_;
  EventHandler onClosed_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  bool stopping_ = false;
  ConnectionId nextId_ = 0;
  std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections_;
};
