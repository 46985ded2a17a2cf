// The frame's requests against the stand-in game server over loopback, and the reply texts and
// mirror effects for answers that server does not give, from scripted replies.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/RequestRecords.h"
#include "frame/app/tests/OwnSeatStart.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "platform/msg/Queue.h"

namespace {

// Drives CGameConnection's requests through a TestApp that records what the frame would show, in
// two ways. RequestServerTest starts a CZelkServer for each test, and Link takes a connection
// through key, codec, connect and version check before the test sends its request; results are
// read from the app and from the server's table. RequestReplyTest overrides ProcessRequest
// instead: a test scripts a code and body, makes the call, then checks the return value, text,
// sent bytes and app state. Client and server of the loopback tests share this key.
constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";

// The app of one user, as the hall would start it: command line and start-up record.
class TestApp : public CGameApp {
 public:
  // The machine id is fixed here because the leave request and the safe box query carry it, and
  // tests compare the sent bytes with it.
  TestApp() : CGameApp("zelk", 21297, {}) { SetMachineUniqueID("M-0123456789"); }
  void Start(int userId, int table, int chair, int watch, int roomId, int kind, int options = 0) {
    SetCommandLineGbk(OwnSeatCommandLine(userId, table, chair, watch));
    ASSERT_TRUE(ParseCommandLine());
    // The record takes roomId before watch, while the command line above takes watch right after
    // chair. All are plain ints, so a swapped pair would still compile.
    const std::vector<std::uint8_t> start = OwnSeatStartRecord(userId, table, chair, roomId, watch, kind, options);
    ApplyStartupRecord(start.data(), start.size());
  }
  void FrameEnterReply(int which) override { enterReply = which; }
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  // Joins every argument with bars so that one comparison covers the text and all parameters.
  // ShowSilverOffer writes the same string with one more field, the amount, so the field count
  // also tells which of the two was called last.
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    box = text + "|" + std::to_string(seconds) + "|" + std::to_string(flags) + "|" + face;
  }
  bool HasInputBar() const override { return true; }
  void ShowSilverOffer(const std::string& text, int amount, int seconds, int flags, const std::string& face) override {
    box = text + "|" + std::to_string(amount) + "|" + std::to_string(seconds) + "|" + std::to_string(flags) + "|" + face;
  }
  bool IsSilverTransferAllowed() const override { return transferAllowed; }
  void StopIdleTimer() override { ++idleStops; }
  // The tests expect 1 after a plain entry, 2 after reply 210210 and 3 after reply 210220; 0 means
  // no reply was passed on.
  int enterReply = 0;
  std::vector<std::string> chat;
  std::string box;
  bool transferAllowed = true;
  int idleStops = 0;
};

// ---- Against the stand-in server ----

class RequestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name and process id keep the file apart from those of other tests and of parallel runs.
    ini_ = ::testing::TempDir() + "ZeLkSvr-req-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + std::to_string(getpid()) + ".ini";
    std::ofstream f(ini_);
    // Port 0 lets the system pick a free port, which Link later asks the server for. Room 3 has no
    // Kind line, while room 4 has kind 64 for the test that sends the longer enter record.
    f << "[Server]\nPort=0\nLinkKey=" << kKeyHex
      << "\nRobotDelayMs=2\nJudgeDelayMs=2\nOfflineJudgeMs=3000\n[Rooms]\nCount=2\n[Room1]\nId=3\nTables=2\n"
         "[Room2]\nId=4\nTables=2\nKind=64\n[throwwait]\n3=30\n";
    // Closing flushes the text to disk; LoadServerConfig opens the file by name and could
    // otherwise read it incomplete.
    f.close();
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini_, config_, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config_, &clock_, &random_);
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    for (auto& c : links_) c->Disconnect();
    // TearDown also runs when an assertion in SetUp has failed, and then the server may not have
    // been created.
    if (server_) server_->Stop();
    std::remove(ini_.c_str());
  }
  // Returns a connection that is ready for requests. The order matters: the codec is set up after
  // the key, and the version check needs an open connection and the version set in the app. The
  // checks are EXPECT because gtest's ASSERT macros work only in functions that return void.
  CGameConnection& Link(TestApp& app) {
    links_.push_back(std::make_unique<CGameConnection>(&app));
    CGameConnection& c = *links_.back();
    std::vector<std::uint8_t> key;
    EXPECT_TRUE(ParseLinkKey(kKeyHex, key));
    c.SetLinkKey(key);  // notifications have no owner here: the link drops them
    EXPECT_TRUE(c.InitCodec());
    int proxyFailed = 0;
    EXPECT_TRUE(c.ConnectServer("", "127.0.0.1", server_->Port(), proxyFailed));
    app.SetVersion(4, 1);
    std::string text;
    int major = 0, minor = 0;
    EXPECT_EQ(c.CheckVersion(text, major, minor), 1) << text;
    return c;
  }
  // Reads table 0 of a room from the server's core, so a test can check what the server holds and
  // not just what the client's mirror says.
  zsrv::TableView View(int room) {
    return server_->WithCore([room](zsrv::CZelkServerCore& core) { return core.View(room, 0); });
  }

  std::string ini_;
  zsrv::ServerConfig config_;
  plat::ManualClock clock_;
  // The fixed seed gives each test the same random sequence on every run.
  plat::SeededRandom random_{7};
  std::unique_ptr<zsrv::CZelkServer> server_;
  // Held by pointer so that the reference Link returned stays valid when a later Link call makes
  // the vector grow.
  std::vector<std::unique_ptr<CGameConnection>> links_;
};

