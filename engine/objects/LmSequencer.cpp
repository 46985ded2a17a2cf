#include "engine/objects/LmSequencer.h"

#include <cstring>

CLmSequencer::~CLmSequencer() {
  for (const EngineMessage& m : queue_)
    if (m.param2 > 0) FreeMessageBlock(reinterpret_cast<void*>(m.param1));
  queue_.clear();
}

void CLmSequencer::Send(const EngineMessage& message) {
  busy_ = 1;
  if (Post(message)) return;
  // Unregistered, or no target: nobody will ever answer with Next, and nobody owns the copy.
  if (message.param2 > 0) FreeMessageBlock(reinterpret_cast<void*>(message.param1));
  busy_ = 0;
}

int CLmSequencer::Add(int target, int code, const void* payload, std::int32_t length) {
  void* copy = nullptr;
  if (length > 0 && payload) {
    copy = NewMessageBlock(static_cast<std::size_t>(length));
    std::memcpy(copy, payload, static_cast<std::size_t>(length));
  } else {
    length = 0;
  }
  EngineMessage m;
  MakeEngineMessage(m, target, code, reinterpret_cast<LmParam>(copy), length);
  if (!busy_) {
    Send(m);
  } else {
    queue_.push_back(m);
  }
  return busy_;
}

int CLmSequencer::Next() {
  busy_ = 0;
  while (!queue_.empty()) {
    EngineMessage m = queue_.front();
    queue_.pop_front();
    Send(m);
    if (busy_) return 1;
  }
  return 0;
}
