// Recording notifications into a replay, saving, loading back and playing them through the
// player on a manual clock.
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>

#include <gtest/gtest.h>

#include "engine/objects/EngineEvents.h"
#include "frame/app/GameApp.h"
#include "frame/app/ReplayPlayer.h"
#include "frame/app/tests/TestDir.h"
#include "platform/core/Clock.h"
#include "platform/core/Path.h"

namespace {

// Records a short game on a manual clock, saves it, and plays it back through the same recorder
// class into a FakeOwner. The owner stores each delivered event with its tick and whether sound
// was off, and keeps requested delays until RunDelays moves the clock to them and tells the player
// that they are over. The fixture installs its clock for the whole process and takes it out again
// after each test. RecordGame supplies the file used by most tests; others build images by hand to
// get odd counts or times. Buttons, seeking and opening are driven by messages, as the scene would
// send them.
struct Delivered {
  std::uint32_t tick, code;
  std::vector<std::uint8_t> data;
  bool silent;
};

// The table scene as the player sees it: the sink records what arrives and when; delays are due
// on the manual clock.
class FakeOwner : public IReplayOwner {
 public:
  explicit FakeOwner(plat::ManualClock& clock) : clock_(clock) {}
  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override {
    // The bytes are copied because the tests compare them after the player has moved on. The sound
    // state is taken at this moment, so events played during a silent catch-up can be told from
    // audible ones.
    got.push_back({clock_.Tick(), code, std::vector<std::uint8_t>(data, data + length), soundOff});
  }
  std::uint64_t StartDelay(std::uint32_t ms) override {
    delays.push_back(ms);
    // Handles start at 1 and grow, so the map's first entry is the delay started earliest.
    due[++serial] = clock_.Tick() + ms;
    return serial;
  }
  void CancelDelay(std::uint64_t handle) override { due.erase(handle); }
  void SetSoundDisabled(bool off) override { soundOff = off; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void CloseMainGameDialog() override { ++rewinds; }
  void SaveGameIcon(const std::string& path) override { icons.push_back(path); }

  // Runs the engine until nothing is pending (bounded).
  void RunDelays(CReplayPlayer& player) {
    for (int guard = 0; guard < 1000 && !due.empty(); ++guard) {
      // The pair is copied, not referenced, so handle and time survive the erase on the next line.
      const auto [handle, at] = *due.begin();
      // Removed before the player is told, since its answer may start the next delay and the loop
      // must then find just that one.
      due.erase(due.begin());
      clock_.Set(at);
      player.OnMessage(kReplayDelayDone);
    }
  }

  plat::ManualClock& clock_;
  std::vector<Delivered> got;
  std::vector<std::uint32_t> delays;
  std::map<std::uint64_t, std::uint32_t> due;
  std::uint64_t serial = 0;
  bool soundOff = false;
  int rewinds = 0;
  std::vector<std::string> icons;
};

class ReplayPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is global to the process and this one dies with the fixture, so TearDown has to
    // take it out again.
    plat::SetClock(&clock);
    plat::LocalTime t;
    // This local time becomes part of the saved file's name, 2014年3月3日9时5分7秒, without padding.
    t.year = 2014; t.month = 3; t.day = 3; t.hour = 9; t.minute = 5; t.second = 7;
    clock.SetLocal(t);
    app.SetHallRootPath(dir.Str());
    app.SetVersion(4, 1);
    app.SetOwnUser(12345);
    app.SetOwnChair(1);
    UserRecord u;
    u.SetInt(user_field::kUserId, 12345);
    u.SetText(user_field::kName, user_field::kNameSize, "张三");
    app.SetSeatUser(1, u);
  }
  void TearDown() override { plat::SetClock(nullptr); }

