// Compressed sound files from memory: Ogg Vorbis and MP3 made here with libsndfile's own writers,
// decoded into the mixer's stereo at its rate; what is not a sound file is refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/WavFile.h"

// libsndfile gives up on a cut Ogg header without freeing the Vorbis decoder's info block it made;
// that block is the system library's to free, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

namespace {

struct Buffer {
  std::vector<unsigned char> bytes;
  sf_count_t at = 0;
};

sf_count_t Length(void* u) { return static_cast<sf_count_t>(static_cast<Buffer*>(u)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* u) {
  auto* b = static_cast<Buffer*>(u);
  b->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? b->at + offset : Length(u) + offset;
  return b->at;
}
sf_count_t Read(void* out, sf_count_t count, void* u) {
  auto* b = static_cast<Buffer*>(u);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(u) - b->at));
  std::memcpy(out, b->bytes.data() + b->at, static_cast<std::size_t>(n));
  b->at += n;
  return n;
}
sf_count_t Write(const void* in, sf_count_t count, void* u) {
  auto* b = static_cast<Buffer*>(u);
  if (b->at + count > Length(u)) b->bytes.resize(static_cast<std::size_t>(b->at + count));
  std::memcpy(b->bytes.data() + b->at, in, static_cast<std::size_t>(count));
  b->at += count;
  return count;
}
sf_count_t Tell(void* u) { return static_cast<Buffer*>(u)->at; }

// Half a second of a 440 Hz tone, mono at 22050 Hz, in the given format.
std::vector<unsigned char> Encode(int format) {
  Buffer out;
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &out);
  if (!sf) return {};
  std::vector<float> tone(11025);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.8f * std::sin(2.0 * M_PI * 440.0 * i / 22050.0);
  sf_writef_float(sf, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(sf);
  return out.bytes;
}

TEST(SoundFile, OggVorbisAndMp3BecomeStereoAtTheMixersRate) {
  const struct {
    const char* name;
    int format;
  } cases[] = {{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}, {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> file = Encode(c.format);
    ASSERT_GT(file.size(), 100u);
    const std::vector<float> stereo = plat::DecodeSoundToStereo(file.data(), file.size(), 44100);
    // Half a second at twice the rate, two channels (encoders add a little padding).
    const double frames = static_cast<double>(stereo.size()) / 2;
    EXPECT_NEAR(frames, 22050, 22050 * 0.1);
    float peak = 0;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
      peak = std::max(peak, std::fabs(stereo[i]));
      EXPECT_FLOAT_EQ(stereo[i], stereo[i + 1]);  // mono goes to both sides
      if (stereo[i] != stereo[i + 1]) break;
    }
    EXPECT_GT(peak, 0.5f);
  }
}

TEST(SoundFile, WavStillDecodesAndOtherBytesAreRefused) {
  const std::vector<std::uint8_t> wav = plat::MakeWav16(std::vector<std::int16_t>(2205, 1000), 1, 22050);
  EXPECT_EQ(plat::DecodeSoundToStereo(wav.data(), wav.size(), 44100).size(), 4410u * 2);
  const std::vector<unsigned char> ogg = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  const std::vector<unsigned char> cut(ogg.begin(), ogg.begin() + 60);  // the header alone
  const std::string text = "MThd not a sound at all";
  EXPECT_TRUE(plat::DecodeSoundToStereo(cut.data(), cut.size(), 44100).empty());
  EXPECT_TRUE(plat::DecodeSoundToStereo(text.data(), text.size(), 44100).empty());
  EXPECT_TRUE(plat::DecodeSoundToStereo(ogg.data(), ogg.size(), 0).empty());
}

}  // namespace
