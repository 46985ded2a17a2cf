// The sampled-sound mixer the engine plays its sounds through: streams decoded from memory, each
// with a position and a state, mixed with a float master volume into one output back end (the SDL
// audio device, or a silent one that tests advance by hand). Extra sources (the MIDI synthesizer)
// are rendered into the same output.
//
// Stream rules the engine relies on: playing without restart resumes where the stream stands;
// stop keeps the position; a stream that played to its end plays again from its start on the
// next play; a paused stream counts as active.
//
// Threads: the output's callback runs Mix on its own thread. Mix allocates nothing and holds the
// mixer lock only for one period; every other holder of the lock only moves a few fields under it
// (decoding and freeing happen outside).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {

using AudioStream = std::uint32_t;  // 0 is never a stream

// Channel activity, as the engine asks for it: everything but Stopped counts as active.
enum class AudioActivity { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

// Something rendered into the output alongside the streams; called on the output thread.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes `frames` interleaved stereo frames into `out` (overwriting it).
  virtual void Render(float* out, std::size_t frames) = 0;
};

class AudioMixer;

// Where the mixed sound goes. Open starts the output paused; Mix is called from then until Close.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual bool Open(int frequency, AudioMixer* mixer) = 0;  // false: no device
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Close() = 0;  // after it returns, Mix is not called any more
};

// The SDL audio device (32-bit float stereo). Open fails when SDL has no audio device to open.
std::unique_ptr<AudioOutput> CreateSdlAudioOutput();

// A silent output: nothing is mixed until a test calls Advance.
class NullAudioOutput final : public AudioOutput {
 public:
  bool Open(int frequency, AudioMixer* mixer) override;
  void Start() override { started_ = true; }
  void Pause() override { started_ = false; }
  void Close() override { mixer_ = nullptr; }

  void SetOpenFails(bool fails) { openFails_ = fails; }
  bool Started() const { return started_; }
  // Mixes `ms` milliseconds (nothing while paused or closed) and returns the frames mixed.
  const std::vector<float>& Advance(std::uint32_t ms);
  // Largest absolute sample of the last Advance.
  float LastPeak() const;

 private:
  AudioMixer* mixer_ = nullptr;
  int frequency_ = 0;
  bool started_ = false;
  bool openFails_ = false;
  std::vector<float> last_;
};

class AudioMixer {
 public:
  static constexpr int kChannels = 2;
  // Largest number of frames mixed in one pass; longer periods are mixed in several passes.
  static constexpr std::size_t kMaxPass = 4096;

  explicit AudioMixer(std::unique_ptr<AudioOutput> output);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Opens the output (paused). False when no device opens: then nothing else works.
  bool Init(int frequency = 44100);
  bool Start();  // lets the output run
  bool Stop();   // pauses the output; streams keep their states
  // Closes the output and releases every stream.
  void Free();
  bool IsOpen() const { return open_; }
  int Frequency() const { return frequency_; }

  float GetVolume() const;
  bool SetVolume(float volume);  // 0..1; anything else is refused

  // A stream over a copy of a whole WAV file's decoded samples; 0 when the bytes are no sound
  // this mixer decodes.
  AudioStream CreateStreamFromMemory(const void* data, std::size_t size);
  bool FreeStream(AudioStream stream);
  bool Play(AudioStream stream, bool restart);
  bool Pause(AudioStream stream);
  bool StopChannel(AudioStream stream);
  AudioActivity IsActive(AudioStream stream) const;
  std::size_t StreamCount() const;
  // Frames into the stream; 0 for no stream.
  std::size_t Position(AudioStream stream) const;
  std::size_t Length(AudioStream stream) const;

  void AddSource(AudioSource* source);
  void RemoveSource(AudioSource* source);  // after it returns the source is not rendered any more

  // Called by the output: writes `frames` interleaved stereo frames.
  void Mix(float* out, std::size_t frames);

 private:
  struct Stream {
    std::vector<float> samples;  // interleaved stereo at the mixer's frequency
    std::size_t position = 0;    // in frames
    AudioActivity state = AudioActivity::Stopped;
  };
  void MixPass(float* out, std::size_t frames);

  std::unique_ptr<AudioOutput> output_;
  mutable std::mutex lock_;
  std::unordered_map<AudioStream, Stream> streams_;
  std::vector<AudioSource*> sources_;
  std::vector<float> scratch_;  // one pass of a source, sized once
  float volume_ = 1.0f;
  AudioStream nextHandle_ = 1;
  int frequency_ = 0;
  bool open_ = false;
};

// Decodes a WAV file held in memory into interleaved stereo float frames at `frequency`; empty
// when the bytes are not a WAV file SDL reads.
std::vector<float> DecodeWavToStereo(const void* data, std::size_t size, int frequency);
// The same for any sound file the mixer plays: WAV, and Ogg Vorbis, MP3 and the other formats of
// libsndfile. Empty when the bytes are none of them, or a sound longer than ten minutes.
std::vector<float> DecodeSoundToStereo(const void* data, std::size_t size, int frequency);

}  // namespace plat
