// Time: one monotonic millisecond tick (unsigned 32-bit, wrapping like the system tick the program
// was written for) and the local date and time, both behind an injectable source for tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

struct LocalTime {
  int year = 0;    // e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual std::uint32_t Tick() = 0;       // milliseconds, wraps at 2^32
  virtual LocalTime LocalNow() = 0;
};

// The real clock: CLOCK_MONOTONIC and the local time zone.
class SystemClock final : public ClockSource {
 public:
  std::uint32_t Tick() override;
  LocalTime LocalNow() override;
};

// A clock that moves only when told; thread-safe.
class ManualClock final : public ClockSource {
 public:
  explicit ManualClock(std::uint32_t start = 0) : tick_(start) {}
  std::uint32_t Tick() override { return tick_.load(); }
  LocalTime LocalNow() override;
  void Set(std::uint32_t tick) { tick_.store(tick); }
  void Advance(std::uint32_t ms) { tick_.fetch_add(ms); }
  void SetLocal(const LocalTime& t);

 private:
  std::atomic<std::uint32_t> tick_;
  std::mutex localLock_;
  bool localSet_ = false;
  LocalTime local_{};
};

// The process-wide clock: the system clock unless a test installs another (nullptr restores it).
ClockSource& Clock();
void SetClock(ClockSource* clock);

inline std::uint32_t TickCount() { return Clock().Tick(); }
inline LocalTime LocalNow() { return Clock().LocalNow(); }

// Milliseconds from `from` to `to`, correct across the wrap.
constexpr std::uint32_t TickElapsed(std::uint32_t from, std::uint32_t to) { return to - from; }

// Sleeps the calling thread (real time).
void SleepMs(std::uint32_t ms);

}  // namespace plat
