// The general card-pattern family. Sections: counting and value groups; matching; comparison and
// choice of reading; the searches.
#include "rules/CardPatterns.h"

#include <algorithm>
#include <cstring>

#include "rules/Cards.h"

CardPatterns::CardPatterns(int cardTotal, int decks, int options)
    : CardPatterns(cardTotal, decks, options, 0) {}

// The clamps set limits that later code leans on: a total that is not negative keeps the unsigned
// compare in CountValidCards right, and 1 to 4 decks let the open bomb search try sizes up to 16
// at most.
CardPatterns::CardPatterns(int cardTotal, int decks, int options, int defaultLevel)
    : cardTotal_(std::clamp(cardTotal, 0, 216)),
      decks_(std::clamp(decks, 1, 4)),
      options_(options),
      defaultLevel_(defaultLevel) {}

// The level is read anew on each call, so keys follow whatever levelWord_ gives at that moment;
// defaultLevel_ serves only while levelWord_ is unset.
int CardPatterns::GetLevelValue() const { return levelWord_ ? *levelWord_ : defaultLevel_; }

int CardPatterns::Value(int id) const { return GetCardValue(id, options_); }
int CardPatterns::Suit(int id) const { return GetCardSuit(id, options_); }
int CardPatterns::ValueOrder(int value) const {
  return GetValueOrder(value, GetLevelValue(), options_);
}

// Has to run before the first MoveInto on a record. The -1 fill marks free slots, and
// MoveCardsOfValue writes only into those; a record merely zeroed would look full to it.
void CardPatterns::StartPlay(PlayRecord& r, std::uint32_t type, std::uint32_t mask,
                             std::uint32_t key, int count) {
  r.type = static_cast<std::int32_t>(type);
  r.mask = static_cast<std::int32_t>(mask);
  r.key = static_cast<std::int32_t>(key);
  r.count = count;
  FillMinusOne(r.ids, kPlayMaxCards);
}

// The searches blank out the cards they use, so they work on this copy and the caller's hand stays
// whole. The work array must hold kMaxHand ints, and cards beyond that limit are dropped without
// notice.
int CardPatterns::CopyHand(const int* hand, int n, int* work) {
  n = std::clamp(n, 0, kMaxHand);
  std::memcpy(work, hand, sizeof(int) * static_cast<std::size_t>(n));
  return n;
}

// True only when the full n cards were moved. On false, both the record and the work array may be
// partly changed, which is why the searches build a local record and copy it to *p only at the
// end.
bool CardPatterns::MoveInto(PlayRecord& r, int* work, int workN, int value, int n,
                            int suit) const {
  return MoveCardsOfValue(r.ids, kPlayMaxCards, work, workN, value, n, suit) == n;
}

// ---- counting and value groups ----

int CardPatterns::CountValidCards(const int* ids, int n) const {
  // One unsigned compare is both bounds (the total is never negative).
  const auto total = static_cast<unsigned>(cardTotal_);
  int valid = 0;
  // An empty slot of -1 becomes the largest unsigned value, fails the compare and adds 0.
  for (int i = 0; i < n; ++i) valid += static_cast<unsigned>(ids[i]) < total;
  return valid;
}

// Adds to counts without clearing it, so the caller passes a zeroed array. Wild cards go to *wild
// instead of a value. The result is the number of valid cards, including wild ones and those whose
// value lies outside the array.
int CardPatterns::CountByValue(const int* ids, int n, int* counts, int size, int* wild) const {
  int w = 0;
  int valid = 0;
  for (int i = 0; i < n; ++i) {
    const int id = ids[i];
    if (!IsValidId(id)) continue;
    if (IsWildCard(id) && (options_ & 1)) {
      ++w;
    } else {
      const int v = Value(id);
      if (v >= 0 && v < size) counts[v] += 1;
    }
    ++valid;
  }
  // With jokers wild, a hand of two jokers first gives w = 2 and valid = 2. They are then counted
  // under their own values and w drops to 0, so that the same cards are not counted twice.
  if (valid == w && w > 0) {
    // Wild cards alone stand for themselves.
    for (int i = 0; i < n; ++i) {
      if (!IsValidId(ids[i])) continue;
      const int v = Value(ids[i]);
      if (v >= 0 && v < size) counts[v] += 1;
    }
    w = 0;
  }
  if (wild) *wild = w;
  return valid;
}

