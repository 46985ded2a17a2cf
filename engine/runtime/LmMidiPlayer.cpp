// The MIDI file player. Sections: loading and parsing; filling buffers; stream control; device
// callbacks. The file is outside input: every read is bounded by its chunk, and the chunks by
// the file.
#include "engine/runtime/LmMidiPlayer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr std::uint32_t kTrackEnded = 0x1;
constexpr std::uint32_t kFillOver = 0x1;
constexpr std::uint32_t kFillError = 0x2;
constexpr std::uint32_t kFillWaits = 0x4;
constexpr std::uint32_t kStopWaitMs = 2000;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t BigEndian16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
bool IsEndOfTrack(const MidiEvent& e) { return e.status == 0xFF && e.data1 == 0x2F; }
}  // namespace

CLmMidiPlayer::CLmMidiPlayer(plat::MidiStreamDevice* device) : device_(device) {
  channelVolumes_.fill(100);
}

CLmMidiPlayer::~CLmMidiPlayer() {
  Stop(0);
  if (open_) {
    // Stop failed on the device: close it anyway, so that no callback reaches a freed player.
    device_->Close();
    open_ = false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  delete[] fileData_;
  fileData_ = nullptr;
}

// ---- Loading and parsing ------------------------------------------------------------------------

int CLmMidiPlayer::Load(std::uint8_t* data, std::uint32_t size, LmMidiNotify notify) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (fileData_ || !data || size < 14 || !device_) return 0;
  if (std::memcmp(data, "MThd", 4) != 0 || BigEndian32(data + 4) != 6) return 0;
  const std::uint32_t format = BigEndian16(data + 8);
  const std::uint32_t count = BigEndian16(data + 10);
  const std::uint32_t division = BigEndian16(data + 12);

  fileData_ = data;  // read through the tracks; given back on failure
  fileSize_ = size;
  tracks_.assign(count, MidiTrack{});
  std::uint32_t at = 14;
  bool good = true;
  for (std::uint32_t i = 0; i < count && good; ++i) {
    if (size - at < 8 || std::memcmp(data + at, "MTrk", 4) != 0) {
      good = false;
      break;
    }
    const std::uint32_t length = BigEndian32(data + at + 4);
    if (length > size - at - 8) {
      good = false;  // a chunk that runs past the file
      break;
    }
    MidiTrack& t = tracks_[i];
    t.start = at + 8;
    t.length = length;
    if (length == 0) {
      t.flags = kTrackEnded;
    } else {
      good = ReadVarLen(t, t.nextTick);
    }
    at += 8 + length;
  }
  format_ = format;
  trackCount_ = count;
  division_ = division;
  notify_ = std::move(notify);
  channelVolumes_.fill(100);
  if (good && Prepare()) return 1;
  // The caller keeps the bytes.
  fileData_ = nullptr;
  fileSize_ = 0;
  tracks_.clear();
  return 0;
}

bool CLmMidiPlayer::ReadByte(MidiTrack& track, std::uint8_t& out) {
  if (track.read >= track.length) return false;
  out = fileData_[track.start + track.read++];
  return true;
}

bool CLmMidiPlayer::ReadVarLen(MidiTrack& track, std::uint32_t& out) {
  if (track.flags & kTrackEnded) return false;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {  // a number takes at most four bytes
    std::uint8_t b;
    if (!ReadByte(track, b)) return false;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      out = value;
      return true;
    }
  }
  return false;
}

