// This game's overrides of the pattern family and its own plays (5-10-K, jokers). Sections:
// groups; comparison; matching; the searches.
#include "rules/ZelkPatterns.h"

#include <algorithm>
#include <cstring>

#include "rules/Cards.h"

namespace {

// Each mask holds the table play types that a play may answer. The searches store it in the record
// through StartPlay, and CanBeat tests the table's type against it before it looks at any key.
constexpr std::uint32_t kBombMask = 0x781767;
constexpr std::uint32_t kFourJokersMask = 0x381767;
constexpr std::uint32_t kThreeJokersMask = 0x701767;
constexpr std::uint32_t kMixedMask = 0x100767;
constexpr std::uint32_t kSuitedMask = 0x300767;
// Indexes into the counts arrays, not face numbers: '5' sits at 4, '10' at 9, and the ace comes
// after the king at 13, which leaves 1 for '2'.
constexpr int kFive = 4, kTen = 9, kKing = 12, kAce = 13;

bool IsType(const PlayRecord& p, std::uint32_t type) {
  return static_cast<std::uint32_t>(p.type) == type;
}

// These types can be laid in several lengths, and PickBeatingPlay wants a reading of them to have
// as many cards as the table's play.
bool LengthBound(std::uint32_t type) {
  return type == kPlayStraight || type == kPlayPairRun || type == kPlayTripleRun ||
         type == kPlayTriplePairRun;
}

}  // namespace

ZelkPatterns::ZelkPatterns(int options) : CardPatterns(108, 2, options, 1) {}

// Jokers stand in for other cards only when bit 0 of the options is set; without it no value is
// wild.
int ZelkPatterns::IsWildValue(int value) const {
  return (options_ & 1) && (value == kSmallJokerValue || value == kBigJokerValue) ? 1 : 0;
}

int ZelkPatterns::FindValueGroup(const int* counts, int size, int groupSize, int wild,
                                 std::uint32_t key) const {
  // The clamp keeps a caller's larger size from reaching past the kValueSlots entries of counts.
  return CardPatterns::FindValueGroup(counts, std::min(size, kValueSlots), groupSize, wild, key);
}

int ZelkPatterns::FindTwoGroups(const int* counts, int size, int size1, int size2, int wild,
                                std::uint32_t key, int* value1, int* value2) const {
  return FindTwoGroupsWith(counts, size, size1, size2, wild, key, value1, value2, true);
}

// ---- comparison ----

bool ZelkPatterns::CrossTypeBeats(std::uint32_t tType, int tCount, int tFirst, std::uint32_t cType,
                                  int cCount, int cFirst) {
  // The first two rules mirror each other, so exactly one side wins. A 5-card bomb whose first
  // card has strength 6 loses to three jokers; at strength 7 it beats them, as does any bomb of 6
  // or more. Change both together, and the matching limits in FindBiggerBomb and FindThreeJokers.
  if (tType == kPlayBomb && cType == kPlayThreeJokers)
    return tCount < 5 || (tCount == 5 && GetCardStrength(tFirst) <= 6);
  if (tType == kPlayThreeJokers && cType == kPlayBomb)
    return cCount >= 6 || (cCount == 5 && GetCardStrength(cFirst) >= 7);
  // Four jokers beat bombs of up to 6 cards and lose to 7 or more; again the two lines are one
  // rule seen from both sides.
  if (tType == kPlayBomb && cType == kPlayFourJokers) return tCount < 7;
  if (tType == kPlayFourJokers && cType == kPlayBomb) return cCount >= 7;
  // Pairs of types without a rule here count as beaten, so a caller must have ruled out the
  // impossible ones first, as CanBeat does with the mask.
  return true;
}

