// Card questions of the table view, answered by temporary rules objects.
#include "cardgame/zelk/ZelkHandLogic.h"

#include <algorithm>
#include <cstring>

#include "rules/Cards.h"
#include "rules/ZelkRules.h"

namespace {

// Answers questions about a hand by cleaning its id list into a HandList and putting a rules
// object to work on it. HintSearch holds the hand's value counts and tries one category of play
// after another; the hint, big-bomb and auto-play functions are built on it. The group-keeping
// searches feed each play found back in as the next one to beat until one splits no group.
// Selection reading goes through the rules' matcher instead. The remaining functions sort and
// group cards or make small decisions on plain numbers.
constexpr int kAnyChair = 0;
// Every search walks up from the play found before; plays are bounded by the 108 cards, so a
// walk that has not ended by then has stopped advancing.
constexpr int kWalkLimit = 256;

void ClearIds(int* ids, int n) {
  for (int i = 0; i < n; ++i) ids[i] = kNoCard;
}

int CountJokers(const int* hand, int n) {
  int jokers = 0;
  for (int i = 0; i < n; ++i) {
    if (hand[i] < 0) continue;
    const int v = GetCardValue(hand[i]);
    if (v == kSmallJokerValue || v == kBigJokerValue) ++jokers;
  }
  return jokers;
}

// Only the first id is examined, which suits the singles and pairs this is used for.
bool IsJokerPlay(const PlayRecord& r) {
  if (r.count <= 0) return false;
  const int v = GetCardValue(r.ids[0]);
  return v == kSmallJokerValue || v == kBigJokerValue;
}

// The ids the hand gives the rules: at most 64, −1 past the end.
struct HandList {
  int ids[kZelkHandIds];
  int n = 0;
  // Negative entries are skipped and the gaps closed, so n may be smaller than count. Valid ids
  // after the first 64 are ignored.
  HandList(const int* hand, int count) {
    ClearIds(ids, kZelkHandIds);
    for (int i = 0; i < count && n < kZelkHandIds; ++i)
      if (hand[i] >= 0) ids[n++] = hand[i];
  }
};

// Per-value counts of the found play against the hand's: values 0..last are compared.
bool KeepsGroups(const PlayRecord& play, const int* handCounts, int lastValue) {
  int found[kValueSlots] = {};
  const int n = std::clamp(play.count, 0, kPlayMaxCards);
  CountCardValues(play.ids, n, found, 0);
  // Values the play does not use are skipped. Taking two of three equal cards compares 2 with 3
  // and fails; taking all three passes.
  for (int v = 0; v <= lastValue && v < kValueSlots; ++v)
    if (found[v] != 0 && found[v] != handCounts[v]) return false;
  return true;
}

class HintSearch {
 public:
  // Keeps a reference to the hand, so the HandList must outlive the search. The options are
  // changed before the cards are counted, so that the counts and the later searches work under the
  // same options.
  HintSearch(const HandList& hand, int jokersWild) : hand_(hand) {
    if (!jokersWild) rules_.Game().SetOptions(static_cast<int>(rules_.Options() & ~1u));
    rules_.CountByValue(hand_.ids, hand_.n, counts_, kValueSlots, &wild_);
    jokers_ = CountJokers(hand_.ids, hand_.n);
  }

  // Each step starts again from the play to beat; a step that finds nothing must not leave a
  // half-written record behind.
  template <typename Fn>
  bool Try(const PlayRecord& t, PlayRecord* r, Fn&& search) {
    *r = t;
    if (search(r)) return true;
    *r = t;
    return false;
  }