bool CLmMidiPlayer::ReadEvent(int index, MidiEvent& event) {
  event = MidiEvent{};
  MidiTrack& t = tracks_[index];
  if ((t.flags & kTrackEnded) || t.read >= t.length) return false;
  std::uint8_t b = 0;
  ReadByte(t, b);
  auto channelData = [&](std::uint8_t status) {
    event.length = 2;
    if (status >= 0xC0 && status <= 0xDF) return true;
    event.length = 3;
    return ReadByte(t, event.data2);
  };
  auto payload = [&](const char* noLength, const char* cut) {
    std::uint32_t length = 0;
    if (!ReadVarLen(t, length)) {
      OnParseError(index, noLength);
      return false;
    }
    if (length > t.length - t.read) {  // checked before anything is taken
      OnParseError(index, cut);
      return false;
    }
    event.length = length;
    event.data = length ? fileData_ + t.start + t.read : nullptr;
    t.read += length;
    return true;
  };
  if (b < 0x80) {
    if (t.runningStatus == 0) {
      OnParseError(index, "Reference to missing running status.");
      return false;
    }
    event.status = t.runningStatus;
    event.data1 = b;
    if (!channelData(event.status)) return false;
  } else if (b <= 0xEF) {
    event.status = b;
    t.runningStatus = b;
    if (!ReadByte(t, event.data1) || !channelData(b)) return false;
  } else if (b == 0xF0 || b == 0xF7) {
    event.status = b;
    if (!payload("SysEx event truncated (length)", "SysEx event truncated")) return false;
  } else if (b == 0xFF) {
    event.status = 0xFF;
    if (!ReadByte(t, event.data1)) {
      OnParseError(index, "Meta event truncated (length)");
      return false;
    }
    if (!payload("Meta event truncated (length)", "Meta event truncated")) return false;
    if (event.data1 == 0x2F) t.flags |= kTrackEnded;
  } else {
    return false;
  }
  event.tick = t.nextTick;
  if (!(t.flags & kTrackEnded)) {
    std::uint32_t delta = 0;
    if (!ReadVarLen(t, delta)) return false;
    t.nextTick += delta;
  }
  return true;
}

void CLmMidiPlayer::RewindTracks() {
  for (MidiTrack& t : tracks_) {
    t.read = 0;
    t.runningStatus = 0;
    t.nextTick = 0;
    t.flags = 0;
    if (t.length == 0) {
      t.flags = kTrackEnded;
    } else if (!ReadVarLen(t, t.nextTick)) {
      break;
    }
  }
  lastTick_ = 0;
}

// ---- Filling buffers ----------------------------------------------------------------------------

std::uint32_t CLmMidiPlayer::TempoWord(std::uint32_t tempo) const {
  const std::uint64_t scaled = std::uint64_t(tempo) * 100 / (speed_ ? speed_ : 100);
  return plat::kMidiEventTempo | static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, 0xFFFFFF));
}

void CLmMidiPlayer::Write(MidiStreamBuffer& buffer, std::uint32_t delta, std::uint32_t word) {
  plat::WriteStreamEvent(buffer.block.get() + buffer.offset + buffer.filled, {delta, 0, word});
  buffer.filled += plat::kMidiStreamEventSize;
}

int CLmMidiPlayer::AddEvent(MidiEvent& event, MidiStreamBuffer& buffer) {
  if (buffer.filled == 0) buffer.firstTick = lastTick_;
  if (lastTick_ - buffer.firstTick > ticksPerBuffer_) {
    if (buffer.overflow) {
      buffer.overflow = 0;
      return kAddNoRoom;
    }
    buffer.overflow = 1;  // one more event may go in
  }
  const bool channel = event.status < 0xF0;
  const bool tempoMeta = event.status == 0xFF && event.data1 == 0x51;
  std::uint32_t tempo = 0;
  if (tempoMeta && event.length == 3) {
    tempo = std::uint32_t(event.data[0]) << 16 | std::uint32_t(event.data[1]) << 8 | event.data[2];
  }
  // Room for the pending tempo event and this one together, checked before anything changes: an
  // event that waits for the next buffer keeps its delta and the pending tempo event.
  const std::uint32_t need = (tempoFirst_ && tempo_ != 0 ? plat::kMidiStreamEventSize : 0) +
                             (channel || tempo != 0 ? plat::kMidiStreamEventSize : 0);
  if (buffer.capacity - buffer.filled < need) return kAddNoRoom;

  if (tempoFirst_) {
    tempoFirst_ = 0;
    if (tempo_ != 0) Write(buffer, 0, TempoWord(tempo_));
  }
  // An event that writes nothing leaves the last tick alone: the next written event keeps its
  // place in time.
  if (!channel && tempo == 0) return event.status == 0xF0 || event.status == 0xF7 ? 0 : kAddSkipped;
  const std::uint32_t delta = event.tick - lastTick_;
  lastTick_ = event.tick;
  if (channel) {
    std::uint32_t word = event.status | std::uint32_t(event.data1) << 8 | std::uint32_t(event.data2) << 16;
    if ((event.status & 0xF0) == 0xB0 && event.data1 == 7) word |= plat::kMidiEventCallback;
    Write(buffer, delta, word);
    return 0;
  }
  // Only a well-formed, non-zero tempo is taken (SysEx and other meta events returned above).
  tempo_ = tempo;
  Write(buffer, delta, TempoWord(tempo));
  ticksPerBuffer_ = static_cast<std::uint32_t>(std::uint64_t(division_) * 60000 / tempo);
  return 0;
}

