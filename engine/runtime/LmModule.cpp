/*
 * Gives engine modules their timed updates and message delivery, plus a recursive lock that counts
 * its entries. Posted messages are moved from a shared list into a module's own ring, then handed
 * to its handler in arrival order. Lookups and sends go through the core and yield null or 0 while
 * none is attached.
 */
#include "engine/runtime/LmModule.h"

#include <algorithm>

#include "engine/runtime/GameCore.h"

CLmCriticalSection::~CLmCriticalSection() {
  // A section still held by its owner is left before it goes.
  while (held_) {
    --held_;
    lock_.unlock();
  }
}

void CLmCriticalSection::Lock() {
  lock_.lock();
  ++held_;
}

void CLmCriticalSection::Unlock() {
  if (!held_) return;
  --held_;
  lock_.unlock();
}

void CLmMessageRing::Push(const EngineMessage& message) {
  std::uint32_t capacity = Capacity();
  // Grows while one slot is still free: at capacity 16, the push that finds 15 held moves to 32.
  if (count_ >= capacity - 1) {
    // Grow to twice the size with the held messages, oldest first, at the start.
    std::vector<EngineMessage> grown(static_cast<std::size_t>(capacity) * 2);
    for (std::uint32_t i = 0; i < count_; ++i) grown[i] = array_[(read_ + i) % capacity];
    array_.swap(grown);
    read_ = 0;
    write_ = count_;
    capacity = Capacity();
  }
  array_[write_] = message;
  write_ = (write_ + 1) % capacity;
  ++count_;
}

EngineMessage CLmMessageRing::Pop() {
  EngineMessage message = array_[read_];
  read_ = (read_ + 1) % Capacity();
  --count_;
  return message;
}

CLmModule::~CLmModule() = default;

int CLmModule::Tick(std::uint32_t now) {
  if (!(flags_ & kModuleActive)) return 0;
  // Unsigned subtraction stays right when the clock wraps; with interval 10, an update needs 11
  // elapsed.
  if (now - lastUpdate_ > interval_) {
    lastUpdate_ = now;
    Update();
  }
  return 1;
}

void CLmModule::CollectMessages(std::list<EngineMessage>& posted) {
  // Only leftovers from earlier rounds are measured, before the new messages are moved in.
  if (ring_.Size() > GetQueueLimit()) {
    if (core_) core_->SendModuleMessage(kLmErrorModuleId, kLmErrRingOverflow, GetId(), 0);
    ring_.Clear();
  }
  const int id = GetId();
  for (auto it = posted.begin(); it != posted.end();) {
    if (it->target == id) {
      ring_.Push(*it);
      it = posted.erase(it);
    } else {
      ++it;
    }
  }
}

void CLmModule::DrainMessages() {
  // The size is read again each round, so messages pushed by a handler are handled too.
  while (ring_.Size() > 0) {
    EngineMessage m = ring_.Pop();
    OnModuleMessage(m.code, m.param1, m.param2);
  }
  ring_.Clear();
}

CLmModule* CLmModule::GetModule(int id) { return core_ ? core_->GetModule(id) : nullptr; }

int CLmModule::SendModuleMessage(int target, int code, LmParam param1, LmParam param2) {
  return core_ ? core_->SendModuleMessage(target, code, param1, param2) : 0;
}

int CLmModule::PostModuleMessage(int target, int code, LmParam param1, LmParam param2) {
  return core_ ? core_->PostModuleMessage(target, code, param1, param2) : 0;
}
