/*
 * Computes CRC-32 in two ways that give the same result: a walk over one table, byte by byte, and
 * a faster one that takes eight bytes per step. The eight tables of the fast way are derived from
 * the one that Build makes. The update functions work on the raw register; the two PexCrc32
 * functions add the starting value and the final complement around them. A table must be built
 * before it is used, as its entries start out unset.
 */
#include "pexlib/PexCrc32.h"

namespace {
constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

// Eight bytes per step (slicing by eight): slice[k][b] is the CRC of byte b followed by k zero
// bytes, so the eight lookups of one step are independent of each other. Same result as the
// byte-wise table walk, several times faster on frames of a few kilobytes.
struct SliceTables {
  std::uint32_t slice[8][256];
};

const SliceTables& Slices() {
  static const SliceTables tables = [] {
    SliceTables t;
    PexCrcTable base;
    base.Build();
    for (int i = 0; i < 256; ++i) t.slice[0][i] = base.entry[i];
    // Each table carries the previous one through one more zero byte, so table k depends on k - 1
    // and the order of the outer loop matters.
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) t.slice[k][i] = (t.slice[k - 1][i] >> 8) ^ t.slice[0][t.slice[k - 1][i] & 0xFF];
    return t;
  }();
  return tables;
}

std::uint32_t UpdateSliced(const std::uint8_t* p, std::size_t n, std::uint32_t crc) {
  const auto& t = Slices().slice;
  for (; n >= 8; p += 8, n -= 8) {
    // The register is folded into the first four bytes. Bytes are joined by shifts, so neither
    // alignment nor the machine's byte order matters.
    const std::uint32_t lo = (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                              std::uint32_t(p[3]) << 24) ^
                             crc;
    const std::uint32_t hi =
        std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16 | std::uint32_t(p[7]) << 24;
    // The first byte has seven more behind it in this step and so uses table 7; the last byte uses
    // table 0.
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  // The up to seven bytes left over go one at a time: 20 bytes make two steps and four single
  // bytes.
  for (; n != 0; ++p, --n) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}
}  // namespace

std::uint32_t PexCrcTable::Reflect(std::uint32_t value, int bits) {
  std::uint32_t result = 0;
  for (int i = 0; i < bits && i < 32; ++i) {
    if (value & (1u << i)) result |= 1u << (bits - 1 - i);
  }
  return result;
}

void PexCrcTable::Build() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Index and result are both mirrored, so the table fits an update that shifts right. Index
    // 0x80 becomes 0x01000000, reaches the top bit after seven shifts, turns into the polynomial
    // at the eighth, and is stored mirrored as 0xEDB88320.
    std::uint32_t value = Reflect(i, 8) << 24;
    for (int step = 0; step < 8; ++step) value = (value << 1) ^ ((value & 0x80000000u) ? kPolynomial : 0);
    entry[i] = Reflect(value, 32);
  }
}

// Takes and returns the raw register, so a block can be fed in pieces by passing each result to
// the next call.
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

std::uint32_t PexCrc32(const void* bytes, std::size_t count) {
  if (bytes == nullptr || count == 0) return 0;
  return ~UpdateSliced(static_cast<const std::uint8_t*>(bytes), count, 0xFFFFFFFFu);
}
