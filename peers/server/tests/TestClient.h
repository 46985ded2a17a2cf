// A client of the game server on the transport's client socket, for tests: waited requests,
// requests sent without waiting, and the notifications in the order they came.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"

namespace zsrv_test {

// Runs one connection to a local server and sorts what comes back for a test to read. The socket
// is given the id of the constructing thread's message queue; Pump moves deliveries from that
// queue into the inbox, and Next and WaitFor take them out in arrival order. Build, read and
// destroy a client on the same thread. Connect comes before Request and Send, which reuse the port
// it stored.
inline constexpr char kGreeting[] = "Hello! Game Channel.";
struct Note {
  std::uint32_t code = 0;
  std::vector<std::uint8_t> data;
};

// One client: the socket, its deliveries in arrival order, and requests that wait.
class Client {
 public:
  // The socket gets a pointer into key_, so key_ must stay declared before socket_. The length is
  // given as 128 bits, so the key needs 16 bytes.
  explicit Client(const std::vector<std::uint8_t>& key) : key_(key), socket_(key_.data(), 128, kPexCipherLayer, 0, 1, kPexMaxChunk) {
    thread_ = plat::EnsureThreadQueue();
  }
  // Closing comes first; draining then frees deliveries still queued, until 20 ms pass without
  // one.
  ~Client() {
    socket_.Close();
    Drain(20);
  }

  bool Connect(std::uint16_t port) {
    port_ = port;
    // sizeof counts the terminating NUL, so the 20-character greeting goes out as 21 bytes.
    return socket_.Connect("127.0.0.1", port, 5, 0, thread_, 0, kGreeting, sizeof kGreeting, 0, 0) == 1;
  }
  void Close() { socket_.Close(); }

  // A waited request: the reply code (0 when none came) and its data.
  std::uint32_t Request(std::uint32_t code, const std::vector<std::uint8_t>& body,
                        std::vector<std::uint8_t>* answer = nullptr) {
    PexMessageInfo info;
    info.replyWanted = 1;
    PexMessage message;
    message.header.code = code;
    message.length = static_cast<std::int32_t>(body.size());
    message.data = body.empty() ? nullptr : const_cast<std::uint8_t*>(body.data());
    PexMessage reply;
    int timedOut = 0;
    if (socket_.SendRequest(&info, &message, &reply, &timedOut, 5000, 0, 0, 1, "127.0.0.1", port_) != 1 || timedOut)
      return 0;
    // The data is copied before the reply is freed; a negative length gives an empty answer.
    if (answer) answer->assign(reply.data, reply.data + (reply.length > 0 ? reply.length : 0));
    PexFreeMessageData(&reply);
    return reply.header.code;
  }
  bool Send(std::uint32_t code, const std::vector<std::uint8_t>& body) {
    PexMessageInfo info;
    PexMessage message;
    message.header.code = code;
    message.length = static_cast<std::int32_t>(body.size());
    message.data = body.empty() ? nullptr : const_cast<std::uint8_t*>(body.data());
    int timedOut = 0;
    return socket_.SendRequest(&info, &message, nullptr, &timedOut, 0, 0, 0, 1, "127.0.0.1", port_) == 1;
  }

  // The next notification, waiting at most `ms`.
  bool Next(Note& out, std::uint32_t ms = 5000) {
    // Collects what is already queued, so even a wait of 0 ms can return a notification.
    Pump(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (inbox_.empty() && std::chrono::steady_clock::now() < deadline) Pump(20);
    if (inbox_.empty()) return false;
    out = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
  }
  // Skips to the first notification of `code`.
  bool WaitFor(std::uint32_t code, Note& out, std::uint32_t ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      // Notifications with other codes are discarded: if A arrives before B, waiting for B loses
      // A.
      if (!Next(out, 100)) continue;
      if (out.code == code) return true;
    }
    return false;
  }
  bool Dropped() const { return dropped_; }

 private:
  void Pump(std::uint32_t waitMs) {
    plat::Msg msg;
    bool any = false;
    while (plat::PeekMessage(&msg, 0, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
      any = true;
      auto* info = reinterpret_cast<PexMessageInfo*>(msg.wParam);
      auto* message = reinterpret_cast<PexMessage*>(msg.lParam);
      if (PexIsConnectionEvent(*info)) {
        dropped_ = true;
      } else {
        Note n;
        n.code = message->header.code;
        if (message->length > 0) n.data.assign(message->data, message->data + message->length);
        inbox_.push_back(std::move(n));
      }
      // The receiver owns both objects, so they are freed for connection events as well as
      // notifications.
      delete info;
      PexDeleteMessage(message);
    }
    // Waits only after an empty pass and returns without reading; the caller's next Pump collects
    // what arrived.
    if (!any && waitMs) plat::WaitMessage(waitMs);
  }
  void Drain(std::uint32_t ms) {
    Note n;
    while (Next(n, ms)) {
    }
  }

  std::vector<std::uint8_t> key_;
  CPexSocket socket_;
  std::uint32_t thread_ = 0;
  std::uint16_t port_ = 0;
  std::deque<Note> inbox_;
  bool dropped_ = false;
};

}  // namespace zsrv_test