// Wild means option bit 0 is set and the card's place within its deck is at or past the small
// joker. There is no upper bound on the id here, so callers test IsValidId first.
int CardPatterns::IsWildCard(int id) const {
  return (options_ & 1) && id >= 0 && id % kCardsPerDeck >= kSmallJokerKind ? 1 : 0;
}

// While this answers 0 for each value, SumCounts adds up nothing.
int CardPatterns::IsWildValue(int) const { return 0; }

int CardPatterns::SumCounts(const int* counts, int size, int excluded) const {
  int sum = 0;
  for (int v = 0; v < size; ++v)
    if (v != excluded && IsWildValue(v)) sum += counts[v];
  return sum;
}

// Picks the highest-ordered value that reaches need with the help of wild cards. At least one real
// card of the value is required, so wild cards alone form no group; -1 means none was found.
int CardPatterns::FindValueAtLeast(const int* counts, int size, int need, int wild) const {
  int best = -1;
  int bestOrder = 0;
  for (int v = 0; v < std::min(size, kValueSlots); ++v) {
    if (counts[v] <= 0 || counts[v] + wild < need) continue;
    const int order = ValueOrder(v);
    if (best < 0 || order > bestOrder) {
      best = v;
      bestOrder = order;
    }
  }
  return best;
}

// The reverse choice to FindValueAtLeast: the lowest key that is still strictly above the given
// one, so that a play is beaten as cheaply as possible. A key of 0 therefore asks for the lowest
// group.
int CardPatterns::FindValueGroup(const int* counts, int size, int groupSize, int wild,
                                 std::uint32_t key) const {
  int best = -1;
  std::uint32_t bestKey = 0;
  const int level = GetLevelValue();
  for (int v = 0; v < std::min(size, kValueSlots); ++v) {
    if (counts[v] <= 0 || counts[v] + wild < groupSize) continue;
    // Groups of five or more gain 10000 for each card past four: size 5 adds 10000, size 6 adds
    // 20000. From size 4 upward this equals the key FindSizedGroup stores; change one and the
    // other must follow, or stored keys no longer compare.
    const std::uint32_t k = static_cast<std::uint32_t>(
        GetValueOrder(v, level, options_) + (groupSize >= 5 ? 10000 * groupSize - 40000 : 0));
    if (k > key && (best < 0 || k < bestKey)) {
      best = v;
      bestKey = k;
    }
  }
  return best;
}

int CardPatterns::FindTwoGroups(const int* counts, int size, int size1, int size2, int wild,
                                std::uint32_t key, int* value1, int* value2) const {
  return FindTwoGroupsWith(counts, size, size1, size2, wild, key, value1, value2, false);
}

// Tries each ordered pair of different values and keeps the lowest combined key above the given
// one. The first group's order is multiplied by 10000, so it decides and the second only breaks
// ties: orders 9 and 4 give 90004, which loses to 10 and 2 with 100002.
int CardPatterns::FindTwoGroupsWith(const int* counts, int size, int size1, int size2, int wild,
                                    std::uint32_t key, int* value1, int* value2,
                                    bool wildMakesGroup) const {
  int bestX = -1, bestY = -1;
  std::uint32_t bestKey = 0;
  const int top = std::min(size, kValueSlots);
  for (int x = 0; x < top; ++x) {
    if (counts[x] <= 0 || counts[x] + wild < size1) continue;
    // The first group takes the wild cards it lacks, and only the rest can help the second. With
    // counts 2 and 2, sizes 3 and 2 and one wild card, left is 0 and the second group is already
    // complete.
    const int left = wild - std::max(0, size1 - counts[x]);
    for (int y = 0; y < top; ++y) {
      if (y == x) continue;
      // With wildMakesGroup set, a value without any card of its own can still be the second group
      // when two wild cards remain. FindTwoGroups passes false and so demands a real card.
      const bool present = counts[y] > 0 || (wildMakesGroup && left >= 2);
      if (!present || counts[y] + left < size2) continue;
      const std::uint32_t h =
          static_cast<std::uint32_t>(ValueOrder(x) * 10000 + ValueOrder(y));
      if (h > key && (bestX < 0 || h < bestKey)) {
        bestX = x;
        bestY = y;
        bestKey = h;
      }
    }
  }
  // Without a match both outputs become -1; either pointer may be null.
  if (value1) *value1 = bestX;
  if (value2) *value2 = bestY;
  return bestX >= 0 ? 1 : 0;
}

