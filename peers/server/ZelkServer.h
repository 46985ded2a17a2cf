// The stand-in game server. CZelkServerCore is the whole game service without I/O: it takes the
// connection events, the requests and the clock's ticks, runs every table with the game's own
// rules, seats robots in empty chairs (they play with the hint search on the clock), takes watchers,
// relays chat and force-quit requests, and answers through a ServerOutput. CZelkServer puts it on
// the transport's server end and a timer thread, under one lock.
//
// Nothing a client says about itself is taken: user, room, table and chair come from the
// connection once it has entered, every record is checked for its size first, and plays are
// checked by the rules for the connection's chair.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/server/SafeBoxLedger.h"
#include "peers/server/ServerConfig.h"
#include "rules/Records.h"
#include "rules/TableBase.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"

class CPexServer;
struct PexRequest;
class CZelkRules;

namespace zsrv {

using ConnId = std::uint32_t;
struct EnterRoomRequest;

class ServerOutput {
 public:
  virtual ~ServerOutput() = default;
  virtual void Reply(ConnId connection, std::uint32_t requestId, std::uint32_t code,
                     const std::vector<std::uint8_t>& data) = 0;
  virtual void Notify(ConnId connection, std::uint32_t code, const std::vector<std::uint8_t>& data) = 0;
  virtual void Disconnect(ConnId connection) = 0;
};

// What a test may ask of a table.
struct TableView {
  bool playing = false;
  int gamesPlayed = 0;
  std::array<int, 4> seatKind{};  // 0 empty, 1 person, 2 robot
  std::array<bool, 4> online{};   // a person's link is there
  std::array<bool, 4> ready{};    // the chair's ready mark
  int currentChair = -1;
  std::uint32_t status = 0;
  // Of a running game: each chair's cards in hand and points taken, and the chair whose play
  // lies on the table (-1: the trick is open).
  std::array<std::vector<int>, 4> hands;
  std::array<int, 4> pointsTaken{};
  int lastPlayChair = -1;
  std::array<int, 4> chairWords{};
  int watchers = 0;
};

class CZelkServerCore {
 public:
  CZelkServerCore(ServerConfig config, ServerOutput& output, plat::ClockSource& clock,
                  plat::RandomSource& random);
  ~CZelkServerCore();
  CZelkServerCore(const CZelkServerCore&) = delete;
  CZelkServerCore& operator=(const CZelkServerCore&) = delete;

  void OnConnected(ConnId connection);
  void OnRequest(ConnId connection, std::uint32_t code, std::uint32_t requestId, bool replyWanted,
                 const std::uint8_t* data, std::size_t size);
  void OnClosed(ConnId connection);
  // Runs what is due on the clock: robot plays, judge steps, turn time-outs.
  void OnTimer();
  // Milliseconds until the next due action, at most `cap`.
  std::uint32_t MsUntilDue(std::uint32_t cap) const;

  int Refused() const { return refused_; }
  // How many requests of a code have come in, from every connection (tests).
  int RequestCount(std::uint32_t code) const {
    const auto it = requestCounts_.find(code);
    return it == requestCounts_.end() ? 0 : it->second;
  }
  // Tells every client that has entered that the server goes away (210530 with `text`).
  void Shutdown(const std::string& text);
  TableView View(int roomId, int table) const;
  // The card ids in a chair's hand, in ascending order (tests).
  std::vector<int> SeatCards(int roomId, int table, int chair) const;
  const ServerConfig& Config() const { return config_; }
  const CSafeBoxLedger& Ledger() const { return ledger_; }

 private:
  struct Seat;
  struct Table;
  struct Room;
  struct Conn;
  struct Call;
  struct Entrant;
  struct Match;

  Table* FindTable(int roomId, int table) const;
  Conn* Bound(ConnId connection);
  bool Seated(const Conn& c) const;
  bool Watching(const Conn& c) const;
  std::vector<std::uint8_t> ConnHeader(const Conn& c) const;
  void StopWatching(Conn& c);

