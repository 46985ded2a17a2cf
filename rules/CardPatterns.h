// The card-pattern family: reading a selection as plays, comparing plays, and the hint search
// ("the smallest play of type T in this hand that beats P"). The card-pattern rules object and the
// game's rules object answer these questions through one of these engines (CardPatterns for the
// general family, ZelkPatterns for this game); the card view and robots use the same answers.
//
// Every search writes its result into the record it was given, so calling it again with that
// result walks to the next bigger play; a search that finds nothing leaves the record unchanged.
// Count tables are int[16] by value, made by CountByValue; keys compare unsigned.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rules/Cards.h"
#include "rules/Records.h"

// Makes `choice` the list's only reading (type, mask, key and ids into the first record).
void TakePlayReading(PlayList* list, const PlayRecord& choice);

class CardPatterns {
 public:
  CardPatterns(int cardTotal, int decks, int options);
  virtual ~CardPatterns() = default;

  int CardTotal() const { return cardTotal_; }
  int Decks() const { return decks_; }
  int Options() const { return options_; }
  void SetOptions(int options) { options_ = options; }
  // The level value is read from this word when set (the owner's table state), else the default.
  void SetLevelSource(const std::int32_t* levelWord) { levelWord_ = levelWord; }

  // Operations in the order the rules objects declare them.
  virtual int GetLevelValue() const;
  virtual int CountValidCards(const int* ids, int n) const;
  virtual int CountByValue(const int* ids, int n, int* counts, int size, int* wild) const;
  virtual int IsWildCard(int id) const;
  virtual int IsWildValue(int value) const;
  virtual int SumCounts(const int* counts, int size, int excluded) const;
  virtual int FindValueAtLeast(const int* counts, int size, int need, int wild) const;
  virtual int FindValueGroup(const int* counts, int size, int groupSize, int wild,
                             std::uint32_t key) const;
  virtual int FindTwoGroups(const int* counts, int size, int size1, int size2, int wild,
                            std::uint32_t key, int* value1, int* value2) const;
  virtual int TakeValueGroup(int* counts, int size, int need, int* wild) const;
  virtual int MatchPlays(int chair, const int* ids, int n, PlayList* list,
                         std::uint32_t mask) const;
  virtual int CanBeat(const PlayRecord& table, const PlayRecord& candidate) const;
  virtual int PickStrongestPlay(PlayList* list) const;
  virtual int PickBeatingPlay(const PlayRecord& table, PlayList* list) const;
  virtual int FindHigherValue(const int* counts, int size, std::uint32_t key) const;
  virtual int MoveCardsOfValue(int* playIds, int capacity, int* source, int sourceN, int value,
                               int n, int suit) const;
  virtual int MatchSingle(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerSingle(const int* hand, int n, PlayRecord* p) const;
  virtual int MatchPair(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerPair(const int* hand, int n, const int* counts, int size, int wild,
                             PlayRecord* p) const;
  virtual int MatchTriple(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTriple(const int* hand, int n, const int* counts, int size, int wild,
                               PlayRecord* p) const;
  virtual int MatchBomb(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild,
                             PlayRecord* p, int bombSize) const;
  virtual int MatchSameValueGroup(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerSameValueGroup(const int* hand, int n, const int* counts, int size,
                                       int wild, PlayRecord* p, int groupSize) const;
  virtual int MatchTripleWithPair(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTripleWithPair(const int* hand, int n, const int* counts, int size,
                                       int wild, PlayRecord* p) const;
  virtual int MatchStraight(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerStraight(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p, int length) const;
  virtual int MatchPairRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild,
                                PlayRecord* p, int pairs) const;
  virtual int MatchTripleRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTripleRun(const int* hand, int n, const int* counts, int size, int wild,
                                  PlayRecord* p, int triples) const;
  virtual int MatchTriplePairRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size,
                                      int wild, PlayRecord* p, int units) const;
  virtual int MatchStraightFlush(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerStraightFlush(const int* hand, int n, const int* counts, int size,
                                      int wild, PlayRecord* p, int length) const;
  virtual int MatchFourJokers(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindFourJokers(const int* hand, int n, const int* counts, int size, int wild,
                             PlayRecord* p) const;
  virtual int MatchAnyCards(const int* ids, int n, int valid, PlayList* list) const;

  // Hands longer than this are searched over their first kMaxHand ids only.
  static constexpr int kMaxHand = 256;

 protected:
  CardPatterns(int cardTotal, int decks, int options, int defaultLevel);

  bool IsValidId(int id) const { return id >= 0 && id < cardTotal_; }
  int Value(int id) const;
  int Suit(int id) const;
  int ValueOrder(int value) const;
  // Counts of a selection for a matcher; false when no room is left in the list.
  bool MatchStart(int n, const PlayList* list) const;
  // Copies the first min(n, kMaxHand) ids of a hand into `work`; returns the number copied.
  static int CopyHand(const int* hand, int n, int* work);
  // Moves n cards of the value from `work` into r (any suit); false when the hand lacks them.
  bool MoveInto(PlayRecord& r, int* work, int workN, int value, int n, int suit = -1) const;
  static void StartPlay(PlayRecord& r, std::uint32_t type, std::uint32_t mask, std::uint32_t key,
                        int count);
  // `wildMakesGroup`: two wild cards left may form the second group on their own.
  int FindTwoGroupsWith(const int* counts, int size, int size1, int size2, int wild,
                        std::uint32_t key, int* value1, int* value2, bool wildMakesGroup) const;
  // The shared body of the matchers: counts the selection by value, clears the list's next
  // record (unless kMatchKeepRecord), runs search(counts, wild, record) and, with kMatchRepeat,
  // again while it finds a higher reading. The record joins the list when the first search found
  // a play.
  static constexpr int kMatchOnce = 0;
  static constexpr int kMatchRepeat = 1;
  static constexpr int kMatchKeepRecord = 2;
  template <class Search>
  int MatchGroupLoop(const int* ids, int n, PlayList* list, int mode, Search search) const {
    int counts[kValueSlots] = {};
    int wild = 0;
    CountByValue(ids, n, counts, kValueSlots, &wild);
    PlayRecord& r = list->plays[list->count];
    if (!(mode & kMatchKeepRecord)) std::memset(&r, 0, sizeof(r));
    if (!search(counts, wild, &r)) return 0;
    // Bounded: each success raises the key, and a selection holds few readings.
    if (mode & kMatchRepeat)
      for (int guard = 0; guard < 64 && search(counts, wild, &r); ++guard) {
      }
    ++list->count;
    return 1;
  }
  // The two pickers' walks over a list of readings. `across(held, r)` says whether reading r of
  // another type beats the held one; `sameTypeFits(r)` may refuse a higher reading of the held
  // type. The chosen reading becomes the list's only one.
  template <class Across>
  int PickStrongestWith(PlayList* list, Across across) const {
    if (list == nullptr || list->count <= 1) return 1;
    const int count = std::min<int>(list->count, kPlayListMax);
    int choice = 0;
    for (int i = 1; i < count; ++i) {
      const PlayRecord& r = list->plays[i];
      const PlayRecord& c = list->plays[choice];
      if ((static_cast<std::uint32_t>(c.type) & static_cast<std::uint32_t>(r.mask)) == 0) continue;
      if (r.type == c.type) {
        if (static_cast<std::uint32_t>(r.key) > static_cast<std::uint32_t>(c.key)) choice = i;
      } else if (across(c, r)) {
        choice = i;
      }
    }
    if (choice != 0) {
      const PlayRecord chosen = list->plays[choice];
      TakePlayReading(list, chosen);
    }
    return 1;
  }
  template <class Across, class Fits>
  int PickBeatingWith(const PlayRecord& table, PlayList* list, Across across, Fits sameTypeFits) const {
    if (list == nullptr) return 0;
    const int count = std::clamp<int>(list->count, 0, kPlayListMax);
    const PlayRecord* ref = &table;
    int taken = -1;
    for (int i = 0; i < count; ++i) {
      const PlayRecord& r = list->plays[i];
      if ((static_cast<std::uint32_t>(ref->type) & static_cast<std::uint32_t>(r.mask)) == 0) continue;
      if (r.type == ref->type) {
        if (static_cast<std::uint32_t>(r.key) <= static_cast<std::uint32_t>(ref->key)) continue;
        if (!sameTypeFits(r)) continue;
      } else if (!across(*ref, r)) {
        continue;
      }
      taken = i;
      ref = &list->plays[i];
    }
    if (taken < 0) return 0;
    const PlayRecord chosen = list->plays[taken];
    TakePlayReading(list, chosen);
    return 1;
  }
  // The pair and triple searches: the smallest group of `groupSize` above the record's key.
  int FindGroup(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                int groupSize, std::uint32_t type) const;
  // The bomb and same-value searches: the first size from `first` to `last` that holds a value
  // above the record's key (when the record is of `type`); the key grows by 10000 a card past four.
  int FindSizedGroup(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                     std::uint32_t type, std::uint32_t mask, int first, int last) const;
  // Shared body of the straight and run searches: `values` consecutive values from '3' up to 'A',
  // `width` cards of each; `lowestFirst` orders the ids.
  int FindRun(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
              int values, int width, std::uint32_t type, bool lowestFirst) const;

  int cardTotal_;
  int decks_;
  int options_;
  int defaultLevel_;
  const std::int32_t* levelWord_ = nullptr;
};
