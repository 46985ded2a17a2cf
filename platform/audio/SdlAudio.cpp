// The SDL audio back end and the WAV decoder (SDL reads the file; its converter brings it to the
// mixer's format).
#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"

namespace plat {
namespace {

// Holds one SDL device, with id 0 meaning closed. Each successful Open takes one reference on
// SDL's audio subsystem, and Close or the failure path gives it back, so the two stay balanced.
class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Close(); }

  bool Open(int frequency, AudioMixer* mixer) override {
    if (device_ != 0) return true;
    // The first subsystem started installs SDL's signal handlers unless told not to.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Trace(std::string("audio: no audio subsystem: ") + SDL_GetError());
      return false;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    // Frames per callback: 1024 at 44100 Hz is about 23 ms of sound.
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = mixer;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to the device's own format behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Trace(std::string("audio: no audio device: ") + SDL_GetError());
      // Gives back the subsystem reference here, because Close does nothing while the device id is
      // 0.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  }
  void Start() override {
    if (device_) SDL_PauseAudioDevice(device_, 0);
  }
  void Pause() override {
    if (device_) SDL_PauseAudioDevice(device_, 1);
  }
  void Close() override {
    // Makes a second Close harmless; the destructor calls it again after the mixer has already
    // closed the output.
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void Callback(void* user, Uint8* stream, int length) {
    auto* mixer = static_cast<AudioMixer*>(user);
    // SDL gives the length in bytes. A stereo float frame takes 8, so 8192 bytes are 1024 frames.
    const std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * AudioMixer::kChannels);
    mixer->Mix(reinterpret_cast<float*>(stream), frames);
  }

  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> CreateSdlAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

std::vector<float> DecodeWavToStereo(const void* data, std::size_t size, int frequency) {
  std::vector<float> result;
  // SDL takes the size as an int, so anything larger is refused before the cast below.
  if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX) || frequency <= 0) return result;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return result;
  SDL_AudioSpec wavSpec;
  Uint8* pcm = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close the reader itself, on failure too, so only the PCM buffer is left to
  // free on the later paths.
  if (!SDL_LoadWAV_RW(rw, 1, &wavSpec, &pcm, &length)) return result;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, wavSpec.format, wavSpec.channels, wavSpec.freq, AUDIO_F32SYS,
                        AudioMixer::kChannels, frequency) < 0) {
    SDL_FreeWAV(pcm);
    return result;
  }
  // Bytes per source frame, for instance 2 for 16-bit mono.
  const std::size_t frameBytes = SDL_AUDIO_BITSIZE(wavSpec.format) / 8 * wavSpec.channels;
  if (frameBytes == 0) {
    SDL_FreeWAV(pcm);
    return result;
  }
  length -= static_cast<Uint32>(length % frameBytes);  // whole frames only
  // The conversion runs in place, so the buffer must hold the largest intermediate size, which is
  // length times len_mult. The product is taken in 64 bits because SDL's lengths are ints.
  if (length == 0 || static_cast<std::uint64_t>(length) * cvt.len_mult > INT32_MAX) {
    SDL_FreeWAV(pcm);
    return result;
  }
  std::vector<Uint8> work(static_cast<std::size_t>(length) * cvt.len_mult);
  std::memcpy(work.data(), pcm, length);
  SDL_FreeWAV(pcm);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return result;
  // When the source already has the mixer's format, no conversion runs and len_cvt is not set, so
  // the input length counts.
  const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
  // Dividing and multiplying by the channel count rounds down to whole stereo frames: 20 bytes are
  // 5 floats, of which 4 are kept.
  result.resize(bytes / sizeof(float) / AudioMixer::kChannels * AudioMixer::kChannels);
  std::memcpy(result.data(), work.data(), result.size() * sizeof(float));
  return result;
}

}  // namespace plat
