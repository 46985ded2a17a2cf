// The hint search against brute force: for random hands and table plays, every subset of the
// hand is read as the card view would read a selection, and the searches must find a beating
// play exactly when some subset beats the table, and never one bigger than the smallest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "rules/Cards.h"
#include "rules/ZelkPatterns.h"

namespace {

constexpr std::uint32_t kLengthBound[] = {kPlayStraight, kPlayPairRun, kPlayTripleRun};

bool IsLengthBound(std::uint32_t type) {
  return std::find(std::begin(kLengthBound), std::end(kLengthBound), type) !=
         std::end(kLengthBound);
}

struct Kind {
  std::uint32_t type;
  std::uint32_t mask;
  bool smallestFirst;  // the search offers the smallest beating play of its type
};
// The view's play types. The suited search offers the highest suit, so it is checked for
// existence only; mixed and joker plays all share one key.
const Kind kKinds[] = {
    {kPlaySingle, 0x1, true},          {kPlayPair, 0x2, true},
    {kPlayTriple, 0x4, true},          {kPlayStraight, 0x40, true},
    {kPlayPairRun, 0x100, true},       {kPlayTripleRun, 0x200, true},
    {kPlayBomb, 0x781767, true},       {kPlayMixed510K, 0x100767, false},
    {kPlaySuited510K, 0x300767, false}, {kPlayThreeJokers, 0x701767, false},
    {kPlayFourJokers, 0x381767, false},
};

class Fixture {
 public:
  ZelkPatterns z;

  bool Beats(const PlayRecord& table, const PlayRecord& c) const {
    if (!z.CanBeat(table, c)) return false;
    const auto type = static_cast<std::uint32_t>(c.type);
    return !(type == static_cast<std::uint32_t>(table.type) && IsLengthBound(type) &&
             c.count != table.count);
  }

  int Search(std::uint32_t type, const std::vector<int>& hand, const int* counts,
             const PlayRecord& table, PlayRecord* p) const {
    const int n = static_cast<int>(hand.size());
    const int* h = hand.data();
    const bool same = static_cast<std::uint32_t>(table.type) == type;
    switch (type) {
      case kPlaySingle: return z.FindBiggerSingle(h, n, p);
      case kPlayPair: return z.FindBiggerPair(h, n, counts, kValueSlots, 0, p);
      case kPlayTriple: return z.FindBiggerTriple(h, n, counts, kValueSlots, 0, p);
      case kPlayStraight:
        return same ? z.FindBiggerStraight(h, n, counts, kValueSlots, 0, p, table.count) : 0;
      case kPlayPairRun:
        return same ? z.FindBiggerPairRun(h, n, counts, kValueSlots, 0, p, table.count / 2) : 0;
      case kPlayTripleRun:
        return same ? z.FindBiggerTripleRun(h, n, counts, kValueSlots, 0, p, table.count / 3) : 0;
      case kPlayBomb: return z.FindBiggerBomb(h, n, counts, kValueSlots, 0, p, 0);
      case kPlayMixed510K: return z.FindMixed510K(h, n, counts, kValueSlots, 0, p);
      case kPlaySuited510K: return z.FindSuited510K(h, n, counts, kValueSlots, 0, p, -1);
      case kPlayThreeJokers: return z.FindThreeJokers(h, n, counts, kValueSlots, 0, p);
      case kPlayFourJokers: return z.FindFourJokers(h, n, counts, kValueSlots, 0, p);
    }
    return 0;
  }
};

std::vector<int> DenseDeck(std::mt19937& rng) {
  std::vector<int> values;
  switch (rng() % 4) {
    case 0:
    case 3: {  // a window of consecutive values: straights and runs
      const int width = 5 + static_cast<int>(rng() % 3);
      const int low = 2 + static_cast<int>(rng() % (13 - width));
      for (int v = low; v < low + width; ++v) values.push_back(v);
      break;
    }
    case 1:  // 5, 10 and K with two more
      values = {4, 9, 12, 1 + static_cast<int>(rng() % 13), 1 + static_cast<int>(rng() % 13)};
      break;
    default:
      for (int i = 0; i < 4; ++i) values.push_back(1 + static_cast<int>(rng() % 13));
  }
  std::vector<int> deck;
  for (int id = 0; id < 108; ++id) {
    const int v = GetCardValue(id, 0);
    if (std::find(values.begin(), values.end(), v) != values.end()) deck.push_back(id);
  }
  if (rng() % 2) deck.insert(deck.end(), {52, 53, 106, 107});
  std::shuffle(deck.begin(), deck.end(), rng);
  return deck;
}

// A random table play of a random shape, built from the cards the hand does not hold and read as
// the player before would have thrown it.
bool TablePlay(const ZelkPatterns& z, std::mt19937& rng, const std::vector<int>& pool,
               PlayRecord* out) {
  std::vector<int> byValue[kValueSlots];
  for (int id : pool) byValue[GetCardValue(id, 0)].push_back(id);
  auto take = [&](std::vector<int>& pick, int v, int n) {
    if (static_cast<int>(byValue[v].size()) < n) return false;
    pick.insert(pick.end(), byValue[v].begin(), byValue[v].begin() + n);
    return true;
  };
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::vector<int> pick;
    // Runs start from the lower values of the pool more often than not.
    int v = GetCardValue(pool[rng() % pool.size()], 0);
    if (rng() % 2) v = std::min(v, GetCardValue(pool[rng() % pool.size()], 0));
    bool ok = true;
    switch (rng() % 10) {
      case 0: pick.push_back(pool[rng() % pool.size()]); break;
      case 1: ok = take(pick, v, 2); break;
      case 2: ok = take(pick, v, 3); break;
      case 3: ok = take(pick, v, 4 + static_cast<int>(rng() % 5)); break;
      case 4:
      case 5:
      case 6: {  // straight, pair run or triple run
        const int width = 1 + static_cast<int>(rng() % 3);
        const int length = width == 1 ? 5 + static_cast<int>(rng() % 4)
                                      : (width == 2 ? 3 : 2) + static_cast<int>(rng() % 2);
        for (int i = 0; i < length && ok; ++i) ok = v + i <= 13 && take(pick, v + i, width);
        break;
      }
      case 7: ok = take(pick, 4, 1) && take(pick, 9, 1) && take(pick, 12, 1); break;
      case 8: ok = take(pick, 14, 1 + static_cast<int>(rng() % 2)) && take(pick, 15, 1); break;
      default: ok = take(pick, 14, 2) && take(pick, 15, 2);
    }
    if (!ok || pick.empty()) continue;
    PlayList list{};
    if (!z.MatchGamePlays(0, pick.data(), static_cast<int>(pick.size()), 0, &list, kViewPlayMask))
      continue;
    z.PickStrongestPlay(&list);
    *out = list.plays[0];
    return true;
  }
  return false;
}

