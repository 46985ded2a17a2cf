#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/MusicModule.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "engine/runtime/tests/MidiTestSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/midi/RecordingMidiDevice.h"

namespace {

// Stands in for ObjectModule: keeps every message delivered to it and frees the heap copies.
class ObjectProbe : public CLmModule {
 public:
  // Interval 0 lets the probe drain its messages on each core run, so the short steps in the tests
  // are enough to see a notify.
  ObjectProbe() { SetInterval(0); }
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override { DrainMessages(); }
  int GetId() override { return kLmObjectModuleId; }
  const char* GetName() override { return "ObjectModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam) override {
    if (code == kLmObjDeliverMessage) {
      // The parameter carries a heap message that the receiver must free. It is copied first,
      // because the tests read it long after this call.
      auto* m = reinterpret_cast<EngineMessage*>(param1);
      delivered.push_back(*m);
      delete m;
    }
    return LUMETRA_RETURN_OK;
  }
  std::vector<EngineMessage> delivered;
};

// A mono block of constant samples with an exact length: 250 ms gives 11025 samples and 30 ms
// gives 1323. Multiplying before dividing keeps the length from being rounded down to whole
// seconds.
Bytes Tone(std::uint32_t ms) {
  std::vector<std::int16_t> s(44100 * ms / 1000, 6000);
  return plat::MakeWav16(s, 1, 44100);
}

// The code comes first here but the target comes first in MakeEngineMessage. The parameters are
// always 5 and 6, so a test can recognise them on arrival.
EngineMessage Notice(int code, int target = 77) {
  EngineMessage m;
  return MakeEngineMessage(m, target, code, 5, 6);
}

// The clock is declared before the core, so it outlives it. The output and the device are owned by
// the music module once it is built; the raw pointers stay behind so tests can drive them, and are
// good only while that module lives.
struct MusicFixture : ::testing::Test {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  ResourceModule* res = new ResourceModule;
  ObjectProbe* objects = new ObjectProbe;
  plat::NullAudioOutput* out = new plat::NullAudioOutput;
  plat::RecordingMidiDevice* dev = new plat::RecordingMidiDevice;
  MusicModule* music = nullptr;

