// The server over loopback with a client built on the transport's client socket: entry, robots in
// the empty chairs, a whole game played by the client with the first hint (or a pass), refused
// cheats and malformed records that leave the game going, chat, leaving, and a player who loses
// his link and comes back to his running game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "peers/server/Robot.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "peers/server/tests/TestClient.h"
#include "pexlib/PexSocket.h"
#include "platform/msg/Queue.h"
#include "rules/PlayerEntry.h"
#include "rules/ZelkPatterns.h"

namespace {

using namespace zsrv;

constexpr int kRoom = 3;
using zsrv_test::Client;
using zsrv_test::Note;
using zsrv_test::kGreeting;

std::vector<std::uint8_t> EnterBody(int userId, int table, int chair, int watch = 0) {
  std::vector<std::uint8_t> b(108, 0);
  PutWord(b, 56, watch);
  PutWord(b, 0, userId);
  PutWord(b, 8, 1);
  PutWord(b, 12, kRoom);
  PutWord(b, 16, table);
  PutWord(b, 20, chair);
  std::memcpy(b.data() + 24, "test-machine", 12);
  return b;
}

std::vector<std::uint8_t> Header32(int userId, int table, int chair) {
  std::vector<std::uint8_t> b(32, 0);
  PutWord(b, 0, userId);
  PutWord(b, 4, kRoom);
  PutWord(b, 8, table);
  PutWord(b, 12, chair);
  return b;
}

std::vector<std::uint8_t> ThrowBody(const PlayRecord& play, int chair) {
  std::vector<std::uint8_t> b(64 + 4 * static_cast<std::size_t>(play.count), 0);
  PutWord(b, 12, chair);
  PutWord(b, 48, play.type);
  PutWord(b, 52, play.mask);
  PutWord(b, 56, play.key);
  PutWord(b, 60, play.count);
  for (int i = 0; i < play.count; ++i) PutWord(b, 64 + 4 * static_cast<std::size_t>(i), play.ids[i]);
  return b;
}

PlayRecord Single(int id) {
  PlayRecord p;
  ClearPlay(p);
  p.type = kPlaySingle;
  p.count = 1;
  p.ids[0] = id;
  return p;
}

// What the client knows of the game from the notifications, and its play by the first hint.
struct Player {
  int chair = -1;
  std::set<int> hand;
  int current = -1;
  bool judgePhase = false;
  int lastPlayChair = -1;
  PlayRecord lastPlay{};
  int passed = 0;
  bool over = false;
  std::vector<std::uint8_t> result;
  int plays = 0, passes = 0;