  // Tries the categories in a fixed order and stops at the first hit, so the order of the blocks
  // decides which hint is given. Each block needs its category bit in mask and a play to beat
  // whose type fits. On failure r holds the play to beat again.
  int Run(const PlayRecord& t, PlayRecord* r, std::uint32_t mask, int suit, int specialsOnly,
          bool descending) {
    const int* h = hand_.ids;
    const int n = hand_.n;
    const int* c = counts_;
    const int w = wild_;
    // Builds a search over the sizes from..to, both included, ending at the first size that gives
    // a play. The returned function holds fn by reference, so it has to be called within the same
    // expression, as the calls below do; storing it for later would leave a dangling reference.
    auto sized = [&](int from, int to, auto&& fn) {
      return [&, from, to](PlayRecord* p) {
        if (!descending) {
          for (int s = from; s <= to; ++s)
            if (Try(t, p, [&](PlayRecord* q) { return fn(q, s) != 0; })) return true;
        } else {
          for (int s = to; s >= from; --s)
            if (Try(t, p, [&](PlayRecord* q) { return fn(q, s) != 0; })) return true;
        }
        return false;
      };
    };
    // Three or more jokers are not broken up for a single or a pair.
    auto jokerRuleRefuses = [&](const PlayRecord& p) {
      return !descending && jokers_ >= 3 && IsJokerPlay(p);
    };
    // With specialsOnly set, the search starts at the 510K sets, and ordinary plays are not
    // considered even if mask allows them.
    if (!specialsOnly) {
      if ((mask & kPlaySingle) && ZelkPlayFits(t.type, kPlaySingle)) {
        if (Try(t, r, [&](PlayRecord* p) { return rules_.FindBiggerSingle(h, n, p) != 0; })) {
          // A refused joker single does not end the search: the record is reset to the play to
          // beat and pairs and later categories get their turn. With three jokers in hand, a hint
          // of one joker is passed over this way.
          if (!jokerRuleRefuses(*r)) return 1;
          *r = t;
        }
      }
      if ((mask & kPlayPair) && ZelkPlayFits(t.type, kPlayPair)) {
        if (Try(t, r, [&](PlayRecord* p) { return rules_.FindBiggerPair(h, n, c, kValueSlots, w, p) != 0; })) {
          if (!jokerRuleRefuses(*r)) return 1;
          *r = t;
        }
      }
      if ((mask & kPlayTriple) && ZelkPlayFits(t.type, kPlayTriple) &&
          Try(t, r, [&](PlayRecord* p) { return rules_.FindBiggerTriple(h, n, c, kValueSlots, w, p) != 0; }))
        return 1;
      if ((mask & kPlayTripleWithPair) && ZelkPlayFits(t.type, kPlayTripleWithPair) &&
          Try(t, r, [&](PlayRecord* p) {
            return rules_.FindBiggerTripleWithPair(h, n, c, kValueSlots, w, p) != 0;
          }))
        return 1;
      if ((mask & kPlayStraight) && ZelkPlayFits(t.type, kPlayStraight) &&
          sized(5, 12, [&](PlayRecord* p, int s) {
            return rules_.FindBiggerStraight(h, n, c, kValueSlots, w, p, s);
          })(r))
        return 1;
      if ((mask & kPlayPairRun) && ZelkPlayFits(t.type, kPlayPairRun) &&
          sized(2, 12, [&](PlayRecord* p, int s) {
            return rules_.FindBiggerPairRun(h, n, c, kValueSlots, w, p, s);
          })(r))
        return 1;
      if ((mask & kPlayTripleRun) && ZelkPlayFits(t.type, kPlayTripleRun) &&
          sized(2, 12, [&](PlayRecord* p, int s) {
            return rules_.FindBiggerTripleRun(h, n, c, kValueSlots, w, p, s);
          })(r))
        return 1;
      if ((mask & kPlayTriplePairRun) && ZelkPlayFits(t.type, kPlayTriplePairRun) &&
          sized(2, 12, [&](PlayRecord* p, int s) {
            return rules_.FindBiggerTriplePairRun(h, n, c, kValueSlots, w, p, s);
          })(r))
        return 1;
    }
    if ((mask & kPlayMixed510K) && ZelkPlayFits(t.type, 0x100767) &&
        Try(t, r, [&](PlayRecord* p) { return rules_.FindMixed510K(h, n, c, kValueSlots, w, p) != 0; }))
      return 1;
    if ((mask & kPlaySuited510K) && ZelkPlayFits(t.type, 0x300767) &&
        Try(t, r, [&](PlayRecord* p) { return rules_.FindSuited510K(h, n, c, kValueSlots, w, p, suit) != 0; }))
      return 1;
    // Bombs come after both 510K kinds. In ascending order a four-card bomb that beats the table
    // is found before a five-card one, which keeps the larger bombs in hand.
    if ((mask & kPlayBomb) && ZelkPlayFits(t.type, kZelkBombAnswerMask) &&
        sized(4, 12, [&](PlayRecord* p, int s) {
          return rules_.FindBiggerBomb(h, n, c, kValueSlots, w, p, s);
        })(r))
      return 1;
    if ((mask & kPlayThreeJokers) && ZelkPlayFits(t.type, 0x701767) &&
        Try(t, r, [&](PlayRecord* p) { return rules_.FindThreeJokers(h, n, c, kValueSlots, w, p) != 0; }))
      return 1;
    if ((mask & kPlayFourJokers) && ZelkPlayFits(t.type, 0x81767) &&
        Try(t, r, [&](PlayRecord* p) { return rules_.FindFourJokers(h, n, c, kValueSlots, w, p) != 0; }))
      return 1;
    *r = t;
    return 0;
  }

