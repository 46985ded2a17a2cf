// How a robot (or the server playing for an absent player) chooses its play with the hint search:
// on a lead, the first kind of play the hand holds, from a random start; when following, the
// smallest play of the first kind that beats the table; otherwise nothing (a pass).
#pragma once

#include "platform/core/Random.h"
#include "rules/ZelkPatterns.h"

namespace zsrv {

// `table` is the play to beat, or null on a lead. `passed`: only specials may follow. True with
// the play in `out`; on a lead it always finds one while the hand holds a card.
bool ChooseRobotPlay(const ZelkPatterns& patterns, const PlayRecord* table, int passed, const int* hand, int n,
                     plat::RandomSource& random, PlayRecord* out);

}  // namespace zsrv