// Removes a group from counts, spending real cards before wild ones. With need 3, count 2 and one
// wild card, both end at 0. On -1 nothing has changed, and a null wild means no wild cards.
int CardPatterns::TakeValueGroup(int* counts, int size, int need, int* wild) const {
  if (need <= 0) return -1;
  const int w = wild ? *wild : 0;
  const int v = FindValueAtLeast(counts, size, need, w);
  if (v < 0) return -1;
  if (counts[v] < need) {
    if (wild) *wild -= need - counts[v];
    counts[v] = 0;
  } else {
    counts[v] -= need;
  }
  return v;
}

// Wild cards play no part here: only values with a real card count, and the lowest order strictly
// above key wins.
int CardPatterns::FindHigherValue(const int* counts, int size, std::uint32_t key) const {
  int best = -1;
  std::uint32_t bestOrder = 0;
  for (int v = 0; v < std::min(size, kValueSlots); ++v) {
    if (counts[v] <= 0) continue;
    const std::uint32_t order = static_cast<std::uint32_t>(ValueOrder(v));
    if (order > key && (best < 0 || order < bestOrder)) {
      best = v;
      bestOrder = order;
    }
  }
  return best;
}

// Moves up to n cards from source into the free slots of playIds and returns how many went. Each
// card taken leaves -1 behind, so a second call on the same source cannot use it again. A suit of
// -1 accepts any suit.
int CardPatterns::MoveCardsOfValue(int* playIds, int capacity, int* source, int sourceN,
                                   int value, int n, int suit) const {
  if (n <= 0 || capacity <= 0) return 0;
  // Remembers which slots this call filled, so that the sort at the end leaves groups placed by
  // earlier calls alone.
  int slots[kPlayMaxCards];
  int taken = 0;
  int cursor = 0;
  // Fails when the record has no free slot left, and in that case the card stays in source. The
  // cursor only moves forward, because slots behind it are already taken.
  auto append = [&](int i) {
    while (cursor < capacity && playIds[cursor] != -1) ++cursor;
    if (cursor >= capacity || taken >= kPlayMaxCards) return false;
    playIds[cursor] = source[i];
    slots[taken++] = cursor;
    source[i] = -1;
    return true;
  };
  // Real cards go first. A wild card of the wanted value is passed over here and left to the
  // second loop.
  for (int i = 0; i < sourceN && taken < n; ++i) {
    const int id = source[i];
    if (!IsValidId(id) || IsWildCard(id) || Value(id) != value) continue;
    if (suit != -1 && Suit(id) != suit) continue;
    if (!append(i)) break;
  }
  // Wild cards fill only what is still lacking, and they are taken whatever suit was asked for.
  // This is also how a group of jokers counted under their own values gets its cards.
  for (int i = 0; i < sourceN && taken < n; ++i) {
    if (!IsValidId(source[i]) || !IsWildCard(source[i])) continue;
    if (!append(i)) break;
  }
  // Sorts only a complete group, by id: cards met as 60 then 7 are stored as 7 then 60. A short
  // group stays as it is, since MoveInto reports it as failed.
  if (taken == n) {
    int sorted[kPlayMaxCards];
    for (int k = 0; k < taken; ++k) sorted[k] = playIds[slots[k]];
    std::sort(sorted, sorted + taken);
    for (int k = 0; k < taken; ++k) playIds[slots[k]] = sorted[k];
  }
  return taken;
}

// ---- matching ----

bool CardPatterns::MatchStart(int n, const PlayList* list) const {
  // The count test keeps plays[count] inside the list, and n > 0 makes ids[0] readable for
  // MatchSingle.
  return list != nullptr && n > 0 && list->count >= 0 && list->count < kPlayListMax;
}

