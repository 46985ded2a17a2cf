// Replay files: both header layouts, the zlib body, and files that lie about their contents.
#include <unistd.h>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "engine/runtime/LmUtil.h"
#include "frame/app/GameApp.h"
#include "frame/app/ReplayFile.h"
#include "frame/app/tests/TestDir.h"

namespace {

// Builds replay images in memory, encodes them to file bytes, and checks what decoding, parsing
// and loading make of good and damaged ones. TableImage is the common source: a table record, four
// players, then a chosen number of small events. EncodeReplayFile turns an image into a file,
// DecodeReplayFile turns it back after checking layout and game name, and ParseReplayBody splits
// the image into players, events and the special record. LoadReplayForApp goes from file bytes to
// an application with its user and chair set, with BoxApp catching the messages. The damage tests
// overwrite fields at fixed offsets, so they depend on the sizes TableImage produces.
CReplayImage TableImage(int events) {
  CReplayImage image;
  image.BeginTable("zelk", 30, 4, 1, 777, 2, MakeReplayStamp(2026, 12, 19, 0, 5, 9));
  ReplayTableRecord table;
  // The chair count at offset 8 tells the parser how many player records stand before the events,
  // so it must agree with the loop below.
  table.SetInt(8, 4);
  image.Append(table.bytes.data(), table.kSize);
  for (int i = 0; i < 4; ++i) {
    ReplayPlayerRecord p;
    p.SetInt(0, 100 + i);
    image.Append(p.bytes.data(), p.kSize);
  }
  for (int i = 0; i < events; ++i) {
    // The last byte is the event's index, which lets a test tell the events apart by their data.
    const std::uint8_t data[3] = {1, 2, static_cast<std::uint8_t>(i)};
    image.AddEvent(1000u * (i + 1), 211040 + i, data, sizeof data);
  }
  return image;
}

TEST(ReplayFile, TableLayoutRoundTrip) {
  CReplayImage image = TableImage(3);
  const std::uint8_t special[4] = {9, 9, 9, 9};
  std::uint8_t head[12] = {};
  // The 12-byte head holds the code at 4 and the data length at 8. The length must equal the bytes
  // appended right after the head, here 4.
  WriteInt(head + 4, 211099);
  WriteInt(head + 8, 4);
  image.SetSpecialRecord(head, sizeof head);
  image.Append(special, sizeof special);
  const auto file = EncodeReplayFile(image, MakeReplayStamp(2026, 12, 19, 13, 2, 0));
  // The name starts at byte 6, behind a zero; memcmp is needed because a string comparison would
  // stop at that zero.
  ASSERT_EQ(std::memcmp(file.data(), "OvRep\0zelk", 10), 0);
  EXPECT_EQ(ReadInt(file.data(), file.size(), 16), 30);
  EXPECT_EQ(ReadInt(file.data(), file.size(), 20), 4);
  EXPECT_EQ(ReadInt(file.data(), file.size(), 80), 509);       // 00:05:09
  EXPECT_EQ(ReadInt(file.data(), file.size(), 76), 20261219);
  // The time of saving, 13:02:00 as 13 * 10000 + 2 * 100, is kept apart from the start time at
  // offset 80.
  EXPECT_EQ(ReadInt(file.data(), file.size(), 88), 130200);

  CReplayImage read;
  ASSERT_EQ(DecodeReplayFile(file.data(), file.size(), ReplayLayout::Table, "zelk", read), ReplayLoadResult::Ok);
  EXPECT_EQ(read.Bytes(), image.Bytes());
  EXPECT_EQ(read.EventCount(), 3);
  // The duration is the time of the last event, 1000 * 3.
  EXPECT_EQ(read.Duration(), 3000u);
  EXPECT_EQ(read.UserId(), 777);
  EXPECT_EQ(read.Chair(), 2);
  ReplayContents contents;
  ASSERT_TRUE(ParseReplayBody(read, contents));
  EXPECT_TRUE(contents.complete);
  ASSERT_EQ(contents.players.size(), 4u);
  EXPECT_EQ(ReadInt(contents.players[3], 192, 0), 103);
  ASSERT_EQ(contents.events.size(), 3u);
  EXPECT_EQ(contents.events[2].code, 211042u);
  EXPECT_EQ(contents.events[2].data[2], 2);
  ASSERT_TRUE(contents.special.has_value());
  EXPECT_EQ(contents.special->code, 211099u);
  EXPECT_EQ(contents.special->data[0], 9);
}

TEST(ReplayFile, MatchLayoutAndCrossedLayoutsAreRefusedByName) {
  CReplayImage match;
  match.BeginMatch("zelk", 4, 1, 5, 0, "冠军赛", MakeReplayStamp(2026, 1, 2, 3, 4, 5), 77);
  match.Append(MatchReplayTableRecord{}.bytes.data(), kMatchReplayTableRecordSize);
  const auto file = EncodeReplayFile(match, {});
  // There is no zero between the mark and the name here, so the name starts at byte 5 and a reader
  // of the other layout finds a shifted name.
  EXPECT_EQ(std::memcmp(file.data(), "OvRepzelk", 9), 0);
  EXPECT_EQ(ReadInt(file.data(), file.size(), 16), 4);  // version sits 4 bytes earlier
  CReplayImage read;
  ASSERT_EQ(DecodeReplayFile(file.data(), file.size(), ReplayLayout::Match, "zelk", read), ReplayLoadResult::Ok);
  EXPECT_EQ(read.MatchName(), "冠军赛");
  EXPECT_EQ(read.TableListWord1(), 77);
  EXPECT_EQ(read.EventCount(), 0);
  EXPECT_EQ(read.Duration(), 0u);
  EXPECT_EQ(DecodeReplayFile(file.data(), file.size(), ReplayLayout::Table, "zelk", read),
            ReplayLoadResult::WrongGame);
  // The image still held the match read above, so a refused file empties the target instead of
  // leaving old contents.
  EXPECT_TRUE(read.Bytes().empty());

  CReplayImage table = TableImage(0);
  std::vector<std::uint8_t> noise(200);
  // Since 37 is odd, the 200 bytes are all different and zlib finds no repeats to shorten. The
  // file thus stays longer than the match header, and the refusal comes from the name, not from
  // the size.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  table.Append(noise.data(), noise.size());  // long enough to be read with the match header
  const auto tableFile = EncodeReplayFile(table, {});
  ASSERT_GT(tableFile.size(), kMatchReplayHeaderSize);
  EXPECT_EQ(DecodeReplayFile(tableFile.data(), tableFile.size(), ReplayLayout::Match, "zelk", read),
            ReplayLoadResult::WrongGame);
  EXPECT_EQ(DecodeReplayFile(tableFile.data(), tableFile.size(), ReplayLayout::Table, "other", read),
            ReplayLoadResult::WrongGame);
}

TEST(ReplayFile, BrokenBodiesAreRefused) {
  CReplayImage image = TableImage(2);
  const auto good = EncodeReplayFile(image, {});
  // The integer at offset 64 is the body length and has to fit exactly: one more or one less is
  // refused, as are -5 and 200 << 20. The garbled bytes at 120 and 121 lie past the 108-byte
  // header.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"header cut", [](auto& f) { f.resize(100); }},
      {"body cut", [](auto& f) { f.resize(f.size() - 5); }},
      {"body garbled", [](auto& f) { f[120] ^= 0xFF; f[121] ^= 0xFF; }},
      {"body length too long", [](auto& f) { WriteInt(f.data() + 64, ReadInt(f.data(), f.size(), 64) + 1); }},
      {"body length too short", [](auto& f) { WriteInt(f.data() + 64, ReadInt(f.data(), f.size(), 64) - 1); }},
      {"negative body length", [](auto& f) { WriteInt(f.data() + 64, -5); }},
      {"body length beyond any ratio", [](auto& f) { WriteInt(f.data() + 64, 200 << 20); }},
  };
  for (const Case& c : cases) {
    auto file = good;
    c.spoil(file);
    CReplayImage read;
    EXPECT_NE(DecodeReplayFile(file.data(), file.size(), ReplayLayout::Table, "zelk", read), ReplayLoadResult::Ok)
        << c.what;
    EXPECT_TRUE(read.Bytes().empty()) << c.what;
  }
}

