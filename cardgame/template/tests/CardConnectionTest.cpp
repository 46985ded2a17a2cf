// The card-game requests: their wire bytes, the time-outs, the failure codes, and a game against
// the stand-in server over loopback (a first-hint throw, a refused throw, a pass, a judge step).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/tests/DeliveredNotes.h"
#include "cardgame/template/tests/ServerLink.h"
#include "frame/app/GameApp.h"
#include "frame/app/RequestRecords.h"
#include "frame/app/tests/OwnSeatStart.h"
#include "peers/server/Robot.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "platform/msg/Queue.h"
#include "rules/ZelkPatterns.h"

namespace {

// The server's ini and the client's room entry both take this key, so the two ends agree on it.
constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";

// Copies the four bytes instead of casting the pointer, so any offset works whatever its
// alignment; the value is read in the host's byte order.
std::int32_t Word(const std::uint8_t* p, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

// An app with no user interface: the frame's callbacks for replies, chat, the quit box and the
// idle timer do nothing, so requests can run without a window.
class TestApp : public CGameApp {
 public:
  TestApp() : CGameApp("zelk", 21297, {}) { SetMachineUniqueID("M-0123456789"); }
  // Seats the app in two steps: the command line gives user, table and chair, then the start
  // record gives the same again plus the room, which the command line does not carry.
  void Start(int userId, int table, int chair, int roomId) {
    SetCommandLineGbk(OwnSeatCommandLine(userId, table, chair, 0));
    ASSERT_TRUE(ParseCommandLine());
    const std::vector<std::uint8_t> start = OwnSeatStartRecord(userId, table, chair, roomId);
    ApplyStartupRecord(start.data(), start.size());
  }
  void FrameEnterReply(int) override {}
  void AddChatText(const std::string&) override {}
  void ShowQuitMessageBox(const std::string&, int, int, const std::string&) override {}
  void StopIdleTimer() override {}
};

// Sets only type, count and the first id; mask, key and the other ids stay as ClearPlay leaves
// them.
PlayRecord Single(int id) {
  PlayRecord p;
  ClearPlay(p);
  p.type = kPlaySingle;
  p.count = 1;
  p.ids[0] = id;
  return p;
}

// ---- Wire layout and local failures ----

TEST(CardRecords, ThrowSendsTheHeadAndTheCountedIdsOnly) {
  // The size is 64 + 4 * count with the count held to 0..64: 27 gives 64 + 108 = 172, -5 gives 64,
  // and both 65 and 1000 give 64 + 256 = 320.
  struct Case {
    int count;
    std::size_t size;
  } cases[] = {{1, 68}, {27, 172}, {0, 64}, {-5, 64}, {65, 320}, {1000, 320}};
  for (const Case& c : cases) {
    ThrowRecord record{};
    record.userId = 7;
    record.roomId = 3;
    record.table = 2;
    record.chair = 1;
    record.nextChair = 2;
    record.pointsWon = 99;  // broadcast-only fields stay zero in a request
    record.nextPassed = 1;
    // Each slot gets its own value, so a shifted or skipped id shows up: the word at offset 64 + 4
    // * i must read 100 + i.
    for (int i = 0; i < kPlayMaxCards; ++i) record.play.ids[i] = 100 + i;
    record.play.type = kPlaySingle;
    record.play.mask = 0x55;
    record.play.key = 0x1234;
    record.play.count = c.count;
    std::uint8_t out[sizeof(ThrowRecord)];
    // The fill is nonzero so that the zeros expected below can only come from the writer, which
    // has to clear the whole buffer and not just the part it sends.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(WriteThrowRequest(record, out), c.size) << c.count;
    EXPECT_EQ(ThrowRequestSize(record), c.size);
    EXPECT_EQ(Word(out, 0), 7);
    EXPECT_EQ(Word(out, 4), 3);
    EXPECT_EQ(Word(out, 8), 2);
    EXPECT_EQ(Word(out, 12), 1);
    EXPECT_EQ(Word(out, 20), 2);
    for (std::size_t off = 28; off < 48; off += 4) EXPECT_EQ(Word(out, off), 0) << off;
    EXPECT_EQ(Word(out, 48), kPlaySingle);
    EXPECT_EQ(Word(out, 52), 0x55);
    EXPECT_EQ(Word(out, 56), 0x1234);
    // The count on the wire is the limited one, not the caller's: a count of 1000 is written as 64
    // and -5 as 0.
    EXPECT_EQ(Word(out, 60), static_cast<std::int32_t>((c.size - 64) / 4));
    for (std::size_t off = 64; off < c.size; off += 4) EXPECT_EQ(Word(out, off), 100 + (off - 64) / 4);
    // Nothing of the ids beyond the count leaks into the buffer.
    for (std::size_t off = c.size; off < sizeof out; off += 4) EXPECT_EQ(Word(out, off), 0);
  }
}

TEST(CardRecords, PassPutsTheChairBeforeTheTable) {
  PassRecord record{};
  record.userId = 7;
  record.roomId = 3;
  record.chair = 1;
  record.table = 2;
  record.nextChair = -1;
  // These two are set to 1 so that the zeros checked from offset 20 on prove the request leaves
  // them out.
  record.trickOver = 1;
  record.showHand = 1;
  std::uint8_t out[kPassRequestSize];
  WritePassRequest(record, out);
  EXPECT_EQ(Word(out, 0), 7);
  EXPECT_EQ(Word(out, 4), 3);
  // Chair at 8 and table at 12 is the reverse of the throw request, which has the table at 8 and
  // the chair at 12.
  EXPECT_EQ(Word(out, 8), 1);
  EXPECT_EQ(Word(out, 12), 2);
  EXPECT_EQ(Word(out, 16), -1);
  for (std::size_t off = 20; off < sizeof out; off += 4) EXPECT_EQ(Word(out, off), 0) << off;
}

TEST(CardConnectionLocal, TimeoutsAndFailuresWithoutALink) {
  TestApp app;
  app.Start(555, 2, 1, 3);
  CCardConnection link(&app);
  CGameConnection frame(&app);
  // Ids up to 220000 get whatever the frame's connection answers; from 220001 on the card
  // connection gives its own 5.
  EXPECT_EQ(link.GetRequestTimeout(220000), frame.GetRequestTimeout(220000));
  EXPECT_EQ(link.GetRequestTimeout(201001), frame.GetRequestTimeout(201001));
  EXPECT_EQ(link.GetRequestTimeout(220001), 5);
  EXPECT_EQ(link.GetRequestTimeout(229510), 5);
  EXPECT_EQ(link.GetRequestTimeout(-1), 5);  // compared unsigned

  std::string text = "old";
  ThrowRecord t{};
  t.play = Single(3);
  EXPECT_EQ(link.SendThrow(text, t), kCardRequestFailed);
  EXPECT_FALSE(text.empty());  // the frame's "not connected" text
  PassRecord p{};
  EXPECT_EQ(link.SendPass(text, p), kCardRequestFailed);
  EXPECT_EQ(link.SendGameData(19840327, 0, nullptr, 1), kCardRequestFailed);
  // Here 0 means that nothing was sent, while SendGameData without a reply returns 0 for success;
  // the two kinds of result must not be mixed up.
  EXPECT_EQ(link.SendShowHandChoice(0, 1), 0);
  int code = 0, length = 4;
  const int payload = 1;
  // `length` goes in as the payload's size and comes out as the reply's, so a failed call must set
  // it to 0 along with the null block.
  EXPECT_EQ(link.SendGameDataWait(19840327, code, length, &payload), nullptr);
  EXPECT_EQ(code, kCardRequestFailed);
  EXPECT_EQ(length, 0);
  // A payload length the caller got wrong is refused before anything is built.
  length = -1;
  EXPECT_EQ(link.SendGameDataWait(19840327, code, length, &payload), nullptr);
  EXPECT_EQ(code, kCardRequestFailed);
  EXPECT_EQ(link.SendGameData(19840327, 8, nullptr, 0), kCardRequestFailed);
  // Requests without a reply report that nothing went out, like the waited ones.
  EXPECT_EQ(link.SendGameData(19840327, 0, nullptr, 0), kCardRequestFailed);
  EXPECT_EQ(link.SendRequest229550(), 0);
  EXPECT_EQ(link.SendCardViewAnswer(9, 1), 0);
  // The report's id is the frame's: its result is the frame's call's.
  EXPECT_EQ(link.ReportException(229500, nullptr, 0), 0);
}

// ---- A game against the stand-in server ----

class CardServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name and process id make the file name unique, so test processes running side by side
    // do not overwrite each other's ini.
    ini_ = ::testing::TempDir() + "ZeLkSvr-card-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid()) +
           ".ini";
    WriteServerIni(ini_, kKeyHex);
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini_, config_, error)) << error;
    // The server runs on the manual clock and the seeded random source, so its time moves only
    // when WaitTurn advances it.
    server_ = std::make_unique<zsrv::CZelkServer>(config_, &clock_, &random_);
    ASSERT_TRUE(server_->Start());
    app_.Start(777, 0, 1, 3);
    link_ = std::make_unique<CCardConnection>(&app_);
    // A failed ASSERT inside a helper only leaves that helper; this wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(EnterServerRoom(*link_, app_, kKeyHex, server_->Port()));
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, hence the null checks. Deliveries are
    // dropped only after link and server have stopped, so none is left for the next test.
    if (link_) link_->Disconnect();
    if (server_) server_->Stop();
    DropDeliveries();
    std::remove(ini_.c_str());
  }
  // The next notification the link handed this thread, if any.
  bool Next(Note& out) { return NextNote(out); }
  // Follows the game until it is this chair's turn to act; robots play on the clock meanwhile.
  bool WaitTurn() {
    // At most 3000 rounds of 2 ms, about six seconds of real time, while the manual clock moves by
    // 5 each round. The sleep gives the server's side real time to work. All waiting notes are
    // applied before the turn is looked at, so a later note can still take the turn away.
    for (int step = 0; step < 3000; ++step) {
      Note n;
      while (Next(n)) Apply(n);
      if (current_ == chair_) return true;
      clock_.Advance(5);
      usleep(2000);
    }
    return false;
  }
  void Apply(const Note& n) {
    // Records are copied only when their size fits exactly; a note of another size changes
    // nothing.
    if (n.code == kNotifyGameStart && n.data.size() == sizeof(StartRecord)) {
      StartRecord s;
      std::memcpy(&s, n.data.data(), sizeof s);
      hand_.clear();
      for (int id : s.ownHand)
        if (id >= 0) hand_.insert(id);
      current_ = s.currentChair;
      // Each game opens with a judge step, which stays due until a judge message arrives or the
      // test has sent its own.
      judge_ = true;
      started_ = true;
    } else if (n.code == kNotifyGameMessage && n.data.size() >= 20 && Word(n.data.data(), 8) == kGameMsgJudge) {
      judge_ = false;
    } else if (n.code == kNotifyCardsThrown && n.data.size() == sizeof(ThrowRecord)) {
      ThrowRecord t;
      std::memcpy(&t, n.data.data(), sizeof t);
      lastChair_ = t.chair;
      last_ = t.play;
      // Own cards leave the hand when the server announces the play, not when the request goes
      // out, so a refused throw costs nothing.
      if (t.chair == chair_)
        for (int i = 0; i < t.play.count && i < kPlayMaxCards; ++i) hand_.erase(t.play.ids[i]);
      current_ = t.nextChair;
      if (current_ == chair_) passed_ = t.nextPassed;
    } else if (n.code == kNotifyPassed && n.data.size() == sizeof(PassRecord)) {
      PassRecord p;
      std::memcpy(&p, n.data.data(), sizeof p);
      // A closed trick leaves nothing to beat. `last_` keeps the old play, but Hint ignores it
      // while `lastChair_` is -1.
      if (p.trickOver) lastChair_ = -1;
      current_ = p.nextChair;
      if (current_ == chair_) passed_ = p.nextPassed;
    } else if (n.code == kNotifyGameEnd) {
      over_ = true;
      // With no chair to act, WaitTurn cannot return true again until another game starts.
      current_ = -1;
    }
  }
  ThrowRecord Throw(const PlayRecord& play) const {
    ThrowRecord t{};
    t.userId = app_.GetUserID();
    t.roomId = app_.GetRoomID();
    t.table = app_.GetTableNo();
    t.chair = chair_;
    t.nextChair = (chair_ + 1) % 4;
    t.play = play;
    return t;
  }
  // Asks the chooser of the server's robots for a play from the tracked hand, with no play to beat
  // on an open trick. The generator is seeded afresh on each call, so the same state gives the
  // same hint; false means no play was found.
  bool Hint(PlayRecord& play) {
    std::vector<int> ids(hand_.begin(), hand_.end());
    plat::SeededRandom rng(1);
    return zsrv::ChooseRobotPlay(patterns_, lastChair_ == -1 ? nullptr : &last_, passed_, ids.data(),
                                 static_cast<int>(ids.size()), rng, &play);
  }

  std::string ini_;
  zsrv::ServerConfig config_;
  // Clock and random source are declared before the server, which gets pointers to them, so they
  // are destroyed after it. The app stands before the link for the same reason.
  plat::ManualClock clock_;
  plat::SeededRandom random_{7};
  std::unique_ptr<zsrv::CZelkServer> server_;
  TestApp app_;
  std::unique_ptr<CCardConnection> link_;
  ZelkPatterns patterns_;
  // Must match the chair given to `app_.Start` in SetUp.
  const int chair_ = 1;
  std::set<int> hand_;
  int current_ = -1;
  bool judge_ = false, started_ = false, over_ = false;
  int lastChair_ = -1, passed_ = 0;
  PlayRecord last_{};
};