int ZelkPatterns::CanBeat(const PlayRecord& table, const PlayRecord& candidate) const {
  const auto tType = static_cast<std::uint32_t>(table.type);
  const auto cType = static_cast<std::uint32_t>(candidate.type);
  // Without the table type's bit in the candidate's mask there is no answer, whatever the keys
  // are.
  if ((tType & static_cast<std::uint32_t>(candidate.mask)) == 0) return 0;
  // Within one type the key must be strictly higher, so an equal play does not beat the table.
  // Bomb keys include the size, so a longer bomb wins here without a separate count test.
  if (tType == cType)
    return static_cast<std::uint32_t>(candidate.key) > static_cast<std::uint32_t>(table.key) ? 1 : 0;
  return CrossTypeBeats(tType, table.count, table.ids[0], cType, candidate.count,
                        candidate.ids[0])
             ? 1
             : 0;
}

int ZelkPatterns::PickStrongestPlay(PlayList* list) const {
  // A null, empty or one-entry list leaves nothing to choose and still gives 1, so the result does
  // not prove that a play was found.
  if (list == nullptr || list->count <= 1) return 1;
  // All readings of one selection share its cards: the first reading stands for both sides.
  const int cards = list->plays[0].count;
  const int first = list->plays[0].ids[0];
  return PickStrongestWith(list, [&](const PlayRecord& held, const PlayRecord& r) {
    return CrossTypeBeats(static_cast<std::uint32_t>(held.type), cards, first, static_cast<std::uint32_t>(r.type),
                          cards, first);
  });
}

int ZelkPatterns::PickBeatingPlay(const PlayRecord& table, PlayList* list) const {
  // The first callback settles different types, with each record's own count and first card
  // because table and throw hold different cards. The second is false for a run whose card count
  // differs from the table's: a 6-card straight is no answer to a 5-card one.
  return PickBeatingWith(
      table, list,
      [&](const PlayRecord& held, const PlayRecord& r) {
        return CrossTypeBeats(static_cast<std::uint32_t>(held.type), held.count, held.ids[0],
                              static_cast<std::uint32_t>(r.type), r.count, r.ids[0]);
      },
      [&](const PlayRecord& r) { return !(LengthBound(static_cast<std::uint32_t>(r.type)) && r.count != table.count); });
}

// ---- matching ----

int ZelkPatterns::MatchGamePlays(int, const int* ids, int n, int specialsOnly, PlayList* list,
                                 std::uint32_t mask) const {
  // Tries each play type whose bit is in the mask and collects the readings in the list. The chair
  // is not used. The valid cards are counted once here, and the matchers below compare that number
  // with the size their play needs.
  if (list == nullptr || ids == nullptr) return 0;
  const int valid = CountValidCards(ids, n);
  // With specialsOnly set, just the 5-10-K plays, bombs and joker plays are tried, even if the
  // mask names ordinary types.
  if (!specialsOnly) {
    if (mask & kPlaySingle) MatchSingle(ids, n, valid, list);
    if (mask & kPlayPair) MatchPair(ids, n, valid, list);
    if (mask & kPlayTriple) MatchTriple(ids, n, valid, list);
    if (mask & kPlayTripleWithPair) MatchTripleWithPair(ids, n, valid, list);
    if (mask & kPlayStraight) MatchStraight(ids, n, valid, list);
    if (mask & kPlayPairRun) MatchPairRun(ids, n, valid, list);
    if (mask & kPlayTripleRun) MatchTripleRun(ids, n, valid, list);
    if (mask & kPlayTriplePairRun) MatchTriplePairRun(ids, n, valid, list);
  }
  if (mask & kPlayMixed510K) MatchMixed510K(ids, n, valid, list);
  if (mask & kPlaySuited510K) MatchSuited510K(ids, n, valid, list);
  if (mask & kPlayBomb) MatchBomb(ids, n, valid, list);
  if (mask & kPlayThreeJokers) MatchThreeJokers(ids, n, valid, list);
  if (mask & kPlayFourJokers) MatchFourJokers(ids, n, valid, list);
  return list->count > 0 ? 1 : 0;
}

int ZelkPatterns::MatchTriple(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 3) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    // When the loop hands in no wild cards, the number is taken from the counts. Three of them
    // would leave no natural card to fix the triple's value, so that reading is refused.
    if (wild == 0) {
      wild = SumCounts(counts, kValueSlots, 0);
      if (wild >= 3) return 0;
    }
    return FindBiggerTriple(ids, n, counts, kValueSlots, wild, r);
  });
}

