/*
 * Shortens a text to fit a fixed buffer by walking it character by character, so that the cut
 * falls between characters, then adds the mark.
 */
#include "pexlib/PexShortenText.h"

#include <cstring>

void ShortenText(const char* source, char* target, std::size_t size) {
  if (size == 0) return;
  const std::size_t len = std::strlen(source);
  if (len < size) {
    std::memcpy(target, source, len + 1);
    return;
  }
  if (size < 4) {
    target[0] = '\0';
    return;
  }
  // Size 8 gives k = 4: "abcdefgh" becomes "abcde..", seven bytes and the zero.
  const std::size_t k = size - 4;
  std::size_t pos = 0;
  while (pos < k) pos += static_cast<unsigned char>(source[pos]) > 0x80 ? 2 : 1;
  // len >= size = k + 4, so the bytes up to k + 1 exist.
  std::memcpy(target, source, pos);
  if (pos == k) {
    if (static_cast<unsigned char>(source[k]) > 0x80) {
      std::memcpy(target + k, source + k, 2);
      std::memcpy(target + k + 2, ".", 2);
    } else {
      target[k] = source[k];
      std::memcpy(target + k + 1, "..", 3);
    }
  } else {  // a two-byte character ended at k + 1
    std::memcpy(target + k + 1, "..", 3);
  }
}
