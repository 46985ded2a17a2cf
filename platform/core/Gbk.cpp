// GBK <-> UTF-8 through iconv. GB18030 is a superset of GBK used for decoding so that every byte
// pair the Windows code page accepts decodes; encoding targets plain GBK (CP936).
#include "platform/core/Gbk.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iconv.h>
#include <mutex>

namespace plat {

std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t step = IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

void CopyGbkField(char* field, std::size_t fieldSize, std::string_view text) {
  if (fieldSize == 0) return;
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t len = 0;
  while (len < text.size()) {
    bool lead = IsGbkLead(static_cast<unsigned char>(text[len]));
    if (lead && len + 1 >= text.size()) break;  // a lone lead byte would swallow what follows it
    std::size_t step = lead ? 2 : 1;
    if (len + step > fieldSize - 1) break;
    len += step;
  }
  for (std::size_t i = 0; i < len; ++i) field[i] = text[i];
  for (std::size_t i = len; i < fieldSize; ++i) field[i] = '\0';
}

namespace {

// iconv descriptors are not thread-safe; one per direction, guarded.
struct Converter {
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  iconv_t cd;
  std::mutex lock;
};

// Converts, replacing each undecodable unit with `replacement` and skipping `skip` bytes of input.
std::string Convert(Converter& conv, std::string_view in, std::string_view replacement,
                    std::size_t (*badLength)(std::string_view rest), bool* lossless) {
  std::string out;
  bool clean = true;
  if (conv.cd == reinterpret_cast<iconv_t>(-1)) {
    if (lossless) *lossless = false;
    return out;
  }
  std::lock_guard<std::mutex> guard(conv.lock);
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  out.reserve(in.size() * 3 / 2 + 4);
  char buffer[1024];
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    std::size_t rc = iconv(conv.cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
    clean = false;
    out.append(replacement);
    std::size_t skip = badLength(std::string_view(src, srcLeft));
    src += skip;
    srcLeft -= skip;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (lossless) *lossless = clean;
  return out;
}

std::size_t BadGbkLength(std::string_view rest) {
  if (rest.size() >= 2 && IsGbkLead(static_cast<unsigned char>(rest[0]))) {
    unsigned char t = static_cast<unsigned char>(rest[1]);
    // A pair whose trail byte is itself ASCII: keep the ASCII char.
    return t >= 0x40 ? 2 : 1;
  }
  return 1;
}

std::size_t BadUtf8Length(std::string_view rest) {
  // Skip one code point (or one stray byte).
  unsigned char c = static_cast<unsigned char>(rest[0]);
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (len > rest.size()) return rest.size();
  for (std::size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return i;
  return len;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk, bool* lossless) {
  static Converter conv("UTF-8", "GB18030");
  return Convert(conv, gbk, "\xEF\xBF\xBD", BadGbkLength, lossless);
}

std::string Utf8ToGbk(std::string_view utf8, bool* lossless) {
  static Converter conv("GBK", "UTF-8");
  return Convert(conv, utf8, "?", BadUtf8Length, lossless);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace plat