  void Started(const StartRecord& s) {
    hand.clear();
    for (int id : s.ownHand)
      if (id >= 0) hand.insert(id);
    current = s.currentChair;
    judgePhase = true;
    lastPlayChair = -1;
    passed = 0;
  }
  void Restored(const TableState& s) {
    hand.clear();
    for (const CardSlot& slot : s.slots)
      if (slot.id >= 0 && slot.state == kSlotInHand && slot.owner == chair) hand.insert(slot.id);
    current = s.head.currentChair;
    judgePhase = (s.head.status & 0x100) == 0;
    lastPlayChair = s.lastPlayChair;
    lastPlay = s.lastPlay;
    passed = s.seats[chair].passedFlag;
  }
  // Follows one notification; false for a record of a wrong size.
  bool Apply(const Note& n) {
    if (n.code == kNotifyGameStart || n.code == kNotifyTablePlayers) {
      // Random seating starts with the table's players, the start record behind their entries.
      const std::size_t at = n.code == kNotifyGameStart ? 0 : 64 + 136 * static_cast<std::size_t>(Word(n.data.data(), 8));
      if (n.data.size() != at + sizeof(StartRecord)) return false;
      StartRecord s;
      std::memcpy(&s, n.data.data() + at, sizeof s);
      Started(s);
    } else if (n.code == kNotifyGameMessage) {
      if (n.data.size() >= 20 && Word(n.data.data(), 8) == kGameMsgJudge) judgePhase = false;
    } else if (n.code == kNotifyCardsThrown) {
      if (n.data.size() != sizeof(ThrowRecord)) return false;
      ThrowRecord t;
      std::memcpy(&t, n.data.data(), sizeof t);
      lastPlayChair = t.chair;
      lastPlay = t.play;
      if (t.chair == chair)
        for (int i = 0; i < t.play.count; ++i) hand.erase(t.play.ids[i]);
      current = t.nextChair;
      if (current == chair) passed = t.nextPassed;
    } else if (n.code == kNotifyPassed) {
      if (n.data.size() != sizeof(PassRecord)) return false;
      PassRecord p;
      std::memcpy(&p, n.data.data(), sizeof p);
      if (p.trickOver) lastPlayChair = -1;
      current = p.nextChair;
      if (current == chair) passed = p.nextPassed;
    } else if (n.code == kNotifyGameEnd) {
      over = true;
      result = n.data;
    }
    return true;
  }
  bool MyTurn() const { return !over && !judgePhase && current == chair; }
  // The first hint, or a pass.
  bool Choose(PlayRecord& play) {
    std::vector<int> ids(hand.begin(), hand.end());
    plat::SeededRandom rng(static_cast<std::uint64_t>(plays + 1));
    return ChooseRobotPlay(patterns, lastPlayChair == -1 ? nullptr : &lastPlay, passed, ids.data(),
                           static_cast<int>(ids.size()), rng, &play);
  }
  ZelkPatterns patterns;
};

class ServerGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test and process: the tests run side by side.
    const std::string ini = ::testing::TempDir() + "ZeLkSvr-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                            std::to_string(getpid()) + ".ini";
    ini_ = ini;
    std::ofstream f(ini);
    f << "[Server]\nPort=0\nLinkKey=00112233445566778899aabbccddeeff\nRobotDelayMs=2\nJudgeDelayMs=2\n"
         "OfflineJudgeMs=3000\n[Rooms]\nCount=1\n[Room1]\nId=3\nTables=2\n" << RoomLines() << "[throwwait]\n3=30\n";
    f.close();
    std::string error;
    ASSERT_TRUE(LoadServerConfig(ini, config_, error)) << error;
    server_ = std::make_unique<CZelkServer>(config_, &clock_, &random_);
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    if (server_) server_->Stop();
    std::remove(ini_.c_str());
  }
  // More keys of the room's section.
  virtual std::string RoomLines() { return {}; }

  // Connects, checks the version and enters table 0 at `chair`; the robots' entries are read.
  std::unique_ptr<Client> Enter(int userId, int chair, std::uint32_t expectCode = kReplyEnterIdle,
                                std::vector<std::uint8_t>* answer = nullptr, int watch = 0) {
    auto c = std::make_unique<Client>(config_.key);
    EXPECT_TRUE(c->Connect(server_->Port()));
    std::vector<std::uint8_t> version;
    EXPECT_EQ(c->Request(kRequestCheckVersion, {}, &version), kReplyOk);
    EXPECT_EQ(version.size(), 28u);
    if (version.size() == 28) {
      EXPECT_EQ(Word(version.data(), 0), 4);
      EXPECT_EQ(Word(version.data(), 4), 1);
    }
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(c->Request(kRequestEnterRoom, EnterBody(userId, 0, chair, watch), &reply), expectCode);
    if (answer) *answer = reply;
    return c;
  }

  TableView View() {
    return server_->WithCore([](CZelkServerCore& core) { return core.View(kRoom, 0); });
  }
  int Refused() {
    return server_->WithCore([](CZelkServerCore& core) { return core.Refused(); });
  }

  // Plays until the result, throwing the first hint or passing; `cheat` runs once on the first
  // own turn (and once when it is not the own turn).
  void PlayToResult(Client& c, Player& p, const std::function<void()>& cheatOnTurn = {},
                    const std::function<void()>& cheatOffTurn = {}) {
    bool cheatedOn = !cheatOnTurn, cheatedOff = !cheatOffTurn;
    for (int steps = 0; steps < 3000 && !p.over; ++steps) {
      if (p.judgePhase && p.current == p.chair) {
        std::vector<std::uint8_t> answer;
        ASSERT_EQ(c.Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgJudge, {p.chair, 0}), &answer),
                  kReplyOk);
        ASSERT_EQ(answer.size(), 28u);
        EXPECT_EQ(Word(answer.data(), 8), kGameMsgJudge);
        p.judgePhase = false;
        continue;
      }
      if (p.MyTurn()) {
        // The play that made it this chair's turn may have ended the game: its result is on the way.
        Note late;
        if (c.Next(late, 30)) {
          ASSERT_TRUE(p.Apply(late));
          continue;
        }
        if (!cheatedOn) {
          cheatedOn = true;
          cheatOnTurn();
          continue;
        }
        PlayRecord play;
        if (p.Choose(play)) {
          ASSERT_EQ(c.Request(kRequestThrow, ThrowBody(play, p.chair)), kReplyOk) << "a first-hint play was refused";
          ++p.plays;
        } else {
          std::vector<std::uint8_t> pass(56, 0);
          PutWord(pass, 8, p.chair);
          PutWord(pass, 16, p.lastPlayChair);
          ASSERT_EQ(c.Request(kRequestPass, pass), kReplyOk) << "a pass was refused";
          ++p.passes;
        }
        p.current = -1;  // until the server's notification says whose turn it is
      } else if (!cheatedOff && !p.judgePhase && p.current >= 0) {
        cheatedOff = true;
        cheatOffTurn();
      }
      Note n;
      bool got = false;
      for (int wait = 0; wait < 2000 && !got; ++wait) {
        clock_.Advance(5);
        got = c.Next(n, 10);
      }
      ASSERT_TRUE(got) << "the table stopped";
      ASSERT_TRUE(p.Apply(n)) << "notification " << n.code << " of " << n.data.size() << " bytes";
    }
    ASSERT_TRUE(p.over);
  }

  // The server's time moves only when the client waits, so robots act between the client's turns
  // and a turn never runs out while the client thinks.
  plat::ManualClock clock_{50000};
  plat::SeededRandom random_{20261219};
  std::string ini_;
  ServerConfig config_;
  std::unique_ptr<CZelkServer> server_;
};