  int EnterRoomKind(const std::uint8_t* data, std::size_t size) const;
  void Refuse(Call& call, std::uint32_t code, const char* why, const std::vector<std::uint8_t>& data = {});
  void EnterRoom(Call& call, const std::uint8_t* data, std::size_t size);
  void TakeOverStaleSeat(Table& t, const Conn& c, const EnterRoomRequest& r);
  void Start(Call& call);
  void Throw(Call& call, const std::uint8_t* data, std::size_t size);
  void Pass(Call& call, const std::uint8_t* data, std::size_t size);
  void GameMessageIn(Call& call, const std::uint8_t* data, std::size_t size);
  void Chat(Call& call, const std::uint8_t* data, std::size_t size);
  void CallPlayer(Call& call, const std::uint8_t* data);
  void Leave(Call& call);
  void QuitAsk(Call& call, const std::uint8_t* data, std::size_t size);
  void QuitAnswer(Call& call, const std::uint8_t* data);
  void AnswerQuit(Table& t, int chair, bool agree, const std::uint8_t* record);
  void ForceEnd(Table& t, int leaver);
  void QuerySafeBox(Call& call);
  void QueryChallenge(Call& call);
  void Transfer(Call& call, const std::uint8_t* data, bool toGame);
  // User information, card view and surrender (ServerTableFlows.cpp).
  void UserInfo(Call& call, const std::uint8_t* data);
  void CardViewAsk(Call& call);
  void CardViewAnswer(Call& call, const std::uint8_t* data);
  void AnswerCardView(Table& t, int chair, Conn& watcher, bool allowed, const std::uint8_t* record);
  void SendShownHand(Table& t, Conn& watcher);
  void ResendShownHands(Table& t);
  // The show-hand choice of the chair to move: opened on a turn start, honoured by a show-hand
  // throw, a decline or a surrender ask.
  int OfferShowHand(Table& t);
  void ShowHandChoice(Call& call, const std::uint8_t* data);
  void EndAsWonBy(Table& t, int winner, int kind, int last = -1);
  void SurrenderAsk(Call& call);
  void SurrenderAnswer(Call& call, const std::uint8_t* data);
  void AnswerSurrender(Table& t, int chair, bool agree, const std::uint8_t* record);
  void EndAsLostBy(Table& t, int loser);
  void CountResult(Table& t, const ResultRecord& result);
  void KeepRobotAccount(Table& t, int chair);
  // What the table shows beside the plays: a player's phrase in a bubble, and the point cards a
  // trick's winner took as small cards at his place.
  bool SayPhrase(Table& t, int chair, const std::string& text);
  void ShowTakenPointCards(Table& t, int winner);
  // A seat's silver, score and counters into the user table (true when any changed), and the
  // whole table's written.
  bool KeepSeatAccount(Table& t, int chair);
  void KeepTableAccounts(Table& t);
  // Around the games of a room (ServerRoomFlows.cpp).
  std::vector<std::uint8_t> TableRecordFor(Table& t);
  void CheckStart(Call& call);
  void ChangeTable(Call& call);
  void Welcome(Table& t, Conn& c);
  std::vector<std::uint8_t> SeatNames(const Table& t) const;
  std::vector<std::uint8_t> SeatValues(const Table& t) const;
  void AfterResult(Table& t, const ResultRecord& result);
  bool StartAllowed(Table& t, StartArgs& args);
  void StartRefused(Table& t, int result, int chair);
  void EndTableGames(Table& t, std::uint32_t code, const std::vector<std::uint8_t>& note);
  std::vector<std::uint8_t> RandomSeatNote(const Table& t, const StartRecord& record) const;
  void RoomTimers(Table& t, std::uint32_t now);
  std::uint32_t RoomDue(const Table& t) const;
  void EscapePenalty(Table& t, int chair, std::vector<std::uint8_t>& gameEnded);
  // Matches (ServerMatch.cpp).
  Match* FindMatch(int roomId);
  Entrant* FindEntrant(Match& m, std::int32_t userId);
  void MatchBroadcast(Match& m, std::uint32_t code, const std::vector<std::uint8_t>& data);
  std::vector<std::uint8_t> TablePlayerOf(const Match& m, const Entrant& e) const;
  std::vector<std::uint8_t> MatchInfoOf(const Match& m, const Entrant& e) const;
  int MatchPlace(const Match& m, std::int32_t userId) const;
  std::vector<std::uint8_t> RankTableOf(const Match& m) const;
  void EnterMatch(Call& call, const std::uint8_t* data);
  void SignUp(Call& call, bool giveUp);
  std::vector<std::uint8_t> SignUpCountOf(const Match& m) const;
  void MatchStep(Call& call);
  void MatchCheck(Call& call);
  void MatchTimers(Match& m, std::uint32_t now);
  void ArrangeRound(Match& m);
  void SeatEntrant(Table& t, int chair, Entrant& e);
  std::vector<std::uint8_t> TableListOf(const Match& m, const Table& t) const;
  void NextTableStep(Match& m, Table& t);
  int AdvancingCount(const Match& m) const;
  void MatchGameOver(Table& t, const ResultRecord& result);
  void EndRound(Match& m);
  void MatchResultFor(Match& m, Entrant& e);
  void MatchLinkGone(Conn& c);
  std::int32_t SeatSilver(const Table& t, int chair) const;
  void SetSeatSilver(Table& t, int chair, std::int32_t silver);

