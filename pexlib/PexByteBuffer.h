// The growable byte buffer the transport and the codec work in. Capacity grows in steps of 1024
// and never shrinks; bytes are removed from the front by moving the rest down.
#pragma once

#include <cstddef>
#include <cstdint>

class CPexByteBuffer {
 public:
  // Largest size a buffer may reach; a request beyond it fails rather than wrapping.
  static constexpr std::uint32_t kMaxSize = 0x40000000u;

  CPexByteBuffer() = default;
  virtual ~CPexByteBuffer();
  CPexByteBuffer(const CPexByteBuffer&) = delete;
  CPexByteBuffer& operator=(const CPexByteBuffer&) = delete;
  CPexByteBuffer(CPexByteBuffer&& other) noexcept;
  CPexByteBuffer& operator=(CPexByteBuffer&& other) noexcept;

  std::uint32_t Length() const { return data_ ? static_cast<std::uint32_t>(end_ - data_) : 0; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint8_t* At(std::uint32_t offset) { return data_ + offset; }
  const std::uint8_t* At(std::uint32_t offset) const { return data_ + offset; }
  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }

  void Clear();
  // New capacity when the block was moved, else 0 (also when the size cannot be had).
  std::uint32_t Grow(std::uint32_t size);
  std::uint32_t Reserve(std::uint32_t size);
  // Return the count added, or 0 when the buffer cannot grow that far.
  std::uint32_t Append(const void* bytes, std::uint32_t count);
  std::uint32_t Prepend(const void* bytes, std::uint32_t count);
  // Copy out and remove up to `count` bytes from the front; return how many.
  std::uint32_t Take(void* target, std::uint32_t count);
  std::uint32_t Consume(std::uint32_t count);

  // Little-endian words, as every integer of the wire is.
  std::uint32_t AppendU32(std::uint32_t value);
  std::uint32_t ReadU32(std::uint32_t offset) const;
  void WriteU32(std::uint32_t offset, std::uint32_t value);

 private:
  bool MoveTo(std::uint32_t capacity);
  std::uint32_t GrowthFor(std::uint32_t needed) const;

  std::uint8_t* data_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint32_t capacity_ = 0;
};

// Little-endian access to raw bytes.
inline std::uint32_t PexLoadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void PexStoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