TEST_F(ServerGame, RobotsFillTheTableAndTheClientPlaysAWholeGame) {
  std::vector<std::uint8_t> record;
  auto c = Enter(5001, 1, kReplyEnterIdle, &record);
  ASSERT_EQ(record.size(), sizeof(TableRecord));
  // Three robots sit down and are ready.
  int sat = 0, ready = 0;
  Note n;
  Player p;
  p.chair = 1;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(c->Next(n));
    if (n.code == kNotifyPlayerEntry) {
      ASSERT_EQ(n.data.size(), 136u);
      EXPECT_NE(Word(n.data.data(), 16), 1);
      EXPECT_GE(Word(n.data.data(), 0), config_.robotUserBase);
      ++sat;
    } else if (n.code == kNotifyPlayerStarted) {
      ++ready;
    }
  }
  EXPECT_EQ(sat, 3);
  EXPECT_EQ(ready, 3);
  const TableView v = View();
  EXPECT_EQ(v.seatKind, (std::array<int, 4>{2, 1, 2, 2}));
  EXPECT_FALSE(v.playing);

  // Start: the own ready mark comes back, then the deal.
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5001, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyPlayerStarted, n));
  EXPECT_EQ(Word(n.data.data(), 12), 1);
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  EXPECT_EQ(p.hand.size(), 27u);
  PlayToResult(*c, p);
  ASSERT_EQ(p.result.size(), sizeof(ResultRecord));
  ResultRecord r;
  std::memcpy(&r, p.result.data(), sizeof r);
  EXPECT_EQ(r.gameNumber, 1);
  int sum = 0;
  for (int chair = 0; chair < 4; ++chair) sum += r.scoreChange[chair];
  EXPECT_EQ(sum, 0);
  EXPECT_GT(p.plays, 0);
  EXPECT_EQ(Refused(), 0);
  EXPECT_FALSE(View().playing);
  EXPECT_EQ(View().gamesPlayed, 1);
  // The robots get ready with the person, not before (their marks would cover the cards shown at
  // the game's end); the next game starts when the person presses start.
  EXPECT_EQ(View().ready, (std::array<bool, 4>{false, false, false, false}));
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5001, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  StartRecord next;
  ASSERT_EQ(n.data.size(), sizeof next);
  std::memcpy(&next, n.data.data(), sizeof next);
  EXPECT_EQ(next.gameNumber, 2);
  EXPECT_TRUE(View().playing);
}

