// Test support: Standard MIDI Files built byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Splits the value into 7-bit groups, lowest first, then writes them highest first with the top
// bit set on all but the last. 200 gives the groups 0x48 and 1 and is written as 81 48. Zero still
// writes one byte, and five groups are enough for 32 bits.
inline void PutVarLen(Bytes& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value && n < 5);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// A track's events: each starts with its delta.
struct TrackBuilder {
  // The track body alone; MakeSmf adds the chunk tag and length.
  Bytes bytes;
  TrackBuilder& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
    PutVarLen(bytes, delta);
    bytes.insert(bytes.end(), data);
    return *this;
  }
  TrackBuilder& Meta(std::uint32_t delta, std::uint8_t type, const Bytes& payload) {
    PutVarLen(bytes, delta);
    bytes.push_back(0xFF);
    bytes.push_back(type);
    PutVarLen(bytes, static_cast<std::uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }
  TrackBuilder& Tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
    // Writes the low 24 bits, high byte first: 96000 becomes 01 77 00.
    return Meta(delta, 0x51, {std::uint8_t(usPerQuarter >> 16), std::uint8_t(usPerQuarter >> 8), std::uint8_t(usPerQuarter)});
  }
  TrackBuilder& End(std::uint32_t delta = 0) { return Meta(delta, 0x2F, {}); }
};

// Writes the lowest bytes of the value, most significant first; anything above them is dropped.
inline void PutBig(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The arguments are not checked against each other, so a test can build files that contradict
// themselves. A headerLength above 6 pads the header with zeros; a smaller one changes only the
// length field.
inline Bytes MakeSmf(std::uint32_t format, std::uint32_t division, const std::vector<Bytes>& tracks,
                     std::uint32_t headerLength = 6) {
  Bytes out = {'M', 'T', 'h', 'd'};
  PutBig(out, headerLength, 4);
  PutBig(out, format, 2);
  PutBig(out, static_cast<std::uint32_t>(tracks.size()), 2);
  PutBig(out, division, 2);
  for (std::uint32_t i = 6; i < headerLength; ++i) out.push_back(0);
  for (const Bytes& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBig(out, static_cast<std::uint32_t>(t.size()), 4);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// A heap copy the player may take (delete[]).
inline std::uint8_t* HeapCopy(const Bytes& b) {
  // The extra zero byte keeps the block non-empty even for empty input.
  auto* p = new std::uint8_t[b.size() + 1];
  std::memcpy(p, b.data(), b.size());
  p[b.size()] = 0;
  return p;
}
