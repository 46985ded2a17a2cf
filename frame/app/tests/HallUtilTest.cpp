// Hall utilities: text helpers, wealth titles, colours, installation paths, the machine id and the
// six sounds played through the mixer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "frame/app/HallUtil.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Profile.h"

namespace {

// Bytes are joined from the lowest up, and the cast through uint8_t keeps a byte of 0x80 or more
// from being sign-extended over the higher ones. 6E 0D 00 00 gives 0x0D6E, or 3438. The caller
// must make sure that at + 3 lies inside the string.
std::uint32_t Le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + i])) << (8 * i);
  return v;
}
unsigned Le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<unsigned>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

TEST(HallUtil, WealthTitlesAtTheirBounds) {
  const struct {
    int amount;
    const char* title;
  } cases[] = {{-1, "负债"}, {0, "待业"}, {99, "待业"}, {100, "临时工"}, {199, "临时工"}, {200, "合同工"},
               {1600, "主管"}, {26214399, "超级大富豪"}, {26214400, "世界首富"}, {2147483647, "世界首富"},
               {-2147483647 - 1, "负债"}};
  for (const auto& c : cases) EXPECT_STREQ(frame::WealthTitle(c.amount), c.title) << c.amount;
  // Five bytes hold two characters of two bytes each and the terminator, so the expected text fits
  // only when the literals compile to a two-byte encoding such as GBK; in UTF-8 the two would need
  // six bytes.
  char small[5];
  EXPECT_STREQ(frame::GetWealthTitle(100, small, sizeof small), "临时");  // cut, still terminated
}

TEST(HallUtil, TextHelpers) {
  char a[] = "a||b";
  char* parts[30];
  // Starts as a non-null value so that the nullptr check below proves SplitByBar wrote it.
  char* rest = reinterpret_cast<char*>(1);
  ASSERT_EQ(frame::SplitByBar(a, parts, 30, &rest), 3);
  EXPECT_STREQ(parts[0], "a");
  EXPECT_STREQ(parts[1], "");
  EXPECT_STREQ(parts[2], "b");
  EXPECT_EQ(rest, nullptr);

  // With room for two parts the split stops after "y", and rest points at the remainder with its
  // bars still in place.
  char b[] = "x|y|z|w";
  ASSERT_EQ(frame::SplitByBar(b, parts, 2, &rest), 2);
  EXPECT_STREQ(parts[1], "y");
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, "z|w");
  EXPECT_EQ(frame::SplitByBar(nullptr, parts, 2, &rest), 0);

  // The tab ends the trimming from the right: the last space goes, the one before the tab stays.
  char t[] = "  a b \t ";
  EXPECT_STREQ(frame::TrimSpaces(t), "a b \t");  // only ' ' counts
  char e[] = "   ";
  EXPECT_STREQ(frame::TrimSpaces(e), "");

  // Red is the lowest byte: 8 is 0x08, 88 is 0x58 and 53 is 0x35, which gives 0x355808.
  EXPECT_EQ(frame::ParseRgbText("8 88 53", 7), 0x355808u);
  EXPECT_EQ(frame::ParseRgbText("  8   88  53 ", 7), 0x355808u);
  EXPECT_EQ(frame::ParseRgbText("", 0x123456), 0x123456u);
  // 256 keeps only its low byte, 0, the 1 becomes green, and the absent blue counts as 0; the
  // default is used for the empty text above.
  EXPECT_EQ(frame::ParseRgbText("256 1", 7), 0x000100u);
  EXPECT_EQ(frame::IntToText(-42), "-42");
}

class HallPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("zelk-hwqt-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    ini_ = (dir_ / "hwqt.ini").string();
    frame::SetHwqtIniPath(ini_);
  }
  void TearDown() override {
    // The path is global to the process, so it is reset before the directory it points into is
    // removed.
    frame::SetHwqtIniPath({});
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string ini_;
};

TEST_F(HallPaths, RootAndAdvertFileFromExePath) {
  // No ExePath has been written yet, and the root is then empty rather than "/".
  EXPECT_EQ(frame::GetHallRootPath(), "");
  plat::WriteProfileString(ini_, "SYSTEM", "ExePath", "/opt/hall/bin/GameHall");
  EXPECT_EQ(frame::GetHallExePath(), "/opt/hall/bin/GameHall");
  EXPECT_EQ(frame::GetHallRootPath(), "/opt/hall/bin/");
  EXPECT_EQ(frame::GetAdvertDomainFile(), "/opt/hall/bin/Share/advert/domain.dat");
  EXPECT_EQ(frame::GetModuleDir().back(), '/');
}

