// Base classes for the system's own window and thread classes: a window object whose virtual
// OnMessage receives the messages of its handle, and a thread with a message loop whose virtual
// OnThreadMessage receives the thread messages. They carry only what those classes use.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/msg/Message.h"

namespace plat {

class WindowObject {
 public:
  WindowObject() = default;
  // Destroys the window when it still exists (only its owning thread may delete the object then).
  virtual ~WindowObject();
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;

  // Makes the window on the calling thread; OnMessage sees kMsgCreate with createParam.
  // False when the object already has a window or OnMessage refused the creation with -1.
  bool CreateWindowObject(LParam createParam = 0);
  bool DestroyWindowObject();

  Hwnd handle() const { return handle_; }
  // The object of a handle made by CreateWindowObject; null for any other handle.
  static WindowObject* FromHandle(Hwnd window);

 protected:
  // Every message of the window; the default is DefWindowProc.
  virtual LResult OnMessage(std::uint32_t message, WParam wParam, LParam lParam);
  // After the handle is gone (destroyed, or its thread ended). The object may delete itself here.
  virtual void OnWindowGone() {}

 private:
  friend struct WindowObjectAccess;
  Hwnd handle_ = 0;
};

// A thread with its own queue and message loop (the program's relay and socket threads).
class MessageThread {
 public:
  MessageThread() = default;
  // Joins the thread; the owner ends it first (PostQuit and Join).
  virtual ~MessageThread();
  MessageThread(const MessageThread&) = delete;
  MessageThread& operator=(const MessageThread&) = delete;

  // Starts the thread and waits until its queue exists and InitInstance has returned. False when
  // the thread could not start or InitInstance returned false (the thread has then ended).
  bool Start();
  // The thread's id for PostThreadMessage; 0 before Start.
  std::uint32_t threadId() const { return threadId_; }
  bool PostThreadMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const;
  // Asks the loop to end (kMsgQuit with the exit code).
  bool PostQuit(int exitCode = 0) const;
  // True when the thread has ended within timeoutMs. A thread that does not end keeps running.
  bool Join(std::uint32_t timeoutMs);
  // ExitInstance's result once the thread has ended.
  int exitCode() const { return exitCode_; }

 protected:
  // On the new thread, before the loop; false ends the thread at once.
  virtual bool InitInstance() { return true; }
  // On the thread after the loop; its result is the thread's exit code.
  virtual int ExitInstance(int loopExitCode) { return loopExitCode; }
  // Thread messages (window 0) taken by the loop.
  virtual void OnThreadMessage(const Msg& msg) { (void)msg; }
  // The loop: window messages are dispatched, thread messages go to OnThreadMessage, until quit.
  virtual int Run();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint32_t threadId_ = 0;
  int exitCode_ = 0;
};

}  // namespace plat