TEST_F(CardServerTest, HintThrowAcceptedBadThrowRefusedAndPass) {
  std::string text;
  ASSERT_EQ(link_->Send201160(text), 1) << text;
  bool threwHint = false, refused = false, passed = false;
  // Each round handles one own turn or one step of it, and the loop ends as soon as a hint throw,
  // a refusal and a pass have all been seen. The limit of 200 keeps a game that never offers one
  // of them from running on.
  for (int turn = 0; turn < 200 && !(threwHint && refused && passed); ++turn) {
    ASSERT_TRUE(WaitTurn()) << "the game never came to this chair";
    ASSERT_FALSE(over_);
    if (judge_) {
      // The judge step is a game message with a reply block that passes to the caller.
      const std::int32_t payload[2] = {chair_, 0};
      int code = 0, length = sizeof payload;
      char* reply = link_->SendGameDataWait(kGameMsgJudge, code, length, payload);
      ASSERT_NE(reply, nullptr);
      EXPECT_EQ(code, kReplyOk);
      ASSERT_EQ(length, 28);
      EXPECT_EQ(Word(reinterpret_cast<std::uint8_t*>(reply), 8), kGameMsgJudge);
      // The reply block now belongs to the caller; it is wrapped in a message only so that the
      // library's own function can free it.
      PexMessage owned;
      owned.data = reinterpret_cast<std::uint8_t*>(reply);
      owned.length = length;
      PexFreeMessageData(&owned);
      judge_ = false;
      continue;
    }
    if (!refused) {
      // A card another seat holds: refused with the server's code, the turn stays.
      int foreign = 0;
      while (hand_.count(foreign)) ++foreign;
      text = "stale";
      EXPECT_EQ(link_->SendThrow(text, Throw(Single(foreign))), static_cast<int>(kReplyFailed));
      refused = true;
      continue;
    }
    PlayRecord play;
    // `passed` is the test's own mark that a pass went through, while `passed_` is what the server
    // reported and only feeds Hint. The first trick led by another chair is passed; otherwise a
    // hint is thrown.
    if (lastChair_ != -1 && !passed) {
      PassRecord p{};
      p.userId = app_.GetUserID();
      p.roomId = app_.GetRoomID();
      p.chair = chair_;
      p.table = app_.GetTableNo();
      p.nextChair = lastChair_;
      ASSERT_EQ(link_->SendPass(text, p), static_cast<int>(kReplyOk)) << text;
      passed = true;
    } else {
      ASSERT_TRUE(Hint(play));
      ASSERT_EQ(link_->SendThrow(text, Throw(play)), static_cast<int>(kReplyOk)) << "first hint refused";
      EXPECT_TRUE(text.empty()) << text;
      threwHint = true;
    }
    current_ = -1;  // until the server says whose turn it is
  }
  EXPECT_TRUE(threwHint);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(passed);
  // Exactly one refusal, the foreign card, shows that the server took the judge step, the pass and
  // the hints without complaint.
  EXPECT_EQ(server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); }), 1);
}

TEST_F(CardServerTest, GameMessagesWithoutAndWithReply) {
  // Out of a game: the server refuses the game message with its code, which comes back as it is.
  const std::int32_t payload[1] = {chair_};
  const int code = link_->SendGameData(kGameMsgAutoOn, sizeof payload, payload, 1);
  EXPECT_NE(code, kCardRequestFailed);
  EXPECT_NE(code, static_cast<int>(kReplyOk));
  // Without a reply the call succeeds whatever the server does with it.
  EXPECT_EQ(link_->SendGameData(kGameMsgAutoOn, 0, nullptr, 0), 0);
  // With a live link the report returns 1, against 0 in the test without one.
  EXPECT_EQ(link_->ReportException(229500, nullptr, 0), 1);
}

}  // namespace
