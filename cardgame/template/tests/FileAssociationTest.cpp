// The replay file type on the desktop: written only for a replay player that is there, by
// absolute paths, and only when the files would change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "cardgame/template/CardGameApp.h"
#include "frame/app/HallUtil.h"
#include "platform/core/Path.h"
#include "platform/core/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each test works inside its own temporary folder. `dir` is declared first because the paths and
// the application are initialised from it, and so it is also destroyed last. The constructor makes
// the hall folder but not `share`, which lets Nothing() treat the mere existence of `share` as
// proof of a write.
class FileAssociationTest : public ::testing::Test {
 protected:
  FileAssociationTest() {
    frame::SetHwqtIniPath(dir.File("hwqt.ini"));
    app.SetAssociationFolder(share);
    fs::create_directories(hall);
  }
  // The INI path is set through a free function and would outlive the fixture, so it is cleared
  // before the temporary folder goes.
  ~FileAssociationTest() override { frame::SetHwqtIniPath({}); }

  void HallAt(const std::string& exePath) {
    std::ofstream(dir.File("hwqt.ini")) << "[SYSTEM]\nExePath=" << exePath << "\n";
  }
  // Owner-read alone leaves the file present but not executable. Remove an earlier player first: a
  // read-only one may refuse to be rewritten.
  void MakePlayer(bool executable) {
    std::ofstream(hall + "/Replayer") << "#!/bin/sh\n";
    fs::permissions(hall + "/Replayer", executable ? fs::perms::owner_all : fs::perms::owner_read);
  }
  // A missing entry reads as an empty string, so a search for a required line fails the test
  // instead of throwing.
  std::string Entry() { return plat::ReadWholeFile(share + "/applications/OvReplay.desktop").value_or(""); }
  bool Nothing() { return !fs::exists(share); }

  plat::test::TempDir dir;
  std::string hall = dir.File("hall");
  std::string share = dir.File("share");
  CCardGameApp app{"zelk", 21297, 4, 0, dir.path()};
};

TEST_F(FileAssociationTest, NothingIsWrittenWithoutAPlayerThatIsThere) {
  struct Case {
    const char* what;
    std::string exePath;
    // The first two cases have a runnable player, so only the hall root can be the reason nothing
    // is written.
    int player;  // 0 none, 1 not executable, 2 executable
  } cases[] = {{"no hall root", "", 2},
               {"a relative hall root", "hall/GameHall", 2},
               {"no player program", hall + "/GameHall", 0},
               {"a player that cannot run", hall + "/GameHall", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Output left by a failing case would otherwise make the following ones fail too.
    fs::remove_all(share);
    fs::remove(hall + "/Replayer");
    HallAt(c.exePath);
    if (c.player) MakePlayer(c.player == 2);
    app.RegisterReplayFileType();
    EXPECT_TRUE(Nothing());
  }
}

TEST_F(FileAssociationTest, ThePlayerAndIconGoInByAbsolutePathAndUnchangedFilesAreLeftAlone) {
  HallAt(hall + "/GameHall");
  MakePlayer(true);
  app.RegisterReplayFileType();
  const std::string entry = Entry();
  // The player is looked for beside the hall program: ExePath `hall/GameHall` gives
  // `hall/Replayer`.
  EXPECT_NE(entry.find("Exec=\"" + hall + "/Replayer\" %f\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Icon="), std::string::npos) << "no icon file, no icon line";
  EXPECT_TRUE(fs::exists(share + "/mime/packages/OvReplay.xml"));

  // A start that would write the same files does not touch them.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const std::string desktop = share + "/applications/OvReplay.desktop";
  // Backdating by a day makes any rewrite visible, however coarse the file system's timestamps
  // are.
  fs::last_write_time(desktop, old);
  app.RegisterReplayFileType();
  EXPECT_EQ(fs::last_write_time(desktop), old);

  // Once the icon is there, the entry names it by its absolute path.
  fs::create_directories(hall + "/share/Image/common");
  std::ofstream(hall + "/share/Image/common/replayico.ico") << "icon";
  app.RegisterReplayFileType();
  EXPECT_NE(Entry().find("Icon=" + hall + "/share/Image/common/replayico.ico\n"), std::string::npos) << Entry();
  // The time was still the backdated one, so a difference shows that the new icon line caused a
  // rewrite.
  EXPECT_NE(fs::last_write_time(desktop), old);
}

}  // namespace
