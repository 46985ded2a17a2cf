// This game's pattern family: straights and runs of any length, bombs that answer the joker
// plays, the 5-10-K plays and the joker plays; level value 1 until a table state says otherwise,
// so a temporary rules object ranks '2' above 'A' like the server does.
#pragma once

#include "rules/CardPatterns.h"

class ZelkPatterns : public CardPatterns {
 public:
  explicit ZelkPatterns(int options = 0);

  int IsWildValue(int value) const override;
  int FindValueGroup(const int* counts, int size, int groupSize, int wild,
                     std::uint32_t key) const override;
  int FindTwoGroups(const int* counts, int size, int size1, int size2, int wild, std::uint32_t key,
                    int* value1, int* value2) const override;
  int CanBeat(const PlayRecord& table, const PlayRecord& candidate) const override;
  int PickStrongestPlay(PlayList* list) const override;
  int PickBeatingPlay(const PlayRecord& table, PlayList* list) const override;
  int MatchTriple(const int* ids, int n, int valid, PlayList* list) const override;
  int MatchBomb(const int* ids, int n, int valid, PlayList* list) const override;
  int FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                     int bombSize) const override;
  int MatchStraight(const int* ids, int n, int valid, PlayList* list) const override;
  int FindBiggerStraight(const int* hand, int n, const int* counts, int size, int wild,
                         PlayRecord* p, int length) const override;
  int FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild,
                        PlayRecord* p, int pairs) const override;
  int FindBiggerTripleRun(const int* hand, int n, const int* counts, int size, int wild,
                          PlayRecord* p, int triples) const override;
  int FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size, int wild,
                              PlayRecord* p, int units) const override;
  int FindFourJokers(const int* hand, int n, const int* counts, int size, int wild,
                     PlayRecord* p) const override;

  // Operations the game adds, in its order.
  virtual int MatchGamePlays(int chair, const int* ids, int n, int specialsOnly, PlayList* list,
                             std::uint32_t mask) const;
  virtual int MatchMixed510K(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindMixed510K(const int* hand, int n, const int* counts, int size, int wild,
                            PlayRecord* p) const;
  virtual int MatchSuited510K(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindSuited510K(const int* hand, int n, const int* counts, int size, int wild,
                             PlayRecord* p, int suit) const;
  virtual int MatchThreeJokers(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindThreeJokers(const int* hand, int n, const int* counts, int size, int wild,
                              PlayRecord* p) const;

  // Whether a play of type cType beats one of another type tType by the bomb and joker rules,
  // given each side's card count and first card.
  static bool CrossTypeBeats(std::uint32_t tType, int tCount, int tFirst, std::uint32_t cType,
                             int cCount, int cFirst);

 private:
  // Counts the hand's plain cards by suit (0..3) and value.
  void CountBySuit(const int* hand, int n, int (&bySuit)[4][kValueSlots]) const;
};
