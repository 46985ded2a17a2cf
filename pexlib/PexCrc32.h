// The standard reflected CRC-32 (polynomial 0x04C11DB7, initial value all ones, result
// complemented), which protects frames of the transport.
#pragma once

#include <cstddef>
#include <cstdint>

struct PexCrcTable {
  std::uint32_t entry[256];

  void Build();
  static std::uint32_t Reflect(std::uint32_t value, int bits);
  std::uint32_t Update(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) const;
};

// The CRC-32 of a block; 0 when bytes is null or count is 0.
std::uint32_t PexCrc32(const PexCrcTable& table, const void* bytes, std::size_t count);
// The same with the process-wide tables (built once), eight bytes at a time.
std::uint32_t PexCrc32(const void* bytes, std::size_t count);
const PexCrcTable& PexSharedCrcTable();
