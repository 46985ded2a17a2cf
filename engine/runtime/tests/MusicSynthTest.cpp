// MusicModule on the synthesizer device with its device thread: a MIDI song sounds through the
// mixer, ends, and its notify is posted.
#include <gtest/gtest.h>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/MusicModule.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "engine/runtime/tests/MidiTestSupport.h"

namespace {

// Keeps only the codes of delivered messages, which is enough to see when the song has ended.
class ObjectProbe : public CLmModule {
 public:
  ObjectProbe() { SetInterval(0); }
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override { DrainMessages(); }
  int GetId() override { return kLmObjectModuleId; }
  const char* GetName() override { return "ObjectModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam) override {
    if (code == kLmObjDeliverMessage) {
      // The code is read before the message is freed; the receiver owns it.
      codes.push_back(reinterpret_cast<EngineMessage*>(param1)->code);
      delete reinterpret_cast<EngineMessage*>(param1);
    }
    return LUMETRA_RETURN_OK;
  }
  std::vector<int> codes;
};

}  // namespace

TEST(MusicSynth, MidiSongSoundsEndsAndNotifies) {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  auto* res = new ResourceModule;
  auto* objects = new ObjectProbe;
  auto* out = new plat::NullAudioOutput;
  // No MIDI device is passed, so the module uses its default one, whose sound goes through this
  // mixer to the output.
  auto* music = new MusicModule(std::make_unique<plat::AudioMixer>(std::unique_ptr<plat::AudioOutput>(out)));
  ASSERT_EQ(core.LoadModule(res, true, true), LUMETRA_RETURN_OK);
  ASSERT_EQ(core.LoadModule(objects, true, false), LUMETRA_RETURN_OK);
  ASSERT_EQ(core.LoadModule(music, true, false), LUMETRA_RETURN_OK);

  // About a millisecond a tick: two short notes, then the end.
  const Bytes song = MakeSmf(0, 96, {TrackBuilder()
                                         .Tempo(0, 96000)
                                         .Event(0, {0x90, 60, 110})
                                         .Event(120, {0x80, 60, 0})
                                         .Event(0, {0x90, 64, 110})
                                         .Event(120, {0x80, 64, 0})
                                         .End()
                                         .bytes});
  // A quarter of 96000 microseconds over 96 ticks makes 1 ms a tick. The two notes take 120 ticks
  // each, so one pass lasts about 240 ms and two passes about 480 ms.
  res->AddData("tune.mid", song.data(), static_cast<std::uint32_t>(song.size()));
  EngineMessage n;
  MakeEngineMessage(n, 3, 4321, 0, 0);
  music->PlayByName("tune", 2, &n);
  // Without a player there is nothing to hear, so the test is skipped, not failed.
  if (!music->MidiPlayer()) GTEST_SKIP() << "no General MIDI SoundFont installed";

  float loudest = 0.0f;
  // Ends at the first notify or after 600 rounds, about 6 seconds. The sleep gives the device
  // thread real time to work, while the output and the engine clock move on by the same 10 ms.
  for (int i = 0; i < 600 && objects->codes.empty(); ++i) {
    out->Advance(10);
    // The peak is sampled every round because the notes are short and silence follows them; a
    // single reading at the end could miss the sound.
    loudest = std::max(loudest, out->LastPeak());
    ticks.Advance(10);
    core.Run();
    plat::SleepMs(10);
  }
  EXPECT_GT(loudest, 0.0f);
  EXPECT_EQ(objects->codes, std::vector<int>{4321});  // after the second play
  EXPECT_EQ(music->IsActive(0), 0);
  EXPECT_FALSE(music->MidiPlayer()->IsPlaying());
}
