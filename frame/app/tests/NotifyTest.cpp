// The notification sink: records in, mirror changes, chat lines, boxes and forwarded records out.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"
#include "frame/app/GameNotify.h"
#include "frame/app/tests/TestDir.h"
#include "frame/app/tests/NullGameData.h"

namespace {

// Feeds hand-built byte records to CGameNotify and checks what leaves it. The fixture joins the
// notifier to a NotifyApp, an Owner and a Data object, which store what they receive instead of
// showing or sending it. A test writes integers at fixed offsets into a zeroed record, passes it
// through Send, then looks at the stored lists, at the seats and counts of the application, or at
// the data object. gtest builds the fixture anew for each test, so nothing carries over between
// tests, though it does between sends within one.
class NotifyApp : public CGameApp {
 public:
  explicit NotifyApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    boxes.push_back(text);
    boxSeconds = seconds;
    boxFlags = flags;
    boxFace = face;
  }
  std::vector<std::string> chat, boxes;
  int boxSeconds = 0, boxFlags = 0;
  std::string boxFace;
};

// Keeps the codes and sound names and drops the bytes, so the tests can check which records were
// forwarded and in what order, but not their contents.
class Owner : public INotifyOwner {
 public:
  void Forward(int code, const std::uint8_t*, std::size_t) override { forwarded.push_back(code); }
  void PlaySound(const std::string& name) override { sounds.push_back(name); }
  void ReportFailure(int code, std::size_t) override { failures.push_back(code); }
  std::vector<int> forwarded, failures;
  std::vector<std::string> sounds;
};

using Data = NullGameData;

using Bytes = std::vector<std::uint8_t>;
// Writing past the end lengthens the record with zeros instead of failing: Put at 20 into 12 bytes
// leaves 24. Where the length matters, size the record first and stay inside it.
Bytes& Put(Bytes& out, std::size_t at, std::int32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  WriteInt(out.data() + at, v);
  return out;
}
Bytes Sized(std::size_t n) { return Bytes(n, 0); }

UserRecord User(int id, int chair, const char* name, int watching = 0) {
  UserRecord u;
  u.SetInt(user_field::kUserId, id);
  u.SetInt(user_field::kChair, chair);
  u.SetInt(user_field::kWatching, watching);
  u.SetText(user_field::kName, 32, name);
  return u;
}

// The member order matters: app needs dir, and notify is built from app, owner and data, so it is
// declared last and destroyed first.
class NotifyTest : public ::testing::Test {
 protected:
  TestDir dir;
  NotifyApp app{dir.Str()};
  Owner owner;
  Data data;
  CGameNotify notify{app, &owner, &data};
  // Passes the same bytes to both halves of a notification, in the order the notifier expects: the
  // handling, then the done call.
  void Send(int code, const Bytes& body) {
    notify.OnNotify(code, body.data(), body.size());
    notify.OnNotifyDone(code, body.data(), body.size());
  }
};

TEST_F(NotifyTest, QuitBoxesAndChatLinesByCode) {
  struct Case {
    int code;
    Bytes body;
    const char* text;
    bool box;
  };
  // The 2 at offset 8 gives the two periods of the expected text. Start times stand from 28 and
  // end times from 60, four bytes apart.
  Bytes periods = Sized(92);
  Put(periods, 8, 2);
  // Times are hours * 100 + minutes: 930 gives 9 and 30. The expected text pads the minutes but
  // not the hour, so 1200 reads 12点00分 and 930 reads 9点30分.
  Put(periods, 28, 930);
  Put(periods, 32, 1400);
  Put(periods, 60, 1200);
  Put(periods, 64, 2230);
  // Shared by two cases: the 7 at offset 8 is the game limit in the box of 211136 and the number
  // of places in the chat line of 211210.
  Bytes limit = Sized(12);
  Put(limit, 8, 7);
  std::vector<Case> cases = {
      {211120, {}, "有玩家未入座，游戏结束。", true},
      {211136, limit, "这一桌的局数超出限制(7局)，游戏结束。", true},
      {211137, periods,
       "已超出限定时间，不能继续游戏。下列时间段开放：\r\n\r\n9点30分 ~ 12点00分\r\n14点00分 ~ 22点30分\r\n", true},
      {211210, limit, " <z=ov系统通知><c=255,s=240> 出局人数已满，本局结束后将等待其他桌结束确定前7名晋级者。\r\n", false},
      {211230, {}, " <z=ov系统通知>#r 游戏超时，本局结束!\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // One fixture serves all cases, so both lists are emptied first; otherwise the size check
    // below would count the lines of earlier cases.
    app.boxes.clear();
    app.chat.clear();
    Send(c.code, c.body);
    const auto& got = c.box ? app.boxes : app.chat;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.text);
    EXPECT_EQ(notify.GetLastCode(), c.code);
  }
}

