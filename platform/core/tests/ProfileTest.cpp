#include "platform/core/Profile.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Path.h"
#include "platform/core/tests/TempDir.h"

namespace plat {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { ASSERT_TRUE(WriteWholeFile(file_, text)); }
  std::string Read() { return ReadWholeFile(file_).value_or("<missing>"); }
  test::TempDir dir_;
  std::string file_ = dir_.File("game.ini");
};

TEST_F(ProfileTest, ReadsWithTheProfileSemantics) {
  Write("; comment\r\n"
        "[GAMESET]\r\n"
        "  Sound = 1 \r\n"
        "Name=游戏\r\n"
        "quoted=\" spaced \"\r\n"
        "empty=\r\n"
        "blanks=  \t\r\n"
        "garbage line\r\n"
        "=novalue\r\n"
        "[bad\r\n"
        "Number=-12abc\r\n"
        "[gameset]\r\n"
        "Sound=2\r\n"
        "Late=x\r\n"
        "[Other]\r\n"
        "Sound=3\r\n"
        "Big=99999999999\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } strings[] = {
      {"GAMESET", "Sound", "1"},     {"gameset", "SOUND", "1"},  // names ignore case
      {" GAMESET ", "Sound ", "1"},  // names are trimmed
      {"GAMESET", "Name", "游戏"},   {"GAMESET", "quoted", " spaced "},
      {"GAMESET", "empty", ""},      {"GAMESET", "Number", "-12abc"},  // a malformed header is skipped
      {"GAMESET", "Late", "dflt"},   // first matching section wins
      {"Other", "Sound", "3"},       {"Missing", "Sound", "dflt"},
      {"GAMESET", "garbage line", "dflt"},
  };
  for (const Case& c : strings) EXPECT_EQ(GetProfileString(file_, c.section, c.key, "dflt"), c.expected) << c.key;

  struct IntCase {
    const char* key;
    int expected;
  } ints[] = {{"Sound", 1}, {"Number", -12}, {"Name", 0}, {"empty", 77}, {"blanks", 77}, {"absent", 77}};
  for (const IntCase& c : ints) EXPECT_EQ(GetProfileInt(file_, "GAMESET", c.key, 77), c.expected) << c.key;
}

TEST_F(ProfileTest, ReadsLikeThePlatformProfileFunctions) {
  // Written with a CR alone after [N] and after wrap3: it ends a line too.
  Write("[N]\rwrap1=2147483648\nwrap2=4294967297\r\nwrap3=99999999999\rneg=-2147483649\n"
        "quoted=\" 7\"\nplain=12\n"
        "[\x81\x61]\n\x81\x61=lower\n[\x81\x41]\n\x81\x41=upper\nAb=ascii\n");
  struct IntCase {
    const char* key;
    int expected;
  } ints[] = {{"wrap1", -2147483647 - 1}, {"wrap2", 1}, {"wrap3", 1215752191}, {"neg", 2147483647},
              {"quoted", 7}, {"plain", 12}};
  for (const IntCase& c : ints) EXPECT_EQ(GetProfileInt(file_, "N", c.key, -5), c.expected) << c.key;
  // Only ASCII letters fold; the trail byte of a GBK character never does.
  EXPECT_EQ(GetProfileString(file_, "\x81\x61", "\x81\x61", "d"), "lower");
  EXPECT_EQ(GetProfileString(file_, "\x81\x41", "\x81\x41", "d"), "upper");
  EXPECT_EQ(GetProfileString(file_, "\x81\x61", "\x81\x41", "d"), "d");
  EXPECT_EQ(GetProfileString(file_, "\x81\x41", "aB", "d"), "ascii");
  // The default loses its trailing blanks, not its leading ones.
  EXPECT_EQ(GetProfileString(file_, "N", "absent", " dflt \t "), " dflt");
}

TEST_F(ProfileTest, MissingFileReadsAsEmpty) {
  EXPECT_EQ(GetProfileString(dir_.File("none.ini"), "A", "b", "d"), "d");
  EXPECT_EQ(GetProfileInt(dir_.File("none.ini"), "A", "b", 5), 5);
  EXPECT_TRUE(GetProfileSectionNames(dir_.File("none.ini")).empty());
}

TEST_F(ProfileTest, WritesCreateReplaceAndDelete) {
  ASSERT_TRUE(WriteProfileString(file_, "PROXY", "Host", "127.0.0.1"));  // creates the file
  ASSERT_TRUE(WriteProfileString(file_, "PROXY", "Port", "1080"));
  ASSERT_TRUE(WriteProfileString(file_, "USER", "Name", "玩家"));
  ASSERT_TRUE(WriteProfileString(file_, "proxy", "HOST", "10.0.0.1"));  // replaces, keeps the name
  EXPECT_EQ(Read(), "[PROXY]\nHOST=10.0.0.1\nPort=1080\n\n[USER]\nName=玩家\n");

  ASSERT_TRUE(WriteProfileString(file_, "PROXY", "Port", nullptr));  // delete a key
  ASSERT_TRUE(WriteProfileString(file_, "PROXY", "Absent", nullptr));
  EXPECT_EQ(GetProfileString(file_, "PROXY", "Port", "gone"), "gone");
  ASSERT_TRUE(WriteProfileString(file_, "USER", nullptr, nullptr));  // delete a section
  EXPECT_EQ(GetProfileSectionNames(file_), std::vector<std::string>{"PROXY"});
  EXPECT_EQ(GetProfileKeys(file_, "proxy"), std::vector<std::string>{"HOST"});
}

TEST_F(ProfileTest, WritesKeepOtherLinesAndLineEndings) {
  Write("; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ASSERT_TRUE(WriteProfileString(file_, "A", "z", "3"));
  EXPECT_EQ(Read(), "; keep me\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

// An editor that saves UTF-8 puts a byte-order mark before the first section: the section is
// still found, and a write changes it in place and keeps the mark.
TEST_F(ProfileTest, AByteOrderMarkDoesNotHideTheFirstSection) {
  Write("\xEF\xBB\xBF[Server]\r\nPort=22040\r\n[Room]\r\nId=1\r\n");
  EXPECT_EQ(GetProfileInt(file_, "Server", "Port", 0), 22040);
  EXPECT_EQ(GetProfileSectionNames(file_), (std::vector<std::string>{"Server", "Room"}));
  ASSERT_TRUE(WriteProfileString(file_, "Server", "Host", "127.0.0.1"));
  ASSERT_TRUE(WriteProfileString(file_, "server", "Port", "1"));
  EXPECT_EQ(Read(), "\xEF\xBB\xBF[Server]\r\nPort=1\r\nHost=127.0.0.1\r\n[Room]\r\nId=1\r\n");
}

TEST_F(ProfileTest, GbkSectionWithBracketTrailByte) {
  // 0x5D (']') is a valid GBK trail byte: the header must not end inside the character.
  std::string section = "\x81\x5D" "x";
  ASSERT_TRUE(WriteProfileString(file_, section, "k", "v"));
  EXPECT_EQ(GetProfileString(file_, section, "k", ""), "v");
  EXPECT_EQ(GetProfileSectionNames(file_), std::vector<std::string>{section});
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        WriteProfileString(file_, "S", key.c_str(), "v");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(GetProfileKeys(file_, "S").size(), 100u);
}

}  // namespace
}  // namespace plat