// Appends readings of the same cards for each type named in mask. The list is not emptied first,
// so the result is also 1 when it already held a reading; start with count 0 to learn about these
// cards alone.
int CardPatterns::MatchPlays(int, const int* ids, int n, PlayList* list,
                             std::uint32_t mask) const {
  if (list == nullptr || ids == nullptr) return 0;
  const int valid = CountValidCards(ids, n);
  if (mask & kPlaySingle) MatchSingle(ids, n, valid, list);
  if (mask & kPlayPair) MatchPair(ids, n, valid, list);
  if (mask & kPlayTriple) MatchTriple(ids, n, valid, list);
  if (mask & kPlayTripleWithPair) MatchTripleWithPair(ids, n, valid, list);
  if (mask & kPlayStraight) MatchStraight(ids, n, valid, list);
  if (mask & kPlayPairRun) MatchPairRun(ids, n, valid, list);
  if (mask & kPlayTripleRun) MatchTripleRun(ids, n, valid, list);
  if (mask & kPlayTriplePairRun) MatchTriplePairRun(ids, n, valid, list);
  if (mask & kPlayBomb) MatchBomb(ids, n, valid, list);
  if (mask & kPlayStraightFlush) MatchStraightFlush(ids, n, valid, list);
  if (mask & kPlaySameValueGroup) MatchSameValueGroup(ids, n, valid, list);
  if (mask & kPlayFourJokers) MatchFourJokers(ids, n, valid, list);
  if (mask & kPlayAnyCards) MatchAnyCards(ids, n, valid, list);
  return list->count > 0 ? 1 : 0;
}

// The single valid card must stand at ids[0]; any other entries are invalid ones. The cleared
// record gives the search a key of 0 to beat.
int CardPatterns::MatchSingle(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 1 || !IsValidId(ids[0])) return 0;
  PlayRecord& r = list->plays[list->count];
  std::memset(&r, 0, sizeof(r));
  if (!FindBiggerSingle(ids, n, &r)) return 0;
  ++list->count;
  return 1;
}

// The matchers reuse the searches for a bigger play. Because valid has to equal the size of the
// play exactly, whatever the search finds uses up the cards, and so is a reading of them and not
// of a part.
int CardPatterns::MatchPair(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 2) return 0;
  return MatchGroupLoop(ids, n, list, kMatchRepeat, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerPair(ids, n, counts, kValueSlots, wild, r);
  });
}

int CardPatterns::MatchTriple(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 3) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerTriple(ids, n, counts, kValueSlots, wild, r);
  });
}

// Passing valid as the size restricts the search to one bomb size. Without it, six equal cards
// could be read as a bomb of four with two left over.
int CardPatterns::MatchBomb(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 4 || valid > kPlayMaxCards) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerBomb(ids, n, counts, kValueSlots, wild, r, valid);
  });
}

int CardPatterns::MatchSameValueGroup(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 6 || valid > 8) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerSameValueGroup(ids, n, counts, kValueSlots, wild, r, valid);
  });
}

int CardPatterns::MatchTripleWithPair(const int* ids, int n, int valid, PlayList* list) const {
  // The record is not cleared first: the caller hands over a zeroed list.
  if (!MatchStart(n, list) || valid != 5) return 0;
  // FindBiggerTripleWithPair compares with the record's key whatever its type says, so a leftover
  // key would hide the lower readings.
  return MatchGroupLoop(ids, n, list, kMatchRepeat | kMatchKeepRecord,
                        [&](const int* counts, int wild, PlayRecord* r) {
                          return FindBiggerTripleWithPair(ids, n, counts, kValueSlots, wild, r);
                        });
}

int CardPatterns::MatchStraight(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 5) return 0;
  int counts[kValueSlots] = {};
  int wild = 0;
  CountByValue(ids, n, counts, kValueSlots, &wild);
  PlayRecord& r = list->plays[list->count];
  std::memset(&r, 0, sizeof(r));
  if (!FindBiggerStraight(ids, n, counts, kValueSlots, wild, &r, 5)) return 0;
  // Climbs from the lowest straight to the highest the cards allow, and only that one is listed.
  // Values 5, 6, 7 with two wild cards give keys 103, 104 and 105; the start at 6 lacks three
  // cards and fails. A failed search leaves r alone, so the last success stays. Starts run from 2
  // to 9, well within the guard.
  for (int guard = 0; guard < 64 && FindBiggerStraight(ids, n, counts, kValueSlots, wild, &r, 5);
       ++guard) {
  }
  ++list->count;
  return 1;
}

int CardPatterns::MatchPairRun(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 4 || valid % 2 != 0 || valid > kPlayMaxCards) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerPairRun(ids, n, counts, kValueSlots, wild, r, valid / 2);
  });
}

int CardPatterns::MatchTripleRun(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 6 || valid % 3 != 0 || valid > kPlayMaxCards) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerTripleRun(ids, n, counts, kValueSlots, wild, r, valid / 3);
  });
}

