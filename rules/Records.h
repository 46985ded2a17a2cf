// Records shared with the server and the card view. They are wire formats: little-endian 32-bit
// words (plus two texts) at fixed byte offsets, checked below at compile time. Bytes from outside
// enter only through the Read* functions, which check the length first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "records are copied as little-endian words");

// Play-type bits (one per record) and the beat masks of the game.
enum PlayType : std::uint32_t {
  kPlaySingle = 0x1,
  kPlayPair = 0x2,
  kPlayTriple = 0x4,
  kPlayTripleWithPair = 0x20,
  kPlayStraight = 0x40,
  kPlayPairRun = 0x100,
  kPlayTripleRun = 0x200,
  kPlayTriplePairRun = 0x400,
  kPlayBomb = 0x1000,
  kPlayStraightFlush = 0x4000,
  kPlaySameValueGroup = 0x8000,
  kPlayFourJokers = 0x80000,
  kPlayMixed510K = 0x100000,
  kPlaySuited510K = 0x200000,
  kPlayThreeJokers = 0x400000,
  kPlayAnyCards = 0x10000000,
};
// What the card view lets a player throw.
constexpr std::uint32_t kViewPlayMask = 0x781347;

constexpr int kPlayMaxCards = 64;

struct PlayRecord {
  std::int32_t type;
  std::int32_t mask;
  std::int32_t key;  // compared unsigned
  std::int32_t count;
  std::int32_t ids[kPlayMaxCards];  // -1 past the count
};

constexpr int kPlayListMax = 5;
struct PlayList {
  PlayRecord plays[kPlayListMax];
  std::int32_t count;
};

struct CardSlot {
  std::int32_t id;
  std::int32_t value;
  std::int32_t suit;
  std::int32_t face;
  std::int32_t state;  // kSlot*
  std::int32_t owner;
  std::int32_t position;
  std::int32_t groupSize;  // owner's card count in a snapshot, or the play's card count
};
enum SlotState : std::int32_t { kSlotNotDealt = 0, kSlotInHand = 1, kSlotOnTable = 2, kSlotGone = 3 };

struct SeatState {
  std::int32_t configuredSeconds;
  std::int32_t turnSeconds;
  std::int32_t usedSeconds;
  std::int32_t handCount;
  std::int32_t autoPlays;
  std::int32_t bombReward;
  std::int32_t pointsWon;  // never filled by the rules
  std::int32_t passedFlag;  // snapshot, receiving chair only
  std::int32_t reserved[4];
};

constexpr int kHandSlots = 32;

struct StartRecord {
  char gameId[32];
  std::int32_t gameNumber;
  std::int32_t depositUnit;
  std::int32_t scoreUnit;
  std::int32_t depositGame;
  std::int32_t allFlag4000;
  std::int32_t banker;
  std::int32_t currentChair;
  std::int32_t status;
  std::int32_t turnSeconds;
  std::int32_t firstTurnSeconds;  // 25
  std::int32_t constant90;
  std::int32_t constant3;
  std::int32_t cardsPerSeat;
  std::int32_t ownHand[kHandSlots];
  std::int32_t partnerHand[kHandSlots];
  std::int32_t zero340[5];
  std::int32_t leaderPartner;
  std::int32_t turnedCard;
  std::int32_t turnedPosition;
  std::int32_t handPoints[4];
  std::int32_t recordPartner;  // in a snapshot: seconds used in the current turn
  std::int32_t zero392[2];
  std::int32_t showHandAllowed;
};

struct TableState {
  StartRecord head;
  std::int32_t lastPlayChair;
  PlayRecord lastPlay;
  std::int32_t cardsDealt;
  std::int32_t levelValue;
  std::int32_t chairWords[8];
  CardSlot slots[108];
  std::int32_t finished[4];
  std::int32_t place[4];
  std::int32_t pointsTaken[4];
  std::int32_t tablePoints;
  std::int32_t finalPoints[4];
  std::int32_t bombScore[4];
  std::int32_t history[8][30];
  std::int32_t historyTotals[8];
  std::int32_t leaderPartner;
  std::int32_t turnedCard;
  std::int32_t turnedPosition;
  std::int32_t pointCards[24];
  std::int32_t pointCardCount;
  std::int32_t lastTrickWinner;
  std::int32_t reserved5368[96];
  std::int32_t reserved5752[4];
  std::int32_t handPoints[4];
  std::int32_t trickIds[4][32];
  std::int32_t passCount[4];
  std::int32_t newTrick;
  std::int32_t dealingFinished;
  std::int32_t showHandAllowed;
  std::int32_t zero6324[4];
  SeatState seats[4];
  std::int32_t zero6532[4];
};

