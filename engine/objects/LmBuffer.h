// A growable byte buffer with a cursor, used by the replay recorder and player (which reads
// files from disk through it, so every move of the cursor stays inside the written bytes).
#pragma once

#include <cstdint>

class CLmBuffer {
 public:
  CLmBuffer();
  ~CLmBuffer() { Free(); }
  CLmBuffer(const CLmBuffer&) = delete;
  CLmBuffer& operator=(const CLmBuffer&) = delete;

  void Free();
  // Writes at the cursor and moves it; used grows to cover what was written. Returns the new
  // used size (unchanged when the length is negative or the buffer would pass 2 GiB).
  std::int32_t Write(const void* source, std::int32_t length);
  std::uint8_t* At(std::int32_t offset) const;  // null when offset > used (used gives the end)
  std::int32_t GetSize() const { return used_; }
  std::int32_t GetCapacity() const { return capacity_; }
  std::uint8_t* GetData() const { return data_; }
  std::uint8_t* GetCursor() const { return cursor_; }
  void Reset();
  void Seek(std::int32_t offset);     // clamped to [0, used]
  void Advance(std::int32_t count);   // clamped to [0, used]

 private:
  bool Grow();

  std::int32_t used_ = 0;
  std::int32_t capacity_ = 0;
  std::uint8_t* data_ = nullptr;
  std::uint8_t* cursor_ = nullptr;
};