int ZelkPatterns::MatchBomb(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 4 || valid > kPlayMaxCards) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    if (wild > 0) return 0;
    const int wildValues = SumCounts(counts, kValueSlots, 0);
    // At least one card must be natural, or nothing would give the bomb its value.
    if (wildValues == valid) return 0;
    // Passing the valid count as bombSize makes the search exact: six cards of which only five
    // share a value do not pass as a 5-card bomb.
    return FindBiggerBomb(ids, n, counts, kValueSlots, wildValues, r, valid);
  });
}

int ZelkPatterns::MatchStraight(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 5) return 0;
  return MatchGroupLoop(ids, n, list, kMatchRepeat, [&](const int* counts, int wild, PlayRecord* r) {
    // The valid count is the wanted length, so the straight must use up the whole selection; more
    // than 12 cards fail in FindBiggerStraight.
    return FindBiggerStraight(ids, n, counts, kValueSlots, wild, r, valid);
  });
}

int ZelkPatterns::MatchMixed510K(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 3) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindMixed510K(ids, n, counts, kValueSlots, wild, r);
  });
}

int ZelkPatterns::MatchSuited510K(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 3) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    // Suit -1 leaves the choice of suit to the search.
    return FindSuited510K(ids, n, counts, kValueSlots, wild, r, -1);
  });
}

int ZelkPatterns::MatchThreeJokers(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 3) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindThreeJokers(ids, n, counts, kValueSlots, wild, r);
  });
}

// ---- the searches ----

int ZelkPatterns::FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p, int bombSize) const {
  // On entry p holds the play to beat, on success the bomb found; on failure it is left as it was.
  // A positive bombSize asks for exactly that size, otherwise sizes are tried from the smallest
  // allowed upwards. The other searches here use p the same way.
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0) return 0;
  const bool onBomb = IsType(*p, kPlayBomb);
  const bool onThree = IsType(*p, kPlayThreeJokers);
  const bool onFour = IsType(*p, kPlayFourJokers);
  // On anything but a bomb the key to beat is 0, so a bomb of any value will do, subject to the
  // joker limits below.
  std::uint32_t key = onBomb ? static_cast<std::uint32_t>(p->key) : 0;
  int minSize = 4;
  // Against three jokers a 5-card bomb must be of '10' or higher (order 9 and up).
  std::uint32_t fiveOnThree = 0;
  if (onThree) {
    key = 0;
    minSize = 5;
    fiveOnThree = 10008;
    if (bombSize > 0 && bombSize < 5) return 0;
  }
  if (onFour) {
    key = 0;
    if (bombSize > 0 && bombSize < 7) return 0;
    if (bombSize <= 0) minSize = 7;
  }
  // Two decks hold eight cards of a value, which caps the open search at 8.
  int first = minSize, last = decks_ * 4;
  if (bombSize > 0) {
    if (onBomb && p->count > bombSize) return 0;
    first = last = bombSize;
  }
  // No value reaches a group of more than its count plus the wild cards: beyond that no size
  // can be found, and most hands hold no bomb at all.
  int largest = 0;
  for (int v = 0; v < std::min(size, kValueSlots); ++v) largest = std::max(largest, counts[v]);
  for (int s = first; s <= last && s <= kPlayMaxCards; ++s) {
    // With at most 4 cards of one value and 1 wild card, for example, the loop ends at size 6.
    if (s > largest + wild) break;
    if (onBomb && s < p->count) continue;
    // The special limit holds for size 5 only; from 6 cards on, a bomb of any value beats three
    // jokers.
    const std::uint32_t beat = onThree && s == 5 ? fiveOnThree : key;
    const int v = FindValueGroup(counts, size, s, wild, beat);
    if (v < 0) continue;
    int work[kMaxHand];
    const int workN = CopyHand(hand, n, work);
    PlayRecord r;
    // Each card above four adds 10000 to the key, so size outranks value: a 5-card bomb of order 9
    // gets 10009, a 6-card one of order 3 gets 20003.
    StartPlay(r, kPlayBomb, kBombMask,
              static_cast<std::uint32_t>(ValueOrder(v) + 10000 * (s - 4)), s);
    if (!MoveInto(r, work, workN, v, s)) return 0;
    *p = r;
    return 1;
  }
  return 0;
}

