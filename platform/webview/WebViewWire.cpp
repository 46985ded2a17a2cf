/*
 * Packs lists of strings into length-prefixed frames and takes them apart again as bytes arrive.
 * Encode builds one frame; Reader collects input in a buffer, and Next cuts off one frame per call
 * until more bytes are needed or the format is broken.
 */
#include "platform/webview/WebViewWire.h"

#include <charconv>

namespace plat::webwire {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  // Going through unsigned char stops a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

// For example {"reload"} gives a body of 4 + 6 = 10 bytes and a frame of 14.
std::string Encode(const Fields& fields) {
  std::string body;
  for (const std::string& f : fields) {
    PutU32(body, static_cast<std::uint32_t>(f.size()));
    body += f;
  }
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::optional<Fields> Reader::Next() {
  if (broken_) return std::nullopt;
  const std::size_t have = buffer_.size() - start_;
  if (have < 4) return std::nullopt;
  const std::uint32_t length = GetU32(buffer_.data() + start_);
  // Checked before waiting for the body, so a huge length cannot make the buffer grow towards it.
  if (length > kMaxFrame) {
    broken_ = true;
    return std::nullopt;
  }
  if (have - 4 < length) return std::nullopt;
  Fields fields;
  const char* p = buffer_.data() + start_ + 4;
  std::size_t left = length;
  while (left > 0) {
    if (left < 4 || fields.size() == kMaxFields) {
      broken_ = true;
      return std::nullopt;
    }
    const std::uint32_t n = GetU32(p);
    // Written as a subtraction because n + 4 could wrap in 32 bits; `left` is at least 4 here.
    if (n > left - 4) {
      broken_ = true;
      return std::nullopt;
    }
    fields.emplace_back(p + 4, n);
    p += 4 + n;
    left -= 4 + n;
  }
  if (fields.empty()) {
    broken_ = true;
    return std::nullopt;
  }
  start_ += 4 + length;
  // Keep the buffer from growing without end on a long-lived link.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > (64u << 10)) {
    // Erasing shifts the remaining bytes, so it waits until over 64 KiB have been used up.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return fields;
}

std::string Num(std::int64_t value) { return std::to_string(value); }

std::optional<std::int64_t> ParseNum(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number that fits: "-12" passes, while "12x", "+5" and an empty field
  // do not.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace plat::webwire
