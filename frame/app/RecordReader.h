// The one reader for records that came from outside (server, hall, replay files): little-endian
// words and zero-ended texts, every read bounded by the record's length. A field that lies past
// the end reads as 0 or as an empty text, so a short record can never be read beyond its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  RecordReader(const void* data, std::size_t size) : RecordReader(static_cast<const std::uint8_t*>(data), size) {}
  explicit RecordReader(std::span<const std::uint8_t> bytes) : RecordReader(bytes.data(), bytes.size()) {}

  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

  // Whether `n` bytes from `offset` lie inside the record (overflow-safe).
  bool Has(std::size_t offset, std::size_t n = 1) const { return offset <= size_ && n <= size_ - offset; }

  // The 32-bit word at `offset`; 0 when it does not lie wholly inside.
  std::int32_t Int(std::size_t offset) const { return static_cast<std::int32_t>(UInt(offset)); }
  std::uint32_t UInt(std::size_t offset) const {
    if (!Has(offset, 4)) return 0;
    const std::uint8_t* p = data_ + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  // The word with index `index` (offset 4 * index), as the records' tables count them.
  std::int32_t Word(std::size_t index) const { return index > size_ / 4 ? 0 : Int(4 * index); }

  // The text from `offset` up to its first zero, at most `max` bytes and never past the end.
  std::string Text(std::size_t offset, std::size_t max) const {
    if (offset >= size_) return {};
    const std::size_t room = size_ - offset < max ? size_ - offset : max;
    const char* p = reinterpret_cast<const char*>(data_ + offset);
    return std::string(p, strnlen(p, room));
  }
  // The text from `offset` to its first zero or the record's end.
  std::string Text(std::size_t offset) const { return Text(offset, size_); }

  // The rest of the record from `offset` (empty past the end).
  RecordReader From(std::size_t offset) const {
    return offset >= size_ ? RecordReader(data_ ? data_ + size_ : nullptr, 0) : RecordReader(data_ + offset, size_ - offset);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The reader's word as a free function, for code that holds a pointer and a size.
inline std::int32_t ReadInt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  return RecordReader(data, size).Int(offset);
}
