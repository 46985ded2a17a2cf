/*
 * Serves the tables of a card game to connected clients, fills empty chairs with robots, and runs
 * the network link and timer thread around that. The link's callbacks become OnConnected,
 * OnRequest and OnClosed on the core, which answers through the ServerOutput it was given. A
 * request is size-checked and dispatched, its handler checks seat and turn, and shared steps such
 * as ApplyThrow and ApplyPass change the table's rules object and tell the table. OnTimer uses the
 * same steps for robots, absent players and expired turns. A table goes from ready chairs through
 * TryStart, Judge and the plays to FinishGame or AbortGame. The core takes no lock here;
 * CZelkServer holds lock_ around the callbacks and the timer's work.
 */
#include "peers/server/ZelkServer.h"

#include "peers/server/ServerCore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "peers/server/Robot.h"
#include "peers/server/ServerRecords.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexServerLink.h"
#include "platform/core/Gbk.h"
#include "rules/PlayerEntry.h"
#include "rules/ZelkRules.h"

namespace zsrv {

CZelkServerCore::CZelkServerCore(ServerConfig config, ServerOutput& output, plat::ClockSource& clock,
                                 plat::RandomSource& random)
    : config_(std::move(config)), out_(output), clock_(clock), random_(random) {
  // The safe-box handlers and SeatPerson test ledger_.Path() for empty to learn whether accounts
  // exist, so a server configured without a ledger still runs games, with people seated at silver
  // and score 0.
  if (!config_.ledgerPath.empty()) ledger_.Load(config_.ledgerPath, config_.newBalance, config_.newSilver);
  for (const RoomConfig& rc : config_.rooms) {
    auto room = std::make_unique<Room>();
    room->config = rc;
    for (int n = 0; n < rc.tables; ++n) {
      auto t = std::make_unique<Table>();
      // The pointer reaches into a Room held by unique_ptr, so it stays valid when rooms_ grows
      // and moves its elements. The table's number is also its index in room->tables, which
      // FindTable relies on.
      t->room = &room->config;
      t->number = n;
      t->rules = std::make_unique<TableRules>(rc.id);
      t->rules->SetSources(&clock_, &random_);
      if (!config_.iniPath.empty()) t->rules->Game().SetServerIniPath(config_.iniPath);
      room->tables.push_back(std::move(t));
    }
    if (rc.match) {
      // The rounds are found by walking the player count down. With four chairs, 24 players give
      // 24 to 12 to 4, so two rounds are added; the division and multiplication by kChairs keep
      // whole tables, and std::max stops the count at one table so that the loop ends.
      room->match = std::make_unique<Match>();
      room->match->room = &room->config;
      room->match->roomObj = room.get();
      // Each round knocks out the lower half, down to the last table.
      for (int n = rc.matchPlayers; n > kChairs; n = std::max(kChairs, n / 2 / kChairs * kChairs)) ++room->match->rounds;
    }
    rooms_.push_back(std::move(room));
  }
}

CZelkServerCore::~CZelkServerCore() = default;

// Returns nullptr both for an unknown room and for a table number outside the room. The room keeps
// ownership of the table, so callers only borrow the pointer.
CZelkServerCore::Table* CZelkServerCore::FindTable(int roomId, int table) const {
  for (const auto& room : rooms_) {
    if (room->config.id != roomId) continue;
    if (table < 0 || table >= static_cast<int>(room->tables.size())) return nullptr;
    return room->tables[static_cast<std::size_t>(table)].get();
  }
  return nullptr;
}

// Copies what can be seen of a table into a plain value, so the caller keeps no reference into the
// rules. An unknown table gives a default TableView.
TableView CZelkServerCore::View(int roomId, int table) const {
  TableView v;
  const Table* t = FindTable(roomId, table);
  if (t == nullptr) return v;
  v.playing = t->playing;
  v.gamesPlayed = t->games;
  for (std::size_t c = 0; c < kChairs; ++c) {
    v.seatKind[c] = t->seats[c].kind;
    v.online[c] = t->seats[c].kind == Seat::kPerson && t->seats[c].conn != 0;
    v.ready[c] = (t->rules->ChairWord(static_cast<int>(c)) & kChairReady) != 0;
  }
  v.currentChair = t->rules->GetCurrentChair();
  v.status = t->rules->Status();
  v.watchers = static_cast<int>(t->watchers.size());
  // Hands, points and the last play exist only while a game runs, so outside a game these members
  // keep their defaults. The null test also covers rules that have no state to show.
  if (const TableState* s = t->playing ? t->rules->State() : nullptr) {
    v.lastPlayChair = s->lastPlayChair;
    for (int c = 0; c < kChairs; ++c) {
      int ids[ZelkGame::kHandCapacity];
      const int n = t->rules->GetSeatCards(c, ids);
      // The count is clamped because it becomes a pointer range: a negative one, or one above the
      // buffer's size, would make assign read outside ids.
      v.hands[static_cast<std::size_t>(c)].assign(ids, ids + std::clamp(n, 0, ZelkGame::kHandCapacity));
      v.pointsTaken[static_cast<std::size_t>(c)] = s->pointsTaken[c];
      v.chairWords[static_cast<std::size_t>(c)] = t->rules->ChairWord(c);
    }
  }
  return v;
}

CZelkServerCore::Conn* CZelkServerCore::Bound(ConnId connection) {
  auto it = conns_.find(connection);
  return it == conns_.end() ? nullptr : it->second.get();
}

// Asks the table's watcher list as well as the connection's own flags, so flags alone do not make
// a connection a watcher.
bool CZelkServerCore::Watching(const Conn& c) const {
  return c.bound && c.watching && c.table != nullptr && c.table->watchers.count(c.id) != 0;
}

// Builds a 32-byte head with user, room, table and chair at offsets 0, 4, 8 and 12 and zeros
// behind them. Without a table, room and table are 0. Chat and CallPlayer copy the first 16 bytes
// over what the client sent.
std::vector<std::uint8_t> CZelkServerCore::ConnHeader(const Conn& c) const {
  std::vector<std::uint8_t> h(32, 0);
  PutWord(h, 0, c.userId);
  PutWord(h, 4, c.table ? c.table->room->id : 0);
  PutWord(h, 8, c.table ? c.table->number : 0);
  PutWord(h, 12, c.chair);
  return h;
}

// Does nothing for a connection that is not watching, so OnClosed and Leave call it
// unconditionally. The watcher is taken off the list before the broadcast and therefore does not
// get the note about himself.
void CZelkServerCore::StopWatching(Conn& c) {
  if (!Watching(c)) return;
  Table& t = *c.table;
  t.watchers.erase(c.id);
  c.bound = c.watching = false;
  c.table = nullptr;
  c.chair = -1;
  std::vector<std::uint8_t> note(4);
  PutWord(note, 0, c.userId);
  Broadcast(t, kNotifyLookerLeave, note);
}

// Both directions must agree: the connection names a chair, and that chair's seat names this
// connection. A watcher also has a chair number, but the seat belongs to somebody else's link, so
// he fails here.
bool CZelkServerCore::Seated(const Conn& c) const {
  return c.bound && c.table != nullptr && c.chair >= 0 && c.chair < kChairs &&
         c.table->seats[static_cast<std::size_t>(c.chair)].conn == c.id;
}

// ---- connection events ---------------------------------------------------------------------

void CZelkServerCore::OnConnected(ConnId connection) {
  auto c = std::make_unique<Conn>();
  c->id = connection;
  // The record lives behind a unique_ptr, so the raw Conn pointers in a table's watcher map stay
  // valid while other connections come and go.
  conns_[connection] = std::move(c);
}

// An id that is already gone returns at once. TakeOverStaleSeat depends on this: it calls OnClosed
// itself after dropping a link, and the link's own report of the close may still follow.
void CZelkServerCore::OnClosed(ConnId connection) {
  auto it = conns_.find(connection);
  if (it == conns_.end()) return;
  Conn& c = *it->second;
  StopWatching(c);
  if (c.bound && c.match != nullptr) {
    MatchLinkGone(c);
    conns_.erase(it);
    return;
  }
  if (Seated(c)) {
    Table& t = *c.table;
    Seat& seat = t.seats[static_cast<std::size_t>(c.chair)];
    if (t.playing) {
      // The game goes on: the server plays the chair until its player comes back.
      seat.conn = 0;
      // The seat's conn is already 0 here, so the broadcast skips the dead link and SeatAbsent
      // hands the chair to the timer. Kind and userId stay in the seat, and by them EnterRoom
      // recognises the player when he returns.
      t.rules->SetChairWord(c.chair, t.rules->ChairWord(c.chair) | kChairOffline | kChairAutoPlay);
      std::vector<std::uint8_t> note(4);
      PutWord(note, 0, seat.userId);
      Broadcast(t, kNotifyPlayerOffline, note);
      PexLog("server: user %d at table %d went offline during a game", seat.userId, t.number);
      // A pending quit request is not held up by a player who is gone.
      if (t.quitChair != -1 && t.quitChair != c.chair && t.quitAnswers[static_cast<std::size_t>(c.chair)] == -1)
        AnswerQuit(t, c.chair, true, nullptr);
    } else {
      // Unseat resets this connection's record by looking it up in conns_, so the erase has to
      // come last. ClearIfNoPeople runs before FillRobots so that robots are not seated at a table
      // the last person has just left.
      Unseat(t, c.chair, true);
      ClearIfNoPeople(t);
      if (!t.playing) FillRobots(t);
    }
  }
  conns_.erase(it);
}

// The one way in for client requests. The size is checked against the code before dispatch, and
// handlers such as CallPlayer and QuitAnswer read fixed offsets on the strength of that check. A
// new request code needs its size rule in RequestSizeOk as well as a case below.
void CZelkServerCore::OnRequest(ConnId connection, std::uint32_t code, std::uint32_t requestId, bool replyWanted,
                                const std::uint8_t* data, std::size_t size) {
  ++requestCounts_[code];
  Conn* c = Bound(connection);
  if (c == nullptr) {
    OnConnected(connection);
    c = Bound(connection);
  }
  Call call{*this, *c, code, requestId, replyWanted};
  // A connection that is entering has no table yet, so the room kind must come from the request's
  // own room id. Later requests take it from the table they are bound to, or 0 without one.
  const int kind = code == kRequestEnterRoom ? EnterRoomKind(data, size) : (c->table ? c->table->room->kind : 0);
  if (!RequestSizeOk(code, size, kind)) {
    Refuse(call, kReplyFailed, "a request of a wrong size or an unknown id");
    return;
  }
  switch (code) {
    case kRequestCheckVersion: {
      std::vector<std::uint8_t> v(28, 0);
      PutWord(v, 0, config_.versionMajor);
      PutWord(v, 4, config_.versionMinor);
      call.Reply(kReplyOk, v);
      break;
    }
    case kRequestEnterRoom: EnterRoom(call, data, size); break;
    case kRequestNetStats:
    case kRequestException:
      call.Reply(kReplyOk);
      break;
    case kRequestRoomOptions: {
      std::vector<std::uint8_t> v(4);
      PutWord(v, 0, c->table ? c->table->room->options : 0);
      // The reply code carries information besides the options word: a seated player whose game is
      // running gets kReplyRoomOptionsAsk, everybody else kReplyOk.
      call.Reply(Seated(*c) && c->table->playing ? kReplyRoomOptionsAsk : kReplyOk, v);
      break;
    }
    case kRequestTableState:
      if (!Seated(*c) || !c->table->playing) {
        Refuse(call, kReplyNoObject, "no game for a table state");
        break;
      }
      call.Reply(kReplyOk, Snapshot(*c->table, c->chair));
      break;
    case kRequestStart: Start(call); break;
    case kRequestThrow: Throw(call, data, size); break;
    case kRequestPass: Pass(call, data, size); break;
    case kRequestGameMessage: GameMessageIn(call, data, size); break;
    // Both codes share one handler, which looks at call.code again to pick the form of the
    // broadcast.
    case kRequestChat:
    case kRequestChat2: Chat(call, data, size); break;
    case kRequestCallPlayer: CallPlayer(call, data); break;
    case kRequestLeaveTable: Leave(call); break;
    case kRequestQuit: QuitAsk(call, data, size); break;
    case kRequestQuitAnswer: QuitAnswer(call, data); break;
    case kRequestQuerySafeBox: QuerySafeBox(call); break;
    case kRequestQueryProtectChallenge: QueryChallenge(call); break;
    case kRequestTransferToGame: Transfer(call, data, true); break;
    case kRequestTransferToSafeBox: Transfer(call, data, false); break;
    case kRequestUserInfo: UserInfo(call, data); break;
    case kRequestEnterMatch: EnterMatch(call, data); break;
    case kRequestSignUpMatch: SignUp(call, false); break;
    case kRequestGiveUpMatch: SignUp(call, true); break;
    case kRequestMatchStep: MatchStep(call); break;
    case kRequestMatchCheck: MatchCheck(call); break;
    case kRequestCheckSilver:
    case kRequestStartCheck: CheckStart(call); break;
    case kRequestChangeTable: ChangeTable(call); break;
    case kRequestValue:
      // No client of ours sends it; its value is only noted.
      PexLog("server: connection %u sent the value %d", c->id, Word(data, 16));
      call.Reply(kReplyOk);
      break;
    case kRequestCardViewAsk: CardViewAsk(call); break;
    case kRequestCardViewAnswer: CardViewAnswer(call, data); break;
    case kRequestShowHandChoice: ShowHandChoice(call, data); break;
    case kRequestSurrenderAsk: SurrenderAsk(call); break;
    case kRequestSurrenderAnswer: SurrenderAnswer(call, data); break;
    case kRequestSeatAction:
      // Only the hall may tell of a player who quit; the table learns it from the link itself.
      call.Reply(kReplyOk);
      break;
    default:
      // Known requests of flows this server does not run (matches, table change).
      Refuse(call, kReplyUnsupported, "a request this server does not serve");
      break;
  }
  // Catches a handler that returned without answering, so the client is not left waiting. It does
  // not go through Refuse, so it is neither logged nor counted in refused_.
  if (!call.replied) call.Reply(kReplyFailed);
}

// Counts, logs and answers a request that is turned down. It returns void so that handlers can
// write "return Refuse(...)" and leave in one step.
void CZelkServerCore::Refuse(Call& call, std::uint32_t code, const char* why, const std::vector<std::uint8_t>& data) {
  ++refused_;
  PexLog("server: request %u of connection %u refused: %s", call.code, call.conn.id, why);
  call.Reply(code, data);
  // A refused play leaves the player without buttons: show them again for the unchanged turn.
  if ((call.code == kRequestThrow || call.code == kRequestPass) && Seated(call.conn) && call.conn.table->playing &&
      call.conn.table->rules->Status() == kStatusPlay && call.conn.table->rules->GetCurrentChair() == call.conn.chair)
    out_.Notify(call.conn.id, kNotifyPlayPhase, {});
}

// ---- requests ------------------------------------------------------------------------------

int CZelkServerCore::EnterRoomKind(const std::uint8_t* data, std::size_t size) const {
  // The enter request's size depends on the kind of the room it names.
  if (size < 16) return 0;
  // The room id is the word at offset 12, which ends at byte 15; that is why anything shorter than
  // 16 bytes gives kind 0 above.
  for (const auto& room : rooms_)
    if (room->config.id == Word(data, 12)) return room->config.kind;
  return 0;
}

void CZelkServerCore::TakeOverStaleSeat(Table& t, const Conn& c, const EnterRoomRequest& r) {
  // A player comes back to his chair in a running game while the server still holds his old link:
  // it broke on his side only, and gives way to the new one.
  if (r.watch || !t.playing || r.chair < 0 || r.chair >= kChairs) return;
  const Seat& seat = t.seats[static_cast<std::size_t>(r.chair)];
  if (seat.kind != Seat::kPerson || seat.userId != r.userId || seat.conn == 0 || seat.conn == c.id) return;
  const ConnId stale = seat.conn;
  PexLog("server: user %d is back at chair %d over a new link; the old link %u is dropped", r.userId, r.chair, stale);
  // OnClosed is called here instead of waiting for the link to report. At an ordinary table the
  // seat's conn is then 0 and the old record is out of conns_, which EnterRoom needs both for its
  // online check and for letting him back in. The id was copied first because OnClosed changes the
  // seat it came from.
  out_.Disconnect(stale);
  OnClosed(stale);
}

// Lets a connection in on one of three ways: as a watcher, back to its own chair in a running
// game, or onto a chair of an idle table. bound is set only after the checks of the chosen way
// have passed, so a refused connection can ask again.
void CZelkServerCore::EnterRoom(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  EnterRoomRequest r;
  if (!ReadEnterRoom(data, size, EnterRoomKind(data, size), r))
    return Refuse(call, kReplyFailed, "a malformed enter request");
  if (c.bound) return Refuse(call, kReplyExists, "the connection has entered already");
  // Ids from robotUserBase upwards are given out by SeatRobot. A person with such an id could
  // clash with a robot, as the rules look players up by user id.
  if (r.userId >= config_.robotUserBase) return Refuse(call, kReplyAuthFailed, "a robot's user id");
  Table* t = FindTable(r.roomId, r.table);
  if (t == nullptr || r.chair >= kChairs) return Refuse(call, kReplyNoObject, "no such room, table or chair");
  TakeOverStaleSeat(*t, c, r);
  // One user id may be bound to one connection at a time, over all rooms. This scan must follow
  // TakeOverStaleSeat, or a player returning over a new link would be refused because of his own
  // old one.
  for (const auto& [id, other] : conns_)
    if (other->bound && other->userId == r.userId)
      return Refuse(call, kReplyServerText, "the user is online", ReasonText(kUserOnlineText));
  Seat& seat = t->seats[static_cast<std::size_t>(r.chair)];
  c.userId = r.userId;
  c.name = r.name;
  if (r.watch) {
    // A watcher only watches: he gets what the table sees, every hand hidden.
    if (seat.kind == Seat::kEmpty) return Refuse(call, kReplyNotReady, "nobody to watch at the chair");
    if (t->watchers.size() >= kMaxWatchers) return Refuse(call, kReplyNoWatchSeat, "no watcher places left");
    c.bound = c.watching = true;
    c.table = t;
    // For a watcher this is the chair he looks at, not one he owns. TryStart later uses it to fill
    // his start record.
    c.chair = r.chair;
    t->watchers[c.id] = &c;
    if (t->playing) {
      std::vector<std::uint8_t> bytes(sizeof(TableState));
      t->rules->FillGameState(reinterpret_cast<std::int32_t*>(bytes.data()), static_cast<int>(bytes.size()), r.chair,
                              1);
      auto* state = reinterpret_cast<TableState*>(bytes.data());
      // The seats' pointsWon are filled from the running totals in pointsTaken, the same way
      // Snapshot does it for players. The show-hand marks are then cleared, since a watcher has no
      // choice to make.
      for (int k = 0; k < kChairs; ++k) state->seats[k].pointsWon = state->pointsTaken[k];
      state->showHandAllowed = state->head.showHandAllowed = 0;
      call.Reply(kReplyEnterWatching, bytes);
      // Who sits where: the running game's table state names nobody.
      for (const Seat& s2 : t->seats)
        if (s2.kind != Seat::kEmpty)
          out_.Notify(c.id, kNotifyPlayerEntry, std::vector<std::uint8_t>(s2.entry.begin(), s2.entry.end()));
    } else {
      call.Reply(kReplyEnterIdle, TableRecordFor(*t));
      for (const Seat& s2 : t->seats)
        if (s2.kind != Seat::kEmpty)
          out_.Notify(c.id, kNotifyPlayerEntry, std::vector<std::uint8_t>(s2.entry.begin(), s2.entry.end()));
      // ... and who is ready, as a player who sits down learns it.
      for (int other = 0; other < kChairs; ++other)
        if ((t->rules->ChairWord(other) & kChairReady) != 0)
          out_.Notify(c.id, kNotifyPlayerStarted, SeatHeader(*t, other));
    }
    Welcome(*t, c);
    return;
  }
  if (t->playing) {
    // During a game the only person let in is the one who already owns the chair and whose link is
    // gone. A chair with a live link, a robot's chair or another user's chair is refused.
    if (seat.kind != Seat::kPerson || seat.userId != r.userId || seat.conn != 0)
      return Refuse(call, kReplyExists, "the chair is taken in a running game");
    // Back to his own chair in the running game.
    seat.conn = c.id;
    // With the seat's conn set, SeatAbsent stops counting him as gone unless seat.autoPlay is on.
    // The offline and auto-play marks in the chair word are not touched here; GameMessageIn clears
    // them when the client sends kGameMsgPlayerOnline.
    c.bound = true;
    c.table = t;
    c.chair = r.chair;
    call.Reply(kReplyEnterBack, Snapshot(*t, r.chair));
    // A player coming back learns again who sits with him.
    for (int other = 0; other < kChairs; ++other) {
      const Seat& s = t->seats[static_cast<std::size_t>(other)];
      if (other == r.chair || s.kind == Seat::kEmpty) continue;
      out_.Notify(c.id, kNotifyPlayerEntry, std::vector<std::uint8_t>(s.entry.begin(), s.entry.end()));
    }
    return;
  }
  if (seat.kind == Seat::kPerson) return Refuse(call, kReplyExists, "the chair is taken");
  // A robot gives up its chair to a person. Its leaving is announced so that the others see the
  // chair emptied before the newcomer's entry arrives.
  if (seat.kind == Seat::kRobot) Unseat(*t, r.chair, true);
  c.bound = true;
  c.table = t;
  c.chair = r.chair;
  SeatPerson(*t, r.chair, c, r.name);
  call.Reply(kReplyEnterIdle, TableRecordFor(*t));
  // The newcomer learns who else sits here and who is ready; the others learn of him.
  for (int other = 0; other < kChairs; ++other) {
    const Seat& s = t->seats[static_cast<std::size_t>(other)];
    if (other == r.chair || s.kind == Seat::kEmpty) continue;
    out_.Notify(c.id, kNotifyPlayerEntry, std::vector<std::uint8_t>(s.entry.begin(), s.entry.end()));
  }
  // The newcomer is left out, as he was answered directly with the table record.
  Broadcast(*t, kNotifyPlayerEntry, std::vector<std::uint8_t>(seat.entry.begin(), seat.entry.end()), c.id);
  for (int other = 0; other < kChairs; ++other)
    if (other != r.chair && (t->rules->ChairWord(other) & kChairReady) != 0)
      out_.Notify(c.id, kNotifyPlayerStarted, SeatHeader(*t, other));
  // Random seating has no start button: a newcomer waits to be seated and started.
  if (IsRandomRoom(t->room->kind)) MarkReady(*t, r.chair);
  // FillRobots ends in TryStart, and the robots it seats are marked ready. In a random room, where
  // the newcomer was marked ready just above, the game can therefore start inside this call.
  FillRobots(*t);
  // After the robots, so that their names and values are there too.
  Welcome(*t, c);
}

void CZelkServerCore::Start(Call& call) {
  Conn& c = call.conn;
  if (!Seated(c)) return Refuse(call, kReplyFailed, "start from a connection without a chair");
  Table& t = *c.table;
  if (t.playing) return Refuse(call, kReplyFailed, "start during a game");
  if (t.match != nullptr) return Refuse(call, kReplyFailed, "a start at a match table");
  // Compared with the whole mask rather than with 0, so every bit of kRoomKindStartCheck must be
  // present. Players in such rooms get ready through the CheckStart requests instead.
  if ((t.room->kind & kRoomKindStartCheck) == kRoomKindStartCheck)
    return Refuse(call, kReplyFailed, "a start without the room's start check");
  call.Reply(kReplyOk);
  PexLog("server: user %d at chair %d of table %d is ready", c.userId, c.chair, t.number);
  MarkReady(t, c.chair);
  // Robots kept from the last game get ready only now, after the person has, and without their
  // marks TryStart would return with nothing done.
  ReadyRobots(t);
  TryStart(t);
}

// Skips robots that are ready already, so the table does not hear kNotifyPlayerStarted twice for
// the same chair.
void CZelkServerCore::ReadyRobots(Table& t) {
  for (int c = 0; c < kChairs; ++c)
    if (t.seats[static_cast<std::size_t>(c)].kind == Seat::kRobot && (t.rules->ChairWord(c) & kChairReady) == 0)
      MarkReady(t, c);
}

// Handles a client's throw in two halves: the checks here change nothing at the table and end in
// Refuse, then ApplyThrow does the play. Any new check belongs before ApplyThrow, because after it
// the table has moved on and been told.
void CZelkServerCore::Throw(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  ThrowRecord record;
  if (!ReadThrowRequest(data, size, record)) return Refuse(call, kReplyFailed, "a malformed throw");
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a throw without a game");
  Table& t = *c.table;
  if (t.rules->Status() != kStatusPlay || t.rules->GetCurrentChair() != c.chair || !t.rules->CanPlayNow(c.chair))
    return Refuse(call, kReplyFailed, "a throw out of turn");
  // A show-hand throw names its card count: a bomb of seven or more, on the turn the choice is open.
  const int shown = record.place;
  // A place of 0 is an ordinary throw and skips these tests. A place of 8 needs a play of exactly
  // 8 cards and the choice open at this very chair; a place of 6 fails because it is below
  // kShowHandCards.
  if (shown != 0 && (t.showHandChair != c.chair || shown != record.play.count || shown < kShowHandCards))
    return Refuse(call, kReplyFailed, "a show-hand throw without the choice");
  if (!t.rules->OnPlayCards(record, c.chair)) return Refuse(call, kReplyFailed, "a throw the rules refuse");
  if (shown != 0 && static_cast<std::uint32_t>(record.play.type) != kPlayBomb)
    return Refuse(call, kReplyFailed, "a show-hand throw that is no bomb");
  ApplyThrow(t, c.chair, record, &call, shown != 0);
}

void CZelkServerCore::Pass(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  PassRecord record;
  if (!ReadPassRequest(data, size, record)) return Refuse(call, kReplyFailed, "a malformed pass");
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a pass without a game");
  Table& t = *c.table;
  if (t.rules->Status() != kStatusPlay || t.rules->GetCurrentChair() != c.chair || !t.rules->CanPlayNow(c.chair))
    return Refuse(call, kReplyFailed, "a pass out of turn");
  if (!t.rules->CanPass(c.chair)) return Refuse(call, kReplyFailed, "a pass on an open trick");
  // Nothing of the client's record is needed: the rules answer with the next chair and the trick.
  PassRecord clean{};
  // ApplyPass sends the reply itself, a refusal included, because only there is it known whether
  // the rules take the pass.
  ApplyPass(t, c.chair, clean, &call);
}

void CZelkServerCore::GameMessageIn(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  GameMessage m;
  if (!ReadGameMessage(data, size, m)) return Refuse(call, kReplyFailed, "a malformed game message");
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a game message without a game");
  Table& t = *c.table;
  Seat& seat = t.seats[static_cast<std::size_t>(c.chair)];
  // A payload shorter than one word gives -1, which equals no seated chair, so the cases that
  // compare it with c.chair refuse such a message without a length test of their own.
  const std::int32_t first = m.payload.size() >= 4 ? Word(m.payload.data(), 0) : -1;
  switch (m.id) {
    case kGameMsgJudge:
      if (t.rules->Status() != kStatusJudge || t.rules->GetCurrentChair() != c.chair || first != c.chair) {
        Refuse(call, kReplyFailed, "a judge step out of turn");
        // Its view of the table is out of step: it gets the table again.
        out_.Notify(c.id, kNotifyTableState, Snapshot(t, c.chair));
        return;
      }
      // Judge answers the call itself, since its reply carries the same message that the rest of
      // the table is sent.
      Judge(t, &call);
      return;
    case kGameMsgPlayerOnline: {
      call.Reply(kReplyOk);
      seat.autoPlay = false;
      // Auto-play is kept twice: seat.autoPlay decides whether the server plays, and the chair
      // word is what the rules hold for the chair. Both must change together. The others are told,
      // but not the sender, who has his reply.
      t.rules->SetChairWord(c.chair, t.rules->ChairWord(c.chair) & ~(kChairOffline | kChairAutoPlay));
      Broadcast(t, kNotifyGameMessage, BuildGameMessage(t.room->id, 0, kGameMsgPlayerBack, {c.chair}), c.id);
      return;
    }
    case kGameMsgAutoOn:
    case kGameMsgAutoOff: {
      if (first != c.chair) return Refuse(call, kReplyFailed, "auto-play for another chair");
      call.Reply(kReplyOk);
      seat.autoPlay = m.id == kGameMsgAutoOn;
      const int word = t.rules->ChairWord(c.chair);
      t.rules->SetChairWord(c.chair, seat.autoPlay ? word | kChairAutoPlay : word & ~kChairAutoPlay);
      // An absent chair is due robotDelayMs after turnTick. Without a new stamp, a player who
      // turns auto-play on 10 seconds into his turn with a delay of 1000 ms would be 9 seconds
      // overdue and played for at the next timer step.
      if (seat.autoPlay) t.turnTick = clock_.Tick();
      Broadcast(t, kNotifyGameMessage, BuildGameMessage(t.room->id, seat.userId, m.id, {c.chair}));
      return;
    }
    default:
      // The clock-stop note: the turn timer decides for itself.
      call.Reply(kReplyOk);
      return;
  }
}

void CZelkServerCore::Chat(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  std::string text;
  if (!ReadChatText(data, size, text)) return Refuse(call, kReplyFailed, "a malformed chat line");
  if (!Seated(c) && !Watching(c)) return Refuse(call, kReplyFailed, "chat from outside a table");
  const std::uint32_t now = clock_.Tick();
  // chatted is needed because lastChat means nothing before the first line. A refused line does
  // not move lastChat, so trying too early does not lengthen the wait.
  if (c.chatted && plat::TickElapsed(c.lastChat, now) < config_.chatIntervalMs)
    return Refuse(call, kReplyFailed, "chat too fast");
  c.chatted = true;
  c.lastChat = now;
  call.Reply(kReplyOk);
  Table& t = *c.table;
  if (call.code == kRequestChat) {
    // The record is passed on as received except for its first 16 bytes, which are rewritten from
    // the connection. The table thus sees the sender's real user and chair whatever the client
    // wrote there.
    std::vector<std::uint8_t> note(data, data + size);
    const std::vector<std::uint8_t> head = ConnHeader(c);
    std::memcpy(note.data(), head.data(), 16);
    Broadcast(t, kRequestChat, note);
    return;
  }
  // One of the table's phrases from a player shows in his bubble (with its own chat line).
  if (Seated(c) && SayPhrase(t, c.chair, text)) return;
  // The line comes back to everybody, the sender too, with the line end the client does not add.
  text += "\r\n";
  // The record has 36 bytes of head, then the text, then a zero byte. The text "hi" has become 4
  // bytes with its line end, so the note is 36 + 4 + 1 = 41 bytes long.
  std::vector<std::uint8_t> note(36 + text.size() + 1, 0);
  PutWord(note, 0, c.userId);
  PutWord(note, 8, 8);
  std::memcpy(note.data() + 36, text.data(), text.size());
  Broadcast(t, kNotifyChatRecord, note);
}

void CZelkServerCore::CallPlayer(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a call from outside a table");
  call.Reply(kReplyOk);
  // Reads 40 bytes without a size at hand; OnRequest has checked the length for this code. As in
  // Chat, the head is then replaced by the server's own.
  std::vector<std::uint8_t> note(data, data + 40);
  const std::vector<std::uint8_t> head = ConnHeader(c);
  std::memcpy(note.data(), head.data(), 16);
  Broadcast(*c.table, kNotifyCallPlayer, note, c.id);
}

// Leaving is not refused: the reply goes out first, and a connection that neither watches nor sits
// has nothing more to undo.
void CZelkServerCore::Leave(Call& call) {
  Conn& c = call.conn;
  call.Reply(kReplyOk);
  StopWatching(c);
  if (c.bound && c.match != nullptr && c.match->stage >= kStageRunning && c.match->stage < kStageOver) {
    // Quitting a running match: his seat stays and is played for him, the others play on.
    if (Entrant* e = FindEntrant(*c.match, c.userId)) e->left = true;
    MatchLinkGone(c);
    c.bound = false;
    c.match = nullptr;
    return;
  }
  if (!Seated(c)) return;
  Table& t = *c.table;
  const int chair = c.chair;
  if (t.playing) {
    // The others' game ends with the leaver.
    std::vector<std::uint8_t> note(28, 0);
    PutWord(note, 4, chair);
    PutWord(note, 8, 1);
    // Done while the game still runs and before the note is sent, because the note is handed over
    // here and AbortGame below ends the game.
    EscapePenalty(t, chair, note);
    Broadcast(t, kNotifyPlayerLeft, note, c.id);
    AbortGame(t);
  }
  // AbortGame removes only people whose link is gone, so the leaver, whose link still works, has
  // to be taken off his chair here. FillRobots comes last so that a robot can take the place.
  Unseat(t, chair, true);
  c.bound = false;
  c.table = nullptr;
  c.chair = -1;
  ClearIfNoPeople(t);
  FillRobots(t);
}

void CZelkServerCore::QuitAsk(Call& call, const std::uint8_t* data, std::size_t size) {
  Conn& c = call.conn;
  std::string reason;
  if (!ReadQuitReason(data, size, reason)) return Refuse(call, kReplyFailed, "a malformed quit request");
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a quit request without a game");
  Table& t = *c.table;
  auto& asked = t.quitAsked[static_cast<std::size_t>(c.chair)];
  // One request can be open at a table, and a chair may ask twice in a game; TryStart sets the
  // counts back to 0.
  if (t.quitChair != -1 || asked >= 2) return Refuse(call, kReplyFailed, "a quit request too many");
  call.Reply(kReplyOk);
  ++asked;
  t.quitChair = c.chair;
  // An answer is -1 while open, 0 for no and 1 for yes. The asker's own entry stays at -1, and
  // AnswerQuit skips it when it counts.
  t.quitAnswers.fill(-1);
  std::vector<std::uint8_t> note(data, data + size);
  const std::vector<std::uint8_t> head = SeatHeader(t, c.chair);
  std::memcpy(note.data(), head.data(), 16);
  for (int chair = 0; chair < kChairs; ++chair) {
    const Seat& s = t.seats[static_cast<std::size_t>(chair)];
    if (chair != c.chair && s.kind == Seat::kPerson && s.conn != 0) out_.Notify(s.conn, kRequestQuit, note);
  }
  // Robots, and players whose link is gone, agree at once.
  for (int chair = 0; chair < kChairs && t.quitChair != -1; ++chair)
    if (chair != c.chair && (t.seats[static_cast<std::size_t>(chair)].kind != Seat::kPerson ||
                             t.seats[static_cast<std::size_t>(chair)].conn == 0))
      AnswerQuit(t, chair, true, nullptr);
}

void CZelkServerCore::QuitAnswer(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a quit answer without a game");
  Table& t = *c.table;
  const int asker = t.quitChair;
  // The answer must name the asker's user id at offset 16, so a late answer to an earlier request
  // by somebody else is not counted for this one. A chair answers once, and not its own request.
  if (asker == -1 || asker == c.chair || t.quitAnswers[static_cast<std::size_t>(c.chair)] != -1 ||
      Word(data, 16) != t.seats[static_cast<std::size_t>(asker)].userId)
    return Refuse(call, kReplyFailed, "a quit answer without a request to answer");
  call.Reply(kReplyOk);
  AnswerQuit(t, c.chair, Word(data, 20) != 0, data);
}

// Records one chair's answer and passes it on to the table. A client's answer brings its 40-byte
// record; for robots and absent players the record is null and the note starts from zeros. A
// request must be open, as the asker's seat is read at once.
void CZelkServerCore::AnswerQuit(Table& t, int chair, bool agree, const std::uint8_t* record) {
  const int asker = t.quitChair;
  std::vector<std::uint8_t> note(40, 0);
  if (record) note.assign(record, record + 40);
  const std::vector<std::uint8_t> head = SeatHeader(t, chair);
  std::memcpy(note.data(), head.data(), 16);
  PutWord(note, 16, t.seats[static_cast<std::size_t>(asker)].userId);
  PutWord(note, 20, agree ? 1 : 0);
  Broadcast(t, kRequestQuitAnswer, note);
  t.quitAnswers[static_cast<std::size_t>(chair)] = agree ? 1 : 0;
  // One refusal closes the request immediately, without waiting for the other chairs.
  if (!agree) {
    t.quitChair = -1;
    return;
  }
  // Everybody but the asker must have said yes. With chair 0 asking and answers -1, 1, 1, -1,
  // chair 3 is still open and the function returns; once it turns to 1, ForceEnd runs.
  for (int other = 0; other < kChairs; ++other)
    if (other != asker && t.quitAnswers[static_cast<std::size_t>(other)] != 1) return;
  ForceEnd(t, asker);
}

void CZelkServerCore::ForceEnd(Table& t, int leaver) {
  // The game ends as a surrender of the leaver's pair.
  if (t.rules->Game().State() == nullptr) return;
  // User and link are copied before the game is ended, because the seat may look different
  // afterwards and the leave note still has to name the right person.
  const std::int32_t userId = t.seats[static_cast<std::size_t>(leaver)].userId;
  const ConnId conn = t.seats[static_cast<std::size_t>(leaver)].conn;
  t.quitChair = -1;
  EndAsLostBy(t, leaver);
  // Sent after the result, as a leave during a game would be ignored.
  std::vector<std::uint8_t> note(36, 0);
  PutWord(note, 0, userId);
  PutWord(note, 4, leaver);
  PutWord(note, 28, t.number);
  PutWord(note, 32, 1);
  Broadcast(t, kNotifyLeaveTable, note);
  // The chair is emptied only if the same live link still sits there. Unseat stays silent because
  // the leave note has just been sent.
  if (t.seats[static_cast<std::size_t>(leaver)].conn == conn && conn != 0) {
    Unseat(t, leaver, false);
    ClearIfNoPeople(t);
    FillRobots(t);
  }
}

// ---- the safe box --------------------------------------------------------------------------

std::int32_t CZelkServerCore::SeatSilver(const Table& t, int chair) const {
  const Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  // The rules' player record is asked first, and the seat's entry serves only when the rules do
  // not know the user.
  if (const TablePlayer* p = t.rules->FindPlayer(seat.userId)) return p->deposit;
  return rules::LoadLe32(seat.entry.data() + rules::kEntrySilver);
}

// Writes both places that SeatSilver can read from, so what clients are shown and what the rules
// settle from stay equal.
void CZelkServerCore::SetSeatSilver(Table& t, int chair, std::int32_t silver) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  rules::StoreLe32(seat.entry.data() + rules::kEntrySilver, silver);
  if (TablePlayer* p = t.rules->FindPlayer(seat.userId)) p->deposit = silver;
}