// The table description: the first 88 bytes are the table base's record.
constexpr std::size_t kTableRecordBaseSize = 88;
struct TableRecord {
  std::int32_t roomId;
  std::int32_t roomValueA;
  std::int32_t chairCount;
  std::int32_t scoreUnit;
  std::int32_t depositUnit;
  std::int32_t chairWords[8];
  std::int32_t gameNumber;
  std::int32_t idleLimit;  // 120 s
  std::int32_t zero60[7];
  std::int32_t history[8][30];
  std::int32_t historyTotals[8];
  std::int32_t zero1080[4];
};

// The game result: 432 bytes of the table base, 456 of the card-pattern base, 1548 of the game.
constexpr std::size_t kResultRecordBaseSize = 432;
constexpr std::size_t kResultRecordCardSize = 456;
struct ResultRecord {
  std::int32_t kind;
  std::int32_t flags;
  std::int32_t chairCount;
  std::int32_t gameNumber;
  std::int32_t banker;
  std::int32_t team[8];
  std::int32_t bankerTeam;
  std::int32_t units[8];
  std::int32_t scoreUnit;
  std::int32_t depositUnit;
  std::int32_t scoresBefore[8];
  std::int32_t depositsBefore[8];
  std::int32_t scoreChange[8];
  std::int32_t depositChange[8];
  std::int32_t fee[8];
  std::int32_t levelAfter[8];
  char levelNames[8][16];
  std::int32_t stakeUnitEnd;
  std::int32_t excusedMask;
  std::int32_t zero424[2];
  // the game's part
  std::int32_t place[4];
  std::int32_t handLeft[4][32];
  std::int32_t handLeftCount[4];
  std::int32_t nextStepSeconds;  // 5
  std::int32_t baseScore;
  std::int32_t multiplier;        // the win streak the scores were multiplied by
  std::int32_t countedPoints[4];  // bomb rewards x score unit
  std::int32_t finalPoints[4];
  std::int32_t dealtHands[4][32];
  std::int32_t endKind;
  std::int32_t heldChairs[2];  // the pair that lost a 3-point result and may not leave
  std::int32_t zero1544;
};

// Body of the throw request and notification; only 64 + 4 x count bytes travel in a request.
struct ThrowRecord {
  std::int32_t userId;
  std::int32_t roomId;
  std::int32_t table;
  std::int32_t chair;
  std::int32_t zero16;
  std::int32_t nextChair;
  std::int32_t place;  // finishing place of the thrower; card count of a show-hand throw
  std::int32_t nextSeconds;
  std::int32_t pointsWon;
  std::int32_t tablePoints;
  std::int32_t nextPassed;
  std::int32_t showHand;
  PlayRecord play;
};
constexpr std::size_t kThrowHeadSize = 64;

// Body of the pass request and notification; chair before table, unlike the other records.
struct PassRecord {
  std::int32_t userId;
  std::int32_t roomId;
  std::int32_t chair;
  std::int32_t table;
  std::int32_t nextChair;  // the last-play chair in a request
  std::int32_t trickOver;
  std::int32_t trickWinner;
  std::int32_t pointsWon;
  std::int32_t turnSeconds;
  std::int32_t zero36[3];
  std::int32_t nextPassed;
  std::int32_t showHand;
};

