/*
 * Stores bytes in one heap block that doubles as writes need room, with a cursor that writes move
 * and that can be set back to overwrite earlier bytes. The used size follows the furthest byte
 * written, and cursor moves stay within it. Growing and freeing replace the block, so pointers
 * taken from it do not survive them.
 */
#include "engine/objects/LmBuffer.h"

#include <cstring>
#include <limits>

namespace {
constexpr std::int32_t kInitialCapacity = 32;
}

CLmBuffer::CLmBuffer() {
  data_ = new std::uint8_t[kInitialCapacity]();
  capacity_ = kInitialCapacity;
  cursor_ = data_;
}

void CLmBuffer::Free() {
  delete[] data_;
  data_ = cursor_ = nullptr;
  used_ = capacity_ = 0;
}

bool CLmBuffer::Grow() {
  // After Free the capacity is 0, so half the initial size is doubled to get back to 32.
  std::int32_t grown = capacity_ ? capacity_ : kInitialCapacity / 2;
  if (grown > std::numeric_limits<std::int32_t>::max() / 2) return false;
  grown *= 2;
  auto* bigger = new std::uint8_t[grown]();
  if (capacity_) std::memcpy(bigger, data_, static_cast<std::size_t>(capacity_));
  // The cursor keeps its place; a write after a Seek lands where the Seek put it.
  std::ptrdiff_t at = cursor_ ? cursor_ - data_ : 0;
  delete[] data_;
  data_ = bigger;
  capacity_ = grown;
  cursor_ = data_ + at;
  return true;
}

std::int32_t CLmBuffer::Write(const void* source, std::int32_t length) {
  if (length < 0 || (length > 0 && !source)) return used_;
  std::int64_t at = data_ ? cursor_ - data_ : 0;
  // The sum is 64-bit, so it cannot overflow before this test.
  if (at + length > std::numeric_limits<std::int32_t>::max() - 1) return used_;
  // Equality grows too, so a spare zero byte always follows the written ones: 32 bytes in a fresh
  // buffer raise the capacity to 64.
  while (!data_ || at + length >= capacity_) {
    if (!Grow()) return used_;
  }
  if (length) std::memcpy(cursor_, source, static_cast<std::size_t>(length));
  cursor_ += length;
  if (at + length > used_) used_ = static_cast<std::int32_t>(at + length);
  return used_;
}

std::uint8_t* CLmBuffer::At(std::int32_t offset) const {
  if (!data_ || offset < 0 || offset > used_) return nullptr;
  return data_ + offset;
}

void CLmBuffer::Reset() {
  used_ = 0;
  cursor_ = data_;
  if (data_) std::memset(data_, 0, static_cast<std::size_t>(capacity_));
}

void CLmBuffer::Seek(std::int32_t offset) {
  if (!data_) return;
  if (offset < 0) offset = 0;
  cursor_ = data_ + (offset < used_ ? offset : used_);
}

void CLmBuffer::Advance(std::int32_t count) {
  if (!data_) return;
  std::int64_t at = static_cast<std::int64_t>(cursor_ - data_) + count;
  if (at < 0) at = 0;
  if (at > used_) at = used_;
  cursor_ = data_ + at;
}
