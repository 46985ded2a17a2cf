#include "platform/core/Log.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/core/Gbk.h"

namespace plat {

void Trace(std::string_view gbkText) {
  static const bool quiet = std::getenv("ZELK_QUIET") != nullptr;
  if (quiet) return;
  std::string line = GbkToUtf8(gbkText);
  line.push_back('\n');
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool DebugTraceOn() {
  static const bool on = std::getenv("ZELK_DEBUG") != nullptr && std::getenv("ZELK_QUIET") == nullptr;
  return on;
}

void DebugTrace(std::string_view gbkText) {
  if (DebugTraceOn()) Trace(gbkText);
}

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// When the process started, on the monotonic clock: from its start time in /proc (clock ticks
// since boot), else the first phase.
double ProcessStartMs() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  timespec boot{};
  if (close != std::string::npos && clock_gettime(CLOCK_BOOTTIME, &boot) == 0) {
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22 (starttime); fields 1 and 2 are before the ')'.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
      if (i != 22) continue;
      const double ticks = std::strtod(field.c_str(), nullptr);
      const double hz = 100.0;  // USER_HZ on Linux
      const double sinceBoot = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
      // The monotonic clock stops during suspend, the boot clock does not: keep the offset.
      return NowMs() - (sinceBoot - ticks * 1000.0 / hz);
    }
  }
  return NowMs();
}

}  // namespace

void TraceStartupPhase(std::string_view phase) {
  if (!DebugTraceOn()) return;
  static std::mutex lock;
  static const double start = ProcessStartMs();
  static double last = start;
  std::lock_guard<std::mutex> guard(lock);
  const double now = NowMs();
  char text[160];
  std::snprintf(text, sizeof text, "start-up: %.*s at %.0f ms (+%.0f ms)", static_cast<int>(std::min<std::size_t>(phase.size(), 80)),
                phase.data(), now - start, now - last);
  last = now;
  Trace(text);
}

}  // namespace plat