TEST_F(HallPaths, MachineIdIsStable) {
  char first[32];
  char second[32];
  frame::GetMachineUniqueID(first);
  frame::GetMachineUniqueID(second);
  EXPECT_STREQ(first, second);
  const std::size_t n = std::strlen(first);
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, 31u);
  const std::string stored = plat::GetProfileString(ini_, "SYSTEM", "UniqueID", "");
  if (!stored.empty()) {
    // No adapter here: the random id was made once and is the one reused.
    EXPECT_EQ(stored, first);
  } else {
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(first[i])) && !std::isupper(static_cast<unsigned char>(first[i])));
  }
}

TEST(HallSounds, SixWavResourcesOfTheirFormats) {
  const struct {
    int id, channels, frequency, bits;
    std::size_t bytes;
  } cases[] = {{29010, 1, 22050, 8, 3446}, {29011, 2, 22050, 16, 5192}, {29012, 1, 19886, 8, 8408},
               {29013, 1, 11025, 8, 1758}, {29014, 1, 22050, 16, 29810}, {29015, 1, 22050, 8, 4896}};
  for (const auto& c : cases) {
    const std::string& wav = frame::SoundResource(c.id);
    // Must stop the test on a mismatch, since the header reads below index the string without a
    // bounds check.
    ASSERT_EQ(wav.size(), c.bytes) << c.id;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first eight bytes: 3446 bytes in all give 3438.
    EXPECT_EQ(Le32(wav, 4), c.bytes - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(wav, 20), 1u);  // PCM
    EXPECT_EQ(Le16(wav, 22), static_cast<unsigned>(c.channels));
    EXPECT_EQ(Le32(wav, 24), static_cast<std::uint32_t>(c.frequency));
    EXPECT_EQ(Le16(wav, 34), static_cast<unsigned>(c.bits));
    // Offset 40 holds the data size only while the header is the plain 44 bytes, with no extra
    // chunk before the samples.
    EXPECT_EQ(Le32(wav, 40), c.bytes - 44);
    EXPECT_FALSE(plat::DecodeWavToStereo(wav.data(), wav.size(), 44100).empty()) << c.id;
  }
  EXPECT_TRUE(frame::SoundResource(29009).empty());
  EXPECT_TRUE(frame::SoundResource(29016).empty());
}

TEST(HallSounds, PlayedThroughTheMixerOneAtATime) {
  EXPECT_FALSE(frame::PlaySoundResource(29010, frame::kSndAsync));  // no mixer yet
  auto output = std::make_unique<plat::NullAudioOutput>();
  // The mixer takes ownership of the output, so this pointer is good only while the mixer lives.
  plat::NullAudioOutput* out = output.get();
  plat::AudioMixer mixer(std::move(output));
  ASSERT_TRUE(mixer.Init(22050));
  ASSERT_TRUE(mixer.Start());
  frame::SetSoundMixer(&mixer);

  EXPECT_FALSE(frame::PlaySoundResource(12345, frame::kSndAsync));
  ASSERT_TRUE(frame::PlaySoundResource(29014, frame::kSndAsync));
  EXPECT_EQ(mixer.StreamCount(), 1u);
  out->Advance(50);
  EXPECT_GT(out->LastPeak(), 0.01f);
  // A second sound stops the first.
  ASSERT_TRUE(frame::PlaySoundResource(29010, frame::kSndAsync));
  EXPECT_EQ(mixer.StreamCount(), 2u);
  out->Advance(10);
  std::size_t active = 0;
  // Relies on the mixer numbering its streams from 1.
  for (plat::AudioStream s = 1; s <= 2; ++s) active += mixer.IsActive(s) != plat::AudioActivity::Stopped;
  EXPECT_EQ(active, 1u);
  // Played again, the same resource reuses its stream.
  ASSERT_TRUE(frame::PlaySoundResource(29010, frame::kSndAsync));
  EXPECT_EQ(mixer.StreamCount(), 2u);

  // Must come before the local mixer is destroyed, as the setting outlives this test; it also
  // removes the streams that were made.
  frame::SetSoundMixer(nullptr);
  EXPECT_EQ(mixer.StreamCount(), 0u);
  EXPECT_FALSE(frame::PlaySoundResource(29010, frame::kSndAsync));
}

}  // namespace
