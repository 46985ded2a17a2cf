// A match room: players sign up (robots fill the field when the sign-up closes), the field is
// seated four to a table, every table plays its games of a round, the lower half is knocked out
// after each round, and the last table's results end the match.
#include <algorithm>
#include <cstring>

#include "peers/server/ServerCore.h"
#include "peers/server/ServerRecords.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"

namespace zsrv {

namespace {

constexpr std::size_t kTablePlayerSize = 288;
constexpr std::size_t kTableListHead = 244;
constexpr std::size_t kRankEntrySize = 64;

std::int32_t EntryWord(const std::array<std::uint8_t, rules::kPlayerEntrySize>& e, std::size_t at) {
  return rules::LoadLe32(e.data() + at);
}

}  // namespace

CZelkServerCore::Match* CZelkServerCore::FindMatch(int roomId) {
  for (auto& room : rooms_)
    if (room->config.id == roomId && room->match) return room->match.get();
  return nullptr;
}

CZelkServerCore::Entrant* CZelkServerCore::FindEntrant(Match& m, std::int32_t userId) {
  for (Entrant& e : m.entrants)
    if (e.userId == userId) return &e;
  return nullptr;
}

void CZelkServerCore::MatchBroadcast(Match& m, std::uint32_t code, const std::vector<std::uint8_t>& data) {
  for (const auto& [id, c] : conns_)
    if (c->bound && c->match == &m) out_.Notify(id, code, data);
}

// ---- records -------------------------------------------------------------------------------

std::vector<std::uint8_t> CZelkServerCore::TablePlayerOf(const Match& m, const Entrant& e) const {
  std::vector<std::uint8_t> r(kTablePlayerSize, 0);
  PutWord(r, 0, e.userId);
  PutWord(r, 4, EntryWord(e.entry, rules::kEntryFlags));
  PutWord(r, 8, EntryWord(e.entry, rules::kEntrySex));
  PutWord(r, 12, EntryWord(e.entry, rules::kEntryWord));
  PutWord(r, 16, EntryWord(e.entry, rules::kEntryPortrait));
  std::memcpy(r.data() + 20, e.entry.data() + rules::kEntryName, rules::kEntryNameSize - 1);
  std::memcpy(r.data() + 52, e.entry.data() + rules::kEntrySecondName, 15);
  const std::int32_t points = std::max(0, e.rankPoints);
  PutWord(r, 88, 1);
  PutWord(r, 96, RankTier(points));
  PutWord(r, 100, points);
  PutWord(r, 184, MatchPlace(m, e.userId));
  PutWord(r, 188, e.score);
  PutWord(r, 192, EntryWord(e.entry, rules::kEntrySilver));
  PutWord(r, 196, e.won);
  PutWord(r, 200, e.lost);
  PutWord(r, 204, e.drawn);
  PutWord(r, 208, e.won + e.lost + e.drawn);
  PutWord(r, 264, NextTierPoints(points));
  return r;
}

std::vector<std::uint8_t> CZelkServerCore::MatchInfoOf(const Match& m, const Entrant& e) const {
  std::vector<std::uint8_t> reply = TablePlayerOf(m, e);
  // The block lies over the record's tail (its word 4 is the record's next-tier word), so that
  // word is taken before the block is written.
  const std::int32_t nextTier = Word(reply.data(), 264);
  reply.resize(kMatchInfoSize, 0);
  const std::uint32_t now = clock_.Tick();
  std::int32_t seconds = 0;
  if (m.stage < kStageRunning && m.counting)
    seconds = std::max(0, static_cast<std::int32_t>(static_cast<std::int32_t>(m.startTick - now) + 999) / 1000);
  // Once it runs the word tells how long ago it started, negative, so that a player who comes
  // back sees the match's time go on from there.
  if (m.stage >= kStageRunning)
    seconds = -std::max(1, static_cast<std::int32_t>((now - m.startTick) / 1000));
  PutWord(reply, kMatchBlockAt + kBlockMatchId, m.id);
  PutWord(reply, kMatchBlockAt + kBlockSignedUp, static_cast<std::int32_t>(m.entrants.size()));
  PutWord(reply, kMatchBlockAt + kBlockStage, m.stage);
  PutWord(reply, kMatchBlockAt + kBlockCountdown, seconds);
  PutWord(reply, kMatchBlockAt + kBlockFee, m.room->matchFee);
  PutWord(reply, kMatchBlockAt + kBlockFeeKind, m.room->matchFee > 0 ? m.room->matchFeeKind : 0);
  PutWord(reply, kMatchBlockAt + kBlockRankThreshold, nextTier);
  PutWord(reply, kMatchBlockAt + kBlockKnockOutRound, std::max(1, m.round));
  PutWord(reply, kMatchBlockAt + kBlockNextTier, nextTier);
  PutWord(reply, kMatchBlockAt + kBlockRounds, m.rounds);
  return reply;
}

int CZelkServerCore::MatchPlace(const Match& m, std::int32_t userId) const {
  // The place by match score among those still in; the knocked-out keep the place they went with.
  for (const Entrant& e : m.entrants)
    if (e.userId == userId && e.out) return e.place;
  int place = 1;
  const Entrant* self = nullptr;
  for (const Entrant& e : m.entrants)
    if (e.userId == userId) self = &e;
  if (self == nullptr) return 0;
  for (const Entrant& e : m.entrants)
    if (!e.out && (e.score > self->score || (e.score == self->score && e.order < self->order))) ++place;
  return place;
}

std::vector<std::uint8_t> CZelkServerCore::RankTableOf(const Match& m) const {
  std::vector<const Entrant*> field;
  for (const Entrant& e : m.entrants) field.push_back(&e);
  std::sort(field.begin(), field.end(), [&](const Entrant* a, const Entrant* b) {
    return MatchPlace(m, a->userId) < MatchPlace(m, b->userId);
  });
  std::vector<std::uint8_t> note(24, 0);
  int left = 0;
  for (const Entrant* e : field) left += e->out ? 0 : 1;
  PutWord(note, 4, static_cast<std::int32_t>(field.size()));
  PutWord(note, 8, std::min(left, kChairs));
  PutWord(note, 12, left);
  PutWord(note, 16, m.id);
  for (const Entrant* e : field) {
    std::vector<std::uint8_t> one(kRankEntrySize, 0);
    PutWord(one, 0, e->userId);
    PutWord(one, 4, e->score);
    PutWord(one, 8, EntryWord(e->entry, rules::kEntrySilver));
    PutWord(one, 12, MatchPlace(m, e->userId));
    PutWord(one, 20, e->out ? 1 : 0);
    std::memcpy(one.data() + 32, e->entry.data() + rules::kEntryName, rules::kEntryNameSize - 1);
    note.insert(note.end(), one.begin(), one.end());
  }
  return note;
}

// ---- requests ------------------------------------------------------------------------------

void CZelkServerCore::EnterMatch(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  const std::int32_t userId = Word(data, 0);
  Match* m = FindMatch(Word(data, 16));
  if (m == nullptr) return Refuse(call, kReplyNoObject, "no match in that room");
  if (userId <= 0 || userId >= config_.robotUserBase) return Refuse(call, kReplyAuthFailed, "a robot's or no user id");
  if (c.bound && (c.match != m || c.userId != userId))
    return Refuse(call, kReplyExists, "the connection has entered already");
  for (const auto& [id, other] : conns_)
    if (other.get() != &c && other->bound && other->userId == userId)
      return Refuse(call, kReplyAuthFailed, "the user is online");
  c.bound = true;
  c.match = m;
  c.userId = userId;
  // A match player goes by the name the user table holds for him, as at the tables.
  if (!ledger_.Path().empty() && !ledger_.Get(userId).name.empty()) c.name = ledger_.Get(userId).name;
  if (c.name.empty()) c.name = "玩家" + std::to_string(userId);
  Entrant* e = FindEntrant(*m, userId);
  if (m->stage >= kStageOver) return call.Reply(kReplyMatchEnd);
  if (e != nullptr && e->out) return call.Reply(kReplyMatchWashout);
  // Who quit a running match has no table to come back to: the board tells him it runs on.
  if (e != nullptr && e->left) return call.Reply(kReplyMatchStarted);
  if (e == nullptr) {
    if (m->stage >= kStageRunning) return call.Reply(kReplyMatchStarted);
    call.Reply(m->gaveUp.count(userId) ? kReplyMatchSelfCancel : kReplyMatchNoSignUp);
    // He sees how many have signed up before he does, as the others see each new sign-up.
    return out_.Notify(c.id, kNotifySignUpCount, SignUpCountOf(*m));
  }
  e->conn = c.id;
  call.Reply(kReplyMatchInfo, MatchInfoOf(*m, *e));
  if (m->stage < kStageRunning) out_.Notify(c.id, kNotifySignUpCount, SignUpCountOf(*m));
  // A player coming back to a running match sits at his table again, and sees the field.
  if (m->stage >= kStageRunning) {
    out_.Notify(c.id, kNotifyRanks, RankTableOf(*m));
    for (auto& tp : m->roomObj->tables) {
      Table& t = *tp;
      for (int chair = 0; chair < kChairs; ++chair) {
        Seat& s = t.seats[static_cast<std::size_t>(chair)];
        if (s.kind != Seat::kPerson || s.userId != userId) continue;
        s.conn = c.id;
        c.table = &t;
        c.chair = chair;
        out_.Notify(c.id, kNotifyMatchTable, TableListOf(*m, t));
        if (t.playing) out_.Notify(c.id, kNotifyTableState, Snapshot(t, chair));
      }
    }
  }
}

void CZelkServerCore::SignUp(Call& call, bool giveUp) {
  Conn& c = call.conn;
  Match* m = c.bound ? c.match : nullptr;
  if (m == nullptr) return Refuse(call, kReplyFailed, "a sign-up from outside a match");
  call.Reply(kReplyOk);
  std::vector<std::uint8_t> refusal(16 + 64, 0);
  Entrant* e = FindEntrant(*m, c.userId);
  if (giveUp) {
    if (e == nullptr || m->stage >= kStageRunning) {
      plat::CopyGbkField(reinterpret_cast<char*>(refusal.data() + 16), 64, "比赛已经开始，不能退赛。");
      ++refused_;
      out_.Notify(c.id, kNotifyGiveUpFailed, refusal);
      return;
    }
    m->entrants.erase(m->entrants.begin() + (e - m->entrants.data()));
    m->gaveUp.insert(c.userId);
    out_.Notify(c.id, kNotifyWithdrawn, {});
  } else {
    if (e != nullptr || m->stage >= kStageRunning ||
        static_cast<int>(m->entrants.size()) >= m->room->matchPlayers) {
      plat::CopyGbkField(reinterpret_cast<char*>(refusal.data() + 16), 64,
                         e != nullptr ? "您已经报名了。" : "报名已经截止。");
      ++refused_;
      out_.Notify(c.id, kNotifySignUpFailed, refusal);
      return;
    }
    Entrant n;
    n.userId = c.userId;
    n.conn = c.id;
    n.order = m->nextOrder++;
    std::uint8_t* p = n.entry.data();
    rules::StoreLe32(p + 0, c.userId);
    plat::CopyGbkField(reinterpret_cast<char*>(p + rules::kEntryName), rules::kEntryNameSize, c.name);
    m->entrants.push_back(n);
    m->gaveUp.erase(c.userId);
    if (!m->counting) {
      // The sign-up closes a while after the first player signs up.
      m->counting = true;
      m->startTick = clock_.Tick() + static_cast<std::uint32_t>(m->room->matchSignUpSeconds) * 1000u;
    }
    out_.Notify(c.id, kNotifySignUpOk, {});
  }
  MatchBroadcast(*m, kNotifySignUpCount, SignUpCountOf(*m));
}

std::vector<std::uint8_t> CZelkServerCore::SignUpCountOf(const Match& m) const {
  std::vector<std::uint8_t> count(12, 0);
  PutWord(count, 8, static_cast<std::int32_t>(m.entrants.size()));
  return count;
}

void CZelkServerCore::MatchStep(Call& call) {
  Conn& c = call.conn;
  Match* m = c.bound ? c.match : nullptr;
  if (m == nullptr || !Seated(c)) return Refuse(call, kReplyFailed, "a match step from outside a match table");
  call.Reply(kReplyOk);
  Table& t = *c.table;
  if (t.playing) return;
  if (t.matchPhase == Table::kAwaitNext) {
    // After a game: the next begin for this table, once every player of it is through.
    t.matchWaiting.erase(c.chair);
    if (!t.matchWaiting.empty()) return;
    NextTableStep(*m, t);
    return;
  }
  if (t.matchPhase == Table::kAwaitBegin) {
    MarkReady(t, c.chair);
    TryStart(t);
  }
}

void CZelkServerCore::MatchCheck(Call& call) {
  Conn& c = call.conn;
  if (!c.bound || c.match == nullptr || !Seated(c))
    return Refuse(call, kReplyFailed, "a match check from outside a match table");
  call.Reply(kReplyOk);
  // Fifteen seconds after the arrangement: a client whose table plays gets the table again.
  if (c.table->playing) out_.Notify(c.id, kNotifyTableState, Snapshot(*c.table, c.chair));
}

// ---- the match's course --------------------------------------------------------------------

void CZelkServerCore::MatchTimers(Match& m, std::uint32_t now) {
  if (m.stage >= kStageRunning || !m.counting || !Due(m.startTick, now)) return;
  // Robots fill the field to full tables.
  int serial = 0;
  while (static_cast<int>(m.entrants.size()) < m.room->matchPlayers) {
    Entrant n;
    n.robot = true;
    n.userId = config_.robotUserBase + 90000000 + (m.room->id % 100) * 10000 + (m.id % 100) * 100 + serial;
    n.order = m.nextOrder++;
    rules::StoreLe32(n.entry.data(), n.userId);
    rules::StoreLe32(n.entry.data() + rules::kEntryChair, serial % kChairs);
    m.roomObj->tables[0]->rules->MakeSamplePlayer(serial % kChairs, n.entry.data());
    rules::StoreLe32(n.entry.data(), n.userId);
    // Each robot of the field has a name of its own.
    plat::CopyGbkField(reinterpret_cast<char*>(n.entry.data() + rules::kEntryName), rules::kEntryNameSize,
                       "参赛机器人" + std::to_string(serial + 1));
    ++serial;
    m.entrants.push_back(n);
  }
  m.stage = kStageRunning;
  m.startTick = now;  // from now on the time the match has run is counted from here
  m.round = 1;
  PexLog("server: match %d of room %d starts with %d players", m.id, m.room->id, static_cast<int>(m.entrants.size()));
  ArrangeRound(m);
}

void CZelkServerCore::ArrangeRound(Match& m) {
  std::vector<Entrant*> field;
  for (Entrant& e : m.entrants)
    if (!e.out) field.push_back(&e);
  std::sort(field.begin(), field.end(), [&](const Entrant* a, const Entrant* b) {
    return MatchPlace(m, a->userId) < MatchPlace(m, b->userId);
  });
  const std::size_t tables = std::min(field.size() / kChairs, m.roomObj->tables.size());
  for (std::size_t k = 0; k < tables; ++k) {
    Table& t = *m.roomObj->tables[k];
    for (int chair = 0; chair < kChairs; ++chair) Unseat(t, chair, false);
    t.rules->Reset(1);
    t.match = &m;
    t.matchGames = 0;
    t.matchWaiting.clear();
    for (int chair = 0; chair < kChairs; ++chair) {
      Entrant& e = *field[k * kChairs + static_cast<std::size_t>(chair)];
      SeatEntrant(t, chair, e);
    }
  }
  // The field as it stands goes to every player seated, so that his board lists it from the
  // round's first game on.
  const std::vector<std::uint8_t> ranks = RankTableOf(m);
  for (std::size_t k = 0; k < tables; ++k)
    for (const Seat& s : m.roomObj->tables[k]->seats)
      if (s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kNotifyRanks, ranks);
  for (std::size_t k = 0; k < tables; ++k) NextTableStep(m, *m.roomObj->tables[k]);
}

void CZelkServerCore::SeatEntrant(Table& t, int chair, Entrant& e) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  seat = Seat{};
  seat.userId = e.userId;
  seat.entry = e.entry;
  rules::StoreLe32(seat.entry.data() + 12, t.number);
  rules::StoreLe32(seat.entry.data() + rules::kEntryChair, chair);
  auto* p = new TablePerson;
  p->userId = e.userId;
  p->chair = chair;
  p->flags = e.robot ? 1 : 0;
  p->score = e.score;
  if (t.rules->AddPlayer(p) < 0) {
    delete p;
    PexLog("server: the rules refused match player %d at chair %d", e.userId, chair);
  }
  if (e.robot) {
    seat.kind = Seat::kRobot;
    return;
  }
  seat.kind = Seat::kPerson;
  Conn* c = e.conn != 0 ? Bound(e.conn) : nullptr;
  if (c != nullptr && c->match == t.match) {
    seat.conn = c->id;
    c->table = &t;
    c->chair = chair;
  } else {
    e.conn = 0;
  }
}

