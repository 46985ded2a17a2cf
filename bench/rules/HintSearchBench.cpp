// Hint search over its worst cases: 27-card hands with many bombs and jokers, one table play of
// every type. Each iteration is one full hint (every play type whose mask takes the table play);
// the counting of the hand alone is the baseline in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rules/Cards.h"
#include "rules/ZelkPatterns.h"

namespace {

std::vector<int> Ids(std::initializer_list<int> kinds) {
  std::vector<int> ids;
  for (int k : kinds) {
    const int id = std::count(ids.begin(), ids.end(), k) ? k + 54 : k;
    ids.push_back(id);
  }
  return ids;
}

// Hands of 27 cards: bombs of several sizes, all four jokers, 5-10-K sets, pairs and runs.
std::vector<std::vector<int>> Hands() {
  std::vector<std::vector<int>> hands;
  // four jokers, 8 x '3', 6 x '9', 5 x '2', 5-10-K of spades, K of hearts
  std::vector<int> h;
  for (int k : {52, 53}) h.insert(h.end(), {k, k + 54});
  for (int s = 0; s < 4; ++s) h.insert(h.end(), {1 + 13 * s, 55 + 13 * s});
  for (int s = 0; s < 3; ++s) h.insert(h.end(), {7 + 13 * s, 61 + 13 * s});
  for (int s = 0; s < 4; ++s) h.push_back(13 * s);
  h.push_back(54);
  h.insert(h.end(), {42, 47, 50, 37});
  hands.push_back(h);
  // pairs 3..A (runs of every length) and three jokers
  h = Ids({52, 106, 53});
  for (int f = 1; f <= 12; ++f) h.insert(h.end(), {f, f + 13});
  hands.push_back(h);
  // random dense hands from a few values plus jokers
  std::mt19937 rng(7);
  for (int i = 0; i < 6; ++i) {
    std::vector<int> deck;
    std::vector<int> faces = {1, 2, 3, 4, 7, 8, 11, 12};
    for (int id = 0; id < 108; ++id)
      if (id % 54 >= 52 || std::count(faces.begin(), faces.end(), id % 54 % 13)) deck.push_back(id);
    std::shuffle(deck.begin(), deck.end(), rng);
    deck.resize(27);
    hands.push_back(deck);
  }
  return hands;
}

PlayRecord Read(const ZelkPatterns& z, std::vector<int> kinds) {
  std::vector<int> ids;
  for (int k : kinds) ids.push_back(std::count(ids.begin(), ids.end(), k) ? k + 54 : k);
  PlayList list{};
  z.MatchGamePlays(0, ids.data(), static_cast<int>(ids.size()), 0, &list, 0x781347);
  z.PickStrongestPlay(&list);
  return list.plays[0];
}

std::vector<PlayRecord> TablePlays(const ZelkPatterns& z) {
  return {
      Read(z, {3}),                              // single '5'
      Read(z, {2, 15}),                          // pair '4'
      Read(z, {5, 18, 31}),                      // triple '7'
      Read(z, {1, 2, 3, 4, 18, 19}),             // straight of six
      Read(z, {1, 14, 2, 15, 3, 16, 4, 17}),     // run of four pairs
      Read(z, {1, 14, 27, 2, 15, 28}),           // run of two triples
      Read(z, {3, 22, 50}),                      // mixed 5-10-K
      Read(z, {3, 8, 11}),                       // suited 5-10-K
      Read(z, {5, 18, 31, 44, 59}),              // bomb of five '7'
      Read(z, {12, 25, 38, 51, 66, 79}),         // bomb of six 'A'
      Read(z, {52, 106, 53}),                    // three jokers
  };
}

struct Kind {
  std::uint32_t type, mask;
};
const Kind kKinds[] = {{kPlaySingle, 0x1},         {kPlayPair, 0x2},
                       {kPlayTriple, 0x4},         {kPlayStraight, 0x40},
                       {kPlayPairRun, 0x100},      {kPlayTripleRun, 0x200},
                       {kPlayBomb, 0x781767},      {kPlayMixed510K, 0x100767},
                       {kPlaySuited510K, 0x300767}, {kPlayThreeJokers, 0x701767},
                       {kPlayFourJokers, 0x381767}};

// Every hint of the hand against the table play, walking each type to its end.
int FullHint(const ZelkPatterns& z, const std::vector<int>& hand, const PlayRecord& table) {
  int counts[kValueSlots] = {};
  int wild = 0;
  const int n = static_cast<int>(hand.size());
  z.CountByValue(hand.data(), n, counts, kValueSlots, &wild);
  int found = 0;
  for (const Kind& k : kKinds) {
    if ((k.mask & static_cast<std::uint32_t>(table.type)) == 0) continue;
    PlayRecord p = table;
    const bool same = static_cast<std::uint32_t>(table.type) == k.type;
    for (int guard = 0; guard < 32; ++guard) {
      int ok = 0;
      switch (k.type) {
        case kPlaySingle: ok = z.FindBiggerSingle(hand.data(), n, &p); break;
        case kPlayPair: ok = z.FindBiggerPair(hand.data(), n, counts, 16, wild, &p); break;
        case kPlayTriple: ok = z.FindBiggerTriple(hand.data(), n, counts, 16, wild, &p); break;
        case kPlayStraight:
          ok = same && z.FindBiggerStraight(hand.data(), n, counts, 16, wild, &p, table.count);
          break;
        case kPlayPairRun:
          ok = same && z.FindBiggerPairRun(hand.data(), n, counts, 16, wild, &p, table.count / 2);
          break;
        case kPlayTripleRun:
          ok = same &&
               z.FindBiggerTripleRun(hand.data(), n, counts, 16, wild, &p, table.count / 3);
          break;
        case kPlayBomb: ok = z.FindBiggerBomb(hand.data(), n, counts, 16, wild, &p, 0); break;
        case kPlayMixed510K: ok = z.FindMixed510K(hand.data(), n, counts, 16, wild, &p); break;
        case kPlaySuited510K:
          ok = z.FindSuited510K(hand.data(), n, counts, 16, wild, &p, -1);
          break;
        case kPlayThreeJokers: ok = z.FindThreeJokers(hand.data(), n, counts, 16, wild, &p); break;
        case kPlayFourJokers: ok = z.FindFourJokers(hand.data(), n, counts, 16, wild, &p); break;
      }
      if (!ok) break;
      ++found;
    }
  }
  return found;
}

void BM_CountHand(benchmark::State& state) {
  ZelkPatterns z;
  const auto hands = Hands();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& hand = hands[i++ % hands.size()];
    int counts[kValueSlots] = {};
    int wild = 0;
    benchmark::DoNotOptimize(
        z.CountByValue(hand.data(), static_cast<int>(hand.size()), counts, 16, &wild));
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_CountHand);

// One search: the first hint of each type against each table play.
void BM_FirstHint(benchmark::State& state) {
  ZelkPatterns z;
  const auto hands = Hands();
  const auto tables = TablePlays(z);
  const PlayRecord& table = tables[static_cast<std::size_t>(state.range(0))];
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& hand = hands[i++ % hands.size()];
    int counts[kValueSlots] = {};
    int wild = 0;
    const int n = static_cast<int>(hand.size());
    z.CountByValue(hand.data(), n, counts, 16, &wild);
    PlayRecord p = table;
    int ok = 0;
    switch (static_cast<std::uint32_t>(table.type)) {
      case kPlaySingle: ok = z.FindBiggerSingle(hand.data(), n, &p); break;
      case kPlayPair: ok = z.FindBiggerPair(hand.data(), n, counts, 16, wild, &p); break;
      case kPlayTriple: ok = z.FindBiggerTriple(hand.data(), n, counts, 16, wild, &p); break;
      case kPlayStraight:
        ok = z.FindBiggerStraight(hand.data(), n, counts, 16, wild, &p, table.count);
        break;
      case kPlayPairRun:
        ok = z.FindBiggerPairRun(hand.data(), n, counts, 16, wild, &p, table.count / 2);
        break;
      case kPlayTripleRun:
        ok = z.FindBiggerTripleRun(hand.data(), n, counts, 16, wild, &p, table.count / 3);
        break;
      case kPlaySuited510K:
        ok = z.FindSuited510K(hand.data(), n, counts, 16, wild, &p, -1);
        break;
      default: ok = z.FindBiggerBomb(hand.data(), n, counts, 16, wild, &p, 0);
    }
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_FirstHint)->DenseRange(0, 10);

// Every hint of every type, walked to its end: the most a hint click can ask for.
void BM_FullHint(benchmark::State& state) {
  ZelkPatterns z;
  const auto hands = Hands();
  const auto tables = TablePlays(z);
  const PlayRecord& table = tables[static_cast<std::size_t>(state.range(0))];
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FullHint(z, hands[i++ % hands.size()], table));
}
BENCHMARK(BM_FullHint)->DenseRange(0, 10);

// The triple-pair run's combination search on a hand of triples and pairs.
void BM_TriplePairRun(benchmark::State& state) {
  ZelkPatterns z;
  std::vector<int> hand;
  for (int f = 1; f <= 5; ++f) hand.insert(hand.end(), {f, f + 13, f + 26});
  for (int f = 6; f <= 11; ++f) hand.insert(hand.end(), {f, f + 13});
  int counts[kValueSlots] = {};
  int wild = 0;
  z.CountByValue(hand.data(), static_cast<int>(hand.size()), counts, 16, &wild);
  for (auto _ : state) {
    PlayRecord p{};
    int found = 0;
    while (found < 64 && z.FindBiggerTriplePairRun(hand.data(), static_cast<int>(hand.size()),
                                                   counts, 16, 0, &p, 5))
      ++found;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_TriplePairRun);

}  // namespace


