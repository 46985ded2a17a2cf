// What players and watchers ask of each other at a table: a player's details, a look at a
// player's hand, and a surrender that the partner answers. Robots answer what is asked of them.
#include <algorithm>
#include <cstring>

#include "peers/server/ServerCore.h"
#include "peers/server/ServerRecords.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"

namespace zsrv {

namespace {

// Reads the word as little-endian whatever the host's byte order. The offset is not checked, so it
// must be at most `kPlayerEntrySize` - 4.
std::int32_t EntryWord(const std::array<std::uint8_t, rules::kPlayerEntrySize>& e, std::size_t at) {
  return rules::LoadLe32(e.data() + at);
}

// Byte offsets of four consecutive 32-bit counters in a player entry. CountResult raises them, and
// the account functions below copy them to and from the ledger.
constexpr std::size_t kEntryWon = 100, kEntryLost = 104, kEntryDrawn = 108, kEntryPlayed = 112;

}  // namespace

// ---- user information ----------------------------------------------------------------------

void CZelkServerCore::UserInfo(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  // Must come first: `c.table` is dereferenced below, and only a seated or watching connection
  // gets that far.
  if (!Seated(c) && !Watching(c)) return Refuse(call, kReplyFailed, "user information asked from outside a table");
  const std::int32_t asked = Word(data, 8);
  Table& t = *c.table;
  std::vector<std::uint8_t> note(kUserInfoSize, 0);
  PutWord(note, 0, asked);
  const Seat* seat = nullptr;
  // Empty seats are skipped, so an id left in one, or a request for id 0, cannot match them.
  // Robots are found like people.
  for (const Seat& s : t.seats)
    if (s.kind != Seat::kEmpty && s.userId == asked) seat = &s;
  if (seat != nullptr) {
    const auto& e = seat->entry;
    const std::int32_t score = EntryWord(e, rules::kEntryScore);
    PutWord(note, 16, EntryWord(e, rules::kEntryPortrait));
    std::memcpy(note.data() + 20, e.data() + rules::kEntryName, rules::kEntryNameSize);
    // The whole name field was copied, so its last byte is forced to NUL in case the name fills
    // it.
    note[20 + rules::kEntryNameSize - 1] = 0;
    // The score itself goes out unclamped, but the tier never drops below 0: a score of 250 gives
    // tier 2 and next tier 300, while -30 gives tier 0 and next tier 100.
    PutWord(note, 68, RankTier(score));
    PutWord(note, 72, score);
    PutWord(note, 76, NextTierPoints(score));
    PutWord(note, 80, EntryWord(e, kEntryWon));
    PutWord(note, 84, EntryWord(e, kEntryLost));
    PutWord(note, 88, EntryWord(e, kEntryDrawn));
  } else {
    // A watcher has no player entry here, only a name and an id, so his score and game counters
    // stay zero.
    const Conn* watcher = nullptr;
    for (const auto& [id, w] : t.watchers)
      if (w->userId == asked) watcher = w;
    // Refused before any reply is made, so the caller gets either a refusal or an OK followed by
    // the record, not both.
    if (watcher == nullptr) return Refuse(call, kReplyNoObject, "user information of somebody not at the table");
    plat::CopyGbkField(reinterpret_cast<char*>(note.data() + 20), rules::kEntryNameSize,
                       watcher->name.empty() ? "玩家" + std::to_string(asked) : watcher->name);
    // Zero points still need a target: tier 0 with the next tier at 100.
    PutWord(note, 68, RankTier(0));
    PutWord(note, 76, NextTierPoints(0));
  }
  call.Reply(kReplyOk);
  out_.Notify(c.id, kNotifyUserInfo, note);
}

// What a finished game did to each seat's record, so that later details and seat values show it.
void CZelkServerCore::CountResult(Table& t, const ResultRecord& result) {
  for (int chair = 0; chair < kChairs; ++chair) {
    Seat& seat = t.seats[static_cast<std::size_t>(chair)];
    if (seat.kind == Seat::kEmpty) continue;
    std::uint8_t* e = seat.entry.data();
    const std::int32_t change = result.scoreChange[chair];
    // The sign of the score change alone picks the counter: +20 counts as won, -20 as lost and 0
    // as drawn.
    const std::size_t counter = change > 0 ? kEntryWon : change < 0 ? kEntryLost : kEntryDrawn;
    rules::StoreLe32(e + counter, rules::LoadLe32(e + counter) + 1);
    rules::StoreLe32(e + kEntryPlayed, rules::LoadLe32(e + kEntryPlayed) + 1);
    rules::StoreLe32(e + rules::kEntryScore, rules::LoadLe32(e + rules::kEntryScore) + change);
    // Silver is copied from the rules' own player record instead of being added up here. A player
    // the rules do not know keeps the silver already in his entry.
    if (const TablePlayer* p = t.rules->FindPlayer(seat.userId)) rules::StoreLe32(e + rules::kEntrySilver, p->deposit);
  }
  // The accounts are written only after every entry is updated. KeepTableAccounts handles only
  // people, so the robots need this pass of their own.
  for (int chair = 0; chair < kChairs; ++chair)
    if (t.seats[static_cast<std::size_t>(chair)].kind == Seat::kRobot) KeepRobotAccount(t, chair);
  KeepTableAccounts(t);
}

// Copies the robot's seat entry over its ledger account and saves at once, one save per robot.
void CZelkServerCore::KeepRobotAccount(Table& t, int chair) {
  // A robot is a user of the table as a person is: the hall shows his details from there.
  const Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  // Without a ledger path there is no user table to write, so nothing is kept.
  if (seat.kind != Seat::kRobot || ledger_.Path().empty()) return;
  SafeBoxAccount& a = ledger_.Get(seat.userId);
  // One byte longer than the field, so the name ends in a NUL even when it fills all of it.
  char name[rules::kEntryNameSize + 1] = {};
  std::memcpy(name, seat.entry.data() + rules::kEntryName, rules::kEntryNameSize);
  a.name = name;
  a.balance = 0;
  a.portrait = EntryWord(seat.entry, rules::kEntryPortrait);
  a.silver = EntryWord(seat.entry, rules::kEntrySilver);
  a.score = EntryWord(seat.entry, rules::kEntryScore);
  a.won = EntryWord(seat.entry, kEntryWon);
  a.lost = EntryWord(seat.entry, kEntryLost);
  a.drawn = EntryWord(seat.entry, kEntryDrawn);
  a.played = EntryWord(seat.entry, kEntryPlayed);
  // The account was changed through a reference, so after a failed save the new values are still
  // in the ledger's memory; only the log tells of the failure.
  if (!ledger_.Save()) PexLog("server: robot %d could not be written to the user table", seat.userId);
}

// The way back from KeepSeatAccount for the four counters: account to seat entry. Score and silver
// are left as they are in the entry.
void PutAccountCounters(const SafeBoxAccount& a, std::array<std::uint8_t, rules::kPlayerEntrySize>& entry) {
  std::uint8_t* e = entry.data();
  rules::StoreLe32(e + kEntryWon, a.won);
  rules::StoreLe32(e + kEntryLost, a.lost);
  rules::StoreLe32(e + kEntryDrawn, a.drawn);
  rules::StoreLe32(e + kEntryPlayed, a.played);
}

// Copies one person's seat into his ledger account and tells whether anything differed. It does
// not save; KeepTableAccounts does that once for the whole table.
bool CZelkServerCore::KeepSeatAccount(Table& t, int chair) {
  const Seat& seat = t.seats[static_cast<std::size_t>(chair)];
  // Scores and silver at a match table stay out of the user's lasting account, as do seats without
  // a positive user id.
  if (seat.kind != Seat::kPerson || seat.userId <= 0 || t.match != nullptr || ledger_.Path().empty()) return false;
  SafeBoxAccount& a = ledger_.Get(seat.userId);
  // A real copy, since `a` refers to the ledger's own record and is overwritten next; the
  // comparison at the end needs the old values.
  const SafeBoxAccount before = a;
  a.silver = SeatSilver(t, chair);
  a.score = EntryWord(seat.entry, rules::kEntryScore);
  a.won = EntryWord(seat.entry, kEntryWon);
  a.lost = EntryWord(seat.entry, kEntryLost);
  a.drawn = EntryWord(seat.entry, kEntryDrawn);
  a.played = EntryWord(seat.entry, kEntryPlayed);
  return a.silver != before.silver || a.score != before.score || a.played != before.played ||
         a.won != before.won || a.lost != before.lost || a.drawn != before.drawn;
}

void CZelkServerCore::KeepTableAccounts(Table& t) {
  // Written at once, so that neither a stop nor a crash of the server loses what a game settled.
  bool changed = false;
  // The call stands left of the `||` on purpose: the other way round, the first changed seat would
  // short-circuit it and the later chairs would not be copied.
  for (int chair = 0; chair < kChairs; ++chair) changed = KeepSeatAccount(t, chair) || changed;
  if (changed) ledger_.Save();
}

// ---- phrases and small cards ---------------------------------------------------------------

namespace {

// The table's phrases, by number, as every client shows them.
constexpr const char* kPhrases[] = {
    "快点吧，我等到花儿都谢了！", "有炸弹没？", "让我收拾他！", "我要不起，你压住他！", "让他出！",
    "晕！打错牌了！", "跟你搭档真倒霉！", "牌不好！", "抓分啊！", "不要吵了，不要吵了，专心打牌吧！",
    "要输了，你快走吧！", "小意思，这些赏你的！", "这牌打得也太给力了吧！", "坑爹啊，会玩吗？",
    "你是MM还是GG？", "不好意思，我要离开会！", "不要走决战到天亮！", "我要走了，下次再玩吧！",
    "都是本地人交个朋友吧！", "你快走，别管我！",
};
// Both the number of card slots in one message and the length of each chair's row in
// `reserved5368`.
constexpr int kSmallCardsPerMessage = 24;

}  // namespace

// Turns a chat line that is exactly one of the phrases into a game message carrying its number.
// False means nothing was sent and the text is still the caller's to handle. `chair` must be a
// valid index.
bool CZelkServerCore::SayPhrase(Table& t, int chair, const std::string& text) {
  std::string said = text;
  while (!said.empty() && (said.back() == ' ' || said.back() == '\r' || said.back() == '\n')) said.pop_back();
  while (!said.empty() && said.front() == ' ') said.erase(said.begin());
  // The array index is the number sent, so reordering or inserting phrases changes what clients
  // show. "有炸弹没？" followed by a line break is trimmed, matches entry 1 and goes out as {chair, 1}.
  for (int n = 0; n < static_cast<int>(std::size(kPhrases)); ++n) {
    if (said != kPhrases[n]) continue;
    const std::int32_t userId = t.seats[static_cast<std::size_t>(chair)].userId;
    Broadcast(t, kNotifyGameMessage, BuildGameMessage(t.room->id, userId, kGameMsgPhrase, {chair, n}));
    return true;
  }
  return false;
}

// `pointCards` lists the cards in the order they were played, and `reserved5752` counts how many
// each chair has taken. The sum of those counts is therefore the index of the first card not yet
// given out. With counts 2, 0, 1, 0 and five cards played, the cards at 3 and 4 go to the winner.
void CZelkServerCore::ShowTakenPointCards(Table& t, int winner) {
  // The point cards played since the last trick that took any go to this trick's winner.
  TableState* s = t.rules->Game().State();
  if (s == nullptr || winner < 0 || winner >= kChairs) return;
  int taken = 0;
  // The counts are clamped so that a value out of range cannot push the start index below zero.
  for (int c = 0; c < kChairs; ++c) taken += std::clamp(s->reserved5752[c], 0, kSmallCardsPerMessage);
  const int played = std::clamp(s->pointCardCount, 0, kSmallCardsPerMessage);
  // Nothing new since the last trick that took any, so no message goes out.
  if (played <= taken) return;
  std::vector<std::int32_t> payload(kSmallCardsPerMessage + 2, -1);
  int n = 0;
  // A reference: raising it in the loop is what marks these cards as taken for the next call.
  int& own = s->reserved5752[winner];
  for (int k = taken; k < played && own < kSmallCardsPerMessage; ++k) {
    const int id = s->pointCards[k];
    s->reserved5368[winner * kSmallCardsPerMessage + own++] = id;
    payload[static_cast<std::size_t>(n++)] = id;
  }
  // The unused slots before this stay -1. Word 24 holds the number of cards and word 25 the
  // winner's chair.
  payload[kSmallCardsPerMessage] = n;
  payload[kSmallCardsPerMessage + 1] = winner;
  Broadcast(t, kNotifyGameMessage, BuildGameMessage(t.room->id, 0, kGameMsgShownCards, payload));
}

// ---- card view -----------------------------------------------------------------------------

void CZelkServerCore::CardViewAsk(Call& call) {
  Conn& c = call.conn;
  // The watched chair is the one the watcher entered for, whatever the record says.
  if (!Watching(c)) return Refuse(call, kReplyFailed, "a card-view ask from somebody not watching");
  Table& t = *c.table;
  if ((t.room->kind & kRoomKindNoCardView) != 0) return Refuse(call, kReplyFailed, "no card view in this room");
  if (!t.playing) return Refuse(call, kReplyFailed, "a card-view ask without a game");
  const std::uint32_t now = clock_.Tick();
  // `cardAsked` lets the first ask through whatever `lastCardAsk` holds. Refused asks do not
  // restart the interval: after one accepted at 0 ms, 14999 is refused and 15000 passes.
  if (c.cardAsked && plat::TickElapsed(c.lastCardAsk, now) < kCardAskIntervalMs)
    return Refuse(call, kReplyFailed, "card-view asks too fast");
  c.cardAsked = true;
  c.lastCardAsk = now;
  call.Reply(kReplyOk);
  Seat& seat = t.seats[static_cast<std::size_t>(c.chair)];
  // A connected person decides for himself; his reply comes back through CardViewAnswer.
  if (seat.kind == Seat::kPerson && seat.conn != 0) {
    std::vector<std::uint8_t> note = ConnHeader(c);
    out_.Notify(seat.conn, kNotifyCardViewAsk, note);
    return;
  }
  // A robot, or a player whose link is gone, lets the watcher look.
  AnswerCardView(t, c.chair, c, true, nullptr);
}

void CZelkServerCore::CardViewAnswer(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  if (!Seated(c)) return Refuse(call, kReplyFailed, "a card-view answer from somebody not seated");
  Table& t = *c.table;
  // The answer may come without an ask (from the user list), but only for one of his own watchers.
  const std::int32_t watcherId = Word(data, 16);
  Conn* watcher = nullptr;
  // The chair must match as well as the id, so a player can show only his own hand.
  for (const auto& [id, w] : t.watchers)
    if (w->userId == watcherId && w->chair == c.chair) watcher = w;
  if (watcher == nullptr) return Refuse(call, kReplyNoObject, "a card-view answer for nobody watching this chair");
  call.Reply(kReplyOk);
  // Only the low byte of the word at 20 counts: 1 means yes, but 256 reads as no.
  AnswerCardView(t, c.chair, *watcher, (data[20] & 0xff) != 0, data);
}

// Shared end of both paths. `record` is the player's own answer, at least 40 bytes long, or null
// when the server answers for the seat.
void CZelkServerCore::AnswerCardView(Table& t, int chair, Conn& watcher, bool allowed, const std::uint8_t* record) {
  std::vector<std::uint8_t> note(40, 0);
  if (record != nullptr) note.assign(record, record + 40);
  const std::vector<std::uint8_t> head = SeatHeader(t, chair);
  // The seat header, watcher id and verdict are written over the record, so only bytes 24 to 39
  // reach the watcher as the player sent them.
  std::memcpy(note.data(), head.data(), 16);
  PutWord(note, 16, watcher.userId);
  PutWord(note, 20, allowed ? 1 : 0);
  out_.Notify(watcher.id, kNotifyCardViewAnswer, note);
  // Remembered beyond this answer: ResendShownHands goes by it, and a later refusal turns it off
  // again.
  watcher.cardsShown = allowed;
  if (allowed && t.playing) SendShownHand(t, watcher);
}

// Sends the complete current hand of the watched chair, not a change to it. Five cards make 12 + 4
// x 5 = 32 bytes.
void CZelkServerCore::SendShownHand(Table& t, Conn& watcher) {
  int ids[ZelkGame::kHandCapacity];
  const int n = t.rules->GetSeatCards(watcher.chair, ids);
  std::vector<std::uint8_t> note(12 + 4 * static_cast<std::size_t>(n), 0);
  PutWord(note, 0, t.seats[static_cast<std::size_t>(watcher.chair)].userId);
  PutWord(note, 4, watcher.chair);
  PutWord(note, 8, n);
  for (int i = 0; i < n; ++i) PutWord(note, 12 + 4 * static_cast<std::size_t>(i), ids[i]);
  out_.Notify(watcher.id, kNotifyShowCards, note);
}

// A sorted copy of the hand. The result is also empty for an unknown table, a chair out of range
// or a table without a running game.
std::vector<int> CZelkServerCore::SeatCards(int roomId, int table, int chair) const {
  const Table* t = FindTable(roomId, table);
  if (t == nullptr || chair < 0 || chair >= kChairs || !t->playing) return {};
  int ids[ZelkGame::kHandCapacity];
  const int n = t->rules->GetSeatCards(chair, ids);
  std::vector<int> out(ids, ids + n);
  std::sort(out.begin(), out.end());
  return out;
}

// Leaves the moment to the caller: neither this nor SendShownHand tests `playing`.
void CZelkServerCore::ResendShownHands(Table& t) {
  for (const auto& [id, w] : t.watchers)
    if (w->cardsShown) SendShownHand(t, *w);
}

// ---- show-hand and surrender --------------------------------------------------------------

int CZelkServerCore::OfferShowHand(Table& t) {
  // The first turns of a game offer the chair to move the choice; a choice not taken ends
  // with that chair's play or pass.
  t.showHandChair = -1;
  if (!t.playing || t.showHandOffers >= kShowHandTurns) return 0;
  // Counts turns looked at, not offers made: a turn where showing is not allowed uses one up too.
  ++t.showHandOffers;
  // Must run before the state is read below, since `showHandAllowed` is what decides the offer.
  t.rules->Game().UpdateShowHandFlag();
  const TableState* s = t.rules->State();
  if (s == nullptr || s->showHandAllowed == 0) return 0;
  t.showHandChair = t.rules->GetCurrentChair();
  return 1;
}

void CZelkServerCore::ShowHandChoice(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a show-hand choice without a game");
  Table& t = *c.table;
  // The offer must be open, made to this chair, and still fall in its turn.
  if (t.showHandChair == -1 || t.showHandChair != c.chair || t.rules->GetCurrentChair() != c.chair)
    return Refuse(call, kReplyFailed, "a show-hand choice nobody offered");
  // Only the decline (1, 0) is a choice on its own; showing goes as a show-hand throw.
  if (Word(data, 16) != 1 || Word(data, 20) != 0) return Refuse(call, kReplyFailed, "a show-hand choice out of range");
  // Closes the offer, so a second decline or a later surrender ask on the same turn is refused.
  t.showHandChair = -1;
  call.Reply(kReplyOk);
}

// A surrender ask is one way to use the open show-hand offer. It passes only in the asker's turn,
// with no other ask pending at the table and a valid partner to answer.
void CZelkServerCore::SurrenderAsk(Call& call) {
  Conn& c = call.conn;
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a surrender ask without a game");
  Table& t = *c.table;
  if (t.rules->Status() != kStatusPlay || t.rules->GetCurrentChair() != c.chair)
    return Refuse(call, kReplyFailed, "a surrender ask out of turn");
  if (t.showHandChair != c.chair) return Refuse(call, kReplyFailed, "a surrender ask without the choice");
  // A reference, so the increment below is kept in the table. Refused asks leave the count alone,
  // and the third accepted one cannot happen.
  auto& asked = t.surrenderAsked[static_cast<std::size_t>(c.chair)];
  if (t.surrenderChair != -1 || asked >= 2) return Refuse(call, kReplyFailed, "a surrender ask too many");
  const int partner = t.rules->GetPartnerSeat(c.chair);
  if (partner < 0 || partner >= kChairs || partner == c.chair) return Refuse(call, kReplyFailed, "no partner to ask");
  call.Reply(kReplyOk);
  ++asked;
  // The ask takes the choice: the asker plays on normally until the answer.
  t.showHandChair = -1;
  // Must be set before a robot partner answers below, because AnswerSurrender reads the asker from
  // it.
  t.surrenderChair = c.chair;
  std::vector<std::uint8_t> note = SeatHeader(t, c.chair);
  // The ask names the partner by chair number, whereas the answer notice carries the asker's user
  // id at the same offset.
  PutWord(note, 16, partner);
  PutWord(note, 20, t.rules->State()->head.gameNumber);
  Broadcast(t, kNotifySurrenderAsk, note);
  const Seat& answerer = t.seats[static_cast<std::size_t>(partner)];
  // A robot partner, or one whose link is gone, agrees: the pair's own player gave up.
  if (answerer.kind != Seat::kPerson || answerer.conn == 0) AnswerSurrender(t, partner, true, nullptr);
}

void CZelkServerCore::SurrenderAnswer(Call& call, const std::uint8_t* data) {
  Conn& c = call.conn;
  if (!Seated(c) || !c.table->playing) return Refuse(call, kReplyFailed, "a surrender answer without a game");
  Table& t = *c.table;
  const int asker = t.surrenderChair;
  // Testing for -1 first keeps it from being used as a chair. The record must also name the asker,
  // so an answer meant for somebody else does not count.
  if (asker == -1 || t.rules->GetPartnerSeat(asker) != c.chair ||
      Word(data, 16) != t.seats[static_cast<std::size_t>(asker)].userId)
    return Refuse(call, kReplyFailed, "a surrender answer without an ask to answer");
  call.Reply(kReplyOk);
  AnswerSurrender(t, c.chair, (data[20] & 0xff) != 0, data);
}

// `chair` is the one who answers. `surrenderChair` must hold a valid chair on entry, as it indexes
// the seats without a check.
void CZelkServerCore::AnswerSurrender(Table& t, int chair, bool agree, const std::uint8_t* record) {
  const int asker = t.surrenderChair;
  std::vector<std::uint8_t> note(40, 0);
  if (record != nullptr) note.assign(record, record + 40);
  const std::vector<std::uint8_t> head = SeatHeader(t, chair);
  std::memcpy(note.data(), head.data(), 16);
  PutWord(note, 16, t.seats[static_cast<std::size_t>(asker)].userId);
  PutWord(note, 20, agree ? 1 : 0);
  // Cleared whatever the answer, so another ask can follow a refusal, and before the game is ended
  // below. `asker` keeps the chair for that.
  t.surrenderChair = -1;
  Broadcast(t, kNotifySurrenderAnswer, note);
  if (agree) EndAsLostBy(t, asker);
}

// Takes the lowest chair of the other pair as winner. If chair 1 gives up and its partner is 3,
// chair 0 wins and the places run 0, 2, 3, 1.
void CZelkServerCore::EndAsLostBy(Table& t, int loser) {
  // The other pair takes the first two places; the loser's partner is third, the loser last.
  const int partner = t.rules->GetPartnerSeat(loser);
  for (int chair = 0; chair < kChairs; ++chair)
    if (chair != loser && chair != partner) return EndAsWonBy(t, chair, kEndSurrender, loser);
}

// Writes the places for a game decided without playing it out, then finishes it. With winner 1,
// partner 3 and `last` -1, the order is 1, 3, 2, 0.
void CZelkServerCore::EndAsWonBy(Table& t, int winner, int kind, int last) {
  // The winner first and his partner second; of the other pair, the one after the winner third
  // unless `last` names who is fourth.
  TableState* s = t.rules->Game().State();
  if (s == nullptr) return;
  const int partner = t.rules->GetPartnerSeat(winner);
  std::array<int, kChairs> order{winner, partner, -1, -1};
  // Without a valid partner only the winner is placed up front, and the others follow in seat
  // order.
  std::size_t n = partner != winner && partner >= 0 && partner < kChairs ? 2 : 1;
  for (int step = 1; step < kChairs; ++step) {
    const int chair = (winner + step) % kChairs;
    if (chair != partner && chair != last) order[n++] = chair;
  }
  // The loop left `last` out, so it is added here, unless it is the winner or his partner, who
  // already have places.
  if (last >= 0 && last < kChairs && last != winner && last != partner && n < kChairs) order[n++] = last;
  // Places count from 1. They and the end kind are set before FinishGame is called.
  for (std::size_t i = 0; i < n; ++i) s->place[order[i]] = static_cast<int>(i) + 1;
  t.rules->Game().SetEndKind(kind);
  FinishGame(t);
}

}  // namespace zsrv
