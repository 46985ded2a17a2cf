// The frames between the client and the page helper: whole frames come out however the bytes are
// cut, and a frame that breaks the format stops the reader for good.
#include "platform/webview/WebViewWire.h"

#include <gtest/gtest.h>

namespace plat::webwire {
namespace {

TEST(WebViewWire, FramesSurviveAnyCut) {
  // The three frames differ in field count, and b's second field holds a zero byte. It needs the
  // explicit length 5, since a plain literal would end at "a=1".
  const Fields a = {"decide", "7", "http://127.0.0.1:8000/a?x=1", "0"};
  const Fields b = {"post", "http://h/", std::string("a=1\0b", 5)};
  const Fields c = {"reload"};
  const std::string bytes = Encode(a) + Encode(b) + Encode(c);
  // Step 1 splits even the length words; the last step hands over the three frames in one Feed, so
  // Next has to be called until it is empty.
  for (std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(7), bytes.size()}) {
    Reader r;
    std::vector<Fields> got;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
      r.Feed(bytes.data() + i, std::min(step, bytes.size() - i));
      while (auto f = r.Next()) got.push_back(*f);
    }
    EXPECT_FALSE(r.broken());
    EXPECT_EQ(got, (std::vector<Fields>{a, b, c})) << "step " << step;
  }
}

TEST(WebViewWire, BrokenFramesStopTheReader) {
  const std::string good = Encode({"title", "x"});
  const struct {
    // Explicit lengths keep the zero bytes. The first case announces 8 bytes, but the field inside
    // claims 9 with only 4 present.
    const char* what;
    std::string bytes;
  } cases[] = {
      {"field longer than its frame", std::string("\x08\0\0\0\x09\0\0\0abcd", 12)},
      {"frame over the limit", std::string("\xff\xff\xff\x7f", 4)},
      {"stray bytes after the fields", std::string("\x06\0\0\0\x01\0\0\0ab", 10)},
      {"empty frame", std::string("\0\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    Reader r;
    r.Feed(c.bytes.data(), c.bytes.size());
    // A good frame follows the bad one, so a reader that resynchronised would be caught by
    // returning it.
    r.Feed(good.data(), good.size());
    EXPECT_FALSE(r.Next()) << c.what;
    EXPECT_TRUE(r.broken()) << c.what;
    EXPECT_FALSE(r.Next()) << c.what;
  }
}

TEST(WebViewWire, NumbersAreWholeDecimals) {
  EXPECT_EQ(ParseNum("-12"), -12);
  EXPECT_EQ(ParseNum("0"), 0);
  for (const char* bad : {"", "1x", " 1", "1.5", "99999999999999999999"}) EXPECT_FALSE(ParseNum(bad)) << bad;
}

}  // namespace
}  // namespace plat::webwire