  // Events at 0 ms, 1000, 1000 (same time), 41000 (a 40 s pause), 42000; the game start carries a
  // special record.
  std::string RecordGame(bool write = true) {
    CReplayRecorder rec(app, owner);
    // Event times count from BeginRecord, so this 5000 must not show up in them.
    clock.Set(5000);
    rec.BeginRecord();
    rec.WriteTableRecord();
    const std::uint32_t steps[] = {0, 1000, 0, 40000, 1000};
    const std::uint32_t codes[] = {211040, 221170, 229500, 221170, 211080};
    for (int i = 0; i < 5; ++i) {
      clock.Advance(steps[i]);
      // The first byte is the event's index, by which tests recognise it after playback.
      const std::uint8_t data[2] = {static_cast<std::uint8_t>(i), 0x5A};
      rec.AddEvent(codes[i], data, sizeof data);
    }
    std::uint8_t special[12 + 4] = {};
    // Code at 4, data length at 8, then the data itself from 12, all passed in one piece. The
    // player hands on just the four data bytes, 7, 0, 0, 0.
    WriteInt(special + 4, 299999);
    WriteInt(special + 8, 4);
    special[12] = 7;
    rec.SetSpecialRecord(special, sizeof special);
    EXPECT_TRUE(rec.IsRecording());
    std::string path;
    // Save returns whether it wrote the file, so with write false it returns false, yet it still
    // fills in the path and ends the recording.
    EXPECT_EQ(rec.Save(path, write), write);
    EXPECT_FALSE(rec.IsRecording());
    return path;
  }

  TestDir dir;
  plat::ManualClock clock{0};
  CGameApp app{"zelk", 21297, {}};
  // The owner keeps a reference to the clock, which is therefore declared before it.
  FakeOwner owner{clock};
};

TEST_F(ReplayPlayerTest, SavePathFoldersAndNameFile) {
  // The fields are separated by bars; R, the eleventh, is the title that names both the folder and
  // the file, below a folder for user 12345.
  app.SetCommandLineGbk("\"30|h|0|12345|0|12345|5|1|0|0|R|0|0|0|0\"");
  ASSERT_TRUE(app.ParseCommandLine());
  const std::string path = RecordGame();
  EXPECT_EQ(path, dir.Str() + "replays/12345/R/R_2014年3月3日9时5分7秒.ovrep");
  EXPECT_TRUE(plat::FileExists(path));
  const auto name = plat::ReadWholeFile(dir.Str() + "replays/12345/user.text");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "张三");  // no terminating zero
  ASSERT_EQ(owner.icons.size(), 1u);
  EXPECT_EQ(owner.icons[0], dir.Str() + "replays/skins/ico_R.pps");
}

TEST_F(ReplayPlayerTest, HallTitlesStayOneFolderLevel) {
  // A separator after a byte that only looks like the start of a GBK character is still one.
  for (const char* title : {"../../x/y", "\x81/x\x81/y"}) {
    // In GBK the second byte of a character starts at 0x40, so the slash (0x2F) after 0x81 cannot
    // belong to a character and would still split the path.
    app.SetCommandLineGbk(std::string("\"30|h|0|12345|0|12345|5|1|0|0|") + title + "|0|0|0|0\"");
    ASSERT_TRUE(app.ParseCommandLine()) << title;
    const std::string path = RecordGame();
    const std::string inside = dir.Str() + "replays/12345/";
    ASSERT_EQ(path.compare(0, inside.size(), inside), 0) << path;
    // The search starts behind the user's folder, so just the part made from the title is judged.
    EXPECT_EQ(path.find("..", inside.size()), std::string::npos) << path;
    // The one slash left is the one between the title's folder and the file name.
    EXPECT_EQ(std::count(path.begin() + inside.size(), path.end(), '/'), 1) << path;
    EXPECT_TRUE(plat::FileExists(path));
  }
}

TEST_F(ReplayPlayerTest, SaveWithoutWriteFlagStillMakesFoldersAndEmpties) {
  const std::string path = RecordGame(false);
  EXPECT_FALSE(plat::FileExists(path));
  // The write flag holds back the replay file alone; the folder for it and the name file are made
  // all the same.
  EXPECT_TRUE(plat::FolderExists(plat::FolderOf(path)));
  EXPECT_TRUE(plat::FileExists(dir.Str() + "replays/12345/user.text"));
}

