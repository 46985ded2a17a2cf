// ObjectModule: timed events and event groups. Events run in the order they were added; a group's
// pending count holds its unfinished events and child groups (a chain counts once), and a group
// chained after another is blocked until that one completes.
#include <cstring>

#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LmUtil.h"

TimedEvent* ObjectModule::NewEvent() {
  if (!pools_) return nullptr;
  auto* e = static_cast<TimedEvent*>(eventPool_.Alloc(sizeof(TimedEvent)));
  if (!e) return nullptr;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->serial = ++serial_;
  return e;
}

EventGroup* ObjectModule::NewGroup() {
  if (!pools_) return nullptr;
  auto* g = static_cast<EventGroup*>(groupPool_.Alloc(sizeof(EventGroup)));
  if (!g) return nullptr;
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->serial = ++serial_;
  return g;
}

LmGroupHandle ObjectModule::HandleOf(const EventGroup* group) const {
  if (!group) return {};
  auto it = liveGroups_.find(group->serial);
  return it != liveGroups_.end() && it->second == group ? LmGroupHandle{group->serial} : LmGroupHandle{};
}

int ObjectModule::GetEventCount() const {
  int n = 0;
  for (const TimedEvent* e = firstEvent_; e; e = e->next) n += e->cancelled ? 0 : 1;
  return n;
}

void ObjectModule::ReportError(const char* text) {
  // No error module is ever loaded: the line goes to the run log, and the core drops the report.
  WriteRunLog("%s", text);
  PostModuleMessage(kLmErrorModuleId, kLmErrModuleFault, reinterpret_cast<LmParam>(text), 0);
}

// ---- adding and grouping ----------------------------------------------------------------------

void ObjectModule::AddEvent(TimedEvent* e) {
  e->next = nullptr;
  if (lastEvent_) {
    lastEvent_->next = e;
  } else {
    firstEvent_ = e;
  }
  lastEvent_ = e;
  e->group = currentGroup_;
  if (!currentGroup_) return;
  ++currentGroup_->pending;
  for (EventGroup* g = currentGroup_; g; g = g->parent) {
    if (g->previous) {
      e->blocked = 1;
      break;
    }
  }
}

namespace {

void AppendChild(EventGroup* parent, EventGroup* child) {
  child->sibling = nullptr;
  EventGroup** tail = &parent->firstChild;
  while (*tail) tail = &(*tail)->sibling;
  *tail = child;
}

// Takes `child` out of its parent's child list, or puts `replacement` in its place.
void ReplaceChild(EventGroup* parent, EventGroup* child, EventGroup* replacement) {
  if (!parent) return;
  for (EventGroup** p = &parent->firstChild; *p; p = &(*p)->sibling) {
    if (*p != child) continue;
    if (replacement) {
      replacement->sibling = child->sibling;
      *p = replacement;
    } else {
      *p = child->sibling;
    }
    return;
  }
}

}  // namespace

void ObjectModule::BeginGroup(EventGroup* g) {
  g->parent = nullptr;
  if (EventGroup* c = currentGroup_) {
    g->parent = c;
    ++c->pending;
    AppendChild(c, g);
  }
  currentGroup_ = g;
  g->previous = nullptr;
  g->pending = 0;
  liveGroups_[g->serial] = g;
}

void ObjectModule::NextGroup(EventGroup* g) {
  EventGroup* c = currentGroup_;
  if (!c) {
    ReportError("can't NextGroup without BeginGroup!");
    return;
  }
  if (c->pending > 0) {
    c->next = g;
    g->previous = c;
    g->parent = c->parent;
  } else {
    // Nothing was added to the current group: the new one takes its place.
    // Handles of the empty group name the one that takes its place.
    if (c->previous) c->previous->next = g;
    *g = *c;
    ReplaceChild(c->parent, c, g);
    groupPool_.Free(c);
  }
  liveGroups_[g->serial] = g;
  currentGroup_ = g;
  g->pending = 0;
}

void ObjectModule::EndGroup() {
  EventGroup* c = currentGroup_;
  if (!c) {
    ReportError("can't EndGroup without BeginGroup!");
    return;
  }
  if (c->pending > 0) {
    currentGroup_ = c->parent;
    return;
  }
  if (c->previous) {
    c->previous->next = nullptr;
  } else if (c->parent) {
    --c->parent->pending;
    ReplaceChild(c->parent, c, nullptr);
  }
  currentGroup_ = c->parent;
  FreeGroup(c);
}

