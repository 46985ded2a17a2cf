// A MIDI stream device for tests: it records every call and every event queued, keeps the
// buffers until the test hands them back, and calls back on the test's own thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/MidiStream.h"

namespace plat {

class RecordingMidiDevice final : public MidiStreamDevice {
 public:
  MidiResult Open(MidiStreamCallback callback) override;
  MidiResult SetTimeDivision(std::uint32_t division) override;
  MidiResult Prepare(MidiHeader* header) override;
  MidiResult Unprepare(MidiHeader* header) override;
  MidiResult Out(MidiHeader* header) override;
  MidiResult Restart() override;
  MidiResult Pause() override;
  MidiResult Stop() override;
  MidiResult Reset() override;
  MidiResult Close() override;

  // The calls so far: "open", "timediv 96", "prepare", "unprepare", "out 36" (bytes), "restart",
  // "pause", "stop", "reset", "close".
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // Every event queued with Out, in order.
  std::vector<MidiStreamEvent> Sent() const;
  void ClearSent();
  std::size_t QueuedCount() const;
  bool IsOpen() const;
  bool Running() const;

  // Hands the oldest queued buffer back (done callback); false when none is queued.
  bool CompleteNext();
  // Raises the position callback for the event at `offset` of the oldest queued buffer.
  bool FirePosition(std::uint32_t offset);
  // Makes the named call ("open", "timediv", "prepare", "out", "restart", "stop", "reset",
  // "close") fail with `code` from now on (kMidiOk clears it).
  void SetFailure(const std::string& call, MidiResult code);
  // When false, Stop and Reset keep the buffers (a device that never hands them back).
  void SetReturnOnStop(bool on) { returnOnStop_ = on; }

 private:
  MidiResult Fails(const std::string& call) const;
  void ReturnAll();
  void Log(std::string text);

  mutable std::mutex lock_;
  MidiStreamCallback callback_;
  bool open_ = false;
  bool running_ = false;
  bool returnOnStop_ = true;
  std::deque<MidiHeader*> queue_;
  std::vector<std::string> calls_;
  std::vector<MidiStreamEvent> sent_;
  std::map<std::string, MidiResult> failures_;
};

}  // namespace plat
