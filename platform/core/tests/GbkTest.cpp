#include "platform/core/Gbk.h"

#include <cstring>

#include <gtest/gtest.h>

namespace plat {
namespace {

// "游戏" in GBK and UTF-8 (literals here are GBK; the UTF-8 side is spelled in bytes).
const std::string kGameGbk = "\xD3\xCE\xCF\xB7";
const std::string kGameUtf8 = "\xE6\xB8\xB8\xE6\x88\x8F";

TEST(Gbk, LiteralsAreCompiledAsGbk) { EXPECT_EQ(std::string("游戏"), kGameGbk); }

TEST(Gbk, RoundTripsThroughUtf8) {
  bool lossless = false;
  EXPECT_EQ(GbkToUtf8("ab" + kGameGbk + "c", &lossless), "ab" + kGameUtf8 + "c");
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Utf8ToGbk("ab" + kGameUtf8 + "c", &lossless), "ab" + kGameGbk + "c");
  EXPECT_TRUE(lossless);
  std::string all = "游戏程序初始化失败!宋体黑体幼圆";
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(all)), all);
}

TEST(Gbk, InvalidInputIsReplacedNotDropped) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},             // not a lead byte
      {"a\xD3", "a\xEF\xBF\xBD"},                      // lead byte at the end
      {"\xD3" "0", "\xEF\xBF\xBD" "0"},                // lead byte followed by a non-trail: keep it
      {"x" + kGameGbk + "\x80", "x" + kGameUtf8 + "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    bool lossless = true;
    EXPECT_EQ(GbkToUtf8(c.in, &lossless), c.out);
    EXPECT_FALSE(lossless);
  }
  bool lossless = true;
  EXPECT_EQ(Utf8ToGbk("a\xC3(b\xF0\x9F\x98\x80", &lossless), "a?(b?");  // broken sequence, emoji
  EXPECT_FALSE(lossless);
}

TEST(Gbk, CutNeverSplitsACharacter) {
  std::string text = "a" + kGameGbk + "b";  // a, 游, 戏, b = 1+2+2+1 bytes
  struct Case {
    std::size_t max, expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {100, 6}};
  for (const Case& c : cases) EXPECT_EQ(GbkCutLength(text, c.max), c.expected) << c.max;
  EXPECT_EQ(GbkCutLength("a\xD3", 2), 2u);  // a lone lead byte counts as one
}

TEST(Gbk, FieldCopyIsBoundedTerminatedAndWhole) {
  struct Case {
    std::string text;
    std::size_t size;
    std::string expected;
  } cases[] = {
      {"abc", 8, "abc"},
      {"abcdef", 4, "abc"},
      {"a" + kGameGbk, 3, "a"},        // room for a and half of 游: stop before it
      {"a" + kGameGbk, 4, "a\xD3\xCE"},
      {"ab\xD3", 8, "ab"},             // a trailing lone lead byte is dropped
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char field[16];
    std::memset(field, 'X', sizeof field);
    CopyGbkField(field, c.size, c.text);
    EXPECT_EQ(std::string(field), c.expected);
    for (std::size_t i = c.expected.size(); i < c.size; ++i) EXPECT_EQ(field[i], '\0');
    EXPECT_EQ(field[c.size], 'X') << "wrote past the field";
  }
}

}  // namespace
}  // namespace plat
