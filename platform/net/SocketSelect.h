// Socket readiness as messages: a socket watched on the calling thread's queue posts one message
// per readiness (wParam = fd, lParam = event | error << 16) to a window, or to the thread itself,
// and then pauses until Rearm, so a socket that is not read yet does not flood the queue.
#pragma once

#include <cstdint>

#include "platform/msg/Message.h"
#include "platform/msg/Queue.h"

namespace plat {

constexpr unsigned kNetRead = 0x01;
constexpr unsigned kNetWrite = 0x02;
constexpr unsigned kNetClose = 0x20;  // the peer closed (error 0) or the connection broke (error set)

constexpr unsigned NetEvent(LParam lParam) { return static_cast<unsigned>(lParam) & 0xFFFF; }
constexpr int NetError(LParam lParam) { return static_cast<int>((static_cast<unsigned>(lParam) >> 16) & 0xFFFF); }
constexpr LParam MakeNetParam(unsigned event, int error) {
  return static_cast<LParam>((event & 0xFFFF) | ((static_cast<unsigned>(error) & 0xFFFF) << 16));
}

class SocketSelect {
 public:
  SocketSelect() = default;
  ~SocketSelect() { Stop(); }
  SocketSelect(const SocketSelect&) = delete;
  SocketSelect& operator=(const SocketSelect&) = delete;

  // Watches fd for `events` (kNetRead, kNetWrite; kNetClose is always reported) on the calling
  // thread. window 0 posts to the calling thread. False when fd is negative or already watched.
  bool Start(int fd, unsigned events, Hwnd window, std::uint32_t message);
  // Watches again after the posted event was handled (not after kNetClose: the watch is over).
  void Rearm();
  void Stop();
  bool Active() const { return watch_ != 0; }

 private:
  void OnReady(unsigned events);

  int fd_ = -1;
  unsigned interest_ = 0;
  Hwnd window_ = 0;
  std::uint32_t thread_ = 0;
  std::uint32_t message_ = 0;
  FdWatchId watch_ = 0;
  bool closed_ = false;
  bool pending_ = false;  // a message is out and not yet handled
};

}  // namespace plat