  // Applies the same fit test as Run but walks down from 12 cards to 7, so the largest bomb that
  // beats the play wins. A hand whose best bomb has six cards gives 0.
  int BigBomb(const PlayRecord& t, PlayRecord* r, std::uint32_t mask) {
    if (!(mask & kPlayBomb) || !ZelkPlayFits(t.type, kZelkBombAnswerMask)) return 0;
    for (int s = 12; s >= 7; --s)
      if (Try(t, r, [&](PlayRecord* p) {
            return rules_.FindBiggerBomb(hand_.ids, hand_.n, counts_, kValueSlots, wild_, p, s) != 0;
          }))
        return 1;
    return 0;
  }

 private:
  const HandList& hand_;
  CZelkRules rules_;
  int counts_[kValueSlots] = {};
  int wild_ = 0;
  int jokers_ = 0;
};

// The whole output is cleared first, so the unused tail reads as no card. The number copied is
// limited by both the output and the record, and a negative count copies nothing.
void CopyOut(const PlayRecord& r, int* outIds, int outCapacity) {
  ClearIds(outIds, outCapacity);
  const int n = std::clamp(r.count, 0, std::min(outCapacity, kPlayMaxCards));
  for (int i = 0; i < n; ++i) outIds[i] = r.ids[i];
}

// The plain search used by auto-play: throw mask, no particular suit, smallest sizes first.
int Hint(const HandList& hand, const PlayRecord& t, PlayRecord* out, int jokersWild, int specialsOnly) {
  HintSearch search(hand, jokersWild);
  return search.Run(t, out, kZelkThrowMask, -1, specialsOnly, false);
}

}  // namespace

bool ZelkPlayFits(std::int32_t type, std::uint32_t mask) {
  // Type 0x300 against mask 0x100 leaves 0x200 and does not fit; type 0x100 leaves 0 and does. A
  // type of 0 fits every mask.
  return (static_cast<std::uint32_t>(type) & ~mask) == 0;
}

// An empty list, or cards that match no play, gives kNone and leaves chosen untouched. With
// kNoBeat chosen is still written, so callers must test the result and not the record.
ZelkReading ZelkReadSelection(const int* ids, int n, int specialsOnly, const PlayRecord* last,
                              PlayRecord* chosen) {
  const HandList list(ids, n);
  if (list.n == 0) return ZelkReading::kNone;
  CZelkRules rules;
  PlayList plays;
  std::memset(&plays, 0, sizeof(plays));
  if (!rules.MatchGamePlays(kAnyChair, list.ids, list.n, specialsOnly,
                            &plays, kZelkThrowMask) ||
      plays.count <= 0)
    return ZelkReading::kNone;
  bool beats = true;
  if (last == nullptr)
    rules.PickStrongestPlay(&plays);
  else
    beats = rules.PickBeatingPlay(*last, &plays) != 0;
  if (chosen) *chosen = plays.plays[0];
  return beats ? ZelkReading::kLegal : ZelkReading::kNoBeat;
}

