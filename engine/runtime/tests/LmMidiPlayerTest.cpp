/*
 * Feeds hand-built MIDI files to the player and checks what it writes to a recording device. Load
 * parses the file and queues the first buffers before Play is called; handing a buffer back with
 * CompleteNext lets the player fill and queue the next. The end of a song is merely noted during
 * such a return, and ServiceSongEnd must be called afterwards to finish it. The tests compare the
 * written events, the order of device calls and the player's state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/LmMidiPlayer.h"
#include "engine/runtime/tests/MidiTestSupport.h"
#include "platform/midi/RecordingMidiDevice.h"

namespace {

using plat::MidiStreamEvent;

// The top byte of an event word tells a tempo change from a short message; the tempo itself sits
// in the lower 24 bits.
constexpr std::uint32_t kTempo = 0x01000000;
// Packs a short message with the status in the lowest byte: Note(0x90, 60, 100) is 0x00643C90.
constexpr std::uint32_t Note(std::uint8_t status, std::uint8_t key, std::uint8_t vel) {
  return status | std::uint32_t(key) << 8 | std::uint32_t(vel) << 16;
}

// The player holds a pointer to the device. Members are destroyed in reverse order, so dev has to
// stay declared before player.
struct PlayerFixture : ::testing::Test {
  plat::RecordingMidiDevice dev;
  CLmMidiPlayer player{&dev};
  std::vector<std::string> errors;

  // On success the player takes over the heap copy. On refusal it does not, and the copy must be
  // deleted here, or it would leak.
  bool Load(const Bytes& smf, LmMidiNotify notify = nullptr) {
    std::uint8_t* data = HeapCopy(smf);
    if (player.Load(data, static_cast<std::uint32_t>(smf.size()), std::move(notify))) return true;
    delete[] data;  // refused: still ours
    return false;
  }
  // Hands buffers back until none is queued (bounded).
  void Drain(int most = 64) {
    // The work is done in the condition: a returned buffer may make the player queue another. A
    // looping song would keep this going forever without the limit.
    for (int i = 0; i < most && dev.CompleteNext(); ++i) {
    }
  }
  // The written events other than tempo, as {delta, word}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Notes() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const MidiStreamEvent& e : dev.Sent()) {
      // Leaving out a tempo event leaves out its delta too, so a note's delta still counts from
      // the event written just before it, tempo included.
      if ((e.event & 0xFF000000) != kTempo) out.push_back({e.delta, e.event});
    }
    return out;
  }
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

}  // namespace

// Each file breaks one rule of the format. The header takes 14 bytes, "MTrk" follows at 14, the
// low byte of the chunk length is at 21 and the track data starts at 22; the patches below rely on
// these offsets.
TEST_F(PlayerFixture, RefusesBadHeadersAndChunks) {
  const Bytes track = TrackBuilder().Event(0, {0x90, 60, 100}).End().bytes;
  Bytes pastEnd = MakeSmf(0, 96, {track});
  pastEnd[21] += 1;  // chunk length one past the file
  Bytes longDelta = MakeSmf(0, 96, {TrackBuilder().Event(0, {0x90, 60, 100}).End().bytes});
  // Four continuation bytes go in front of the existing delta byte, giving five. The chunk length
  // then grows by 4, so that the delta is the only thing wrong.
  longDelta.insert(longDelta.begin() + 22, {0x81, 0x81, 0x81, 0x81});  // five-byte first delta
  longDelta[21] += 4;
  Bytes otherChunk = MakeSmf(0, 96, {track});
  std::memcpy(otherChunk.data() + 14, "XTrk", 4);
  Bytes missingTrack = MakeSmf(0, 96, {track});
  missingTrack[11] = 2;  // two tracks announced, one there
  struct Case {
    const char* what;
    Bytes smf;
  } cases[] = {
      {"header length 7", MakeSmf(0, 96, {track}, 7)},
      {"not MThd", [&] { Bytes b = MakeSmf(0, 96, {track}); b[0] = 'X'; return b; }()},
      {"cut inside the header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}},
      {"missing MTrk", missingTrack},
      {"other chunk type", otherChunk},
      {"chunk past the end", pastEnd},
      {"delta longer than four bytes", longDelta},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.smf)) << c.what;
    EXPECT_FALSE(player.IsLoaded()) << c.what;
  }
  // The same player has refused every file above and must still accept a good one.
  EXPECT_TRUE(Load(MakeSmf(0, 96, {track})));
  EXPECT_FALSE(Load(MakeSmf(0, 96, {track})));  // one song per player
  EXPECT_EQ(dev.Calls().front(), "open");
  EXPECT_EQ(dev.Calls()[1], "timediv 96");
}

TEST_F(PlayerFixture, MergesTracksByTickLowerTrackFirst) {
  // Running status across a meta event; equal ticks take track 0 first.
  const Bytes t0 = TrackBuilder()
                       .Event(10, {0x90, 60, 100})
                       .Meta(0, 0x01, {'h', 'i'})
                       .Event(5, {62, 90})  // running status 0x90
                       .End()
                       .bytes;
  // 0xC1 is a program change with a single data byte. Reading two would swallow the start of the
  // end event.
  const Bytes t1 = TrackBuilder().Event(10, {0x91, 64, 80}).Event(5, {0xC1, 7}).End().bytes;
  ASSERT_TRUE(Load(MakeSmf(1, 96, {t0, t1})));
  ASSERT_TRUE(player.Play(0));
  Drain();
  // Both tracks have events at ticks 10 and 15. Merged, the deltas become 10, 0, 5, 0, since each
  // counts from the event written before it, whichever track that came from.
  EXPECT_EQ(Notes(), (Pairs{{10, Note(0x90, 60, 100)}, {0, Note(0x91, 64, 80)}, {5, Note(0x90, 62, 90)},
                            {0, 0xC1 | 7 << 8}}));
}

TEST_F(PlayerFixture, DroppedEventsKeepTheTimingOfTheNextNote) {
  // A SysEx and a text event write nothing; the notes keep their own places in time.
  const Bytes t = TrackBuilder()
                      .Event(0, {0x90, 60, 100})
                      .Event(10, {0xF0, 0x03, 0x7E, 0x00, 0xF7})
                      .Event(5, {0x80, 60, 0})
                      .Meta(3, 0x06, {'m'})
                      .Event(4, {0x90, 61, 1})
                      .End()
                      .bytes;
  ASSERT_TRUE(Load(MakeSmf(0, 96, {t})));
  ASSERT_TRUE(player.Play(0));
  Drain();
  // The events fall on ticks 0, 10, 15, 18 and 22. With those at 10 and 18 dropped, the notes at
  // 15 and 22 get the deltas 15 and 7.
  EXPECT_EQ(Notes(), (Pairs{{0, Note(0x90, 60, 100)}, {15, Note(0x80, 60, 0)}, {7, Note(0x90, 61, 1)}}));
}

TEST_F(PlayerFixture, TempoEventsAndBadTempoMeta) {
  const Bytes t = TrackBuilder()
                      .Tempo(0, 500000)
                      .Event(0, {0x90, 60, 100})
                      .Meta(1, 0x51, {0x07, 0xA1})        // two bytes: skipped
                      .Meta(1, 0x51, {0x00, 0x00, 0x00})  // zero: skipped
                      .Tempo(1, 250000)
                      .Event(1, {0x80, 60, 0})
                      .End()
                      .bytes;
  ASSERT_TRUE(Load(MakeSmf(0, 480, {t})));
  ASSERT_TRUE(player.Play(0));
  Drain();
  Pairs tempos;
  for (const MidiStreamEvent& e : dev.Sent()) {
    if ((e.event & 0xFF000000) == kTempo) tempos.push_back({e.delta, e.event});
  }
  // The skipped tempo events at ticks 1 and 2 leave their time behind, so the good one at tick 3
  // has a delta of 3. The note at tick 4 then follows with 1.
  EXPECT_EQ(tempos, (Pairs{{0, kTempo | 500000}, {3, kTempo | 250000}}));
  EXPECT_EQ(Notes().back(), (std::pair<std::uint32_t, std::uint32_t>{1, Note(0x80, 60, 0)}));
}

TEST_F(PlayerFixture, FullBufferCarriesTheEventWithItsDelta) {
  // Slow tempo: ticks per buffer = 480 * 60000 / 1000 = 28800, so only room ends a buffer.
  TrackBuilder b;
  b.Tempo(0, 1000);
  // 200 notes of 12 bytes each need several buffers, so events are bound to meet a full one. An
  // 86th event would need 1032 bytes, more than the 1024 available.
  for (int i = 0; i < 200; ++i) b.Event(1, {0x90, std::uint8_t(i & 0x7F), 1});
  ASSERT_TRUE(Load(MakeSmf(0, 480, {b.End().bytes})));
  const auto calls = dev.Calls();
  // 85 events fill 1020 of the 1024 bytes.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "out 1020"), calls.end());
  ASSERT_TRUE(player.Play(0));
  Drain();
  const Pairs notes = Notes();
  ASSERT_EQ(notes.size(), 200u);
  // A delta lost at a buffer change would show as 0 here, and one counted twice as 2.
  for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].first, 1u) << i;
  for (const std::string& c : dev.Calls()) {
    if (c.rfind("out ", 0) == 0) {
      // The number after "out " is the byte length handed to the device, so this covers the
      // refilled buffers as well as the first ones.
      EXPECT_LE(std::stoul(c.substr(4)), 1020u) << c;
    }
  }
}

TEST_F(PlayerFixture, LoopStartsOverWithTheFirstDeltaFromTickZero) {
  const Bytes t = TrackBuilder().Event(5, {0x90, 60, 100}).Event(10, {0x80, 60, 0}).End().bytes;
  ASSERT_TRUE(Load(MakeSmf(0, 96, {t})));
  ASSERT_TRUE(player.Play(1));
  // A fixed number of returns is used because a looping song does not run out of buffers.
  for (int i = 0; i < 6; ++i) dev.CompleteNext();
  const Pairs notes = Notes();
  ASSERT_GE(notes.size(), 4u);
  EXPECT_EQ(notes[0], (std::pair<std::uint32_t, std::uint32_t>{5, Note(0x90, 60, 100)}));
  // The second pass again starts with a delta of 5, measured from tick 0 and not from the end of
  // the first pass.
  EXPECT_EQ(notes[2], notes[0]);
  EXPECT_EQ(notes[3], notes[1]);
  EXPECT_TRUE(player.IsPlaying());
}

TEST_F(PlayerFixture, VolumeControllerIsReported) {
  // Status 0xB3 is a controller change on channel 3, and controller 7 is the volume. Values are
  // reported in percent: 127 gives 100, and 64 * 100 / 127 gives 50 after truncation.
  const Bytes t = TrackBuilder().Event(0, {0xB3, 7, 127}).Event(1, {0xB3, 7, 64}).Event(1, {0xB3, 10, 5}).End().bytes;
  std::vector<std::tuple<std::uint32_t, LmParam, LmParam>> posts;
  ASSERT_TRUE(Load(MakeSmf(0, 96, {t}), [&](std::uint32_t m, LmParam w, LmParam l) {
    posts.emplace_back(m, w, l);
    return true;
  }));
  // Play has not been called: these events come from the buffers that Load queued.
  const auto sent = dev.Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].event, 0x40000000u | Note(0xB3, 7, 127));  // flagged for a callback
  EXPECT_EQ(sent[2].event, Note(0xB3, 10, 5));                 // other controllers are not
  EXPECT_EQ(player.ChannelVolume(3), 100);
  // The argument is the byte offset of the reached event within the buffer: 0 for the first, 12
  // for the second. The volume changes when the position is reached, not when the event is
  // written.
  ASSERT_TRUE(dev.FirePosition(0));
  EXPECT_EQ(player.ChannelVolume(3), 100);
  ASSERT_TRUE(dev.FirePosition(12));
  EXPECT_EQ(player.ChannelVolume(3), 50);
  ASSERT_EQ(posts.size(), 2u);
  // The last parameter carries the percentage in the upper half and the channel in the lower: 100
  // is 0x64, hence 0x00640003.
  EXPECT_EQ(posts[0], std::make_tuple(kLmMidiVolumeMessage, reinterpret_cast<LmParam>(&player), LmParam(0x00640003)));
  EXPECT_EQ(std::get<2>(posts[1]), LmParam(50 << 16 | 3));
  EXPECT_TRUE(dev.FirePosition(1000));  // an offset outside the buffer is ignored
  EXPECT_EQ(posts.size(), 2u);
}

TEST_F(PlayerFixture, SongEndIsFinishedOnTheUiThreadAndStartsOver) {
  const Bytes t = TrackBuilder().Event(0, {0x90, 60, 100}).Event(10, {0x80, 60, 0}).End().bytes;
  ASSERT_TRUE(Load(MakeSmf(0, 96, {t})));
  ASSERT_TRUE(player.Play(0));
  Drain();
  // The device thread only records the end: no device call was made from it.
  EXPECT_TRUE(player.IsPlaying());
  // No buffer is left and the stop state is already kStopped, yet IsPlaying stays true until
  // ServiceSongEnd has run.
  EXPECT_EQ(dev.QueuedCount(), 0u);
  EXPECT_EQ(player.StopState(), CLmMidiPlayer::kStopped);
  // Empties the records, so that everything checked below comes from ServiceSongEnd.
  dev.ClearSent();
  dev.ClearCalls();
  player.ServiceSongEnd();
  EXPECT_FALSE(player.IsPlaying());
  const auto calls = dev.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "close"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open"), calls.end());
  // Re-prepared at the start of the song, paused.
  EXPECT_FALSE(dev.Running());
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().front(), (std::pair<std::uint32_t, std::uint32_t>{0, Note(0x90, 60, 100)}));
  // Playing again needs no second Load, because the song is already queued from its start.
  ASSERT_TRUE(player.Play(0));
  EXPECT_TRUE(dev.Running());
}

TEST_F(PlayerFixture, StopMidSongPreparesTheSongStart) {
  TrackBuilder b;
  b.Tempo(0, 500000);
  for (int i = 0; i < 60; ++i) b.Event(48, {0x90, std::uint8_t(40 + i), 1});
  ASSERT_TRUE(Load(MakeSmf(0, 96, {b.End().bytes})));
  ASSERT_TRUE(player.Play(0));
  // At this tempo a buffer spans 96 * 60000 / 500000 = 11 ticks while the notes are 48 apart, so
  // four returns move past the start but not through all 60 notes.
  for (int i = 0; i < 4; ++i) dev.CompleteNext();
  dev.ClearSent();
  // With 1 the song is queued again from its first note, key 40, in two buffers; with 0, as in the
  // next test, the device is left closed.
  ASSERT_TRUE(player.Stop(1));
  EXPECT_FALSE(player.IsPlaying());
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().front().second, Note(0x90, 40, 1));
  EXPECT_EQ(dev.QueuedCount(), 2u);

  player.Pause();  // not playing: nothing
  ASSERT_TRUE(player.Play(0));
  player.Pause();
  EXPECT_TRUE(player.IsPaused());
  EXPECT_FALSE(dev.Running());
  ASSERT_TRUE(player.Play(0));  // a paused song resumes
  EXPECT_FALSE(player.IsPaused());
  EXPECT_TRUE(dev.Running());
}

TEST_F(PlayerFixture, StopGivesUpOnADeviceThatKeepsItsBuffers) {
  const Bytes t = TrackBuilder().Event(0, {0x90, 60, 100}).Event(500, {0x80, 60, 0}).End().bytes;
  ASSERT_TRUE(Load(MakeSmf(0, 96, {t})));
  ASSERT_TRUE(player.Play(0));
  // Stopping normally brings the queued buffers back. Here they stay with the device, and Stop
  // must neither hang waiting for them nor report failure.
  dev.SetReturnOnStop(false);
  EXPECT_TRUE(player.Stop(0));  // after the bounded wait
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(dev.IsOpen());
}

TEST_F(PlayerFixture, DeviceFailuresAreReportedAndRefuseTheLoad) {
  struct Recorder : CLmMidiPlayer {
    using CLmMidiPlayer::CLmMidiPlayer;
    void OnError(plat::MidiResult code) override { codes.push_back(code); }
    std::vector<plat::MidiResult> codes;
  };
  const Bytes smf = MakeSmf(0, 96, {TrackBuilder().Event(0, {0x90, 60, 100}).End().bytes});
  // Lets one device call fail per round, in the order Load makes them. A fresh device and player
  // per round keep a failure from reaching the next, and exactly one error report is expected.
  for (const char* call : {"open", "timediv", "prepare", "out"}) {
    plat::RecordingMidiDevice d;
    d.SetFailure(call, plat::kMidiErrNoDevice);
    Recorder r(&d);
    std::uint8_t* data = HeapCopy(smf);
    const bool loaded = r.Load(data, static_cast<std::uint32_t>(smf.size()), nullptr);
    EXPECT_EQ(r.codes, std::vector<plat::MidiResult>{plat::kMidiErrNoDevice}) << call;
    if (loaded) {
      // A buffer the device refuses ends the preparation, which still succeeds.
      EXPECT_STREQ(call, "out");
    } else {
      // A refused load leaves the copy with the caller.
      delete[] data;
    }
  }
  // A device that cannot be stopped is still closed when the player goes.
  plat::RecordingMidiDevice d;
  {
    CLmMidiPlayer p(&d);
    ASSERT_TRUE(p.Load(HeapCopy(smf), static_cast<std::uint32_t>(smf.size()), nullptr));
    // The failure is set after a good load, so it is met in the destructor at the closing brace.
    // The device is declared outside that block to be still there for the check.
    d.SetFailure("stop", plat::kMidiErrNoDevice);
  }
  EXPECT_FALSE(d.IsOpen());
}

TEST_F(PlayerFixture, ParseErrorsEndTheSong) {
  struct Recorder : CLmMidiPlayer {
    using CLmMidiPlayer::CLmMidiPlayer;
    void OnParseError(int track, const char* text) override { texts.push_back(std::to_string(track) + text); }
    std::vector<std::string> texts;
  };
  TrackBuilder b;
  b.Tempo(0, 500000);
  for (int i = 0; i < 40; ++i) b.Event(24, {0x90, 60, 1});
  // The length byte 0x7F announces 127 bytes, but the chunk ends right there.
  b.bytes.insert(b.bytes.end(), {0x00, 0xF0, 0x7F});  // a SysEx longer than the chunk
  Recorder r(&dev);
  const Bytes smf = MakeSmf(0, 96, {b.bytes});
  std::uint8_t* data = HeapCopy(smf);
  // Load succeeds because the track is parsed as buffers are filled, and the damage lies behind 40
  // notes. It is met while draining; the song then ends like any other and still needs
  // ServiceSongEnd.
  ASSERT_TRUE(r.Load(data, static_cast<std::uint32_t>(smf.size()), nullptr));
  ASSERT_TRUE(r.Play(0));
  Drain();
  // The leading 0 is the track index, which the recorder puts in front of the message.
  EXPECT_EQ(r.texts, std::vector<std::string>{"0SysEx event truncated"});
  EXPECT_EQ(r.StopState(), CLmMidiPlayer::kStopped);
  r.ServiceSongEnd();
  EXPECT_FALSE(r.IsPlaying());
}

TEST_F(PlayerFixture, ABufferSpansTicksPerBufferAndOneEventMore) {
  // 100 * 60000 / 600000 = 10 ticks per buffer; notes every 5 ticks.
  TrackBuilder b;
  b.Tempo(0, 600000);
  for (int i = 0; i < 20; ++i) b.Event(5, {0x90, 60, 1});
  ASSERT_TRUE(Load(MakeSmf(0, 100, {b.End().bytes})));
  // Tempo and the notes at 5, 10, 15 and 20; then the notes at 25 to 40.
  EXPECT_EQ(dev.Calls(), (std::vector<std::string>{"open", "timediv 100", "prepare", "out 60", "prepare", "out 48"}));
}