std::vector<std::uint8_t> CZelkServerCore::TableListOf(const Match& m, const Table& t) const {
  std::vector<std::uint8_t> note(kTableListHead, 0);
  PutWord(note, 0, t.room->id);
  PutWord(note, 4, m.id);
  PutWord(note, 8, t.number);
  PutWord(note, 12, kChairs);
  PutWord(note, 132, m.id);
  plat::CopyGbkField(reinterpret_cast<char*>(note.data() + 144), 16, "定局淘汰");
  plat::CopyGbkField(reinterpret_cast<char*>(note.data() + 160), 64, "每轮后积分靠后的一半淘汰");
  PutWord(note, 224, m.round);
  for (const Seat& s : t.seats) {
    const Entrant* e = nullptr;
    for (const Entrant& x : m.entrants)
      if (x.userId == s.userId) e = &x;
    const std::vector<std::uint8_t> one = e ? TablePlayerOf(m, *e) : std::vector<std::uint8_t>(kTablePlayerSize, 0);
    note.insert(note.end(), one.begin(), one.end());
  }
  return note;
}

// The table's next step of the round: its arrangement and the begin of its next game, or, when
// its games of the round are played, the wait for the other tables.
void CZelkServerCore::NextTableStep(Match& m, Table& t) {
  if (t.matchGames >= m.room->matchGamesPerRound) {
    t.matchPhase = Table::kRoundDone;
    int playing = 0;
    for (auto& tp : m.roomObj->tables)
      if (tp->match == &m && tp->matchPhase != Table::kRoundDone) ++playing;
    if (playing == 0) return EndRound(m);
    std::vector<std::uint8_t> note(28 + 64, 0);
    PutWord(note, 20, playing);
    PutWord(note, 24, AdvancingCount(m));
    for (const Seat& s : t.seats)
      if (s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kNotifyMatchWait, note);
    return;
  }
  {
    // Before every game of the round, so that the players' records (their games played, the
    // match's "总第 N 局") are those of the table now.
    const std::vector<std::uint8_t> list = TableListOf(m, t);
    for (const Seat& s : t.seats)
      if (s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kNotifyMatchTable, list);
  }
  t.matchPhase = Table::kAwaitBegin;
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    // Robots, and players whose link is gone, are ready at once; the others after the begin.
    if (s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kNotifyMatchBegin, {});
    else MarkReady(t, chair);
  }
  TryStart(t);
}

