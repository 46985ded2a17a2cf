// The synthesizer stream device: a scheduler thread plays the queued stream events in time into
// FluidSynth, whose output the mixer renders along with the sampled sounds.
//
// Locks: the device lock is never held while a callback runs or while anything else waits on it;
// the synthesizer has its own lock (the mixer's thread renders while this thread plays notes).
#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"
#include "platform/midi/MidiStream.h"

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;

// General MIDI SoundFonts as Debian's packages install them.
const char* const kSystemSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// Accepts null, so an optional argument or the result of getenv can be passed straight in.
bool Readable(const char* path) {
  if (!path || !*path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Swallows the library's messages; the device reports its own trouble through Trace.
void QuietLog(int, const char*, void*) {}

// Out puts buffers in queue_, and the Run thread takes events from the front one, waits until each
// is due and passes it to Send. Finished buffers come back through Done; Stop and Reset move
// theirs to returning_, so their done callbacks also come on the Run thread. Time is kept as the
// moment the last event was due plus the next delta. The device owns the synthesizer and its
// settings, but not the mixer or the buffers.
class SynthMidiDevice final : public MidiStreamDevice, public AudioSource {
 public:
  SynthMidiDevice(AudioMixer& mixer, fluid_settings_t* settings, fluid_synth_t* synth)
      : mixer_(mixer), settings_(settings), synth_(synth) {
    // Comes last, because the mixer may ask for sound as soon as the source is added, and Render
    // needs synth_.
    mixer_.AddSource(this);
  }
  ~SynthMidiDevice() override {
    // The order matters: Close joins the scheduler thread and RemoveSource detaches the mixer, so
    // neither uses the synthesizer when it is deleted. The settings go after the synthesizer built
    // from them. On a device that is not open, Close just returns an error.
    Close();
    mixer_.RemoveSource(this);
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }

  void Render(float* out, std::size_t frames) override {
    // Both channels go to one interleaved buffer: left at 0, 2, 4 and right at 1, 3, 5, so out
    // must hold 2 * frames floats.
    fluid_synth_write_float(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2);
  }

  MidiResult Open(MidiStreamCallback callback) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (open_) return kMidiErrStillPlaying;
      open_ = true;
      quit_ = false;
      running_ = false;
      haveDue_ = false;
      offset_ = 0;
      // Until a tempo event or SetTimeDivision says otherwise, a quarter note lasts half a second
      // and a tick 500000 * 1000 / 96 = 5208333 ns.
      tempo_ = 500000;
      division_ = 96;
      callback_ = callback;
    }
    // Assigning is allowed only because Close joined the earlier thread; assigning over a joinable
    // std::thread ends the program.
    thread_ = std::thread([this] { Run(); });
    if (callback) callback(MidiCallback::Open, nullptr);
    return kMidiOk;
  }

  MidiResult SetTimeDivision(std::uint32_t division) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    // Accepts 1 to 0xFFFF. Zero would make TickLength divide by zero.
    if ((division & 0xFFFF) == 0 || division > 0xFFFF) return kMidiErrBadParam;
    division_ = division;
    return kMidiOk;
  }

  MidiResult Prepare(MidiHeader* header) override {
    if (!header || !header->data) return kMidiErrBadParam;
    std::lock_guard<std::mutex> hold(lock_);
    header->flags |= kMidiHeaderPrepared;
    return kMidiOk;
  }

  MidiResult Unprepare(MidiHeader* header) override {
    if (!header) return kMidiErrBadParam;
    std::lock_guard<std::mutex> hold(lock_);
    // Buffers waiting in returning_ still carry Queued, so they too are refused until Done has
    // cleared it.
    if (header->flags & kMidiHeaderQueued) return kMidiErrStillPlaying;
    header->flags &= ~kMidiHeaderPrepared;
    return kMidiOk;
  }

  MidiResult Out(MidiHeader* header) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    if (!header || !(header->flags & kMidiHeaderPrepared)) return kMidiErrUnprepared;
    if (header->bytesRecorded > header->bufferLength) return kMidiErrBadParam;
    header->flags = (header->flags | kMidiHeaderQueued) & ~kMidiHeaderDone;
    queue_.push_back(header);
    // Wakes Run, which may be waiting on an empty queue.
    wake_.notify_all();
    return kMidiOk;
  }

  MidiResult Restart() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    // A second Restart must change nothing, or an old pause would be added to the clock again.
    if (!running_) {
      const Steady::time_point now = Steady::now();
      if (started_) {
        // Both times move by the length of the pause: an event due 30 ms after the pause began is
        // due 30 ms after the restart. If no due time is pending, due_ is computed afresh anyway.
        last_ += now - pausedAt_;  // the pause does not count as music time
        due_ += now - pausedAt_;
      } else {
        // The first start after Open or Stop makes this moment tick 0.
        last_ = now;
        started_ = true;
      }
      running_ = true;
      wake_.notify_all();
    }
    return kMidiOk;
  }

  MidiResult Pause() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    // Only the first of several Pause calls sets pausedAt_, so the whole pause is counted.
    if (running_) {
      running_ = false;
      pausedAt_ = Steady::now();
      // Channel -1 means all channels. The notes enter their release phase and are not struck
      // again by Restart.
      fluid_synth_all_notes_off(synth_, -1);
    }
    return kMidiOk;
  }

  MidiResult Stop() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    running_ = false;
    // Makes the next Restart take a new start time instead of shifting the old one.
    started_ = false;  // back at tick 0
    fluid_synth_all_notes_off(synth_, -1);
    HandBackAll();
    return kMidiOk;
  }

  MidiResult Reset() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return kMidiErrNotOpen;
    // Cuts sound at once, without the release that Stop allows. running_ and the clock are left
    // alone, so a running device goes on with the next buffer queued.
    fluid_synth_all_sounds_off(synth_, -1);
    HandBackAll();
    return kMidiOk;
  }

  MidiResult Close() override {
    MidiStreamCallback callback;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!open_) return kMidiErrNotOpen;
      quit_ = true;
      wake_.notify_all();
    }
    // Joined without the lock, because Run needs it to see quit_ and leave. From inside a callback
    // this would be the thread joining itself.
    if (thread_.joinable()) thread_.join();
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (MidiHeader* h : queue_) h->flags &= ~kMidiHeaderQueued;
      // These were already given back by Stop or Reset, so they are marked done, though their
      // callback is no longer made.
      for (MidiHeader* h : returning_) h->flags = (h->flags & ~kMidiHeaderQueued) | kMidiHeaderDone;
      queue_.clear();
      returning_.clear();
      open_ = false;
      running_ = false;
      started_ = false;
      callback.swap(callback_);
    }
    fluid_synth_all_sounds_off(synth_, -1);
    if (callback) callback(MidiCallback::Close, nullptr);
    return kMidiOk;
  }

 private:
  // Called with lock_ held. It only moves the buffers, in queue order, and leaves the callbacks to
  // Run. The read position and the pending due time belonged to the old front buffer and must go
  // with it.
  void HandBackAll() {
    while (!queue_.empty()) {
      returning_.push_back(queue_.front());
      queue_.pop_front();
    }
    offset_ = 0;
    haveDue_ = false;
    wake_.notify_all();
  }

  std::chrono::nanoseconds TickLength() const {
    if (division_ & 0x8000) {  // SMPTE: frames per second and ticks per frame
      // The high byte is the negated frame rate. For 0xE728, 0xE7 is -25, giving 25 frames of 0x28
      // = 40 ticks, so 1000 ticks a second and 1000000 ns each.
      const int fps = -static_cast<std::int8_t>(division_ >> 8);
      const int perFrame = static_cast<int>(division_ & 0xFF);
      // A zero low byte would divide by zero below; such a division plays at one tick per
      // millisecond.
      if (fps <= 0 || perFrame <= 0) return std::chrono::milliseconds(1);
      return std::chrono::nanoseconds(1000000000LL / (fps * perFrame));
    }
    return std::chrono::nanoseconds(static_cast<long long>(tempo_) * 1000 / division_);
  }

  void Send(std::uint32_t word) {
    // 0x00403C90 splits into status 0x90 (note on, channel 0), key 0x3C = 60 and velocity 0x40 =
    // 64.
    const int status = static_cast<int>(word & 0xFF);
    const int channel = status & 0x0F;
    const int d1 = static_cast<int>(word >> 8) & 0x7F;
    const int d2 = static_cast<int>(word >> 16) & 0x7F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, channel, d1); break;
      case 0x90: fluid_synth_noteon(synth_, channel, d1, d2); break;
      case 0xA0: fluid_synth_key_pressure(synth_, channel, d1, d2); break;
      case 0xB0: fluid_synth_cc(synth_, channel, d1, d2); break;
      case 0xC0: fluid_synth_program_change(synth_, channel, d1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, channel, d1); break;
      // Two 7-bit halves, low one first: 0 and 64 give 8192, the centre of the wheel.
      case 0xE0: fluid_synth_pitch_bend(synth_, channel, d1 | d2 << 7); break;
      default: break;  // system messages are not played
    }
  }

  // Hands a buffer back without the lock.
  void Done(std::unique_lock<std::mutex>& lk, MidiHeader* header) {
    // The flags change before the callback, so it can unprepare or requeue the buffer. Run does
    // not touch the header afterwards, so the callback may also free it.
    header->flags = (header->flags & ~kMidiHeaderQueued) | kMidiHeaderDone;
    MidiStreamCallback callback = callback_;
    lk.unlock();
    if (callback) callback(MidiCallback::Done, header);
    lk.lock();
  }

  void Run() {
    std::unique_lock<std::mutex> lk(lock_);
    while (!quit_) {
      // Checked before running_, because Stop leaves the device paused and its buffers must still
      // come back.
      if (!returning_.empty()) {
        MidiHeader* h = returning_.front();
        returning_.pop_front();
        Done(lk, h);
        continue;
      }
      if (!running_ || queue_.empty()) {
        // A notify ends the wait early. Each wait goes back to the top of the loop, since the
        // queue and all flags may have changed while the lock was free.
        wake_.wait_for(lk, std::chrono::milliseconds(100));
        continue;
      }
      MidiHeader* h = queue_.front();
      // Fewer than 12 bytes left means the buffer is finished. It comes back once its last event
      // has played, not when the next buffer starts.
      if (offset_ + kMidiStreamEventSize > h->bytesRecorded) {
        queue_.pop_front();
        offset_ = 0;
        Done(lk, h);
        continue;
      }
      const MidiStreamEvent ev = ReadStreamEvent(h->data + offset_);
      if (!haveDue_) {
        // Worked out once per event with the tempo then in force, so a tempo event affects only
        // the deltas after it. A buffer queued late has due times in the past and catches up at
        // once.
        due_ = last_ + TickLength() * ev.delta;
        haveDue_ = true;
      }
      const Steady::time_point now = Steady::now();
      if (now < due_) {
        wake_.wait_until(lk, std::min(due_, now + std::chrono::milliseconds(100)));
        continue;
      }
      // Counts from the due time, not from now, so late wake-ups do not add up: an event due at 10
      // ms and played at 12 still leaves the next one counted from 10.
      last_ = due_;
      haveDue_ = false;
      const std::uint32_t at = offset_;
      std::uint32_t size = kMidiStreamEventSize;
      if (ev.event & kMidiEventLong) {
        // The data is padded to a multiple of 4: 5 bytes take 8, so the event spans 20.
        size += ((ev.event & 0xFFFFFF) + 3) & ~3u;  // long events are skipped whole
      } else if ((ev.event & 0x3F000000) == kMidiEventShort) {
        Send(ev.event);
      } else if ((ev.event & 0x3F000000) == kMidiEventTempo) {
        // Zero is ignored, as it would make every tick last no time.
        if (ev.event & 0xFFFFFF) tempo_ = ev.event & 0xFFFFFF;
      }
      // Must come before the callback: if Stop or Reset runs while the lock is free, offset_ goes
      // back to 0, and adding the size later would skip into the next buffer.
      offset_ += size;
      if (ev.event & kMidiEventCallback) {
        h->offset = at;
        MidiStreamCallback callback = callback_;
        lk.unlock();
        if (callback) callback(MidiCallback::Position, h);
        lk.lock();
      }
    }
  }

  AudioMixer& mixer_;
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
  // Guards the fields below apart from thread_, and also the flags of headers handed to the
  // device.
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  MidiStreamCallback callback_;
  std::deque<MidiHeader*> queue_;
  std::deque<MidiHeader*> returning_;  // handed back by Stop or Reset, not yet called back
  std::uint32_t offset_ = 0;           // into the front buffer
  std::uint32_t division_ = 96;
  std::uint32_t tempo_ = 500000;
  Steady::time_point last_{};   // when the previous event played
  Steady::time_point due_{};    // when the next one plays, once haveDue_
  Steady::time_point pausedAt_{};
  bool haveDue_ = false;
  bool open_ = false;
  bool running_ = false;
  bool started_ = false;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<MidiStreamDevice> CreateSynthMidiDevice(AudioMixer& mixer, const char* soundFont) {
  if (mixer.Frequency() <= 0) return nullptr;
  std::string path;
  // An unreadable file is not an error here; the search falls through to the next choice.
  if (Readable(soundFont)) {
    path = soundFont;
  } else if (const char* env = std::getenv("ZELK_SOUNDFONT"); Readable(env)) {
    path = env;
  } else {
    for (const char* candidate : kSystemSoundFonts) {
      if (Readable(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  if (path.empty()) {
    Trace("midi: no General MIDI SoundFont found; MIDI music is silent");
    return nullptr;
  }
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, &QuietLog, nullptr);
  }
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return nullptr;
  // The synthesizer must render at the mixer's rate, or pitch and speed would be off.
  fluid_settings_setnum(settings, "synth.sample-rate", mixer.Frequency());
  // Needed because the mixer renders on one thread while Run plays notes on another.
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth) {
    delete_fluid_settings(settings);
    return nullptr;
  }
  if (fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) {
    Trace("midi: the SoundFont does not load: " + path);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return nullptr;
  }
  // From here the device owns both objects; each failure above frees what had been made so far.
  return std::make_unique<SynthMidiDevice>(mixer, settings, synth);
}

}  // namespace plat
