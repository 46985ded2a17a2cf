// CTableBase, first half: construction, seating, status, turns, time-outs, teams, countdown and the
// flag tests. The start checks, results, settlement, robots and sample entries are in
// TableSettle.cpp.
#include "rules/TableBase.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "rules/PlayerEntry.h"

namespace {

// Widens to 64 bits before multiplying, so a large second count cannot overflow, then clamps to
// what a 32-bit tick difference can hold: -5 gives 0, 30 gives 30000, and 5000000 (5000000000 ms)
// gives 4294967295.
std::uint32_t SecondsToMs(std::int64_t seconds) {
  std::int64_t ms = seconds * 1000;
  if (ms < 0) return 0;
  if (ms > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

CTableBase::CTableBase(int roomId, int roomValueA, int roomValueB, int chairs, std::uint32_t options, int option2,
                       int /*unused*/)
    : roomId_(roomId),
      roomValueA_(roomValueA),
      roomValueB_(roomValueB),
      // Every per-chair array has eight entries and the chair arithmetic divides by the count.
      chairs_(std::clamp(chairs, 1, kMaxChairs)),
      options_(options),
      option2_(option2) {
  // -1 means "no team"; the team counts skip chairs that hold it.
  team_.fill(-1);
  // The base constructor's own reset: a derived class runs its own after it is built.
  CTableBase::Reset(1);
}

// Only the players are freed: a table that goes away stamps no times, so a rules object that
// outlives the program's clock (a static one, at exit) does not read it.
CTableBase::~CTableBase() {
  // The user map owns the player and looker objects. The chair array and the looker maps hold the
  // same pointers, so freeing through them as well would delete an object twice.
  for (auto& [id, player] : users_) delete player;
  users_.clear();
}

// ---- sources ----

void CTableBase::SetSources(plat::ClockSource* clock, plat::RandomSource* random) {
  clock_ = clock;
  random_ = random;
}

std::uint32_t CTableBase::Now() const { return clock_ ? clock_->Tick() : plat::TickCount(); }

// Zero in a stamp field means "not set" (see the tests of turnTick_, joinStamps_ and
// countdownStart_), so a tick that happens to be 0 is stored as 1.
std::uint32_t CTableBase::NowStamp() const {
  std::uint32_t now = Now();
  return now == 0 ? 1 : now;
}

plat::RandomSource& CTableBase::Rng() const { return random_ ? *random_ : plat::Random(); }

// The result lies in 0..n-1. An empty or negative range gives 0 without drawing from the
// generator.
int CTableBase::RandomBelow(int n) const {
  if (n <= 0) return 0;
  return static_cast<int>(Rng().Below(static_cast<std::uint32_t>(n)));
}

// ---- table info ----

void CTableBase::SetTableInfo(const std::uint8_t* info) {
  if (info == nullptr) return;
  std::memcpy(tableInfo_.data(), info, kTableInfoSize);
  gameNumber_ = rules::LoadLe32(tableInfo_.data() + 120);
  statusTick_ = actionTick_ = NowStamp();
  SetStatus(kStatusInfoSet);
}

void CTableBase::ClearTableInfo() { tableInfo_.fill(0); }

// The word at byte 4 of the info block decides: a block that was copied in with zero there still
// counts as absent.
bool CTableBase::HasTableInfo() const { return GetTableInfoWord() != 0; }

void CTableBase::OnTableInfo() {}

int CTableBase::GetTableInfoWord() const { return rules::LoadLe32(tableInfo_.data() + 4); }

// ---- resets ----

void CTableBase::ClearGameFlags() {
  allHave2_ = allHave4_ = allHave4000_ = false;
  flags_.fill(0);
}

// With a non-zero argument this also empties the table: users are freed, and flags, banker, teams,
// game number and player words return to their defaults. With 0 it clears only the state of one
// game, so whatever must carry over to the next game has to be reset inside the first block.
void CTableBase::Reset(int full) {
  if (full) {
    for (auto& [id, player] : users_) delete player;
    // The looker maps and the chair array still point at the objects just freed, so they are
    // emptied together with the user map.
    users_.clear();
    for (auto& map : lookers_) map.clear();
    players_.fill(nullptr);
    chairValues_.fill(0);
    playerWords_.fill(0);
    playerWordsB_.fill(0);
    ClearGameFlags();
    limits_ = GameLimits{};
    firstGame_ = 0;
    gameNumber_ = 0;
    banker_ = 0;
    team_.fill(-1);
    recordWord_ = 0;
    joinStamps_.fill(0);
    resetTick_ = NowStamp();
    unready_.fill(0);
    for (auto& cell : pairTable_) cell.fill(0);
    for (auto& name : names_) name.fill(0);
  }
  gameId_[0] = '\0';
  status_ = 0;
  statusTick_ = NowStamp();
  currentChair_ = -1;
  actionTick_ = turnTick_ = gameTick_ = 0;
  turnLimit_ = 0;
  wordA_.fill(0);
  timeUsed_.fill(0);
  wordC_.fill(0);
  turnStamps_.fill(0);
  moveCounters_.fill(0);
  wordF_.fill(0);
  chairWords_.fill(0);
  wordH_.fill(0);
  std::memset(agreement_, 0, sizeof agreement_);
  resultKind_ = 0;
  resultBuffer_.clear();
  resultMarker_ = -1;
  resultWord_ = 0;
  StopCountdown();
  fiveWords_.fill(0);
  snapshots_.fill(PlayerSnapshot{});
  snapshotSet_.fill(false);
  robotAdjust_.fill(0);
}

// Detaches a chair without freeing anything: the objects and their user-map entries stay, and the
// caller must deal with them. The team returns to -1, while the other per-chair values return to
// 0.
void CTableBase::ClearChair(int chair) {
  if (!IsValidChair(chair)) return;
  players_[chair] = nullptr;
  lookers_[chair].clear();
  chairValues_[chair] = 0;
  playerWords_[chair] = 0;
  playerWordsB_[chair] = 0;
  joinStamps_[chair] = 0;
  wordA_[chair] = 0;
  timeUsed_[chair] = 0;
  wordC_[chair] = 0;
  turnStamps_[chair] = 0;
  moveCounters_[chair] = 0;
  wordF_[chair] = 0;
  chairWords_[chair] = 0;
  unready_[chair] = 0;
  team_[chair] = -1;
}

// Keeps everyone seated but forgets the series: banker, game number, limits and flags go, which
// Reset(0) would keep. In turn it leaves gameId_, chairWords_, robotAdjust_ and the countdown
// alone, which Reset(0) clears. Teams and join stamps survive both.
void CTableBase::ResetRound() {
  ClearGameFlags();
  limits_ = GameLimits{};
  firstGame_ = 0;
  gameNumber_ = 0;
  banker_ = 0;
  recordWord_ = 0;
  status_ = 0;
  statusTick_ = NowStamp();
  currentChair_ = -1;
  actionTick_ = turnTick_ = gameTick_ = 0;
  turnLimit_ = 0;
  resultKind_ = 0;
  resultBuffer_.clear();
  resultMarker_ = -1;
  resultWord_ = 0;
  resetTick_ = NowStamp();
  fiveWords_.fill(0);
  wordA_.fill(0);
  timeUsed_.fill(0);
  wordC_.fill(0);
  turnStamps_.fill(0);
  moveCounters_.fill(0);
  wordF_.fill(0);
  wordH_.fill(0);
  std::memset(agreement_, 0, sizeof agreement_);
  snapshots_.fill(PlayerSnapshot{});
  snapshotSet_.fill(false);
  for (auto& cell : pairTable_) cell.fill(0);
  for (auto& name : names_) name.fill(0);
}

void CTableBase::ResetFull() { Reset(1); }

// ---- seating ----
// The user map holds players and lookers; counts of the table are counts of players only, a user
// is in the map once, and a looker entry never deletes a seated player.

int CTableBase::AddPlayer(TablePlayer* player) {
  if (player == nullptr || !IsValidChair(player->chair)) return -1;
  const int chair = player->chair;
  if (players_[chair] != nullptr) return -1;
  auto it = users_.find(player->userId);
  TablePlayer* previous = it != users_.end() ? it->second : nullptr;
  // Someone who is already seated is counted once in the total, so their old seat is taken off
  // before the comparison with the chair count.
  const bool moving = previous != nullptr && previous->looker == 0;
  if (GetPlayerCount() - (moving ? 1 : 0) >= chairs_) return -1;

  if (previous != nullptr) {
    // The same user sits down again (moved chair, or a looker taking a seat): drop the old entry.
    if (moving) {
      // The old seat is searched by pointer, not read from the entry's chair field: when the same
      // object is passed in again, that field already names the new chair.
      for (int c = 0; c < chairs_; ++c)
        if (players_[c] == previous) ClearChair(c);
    } else {
      for (auto& map : lookers_) map.erase(previous->userId);
    }
    users_.erase(it);
    // The caller may pass the object that is already in the map with a new chair set. Deleting it
    // then would leave the table with a dangling pointer.
    if (previous != player) delete previous;
  }
  player->looker = 0;
  players_[chair] = player;
  // Whoever takes the seat has to report ready again.
  chairWords_[chair] &= ~kChairReady;
  users_[player->userId] = player;
  return GetPlayerCount();
}

// Unlike a seat, a chair can have several lookers, and it need not be occupied. Returns the
// watched chair, or -1 with the object left to the caller. A user who was already looking is moved
// over from the old chair.
int CTableBase::AddLooker(TablePlayer* player) {
  if (player == nullptr || !IsValidChair(player->chair)) return -1;
  auto it = users_.find(player->userId);
  if (it != users_.end()) {
    TablePlayer* previous = it->second;
    if (previous->looker == 0) return -1;  // seated: leave first
    for (auto& map : lookers_) map.erase(previous->userId);
    users_.erase(it);
    if (previous != player) delete previous;
  }
  player->looker = 1;
  users_[player->userId] = player;
  lookers_[player->chair][player->userId] = player;
  return player->chair;
}

int CTableBase::GetLookerCount(int chair) const {
  return IsValidChair(chair) ? static_cast<int>(lookers_[chair].size()) : 0;
}

// Returns the chair that became free, or -1 if the user is not a player or sat nowhere. With
// destroy false the object leaves the table alive and the caller becomes its owner. Lookers are
// not found here, because FindPlayer skips them.
int CTableBase::RemovePlayer(int userId, bool destroy) {
  TablePlayer* player = FindPlayer(userId);
  if (player == nullptr) return -1;
  int chair = player->chair;
  users_.erase(userId);
  if (IsValidChair(chair) && players_[chair] == player) {
    players_[chair] = nullptr;
    ClearChair(chair);
  } else {
    // A player object not in its chair slot: find where it sits.
    chair = -1;
    for (int c = 0; c < chairs_; ++c) {
      if (players_[c] == player) {
        chair = c;
        ClearChair(c);
      }
    }
  }
  if (destroy) delete player;
  return chair;
}

// Frees the looker wherever they are registered, not just at the given chair. A seated user with
// this id keeps their object and user-map entry.
void CTableBase::RemoveLookerAt(int userId, int chair) {
  auto it = users_.find(userId);
  if (it != users_.end() && it->second->looker != 0) {
    for (auto& map : lookers_) {
      auto entry = map.find(userId);
      // The map entry goes before the object is deleted, so no looker map keeps a pointer to freed
      // memory.
      if (entry != map.end() && entry->second == it->second) map.erase(entry);
    }
    delete it->second;
    users_.erase(it);
  }
  // Also drops a leftover entry at this chair when the user map has no looker under this id.
  if (IsValidChair(chair)) lookers_[chair].erase(userId);
}

// With destroy false only the looker maps lose the user: the object stays in the user map, still
// owned by the table, and IsLooker keeps answering true.
void CTableBase::RemoveLooker(int userId, bool destroy) {
  auto it = users_.find(userId);
  // Looker maps never hold a seated player (AddPlayer takes a looker out of them).
  for (auto& map : lookers_) map.erase(userId);
  if (destroy && it != users_.end() && it->second->looker != 0) {
    delete it->second;
    users_.erase(it);
  }
}

bool CTableBase::IsPlayer(int userId) const { return FindPlayer(userId) != nullptr; }

bool CTableBase::IsLooker(int userId) const { return FindLooker(userId) != nullptr; }

bool CTableBase::IsFull() const { return GetPlayerCount() == chairs_; }

bool CTableBase::IsEmpty() const { return GetPlayerCount() == 0; }

bool CTableBase::IsFullAndSet() const { return IsFull() && HasTableInfo(); }

bool CTableBase::IsValidChair(int chair) const { return chair >= 0 && chair < chairs_; }

// Counted from the chairs on each call, since the size of the user map would include lookers.
int CTableBase::GetPlayerCount() const {
  int count = 0;
  for (int c = 0; c < chairs_; ++c) count += players_[c] != nullptr;
  return count;
}

TablePlayer* CTableBase::FindPlayer(int userId) const {
  auto it = users_.find(userId);
  return it != users_.end() && it->second->looker == 0 ? it->second : nullptr;
}

TablePlayer* CTableBase::FindLooker(int userId) const {
  auto it = users_.find(userId);
  return it != users_.end() && it->second->looker != 0 ? it->second : nullptr;
}

// True for lookers as well, so a table can be IsEmpty() and still have users here.
bool CTableBase::HasPlayers() const { return !users_.empty(); }

// Counts only seated users with a positive id, so the result can be lower than GetPlayerCount().
int CTableBase::CountScoredPlayers() const {
  int count = 0;
  for (int c = 0; c < chairs_; ++c) count += players_[c] != nullptr && players_[c]->userId > 0;
  return count;
}

int CTableBase::GetPlayerValue(int userId) const {
  auto it = users_.find(userId);
  if (it == users_.end() || it->second->userId != userId) return 0;
  return it->second->counter2;
}

// ---- game hooks of the base ----

int CTableBase::DealCards() {
  banker_ = PickBanker();
  return 1;
}

int CTableBase::OnDealt() { return 1; }

void CTableBase::CreateGameState() {}

void CTableBase::OnGameStarted() {}

int CTableBase::PickBanker() { return RandomBelow(chairs_); }

int CTableBase::PickNextBanker() { return RandomBelow(chairs_); }

int CTableBase::OnEndGame(const std::int32_t*, int) { return 0; }

// The steps depend on their order: the next banker is picked and the record is read while the
// finished game's state still exists, and Reset(0) wipes that state last. The banker and
// recordWord_ survive because only a full reset clears them.
int CTableBase::EndGame(const std::int32_t* record, int b) {
  // A game that ended without a winner to lead next keeps its banker rather than none.
  const int next = PickNextBanker();
  if (IsValidChair(next)) banker_ = next;
  OnEndGame(record, b);
  GetFirstGameFlag();
  recordWord_ = record ? record[1] : 0;
  Reset(0);
  return 1;
}

int CTableBase::GetTableRecordSize() const { return kBaseTableRecordSize; }
int CTableBase::GetGameStateSize() const { return 0; }
int CTableBase::GetStartRecordSize() const { return 0; }
int CTableBase::GetResultRecordSize() const { return result_words::kBaseWords * 4; }

// Sizes are in bytes, indices in 32-bit words: word 13 is byte 52, the gameNumber of
// rules::TableRecord, and word 14 is byte 56, its idleLimit. Returns the bytes written, or 0 with
// the buffer untouched when it is null or too small.
int CTableBase::FillTableRecord(std::int32_t* record, int size) {
  if (record == nullptr || size < kBaseTableRecordSize) return 0;
  std::memset(record, 0, kBaseTableRecordSize);
  record[0] = roomId_;
  record[1] = roomValueA_;
  record[2] = chairs_;
  record[3] = scoreUnit_;
  record[4] = depositUnit_;
  // All eight words are written whatever the chair count, which keeps the offsets behind them
  // fixed.
  for (int c = 0; c < kMaxChairs; ++c) record[5 + c] = chairWords_[c];
  record[13] = gameNumber_;
  record[14] = Get120();
  return kBaseTableRecordSize;
}

// The base has no game state of its own: it hands back a zeroed buffer and reports 0 bytes,
// matching GetGameStateSize().
int CTableBase::FillGameState(std::int32_t* record, int size, int, int) {
  if (record != nullptr && size > 0) std::memset(record, 0, static_cast<std::size_t>(size));
  return 0;
}

int CTableBase::FillStartRecord(std::int32_t* record, int size, int, int) {
  if (record != nullptr && size > 0) std::memset(record, 0, static_cast<std::size_t>(size));
  return 0;
}

int CTableBase::ResultFlags1(const std::int32_t*) { return 0; }
int CTableBase::ResultFlags2(const std::int32_t*) { return 0; }
int CTableBase::CalcScores(std::int32_t*, int, int, std::int32_t*) { return 0; }
int CTableBase::ResultHookA() { return 1; }
int CTableBase::ResultHookB() { return 1; }
int CTableBase::ResultHookC() { return 1; }
int CTableBase::Get120() const { return 120; }

int CTableBase::GetRecordWord0(const std::int32_t* record) const { return record ? record[0] : 0; }
int CTableBase::GetRecordWord1(const std::int32_t* record) const { return record ? record[1] : 0; }

// ---- teams ----

bool CTableBase::IsIdle() const { return (status_ & kStatusPlaying) == 0; }

// Counts distinct team numbers: teams 0, 1, 0, 1 give 2, and chairs without a team add nothing.
int CTableBase::CountTeams() const {
  std::set<int> teams;
  for (int c = 0; c < chairs_; ++c)
    if (team_[c] != -1) teams.insert(team_[c]);
  return static_cast<int>(teams.size());
}

// Asking for team -1 gives 0, so chairs without a team never count as a team together.
int CTableBase::TeamSize(int team) const {
  int n = 0;
  for (int c = 0; c < chairs_; ++c) n += team_[c] == team && team != -1;
  return n;
}

int CTableBase::OtherTeamsSize(int team) const {
  int n = 0;
  for (int c = 0; c < chairs_; ++c) n += team_[c] != team && team_[c] != -1;
  return n;
}

// Walks in turn order for at most chairs_ - 1 steps. With four chairs and teams 0, 1, 0, 1, chair
// 0 looks at chair 3 (team 1), then at chair 2 (team 0), and returns 2. Returns -1 when the chair
// has no team or no partner.
int CTableBase::NextTeammate(int chair) {
  if (!IsValidChair(chair) || team_[chair] == -1) return -1;
  int c = chair;
  for (int step = 1; step < chairs_; ++step) {
    c = GetNextChair(c);
    if (!IsValidChair(c)) return -1;
    if (c != chair && team_[c] == team_[chair]) return c;
  }
  return -1;
}

// The same walk, stopping at the first chair of a different team: chair 0 with teams 0, 1, 0, 1
// gets 3. A chair that has no team itself gets the first chair that has one.
int CTableBase::NextOpponent(int chair) {
  if (!IsValidChair(chair)) return -1;
  int c = chair;
  for (int step = 1; step < chairs_; ++step) {
    c = GetNextChair(c);
    if (!IsValidChair(c)) return -1;
    if (team_[c] != -1 && team_[c] != team_[chair]) return c;
  }
  return -1;
}

// Each chair starts as a team of its own, so everybody is an opponent until other teams are
// assigned. Entries past the chair count stay at -1.
void CTableBase::InitTeams() {
  for (int c = 0; c < kMaxChairs; ++c) team_[c] = c < chairs_ ? c : -1;
}

bool CTableBase::IsSameChair(int a, int b) const { return a == b; }

// Only game number 1 sets the flag. It then lasts through Reset(0) until a full reset or
// ResetRound() clears it.
void CTableBase::MarkFirstGame() {
  if (gameNumber_ == 1) firstGame_ = 1;
}

int CTableBase::GetFirstGameFlag() const { return firstGame_; }

// ---- turns ----

int CTableBase::GetCurrentChair() const { return currentChair_; }

// Naming the chair that already has the turn does nothing, so its clock runs on. -1 means nobody
// has the turn. The turn limit is left as it was.
void CTableBase::SetCurrentChair(int chair) {
  if (chair == currentChair_) return;
  if (chair != -1 && !IsValidChair(chair)) return;
  const std::uint32_t now = NowStamp();
  // The outgoing chair is charged for its turn: a turn begun at tick 1000 and ended at 4500 adds
  // 3500 ms. A zero turnTick_ means no turn was being timed.
  if (IsValidChair(currentChair_) && turnTick_ != 0) timeUsed_[currentChair_] += now - turnTick_;
  currentChair_ = chair;
  actionTick_ = turnTick_ = now;
}

// Unlike SetCurrentChair(), this restarts the clock even for the chair that already has the turn,
// after charging it for the time so far.
void CTableBase::SetCurrentChairTimed(int chair, int seconds) {
  if (chair != -1 && !IsValidChair(chair)) return;
  const std::uint32_t now = NowStamp();
  if (IsValidChair(currentChair_) && turnTick_ != 0) timeUsed_[currentChair_] += now - turnTick_;
  currentChair_ = chair;
  actionTick_ = turnTick_ = now;
  if (IsValidChair(chair)) turnStamps_[chair] = now;
  // One second of grace is added: 30 seconds become a limit of 31000 ms. The sum is made in 64
  // bits, so the largest int does not overflow.
  turnLimit_ = SecondsToMs(static_cast<std::int64_t>(seconds) + 1);
}

void CTableBase::StampAction() { actionTick_ = NowStamp(); }

// Turns run towards lower chair numbers: with four chairs, 0 is followed by 3 and 3 by 2. The
// added multiple of the count keeps the dividend from going negative, so -1 gives 2 rather than a
// negative index.
int CTableBase::GetNextChair(int chair) { return ((chair % chairs_) + chairs_ * 2 - 1) % chairs_; }

// The inverse step for valid chairs: with four chairs, 3 gives 0 and 0 gives 1.
int CTableBase::GetPrevChair(int chair) { return ((chair % chairs_) + chairs_ + 1) % chairs_; }

int CTableBase::StartTurns() {
  SetCurrentChair(banker_);
  return currentChair_;
}

// Lets a request from another chair act for the current one once the last action is more than the
// given seconds old. Until then, or when the chair already has the turn, the chair comes back
// unchanged.
int CTableBase::GetAutoPlayChair(int chair, int seconds) {
  if (chair != currentChair_ && Now() - actionTick_ > SecondsToMs(seconds)) return currentChair_;
  return chair;
}

// ---- status ----

void CTableBase::SetStatusBits(std::uint32_t bits) {
  statusTick_ = NowStamp();
  status_ |= bits;
  if (bits & kStatusPlaying) status_ &= ~kStatusInfoSet;
}

void CTableBase::ClearStatusBits(std::uint32_t bits) {
  statusTick_ = NowStamp();
  status_ &= ~bits;
}

void CTableBase::SetStatus(std::uint32_t value) {
  statusTick_ = NowStamp();
  status_ = value;
}

std::uint32_t CTableBase::EnterPlaying() {
  SetStatusBits(kStatusPlaying);
  return status_;
}

std::uint32_t CTableBase::LeavePlaying() {
  SetStatusBits(0);
  return status_;
}

void CTableBase::SetStatus4096() { SetStatusBits(kStatus4096); }

void CTableBase::ClearStatus4096() { ClearStatusBits(kStatus4096); }

bool CTableBase::IsPlaying() const { return (status_ & kStatusPlaying) != 0; }

bool CTableBase::StatusBit1() const { return (status_ & kStatusInfoSet) != 0; }

// ---- time-outs ----
// "Playing" inside these bodies is the status bit itself: a game class may answer IsPlaying() for
// the whole table life, which would make an idle table time out by the turn clock.

bool CTableBase::ChairStampWithin(int chair, int seconds) const {
  if ((status_ & kStatusPlaying) || gameNumber_ > 0 || flags_[2] == 0) return false;
  if (!IsValidChair(chair) || joinStamps_[chair] == 0) return false;
  return Now() - joinStamps_[chair] < SecondsToMs(seconds);
}

bool CTableBase::IdleOver60s() const {
  return rules::LoadLe32(tableInfo_.data() + 136) != 0 && Now() - statusTick_ > 60000;
}

bool CTableBase::TurnTimedOut() const { return Now() - turnTick_ >= turnLimit_; }

// During play the table gets twice the turn limit plus ten seconds: a limit of 31000 ms gives
// 72000 ms. Otherwise it times out after more than 120 seconds without a status change. The 64-bit
// arithmetic keeps a clamped limit from wrapping when doubled.
bool CTableBase::TableTimedOut() const {
  if (status_ & kStatusPlaying)
    return static_cast<std::uint64_t>(Now() - turnTick_) >= 2ull * turnLimit_ + 10000;
  return Now() - statusTick_ > 120000;
}

bool CTableBase::PlayerFlag20or8(int chair) const {
  return IsValidChair(chair) && (chairWords_[chair] & (kChairAutoPlay | kChairTimeOut)) != 0;
}

bool CTableBase::PlayerFlag10(int chair) const {
  return IsValidChair(chair) && (chairWords_[chair] & kChairOffline) != 0;
}

// Measured from the chair's own turn stamp rather than the table's turnTick_. A chair already
// marked as timed out stays so whatever the clock says.
bool CTableBase::ChairTimedOut(int chair) const {
  if (!IsValidChair(chair)) return false;
  return (chairWords_[chair] & kChairTimeOut) != 0 || Now() - turnStamps_[chair] > turnLimit_;
}

int CTableBase::IncChairCounter(int chair) {
  if (!IsValidChair(chair)) return 0;
  return ++moveCounters_[chair];
}

bool CTableBase::HasNoGameYet() const { return gameNumber_ == 0; }

// Zero seconds switches the test off, so the answer is then false.
bool CTableBase::StartedWithin(int seconds) const {
  return seconds != 0 && Now() - gameTick_ < SecondsToMs(seconds);
}

int CTableBase::MarkChairReady(int chair) {
  if (IsValidChair(chair)) chairWords_[chair] |= kChairReady;
  return chair;
}

// ---- countdown (never allowed by this program's tables) ----

bool CTableBase::IsCountdownAllowed() const { return false; }

bool CTableBase::CountdownRunning() const {
  return IsIdle() && IsCountdownAllowed() && countdownStart_ != 0;
}

// Returns 0 if countdowns are not allowed, one is already running, or the length is under a
// second. A running countdown must be stopped before a new length can take effect.
int CTableBase::StartCountdown(bool start, int seconds) {
  if (!IsCountdownAllowed()) return 0;
  if (start) {
    if (CountdownRunning() || seconds < 1) return 0;
    countdownStart_ = NowStamp();
    countdownSeconds_ = seconds;
  } else {
    StopCountdown();
  }
  return 1;
}

int CTableBase::GetCountdown() const { return countdownSeconds_; }

// At least one second counts as elapsed, and a countdown that has run out still shows 2: with 10
// seconds set, the result is 9 after half a second, 1 after nine seconds and 2 from ten on. Zero
// is returned only when no countdown runs.
int CTableBase::CountdownRemaining(std::uint32_t now) const {
  if (!CountdownRunning()) return 0;
  int elapsed = static_cast<int>((now - countdownStart_) / 1000);
  int r = countdownSeconds_ - std::max(1, elapsed);
  return r > 0 ? r : 2;
}

void CTableBase::StopCountdown() {
  countdownStart_ = 0;
  countdownSeconds_ = 0;
}

// ---- flag tests ----

bool CTableBase::AllPlayerWordsHave(std::int32_t mask, bool seatedOnly) const {
  for (int c = 0; c < chairs_; ++c) {
    if (seatedOnly && players_[c] == nullptr) continue;
    if ((playerWords_[c] & mask) != mask) return false;
  }
  return true;
}

bool CTableBase::AnyPlayerWordHas(std::int32_t mask) const {
  for (int c = 0; c < chairs_; ++c)
    if ((playerWords_[c] & mask) == mask) return true;
  return false;
}

bool CTableBase::AnyPlayerWordBHas(std::int32_t mask) const {
  for (int c = 0; c < chairs_; ++c)
    if ((playerWordsB_[c] & mask) == mask) return true;
  return false;
}

// The table option answers for everyone, whatever the players' own words hold.
bool CTableBase::HasPlayerFlag100000() const {
  return (options_ & kOptForceFlag100000) != 0 || AnyPlayerWordHas(0x100000);
}
// Empty chairs are included, so this is true while any chair's word lacks the bit, even if all
// seated players have it.
bool CTableBase::NotAllFlag4() const { return !AllPlayerWordsHave(0x4, false); }
bool CTableBase::HasPlayerFlag1024() const { return AnyPlayerWordHas(1024); }
bool CTableBase::HasPlayerFlag80000() const { return AnyPlayerWordHas(0x80000); }
bool CTableBase::HasPlayerFlag512() const { return AnyPlayerWordHas(512); }
bool CTableBase::AnyPlayerFlag1b() const { return AnyPlayerWordBHas(1); }
bool CTableBase::AnyPlayerFlag1() const { return AnyPlayerWordBHas(1); }
bool CTableBase::HasPlayerFlag64b() const { return AnyPlayerWordBHas(64); }
bool CTableBase::HasPlayerFlag2b() const { return AnyPlayerWordBHas(2); }
bool CTableBase::HasPlayerFlag4096b() const { return AnyPlayerWordBHas(4096); }

// Checks the row of answers given to this chair, skipping the chair itself. A non-zero wordC_
// stands in for that chair's agreement. For chair 1 of four, chairs 0, 2 and 3 must each pass; one
// missing answer gives 0.
int CTableBase::AllAgreed(int chair) const {
  if (!IsValidChair(chair)) return 0;
  for (int i = 0; i < chairs_; ++i) {
    if (i == chair) continue;
    if (wordC_[i] == 0 && agreement_[chair][i] == 0) return 0;
  }
  return 1;
}