int CLmMidiPlayer::FillBuffer(bool reset, MidiStreamBuffer& buffer) {
  buffer.filled = 0;
  if (reset) {
    bytesPlayed_ = 0;
    fillFlags_ = 0;
    waiting_ = MidiEvent{};
    selectedTrack_ = -1;
  }
  bool rewound = false;
  if (fillFlags_ & kFillOver) {
    if (!loop_) return kFillSongOver;
    RewindTracks();
    bytesPlayed_ = 0;
    fillFlags_ = 0;
    rewound = true;
  }
  if (fillFlags_ & kFillError) return kFillReadFailedEarlier;
  if (fillFlags_ & kFillWaits) {
    fillFlags_ &= ~kFillWaits;
    if (!IsEndOfTrack(waiting_)) {
      if (AddEvent(waiting_, buffer) == kAddNoRoom) {
        fillFlags_ |= kFillWaits;
        return 0;
      }
    }
  }
  for (;;) {
    selectedTrack_ = -1;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      if (tracks_[i].flags & kTrackEnded) continue;
      if (selectedTrack_ < 0 || tracks_[i].nextTick < tracks_[selectedTrack_].nextTick) {
        selectedTrack_ = static_cast<int>(i);
      }
    }
    if (selectedTrack_ < 0) {
      fillFlags_ |= kFillOver;
      // A looped song without a single event has nothing to repeat.
      if (rewound && buffer.filled == 0) return kFillSongOver;
      return 0;
    }
    if (!ReadEvent(selectedTrack_, waiting_)) {
      fillFlags_ |= kFillError;
      return kFillReadFailed;
    }
    if (IsEndOfTrack(waiting_)) continue;
    if (AddEvent(waiting_, buffer) == kAddNoRoom) {
      fillFlags_ |= kFillWaits;
      return 0;
    }
  }
}

void CLmMidiPlayer::ResetFillState(MidiStreamBuffer& buffer) {
  buffer.offset = 0;
  buffer.capacity = kBufferBytes;
  buffer.filled = 0;
  buffer.firstTick = 0;
  buffer.overflow = 0;
}

// ---- Stream control -----------------------------------------------------------------------------

int CLmMidiPlayer::Prepare() {
  if (!device_) return 0;
  if (!open_) {
    plat::MidiResult r = device_->Open([this](plat::MidiCallback what, plat::MidiHeader* h) { OnDevice(what, h); });
    if (r != plat::kMidiOk) {
      OnError(r);
      return 0;
    }
    open_ = true;
  }
  if (plat::MidiResult r = device_->SetTimeDivision(division_); r != plat::kMidiOk) {
    OnError(r);
    return 0;
  }
  // A buffer counts as idle until it is sent, so that a song that ends inside the first buffer,
  // or a failed send, still lets the end and Stop see every sent buffer back.
  idleBuffers_ = 2;
  currentBuffer_ = 0;
  for (int i = 0; i < 2; ++i) {
    MidiStreamBuffer& b = buffers_[i];
    if (!b.block) {
      b.block.reset(new (std::nothrow) std::uint8_t[kBufferBytes]);
      if (!b.block) return 0;
    }
    b.header.data = b.block.get();
    b.header.bufferLength = kBufferBytes;
    ResetFillState(b);
    const int filled = FillBuffer(i == 0, b);
    if (filled != 0 && filled != kFillSongOver) return 0;
    b.header.bytesRecorded = filled == kFillSongOver ? 0 : b.filled;
    if (!(b.header.flags & plat::kMidiHeaderPrepared)) {
      if (plat::MidiResult r = device_->Prepare(&b.header); r != plat::kMidiOk) {
        OnError(r);
        return 0;
      }
    }
    if (filled == kFillSongOver) break;  // the song ended inside the first buffer
    if (plat::MidiResult r = device_->Out(&b.header); r != plat::kMidiOk) {
      OnError(r);
      break;
    }
    --idleBuffers_;
  }
  currentBuffer_ = 0;
  headersPrepared_ = 1;
  return 1;
}

