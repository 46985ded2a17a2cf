// The client end of the transport: one TCP connection to a server, a socket thread with its own
// message queue that receives the socket's readiness as messages, cuts the byte stream into
// frames, checks and reassembles them and hands every message and connection event to its owner
// as message 2025; and the request call, which sends a request and waits for its own reply.
//
// Ownership: the connection records and the per-start session (socket, events, thread) are shared
// by the socket thread, every running request and the socket object, so Close never frees what
// another thread still uses. Message 2025 hands the receiver a new PexMessageInfo (wParam) and a
// new PexMessage (lParam); the receiver frees both and the data (PexDeleteMessage).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pexlib/PexMessage.h"
#include "platform/core/Sync.h"
#include "platform/msg/Message.h"

constexpr std::uint32_t kPexDeliveryMessage = 2025;
constexpr std::uint32_t kPexSocketEvent = 0x2B11;
constexpr std::uint32_t kPexReadyProbe = 0x2B12;
constexpr std::uint32_t kPexStopThread = 0x2B13;
// Codes of connection events (info message id 0).
constexpr std::uint32_t kPexEventPeerClosed = 1;
constexpr std::uint32_t kPexEventSocketError = 2;

// Kept for the start-up and shut-down sequence of the application: there is no window class to
// register here, as the socket thread takes its readiness through its own message queue.
inline int PexRegisterSocketWindowClass() { return 1; }
inline void PexUnregisterSocketWindowClass() {}

// Connection events are the deliveries with message id 0: server messages always carry an id.
inline bool PexIsConnectionEvent(const PexMessageInfo& info) { return info.messageId == 0; }

// One connection (host and port) of a socket.
struct PexConnection {
  PexConnection();
  ~PexConnection();
  PexConnection(const PexConnection&) = delete;
  PexConnection& operator=(const PexConnection&) = delete;

  std::atomic<int> closing{0};
  plat::Event replyEvent;  // manual reset: a reply was stored (or, waiting for first data, data came)
  std::mutex replyLock;
  PexMessage reply;        // the last complete reply, owned, with the id it answers
  int replyId = 0;
  // Receive side, touched by the socket thread only.
  CPexFrameCutter cutter;
  CPexMessageAssembler messages;
  // Awaited reply, armed by the request side, filled by the socket thread.
  CPexReplyAssembler replies;
  std::atomic<std::uint32_t> messageIdCounter{0};
  std::uint32_t sequenceCounter = 0;  // under sendLock
  // Held for a whole message, so the frames of two requests never mix on the stream.
  std::mutex sendLock;
  std::atomic<bool> broken{false};
};

class CPexSocket {
 public:
  CPexSocket(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags, std::uint32_t compressFlags,
             std::uint32_t crcOn, std::uint32_t maxChunk);

