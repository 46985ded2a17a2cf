// The blitter's hot cases beside pixman doing the same work in the same run: a full-screen alpha
// blend, card sprites one at a time and a row of 108, and a scaled and a turned sprite. At the end
// each case's median time is printed as a ratio to pixman's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/Blitter.h"

namespace {

struct Pixels {
  int w, h;
  std::vector<std::uint32_t> px;
  Pixels(int w_, int h_, std::uint32_t seed) : w(w_), h(h_), px(std::size_t(w_) * h_) {
    std::uint32_t s = seed;
    for (auto& p : px) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      const std::uint32_t k = s >> 30;  // a quarter transparent, a quarter opaque, the rest in between
      const std::uint32_t a = k == 0 ? 0 : k == 1 ? 255 : (s >> 8) & 0xFF;
      p = (s & 0x00FFFFFF) | a << 24;
    }
  }
};

ImageDesc AsImage(Pixels& p) {
  ImageDesc d{};
  d.width = std::uint16_t(p.w);
  d.height = std::uint16_t(p.h);
  d.pixels = reinterpret_cast<std::uint8_t*>(p.px.data());
  d.byteSize = std::uint32_t(p.px.size() * 4);
  d.frameCount = 1;
  d.flags = kImgAlpha | kImgTransparent;
  d.gridColumns = 1;
  return d;
}

pixman_image_t* AsPixman(Pixels& p) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h, p.px.data(), p.w * 4);
}

struct Scene {
  Pixels screen{1920, 1080, 1};
  Pixels full{1920, 1080, 2};
  Pixels card{71, 96, 3};
  ImageDesc fullImage = AsImage(full);
  ImageDesc cardImage = AsImage(card);
  pixman_image_t* screenP = AsPixman(screen);
  pixman_image_t* fullP = AsPixman(full);
  pixman_image_t* cardP = AsPixman(card);
  BlitTarget target{screen.px.data(), 1920, 1080, 4, kNoMatte};
};
Scene& S() {
  static Scene s;
  return s;
}

void Blit(const ImageDesc& img, int cx, int cy, int dw, int dh, double angle) {
  BlitParams p{};
  p.angle = angle;
  p.cx = cx;
  p.cy = cy;
  p.x = cx;
  p.y = cy;
  p.width = dw;
  p.height = dh;
  BlitImage(S().target, p, img, 0, 0, img.width, img.height, 1.0, kNoMatte);
}

void PixmanOver(pixman_image_t* src, int x, int y, int w, int h) {
  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, S().screenP, 0, 0, 0, 0, x, y, w, h);
}

// Sets a nearest-filtered transform mapping the destination box (x, y, w, h) back into src.
void PixmanTransformed(pixman_image_t* src, int sw, int sh, int x, int y, int w, int h, double angle) {
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  // destination -> source: translate to the box centre, turn back, scale, move to the source centre.
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-w / 2.0), pixman_double_to_fixed(-h / 2.0));
  if (angle != 0.0) {
    const double r = -angle * 3.14159 / 180.0;
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(r)), pixman_double_to_fixed(std::sin(r)));
  }
  pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(double(sw) / w), pixman_double_to_fixed(double(sh) / h));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(sw / 2.0), pixman_double_to_fixed(sh / 2.0));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, S().screenP, 0, 0, 0, 0, x, y, w, h);
  pixman_image_set_transform(src, nullptr);
}

void BM_FullScreen_Ours(benchmark::State& st) {
  for (auto _ : st) Blit(S().fullImage, 960, 540, 1920, 1080, 0.0);
}
void BM_FullScreen_Pixman(benchmark::State& st) {
  for (auto _ : st) PixmanOver(S().fullP, 0, 0, 1920, 1080);
}
void BM_Card_Ours(benchmark::State& st) {
  for (auto _ : st) Blit(S().cardImage, 500, 400, 71, 96, 0.0);
}
void BM_Card_Pixman(benchmark::State& st) {
  for (auto _ : st) PixmanOver(S().cardP, 500 - 36, 400 - 48, 71, 96);
}
void BM_CardRow108_Ours(benchmark::State& st) {
  for (auto _ : st)
    for (int i = 0; i < 108; ++i) Blit(S().cardImage, 60 + i * 16, 300 + (i / 27) * 120, 71, 96, 0.0);
}
void BM_CardRow108_Pixman(benchmark::State& st) {
  for (auto _ : st)
    for (int i = 0; i < 108; ++i) PixmanOver(S().cardP, 60 + i * 16 - 36, 300 + (i / 27) * 120 - 48, 71, 96);
}
void BM_CardScaled_Ours(benchmark::State& st) {
  for (auto _ : st) Blit(S().cardImage, 500, 400, 142, 192, 0.0);
}
void BM_CardScaled_Pixman(benchmark::State& st) {
  for (auto _ : st) PixmanTransformed(S().cardP, 71, 96, 500 - 71, 400 - 96, 142, 192, 0.0);
}
void BM_CardTurned_Ours(benchmark::State& st) {
  for (auto _ : st) Blit(S().cardImage, 500, 400, 71, 96, 30.0);
}
void BM_CardTurned_Pixman(benchmark::State& st) {
  // The same 2R square our turned loop walks (R = 59).
  for (auto _ : st) PixmanTransformed(S().cardP, 71, 96, 500 - 59, 400 - 59, 118, 118, 30.0);
}

BENCHMARK(BM_FullScreen_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullScreen_Pixman)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Card_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Card_Pixman)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardRow108_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardRow108_Pixman)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardScaled_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardScaled_Pixman)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardTurned_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CardTurned_Pixman)->Repetitions(5)->ReportAggregatesOnly(true);

// Collects each run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions, so one disturbed repetition does not decide the ratio.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-16s %12s %12s %8s\n", "case", "ours", "pixman", "ratio");
  for (const auto& [name, ours] : reporter.times) {
    const auto at = name.rfind("_Ours");
    if (at == std::string::npos) continue;
    const std::string base = name.substr(0, at);
    const auto p = reporter.times.find(base + "_Pixman");
    if (p == reporter.times.end()) continue;
    std::printf("%-16s %12.0f %12.0f %8.2f\n", base.substr(3).c_str(), ours, p->second, ours / p->second);
  }
  benchmark::Shutdown();
  return 0;
}
