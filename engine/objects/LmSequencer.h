// CLmSequencer: serialises engine messages that must not overlap. It posts one message, holds
// every later one back, and posts the next only when the receiver says it is ready (Next). Each
// message may carry a payload, copied when it is added; once posted the copy belongs to the
// receiver (param1 the copy, param2 its length), which frees it with FreeMessageBlock.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/objects/LmControl.h"

class CLmSequencer : public CLmControl {
 public:
  CLmSequencer() = default;
  ~CLmSequencer() override;

  // ---- own virtual operations, in slot order ----
  // Returns the busy flag.
  virtual int Add(int target, int code, const void* payload, std::int32_t length);
  // 0 when nothing was waiting (the sequencer is idle again), 1 when the next message went.
  virtual int Next();
  // Holds every later Add back until Next.
  virtual void Stop() { busy_ = 1; }

  std::size_t QueuedCount() const { return queue_.size(); }
  int IsBusy() const { return busy_; }

 private:
  // Posts `message`; when it cannot go, its payload is freed and the sequencer is idle again.
  void Send(const EngineMessage& message);

  std::deque<EngineMessage> queue_;
  std::int32_t busy_ = 0;
};