TEST_F(RequestServerTest, EnterSitAndLeave) {
  TestApp app;
  app.Start(777, 0, 1, 0, 3, 0);
  CGameConnection& link = Link(app);
  std::string text;
  ASSERT_EQ(link.EnterRoom(text), 1) << text;
  EXPECT_EQ(app.enterReply, 1);
  EXPECT_EQ(app.GetSeatedFlag(), 0);
  EXPECT_EQ(app.GetChairNo(), 1);
  // The idle table's record came whole into the mirror's buffer.
  const auto& record = app.GetTableRecord();
  // Fewer zeros than bytes means that at least one byte of the record was filled in.
  EXPECT_NE(std::count(record.begin(), record.end(), 0), static_cast<long>(record.size()));
  // Kind 1 marks a chair held by a user; the refusal test below sees 2 for a robot's chair.
  EXPECT_EQ(View(3).seatKind[1], 1);

  EXPECT_EQ(link.SendSeatAction(777, 1), 1);
  // Not playing: options come back under 10 and the answer is "no need to ask".
  EXPECT_EQ(link.RequestRoomOptions(text), 0);
  // The server does not serve a change of table: refused, no chat line.
  EXPECT_EQ(link.ChangeTable(text), 0);
  EXPECT_TRUE(app.chat.empty());

  // The server lets him go: FALSE, nothing to say, and the chair is free again.
  EXPECT_EQ(link.LeaveTable(text, 777, 1), 0);
  EXPECT_TRUE(text.empty());
  // Requires only that the chair is no longer the user's, and leaves open what the server makes of
  // it.
  EXPECT_NE(View(3).seatKind[1], 1);
}

TEST_F(RequestServerTest, RefusalsGiveTheirTexts) {
  TestApp first;
  first.Start(801, 0, 2, 0, 3, 0);
  std::string text;
  ASSERT_EQ(Link(first).EnterRoom(text), 1) << text;

  TestApp taken;  // the same chair
  taken.Start(802, 0, 2, 0, 3, 0);
  EXPECT_EQ(Link(taken).EnterRoom(text), 0);
  EXPECT_EQ(text, "对象已存在。");

  TestApp nowhere;  // no such table
  // Each room is configured with two tables, so table 9 is out of range.
  nowhere.Start(803, 9, 0, 0, 3, 0);
  EXPECT_EQ(Link(nowhere).EnterRoom(text), 0);
  EXPECT_EQ(text, "对象不存在。");

  TestApp nobody;  // no own record: nothing is sent
  // Fields six to eight are user 804, table 0 and chair 3. Only the command line is parsed and no
  // start-up record is applied, which is what leaves the app without its own entry.
  nobody.SetCommandLineGbk("7|127.0.0.1|0|1|0|804|0|3|0");
  ASSERT_TRUE(nobody.ParseCommandLine());
  // The previous refusal left the very text expected below, so without clearing it a call that set
  // no text would still pass.
  text.clear();
  EXPECT_EQ(Link(nobody).EnterRoom(text), 0);
  EXPECT_EQ(text, "对象不存在。");
  EXPECT_EQ(View(3).seatKind[3], 2);  // still the robot's
}