void CZelkServerCore::QuerySafeBox(Call& call) {
  Conn& c = call.conn;
  if (!c.bound || c.userId <= 0) return Refuse(call, kReplyHallLogin, "a safe-box query before entering");
  if (ledger_.Path().empty()) return Refuse(call, kReplyMaintenance, "no ledger");
  const SafeBoxAccount& account = ledger_.Get(c.userId);
  std::vector<std::uint8_t> info(32, 0);
  PutWord(info, 0, c.userId);
  PutWord(info, 4, account.balance);
  // A watcher may ask for his box too; having no seat, he carries no silver and gets 0 here.
  PutWord(info, 8, Seated(c) ? SeatSilver(*c.table, c.chair) : 0);
  call.Reply(kReplyOk, info);
}

void CZelkServerCore::QueryChallenge(Call& call) {
  Conn& c = call.conn;
  if (!c.bound || c.userId <= 0) return Refuse(call, kReplyHallLogin, "a challenge before entering");
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a challenge from a watcher");
  if (ledger_.Path().empty()) return Refuse(call, kReplyMaintenance, "no ledger");
  // A pin of 0 or less means the account has no protection. Transfer skips the question in the
  // same case, so the client must be told that no answer is needed.
  if (ledger_.Get(c.userId).pin <= 0) {
    c.challengeOut = false;
    call.Reply(kReplyNoProtection);
    return;
  }
  // A fresh challenge each time; only the last one given to this link may be answered.
  c.challenge = static_cast<std::int32_t>(random_.Next32() % 100000000u);
  // The value lies between 0 and 99,999,999. This mark keeps it open until Transfer uses it up or
  // a later query replaces it.
  c.challengeOut = true;
  std::vector<std::uint8_t> ask(24, 0);
  PutWord(ask, 0, c.userId);
  PutWord(ask, 4, c.challenge);
  call.Reply(kReplyOk, ask);
}

