#include "pexlib/PexCrc32.h"

namespace {
constexpr std::uint32_t kPolynomial = 0x04C11DB7u;
}

std::uint32_t PexCrcTable::Reflect(std::uint32_t value, int bits) {
  std::uint32_t result = 0;
  for (int i = 0; i < bits && i < 32; ++i) {
    if (value & (1u << i)) result |= 1u << (bits - 1 - i);
  }
  return result;
}

void PexCrcTable::Build() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = Reflect(i, 8) << 24;
    for (int step = 0; step < 8; ++step) value = (value << 1) ^ ((value & 0x80000000u) ? kPolynomial : 0);
    entry[i] = Reflect(value, 32);
  }
}

std::uint32_t PexCrcTable::Update(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) const {
  for (std::size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ entry[(crc ^ bytes[i]) & 0xFF];
  return crc;
}

std::uint32_t PexCrc32(const PexCrcTable& table, const void* bytes, std::size_t count) {
  if (bytes == nullptr || count == 0) return 0;
  return ~table.Update(static_cast<const std::uint8_t*>(bytes), count, 0xFFFFFFFFu);
}

const PexCrcTable& PexSharedCrcTable() {
  static const PexCrcTable table = [] {
    PexCrcTable t;
    t.Build();
    return t;
  }();
  return table;
}

std::uint32_t PexCrc32(const void* bytes, std::size_t count) { return PexCrc32(PexSharedCrcTable(), bytes, count); }
