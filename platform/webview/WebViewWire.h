// The frames the client and its page helper exchange over their socket pair: a 4-byte
// little-endian length, then fields, each a 4-byte little-endian length and its bytes. The first
// field names the command. Both ends use this one reader, so a cut or oversized frame is refused
// the same way on either side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::webwire {

// A page address, a post body or a script result never comes near this.
constexpr std::size_t kMaxFrame = 4u << 20;
constexpr std::size_t kMaxFields = 16;

using Fields = std::vector<std::string>;

std::string Encode(const Fields& fields);

// Collects bytes as they arrive and hands out whole frames.
class Reader {
 public:
  void Feed(const char* data, std::size_t size) { buffer_.append(data, size); }
  // The next whole frame; nullopt when more bytes are needed. A frame that breaks the format sets
  // broken() and yields nothing more: the other side is no longer trusted.
  std::optional<Fields> Next();
  bool broken() const { return broken_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

// Decimal number fields.
std::string Num(std::int64_t value);
std::optional<std::int64_t> ParseNum(std::string_view text);

}  // namespace plat::webwire