// Moves silver between the safe box and the seat. All checks come first, then the ledger is
// changed and saved, and only then do the seat, the reply and the table follow. Keep that order:
// nobody may be shown an amount that was not written.
void CZelkServerCore::Transfer(Call& call, const std::uint8_t* data, bool toGame) {
  Conn& c = call.conn;
  if (!c.bound || c.userId <= 0) return Refuse(call, kReplyHallLogin, "a transfer before entering");
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a transfer from a watcher");
  if (ledger_.Path().empty()) return Refuse(call, kReplyMaintenance, "no ledger");
  Table& t = *c.table;
  // Both the room's option bit and its kind bit must allow it; either one missing forbids the
  // move.
  if ((t.room->options & kRoomOptionSilverTransfer) == 0 || (t.room->kind & kRoomKindSilverTransfer) == 0)
    return Refuse(call, kReplyDepositForbidden, "silver may not move in this room");
  if (t.playing) return Refuse(call, kReplyGamePlaying, "a transfer during a game");
  if ((t.rules->ChairWord(c.chair) & kChairReady) != 0) return Refuse(call, kReplyGameReady, "a transfer when ready");
  TransferRequest r;
  if (!ReadTransfer(data, 112, r)) return Refuse(call, kReplyFailed, "a malformed transfer");
  if (r.amount <= 0) return Refuse(call, kReplyFailed, "a transfer of nothing");
  SafeBoxAccount& account = ledger_.Get(c.userId);
  if (toGame && account.pin > 0) {
    // Counted by user id and not by connection, so coming back over a new link does not reset the
    // wrong answers. Only takes from the box ask for an answer, and only when a pin is set.
    AnswerTries& tries = tries_[c.userId];
    const std::uint32_t now = clock_.Tick();
    // An expired lock starts over with a clean count. Before that even a right answer is refused,
    // as the lock is tested first.
    if (tries.locked && plat::TickElapsed(tries.lockedFrom, now) >= config_.answerLockMs) tries = AnswerTries{};
    if (tries.locked) return Refuse(call, kReplyTakeLocked, "takes locked after wrong answers");
    // The right answer is the challenge plus the pin: for challenge 1000 and pin 234 it is 1234.
    // The sum is made in 64 bits because two 32-bit values may exceed the 32-bit range.
    const bool right = c.challengeOut && static_cast<std::int64_t>(r.answer) ==
                                             static_cast<std::int64_t>(c.challenge) + account.pin;
    c.challengeOut = false;  // a challenge is answered once, right or wrong
    if (!right) {
      // With a limit of 3, the third wrong answer in a row sets the lock; a right answer in
      // between brings the count back to 0.
      if (++tries.wrong >= config_.wrongAnswerLimit) {
        tries.locked = true;
        tries.lockedFrom = now;
      }
      return Refuse(call, kReplyWrongAnswer, "a wrong protection answer");
    }
    tries.wrong = 0;
  }
  const std::int32_t silver = SeatSilver(t, c.chair);
  const std::int32_t from = toGame ? account.balance : silver;
  const std::int32_t to = toGame ? silver : account.balance;
  if (r.amount > from) return Refuse(call, kReplyNotEnoughSilver, "more than there is");
  // Computed in 64 bits so that the test itself cannot overflow. A receiving side at 2,147,483,000
  // cannot take 1,000 more, as that passes 2,147,483,647; the reply then carries that maximum.
  if (static_cast<std::int64_t>(to) + r.amount > INT32_MAX) {
    std::vector<std::uint8_t> limit(4);
    PutWord(limit, 0, INT32_MAX);
    return Refuse(call, kReplyAboveRoomMaximum, "more than an amount can hold", limit);
  }
  // account refers to the ledger's own entry, so a failed save must put the old values back or
  // memory would differ from the file.
  const SafeBoxAccount before = account;
  // Both results fit after the two tests above. Taking 300 to the game from a balance of 500 with
  // 200 at the seat leaves a balance of 200 and a silver of 500.
  const std::int32_t silverNow = toGame ? silver + r.amount : silver - r.amount;
  account.balance = toGame ? account.balance - r.amount : account.balance + r.amount;
  account.silver = silverNow;
  if (!ledger_.Save()) {
    account = before;
    return Refuse(call, kReplyMaintenance, "the ledger could not be written");
  }
  SetSeatSilver(t, c.chair, silverNow);
  call.Reply(kReplyOk);
  // The clients change the seat's silver only on this note.
  std::vector<std::uint8_t> note(24, 0);
  PutWord(note, 0, c.userId);
  PutWord(note, 4, c.chair);
  PutWord(note, 8, toGame ? 1 : 2);
  PutWord(note, 12, r.amount);
  PutWord(note, 16, silverNow);
  Broadcast(t, kNotifySilverMoved, note);
}

