// The hall's command line, the modes and the configuration paths and keys.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "frame/app/GameApp.h"
#include "frame/app/tests/TestDir.h"
#include "platform/core/Path.h"

namespace {

// Replaces the question and the hall launch with recorders, so a test can choose the answer and
// then see what was asked and how often the hall was started.
class AskingApp : public CGameApp {
 public:
  using CGameApp::CGameApp;
  bool AskYesNo(const std::string& text) override {
    asked = text;
    return answer;
  }
  void RunGameHall() override { ++hallRuns; }
  std::string asked;
  bool answer = true;
  int hallRuns = 0;
};

// Creates the parent folder first, as an output stream would not; "skins/skin.ini" depends on it.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(CommandLine, FifteenQuotedFieldsFillEveryMember) {
  TestDir dir;
  AskingApp app("zelk", 21297, dir.Str());
  // Counting from 0, the title is field 10 and the port field 11. The port is 0 here, so the
  // constructor's 21297 stays in force.
  app.SetCommandLineGbk("\"30|game.example|0|123456|0|777|5|2|0|0|五十K房间|0|16388|64|131072\"");
  ASSERT_TRUE(app.ParseCommandLine());
  EXPECT_EQ(app.GetGameID(), 30);
  EXPECT_EQ(app.GetServerHost(), "game.example");
  EXPECT_EQ(app.GetHallWnd(), 123456u);
  EXPECT_EQ(app.GetUserID(), 777);
  EXPECT_EQ(app.GetOwnTable(), 5);
  EXPECT_EQ(app.GetChairNo(), 2);
  EXPECT_EQ(app.IsLookOn(), 0);
  EXPECT_EQ(app.GetRoomTitle(), "五十K房间");
  EXPECT_EQ(app.GetServerPort(), 21297);
  EXPECT_EQ(app.GetRoomOptions(), 16388);
  // 16388 is 16384 + 4, so bit 2 is set.
  EXPECT_TRUE(app.TestRoomOptionBit2());
  EXPECT_TRUE(app.IsLeaveLocked());
  EXPECT_EQ(app.GetRoomKind(), 64);
  // 64 is 1 << 6: bit 6 is set and bit 1 is clear.
  EXPECT_TRUE(app.TestRoomKindBit6());
  EXPECT_FALSE(app.TestRoomKindBit1());
  EXPECT_TRUE(app.IsRecordingEnabled());
  EXPECT_FALSE(app.IsCardMasterEnabled());
  EXPECT_TRUE(app.asked.empty());
}

TEST(CommandLine, Utf8ArgumentIsConvertedToGbkFirst) {
  TestDir dir;
  AskingApp app("zelk", 21297, dir.Str());
  // The title is one character, three bytes in UTF-8 but two in GBK. The line has twelve fields
  // and no quotes, and both are accepted.
  app.SetCommandLineUtf8("1|h|0|1|0|2|3|1|1|1|\xE6\x88\xBF|4000");
  ASSERT_TRUE(app.ParseCommandLine());
  EXPECT_EQ(app.GetRoomTitle(), "房");  // the literal is GBK
  EXPECT_EQ(app.GetServerPort(), 4000);
  EXPECT_EQ(app.IsLookOn(), 1);
  EXPECT_EQ(app.GetCmdField9(), 1);
}

TEST(CommandLine, FewerThanNineFieldsAsksForTheHallAndFails) {
  TestDir dir;
  for (bool yes : {true, false}) {
    AskingApp app("zelk", 21297, dir.Str());
    app.answer = yes;
    // Eight fields, one short of the minimum. The answer decides only whether the hall is started;
    // parsing fails either way, and the chair stays -1 although its field is present.
    app.SetCommandLineGbk("\"1|h|0|1|0|2|3|1\"");
    EXPECT_FALSE(app.ParseCommandLine());
    EXPECT_EQ(app.asked, "该程序必须从游戏大厅中启动,是否启动游戏大厅？\r\n\r\n(frame2.0)");
    EXPECT_EQ(app.hallRuns, yes ? 1 : 0);
    EXPECT_EQ(app.GetChairNo(), -1);
  }
}

