// The chat markup's escape for text that is not ours (player names, chat lines): every layer that
// writes a chat line makes outside text inert the same way.
#pragma once

#include <cstddef>
#include <string>

// "#", "<" and ">" are doubled with '#' (the dialect's own escape); a GBK double byte passes whole,
// so a trail byte that happens to equal a markup sign is never escaped.
inline std::string EscapeChatMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x81 && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
      continue;
    }
    if (c == '#' || c == '<' || c == '>') out += '#';
    out += text[i];
  }
  return out;
}