TEST(HintProperty, SearchAgreesWithBruteForceOverAllSubsets) {
  Fixture f;
  std::mt19937 rng(20260101);
  int checkedCases = 0, foundCases = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<int> deck = DenseDeck(rng);
    const int handSize = 1 + static_cast<int>(rng() % 12);
    if (static_cast<int>(deck.size()) < handSize + 8) continue;
    std::vector<int> hand(deck.begin(), deck.begin() + handSize);
    const std::vector<int> pool(deck.begin() + handSize, deck.end());
    PlayRecord table;
    if (!TablePlay(f.z, rng, pool, &table)) continue;
    ++checkedCases;
    SCOPED_TRACE(::testing::Message() << "round " << round << " table type " << table.type
                                      << " key " << table.key << " count " << table.count);

    // Brute force: the smallest beating key per type over every subset's readings.
    std::map<std::uint32_t, std::uint32_t> smallest;
    for (unsigned m = 1; m < (1u << handSize); ++m) {
      int ids[12];
      int n = 0;
      for (int i = 0; i < handSize; ++i)
        if (m & (1u << i)) ids[n++] = hand[i];
      PlayList list{};
      f.z.MatchGamePlays(0, ids, n, 0, &list, kViewPlayMask);
      for (int r = 0; r < list.count; ++r) {
        const PlayRecord& reading = list.plays[r];
        if (!f.Beats(table, reading)) continue;
        const auto type = static_cast<std::uint32_t>(reading.type);
        const auto key = static_cast<std::uint32_t>(reading.key);
        auto it = smallest.find(type);
        if (it == smallest.end() || key < it->second) smallest[type] = key;
      }
    }

    int counts[kValueSlots] = {};
    int wild = 0;
    f.z.CountByValue(hand.data(), handSize, counts, kValueSlots, &wild);
    bool familyFound = false;
    for (const Kind& k : kKinds) {
      if ((k.mask & static_cast<std::uint32_t>(table.type)) == 0) continue;
      PlayRecord p = table;
      const bool found = f.Search(k.type, hand, counts, table, &p) != 0;
      const bool bruteFound = smallest.count(k.type) != 0;
      if (found) {
        familyFound = true;
        EXPECT_EQ(static_cast<std::uint32_t>(p.type), k.type);
        EXPECT_TRUE(f.Beats(table, p)) << "hint of type " << k.type << " does not beat";
        // The hint's cards are the hand's, each once, and read as the hint claims.
        std::vector<int> cards(p.ids, p.ids + p.count);
        std::sort(cards.begin(), cards.end());
        EXPECT_TRUE(std::adjacent_find(cards.begin(), cards.end()) == cards.end());
        for (int id : cards)
          EXPECT_TRUE(std::find(hand.begin(), hand.end(), id) != hand.end()) << id;
        EXPECT_EQ(p.ids[p.count < kPlayMaxCards ? p.count : kPlayMaxCards - 1],
                  p.count < kPlayMaxCards ? -1 : p.ids[kPlayMaxCards - 1]);
      }
      if (k.smallestFirst) {
        EXPECT_EQ(found, bruteFound) << "type " << k.type;
        if (found && bruteFound) {
          EXPECT_EQ(static_cast<std::uint32_t>(p.key), smallest[k.type]) << "type " << k.type;
        }
      } else if (found) {
        EXPECT_TRUE(bruteFound) << "type " << k.type;
      }
    }
    EXPECT_EQ(familyFound, !smallest.empty());
    foundCases += familyFound ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  // The generator must reach both outcomes often enough to mean something.
  EXPECT_GT(checkedCases, 3000);
  EXPECT_GT(foundCases, checkedCases / 5);
  EXPECT_LT(foundCases, checkedCases);
}

}  // namespace