// Names are the players' own text: in the call and quit-answer chat lines they cannot open markup.
TEST_F(NotifyTest, NamesInChatLinesAreEscaped) {
  // Escaping puts a # before each <, > and #, so this name becomes #<c=255#>A## and the other one
  // B#>.
  app.SetSeatUser(0, User(11, 0, "<c=255>A#"));
  app.SetSeatUser(1, User(12, 1, "B>"));
  Bytes call = Sized(CGameNotify::MinimumLength(201200));
  // The record carries user ids, not names; the notifier finds the names through the users seated
  // above.
  Put(call, 0, 11);
  Put(call, 16, 12);
  Send(201200, call);
  Bytes answer = Sized(std::max<std::size_t>(CGameNotify::MinimumLength(201213), 24));
  // The ids are swapped against the call record, so each name is tried in both places of a line.
  Put(answer, 0, 12);
  Put(answer, 16, 11);
  Put(answer, 20, 1);
  Send(201213, answer);
  ASSERT_EQ(app.chat.size(), 2u);
  for (const std::string& line : app.chat) {
    SCOPED_TRACE(line);
    // The raw tag cannot match inside the escaped name, where a # stands between 255 and >, so a
    // hit here means that the name went in unescaped.
    EXPECT_EQ(line.find("<c=255>"), std::string::npos);
    EXPECT_NE(line.find("#<c=255#>A##"), std::string::npos);
    EXPECT_NE(line.find("B#>"), std::string::npos);
  }
}

TEST_F(NotifyTest, RefusedQuitClearsForceQuitTick) {
  data.forceQuitTick = 1234;
  Bytes body = Sized(24);
  // The answer at offset 20 decides: 1 leaves the tick at 1234, 0 sets it to 0. Both answers add a
  // chat line, hence the two lines expected at the end.
  Put(body, 20, 1);
  Send(201213, body);
  EXPECT_EQ(data.forceQuitTick, 1234);
  Put(body, 20, 0);
  Send(201213, body);
  EXPECT_EQ(data.forceQuitTick, 0);
  ASSERT_EQ(app.chat.size(), 2u);
  EXPECT_NE(app.chat[1].find("拒绝"), std::string::npos);
}

TEST_F(NotifyTest, SeatInfoUpdatesKnownUsersWithinTheRecord) {
  app.SetSeatUser(1, User(77, 1, "a"));
  // A 20-byte head and one 52-byte entry. The entry starts at 20 with the user id, and its score
  // and silver lie 8 and 12 bytes in, at 28 and 32. The loop over entries has to stop at the
  // record's size as well as at the claimed count.
  Bytes body = Sized(20 + 52);
  Put(body, 0, 2);  // claims two entries, carries one
  Put(body, 20, 77);
  Put(body, 28, 500);
  Put(body, 32, 900);
  Send(211030, body);
  const UserRecord* u = app.FindUserRecord(77);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Int(user_field::kScore), 500);
  EXPECT_EQ(u->Int(user_field::kSilver), 900);
}

TEST_F(NotifyTest, LeaveOfASeatedPlayerClearsTheSeatAndForwards) {
  app.SetOwnUser(5);
  app.SetOwnChair(2);
  // The leaver sits in the own chair number but has another id, 9 against 5, so the record does
  // not name the own user.
  app.SetSeatUser(2, User(9, 2, "p"));
  Bytes body = Sized(36);
  Put(body, 0, 9);
  Put(body, 4, 2);
  Send(211010, body);
  // An emptied seat still yields a record, with user id 0, rather than a null pointer.
  EXPECT_EQ(app.GetSeat(2)->Int(user_field::kUserId), 0);
  EXPECT_EQ(owner.forwarded, std::vector<int>{211010});
}

// Seats do not change under a running game; a client that came back to its game learns the
// others this way, into chairs it knows nobody in.
TEST_F(NotifyTest, DuringAGameASitDownOnlyFillsAChairNobodyIsKnownIn) {
  app.SetGamePlaying(1);
  app.SetSeatUser(1, User(9, 1, "known"));
  const auto sitDown = [&](int userId, int chair) {
    Bytes body = Sized(136);
    Put(body, entry_field::kUserId, userId);
    Put(body, entry_field::kChair, chair);
    Send(211011, body);
  };
  // Chair 1 is known to hold user 9, so the record is ignored as a whole: the seat stays and the
  // owner hears nothing.
  sitDown(10, 1);
  EXPECT_EQ(app.GetSeatUserID(1), 9);
  EXPECT_TRUE(owner.forwarded.empty());
  sitDown(11, 2);
  EXPECT_EQ(app.GetSeatUserID(2), 11);
  EXPECT_EQ(owner.forwarded, std::vector<int>{211011});
}