  // Table flow.
  void Broadcast(Table& t, std::uint32_t code, const std::vector<std::uint8_t>& data, ConnId except = 0);
  std::vector<std::uint8_t> SeatHeader(const Table& t, int chair) const;
  void SeatPerson(Table& t, int chair, Conn& c, const std::string& name);
  void SeatRobot(Table& t, int chair);
  void Unseat(Table& t, int chair, bool announce);
  void FillRobots(Table& t);
  void ClearIfNoPeople(Table& t);
  void MarkReady(Table& t, int chair);
  // Every robot at the table that is not ready yet gets ready (when a person starts).
  void ReadyRobots(Table& t);
  void TryStart(Table& t);
  void Judge(Table& t, Call* call);
  void ApplyThrow(Table& t, int chair, ThrowRecord& record, Call* call, bool showHand = false);
  void ApplyPass(Table& t, int chair, PassRecord& record, Call* call);
  void PlayFor(Table& t, int chair);
  void FinishGame(Table& t);
  void AbortGame(Table& t);
  std::uint32_t DueTick(const Table& t) const;
  bool SeatAbsent(const Table& t, int chair) const;
  std::vector<std::uint8_t> Snapshot(Table& t, int chair);

  ServerConfig config_;
  ServerOutput& out_;
  plat::ClockSource& clock_;
  plat::RandomSource& random_;
  std::vector<std::unique_ptr<Room>> rooms_;
  std::map<ConnId, std::unique_ptr<Conn>> conns_;
  int refused_ = 0;
  std::map<std::uint32_t, int> requestCounts_;
  // Safe boxes, and per user the wrong protection answers in a row and the end of a lock.
  struct AnswerTries {
    int wrong = 0;
    bool locked = false;
    std::uint32_t lockedFrom = 0;
  };
  CSafeBoxLedger ledger_;
  std::map<std::int32_t, AnswerTries> tries_;
};

// The server on the network: the transport's server end, the core, and a thread for its clock.
class CZelkServer {
 public:
  // Null sources: the process-wide clock and generator.
  explicit CZelkServer(ServerConfig config, plat::ClockSource* clock = nullptr,
                       plat::RandomSource* random = nullptr);
  ~CZelkServer();
  CZelkServer(const CZelkServer&) = delete;
  CZelkServer& operator=(const CZelkServer&) = delete;

  bool Start();
  void Stop();
  std::uint16_t Port() const;
  // Runs `f` on the core under the server's lock (tests).
  template <class F>
  auto WithCore(F f) {
    std::lock_guard<std::mutex> hold(lock_);
    return f(*core_);
  }

 private:
  class Output;
  void TimerLoop();

  std::unique_ptr<CPexServer> pex_;
  std::unique_ptr<Output> output_;
  std::unique_ptr<CZelkServerCore> core_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace zsrv
