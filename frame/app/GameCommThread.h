// The comm relay thread: the connection's notify thread. The socket thread posts every server
// message to it as thread message 2025 and it re-posts them to the main window, or frees them
// while no window is known. It owns the wait view (status texts shown while the UI thread is
// blocked in a request) and the window that the hall answers sign requests to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Sync.h"
#include "platform/msg/Message.h"

namespace frame {

constexpr std::uint32_t kMsgCommSetMainWnd = 0x854D;  // wParam = main window
constexpr std::uint32_t kMsgCommQuit = 0x854E;
constexpr std::uint32_t kMsgCommStatusText = 0x8550;  // wParam = heap std::string* or 0, lParam = seconds

// What the thread needs of the wait dialog; called on the comm thread only.
class CommWaitView {
 public:
  virtual ~CommWaitView() = default;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void HideStatus() = 0;
};

// Called on the comm thread for every copy-data block that reaches the dialog window
// (the hall's sign answers); `sender` is the sending window.
using CommCopyDataHandler = std::function<void(plat::Hwnd sender, const plat::CopyData& data)>;

class CGameCommThread {
 public:
  CGameCommThread(std::shared_ptr<CommWaitView> view, CommCopyDataHandler onCopyData);
  ~CGameCommThread();  // stops the thread when it still runs
  CGameCommThread(const CGameCommThread&) = delete;
  CGameCommThread& operator=(const CGameCommThread&) = delete;

  // Starts the thread and returns once its queue and windows exist. False when it cannot start.
  bool Start();
  // The thread id the connection posts 2025 to; 0 before Start.
  std::uint32_t ThreadId() const;
  // The wait dialog's window: the hall sends sign answers there. Exposed to other processes.
  plat::Hwnd DialogWindow() const;
  // Posts 0x854E and waits up to timeoutMs for the end. A thread that does not end in time is left
  // to run detached (there is no safe forced end); false then.
  bool Stop(std::uint32_t timeoutMs = 1000);

  struct State;

 private:
  std::shared_ptr<State> state_;
  plat::Thread thread_;
};

// Posts a status text (0 seconds: it stays until hidden) or, with an empty text, the hide.
// The heap copy is freed here when the post fails.
bool PostCommStatusText(std::uint32_t commThread, const std::string& text, std::uint32_t seconds);
bool PostCommHideStatus(std::uint32_t commThread);

}  // namespace frame