// ---- cancelling -------------------------------------------------------------------------------

void ObjectModule::CancelEvent(LmParam serial) {
  const auto wanted = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(serial)));
  for (TimedEvent* e = firstEvent_; e; e = e->next) {
    if (e->serial == wanted) {
      e->cancelled = 1;
      return;
    }
  }
}

void ObjectModule::CancelGroup(LmGroupHandle handle) {
  auto it = liveGroups_.find(handle.serial);
  if (it != liveGroups_.end()) CancelGroup(it->second);
}

void ObjectModule::CancelGroup(EventGroup* g) {
  for (EventGroup* child = g->firstChild; child; child = child->sibling) CancelGroup(child);
  if (g->next) CancelGroup(g->next);
  for (TimedEvent* e = firstEvent_; e; e = e->next)
    if (e->group == g) e->cancelled = 1;
}

void ObjectModule::CancelObjectEvents(std::uint32_t id) {
  for (TimedEvent* e = firstEvent_; e; e = e->next)
    if (!e->cancelled && e->target && e->target->GetId() == id) e->cancelled = 1;
}

void ObjectModule::DropEvents() {
  firstEvent_ = lastEvent_ = nullptr;
  currentGroup_ = nullptr;
  liveGroups_.clear();
  ++eventGeneration_;
  groupPool_.Reset();
  eventPool_.Reset();
}

// ---- running ----------------------------------------------------------------------------------

void ObjectModule::RunEvents() {
  if (!GetCore()) return;
  const std::uint32_t now = GetCore()->Now();
  const std::uint64_t generation = eventGeneration_;
  // Events made by the steps and completions of this run wait for the next update, so that a
  // completion that starts another action cannot keep this walk going.
  const std::uint64_t newest = serial_;
  TimedEvent* prev = nullptr;
  TimedEvent* e = firstEvent_;
  while (e) {
    if (e->blocked || e->serial > newest) {
      prev = e;
      e = e->next;
      continue;
    }
    bool done = false;
    if (!e->cancelled) {
      if (!e->started) {
        e->started = 1;
        e->start = now;
      } else if (now - e->last < e->period) {
        prev = e;
        e = e->next;
        continue;
      }
      e->last = now;
      done = e->step ? e->step(e->target, e->parameters, GetCore(), now - e->start) != 0 : true;
      // A step may have unloaded the module.
      if (generation != eventGeneration_) return;
      if (!done) {
        prev = e;
        e = e->next;
        continue;
      }
    }
    // Unlinked before it is finished: whatever the completion message does, the walk goes on
    // from `prev`, which only this walk ever takes out of the list.
    if (prev) {
      prev->next = e->next;
    } else {
      firstEvent_ = e->next;
    }
    if (lastEvent_ == e) lastEvent_ = prev;
    // `done` comes only from a step that ran: a step that deleted its own target (and so
    // cancelled this event) still completes.
    FinishEvent(e, done);
    if (generation != eventGeneration_) return;
    e = prev ? prev->next : firstEvent_;
  }
}

void ObjectModule::FinishEvent(TimedEvent* e, bool done) {
  if (done && e->completion.code != 0) {
    EngineMessage completion = e->completion;
    Dispatch(&completion);
    if (!pools_) return;
  }
  EventGroup* g = e->group;
  eventPool_.Free(e);
  // A group still being built is not complete yet: EndGroup closes it as an empty one.
  if (g && --g->pending <= 0 && g != currentGroup_) CompleteGroup(g);
}

void ObjectModule::UnblockGroup(EventGroup* g) {
  for (TimedEvent* e = firstEvent_; e; e = e->next)
    if (e->group == g) e->blocked = 0;
  for (EventGroup* child = g->firstChild; child; child = child->sibling) UnblockGroup(child);
}

void ObjectModule::CompleteGroup(EventGroup* g) {
  EventGroup* next = g->next;
  EventGroup* parent = g->parent;
  if (next) {
    UnblockGroup(next);
    // The chained group no longer waits: events added to it later are not blocked either.
    next->previous = nullptr;
  }
  FreeGroup(g);
  if (parent && !next && --parent->pending <= 0 && parent != currentGroup_) CompleteGroup(parent);
}

void ObjectModule::FreeGroup(EventGroup* g) {
  liveGroups_.erase(g->serial);
  ReplaceChild(g->parent, g, nullptr);
  groupPool_.Free(g);
}
