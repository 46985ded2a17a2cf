// Player names that would be markup if a canvas read them: one for every tag the canvas dialect
// knows, and one that only opens a tag.
#pragma once

#include <string>
#include <vector>

namespace markup_names {

inline const std::vector<std::string>& TagNames() {
  static const std::vector<std::string> names = {
      "<c=255>x",      "<color=65280>", "<rgb=1,2,3>",   "</color>",     "<size=40>x",   "<fontname=黑体>",
      "<bold>x",       "<underline>",   "<italic>x",     "<rowspace=30>", "<pitch=9>x",   "<leftmargin=50>",
      "<rightmargin=9>", "<break>x",    "<//>",          "<script=a>",   "a<b>c",        "a<"};
  return names;
}

// The name with every '<' given as another full-width sign: a canvas that shows the name as text
// draws both alike, glyph for glyph (the test fonts draw each glyph as a block of its advance).
inline std::string Lookalike(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '<' ? std::string("Ａ") : std::string(1, c);
  return out;
}

}  // namespace markup_names