// ---- the table -----------------------------------------------------------------------------

void CZelkServerCore::Broadcast(Table& t, std::uint32_t code, const std::vector<std::uint8_t>& data, ConnId except) {
  // A conn of 0 marks a chair without a link, so robots and gone players are skipped, and an
  // except of 0 leaves nobody with a link out. Watchers get the same notes as players, so nothing
  // hidden may be sent this way.
  for (const Seat& s : t.seats)
    if (s.kind == Seat::kPerson && s.conn != 0 && s.conn != except) out_.Notify(s.conn, code, data);
  for (const auto& [id, watcher] : t.watchers)
    if (id != except) out_.Notify(id, code, data);
}

// Has the same layout as ConnHeader but is built from the seat, so it also works for robots and
// for players whose link is gone.
std::vector<std::uint8_t> CZelkServerCore::SeatHeader(const Table& t, int chair) const {
  std::vector<std::uint8_t> h(32, 0);
  PutWord(h, 0, t.seats[static_cast<std::size_t>(chair)].userId);
  PutWord(h, 4, t.room->id);
  PutWord(h, 8, t.number);
  PutWord(h, 12, chair);
  return h;
}

// Seats a person by wiping the seat, writing the entry record that clients are shown, and giving
// the rules a player made from the same values. The chair must be empty on entry: a seat that is
// simply overwritten would leave its old player in the rules.
void CZelkServerCore::SeatPerson(Table& t, int chair, Conn& c, const std::string& name) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  seat = Seat{};
  seat.kind = Seat::kPerson;
  seat.conn = c.id;
  seat.userId = c.userId;
  seat.idleFrom = clock_.Tick();
  std::uint8_t* e = seat.entry.data();
  rules::StoreLe32(e + 0, c.userId);
  rules::StoreLe32(e + 12, t.number);
  rules::StoreLe32(e + rules::kEntryChair, chair);
  // Users without a proper id have no account, and so no silver to carry; the others sit with
  // the name and values the user table holds, as the hall showed them.
  const SafeBoxAccount* account = ledger_.Path().empty() || c.userId <= 0 ? nullptr : &ledger_.Get(c.userId);
  const std::int32_t silver = account ? account->silver : 0;
  rules::StoreLe32(e + rules::kEntrySilver, silver);
  rules::StoreLe32(e + rules::kEntryScore, account ? account->score : 0);
  if (account) PutAccountCounters(*account, seat.entry);
  // The ledger's name wins over the one the client sent; if both are empty, the name is built from
  // the user id a few lines below.
  const std::string& shown = account && !account->name.empty() ? account->name : name;
  plat::CopyGbkField(reinterpret_cast<char*>(e + rules::kEntryName), rules::kEntryNameSize,
                     shown.empty() ? "玩家" + std::to_string(c.userId) : shown);
  auto* p = new TablePerson;
  p->userId = c.userId;
  p->chair = chair;
  p->deposit = silver;
  // The rules settle from the values the table shows, so that a result's "before" values are his.
  p->score = rules::LoadLe32(e + rules::kEntryScore);
  // The rules own the player once AddPlayer takes it. A negative result means it was not taken, so
  // it must be freed here.
  if (t.rules->AddPlayer(p) < 0) {
    delete p;
    PexLog("server: the rules refused user %d at chair %d", c.userId, chair);
  }
}

