// GBK text: the program keeps every string as GBK bytes; conversion to UTF-8 happens only at the
// edges (file names, terminal, fonts, other processes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// First byte of a two-byte GBK character.
constexpr bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length of the longest prefix of `text` of at most `maxBytes` bytes that does not end inside a
// two-byte character. A lead byte with no trail byte at the end of the text counts as one char.
std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes);

// Copies `text` into a fixed field of `fieldSize` bytes: at most fieldSize-1 bytes, never
// splitting a character, always NUL-terminated (nothing is written when fieldSize is 0).
void CopyGbkField(char* field, std::size_t fieldSize, std::string_view text);

// Conversions. Invalid input is never fatal: a byte sequence that is not GBK (or not UTF-8)
// becomes U+FFFD (in UTF-8) or '?' (in GBK); `*lossless`, when given, says whether that happened.
std::string GbkToUtf8(std::string_view gbk, bool* lossless = nullptr);
std::string Utf8ToGbk(std::string_view utf8, bool* lossless = nullptr);

// printf into a string of any length (GBK bytes in and out).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
