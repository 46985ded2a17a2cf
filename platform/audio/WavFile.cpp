// RIFF/WAVE writer, field by field, little-endian.
#include "platform/audio/WavFile.h"

namespace plat {
namespace {
// Low byte first: 0x1234 is written as 34 12. Bits above the low 16 are dropped by the casts.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
}  // namespace

// The header is 44 bytes: 12 for the RIFF part, 24 for the format chunk and 8 for the data chunk's
// tag and size. The RIFF size leaves out its own first 8 bytes, hence 36 + dataBytes.
std::vector<std::uint8_t> MakeWav16(const std::vector<std::int16_t>& samples, int channels, int frequency) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<std::uint32_t>(channels));
  Put32(out, static_cast<std::uint32_t>(frequency));
  // Bytes per second, then bytes per frame: 44100 Hz mono gives 88200 and 2.
  Put32(out, static_cast<std::uint32_t>(frequency * channels * 2));
  Put16(out, static_cast<std::uint32_t>(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace plat
