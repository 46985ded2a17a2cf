// Test helper: a robot player that throws the first hint that beats the table (or leads with
// the first type its hand holds, from a seeded start), else passes.
#pragma once

#include <iterator>

#include "platform/core/Random.h"
#include "rules/ZelkPatterns.h"

namespace robot {

struct Kind {
  std::uint32_t type, mask;
  bool special;
};
inline const Kind kKinds[] = {{kPlaySingle, 0x1, false},          {kPlayPair, 0x2, false},
                       {kPlayTriple, 0x4, false},          {kPlayStraight, 0x40, false},
                       {kPlayPairRun, 0x100, false},       {kPlayTripleRun, 0x200, false},
                       {kPlayMixed510K, 0x100767, true},   {kPlaySuited510K, 0x300767, true},
                       {kPlayBomb, 0x781767, true},        {kPlayThreeJokers, 0x701767, true},
                       {kPlayFourJokers, 0x381767, true}};

inline int Search(const ZelkPatterns& z, std::uint32_t type, const int* hand, int n, const int* counts,
           PlayRecord* p, int length) {
  switch (type) {
    case kPlaySingle: return z.FindBiggerSingle(hand, n, p);
    case kPlayPair: return z.FindBiggerPair(hand, n, counts, 16, 0, p);
    case kPlayTriple: return z.FindBiggerTriple(hand, n, counts, 16, 0, p);
    case kPlayStraight: return z.FindBiggerStraight(hand, n, counts, 16, 0, p, length);
    case kPlayPairRun: return z.FindBiggerPairRun(hand, n, counts, 16, 0, p, length);
    case kPlayTripleRun: return z.FindBiggerTripleRun(hand, n, counts, 16, 0, p, length);
    case kPlayMixed510K: return z.FindMixed510K(hand, n, counts, 16, 0, p);
    case kPlaySuited510K: return z.FindSuited510K(hand, n, counts, 16, 0, p, -1);
    case kPlayBomb: return z.FindBiggerBomb(hand, n, counts, 16, 0, p, 0);
    case kPlayThreeJokers: return z.FindThreeJokers(hand, n, counts, 16, 0, p);
    case kPlayFourJokers: return z.FindFourJokers(hand, n, counts, 16, 0, p);
  }
  return 0;
}

// The robot's choice: on a lead, the first type (from a seeded start) that the hand holds; when
// following, the first hint that beats the table, or nothing (a pass).
inline bool RobotPlay(const ZelkPatterns& z, const TableState& s, int passed, const int* hand, int n,
                      plat::RandomSource& rng, PlayRecord* out) {
  int counts[kValueSlots] = {};
  int wild = 0;
  z.CountByValue(hand, n, counts, kValueSlots, &wild);
  const bool leading = s.lastPlayChair == -1;
  const int kinds = static_cast<int>(std::size(kKinds));
  const int start = leading ? static_cast<int>(rng.Below(kinds)) : 0;
  // What the searches beat: nothing on a lead, else the table's play. Made once: a search writes
  // the record only when it finds a play.
  PlayRecord p;
  if (leading)
    p = PlayRecord{};
  else
    p = s.lastPlay;
  for (int i = 0; i < kinds; ++i) {
    const Kind& k = kKinds[(start + i) % kinds];
    int length = 0;
    if (leading) {
      length = k.type == kPlayStraight ? 5 : (k.type == kPlayPairRun ? 3 : 2);
    } else {
      if ((k.mask & static_cast<std::uint32_t>(s.lastPlay.type)) == 0) continue;
      if (passed && !k.special) continue;
      const bool same = static_cast<std::uint32_t>(s.lastPlay.type) == k.type;
      length = k.type == kPlayStraight ? s.lastPlay.count
                                       : (k.type == kPlayPairRun ? s.lastPlay.count / 2
                                                                 : s.lastPlay.count / 3);
      if ((k.type == kPlayStraight || k.type == kPlayPairRun || k.type == kPlayTripleRun) && !same)
        continue;
    }
    if (Search(z, k.type, hand, n, counts, &p, length)) {
      *out = p;
      return true;
    }
  }
  return false;
}

}  // namespace robot

using robot::RobotPlay;