void CZelkServerCore::SeatRobot(Table& t, int chair) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  seat = Seat{};
  seat.kind = Seat::kRobot;
  // Each table has a block of 100 ids. Room 1002, table 3, serial 5 and chair 2 give the base plus
  // 200,000 + 300 + 20 + 2. The serial makes the next robot at a chair a different user; it
  // repeats after 25, so with four chairs the last part stays at 99 or below.
  seat.userId = config_.robotUserBase + (t.room->id % 1000) * 100000 + t.number * 100 + (t.robotSerial++ % 25) * 4 + chair;
  std::uint8_t* e = seat.entry.data();
  rules::StoreLe32(e + 0, seat.userId);
  rules::StoreLe32(e + 12, t.number);
  rules::StoreLe32(e + rules::kEntryChair, chair);
  t.rules->MakeSamplePlayer(chair, e);
  auto* p = new TablePerson;
  p->userId = seat.userId;
  p->chair = chair;
  p->flags = 1;
  // The rules settle from what the table shows of the robot, so that a result's "before" values
  // are the ones the clients were sent.
  p->score = rules::LoadLe32(e + rules::kEntryScore);
  p->deposit = rules::LoadLe32(e + rules::kEntrySilver);
  if (t.rules->AddPlayer(p) < 0) {
    delete p;
    // The refused robot leaves the chair empty and nothing has been announced yet, so clients do
    // not see it at all.
    seat = Seat{};
    return;
  }
  KeepRobotAccount(t, chair);
  Broadcast(t, kNotifyPlayerEntry, std::vector<std::uint8_t>(seat.entry.begin(), seat.entry.end()));
  MarkReady(t, chair);
}

