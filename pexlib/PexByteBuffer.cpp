/*
 * Keeps a run of bytes in one malloc block, from data_ up to end_, with capacity_ counting the
 * whole block. Additions at either end check the size limit, then get room through GrowthFor, Grow
 * and MoveTo, which swaps in a larger block; removal shifts the remainder to the front. Since
 * growth moves the block, pointers from Data or At hold only until the next call that grows it.
 */
#include "pexlib/PexByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kStep = 1024;

// Size rounded up to the step, or 0 when it is beyond the limit.
std::uint32_t RoundUp(std::uint32_t size) {
  // The limit is itself a multiple of 1024, so rounding up cannot pass it: 1025 becomes 2048.
  if (size > CPexByteBuffer::kMaxSize) return 0;
  return (size + kStep - 1) / kStep * kStep;
}

}  // namespace

CPexByteBuffer::~CPexByteBuffer() { std::free(data_); }

CPexByteBuffer::CPexByteBuffer(CPexByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CPexByteBuffer& CPexByteBuffer::operator=(CPexByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

// Appending grows by half the capacity at least, so a buffer filled piece by piece is not copied
// once per piece; the capacity stays a multiple of the step.
std::uint32_t CPexByteBuffer::GrowthFor(std::uint32_t needed) const {
  const std::uint32_t half = capacity_ / 2;
  // Near the limit just the needed size is requested. Otherwise, with 2048 held, a need of 2100
  // asks for 3072, while a need of 5000 stays 5000 and Grow rounds it to 5120.
  if (capacity_ > kMaxSize - half) return needed;
  return std::max(needed, capacity_ + half);
}

// The capacity must be at least Length(). The old block is freed only after the copy, so a failed
// malloc leaves the buffer unchanged.
bool CPexByteBuffer::MoveTo(std::uint32_t capacity) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(capacity));
  if (block == nullptr) return false;
  const std::uint32_t length = Length();
  if (length != 0) std::memcpy(block, data_, length);
  std::free(data_);
  data_ = block;
  end_ = block + length;
  capacity_ = capacity;
  return true;
}

void CPexByteBuffer::Clear() {
  end_ = data_;
  if (capacity_ < kStep) MoveTo(kStep);
}

std::uint32_t CPexByteBuffer::Grow(std::uint32_t size) {
  // Zero means "already large enough" as well as failure. Append and Prepend call this only when
  // room is lacking, so they can read 0 as failure.
  if (capacity_ >= size) return 0;
  const std::uint32_t capacity = RoundUp(size);
  if (capacity == 0 || !MoveTo(capacity)) return 0;
  return capacity_;
}

std::uint32_t CPexByteBuffer::Reserve(std::uint32_t size) {
  // The test is against the length, not the capacity as in Grow; the check below still keeps the
  // block from moving to a smaller one.
  if (Length() >= size) return 0;
  const std::uint32_t capacity = RoundUp(size);
  if (capacity <= capacity_ || !MoveTo(capacity)) return 0;
  return capacity_;
}

std::uint32_t CPexByteBuffer::Append(const void* bytes, std::uint32_t count) {
  if (count == 0) return 0;
  const std::uint32_t length = Length();
  // Subtracting on this side keeps length + count from wrapping in the lines below.
  if (count > kMaxSize - length) return 0;
  if (length + count > capacity_ && Grow(GrowthFor(length + count)) == 0) return 0;
  std::memcpy(end_, bytes, count);
  end_ += count;
  return count;
}

std::uint32_t CPexByteBuffer::Prepend(const void* bytes, std::uint32_t count) {
  if (count == 0) return 0;
  const std::uint32_t length = Length();
  if (count > kMaxSize - length) return 0;
  if (length + count > capacity_ && Grow(GrowthFor(length + count)) == 0) return 0;
  // The two ranges can overlap, and the old bytes must move before the new ones overwrite the
  // front.
  std::memmove(data_ + count, data_, length);
  std::memcpy(data_, bytes, count);
  end_ += count;
  return count;
}

std::uint32_t CPexByteBuffer::Take(void* target, std::uint32_t count) {
  // Any count is cut to what is held (a count above the capacity used to take nothing).
  const std::uint32_t length = Length();
  if (count > length) count = length;
  if (count == 0) return 0;
  // A null target discards the bytes, which is how Consume works.
  if (target != nullptr) std::memcpy(target, data_, count);
  std::memmove(data_, data_ + count, length - count);
  end_ -= count;
  return count;
}

std::uint32_t CPexByteBuffer::Consume(std::uint32_t count) { return Take(nullptr, count); }

std::uint32_t CPexByteBuffer::AppendU32(std::uint32_t value) {
  std::uint8_t bytes[4];
  PexStoreU32(bytes, value);
  return Append(bytes, 4);
}

// There is no range check: the caller must ensure that offset + 4 lies within Length().
std::uint32_t CPexByteBuffer::ReadU32(std::uint32_t offset) const { return PexLoadU32(data_ + offset); }

void CPexByteBuffer::WriteU32(std::uint32_t offset, std::uint32_t value) { PexStoreU32(data_ + offset, value); }