// A room where silver is carried to the table plays for it: the result's "before" values are
// what the seats showed (robots 1000 silver and 100 points), and silver moves with the units.
class SilverRoomGame : public ServerGame {
  std::string RoomLines() override { return "Options=4\nKind=16777216\nScoreUnit=1\n"; }
};

TEST_F(SilverRoomGame, TheResultSettlesSilverFromWhatTheSeatsShowed) {
  auto c = Enter(5011, 1);
  Player p;
  p.chair = 1;
  std::array<int, 4> silver{}, score{};
  Note n;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(c->Next(n));
    if (n.code != kNotifyPlayerEntry || n.data.size() != 136u) continue;
    const int chair = Word(n.data.data(), rules::kEntryChair);
    ASSERT_TRUE(chair >= 0 && chair < 4);
    silver[static_cast<std::size_t>(chair)] = Word(n.data.data(), rules::kEntrySilver);
    score[static_cast<std::size_t>(chair)] = Word(n.data.data(), rules::kEntryScore);
  }
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5011, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  PlayToResult(*c, p);
  ASSERT_EQ(p.result.size(), sizeof(ResultRecord));
  ResultRecord r;
  std::memcpy(&r, p.result.data(), sizeof r);
  EXPECT_GT(r.depositUnit, 0);
  int silverSum = 0, moved = 0;
  for (int chair = 0; chair < 4; ++chair) {
    if (chair == 1) continue;
    const auto k = static_cast<std::size_t>(chair);
    EXPECT_EQ(silver[k], 1000) << chair;
    EXPECT_EQ(score[k], 100) << chair;
    EXPECT_EQ(r.depositsBefore[chair], silver[k]) << chair;
    EXPECT_EQ(r.scoresBefore[chair], score[k]) << chair;
  }
  for (int chair = 0; chair < 4; ++chair) {
    silverSum += r.depositChange[chair];
    moved += r.depositChange[chair] != 0;
    // Silver follows the units the scores come from.
    EXPECT_EQ(r.depositChange[chair] > 0, r.scoreChange[chair] > 0) << chair;
  }
  EXPECT_EQ(silverSum, 0);
  EXPECT_GT(moved, 0);
}

// Random seating: nobody presses start. After a game's settlement the players are told that the
// seats changed (211300: their clients drop the ready marks and wait to be seated) once, after the
// seat values and before anything of the next game; then the server seats and starts them again.
class RandomRoomGame : public ServerGame {
  std::string RoomLines() override { return "Kind=2\n"; }
};

TEST_F(RandomRoomGame, AfterTheSettlementThePlayersWaitToBeSeatedAndStartedAgain) {
  auto c = Enter(5021, 1);
  Player p;
  p.chair = 1;
  Note n;
  ASSERT_TRUE(c->WaitFor(kNotifyTablePlayers, n));
  ASSERT_TRUE(p.Apply(n));
  EXPECT_EQ(p.hand.size(), 27u);
  PlayToResult(*c, p);
  // Until the next game's seating: the settlement's notices in order, with 211300 once at the end.
  std::vector<std::uint32_t> after;
  for (int waits = 0; waits < 400; ++waits) {
    clock_.Advance(50);
    if (!c->Next(n, 10)) continue;
    if (n.code == kNotifyTablePlayers) break;
    after.push_back(n.code);
    if (n.code == kNotifyScoresChanged) {
      EXPECT_TRUE(n.data.empty());
    }
  }
  ASSERT_EQ(n.code, kNotifyTablePlayers) << "the next game did not come";
  const auto seats = std::find(after.begin(), after.end(), kNotifySeatInfo);
  const auto changed = std::find(after.begin(), after.end(), kNotifyScoresChanged);
  ASSERT_NE(changed, after.end());
  EXPECT_LT(seats, changed);
  EXPECT_EQ(std::count(after.begin(), after.end(), kNotifyScoresChanged), 1);
  // Ready marks before 211300 would be dropped at once; none come after it.
  EXPECT_EQ(std::find(changed, after.end(), kNotifyPlayerStarted), after.end());
  ASSERT_TRUE(p.Apply(n));
  EXPECT_EQ(p.hand.size(), 27u);
  EXPECT_TRUE(View().playing);
  EXPECT_EQ(Refused(), 0);
}