// Empties a chair and everything tied to it: account, rules player, chair word, connection record
// and seat. An empty chair is left alone. Callers that have already told the table, or have nobody
// to tell, pass announce as false.
void CZelkServerCore::Unseat(Table& t, int chair, bool announce) {
  Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  if (seat.kind == Seat::kEmpty) return;
  const std::int32_t userId = seat.userId;
  // Must run while the seat and the rules' player still exist. Robots, match tables and users
  // without an account are left out, and the file is written only when KeepSeatAccount returns
  // true.
  if (seat.kind == Seat::kPerson && t.match == nullptr && ledger_.Has(userId) && KeepSeatAccount(t, chair))
    ledger_.Save();
  t.rules->RemovePlayer(userId, true);
  t.rules->SetChairWord(chair, 0);
  if (seat.conn != 0) {
    if (Conn* c = Bound(seat.conn)) {
      c->bound = false;
      c->table = nullptr;
      c->chair = -1;
    }
  }
  // Remembered before the seat is wiped, so that the leave note can skip the one who leaves.
  const ConnId was = seat.conn;
  seat = Seat{};
  if (!announce) return;
  std::vector<std::uint8_t> note(36, 0);
  PutWord(note, 0, userId);
  PutWord(note, 4, chair);
  PutWord(note, 28, t.number);
  Broadcast(t, kNotifyLeaveTable, note, was);
}

// Robots sit only at an idle table outside a match and only where at least one linked person is.
// It ends in TryStart, so callers need no start of their own.
void CZelkServerCore::FillRobots(Table& t) {
  if (t.playing || t.match != nullptr) return;
  bool people = false;
  for (const Seat& s : t.seats) people = people || (s.kind == Seat::kPerson && s.conn != 0);
  if (!people) return;
  for (int c = 0; c < kChairs; ++c)
    if (t.seats[static_cast<std::size_t>(c)].kind == Seat::kEmpty) SeatRobot(t, c);
  TryStart(t);
}

// Once no person with a link is left, the game is dropped and the table goes back to empty.
// AbortGame comes first because the robots may not be taken out of a running game, and the seats
// are cleared silently.
void CZelkServerCore::ClearIfNoPeople(Table& t) {
  for (const Seat& s : t.seats)
    if (s.kind == Seat::kPerson && s.conn != 0) return;
  if (t.playing) AbortGame(t);
  for (int c = 0; c < kChairs; ++c) Unseat(t, c, false);
  t.rules->Reset(1);
}

void CZelkServerCore::MarkReady(Table& t, int chair) {
  t.rules->MarkChairReady(chair);
  Broadcast(t, kNotifyPlayerStarted, SeatHeader(t, chair));
}

// Starts a game if every chair is taken and ready; otherwise it returns quietly, so it may be
// called after any change of seats or marks. playing turns true only after the rules have accepted
// the start, so a refusal leaves the table idle.
void CZelkServerCore::TryStart(Table& t) {
  if (t.playing) return;
  for (int c = 0; c < kChairs; ++c) {
    const Seat& s = t.seats[static_cast<std::size_t>(c)];
    // A match does not wait for a player who is away: the server plays for him.
    if (s.kind == Seat::kEmpty || (s.kind == Seat::kPerson && s.conn == 0 && t.match == nullptr)) return;
    if ((t.rules->ChairWord(c) & kChairReady) == 0) return;
  }
  StartArgs args;
  args.scoreUnit = t.room->scoreUnit;
  // Where players carry silver to the table, the games are played for it: every player word
  // marks a silver game and the stake base is the room's unit.
  if ((t.room->options & kRoomOptionSilverTransfer) != 0) {
    for (int c = 0; c < kChairs; ++c) t.rules->SetPlayerWord(c, kPlayerWordSilverGame);
    args.stakeBase = t.room->scoreUnit;
  }
  args.readyNeeded = kChairs;
  if (!StartAllowed(t, args)) return;
  // One bit for each chair with a person: people at chairs 0 and 2 give 1 + 4 = 5. It is handed
  // over before StartGame, and is 0 when the room's bigBomb is 0.
  unsigned people = 0;
  for (int c = 0; c < kChairs; ++c)
    if (t.seats[static_cast<std::size_t>(c)].kind == Seat::kPerson) people |= 1u << c;
  t.rules->Game().SetBombDeal(t.room->bigBomb != 0 ? people : 0, t.room->bigBomb);
  int chair = -1;
  const int started = t.rules->StartGame(&chair, args);
  if (started != kStartOk) {
    PexLog("server: table %d did not start (%d, chair %d)", t.number, started, chair);
    StartRefused(t, started, chair);
    return;
  }
  t.playing = true;
  // The judge step's deadline counts from here; the turns count from turnTick, which Judge sets.
  // firstTurn gives the opening lead its own time limit until the first throw or pass.
  t.dealTick = clock_.Tick();
  t.firstTurn = true;
  t.quitChair = -1;
  t.quitAsked.fill(0);
  t.surrenderChair = -1;
  t.surrenderAsked.fill(0);
  t.showHandOffers = 0;
  if (TableState* s = t.rules->Game().State()) {
    FillMinusOne(s->reserved5368, 96);
    std::fill(std::begin(s->reserved5752), std::end(s->reserved5752), 0);
  }
  const int showHand = OfferShowHand(t);
  // Each player's record is filled for his own chair, so it cannot be built once and broadcast.
  // Chairs without a link are skipped, and a player who returns later gets a Snapshot instead.
  for (int c = 0; c < kChairs; ++c) {
    const Seat& s = t.seats[static_cast<std::size_t>(c)];
    if (s.kind != Seat::kPerson || s.conn == 0) continue;
    StartRecord record;
    t.rules->FillStartRecord(reinterpret_cast<std::int32_t*>(&record), sizeof record, c, 0);
    record.showHandAllowed = showHand;
    if (IsRandomRoom(t.room->kind)) out_.Notify(s.conn, kNotifyTablePlayers, RandomSeatNote(t, record));
    else out_.Notify(s.conn, kNotifyGameStart, BytesOf(record));
  }
  for (const auto& [id, watcher] : t.watchers) {
    StartRecord record;
    t.rules->FillStartRecord(reinterpret_cast<std::int32_t*>(&record), sizeof record, watcher->chair, 1);
    record.showHandAllowed = showHand;
    out_.Notify(id, kNotifyGameStart, BytesOf(record));
  }
}

