// Compressed sounds (Ogg Vorbis, MPEG layer III, FLAC and the other formats libsndfile reads) from
// memory, through libsndfile's virtual I/O over the caller's bytes; WAV keeps SDL's reader.
#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"

namespace plat {
namespace {

// A sound effect or a song of a few minutes; anything longer is refused rather than decoded
// into memory.
constexpr sf_count_t kMaxFrames = sf_count_t{48000} * 60 * 10;
constexpr int kMaxChannels = 8;

struct MemoryFile {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t at;
};

sf_count_t Length(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = f->at + offset;
  if (whence == SEEK_END) to = f->size + offset;
  if (to < 0 || to > f->size) return -1;
  f->at = to;
  return f->at;
}
sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, f->size - f->at);
  std::memcpy(out, f->data + f->at, static_cast<std::size_t>(n));
  f->at += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

bool IsWav(const void* data, std::size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(static_cast<const char*>(data) + 8, "WAVE", 4) == 0;
}

// Interleaved float frames of `channels` at `rate` become the mixer's stereo at `frequency`.
std::vector<float> ToMixerFormat(std::vector<float>& pcm, int channels, int rate, int frequency) {
  std::vector<float> result;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(channels), rate, AUDIO_F32SYS, AudioMixer::kChannels,
                        frequency) < 0)
    return result;
  const std::size_t bytes = pcm.size() * sizeof(float);
  if (static_cast<std::uint64_t>(bytes) * static_cast<std::uint64_t>(cvt.len_mult) > INT32_MAX) return result;
  std::vector<Uint8> work(bytes * static_cast<std::size_t>(cvt.len_mult));
  std::memcpy(work.data(), pcm.data(), bytes);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(bytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return result;
  const std::size_t out = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : bytes;
  result.resize(out / sizeof(float) / AudioMixer::kChannels * AudioMixer::kChannels);
  std::memcpy(result.data(), work.data(), result.size() * sizeof(float));
  return result;
}

}  // namespace

std::vector<float> DecodeSoundToStereo(const void* data, std::size_t size, int frequency) {
  if (!data || size == 0 || frequency <= 0) return {};
  if (IsWav(data, size)) return DecodeWavToStereo(data, size, frequency);
  MemoryFile file{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return {};
  std::vector<float> pcm;
  if (info.channels >= 1 && info.channels <= kMaxChannels && info.samplerate > 0 && info.samplerate <= 384000) {
    // The stated length may be unknown (streamed formats): read in blocks up to the limit.
    constexpr sf_count_t kBlock = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlock * info.channels));
    sf_count_t frames = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(sf, block.data(), kBlock);
      if (got <= 0) break;
      frames += got;
      if (frames > kMaxFrames) {
        Trace("audio: a sound longer than ten minutes was refused");
        pcm.clear();
        break;
      }
      pcm.insert(pcm.end(), block.begin(), block.begin() + got * info.channels);
    }
  }
  sf_close(sf);
  if (pcm.empty()) return {};
  return ToMixerFormat(pcm, info.channels, info.samplerate, frequency);
}

}  // namespace plat
