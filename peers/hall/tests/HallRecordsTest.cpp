/*
 * Checks the parts of the hall that work without a running client: command line, start-up and
 * client records, cipher, page addresses, settings and files. Where a builder has a matching
 * reader, the value goes through both, and literal offsets and sizes are compared as well, because
 * a layout changed on both sides would still survive the round trip. Refused input is tried next
 * to accepted input to fix the limits. The settings and file tests work on real files in temporary
 * folders of their own, so no test depends on another or on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "peers/hall/GameHall.h"
#include "peers/hall/HallConfig.h"
#include "peers/hall/HallRecords.h"
#include "platform/core/Profile.h"

using namespace zhall;

namespace {

// Takes two digits at a time, so a single digit left at the end is dropped.
std::vector<std::uint8_t> Hex(const char* hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

// Empties the folder first, so files left by an earlier run cannot make a "missing file" check
// pass or fail by accident. The result ends in a slash because callers append file names directly.
std::string TempFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("zelk-hall-" + std::string(name) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

}  // namespace

TEST(HallCommandLine, FieldsRoundTripAndTheClientReadsThem) {
  CommandLine c;
  c.gameId = 30;
  c.host = "game.example";
  c.hallWindow = 123456;
  c.userId = 777;
  c.table = 5;
  c.chair = 2;
  c.roomTitle = "Practice";
  c.roomOptions = 16388;
  c.roomKind = 64;
  c.extraBits = 131072;
  const std::string text = FormatCommandLine(c);
  // The client finds values by position, so the whole text is fixed here. Counted from 0, the hall
  // window is field 3, the user 5, the table 6, the chair 7 and the title 10.
  EXPECT_EQ(text, "30|game.example|0|123456|0|777|5|2|0|0|Practice|0|16388|64|131072");
  auto back = ParseCommandLine("\"" + text + "\"");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hallWindow, 123456u);
  EXPECT_EQ(back->userId, 777);
  EXPECT_EQ(back->table, 5);
  EXPECT_EQ(back->chair, 2);
  // The port was left unset and travels as 0 in field 11; the reader turns it into the default.
  EXPECT_EQ(back->port, kDefaultPort);
  EXPECT_EQ(back->roomOptions, 16388);
  EXPECT_EQ(back->extraBits, 131072);
  // Eight fields are too few, and the whole line is refused rather than filled up with defaults.
  EXPECT_FALSE(ParseCommandLine("1|2|3|4|5|6|7|8"));
}

TEST(HallCommandLine, TitleCannotShiftTheLaterFields) {
  CommandLine c;
  c.roomTitle = "a|b\"c";
  c.port = 4000;
  c.host = std::string(40, 'h');
  c.roomTitle += std::string(200, 't');
  auto back = ParseCommandLine(FormatCommandLine(c));
  ASSERT_TRUE(back);
  // '|' separates fields and '"' encloses the line, so both become '_' inside a title. Left alone,
  // the '|' would move the port one field along.
  EXPECT_EQ(back->roomTitle.substr(0, 5), "a_b_c");
  // The title went in with 5 + 200 = 205 bytes and the host with 40; they are cut to 127 and 31.
  EXPECT_EQ(back->roomTitle.size(), 127u);
  EXPECT_EQ(back->host.size(), 31u);
  EXPECT_EQ(back->port, 4000);
  // A cut never splits a two-byte character.
  c.roomTitle = std::string(126, 'x') + "\xC5\xC6";
  // 126 + 2 = 128 bytes is one too many. A plain cut at 127 would keep the first half of the
  // character, so the whole character goes and 126 bytes remain.
  back = ParseCommandLine(FormatCommandLine(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->roomTitle, std::string(126, 'x'));
}

TEST(HallStartupRecord, RoomLayoutPlacesTheOwnUserAsPlayerOrWatcher) {
  RoomInfo room;
  room.roomId = 9;
  room.options = 4;
  room.kind = 64;
  room.name = "R";
  UserInfo user;
  user.userId = 777;
  user.name = "Player";
  user.silver = 1234;
  user.playSeconds = 3600;
  for (bool watching : {false, true}) {
    SCOPED_TRACE(watching);
    auto r = BuildRoomStartup(room, user, 5, 2, watching);
    // Room record, table block and one user record. The table block therefore starts at 444 and
    // the user at 444 + 176 = 620, the bases of the offsets below.
    ASSERT_EQ(r.size(), 444u + 176u + 320u);
    EXPECT_EQ(GetI32(r, 0), 9);
    EXPECT_EQ(GetI32(r, 16), 4);
    EXPECT_EQ(GetI32(r, 292), 64);
    EXPECT_EQ(GetI32(r, 320), 0);
    EXPECT_EQ(GetI32(r, 444), 5);
    // The table block counts players at 8 and watchers at 12. The single user record stays at 620
    // either way, so these counts alone tell the client which list it belongs to.
    EXPECT_EQ(GetI32(r, 444 + 8), watching ? 0 : 1);
    EXPECT_EQ(GetI32(r, 444 + 12), watching ? 1 : 0);
    EXPECT_EQ(GetI32(r, 620), 777);
    EXPECT_EQ(*GetText(r, 620 + 20, 32), "Player");
    EXPECT_EQ(GetI32(r, 620 + 80), 1234);
    // The play time goes in as 3600 seconds and is stored as 60 minutes.
    EXPECT_EQ(GetI32(r, 620 + 108), 60);
    EXPECT_EQ(GetI32(r, 620 + 140), 5);
    EXPECT_EQ(GetI32(r, 620 + 144), 2);
    EXPECT_EQ(GetI32(r, 620 + 148), watching ? 1 : 0);
  }
  room.levelNames = "a|b|c";
  // Level names add a block of 360 bytes at the end, at 620 + 320 = 940, and the number at 320
  // changes from 0 to 1 to announce it.
  auto withNames = BuildRoomStartup(room, user, 5, 2, false);
  ASSERT_EQ(withNames.size(), 444u + 176u + 320u + 360u);
  EXPECT_EQ(GetI32(withNames, 320), 1);
  EXPECT_EQ(*GetText(withNames, 940, 360), "a|b|c");
}

TEST(HallStartupRecord, MatchLayoutHasANoticePeriod) {
  RoomInfo room;
  room.noticePeriod = 0;
  room.matchName = "Cup";
  UserInfo user;
  user.userId = 5;
  auto r = BuildMatchStartup(room, user, 3);
  ASSERT_EQ(r.size(), 2548u);
  // The setting is 0, but the record must carry a positive period: the fake client rejects a
  // start-up without one.
  EXPECT_GT(GetI32(r, 288), 0);
  EXPECT_EQ(GetI32(r, 572), 3);
  // The table block starts at 572 here, so the user record follows at 572 + 176 = 748 and the
  // match data at 748 + 320 = 1068.
  EXPECT_EQ(GetI32(r, 748), 5);
  EXPECT_EQ(GetI32(r, 748 + 144), 0);
  EXPECT_EQ(*GetText(r, 1068 + 72, 128), "Cup");
}

TEST(HallCipher, StandardVectorWholeBlocksAndRefusals) {
  // A published AES-128 example. A round trip alone would also pass if both directions shared the
  // same mistake.
  auto key = ParseHallKey("000102030405060708090a0b0c0d0e0f");
  ASSERT_TRUE(key);
  auto plain = Hex("00112233445566778899aabbccddeeff");
  auto cipher = EncryptHallData(*key, plain);
  EXPECT_EQ(cipher, Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));  // a whole block gets no extra block
  // A ragged record is zero-padded to the next block.
  std::vector<std::uint8_t> record(188, 0x5A);
  auto padded = EncryptHallData(*key, record);
  // 188 bytes fill eleven blocks and part of a twelfth, so 4 zero bytes are added to reach 192.
  ASSERT_EQ(padded.size(), 192u);
  auto back = DecryptHallData(*key, padded);
  ASSERT_TRUE(back);
  // Decryption does not remove the padding, so the comparison covers the 188 bytes of the record,
  // and the next byte is the first zero.
  EXPECT_TRUE(std::equal(record.begin(), record.end(), back->begin()));
  EXPECT_EQ((*back)[188], 0);
  // 17 bytes are not whole blocks. Empty input is refused as well, so a caller never gets an empty
  // record as a success.
  EXPECT_FALSE(DecryptHallData(*key, std::vector<std::uint8_t>(17)));
  EXPECT_FALSE(DecryptHallData(*key, {}));
  // Empty, too short, not hexadecimal and one byte too long: a key is exactly 32 hex digits.
  for (const char* bad : {"", "000102", "zz0102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f00"})
    EXPECT_FALSE(ParseHallKey(bad)) << bad;
}

TEST(HallClientRecords, SizesAndTextAreChecked) {
  std::string why;
  StatusRecord s;
  s.code = 42;
  s.userId = 7;
  s.wasPlaying = 1;
  s.requiredMinor = 3;
  auto read = ReadStatusRecord(BuildStatusRecord(s), why);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->code, 42);
  EXPECT_EQ(read->wasPlaying, 1);
  EXPECT_EQ(read->requiredMinor, 3);
  // The status record must be exactly 188 bytes. The sizes next to it fail, and so does 544, the
  // size of a text record.
  for (std::size_t size : {0u, 187u, 189u, 544u}) {
    EXPECT_FALSE(ReadStatusRecord(std::vector<std::uint8_t>(size), why)) << size;
    EXPECT_FALSE(why.empty());
  }

  TextRecord t{99, 7, 30, 4, 1, "http://example.invalid/shop"};
  auto rec = BuildTextRecord(t);
  ASSERT_EQ(rec.size(), 544u);
  auto text = ReadTextRecord(rec, why);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, t.text);
  EXPECT_EQ(text->hallValue2, 4);
  // One more block of 16 bytes after the 544 is accepted, but 545 is not.
  rec.resize(560, 0);
  EXPECT_TRUE(ReadTextRecord(rec, why));
  rec.resize(545);
  EXPECT_FALSE(ReadTextRecord(rec, why));
  rec = BuildTextRecord(t);
  // Fills the 256 bytes of the text field, 20 to 275, and leaves no terminating zero, so the
  // reader has to refuse instead of running on into the bytes behind it.
  std::fill(rec.begin() + 20, rec.begin() + 276, 'x');
  EXPECT_FALSE(ReadTextRecord(rec, why));
}

// What the hall opens for a client's page text: web addresses as they are, a host (the shop
// button sends one) as its site on http, nothing else.
TEST(HallPages, WebAddressesAndHostsOpenOtherTextsDoNot) {
  // An empty second text means refused. An address without a path gets a closing slash, and a port
  // must be a plain number from 1 to 65535, which is why 0, 65536, nothing and "12ab" all fail.
  const struct {
    const char* text;
    const char* opened;
  } cases[] = {
      {"http://127.0.0.1:21298/advice.aspx?gameid=30", "http://127.0.0.1:21298/advice.aspx?gameid=30"},
      {"https://shop.example/a", "https://shop.example/a"},
      {"127.0.0.1:21298", "http://127.0.0.1:21298/"},
      {"shop.example", "http://shop.example/"},
      {"127.0.0.1:21298/advice.aspx?gameid=30", "http://127.0.0.1:21298/advice.aspx?gameid=30"},
      {"http://127.0.0.1:21298", "http://127.0.0.1:21298/"},
      {"", ""},
      {"file:///etc/passwd", ""},
      {"/etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://host/file", ""},
      {"host name", ""},
      {"host\nname", ""},
      {"http://", ""},
      {"host:0", ""},
      {"host:65536", ""},
      {"host:", ""},
      {"host:12ab", ""},
      {"-x --dump", ""},
      {"a_b.example", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PageAddress(c.text), c.opened) << c.text;
  EXPECT_EQ(PageAddress(std::string("host\x01")), "");
}

TEST(HallConfig, SettingsAreCheckedAndTheKeyIsNeverQuoted) {
  const std::string dir = TempFolder("config");
  const std::string ini = dir + "hall.ini";
  const std::string key = "6c6f6f706261636b2d68616c6c6b6579";
  struct Case {
    const char* section;
    const char* name;
    const char* value;
    bool ok;
  } cases[] = {
      {"Room", "Chair", "2", true},   {"Room", "Chair", "4", false},  {"Room", "Watch", "2", false},
      {"User", "Id", "0", false},     {"Server", "Port", "70000", false},
      {"Server", "Host", "a|b", false}, {"Hall", "Key", "0011", false},
      {"Watcher", "Id", "777", false},  {"Watcher", "Chair", "5", false},
  };
  for (const Case& c : cases) {
    // Starts from an empty file each time, so a bad value from the previous case cannot cause this
    // one's result.
    std::filesystem::remove(ini);
    plat::WriteProfileString(ini, "Hall", "Key", key.c_str());
    plat::WriteProfileString(ini, "User", "Id", "777");
    // Written last, so that it replaces the valid key or user id when the case is about one of
    // those.
    plat::WriteProfileString(ini, c.section, c.name, c.value);
    HallConfig config;
    std::string error;
    EXPECT_EQ(LoadHallConfig(ini, config, error), c.ok) << c.section << " " << c.name << " " << c.value;
    EXPECT_EQ(error.find(key), std::string::npos);
    if (c.ok) {
      EXPECT_EQ(config.chair, 2);
      EXPECT_EQ(config.hallFolder, dir);
      EXPECT_EQ(config.key[0], 0x6c);
    }
  }
  HallConfig config;
  std::string error;
  EXPECT_FALSE(LoadHallConfig(dir + "missing.ini", config, error));

  // A watcher beside the player: his own id and the chair he watches, and his command line.
  std::filesystem::remove(ini);
  plat::WriteProfileString(ini, "Hall", "Key", key.c_str());
  plat::WriteProfileString(ini, "User", "Id", "777");
  plat::WriteProfileString(ini, "Watcher", "Id", "778");
  plat::WriteProfileString(ini, "Watcher", "Chair", "3");
  ASSERT_TRUE(LoadHallConfig(ini, config, error)) << error;
  EXPECT_EQ(config.watcher.userId, 778);
  const CommandLine line = MakeWatcherCommandLine(config, 5);
  // The watcher gets his own id and chair and the watch flag, while the player's line further down
  // still carries 777.
  EXPECT_EQ(line.userId, 778);
  EXPECT_EQ(line.chair, 3);
  EXPECT_EQ(line.watch, 1);
  EXPECT_EQ(MakeCommandLine(config, 5).userId, 777);
  // Not in a match: a match client has no table to watch.
  plat::WriteProfileString(ini, "Room", "Match", "1");
  EXPECT_FALSE(LoadHallConfig(ini, config, error));
}

TEST(HallFiles, MadeWhenMissingAndKeptOtherwise) {
  const std::string dir = TempFolder("files");
  HallConfig config;
  config.hallFolder = dir;
  config.user.userId = 777;
  // The sys folder does not exist yet, so reading ExePath back also shows that it was created.
  config.hwqtIniPath = dir + "sys/hwqt.ini";
  std::string error;
  ASSERT_TRUE(PrepareHallFiles(config, "/opt/x/zelk-hall", error)) << error;
  const std::string user = dir + "users/777.dat";
  EXPECT_EQ(plat::GetProfileString(user, "FIXDEPOSIT", "Fix0"), "100");
  EXPECT_EQ(plat::GetProfileString(user, "FIXDEPOSIT", "Fix5"), "30000");
  EXPECT_EQ(plat::GetProfileInt(dir + "GameHall.ini", "PROXY", "Port", 0), 1080);
  // Only the file name of the program path is kept and joined to the hall folder:
  // "/opt/x/zelk-hall" becomes zelk-hall inside dir.
  EXPECT_EQ(plat::GetProfileString(config.hwqtIniPath, "SYSTEM", "ExePath"), dir + "zelk-hall");

  plat::WriteProfileString(user, "FIXDEPOSIT", "Fix0", "7");
  // Written as "need" and read back as "Need": names are matched without regard to case, and the
  // second call must leave the changed value alone.
  plat::WriteProfileString(dir + "GameHall.ini", "PROXY", "need", "1");
  ASSERT_TRUE(PrepareHallFiles(config, "zelk-hall", error));
  EXPECT_EQ(plat::GetProfileString(user, "FIXDEPOSIT", "Fix0"), "7");
  EXPECT_EQ(plat::GetProfileInt(dir + "GameHall.ini", "PROXY", "Need", 0), 1);
}
