/*
 * Turns readiness of one descriptor into the virtual notifications, with OnReady as the single
 * place where events come in. The flags connecting_, listening_ and wantWrite_ hold the socket's
 * state; they decide which notification OnReady calls, and UpdateInterest derives the watched
 * events from them. Code that changes a flag on a watched socket therefore has to call
 * UpdateInterest afterwards. Send sets wantWrite_ when the socket takes less than offered, and
 * OnReady clears it before calling OnSend. A notification may close the socket, so OnReady checks
 * fd_ again before it goes on.
 */
#include "platform/net/AsyncSocket.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/msg/Queue.h"
#include "platform/net/Tcp.h"

namespace plat {

AsyncSocket::~AsyncSocket() {
  Unwatch();
  if (fd_ >= 0) CloseSocket(fd_);
}

void AsyncSocket::Watch() {
  Unwatch();
  if (fd_ < 0) return;
  watch_ = WatchFd(fd_, 0, [this](int, unsigned events) { OnReady(events); });
  UpdateInterest();
}

void AsyncSocket::Unwatch() {
  if (watch_ != 0) UnwatchFd(watch_);
  watch_ = 0;
}

// A pending connect reports its end as writability, so only that is watched until then. Later,
// write interest is on only after a blocked send: an idle socket is writable nearly all the time
// and would wake every wait.
void AsyncSocket::UpdateInterest() {
  if (watch_ == 0) return;
  unsigned interest = kFdRead;
  if (connecting_) {
    interest = kFdWrite;
  } else if (wantWrite_) {
    interest |= kFdWrite;
  }
  SetFdInterest(watch_, interest);
}

void AsyncSocket::OnReady(unsigned events) {
  if (fd_ < 0) return;
  if (connecting_) {
    int error = 0;
    socklen_t len = sizeof error;
    // Writability says only that the connect is over. SO_ERROR tells how: 0 for success, else the
    // errno value handed to OnConnect.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    // Cleared before OnConnect, so a handler that sends or closes already finds the socket out of
    // its connecting state.
    connecting_ = false;
    UpdateInterest();
    OnConnect(error);
    if (error == 0 && fd_ >= 0) OnSend(0);
    return;
  }
  if (listening_) {
    if (events & kFdRead) OnAccept(0);
    return;
  }
  // Reading goes before the error, so bytes that arrived ahead of a break can still be fetched.
  if (events & kFdRead) {
    OnReceive(0);
    if (fd_ < 0) return;
  } else if (events & kFdError) {
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (watch_ != 0) SetFdInterest(watch_, 0);  // reported once, not at every wait
    OnClose(error);
    return;
  }
  if ((events & kFdWrite) && wantWrite_) {
    // Cleared before OnSend because a Send inside the handler may block again and set it; clearing
    // it afterwards would lose that request.
    wantWrite_ = false;
    UpdateInterest();
    OnSend(0);
  }
}

bool AsyncSocket::Create() {
  if (fd_ >= 0) return false;
  fd_ = TcpSocket();
  if (fd_ < 0) {
    lastError_ = errno;
    return false;
  }
  SetNonBlocking(fd_, true);
  connecting_ = listening_ = wantWrite_ = false;
  Watch();
  return true;
}

bool AsyncSocket::Attach(int fd, bool connected) {
  if (fd < 0) return false;
  Unwatch();
  // Attaching the descriptor already held must not close it, hence the comparison.
  if (fd_ >= 0 && fd_ != fd) CloseSocket(fd_);
  fd_ = fd;
  SetNonBlocking(fd_, true);
  connecting_ = !connected;
  listening_ = wantWrite_ = false;
  Watch();
  return true;
}

int AsyncSocket::Detach() {
  Unwatch();
  const int fd = fd_;
  fd_ = -1;
  connecting_ = listening_ = wantWrite_ = false;
  return fd;
}

bool AsyncSocket::GetPeerName(sockaddr_in* address) {
  socklen_t len = sizeof *address;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(address), &len) != 0) {
    lastError_ = fd_ < 0 ? ENOTSOCK : errno;
    return false;
  }
  return true;
}

void AsyncSocket::Close() {
  Unwatch();
  if (fd_ >= 0) CloseSocket(fd_);
  fd_ = -1;
  connecting_ = listening_ = wantWrite_ = false;
}

long AsyncSocket::Receive(void* buffer, std::size_t size) {
  if (fd_ < 0) {
    lastError_ = ENOTSOCK;
    return -1;
  }
  const long got = RecvSome(fd_, buffer, size);
  // A result of 0 is the peer's orderly close and leaves lastError_ as it was.
  if (got < 0) lastError_ = (errno == EAGAIN) ? EWOULDBLOCK : errno;
  return got;
}

long AsyncSocket::Send(const void* bytes, std::size_t count) {
  if (fd_ < 0) {
    lastError_ = ENOTSOCK;
    return -1;
  }
  const long sent = SendSome(fd_, bytes, count);
  bool blocked = false;
  if (sent < 0) {
    lastError_ = (errno == EAGAIN) ? EWOULDBLOCK : errno;
    blocked = lastError_ == EWOULDBLOCK;
  } else {
    // A short send counts as blocked. If 4096 bytes are offered and 1000 taken, the result is 1000
    // and OnSend follows once there is room; the caller keeps the other 3072 or 3096 bytes to send
    // again.
    blocked = static_cast<std::size_t>(sent) < count;
  }
  if (blocked && !wantWrite_) {
    wantWrite_ = true;
    UpdateInterest();
  }
  return sent;
}

void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnSend(int) {}
void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnAccept(int) {}
void AsyncSocket::OnClose(int) {}

int AsyncSocket::Connect(const sockaddr_in& address) {
  if (fd_ < 0) {
    lastError_ = ENOTSOCK;
    return 0;
  }
  int result = 1;
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    connecting_ = false;
  } else {
    // EINPROGRESS is reported as EWOULDBLOCK, so callers test one value for a connect under way. A
    // connect that succeeds at once returns 1 and brings no OnConnect.
    lastError_ = (errno == EINPROGRESS || errno == EAGAIN) ? EWOULDBLOCK : errno;
    connecting_ = lastError_ == EWOULDBLOCK;
    result = 0;
  }
  UpdateInterest();
  return result;
}

bool AsyncSocket::Listen(int backlog) {
  if (fd_ < 0 || listen(fd_, backlog) != 0) {
    lastError_ = fd_ < 0 ? ENOTSOCK : errno;
    return false;
  }
  listening_ = true;
  UpdateInterest();
  return true;
}

bool AsyncSocket::Accept(AsyncSocket& target) {
  const int fd = fd_ < 0 ? -1 : TcpAccept(fd_);
  if (fd < 0) {
    lastError_ = fd_ < 0 ? ENOTSOCK : ((errno == EAGAIN) ? EWOULDBLOCK : errno);
    return false;
  }
  // The target now owns the new descriptor and makes it non-blocking; a socket it held before is
  // closed.
  return target.Attach(fd);
}

}  // namespace plat