TEST(CommandLine, LongFieldsAreCutAndExtraFieldsIgnored) {
  TestDir dir;
  AskingApp app("zelk", 21297, dir.Str());
  const std::string host(40, 'h');
  std::string title;
  for (int i = 0; i < 70; ++i) title += "房";  // 140 bytes; 127 would split a character
  // The host is cut from 40 bytes to 31. The title keeps 63 whole two-byte characters, 126 bytes.
  // Field 14 holds the 3 that GetExtraBits returns; the 4, 5 and 6 after it are dropped.
  app.SetCommandLineGbk("7|" + host + "|0|1|0|2|3|1|0|0|" + title + "|99|1|2|3|4|5|6");
  ASSERT_TRUE(app.ParseCommandLine());
  EXPECT_EQ(app.GetServerHost(), std::string(31, 'h'));
  EXPECT_EQ(app.GetRoomTitle().size(), 126u);
  EXPECT_EQ(app.GetServerPort(), 99);
  EXPECT_EQ(app.GetExtraBits(), 3);
}

TEST(CommandLine, OfflineDoesNotReadTheCommandLine) {
  TestDir dir;
  AskingApp app("zelk", 21297, dir.Str());
  // Replay mode is set before parsing, so even a line with no separators succeeds and no question
  // is asked.
  app.SetReplayMode(true);
  app.SetCommandLineGbk("garbage");
  EXPECT_TRUE(app.ParseCommandLine());
  EXPECT_TRUE(app.IsOffline());
  EXPECT_TRUE(app.asked.empty());
  EXPECT_EQ(app.GetUserID(), 0);
}

TEST(Configuration, PathsKeysAndSkinColours) {
  TestDir dir;
  // The spaces around the two advert values are there to be trimmed.
  Write(dir.Path() / "zelk.ini", "[Test]\nIsMatch=1\n[ADVERT]\nWWW3=  http://ads.example/x  \nPay= pay text \n");
  Write(dir.Path() / "skins/skin.ini", "[CommColors]\nAdvHeader=1 2 3\nAdvText=\nTitleText=255 0 16\n");
  CGameApp app("zelk", 21297, dir.Str());
  EXPECT_TRUE(app.IsMatchMode());
  EXPECT_EQ(app.GetGameIniPath(), dir.Str() + "zelk.ini");
  EXPECT_EQ(app.GetSkinIniPath(), dir.Str() + "skins/skin.ini");
  EXPECT_EQ(app.GetAdvHeaderColor(), 0x030201u);
  // A key that is present but empty gives 0, while the background colour, for which the INI has no
  // entry, gets its default.
  EXPECT_EQ(app.GetAdvTextColor(), 0u);
  EXPECT_EQ(app.GetAdvBkColor(), 0xE5F1E1u);
  EXPECT_EQ(app.GetTitleTextColor(), 0x1000FFu);
  EXPECT_EQ(app.GetAdvertUrl(), "http://ads.example/x");
  EXPECT_EQ(app.GetPayUrl(), "pay text");
  const std::string temp = app.GetTempDir();
  EXPECT_EQ(temp, dir.Str() + "temp/");
  EXPECT_TRUE(plat::FolderExists(temp));
  // Given without a trailing slash; the paths below show that one is added.
  app.SetHallRootPath(dir.Str() + "hall");
  EXPECT_EQ(app.GetGameHallIniPath(), dir.Str() + "hall/GameHall.ini");
  EXPECT_EQ(app.GetCharacterDir(3), dir.Str() + "hall/Share/Image/Character/3/");
  EXPECT_EQ(app.GetUserDataPath(), dir.Str() + "hall/users/0.dat");
}

TEST(Configuration, MissingFilesGiveDefaults) {
  TestDir dir;
  CGameApp app("zelk", 21297, dir.Str());
  EXPECT_FALSE(app.IsMatchMode());
  EXPECT_EQ(app.GetSkinIniPath(), "");
  EXPECT_EQ(app.GetAdvHeaderColor(), 0x355808u);
  EXPECT_EQ(app.GetAdvGridColor(), 0xD9E6D8u);
  // The host part of this default address is empty, hence three slashes in a row.
  EXPECT_EQ(app.GetAdvertUrl(), "http:///advert/window/0/kd.htm");
  EXPECT_EQ(app.GetPayUrl(), "");
}

}  // namespace