// Each unit is a triple and a pair, so 10 cards make 2 units, the fewest the search accepts.
int CardPatterns::MatchTriplePairRun(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid < 10 || valid % 5 != 0 || valid > kPlayMaxCards) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerTriplePairRun(ids, n, counts, kValueSlots, wild, r, valid / 5);
  });
}

int CardPatterns::MatchStraightFlush(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 5) return 0;
  return MatchGroupLoop(ids, n, list, kMatchRepeat, [&](const int* counts, int wild, PlayRecord* r) {
    return FindBiggerStraightFlush(ids, n, counts, kValueSlots, wild, r, 5);
  });
}

int CardPatterns::MatchFourJokers(const int* ids, int n, int valid, PlayList* list) const {
  if (!MatchStart(n, list) || valid != 4) return 0;
  return MatchGroupLoop(ids, n, list, kMatchOnce, [&](const int* counts, int wild, PlayRecord* r) {
    return FindFourJokers(ids, n, counts, kValueSlots, wild, r);
  });
}

int CardPatterns::MatchAnyCards(const int* ids, int n, int, PlayList* list) const {
  if (!MatchStart(n, list) || n > kPlayMaxCards) return 0;
  PlayRecord& r = list->plays[list->count];
  // The entries are taken as they stand, so count is n and not the number of valid cards. The key
  // is the constant 1, so by CanBeat one such play does not beat another.
  StartPlay(r, kPlayAnyCards, 0x81767, 1, n);
  std::memcpy(r.ids, ids, sizeof(int) * static_cast<std::size_t>(n));
  ++list->count;
  return 1;
}

// ---- comparison and choice of reading ----

int CardPatterns::CanBeat(const PlayRecord& table, const PlayRecord& candidate) const {
  // The candidate's mask lists the table types it may beat. Across types that bit is enough and
  // the keys are not compared; within one type the key must be strictly higher. A mask of 0, or a
  // table of type 0, shares no bit and gives 0.
  const auto tType = static_cast<std::uint32_t>(table.type);
  if ((tType & static_cast<std::uint32_t>(candidate.mask)) == 0) return 0;
  if (table.type != candidate.type) return 1;
  return static_cast<std::uint32_t>(candidate.key) > static_cast<std::uint32_t>(table.key) ? 1 : 0;
}

// Makes the choice the only reading. The count of plays[0] is not overwritten, so the choice must
// have the same number of cards, as readings of one set of cards do.
void TakePlayReading(PlayList* list, const PlayRecord& choice) {
  PlayRecord& first = list->plays[0];
  first.type = choice.type;
  first.mask = choice.mask;
  first.key = choice.key;
  std::memcpy(first.ids, choice.ids, sizeof(first.ids));
  list->count = 1;
}

// The template game has no rule across types beyond the readings' masks.
int CardPatterns::PickStrongestPlay(PlayList* list) const {
  return PickStrongestWith(list, [](const PlayRecord&, const PlayRecord&) { return true; });
}

int CardPatterns::PickBeatingPlay(const PlayRecord& table, PlayList* list) const {
  return PickBeatingWith(
      table, list, [](const PlayRecord&, const PlayRecord&) { return true; }, [](const PlayRecord&) { return true; });
}

// ---- the searches ----

int CardPatterns::FindBiggerSingle(const int* hand, int n, PlayRecord* p) const {
  // Finds the lowest card that beats p->key, whatever type p holds; pass a key of 0 to get the
  // lowest card. Orders are taken per card and not per value as in the group searches.
  if (p == nullptr || hand == nullptr || n <= 0) return 0;
  const int level = GetLevelValue();
  int best = -1;
  std::uint32_t bestOrder = 0;
  // A -1 ends the hand here, so the cards must be packed to the front: one behind a gap is not
  // considered.
  for (int i = 0; i < n && hand[i] != -1; ++i) {
    if (!IsValidId(hand[i])) continue;
    const auto order = static_cast<std::uint32_t>(GetCardOrder(hand[i], level, options_));
    if (order > static_cast<std::uint32_t>(p->key) && (best < 0 || order < bestOrder)) {
      best = hand[i];
      bestOrder = order;
    }
  }
  if (best < 0) return 0;
  StartPlay(*p, kPlaySingle, kPlaySingle, bestOrder, 1);
  p->ids[0] = best;
  return 1;
}

