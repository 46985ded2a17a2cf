// The server's reading of client records: exact sizes, terminated texts, game-message payloads,
// throw bodies that never widen what the rules look for, safe-box answers and the ledger file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "peers/server/SafeBoxLedger.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ServerRecords.h"

namespace {

using namespace zsrv;

TEST(ServerRecords, RequestSizesAreExact) {
  struct Case {
    std::uint32_t code;
    std::size_t size;
    int kind;
    bool ok;
  } cases[] = {
      {201001, 0, 0, true},    {201001, 4, 0, false},   {201160, 32, 0, true},   {201160, 16, 0, false},
      {200110, 108, 0, true},  {200110, 244, 0, false}, {200110, 244, 64, true}, {200110, 107, 64, false},
      {201211, 128, 0, true},  {201211, 127, 0, false}, {223000, 56, 0, true},   {223000, 20, 0, false},
      {221080, 68, 0, true},   {221080, 64, 0, false},  {221080, 70, 0, false},  {221080, 64 + 27 * 4, 0, true},
      {221080, 64 + 28 * 4, 0, false}, {229510, 20, 0, true}, {229510, 19, 0, false}, {999999, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RequestSizeOk(c.code, c.size, c.kind), c.ok) << c.code << " of " << c.size << " bytes";
}

std::vector<std::uint8_t> ThrowBody(std::int32_t type, std::vector<std::int32_t> ids) {
  std::vector<std::uint8_t> body(64 + 4 * ids.size(), 0);
  PutWord(body, 48, type);
  PutWord(body, 60, static_cast<std::int32_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) PutWord(body, 64 + 4 * i, ids[i]);
  return body;
}

TEST(ServerRecords, ThrowBodies) {
  ThrowRecord t;
  auto body = ThrowBody(kPlayPair, {3, 57});
  ASSERT_TRUE(ReadThrowRequest(body.data(), body.size(), t));
  EXPECT_EQ(t.play.count, 2);
  EXPECT_EQ(t.play.ids[1], 57);
  EXPECT_EQ(t.play.ids[2], -1);
  // A count that disagrees with the body's length, a count of 0, and a type outside what may be
  // thrown (any cards) are refused; a claimed mask of several types is narrowed.
  body = ThrowBody(kPlayPair, {3, 57});
  PutWord(body, 60, 1);
  EXPECT_FALSE(ReadThrowRequest(body.data(), body.size(), t));
  body = ThrowBody(kPlaySingle, {3});
  PutWord(body, 60, 0);
  EXPECT_FALSE(ReadThrowRequest(body.data(), body.size(), t));
  body = ThrowBody(static_cast<std::int32_t>(kPlayAnyCards), {3});
  EXPECT_FALSE(ReadThrowRequest(body.data(), body.size(), t));
  body = ThrowBody(-1, {3});
  ASSERT_TRUE(ReadThrowRequest(body.data(), body.size(), t));
  EXPECT_EQ(static_cast<std::uint32_t>(t.play.type), kViewPlayMask);
}

TEST(ServerRecords, EnterChatAndGameMessages) {
  std::vector<std::uint8_t> enter(108, 0);
  PutWord(enter, 0, 42);
  PutWord(enter, 12, 1);
  PutWord(enter, 20, 2);
  EnterRoomRequest r;
  ASSERT_TRUE(ReadEnterRoom(enter.data(), enter.size(), 0, r));
  EXPECT_EQ(r.userId, 42);
  EXPECT_EQ(r.chair, 2);
  std::memset(enter.data() + 24, 'x', 32);  // machine id without its NUL
  EXPECT_FALSE(ReadEnterRoom(enter.data(), enter.size(), 0, r));
  std::memset(enter.data() + 24, 0, 32);
  PutWord(enter, 56, 2);
  EXPECT_FALSE(ReadEnterRoom(enter.data(), enter.size(), 0, r));

  // A room whose enter request carries the own entry: the name comes from it, bounded.
  std::vector<std::uint8_t> withEntry(244, 0);
  std::memcpy(withEntry.data(), enter.data(), 108);
  PutWord(withEntry, 56, 0);
  std::memset(withEntry.data() + 108 + 36, 'n', 40);
  EXPECT_FALSE(ReadEnterRoom(withEntry.data(), withEntry.size(), 0, r));
  ASSERT_TRUE(ReadEnterRoom(withEntry.data(), withEntry.size(), kRoomKindPlayerEntry, r));
  EXPECT_EQ(r.name, std::string(32, 'n'));

  std::vector<std::uint8_t> chat(128, 0);
  std::string text;
  EXPECT_FALSE(ReadChatText(chat.data(), chat.size(), text));  // empty
  std::memcpy(chat.data() + 48, "hello", 5);
  ASSERT_TRUE(ReadChatText(chat.data(), chat.size(), text));
  EXPECT_EQ(text, "hello");
  std::memset(chat.data() + 48, 'a', 80);  // no NUL inside the text field
  EXPECT_FALSE(ReadChatText(chat.data(), chat.size(), text));

  GameMessage m;
  auto judge = BuildGameMessage(1, 42, kGameMsgJudge, {2, 0});
  ASSERT_TRUE(ReadGameMessage(judge.data(), judge.size(), m));
  EXPECT_EQ(m.payload.size(), 8u);
  auto shortJudge = BuildGameMessage(1, 42, kGameMsgJudge, {2});
  EXPECT_FALSE(ReadGameMessage(shortJudge.data(), shortJudge.size(), m));
  auto lying = BuildGameMessage(1, 42, kGameMsgAutoOn, {2});
  PutWord(lying, 16, 400);
  EXPECT_FALSE(ReadGameMessage(lying.data(), lying.size(), m));
  auto serverOnly = BuildGameMessage(1, 42, kGameMsgPlayerBack, {2});
  EXPECT_FALSE(ReadGameMessage(serverOnly.data(), serverOnly.size(), m));
}

TEST(ServerConfig, TheSampleSettingsLoad) {
  ServerConfig config;
  std::string error;
  ASSERT_TRUE(LoadServerConfig(ZELK_SERVER_SAMPLE_INI, config, error)) << error;
  EXPECT_EQ(config.host, "127.0.0.1");
  EXPECT_EQ(config.key.size(), 16u);
  ASSERT_EQ(config.rooms.size(), 4u);
  EXPECT_NE(config.FindRoom(config.rooms[0].id), nullptr);
  ASSERT_NE(config.FindRoom(2), nullptr);
  EXPECT_TRUE(config.FindRoom(2)->match);
  EXPECT_EQ(config.FindRoom(3)->kind, 192);
  EXPECT_FALSE(LoadServerConfig("no-such-settings.ini", config, error));
}

TEST(ServerConfig, KeyIsThirtyTwoHexDigits) {
  std::vector<std::uint8_t> key;
  ASSERT_TRUE(ParseKey("000102030405060708090a0B0c0d0e0f", key));
  ASSERT_EQ(key.size(), 16u);
  EXPECT_EQ(key[11], 0x0b);
  EXPECT_FALSE(ParseKey("00010203", key));
  EXPECT_FALSE(ParseKey("000102030405060708090a0b0c0d0e0g", key));
}

}  // namespace

#include "peers/server/ZelkServer.h"

namespace {

using namespace zsrv;

TEST(ServerRecords, TransferAnswers) {
  struct Case {
    const char* field;  // nullptr: 24 bytes of '7' without a NUL
    bool ok;
    std::int32_t answer;
  };
  const Case cases[] = {
      {"", true, 0},           {"12345678", true, 12345678}, {"199999998", true, 199999998},
      {"1999999980", false, 0}, {"12a4", false, 0},          {"-5", false, 0},
      {" 5", false, 0},         {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> body(112, 0);
    PutWord(body, 20, 300);
    if (c.field) std::memcpy(body.data() + 24, c.field, std::strlen(c.field));
    else std::memset(body.data() + 24, '7', 24);
    TransferRequest r;
    ASSERT_EQ(ReadTransfer(body.data(), body.size(), r), c.ok) << (c.field ? c.field : "unterminated");
    if (c.ok) {
      EXPECT_EQ(r.amount, 300);
      EXPECT_EQ(r.answer, c.answer);
    }
  }
  std::vector<std::uint8_t> shortBody(108, 0);
  TransferRequest r;
  EXPECT_FALSE(ReadTransfer(shortBody.data(), shortBody.size(), r));
}

// The user table takes only whole numbers from its file (a score may be negative), gives a key
// a section lacks the starting amount, keeps other sections out, and reads back what it wrote.
TEST(SafeBoxLedger, ReadsOnlyWholeAmountsAndRoundTrips) {
  const auto dir = std::filesystem::temp_directory_path() / ("zelk_ledger_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZeLkBox.ini").string();
  std::ofstream(path) << "[User5]\nBalance=700\nSilver=-3\nPin=12x\nScore=-2\n"
                         "[User6]\nBalance=99999999999\nSilver=40\nPin=123456789\nScore=--1\nWon=-1\n"
                         "[User7]\nBalance=1\nPin=42\nName=\xE7\x8E\xA9\xE5\xAE\xB6" "A\nPlayed=9\n"
                         "[Users]\nBalance=9\n[User0]\nBalance=9\n[Other]\nBalance=9\n";
  CSafeBoxLedger ledger;
  ledger.Load(path, 100, 10);
  struct Want {
    std::int32_t user, balance, silver, pin, score, won, played;
  };
  const Want wants[] = {{5, 700, 0, 0, -2, 0, 0}, {6, 0, 40, 0, 0, 0, 0}, {7, 1, 10, 42, 0, 0, 9}};
  for (const Want& w : wants) {
    ASSERT_TRUE(ledger.Has(w.user)) << w.user;
    const SafeBoxAccount& a = ledger.Get(w.user);
    EXPECT_EQ(a.balance, w.balance) << w.user;
    EXPECT_EQ(a.silver, w.silver) << w.user;
    EXPECT_EQ(a.pin, w.pin) << w.user;
    EXPECT_EQ(a.score, w.score) << w.user;
    EXPECT_EQ(a.won, w.won) << w.user;
    EXPECT_EQ(a.played, w.played) << w.user;
  }
  // The name is kept in UTF-8 and held in GBK.
  EXPECT_EQ(ledger.Get(7).name, "\xCD\xE6\xBC\xD2" "A");
  EXPECT_EQ(ledger.Get(5).name, "");
  EXPECT_FALSE(ledger.Has(0));
  EXPECT_EQ(ledger.Get(8).balance, 100);  // a new user starts with the given amounts
  EXPECT_EQ(ledger.Get(8).silver, 10);
  ledger.Get(7).balance = 2147483647;
  ASSERT_TRUE(ledger.Save());

  CSafeBoxLedger again;
  again.Load(path, 0, 0);
  EXPECT_TRUE(again.Has(8));
  EXPECT_EQ(again.Get(7).balance, 2147483647);
  EXPECT_EQ(again.Get(7).pin, 42);
  EXPECT_EQ(again.Get(8).silver, 10);
  EXPECT_EQ(again.Get(7).name, "\xCD\xE6\xBC\xD2" "A");
  EXPECT_EQ(again.Get(5).score, -2);
  EXPECT_FALSE(again.Has(0));
  std::filesystem::remove_all(dir);
}

// The hall and the server share the file: the hall's new users reach a running server, a user's
// own keys stay as they are when the hall starts again, and the server's write keeps the hall's.
TEST(SafeBoxLedger, TheHallAndTheServerShareTheTable) {
  const auto dir = std::filesystem::temp_directory_path() / ("zelk_users_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ZeLkBox.ini").string();
  CSafeBoxLedger server;
  server.Load(path, 500, 50);  // no file yet
  ASSERT_TRUE(CSafeBoxLedger::AddUser(path, {777, "Player", 10000, 0}));
  ASSERT_TRUE(CSafeBoxLedger::AddUser(path, {778, "Looker", -5, 3}));
  EXPECT_FALSE(CSafeBoxLedger::AddUser(path, {0, "nobody", 1, 1}));
  SafeBoxAccount& a = server.Get(777);
  EXPECT_EQ(a.name, "Player");
  EXPECT_EQ(a.silver, 10000);
  EXPECT_EQ(a.balance, 500);  // the hall does not know the box: a new user's
  a.silver = 9976;
  a.score = -2;
  ASSERT_TRUE(server.Save());
  // The hall starting again with other settings changes nothing the table has.
  ASSERT_TRUE(CSafeBoxLedger::AddUser(path, {777, "Other", 10000, 0}));
  SafeBoxAccount seen;
  ASSERT_TRUE(CSafeBoxLedger::ReadUser(path, 777, seen));
  EXPECT_EQ(seen.name, "Player");
  EXPECT_EQ(seen.silver, 9976);
  EXPECT_EQ(seen.score, -2);
  ASSERT_TRUE(CSafeBoxLedger::ReadUser(path, 778, seen));
  EXPECT_EQ(seen.name, "Looker");
  EXPECT_EQ(seen.silver, 0);
  EXPECT_EQ(seen.score, 3);
  EXPECT_FALSE(CSafeBoxLedger::ReadUser(path, 779, seen));
  std::filesystem::remove_all(dir);
}

class Recorder : public ServerOutput {
 public:
  struct Sent {
    ConnId connection;
    std::uint32_t requestId, code;
  };
  void Reply(ConnId connection, std::uint32_t requestId, std::uint32_t code,
             const std::vector<std::uint8_t>&) override {
    replies.push_back({connection, requestId, code});
  }
  void Notify(ConnId, std::uint32_t, const std::vector<std::uint8_t>&) override { ++notes; }
  void Disconnect(ConnId) override {}
  std::vector<Sent> replies;
  int notes = 0;
};

// Every request gets exactly one reply when its client waits, and none when it does not, whatever
// its id, size or content, before and after entering a table and during a game.
TEST(ServerCore, ARequestIsAnsweredOnceAndOnlyWhenItsClientWaits) {
  ServerConfig config;
  config.key.assign(16, 7);
  config.iniPath = "no-such-settings.ini";
  config.rooms.push_back(RoomConfig{1, "r", 1, 0, 0, 1});
  Recorder out;
  plat::ManualClock clock(1000);
  plat::SeededRandom random(3);
  CZelkServerCore core(config, out, clock, random);
  const std::uint32_t codes[] = {201001, 200110, 201020, 201125, 201130, 201140, 201160, 201162, 201165,
                                 201200, 201210, 201211, 201212, 201213, 201300, 221080, 223000, 229510,
                                 229550, 200040, 401000, 201161, 201180, 201220, 201221, 201230, 201231,
                                 201232, 201302, 229560, 401100, 12345};
  std::vector<std::uint8_t> enter(108, 0);
  PutWord(enter, 0, 9);
  PutWord(enter, 12, 1);
  std::uint32_t id = 0;
  for (int phase = 0; phase < 3; ++phase) {
    if (phase == 1) core.OnRequest(1, 200110, ++id, true, enter.data(), enter.size());
    if (phase == 2) {
      std::vector<std::uint8_t> start(32, 0);
      core.OnRequest(1, 201160, ++id, false, start.data(), start.size());
      ASSERT_TRUE(core.View(1, 0).playing);
    }
    for (std::uint32_t code : codes) {
      // Starting and leaving change the phase: they are sent once the phases are done.
      if (phase > 0 && (code == 201160 || code == 201125)) continue;
      for (std::size_t size : {0, 16, 20, 32, 40, 56, 68, 96, 108, 128, 300}) {
        std::vector<std::uint8_t> body(size + 1, 0xff);
        for (bool wait : {true, false}) {
          out.replies.clear();
          core.OnRequest(1, code, ++id, wait, body.data(), size);
          ASSERT_EQ(out.replies.size(), wait ? 1u : 0u) << code << " of " << size << " bytes";
          if (wait) {
            EXPECT_EQ(out.replies[0].requestId, id);
          }
        }
      }
    }
  }
  ASSERT_TRUE(core.View(1, 0).playing);
  std::vector<std::uint8_t> leave(96, 0);
  out.replies.clear();
  core.OnRequest(1, 201125, ++id, true, leave.data(), leave.size());
  ASSERT_EQ(out.replies.size(), 1u);
  EXPECT_EQ(out.replies[0].code, 10u);
  EXPECT_FALSE(core.View(1, 0).playing);
  EXPECT_EQ(core.View(1, 0).seatKind, (std::array<int, 4>{0, 0, 0, 0}));
  core.OnClosed(1);
}

// Silver stays put while a game runs at the table; it moves again once the game is gone.
TEST(ServerCore, NoTransferDuringAGame) {
  const auto dir = std::filesystem::temp_directory_path() / ("zelk_box_game_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ServerConfig config;
  config.key.assign(16, 7);
  config.ledgerPath = (dir / "ZeLkBox.ini").string();
  config.rooms.push_back(RoomConfig{1, "r", 1, kRoomOptionSilverTransfer, kRoomKindSilverTransfer, 1});
  Recorder out;
  plat::ManualClock clock(1000);
  plat::SeededRandom random(3);
  CZelkServerCore core(config, out, clock, random);
  std::vector<std::uint8_t> enter(108, 0);
  PutWord(enter, 0, 9);
  PutWord(enter, 12, 1);
  std::uint32_t id = 0;
  core.OnRequest(1, 200110, ++id, true, enter.data(), enter.size());
  std::vector<std::uint8_t> deposit(112, 0);
  PutWord(deposit, 20, 10);
  PutWord(deposit, 84, 1);
  const auto code = [&](std::uint32_t request, std::vector<std::uint8_t>& body) {
    out.replies.clear();
    core.OnRequest(1, request, ++id, true, body.data(), body.size());
    return out.replies.size() == 1 ? out.replies[0].code : 0u;
  };
  EXPECT_EQ(code(200042, deposit), 10u);
  std::vector<std::uint8_t> start(32, 0);
  core.OnRequest(1, 201160, ++id, false, start.data(), start.size());
  ASSERT_TRUE(core.View(1, 0).playing);
  EXPECT_EQ(code(200042, deposit), 229601u);
  EXPECT_EQ(code(200041, deposit), 229601u);
  EXPECT_EQ(core.Ledger().Path(), config.ledgerPath);
  std::vector<std::uint8_t> leave(96, 0);
  EXPECT_EQ(code(201125, leave), 10u);
  EXPECT_EQ(code(200042, deposit), 60039u);  // no longer at a table
  core.OnClosed(1);
  std::filesystem::remove_all(dir);
}

}  // namespace
