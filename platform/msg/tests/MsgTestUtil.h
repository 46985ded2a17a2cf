// Helpers for the message layer's tests: a class whose windows record what they receive.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace plat::test {

// Every call gets a class name of its own, so tests never share procedures.
inline std::string FreshClassName() {
  static std::atomic<int> n{0};
  return "test-class-" + std::to_string(++n);
}

// Records the messages of its windows (thread-safe) and answers with `answer`.
class RecordingClass {
 public:
  explicit RecordingClass(std::function<LResult(Hwnd, std::uint32_t, WParam, LParam)> answer = nullptr)
      : name_(FreshClassName()), answer_(std::move(answer)) {
    RegisterWindowClass(name_, [this](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
      {
        std::lock_guard lock(mutex_);
        got_.push_back(Msg{h, m, w, l, 0});
      }
      if (answer_) return answer_(h, m, w, l);
      return DefWindowProc(h, m, w, l);
    });
  }
  ~RecordingClass() { UnregisterWindowClass(name_); }

  const std::string& name() const { return name_; }
  Hwnd Create(LParam param = 0) { return CreateWindow(name_, param); }

  // Messages received, without kMsgCreate and kMsgDestroy.
  std::vector<Msg> Received() {
    std::lock_guard lock(mutex_);
    std::vector<Msg> out;
    for (const auto& m : got_) {
      if (m.message != kMsgCreate && m.message != kMsgDestroy) out.push_back(m);
    }
    return out;
  }
  std::vector<std::uint32_t> Numbers() {
    std::vector<std::uint32_t> out;
    for (const auto& m : Received()) out.push_back(m.message);
    return out;
  }
  int Count(std::uint32_t message) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& m : got_) n += m.message == message;
    return n;
  }

 private:
  std::string name_;
  std::function<LResult(Hwnd, std::uint32_t, WParam, LParam)> answer_;
  std::mutex mutex_;
  std::vector<Msg> got_;
};

// Dispatches everything queued now; returns how many messages were dispatched.
inline int DrainQueue() {
  Msg m;
  int n = 0;
  while (PeekMessage(&m) && n < 100000) {
    DispatchMessage(m);
    ++n;
  }
  return n;
}

}  // namespace plat::test