// The table's player count follows sit-downs into empty chairs and leaves, within 0 and the
// chair count.
TEST_F(NotifyTest, SitDownsAndLeavesCountThePlayersWithinTheChairs) {
  const auto sitDown = [&](int userId, int chair) {
    Bytes body = Sized(136);
    Put(body, entry_field::kUserId, userId);
    Put(body, entry_field::kChair, chair);
    Send(211011, body);
  };
  const auto leave = [&](int userId, int chair) {
    Bytes body = Sized(36);
    Put(body, 0, userId);
    Put(body, 4, chair);
    Send(211010, body);
  };
  // No game is running here, so a sit-down may also replace the user of a taken chair.
  app.SetTablePlayerCount(0);
  sitDown(10, 0);
  sitDown(11, 1);
  EXPECT_EQ(app.GetTablePlayerCount(), 2);
  sitDown(12, 1);  // a taken chair changes hands: no one more at the table
  EXPECT_EQ(app.GetTablePlayerCount(), 2);
  leave(12, 1);
  EXPECT_EQ(app.GetTablePlayerCount(), 1);
  leave(99, 3);  // nobody known there: nothing changes
  EXPECT_EQ(app.GetTablePlayerCount(), 1);
  // Chair 2 is still empty, so the sit-down would add one; starting from the full count shows that
  // the sum stops at the chair count.
  app.SetTablePlayerCount(app.GetChairCount());
  sitDown(13, 2);
  EXPECT_EQ(app.GetTablePlayerCount(), app.GetChairCount());
  // User 10 still sits in chair 0, so the leave is a real one and would take the count to -1
  // without the lower bound.
  app.SetTablePlayerCount(0);
  leave(10, 0);
  EXPECT_EQ(app.GetTablePlayerCount(), 0);
}

TEST_F(NotifyTest, AdvertTextIsKeptByTheApplicationAndForwarded) {
  // The text starts at 32 and fills the record to its last byte without a terminating zero, so the
  // cut comes from the length limit alone.
  Bytes body = Sized(32 + 300);
  const std::string text(300, 'a');  // longer than the 255 bytes kept
  std::copy(text.begin(), text.end(), body.begin() + 32);
  Send(211400, body);
  EXPECT_EQ(app.GetAdvertText(), std::string(255, 'a'));
  EXPECT_EQ(owner.forwarded, std::vector<int>{211400});
}

TEST_F(NotifyTest, EmptyAndUnknownCodesOnlyRecordTheLastNotification) {
  Send(211202, Sized(8));
  Send(999999, Sized(3));
  // Even a code with no handling replaces the last code and length, here with the 3 bytes of the
  // second record.
  EXPECT_EQ(notify.GetLastCode(), 999999);
  EXPECT_EQ(notify.GetLastLength(), 3u);
  EXPECT_TRUE(app.chat.empty());
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_TRUE(owner.forwarded.empty());
}

TEST_F(NotifyTest, ShortRecordsAreDroppedAndReported) {
  const int codes[] = {201200, 201210, 201213, 211010, 211011, 211030, 211134, 211137,
                       211200, 211400, 211410, 211600, 211800, 211900};
  for (int code : codes) {
    SCOPED_TRACE(code);
    // One byte below the minimum is the longest record that must be refused. A code added to the
    // list needs a minimum above 0, since 0 - 1 would ask Sized for a huge vector.
    Bytes body = Sized(CGameNotify::MinimumLength(code) - 1);
    notify.OnNotify(code, body.data(), body.size());
  }
  // One failure per code, in the order sent; a record that was refused twice or let through would
  // break the match.
  EXPECT_EQ(owner.failures, std::vector<int>(std::begin(codes), std::end(codes)));
  EXPECT_TRUE(app.chat.empty());
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_TRUE(owner.forwarded.empty());
}

TEST_F(NotifyTest, OversizedTextStopsAtTheRecordEnd) {
  Bytes body(8 + 40, 'x');  // 211138's text with no terminating zero
  // These two writes turn the first eight x bytes into zeros, which leaves exactly 40 for the
  // text.
  Put(body, 0, 0);
  Put(body, 4, 0);
  Send(211138, body);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0], std::string(40, 'x'));
}

}  // namespace