TEST_F(RequestServerTest, EnterWithOwnEntryInItsRoomKind) {
  TestApp app;
  // Kind 64 must match the Kind line of room 4 in SetUp. It makes EnterRoom add the user's
  // 136-byte entry to the 108-byte record: 108 + 136 = 244.
  app.Start(901, 0, 0, 0, 4, 64);
  std::string text;
  ASSERT_EQ(Link(app).EnterRoom(text), 1) << text;  // the server takes 244 bytes only in this kind
  EXPECT_EQ(View(4).seatKind[0], 1);
}

// ---- Scripted replies ----

class ScriptedConnection : public CGameConnection {
 public:
  using CGameConnection::CGameConnection;
  // Answers from the script without touching a socket. length is the request size on the way in
  // and the reply size on the way out. A return of 1 means only that a reply came, or that none
  // was wanted; whether the server agreed is in replyCode.
  int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                     char*& replyData, int waitReply) override {
    lastId = requestId;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Copied before length is overwritten with the reply size. Only the latest request is kept.
    sent.assign(p, p + length);
    replyData = nullptr;
    // A request that wants no reply succeeds whatever the script says, even with answers set to
    // false.
    if (!waitReply) {
      replyCode = 0;
      length = 0;
      return 1;
    }
    // Plays the timeout: code 1030, its text and a return of 0, with replyData left null.
    if (!answers) {
      replyCode = 1030;
      errorText = "请求处理超时。";
      return 0;
    }
    replyCode = code;
    if (code == static_cast<int>(kReplyServerText)) {  // as the real one: a text, and FALSE
      errorText = serverText;
      length = 0;
      return 0;
    }
    length = static_cast<int>(body.size());
    if (!body.empty()) {
      // Each reply is a fresh malloc'd copy that this class does not free, so it belongs to the
      // caller. With an empty body the pointer stays null and the length is 0.
      replyData = static_cast<char*>(std::malloc(body.size()));
      std::memcpy(replyData, body.data(), body.size());
    }
    GetErrorText(errorText, replyCode);
    return 1;
  }
  // Scripts the next replies, four bytes per word, so {12} gives a 4-byte body and {} none. The
  // script stays in force until changed, and answers and serverText are not reset here.
  void Reply(int c, std::vector<std::int32_t> words) {
    code = c;
    body.assign(words.size() * 4, 0);
    for (std::size_t i = 0; i < words.size(); ++i) WriteInt(body.data() + 4 * i, words[i]);
  }
  // Tests set this to 0 before a call that must be refused locally; if it is still 0 afterwards,
  // nothing was sent.
  int lastId = 0;
  std::vector<std::uint8_t> sent;
  bool answers = true;
  std::string serverText;
  int code = 0;
  std::vector<std::uint8_t> body;
};

// Gives each test user 555 at table 2, chair 1 of room 3, playing and with kind 0. app_ is
// declared before link_ because the connection is built with its address and must be destroyed
// first.
class RequestReplyTest : public ::testing::Test {
 protected:
  RequestReplyTest() { app_.Start(555, 2, 1, 0, 3, 0); }
  TestApp app_;
  ScriptedConnection link_{&app_};
  std::string text_;
};

TEST_F(RequestReplyTest, LeaveTableRefusalsKeepTheWindowOpen) {
  // The single word is the number of seconds to wait, which LeaveTable puts into its text. A
  // return of 1 means stay and 0 means the window may close.
  link_.Reply(210085, {12});
  EXPECT_EQ(link_.LeaveTable(text_, 555, 1), 1);
  EXPECT_EQ(text_, "系统已经为您分配了随机桌位，\r\n\r\n必须再等 12 秒钟才能离开。");
  ASSERT_EQ(link_.sent.size(), 96u);
  // The user who leaves, 555, is the app's own user, so the not-self field is 0.
  EXPECT_EQ(ReadInt(link_.sent.data(), 96, req::seat::kNotSelf), 0);
  EXPECT_EQ(ReadInt(link_.sent.data(), 96, req::seat::kOwnUserId), 555);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link_.sent.data()) + 32), "M-0123456789");

  link_.Reply(210086, {});
  EXPECT_EQ(link_.LeaveTable(text_, 555, 1), 1);
  EXPECT_EQ(text_, "生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)");

  link_.Reply(10, {});
  EXPECT_EQ(link_.LeaveTable(text_, 555, 1), 0);
  // text_ still held the refusal from the call before, so this shows that a granted leave empties
  // it.
  EXPECT_TRUE(text_.empty());
  link_.answers = false;  // no answer: leaving goes on
  EXPECT_EQ(link_.LeaveTable(text_, 555, 1), 0);
}

