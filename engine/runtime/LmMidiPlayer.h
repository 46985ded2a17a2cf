// CLmMidiPlayer: plays one Standard MIDI File held in memory on a MIDI stream device. The tracks
// are merged in time order into stream events; two 1024-byte buffers stay queued, and each is
// refilled on the device thread when the device hands it back.
//
// Sections of LmMidiPlayer.cpp: loading and parsing; filling buffers; stream control (Prepare,
// Play, Pause, Resume, Stop); device callbacks.
//
// Threads: Load, Play, Pause, Resume, Stop, ServiceSongEnd and the destructor run on the UI
// thread; the device callbacks on the device thread. All state is under one recursive lock,
// which is never held while waiting for the device or while closing it. At a song's end the
// device thread only records it; the UI thread stops and re-prepares (ServiceSongEnd).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/runtime/LmDefs.h"
#include "platform/core/Sync.h"
#include "platform/midi/MidiStream.h"

// The window message that reports a channel volume change: wParam the player, lParam
// percent << 16 | channel.
inline constexpr std::uint32_t kLmMidiVolumeMessage = 1047;
// Posts a message to the notify window; false when that window is gone. Runs on the device thread.
using LmMidiNotify = std::function<bool(std::uint32_t message, LmParam wParam, LmParam lParam)>;

struct MidiTrack {
  std::uint32_t flags = 0;   // bit 0: ended
  std::uint32_t length = 0;  // chunk data length
  std::uint32_t start = 0;   // offset of the chunk data in the file
  std::uint32_t read = 0;    // next byte, from start
  std::uint32_t nextTick = 0;
  std::uint8_t runningStatus = 0;
};

struct MidiEvent {
  std::uint32_t tick = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;  // meta events: the type
  std::uint8_t data2 = 0;
  std::uint32_t length = 0;  // channel messages: 2 or 3; SysEx and meta: payload bytes
  const std::uint8_t* data = nullptr;  // SysEx or meta payload, inside the file
};

struct MidiStreamBuffer {
  plat::MidiHeader header;
  std::uint32_t offset = 0;
  std::uint32_t capacity = 0;
  std::uint32_t filled = 0;
  std::uint32_t firstTick = 0;
  int overflow = 0;
  std::unique_ptr<std::uint8_t[]> block;
};

class CLmMidiPlayer {
 public:
  static constexpr std::uint32_t kBufferBytes = 1024;
  // Stop states.
  static constexpr int kRunning = 0;
  static constexpr int kStopping = 100;
  static constexpr int kStopped = 200;
  static constexpr int kSongOver = 300;
  // FillBuffer and AddEvent results.
  static constexpr int kFillReadFailed = -101;
  static constexpr int kFillReadFailedEarlier = -102;
  static constexpr int kFillSongOver = -103;
  static constexpr int kAddNoRoom = -104;
  static constexpr int kAddSkipped = -105;

  // `device` outlives the player.
  explicit CLmMidiPlayer(plat::MidiStreamDevice* device);
  CLmMidiPlayer(const CLmMidiPlayer&) = delete;
  CLmMidiPlayer& operator=(const CLmMidiPlayer&) = delete;

  // Virtual operations, in slot order.
  virtual ~CLmMidiPlayer();
  virtual void OnError(plat::MidiResult) {}
  virtual void OnParseError(int, const char*) {}
  virtual void OnOpen() {}
  virtual void OnClose() {}
  virtual void OnBufferDone(plat::MidiHeader* header);
  virtual void OnVolumeEvent(plat::MidiHeader* header, const plat::MidiStreamEvent& event);

  // Takes the bytes (delete[] on destruction) only when it returns 1; on 0 the caller keeps them.
  int Load(std::uint8_t* data, std::uint32_t size, LmMidiNotify notify);
  int Play(int loop);
  int Stop(int rePrepare);
  void Pause();
  void Resume();
  // UI thread: when the device thread saw the song end, stops and re-prepares the player so that
  // the next Play starts over.
  void ServiceSongEnd();

  bool IsLoaded() const;
  bool IsPlaying() const;
  bool IsPaused() const;
  int StopState() const;
  int ChannelVolume(int channel) const;
  std::uint32_t BytesPlayed() const;
  std::uint32_t TrackCount() const;
  std::uint32_t Division() const;
  std::uint32_t Format() const;

 private:
  bool ReadByte(MidiTrack& track, std::uint8_t& out);
  bool ReadVarLen(MidiTrack& track, std::uint32_t& out);
  bool ReadEvent(int index, MidiEvent& event);
  void RewindTracks();
  int AddEvent(MidiEvent& event, MidiStreamBuffer& buffer);
  int FillBuffer(bool reset, MidiStreamBuffer& buffer);
  void Write(MidiStreamBuffer& buffer, std::uint32_t delta, std::uint32_t word);
  std::uint32_t TempoWord(std::uint32_t tempo) const;
  int Prepare();
  void ResetFillState(MidiStreamBuffer& buffer);
  void SongEnded();
  void OnDevice(plat::MidiCallback what, plat::MidiHeader* header);

  mutable std::recursive_mutex lock_;
  plat::MidiStreamDevice* device_;
  std::uint32_t fileSize_ = 0;
  std::uint8_t* fileData_ = nullptr;
  std::uint32_t format_ = 0;
  std::uint32_t trackCount_ = 0;
  std::uint32_t division_ = 0;
  int playing_ = 0;
  bool open_ = false;  // the stream
  std::uint32_t bytesPlayed_ = 0;
  int loop_ = 0;
  std::uint32_t lastTick_ = 0;
  std::uint32_t ticksPerBuffer_ = 0;
  std::uint32_t tempo_ = 0;
  std::uint32_t speed_ = 100;
  int tempoFirst_ = 0;
  int headersPrepared_ = 0;
  int currentBuffer_ = 0;
  int idleBuffers_ = 2;  // handed back (or never sent) and not sent again
  int paused_ = 0;
  int stopState_ = kRunning;
  bool songEndPending_ = false;
  plat::Event bufferEvent_{false, false};  // "Wait For Buffer Return"
  LmMidiNotify notify_;
  std::vector<MidiTrack> tracks_;
  std::array<int, 16> channelVolumes_{};
  std::array<MidiStreamBuffer, 2> buffers_;
  // Fill state.
  int selectedTrack_ = -1;
  std::uint32_t fillFlags_ = 0;  // bit 0 song over, bit 1 read error, bit 2 an event waits
  MidiEvent waiting_;
};
