#include "engine/runtime/LmClock.h"

#include <chrono>

#include "platform/core/Clock.h"

namespace {

class SteadyCounter final : public CLmCounter {
 public:
  std::uint64_t Frequency() override { return 1000000000ull; }
  std::uint64_t Read() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

SteadyCounter g_steady;

}  // namespace

CLmClock::CLmClock(plat::ClockSource* ticks, CLmCounter* counter) : ticks_(ticks), counter_(counter) {
  if (!counter_ && !ticks_) counter_ = &g_steady;
  frequency_ = counter_ ? counter_->Frequency() : 0;
  Reset(0);
}

std::uint32_t CLmClock::ReadTick() {
  lastTick_ = ticks_ ? ticks_->Tick() : plat::TickCount();
  return lastTick_;
}

void CLmClock::Reset(std::uint64_t offsetMs) {
  if (frequency_) startCounter_ = counter_->Read() - offsetMs * frequency_ / 1000;
  startTick_ = ReadTick() - static_cast<std::uint32_t>(offsetMs);
  lastResult_ = 0;
}

std::uint64_t CLmClock::Now() {
  std::uint64_t result;
  bool fromCounter = false;
  if (frequency_) {
    lastCounter_ = counter_->Read();
    // 128-bit product: the counter runs at up to a GHz.
    unsigned __int128 elapsed = static_cast<unsigned __int128>(lastCounter_ - startCounter_) * 1000u;
    std::uint64_t ms = static_cast<std::uint64_t>(elapsed / frequency_);
    // A counter that went backwards wraps the difference into a huge value or drops below the
    // last result; either way the tick answers.
    if (lastCounter_ >= startCounter_ && ms >= lastResult_) {
      result = ms;
      fromCounter = true;
    }
  }
  if (!fromCounter) {
    // The 32-bit difference is right across the tick's wrap.
    result = static_cast<std::uint32_t>(ReadTick() - startTick_);
  }
  lastResult_ = result;
  return result;
}