// Where the player starts himself, a settlement changes no seat: no 211300.
TEST_F(ServerGame, AfterTheSettlementOfAStartedGameNoSeatChangeIsSent) {
  auto c = Enter(5022, 1);
  Player p;
  p.chair = 1;
  Note n;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5022, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  PlayToResult(*c, p);
  for (int waits = 0; waits < 100; ++waits) {
    clock_.Advance(100);
    if (c->Next(n, 10)) {
      EXPECT_NE(n.code, kNotifyScoresChanged);
    }
  }
}

TEST_F(ServerGame, CheatsAndMalformedRecordsAreRefusedAndTheGameGoesOn) {
  auto c = Enter(5002, 0);
  Player p;
  p.chair = 0;
  Note n;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5002, 0, 0)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  int expectedRefusals = 0;
  auto refusedWithButtons = [&](std::uint32_t code, const std::vector<std::uint8_t>& body) {
    EXPECT_NE(c->Request(code, body), kReplyOk);
    ++expectedRefusals;
    Note again;
    ASSERT_TRUE(c->Next(again));
    EXPECT_EQ(again.code, kNotifyPlayPhase);
  };
  auto onTurn = [&] {
    // A card another seat holds, the same card twice, and a short body.
    int foreign = 0;
    while (p.hand.count(foreign)) ++foreign;
    refusedWithButtons(kRequestThrow, ThrowBody(Single(foreign), p.chair));
    const int mine = *p.hand.begin();
    PlayRecord twice = Single(mine);
    twice.type = kPlayPair;
    twice.count = 2;
    twice.ids[1] = mine;
    refusedWithButtons(kRequestThrow, ThrowBody(twice, p.chair));
    std::vector<std::uint8_t> shortBody = ThrowBody(Single(mine), p.chair);
    shortBody.resize(40);
    refusedWithButtons(kRequestThrow, shortBody);
    // A pass with no play to pass on, when the trick is open; a pass of a wrong size.
    if (p.lastPlayChair == -1) refusedWithButtons(kRequestPass, std::vector<std::uint8_t>(56, 0));
    refusedWithButtons(kRequestPass, std::vector<std::uint8_t>(20, 0));
    // A game message that lies about its payload: no buttons to restore for it.
    auto lying = BuildGameMessage(kRoom, 0, kGameMsgAutoOn, {p.chair});
    PutWord(lying, 16, 4000);
    EXPECT_NE(c->Request(kRequestGameMessage, lying), kReplyOk);
    ++expectedRefusals;
  };
  auto offTurn = [&] {
    // Out of turn, even when the record names the chair whose turn it is.
    const int current = p.current;
    const int mine = *p.hand.begin();
    EXPECT_NE(c->Request(kRequestThrow, ThrowBody(Single(mine), current)), kReplyOk);
    ++expectedRefusals;
    std::vector<std::uint8_t> pass(56, 0);
    PutWord(pass, 8, current);
    EXPECT_NE(c->Request(kRequestPass, pass), kReplyOk);
    ++expectedRefusals;
    // And a judge step that is not this chair's.
    EXPECT_NE(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgJudge, {current, 0})), kReplyOk);
    ++expectedRefusals;
  };
  PlayToResult(*c, p, onTurn, offTurn);
  // Each refusal left the hand and the table as they were: the game ran to its result.
  EXPECT_EQ(Refused(), expectedRefusals);
  EXPECT_EQ(View().gamesPlayed, 1);
}

TEST_F(ServerGame, ChatComesBackWithItsLineEndAndTooFastIsRefused) {
  auto c = Enter(5003, 2);
  std::vector<std::uint8_t> chat(128, 0);
  PutWord(chat, 0, 777);  // a lie about the sender, replaced by the connection's user
  std::memcpy(chat.data() + 48, "hi", 2);
  EXPECT_EQ(c->Request(kRequestChat2, chat), kReplyOk);
  Note n;
  ASSERT_TRUE(c->WaitFor(kNotifyChatRecord, n));
  ASSERT_GE(n.data.size(), 41u);
  EXPECT_EQ(Word(n.data.data(), 0), 5003);
  EXPECT_EQ(Word(n.data.data(), 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n.data.data() + 36)), "hi\r\n");
  EXPECT_NE(c->Request(kRequestChat2, chat), kReplyOk);
  std::memset(chat.data() + 48, 'x', 80);
  EXPECT_NE(c->Request(kRequestChat2, chat), kReplyOk);
}