TEST_F(ReplayPlayerTest, PlaysInOrderWithRecordedPausesCapped) {
  const std::string path = RecordGame();
  CReplayRecorder player(app, owner);
  // The 40 s pause is cut to 5 s, while the 1 s pause is below the cap and stays.
  player.SetGapCap(5000);
  clock.Set(100000);
  ASSERT_TRUE(player.OpenFile(path));
  EXPECT_TRUE(app.IsReplayMode());
  EXPECT_EQ(app.GetUserID(), 12345);
  EXPECT_EQ(app.GetChairNo(), 1);
  ASSERT_EQ(player.GetEventCount(), 5);
  // Loading delivers the first event and the special record behind it.
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_EQ(owner.got[0].code, 211040u);
  EXPECT_EQ(owner.got[1].code, 299999u);
  EXPECT_EQ(owner.got[1].data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
  EXPECT_TRUE(player.GetButtons().prev);  // the first event is already played
  EXPECT_TRUE(player.GetButtons().next);

  player.OnMessage(kReplayPlayPressed);
  owner.RunDelays(player);
  ASSERT_EQ(owner.got.size(), 6u);
  const std::uint32_t codes[] = {211040, 299999, 221170, 229500, 221170, 211080};
  // Loading plays the first event at 100000. Play delivers the next at once without waiting its
  // recorded second, and the third shares its time. Then come min(40000, 5000), giving 105000, and
  // 1000, giving 106000.
  const std::uint32_t ticks[] = {100000, 100000, 100000, 100000, 105000, 106000};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(owner.got[i].code, codes[i]) << i;
    EXPECT_EQ(owner.got[i].tick, ticks[i]) << i;
  }
  EXPECT_EQ(owner.got[3].data[0], 2);  // same time as the one before: no delay between them
  EXPECT_EQ(owner.delays, (std::vector<std::uint32_t>{5000, 1000}));
  EXPECT_EQ(player.GetEventIndex(), 5);
  EXPECT_TRUE(player.IsPlaying());  // ended: stays on until toggled
  // The display shows recorded time, 42000 ms, not the shorter time the capped playback took.
  EXPECT_EQ(player.DrawTime(), "00:42/00:42");

  // At the end, next step and play deliver nothing.
  player.OnMessage(kReplayNextPressed);
  EXPECT_FALSE(player.GetButtons().next);
  // The first press switches playing off and the second on again; at the end neither may start a
  // delay or repeat an event.
  player.OnMessage(kReplayPlayPressed);
  player.OnMessage(kReplayPlayPressed);
  owner.RunDelays(player);
  EXPECT_EQ(owner.got.size(), 6u);
}

TEST_F(ReplayPlayerTest, DefaultGapCapAndStepping) {
  const std::string path = RecordGame();
  CReplayRecorder player(app, owner);
  EXPECT_EQ(player.GetGapCap(), 10000u);
  ASSERT_TRUE(player.OpenFile(path));
  // Loading has already played one event, so two steps lead to index 3.
  player.OnMessage(kReplayNextPressed);
  player.OnMessage(kReplayNextPressed);
  EXPECT_EQ(player.GetEventIndex(), 3);
  EXPECT_TRUE(player.GetButtons().prev);
  owner.got.clear();
  player.OnMessage(kReplayPrevPressed);  // replays silently from the first event
  EXPECT_EQ(player.GetEventIndex(), 2);
  // Going back to index 2 means starting over: events 0 and 1, plus the special record that
  // follows the first event, make three.
  ASSERT_EQ(owner.got.size(), 3u);
  for (const auto& d : owner.got) EXPECT_TRUE(d.silent);
  // Sound is switched off just for the catch-up and must be back on afterwards.
  EXPECT_FALSE(owner.soundOff);
  player.SetStepBackEnabled(false);
  EXPECT_FALSE(player.GetButtons().prev);

  owner.got.clear();
  player.OnMessage(kReplayPlayPressed);
  owner.RunDelays(player);
  EXPECT_EQ(owner.delays.back(), 1000u);
  // The 40 s pause meets the default cap once; the last gap of 1000 is under it and passes
  // unchanged.
  EXPECT_EQ(std::count(owner.delays.begin(), owner.delays.end(), 10000u), 1);
}

