// The server's checks on the requests of the flows around a game: who may ask, for whom, with
// which size of record; user, table and chair come from the connection, never from the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "peers/server/ServerRecords.h"
#include "rules/Cards.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"

namespace {

using namespace zsrv;

class Recorder : public ServerOutput {
 public:
  struct Note {
    ConnId connection;
    std::uint32_t code;
    std::vector<std::uint8_t> data;
  };
  void Reply(ConnId, std::uint32_t, std::uint32_t code, const std::vector<std::uint8_t>& data) override {
    lastCode = code;
    lastReply = data;
  }
  void Notify(ConnId connection, std::uint32_t code, const std::vector<std::uint8_t>& data) override {
    notes.push_back({connection, code, data});
  }
  void Disconnect(ConnId) override {}
  const Note* Find(ConnId connection, std::uint32_t code) const {
    for (const Note& n : notes)
      if (n.connection == connection && n.code == code) return &n;
    return nullptr;
  }
  std::vector<Note> notes;
  std::vector<std::uint8_t> lastReply;
  std::uint32_t lastCode = 0;
};

constexpr ConnId kPlayer = 1, kWatcher = 2, kStranger = 3;
constexpr std::int32_t kPlayerId = 9, kWatcherId = 10;

class ServerFlows : public ::testing::Test {
 protected:
  ServerFlows() {
    config_.key.assign(16, 7);
    config_.iniPath = "no-such-settings.ini";
    RoomConfig room;
    room.tables = 2;
    config_.rooms.push_back(room);
    core_ = std::make_unique<CZelkServerCore>(config_, out_, clock_, random_);
    core_->OnConnected(kPlayer);
    core_->OnConnected(kWatcher);
    core_->OnConnected(kStranger);
    Send(kPlayer, kRequestEnterRoom, Enter(kPlayerId, 0, 0));
    Send(kWatcher, kRequestEnterRoom, Enter(kWatcherId, 1, 1));
    Send(kPlayer, kRequestStart, std::vector<std::uint8_t>(32, 0));
  }

  static std::vector<std::uint8_t> Enter(std::int32_t userId, int chair, int watch) {
    std::vector<std::uint8_t> b(108, 0);
    PutWord(b, 0, userId);
    PutWord(b, 12, 1);
    PutWord(b, 20, chair);
    PutWord(b, 56, watch);
    return b;
  }
  // True when the request was refused.
  bool Send(ConnId from, std::uint32_t code, const std::vector<std::uint8_t>& body) {
    const int before = core_->Refused();
    core_->OnRequest(from, code, ++id_, false, body.data(), body.size());
    return core_->Refused() > before;
  }
  std::int32_t RobotAt(int chair) {
    for (const auto& n : out_.notes)
      if (n.connection == kPlayer && n.code == kNotifyPlayerEntry && Word(n.data.data(), 16) == chair)
        return Word(n.data.data(), 0);
    return 0;
  }

