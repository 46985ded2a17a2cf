/*
 * Checks CPexBase64 in both directions: published vectors, the line breaks that the text encoder
 * inserts and the byte encoder does not, white space in the input, and malformed text. The
 * decoder's return value says whether padding was seen, not whether decoding worked, so failure is
 * judged by the output being empty.
 */
#include "pexlib/PexBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
// Steps of 7 modulo 256 reach every byte value before repeating, so lost or shifted bytes show up
// in a comparison.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  CPexBase64 b64;
  for (const auto& [plain, encoded] : vectors) {
    std::string text;
    b64.EncodeText(Bytes(plain), text);
    EXPECT_EQ(text, encoded);
    std::vector<std::uint8_t> raw;
    b64.EncodeBytes(Bytes(plain), raw);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), encoded);
    std::vector<std::uint8_t> back;
    const int padded = b64.DecodeText(encoded, back);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    // The result is a flag and not a count: "Zg==" with two signs gives 1, just as "Zm8=" does.
    EXPECT_EQ(padded, std::string(encoded).find('=') != std::string::npos ? 1 : 0) << encoded;
  }
}

TEST(Base64, TextEncoderBreaksAfterWholeGroupsOf72) {
  CPexBase64 b64;
  // 54 bytes are 18 groups of three and fill 72 characters, so a break follows even at the end of
  // the text. 53 bytes also give 72 characters, but the last group is padded and no break is
  // added.
  struct Case {
    std::size_t bytes;
    std::string shape;  // 'L' = 72 characters, 'B' = CR LF, digits = that many more characters
  } cases[] = {{53, "L"}, {54, "LB"}, {55, "LB4"}, {108, "LBLB"}};
  for (const Case& c : cases) {
    std::string text;
    b64.EncodeText(Counting(c.bytes), text);
    std::string shape;
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (text.compare(pos, 2, "\r\n") == 0) {
        shape += 'B';
        pos += 2;
        continue;
      }
      std::size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      shape += end - pos == 72 ? std::string("L") : std::to_string(end - pos);
      pos = end;
    }
    EXPECT_EQ(shape, c.shape) << c.bytes;
    // Its own output decodes back, line breaks included (a whole-group text ending in CR LF).
    std::vector<std::uint8_t> back;
    b64.DecodeText(text, back);
    EXPECT_EQ(back, Counting(c.bytes)) << c.bytes;
  }
  std::vector<std::uint8_t> raw;
  // The byte form stays on one line: 108 bytes are 36 groups, hence 144 characters.
  b64.EncodeBytes(Counting(108), raw);
  EXPECT_EQ(raw.size(), 144u);
  EXPECT_EQ(std::string(raw.begin(), raw.end()).find('\r'), std::string::npos);
}

TEST(Base64, DecoderSkipsWhiteSpaceAndReportsPadding) {
  CPexBase64 b64;
  std::vector<std::uint8_t> out;
  EXPECT_EQ(b64.DecodeText("Zm9v\r\nYmE=", out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "fooba");
  EXPECT_EQ(b64.DecodeText(" Zm 9v\tYm Fy ", out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "foobar");
  EXPECT_EQ(b64.DecodeBytes(Bytes("Zm9vYmFy"), out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "foobar");
}

TEST(Base64, MalformedTextGivesEmptyOutput) {
  CPexBase64 b64;
  // An incomplete last group is refused, not guessed: "Zm9vYm" lacks its two padding signs. The
  // output starts filled to show that failure clears it.
  for (const char* bad : {"Zm9v!mFy", "Zm9vY", "Zm9vYm", "Zm9vYmF", "Zm\x80v", "Z"}) {
    std::vector<std::uint8_t> out = {1, 2, 3};
    EXPECT_EQ(b64.DecodeText(bad, out), 0) << bad;
    EXPECT_TRUE(out.empty()) << bad;
  }
}

}  // namespace
