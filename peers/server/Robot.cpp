/*
 * Chooses one play from a hand by walking a fixed list of play kinds and asking the pattern search
 * for each until one is found. With no table play the walk starts at a random kind and wraps
 * round; against a table play it starts at the top, skips kinds that may not answer, and hands the
 * search the play to beat. The card counts by value are taken once and shared by the searches. The
 * result is written only on success.
 */
#include "peers/server/Robot.h"

#include <iterator>

#include "rules/Cards.h"

namespace zsrv {

namespace {

// The order of the list matters when following: the first kind that yields a play wins, so the
// plain kinds stand before the special ones and a robot spends a special only when no plain kind
// answers.
struct Kind {
  std::uint32_t type, beats;  // the type and the table types it may answer
  bool special;
};

const Kind kKinds[] = {{kPlaySingle, 0x1, false},          {kPlayPair, 0x2, false},
                       {kPlayTriple, 0x4, false},          {kPlayStraight, 0x40, false},
                       {kPlayPairRun, 0x100, false},       {kPlayTripleRun, 0x200, false},
                       {kPlayMixed510K, 0x100767, true},   {kPlaySuited510K, 0x300767, true},
                       {kPlayBomb, 0x781767, true},        {kPlayThreeJokers, 0x701767, true},
                       {kPlayFourJokers, 0x381767, true}};

// Maps a kind to its finder; a nonzero result means that p now holds a play. On entry p is the
// play to beat, or a cleared record on a lead. Only the three run kinds use the length, and an
// unlisted type finds nothing.
int Search(const ZelkPatterns& z, std::uint32_t type, const int* hand, int n, const int* counts, PlayRecord* p,
           int length) {
  switch (type) {
    case kPlaySingle: return z.FindBiggerSingle(hand, n, p);
    case kPlayPair: return z.FindBiggerPair(hand, n, counts, kValueSlots, 0, p);
    case kPlayTriple: return z.FindBiggerTriple(hand, n, counts, kValueSlots, 0, p);
    case kPlayStraight: return z.FindBiggerStraight(hand, n, counts, kValueSlots, 0, p, length);
    case kPlayPairRun: return z.FindBiggerPairRun(hand, n, counts, kValueSlots, 0, p, length);
    case kPlayTripleRun: return z.FindBiggerTripleRun(hand, n, counts, kValueSlots, 0, p, length);
    case kPlayMixed510K: return z.FindMixed510K(hand, n, counts, kValueSlots, 0, p);
    case kPlaySuited510K: return z.FindSuited510K(hand, n, counts, kValueSlots, 0, p, -1);
    case kPlayBomb: return z.FindBiggerBomb(hand, n, counts, kValueSlots, 0, p, 0);
    case kPlayThreeJokers: return z.FindThreeJokers(hand, n, counts, kValueSlots, 0, p);
    case kPlayFourJokers: return z.FindFourJokers(hand, n, counts, kValueSlots, 0, p);
  }
  return 0;
}

}  // namespace

bool ChooseRobotPlay(const ZelkPatterns& z, const PlayRecord* table, int passed, const int* hand, int n,
                     plat::RandomSource& random, PlayRecord* out) {
  if (hand == nullptr || n <= 0 || out == nullptr) return false;
  int counts[kValueSlots] = {};
  int wild = 0;
  z.CountByValue(hand, n, counts, kValueSlots, &wild);
  const bool leading = table == nullptr;
  const int kinds = static_cast<int>(std::size(kKinds));
  // Only a lead draws from the random source. With 11 kinds and a start of 9, the fourth try is (9
  // + 3) % 11 = 1, the pair, so each kind is still tried once.
  const int start = leading ? static_cast<int>(random.Below(static_cast<std::uint32_t>(kinds))) : 0;
  for (int i = 0; i < kinds; ++i) {
    const Kind& k = kKinds[(start + i) % kinds];
    PlayRecord p{};
    ClearPlay(p);
    int length = 0;
    if (leading) {
      // A lead has no table play to copy a length from, so it asks for fixed ones: a straight of
      // 5, a pair run of 3, and 2 for the rest, which matters only to the triple run.
      length = k.type == kPlayStraight ? 5 : (k.type == kPlayPairRun ? 3 : 2);
    } else {
      if ((k.beats & static_cast<std::uint32_t>(table->type)) == 0) continue;
      if (passed && !k.special) continue;
      const bool same = static_cast<std::uint32_t>(table->type) == k.type;
      const bool lengthBound = k.type == kPlayStraight || k.type == kPlayPairRun || k.type == kPlayTripleRun;
      // The length below is worked out from the table's card count, which fits a run only when the
      // table play is the same kind of run.
      if (lengthBound && !same) continue;
      p = *table;
      // Runs are measured in steps, not cards: six cards on the table are a pair run of 3 or a
      // triple run of 2.
      length = k.type == kPlayStraight ? table->count
                                       : (k.type == kPlayPairRun ? table->count / 2 : table->count / 3);
    }
    if (Search(z, k.type, hand, n, counts, &p, length)) {
      *out = p;
      return true;
    }
  }
  // When following, finding nothing means a pass, and the caller's record stays as it was.
  if (!leading) return false;
  // A lead must always be possible: the first card alone.
  PlayRecord p{};
  ClearPlay(p);
  if (!z.FindBiggerSingle(hand, n, &p)) return false;
  *out = p;
  return true;
}

}  // namespace zsrv
