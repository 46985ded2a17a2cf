// What a room does around its games: the start check and the table change of rooms with kind bits
// 6 and 7, random seating, the idle limit, the start limits and the notices that end a table's
// games, what a newcomer is told, the seat values after a game, and a leaver's penalty.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "peers/server/ServerCore.h"
#include "peers/server/ServerRecords.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"

namespace zsrv {

namespace {

bool Bits(int kind, int bits) { return (kind & bits) == bits; }

constexpr std::size_t kSeatValueSize = 52;
constexpr std::size_t kSeatNameSize = 52;

std::int32_t EntryWord(const std::array<std::uint8_t, rules::kPlayerEntrySize>& e, std::size_t at) {
  return rules::LoadLe32(e.data() + at);
}

int LocalHhmm() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 100 + local.tm_min;
}

}  // namespace

bool IsRandomRoom(int kind) { return (kind & kRoomKindRandomSeat) != 0; }

std::vector<std::uint8_t> CZelkServerCore::TableRecordFor(Table& t) {
  std::vector<std::uint8_t> record(sizeof(TableRecord));
  t.rules->FillTableRecord(reinterpret_cast<std::int32_t*>(record.data()), static_cast<int>(record.size()));
  PutWord(record, 56, t.room->idleLimit);
  return record;
}

// ---- start check and table change ----------------------------------------------------------

void CZelkServerCore::CheckStart(Call& call) {
  Conn& c = call.conn;
  const int needed = call.code == kRequestCheckSilver ? kRoomKindStartCheck : kRoomKindRandomSeat | (1 << 7);
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a start check from somebody not seated");
  Table& t = *c.table;
  if (!Bits(t.room->kind, needed)) return Refuse(call, kReplyUnsupported, "no start check in this room");
  if (t.playing) return Refuse(call, kReplyFailed, "a start check during a game");
  const std::int32_t silver = SeatSilver(t, c.chair);
  std::vector<std::uint8_t> limits(16, 0);
  PutWord(limits, 8, silver);
  if (t.room->minCarry > 0 && silver < t.room->minCarry) {
    PutWord(limits, 12, t.room->minCarry);
    return Refuse(call, kReplyTooLittleSilver, "too little silver carried", limits);
  }
  if (t.room->maxCarry > 0 && silver > t.room->maxCarry) {
    PutWord(limits, 12, t.room->maxCarry);
    return Refuse(call, kReplyTooMuchSilver, "too much silver carried", limits);
  }
  call.Reply(kReplyOk);
  // No start request follows a check that passed: the check is the start.
  MarkReady(t, c.chair);
  ReadyRobots(t);
  TryStart(t);
}

void CZelkServerCore::ChangeTable(Call& call) {
  Conn& c = call.conn;
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a table change from somebody not seated");
  Table& from = *c.table;
  if (!Bits(from.room->kind, kRoomKindStartCheck) || (from.room->kind & kRoomKindRandomSeat) != 0)
    return Refuse(call, kReplyUnsupported, "no table change in this room");
  if (from.playing) return Refuse(call, kReplyFailed, "a table change during a game");
  const std::uint32_t now = clock_.Tick();
  if (c.changed && plat::TickElapsed(c.lastChange, now) < kTableChangeIntervalMs)
    return Refuse(call, kReplyChangeTooOften, "table changes too often");
  // The next table, in order, with a chair no person holds.
  Table* to = nullptr;
  int chair = -1;
  for (const auto& room : rooms_) {
    if (&room->config != from.room) continue;
    const int n = static_cast<int>(room->tables.size());
    for (int step = 1; step < n && to == nullptr; ++step) {
      Table& t = *room->tables[static_cast<std::size_t>((from.number + step) % n)];
      if (t.playing) continue;
      for (int k = 0; k < kChairs; ++k)
        if (t.seats[static_cast<std::size_t>(k)].kind != Seat::kPerson) {
          to = &t;
          chair = k;
          break;
        }
    }
  }
  if (to == nullptr) return Refuse(call, kReplyFailed, "no other table has a free chair");
  c.changed = true;
  c.lastChange = now;
  call.Reply(kReplyOk);
  const char* field =
      reinterpret_cast<const char*>(from.seats[static_cast<std::size_t>(c.chair)].entry.data() + rules::kEntryName);
  const std::string name(field, strnlen(field, rules::kEntryNameSize));
  Unseat(from, c.chair, true);
  ClearIfNoPeople(from);
  FillRobots(from);

  Table& t = *to;
  if (t.seats[static_cast<std::size_t>(chair)].kind == Seat::kRobot) Unseat(t, chair, true);
  c.bound = true;
  c.table = &t;
  c.chair = chair;
  SeatPerson(t, chair, c, name);
  std::vector<std::uint8_t> note(68, 0);
  PutWord(note, 8, t.number);
  PutWord(note, 12, chair);
  int n = 0;
  for (const Seat& s : t.seats) {
    if (s.kind == Seat::kEmpty) continue;
    note.insert(note.end(), s.entry.begin(), s.entry.end());
    ++n;
  }
  PutWord(note, 16, n);
  out_.Notify(c.id, kNotifyTableMoved, note);
  const Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  Broadcast(t, kNotifyPlayerEntry, std::vector<std::uint8_t>(seat.entry.begin(), seat.entry.end()), c.id);
  for (int other = 0; other < kChairs; ++other)
    if (other != chair && (t.rules->ChairWord(other) & kChairReady) != 0)
      out_.Notify(c.id, kNotifyPlayerStarted, SeatHeader(t, other));
  // No 211300 here: a move changes no score, and the client takes that notice outside a game
  // for the banner of a room that seats its players itself; the new table's values come below.
  Welcome(t, c);
  FillRobots(t);
}