TEST_F(ReplayPlayerTest, SeekByProgressBar) {
  const std::string path = RecordGame();
  CReplayRecorder player(app, owner);
  ASSERT_TRUE(player.OpenFile(path));
  owner.got.clear();
  // Forward: the skipped events play silently, up to (not including) the time reached.
  player.OnMessage(kEvPositionSet, 41000.0 / 42000.0);
  EXPECT_EQ(player.GetEventIndex(), 3);
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_TRUE(owner.got[0].silent && owner.got[1].silent);
  // Back before the current event: from the first one, special record again, over the players
  // as the file has them (not as the events played so far left them).
  owner.got.clear();
  UserRecord changed;
  changed.SetInt(user_field::kUserId, 12345);
  changed.SetText(user_field::kName, user_field::kNameSize, "李四");
  // Stands for a change made by events during play; without restoring the seats from the file, the
  // name would stay 李四 after the jump back.
  app.SetSeatUser(1, changed);
  player.OnMessage(kEvPositionSet, 500.0 / 42000.0);
  EXPECT_EQ(app.GetPlayerNameBySeat(1), "张三");
  // 500 ms lies before the second event at 1000, so just the first event and its special record
  // are replayed.
  EXPECT_EQ(player.GetEventIndex(), 1);
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_EQ(owner.got[1].code, 299999u);
  EXPECT_FALSE(owner.soundOff);
}

TEST_F(ReplayPlayerTest, DamagedAndForeignFilesAreRefusedAndLeaveThePlayerAsItWas) {
  const std::string path = RecordGame();
  const auto good = plat::ReadWholeFile(path);
  ASSERT_TRUE(good);
  CReplayRecorder player(app, owner);
  ASSERT_TRUE(player.OpenFile(path));
  player.OnMessage(kReplayNextPressed);
  // One step past loading gives index 2. A fresh load would give 1, so a refused file that still
  // reset the player would be noticed.
  const int index = player.GetEventIndex();

  std::string foreign = *good;
  foreign[6] = 'x';
  std::string cut = good->substr(0, good->size() - 7);
  std::string flipped = *good;
  // Damages a byte of the packed body and leaves the header whole, so the error has to be found
  // while unpacking.
  flipped[kReplayHeaderSize + 5] ^= 0x55;
  std::string lying = *good;
  WriteInt(reinterpret_cast<std::uint8_t*>(lying.data()) + 64, 1 << 30);  // body length
  std::string header = good->substr(0, 50);
  const std::string cases[] = {foreign, cut, flipped, lying, header, std::string()};
  int n = 0;
  for (const auto& bytes : cases) {
    // The counter is raised here, so the number printed by a failing check is one above the number
    // in the file name.
    const std::string bad = dir.Str() + "bad" + std::to_string(n++) + ".ovrep";
    ASSERT_TRUE(plat::WriteWholeFile(bad, bytes));
    EXPECT_FALSE(player.OpenFile(bad)) << n;
    EXPECT_EQ(player.GetEventIndex(), index) << n;
    EXPECT_EQ(player.GetEventCount(), 5) << n;
  }
  EXPECT_FALSE(player.OpenFile(dir.Str() + "missing.ovrep"));
}

TEST_F(ReplayPlayerTest, EventCountPastTheImagePlaysOnlyWholeEvents) {
  CReplayRecorder rec(app, owner);
  rec.BeginRecord();
  rec.WriteTableRecord();
  const std::uint8_t data[4] = {1, 2, 3, 4};
  rec.AddEvent(211040, data, 4);
  // A copy of the whole image, not just its header, so the false count set next does not touch the
  // recorder.
  CReplayImage image = rec.GetHeader();
  image.SetField(OffsetsOf(ReplayLayout::Table).eventCount, 1000);
  const auto file = EncodeReplayFile(image, {});
  const std::string path = dir.Str() + "long.ovrep";
  ASSERT_TRUE(plat::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())));
  CReplayRecorder player(app, owner);
  ASSERT_TRUE(player.OpenFile(path));
  // The count comes from the events actually found, 1, and not from the 1000 the file claims;
  // playing then ends at that index.
  EXPECT_EQ(player.GetEventCount(), 1);
  player.OnMessage(kReplayPlayPressed);
  owner.RunDelays(player);
  EXPECT_EQ(player.GetEventIndex(), 1);
}