int ZelkPatterns::FindBiggerStraight(const int* hand, int n, const int* counts, int size,
                                     int wild, PlayRecord* p, int length) const {
  if (length < 5 || length > 12) return 0;
  return FindRun(hand, n, counts, size, wild, p, length, 1, kPlayStraight, false);
}

int ZelkPatterns::FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild,
                                    PlayRecord* p, int pairs) const {
  // The length counts pairs, not cards: three pairs are a 6-card run, and FindRun gets 2 as the
  // copies per value.
  if (pairs < 3) return 0;
  return FindRun(hand, n, counts, size, wild, p, pairs, 2, kPlayPairRun, false);
}

int ZelkPatterns::FindBiggerTripleRun(const int* hand, int n, const int* counts, int size,
                                      int wild, PlayRecord* p, int triples) const {
  if (triples < 2) return 0;
  return FindRun(hand, n, counts, size, wild, p, triples, 3, kPlayTripleRun, false);
}

namespace {

// Pair values for the triple-pair run: k distinct values of 1..13 in increasing lexicographic
// order, each short of 2 cards by at most the wild cards left; the first combination whose key
// beats `beat` wins.
struct PairCombo {
  // Points at the local copy made in one attempt, so it may be read only while Search runs;
  // afterwards the caller uses just base and chosen.
  const int* counts;
  const int* order;
  int k;
  std::uint32_t base;
  std::uint32_t beat;
  // Filled by depth; the first k entries are meaningful once Search has returned true.
  int chosen[13];
  bool Search(int depth, int from, int wild, std::uint32_t sum) {
    if (depth == k) return base + sum > beat;
    // The upper bound leaves room for the values still to be chosen: with k = 2 the first goes up
    // to 12 and the second up to 13.
    for (int v = from; v <= 13 - (k - depth - 1); ++v) {
      // A lone card needs one wild card and an absent value two. The wild count is passed down by
      // value, so stepping back restores it.
      const int need = std::max(0, 2 - counts[v]);
      if (need > wild) continue;
      chosen[depth] = v;
      if (Search(depth + 1, v + 1, wild - need, sum + static_cast<std::uint32_t>(order[v])))
        return true;
    }
    return false;
  }
};

}  // namespace

