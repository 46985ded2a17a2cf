// The engine clock: milliseconds since it was reset, from a high-resolution counter, falling back
// to the 32-bit tick when the counter is missing or goes backwards.
#pragma once

#include <cstdint>

namespace plat {
class ClockSource;
}

// A high-resolution counter (the steady clock unless a test gives another).
class CLmCounter {
 public:
  virtual ~CLmCounter() = default;
  virtual std::uint64_t Frequency() = 0;  // counts per second; 0 when there is no counter
  virtual std::uint64_t Read() = 0;
};

class CLmClock {
 public:
  // `ticks` is the tick source (the process clock when null). `counter` is the high-resolution
  // counter; with `ticks` given and no counter the tick form alone is used, so a test's manual
  // clock drives the engine. Neither is owned.
  explicit CLmClock(plat::ClockSource* ticks = nullptr, CLmCounter* counter = nullptr);
  virtual ~CLmClock() = default;

  virtual std::uint64_t Now();
  void Reset(std::uint64_t offsetMs);

 private:
  std::uint32_t ReadTick();

  plat::ClockSource* ticks_;
  CLmCounter* counter_;
  std::uint64_t startCounter_ = 0;
  std::uint64_t frequency_ = 0;
  std::uint64_t lastCounter_ = 0;
  std::uint64_t lastResult_ = 0;
  std::uint32_t startTick_ = 0;
  std::uint32_t lastTick_ = 0;
};
