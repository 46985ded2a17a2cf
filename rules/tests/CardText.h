// Test helper: card ids from short texts ("3d 10s Kh SJ BJ"). Suits d c h s; a repeated card
// takes the second deck's copy.
#pragma once

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/Records.h"

inline int CardKind(const std::string& t) {
  if (t == "SJ") return 52;
  if (t == "BJ") return 53;
  const std::string face = t.substr(0, t.size() - 1);
  const char suit = t.back();
  static const char* faces[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
  int f = -1;
  for (int i = 0; i < 13; ++i)
    if (face == faces[i]) f = i;
  const std::string suits = "dchs";
  const auto s = suits.find(suit);
  if (f < 0 || s == std::string::npos) throw std::invalid_argument(t);
  return static_cast<int>(s) * 13 + f;
}

inline std::vector<int> Cards(const std::string& text) {
  std::istringstream in(text);
  std::set<int> used;
  std::vector<int> ids;
  for (std::string t; in >> t;) {
    int id = CardKind(t);
    if (used.count(id)) id += 54;
    if (used.count(id)) throw std::invalid_argument("third copy of " + t);
    used.insert(id);
    ids.push_back(id);
  }
  return ids;
}

inline PlayRecord ZeroPlay() {
  PlayRecord p{};
  return p;
}