  virtual ~CPexSocket();
  virtual int Connect(const char* host, std::uint16_t port, std::uint32_t timeoutSeconds, plat::Hwnd ownerWindow,
                      std::uint32_t ownerThread, int waitFirstData, const void* greeting, std::uint32_t greetingLength,
                      std::uint32_t firstDataWaitMs, std::uintptr_t spare);
  virtual void Close();
  // Takes over a socket connected elsewhere (through a proxy); the socket object then owns fd.
  virtual int Attach(int fd, plat::Hwnd ownerWindow, std::uint32_t ownerThread, int waitFirstData,
                     const void* greeting, std::uint32_t greetingLength, std::uint32_t firstDataWaitMs,
                     const char* host, std::uint16_t port, std::uint32_t timeoutSeconds);
  // True once the peer closed or the link failed (delivered as code 1 or 2), until Close.
  bool LinkDown();
  // 1 when sent and, for a reply-wanted request, its own reply is copied into `reply` (the caller
  // then owns its data). *timedOut is 1 when the request went out but its reply did not come.
  // When the link goes the wait ends at once with 0 and *timedOut 0 (LinkDown tells it).
  virtual int SendRequest(const PexMessageInfo* info, const PexMessage* message, PexMessage* reply, int* timedOut,
                          std::uint32_t waitMs, std::uint32_t cipherFlags, std::uint32_t compressFlags,
                          int crcWanted, const char* host, std::uint16_t port);
  virtual int GetSocket();
  virtual std::uint32_t GetConnectionId() { return connectionId_.load(); }
  virtual std::uint32_t SetConnectionId(std::uint32_t id) { return connectionId_.exchange(id); }
  virtual bool IsConnected();
  virtual int SetCodec(const std::uint8_t* key, std::uint32_t keyBits, std::uint32_t cipherFlags,
                       std::uint32_t compressFlags);
  virtual int Start(int fd, plat::Hwnd ownerWindow, std::uint32_t ownerThread, int waitFirstData,
                    const void* greeting, std::uint32_t greetingLength, std::uint32_t firstDataWaitMs,
                    const char* host, std::uint16_t port, std::uint32_t timeoutSeconds, int alreadyConnected);
  virtual void MarkClosing();
  virtual void RemoveAllConnections();
  virtual int AddConnection(const char* host, std::uint16_t port);
  virtual std::shared_ptr<PexConnection> FindConnection(const char* host, std::uint16_t port, std::string* key);
  virtual std::shared_ptr<PexConnection> FirstConnection(std::string* key);
  virtual void SetConnection(const char* host, std::uint16_t port, std::shared_ptr<PexConnection> record);
  virtual int CreateSocket(std::uintptr_t spare);
  virtual int ConnectSocket(const char* host, std::uint16_t port, std::uint32_t timeoutSeconds, int alreadyConnected);
  virtual bool Bind(const char* host, std::uint16_t port);
  // Our stand-in for the hidden notify window: the socket thread's own message queue.
  virtual bool CreateNotifyWindow();
  virtual int WaitThreadReady(std::uint32_t threadId);
  virtual void ThreadMain();
  virtual int VerifyFrame(std::uint8_t* frame, std::uint32_t length, PexConnection& connection);
  virtual int DispatchFrame(std::uint8_t* frame, std::uint32_t length, PexConnection& connection);
  virtual int OnMessage(const std::uint8_t* bytes, std::uint32_t length, PexConnection& connection);
  virtual int OnReply(const std::uint8_t* bytes, std::uint32_t length, PexConnection& connection, int replyId);
  virtual int OnError();
  virtual int OnPeerClose();
  virtual int OnRead();
  virtual int OnWrite();
  virtual int SendMessage(const CPexByteBuffer& chunks, int replyWanted, int crcWanted, const char* host,
                          std::uint16_t port, std::uint32_t* messageId);
  virtual int SendFrame(const std::uint8_t* chunk, std::uint32_t n, const PexFrameHeader& header, int crcWanted,
                        const char* host, std::uint16_t port);
  virtual int SendRaw(const void* bytes, std::uint32_t n, const char* host, std::uint16_t port);
  virtual long Recv(int fd, void* buffer, std::uint32_t size, std::string* host, std::uint16_t* port);
  virtual long Send(int fd, const void* bytes, std::uint32_t n, const char* host, std::uint16_t port);
  virtual std::uint32_t ReadAll(std::vector<std::shared_ptr<PexConnection>>& received);
  virtual std::uint32_t SendAll(CPexByteBuffer& buffer, const char* host, std::uint16_t port);
  virtual std::uint32_t RecvChunkSize() { return 4096; }
  virtual int OnRawData(PexConnection& connection, const std::uint8_t* bytes, std::uint32_t n);
  virtual void BeginWaitReply(int id, PexConnection& connection);
  virtual void GetWaitReply(int* id, int* fragments, PexConnection& connection);
  virtual int AppendFragment(CPexByteBuffer& buffer, const PexFrameView& frame, PexConnection& connection);
  virtual int WaitFirstData(std::uint32_t waitMs, const char* host, std::uint16_t port);
  virtual int OnFirstData(PexConnection& connection);
  virtual int SplitPacket(CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk);
  virtual int JoinPacket(const CPexByteBuffer& source, CPexByteBuffer& target, std::uint32_t maxChunk);

  // Counters of the current start, for diagnostics.
  std::uint32_t BytesRead() const { return bytesRead_.load(); }
  std::uint32_t ReadEvents() const { return readEvents_.load(); }

 private:
  // Everything one start makes; shared with the socket thread and the running requests.
  struct Session;
  std::shared_ptr<Session> CurrentSession();
  bool Deliver(std::uint32_t code);
  bool MarkDown(Session& s);
  bool Post(PexMessageInfo* info, PexMessage* message);
  void BreakLink();

  std::mutex sessionLock_;
  std::shared_ptr<Session> session_;
  std::atomic<std::uint32_t> connectionId_{0};
  const std::uint8_t* key_;
  std::uint32_t keyBits_;
  std::uint32_t cipherFlags_;
  std::uint32_t compressFlags_;
  std::uint32_t crcOn_;
  std::uint32_t maxChunk_;
  std::atomic<std::uint32_t> bytesRead_{0};
  std::atomic<std::uint32_t> readEvents_{0};
  std::mutex mapLock_;
  std::map<std::string, std::shared_ptr<PexConnection>> connections_;
  std::atomic<int> requestsInFlight_{0};
  std::mutex replyTurn_;
  std::recursive_mutex closeLock_;  // one Start or Close at a time
};
