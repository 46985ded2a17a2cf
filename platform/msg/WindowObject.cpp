// WindowObject and MessageThread on top of the window table and the queues.

#include "platform/msg/WindowObject.h"

#include <mutex>
#include <unordered_map>

#include "platform/core/Sync.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace plat {

// Connects window handles to C++ objects and runs threads with a message loop. All window objects
// share one class whose procedure finds the object by handle and calls its OnMessage; a destroy
// hook breaks the link again when the window ends. The map of objects has its own mutex, which is
// released before any virtual call, because the callee may look up or delete an object.
// MessageThread shares its events and init result with the new thread through a state block that
// both sides hold.
struct WindowObjectAccess {
  static constexpr const char* kClass = "plat.WindowObject";

  struct Table {
    std::mutex m;
    std::unordered_map<Hwnd, WindowObject*> objects;
  };
  static Table& Objects() {
    static Table* table = new Table;  // never destroyed: windows may outlive static destruction
    return *table;
  }

  struct CreateBlock {
    WindowObject* self;
    LParam param;
  };

  static void Register() {
    static std::once_flag once;
    // Once per process: a repeated call would add Gone as a hook a second time.
    std::call_once(once, [] {
      RegisterWindowClass(kClass, &Proc);
      AddWindowDestroyHook(&Gone);
    });
  }

  static LResult Proc(Hwnd h, std::uint32_t message, WParam w, LParam l) {
    if (message == kMsgCreate) {
      auto* block = reinterpret_cast<CreateBlock*>(l);
      {
        // Linked before OnMessage runs, so FromHandle and handle() already work while the object
        // handles kMsgCreate.
        std::lock_guard lock(Objects().m);
        Objects().objects[h] = block->self;
      }
      block->self->handle_ = h;
      return block->self->OnMessage(kMsgCreate, w, block->param);
    }
    WindowObject* self = WindowObject::FromHandle(h);
    return self ? self->OnMessage(message, w, l) : DefWindowProc(h, message, w, l);
  }

  static void Gone(Hwnd h) {
    WindowObject* self = nullptr;
    {
      std::lock_guard lock(Objects().m);
      auto it = Objects().objects.find(h);
      if (it == Objects().objects.end()) return;
      self = it->second;
      Objects().objects.erase(it);
    }
    // Cleared first, because OnWindowGone may delete the object: its destructor then sees no
    // window to destroy. Nothing may touch self after that call.
    self->handle_ = 0;
    self->OnWindowGone();
  }
};

WindowObject::~WindowObject() {
  // The derived part is already gone here, so kMsgDestroy reaches WindowObject's own OnMessage and
  // not an override.
  if (handle_) DestroyWindow(handle_);
  // Never reached through a dangling pointer, even when the window lives on elsewhere.
  std::lock_guard lock(WindowObjectAccess::Objects().m);
  for (auto it = WindowObjectAccess::Objects().objects.begin(); it != WindowObjectAccess::Objects().objects.end();) {
    it = it->second == this ? WindowObjectAccess::Objects().objects.erase(it) : std::next(it);
  }
}

bool WindowObject::CreateWindowObject(LParam createParam) {
  if (handle_) return false;
  WindowObjectAccess::Register();
  WindowObjectAccess::CreateBlock block{this, createParam};
  // The block can live on the stack because CreateWindow sends kMsgCreate before it returns. The
  // object may have deleted itself after a refused creation, so no member is used after this call.
  return CreateWindow(WindowObjectAccess::kClass, reinterpret_cast<LParam>(&block)) != 0;
}

bool WindowObject::DestroyWindowObject() { return handle_ && DestroyWindow(handle_); }

WindowObject* WindowObject::FromHandle(Hwnd window) {
  auto& t = WindowObjectAccess::Objects();
  std::lock_guard lock(t.m);
  auto it = t.objects.find(window);
  return it == t.objects.end() ? nullptr : it->second;
}

LResult WindowObject::OnMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  return DefWindowProc(handle_, message, wParam, lParam);
}

// ---- MessageThread ------------------------------------------------------------------------------

struct MessageThread::State {
  std::thread thread;
  Event started{true, false};
  Event done{true, false};
  bool initOk = false;
};

MessageThread::~MessageThread() {
  if (state_ && state_->thread.joinable()) {
    if (state_->done.IsSet()) {
      state_->thread.join();
    } else {
      state_->thread.detach();  // still running: it must not touch this object any more
    }
  }
}

bool MessageThread::Start() {
  if (state_) return false;
  auto state = std::make_shared<State>();
  state_ = state;
  try {
    state->thread = std::thread([this, state] {
      threadId_ = EnsureThreadQueue();
      state->initOk = InitInstance();
      state->started.Set();
      // When InitInstance fails, the loop and ExitInstance are both skipped and exitCode_ stays 0.
      if (state->initOk) exitCode_ = ExitInstance(Run());
      // The queue ends before done is set, so a Join that succeeds also means this clean-up is
      // over.
      EndThreadQueue();
      state->done.Set();
    });
  } catch (const std::system_error&) {
    // Lets a later Start try again; after a failed InitInstance state_ stays set and Start keeps
    // returning false.
    state_.reset();
    return false;
  }
  state->started.Wait(kInfinite);
  if (!state->initOk) Join(kInfinite);
  return state->initOk;
}

bool MessageThread::PostThreadMessage(std::uint32_t message, WParam wParam, LParam lParam) const {
  return threadId_ != 0 && plat::PostThreadMessage(threadId_, message, wParam, lParam);
}

bool MessageThread::PostQuit(int exitCode) const {
  // Widened with its sign: -1 travels as a WParam with its low bits all set, and the casts in Run
  // turn it back into -1.
  return PostThreadMessage(kMsgQuit, static_cast<WParam>(static_cast<std::intptr_t>(exitCode)), 0);
}

bool MessageThread::Join(std::uint32_t timeoutMs) {
  if (!state_ || !state_->thread.joinable()) return true;
  if (!state_->done.Wait(timeoutMs)) return false;
  state_->thread.join();
  return true;
}

int MessageThread::Run() {
  Msg msg;
  while (GetMessage(&msg)) {
    // Timers of the thread itself also carry window 0. Those with lParam 1 go to DispatchMessage;
    // the others reach OnThreadMessage like any thread message.
    bool timerWithProc = msg.message == kMsgTimer && msg.lParam == 1;
    if (msg.window == 0 && !timerWithProc) {
      OnThreadMessage(msg);
    } else {
      DispatchMessage(msg);
    }
  }
  return static_cast<int>(static_cast<std::intptr_t>(msg.wParam));
}

}  // namespace plat
