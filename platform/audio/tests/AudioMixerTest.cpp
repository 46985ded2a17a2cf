/*
 * Tests the mixer with WAV files built in memory. Most tests use a silent output that moves only
 * when Advance is called, so positions can be compared as exact frame counts and no waiting is
 * needed. The last test runs the SDL output on its dummy driver instead, where mixing happens on
 * SDL's own thread and the test has to poll for the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/WavFile.h"
#include "platform/core/Clock.h"

namespace {

// `ms` of a constant level at 44100 Hz mono.
std::vector<std::uint8_t> Tone(std::uint32_t ms, std::int16_t level = 8000, int frequency = 44100) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(frequency) * ms / 1000, level);
  return plat::MakeWav16(s, 1, frequency);
}

// The mixer owns the output; the raw pointer is kept only to advance it and read its peak. It must
// be declared before the mixer, whose initializer uses it. Every test starts with the output open
// and running.
struct MixerFixture : ::testing::Test {
  plat::NullAudioOutput* out = new plat::NullAudioOutput;
  plat::AudioMixer mixer{std::unique_ptr<plat::AudioOutput>(out)};
  MixerFixture() {
    EXPECT_TRUE(mixer.Init(44100));
    EXPECT_TRUE(mixer.Start());
  }
  plat::AudioStream Make(std::uint32_t ms) {
    auto wav = Tone(ms);
    return mixer.CreateStreamFromMemory(wav.data(), wav.size());
  }
};

// Renders a constant 0.25, so the expected peak is simply 0.25 times the volume, and counts the
// frames asked of it to show whether it was called at all.
class Counter : public plat::AudioSource {
 public:
  void Render(float* out, std::size_t frames) override {
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] = 0.25f;
    rendered += frames;
  }
  std::size_t rendered = 0;
};

}  // namespace

TEST_F(MixerFixture, DecodesWavToStereoAtTheMixerRate) {
  // 16384 is half of the 16-bit full scale of 32768, hence the peak near 0.5 below.
  std::vector<std::int16_t> s(8000, 16384);  // one second at 8 kHz
  auto wav = plat::MakeWav16(s, 1, 8000);
  plat::AudioStream h = mixer.CreateStreamFromMemory(wav.data(), wav.size());
  ASSERT_NE(h, 0u);
  // One second stays one second, so 8000 frames become about 44100; the tolerance leaves room for
  // the resampler's edges.
  EXPECT_NEAR(static_cast<double>(mixer.Length(h)), 44100.0, 64.0);
  ASSERT_TRUE(mixer.Play(h, false));
  out->Advance(10);
  EXPECT_NEAR(out->LastPeak(), 0.5f, 0.1f);  // the resampler rings a little at the edge

  // Not a sound, cut short, or nothing at all: no stream.
  const std::uint8_t junk[] = {'R', 'I', 'F', 'F', 1, 2, 3};
  EXPECT_EQ(mixer.CreateStreamFromMemory(junk, sizeof junk), 0u);
  // 40 bytes end just after the "data" tag, before the size that belongs to it.
  EXPECT_EQ(mixer.CreateStreamFromMemory(wav.data(), 40), 0u);
  EXPECT_EQ(mixer.CreateStreamFromMemory(nullptr, 10), 0u);
  EXPECT_EQ(mixer.StreamCount(), 1u);
}

TEST_F(MixerFixture, StopKeepsThePositionAndAnEndedStreamPlaysAgain) {
  // 100 ms is 4410 frames. The first 40 ms take 1764 of them, leaving 2646 to resume with.
  plat::AudioStream h = Make(100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Stopped);
  ASSERT_TRUE(mixer.Play(h, false));
  out->Advance(40);
  const std::size_t at = mixer.Position(h);
  EXPECT_EQ(at, 44100u * 40 / 1000);

  EXPECT_TRUE(mixer.StopChannel(h));
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Stopped);
  out->Advance(20);
  EXPECT_EQ(mixer.Position(h), at);
  // The output keeps running while the stream is stopped, so this shows that the stream itself
  // adds nothing.
  EXPECT_EQ(out->LastPeak(), 0.0f);
  EXPECT_TRUE(mixer.Play(h, false));  // resumes where it stood
  EXPECT_EQ(mixer.Position(h), at);

  // Paused counts as active and holds its place; play resumes it.
  EXPECT_TRUE(mixer.Pause(h));
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Paused);
  out->Advance(20);
  EXPECT_EQ(mixer.Position(h), at);
  EXPECT_TRUE(mixer.Play(h, false));
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Playing);

  // Played to its end, it is stopped; the next play without restart starts it over.
  out->Advance(200);
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Stopped);
  // The ended stream is already stopped, and only a playing one can be paused.
  EXPECT_FALSE(mixer.Pause(h));
  EXPECT_TRUE(mixer.Play(h, false));
  out->Advance(10);
  // 10 ms is 441 frames, so the position shows that playback began at 0. The level of 8000 / 32768
  // is about 0.24, just above the limit checked next.
  EXPECT_EQ(mixer.Position(h), 441u);
  EXPECT_GT(out->LastPeak(), 0.2f);

  // Restart goes back to the start whatever the state.
  EXPECT_TRUE(mixer.Play(h, true));
  EXPECT_EQ(mixer.Position(h), 0u);

  EXPECT_TRUE(mixer.FreeStream(h));
  EXPECT_FALSE(mixer.Play(h, false));
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Stopped);
}

TEST_F(MixerFixture, MasterVolumeScalesEverythingAndRefusesOutOfRange) {
  Counter source;
  mixer.AddSource(&source);
  EXPECT_FLOAT_EQ(mixer.GetVolume(), 1.0f);
  out->Advance(10);
  EXPECT_FLOAT_EQ(out->LastPeak(), 0.25f);
  EXPECT_TRUE(mixer.SetVolume(0.5f));
  out->Advance(10);
  EXPECT_FLOAT_EQ(out->LastPeak(), 0.125f);
  for (float bad : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(mixer.SetVolume(bad));
  }
  // Refused values leave the earlier volume in place.
  EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.5f);

  // A paused output mixes nothing; a removed source is not rendered again.
  EXPECT_TRUE(mixer.Stop());
  std::size_t before = source.rendered;
  out->Advance(10);
  EXPECT_EQ(source.rendered, before);
  EXPECT_TRUE(mixer.Start());
  // The source is local to this test and is destroyed before the fixture's mixer, so it has to be
  // removed here in any case.
  mixer.RemoveSource(&source);
  out->Advance(10);
  EXPECT_EQ(source.rendered, before);
}

TEST(AudioMixer, WithoutADeviceNothingWorks) {
  auto* out = new plat::NullAudioOutput;
  out->SetOpenFails(true);
  plat::AudioMixer mixer{std::unique_ptr<plat::AudioOutput>(out)};
  EXPECT_FALSE(mixer.Init(44100));
  EXPECT_FALSE(mixer.Start());
  auto wav = Tone(10);
  // The WAV itself is valid; it is refused because the mixer never opened.
  EXPECT_EQ(mixer.CreateStreamFromMemory(wav.data(), wav.size()), 0u);
}

TEST(AudioMixer, SdlDummyDevicePlaysAStreamToItsEnd) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::AudioMixer mixer{plat::CreateSdlAudioOutput()};
  ASSERT_TRUE(mixer.Init(44100));
  ASSERT_TRUE(mixer.Start());
  auto wav = Tone(50);
  plat::AudioStream h = mixer.CreateStreamFromMemory(wav.data(), wav.size());
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(mixer.Play(h, false));
  // Polls for at least 5 seconds (500 * 10 ms) before giving up on a 50 ms sound, so a slow
  // machine does not fail the test and a stuck output does not hang it.
  for (int i = 0; i < 500 && mixer.IsActive(h) != plat::AudioActivity::Stopped; ++i) plat::SleepMs(10);
  EXPECT_EQ(mixer.IsActive(h), plat::AudioActivity::Stopped);
  mixer.Free();
  EXPECT_EQ(mixer.StreamCount(), 0u);
}