// Moves the game from the judge step to play. A client's message arrives with its call; the timer
// passes null when the step is overdue. The chair is read before the state changes, because the
// message names the one who was to act.
void CZelkServerCore::Judge(Table& t, Call* call) {
  const int chair = t.rules->GetCurrentChair();
  t.rules->EnterPlayingState();
  t.turnTick = clock_.Tick();
  const std::vector<std::uint8_t> message = BuildGameMessage(t.room->id, 0, kGameMsgJudge, {chair, 0});
  // The caller gets the message as his reply and is left out of the broadcast. From the timer
  // sender stays 0, and the whole table is told.
  ConnId sender = 0;
  if (call != nullptr) {
    call->Reply(kReplyOk, message);
    sender = call->conn.id;
  }
  Broadcast(t, kNotifyGameMessage, message, sender);
  // Watchers allowed to see a hand see it again as play starts.
  ResendShownHands(t);
}

// Carries out a throw for clients and for the server's own plays alike. The record must have
// passed OnPlayCards. Identity and result words are overwritten here, so nothing the client put
// into them reaches the others; call is null when no client is waiting.
void CZelkServerCore::ApplyThrow(Table& t, int chair, ThrowRecord& record, Call* call, bool showHand) {
  const Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  record.userId = seat.userId;
  record.roomId = t.room->id;
  record.table = t.number;
  record.chair = chair;
  // The words the server writes start clean, whatever the client put there.
  record.zero16 = record.nextChair = record.place = record.nextSeconds = 0;
  record.pointsWon = record.tablePoints = record.nextPassed = record.showHand = 0;
  t.rules->ApplyPlay(record);
  // A result of 1 means that this throw ended the game. It has to be known before the note goes
  // out, since an ending game gets no new show-hand offer.
  const bool over = t.rules->OnThrowAccepted(record) == 1;
  record.nextSeconds = t.rules->Game().TurnSeconds();
  record.showHand = over || showHand ? 0 : OfferShowHand(t);
  // The next turn's time starts before anybody hears of it, so no client can act on the note
  // (or move a test clock) ahead of the stamp.
  t.turnTick = clock_.Tick();
  t.firstTurn = false;
  if (call) call->Reply(kReplyOk);
  Broadcast(t, kNotifyCardsThrown, BytesOf(record));
  // The result follows the throw's own note, so clients see the last cards fall before the game
  // closes.
  if (over) FinishGame(t);
  else if (showHand) EndAsWonBy(t, chair, kEndShowHand);
}

void CZelkServerCore::ApplyPass(Table& t, int chair, PassRecord& record, Call* call) {
  record.userId = t.seats[static_cast<std::size_t>(chair)].userId;
  record.roomId = t.room->id;
  record.chair = chair;
  record.table = t.number;
  // A negative result is a refusal and leaves before anything is broadcast; 1 means the pass ended
  // the game. The fields read further down for the trick are those the rules put into the record.
  const int r = t.rules->OnPass(record, chair);
  if (r < 0) {
    if (call) Refuse(*call, kReplyFailed, "a pass the rules refuse");
    return;
  }
  record.turnSeconds = t.rules->Game().TurnSeconds();
  record.showHand = r == 1 ? 0 : OfferShowHand(t);
  t.turnTick = clock_.Tick();
  t.firstTurn = false;
  if (call) call->Reply(kReplyOk);
  Broadcast(t, kNotifyPassed, BytesOf(record));
  // Sent before a possible FinishGame, so the cards of the last trick are shown while the game is
  // still on.
  if (record.trickOver != 0) ShowTakenPointCards(t, record.trickWinner);
  if (r == 1) FinishGame(t);
}

// Tells whether the server plays this chair: a robot or empty seat, a person without a link, or
// one who turned auto-play on. DueTick and OnTimer both depend on it.
bool CZelkServerCore::SeatAbsent(const Table& t, int chair) const {
  const Seat& s = t.seats[static_cast<std::size_t>(chair)];
  return s.kind != Seat::kPerson || s.conn == 0 || s.autoPlay;
}

// Plays one turn for a robot, an absent player or one whose time ran out. It tries the robot's
// choice, then a pass, then single cards, and drops the game when none is taken, so the turn
// cannot stand still.
void CZelkServerCore::PlayFor(Table& t, int chair) {
  int hand[ZelkGame::kHandCapacity];
  const int n = t.rules->GetSeatCards(chair, hand);
  const TableState& s = *t.rules->State();
  // A lastPlayChair of -1 means there is nothing to beat, and the chooser is told so with a null
  // pointer.
  const PlayRecord* table = s.lastPlayChair == -1 ? nullptr : &s.lastPlay;
  PlayRecord play;
  if (n > 0 && ChooseRobotPlay(t.rules->Game().Patterns(), table, t.rules->Game().Passed(chair), hand, n, random_,
                               &play)) {
    ThrowRecord record{};
    record.play = play;
    // Leaves at once, because ApplyThrow may finish the game, and the hand and state read above
    // would then be out of date.
    if (t.rules->OnPlayCards(record, chair)) return ApplyThrow(t, chair, record, nullptr);
    PexLog("server: the rules refused a robot's play of type %d at chair %d", play.type, chair);
  }
  if (t.rules->CanPass(chair)) {
    PassRecord record{};
    return ApplyPass(t, chair, record, nullptr);
  }
  // A lead must be made: any single card the rules take.
  for (int i = 0; i < n; ++i) {
    // A fresh record for each try, so nothing remains from a card the rules turned down.
    ThrowRecord record{};
    ClearPlay(record.play);
    record.play.type = kPlaySingle;
    record.play.count = 1;
    record.play.ids[0] = hand[i];
    if (t.rules->OnPlayCards(record, chair)) return ApplyThrow(t, chair, record, nullptr);
  }
  // Nothing legal was found for a lead: give up the game rather than stall the table.
  PexLog("server: no play found for chair %d at table %d; the game is dropped", chair, t.number);
  AbortGame(t);
}

// Closes a game that ran to its end. The result is built and sent while the rules still hold the
// state, then applied to the players, and only then is the game ended. The seats are tidied last,
// as FillRobots does nothing while playing is true.
void CZelkServerCore::FinishGame(Table& t) {
  ResultRecord result;
  auto* words = reinterpret_cast<std::int32_t*>(&result);
  std::memset(&result, 0, sizeof result);
  t.rules->BuildGameResult(words, 0, 0);
  t.rules->SetResultStakeUnit(words);
  const TableState& s = *t.rules->State();
  std::vector<std::uint8_t> scores(72, 0);
  for (int c = 0; c < kChairs; ++c) {
    // Chair 2, for example, has its taken points at offset 12 and its counted points at offset 44.
    PutWord(scores, 4 + 4 * static_cast<std::size_t>(c), s.pointsTaken[c]);
    PutWord(scores, 36 + 4 * static_cast<std::size_t>(c), result.countedPoints[c]);
  }
  PutWord(scores, 68, 2);
  Broadcast(t, kNotifyScoreUpdate, scores);
  for (int c = 0; c < kChairs; ++c) {
    const Seat& seat = t.seats[static_cast<std::size_t>(c)];
    if (seat.kind != Seat::kPerson || seat.conn == 0) continue;
    std::vector<std::uint8_t> reward(40, 0);
    PutWord(reward, 36, result.countedPoints[c]);
    out_.Notify(seat.conn, kNotifyBombReward, reward);
  }
  Broadcast(t, kNotifyGameEnd, BytesOf(result));
  // Applied after the result was built and sent, so its "before" values are those the clients had
  // been shown until now.
  t.rules->ApplyResultToPlayers(words);
  CountResult(t, result);
  AfterResult(t, result);
  t.rules->EndGame(words, 0);
  t.playing = false;
  ++t.games;
  // A look at a hand is given for one game: the players' lists forget it at the game's end.
  for (const auto& [id, w] : t.watchers) w->cardsShown = false;
  // Match tables part here: the ordinary clean-up below would empty chairs of players who are
  // away, but in a match the server goes on playing for them.
  if (t.match != nullptr) return MatchGameOver(t, result);
  // Players whose link went during the game leave now; robots take their chairs. The robots who
  // played get ready when a person does: their ready marks would cover the cards the clients show
  // at the game's end.
  for (int c = 0; c < kChairs; ++c) {
    const Seat& seat = t.seats[static_cast<std::size_t>(c)];
    if (seat.kind == Seat::kPerson && seat.conn == 0) Unseat(t, c, true);
  }
  ClearIfNoPeople(t);
  FillRobots(t);
}

// Ends a game without a result: EndGame gets null, no result is applied to the players and the
// game is not counted. playing is cleared before the loop, and people whose link is gone lose the
// chair that was kept for them only during the game.
void CZelkServerCore::AbortGame(Table& t) {
  if (!t.playing) return;
  t.rules->EndGame(nullptr, 0);
  t.playing = false;
  for (const auto& [id, w] : t.watchers) w->cardsShown = false;
  for (int c = 0; c < kChairs; ++c) {
    Seat& seat = t.seats[static_cast<std::size_t>(c)];
    seat.autoPlay = false;
    if (seat.kind == Seat::kPerson && seat.conn == 0) Unseat(t, c, true);
  }
}