TEST(ReplayFile, ReadingStopsAtTheEndOfTheImage) {
  // Offsets in the image: event count at 52, position of the special record at 60, chair count 8
  // bytes into the table record at 108. Events take 12 + 3 bytes, so 108 + 216 + 4 * 192 + 15 + 8
  // = 1115 is the length of the second event.
  struct Case {
    const char* what;
    std::function<void(CReplayImage&)> spoil;
    std::size_t players, events;
    bool ok, special;
  } cases[] = {
      {"chair count above 8", [](CReplayImage& i) { i.SetField(108 + 8, 9); }, 0, 0, false, false},
      {"chair count past the end", [](CReplayImage& i) { i.SetField(108 + 8, 8); }, 0, 0, false, false},
      {"event count above what is there", [](CReplayImage& i) { i.SetField(52, 5); }, 4, 2, true, false},
      {"event length past the end",
       [](CReplayImage& i) { i.SetField(108 + 216 + 4 * 192 + 15 + 8, 1 << 30); }, 4, 1, true, false},
      {"special record past the end", [](CReplayImage& i) { i.SetField(60, 1 << 20); }, 4, 2, true, false},
      {"special record inside the header", [](CReplayImage& i) { i.SetField(60, 4); }, 4, 2, true, false},
  };
  for (const Case& c : cases) {
    CReplayImage image = TableImage(2);
    c.spoil(image);
    ReplayContents contents;
    // Parsing fails only where the players cannot be read: 9 chairs exceed the limit, and 8 need
    // 1536 bytes where 798 are left. Later damage keeps the whole events before it and clears the
    // complete flag.
    EXPECT_EQ(ParseReplayBody(image, contents), c.ok) << c.what;
    EXPECT_FALSE(contents.complete) << c.what;
    EXPECT_EQ(contents.players.size(), c.players) << c.what;
    EXPECT_EQ(contents.events.size(), c.events) << c.what;
    EXPECT_EQ(contents.special.has_value(), c.special) << c.what;
  }
}