int CardPatterns::FindGroup(const int* hand, int n, const int* counts, int size, int wild,
                            PlayRecord* p, int groupSize, std::uint32_t type) const {
  // Here p is both question and answer: its key is the one to beat, and it is replaced only on
  // success. The type is not looked at, so the key must come from the same kind of group or be 0.
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0) return 0;
  const int v = FindValueGroup(counts, size, groupSize, wild, static_cast<std::uint32_t>(p->key));
  if (v < 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, type, type, static_cast<std::uint32_t>(GetValueOrder(v, GetLevelValue(), Options())), groupSize);
  // Fails only if counts and wild promise more cards than the hand yields, so they must be counted
  // from this very hand.
  if (!MoveInto(r, work, workN, v, groupSize)) return 0;
  *p = r;
  return 1;
}

int CardPatterns::FindBiggerPair(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p) const {
  return FindGroup(hand, n, counts, size, wild, p, 2, kPlayPair);
}

int CardPatterns::FindBiggerTriple(const int* hand, int n, const int* counts, int size, int wild,
                                   PlayRecord* p) const {
  return FindGroup(hand, n, counts, size, wild, p, 3, kPlayTriple);
}

int CardPatterns::FindSizedGroup(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                                 std::uint32_t type, std::uint32_t mask, int first, int last) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0) return 0;
  // A key counts only against the same type. Over any other play the search starts from 0 and
  // offers its smallest, lowest group.
  const std::uint32_t key = p->type == static_cast<std::int32_t>(type) ? static_cast<std::uint32_t>(p->key) : 0;
  // Sizes rise, so a higher value at the same size is preferred to spending one more card.
  for (int s = first; s <= last && s <= kPlayMaxCards; ++s) {
    const int v = FindValueGroup(counts, size, s, wild, key);
    if (v < 0) continue;
    int work[kMaxHand];
    const int workN = CopyHand(hand, n, work);
    PlayRecord r;
    // Size outranks value: five cards of order 12 get 10012, above four cards of order 14 with key
    // 14. This holds as long as orders stay below 10000.
    StartPlay(r, type, mask, static_cast<std::uint32_t>(ValueOrder(v) + 10000 * (s - 4)), s);
    if (!MoveInto(r, work, workN, v, s)) return 0;
    *p = r;
    return 1;
  }
  return 0;
}

// A bombSize of 0 leaves the size open, from 4 up to four cards per deck, so 4 to 8 with two
// decks. The search itself also stops at kPlayMaxCards.
int CardPatterns::FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p, int bombSize) const {
  return FindSizedGroup(hand, n, counts, size, wild, p, kPlayBomb, 0x1767, bombSize > 0 ? bombSize : 4,
                        bombSize > 0 ? bombSize : decks_ * 4);
}

// With a mask of 0, CanBeat gives 0 for these groups even against their own type.
int CardPatterns::FindBiggerSameValueGroup(const int* hand, int n, const int* counts, int size,
                                           int wild, PlayRecord* p, int groupSize) const {
  return FindSizedGroup(hand, n, counts, size, wild, p, kPlaySameValueGroup, 0, groupSize > 0 ? groupSize : 6,
                        groupSize > 0 ? groupSize : 10);
}

int CardPatterns::FindBiggerTripleWithPair(const int* hand, int n, const int* counts, int size,
                                           int wild, PlayRecord* p) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0) return 0;
  int x = -1, y = -1;
  if (!FindTwoGroups(counts, size, 3, 2, wild, static_cast<std::uint32_t>(p->key), &x, &y))
    return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayTripleWithPair, kPlayTripleWithPair,
            static_cast<std::uint32_t>(ValueOrder(x) * 10000 + ValueOrder(y)), 5);
  // Moving the triple first puts it in slots 0 to 2 and the pair in 3 and 4.
  if (!MoveInto(r, work, workN, x, 3) || !MoveInto(r, work, workN, y, 2)) return 0;
  *p = r;
  return 1;
}

