// The game service's own parts, shared by the files that hold its flows: a seat, a table, a room,
// a client's connection and the request being handled.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "rules/PlayerEntry.h"
#include "rules/ZelkRules.h"

namespace zsrv {

namespace core {

constexpr int kChairs = 4;
constexpr std::uint32_t kStatusJudge = 0x11;
constexpr std::uint32_t kStatusPlay = 0x101;
// The show-hand choice: the least bomb it shows, the turns of a game that may offer it, and the
// end kinds of a shown hand and of a surrender.
constexpr int kShowHandCards = 7;
constexpr int kShowHandTurns = 4;
constexpr int kEndShowHand = 4;
constexpr int kEndSurrender = 6;
// What a robot says to a partner whose time ran out.
constexpr char kHurryPhrase[] = "快点吧，我等到花儿都谢了！";

// The game's rules for one table of a room.
class TableRules : public CZelkRules {
 public:
  explicit TableRules(int roomId) { roomId_ = roomId; }
};

class TablePerson : public TablePlayer {};

inline bool Due(std::uint32_t due, std::uint32_t now) { return static_cast<std::int32_t>(now - due) >= 0; }

}  // namespace core

using namespace core;

// An account's game counters into a seat's entry.
void PutAccountCounters(const SafeBoxAccount& a, std::array<std::uint8_t, rules::kPlayerEntrySize>& entry);

bool IsRandomRoom(int kind);

struct CZelkServerCore::Seat {
  enum Kind { kEmpty = 0, kPerson = 1, kRobot = 2 };
  Kind kind = kEmpty;
  ConnId conn = 0;  // 0: the person's link is gone (the server plays for him)
  std::int32_t userId = 0;
  bool autoPlay = false;
  std::array<std::uint8_t, rules::kPlayerEntrySize> entry{};
  // Since when a person sits without starting, and how often he was reminded.
  std::uint32_t idleFrom = 0;
  int idleRounds = 0;
};

// One player of a match, person or robot.
struct CZelkServerCore::Entrant {
  std::int32_t userId = 0;
  bool robot = false;
  ConnId conn = 0;  // a person's link, 0 while he is away
  int order = 0;    // sign-up order, for ties
  std::array<std::uint8_t, rules::kPlayerEntrySize> entry{};
  std::int32_t score = 0;
  int won = 0, lost = 0, drawn = 0;
  std::int32_t rankPoints = 0;
  bool out = false;  // knocked out, or the match is over for him
  bool left = false; // quit the running match; the server plays his seat to the end
  int place = 0;     // the place he went out with
};

struct CZelkServerCore::Match {
  const RoomConfig* room = nullptr;
  Room* roomObj = nullptr;
  int id = 1;
  int stage = kStageSignUp;
  bool counting = false;  // the sign-up closes at startTick
  std::uint32_t startTick = 0;
  int round = 0;
  int rounds = 1;
  int nextOrder = 0;
  int lastAward = 0;  // the room's award ids, one after another across its matches
  std::vector<Entrant> entrants;
  std::set<std::int32_t> gaveUp;
};

struct CZelkServerCore::Table {
  const RoomConfig* room = nullptr;
  int number = 0;
  std::unique_ptr<TableRules> rules;
  std::array<Seat, kChairs> seats;
  bool playing = false;
  int games = 0;
  std::uint32_t dealTick = 0;
  std::uint32_t turnTick = 0;
  bool firstTurn = false;
  int robotSerial = 0;
  // A pending force-quit request of this game: the asking chair (-1: none) and each answer
  // (-1 pending, 0 refused, 1 agreed); the requests each chair has made.
  int quitChair = -1;
  std::array<int, kChairs> quitAnswers{};
  std::array<int, kChairs> quitAsked{};
  std::map<ConnId, Conn*> watchers;
  // A match table: its match, the games of this round played, what it waits for, and the chairs
  // whose players have not yet gone on after a game.
  enum MatchPhase { kIdle, kAwaitBegin, kAwaitNext, kRoundDone };
  Match* match = nullptr;
  int matchGames = 0;
  MatchPhase matchPhase = kIdle;
  std::set<int> matchWaiting;
  // A pending surrender ask of this game (-1: none) and the asks each chair has made.
  int surrenderChair = -1;
  // Random seating: the next game starts by itself at this tick.
  bool restartPending = false;
  std::uint32_t restartTick = 0;
  std::array<int, kChairs> surrenderAsked{};
  // The show-hand choice of this game: the chair it is open for (-1: none) and the turns it
  // was offered on.
  int showHandChair = -1;
  int showHandOffers = 0;
};

struct CZelkServerCore::Room {
  RoomConfig config;
  std::vector<std::unique_ptr<Table>> tables;
  std::unique_ptr<Match> match;
};

struct CZelkServerCore::Conn {
  ConnId id = 0;
  bool bound = false;
  Table* table = nullptr;
  int chair = -1;
  std::int32_t userId = 0;
  bool watching = false;  // chair is then the watched chair
  std::uint32_t lastChat = 0;
  bool chatted = false;
  // The protection challenge given to this link; one take may answer it.
  bool challengeOut = false;
  std::int32_t challenge = 0;
  std::string name;  // as the enter request gave it
  Match* match = nullptr;  // a match client's match
  // Card view, for a watcher: when he last asked, and whether the player lets him see the hand.
  bool cardAsked = false;
  std::uint32_t lastCardAsk = 0;
  bool cardsShown = false;
  bool changed = false;  // a table change, and when
  std::uint32_t lastChange = 0;
};

// One request being handled: its reply goes out at most once, and only when the client waits.
struct CZelkServerCore::Call {
  CZelkServerCore& core;
  Conn& conn;
  std::uint32_t code;
  std::uint32_t requestId;
  bool replyWanted;
  bool replied = false;

  void Reply(std::uint32_t replyCode, const std::vector<std::uint8_t>& data = {}) {
    if (replied) return;
    replied = true;
    if (replyWanted) core.out_.Reply(conn.id, requestId, replyCode, data);
  }
};

}  // namespace zsrv
