/*
 * Holds the table as last reported and answers the frame's questions from it. A start record
 * overwrites the snapshot's head and clears the ready flags and the old result; a result record
 * then ends the game by setting the status to 0. Ready flags live apart from the snapshot, in the
 * table record's chair words, so clearing the table state does not touch them.
 */
#include "cardgame/zelk/ZelkGameData.h"

#include <cstddef>
#include <cstring>

// The snapshot header words the accessors read.
static_assert(offsetof(TableState, head.gameNumber) == 32);
// A header field that moves stops the build here, before records copied in as raw bytes could be
// read at the wrong place.
static_assert(offsetof(TableState, head.depositUnit) == 36);
static_assert(offsetof(TableState, head.scoreUnit) == 40);
static_assert(offsetof(TableState, head.allFlag4000) == 48);
static_assert(offsetof(TableState, head.banker) == 52);
static_assert(offsetof(TableState, head.currentChair) == 56);
static_assert(offsetof(TableState, head.status) == 60);
static_assert(offsetof(TableState, head.turnSeconds) == 64);
static_assert(offsetof(TableState, head.firstTurnSeconds) == 68);
static_assert(offsetof(TableState, head.constant90) == 72);
static_assert(offsetof(TableState, head.constant3) == 76);
static_assert(offsetof(TableState, head.leaderPartner) == 360);
static_assert(offsetof(TableRecord, chairWords) == 20);

namespace {

// Guards each access to chairWords by a chair number; the limit is the eight words of the array,
// not the number of seats in play.
bool ValidChair(int chair) { return chair >= 0 && chair < kChairFlagWords; }

}  // namespace

CZelkGameData::CZelkGameData() { ResetTableState(&state_); }

// Only the lowest status bit counts: status 3 is playing, status 2 is not.
int CZelkGameData::IsPlaying() { return (GetStatus() & 1) ? 1 : 0; }
int CZelkGameData::GetStateWord48() { return state_.head.allFlag4000; }

int CZelkGameData::IsChairReady(int chair) {
  if (!ValidChair(chair)) return 0;
  return (table_.chairWords[chair] & kChairReadyBit) ? 1 : 0;
}

int CZelkGameData::GetStatus() { return state_.head.status; }
void CZelkGameData::SetStatus(int value) { state_.head.status = value; }
int CZelkGameData::GetGameNumber() { return state_.head.gameNumber; }
int CZelkGameData::GetStakeUnit36() { return state_.head.depositUnit; }
int CZelkGameData::GetStakeUnit40() { return state_.head.scoreUnit; }
int CZelkGameData::GetCurrentChair() { return state_.head.currentChair; }
int CZelkGameData::GetLeaderChair() { return state_.head.banker; }

void CZelkGameData::ClearTableState() {
  std::memset(&state_, 0, sizeof state_);
  // Runs after the zeroing so that its starting values remain. The stored result is kept.
  ResetTableState(&state_);
}

void CZelkGameData::SetCurrentChair(int chair) { state_.head.currentChair = chair; }

void CZelkGameData::SetChairReady(const std::uint8_t* record, std::size_t size) {
  // The chair occupies bytes 12 to 15, so 16 is the smallest usable length. The copy below also
  // works when the record is not aligned for a 32-bit read.
  if (!record || size < 16) return;
  std::int32_t chair;
  std::memcpy(&chair, record + 12, 4);
  // A chair outside the table (a watcher's -1, a damaged record) marks nobody.
  if (ValidChair(chair)) table_.chairWords[chair] |= kChairReadyBit;
}

int CZelkGameData::ResetCounters() {
  // Clears the ready bit alone and keeps the other flags of the word: 7 becomes 5.
  for (std::int32_t& word : table_.chairWords) word &= ~kChairReadyBit;
  return 0;
}

ResultRecord* CZelkGameData::GetResultRecord() { return &result_; }
// Hands out the live snapshot, not a copy, so what a caller writes through it shows in the
// accessors at once.
TableState* CZelkGameData::GetTableState() { return &state_; }
TableState* CZelkGameData::GetTableState2() { return &state_; }
int CZelkGameData::GetStateWord72() { return state_.head.constant90; }
int CZelkGameData::GetStateWord76() { return state_.head.constant3; }
int CZelkGameData::GetLevelValue() { return 1; }
int CZelkGameData::GetTurnSeconds() { return state_.head.turnSeconds; }
int CZelkGameData::GetStateWord68() { return state_.head.firstTurnSeconds; }

int CZelkGameData::ClearChairReady(int chair) {
  if (ValidChair(chair)) table_.chairWords[chair] &= ~kChairReadyBit;
  // The number comes back unchanged even when it was out of range and nothing was cleared.
  return chair;
}

int CZelkGameData::StoreStartRecord(const StartRecord& record) {
  ResetCounters();
  // StartRecord must keep the layout of the head. Parts of the snapshot after the copied bytes
  // keep their values.
  std::memcpy(&state_.head, &record, sizeof(StartRecord));
  std::memset(&result_, 0, sizeof result_);
  return 0;
}

void CZelkGameData::StoreResult(const ResultRecord& record) {
  // Makes IsPlaying return 0 while the rest of the snapshot stays readable beside the result.
  state_.head.status = 0;
  std::memcpy(&result_, &record, sizeof result_);
}