// Shared search for straights, pair runs and triple runs: a number of neighbouring values, each
// width cards wide. It returns the lowest run above the record's key. Counts are read up to index
// 13, hence the demand for a size of at least 14.
int CardPatterns::FindRun(const int* hand, int n, const int* counts, int size, int wild,
                          PlayRecord* p, int values, int width, std::uint32_t type,
                          bool lowestFirst) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < 14) return 0;
  const int cards = values * width;
  if (values < 1 || cards > kPlayMaxCards) return 0;
  std::uint32_t key = 0;
  if (p->type == static_cast<std::int32_t>(type)) {
    // Runs and straights compare only at equal length.
    if (p->count != cards) return 0;
    key = static_cast<std::uint32_t>(p->key);
  }
  // The key is a base plus the lowest value. Three pairs from value 5 get 3005, a straight from 5
  // gets 105.
  const std::uint32_t base = type == kPlayStraight ? 100u : static_cast<std::uint32_t>(values) * 1000u;
  // Runs stay within values 2 to 13, so value 1 and anything above 13 cannot be part of one.
  // Starts rise with the key, so the first that fits is the lowest winning run.
  for (int s = 2; s + values - 1 <= 13; ++s) {
    const std::uint32_t k = base + static_cast<std::uint32_t>(s);
    if (k <= key) continue;
    int shortage = 0;
    // Wild cards may fill gaps anywhere, even a value with no card of its own. Two 4s and one 5
    // lack one card for a run of two pairs, so one wild card is enough.
    for (int v = s; v < s + values; ++v) shortage += std::max(0, width - counts[v]);
    if (shortage > wild) continue;
    int work[kMaxHand];
    const int workN = CopyHand(hand, n, work);
    PlayRecord r;
    StartPlay(r, type, type, k, cards);
    for (int i = 0; i < values; ++i) {
      // Fixes the order in which values land in the record's slots; each MoveInto fills the next
      // free ones.
      const int v = lowestFirst ? s + i : s + values - 1 - i;
      if (!MoveInto(r, work, workN, v, width)) return 0;
    }
    *p = r;
    return 1;
  }
  return 0;
}

int CardPatterns::FindBiggerStraight(const int* hand, int n, const int* counts, int size,
                                     int wild, PlayRecord* p, int length) const {
  if (length != 5) return 0;
  return FindRun(hand, n, counts, size, wild, p, 5, 1, kPlayStraight, true);
}

int CardPatterns::FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild,
                                    PlayRecord* p, int pairs) const {
  if (pairs < 2) return 0;
  return FindRun(hand, n, counts, size, wild, p, pairs, 2, kPlayPairRun, true);
}

int CardPatterns::FindBiggerTripleRun(const int* hand, int n, const int* counts, int size,
                                      int wild, PlayRecord* p, int triples) const {
  if (triples < 2) return 0;
  return FindRun(hand, n, counts, size, wild, p, triples, 3, kPlayTripleRun, true);
}

// Looks for units neighbouring triples and as many neighbouring pairs. The two runs start
// independently, at i and j, and may share values when enough cards are there.
int CardPatterns::FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size,
                                          int wild, PlayRecord* p, int units) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < 14) return 0;
  if (units < 2 || units * 5 > kPlayMaxCards) return 0;
  const int k = units;
  std::uint32_t key = 0;
  if (p->type == static_cast<std::int32_t>(kPlayTriplePairRun)) {
    if (p->count != 5 * k) return 0;
    key = static_cast<std::uint32_t>(p->key);
  }
  int bestI = -1, bestJ = -1;
  std::uint32_t bestKey = 0;
  for (int i = 2; i + k - 1 <= 13; ++i) {
    int c[kValueSlots];
    // Works on a copy, because each start of the triples uses up cards differently. It copies
    // kValueSlots entries whatever size says, so counts must be that long.
    std::memcpy(c, counts, sizeof(c));
    int w = wild;
    bool ok = true;
    for (int v = i; v < i + k && ok; ++v) {
      const int short3 = std::max(0, 3 - c[v]);
      if (short3 > w) ok = false;
      w -= short3;
      // Only what the triple leaves can serve a pair: five cards of a value leave 2 and can do
      // both, four leave 1 and need a wild card.
      c[v] = std::max(0, c[v] - 3);
    }
    if (!ok) continue;
    for (int j = 2; j + k - 1 <= 13; ++j) {
      int shortage = 0;
      for (int v = j; v < j + k; ++v) shortage += std::max(0, 2 - c[v]);
      if (shortage > w) continue;
      // The start of the triples outranks that of the pairs: two units with triples from 5 and
      // pairs from 3 get 20503. Since j is at most 13, it cannot spill into the hundreds.
      const auto h = static_cast<std::uint32_t>(k * 10000 + i * 100 + j);
      if (h > key && (bestI < 0 || h < bestKey)) {
        bestI = i;
        bestJ = j;
        bestKey = h;
      }
    }
  }
  if (bestI < 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayTriplePairRun, kPlayTriplePairRun, bestKey, 5 * k);
  // Triples go in before pairs, so they fill the first 3 * k slots.
  for (int v = bestI; v < bestI + k; ++v)
    if (!MoveInto(r, work, workN, v, 3)) return 0;
  for (int v = bestJ; v < bestJ + k; ++v)
    if (!MoveInto(r, work, workN, v, 2)) return 0;
  *p = r;
  return 1;
}