TEST_F(RequestReplyTest, EnterRecordSizes) {
  link_.Reply(210200, {1, 2, 3});
  ASSERT_EQ(link_.EnterRoom(text_), 1);
  ASSERT_EQ(link_.sent.size(), 108u);
  const std::uint8_t* s = link_.sent.data();
  EXPECT_EQ(ReadInt(s, 108, req::enter::kUserId), 555);
  EXPECT_EQ(ReadInt(s, 108, req::enter::kFlags), 0x20);
  EXPECT_EQ(ReadInt(s, 108, req::enter::kGameId), 7);
  EXPECT_EQ(ReadInt(s, 108, req::enter::kRoomId), 3);
  EXPECT_EQ(ReadInt(s, 108, req::enter::kTable), 2);
  EXPECT_EQ(ReadInt(s, 108, req::enter::kChair), 1);
  // The reply's third word sits at byte 2 × 4 = 8 and is found at the same offset in the table
  // record, so the body is copied from its start.
  EXPECT_EQ(ReadInt(app_.GetTableRecord().data(), 1096, 8), 3);

  TestApp kind6;
  kind6.Start(556, 2, 1, 0, 3, 64);
  ScriptedConnection link6(&kind6);
  link6.Reply(210200, {});
  ASSERT_EQ(link6.EnterRoom(text_), 1);
  ASSERT_EQ(link6.sent.size(), 244u);
  // The own entry follows the 108-byte base record, so its fields are found at 108 plus their
  // offset.
  EXPECT_EQ(ReadInt(link6.sent.data(), 244, 108 + entry_field::kUserId), 556);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link6.sent.data()) + 108 + entry_field::kName), "tester");

  link_.answers = false;
  EXPECT_EQ(link_.EnterRoom(text_), 0);
  EXPECT_EQ(text_, "服务器未回应登入请求!");
  // Reply does not switch answers back on, so this must be done by hand or the next call would
  // time out again.
  link_.answers = true;
  link_.Reply(210020, {});
  EXPECT_EQ(link_.EnterRoom(text_), 0);
  EXPECT_EQ(text_, "没有空余的旁观位置。");
  // A refusal with the server's own text shows that text.
  link_.Reply(static_cast<int>(kReplyServerText), {});
  link_.serverText = "您已经在游戏中，不能重复进入。";
  EXPECT_EQ(link_.EnterRoom(text_), 0);
  EXPECT_EQ(text_, "您已经在游戏中，不能重复进入。");
  link_.serverText.clear();
  // With no server text to show, EnterRoom falls back to the message it gives when no answer
  // comes.
  EXPECT_EQ(link_.EnterRoom(text_), 0);
  EXPECT_EQ(text_, "服务器未回应登入请求!");
}

// 210210 in a room that sends the table players first, for a seated user.
std::vector<std::uint8_t> PlayersReply(int n, std::size_t stateBytes, int ownChair) {
  // Room for the header, n entries of 136 bytes and the state. A negative n counts as 0 here, yet
  // is written unchanged below, so the count and the real size can differ.
  std::vector<std::uint8_t> r(req::kPlayersAt + 136 * static_cast<std::size_t>(std::max(n, 0)) + stateBytes);
  WriteInt(r.data() + 8, n);
  // Stops before an entry that would not fit. The literal 60 has to agree with req::kPlayersAt, or
  // the entries would not lie where the buffer size assumes.
  for (int i = 0; i < n && 60 + 136 * (i + 1) <= static_cast<int>(r.size()); ++i) {
    std::uint8_t* e = r.data() + 60 + 136 * i;
    // Ids follow the chair, 900 for chair 0 and 902 for chair 2, so a test can tell which entry
    // reached which seat.
    WriteInt(e + entry_field::kUserId, 900 + i);
    WriteInt(e + entry_field::kChair, i == ownChair ? ownChair : i);
    WriteInt(e + entry_field::kSilver, 100 + i);
  }
  std::fill(r.end() - static_cast<long>(stateBytes), r.end(), 0x5A);
  return r;
}