TEST(ReplayFile, StampsAndTexts) {
  const ReplayStamp s = MakeReplayStamp(2026, 3, 7, 0, 5, 9);
  EXPECT_EQ(s.date, 20260307);
  EXPECT_EQ(s.time, 509);
  // The game's own version comes first, the recording's second.
  EXPECT_EQ(ReplayVersionWarning(4, 1, 3, 9), "当前游戏版本:4,1，录像版本:3,9,可能出现无法预料的观看错误!");
}

}  // namespace

namespace {

// Collects the message texts in place of showing them, and checks in passing that each box is
// asked to stay for 10 seconds.
class BoxApp : public CGameApp {
 public:
  explicit BoxApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  void ShowMessageBox(const std::string& text, int seconds) override {
    boxes.push_back(text);
    EXPECT_EQ(seconds, 10);
  }
  std::vector<std::string> boxes;
};

TEST(ReplayFile, LoadingIntoTheApplication) {
  TestDir dir;
  CReplayImage image = TableImage(1);
  const auto file = EncodeReplayFile(image, {});
  BoxApp app(dir.Str());
  // The image was made with version 4,1. A different version does not stop loading, it just brings
  // the warning box.
  app.SetVersion(4, 2);
  CReplayImage read;
  ASSERT_TRUE(LoadReplayForApp(app, file.data(), file.size(), read));
  EXPECT_EQ(app.GetChairNo(), 2);
  EXPECT_EQ(app.GetUserID(), 777);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0], ReplayVersionWarning(4, 2, 4, 1));

  BoxApp other(dir.Str());
  auto broken = file;
  broken.resize(broken.size() - 3);
  EXPECT_FALSE(LoadReplayForApp(other, broken.data(), broken.size(), read));
  // A refused file leaves the chair at its unset value, so the application is not left half
  // switched to a replay.
  EXPECT_EQ(other.GetChairNo(), -1);
  auto foreign = file;
  // Byte 6 is the first letter of the game name in the table layout.
  foreign[6] = 'x';
  EXPECT_FALSE(LoadReplayForApp(other, foreign.data(), foreign.size(), read));
  ASSERT_EQ(other.boxes.size(), 2u);
  EXPECT_EQ(other.boxes[1], kReplayWrongGameText);

  CReplayImage badChair;
  // Chair 9 stands in the header and no table record follows. The file names the right game, so it
  // is reported as broken, not as foreign.
  badChair.BeginTable("zelk", 30, 4, 1, 777, 9, MakeReplayStamp(2026, 12, 19, 0, 5, 9));
  const auto badFile = EncodeReplayFile(badChair, {});
  EXPECT_FALSE(LoadReplayForApp(other, badFile.data(), badFile.size(), read));
  EXPECT_EQ(other.GetChairNo(), -1);
  EXPECT_EQ(other.boxes.back(), kReplayBrokenText);
}

}  // namespace