int CardPatterns::FindBiggerStraightFlush(const int* hand, int n, const int*, int, int wild,
                                          PlayRecord* p, int length) const {
  if (p == nullptr || hand == nullptr || n <= 0 || length < 2 || length > 13) return 0;
  const std::uint32_t key = p->type == static_cast<std::int32_t>(kPlayStraightFlush)
                                ? static_cast<std::uint32_t>(p->key)
                                : 0;
  // The counts passed in know nothing of suits, so the cards are counted again by suit and value.
  // Wild cards are left out, as the wild argument already covers them.
  int bySuit[4][kValueSlots] = {};
  for (int i = 0; i < std::min(n, kMaxHand); ++i) {
    const int id = hand[i];
    if (!IsValidId(id) || IsWildCard(id)) continue;
    const int s = Suit(id), v = Value(id);
    if (s >= 0 && s < 4 && v >= 1 && v <= 13) bySuit[s][v] += 1;
  }
  // Lowest value 0 stands for the run with the 'A' below the '2'.
  int bestSuit = -1, bestLow = -1;
  std::uint32_t bestKey = 0;
  for (int low = 0; low + length - 1 <= 13; ++low) {
    // Starting at 100 keeps the run with the low 'A' above a key of 0; with low alone as its key
    // it would be skipped as not bigger.
    const std::uint32_t k = 100u + static_cast<std::uint32_t>(low);
    if (k <= key || (bestSuit >= 0 && k >= bestKey)) continue;
    // Suits do not rank: the first one whose gaps the wild cards can fill is taken.
    for (int s = 0; s < 4; ++s) {
      int shortage = 0;
      for (int i = 0; i < length; ++i) {
        // For low 0 and length 5 the values are 13, 1, 2, 3, 4; for low 1 they are 1 to 5.
        const int v = low == 0 ? (i == 0 ? 13 : i) : low + i;
        shortage += bySuit[s][v] > 0 ? 0 : 1;
      }
      if (shortage <= wild) {
        bestSuit = s;
        bestLow = low;
        bestKey = k;
        break;
      }
    }
  }
  if (bestSuit < 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayStraightFlush, 0, bestKey, length);
  for (int i = 0; i < length; ++i) {
    const int v = bestLow == 0 ? (i == 0 ? 13 : i) : bestLow + i;
    // The suit binds only real cards; gaps are filled with wild cards of any kind.
    if (!MoveInto(r, work, workN, v, 1, bestSuit)) return 0;
  }
  *p = r;
  return 1;
}

int CardPatterns::FindFourJokers(const int* hand, int n, const int* counts, int size, int,
                                 PlayRecord* p) const {
  if (p == nullptr || hand == nullptr || counts == nullptr || n <= 0 || size < kValueSlots)
    return 0;
  // Exactly two of each joker, with no wild card standing in. When jokers are wild, CountByValue
  // fills these counts only for a hand made up of jokers alone.
  if (counts[kSmallJokerValue] != 2 || counts[kBigJokerValue] != 2) return 0;
  // The key is the same for each such play, so one already on the table cannot be beaten by
  // another.
  if (p->type == static_cast<std::int32_t>(kPlayFourJokers) && p->key != 0) return 0;
  int work[kMaxHand];
  const int workN = CopyHand(hand, n, work);
  PlayRecord r;
  StartPlay(r, kPlayFourJokers, 0x81767, 1, 4);
  if (!MoveInto(r, work, workN, kSmallJokerValue, 2) || !MoveInto(r, work, workN, kBigJokerValue, 2))
    return 0;
  *p = r;
  return 1;
}
