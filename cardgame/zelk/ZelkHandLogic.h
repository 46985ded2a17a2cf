// The table view's card questions as plain functions over id lists: reading a selection, the hint
// searches, the group-keeping choice of hints and auto-play, hand sort keys, 510K sets and the
// small decisions of the play road. Each answer comes from a temporary rules object built for the
// one question, the same kind the throw check uses, so a hint never offers what the check refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/Records.h"

// What a player may throw, and the table plays a bomb may answer.
constexpr std::uint32_t kZelkThrowMask = 0x781347;
constexpr std::uint32_t kZelkBombAnswerMask = 0x781767;
constexpr int kZelkHandIds = 64;

// A play of type `type` fits `mask` when all its type bits lie in the mask; no play fits all.
bool ZelkPlayFits(std::int32_t type, std::uint32_t mask);

enum class ZelkReading { kNone, kNoBeat, kLegal };

// Reads `n` ids (−1 entries are ignored) as plays of the throw mask. On an open trick (`last`
// null) the strongest reading is chosen; else the one that beats `last`. `chosen`, when given,
// gets the first reading after the choice, also when none beats.
ZelkReading ZelkReadSelection(const int* ids, int n, int specialsOnly, const PlayRecord* last,
                              PlayRecord* chosen);

// The hint search: the smallest play of the categories in `mask`, in the game's order, that beats
// `toBeat`; `result` gets it and `outIds` (filled with −1 first) its ids. With `jokersWild` 0 the
// rules object's jokers-wild bit is cleared. Descending: sized searches from the largest size
// down and no joker rule.
int ZelkFindHintPlay(const int* hand, int n, int* outIds, int outCapacity, PlayRecord toBeat,
                     PlayRecord* result, std::uint32_t mask, int jokersWild, int suit, int specialsOnly,
                     bool descending = false);

// A bomb of 12 down to 7 cards that beats `toBeat`, the largest first.
int ZelkFindBigBomb(const int* hand, int n, int* outIds, int outCapacity, PlayRecord toBeat,
                    PlayRecord* result, std::uint32_t mask, int jokersWild, int suit);

// The first hint of a cycle: the whole hand when it is one play that beats `last`; otherwise,
// walking up from `from` (the previous group hint, or `last`), the first hint that takes every
// value 0-13 it touches whole. `wholeHand` tells which of the two was found.
int ZelkFindGroupKeepingHint(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                             const PlayRecord& from, PlayRecord* found, bool* wholeHand);

// Auto-play's choice against `last`: the first hint that splits no group of equal cards (jokers
// included), else the plain hint (jokers not wild, then wild). `hintPlay` gets the fallback.
int ZelkChooseFollowPlay(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                         PlayRecord* found, PlayRecord* hintPlay);

enum class ZelkAutoMove { kPass, kThrow };
// With `selected` cards picked from a hand of `handCount`: going out always throws; otherwise the
// partner's play is let stand; nothing picked passes.
ZelkAutoMove ZelkDecideAutoMove(int selected, int handCount, bool lastIsPartner);
// Following a play: throw what ZelkChooseFollowPlay picks, unless it would beat the partner
// without emptying the hand; pass when nothing is picked. `selected` gets the chosen ids.
ZelkAutoMove ZelkChooseAutoMove(const int* hand, int n, int specialsOnly, const PlayRecord& last,
                                bool lastIsPartner, std::vector<int>* selected, PlayRecord* hintPlay);

// Whether the whole hand reads as one play (an open trick's automatic lead).
bool ZelkHandIsOnePlay(const int* hand, int n, int specialsOnly);

// At the own turn with nothing to beat the table: pass by itself after a second rather than show
// the tip (fewer than 3 cards, and fewer than the play or a big-joker single or pair).
bool ZelkShouldAutoPass(int handCount, const PlayRecord& last);

// 510K sets of a hand: indices (into the given list) of the cards of one-suit sets first, then of
// the mixed sets, as many of each value as the sets need, in list order; per value the number of
// cards outside the sets.
struct Zelk510KSets {
  std::vector<int> members;
  int outside[16] = {};
};
Zelk510KSets ZelkCollect510KSets(const int* ids, int n);

// One own hand card for sorting.
struct ZelkHandCard {
  int id = -1;
  int group = 0;
  int position = 0;
};
// The new order of the cards (indices into `cards`) for sort type 1, 3, 4, 5, 6 or any other.
std::vector<int> ZelkSortHandOrder(const std::vector<ZelkHandCard>& cards, int sortType);

// Arranging: groups 1-9 in use are renumbered without gaps in their old order, the selected cards
// form the next group (the ninth at most), and the numbers are compacted again.
void ZelkCompactGroups(std::vector<int>& groups);
void ZelkArrangeGroups(std::vector<int>& groups, const std::vector<bool>& selected);

// The auto-play switch's cooldown: −1 the switch may go on, 0 the press is ignored silently, else
// the whole seconds to wait that the chat line shows.
int ZelkAutoPlayWait(std::uint32_t now, std::uint32_t stoppedAt);

// The sound of a play of this type and card count, or null.
const char* ZelkThrowSoundName(std::int32_t type, int count);

// Chinese numerals of rounds: "零" ... "二十", and above; negative values give "N".
std::string FormatChineseNumber(int n);