int CZelkServerCore::AdvancingCount(const Match& m) const {
  int left = 0;
  for (const Entrant& e : m.entrants) left += e.out ? 0 : 1;
  if (left <= kChairs) return 1;
  return std::max(kChairs, left / 2 / kChairs * kChairs);
}

void CZelkServerCore::MatchGameOver(Table& t, const ResultRecord& result) {
  Match& m = *t.match;
  for (int chair = 0; chair < kChairs; ++chair) {
    Entrant* e = FindEntrant(m, t.seats[static_cast<std::size_t>(chair)].userId);
    if (e == nullptr) continue;
    const std::int32_t change = result.scoreChange[chair];
    e->score += change;
    (change > 0 ? e->won : change < 0 ? e->lost : e->drawn) += 1;
  }
  ++t.matchGames;
  const std::vector<std::uint8_t> ranks = RankTableOf(m);
  t.matchWaiting.clear();
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    t.rules->SetChairWord(chair, t.rules->ChairWord(chair) & ~kChairReady);
    if (s.kind != Seat::kPerson || s.conn == 0) continue;
    out_.Notify(s.conn, kNotifyRanks, ranks);
    t.matchWaiting.insert(chair);
  }
  t.matchPhase = Table::kAwaitNext;
  // A table without players waiting goes on at once.
  if (t.matchWaiting.empty()) NextTableStep(m, t);
}