int CLmMidiPlayer::Play(int loop) {
  std::unique_lock<std::recursive_mutex> hold(lock_);
  if (!fileData_) return 0;
  if (paused_) {
    if (open_) device_->Restart();
    paused_ = 0;
    return 1;
  }
  if (playing_) {
    // Stop lets go of the lock to wait for the device and to close it: it must not be held here.
    hold.unlock();
    Stop(1);
    hold.lock();
  }
  stopState_ = kRunning;
  if (loop_ == 0) tempoFirst_ = 1;
  const plat::MidiResult r = open_ ? device_->Restart() : plat::kMidiErrNotOpen;
  if (r != plat::kMidiOk) {
    OnError(r);
    return 0;
  }
  playing_ = 1;
  loop_ = loop;
  return 1;
}

void CLmMidiPlayer::Pause() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!paused_ && playing_ && fileData_ && open_) {
    device_->Pause();
    paused_ = 1;
  }
}

void CLmMidiPlayer::Resume() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (paused_ && playing_ && fileData_ && open_) {
    device_->Restart();
    paused_ = 0;
  }
}

int CLmMidiPlayer::Stop(int rePrepare) {
  std::unique_lock<std::recursive_mutex> hold(lock_);
  if (playing_ || stopState_ != kStopped) {
    paused_ = 0;
    playing_ = 0;
    if (stopState_ != kStopped && stopState_ != kSongOver) stopState_ = kStopping;
    bufferEvent_.Reset();  // only a hand-back from now on counts
    if (open_) {
      if (plat::MidiResult r = device_->Stop(); r != plat::kMidiOk) {
        OnError(r);
        return 0;
      }
      if (plat::MidiResult r = device_->Reset(); r != plat::kMidiOk) {
        OnError(r);
        return 0;
      }
    }
    if (stopState_ == kStopped || idleBuffers_ >= 2 || !open_) {
      stopState_ = kStopped;  // nothing is out: nothing to wait for
    } else {
      hold.unlock();
      const bool back = bufferEvent_.Wait(kStopWaitMs);
      hold.lock();
      if (!back) stopState_ = kStopped;
    }
    if (stopState_ != kStopped) return 1;
  }
  songEndPending_ = false;
  for (MidiStreamBuffer& b : buffers_) {
    if (b.header.flags & plat::kMidiHeaderPrepared) {
      if (plat::MidiResult r = device_->Unprepare(&b.header); r != plat::kMidiOk) OnError(r);
    }
    b.block.reset();
    b.header.data = nullptr;
  }
  headersPrepared_ = 0;
  if (open_) {
    // Closing waits for the device thread, which may be waiting for this lock.
    hold.unlock();
    const plat::MidiResult r = device_->Close();
    hold.lock();
    if (r != plat::kMidiOk) OnError(r);
    open_ = false;
    for (MidiStreamBuffer& b : buffers_) b.header.flags = 0;
  }
  stopState_ = kRunning;
  if (rePrepare && fileData_) {
    // Back to the song's start before the buffers are filled, so that they hold its beginning.
    if (loop_ == 0) {
      RewindTracks();
      bytesPlayed_ = 0;
      fillFlags_ = 0;
    }
    if (!Prepare()) return 0;
  }
  return 1;
}