// Builds the table state as one chair may see it, for a player coming back, a request for the
// state or a judge step out of turn. Do not send the bytes to another chair, as they are filled
// for this one.
std::vector<std::uint8_t> CZelkServerCore::Snapshot(Table& t, int chair) {
  std::vector<std::uint8_t> bytes(sizeof(TableState));
  auto* state = reinterpret_cast<TableState*>(bytes.data());
  t.rules->FillGameState(reinterpret_cast<std::int32_t*>(bytes.data()), static_cast<int>(bytes.size()), chair, 0);
  for (int c = 0; c < kChairs; ++c) state->seats[c].pointsWon = state->pointsTaken[c];
  // The choice shows again only to the chair it is open for.
  state->showHandAllowed = t.showHandChair != -1 && t.showHandChair == chair ? 1 : 0;
  state->head.showHandAllowed = 0;
  return bytes;
}

// ---- the clock -----------------------------------------------------------------------------

std::uint32_t CZelkServerCore::DueTick(const Table& t) const {
  // Returns the tick at which the server must act for the current chair, or 0 when nothing is due.
  // OnTimer and MsUntilDue both treat 0 as "no deadline".
  const int chair = t.rules->GetCurrentChair();
  if (chair < 0 || chair >= kChairs) return 0;
  const bool absent = SeatAbsent(t, chair);
  const std::uint32_t status = t.rules->Status();
  // The judge step counts from the deal. An absent chair is judged for after judgeDelayMs; a
  // present player has offlineJudgeMs to let his client send the step itself.
  if (status == kStatusJudge)
    return t.dealTick + (absent ? config_.judgeDelayMs : config_.offlineJudgeMs);
  if (status != kStatusPlay) return 0;
  if (absent) return t.turnTick + config_.robotDelayMs;
  const int seconds = t.firstTurn ? ZelkGame::kFirstTurnSeconds : t.rules->Game().TurnSeconds();
  // The player gets one second more than his turn: for a 20-second turn the tick is turnTick +
  // 21,000, which leaves a play made at the last moment time to arrive.
  return t.turnTick + static_cast<std::uint32_t>(seconds + 1) * 1000u;
}

// Acts on every deadline that has passed. The due tick is worked out anew for each step, because
// Judge and PlayFor set turnTick and may end the game.
void CZelkServerCore::OnTimer() {
  const std::uint32_t now = clock_.Tick();
  for (auto& room : rooms_) {
    if (room->match) MatchTimers(*room->match, now);
    for (auto& tp : room->tables) {
      Table& t = *tp;
      // A bounded number of steps per tick, so a table of robots cannot hold the lock for long.
      RoomTimers(t, now);
      for (int step = 0; step < 8 && t.playing; ++step) {
        const std::uint32_t due = DueTick(t);
        if (due == 0 || !Due(due, now)) break;
        if (t.rules->Status() == kStatusJudge) {
          Judge(t, nullptr);
          continue;
        }
        const int chair = t.rules->GetCurrentChair();
        // Asked before PlayFor, which may finish the game and change the seats. Only a present
        // player who let his time run out counts, not a robot or one on auto-play.
        const bool ranOut = !SeatAbsent(t, chair);
        PlayFor(t, chair);
        // A player whose time ran out hears from his robot partner.
        const int partner = t.playing && ranOut ? t.rules->GetPartnerSeat(chair) : -1;
        if (partner >= 0 && partner < kChairs && partner != chair &&
            t.seats[static_cast<std::size_t>(partner)].kind == Seat::kRobot)
          SayPhrase(t, partner, kHurryPhrase);
      }
    }
  }
}

// Tells the timer thread how long it may sleep: the nearest deadline among matches, running games
// and idle tables, at most cap, and 0 when one has passed already.
std::uint32_t CZelkServerCore::MsUntilDue(std::uint32_t cap) const {
  const std::uint32_t now = clock_.Tick();
  std::uint32_t best = cap;
  for (const auto& room : rooms_) {
    if (room->match && room->match->counting && room->match->stage < kStageRunning) {
      if (Due(room->match->startTick, now)) return 0;
      // The unsigned difference is right across the wrap of the tick counter: with now 5 below the
      // wrap and a start tick of 5, it gives 10.
      best = std::min(best, room->match->startTick - now);
    }
    for (const auto& tp : room->tables) {
      const std::uint32_t due = tp->playing ? DueTick(*tp) : RoomDue(*tp);
      if (due == 0) continue;
      if (Due(due, now)) return 0;
      best = std::min(best, due - now);
    }
  }
  return best;
}

// ---- on the network ------------------------------------------------------------------------

class CZelkServer::Output : public ServerOutput {
 public:
  // Passes the core's replies and notes on to the link. The server is only borrowed, so it must
  // outlive this object.
  explicit Output(CPexServer& pex) : pex_(pex) {}
  void Reply(ConnId connection, std::uint32_t requestId, std::uint32_t code,
             const std::vector<std::uint8_t>& data) override {
    pex_.Reply(connection, requestId, Message(code, data));
  }
  void Notify(ConnId connection, std::uint32_t code, const std::vector<std::uint8_t>& data) override {
    pex_.Notify(connection, Message(code, data));
  }
  void Disconnect(ConnId connection) override { pex_.Disconnect(connection); }

 private:
  // The message points into the caller's vector and does not copy it, so it may be used only while
  // that vector lives. Empty data becomes a null pointer with length 0.
  static PexMessage Message(std::uint32_t code, const std::vector<std::uint8_t>& data) {
    PexMessage m;
    m.header.code = code;
    m.length = static_cast<std::int32_t>(data.size());
    m.data = data.empty() ? nullptr : const_cast<std::uint8_t*>(data.data());
    return m;
  }
  CPexServer& pex_;
};

CZelkServer::CZelkServer(ServerConfig config, plat::ClockSource* clock, plat::RandomSource* random) {
  PexLinkSettings settings;
  // The key is taken here because config is moved into the core below. The three objects are made
  // in this order since each one refers to the one before it.
  settings.key = config.key;
  pex_ = std::make_unique<CPexServer>(settings);
  output_ = std::make_unique<Output>(*pex_);
  core_ = std::make_unique<CZelkServerCore>(std::move(config), *output_, clock ? *clock : plat::Clock(),
                                            random ? *random : plat::Random());
  pex_->OnGreeted([this](CPexServer::ConnectionId id) {
    std::lock_guard<std::mutex> hold(lock_);
    core_->OnConnected(id);
  });
  pex_->OnRequest([this](CPexServer::ConnectionId id, PexRequest& request) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      const PexMessage& m = *request.message;
      // A negative length or missing data counts as an empty body. The core then gets the address
      // of kNone, so its handlers never see a null pointer.
      const std::size_t size = m.length > 0 && m.data ? static_cast<std::size_t>(m.length) : 0;
      static const std::uint8_t kNone = 0;
      core_->OnRequest(id, m.header.code, request.info.messageId, request.info.replyWanted != 0,
                       size ? m.data : &kNone, size);
    }
    // A request may have brought a deadline nearer than the timer thread knows, so it is woken to
    // work out its sleep again. The lock is released first, so the thread does not wake only to
    // wait for it.
    wake_.notify_one();
  });
  pex_->OnClosed([this](CPexServer::ConnectionId id) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      core_->OnClosed(id);
    }
    wake_.notify_one();
  });
}

CZelkServer::~CZelkServer() { Stop(); }

// Returns false when the timer thread already runs or the link cannot start. The thread is created
// only after the link is up, so a failed start leaves nothing to join.
bool CZelkServer::Start() {
  if (timer_.joinable()) return false;
  const ServerConfig& c = core_->Config();
  if (!pex_->Start(c.host, c.port)) return false;
  // Cleared before the thread begins, or a start after an earlier Stop would end its loop at once.
  stopping_ = false;
  timer_ = std::thread([this] { TimerLoop(); });
  return true;
}

// Tells the players while their links are still up, gives the notes a limited time to go out, then
// ends the timer thread and closes the link. A second call finds no thread to join and skips the
// first part, so the destructor may follow an explicit Stop.
void CZelkServer::Stop() {
  if (timer_.joinable()) {
    WithCore([](CZelkServerCore& core) { core.Shutdown("游戏服务器已关闭，请稍后再来。"); });
    pex_->WaitSent(1000);
    {
      // Set under the lock so that TimerLoop cannot test the flag, miss the wake-up and then go to
      // sleep. The lock must be free again before join, as the loop needs it to leave.
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    timer_.join();
  }
  pex_->Stop();
}

std::uint16_t CZelkServer::Port() const { return pex_->Port(); }

// Holds the lock except while it waits, so the link's callbacks run between its steps.
void CZelkServer::TimerLoop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    const std::uint32_t wait = core_->MsUntilDue(200);
    // Waking early does no harm, because OnTimer compares each deadline with the clock. Without a
    // nearer deadline the wait lasts at most 200 ms. stopping_ is tested again afterwards, so no
    // game step runs once Stop has set it.
    if (wait > 0) wake_.wait_for(hold, std::chrono::milliseconds(wait));
    if (stopping_) break;
    core_->OnTimer();
  }
}

}  // namespace zsrv
