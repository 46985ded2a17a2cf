// FdEvent on an eventfd: the counter is 0 (not set) or 1 (set).

#include "platform/msg/FdEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace plat {

FdEvent::FdEvent(bool manualReset, bool initiallySet) : manual_(manualReset) {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (initiallySet) Set();
}

FdEvent::~FdEvent() {
  if (fd_ >= 0) close(fd_);
}

void FdEvent::Set() {
  // Several Sets before a take leave the counter above 1; a take clears it whole.
  std::uint64_t one = 1;
  ssize_t n = write(fd_, &one, sizeof one);
  (void)n;
}

void FdEvent::Reset() {
  std::uint64_t count;
  ssize_t n = read(fd_, &count, sizeof count);
  (void)n;
}

bool FdEvent::IsSet() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool FdEvent::TryTake() {
  if (manual_) return IsSet();
  std::uint64_t count;
  return read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool FdEvent::Wait(std::uint32_t timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (TryTake()) return true;
    int left = -1;
    if (timeoutMs != kInfinite) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (ms <= 0) return false;
      left = static_cast<int>(ms);
    }
    pollfd p{fd_, POLLIN, 0};
    // Another waiter may take an auto-reset event first; then wait again for the rest.
    if (poll(&p, 1, left) < 0 && errno != EINTR) return false;
  }
}

}  // namespace plat
