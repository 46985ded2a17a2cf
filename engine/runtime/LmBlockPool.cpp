/*
 * Serves records from a chain of growing blocks, taking the first free run that is large enough.
 * Init must come before Alloc, which returns null while there is no first block; when no run fits,
 * a new block is appended. total_ counts whole blocks and free_ drops only by the sizes asked for,
 * so their difference is this pool's share of the program-wide in-use counter. No lock is taken,
 * so calls on one pool must not overlap.
 */
#include "engine/runtime/LmBlockPool.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<std::int32_t> g_reserved{0};
std::atomic<std::int32_t> g_inUse{0};

constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;
constexpr std::uint32_t kRunHeader = 8;

struct RunHeader {
  std::uint32_t size;  // usable bytes after the header (the size asked for, once handed out)
  std::uint32_t next;  // offset of the next free run in the block, kNoRun at the end
};
static_assert(sizeof(RunHeader) == kRunHeader);

constexpr std::uint32_t RoundUp8(std::uint32_t n) { return (n + 7u) & ~7u; }

}  // namespace

std::int32_t LmPoolBytesReserved() { return g_reserved.load(); }
std::int32_t LmPoolBytesInUse() { return g_inUse.load(); }

struct CLmBlockPool::Block {
  std::uint32_t dataSize;
  std::uint32_t firstFree;  // offset of the first free run, kNoRun when none
  Block* next;

  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this) + kDataOffset; }
  RunHeader* Run(std::uint32_t offset) { return reinterpret_cast<RunHeader*>(Data() + offset); }
  static constexpr std::size_t kDataOffset = 16;
};

void CLmBlockPool::Init(std::uint32_t recordSize, std::uint32_t recordsPerBlock) {
  Destroy();
  total_ = free_ = blockCount_ = 0;
  // For example, 24-byte records at 4 per block give (24 + 8) * 4 = 128 bytes, which hold exactly
  // four of them.
  nextBlockSize_ = RoundUp8((recordSize + kRunHeader) * (recordsPerBlock ? recordsPerBlock : 1));
  first_ = NewBlock(nextBlockSize_);
}

CLmBlockPool::Block* CLmBlockPool::NewBlock(std::uint32_t dataSize) {
  static_assert(sizeof(Block) <= Block::kDataOffset);
  void* memory = ::operator new(Block::kDataOffset + dataSize, std::align_val_t(16));
  // Only a fresh block is zeroed: a record reused after Free or Reset still holds old bytes.
  std::memset(memory, 0, Block::kDataOffset + dataSize);
  Block* block = new (memory) Block{dataSize, 0, nullptr};
  *block->Run(0) = RunHeader{dataSize - kRunHeader, kNoRun};
  g_reserved += static_cast<std::int32_t>(dataSize);
  total_ += dataSize;
  free_ += dataSize;
  ++blockCount_;
  return block;
}

void* CLmBlockPool::TakeFrom(Block* block, std::uint32_t size) {
  // Runs are carved in multiples of 8 so that every record stays aligned.
  std::uint32_t need = RoundUp8(size);
  // link points at the field that names the current run, firstFree or the previous run's next, so
  // unlinking the head needs no separate case.
  std::uint32_t* link = &block->firstFree;
  while (*link != kNoRun) {
    std::uint32_t offset = *link;
    RunHeader* run = block->Run(offset);
    if (run->size >= need) {
      // A split needs room for another header. A fresh 128-byte block has a run of 120: taking 24
      // leaves 120 - 24 - 8 = 88 at offset 32, while a run of exactly 24 is taken whole.
      if (run->size >= need + kRunHeader) {
        std::uint32_t restOffset = offset + kRunHeader + need;
        *block->Run(restOffset) = RunHeader{run->size - need - kRunHeader, run->next};
        *link = restOffset;
      } else {
        *link = run->next;  // taken whole; any extra bytes wait for Reset
      }
      run->size = size;
      run->next = kNoRun;
      g_inUse += static_cast<std::int32_t>(size);
      free_ -= size;
      return block->Data() + offset + kRunHeader;
    }
    link = &run->next;
  }
  return nullptr;
}

void* CLmBlockPool::Alloc(std::uint32_t size) {
  if (!first_) return nullptr;
  Block* last = nullptr;
  for (Block* block = first_; block; block = block->next) {
    if (void* p = TakeFrom(block, size)) return p;
    last = block;
  }
  // The header is counted so that the retry below finds room. With nextBlockSize_ at 128, a
  // request for 200 gets a 208-byte block, and the next size still doubles to 256.
  std::uint32_t need = RoundUp8(size) + kRunHeader;
  Block* block = NewBlock(need > nextBlockSize_ ? need : nextBlockSize_);
  last->next = block;
  nextBlockSize_ *= 2;
  return TakeFrom(block, size);
}

void CLmBlockPool::Free(void* pointer) {
  auto* p = static_cast<std::uint8_t*>(pointer);
  for (Block* block = first_; block; block = block->next) {
    std::uint8_t* data = block->Data();
    if (p < data + kRunHeader || p >= data + block->dataSize) continue;
    std::size_t offset = static_cast<std::size_t>(p - data) - kRunHeader;
    if (offset % 8 != 0) return;  // not a pointer this pool handed out
    RunHeader* run = block->Run(static_cast<std::uint32_t>(offset));
    g_inUse -= static_cast<std::int32_t>(run->size);
    free_ += run->size;
    run->next = block->firstFree;
    block->firstFree = static_cast<std::uint32_t>(offset);
    return;
  }
}

// Invalidates the records handed out so far but keeps the blocks and the growth size. Each block
// becomes one run again, which also undoes fragmentation.
void CLmBlockPool::Reset() {
  g_inUse -= static_cast<std::int32_t>(total_ - free_);
  for (Block* block = first_; block; block = block->next) {
    block->firstFree = 0;
    *block->Run(0) = RunHeader{block->dataSize - kRunHeader, kNoRun};
  }
  free_ = total_;
}

void CLmBlockPool::Destroy() {
  Block* block = first_;
  while (block) {
    Block* next = block->next;
    g_reserved -= static_cast<std::int32_t>(block->dataSize);
    block->~Block();
    ::operator delete(static_cast<void*>(block), std::align_val_t(16));
    block = next;
  }
  first_ = nullptr;
  // Must come before the zeroing below, which would lose the count of bytes still handed out.
  g_inUse -= static_cast<std::int32_t>(total_ - free_);
  total_ = free_ = blockCount_ = nextBlockSize_ = 0;
}