// The play to beat is taken by value, so result may be the very record the caller passed as
// toBeat. Both outputs are written only on success; on 0 the caller's buffers keep their old
// content.
int ZelkFindHintPlay(const int* hand, int n, int* outIds, int outCapacity, PlayRecord toBeat,
                     PlayRecord* result, std::uint32_t mask, int jokersWild, int suit, int specialsOnly,
                     bool descending) {
  const HandList list(hand, n);
  HintSearch search(list, jokersWild);
  PlayRecord found = toBeat;
  if (!search.Run(toBeat, &found, mask, suit, specialsOnly, descending)) return 0;
  if (result) *result = found;
  if (outIds) CopyOut(found, outIds, outCapacity);
  return 1;
}

// The last parameter is unnamed because the bomb search takes no suit. Outputs are written only on
// success, as in ZelkFindHintPlay.
int ZelkFindBigBomb(const int* hand, int n, int* outIds, int outCapacity, PlayRecord toBeat,
                    PlayRecord* result, std::uint32_t mask, int jokersWild, int) {
  const HandList list(hand, n);
  HintSearch search(list, jokersWild);
  PlayRecord found = toBeat;
  if (!search.BigBomb(toBeat, &found, mask)) return 0;
  if (result) *result = found;
  if (outIds) CopyOut(found, outIds, outCapacity);
  return 1;
}

int ZelkFindGroupKeepingHint(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                             const PlayRecord& from, PlayRecord* found, bool* wholeHand) {
  const HandList list(hand, n);
  if (wholeHand) *wholeHand = false;
  if (list.n == 0) return 0;
  PlayRecord whole{};
  if (ZelkReadSelection(list.ids, list.n, specialsOnly, &last, &whole) == ZelkReading::kLegal) {
    // The whole hand goes out as it stands, all of it selected.
    std::memset(found, 0, sizeof(*found));
    *found = whole;
    // The matched record's count and ids are replaced by the cleaned hand, so a caller that
    // selects by these ids takes every card.
    found->count = list.n;
    for (int i = 0; i < kPlayMaxCards; ++i) found->ids[i] = i < list.n ? list.ids[i] : kNoCard;
    if (wholeHand) *wholeHand = true;
    return 1;
  }
  int handCounts[kValueSlots] = {};
  CountCardValues(list.ids, list.n, handCounts, 0);
  HintSearch search(list, 0);
  PlayRecord beat = from;
  // Each rejected hint becomes the next play to beat, which makes the search climb. It ends with a
  // hint that keeps its groups, with no further play, or with a result identical to the one
  // before, which would otherwise repeat until the limit.
  for (int guard = 0; guard < kWalkLimit; ++guard) {
    PlayRecord next = beat;
    if (!search.Run(beat, &next, kZelkThrowMask, -1, specialsOnly, false)) return 0;
    // Values above 13 are not compared here, unlike in ZelkChooseFollowPlay, where all value slots
    // are.
    if (KeepsGroups(next, handCounts, 13)) {
      *found = next;
      return 1;
    }
    if (std::memcmp(&next, &beat, sizeof(next)) == 0) return 0;
    beat = next;
  }
  return 0;
}

// Works in two stages: first the climbing search for a play that splits nothing, then a plain hint
// against the original play. hintPlay is written only in the second stage, so after a hit in the
// first it keeps what the caller had in it.
int ZelkChooseFollowPlay(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                         PlayRecord* found, PlayRecord* hintPlay) {
  const HandList list(hand, n);
  if (list.n == 0) return 0;
  int handCounts[kValueSlots] = {};
  CountCardValues(list.ids, list.n, handCounts, 0);
  {
    HintSearch search(list, 0);
    PlayRecord beat = last;
    for (int guard = 0; guard < kWalkLimit; ++guard) {
      PlayRecord next = beat;
      // Running out of plays leaves the loop and not the function, because the plain hint below
      // may still accept a play that splits a group.
      if (!search.Run(beat, &next, kZelkThrowMask, -1, specialsOnly, false)) break;
      if (KeepsGroups(next, handCounts, kValueSlots - 1)) {
        *found = next;
        return 1;
      }
      if (std::memcmp(&next, &beat, sizeof(next)) == 0) break;
      beat = next;
    }
  }
  PlayRecord plain = last;
  // A failed Hint resets plain to the play to beat, so the second attempt, with wild jokers,
  // starts clean.
  if (Hint(list, last, &plain, 0, specialsOnly) || Hint(list, last, &plain, 1, specialsOnly)) {
    if (hintPlay) *hintPlay = plain;
    *found = plain;
    return 1;
  }
  return 0;
}

