// The mixer: stream states and the mixing pass.
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace plat {

// The scratch buffer gets its full size here, 4096 frames * 2 channels = 8192 floats, so that
// mixing never has to allocate on the output thread.
AudioMixer::AudioMixer(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {
  scratch_.resize(kMaxPass * kChannels);
  sources_.reserve(4);
}

// The output must be closed before any member goes away. output_ is the first member declared and
// so the last destroyed; without this call its callback could still run after the streams and the
// lock were gone.
AudioMixer::~AudioMixer() { Free(); }

bool AudioMixer::Init(int frequency) {
  // A repeated call succeeds without reopening, so the first frequency stays in force whatever is
  // asked for now.
  if (open_) return true;
  if (!output_ || frequency <= 0) return false;
  frequency_ = frequency;
  if (!output_->Open(frequency, this)) return false;
  open_ = true;
  return true;
}

bool AudioMixer::Start() {
  if (!open_) return false;
  output_->Start();
  return true;
}

bool AudioMixer::Stop() {
  if (!open_) return false;
  output_->Pause();
  return true;
}

void AudioMixer::Free() {
  if (open_) {
    // Closing comes first: once Close returns no callback is mixing. The streams are then swapped
    // into a local map, so their samples are released after the lock is dropped.
    output_->Close();
    open_ = false;
  }
  std::unordered_map<AudioStream, Stream> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    gone.swap(streams_);
  }
}

float AudioMixer::GetVolume() const {
  std::lock_guard<std::mutex> hold(lock_);
  return volume_;
}

bool AudioMixer::SetVolume(float volume) {
  if (!(volume >= 0.0f && volume <= 1.0f)) return false;  // also refuses NaN
  std::lock_guard<std::mutex> hold(lock_);
  volume_ = volume;
  return true;
}

AudioStream AudioMixer::CreateStreamFromMemory(const void* data, std::size_t size) {
  if (!open_ || !data || size == 0) return 0;
  Stream stream;
  // Decoding can take long, so it runs before the lock is taken and does not hold up the output
  // thread.
  stream.samples = DecodeSoundToStereo(data, size, frequency_);
  if (stream.samples.empty()) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  // Handles count upwards. After 0xFFFFFFFF the counter wraps to 0, which the loop skips because 0
  // means no stream; it also steps over handles still in use from the first round.
  AudioStream handle = nextHandle_;
  while (handle == 0 || streams_.count(handle)) ++handle;
  nextHandle_ = handle + 1;
  streams_.emplace(handle, std::move(stream));
  return handle;
}

bool AudioMixer::FreeStream(AudioStream stream) {
  // Locals are destroyed in reverse order, so this vector, declared before the lock guard,
  // outlives it. Swapping the samples in here keeps the large deallocation out of the locked
  // section.
  std::vector<float> samples;  // released after the lock
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return false;
  samples.swap(it->second.samples);
  streams_.erase(it);
  return true;
}

bool AudioMixer::Play(AudioStream stream, bool restart) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return false;
  Stream& s = it->second;
  // Without restart the position is left alone. A stream that ran to its end still starts over,
  // because MixPass already set its position back to 0.
  if (restart) s.position = 0;
  s.state = AudioActivity::Playing;
  return true;
}

bool AudioMixer::Pause(AudioStream stream) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  // Only a playing stream can be paused. A stopped one is refused, as it would otherwise begin to
  // count as active.
  if (it == streams_.end() || it->second.state != AudioActivity::Playing) return false;
  it->second.state = AudioActivity::Paused;
  return true;
}

bool AudioMixer::StopChannel(AudioStream stream) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) return false;
  it->second.state = AudioActivity::Stopped;  // the position stays
  return true;
}

AudioActivity AudioMixer::IsActive(AudioStream stream) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  return it == streams_.end() ? AudioActivity::Stopped : it->second.state;
}

std::size_t AudioMixer::StreamCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return streams_.size();
}

std::size_t AudioMixer::Position(AudioStream stream) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  return it == streams_.end() ? 0 : it->second.position;
}

std::size_t AudioMixer::Length(AudioStream stream) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(stream);
  return it == streams_.end() ? 0 : it->second.samples.size() / kChannels;
}

// The mixer keeps the bare pointer and does not own it, so the caller must remove a source before
// destroying it. Adding the same source twice has no effect; otherwise it would be rendered twice
// per pass.
void AudioMixer::AddSource(AudioSource* source) {
  if (!source) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioMixer::RemoveSource(AudioSource* source) {
  // MixPass holds this lock while it renders, so the call waits for a pass in progress and the
  // source is free to be destroyed afterwards.
  std::lock_guard<std::mutex> hold(lock_);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void AudioMixer::Mix(float* out, std::size_t frames) {
  while (frames > 0) {
    // A pass may not exceed the scratch buffer. A request for 10000 frames runs as 4096, 4096 and
    // 1808, with the lock released between passes so that other callers get a turn.
    std::size_t pass = std::min(frames, kMaxPass);
    MixPass(out, pass);
    out += pass * kChannels;
    frames -= pass;
  }
}

void AudioMixer::MixPass(float* out, std::size_t frames) {
  const std::size_t count = frames * kChannels;
  std::fill(out, out + count, 0.0f);
  // Held for the rest of the pass, including the sources' Render calls. A source must not call the
  // mixer's locking methods from Render, because the mutex is not recursive.
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& [handle, s] : streams_) {
    if (s.state != AudioActivity::Playing) continue;
    const std::size_t length = s.samples.size() / kChannels;
    // The inner min keeps the unsigned subtraction from wrapping if the position were past the
    // end. With length 4410, position 4000 and 1000 frames wanted, 410 are taken and the rest of
    // the output gets nothing from this stream.
    const std::size_t take = std::min(frames, length - std::min(s.position, length));
    const float* from = s.samples.data() + s.position * kChannels;
    for (std::size_t i = 0; i < take * kChannels; ++i) out[i] += from[i];
    s.position += take;
    if (s.position >= length) {
      // Played to its end: stopped, and the next play starts it again from the beginning.
      s.state = AudioActivity::Stopped;
      s.position = 0;
    }
  }
  for (AudioSource* source : sources_) {
    // All sources share the one scratch buffer, which works because each Render overwrites it and
    // the result is added to the output before the next source runs.
    source->Render(scratch_.data(), frames);
    for (std::size_t i = 0; i < count; ++i) out[i] += scratch_[i];
  }
  const float gain = volume_;
  // Clamping comes after the sum and the gain, so loud streams are not clipped early: 0.8 + 0.7 =
  // 1.5 at volume 0.5 leaves 0.75 intact.
  for (std::size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i] * gain, -1.0f, 1.0f);
}

bool NullAudioOutput::Open(int frequency, AudioMixer* mixer) {
  if (openFails_) return false;
  mixer_ = mixer;
  frequency_ = frequency;
  started_ = false;
  return true;
}

const std::vector<float>& NullAudioOutput::Advance(std::uint32_t ms) {
  // Partial frames are dropped: 40 ms at 44100 Hz is 1764 frames, 1 ms is 44. While paused or
  // closed the buffer still gets this length, filled with silence. The returned reference shows
  // the new contents after the next call.
  const std::size_t frames = static_cast<std::size_t>(frequency_) * ms / 1000;
  last_.assign(frames * AudioMixer::kChannels, 0.0f);
  if (mixer_ && started_ && frames > 0) mixer_->Mix(last_.data(), frames);
  return last_;
}

float NullAudioOutput::LastPeak() const {
  float peak = 0.0f;
  for (float v : last_) peak = std::max(peak, std::fabs(v));
  return peak;
}

}  // namespace plat
