// Stream events as they lie in a buffer.
#include "platform/midi/MidiStream.h"

namespace plat {

// Builds each word byte by byte, so the address needs no alignment and the host's byte order does
// not matter. The caller guarantees 12 readable bytes.
MidiStreamEvent ReadStreamEvent(const std::uint8_t* at) {
  auto word = [at](int i) {
    return static_cast<std::uint32_t>(at[i]) | static_cast<std::uint32_t>(at[i + 1]) << 8 |
           static_cast<std::uint32_t>(at[i + 2]) << 16 | static_cast<std::uint32_t>(at[i + 3]) << 24;
  };
  return MidiStreamEvent{word(0), word(4), word(8)};
}

void WriteStreamEvent(std::uint8_t* at, const MidiStreamEvent& event) {
  const std::uint32_t words[3] = {event.delta, event.streamId, event.event};
  for (int w = 0; w < 3; ++w) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int b = 0; b < 4; ++b) at[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  }
}

}  // namespace plat