ZelkAutoMove ZelkChooseAutoMove(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                                bool lastIsPartner, std::vector<int>* selected, PlayRecord* hintPlay) {
  const HandList list(hand, n);
  if (selected) selected->clear();
  PlayRecord found{};
  if (!ZelkChooseFollowPlay(list.ids, list.n, specialsOnly, last, &found, hintPlay)) return ZelkAutoMove::kPass;
  const int count = std::clamp(found.count, 0, kPlayMaxCards);
  // Filled before the decision is made, so kPass can come back with cards in selected: five picked
  // from twelve against the partner's play are listed but not to be thrown.
  if (selected) selected->assign(found.ids, found.ids + count);
  return ZelkDecideAutoMove(count, list.n, lastIsPartner);
}

ZelkAutoMove ZelkDecideAutoMove(int selected, int handCount, bool lastIsPartner) {
  if (selected <= 0) return ZelkAutoMove::kPass;
  // Checked before the partner rule, because emptying the hand goes ahead even over the partner's
  // play.
  if (selected == handCount) return ZelkAutoMove::kThrow;
  return lastIsPartner ? ZelkAutoMove::kPass : ZelkAutoMove::kThrow;
}

bool ZelkHandIsOnePlay(const int* hand, int n, int specialsOnly) {
  return ZelkReadSelection(hand, n, specialsOnly, nullptr, nullptr) != ZelkReading::kNone;
}

// Two cards against a five-card play give true by count alone. Two cards against a single big
// joker also give true, while against a single small joker the answer is false and the player
// decides.
bool ZelkShouldAutoPass(int handCount, const PlayRecord& last) {
  if (handCount >= 3) return false;
  if (handCount < last.count) return true;
  const bool bigJokerFirst = last.count > 0 && GetCardValue(last.ids[0]) == kBigJokerValue;
  return bigJokerFirst && (last.type == kPlaySingle || last.type == kPlayPair);
}

// Runs in two passes: sets within one suit are taken first, then mixed sets from what is left. If
// one suit has two 5s, one 10 and two Ks, it yields one set, and the spare 5 and K stay available
// for a mixed set.
Zelk510KSets ZelkCollect510KSets(const int* ids, int n) {
  Zelk510KSets sets;
  // Face values of 5, 10 and K.
  constexpr int kFaces[3] = {4, 9, 12};
  std::vector<int> bySuit[4][3];
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 0) continue;
    const int suit = GetCardSuit(ids[i]);
    const int face = GetCardFace(ids[i]);
    if (suit < 0 || suit > 3) continue;
    for (int k = 0; k < 3; ++k)
      if (face == kFaces[k]) bySuit[suit][k].push_back(i);
  }
  // A negative n is raised to 0 here; converted to an unsigned size as it stands, it would ask for
  // an enormous vector.
  std::vector<bool> used(static_cast<std::size_t>(std::max(n, 0)), false);
  for (int suit = 0; suit < 4; ++suit) {
    const std::size_t sets1 = std::min({bySuit[suit][0].size(), bySuit[suit][1].size(), bySuit[suit][2].size()});
    for (int k = 0; k < 3; ++k)
      for (std::size_t j = 0; j < sets1; ++j) used[static_cast<std::size_t>(bySuit[suit][k][j])] = true;
  }
  std::vector<int> left[3];
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 0 || used[static_cast<std::size_t>(i)]) continue;
    const int suit = GetCardSuit(ids[i]);
    if (suit < 0 || suit > 3) continue;
    const int face = GetCardFace(ids[i]);
    for (int k = 0; k < 3; ++k)
      if (face == kFaces[k]) left[k].push_back(i);
  }
  const std::size_t mixed = std::min({left[0].size(), left[1].size(), left[2].size()});
  for (int i = 0; i < n; ++i)
    if (used[static_cast<std::size_t>(i)]) sets.members.push_back(i);
  // Mixed cards are marked apart from used, so that the loop below appends just those after the
  // one-suit members. They are then added to used, which keeps them out of the outside counts.
  std::vector<bool> inMixed(used.size(), false);
  for (int k = 0; k < 3; ++k)
    for (std::size_t j = 0; j < mixed; ++j) inMixed[static_cast<std::size_t>(left[k][j])] = true;
  for (int i = 0; i < n; ++i)
    if (inMixed[static_cast<std::size_t>(i)]) {
      sets.members.push_back(i);
      used[static_cast<std::size_t>(i)] = true;
    }
  for (int i = 0; i < n; ++i) {
    // Cards whose suit lies outside 0 to 3 were skipped when sets were built, but they are counted
    // here by value.
    if (ids[i] < 0 || used[static_cast<std::size_t>(i)]) continue;
    const int v = GetCardValue(ids[i]);
    if (v >= 0 && v < kValueSlots) ++sets.outside[v];
  }
  return sets;
}

