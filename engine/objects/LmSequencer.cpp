/*
 * Lets one message out at a time. Add copies the payload and either sends or queues; Send parks
 * the message in held_ and posts a turn to this same object; OnMessage answers that turn with
 * Deliver, which looks the receiver up by id. The receiver's call to Next clears busy_ and lets
 * the next queued message go.
 */
#include "engine/objects/LmSequencer.h"

#include <cstring>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/ObjectModule.h"

CLmSequencer::~CLmSequencer() {
  for (const EngineMessage& m : queue_) FreePayload(m);
  queue_.clear();
  // A message whose turn has come still goes to its receiver when that is there.
  for (EngineMessage& m : held_) {
    if (GetOwnerModule() && GetOwnerModule()->GetObject(static_cast<std::uint32_t>(m.target))) {
      GetOwnerModule()->OnModuleMessage(kObjPost, reinterpret_cast<LmParam>(&m), 0);
    } else {
      FreePayload(m);
    }
  }
}

void CLmSequencer::FreePayload(const EngineMessage& message) {
  if (message.param2 > 0) FreeMessageBlock(reinterpret_cast<void*>(message.param1));
}

void CLmSequencer::Send(const EngineMessage& message) {
  busy_ = 1;
  EngineMessage turn;
  MakeEngineMessage(turn, static_cast<int>(GetId()), kEvSequencerTurn, 0, 0);
  if (Post(turn)) {
    held_.push_back(message);
    return;
  }
  // Unregistered: nobody will ever answer with Next, and nobody owns the copy.
  FreePayload(message);
  busy_ = 0;
}

void CLmSequencer::Deliver() {
  if (held_.empty()) return;
  EngineMessage m = held_.front();
  // Popped before the call, because the receiver may call Next from inside OnMessage and so reach
  // this object again.
  held_.pop_front();
  CLmObject* target = GetOwnerModule() ? GetOwnerModule()->GetObject(static_cast<std::uint32_t>(m.target)) : nullptr;
  if (target) {
    target->OnMessage(&m);  // the receiver owns the payload now and answers with Next
    return;
  }
  FreePayload(m);
  Next();
}

int CLmSequencer::OnMessage(EngineMessage* message) {
  if (message && message->code == kEvSequencerTurn && message->target == static_cast<int>(GetId())) {
    Deliver();
    return 1;
  }
  return CLmControl::OnMessage(message);
}

int CLmSequencer::Add(int target, int code, const void* payload, std::int32_t length) {
  void* copy = nullptr;
  if (length > 0 && payload) {
    copy = NewMessageBlock(static_cast<std::size_t>(length));
    std::memcpy(copy, payload, static_cast<std::size_t>(length));
  } else {
    // Without data both param1 and param2 are 0, and FreePayload then has nothing to free.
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
  // A Send that fails frees its message and leaves busy_ at 0, so the loop tries the following
  // one. With three queued and no turn accepted, all three are freed and the result is 0.
  while (!queue_.empty()) {
    EngineMessage m = queue_.front();
    queue_.pop_front();
    Send(m);
    if (busy_) return 1;
  }
  return 0;
}