// ---- what the table is told ----------------------------------------------------------------

void CZelkServerCore::Welcome(Table& t, Conn& c) {
  if (!t.room->advert.empty()) {
    std::vector<std::uint8_t> note(32 + 256, 0);
    plat::CopyGbkField(reinterpret_cast<char*>(note.data() + 32), 256, t.room->advert);
    out_.Notify(c.id, kNotifyAdvertText, note);
  }
  out_.Notify(c.id, kNotifySeatTexts, SeatNames(t));
  out_.Notify(c.id, kNotifySeatInfo, SeatValues(t));
}

std::vector<std::uint8_t> CZelkServerCore::SeatNames(const Table& t) const {
  std::vector<std::uint8_t> note(8 * kSeatNameSize, 0);
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind == Seat::kEmpty) continue;
    std::memcpy(note.data() + kSeatNameSize * static_cast<std::size_t>(chair), s.entry.data() + rules::kEntryName,
                rules::kEntryNameSize - 1);
  }
  return note;
}

std::vector<std::uint8_t> CZelkServerCore::SeatValues(const Table& t) const {
  std::vector<std::uint8_t> note(20, 0);
  int n = 0;
  for (const Seat& s : t.seats) {
    if (s.kind == Seat::kEmpty) continue;
    std::vector<std::uint8_t> one(kSeatValueSize, 0);
    PutWord(one, 0, s.userId);
    PutWord(one, 8, EntryWord(s.entry, rules::kEntryScore));
    PutWord(one, 12, EntryWord(s.entry, rules::kEntrySilver));
    PutWord(one, 16, EntryWord(s.entry, rules::kEntryLevel));
    note.insert(note.end(), one.begin(), one.end());
    ++n;
  }
  PutWord(note, 0, n);
  return note;
}

void CZelkServerCore::AfterResult(Table& t, const ResultRecord& result) {
  Broadcast(t, kNotifySeatInfo, SeatValues(t));
  // Members at the table see what this game gave them.
  std::vector<std::uint8_t> amulet(68, 0);
  bool members = false;
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind != Seat::kPerson || (EntryWord(s.entry, rules::kEntryFlags) & 1) == 0) continue;
    members = true;
    PutWord(amulet, 4 + 4 * static_cast<std::size_t>(chair), s.userId);
    PutWord(amulet, 36 + 4 * static_cast<std::size_t>(chair), result.scoreChange[chair]);
  }
  if (members) {
    PutWord(amulet, 0, 1);
    Broadcast(t, kNotifyMemberPoints, amulet);
  }
  if (IsRandomRoom(t.room->kind) && t.match == nullptr) {
    // Random seating has no start button: the next game comes by itself. Until it does, the
    // players' clients drop the ready marks of the game that ended and show that they wait to
    // be seated (211300, after the seat values above).
    for (const Seat& s : t.seats)
      if (s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kNotifyScoresChanged, {});
    t.restartPending = true;
    t.restartTick = clock_.Tick() + static_cast<std::uint32_t>(std::max(1, result.nextStepSeconds)) * 1000u;
  }
  for (Seat& s : t.seats) s.idleFrom = clock_.Tick();
}

