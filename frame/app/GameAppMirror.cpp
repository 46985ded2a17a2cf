// The mirror of room, table and seats: lookups and the updates from the hall's start-up records,
// the enter replies and the server's notifications. Records from outside are checked against their
// length and the table capacities before anything is copied; a record that fails is dropped.
#include <algorithm>
#include <cstdint>

#include "frame/app/GameApp.h"
#include "pexlib/PexLog.h"

namespace {

// Base and change words of a server's record, summed wide and held to the 32-bit field they go to.
std::int32_t SumWithin(long long a, long long b) {
  // Adding in 64 bits means two 32-bit words cannot wrap before the clamp. A base of 2147483000
  // with a change of 1000 gives 2147484000 and is stored as 2147483647.
  return static_cast<std::int32_t>(std::clamp<long long>(a + b, INT32_MIN, INT32_MAX));
}

constexpr std::size_t kRoomSize = RoomRecord::kSize;
constexpr std::size_t kTableBlockSize = TableBlock::kSize;
constexpr std::size_t kUserSize = UserRecord::kSize;
constexpr std::size_t kEntrySize = PlayerEntry::kSize;
constexpr std::size_t kLevelTextSize = 360;

// Logs only. Callers write "return Drop(...), false;" so that the comma operator logs the size and
// then yields the failure result.
void Drop(const char* what, std::size_t size) {
  PexLog("mirror: %s dropped (%u bytes)", what, static_cast<unsigned>(size));
}

// Does no bounds check of its own, so the caller must have run CountFits over the whole list
// before asking for an entry.
PlayerEntry EntryAt(const std::uint8_t* data, std::size_t offset) {
  PlayerEntry entry;
  entry.Load(data + offset);
  return entry;
}

// Whether n records of `each` bytes from `offset` lie inside the record, with 0 ≤ n ≤ limit.
bool CountFits(int n, int limit, std::size_t offset, std::size_t each, std::size_t size) {
  // The order of the tests matters: n is known to be non-negative before the cast to an unsigned
  // type, and offset is known not to exceed size before the subtraction, which would otherwise
  // wrap to a huge value. With offset 64, each 100 and size 364, n = 3 just fits (300 against 300)
  // and n = 4 does not.
  return n >= 0 && n <= limit && offset <= size && static_cast<std::size_t>(n) * each <= size - offset;
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------------------------

const UserRecord* CGameApp::FindSeatRecord(int userId) const {
  // An id of 0 marks an empty seat, so searching for it would return the first free seat as if it
  // were a user.
  if (userId == 0) return nullptr;
  for (const UserRecord& seat : seats_) {
    if (seat.Int(user_field::kUserId) == userId) return &seat;
  }
  return nullptr;
}

const UserRecord* CGameApp::FindWatcherRecord(int userId) const {
  if (userId == 0) return nullptr;
  for (const UserRecord& watcher : watchers_) {
    if (watcher.Int(user_field::kUserId) == userId) return &watcher;
  }
  return nullptr;
}

// Seats are searched before watchers, so an id present in both lists resolves to its seat record.
const UserRecord* CGameApp::FindUserRecord(int userId) const {
  const UserRecord* seat = FindSeatRecord(userId);
  return seat ? seat : FindWatcherRecord(userId);
}

UserRecord* CGameApp::FindUserRecord(int userId) {
  // The cast only removes the const added one step earlier. The object is non-const in this
  // overload, so writing through the result is allowed.
  return const_cast<UserRecord*>(static_cast<const CGameApp*>(this)->FindUserRecord(userId));
}

TablePlayerRecord* CGameApp::FindTablePlayerRecord(int userId) {
  if (userId == 0) return nullptr;
  for (TablePlayerRecord& tp : tablePlayers_) {
    if (tp.Int(tp_field::kUserId) == userId) return &tp;
  }
  return nullptr;
}

// An id found in both lists counts as seated, not as a watcher, in line with the search order of
// FindUserRecord.
int CGameApp::IsWatcher(int userId) const { return FindWatcherRecord(userId) && !FindSeatRecord(userId) ? 1 : 0; }
int CGameApp::IsUserSeated(int userId) const { return FindSeatRecord(userId) ? 1 : 0; }
// ValidChair must come first, because it guards the index. An invalid chair therefore reads as not
// taken here, and as user id 0 in GetSeatUserID.
int CGameApp::IsSeatTaken(int chair) const { return ValidChair(chair) && seats_[chair].Int(user_field::kUserId) != 0; }
int CGameApp::GetSeatUserID(int chair) const { return ValidChair(chair) ? seats_[chair].Int(user_field::kUserId) : 0; }

// The answer is the chair word stored in the record, not the record's index in its array, and it
// is returned for watchers as well. An unknown id gives -1, since 0 is a real chair.
int CGameApp::GetChairByUserID(int userId) const {
  const UserRecord* user = FindUserRecord(userId);
  return user ? user->Int(user_field::kChair) : -1;
}

// Here the watcher record wins over the seat record, the reverse of FindUserRecord. For an id in
// both lists the flags are those of the watcher entry.
int CGameApp::IsMember(int userId) const {
  const UserRecord* watcher = FindWatcherRecord(userId);
  const UserRecord* user = watcher ? watcher : FindSeatRecord(userId);
  return user ? user->Int(user_field::kFlags) & 1 : 0;
}

int CGameApp::IsAdministrator(int userId) const {
  const UserRecord* watcher = FindWatcherRecord(userId);
  const UserRecord* user = watcher ? watcher : FindSeatRecord(userId);
  // Bit 12 of the flags word, shifted down to 0 or 1: flags of 4096 give 1 and flags of 4095 give
  // 0. The mask also discards the sign bits that a negative word would shift in.
  return user ? (user->Int(user_field::kFlags) >> 12) & 1 : 0;
}

int CGameApp::GetUserWord164(int userId) const {
  const UserRecord* user = FindUserRecord(userId);
  return user ? user->Int(user_field::kWord164) : 0;
}

namespace {
std::string DisplayName(const UserRecord& user) {
  const std::string name = user.Text(user_field::kName, user_field::kNameSize);
  const std::string second = user.Text(user_field::kSecondName, user_field::kSecondNameSize);
  // The second name is appended in brackets, so "Ann" with "Red" becomes "Ann[Red]", while an
  // empty second name leaves no empty brackets behind.
  return second.empty() ? name : name + "[" + second + "]";
}
}  // namespace

std::string CGameApp::GetPlayerNameBySeat(int chair) const {
  return ValidChair(chair) ? seats_[chair].Text(user_field::kName, user_field::kNameSize) : std::string();
}
std::string CGameApp::GetDisplayNameBySeat(int chair) const {
  return ValidChair(chair) ? DisplayName(seats_[chair]) : std::string();
}
std::string CGameApp::GetPlayerNameByUserID(int userId) const {
  const UserRecord* user = FindUserRecord(userId);
  return user ? user->Text(user_field::kName, user_field::kNameSize) : std::string();
}
std::string CGameApp::GetDisplayNameByUserID(int userId) const {
  const UserRecord* user = FindUserRecord(userId);
  return user ? DisplayName(*user) : std::string();
}

// The index goes into tablePlayers_, hence the test against kMaxTablePlayers and not ValidChair.
// The result -1 covers three cases alike: not in match mode, index out of range, and a player who
// is not ranked.
int CGameApp::GetMatchSeatValue(int chair) const {
  if (!IsMatchMode() || chair < 0 || chair >= kMaxTablePlayers) return -1;
  const TablePlayerRecord& tp = tablePlayers_[chair];
  return tp.Int(tp_field::kRanked) == 0 ? -1 : tp.Int(tp_field::kRankTier);
}

std::string CGameApp::GetLevelName(int level) const {
  const auto it = levelNames_.find(level);
  return it == levelNames_.end() ? std::string() : it->second;
}

// Works in two passes so that an id already listed is replaced in place and never takes a second
// slot. Only when no slot matches does the record go to the first free one. False means that the
// record is too short or that the list is full.
bool CGameApp::AddWatcherRecord(const std::uint8_t* data, std::size_t size) {
  if (!data || size < UserRecord::kSize) return false;
  UserRecord user;
  user.Load(data);
  const int userId = user.Int(user_field::kUserId);
  for (auto& w : watchers_) {
    // Without the test for 0, a record with no id would match a free slot as though it were a
    // known watcher.
    if (w.Int(user_field::kUserId) == userId && userId != 0) {
      w = user;
      return true;
    }
  }
  for (auto& w : watchers_) {
    if (w.Int(user_field::kUserId) == 0) {
      w = user;
      return true;
    }
  }
  return false;
}

// ---- Conversions --------------------------------------------------------------------------------

void CGameApp::TablePlayerToUser(UserRecord& user, const TablePlayerRecord& tp, int chair, int table) {
  namespace u = user_field;
  namespace t = tp_field;
  // Only the fields named below are written. The others keep what the target held, which is why
  // ApplyTableList clears the seats before converting into them.
  user.SetInt(u::kUserId, tp.Int(t::kUserId));
  user.SetInt(u::kFlags, tp.Int(t::kFlags));
  user.CopyBytes(u::kName, tp, t::kName, u::kNameSize);
  user.CopyBytes(u::kSecondName, tp, t::kSecondName, u::kSecondNameSize);
  user.SetInt(u::kSex, tp.Int(t::kSex));
  user.SetInt(u::kWord72, tp.Int(t::kWord));
  user.SetInt(u::kPortrait, tp.Int(t::kPortrait));
  // The user's silver word is filled from the match silver, the same word that ApplyGameEnd and
  // SetSeatWord update in match mode.
  user.SetInt(u::kSilver, tp.Int(t::kMatchSilver));
  user.SetInt(u::kDisconnects, tp.Int(t::kDisconnects));
  user.SetInt(u::kWon, tp.Int(t::kWon));
  user.SetInt(u::kLost, tp.Int(t::kLost));
  user.SetInt(u::kDrawn, tp.Int(t::kDrawn));
  user.SetInt(u::kPlayed, tp.Int(t::kPlayed));
  user.SetInt(u::kPlaySeconds, tp.Int(t::kPlaySeconds));
  user.SetInt(u::kTable, table);
  user.SetInt(u::kChair, chair);
  // Clears bytes 148 to 171 after the copies, so nothing the target held there before survives the
  // conversion.
  user.Zero(148, 24);
  // Finding the local user among the converted players also settles the local chair and table, so
  // this conversion changes more than the record passed in.
  if (tp.Int(t::kUserId) == userId_) {
    chairNo_ = chair;
    ownTable_ = table;
  }
}

namespace {
struct FieldPair {
  std::size_t entry, user;
};
// Word fields that are copied unchanged, used in both directions by PlayerEntryToUser and
// MakePlayerEntry. A pair added here takes effect in both; texts and derived values are handled
// outside the table.
constexpr FieldPair kEntryWords[] = {
    {entry_field::kUserId, user_field::kUserId},       {entry_field::kFlags, user_field::kFlags},
    {entry_field::kState, user_field::kState},         {entry_field::kTable, user_field::kTable},
    {entry_field::kChair, user_field::kChair},         {entry_field::kSex, user_field::kSex},
    {entry_field::kWord, user_field::kWord72},         {entry_field::kNetSpeed, user_field::kNetSpeed},
    {entry_field::kPortrait, user_field::kPortrait},   {entry_field::kSilver, user_field::kSilver},
    {entry_field::kLevel, user_field::kLevel},         {entry_field::kScore, user_field::kScore},
    {entry_field::kDisconnects, user_field::kDisconnects}, {entry_field::kWon, user_field::kWon},
    {entry_field::kLost, user_field::kLost},           {entry_field::kDrawn, user_field::kDrawn},
    {entry_field::kPlayed, user_field::kPlayed},       {entry_field::kPlaySeconds, user_field::kPlaySeconds},
};
}  // namespace

// The level name is not in the entry but looked up in levelNames_, so the names must be loaded
// before entries are converted. A level without a name gets an empty text.
void CGameApp::PlayerEntryToUser(UserRecord& user, const PlayerEntry& entry) const {
  for (const FieldPair& f : kEntryWords) user.SetInt(f.user, entry.Int(f.entry));
  user.CopyBytes(user_field::kName, entry, entry_field::kName, user_field::kNameSize);
  user.CopyBytes(user_field::kSecondName, entry, entry_field::kSecondName, user_field::kSecondNameSize);
  user.SetText(user_field::kLevelName, user_field::kLevelNameSize, GetLevelName(entry.Int(entry_field::kLevel)));
  // Whole minutes, rounded down: 150 seconds are stored as 2.
  user.SetInt(user_field::kPlayMinutes, entry.Int(entry_field::kPlaySeconds) / 60);
}

// The reverse of PlayerEntryToUser for words and names. The level name and the minutes are left
// out, because the conversion back derives them from the level and the seconds.
void CGameApp::MakePlayerEntry(PlayerEntry& entry, const UserRecord& user) {
  for (const FieldPair& f : kEntryWords) entry.SetInt(f.entry, user.Int(f.user));
  entry.CopyBytes(entry_field::kName, user, user_field::kName, user_field::kNameSize);
  entry.CopyBytes(entry_field::kSecondName, user, user_field::kSecondName, user_field::kSecondNameSize);
}

// ---- Start-up records -------------------------------------------------------------------------

bool CGameApp::ApplyStartupRecord(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kUsersAt = kRoomSize + kTableBlockSize;
  if (!data || size < kUsersAt) return Drop("start-up record", size), false;
  RoomRecord room;
  room.Load(data);
  TableBlock table;
  table.Load(data + kRoomSize);
  const int n = table.Int(table_field::kPlayerCount);
  const int m = table.Int(table_field::kWatcherCount);
  // Each count is checked alone first, which keeps n + m small enough to add. The sum is then
  // tested as well, because two lists may each fit the remaining bytes and still not fit together.
  if (!CountFits(n, kMaxSeats, kUsersAt, kUserSize, size) || !CountFits(m, kMaxWatchers, kUsersAt, kUserSize, size) ||
      static_cast<std::size_t>(n + m) * kUserSize > size - kUsersAt) {
    return Drop("start-up record", size), false;
  }
  const std::size_t levelsAt = kUsersAt + static_cast<std::size_t>(n + m) * kUserSize;
  const bool levels = room.Int(room_field::kLevelNameFlag) != 0;
  // The subtraction cannot wrap: the test above has shown that both lists end within size.
  if (levels && size - levelsAt < kLevelTextSize) return Drop("start-up record", size), false;

  room_ = room;
  table_ = table;
  int seated = 0;
  for (int i = 0; i < n; ++i) {
    UserRecord user;
    user.Load(data + kUsersAt + static_cast<std::size_t>(i) * kUserSize);
    const int chair = user.Int(user_field::kChair);
    // In rooms with kind bit 6 set and bit 1 clear, a user in state 12 is passed over unless the
    // chair is the local one. Such users do not count as seated.
    if (TestRoomKindBit6() && !TestRoomKindBit1() && chair != chairNo_ && user.Int(user_field::kState) == 12) continue;
    if (!ValidChair(chair)) {
      Drop("start-up player outside the seats", kUserSize);
      continue;
    }
    seats_[chair] = user;
    ++seated;
  }
  // Watchers fill the slots in record order, starting behind the n seated users. Slots from m
  // onwards are not touched.
  for (int i = 0; i < m; ++i) watchers_[i].Load(data + kUsersAt + static_cast<std::size_t>(n + i) * kUserSize);
  if (levels) {
    const char* text = reinterpret_cast<const char*>(data + levelsAt);
    // The text may fill all 360 bytes without a terminator, so strnlen bounds the read.
    const std::vector<std::string> parts = SplitByBar(std::string_view(text, strnlen(text, kLevelTextSize)), 60);
    // The index of a part is its level number, and the first empty part ends the list. Parts "A",
    // "B", "", "D" name levels 0 and 1 and leave "D" unused.
    for (std::size_t i = 0; i < parts.size() && !parts[i].empty(); ++i) {
      levelNames_[static_cast<int>(i)] = parts[i];
    }
  }
  // Replaces the count from the record, which still includes the players skipped above.
  table_.SetInt(table_field::kPlayerCount, seated);
  const UserRecord* own = FindUserRecord(userId_);
  // False here does not mean that the record was dropped. The mirror is already updated, but the
  // local user is absent or has a different watching state or chair than expected.
  return own && own->Int(user_field::kWatching) == lookOn_ && own->Int(user_field::kChair) == chairNo_;
}

bool CGameApp::ApplyMatchStartupRecord(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kTableAt = 572, kUserAt = 748, kMatchAt = 1068;
  // The match record starts behind the other three blocks, so a single length test against its end
  // is made for the whole record.
  if (!data || size < kMatchAt + MatchRecord::kSize) return Drop("match start-up record", size), false;
  room_.Load(data);
  table_.Load(data + kTableAt);
  seats_[0].Load(data + kUserAt);
  match_.Load(data + kMatchAt);
  // The record carries a single user, stored in seat 0, so the local chair is 0 whatever it was
  // before.
  chairNo_ = 0;
  SetMainWindowTitle(GetMatchName());
  return true;
}

// ---- Table and seat lists of the server -----------------------------------------------------

bool CGameApp::ApplyTableList(const std::uint8_t* data, std::size_t size) {
  if (!data || size < TableListHeader::kSize) return Drop("table list", size), false;
  const int n = ReadInt(data, size, tl_field::kCount);
  if (!CountFits(n, kMaxTablePlayers, TableListHeader::kSize, TablePlayerRecord::kSize, size)) {
    return Drop("table list", size), false;
  }
  tableList_.Load(data);
  // All slots are cleared, not just the first n, so a shorter list leaves no players of the
  // previous one behind.
  for (auto& tp : tablePlayers_) tp.Clear();
  for (int i = 0; i < n; ++i) tablePlayers_[i].Load(data + TableListHeader::kSize + i * TablePlayerRecord::kSize);
  ApplyTableListHeader();
  ClearSeats();
  const int table = tableList_.Int(tl_field::kTableNo);
  for (int i = 0; i < n; ++i) TablePlayerToUser(seats_[i], tablePlayers_[i], i, table);
  return true;
}

void CGameApp::ApplyTableListHeader() {
  room_.SetInt(room_field::kRoomId, tableList_.Int(tl_field::kRoomId));
  table_.SetInt(table_field::kTableNo, tableList_.Int(tl_field::kTableNo));
  table_.SetInt(table_field::kPlayerCount, tableList_.Int(tl_field::kCount));
}

void CGameApp::ClearSeats() {
  for (auto& seat : seats_) seat.Clear();
}

// Stores the record as given. The player count in the table block and the record's own chair word
// are left to the caller.
bool CGameApp::SetSeatUser(int chair, const UserRecord& user) {
  if (!ValidChair(chair)) return false;
  seats_[chair] = user;
  return true;
}

bool CGameApp::ApplyTablePlayers(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kEntriesAt = 64;
  const int n = ReadInt(data, size, 8);
  if (!data || size < kEntriesAt || !CountFits(n, kMaxSeats, kEntriesAt, kEntrySize, size)) {
    return Drop("table players", size), false;
  }
  // The user ids stand as a row of words from offset 12, and the position of the local id is the
  // local chair: found at offset 20, it gives chair 2. If the id is absent, chairNo_ keeps its
  // value.
  for (int i = 0; i < n; ++i) {
    if (ReadInt(data, size, 12 + 4 * i) == userId_ && userId_ != 0) {
      chairNo_ = i;
      break;
    }
  }
  const int table = ReadInt(data, size, 4);
  ownTable_ = table;
  table_.SetInt(table_field::kTableNo, table);
  table_.SetInt(table_field::kPlayerCount, n);
  ClearSeats();
  // Seats are filled by list position here, whereas ApplySeatList goes by the chair word of each
  // entry.
  for (int i = 0; i < n; ++i) PlayerEntryToUser(seats_[i], EntryAt(data, kEntriesAt + i * kEntrySize));
  return true;
}

// A partial update: seats are not cleared, and the table number, the player count and the local
// chair stay as they are.
bool CGameApp::UpdateTablePlayers(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kEntriesAt = 60;
  const int n = ReadInt(data, size, 8);
  if (!data || size < kEntriesAt || !CountFits(n, kMaxSeats, kEntriesAt, kEntrySize, size)) {
    return Drop("table players update", size), false;
  }
  for (int i = 0; i < n; ++i) {
    const PlayerEntry entry = EntryAt(data, kEntriesAt + i * kEntrySize);
    // The entry for the local chair is passed over, so this notification does not overwrite the
    // local user's data with its copy.
    if (entry.Int(entry_field::kChair) == chairNo_) continue;
    PlayerEntryToUser(seats_[i], entry);
  }
  return true;
}

// The local chair is read from the record instead of being searched for, and each entry goes to
// the seat named by its chair word. Entries may thus arrive in any order and leave gaps.
bool CGameApp::ApplySeatList(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kEntriesAt = 68;
  const int n = ReadInt(data, size, 16);
  if (!data || size < kEntriesAt || !CountFits(n, kMaxSeats, kEntriesAt, kEntrySize, size)) {
    return Drop("seat list", size), false;
  }
  chairNo_ = ReadInt(data, size, 12);
  const int table = ReadInt(data, size, 8);
  ownTable_ = table;
  table_.SetInt(table_field::kTableNo, table);
  table_.SetInt(table_field::kPlayerCount, n);
  ClearSeats();
  for (int i = 0; i < n; ++i) {
    const PlayerEntry entry = EntryAt(data, kEntriesAt + i * kEntrySize);
    const int chair = entry.Int(entry_field::kChair);
    // One bad chair costs only its own entry; the rest of the list is still applied.
    if (!ValidChair(chair)) {
      Drop("seat list entry outside the seats", kEntrySize);
      continue;
    }
    PlayerEntryToUser(seats_[chair], entry);
  }
  return true;
}

// ---- Replay records ---------------------------------------------------------------------------

bool CGameApp::ApplyRoomHeader(const std::uint8_t* data, std::size_t size) {
  // The last word read starts at offset 64 and takes 4 bytes, which gives the minimum of 68.
  if (!data || size < 68) return Drop("replay table record", size), false;
  room_.SetInt(room_field::kRoomId, ReadInt(data, size, 0));
  table_.SetInt(table_field::kTableNo, ReadInt(data, size, 4));
  table_.SetInt(table_field::kPlayerCount, ReadInt(data, size, 8));
  room_.SetInt(room_field::kOptions, ReadInt(data, size, 16));
  room_.SetInt(room_field::kKind, ReadInt(data, size, 64));
  return true;
}

bool CGameApp::ApplyReplayPlayer(int chair, const std::uint8_t* data, std::size_t size) {
  // The last of the five closing words starts at 108 + 4 * 4 = 124, so 128 bytes is the shortest
  // record that holds every field read below.
  if (!data || size < 128 || !ValidChair(chair)) return Drop("replay player record", size), false;
  RawRecord<192> r;
  // The copy is capped at the buffer's 192 bytes; a longer record is accepted and its tail
  // ignored.
  std::memcpy(r.bytes.data(), data, std::min<std::size_t>(size, 192));
  UserRecord& u = seats_[chair];
  // Clearing first keeps fields that the replay record does not supply from carrying over from the
  // seat's previous user.
  u.Clear();
  namespace f = user_field;
  u.SetInt(f::kUserId, r.Int(0));
  u.SetInt(f::kFlags, r.Int(4));
  u.SetInt(f::kState, r.Int(8));
  u.SetInt(f::kChair, r.Int(12));
  u.SetInt(f::kSex, r.Int(16));
  u.SetInt(f::kWord72, r.Int(20));
  u.SetInt(f::kPortrait, r.Int(24));
  u.CopyBytes(f::kName, r, 28, f::kNameSize);
  u.CopyBytes(f::kSecondName, r, 60, f::kSecondNameSize);
  u.SetInt(f::kSilver, r.Int(76));
  u.SetInt(f::kLevel, r.Int(80));
  u.CopyBytes(f::kLevelName, r, 84, f::kLevelNameSize);
  u.SetInt(f::kScore, r.Int(100));
  u.SetInt(f::kDisconnects, r.Int(104));
  const std::size_t tail[] = {f::kWon, f::kLost, f::kDrawn, f::kPlayed, f::kPlaySeconds};
  for (int i = 0; i < 5; ++i) u.SetInt(tail[i], r.Int(108 + 4 * i));
  // Fixed fields hold at most size − 1 characters of text.
  u.bytes[f::kName + f::kNameSize - 1] = 0;
  u.bytes[f::kSecondName + f::kSecondNameSize - 1] = 0;
  u.bytes[f::kLevelName + f::kLevelNameSize - 1] = 0;
  return true;
}

// ---- Game end, score history, ranking ---------------------------------------------------------

void CGameApp::ApplyGameEnd(const GameEndRecord& record) {
  namespace e = end_field;
  // The whole record is kept, including entries that the mask or an empty seat excludes from the
  // updates below.
  gameEnd_ = record;
  const auto at = [&](std::size_t base, int i) { return record.Int(base + 4 * static_cast<std::size_t>(i)); };
  // In match mode the results go to tablePlayers_ and the seat records stay unchanged. Otherwise
  // they go to the seats, together with the level and the win, loss and draw counters.
  if (IsMatchMode()) {
    const int n = std::clamp(record.Int(e::kEntries), 0, kMaxTablePlayers);
    for (int i = 0; i < n; ++i) {
      tablePlayers_[i].SetInt(tp_field::kMatchScore, SumWithin(at(e::kBaseScore, i), at(e::kScoreChange, i)));
      // The silver word follows the silver base, not the score base.
      tablePlayers_[i].SetInt(tp_field::kMatchSilver, SumWithin(at(e::kBaseSilver, i), at(e::kSilverChange, i)));
    }
  } else {
    const int chairs = std::clamp(GetChairCount(), 0, kMaxSeats);
    // Held unsigned so that the shift below brings in zeros. Bit i excludes chair i: a mask of 5
    // leaves chairs 0 and 2 without an update.
    const auto skip = static_cast<std::uint32_t>(record.Int(e::kSkipMask));
    for (int i = 0; i < chairs; ++i) {
      if (!IsSeatTaken(i) || (skip >> i & 1u)) continue;
      UserRecord& u = seats_[i];
      u.SetInt(user_field::kLevel, at(e::kLevel, i));
      u.SetText(user_field::kLevelName, user_field::kLevelNameSize, record.Text(e::kLevelName + 16 * i, 16));
      u.SetInt(user_field::kScore, SumWithin(at(e::kBaseScore, i), at(e::kScoreChange, i)));
      u.SetInt(user_field::kSilver, SumWithin(at(e::kBaseSilver, i), at(e::kSilverChange, i)));
      u.SetInt(user_field::kPlayed, SumWithin(u.Int(user_field::kPlayed), 1));
      // The sign of one change word decides the outcome: silver if option bit 2 is set, score
      // otherwise. A change of 50 counts as won, -50 as lost and 0 as drawn.
      const int v = TestRoomOptionBit2() ? at(e::kSilverChange, i) : at(e::kScoreChange, i);
      const std::size_t counter = v > 0 ? user_field::kWon : v < 0 ? user_field::kLost : user_field::kDrawn;
      u.SetInt(counter, SumWithin(u.Int(counter), 1));
    }
  }
  std::int32_t values[8];
  // The history takes the same kind of value that decides the outcome. It is filled for all eight
  // places, with no regard to the skip mask or empty seats.
  for (int i = 0; i < 8; ++i) values[i] = TestRoomOptionBit2() ? at(e::kSilverChange, i) : at(e::kScoreChange, i);
  AddRoundScores(values);
  RefreshAdvertBar();
  RefreshUserList();
  ClearUserListWatch();
  RefreshPlayerBoard();
}

// The slot is taken from the round count before it is raised, so the first round goes to slot 0
// and round kScoreRing + 1 overwrites it. The totals still include rounds that have left the ring.
// Returns the new count.
int CGameApp::AddRoundScores(const std::int32_t values[8]) {
  const int chairs = std::clamp(GetChairCount(), 0, kMaxSeats);
  const int slot = rounds_ % kScoreRing;
  for (int i = 0; i < chairs; ++i) {
    ring_[i][slot] = values[i];
    totals_[i] += values[i];
  }
  return ++rounds_;
}

void CGameApp::SetScoreHistory(const std::int32_t* rings, const std::int32_t* totals, int rounds) {
  // The reset comes before the null test, so missing arrays leave an empty history and not the old
  // one.
  ResetScoreHistory();
  if (!rings || !totals) return;
  for (int c = 0; c < kMaxSeats; ++c) {
    // The source is one flat array, a full ring per seat: round slot 3 of seat 2 is at 2 *
    // kScoreRing + 3. The caller must supply kMaxSeats rings and as many totals.
    for (int k = 0; k < kScoreRing; ++k) ring_[c][k] = rings[c * kScoreRing + k];
    totals_[c] = totals[c];
  }
  // A count from outside: never negative, so the ring's slot arithmetic stays in range.
  rounds_ = std::max(rounds, 0);
}

void CGameApp::ResetScoreHistory() {
  for (auto& ring : ring_) ring.fill(0);
  totals_.fill(0);
  rounds_ = 0;
}

bool CGameApp::ApplyRankTable(const std::uint8_t* data, std::size_t size) {
  namespace r = rank_field;
  if (!data || size < r::kHeaderSize) return Drop("rank table", size), false;
  const int n = ReadInt(data, size, r::kCount);
  // The limit of 65536 entries holds even if the record is long enough for more, and so bounds the
  // allocation below.
  if (!CountFits(n, 1 << 16, r::kHeaderSize, RankEntry::kSize, size)) return Drop("rank table", size), false;
  rankHeader_.Load(data);
  rankEntries_.assign(static_cast<std::size_t>(n), RankEntry{});
  for (int i = 0; i < n; ++i) rankEntries_[i].Load(data + r::kHeaderSize + static_cast<std::size_t>(i) * 64);
  SortRankList();
  return true;
}

// Sorts by a key made from the rank, with the local user moved to the front and the leading
// entries next. Ranks themselves are not changed. An empty list returns 0 without calling
// OnRankListSorted.
int CGameApp::SortRankList() {
  namespace r = rank_field;
  if (rankEntries_.empty()) return 0;
  const bool leading = rankHeader_.Int(r::kLeading) != 0;
  const int leadingCount = rankHeader_.Int(r::kLeadingCount);
  std::vector<long long> keys(rankEntries_.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Held in 64 bits so that the subtractions below cannot overflow, even for an extreme rank.
    long long key = rankEntries_[i].Int(r::kRank);
    if (rankEntries_[i].Int(r::kUserId) == userId_) {
      // The two offsets form three groups as long as ranks stay well below a million. Local rank
      // 50 gives -9999950, a leading entry of rank 3 gives -999997, and others keep their plain
      // rank. The local user is tested first and so never gets both offsets.
      key -= 10'000'000;
    } else if (leading && static_cast<long long>(i) < leadingCount) {
      // Leading entries are recognised by their position as the list stands on entry, so all keys
      // must be computed before the first swap.
      key -= 1'000'000;
    }
    keys[i] = key;
  }
  // Keys and entries are swapped together so that index i refers to the same player in both. Equal
  // keys may change order: 2, 2, 1 becomes 1, 2, 2 with the two equal entries exchanged.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[j] < keys[i]) {
        std::swap(keys[i], keys[j]);
        std::swap(rankEntries_[i], rankEntries_[j]);
      }
    }
  }
  OnRankListSorted();
  return static_cast<int>(rankEntries_.size());
}

