/*
 * Checks the path, number, hex, random id and MAC address helpers through their return values and
 * output arguments. The tests share no state. One of them builds a small folder tree under the
 * system's temporary directory and removes it at its end.
 */
#include "pexlib/PexUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The mask is a set of bits: 4 picks the name and 8 the extension, so 12 gives "Game.log", while 3
// gives everything up to and including the last separator.
TEST(PexUtil, SplitPathMasks) {
  struct Case {
    const char* path;
    int mask;
    const char* result;
  } cases[] = {
      {"C:\\games\\zelk\\Game.log", 12, "Game.log"}, {"C:\\games\\zelk\\Game.log", 3, "C:\\games\\zelk\\"},
      {"C:\\games\\zelk\\Game.log", 4, "Game"},      {"C:\\games\\zelk\\Game.log", 8, ".log"},
      {"/opt/zelk/skins/replay.kdr", 2, "/opt/zelk/skins/"}, {"readme", 12, "readme"},
      {"C:\\a\\b.c", 0, ""},
  };
  for (const Case& c : cases) {
    // Starting from "junk" shows that the result is overwritten even when the mask selects
    // nothing.
    std::string result = "junk";
    EXPECT_EQ(PexSplitPath(c.path, c.mask, result), 1);
    EXPECT_EQ(result, c.result) << c.path << " mask " << c.mask;
  }
  std::string result = "junk";
  // An overlong name is refused with 0, and the old contents of the result must still be cleared.
  EXPECT_EQ(PexSplitPath(std::string(300, 'a'), 12, result), 0);
  EXPECT_EQ(result, "");
}

TEST(PexUtil, PathExistsTellsFilesFromFolders) {
  const fs::path dir = fs::temp_directory_path() / "zelk-pexutil-test";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "file.txt") << "x";
  const std::string file = (dir / "file.txt").string();
  EXPECT_TRUE(PexPathExists(file, 0));
  EXPECT_FALSE(PexPathExists(file, 1));
  EXPECT_TRUE(PexPathExists((dir / "sub").string(), 1));
  EXPECT_FALSE(PexPathExists((dir / "sub").string(), 0));
  EXPECT_TRUE(PexPathExists((dir / "*.txt").string(), 0));
  EXPECT_FALSE(PexPathExists((dir / "*.none").string(), 0));
  EXPECT_FALSE(PexPathExists("", 0));
  fs::remove_all(dir);
}

TEST(PexUtil, Numbers) {
  // The values sit on both sides of powers of two: 1023 gives 9 because 512 <= 1023 < 1024. Zero
  // and negative input give 0.
  const std::pair<int, int> logs[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}};
  for (auto [n, want] : logs) EXPECT_EQ(PexFloorLog2(n), want) << n;
  EXPECT_EQ(PexPow2(-3), 1u);
  EXPECT_EQ(PexPow2(0), 1u);
  EXPECT_EQ(PexPow2(10), 1024u);
  EXPECT_EQ(PexPow2(31), 0x80000000u);
  EXPECT_EQ(PexPow2(32), 0u);
}

TEST(PexUtil, HexAppends) {
  std::string text = "id:";
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x0F, 0xF0};
  PexBytesToHex(bytes, 4, text);
  EXPECT_EQ(text, "id:00ab0ff0");
  PexBytesToHex(bytes, 0, text);
  PexBytesToHex(bytes, -1, text);
  EXPECT_EQ(text, "id:00ab0ff0");
}

TEST(PexUtil, RandomIds) {
  char a[31] = {}, b[40] = {};
  ASSERT_EQ(PexMakeRandomId(a, sizeof a), 1);
  ASSERT_EQ(PexMakeRandomId(b, sizeof b), 1);
  EXPECT_EQ(std::string(a).size(), 30u);
  EXPECT_EQ(std::string(a).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(std::string(a), std::string(b));
  // A filled id stays as it is; a target too small is refused untouched.
  const std::string before = a;
  EXPECT_EQ(PexMakeRandomId(a, sizeof a), 0);
  EXPECT_EQ(std::string(a), before);
  // An id is 30 hex digits plus the terminator, so 31 bytes are enough and 30 are one too few.
  char small[30] = {};
  EXPECT_EQ(PexMakeRandomId(small, sizeof small), 0);
  EXPECT_EQ(small[0], '\0');
}

TEST(PexUtil, MacAddressesStayWithinTheTarget) {
  std::uint8_t out[8] = {};
  // Only the upper bound is checked, since the result depends on the machine's network adapters.
  const int n = PexGetEthernetMacAddresses(out, 6);
  EXPECT_LE(n, 6);
}

}  // namespace
