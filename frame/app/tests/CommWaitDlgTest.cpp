// The wait dialog: its skin values and what it shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frame/app/CommWaitDlg.h"
#include "platform/display/Display.h"

namespace {

TEST(CommWaitDlg, SkinValuesAndTheirDefaults) {
  // The process ID keeps test processes running side by side out of each other's files.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("waitdlg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    const char* ini;  // null: no skin INI at all
    std::uint32_t start, end;
    bool background;
  } cases[] = {
      {"no skin", nullptr, CCommWaitDlg::kDefaultBandStart, CCommWaitDlg::kDefaultBandEnd, false},
      {"empty values", "[CommColors]\nWaitBarfg=\nWaitBarbg=\n", CCommWaitDlg::kDefaultBandStart,
       CCommWaitDlg::kDefaultBandEnd, false},
      {"colours and a bitmap", "[CommColors]\nWaitBarfg=1 2 3\nWaitBarbg=255 0 16\n[BitmapResource]\nCommDlgBK=wait.bmp\n",
       0x030201, 0x1000FF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    if (c.ini) {
      path = (dir / "skin.ini").string();
      // The temporary stream closes at the end of this statement, so the dialog finds the complete
      // file. Without an INI the path stays empty.
      std::ofstream(path) << c.ini;
    }
    CCommWaitDlg dlg(path);
    // Red sits in the low byte: "1 2 3" becomes 0x030201 and "255 0 16" becomes 0x1000FF.
    EXPECT_EQ(dlg.GetBandStart(), c.start);
    EXPECT_EQ(dlg.GetBandEnd(), c.end);
    // The bitmap name is resolved against the INI's folder. No wait.bmp is created, so only the
    // path is tested.
    EXPECT_EQ(dlg.GetBackgroundPath(), c.background ? (dir / "wait.bmp").string() : std::string());
  }
  std::filesystem::remove_all(dir);
}

TEST(CommWaitDlg, ShowsTheTextWithTheBandUntilHidden) {
  CCommWaitDlg dlg("");
  EXPECT_FALSE(dlg.IsShown());
  dlg.ShowText("正在存银子，请您稍候......", 0);
  EXPECT_TRUE(dlg.IsShown());
  EXPECT_EQ(dlg.GetText(), "正在存银子，请您稍候......");
  ASSERT_NE(dlg.GetWindow(), 0u);
  plat::PresentedFrame frame;
  ASSERT_TRUE(plat::ReadPresentedFrame(dlg.GetWindow(), &frame));
  ASSERT_EQ(frame.width, kWaitDlgWidth);
  ASSERT_EQ(frame.height, kWaitDlgHeight);
  // The band's six strips fade from the start colour in the fourth to the end colour; the face
  // around it is button face.
  EXPECT_EQ(frame.pixels[60 * kWaitDlgWidth + 7 + 3 * 49 + 5] & 0xFFFFFF, 0x2E461Au);
  // Pixels are indexed as row * width + column. This is row 60, column 7, in the first strip; the
  // sample above is at column 7 + 3 * 49 + 5 = 159, in the fourth. The mask drops the top byte.
  EXPECT_EQ(frame.pixels[60 * kWaitDlgWidth + 7] & 0xFFFFFF, 0x739441u);
  EXPECT_EQ(frame.pixels[2 * kWaitDlgWidth + 2] & 0xFFFFFF, 0xF0F0F0u);
  dlg.Hide();
  EXPECT_FALSE(dlg.IsShown());
  // Hiding does not clear the record of shown texts.
  EXPECT_EQ(dlg.GetShownTexts(), std::vector<std::string>{"正在存银子，请您稍候......"});
}

}  // namespace
