// An event with a file descriptor, so a thread can wait for it and for its message queue at once
// (MsgWaitForFds), as a loop that pumps messages while it waits for a hand-shake to finish does.
#pragma once

#include <cstdint>

#include "platform/core/Sync.h"

namespace plat {

class FdEvent {
 public:
  // A manual-reset event stays set until Reset; an auto-reset one is reset by the Wait or
  // TryTake that takes it.
  FdEvent(bool manualReset, bool initiallySet);
  ~FdEvent();
  FdEvent(const FdEvent&) = delete;
  FdEvent& operator=(const FdEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Takes the event when it is set (an auto-reset event is reset); true when it was set.
  bool TryTake();
  // True when the event was set within timeoutMs (kInfinite waits for ever).
  bool Wait(std::uint32_t timeoutMs);
  // Readable while the event is set; for MsgWaitForFds or poll. Never read it directly.
  int fd() const { return fd_; }

 private:
  bool manual_;
  int fd_ = -1;
};

}  // namespace plat