// ---- Seat notifications -------------------------------------------------------------------------

bool CGameApp::UpdateSeatScore(const std::uint8_t* data, std::size_t size) {
  // The level name is the last field, 16 bytes from offset 48, hence the minimum of 64.
  if (!data || size < 64) return Drop("seat score", size), false;
  const int chair = ReadInt(data, size, 4);
  // A chair that is invalid or empty changes no record, yet the lists are refreshed and the result
  // is still true. False is kept for a record that is too short.
  if (IsSeatTaken(chair)) {
    UserRecord& u = seats_[chair];
    u.SetInt(user_field::kLevel, ReadInt(data, size, 44));
    const char* name = reinterpret_cast<const char*>(data + 48);
    u.SetText(user_field::kLevelName, user_field::kLevelNameSize, std::string_view(name, strnlen(name, 16)));
    // Base plus change, as in ApplyGameEnd: a base of 1000 at offset 24 and a change of -50 at
    // offset 32 store 950. Silver uses the words at 28 and 36.
    u.SetInt(user_field::kScore, SumWithin(ReadInt(data, size, 24), ReadInt(data, size, 32)));
    u.SetInt(user_field::kSilver, SumWithin(ReadInt(data, size, 28), ReadInt(data, size, 36)));
    u.SetInt(user_field::kPlayed, SumWithin(u.Int(user_field::kPlayed), 1));
    // This notification counts as a lost game whatever the sign of the change.
    u.SetInt(user_field::kLost, SumWithin(u.Int(user_field::kLost), 1));
  }
  RefreshUserList();
  RefreshPlayerBoard();
  return true;
}

