// Text and paints at the speed of typing: one line of GBK text drawn on a canvas, a chat line
// appended to a box that keeps 1,000 lines and painted through the real painter, and the paint of
// one small dirty rectangle. Each case runs as it does now ("_Ours") and the old way ("_Before":
// fonts opened from their files for every draw and every glyph rendered by its font, and the
// whole picture handed over on every paint) in the same run; the ratios are printed after the
// table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/GameCore.h"
#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/ResourceModule.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "platform/font/Font.h"
#include "platform/msg/Window.h"

namespace {

// 20 characters, GBK.
const char kLine[] = "玩家出了一对七，下家要不起，请继续出牌！";
static_assert(sizeof kLine == 41);
constexpr char kSong[] = "宋体";

void DrawLine(benchmark::State& state, plat::FontProvider& fonts, bool keepGlyphs) {
  CLmTextRenderer renderer(fonts, keepGlyphs);
  renderer.CreateCanvas();
  CLmCanvas canvas;
  canvas.Create(300, 20, 0xFFFFFF, &renderer);
  canvas.SetFont(12, 400, kSong);
  canvas.SetPen(0x000000, 1.0);
  canvas.DrawText(2, 4, kLine);  // the face found and opened before the clock runs
  for (auto _ : state) {
    canvas.DrawText(2, 4, kLine);
    benchmark::DoNotOptimize(canvas.GetPixels());
  }
  int inked = 0;
  for (int i = 0; i < 300 * 20; ++i) inked += (canvas.GetPixels()[i] & 0xFF) < 0x80;
  state.counters["inked_px"] = inked;
}
void BM_GbkLine_Ours(benchmark::State& state) { DrawLine(state, plat::SystemFonts(), true); }
void BM_GbkLine_Before(benchmark::State& state) { DrawLine(state, plat::UncachedFonts(), false); }

// A headless engine window 1280 x 1024 with the real painter and a chat box.
struct Screen {
  static constexpr int kW = 1280, kH = 1024;
  plat::ManualClock ticks{1000};
  GameCore core{&ticks};
  plat::Hwnd hwnd = 0;
  ObjectModule* registry = nullptr;
  GdiPaintModule* painter = nullptr;
  Screen(plat::FontProvider& fonts, bool keepGlyphs) {
    plat::RegisterWindowClass("bench-paint", plat::DefWindowProc);
    hwnd = plat::CreateWindow("bench-paint");
    plat::DisplayWindowOptions o;
    o.width = kW;
    o.height = kH;
    plat::AttachDisplayWindow(hwnd, o);
    core.Attach(hwnd);
    core.LoadModule(new ResourceModule, true, true);
    registry = new ObjectModule(fonts, keepGlyphs);
    core.LoadModule(registry, true, false);
    painter = new GdiPaintModule;
    core.LoadModule(painter, true, true);
    painter->Resize(kW, kH);
    painter->FillBackground(0x00806040);
    registry->SetViewCentre(kW / 2, kH / 2);
    registry->SetViewSize(kW, kH);
  }
  ~Screen() {
    core.UnloadAll();
    plat::DestroyWindow(hwnd);
  }
  // What the window does on its paint message; `whole`: the whole picture, as every paint did.
  void Present(bool whole) {
    if (whole) plat::InvalidateWindowRect(hwnd, nullptr);
    core.SendModuleMessage(kLmPaintModuleId, kPaintPresent, 0, 0);
    plat::ValidateWindow(hwnd);
  }
  void Tick(bool whole) {
    ticks.Advance(30);
    core.Run();
    Present(whole);
  }
};

void ChatLine(benchmark::State& state, plat::FontProvider& fonts, bool whole) {
  CLmMemoryRichHost host;
  SetLmRichHost(&host);
  {
    Screen screen(fonts, !whole);
    auto* box = new CLmRichEdit;
    box->MoveTo(1100, 700);
    box->Show();
    screen.registry->AddObject(box, nullptr);
    box->Create(340, 400, 0x1 | 0x2, 0);  // scroll bar, end kept in view
    box->SetMaxLines(1000);
    char line[96];
    for (int i = 0; i < 1000; ++i) {
      std::snprintf(line, sizeof line, "玩家%04d: <c=255>过，下家要不起 pass, then a pair of 7s\n", i);
      box->AppendText(line);
    }
    screen.Tick(true);
    int n = 1000;
    for (auto _ : state) {
      std::snprintf(line, sizeof line, "玩家%04d: <c=255>过，下家要不起 pass, then a pair of 7s\n", n++ % 10000);
      box->AppendText(line);
      screen.Tick(whole);
    }
    state.counters["lines"] = box->GetLineCount();
  }
  SetLmRichHost(nullptr);
}
void BM_ChatLine_Ours(benchmark::State& state) { ChatLine(state, plat::SystemFonts(), false); }
void BM_ChatLine_Before(benchmark::State& state) { ChatLine(state, plat::UncachedFonts(), true); }

void DirtyRect(benchmark::State& state, bool whole) {
  Screen screen(plat::SystemFonts(), true);
  screen.Tick(true);
  const std::uint64_t start = screen.painter->CopiedPixels();
  for (auto _ : state) {
    screen.registry->AddDirtyRect(LmRect{600, 500, 700, 530});
    screen.Tick(whole);
  }
  const double copied = double(screen.painter->CopiedPixels() - start) / double(state.iterations());
  state.counters["copied_per_area"] = copied / (100.0 * 30.0);
}
void BM_DirtyRect_Ours(benchmark::State& state) { DirtyRect(state, false); }
void BM_DirtyRect_Before(benchmark::State& state) { DirtyRect(state, true); }

BENCHMARK(BM_GbkLine_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GbkLine_Before)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChatLine_Ours)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatLine_Before)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirtyRect_Ours)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirtyRect_Before)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Collects each case's median CPU time (the machine may be shared) for the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-12s %14s %14s %10s\n", "case", "ours", "before", "faster by");
  for (const auto& [name, ours] : reporter.times) {
    const auto at = name.rfind("_Ours");
    if (at == std::string::npos) continue;
    const std::string base = name.substr(0, at);
    const auto b = reporter.times.find(base + "_Before");
    if (b == reporter.times.end() || ours <= 0) continue;
    std::printf("%-12s %14.1f %14.1f %9.1fx\n", base.substr(3).c_str(), ours, b->second, b->second / ours);
  }
  benchmark::Shutdown();
  return 0;
}
