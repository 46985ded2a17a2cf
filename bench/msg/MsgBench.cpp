// Hot paths of the message layer: post and take on one thread, a post to a thread that sleeps in
// GetMessage, and a send that crosses threads. Run by hand; compare the cross-thread figures with
// the same-thread baseline of the same run.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/core/Sync.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

using namespace plat;

// Baseline: post to a window of the same thread, then take and dispatch it.
void BM_PostAndTakeSameThread(benchmark::State& state) {
  RegisterWindowClass("bench-same", [](Hwnd, std::uint32_t, WParam, LParam) -> LResult { return 0; });
  Hwnd h = CreateWindow("bench-same");
  Msg m;
  for (auto _ : state) {
    PostMessage(h, kMsgUser, 1, 2);
    PeekMessage(&m);
    DispatchMessage(m);
  }
  DestroyWindow(h);
  UnregisterWindowClass("bench-same");
}
BENCHMARK(BM_PostAndTakeSameThread);

// A window on a thread of its own that runs a message loop.
class LoopThread {
 public:
  explicit LoopThread(const char* cls) {
    Event ready(true, false);
    thread_ = std::thread([&] {
      window_ = CreateWindow(cls);
      id_ = CurrentThreadId();
      ready.Set();
      RunMessageLoop();
    });
    ready.Wait(kInfinite);
  }
  ~LoopThread() {
    PostThreadMessage(id_, kMsgQuit, 0, 0);
    thread_.join();
  }
  Hwnd window() const { return window_; }

 private:
  std::thread thread_;
  Hwnd window_ = 0;
  std::uint32_t id_ = 0;
};

// A send that crosses threads and waits for the answer: two wakes per iteration.
void BM_SendAcrossThreads(benchmark::State& state) {
  RegisterWindowClass("bench-send", [](Hwnd, std::uint32_t, WParam w, LParam) -> LResult { return w + 1; });
  {
    LoopThread loop("bench-send");
    WParam i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(loop.window(), kMsgUser, i++, 0));
  }
  UnregisterWindowClass("bench-send");
}
BENCHMARK(BM_SendAcrossThreads);

// A stream of posts to a thread that consumes them; the poster waits for the last one.
void BM_PostStreamAcrossThreads(benchmark::State& state) {
  static std::atomic<std::int64_t> handled{0};
  RegisterWindowClass("bench-stream", [](Hwnd, std::uint32_t, WParam, LParam) -> LResult {
    handled.fetch_add(1, std::memory_order_relaxed);
    return 0;
  });
  {
    LoopThread loop("bench-stream");
    std::int64_t posted = 0;
    for (auto _ : state) {
      PostMessage(loop.window(), kMsgUser, 0, 0);
      ++posted;
    }
    // The run ends when the loop has handled every post.
    while (handled.load() < posted) std::this_thread::yield();
  }
  UnregisterWindowClass("bench-stream");
}
BENCHMARK(BM_PostStreamAcrossThreads);

}  // namespace

BENCHMARK_MAIN();