// Event times count from the start across the wrap of the tick; events fed while no recording
// runs are dropped.
TEST_F(ReplayPlayerTest, EventTimesAcrossTheTickWrap) {
  CReplayRecorder rec(app, owner);
  const std::uint8_t data[1] = {1};
  // Sent before BeginRecord, so it must not count; the event total of 1 below depends on it.
  rec.AddEvent(211040, data, 1);
  clock.Set(0xFFFFFF00u);
  rec.BeginRecord();
  rec.WriteTableRecord();
  // The 32-bit tick wraps to 0x100, and 0x100 - 0xFFFFFF00 in unsigned arithmetic is again 0x200.
  // A signed or wider subtraction would break this.
  clock.Advance(0x200);
  rec.AddEvent(211040, data, 1);
  EXPECT_EQ(rec.GetHeader().EventCount(), 1);
  EXPECT_EQ(rec.GetHeader().Duration(), 0x200u);
  ReplayContents contents;
  ASSERT_TRUE(ParseReplayBody(rec.GetHeader(), contents));
  ASSERT_EQ(contents.events.size(), 1u);
  EXPECT_EQ(contents.events[0].time, 0x200u);
  // Header and table record take 108 + 216 = 324 bytes, followed by four player records of 192.
  EXPECT_EQ(rec.GetEventsOffset(), 324u + 4 * 192u);
}

TEST_F(ReplayPlayerTest, OpenButtonAsksTheChooser) {
  const std::string path = RecordGame();
  struct Chooser : FakeOwner {
    using FakeOwner::FakeOwner;
    void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) override {
      asked = folder;
      // Answers within the call itself; an empty answer, as in the first press below, means the
      // user cancelled.
      chosen(answer);
    }
    std::string asked, answer;
  } chooser{clock};
  CReplayRecorder player(app, chooser);
  player.OnMessage(kReplayOpenPressed);  // cancelled
  EXPECT_FALSE(player.IsLoaded());
  // Where the recorder writes, which need not be the program's own folder.
  EXPECT_EQ(chooser.asked, dir.Str() + "replays/");
  // Searching at position 0 alone makes this a test that the saved path starts with the folder the
  // chooser was given.
  EXPECT_EQ(path.rfind(chooser.asked, 0), 0u);
  chooser.answer = path;
  player.OnMessage(kReplayOpenPressed);
  EXPECT_TRUE(player.IsLoaded());
  EXPECT_EQ(player.GetEventIndex(), 1);
}

// A file whose times go back: the earlier event follows at once and the pauses go on from it.
TEST_F(ReplayPlayerTest, TimesThatGoBackAreDeliveredAtOnce) {
  CReplayImage image;
  image.BeginTable("zelk", 0, 0, 0, 12345, 1, {});
  ReplayTableRecord table;
  // One chair, so exactly one player record may follow before the events begin.
  table.SetInt(8, 1);
  image.Append(table.bytes.data(), table.kSize);
  image.Append(ReplayPlayerRecord{}.bytes.data(), kReplayPlayerRecordSize);
  const std::uint32_t times[] = {0, 3000, 1000, 2000};
  // These events have no data at all; null with length 0 is accepted.
  for (std::uint32_t i = 0; i < 4; ++i) image.AddEvent(times[i], 100 + i, nullptr, 0);
  const auto file = EncodeReplayFile(image, {});
  const std::string path = dir.Str() + "back.ovrep";
  ASSERT_TRUE(plat::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())));
  CReplayRecorder player(app, owner);
  clock.Set(0);
  ASSERT_TRUE(player.OpenFile(path));
  player.OnMessage(kReplayPlayPressed);
  owner.RunDelays(player);
  ASSERT_EQ(owner.got.size(), 4u);
  EXPECT_EQ(owner.got[1].tick, 0u);
  EXPECT_EQ(owner.got[2].tick, 0u);
  // The last pause is measured from the event before it, 2000 - 1000. Measured from the highest
  // time, 3000, the event would have come at tick 0.
  EXPECT_EQ(owner.got[3].tick, 1000u);
}

