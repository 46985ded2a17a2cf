#include "pexlib/PexShortenText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every two-byte character of the result is whole: walking by characters lands on the end.
bool WholeCharacters(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) i += static_cast<unsigned char>(s[i]) > 0x80 ? 2 : 1;
  return i == s.size();
}

TEST(ShortenText, TableAroundTheWidthLimit) {
  const std::string han = "\xD6\xD0";  // one two-byte character
  struct Case {
    std::string source;
    std::size_t size;
    std::string expected;
  } cases[] = {
      {"123456789", 10, "123456789"},             // fits with its zero
      {"0123456789", 10, "0123456.."},             // exactly size long: shortened, terminated
      {"0123456789", 8, "01234.."},               // ten one-byte characters into 8
      {"0123456789A", 11, "01234567.."},
      {"0" + han + "abcdefgh", 10, "0" + han + "abcd.."},
      {"0" + han + han + "abcdef", 10, "0" + han + han + "ab.."},
      {"01" + han + "abcdefg", 10, "01" + han + "abc.."},
      {"012345" + han + "abc", 10, "012345" + han + "."},  // two-byte character starts at k = size - 4
      {"01234" + han + "abcd", 10, "01234" + han + ".."},  // starts at size - 5: kept whole, ".."
      {han + han + han + han + han + han, 7, han + han + ".."},  // a character ends at k + 1
      {han + han + han + han + han + han, 8, han + han + han + "."},
      {"abcd", 4, "a.."},
      {"abcde", 3, ""},                           // no room for any mark: only the zero
  };
  for (const auto& c : cases) {
    char target[64];
    std::memset(target, 'X', sizeof target);
    ShortenText(c.source.c_str(), target, c.size);
    const std::string result(target);
    EXPECT_EQ(result, c.expected) << c.source << " into " << c.size;
    EXPECT_LT(result.size(), c.size);
    EXPECT_TRUE(WholeCharacters(result)) << c.source;
    EXPECT_EQ(target[c.size], 'X') << "wrote past the buffer";
    if (c.source.size() >= c.size && c.size >= 4) {
      EXPECT_EQ(result.size(), c.size - 1);
    }
  }
}

TEST(ShortenText, EveryCutOfMixedTextIsWholeAndTerminated) {
  const std::string text = "a\xD6\xD0" "bc\xCE\xC4\xD7\xD6" "d\xB1\xED\xB5\xC4" "efg\xA1\xA2";
  for (std::size_t size = 1; size <= text.size() + 2; ++size) {
    char target[64];
    std::memset(target, 'X', sizeof target);
    ShortenText(text.c_str(), target, size);
    const std::string result(target);
    EXPECT_LT(result.size(), size);
    EXPECT_TRUE(WholeCharacters(result)) << size;
    EXPECT_EQ(target[size], 'X');
  }
}

}  // namespace
