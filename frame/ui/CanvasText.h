// Text from other users drawn on a canvas: the canvas reads "<...>" as markup, so their '<' is
// shown as the full-width sign and can neither restyle the box nor fake a system line.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Gbk.h"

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
