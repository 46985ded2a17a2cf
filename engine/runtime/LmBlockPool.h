// A pool for small records of one size (messages, input-state copies, paint items, timed events):
// a few large blocks instead of the heap. Blocks go back to the heap only in Destroy.
//
// Inside a block every run has an 8-byte header {usable size, offset of the next free run}, so
// that the byte counts come out the same on every platform; free runs are not merged.
#pragma once

#include <cstddef>
#include <cstdint>

// Program-wide counters over all pools (shown by the system details overlay).
std::int32_t LmPoolBytesReserved();
std::int32_t LmPoolBytesInUse();

class CLmBlockPool {
 public:
  CLmBlockPool() = default;
  ~CLmBlockPool() { Destroy(); }
  CLmBlockPool(const CLmBlockPool&) = delete;
  CLmBlockPool& operator=(const CLmBlockPool&) = delete;

  void Init(std::uint32_t recordSize, std::uint32_t recordsPerBlock);
  void* Alloc(std::uint32_t size);
  void Free(void* pointer);  // a pointer that no block holds is ignored
  void Reset();
  void Destroy();

  std::uint32_t TotalBytes() const { return total_; }
  std::uint32_t FreeBytes() const { return free_; }
  std::uint32_t NextBlockSize() const { return nextBlockSize_; }
  std::uint32_t BlockCount() const { return blockCount_; }

 private:
  struct Block;
  Block* NewBlock(std::uint32_t dataSize);
  void* TakeFrom(Block* block, std::uint32_t size);

  std::uint32_t total_ = 0;
  std::uint32_t free_ = 0;
  std::uint32_t nextBlockSize_ = 0;
  std::uint32_t blockCount_ = 0;
  Block* first_ = nullptr;
};