void CZelkServerCore::EndRound(Match& m) {
  const int advancing = AdvancingCount(m);
  std::vector<Entrant*> field;
  for (Entrant& e : m.entrants)
    if (!e.out) field.push_back(&e);
  std::sort(field.begin(), field.end(), [&](const Entrant* a, const Entrant* b) {
    return MatchPlace(m, a->userId) < MatchPlace(m, b->userId);
  });
  const bool final = static_cast<int>(field.size()) <= kChairs;
  for (std::size_t i = 0; i < field.size(); ++i) {
    Entrant& e = *field[i];
    const int place = static_cast<int>(i) + 1;
    if (!final && place <= advancing) continue;
    e.place = place;
    e.out = true;
    MatchResultFor(m, e);
  }
  for (auto& tp : m.roomObj->tables) {
    Table& t = *tp;
    if (t.match != &m) continue;
    for (int chair = 0; chair < kChairs; ++chair) {
      Seat& s = t.seats[static_cast<std::size_t>(chair)];
      if (s.conn != 0)
        if (Conn* c = Bound(s.conn)) {
          c->table = nullptr;
          c->chair = -1;
        }
      s.conn = 0;
      Unseat(t, chair, false);
    }
    t.match = nullptr;
    t.matchPhase = Table::kIdle;
    t.rules->Reset(1);
  }
  if (final) {
    PexLog("server: match %d of room %d is over", m.id, m.room->id);
    // The room's next match opens for sign-up at once.
    m.id += 1;
    m.stage = kStageSignUp;
    m.counting = false;
    m.round = 0;
    m.nextOrder = 0;
    m.entrants.clear();
    m.gaveUp.clear();
    PexLog("server: match %d of room %d opens for sign-up", m.id, m.room->id);
    MatchBroadcast(m, kNotifySignUpCount, SignUpCountOf(m));
    return;
  }
  ++m.round;
  ArrangeRound(m);
}

