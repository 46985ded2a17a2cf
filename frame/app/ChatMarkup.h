// The escapes for text that is not ours (player names, chat lines, server texts) on its way into
// markup: every layer that writes a chat line or a box text makes outside text inert through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Gbk.h"

// The chat and rich-edit dialect: "#", "<" and ">" are doubled with '#' (the dialect's own
// escape); a GBK double byte passes whole, so a trail byte that happens to equal a markup sign is
// never escaped.
inline std::string EscapeChatMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsGbkLead(c) && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
      continue;
    }
    if (c == '#' || c == '<' || c == '>') out += '#';
    out += text[i];
  }
  return out;
}

// The canvas dialect (box texts, boards) knows no escape: "<...>" is always a tag there, so the
// '<' of outside text is shown as the full-width sign and can neither restyle the box nor fake a
// system line.
inline std::string PlainCanvasText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = plat::IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (n == 1 && text[i] == '<') {
      out += "＜";
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}