TEST_F(RequestReplyTest, EnterBackTakesPlayersThenState) {
  TestApp app;
  app.Start(555, 2, 1, 0, 3, 8);  // kind bit 3
  ScriptedConnection link(&app);
  link.code = 210210;
  link.body = PlayersReply(3, 40, 1);
  ASSERT_EQ(link.EnterRoom(text_), 1);
  EXPECT_EQ(app.GetSeatedFlag(), 1);
  EXPECT_EQ(app.IsGamePlaying(), 1);
  EXPECT_EQ(app.enterReply, 2);
  EXPECT_EQ(app.GetSeatUserID(0), 900);
  EXPECT_EQ(app.GetSeatUserID(2), 902);
  EXPECT_EQ(app.GetSeatUserID(1), 555);  // the own chair's entry is not taken
  const auto& state = app.GetTableState();
  // The filler at bytes 0 and 39 and the zero at 40 show that exactly the 40 state bytes after the
  // third entry were taken.
  EXPECT_EQ(state[0], 0x5A);
  EXPECT_EQ(state[39], 0x5A);
  EXPECT_EQ(state[40], 0);

  // A count the reply cannot hold, or too many players: seats and state stay as they were.
  for (int n : {9, 5}) {
    TestApp bad;
    bad.Start(555, 2, 1, 0, 3, 8);
    ScriptedConnection badLink(&bad);
    badLink.code = 210210;
    badLink.body = PlayersReply(n, 0, 1);
    if (n == 5) badLink.body.resize(60 + 136 * 4);
    ASSERT_EQ(badLink.EnterRoom(text_), 1);
    EXPECT_EQ(bad.GetSeatUserID(0), 0) << n;
    // 6548 is the size of the whole state buffer, so not one byte of it was written.
    EXPECT_EQ(std::count(bad.GetTableState().begin(), bad.GetTableState().end(), 0), 6548) << n;
  }

  // A reply longer than the state buffer is clipped, not overrun.
  TestApp big;
  big.Start(555, 2, 1, 1, 3, 0);
  ScriptedConnection bigLink(&big);
  bigLink.code = 210220;
  bigLink.body.assign(9000, 1);
  ASSERT_EQ(bigLink.EnterRoom(text_), 1);
  EXPECT_EQ(big.GetTableState().size(), 6548u);
  EXPECT_EQ(big.enterReply, 3);
}

TEST_F(RequestReplyTest, SafeBoxTransferTexts) {
  int amount = 9000, code = 0;
  // The words are the silver held and the part that must remain: 5000 − 2000 = 3000 may go out.
  // amount is rewritten to 3000, while the request sent before still carries 9000.
  link_.Reply(60092, {5000, 2000});
  EXPECT_EQ(link_.TransferToSafeBox(text_, amount, code), 0);
  EXPECT_EQ(text_, "很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出3000两。(至少保留2000两)");
  EXPECT_EQ(amount, 3000);
  ASSERT_EQ(link_.sent.size(), 112u);
  EXPECT_EQ(ReadInt(link_.sent.data(), 112, req::safe::kAmount), 9000);
  EXPECT_EQ(ReadInt(link_.sent.data(), 112, req::safe::kSilver), 4000);
  EXPECT_EQ(ReadInt(link_.sent.data(), 112, req::safe::kDirection), 1);

  struct Case {
    int code;
    std::vector<std::int32_t> words;
    const char* text;
  };
  // The eleventh field is the room name that the daily limit texts below quote.
  app_.SetCommandLineGbk("7|127.0.0.1|0|1|0|555|2|1|0|0|银子房");
  ASSERT_TRUE(app_.ParseCommandLine());
  // For 60086 the words are today's total and the daily limit: 300 of 1000 leaves 700, while 1000
  // of 1000 leaves nothing and picks the other text. Code 4242 has no text of its own and gets the
  // general one.
  const Case cases[] = {
      {60086, {300, 1000}, "系统限定每日划入【银子房】不能超过1000两，\r\n今天您最多还可以划入700两。"},
      {60086, {1000, 1000}, "系统限定每日划入【银子房】不能超过1000两，\r\n今天您已经超限，到明天才能划银。"},
      {229604, {8000}, "高于房间最高银子限制【8000两】。"},
      {1011, {}, "保护密码计算结果错误。"},
      {60101, {}, "帐户已被禁用，请与管理员联系。"},
      {4242, {}, "操作失败！"},
  };
  for (const Case& c : cases) {
    link_.Reply(c.code, c.words);
    EXPECT_EQ(link_.TransferToGame(text_, 100, "42"), 0) << c.code;
    EXPECT_EQ(text_, c.text) << c.code;
  }
  link_.Reply(10, {});
  EXPECT_EQ(link_.TransferToGame(text_, 100, "42"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link_.sent.data()) + req::safe::kAnswer), "42");

  // Not allowed: nothing goes out.
  app_.transferAllowed = false;
  link_.lastId = 0;
  EXPECT_EQ(link_.TransferToGame(text_, 100, "42"), 0);
  EXPECT_EQ(link_.TransferToSafeBox(text_, amount, code), 0);
  EXPECT_EQ(link_.lastId, 0);
}