void CLmMidiPlayer::ServiceSongEnd() {
  bool pending;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    pending = songEndPending_;
  }
  if (pending) Stop(1);  // without the lock held (see Play)
}

// ---- Device callbacks ---------------------------------------------------------------------------

void CLmMidiPlayer::OnDevice(plat::MidiCallback what, plat::MidiHeader* header) {
  switch (what) {
    case plat::MidiCallback::Open: OnOpen(); break;
    case plat::MidiCallback::Close: OnClose(); break;
    case plat::MidiCallback::Done: OnBufferDone(header); break;
    case plat::MidiCallback::Position:
      if (header && header->data && header->offset <= header->bytesRecorded &&
          header->bytesRecorded - header->offset >= plat::kMidiStreamEventSize) {
        OnVolumeEvent(header, plat::ReadStreamEvent(header->data + header->offset));
      }
      break;
  }
}

void CLmMidiPlayer::SongEnded() {
  // The stop and re-preparation run on the UI thread (ServiceSongEnd); a Stop waiting there now
  // is released.
  stopState_ = kStopped;
  songEndPending_ = true;
  bufferEvent_.Set();
}

void CLmMidiPlayer::OnBufferDone(plat::MidiHeader*) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (stopState_ == kStopped) return;
  ++idleBuffers_;
  if (stopState_ == kSongOver) {
    if (idleBuffers_ >= 2) SongEnded();
    return;
  }
  if (stopState_ == kStopping) {
    if (idleBuffers_ >= 2) {
      stopState_ = kStopped;
      bufferEvent_.Set();
    }
    return;
  }
  bytesPlayed_ += buffers_[currentBuffer_].header.bytesRecorded;
  if (!playing_ || !open_) return;
  while (idleBuffers_ > 0) {
    MidiStreamBuffer& b = buffers_[currentBuffer_];
    if (!b.block) return;
    ResetFillState(b);
    const int r = FillBuffer(false, b);
    if (r != 0) {
      // The song is over, or the rest of the file cannot be read: it ends here either way.
      stopState_ = kSongOver;
      if (idleBuffers_ >= 2) SongEnded();
      return;
    }
    b.header.bytesRecorded = b.filled;
    if (plat::MidiResult e = device_->Out(&b.header); e != plat::kMidiOk) {
      OnError(e);
      return;
    }
    currentBuffer_ = (currentBuffer_ + 1) % 2;
    --idleBuffers_;
  }
}

void CLmMidiPlayer::OnVolumeEvent(plat::MidiHeader*, const plat::MidiStreamEvent& event) {
  const std::uint32_t word = event.event;
  if ((word & 0xF0) != 0xB0 || ((word >> 8) & 0xFF) != 7) return;
  const int percent = static_cast<int>((word >> 16) & 0x7F) * 100 / 127;
  const int channel = static_cast<int>(word & 0x0F);
  LmMidiNotify notify;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    channelVolumes_[channel] = percent;
    notify = notify_;
  }
  // Posted, never sent: the window's thread handles it later.
  if (notify) notify(kLmMidiVolumeMessage, reinterpret_cast<LmParam>(this), percent << 16 | channel);
}

bool CLmMidiPlayer::IsLoaded() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return fileData_ != nullptr;
}
bool CLmMidiPlayer::IsPlaying() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return playing_ != 0;
}
bool CLmMidiPlayer::IsPaused() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return paused_ != 0;
}
int CLmMidiPlayer::StopState() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return stopState_;
}
int CLmMidiPlayer::ChannelVolume(int channel) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return channel >= 0 && channel < 16 ? channelVolumes_[channel] : 0;
}
std::uint32_t CLmMidiPlayer::BytesPlayed() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return bytesPlayed_;
}
std::uint32_t CLmMidiPlayer::TrackCount() const { return trackCount_; }
std::uint32_t CLmMidiPlayer::Division() const { return division_; }
std::uint32_t CLmMidiPlayer::Format() const { return format_; }
