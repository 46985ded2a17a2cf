/*
 * Checks the stream event byte layout, the recording device and the synthesizer device. Buffer
 * encodes events into a ready header, and Seen counts the callbacks and signals the test, which
 * for the synthesizer come from another thread. The recording test drives each callback by hand
 * and compares the call log, while the synthesizer tests wait on real time. Those are skipped when
 * no synthesizer device can be made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Sync.h"
#include "platform/midi/MidiStream.h"
#include "platform/midi/RecordingMidiDevice.h"

namespace {

// header.data points into this object's own vector, so a copy would still refer to the original's
// bytes. 1024 bytes hold at most 85 events, and the constructor does not check for more.
struct Buffer {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1024);
  plat::MidiHeader header;
  explicit Buffer(const std::vector<plat::MidiStreamEvent>& events) {
    header.data = bytes.data();
    header.bufferLength = 1024;
    for (const auto& e : events) {
      // bytesRecorded starts at 0 and doubles as the write position.
      plat::WriteStreamEvent(bytes.data() + header.bytesRecorded, e);
      header.bytesRecorded += plat::kMidiStreamEventSize;
    }
  }
};

// The counters are atomic because the synthesizer's thread raises them while the test reads them.
// The callback captures this, so a Seen must outlive the stream it is given to.
struct Seen {
  std::atomic<int> done{0};
  std::atomic<int> positions{0};
  std::atomic<std::uint32_t> lastOffset{0};
  plat::Event doneEvent{false, false};
  plat::Event positionEvent{false, false};
  plat::MidiStreamCallback Callback() {
    return [this](plat::MidiCallback what, plat::MidiHeader* h) {
      if (what == plat::MidiCallback::Done) {
        ++done;
        doneEvent.Set();
      } else if (what == plat::MidiCallback::Position) {
        // Stored before the event is set, so a test woken by it reads the new offset.
        lastOffset = h->offset;
        ++positions;
        positionEvent.Set();
      }
    };
  }
};

struct SynthFixture : ::testing::Test {
  // The mixer owns the output; this pointer only lets the tests drive it. The device is declared
  // after the mixer and so destroyed first, while it can still remove itself as a source.
  plat::NullAudioOutput* out = new plat::NullAudioOutput;
  plat::AudioMixer mixer{std::unique_ptr<plat::AudioOutput>(out)};
  std::unique_ptr<plat::MidiStreamDevice> device;
  void SetUp() override {
    ASSERT_TRUE(mixer.Init(44100));
    mixer.Start();
    device = plat::CreateSynthMidiDevice(mixer);
    if (!device) GTEST_SKIP() << "no General MIDI SoundFont installed";
  }
};

}  // namespace

TEST(MidiStreamEvent, ReadsWhatItWritesLittleEndian) {
  std::uint8_t at[12];
  plat::WriteStreamEvent(at, {0x01020304, 0, 0x40643BB3});
  EXPECT_EQ(at[0], 0x04);
  // Byte 11 is the top byte of the third word, where the event's kind and callback flag lie.
  EXPECT_EQ(at[11], 0x40);
  plat::MidiStreamEvent e = plat::ReadStreamEvent(at);
  EXPECT_EQ(e.delta, 0x01020304u);
  EXPECT_EQ(e.event, 0x40643BB3u);
}

TEST(RecordingMidiDevice, KeepsBuffersUntilHandedBack) {
  plat::RecordingMidiDevice dev;
  Seen seen;
  ASSERT_EQ(dev.Open(seen.Callback()), plat::kMidiOk);
  Buffer b({{0, 0, 0x00403C90}, {5, 0, 0x40007FB0}});
  // Refused because it is not prepared yet, but still logged, hence the two "out 24" entries
  // below: two events of 12 bytes each.
  EXPECT_EQ(dev.Out(&b.header), plat::kMidiErrUnprepared);
  ASSERT_EQ(dev.Prepare(&b.header), plat::kMidiOk);
  ASSERT_EQ(dev.Out(&b.header), plat::kMidiOk);
  // The device still holds the buffer. The same call succeeds after CompleteNext has cleared the
  // queued flag.
  EXPECT_EQ(dev.Unprepare(&b.header), plat::kMidiErrStillPlaying);
  ASSERT_EQ(dev.Sent().size(), 2u);
  EXPECT_TRUE(dev.FirePosition(12));
  EXPECT_EQ(seen.lastOffset, 12u);
  EXPECT_TRUE(dev.CompleteNext());
  EXPECT_FALSE(dev.CompleteNext());
  EXPECT_EQ(seen.done, 1);
  EXPECT_EQ(dev.Unprepare(&b.header), plat::kMidiOk);
  EXPECT_EQ(dev.Close(), plat::kMidiOk);
  EXPECT_EQ(dev.Calls(), (std::vector<std::string>{"open", "out 24", "prepare", "out 24", "unprepare",
                                                    "unprepare", "close"}));
}

TEST_F(SynthFixture, PlaysEventsInTimeAndHandsBuffersBack) {
  Seen seen;
  ASSERT_EQ(device->Open(seen.Callback()), plat::kMidiOk);
  ASSERT_EQ(device->SetTimeDivision(96), plat::kMidiOk);
  // 100000 us per quarter over 96 ticks: about a millisecond a tick.
  Buffer b({{0, 0, plat::kMidiEventTempo | 100000},
            {0, 0, 0x00000090 | 60 << 8 | 100 << 16 | plat::kMidiEventCallback},
            {150, 0, 0x00000080 | 60 << 8}});
  ASSERT_EQ(device->Prepare(&b.header), plat::kMidiOk);
  ASSERT_EQ(device->Out(&b.header), plat::kMidiOk);
  // Paused until restarted.
  EXPECT_FALSE(seen.positionEvent.Wait(100));
  ASSERT_EQ(device->Restart(), plat::kMidiOk);
  ASSERT_TRUE(seen.positionEvent.Wait(5000));
  // Offset 12 is the second event, the note-on that carries the callback flag; the tempo event
  // before it raises none.
  EXPECT_EQ(seen.lastOffset, 12u);
  EXPECT_EQ(seen.done, 0);  // the note-off is still 150 ticks away
  out->Advance(50);
  EXPECT_GT(out->LastPeak(), 0.0f);  // the note sounds through the mixer
  // A tick is 100000 * 1000 / 96 = 1041666 ns, so the note-off and the buffer's return come about
  // 156 ms after the note-on.
  ASSERT_TRUE(seen.doneEvent.Wait(5000));
  EXPECT_EQ(seen.done, 1);
  EXPECT_EQ(device->Unprepare(&b.header), plat::kMidiOk);
  EXPECT_EQ(device->Close(), plat::kMidiOk);
}

TEST_F(SynthFixture, StopHandsBackEveryQueuedBuffer) {
  Seen seen;
  ASSERT_EQ(device->Open(seen.Callback()), plat::kMidiOk);
  // At the default 5208333 ns a tick, 100000 ticks take about 520 seconds, so this buffer is still
  // waiting when Stop comes, and the second one waits behind it despite its delta of 0.
  Buffer a({{100000, 0, 0x00403C90}});
  Buffer b({{0, 0, 0x00403C90}});
  for (Buffer* x : {&a, &b}) {
    ASSERT_EQ(device->Prepare(&x->header), plat::kMidiOk);
    ASSERT_EQ(device->Out(&x->header), plat::kMidiOk);
  }
  ASSERT_EQ(device->Restart(), plat::kMidiOk);
  ASSERT_EQ(device->Stop(), plat::kMidiOk);
  // Stop returns before the callbacks have run, so the test polls the count, giving up after 500
  // waits.
  for (int i = 0; i < 500 && seen.done < 2; ++i) seen.doneEvent.Wait(10);
  EXPECT_EQ(seen.done, 2);
  EXPECT_EQ(seen.positions, 0);
  EXPECT_EQ(device->Close(), plat::kMidiOk);
  // The header is still prepared, so the closed stream is the only reason for the refusal.
  EXPECT_EQ(device->Out(&a.header), plat::kMidiErrNotOpen);
}