// Gives each card one number that combines group, order and suit, then sorts indices by it. Entry
// k of the result is the index of the card that goes to place k; the input is not changed.
std::vector<int> ZelkSortHandOrder(const std::vector<ZelkHandCard>& cards, int sortType) {
  const std::size_t n = cards.size();
  std::vector<long long> keys(n, 0);
  std::vector<bool> in510K(n, false);
  Zelk510KSets sets;
  if (sortType == 5 || sortType == 6) {
    std::vector<int> ids(n);
    for (std::size_t i = 0; i < n; ++i) ids[i] = cards[i].id;
    sets = ZelkCollect510KSets(ids.data(), static_cast<int>(n));
    for (int m : sets.members) in510K[static_cast<std::size_t>(m)] = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const ZelkHandCard& c = cards[i];
    // Any other sort type uses the stored position as the key and sorts ascending, which restores
    // the order the positions describe.
    if (sortType != 1 && sortType != 3 && sortType != 4 && sortType != 5 && sortType != 6) {
      keys[i] = c.position;
      continue;
    }
    if (c.id < 0) continue;
    const long long order = GetCardOrder(c.id, 1, 0);
    const long long suit = GetCardSuit(c.id);
    const long long value = GetCardValue(c.id);
    const long long g = c.group;
    switch (sortType) {
      case 1:
      case 4:
        // Order outweighs suit, and the group outweighs both. With order 300 and suit 2, group 1
        // gives 2 + 300 * 10 = 3002 and group 0 gives 2 - 9700 * 10 = -96998, so grouped cards
        // come first when descending.
        keys[i] = suit + (order - 10000 + g * 10000) * 10;
        break;
      case 3:
        // Here suit outweighs order: order 300, suit 2 and group 1 give 300 + 2 * 1000 = 2300.
        keys[i] = order + (suit - 100 + g * 100) * 1000;
        break;
      default: {
        if (in510K[i]) {
          // In group 0 the set cards start from -699000. Other cards start from (outside - 10) *
          // 100000, which is -700000 for three cards of a value and -600000 for four. The sets
          // therefore rank just above triples and below groups of four, before order is added.
          // Both formulas step by 1000000 per group, and changing one alone would break this
          // placing.
          keys[i] = suit + (order - 699000 + g * 1000000) * 10;
        } else {
          const long long outside = value >= 0 && value < kValueSlots ? sets.outside[value] : 0;
          keys[i] = suit + (order + (outside - 10 + g * 10) * 100000) * 10;
        }
      }
    }
  }
  // Types 1 and 4 share their keys and differ only in direction, as do 6 and 5.
  const bool descending = sortType == 1 || sortType == 3 || sortType == 6;
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  // An exchange sort: for each place, every later card with a better key is swapped in.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const long long a = keys[static_cast<std::size_t>(order[i])];
      const long long b = keys[static_cast<std::size_t>(order[j])];
      // Equal keys are not swapped with each other, yet the sort is not stable: ascending keys 2,
      // 2, 1 swap the first with the last, which reverses the two equal cards.
      if (descending ? b > a : b < a) std::swap(order[i], order[j]);
    }
  return order;
}