TEST_F(ServerGame, EntryChecksAndLeaving) {
  auto c = Enter(5004, 3);
  // The chair is taken, the user is online already, a robot's id, a chair that does not exist.
  auto other = Enter(5005, 3, kReplyExists);
  // The second is told why, in a text the client shows.
  std::vector<std::uint8_t> reason;
  auto twice = Enter(5004, 2, kReplyServerText, &reason);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reason.data())), kUserOnlineText);
  auto robot = Enter(config_.robotUserBase + 5, 2, kReplyAuthFailed);
  auto far = Enter(5006, 4, kReplyNoObject);
  // A second person takes a robot's chair.
  auto second = Enter(5007, 0);
  EXPECT_EQ(View().seatKind, (std::array<int, 4>{1, 2, 2, 1}));
  std::vector<std::uint8_t> options;
  EXPECT_EQ(c->Request(kRequestRoomOptions, Header32(5004, 0, 3), &options), kReplyOk);
  EXPECT_EQ(options.size(), 4u);
  std::vector<std::uint8_t> leave(96, 0);
  EXPECT_EQ(c->Request(kRequestLeaveTable, leave), kReplyOk);
  Note n;
  ASSERT_TRUE(second->WaitFor(kNotifyLeaveTable, n));
  while (n.code == kNotifyLeaveTable && Word(n.data.data(), 0) != 5004)
    ASSERT_TRUE(second->WaitFor(kNotifyLeaveTable, n));
  EXPECT_EQ(Word(n.data.data(), 4), 3);
  // A robot takes the chair; when the last person goes the table empties.
  EXPECT_EQ(View().seatKind, (std::array<int, 4>{1, 2, 2, 2}));
  second->Close();
  for (int i = 0; i < 100 && View().seatKind[0] != 0; ++i) plat::SleepMs(20);
  EXPECT_EQ(View().seatKind, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(ServerGame, APlayerWhoLosesHisLinkComesBackToHisGame) {
  auto c = Enter(5008, 2);
  Note n;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5008, 0, 2)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  c->Close();
  for (int i = 0; i < 250 && View().online[2]; ++i) plat::SleepMs(20);
  ASSERT_FALSE(View().online[2]);
  // The server plays the chair meanwhile: a few turns go by before the same user comes back.
  for (int i = 0; i < 40; ++i) {
    clock_.Advance(5);
    plat::SleepMs(5);
  }
  ASSERT_TRUE(View().playing);
  std::vector<std::uint8_t> snapshot;
  auto back = Enter(5008, 2, kReplyEnterBack, &snapshot);
  ASSERT_EQ(snapshot.size(), sizeof(TableState));
  // He learns again who sits with him: the three others, before anything else.
  for (int i = 0; i < 3; ++i) {
    Note sat;
    ASSERT_TRUE(back->Next(sat));
    EXPECT_EQ(sat.code, kNotifyPlayerEntry);
  }
  TableState s;
  std::memcpy(&s, snapshot.data(), sizeof s);
  Player p;
  p.chair = 2;
  p.Restored(s);
  EXPECT_FALSE(p.hand.empty());
  // Other hands are hidden in the snapshot.
  for (const CardSlot& slot : s.slots) {
    if (slot.state == kSlotInHand && slot.owner != 2) {
      EXPECT_EQ(slot.id, -1);
    }
  }
  ASSERT_TRUE(back->Send(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgPlayerOnline, {})));
  PlayToResult(*back, p);
  EXPECT_EQ(View().gamesPlayed, 1);
}

// The link broke on the player's side only: the server still holds it when he comes back over a
// new one, which takes the chair; the old link is dropped.
TEST_F(ServerGame, APlayerBackOverANewLinkTakesHisChairFromTheOldOne) {
  auto old = Enter(5012, 1);
  Note n;
  ASSERT_TRUE(old->Send(kRequestStart, Header32(5012, 0, 1)));
  ASSERT_TRUE(old->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(View().online[1]);
  std::vector<std::uint8_t> snapshot;
  auto back = Enter(5012, 1, kReplyEnterBack, &snapshot);
  ASSERT_EQ(snapshot.size(), sizeof(TableState));
  EXPECT_TRUE(View().online[1]);
  EXPECT_TRUE(View().playing);
  // Watching is not taking a chair: a watcher with the player's id is still refused.
  auto watcher = Enter(5012, 1, kReplyServerText, nullptr, 1);
  TableState s;
  std::memcpy(&s, snapshot.data(), sizeof s);
  Player p;
  p.chair = 1;
  p.Restored(s);
  ASSERT_TRUE(back->Send(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgPlayerOnline, {})));
  PlayToResult(*back, p);
  EXPECT_EQ(View().gamesPlayed, 1);
}

}  // namespace

