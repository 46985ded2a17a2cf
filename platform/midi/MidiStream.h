// The MIDI stream device: buffers of 12-byte stream events are queued to it and played in time;
// each buffer comes back through a "done" callback, and events flagged for it raise a position
// callback. Both come on the device's own thread (a test device may call them on the caller's).
// The device starts paused when opened; Restart runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class AudioMixer;

using MidiResult = std::uint32_t;
inline constexpr MidiResult kMidiOk = 0;
inline constexpr MidiResult kMidiErrNoDevice = 2;
inline constexpr MidiResult kMidiErrNotOpen = 5;
inline constexpr MidiResult kMidiErrBadParam = 11;
inline constexpr MidiResult kMidiErrUnprepared = 64;
inline constexpr MidiResult kMidiErrStillPlaying = 65;

// Stream event words: the high byte says what the low 24 bits are.
inline constexpr std::uint32_t kMidiEventShort = 0x00000000;   // status | data1 << 8 | data2 << 16
inline constexpr std::uint32_t kMidiEventTempo = 0x01000000;   // microseconds per quarter note
inline constexpr std::uint32_t kMidiEventNop = 0x02000000;
inline constexpr std::uint32_t kMidiEventLong = 0x80000000;    // low 24 bits: bytes that follow
inline constexpr std::uint32_t kMidiEventCallback = 0x40000000;  // raise a position callback

// One stream event as it lies in a buffer: 12 bytes, little-endian.
inline constexpr std::uint32_t kMidiStreamEventSize = 12;
struct MidiStreamEvent {
  std::uint32_t delta = 0;  // ticks after the previous event
  std::uint32_t streamId = 0;
  std::uint32_t event = 0;
};
MidiStreamEvent ReadStreamEvent(const std::uint8_t* at);
void WriteStreamEvent(std::uint8_t* at, const MidiStreamEvent& event);

// Header flags.
inline constexpr std::uint32_t kMidiHeaderDone = 0x1;
inline constexpr std::uint32_t kMidiHeaderPrepared = 0x2;
inline constexpr std::uint32_t kMidiHeaderQueued = 0x4;

// A buffer handed to the device; it belongs to the device from Out until its done callback.
struct MidiHeader {
  std::uint8_t* data = nullptr;
  std::uint32_t bufferLength = 0;
  std::uint32_t bytesRecorded = 0;
  std::uintptr_t user = 0;
  std::uint32_t flags = 0;
  std::uint32_t offset = 0;  // of the event that raised the current position callback
};

enum class MidiCallback { Open, Close, Done, Position };
using MidiStreamCallback = std::function<void(MidiCallback what, MidiHeader* header)>;

class MidiStreamDevice {
 public:
  virtual ~MidiStreamDevice() = default;
  // One stream at a time. The Open and Close callbacks come on the calling thread.
  virtual MidiResult Open(MidiStreamCallback callback) = 0;
  // Ticks per quarter note (or an SMPTE division with bit 15 set).
  virtual MidiResult SetTimeDivision(std::uint32_t division) = 0;
  virtual MidiResult Prepare(MidiHeader* header) = 0;
  virtual MidiResult Unprepare(MidiHeader* header) = 0;  // refused while queued
  virtual MidiResult Out(MidiHeader* header) = 0;
  virtual MidiResult Restart() = 0;
  virtual MidiResult Pause() = 0;
  // Silences the notes, hands back every queued buffer (done) and goes back to tick 0, paused.
  virtual MidiResult Stop() = 0;
  // Silences every channel and hands back every queued buffer.
  virtual MidiResult Reset() = 0;
  // After Close returns no callback of this stream runs any more; buffers still queued are dropped
  // without a callback. Must not be called from inside a callback.
  virtual MidiResult Close() = 0;
};

// The synthesizer device: FluidSynth with a General MIDI SoundFont, rendered into `mixer`. The
// SoundFont is `soundFont` when given, else the file named by ZELK_SOUNDFONT, else the first of the
// system's General MIDI SoundFonts found. Null when no synthesizer can be made.
std::unique_ptr<MidiStreamDevice> CreateSynthMidiDevice(AudioMixer& mixer, const char* soundFont = nullptr);

}  // namespace plat