TEST_F(RequestReplyTest, SilverLimitsAndChangeTable) {
  // The third word is the silver carried and the fourth the limit, so the shortage is 5000 − 1200
  // = 3800. The amount handed to the offer is the limit, 5000, not the difference.
  link_.Reply(210541, {0, 0, 1200, 5000});
  EXPECT_EQ(link_.CheckSilverLimits(text_), 0);
  EXPECT_EQ(app_.box, "本房间最少需携带银子5000两\r\n您只携带了1200两\r\n仍少了3800两,是否从保险箱划银？|5000|10|53|kdf财神");
  link_.Reply(210542, {0, 0, 9000, 5000});
  EXPECT_EQ(link_.CheckSilverLimits(text_), 0);
  EXPECT_EQ(app_.box, "本房间最多可携带银子5000两\r\n您携带了9000两\r\n仍超了4000两,是否将银子存入保险箱？|5000|10|53|kdf财神");
  // Without the right to transfer there is no point in an offer, so the plain message box is used
  // and the text has four fields.
  app_.transferAllowed = false;
  link_.Reply(210541, {0, 0, 1200, 5000});
  link_.CheckSilverLimits(text_);
  EXPECT_EQ(app_.box, "对不起，您的银子不够啦！|10|48|kdf没钱");
  // Any other refusal comes back named, for the caller to show.
  for (const auto& [code, said] : {std::pair{60019, "非常抱歉，系统正在维护中，请稍候再操作。"}, std::pair{4242, "请求处理失败。"}}) {
    link_.Reply(code, {});
    EXPECT_EQ(link_.CheckSilverLimits(text_), 0);
    EXPECT_EQ(text_, said);
  }
  link_.Reply(10, {});
  EXPECT_EQ(link_.CheckSilverLimits(text_), 1);
  // After five refusals and one grant the count is 1, so only the granted answer stops the idle
  // timer.
  EXPECT_EQ(app_.idleStops, 1);
  // 201302 only in rooms with kind bits 1 and 7.
  link_.lastId = 0;
  EXPECT_EQ(link_.Request201302(text_), 0);
  EXPECT_EQ(link_.lastId, 0);

  link_.Reply(210550, {});
  // The refusal text goes to the chat, unlike the other requests here, which hand theirs back to
  // the caller.
  EXPECT_EQ(link_.ChangeTable(text_), 0);
  ASSERT_EQ(app_.chat.size(), 1u);
  EXPECT_EQ(app_.chat[0], " <z=ov系统通知> <c=255>您的换桌操作过于频繁，请稍等片刻!\r\n");
}

TEST_F(RequestReplyTest, RoomOptionsOnlyFromAnOptionsAnswer) {
  // 0x4004 contains the bit that the proper answer sets below, so the zero check proves that this
  // word was ignored.
  link_.Reply(1010, {0x4004});  // an error with data must not rewrite the options
  EXPECT_EQ(link_.RequestRoomOptions(text_), 0);
  EXPECT_EQ(app_.GetRoomOptions(), 0);
  link_.Reply(210030, {0x4});
  EXPECT_EQ(link_.RequestRoomOptions(text_), 1);
  EXPECT_EQ(app_.GetRoomOptions(), 4);
}

