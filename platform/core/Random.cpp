/*
 * Draws bytes from the kernel with getrandom and expands 64-bit seeds into a four-word generator
 * state. Random() hands out the installed source or, while none is installed, a KernelSeededRandom
 * built on first use, whose lock lets several threads draw from it. Below works on whichever
 * Next32 its source supplies, so a fixed seed makes ranges repeatable too.
 */
#include "platform/core/Random.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/random.h>

namespace plat {

bool RandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked, so the loop moves on by what it got; EINTR
    // means a signal came first and the call is simply repeated.
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t RandomSource::Below(std::uint32_t n) {
  if (n == 0) return 0;
  // Rejection keeps the result uniform.
  std::uint32_t limit = static_cast<std::uint32_t>(-n) % n;
  for (;;) {
    // The high half of the product is the result and the low half decides rejection. For n = 7 the
    // limit is 2^32 mod 7 = 4, so a low half of 0 to 3 draws again.
    std::uint64_t m = static_cast<std::uint64_t>(Next32()) * n;
    if (static_cast<std::uint32_t>(m) >= limit) return static_cast<std::uint32_t>(m >> 32);
  }
}

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
inline std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
  // SplitMix advances seed and maps different states to different outputs, so a and b differ and
  // the state is not all zero, which Next32 could never leave.
  std::uint64_t a = SplitMix(seed), b = SplitMix(seed);
  s_[0] = static_cast<std::uint32_t>(a);
  s_[1] = static_cast<std::uint32_t>(a >> 32);
  s_[2] = static_cast<std::uint32_t>(b);
  s_[3] = static_cast<std::uint32_t>(b >> 32);
}

std::uint32_t SeededRandom::Next32() {
  std::uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

struct KernelSeededRandom::Impl {
  std::mutex lock;
  SeededRandom gen;
  explicit Impl(std::uint64_t seed) : gen(seed) {}
};

KernelSeededRandom::KernelSeededRandom() {
  std::uint64_t seed = 0;
  if (!RandomBytes(&seed, sizeof seed)) seed = reinterpret_cast<std::uintptr_t>(this) ^ 0x5DEECE66Dull;
  impl_ = std::make_unique<Impl>(seed);
}

KernelSeededRandom::~KernelSeededRandom() = default;

std::uint32_t KernelSeededRandom::Next32() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->gen.Next32();
}

namespace {
RandomSource& KernelDefault() {
  static KernelSeededRandom* r = new KernelSeededRandom();  // lives for the process
  return *r;
}
std::atomic<RandomSource*> g_random{nullptr};
}  // namespace

RandomSource& Random() {
  RandomSource* r = g_random.load(std::memory_order_acquire);
  return r ? *r : KernelDefault();
}

void SetRandom(RandomSource* source) { g_random.store(source, std::memory_order_release); }

}  // namespace plat