// Groups 2, 5, 5, 0 become 1, 2, 2, 0. Numbers outside 1 to 9 turn into 0, the mark for no group.
void ZelkCompactGroups(std::vector<int>& groups) {
  int next = 1;
  int map[10] = {};
  for (int g = 1; g <= 9; ++g)
    if (std::find(groups.begin(), groups.end(), g) != groups.end()) map[g] = next++;
  for (int& g : groups) g = g >= 1 && g <= 9 ? map[g] : 0;
}

// Compacting first makes the highest number equal to the number of groups. Selecting the first two
// of 1, 1, 2, 2 gives 3, 3, 2, 2, and the second pass closes the gap to 2, 2, 1, 1. With nine
// groups in use, the selected cards join the ninth.
void ZelkArrangeGroups(std::vector<int>& groups, const std::vector<bool>& selected) {
  ZelkCompactGroups(groups);
  int top = 0;
  for (int g : groups) top = std::max(top, g);
  const int fresh = std::min(top + 1, 9);
  for (std::size_t i = 0; i < groups.size() && i < selected.size(); ++i)
    if (selected[i]) groups[i] = fresh;
  ZelkCompactGroups(groups);
}

int ZelkAutoPlayWait(std::uint32_t now, std::uint32_t stoppedAt) {
  if (stoppedAt == 0) return -1;
  // Unsigned subtraction keeps the difference right even when the tick counter has wrapped between
  // the two times.
  const std::uint32_t since = now - stoppedAt;
  if (since >= 5000) return -1;
  if (since < 500) return 0;
  // After 500 ms this gives 4500 / 1000 + 1 = 5, and after 4999 ms it gives 1, so the wait shown
  // never drops to 0, which has its own meaning here.
  return static_cast<int>((5000 - since) / 1000 + 1);
}

// The type is compared as a whole, so a value that combines several categories gets the ordinary
// throw sound. A bomb record with fewer than four cards has no sound, so callers must handle null.
const char* ZelkThrowSoundName(std::int32_t type, int count) {
  switch (static_cast<std::uint32_t>(type)) {
    case kPlayBomb:
      if (count >= 7) return "Snd_Bomb78";
      if (count == 6) return "Snd_Bomb6";
      if (count == 5) return "Snd_Bomb5";
      if (count == 4) return "Snd_Bomb4";
      return nullptr;
    case kPlayMixed510K:
    case kPlaySuited510K:
      return "Snd_Bomb4";
    case kPlayThreeJokers:
      return "Snd_Bomb5";
    case kPlayFourJokers:
      return "Snd_4King";
    default:
      return "Snd_Throw";
  }
}

std::string FormatChineseNumber(int n) {
  static const char* const kDigits[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  if (n < 0) return "N";
  if (n < 10) return kDigits[n];
  // 10 to 19 are written without a leading one: 12 is 十二, while 110, built by the loop below, is
  // 一百一十.
  if (n < 20) return std::string("十") + (n > 10 ? kDigits[n - 10] : "");
  if (n > 9999) return std::to_string(n);
  static const char* const kUnits[4] = {"", "十", "百", "千"};
  std::string text;
  bool zero = false;
  for (int unit = 3; unit >= 0; --unit) {
    int scale = 1;
    for (int k = 0; k < unit; ++k) scale *= 10;
    const int d = n / scale % 10;
    if (d == 0) {
      // A zero is only remembered here and written when a later digit follows. Thus 105 becomes
      // 一百零五, 1005 gets a single 零 for its two zeros, and 20 ends as 二十 with none.
      if (!text.empty()) zero = true;
      continue;
    }
    if (zero) text += kDigits[0];
    zero = false;
    text += kDigits[d];
    text += kUnits[unit];
  }
  return text;
}