TEST_F(RequestReplyTest, TextsAreCutAtCharacterBoundaries) {
  const std::string chat = std::string(60, 'a') + "中文";  // 64 bytes: the cut falls inside a character
  ASSERT_EQ(link_.SendChat(chat), 1);
  ASSERT_EQ(link_.sent.size(), 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link_.sent.data()) + 48), std::string(60, 'a'));
  // The text field starts at 20 and the record ends at 84, which leaves 64 bytes: 63 characters
  // and the closing zero. The last 7 of the 70 are dropped.
  ASSERT_EQ(link_.SendQuitRequest(std::string(70, 'q')), 1);
  ASSERT_EQ(link_.sent.size(), 84u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link_.sent.data()) + 20), std::string(63, 'q'));
}

TEST_F(RequestReplyTest, MatchInfoFillsTheFirstTablePlayer) {
  TestApp app;
  app.Start(555, 2, 0, 0, 3, 0);
  // Start already gave chair 0, the value expected below; without -1 here the check could not show
  // that the chair came from the reply.
  app.SetOwnChair(-1);  // a match gives the chair with its first answer
  ScriptedConnection link(&app);
  link.code = 210500;
  // All bytes not set below stay 0. The player record starts at the beginning of the body, so
  // tp_field offsets apply to it directly.
  link.body.assign(328, 0);
  WriteInt(link.body.data() + tp_field::kUserId, 555);
  WriteInt(link.body.data() + 268, 520);
  WriteInt(link.body.data() + 296, 77);
  ASSERT_EQ(link.EnterMatch(text_), 1);
  ASSERT_EQ(link.sent.size(), 176u);
  EXPECT_EQ(app.GetChairNo(), 0);
  EXPECT_EQ(app.GetMatchStage(), 520);
  EXPECT_EQ(app.GetTablePlayer(0).Int(tp_field::kNextTierPoints), 77);
  EXPECT_EQ(app.GetSeatUserID(0), 555);
  link.Reply(210599, {});
  EXPECT_EQ(link.EnterMatch(text_), 0);
}


TEST_F(RequestReplyTest, SafeBoxQueries) {
  std::uint8_t out[32] = {};
  // Eight words are 32 bytes, the size of the record and of out; the two words scripted further
  // down give only 8 and are refused.
  std::vector<std::int32_t> info(8, 0);
  info[0] = 123456;
  link_.Reply(10, info);
  ASSERT_EQ(link_.QuerySafeBox(text_, out), 1);
  EXPECT_EQ(ReadInt(out, sizeof out, 0), 123456);
  ASSERT_EQ(link_.sent.size(), 76u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(link_.sent.data()) + req::safe::kQueryMachineId), "M-0123456789");

  link_.Reply(10, {1, 2});  // too short for its record
  EXPECT_EQ(link_.QuerySafeBox(text_, out), 0);
  EXPECT_EQ(text_, "操作失败！");
  link_.Reply(60040, {});
  int code = 0;
  EXPECT_EQ(link_.QueryProtectChallenge(text_, out, code), 0);
  EXPECT_EQ(code, 60040);
  EXPECT_EQ(text_, "对不起，此房间已关闭，请到别的房间。");

  TestApp watcher;
  watcher.Start(557, 2, 1, 1, 3, 0);
  ScriptedConnection watching(&watcher);
  // A watcher is refused before anything is sent: this connection has no script, and its lastId is
  // still 0 after both calls.
  EXPECT_EQ(watching.QuerySafeBox(text_, out), 0);
  EXPECT_EQ(watching.ChangeTable(text_), 0);
  EXPECT_EQ(watching.lastId, 0);

  std::string full = "unchanged";
  // An unknown code leaves the caller's text as it was, so a text set earlier survives.
  link_.GetFullErrorText(full, 4242);
  EXPECT_EQ(full, "unchanged");
  // The same code 1011 gave another text in TransferToGame, which has its own wording for it.
  link_.GetFullErrorText(full, 1011);
  EXPECT_EQ(full, "无效的参数。");
}

}  // namespace
