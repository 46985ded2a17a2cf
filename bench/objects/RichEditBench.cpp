// The rich edit as a chat view kept open for an evening: lines appended one by one, and the caret
// moved at the end of a long text. Per-append cost at a short and at a long text side by side
// shows whether appending stays constant in the length of the text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/LmRichEdit.h"
#include "engine/objects/tests/ImageTestSupport.h"

namespace {

// 42 bytes each, ending in a newline, a few GBK characters among them.
std::vector<std::string> ChatLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "玩家%05d: <c=255>pass, then a pair of 7s\n", i % 100000);
    lines.emplace_back(line);
  }
  return lines;
}

struct Scene {
  BlockFonts fonts;
  ImageFixture f{&fonts};
  CLmRichEdit* box = new CLmRichEdit;
  CLmMemoryRichHost host;
  explicit Scene(std::uint32_t flags) {
    SetLmRichHost(&host);
    box->MoveTo(400, 300);
    box->Show();
    f.registry->AddObject(box, nullptr);
    box->Create(360, 240, flags, 0);
  }
  ~Scene() { SetLmRichHost(nullptr); }
};

// A chat view: scroll bar, keep the end in view, deferred redraw.
constexpr std::uint32_t kChatFlags = 0x1 | 0x2;
// An editable box in caret mode (redraws deferred, as in a chat view).
constexpr std::uint32_t kEditFlags = 0x4 | 0x4000;

void BM_AppendChatLines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto lines = ChatLines(count);
  Scene scene(kChatFlags);
  scene.box->SetMaxLines(count + 10);
  for (auto _ : state) {
    state.PauseTiming();
    scene.box->Clear();
    state.ResumeTiming();
    for (const std::string& line : lines) scene.box->AppendText(line.c_str());
    benchmark::DoNotOptimize(scene.box->GetNodeCount());
  }
  state.counters["ns_per_append"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["lines"] = scene.box->GetLineCount();
}
BENCHMARK(BM_AppendChatLines)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// With the default limit of 1000 lines the oldest go as new ones come.
void BM_AppendPastTheLineLimit(benchmark::State& state) {
  const auto lines = ChatLines(3000);
  Scene scene(kChatFlags);
  for (auto _ : state) {
    state.PauseTiming();
    scene.box->Clear();
    state.ResumeTiming();
    for (const std::string& line : lines) scene.box->AppendText(line.c_str());
  }
  state.counters["lines"] = scene.box->GetLineCount();
}
BENCHMARK(BM_AppendPastTheLineLimit)->Unit(benchmark::kMillisecond);

// Caret steps near the end of a text of range(0) lines: left and back right, up and back down,
// then one engine tick.
void BM_CaretStepsAtTheEnd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene(kEditFlags);
  scene.box->SetMaxLines(count + 10);
  for (const std::string& line : ChatLines(count)) scene.box->AppendText(line.c_str());
  scene.box->ShowCaret(nullptr);
  for (int i = 0; i < 5; ++i) scene.box->MoveCaretLeft();
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) scene.box->MoveCaretLeft();
    for (int i = 0; i < 4; ++i) scene.box->MoveCaretRight();
    scene.box->MoveCaretUp();
    scene.box->MoveCaretDown();
    benchmark::DoNotOptimize(scene.box->GetCaretNode());
    // One engine tick: the deferred redraw, and the caret blinks cancelled by the steps go.
    scene.f.Run(10);
  }
  state.counters["ns_per_step"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaretStepsAtTheEnd)->Arg(30)->Arg(3000);

// The mouse over the last lines of a text of range(0) lines: hover and click hit tests.
void BM_HitTestsAtTheEnd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Scene scene(kEditFlags);
  scene.box->SetMaxLines(count + 10);
  for (const std::string& line : ChatLines(count)) scene.box->AppendText(line.c_str());
  const RichTextNode* last = scene.box->GetLastNode();
  const int y = last->lineTop - 8;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.box->HitNode(40, y));
    benchmark::DoNotOptimize(scene.box->HitCaret(40, y));
  }
}
BENCHMARK(BM_HitTestsAtTheEnd)->Arg(30)->Arg(3000);

}  // namespace

BENCHMARK_MAIN();