void CZelkServerCore::MatchResultFor(Match& m, Entrant& e) {
  if (e.robot || e.conn == 0) return;
  std::vector<std::uint8_t> result(kMatchResultSize, 0);
  const std::int32_t gained = std::max(0, (kChairs * 2 - e.place) * 10);
  e.rankPoints += gained;
  PutWord(result, 12, e.userId);
  PutWord(result, 16, m.id);
  PutWord(result, 20, e.place);
  PutWord(result, 24, gained);
  // Word 32 is silver won; this room's prizes are the awards below, so none is given (the match
  // score is no silver).
  if (e.place <= m.room->matchAwardPlaces) {
    // The id names the prize at the room's match desk, where it is collected.
    static const char* const kPrizes[] = {"冠军奖杯", "亚军奖牌", "季军奖牌"};
    PutWord(result, 36, ++m.lastAward);
    plat::CopyGbkField(reinterpret_cast<char*>(result.data() + 44), 128,
                       e.place <= 3 ? kPrizes[e.place - 1] : "第" + std::to_string(e.place) + "名纪念奖");
  }
  PutWord(result, 180, RankTier(e.rankPoints));
  PutWord(result, 184, e.rankPoints);
  PutWord(result, 188, NextTierPoints(e.rankPoints));
  out_.Notify(e.conn, kNotifyMatchFinished, std::vector<std::uint8_t>(40, 0));
  out_.Notify(e.conn, kNotifyMatchResult, result);
  if (!m.room->matchResultPage.empty()) {
    // The page of the whole match's results; the client leaves the server with it.
    std::vector<std::uint8_t> page(32 + 256, 0);
    plat::CopyGbkField(reinterpret_cast<char*>(page.data() + 32), 256, "比赛结束，查看全部成绩|" + m.room->matchResultPage);
    out_.Notify(e.conn, kNotifyResultLink, page);
  }
}

void CZelkServerCore::MatchLinkGone(Conn& c) {
  Match& m = *c.match;
  if (Entrant* e = FindEntrant(m, c.userId)) e->conn = 0;
  if (!Seated(c)) return;
  // The seat stays: the server plays it, and the table does not wait for him.
  Table& t = *c.table;
  const int chair = c.chair;
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  seat.conn = 0;
  t.rules->SetChairWord(chair, t.rules->ChairWord(chair) | kChairOffline | kChairAutoPlay);
  std::vector<std::uint8_t> note(4);
  PutWord(note, 0, seat.userId);
  Broadcast(t, kNotifyPlayerOffline, note);
  c.table = nullptr;
  c.chair = -1;
  if (t.playing) return;
  if (t.matchPhase == Table::kAwaitBegin) {
    MarkReady(t, chair);
    TryStart(t);
  } else if (t.matchPhase == Table::kAwaitNext) {
    t.matchWaiting.erase(chair);
    if (t.matchWaiting.empty()) NextTableStep(m, t);
  }
}

}  // namespace zsrv