// The limits a game starts with; false, with the notice sent, when the table may not start.
bool CZelkServerCore::StartAllowed(Table& t, StartArgs& args) {
  const RoomConfig& room = *t.room;
  args.minDeposit = room.minSilver;
  args.minScore = room.minScore;
  args.maxScore = room.maxScore;
  args.gamesPerPlayer = room.gamesPerPlayer > 0 ? room.gamesPerPlayer : 1000000000;
  args.gamesOfTable = room.gamesOfTable > 0 ? room.gamesOfTable : 1000000000;
  if (!room.closedText.empty()) {
    std::vector<std::uint8_t> note(8 + 201, 0);
    plat::CopyGbkField(reinterpret_cast<char*>(note.data() + 8), 201, room.closedText);
    EndTableGames(t, kNotifyClosedText, note);
    return false;
  }
  // The table rules check silver only where every player carries the deposit flag: the room's
  // own least silver is checked here, for people (robots always carry enough).
  for (int chair = 0; chair < kChairs && room.minSilver > 0; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind != Seat::kPerson || SeatSilver(t, chair) >= room.minSilver) continue;
    StartRefused(t, kStartLowDeposit, chair);
    return false;
  }
  if (!room.openPeriods.empty()) {
    const int now = LocalHhmm();
    bool open = false;
    for (const auto& [from, to] : room.openPeriods)
      open = open || (from <= to ? now >= from && now < to : now >= from || now < to);
    if (!open) {
      std::vector<std::uint8_t> note(92, 0);
      PutWord(note, 8, static_cast<std::int32_t>(room.openPeriods.size()));
      for (std::size_t i = 0; i < room.openPeriods.size(); ++i) {
        PutWord(note, 28 + 4 * i, room.openPeriods[i].first);
        PutWord(note, 60 + 4 * i, room.openPeriods[i].second);
      }
      EndTableGames(t, kNotifyTimeWindowClosed, note);
      return false;
    }
  }
  return true;
}

void CZelkServerCore::StartRefused(Table& t, int result, int chair) {
  const std::int32_t userId = chair >= 0 && chair < kChairs ? t.seats[static_cast<std::size_t>(chair)].userId : 0;
  std::vector<std::uint8_t> note(16, 0);
  PutWord(note, 0, userId);
  std::uint32_t code = 0;
  switch (result) {
    case kStartLowDeposit: code = kNotifySilverShortEnd; break;
    case kStartLowScore: code = kNotifyScoreShortEnd; break;
    case kStartHighScore: code = kNotifyScoreOverEnd; break;
    case kStartPlayerGames:
      code = kNotifyPlayerRoundLimitEnd;
      PutWord(note, 12, t.room->gamesPerPlayer);
      break;
    case kStartTableGames:
      code = kNotifyTableRoundLimitEnd;
      PutWord(note, 8, t.room->gamesOfTable);
      break;
    default: code = kNotifySeatEmptyEnd; break;
  }
  EndTableGames(t, code, note);
}

void CZelkServerCore::EndTableGames(Table& t, std::uint32_t code, const std::vector<std::uint8_t>& note) {
  PexLog("server: table %d may not start a game (notice %u)", t.number, code);
  Broadcast(t, code, note);
  // Nobody waits for a start that cannot come; robots stay ready for the next try.
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind == Seat::kPerson) t.rules->SetChairWord(chair, t.rules->ChairWord(chair) & ~kChairReady);
  }
  t.restartPending = false;
}

// ---- random seating, idle players ----------------------------------------------------------

std::vector<std::uint8_t> CZelkServerCore::RandomSeatNote(const Table& t, const StartRecord& record) const {
  std::vector<std::uint8_t> note(64, 0);
  PutWord(note, 4, t.number);
  int n = 0;
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    PutWord(note, 12 + 4 * static_cast<std::size_t>(chair), s.userId);
    if (s.kind == Seat::kEmpty) continue;
    ++n;
  }
  PutWord(note, 8, n);
  for (const Seat& s : t.seats)
    if (s.kind != Seat::kEmpty) note.insert(note.end(), s.entry.begin(), s.entry.end());
  const std::vector<std::uint8_t> start = BytesOf(record);
  note.insert(note.end(), start.begin(), start.end());
  return note;
}

