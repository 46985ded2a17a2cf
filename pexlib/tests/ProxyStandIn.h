// A scripted stand-in proxy for the cases real proxies do not offer (SOCKS4A, IPv6 and odd answers,
// malformed replies): it accepts one connection on a loopback port the system picks and plays a
// script of expected and sent bytes, recording any difference.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Tcp.h"

namespace pextest {

struct ScriptStep {
  enum Kind { kExpect, kSend, kSendByteByByte, kExpectNothing, kClose } kind;
  std::string bytes;
};

inline ScriptStep Expect(std::string b) { return {ScriptStep::kExpect, std::move(b)}; }
inline ScriptStep Reply(std::string b) { return {ScriptStep::kSend, std::move(b)}; }
inline ScriptStep ReplySlowly(std::string b) { return {ScriptStep::kSendByteByByte, std::move(b)}; }
// Nothing more may arrive for a short while (a message sent twice would).
inline ScriptStep ExpectNothing() { return {ScriptStep::kExpectNothing, {}}; }
// The proxy closes the connection.
inline ScriptStep Close() { return {ScriptStep::kClose, {}}; }

class ScriptedProxy {
 public:
  explicit ScriptedProxy(std::vector<ScriptStep> script) : script_(std::move(script)) {
    listener_ = plat::TcpListen("127.0.0.1", 0);
    port_ = listener_ >= 0 ? plat::LocalPort(listener_) : 0;
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedProxy() {
    stop_ = true;
    thread_.join();
    if (listener_ >= 0) plat::CloseSocket(listener_);
  }
  std::uint16_t Port() const { return port_; }
  // Empty when every step went as scripted.
  std::string Problems() {
    std::lock_guard<std::mutex> lock(m_);
    return problems_;
  }
  bool Accepted() const { return accepted_; }

 private:
  void Problem(const std::string& p) {
    std::lock_guard<std::mutex> lock(m_);
    problems_ += p + "; ";
  }
  static std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x7F) {
        out.push_back(static_cast<char>(c));
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
    }
    return out;
  }
  // Reads up to n bytes within ms (bounded); returns what came.
  std::string Read(int fd, std::size_t n, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n && !stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[512];
      const long r = plat::RecvSome(fd, buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) break;
      got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
  }
  void Run() {
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0 && !stop_; ++i) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) fd = plat::TcpAccept(listener_);
    }
    if (fd < 0) return;
    accepted_ = true;
    plat::SetNonBlocking(fd, true);
    for (const auto& step : script_) {
      if (stop_) break;
      if (step.kind == ScriptStep::kExpect) {
        const std::string got = Read(fd, step.bytes.size(), 3000);
        if (got != step.bytes) Problem("expected " + Printable(step.bytes) + " got " + Printable(got));
      } else if (step.kind == ScriptStep::kExpectNothing) {
        const std::string got = Read(fd, 1, 200);
        if (!got.empty()) Problem("unexpected " + Printable(got));
      } else if (step.kind == ScriptStep::kClose) {
        plat::CloseSocket(fd);
        fd = -1;
        break;
      } else {
        const bool slow = step.kind == ScriptStep::kSendByteByByte;
        for (std::size_t at = 0; at < step.bytes.size();) {
          const std::size_t n = slow ? 1 : step.bytes.size() - at;
          if (plat::SendAllWithin(fd, step.bytes.data() + at, n, 2000) != n) break;
          at += n;
          if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    }
    // Hold the connection (the client reads what followed the handshake) until the test ends.
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd >= 0) plat::CloseSocket(fd);
  }

  std::vector<ScriptStep> script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::mutex m_;
  std::string problems_;
  std::thread thread_;
};

}  // namespace pextest