  ServerConfig config_;
  Recorder out_;
  plat::ManualClock clock_{1000};
  plat::SeededRandom random_{5};
  std::unique_ptr<CZelkServerCore> core_;
  std::uint32_t id_ = 0;
};

// A watcher who comes to an idle table learns who is ready, as a player who sits down does.
TEST(ServerWatcher, AWatcherAtAnIdleTableLearnsWhoIsReady) {
  ServerConfig config;
  config.key.assign(16, 7);
  config.iniPath = "no-such-settings.ini";
  RoomConfig room;
  room.tables = 1;
  config.rooms.push_back(room);
  Recorder out;
  plat::ManualClock clock{1000};
  plat::SeededRandom random{5};
  CZelkServerCore core(config, out, clock, random);
  std::uint32_t id = 0;
  const auto enter = [&](ConnId conn, std::int32_t user, int chair, int watch) {
    std::vector<std::uint8_t> b(108, 0);
    PutWord(b, 0, user);
    PutWord(b, 12, 1);
    PutWord(b, 20, chair);
    PutWord(b, 56, watch);
    core.OnConnected(conn);
    core.OnRequest(conn, kRequestEnterRoom, ++id, false, b.data(), b.size());
  };
  // Two people: the one who starts makes himself and the robots ready; the other is not yet.
  enter(1, 9, 0, 0);
  enter(2, 11, 2, 0);
  const std::vector<std::uint8_t> start(32, 0);
  core.OnRequest(1, kRequestStart, ++id, false, start.data(), start.size());
  ASSERT_FALSE(core.View(1, 0).playing);
  enter(3, 10, 0, 1);
  std::vector<int> ready;
  for (const auto& n : out.notes)
    if (n.connection == 3 && n.code == kNotifyPlayerStarted) ready.push_back(Word(n.data.data(), 12));
  std::sort(ready.begin(), ready.end());
  EXPECT_EQ(ready, (std::vector<int>{0, 1, 3}));
}

TEST_F(ServerFlows, RequestsFromTheWrongPartyOrOfTheWrongSizeAreRefused) {
  ASSERT_TRUE(core_->View(1, 0).playing);
  std::vector<std::uint8_t> info(32, 0);
  PutWord(info, 8, RobotAt(1));
  std::vector<std::uint8_t> answerForWatcher(40, 0);
  PutWord(answerForWatcher, 16, kWatcherId);
  PutWord(answerForWatcher, 20, 1);
  std::vector<std::uint8_t> surrenderAnswer(40, 0);
  PutWord(surrenderAnswer, 16, kPlayerId);
  PutWord(surrenderAnswer, 20, 1);
  std::vector<std::uint8_t> decline(40, 0);
  PutWord(decline, 16, 1);
  const struct Case {
    const char* name;
    ConnId from;
    std::uint32_t code;
    std::vector<std::uint8_t> body;
  } cases[] = {
      {"details asked from outside a table", kStranger, kRequestUserInfo, info},
      {"details of a record one byte short", kWatcher, kRequestUserInfo, std::vector<std::uint8_t>(31, 0)},
      {"details of somebody not at the table", kPlayer, kRequestUserInfo, std::vector<std::uint8_t>(32, 0)},
      {"a card-view ask from a player", kPlayer, kRequestCardViewAsk, std::vector<std::uint8_t>(32, 0)},
      {"a card-view ask one byte long", kWatcher, kRequestCardViewAsk, std::vector<std::uint8_t>(33, 0)},
      {"a card-view answer from a watcher", kWatcher, kRequestCardViewAnswer, answerForWatcher},
      {"a card-view answer for a watcher of another chair", kPlayer, kRequestCardViewAnswer, answerForWatcher},
      {"a surrender ask from a watcher", kWatcher, kRequestSurrenderAsk, std::vector<std::uint8_t>(32, 0)},
      {"a surrender answer without an ask", kPlayer, kRequestSurrenderAnswer, surrenderAnswer},
      {"a show-hand choice from a watcher", kWatcher, kRequestShowHandChoice, decline},
      {"a show-hand choice one byte short", kPlayer, kRequestShowHandChoice, std::vector<std::uint8_t>(39, 0)},
      {"a show-hand choice from outside a table", kStranger, kRequestShowHandChoice, decline},
      {"a sign-up outside a match", kPlayer, kRequestSignUpMatch, std::vector<std::uint8_t>(56, 0)},
      {"a match step outside a match", kPlayer, kRequestMatchStep, std::vector<std::uint8_t>(32, 0)},
      {"a start check where the room has none", kPlayer, kRequestCheckSilver, std::vector<std::uint8_t>(32, 0)},
      {"a table change where the room has none", kPlayer, kRequestChangeTable, std::vector<std::uint8_t>(32, 0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Send(c.from, c.code, c.body)) << c.name;
  EXPECT_TRUE(core_->View(1, 0).playing);
}

TEST_F(ServerFlows, WhoAsksAndForWhichChairComeFromTheConnection) {
  // The watcher of chair 1 claims to ask for chair 0 as user 77: the robot of chair 1 lets him see.
  std::vector<std::uint8_t> ask(32, 0);
  PutWord(ask, 0, 77);
  PutWord(ask, 12, 0);
  ASSERT_FALSE(Send(kWatcher, kRequestCardViewAsk, ask));
  EXPECT_EQ(out_.Find(kPlayer, kNotifyCardViewAsk), nullptr);
  const auto* answer = out_.Find(kWatcher, kNotifyCardViewAnswer);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Word(answer->data.data(), 12), 1);
  EXPECT_EQ(Word(answer->data.data(), 16), kWatcherId);
  EXPECT_EQ(Word(answer->data.data(), 20), 1);
  const auto* shown = out_.Find(kWatcher, kNotifyShowCards);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Word(shown->data.data(), 4), 1);
  EXPECT_EQ(static_cast<int>(Word(shown->data.data(), 8)), static_cast<int>(core_->SeatCards(1, 0, 1).size()));
  // A second ask within the interval is refused; after it, served again.
  EXPECT_TRUE(Send(kWatcher, kRequestCardViewAsk, ask));
  clock_.Advance(kCardAskIntervalMs);
  EXPECT_FALSE(Send(kWatcher, kRequestCardViewAsk, ask));

  // Details go to the asker, whatever uid the record names as the asker.
  std::vector<std::uint8_t> info(32, 0);
  PutWord(info, 4, 12345);
  PutWord(info, 8, RobotAt(2));
  ASSERT_FALSE(Send(kWatcher, kRequestUserInfo, info));
  const auto* details = out_.Find(kWatcher, kNotifyUserInfo);
  ASSERT_NE(details, nullptr);
  ASSERT_EQ(details->data.size(), kUserInfoSize);
  EXPECT_EQ(Word(details->data.data(), 0), RobotAt(2));
  EXPECT_NE(details->data[20], 0);  // the robot's name
}

// The show-hand choice goes with the first turns of a game, each to the chair about to move; the
// player it is open for may decline it or ask to surrender once, and nobody else may.
TEST_F(ServerFlows, TheShowHandChoiceIsOpenToTheChairToMoveOnTheFirstTurns) {
  const auto* start = out_.Find(kPlayer, kNotifyGameStart);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(Word(start->data.data(), 400), 1);
  std::vector<std::uint8_t> decline(40, 0);
  PutWord(decline, 16, 1);
  // Until it is the player's turn in play; each step is a robot's, or the judge's.
  for (int step = 0; step < 40 && !(core_->View(1, 0).status == 0x101 && core_->View(1, 0).currentChair == 0); ++step) {
    // Not his turn: a choice he was not offered.
    if (core_->View(1, 0).status == 0x101) {
      EXPECT_TRUE(Send(kPlayer, kRequestShowHandChoice, decline));
      EXPECT_TRUE(Send(kPlayer, kRequestSurrenderAsk, std::vector<std::uint8_t>(32, 0)));
    }
    clock_.Advance(1000);
    core_->OnTimer();
  }
  ASSERT_EQ(core_->View(1, 0).currentChair, 0);
  std::vector<std::uint8_t> outOfRange(40, 0);
  PutWord(outOfRange, 20, 3);
  EXPECT_TRUE(Send(kPlayer, kRequestShowHandChoice, outOfRange));
  EXPECT_FALSE(Send(kPlayer, kRequestShowHandChoice, decline));
  // Declined: neither a second choice nor a surrender ask goes now.
  EXPECT_TRUE(Send(kPlayer, kRequestShowHandChoice, decline));
  EXPECT_TRUE(Send(kPlayer, kRequestSurrenderAsk, std::vector<std::uint8_t>(32, 0)));
  // Every play and pass sent so far: the flag rides on the first three, never after.
  for (int step = 0; step < 80; ++step) {
    clock_.Advance(1000);
    core_->OnTimer();
  }
  std::vector<int> flags;
  for (const auto& n : out_.notes) {
    if (n.connection != kPlayer) continue;
    if (n.code == kNotifyCardsThrown) flags.push_back(Word(n.data.data(), 44));
    if (n.code == kNotifyPassed) flags.push_back(Word(n.data.data(), 52));
  }
  ASSERT_GT(flags.size(), 4u);
  EXPECT_EQ(std::vector<int>(flags.begin(), flags.begin() + 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(std::count(flags.begin() + 3, flags.end(), 1), 0);
}

// A look at a hand lasts the game it was given in: the next game's play starts without it.
TEST_F(ServerFlows, ALookAtAHandEndsWithTheGame) {
  ASSERT_FALSE(Send(kWatcher, kRequestCardViewAsk, std::vector<std::uint8_t>(32, 0)));
  const auto shown = [&] {
    return std::count_if(out_.notes.begin(), out_.notes.end(), [](const Recorder::Note& n) {
      return n.connection == kWatcher && n.code == kNotifyShowCards;
    });
  };
  ASSERT_GT(shown(), 0);
  for (int step = 0; step < 5000 && core_->View(1, 0).playing; ++step) {
    clock_.Advance(1000);
    core_->OnTimer();
  }
  ASSERT_FALSE(core_->View(1, 0).playing);
  const auto before = shown();
  ASSERT_FALSE(Send(kPlayer, kRequestStart, std::vector<std::uint8_t>(32, 0)));
  for (int step = 0; step < 40 && core_->View(1, 0).status != 0x101; ++step) {
    clock_.Advance(1000);
    core_->OnTimer();
  }
  ASSERT_EQ(core_->View(1, 0).status, 0x101u);
  EXPECT_EQ(shown(), before);
}

// A player's line that is one of the table's phrases shows in his bubble; any other line, or a
// watcher's, goes as a chat line.
TEST_F(ServerFlows, APhraseOfAPlayerGoesToHisBubble) {
  const auto chat = [](const std::string& text) {
    std::vector<std::uint8_t> b(128, 0);
    std::copy(text.begin(), text.end(), b.begin() + 48);
    return b;
  };
  const struct Case {
    ConnId from;
    const char* text;
    int phrase;  // -1: a chat line
  } cases[] = {{kPlayer, "有炸弹没？", 1}, {kPlayer, " 你快走，别管我！  ", 19}, {kPlayer, "有炸弹没", -1},
               {kWatcher, "有炸弹没？", -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    out_.notes.clear();
    clock_.Advance(config_.chatIntervalMs);
    ASSERT_FALSE(Send(k.from, kRequestChat2, chat(k.text)));
    const auto* bubble = out_.Find(kWatcher, kNotifyGameMessage);
    const auto* line = out_.Find(kWatcher, kNotifyChatRecord);
    if (k.phrase < 0) {
      EXPECT_EQ(bubble, nullptr);
      EXPECT_NE(line, nullptr);
      continue;
    }
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(line, nullptr);
    ASSERT_EQ(bubble->data.size(), 28u);
    EXPECT_EQ(Word(bubble->data.data(), 8), kGameMsgPhrase);
    EXPECT_EQ(Word(bubble->data.data(), 20), 0);
    EXPECT_EQ(Word(bubble->data.data(), 24), k.phrase);
    EXPECT_NE(out_.Find(kPlayer, kNotifyGameMessage), nullptr);
  }
}

// Each trick that takes points shows its point cards as small cards at the winner's place, and a
// snapshot holds them all.
TEST_F(ServerFlows, ThePointCardsATrickTakesShowAtTheWinnersPlace) {
  int tricks = 0, shown = 0;
  std::size_t seen = 0;
  for (int step = 0; step < 5000 && core_->View(1, 0).playing; ++step) {
    clock_.Advance(1000);
    core_->OnTimer();
    for (; seen < out_.notes.size(); ++seen) {
      const auto& n = out_.notes[seen];
      if (n.connection != kPlayer || n.code != kNotifyPassed || Word(n.data.data(), 20) == 0 ||
          Word(n.data.data(), 28) == 0)
        continue;
      ++tricks;
      // The next note to the player is the trick's small cards.
      ASSERT_LT(seen + 1, out_.notes.size());
      const auto* m = &out_.notes[seen + 1];
      for (std::size_t k = seen + 1; k < out_.notes.size() && m->connection != kPlayer; ++k) m = &out_.notes[k];
      ASSERT_EQ(m->code, kNotifyGameMessage);
      ASSERT_EQ(Word(m->data.data(), 8), kGameMsgShownCards);
      ASSERT_EQ(m->data.size(), 20u + 104);
      const std::uint8_t* p = m->data.data() + 20;
      const int count = Word(p, 96);
      EXPECT_EQ(Word(p, 100), Word(n.data.data(), 24));
      int points = 0;
      for (int i = 0; i < count; ++i) points += DefaultCardScore(Word(p, 4 * static_cast<std::size_t>(i)), 0);
      EXPECT_EQ(points, Word(n.data.data(), 28));
      shown += count;
      // The table state as a player coming back gets it holds every small card shown so far.
      std::vector<std::uint8_t> none(32, 0);
      core_->OnRequest(kPlayer, kRequestTableState, ++id_, true, none.data(), none.size());
      ASSERT_EQ(out_.lastReply.size(), 6548u);
      int held = 0;
      for (int c = 0; c < 4; ++c) held += Word(out_.lastReply.data(), 5752 + 4 * static_cast<std::size_t>(c));
      EXPECT_EQ(held, shown);
      const int winner = Word(n.data.data(), 24);
      const int own = Word(out_.lastReply.data(), 5752 + 4 * static_cast<std::size_t>(winner));
      ASSERT_GT(own, 0);
      EXPECT_EQ(Word(out_.lastReply.data(), 5368 + 96 * static_cast<std::size_t>(winner) + 4 * static_cast<std::size_t>(own - 1)),
                Word(p, 4 * static_cast<std::size_t>(count - 1)));
    }
  }
  EXPECT_GT(tricks, 1);
  EXPECT_LE(shown, 24);
}

}  // namespace

// A room that deals big bombs gives each person, wherever he sits, as many copies of one face as
// it asks for; the deal stays every card of both decks once, 27 a chair, and still shuffled.
// A match of one table: the player signs up, robots fill the field, the match runs.
TEST(ServerMatchEntry, ComingBackToARunningMatchDependsOnHowThePlayerWent) {
  constexpr std::int32_t kUser = 21;
  const struct Case {
    const char* name;
    bool quit;  // confirmed quitting (201125) before the link closed
    std::uint32_t reply;
  } cases[] = {
      {"a dropped link gets his match and table back", false, kReplyMatchInfo},
      {"who quit sees the board of a running match", true, kReplyMatchStarted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ServerConfig config;
    config.key.assign(16, 7);
    config.iniPath = "no-such-settings.ini";
    RoomConfig room;
    room.id = 2;
    room.tables = 1;
    room.match = true;
    room.matchPlayers = 4;
    room.matchSignUpSeconds = 5;
    config.rooms.push_back(room);
    Recorder out;
    plat::ManualClock clock{1000};
    plat::SeededRandom random{5};
    CZelkServerCore core(config, out, clock, random);
    std::uint32_t id = 0;
    auto send = [&](ConnId from, std::uint32_t code, std::vector<std::uint8_t> body) {
      core.OnRequest(from, code, ++id, true, body.data(), body.size());
    };
    std::vector<std::uint8_t> enter(176, 0);
    PutWord(enter, 0, kUser);
    PutWord(enter, 16, 2);
    std::vector<std::uint8_t> signUp(56, 0);
    PutWord(signUp, 8, 2);
    core.OnConnected(1);
    send(1, kRequestEnterMatch, enter);
    ASSERT_EQ(out.lastCode, kReplyMatchNoSignUp);
    send(1, kRequestSignUpMatch, signUp);
    ASSERT_NE(out.Find(1, kNotifySignUpOk), nullptr);
    clock.Advance(6000);
    core.OnTimer();
    ASSERT_NE(out.Find(1, kNotifyMatchTable), nullptr) << "the match did not start";
    // The field is listed from the round's first game on.
    ASSERT_NE(out.Find(1, kNotifyRanks), nullptr);
    EXPECT_EQ(Word(out.Find(1, kNotifyRanks)->data.data(), 4), 4);
    clock.Advance(42000);

    if (k.quit) send(1, kRequestLeaveTable, std::vector<std::uint8_t>(96, 0));
    core.OnClosed(1);
    core.OnConnected(2);
    send(2, kRequestEnterMatch, enter);
    EXPECT_EQ(out.lastCode, k.reply);
    EXPECT_EQ(out.Find(2, kNotifyMatchTable) != nullptr, !k.quit);
    // Who is back learns how long the match has run, as a negative countdown: his clock goes on.
    if (k.reply == kReplyMatchInfo) {
      ASSERT_GE(out.lastReply.size(), kMatchBlockAt + kBlockCountdown + 4);
      EXPECT_EQ(Word(out.lastReply.data(), kMatchBlockAt + kBlockCountdown), -42);
      EXPECT_NE(out.Find(2, kNotifyRanks), nullptr);
    }
    // The others play on either way: his seat is still played.
    EXPECT_TRUE(core.View(2, 0).playing);
  }
}

TEST(ServerDeal, ABigBombRoomDealsThePersonOneFaceInFullAndTheRestShuffled) {
  const struct Case {
    std::uint32_t seed;
    int chair;
    int size;
  } cases[] = {{5, 0, 8}, {6, 2, 8}, {7, 3, 7}};
  std::vector<std::vector<int>> deals;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chair);
    ServerConfig config;
    config.key.assign(16, 7);
    config.iniPath = "no-such-settings.ini";
    RoomConfig room;
    room.tables = 1;
    room.bigBomb = k.size;
    config.rooms.push_back(room);
    Recorder out;
    plat::ManualClock clock{1000};
    plat::SeededRandom random{k.seed};
    CZelkServerCore core(config, out, clock, random);
    core.OnConnected(1);
    std::vector<std::uint8_t> enter(108, 0);
    PutWord(enter, 0, 9);
    PutWord(enter, 12, 1);
    PutWord(enter, 20, k.chair);
    core.OnRequest(1, kRequestEnterRoom, 1, false, enter.data(), enter.size());
    std::vector<std::uint8_t> start(32, 0);
    core.OnRequest(1, kRequestStart, 2, false, start.data(), start.size());
    ASSERT_TRUE(core.View(1, 0).playing);
    ASSERT_EQ(core.View(1, 0).seatKind[static_cast<std::size_t>(k.chair)], 1);
    std::vector<int> deal;
    for (int c = 0; c < 4; ++c) {
      const std::vector<int> hand = core.SeatCards(1, 0, c);
      ASSERT_EQ(hand.size(), 27u);
      int most = 0;
      for (int kind = 0; kind < 52; ++kind) {
        const auto same = std::count_if(hand.begin(), hand.end(),
                                        [&](int id) { return id % 54 < 52 && id % 54 % 13 == kind % 13; });
        most = std::max(most, static_cast<int>(same));
      }
      if (c == k.chair) EXPECT_GE(most, k.size);  // the eighth may come by chance
      else EXPECT_LT(most, 7);  // robots are dealt plainly
      deal.insert(deal.end(), hand.begin(), hand.end());
    }
    std::vector<int> sorted = deal;
    std::sort(sorted.begin(), sorted.end());
    for (int id = 0; id < 108; ++id) ASSERT_EQ(sorted[static_cast<std::size_t>(id)], id);
    deals.push_back(deal);
  }
  EXPECT_NE(deals[0], deals[1]);
  EXPECT_NE(deals[1], deals[2]);
}
