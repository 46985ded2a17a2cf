// An event-driven TCP socket in the classic asynchronous style: readiness is watched on the
// message queue of the owning thread and arrives as notifications (connect, receive, send, accept,
// close). The proxy socket's handshakes are built on it.
#pragma once

#include <netinet/in.h>

#include <cstddef>

namespace plat {

// A non-blocking IPv4 stream socket whose readiness is watched on the message queue of the thread
// that created (or attached) it: the notifications run on that thread while it waits for or peeks
// at messages, in the order of the classic socket events: OnConnect, then OnSend once the
// connection stands; OnReceive while bytes (or the peer's close) wait; OnSend again only after a
// send that would have blocked; OnClose for a broken connection with nothing to read.
// The object belongs to that thread: it is closed, detached and destroyed there.
// Results follow the socket calls: -1 (or 0 for the connect and listen calls) with LastError()
// holding the errno value; EWOULDBLOCK means "not now, a notification will follow".
class AsyncSocket {
 public:
  AsyncSocket() = default;
  virtual ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  bool Create();
  // Takes an open socket (made non-blocking); a socket held before is closed.
  bool Attach(int fd, bool connected = true);
  // Gives the socket up without closing it: the caller owns it from now on. -1 when none.
  int Detach();
  int Handle() const { return fd_; }
  int LastError() const { return lastError_; }
  void SetLastError(int error) { lastError_ = error; }
  bool GetPeerName(sockaddr_in* address);

  virtual void Close();
  virtual long Receive(void* buffer, std::size_t size);
  virtual long Send(const void* bytes, std::size_t count);
  // Notifications; a socket that does not need one leaves it as it is.
  virtual void OnReceive(int error);
  virtual void OnSend(int error);
  virtual void OnConnect(int error);
  virtual void OnAccept(int error);
  virtual void OnClose(int error);

  // 1 when connected at once; 0 otherwise, with EWOULDBLOCK while the connect goes on (OnConnect
  // follows).
  int Connect(const sockaddr_in& address);
  bool Listen(int backlog);
  bool Accept(AsyncSocket& target);

  bool Connecting() const { return connecting_; }

 protected:
  void Watch();
  void Unwatch();
  void UpdateInterest();
  void OnReady(unsigned events);

  int fd_ = -1;
  int watch_ = 0;
  int lastError_ = 0;
  bool connecting_ = false;
  bool listening_ = false;
  bool wantWrite_ = false;
};

}  // namespace plat
