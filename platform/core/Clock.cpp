/*
 * Reads the kernel's clocks and hands out one process-wide time source through an atomic pointer.
 * A null pointer selects the system clock, so callers need no set-up. The manual clock guards its
 * local time with a mutex and gives the real local time until one is set.
 */
#include "platform/core/Clock.h"

#include <ctime>
#include <thread>

namespace plat {

std::uint32_t SystemClock::Tick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and then cut to 32, so the tick wraps cleanly at 2^32 ms, about
  // 49.7 days.
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

LocalTime SystemClock::LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  t.weekday = tm.tm_wday;
  return t;
}

LocalTime ManualClock::LocalNow() {
  std::lock_guard<std::mutex> guard(localLock_);
  if (!localSet_) return SystemClock().LocalNow();
  return local_;
}

void ManualClock::SetLocal(const LocalTime& t) {
  std::lock_guard<std::mutex> guard(localLock_);
  local_ = t;
  localSet_ = true;
}

namespace {
// Never destroyed, so that objects torn down at exit (static rules objects, log writers) can still
// read the time whatever the order of destruction.
ClockSource& SystemSource() {
  static ClockSource* const system = new SystemClock;
  return *system;
}
// Not owned: SetClock just stores the pointer, so an installed clock must outlive its use.
std::atomic<ClockSource*> g_clock{nullptr};
}  // namespace

ClockSource& Clock() {
  ClockSource* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : SystemSource();
}

void SetClock(ClockSource* clock) { g_clock.store(clock, std::memory_order_release); }

void SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace plat