TEST_F(ReplayPlayerTest, TooltipsNameTheButtons) {
  struct Hints : FakeOwner {
    using FakeOwner::FakeOwner;
    void ShowTooltip(std::uint32_t, const char* text) override { shown = text; }
    void HideTooltip() override { shown.clear(); }
    std::string shown;
  } hints{clock};
  CReplayRecorder player(app, hints);
  // The hovered button is named by the message it sends when pressed.
  player.OnMessage(kReplayButtonHovered, kReplayPrevPressed);
  EXPECT_EQ(hints.shown, "上一步");
  player.OnMessage(kReplayHoverEnded);
  EXPECT_EQ(hints.shown, "");
  EXPECT_FALSE(player.GetButtons().play);  // nothing loaded
  EXPECT_TRUE(player.GetButtons().open);
}

// A match replay: the table list of the recording is applied again on loading, the seats follow.
TEST_F(ReplayPlayerTest, MatchReplayRoundTrip) {
  // The match setting is read from this file, so it is written before the two applications that
  // are given this folder.
  ASSERT_TRUE(plat::WriteWholeFile(dir.Str() + "zelk.ini", "[Test]\nIsMatch=1\n"));
  CGameApp recording("zelk", 21297, dir.Str());
  ASSERT_TRUE(recording.IsMatchMode());
  recording.SetHallRootPath(dir.Str());
  recording.SetOwnUser(501);
  recording.SetOwnChair(0);
  // The list is a header followed directly by the player records, and the count written below must
  // match the two records reserved here.
  std::vector<std::uint8_t> list(TableListHeader::kSize + 2 * TablePlayerRecord::kSize, 0);
  WriteInt(list.data() + tl_field::kRoomId, 88);
  WriteInt(list.data() + tl_field::kTableNo, 3);
  WriteInt(list.data() + tl_field::kCount, 2);
  for (int i = 0; i < 2; ++i) {
    std::uint8_t* p = list.data() + TableListHeader::kSize + i * TablePlayerRecord::kSize;
    WriteInt(p + tp_field::kUserId, 501 + i);
    // Copies four bytes, so the terminating zero goes along with the three letters.
    std::memcpy(p + tp_field::kName, i ? "bob" : "amy", 4);
  }
  ASSERT_TRUE(recording.ApplyTableList(list.data(), list.size()));
  CMatchReplayRecorder rec(recording, owner);
  rec.BeginRecord();
  rec.WriteTableRecord();
  clock.Advance(700);
  const std::uint8_t data[1] = {42};
  rec.AddEvent(211040, data, 1);
  std::string path;
  ASSERT_TRUE(rec.Save(path, true));

  // A new application that was told no user, room or seats, so the values checked below can come
  // just from the file.
  CGameApp viewing("zelk", 21297, dir.Str());
  CMatchReplayRecorder player(viewing, owner);
  // The same owner served the recording, so its list is emptied before the playback is counted.
  owner.got.clear();
  ASSERT_TRUE(player.OpenFile(path));
  EXPECT_EQ(viewing.GetRoomID(), 88);
  EXPECT_EQ(viewing.GetTableNo(), 3);
  EXPECT_EQ(viewing.GetUserID(), 501);
  EXPECT_EQ(viewing.GetPlayerNameBySeat(1), "bob");
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].data, std::vector<std::uint8_t>{42});
  // The two players of the list take 180 bytes each here, against 192 in a table replay, so event
  // offsets of the two layouts must not be mixed.
  EXPECT_EQ(player.GetEventsOffset(), 424u + 2 * 180u);

  // The table-game player refuses it: the name is read one byte off.
  CReplayRecorder table(app, owner);
  EXPECT_FALSE(table.OpenFile(path));
}

}  // namespace
