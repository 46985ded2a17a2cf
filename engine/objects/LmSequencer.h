// CLmSequencer: serialises engine messages that must not overlap. It sends one message, holds
// every later one back, and sends the next only when the receiver says it is ready (Next). Each
// message may carry a payload, copied when it is added; once delivered the copy belongs to the
// receiver (param1 the copy, param2 its length), which frees it with FreeMessageBlock.
// A message is held here until its turn in the queue comes and handed over then, so a receiver
// deleted in between costs neither the payload nor the sequencer's next message.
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

  int OnMessage(EngineMessage* message) override;

  std::size_t QueuedCount() const { return queue_.size(); }
  int IsBusy() const { return busy_; }

 private:
  // Holds `message` and posts this sequencer its turn; when that cannot go, the payload is freed
  // and the sequencer is idle again.
  void Send(const EngineMessage& message);
  // A turn came: the oldest held message to its receiver, or, when that is gone, the next one.
  void Deliver();
  static void FreePayload(const EngineMessage& message);

  std::deque<EngineMessage> queue_;
  // Messages whose turn message is on its way, oldest first.
  std::deque<EngineMessage> held_;
  std::int32_t busy_ = 0;
};
