// The recording test device.
#include "platform/midi/RecordingMidiDevice.h"

namespace plat {

// Looks up the result set for this call name, kMidiOk when there is none. It takes no lock itself:
// callers already hold lock_, which is not recursive.
MidiResult RecordingMidiDevice::Fails(const std::string& call) const {
  auto it = failures_.find(call);
  return it == failures_.end() ? kMidiOk : it->second;
}

// Setting kMidiOk erases the entry, so the map holds only real failures.
void RecordingMidiDevice::SetFailure(const std::string& call, MidiResult code) {
  std::lock_guard<std::mutex> hold(lock_);
  if (code == kMidiOk) {
    failures_.erase(call);
  } else {
    failures_[call] = code;
  }
}

// Callers hold lock_. They log before checking anything, so refused calls are recorded too.
void RecordingMidiDevice::Log(std::string text) { calls_.push_back(std::move(text)); }

MidiResult RecordingMidiDevice::Open(MidiStreamCallback callback) {
  // A copy to call once the lock is released, so the callback may call back into the device
  // without deadlocking on lock_.
  MidiStreamCallback call;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Log("open");
    if (MidiResult r = Fails("open")) return r;
    if (open_) return kMidiErrStillPlaying;
    open_ = true;
    running_ = false;
    callback_ = std::move(callback);
    call = callback_;
  }
  if (call) call(MidiCallback::Open, nullptr);
  return kMidiOk;
}

// Here the open check comes before the injected failure, so a closed device answers
// kMidiErrNotOpen whatever was set.
MidiResult RecordingMidiDevice::SetTimeDivision(std::uint32_t division) {
  std::lock_guard<std::mutex> hold(lock_);
  Log("timediv " + std::to_string(division));
  if (!open_) return kMidiErrNotOpen;
  return Fails("timediv");
}

// Needs no open stream; a header without data is refused and keeps its flags.
MidiResult RecordingMidiDevice::Prepare(MidiHeader* header) {
  std::lock_guard<std::mutex> hold(lock_);
  Log("prepare");
  if (MidiResult r = Fails("prepare")) return r;
  if (!header || !header->data) return kMidiErrBadParam;
  header->flags |= kMidiHeaderPrepared;
  return kMidiOk;
}

MidiResult RecordingMidiDevice::Unprepare(MidiHeader* header) {
  std::lock_guard<std::mutex> hold(lock_);
  Log("unprepare");
  if (!header) return kMidiErrBadParam;
  if (header->flags & kMidiHeaderQueued) return kMidiErrStillPlaying;
  header->flags &= ~kMidiHeaderPrepared;
  return kMidiOk;
}

MidiResult RecordingMidiDevice::Out(MidiHeader* header) {
  std::lock_guard<std::mutex> hold(lock_);
  // A null header is logged as "out 0" before it is refused below.
  Log("out " + std::to_string(header ? header->bytesRecorded : 0));
  if (MidiResult r = Fails("out")) return r;
  if (!open_) return kMidiErrNotOpen;
  if (!header || !(header->flags & kMidiHeaderPrepared)) return kMidiErrUnprepared;
  if (header->bytesRecorded > header->bufferLength) return kMidiErrBadParam;
  // Only whole events are recorded: with 30 bytes the loop reads at 0 and 12 and stops at 24,
  // since 24 + 12 exceeds 30. The checks above come first, so a refused buffer adds nothing to
  // sent_.
  for (std::uint32_t at = 0; at + kMidiStreamEventSize <= header->bytesRecorded; at += kMidiStreamEventSize) {
    sent_.push_back(ReadStreamEvent(header->data + at));
  }
  // Done is cleared along with setting Queued, because a buffer may be queued again after it has
  // come back.
  header->flags = (header->flags | kMidiHeaderQueued) & ~kMidiHeaderDone;
  queue_.push_back(header);
  return kMidiOk;
}