int ZelkPatterns::FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size,
                                          int wild, PlayRecord* p, int units) const {
  // Value 13 is read from the counts, so at least 14 slots are needed.
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < 14) return 0;
  const int k = units;
  if (k < 2 || 5 * k > kPlayMaxCards || k > 13) return 0;
  std::uint32_t beat = 0;
  if (IsType(*p, kPlayTriplePairRun)) {
    // Only a run of the same number of units can answer another one.
    if (p->count != 5 * k) return 0;
    beat = static_cast<std::uint32_t>(p->key);
  }
  int order[kValueSlots];
  for (int v = 0; v < kValueSlots; ++v) order[v] = ValueOrder(v);

  int triples[13];
  // Takes the k triples out of a fresh copy of the counts, then looks for k pairs in what is left
  // with the remaining wild cards. Each call needs its own copy because a failed attempt has
  // already emptied some values.
  auto attempt = [&](std::uint32_t base, PairCombo& combo) {
    int c[kValueSlots];
    std::memcpy(c, counts, sizeof(c));
    int w = wild;
    for (int i = 0; i < k; ++i) {
      const int v = triples[i];
      // A value holding a bomb is never broken into a triple here.
      if (c[v] >= 4 || 3 - c[v] > w) return false;
      w -= 3 - c[v];
      // Emptied so that the triple's cards are not counted again for a pair.
      c[v] = 0;
    }
    combo = PairCombo{c, order, k, base, beat, {}};
    return combo.Search(0, 1, w, 0);
  };
  PairCombo combo{};
  bool found = false;
  // Starts are tried from low to high, so the lowest run that can beat the table is taken. For k =
  // 2 the last start is 12, king and ace. The start weighs 10000 in the key, far more than the
  // pair orders.
  for (int t = 1; t <= 14 - k && !found; ++t) {
    for (int i = 0; i < k; ++i) triples[i] = t + i;
    found = attempt(10000u * static_cast<std::uint32_t>(t), combo);
  }
  // The ace may also stand below '2', as in A-2-3. This run has base 0, the lowest of all, yet is
  // tried last, and it needs at least one natural ace.
  if (!found && counts[kAce] > 0) {
    triples[0] = kAce;
    for (int i = 1; i < k; ++i) triples[i] = i;
    found = attempt(0, combo);
  }
  if (!found) return 0;
  // Search reports just success, so the key is rebuilt from its choice: start 3 with pair orders 5
  // and 8 gives 30013.
  std::uint32_t key = combo.base;
  for (int i = 0; i < k; ++i) key += static_cast<std::uint32_t>(order[combo.chosen[i]]);
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayTriplePairRun, kPlayTriplePairRun, key, 5 * k);
  for (int i = 0; i < k; ++i)
    if (!MoveInto(r, work, workN, triples[i], 3)) return 0;
  for (int i = 0; i < k; ++i)
    if (!MoveInto(r, work, workN, combo.chosen[i], 2)) return 0;
  *p = r;
  return 1;
}

int ZelkPatterns::FindFourJokers(const int* hand, int n, const int* counts, int size, int,
                                 PlayRecord* p) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < kValueSlots)
    return 0;
  // All four jokers are needed; they are used as themselves, whatever the wild option says.
  if (counts[kSmallJokerValue] != 2 || counts[kBigJokerValue] != 2) return 0;
  // A found play has key 1, so a second set of four jokers is refused; the next line keeps the
  // 7-card limit of CrossTypeBeats.
  if (IsType(*p, kPlayFourJokers) && p->key != 0) return 0;
  if (IsType(*p, kPlayBomb) && p->count >= 7) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayFourJokers, kFourJokersMask, 1, 4);
  if (!MoveInto(r, work, workN, kSmallJokerValue, 2) || !MoveInto(r, work, workN, kBigJokerValue, 2))
    return 0;
  *p = r;
  return 1;
}

int ZelkPatterns::FindThreeJokers(const int* hand, int n, const int* counts, int size, int,
                                  PlayRecord* p) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < kValueSlots)
    return 0;
  const int small = counts[kSmallJokerValue], big = counts[kBigJokerValue];
  // Exactly three jokers in the hand, two of one kind and one of the other. A hand with all four
  // gives no three-joker play.
  if (!((small == 2 && big == 1) || (small == 1 && big == 2))) return 0;
  if ((IsType(*p, kPlayFourJokers) || IsType(*p, kPlayThreeJokers)) && p->key != 0) return 0;
  // The same limit as in CrossTypeBeats: bombs of 6 or more, or of 5 from strength 7, are not
  // answered.
  if (IsType(*p, kPlayBomb) &&
      (p->count >= 6 || (p->count == 5 && GetCardStrength(p->ids[0]) >= 7)))
    return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayThreeJokers, kThreeJokersMask, 1, 3);
  if (!MoveInto(r, work, workN, kSmallJokerValue, small) ||
      !MoveInto(r, work, workN, kBigJokerValue, big))
    return 0;
  *p = r;
  return 1;
}

namespace {

// No 5-10-K play, mixed or suited, answers a bomb or a joker play.
bool BlocksFiveTenKing(const PlayRecord& p) {
  return IsType(p, kPlayBomb) || IsType(p, kPlayThreeJokers) || IsType(p, kPlayFourJokers);
}

}  // namespace

