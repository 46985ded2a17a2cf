// Window classes and window records: the process-wide table of handles.

#include "platform/msg/Window.h"

#include <map>
#include <unordered_map>

#include "platform/core/Sync.h"
#include "platform/msg/MsgInternal.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"

namespace plat {
namespace detail {
namespace {

// Keeps the process-wide table of window classes, window records and destroy hooks behind one
// mutex, and runs the life of a window over it. Creation stores a record and then sends
// kMsgCreate; destruction sends kMsgDestroy, after which a common ending runs the hooks and drops
// the handle. Setters look the record up first and lock again to change it. The mutex is not
// recursive, so procedures and hooks must be called with it released: one that looks up a window
// would otherwise deadlock.
struct WindowTable {
  std::mutex m;
  std::unordered_map<std::string, std::shared_ptr<const WindowProc>> classes;
  std::unordered_map<Hwnd, std::shared_ptr<WindowRecord>> windows;
  std::map<int, std::shared_ptr<std::function<void(Hwnd)>>> destroyHooks;
  int nextHookId = 1;
};

// Never destroyed: windows of threads still running at exit stay reachable.
WindowTable& Table() {
  static WindowTable* table = new WindowTable;
  return *table;
}

// Copies the hooks under the lock and calls them without it, in the order they were added, since
// the map is sorted by rising id. The shared pointers keep a hook alive if it is removed
// meanwhile, so a hook already copied still runs.
void RunDestroyHooks(Hwnd window) {
  std::vector<std::shared_ptr<std::function<void(Hwnd)>>> hooks;
  {
    std::lock_guard lock(Table().m);
    for (auto& [id, hook] : Table().destroyHooks) hooks.push_back(hook);
  }
  for (auto& hook : hooks) (*hook)(window);
}

// The common end of a window: endpoint, timers, hooks, then the handle.
void FinishWindow(const std::shared_ptr<WindowRecord>& rec, bool killTimers) {
  UnexposeWindow(rec->handle);
  if (killTimers) {
    if (auto q = rec->queue.lock()) KillWindowTimers(*q, rec->handle);
  }
  RunDestroyHooks(rec->handle);
  // The handle goes last, so the hooks can still look the window up. The caller's own reference
  // keeps the record alive past the erase, so its attachment is not released while the mutex is
  // held.
  std::lock_guard lock(Table().m);
  Table().windows.erase(rec->handle);
}

}  // namespace

// The result shares ownership: the record stays valid for the caller even when the window is
// destroyed right afterwards, but its changeable fields still need the table's mutex.
std::shared_ptr<WindowRecord> FindWindowRecord(Hwnd window) {
  std::lock_guard lock(Table().m);
  auto it = Table().windows.find(window);
  return it == Table().windows.end() ? nullptr : it->second;
}

void DestroyThreadWindows(std::uint32_t threadId) {
  // Collected first and finished later, because FinishWindow takes the same mutex and erases from
  // the map this loop walks.
  std::vector<std::shared_ptr<WindowRecord>> owned;
  {
    std::lock_guard lock(Table().m);
    for (auto& [h, rec] : Table().windows) {
      if (rec->threadId == threadId) owned.push_back(rec);
    }
  }
  // The thread is ending: no kMsgDestroy (its procedures may already be unusable), but other
  // layers still learn that the handles are gone.
  for (auto& rec : owned) FinishWindow(rec, false);
}

}  // namespace detail

bool RegisterWindowClass(std::string_view className, WindowProc proc) {
  if (!proc || className.empty()) return false;
  auto& t = detail::Table();
  std::lock_guard lock(t.m);
  // emplace() leaves an existing entry alone, so a taken name keeps its first procedure and the
  // result is false.
  return t.classes.emplace(std::string(className), std::make_shared<const WindowProc>(std::move(proc))).second;
}

bool UnregisterWindowClass(std::string_view className) {
  auto& t = detail::Table();
  std::lock_guard lock(t.m);
  return t.classes.erase(std::string(className)) > 0;
}

bool IsWindowClassRegistered(std::string_view className) {
  auto& t = detail::Table();
  std::lock_guard lock(t.m);
  return t.classes.count(std::string(className)) > 0;
}

Hwnd CreateWindow(std::string_view className, LParam createParam) {
  auto& t = detail::Table();
  std::shared_ptr<const WindowProc> proc;
  {
    std::lock_guard lock(t.m);
    auto it = t.classes.find(std::string(className));
    if (it == t.classes.end()) return 0;
    proc = it->second;
  }
  auto q = detail::CurrentQueue(true);
  auto rec = std::make_shared<detail::WindowRecord>();
  rec->handle = detail::AllocateHandle();
  rec->className = std::string(className);
  rec->proc = proc;
  rec->threadId = q->threadId;
  rec->queue = q;
  {
    // The record must be complete and in the table before kMsgCreate goes out, because the
    // procedure may already use its handle, for example to set user data.
    std::lock_guard lock(t.m);
    t.windows[rec->handle] = rec;
  }
  // A refused window takes the normal way out, so its procedure also sees kMsgDestroy and the
  // hooks run for it.
  if ((*proc)(rec->handle, kMsgCreate, 0, createParam) == -1) {
    DestroyWindow(rec->handle);
    return 0;
  }
  return rec->handle;
}

bool DestroyWindow(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec || rec->threadId != CurrentThreadId()) return false;
  {
    std::lock_guard lock(detail::Table().m);
    // Stops a second pass: a procedure that calls DestroyWindow while handling kMsgDestroy gets
    // false here instead of recursing. The record is still in the table then, so the lookup alone
    // would not catch it.
    if (rec->destroying) return false;
    rec->destroying = true;
  }
  CallWindowProc(window, kMsgDestroy, 0, 0);
  detail::FinishWindow(rec, true);
  return true;
}

