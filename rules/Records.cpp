// Reset defaults of the table state and the length-checked readers of wire records.
#include "rules/Records.h"

#include <cstring>

#include "rules/Cards.h"

// Prepares table state and play records with their empty values, and copies incoming bytes into
// typed records only after checking their length. Throw and pass records may arrive shorter than
// their struct, and the rest is filled with defaults; the other record types must match their
// struct size exactly. A reader that returns false leaves the caller's output untouched.
void ResetTableState(TableState* state) {
  if (state == nullptr) return;
  // Must come first: the lines below overwrite those fields where zero would be wrong, since 0 is
  // a real card id and a real chair.
  std::memset(state, 0, sizeof(*state));
  state->lastPlayChair = -1;
  state->levelValue = 1;
  FillMinusOne(state->head.ownHand, kHandSlots);
  for (SeatState& seat : state->seats) seat.turnSeconds = 30;
  FillMinusOne(state->pointCards, 24);
  FillMinusOne(state->reserved5368, 96);
  FillMinusOne(&state->trickIds[0][0], 4 * 32);
  state->newTrick = 1;
}

void ClearPlay(PlayRecord& play) {
  std::memset(&play, 0, sizeof(play));
  // Zeroed ids would read as 40 or more real cards if left so; -1 marks each slot empty.
  FillMinusOne(play.ids, kPlayMaxCards);
}

bool ReadThrowRecord(const void* data, std::size_t size, ThrowRecord& out) {
  if (data == nullptr || size < kThrowHeadSize || size > sizeof(ThrowRecord)) return false;
  std::int32_t count = 0;
  std::memcpy(&count, static_cast<const char*>(data) + offsetof(ThrowRecord, play.count),
              sizeof(count));
  // Checked before the size arithmetic, because a negative count cast to size_t would become huge.
  if (count < 1 || count > kPlayMaxCards) return false;
  // Each id takes 4 bytes, so a count of 5 needs 20 bytes after the head.
  if (size < kThrowHeadSize + 4 * static_cast<std::size_t>(count)) return false;
  ThrowRecord record;
  std::memset(&record, 0, sizeof(record));
  FillMinusOne(record.play.ids, kPlayMaxCards);
  // Only the ids inside the count are taken; anything after them is padding.
  std::memcpy(&record, data, kThrowHeadSize + 4 * static_cast<std::size_t>(count));
  out = record;
  return true;
}

bool ReadPassRecord(const void* data, std::size_t size, PassRecord& out) {
  if (data == nullptr || size < 20 || size > sizeof(PassRecord)) return false;
  PassRecord record;
  std::memset(&record, 0, sizeof(record));
  // A record of 20 bytes is enough; fields beyond the received size stay zero.
  std::memcpy(&record, data, size);
  out = record;
  return true;
}

namespace {

template <typename Record>
bool ReadExact(const void* data, std::size_t size, Record& out) {
  if (data == nullptr || size != sizeof(Record)) return false;
  std::memcpy(&out, data, sizeof(Record));
  return true;
}

}  // namespace

bool ReadTableState(const void* data, std::size_t size, TableState& out) {
  return ReadExact(data, size, out);
}
bool ReadStartRecord(const void* data, std::size_t size, StartRecord& out) {
  return ReadExact(data, size, out);
}
bool ReadTableRecord(const void* data, std::size_t size, TableRecord& out) {
  return ReadExact(data, size, out);
}
bool ReadResultRecord(const void* data, std::size_t size, ResultRecord& out) {
  return ReadExact(data, size, out);
}