void CZelkServerCore::RoomTimers(Table& t, std::uint32_t now) {
  if (t.playing) return;
  if (t.restartPending && Due(t.restartTick, now)) {
    t.restartPending = false;
    // Everyone who sits here is seated again, the robots too. No ready marks go out: the clients
    // wait to be seated, and the seating (211028) comes at once.
    for (int chair = 0; chair < kChairs; ++chair) {
      const Seat& s = t.seats[static_cast<std::size_t>(chair)];
      if (s.kind == Seat::kRobot || (s.kind == Seat::kPerson && s.conn != 0)) t.rules->MarkChairReady(chair);
    }
    TryStart(t);
    if (t.playing) return;
  }
  if (!Bits(t.room->kind, kRoomKindStartCheck)) return;
  // A player who holds up the table past the idle limit (and the client's own reminder) goes.
  const std::uint32_t limit = (static_cast<std::uint32_t>(t.room->idleLimit) + kIdleGraceSeconds) * 1000u;
  for (int chair = 0; chair < kChairs; ++chair) {
    Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind != Seat::kPerson || s.conn == 0 || (t.rules->ChairWord(chair) & kChairReady) != 0) continue;
    if (plat::TickElapsed(s.idleFrom, now) < limit) continue;
    ++s.idleRounds;
    std::vector<std::uint8_t> note(12, 0);
    PutWord(note, 0, s.userId);
    PutWord(note, 4, chair);
    PutWord(note, 8, s.idleRounds);
    out_.Notify(s.conn, kNotifyIdleRoundsKick, note);
    s.idleFrom = now;
  }
}

std::uint32_t CZelkServerCore::RoomDue(const Table& t) const {
  if (t.playing) return 0;
  std::uint32_t due = 0;
  if (t.restartPending) due = t.restartTick;
  if (!Bits(t.room->kind, kRoomKindStartCheck)) return due;
  const std::uint32_t limit = (static_cast<std::uint32_t>(t.room->idleLimit) + kIdleGraceSeconds) * 1000u;
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (s.kind != Seat::kPerson || s.conn == 0 || (t.rules->ChairWord(chair) & kChairReady) != 0) continue;
    const std::uint32_t mine = s.idleFrom + limit;
    if (due == 0 || static_cast<std::int32_t>(mine - due) < 0) due = mine;
  }
  return due;
}

// ---- a leaver's penalty --------------------------------------------------------------------

void CZelkServerCore::EscapePenalty(Table& t, int chair, std::vector<std::uint8_t>& gameEnded) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  const std::int32_t score = t.room->escapeUnits * t.room->scoreUnit;
  const std::int32_t scoreBase = EntryWord(seat.entry, rules::kEntryScore);
  const std::int32_t silverBase = SeatSilver(t, chair);
  const std::int32_t silver = (t.room->options & kRoomOptionSilverTransfer) != 0 ? std::min(silverBase, score) : 0;
  // The notice carries what was taken as changes.
  PutWord(gameEnded, 20, -score);
  PutWord(gameEnded, 24, -silver);
  rules::StoreLe32(seat.entry.data() + rules::kEntryScore, scoreBase - score);
  if (silver != 0) SetSeatSilver(t, chair, silverBase - silver);
  std::vector<std::uint8_t> note(64, 0);
  PutWord(note, 4, chair);
  PutWord(note, 24, scoreBase);
  PutWord(note, 28, silverBase);
  PutWord(note, 32, -score);
  PutWord(note, 36, -silver);
  PutWord(note, 44, EntryWord(seat.entry, rules::kEntryLevel));
  Broadcast(t, kNotifySeatScore, note, seat.conn);
  KeepTableAccounts(t);
}

// ---- the server going away -----------------------------------------------------------------

void CZelkServerCore::Shutdown(const std::string& text) {
  std::vector<std::uint8_t> note(text.size() + 1, 0);
  std::memcpy(note.data(), text.data(), text.size());
  for (const auto& [id, c] : conns_)
    if (c->bound) out_.Notify(id, kNotifyServerMessageBox, note);
}

}  // namespace zsrv
