#include "platform/net/SocketSelect.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/core/Sync.h"

namespace plat {

bool SocketSelect::Start(int fd, unsigned events, Hwnd window, std::uint32_t message) {
  if (fd < 0 || watch_ != 0) return false;
  fd_ = fd;
  window_ = window;
  thread_ = CurrentThreadId();
  message_ = message;
  closed_ = false;
  pending_ = false;
  interest_ = ((events & kNetRead) ? kFdRead : 0) | ((events & kNetWrite) ? kFdWrite : 0);
  watch_ = WatchFd(fd, interest_, [this](int, unsigned ready) { OnReady(ready); });
  return watch_ != 0;
}

void SocketSelect::OnReady(unsigned ready) {
  // A paused watch still reports errors; they come again once rearmed.
  if (pending_) return;
  unsigned event = 0;
  int error = 0;
  if (ready & kFdError) {
    socklen_t len = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    event = kNetClose;
    if (error == 0) {
      // A hang-up without an error: the peer's orderly close, once its data has been read.
      char byte;
      const long n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) event = kNetRead;
      else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) error = errno;
    }
  } else if (ready & kFdRead) {
    char byte;
    const long n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      event = kNetRead;
    } else if (n == 0) {
      event = kNetClose;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return;  // nothing after all; stay armed
    } else {
      event = kNetClose;
      error = errno;
    }
  } else if (ready & kFdWrite) {
    event = kNetWrite;
  } else {
    return;
  }
  // One message at a time: pause until the owner has handled it.
  SetFdInterest(watch_, 0);
  pending_ = true;
  if (event == kNetClose) {
    closed_ = true;
    UnwatchFd(watch_);
    watch_ = 0;
  }
  const WParam wParam = static_cast<WParam>(fd_);
  const LParam lParam = MakeNetParam(event, error);
  if (window_ != 0) PostMessage(window_, message_, wParam, lParam);
  else PostThreadMessage(thread_, message_, wParam, lParam);
}

void SocketSelect::Rearm() {
  if (watch_ == 0 || closed_) return;
  pending_ = false;
  SetFdInterest(watch_, interest_);
}

void SocketSelect::Stop() {
  if (watch_ != 0) UnwatchFd(watch_);
  watch_ = 0;
}

}  // namespace plat
