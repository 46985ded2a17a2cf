// The records of timed events and event groups that the registry runs: an event calls its step
// for a target until the step reports done; groups let events run together, and a group chained
// after another starts only when that one has completed.
#pragma once

#include <cstdint>

#include "engine/runtime/EngineMessage.h"

class CLmObject;
class GameCore;

// Non-zero means done. `params` is the event's own parameter block; `elapsed` counts from the
// first step.
using LmStepFunction = int (*)(CLmObject* target, void* params, GameCore* core, std::uint32_t elapsed);

struct EventGroup;

inline constexpr std::uint32_t kTimedEventParamBytes = 64;

struct TimedEvent {
  std::uint64_t serial;
  EventGroup* group;
  CLmObject* target;
  std::int32_t blocked;
  std::int32_t cancelled;
  std::uint32_t start;
  std::uint32_t last;
  std::uint32_t period;
  alignas(8) unsigned char parameters[kTimedEventParamBytes];  // pool records are 8-aligned
  LmStepFunction step;
  EngineMessage completion;
  TimedEvent* next;
  std::int32_t started;  // the first step has run (a start time of 0 is a real time)
};

struct EventGroup {
  std::uint64_t serial;
  EventGroup* parent;
  EventGroup* previous;
  EventGroup* next;
  EventGroup* firstChild;
  EventGroup* sibling;
  std::int32_t pending;
};

// A group as the scene objects hand it out. The registry frees a group when it completes and gives
// its record to the next group, so a kept handle is looked up by the group's serial, never followed
// as a pointer: once its group is gone it names nothing.
struct LmGroupHandle {
  std::uint64_t serial = 0;
  explicit operator bool() const { return serial != 0; }
  friend bool operator==(LmGroupHandle, LmGroupHandle) = default;
};

// The registry's block pools hand out 8-aligned records.
static_assert(alignof(TimedEvent) <= 8 && alignof(EventGroup) <= 8);