  MusicFixture() {
    // The resource module is loaded first because the music module fails to initialise without it.
    // EXPECT is used since ASSERT cannot return from a constructor.
    EXPECT_EQ(core.LoadModule(res, true, true), LUMETRA_RETURN_OK);
    EXPECT_EQ(core.LoadModule(objects, true, false), LUMETRA_RETURN_OK);
    music = new MusicModule(std::make_unique<plat::AudioMixer>(std::unique_ptr<plat::AudioOutput>(out)),
                            std::unique_ptr<plat::MidiStreamDevice>(dev));
    EXPECT_EQ(core.LoadModule(music, true, false), LUMETRA_RETURN_OK);
    Add("beep.wav", Tone(250));
    Add("click.wav", Tone(30));
  }
  void Add(const char* name, const Bytes& bytes) {
    res->AddData(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // Sound and engine time move on together, in 10 ms steps.
  void Step(std::uint32_t ms) {
    // Sound moves before the core runs, so each update sees the streams as they stand at the new
    // time. A length that is not a multiple of 10 is rounded up: 25 takes three steps.
    for (std::uint32_t t = 0; t < ms; t += 10) {
      out->Advance(10);
      ticks.Advance(10);
      core.Run();
    }
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const EngineMessage& m : objects->delivered) codes.push_back(m.code);
    return codes;
  }
};

}  // namespace

TEST_F(MusicFixture, SameNameTwiceIsOneStreamWithTwoRecords) {
  EngineMessage first = Notice(801), second = Notice(802);
  const std::uint32_t a = music->PlayByName("beep", 1, &first);
  // The folder and the extension make no difference: both names lead to the same stream and
  // channel, while each play keeps its own record and notify.
  const std::uint32_t b = music->PlayByName("sounds/beep.wav", 1, &second);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(music->SoundCount(), 1u);
  EXPECT_EQ(music->PlayingCount(), 2u);
  Step(50);
  // Taken after 50 ms of a 250 ms sound, so the stream is still in the middle of its first pass.
  const std::size_t at = music->Mixer()->Position(a);
  EXPECT_GT(at, 0u);  // the second play restarted nothing

  music->Stop(a);  // takes the first record only
  EXPECT_EQ(music->PlayingCount(), 1u);
  Step(30);
  EXPECT_EQ(Codes(), std::vector<int>{801});
  ASSERT_EQ(objects->delivered.size(), 1u);
  EXPECT_EQ(objects->delivered[0].target, 77);
  EXPECT_EQ(objects->delivered[0].param1, 5);
  // The stopped stream stands; the remaining record sees it inactive and plays it again.
  Step(1000);
  EXPECT_EQ(Codes(), (std::vector<int>{801, 802}));
  EXPECT_EQ(music->PlayingCount(), 0u);
}

TEST_F(MusicFixture, PlayCountsAndNotifications) {
  struct Case {
    int plays;
    int code;
    std::uint32_t quietUntil;  // ms during which nothing is posted
  } cases[] = {{1, 901, 200}, {2, 902, 450}, {3, 903, 700}};
  // The beep lasts 250 ms, so one, two and three plays end at 250, 500 and 750 ms. Each quiet time
  // stops 50 ms short of that end.
  for (const Case& c : cases) {
    EngineMessage n = Notice(c.code);
    objects->delivered.clear();
    ASSERT_NE(music->PlayByName("beep", c.plays, &n), 0u);
    Step(c.quietUntil);
    EXPECT_TRUE(objects->delivered.empty()) << c.plays;
    EXPECT_EQ(music->PlayingCount(), 1u) << c.plays;
    // Runs well past the last end, so a second notify would show up as an extra code.
    Step(1500);
    EXPECT_EQ(Codes(), std::vector<int>{c.code}) << c.plays;  // once, at the last end
    EXPECT_EQ(music->PlayingCount(), 0u);
  }

  // Without end until stopped; a zero code is never posted.
  objects->delivered.clear();
  // A play count of 0 means repeat until stopped. The two beeps finish within the 2000 ms without
  // posting anything, leaving the click as the one record.
  EngineMessage endless = Notice(904), silent = Notice(0);
  const std::uint32_t ch = music->PlayByName("click", 0, &endless);
  ASSERT_NE(ch, 0u);
  music->PlayByName("beep", 1, &silent);
  music->PlayByName("beep", 1, nullptr);
  Step(2000);
  EXPECT_TRUE(objects->delivered.empty());
  EXPECT_EQ(music->PlayingCount(), 1u);
  // Stopping also counts as an end, so the endless sound posts its notify now.
  music->StopAll();
  Step(30);
  EXPECT_EQ(Codes(), std::vector<int>{904});
  EXPECT_EQ(music->PlayingCount(), 0u);
}

TEST_F(MusicFixture, APausedSoundNeitherCountsDownNorNotifies) {
  EngineMessage n = Notice(905);
  const std::uint32_t ch = music->PlayByName("click", 1, &n);
  // A paused channel still reports active. If it did not, its record would be taken for finished
  // and the notify posted during the 1000 ms wait, although the click lasts only 30 ms.
  music->Pause(ch);
  EXPECT_EQ(music->IsActive(ch), 1);
  Step(1000);
  EXPECT_TRUE(objects->delivered.empty());
  EXPECT_EQ(music->PlayingCount(), 1u);
  music->Resume(ch, 0);
  Step(300);
  EXPECT_EQ(Codes(), std::vector<int>{905});
}

TEST_F(MusicFixture, MissingDisabledOrUndecodableSoundsPlayNothing) {
  EngineMessage n = Notice(906);
  EXPECT_EQ(music->PlayByName("nothing", 1, &n), 0u);
  // A RIFF header with no format or data chunk: the resource is found but cannot be decoded.
  const std::uint8_t junk[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  res->AddData("bad.wav", junk, sizeof junk);
  EXPECT_EQ(music->PlayByName("bad", 1, &n), 0u);
  EXPECT_EQ(music->SoundCount(), 0u);  // not kept as channel 0
  EXPECT_EQ(music->PlayByName(std::string(300, 'x'), 1, &n), 0u);

  music->SetDisabled(1);
  // The beep is present and playable, so the 0 comes from the disabled state alone. Refused plays
  // leave no record and never post their notify.
  EXPECT_EQ(music->PlayByName("beep", 1, &n), 0u);
  music->SetDisabled(0);
  EXPECT_EQ(music->PlayingCount(), 0u);
  Step(300);
  EXPECT_TRUE(objects->delivered.empty());
}

TEST_F(MusicFixture, UnloadEndsTheStreamsPlaysAndItComesBack) {
  EngineMessage n = Notice(907);
  ASSERT_NE(music->PlayByName("click", 0, &n), 0u);
  music->Unload("other");  // no stream, no song: nothing happens
  EXPECT_EQ(music->PlayingCount(), 1u);
  // The click repeats without end, so only the unload can end it. The record goes at once, and the
  // notify arrives with the next core runs.
  music->Unload("click");
  EXPECT_EQ(music->SoundCount(), 0u);
  EXPECT_EQ(music->PlayingCount(), 0u);
  Step(300);
  EXPECT_EQ(Codes(), std::vector<int>{907});
  // The resource's bytes come back for the next play.
  EXPECT_NE(music->PlayByName("click", 1, nullptr), 0u);
  EXPECT_EQ(music->SoundCount(), 1u);
}

TEST_F(MusicFixture, MidiSongIsChannelZero) {
  const Bytes song = MakeSmf(0, 96, {TrackBuilder().Event(0, {0x90, 60, 100}).Event(10, {0x80, 60, 0}).End().bytes});
  Add("song.mid", song);
  EngineMessage n = Notice(908);
  // 0 is the right answer here, although it also marks failure, so the player object, the activity
  // and the device are checked as well.
  EXPECT_EQ(music->PlayByName("song", 1, &n), 0u);
  ASSERT_NE(music->MidiPlayer(), nullptr);
  EXPECT_EQ(music->IsActive(0), 1);
  EXPECT_EQ(music->PlayingCount(), 1u);
  EXPECT_TRUE(dev->Running());

  // A failed stream and an unrelated Unload leave the song alone.
  const std::uint8_t junk[] = {1, 2, 3};
  res->AddData("bad.wav", junk, sizeof junk);
  // This play fails with 0, the song's own channel number, and must not be mistaken for a command
  // to the song.
  music->PlayByName("bad", 1, nullptr);
  music->Unload("bad");
  music->Unload("beep");
  ASSERT_NE(music->MidiPlayer(), nullptr);
  EXPECT_TRUE(music->MidiPlayer()->IsPlaying());

  music->Pause(0);
  // Pausing stops the device but keeps the channel active, so the record is not ended early.
  EXPECT_FALSE(dev->Running());
  EXPECT_EQ(music->IsActive(0), 1);
  music->Resume(0, 0);
  EXPECT_TRUE(dev->Running());

  // The device plays the song out; the next update finishes it and the record ends.
  for (int i = 0; i < 16 && dev->CompleteNext(); ++i) {
  }
  Step(300);
  EXPECT_EQ(music->IsActive(0), 0);
  EXPECT_EQ(Codes(), std::vector<int>{908});
  EXPECT_EQ(music->PlayingCount(), 0u);

  // Played again, then unloaded by its own name: the record ends with it.
  EngineMessage again = Notice(909);
  // A count of 0 keeps the song repeating, so the second notify can come only from the unload.
  music->PlayByName("song", 0, &again);
  ASSERT_NE(music->MidiPlayer(), nullptr);
  music->Unload("song");
  EXPECT_EQ(music->MidiPlayer(), nullptr);
  Step(30);
  EXPECT_EQ(Codes(), (std::vector<int>{908, 909}));
}

TEST_F(MusicFixture, VolumeIsTheMixersMasterVolume) {
  EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);
  music->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(music->GetVolume(), 0.25f);
  // Read from the mixer too, to show that the module passes the value on and does not merely
  // remember it.
  EXPECT_FLOAT_EQ(music->Mixer()->GetVolume(), 0.25f);
  // Messages to the module are not handled.
  EXPECT_FALSE(core.SendModuleMessage(kLmMusicModuleId, 1, 0, 0));
}

TEST(MusicModuleInit, WithoutAnAudioDeviceTheModuleIsNotLoaded) {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  ASSERT_EQ(core.LoadModule(new ResourceModule, true, true), LUMETRA_RETURN_OK);
  auto* out = new plat::NullAudioOutput;
  // The output refuses to open, so Init fails and the core must not keep the module. The test does
  // not use the module or the output after the load.
  out->SetOpenFails(true);
  auto* music = new MusicModule(std::make_unique<plat::AudioMixer>(std::unique_ptr<plat::AudioOutput>(out)),
                                std::make_unique<plat::RecordingMidiDevice>());
  EXPECT_EQ(core.LoadModule(music, true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
  EXPECT_EQ(core.GetModule(kLmMusicModuleId), nullptr);

  // Nor without ResourceModule.
  GameCore bare{&ticks};
  // Here the audio output opens normally; the missing resource module is what makes the load fail.
  EXPECT_EQ(bare.LoadModule(new MusicModule(std::make_unique<plat::AudioMixer>(std::make_unique<plat::NullAudioOutput>())), true, false),
            LUMETRA_RETURN_MODULE_INITIAL_FAILD);
}
