/*
 * Converts between raw bytes and Base64 characters. The text and byte forms of each direction
 * share one private routine, and the two encoders differ only in line breaks. Decoding looks
 * characters up in a 256-entry table held in the object and filled on the first decode, then turns
 * each group of four characters into up to three bytes. Encoding works from the alphabet string
 * alone and needs no object state.
 */
#include "pexlib/PexBase64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so no 6-bit value in the table can be mistaken for one.
constexpr std::uint8_t kSkip = 254;
constexpr std::uint8_t kInvalid = 255;
// These are negative so that they cannot collide with a table entry, which is 0 to 255.
constexpr int kEnd = -1;
constexpr int kPad = -2;
constexpr std::size_t kLineLength = 72;

}  // namespace

void CPexBase64::BuildTable() {
  for (int i = 0; i < 256; ++i) table_[i] = kInvalid;
  for (int i = 0; i < 64; ++i) table_[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  for (std::uint8_t c : {std::uint8_t('\t'), std::uint8_t('\n'), std::uint8_t('\r'), std::uint8_t(' ')}) table_[c] = kSkip;
  built_ = true;
}

int CPexBase64::DecodeText(const std::string& text, std::vector<std::uint8_t>& bytes) {
  return Decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), bytes);
}

int CPexBase64::DecodeBytes(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& bytes) {
  return Decode(input.data(), input.size(), bytes);
}

int CPexBase64::Decode(const std::uint8_t* input, std::size_t size, std::vector<std::uint8_t>& bytes) {
  if (!built_) BuildTable();
  bytes.clear();
  bytes.reserve(size / 4 * 3 + 3);
  std::size_t pos = 0;
  // Next character: its 6-bit value, kPad, kEnd, or kInvalid for a byte outside the alphabet.
  auto next = [&]() -> int {
    while (pos < size) {
      const std::uint8_t c = input[pos++];
      // '=' has no value in the table, so it must be caught before the lookup would report it as
      // invalid.
      if (c == '=') return kPad;
      const std::uint8_t v = table_[c];
      if (v == kSkip) continue;
      return v;
    }
    return kEnd;
  };
  for (;;) {
    int a = next();
    // The end of the input where a group would start is a normal end, also after skipped white
    // space: the text encoder's own output ends with a line break.
    if (a == kEnd) return 0;
    if (a == kPad) return 1;
    if (a == kInvalid) {
      bytes.clear();
      return 0;
    }
    int b = next();
    if (b == kPad) return 1;
    int c = next();
    int d = c == kPad ? kPad : next();
    // A group cut short or holding a foreign byte drops everything decoded so far. kInvalid is
    // positive and needs its own test, or 255 would be shifted into the output as data.
    if (b < 0 || b == kInvalid || c == kEnd || c == kInvalid || d == kEnd || d == kInvalid) {
      bytes.clear();
      return 0;
    }
    // "TQ==" gives a = 19 and b = 16, so 19 << 2 | 16 >> 4 = 77, and the '=' in third place ends
    // the result at that one byte.
    bytes.push_back(static_cast<std::uint8_t>(a << 2 | b >> 4));
    if (c == kPad) return 1;
    bytes.push_back(static_cast<std::uint8_t>((b & 0xF) << 4 | c >> 2));
    if (d == kPad) return 1;
    bytes.push_back(static_cast<std::uint8_t>((c & 0x3) << 6 | d));
  }
}

void CPexBase64::Encode(const std::uint8_t* bytes, std::size_t size, bool lineBreaks, std::string& out) {
  out.clear();
  out.reserve((size + 2) / 3 * 4 + (size / 54 + 1) * 2);
  std::size_t chars = 0;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
    chars += 4;
    // chars leaves out the CR LF pairs. 54 input bytes make 72 characters and then a break, even
    // when nothing follows.
    if (lineBreaks && chars % kLineLength == 0) out += "\r\n";
  }
  const std::size_t rest = size - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

void CPexBase64::EncodeText(const std::vector<std::uint8_t>& bytes, std::string& text) {
  Encode(bytes.data(), bytes.size(), true, text);
}

void CPexBase64::EncodeBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& output) {
  std::string text;
  Encode(bytes.data(), bytes.size(), false, text);
  output.assign(text.begin(), text.end());
}