namespace {

TEST_F(ServerGame, ATurnThatRunsOutIsPlayedByTheServer) {
  auto c = Enter(5009, 1);
  Note n;
  Player p;
  p.chair = 1;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5009, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  // Follow the table (taking the judge step when it is ours) until it is this chair's turn.
  for (int steps = 0; steps < 2000 && !p.MyTurn(); ++steps) {
    if (p.judgePhase && p.current == p.chair) {
      ASSERT_EQ(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgJudge, {p.chair, 0})), kReplyOk);
      p.judgePhase = false;
      continue;
    }
    clock_.Advance(5);
    if (c->Next(n, 10)) {
      ASSERT_TRUE(p.Apply(n));
    }
  }
  ASSERT_TRUE(p.MyTurn());
  const std::size_t held = p.hand.size();
  // Nothing happens before the turn's time (25 s for the first turn, else 30 s, and a second more).
  clock_.Advance(20000);
  EXPECT_FALSE(c->Next(n, 300)) << n.code;
  clock_.Advance(12000);
  ASSERT_TRUE(c->Next(n, 5000)) << "status " << View().status << " chair " << View().currentChair << " playing "
                                << View().playing << " first turn " << p.current;
  ASSERT_TRUE(p.Apply(n));
  if (n.code == kNotifyCardsThrown) {
    ThrowRecord t;
    std::memcpy(&t, n.data.data(), sizeof t);
    EXPECT_EQ(t.chair, 1);
    EXPECT_EQ(t.userId, 5009);
    EXPECT_LT(p.hand.size(), held);
  } else {
    ASSERT_EQ(n.code, kNotifyPassed);
    EXPECT_EQ(Word(n.data.data(), 8), 1);
  }
}

}  // namespace

namespace {

TEST_F(ServerGame, AutoPlayIsEchoedAndTheServerPlaysTheChair) {
  auto c = Enter(5010, 3);
  Note n;
  Player p;
  p.chair = 3;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5010, 0, 3)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  // Auto-play for another chair is refused; for the own chair it is echoed to the table.
  EXPECT_NE(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgAutoOn, {2})), kReplyOk);
  ASSERT_EQ(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgAutoOn, {3})), kReplyOk);
  ASSERT_TRUE(c->WaitFor(kNotifyGameMessage, n));
  ASSERT_EQ(n.data.size(), 24u);
  EXPECT_EQ(Word(n.data.data(), 8), kGameMsgAutoOn);
  EXPECT_EQ(Word(n.data.data(), 20), 3);
  // The server now takes every turn of this chair, the judge step too, without waiting for time-outs.
  int own = 0;
  for (int steps = 0; steps < 4000 && !p.over; ++steps) {
    clock_.Advance(5);
    if (!c->Next(n, 10)) continue;
    ASSERT_TRUE(p.Apply(n));
    if (n.code == kNotifyCardsThrown && Word(n.data.data(), 12) == 3) ++own;
    if (n.code == kNotifyPassed && Word(n.data.data(), 8) == 3) ++own;
  }
  EXPECT_TRUE(p.over);
  EXPECT_GT(own, 0);
  EXPECT_EQ(Refused(), 1);
}

}  // namespace

