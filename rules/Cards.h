// The 108-card model: card identity, the default card properties and the process-wide card
// callbacks that every rules object and the card view read card properties through.
#pragma once

#include <cstdint>

// Ids 0..107: deck = id / 54; within a deck r = id % 54, 0..51 suited (suit r / 13, face index
// r % 13 from '2' to 'A'), 52 small joker, 53 big joker. -1 means no card.
constexpr int kNoCard = -1;
constexpr int kCardsPerDeck = 54;
constexpr int kSmallJokerKind = 52;
constexpr int kBigJokerKind = 53;
constexpr int kSmallJokerValue = 14;
constexpr int kBigJokerValue = 15;
constexpr int kJokerSuit = 5;
// Count tables are indexed by value 0..15.
constexpr int kValueSlots = 16;

using CardValueFn = int (*)(int id, int options);
using CardSuitFn = int (*)(int id, int options);
using CardFaceFn = int (*)(int id, int options);
using CardScoreFn = int (*)(int id, int options);
using CardOrderFn = int (*)(int id, int level, int options);
using ValueOrderFn = int (*)(int value, int level, int options);

int DefaultCardValue(int id, int options);
int DefaultCardSuit(int id, int options);
int DefaultCardFace(int id, int options);
int DefaultCardScore(int id, int options);
int DefaultCardOrder(int id, int level, int options);
int DefaultValueOrder(int value, int level, int options);

// Replaces all six process-wide callbacks; the rules object constructed last decides for every
// caller of the process. A null argument installs that property's default.
void InstallCardCallbacks(CardValueFn value, CardSuitFn suit, CardFaceFn face, CardScoreFn score,
                          CardOrderFn cardOrder, ValueOrderFn valueOrder);
// The stored score and card-order callbacks (kept, never called by the rules themselves).
CardScoreFn InstalledCardScore();
CardOrderFn InstalledCardOrder();

int GetCardValue(int id, int options = 0);
int GetCardSuit(int id, int options = 0);
int GetCardFace(int id, int options = 0);
int GetValueOrder(int value, int level, int options);
int GetCardOrder(int id, int level, int options);

// Adds 1 to counts[value] for each id until the first negative id or n ids; `counts` has
// kValueSlots entries. Returns the number of ids counted.
int CountCardValues(const int* ids, int n, int* counts, int options);

// '3' = 0 ... 'A' = 11, '2' = 12 (the bomb and joker rules); -1 outside 0..107.
int GetCardStrength(int id);
// face + min(suit, 4) * 14: 1..58, jokers 57 and 58.
int SuitFaceIndex(int id);
// Sets n ints to -1 (nothing when n <= 0); returns -1.
int FillMinusOne(int* ids, int n);
