// Hands written the short way in tests: "9h Td Ks 2c sj bj" - face ('2'..'9', T, J, Q, K, A) and
// suit (d c h s); sj / bj the jokers. A card named twice takes the second deck's copy.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "rules/Cards.h"

inline std::vector<int> Cards(const std::string& text) {
  static const std::string kFaces = "23456789TJQKA";
  static const std::string kSuits = "dchs";
  std::vector<int> ids;
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    int id = t == "sj" ? kSmallJokerKind
             : t == "bj" ? kBigJokerKind
                         : static_cast<int>(kSuits.find(t[1])) * 13 + static_cast<int>(kFaces.find(t[0]));
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) id += kCardsPerDeck;
    ids.push_back(id);
  }
  return ids;
}