#define RULES_AT(record, field, offset) static_assert(offsetof(record, field) == (offset))
static_assert(sizeof(PlayRecord) == 272);
RULES_AT(PlayRecord, key, 8);
RULES_AT(PlayRecord, ids, 16);
static_assert(sizeof(PlayList) == 1364);
RULES_AT(PlayList, count, 1360);
static_assert(sizeof(CardSlot) == 32);
RULES_AT(CardSlot, groupSize, 28);
static_assert(sizeof(SeatState) == 48);
RULES_AT(SeatState, bombReward, 20);
RULES_AT(SeatState, passedFlag, 28);
static_assert(sizeof(StartRecord) == 404);
RULES_AT(StartRecord, gameNumber, 32);
RULES_AT(StartRecord, banker, 52);
RULES_AT(StartRecord, firstTurnSeconds, 68);
RULES_AT(StartRecord, cardsPerSeat, 80);
RULES_AT(StartRecord, ownHand, 84);
RULES_AT(StartRecord, partnerHand, 212);
RULES_AT(StartRecord, zero340, 340);
RULES_AT(StartRecord, leaderPartner, 360);
RULES_AT(StartRecord, turnedPosition, 368);
RULES_AT(StartRecord, handPoints, 372);
RULES_AT(StartRecord, recordPartner, 388);
RULES_AT(StartRecord, showHandAllowed, 400);
static_assert(sizeof(TableState) == 6548);
RULES_AT(TableState, lastPlayChair, 404);
RULES_AT(TableState, lastPlay, 408);
RULES_AT(TableState, cardsDealt, 680);
RULES_AT(TableState, levelValue, 684);
RULES_AT(TableState, chairWords, 688);
RULES_AT(TableState, slots, 720);
RULES_AT(TableState, finished, 4176);
RULES_AT(TableState, place, 4192);
RULES_AT(TableState, pointsTaken, 4208);
RULES_AT(TableState, tablePoints, 4224);
RULES_AT(TableState, finalPoints, 4228);
RULES_AT(TableState, bombScore, 4244);
RULES_AT(TableState, history, 4260);
RULES_AT(TableState, historyTotals, 5220);
RULES_AT(TableState, leaderPartner, 5252);
RULES_AT(TableState, turnedPosition, 5260);
RULES_AT(TableState, pointCards, 5264);
RULES_AT(TableState, pointCardCount, 5360);
RULES_AT(TableState, lastTrickWinner, 5364);
RULES_AT(TableState, reserved5368, 5368);
RULES_AT(TableState, reserved5752, 5752);
RULES_AT(TableState, handPoints, 5768);
RULES_AT(TableState, trickIds, 5784);
RULES_AT(TableState, passCount, 6296);
RULES_AT(TableState, newTrick, 6312);
RULES_AT(TableState, dealingFinished, 6316);
RULES_AT(TableState, showHandAllowed, 6320);
RULES_AT(TableState, seats, 6340);
static_assert(sizeof(TableRecord) == 1096);
RULES_AT(TableRecord, chairWords, 20);
RULES_AT(TableRecord, gameNumber, 52);
RULES_AT(TableRecord, idleLimit, 56);
RULES_AT(TableRecord, history, kTableRecordBaseSize);
RULES_AT(TableRecord, historyTotals, 1048);
static_assert(sizeof(ResultRecord) == 1548);
RULES_AT(ResultRecord, team, 20);
RULES_AT(ResultRecord, bankerTeam, 52);
RULES_AT(ResultRecord, units, 56);
RULES_AT(ResultRecord, scoreUnit, 88);
RULES_AT(ResultRecord, scoresBefore, 96);
RULES_AT(ResultRecord, depositsBefore, 128);
RULES_AT(ResultRecord, scoreChange, 160);
RULES_AT(ResultRecord, depositChange, 192);
RULES_AT(ResultRecord, fee, 224);
RULES_AT(ResultRecord, levelAfter, 256);
RULES_AT(ResultRecord, levelNames, 288);
RULES_AT(ResultRecord, stakeUnitEnd, 416);
RULES_AT(ResultRecord, excusedMask, 420);
RULES_AT(ResultRecord, place, kResultRecordBaseSize);
RULES_AT(ResultRecord, handLeft, 448);
RULES_AT(ResultRecord, handLeftCount, 960);
RULES_AT(ResultRecord, nextStepSeconds, 976);
RULES_AT(ResultRecord, baseScore, 980);
RULES_AT(ResultRecord, multiplier, 984);
RULES_AT(ResultRecord, countedPoints, 988);
RULES_AT(ResultRecord, finalPoints, 1004);
RULES_AT(ResultRecord, dealtHands, 1020);
RULES_AT(ResultRecord, endKind, 1532);
RULES_AT(ResultRecord, heldChairs, 1536);
static_assert(sizeof(ThrowRecord) == 320);
RULES_AT(ThrowRecord, chair, 12);
RULES_AT(ThrowRecord, nextChair, 20);
RULES_AT(ThrowRecord, place, 24);
RULES_AT(ThrowRecord, pointsWon, 32);
RULES_AT(ThrowRecord, tablePoints, 36);
RULES_AT(ThrowRecord, nextPassed, 40);
RULES_AT(ThrowRecord, showHand, 44);
RULES_AT(ThrowRecord, play, 48);
static_assert(sizeof(PassRecord) == 56);
RULES_AT(PassRecord, chair, 8);
RULES_AT(PassRecord, nextChair, 16);
RULES_AT(PassRecord, trickOver, 20);
RULES_AT(PassRecord, trickWinner, 24);
RULES_AT(PassRecord, pointsWon, 28);
RULES_AT(PassRecord, turnSeconds, 32);
RULES_AT(PassRecord, nextPassed, 48);
RULES_AT(PassRecord, showHand, 52);
#undef RULES_AT

// Zeroes the state and sets the reset defaults (level 1, turn seconds 30, the -1 markers).
// A null pointer is ignored.
void ResetTableState(TableState* state);

// A zeroed play record with every id -1.
void ClearPlay(PlayRecord& play);

// Reads a throw body as it arrives: 64 <= size <= 320, 1 <= count <= 64 and size >= 64 + 4 x count;
// the ids past the count are -1. False (out untouched) when the body fails a check.
bool ReadThrowRecord(const void* data, std::size_t size, ThrowRecord& out);
// Reads a pass body: 20 <= size <= 56 (chair, table and last-play chair present); the rest is zero.
bool ReadPassRecord(const void* data, std::size_t size, PassRecord& out);
// Fixed-size records (snapshot, start, table, result): the size must match exactly.
bool ReadTableState(const void* data, std::size_t size, TableState& out);
bool ReadStartRecord(const void* data, std::size_t size, StartRecord& out);
bool ReadTableRecord(const void* data, std::size_t size, TableRecord& out);
bool ReadResultRecord(const void* data, std::size_t size, ResultRecord& out);
