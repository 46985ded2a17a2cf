// Writes 16-bit PCM WAV files in memory: test sounds and the skin's synthesized effects.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// `samples` interleaved over `channels`.
std::vector<std::uint8_t> MakeWav16(const std::vector<std::int16_t>& samples, int channels, int frequency);

}  // namespace plat