// Adds to the array it is given, so the caller must zero it first. Invalid ids such as padding and
// wild cards are left out, so a wild joker cannot fill a place in a 5-10-K.
void ZelkPatterns::CountBySuit(const int* hand, int n, int (&bySuit)[4][kValueSlots]) const {
  for (int i = 0; i < std::min(n, kMaxHand); ++i) {
    const int id = hand[i];
    if (!IsValidId(id) || IsWildCard(id)) continue;
    const int s = Suit(id), v = Value(id);
    if (s >= 0 && s < 4 && v >= 0 && v < kValueSlots) bySuit[s][v] += 1;
  }
}

int ZelkPatterns::FindMixed510K(const int* hand, int n, const int* counts, int size, int,
                                PlayRecord* p) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size <= kKing) return 0;
  if (counts[kFive] <= 0 || counts[kTen] <= 0 || counts[kKing] <= 0) return 0;
  // Mixed sets share one key, the king's order, so none beats another, and a suited set stands
  // above them.
  if (BlocksFiveTenKing(*p) || IsType(*p, kPlayMixed510K) || IsType(*p, kPlaySuited510K)) return 0;
  int bySuit[4][kValueSlots] = {};
  CountBySuit(hand, n, bySuit);
  // Complete one-suit sets are worth more: keep them out of a mixed set.
  for (auto& suit : bySuit) {
    // Two kings, one '10' and one '5' of a suit make one set and leave a single king. Afterwards
    // each suit lacks at least one of the three values, so the cards picked below cannot all be of
    // one suit.
    const int sets = std::min({suit[kFive], suit[kTen], suit[kKing]});
    suit[kFive] -= sets;
    suit[kTen] -= sets;
    suit[kKing] -= sets;
  }
  int pick[3] = {-1, -1, -1};
  const int values[3] = {kKing, kTen, kFive};
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 4 && pick[i] < 0; ++s)
      if (bySuit[s][values[i]] > 0) pick[i] = s;
  // A hand whose only 5-10-K is of one suit ends here and is left to FindSuited510K.
  if (pick[0] < 0 || pick[1] < 0 || pick[2] < 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayMixed510K, kMixedMask, static_cast<std::uint32_t>(ValueOrder(kKing)), 3);
  for (int i = 0; i < 3; ++i)
    if (!MoveInto(r, work, workN, values[i], 1, pick[i])) return 0;
  *p = r;
  return 1;
}

int ZelkPatterns::FindSuited510K(const int* hand, int n, const int* counts, int size, int,
                                 PlayRecord* p, int suit) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size <= kKing) return 0;
  if (counts[kFive] <= 0 || counts[kTen] <= 0 || counts[kKing] <= 0) return 0;
  if (BlocksFiveTenKing(*p) || suit < -1 || suit > 3) return 0;
  int bySuit[4][kValueSlots] = {};
  CountBySuit(hand, n, bySuit);
  const bool onSuited = IsType(*p, kPlaySuited510K);
  // The suit number is the rank of a suited set: on a table set of suit 1, only suits 2 and 3 are
  // usable.
  auto usable = [&](int s) {
    return bySuit[s][kFive] > 0 && bySuit[s][kTen] > 0 && bySuit[s][kKing] > 0 &&
           (!onSuited || s > p->key);
  };
  int chosen = -1;
  if (suit == -1) {
    // The loop runs on after a hit, so the highest usable suit is chosen, not the lowest that
    // would do: with sets in suits 0 and 2 it takes 2.
    for (int s = 0; s < 4; ++s)
      if (usable(s)) chosen = s;
  } else if (usable(suit)) {
    chosen = suit;
  }
  if (chosen < 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  // The suit becomes the key, which is what CanBeat and the test in usable compare.
  StartPlay(r, kPlaySuited510K, kSuitedMask, static_cast<std::uint32_t>(chosen), 3);
  const int values[3] = {kKing, kTen, kFive};
  for (int v : values)
    if (!MoveInto(r, work, workN, v, 1, chosen)) return 0;
  *p = r;
  return 1;
}