bool CGameApp::SetSeatWord(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 20) return Drop("seat silver", size), false;
  const int chair = ReadInt(data, size, 4);
  // A zero word at offset 8 or an empty seat makes this a valid record with nothing to do: it
  // returns true without a refresh or a notice.
  if (ReadInt(data, size, 8) == 0 || !IsSeatTaken(chair)) return true;
  const int value = ReadInt(data, size, 16);
  // The target follows the mode, because match play keeps its silver in tablePlayers_ and other
  // rooms keep it in the seat record.
  if (IsMatchMode()) {
    tablePlayers_[chair].SetInt(tp_field::kMatchSilver, value);
  } else {
    seats_[chair].SetInt(user_field::kSilver, value);
  }
  RefreshUserList();
  RefreshPlayerBoard();
  OnSafeBoxNotice(data, size);
  return true;
}

bool CGameApp::SetSeatTexts(const std::uint8_t* data, std::size_t size) {
  if (!data) return false;
  const int chairs = std::clamp(GetChairCount(), 0, kMaxSeats);
  for (int i = 0; i < chairs; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 52;
    // Each chair has a block of 52 bytes, and an incomplete block ends the loop. With 130 bytes,
    // chairs 0 and 1 are read and chair 2, which would need 156, is not.
    if (at + 52 > size) break;
    // A free seat still occupies its block, since the offset comes from the chair number and not
    // from a count of players.
    if (!IsSeatTaken(i)) continue;
    const char* text = reinterpret_cast<const char*>(data + at);
    seats_[i].SetText(user_field::kName, user_field::kNameSize, std::string_view(text, strnlen(text, 52)));
  }
  // The record is forwarded whole, even if it was too short to reach every chair.
  ForwardNotice(data, size);
  return true;
}