namespace {

TEST_F(ServerGame, AForceQuitTheRobotsAgreeToEndsTheGameAgainstTheLeaver) {
  auto c = Enter(5011, 0);
  Note n;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5011, 0, 0)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  std::vector<std::uint8_t> ask = Header32(5011, 0, 0);
  ask.resize(84, 0);
  std::memset(ask.data() + 20, 'r', 64);  // a reason without its end
  EXPECT_NE(c->Request(kRequestQuit, ask), kReplyOk);
  std::memset(ask.data() + 20, 0, 64);
  std::memcpy(ask.data() + 20, "bye", 3);
  ASSERT_EQ(c->Request(kRequestQuit, ask), kReplyOk);
  int agreed = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c->WaitFor(kRequestQuitAnswer, n));
    ASSERT_EQ(n.data.size(), 40u);
    EXPECT_EQ(Word(n.data.data(), 16), 5011);
    agreed += Word(n.data.data(), 20);
  }
  EXPECT_EQ(agreed, 3);
  ASSERT_TRUE(c->WaitFor(kNotifyGameEnd, n));
  ASSERT_EQ(n.data.size(), sizeof(ResultRecord));
  ResultRecord r;
  std::memcpy(&r, n.data.data(), sizeof r);
  EXPECT_EQ(r.endKind, 6);
  EXPECT_EQ(r.place[0], 4);
  EXPECT_LT(r.scoreChange[0], 0);
  int sum = 0;
  for (int chair = 0; chair < 4; ++chair) sum += r.scoreChange[chair];
  EXPECT_EQ(sum, 0);
  // Then the leave, agreed; the table empties with its last person.
  ASSERT_TRUE(c->WaitFor(kNotifyLeaveTable, n));
  EXPECT_EQ(Word(n.data.data(), 0), 5011);
  EXPECT_EQ(Word(n.data.data(), 32), 1);
  EXPECT_EQ(c->Request(kRequestLeaveTable, std::vector<std::uint8_t>(96, 0)), kReplyOk);
  EXPECT_EQ(View().seatKind, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(View().gamesPlayed, 1);
}

}  // namespace

namespace {

TEST_F(ServerGame, AWatcherSeesTheGameWithHandsHiddenAndMayOnlyWatch) {
  auto nobody = Enter(5020, 1, kReplyNotReady, nullptr, 1);  // nobody sits there yet
  auto c = Enter(5021, 1);
  Note n;
  Player p;
  p.chair = 1;
  ASSERT_TRUE(c->Send(kRequestStart, Header32(5021, 0, 1)));
  ASSERT_TRUE(c->WaitFor(kNotifyGameStart, n));
  ASSERT_TRUE(p.Apply(n));
  std::vector<std::uint8_t> snapshot;
  auto w = Enter(5022, 1, kReplyEnterWatching, &snapshot, 1);
  ASSERT_EQ(snapshot.size(), sizeof(TableState));
  TableState s;
  std::memcpy(&s, snapshot.data(), sizeof s);
  for (const CardSlot& slot : s.slots) {
    if (slot.state == kSlotInHand) {
      EXPECT_EQ(slot.id, -1);
      EXPECT_EQ(slot.value, 0);
    }
  }
  // Watching gives no chair: every game action is refused.
  EXPECT_NE(w->Request(kRequestThrow, ThrowBody(Single(0), 1)), kReplyOk);
  EXPECT_NE(w->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgAutoOn, {1})), kReplyOk);
  EXPECT_NE(w->Request(kRequestStart, Header32(5022, 0, 1)), kReplyOk);
  // The watcher sees the plays of the table.
  bool sawPlay = false;
  for (int steps = 0; steps < 2000 && !sawPlay; ++steps) {
    if (p.judgePhase && p.current == p.chair) {
      ASSERT_EQ(c->Request(kRequestGameMessage, BuildGameMessage(kRoom, 0, kGameMsgJudge, {1, 0})), kReplyOk);
      p.judgePhase = false;
    }
    if (p.MyTurn()) {
      PlayRecord play;
      ASSERT_TRUE(p.Choose(play));  // the first play of the game is a lead
      ASSERT_EQ(c->Request(kRequestThrow, ThrowBody(play, 1)), kReplyOk);
      p.current = -1;
    }
    clock_.Advance(5);
    Note own;
    if (c->Next(own, 5)) {
      ASSERT_TRUE(p.Apply(own));
    }
    Note seen;
    if (w->Next(seen, 5) && (seen.code == kNotifyCardsThrown || seen.code == kNotifyPassed)) sawPlay = true;
  }
  EXPECT_TRUE(sawPlay);
  EXPECT_EQ(w->Request(kRequestLeaveTable, std::vector<std::uint8_t>(96, 0)), kReplyOk);
  ASSERT_TRUE(c->WaitFor(kNotifyLookerLeave, n, 10000));
  EXPECT_EQ(Word(n.data.data(), 0), 5022);
}

}  // namespace