MidiResult RecordingMidiDevice::Restart() {
  std::lock_guard<std::mutex> hold(lock_);
  Log("restart");
  if (MidiResult r = Fails("restart")) return r;
  if (!open_) return kMidiErrNotOpen;
  running_ = true;
  return kMidiOk;
}

MidiResult RecordingMidiDevice::Pause() {
  std::lock_guard<std::mutex> hold(lock_);
  Log("pause");
  if (!open_) return kMidiErrNotOpen;
  running_ = false;
  return kMidiOk;
}

// Must be called without lock_, which CompleteNext takes for each buffer. It runs until the queue
// is empty, so a buffer queued again from the done callback is handed back as well.
void RecordingMidiDevice::ReturnAll() {
  for (;;) {
    if (!CompleteNext()) return;
  }
}

MidiResult RecordingMidiDevice::Stop() {
  bool give;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Log("stop");
    if (MidiResult r = Fails("stop")) return r;
    if (!open_) return kMidiErrNotOpen;
    running_ = false;
    // Read under the lock and acted on after it, since ReturnAll locks again and runs callbacks.
    give = returnOnStop_;
  }
  if (give) ReturnAll();
  return kMidiOk;
}

// Differs from Stop in leaving running_ as it was.
MidiResult RecordingMidiDevice::Reset() {
  bool give;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Log("reset");
    if (MidiResult r = Fails("reset")) return r;
    if (!open_) return kMidiErrNotOpen;
    give = returnOnStop_;
  }
  if (give) ReturnAll();
  return kMidiOk;
}

MidiResult RecordingMidiDevice::Close() {
  MidiStreamCallback call;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Log("close");
    if (MidiResult r = Fails("close")) return r;
    if (!open_) return kMidiErrNotOpen;
    // Dropped buffers lose Queued without gaining Done, so Unprepare accepts them although no done
    // callback was made.
    for (MidiHeader* h : queue_) h->flags &= ~kMidiHeaderQueued;
    queue_.clear();
    open_ = false;
    running_ = false;
    // The swap leaves callback_ empty, so the stream's callback is released when this call
    // returns.
    call.swap(callback_);
  }
  if (call) call(MidiCallback::Close, nullptr);
  return kMidiOk;
}

// Works whether or not the device is running; the test alone decides when a buffer is finished.
bool RecordingMidiDevice::CompleteNext() {
  MidiHeader* header;
  MidiStreamCallback call;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty()) return false;
    header = queue_.front();
    queue_.pop_front();
    // The buffer has left the queue and its flags are final before the callback runs, so the
    // callback can unprepare it or queue it again.
    header->flags = (header->flags & ~kMidiHeaderQueued) | kMidiHeaderDone;
    call = callback_;
  }
  if (call) call(MidiCallback::Done, header);
  return true;
}

// The buffer stays at the front of the queue, so several positions can be raised before
// CompleteNext. The offset is passed on as given, without a check against the buffer's length.
bool RecordingMidiDevice::FirePosition(std::uint32_t offset) {
  MidiHeader* header;
  MidiStreamCallback call;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty()) return false;
    header = queue_.front();
    header->offset = offset;
    call = callback_;
  }
  if (call) call(MidiCallback::Position, header);
  return true;
}

// Returns a copy made under the lock, which later calls do not change.
std::vector<std::string> RecordingMidiDevice::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}
void RecordingMidiDevice::ClearCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
}
std::vector<MidiStreamEvent> RecordingMidiDevice::Sent() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sent_;
}
void RecordingMidiDevice::ClearSent() {
  std::lock_guard<std::mutex> hold(lock_);
  sent_.clear();
}
std::size_t RecordingMidiDevice::QueuedCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size();
}
bool RecordingMidiDevice::IsOpen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return open_;
}
bool RecordingMidiDevice::Running() const {
  std::lock_guard<std::mutex> hold(lock_);
  return running_;
}

}  // namespace plat