bool IsLocalWindow(Hwnd window) { return window != 0 && detail::FindWindowRecord(window) != nullptr; }

bool IsWindow(Hwnd window) {
  if (window == 0) return false;
  if (IsLocalWindow(window)) return true;
  return RemoteIsAlive(window);
}

std::uint32_t WindowThreadId(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  // Read without the lock: CreateWindow fills this in before it puts the record into the table.
  return rec ? rec->threadId : 0;
}

std::string WindowClassName(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  return rec ? rec->className : std::string();
}

std::uintptr_t SetWindowUserData(Hwnd window, std::uintptr_t value) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return 0;
  std::lock_guard lock(detail::Table().m);
  std::uintptr_t old = rec->userData;
  rec->userData = value;
  return old;
}

Hwnd SetParentWindow(Hwnd window, Hwnd parent) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return 0;
  std::lock_guard lock(detail::Table().m);
  const Hwnd old = rec->parent;
  rec->parent = parent;
  return old;
}

Hwnd GetParentWindow(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return 0;
  std::lock_guard lock(detail::Table().m);
  return rec->parent;
}

std::uintptr_t GetWindowUserData(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return 0;
  std::lock_guard lock(detail::Table().m);
  return rec->userData;
}

WindowProc SetWindowProc(Hwnd window, WindowProc proc) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec || !proc) return {};
  std::lock_guard lock(detail::Table().m);
  WindowProc old = *rec->proc;
  rec->proc = std::make_shared<const WindowProc>(std::move(proc));
  return old;
}

LResult CallWindowProc(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return 0;
  std::shared_ptr<const WindowProc> proc;
  {
    // Takes a reference to the procedure under the lock and calls it outside. A procedure may
    // therefore replace itself with SetWindowProc: the running one stays alive until it returns,
    // and the next call gets the new one.
    std::lock_guard lock(detail::Table().m);
    proc = rec->proc;
  }
  return (*proc)(window, message, wParam, lParam);
}

LResult DefWindowProc(Hwnd window, std::uint32_t message, WParam, LParam) {
  // On a thread that does not own the window DestroyWindow refuses, so kMsgClose has no effect
  // there.
  if (message == kMsgClose) DestroyWindow(window);
  return 0;
}

void SetWindowAttachment(Hwnd window, std::shared_ptr<void> attachment) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return;
  std::lock_guard lock(detail::Table().m);
  rec->attachment = std::move(attachment);
}

std::shared_ptr<void> GetWindowAttachment(Hwnd window) {
  auto rec = detail::FindWindowRecord(window);
  if (!rec) return nullptr;
  std::lock_guard lock(detail::Table().m);
  return rec->attachment;
}

int AddWindowDestroyHook(std::function<void(Hwnd)> hook) {
  if (!hook) return 0;
  auto& t = detail::Table();
  std::lock_guard lock(t.m);
  // Ids start at 1, which leaves 0 free to report an empty hook.
  int id = t.nextHookId++;
  t.destroyHooks[id] = std::make_shared<std::function<void(Hwnd)>>(std::move(hook));
  return id;
}

void RemoveWindowDestroyHook(int id) {
  auto& t = detail::Table();
  std::lock_guard lock(t.m);
  t.destroyHooks.erase(id);
}

}  // namespace plat
