// Default card properties and the process-wide callback table.
#include "rules/Cards.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// Atomic so that tables built on several server threads never race on the pointers; every
// constructor of this program installs the same defaults anyway.
std::atomic<CardValueFn> gValue{&DefaultCardValue};
std::atomic<CardSuitFn> gSuit{&DefaultCardSuit};
std::atomic<CardFaceFn> gFace{&DefaultCardFace};
std::atomic<CardScoreFn> gScore{&DefaultCardScore};
std::atomic<CardOrderFn> gCardOrder{&DefaultCardOrder};
std::atomic<ValueOrderFn> gValueOrder{&DefaultValueOrder};

// Suited cards run from 1 for '2' to 13 for the ace, the same in both decks: id 66 gives r = 12
// and value 13. The joker tests must come first, since 52 % 13 + 1 would otherwise make the small
// joker a '2'.
constexpr int DefaultValueOf(int id) {
  if (id < 0) return 0;
  const int r = id % kCardsPerDeck;
  if (r == kSmallJokerKind) return kSmallJokerValue;
  if (r == kBigJokerKind) return kBigJokerValue;
  return r % 13 + 1;
}

// DefaultCardValue of every id below 256, for the callback nearly every caller has installed;
// built by the compiler, so it is there before any static constructor asks.
struct DefaultValues {
  std::int8_t value[256];
};
constexpr DefaultValues kDefaultValues = [] {
  DefaultValues t{};
  for (int id = 0; id < 256; ++id) t.value[id] = static_cast<std::int8_t>(DefaultValueOf(id));
  return t;
}();

}  // namespace

int DefaultCardValue(int id, int) { return DefaultValueOf(id); }

int DefaultCardSuit(int id, int) {
  // A missing card has suit -1, although its value and face are 0; callers must not use the suit
  // as an index unchecked.
  if (id < 0) return -1;
  const int r = id % kCardsPerDeck;
  return r < kSmallJokerKind ? r / 13 : kJokerSuit;
}

int DefaultCardFace(int id, int) {
  if (id < 0) return 0;
  // Jokers get faces 1 and 2, the same as '2' and '3', so the face alone cannot identify a joker;
  // the suit is needed too.
  return id % kCardsPerDeck % 13 + 1;
}

int DefaultCardScore(int id, int options) {
  // Values are one below the printed rank: 4 is the '5', 9 the '10' and 12 the king. One deck
  // therefore totals 4 * 5 + 8 * 10 = 100 points.
  switch (DefaultCardValue(id, options)) {
    case 4: return 5;
    case 9:
    case 12: return 10;
    default: return 0;
  }
}

int DefaultValueOrder(int value, int level, int) {
  if (value == kSmallJokerValue) return 21;
  if (value == kBigJokerValue) return 22;
  // The level value rises to 20, above the ace's 13 but below the jokers' 21 and 22. With level 1
  // each '2' ranks 20 instead of 1.
  if (value == level) return 20;
  return value;
}

int DefaultCardOrder(int id, int level, int options) {
  return DefaultValueOrder(DefaultCardValue(id, options), level, options);
}

void InstallCardCallbacks(CardValueFn value, CardSuitFn suit, CardFaceFn face, CardScoreFn score,
                          CardOrderFn cardOrder, ValueOrderFn valueOrder) {
  // Null is replaced at this point, so readers can call the loaded pointer without a test. Relaxed
  // ordering is enough because each pointer is used alone and publishes no other data.
  gValue.store(value ? value : &DefaultCardValue, std::memory_order_relaxed);
  gSuit.store(suit ? suit : &DefaultCardSuit, std::memory_order_relaxed);
  gFace.store(face ? face : &DefaultCardFace, std::memory_order_relaxed);
  gScore.store(score ? score : &DefaultCardScore, std::memory_order_relaxed);
  gCardOrder.store(cardOrder ? cardOrder : &DefaultCardOrder, std::memory_order_relaxed);
  gValueOrder.store(valueOrder ? valueOrder : &DefaultValueOrder, std::memory_order_relaxed);
}

CardScoreFn InstalledCardScore() { return gScore.load(std::memory_order_relaxed); }
CardOrderFn InstalledCardOrder() { return gCardOrder.load(std::memory_order_relaxed); }

int GetCardValue(int id, int options) {
  const CardValueFn value = gValue.load(std::memory_order_relaxed);
  // The unsigned cast turns negative ids into large numbers, which skip the table and reach the
  // callback. Skipping the call is valid because the default ignores options.
  if (value == &DefaultCardValue && static_cast<unsigned>(id) < 256u) return kDefaultValues.value[id];
  return value(id, options);
}
int GetCardSuit(int id, int options) { return gSuit.load(std::memory_order_relaxed)(id, options); }
int GetCardFace(int id, int options) { return gFace.load(std::memory_order_relaxed)(id, options); }

int GetValueOrder(int value, int level, int options) {
  const ValueOrderFn order = gValueOrder.load(std::memory_order_relaxed);
  if (order == &DefaultValueOrder) return DefaultValueOrder(value, level, options);
  return order(value, level, options);
}

int GetCardOrder(int id, int level, int options) {
  // Combines the installed value and value-order callbacks; the installed card-order callback is
  // not consulted.
  return GetValueOrder(GetCardValue(id, options), level, options);
}

int CountCardValues(const int* ids, int n, int* counts, int options) {
  int counted = 0;
  // Counts are added to what the caller passes, so clear them first for a fresh tally. For ids 0,
  // 54, 53, -1, 5 the defaults add 2 to slot 1 and 1 to slot 15, and the result is 3.
  for (int i = 0; i < n && ids[i] >= 0; ++i) {
    const int v = GetCardValue(ids[i], options);
    // A callback outside the table's range would write past it.
    if (v >= 0 && v < kValueSlots) counts[v] += 1;
    // Runs even when the value was out of range, so the result can exceed the sum added to counts.
    ++counted;
  }
  return counted;
}

int GetCardStrength(int id) {
  if (id < 0 || id > 107) return -1;
  const int k = id % kCardsPerDeck % 13;
  return k == 0 ? 12 : k - 1;
}

int SuitFaceIndex(int id) {
  // Steps of 14 keep the suits apart: id 14 has face 2 and suit 1, giving 16. With the defaults -1
  // gives -14, so drop empty slots before indexing.
  return GetCardFace(id, 0) + std::min(GetCardSuit(id, 0), 4) * 14;
}

int FillMinusOne(int* ids, int n) {
  // -1 is all bits set: one fill of bytes.
  if (n > 0) std::memset(ids, 0xFF, sizeof(int) * static_cast<std::size_t>(n));
  return -1;
}
