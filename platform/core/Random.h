// Randomness: bytes from the kernel, and a generator interface so that rules and ids can be driven
// by a fixed seed in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// Fills `size` bytes from the kernel's generator; false when it cannot.
bool RandomBytes(void* out, std::size_t size);

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::uint32_t Next32() = 0;
  // Uniform in [0, n); 0 when n is 0.
  std::uint32_t Below(std::uint32_t n);
};

// Deterministic generator (xoshiro128**), for tests and for seeding from the kernel.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed);
  std::uint32_t Next32() override;

 private:
  std::uint32_t s_[4];
};

// A generator seeded once from the kernel; thread-safe.
class KernelSeededRandom final : public RandomSource {
 public:
  KernelSeededRandom();
  ~KernelSeededRandom() override;
  KernelSeededRandom(const KernelSeededRandom&) = delete;
  KernelSeededRandom& operator=(const KernelSeededRandom&) = delete;
  std::uint32_t Next32() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide generator (kernel-seeded unless a test installs another; nullptr restores it).
RandomSource& Random();
void SetRandom(RandomSource* source);

}  // namespace plat
