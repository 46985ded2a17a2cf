/*
 * Checks path handling on plain strings first and then on real files in a temporary folder. The
 * string cases mix both separators and include a two-byte GBK character whose second byte equals a
 * backslash. The file test runs as one chain, from creating folders through writing, appending and
 * limited reads to removal, so each step relies on the one before.
 */
#include "platform/core/Path.h"

#include <gtest/gtest.h>

#include "platform/core/tests/TempDir.h"

namespace plat {
namespace {

TEST(Path, SplitAcceptsBothSeparators) {
  struct Case {
    std::string path, drive, folder, title, ext;
  } cases[] = {
      {"C:\\Game\\skins\\replay.kdr", "C:", "\\Game\\skins\\", "replay", ".kdr"},
      {"skins/replay.kdr", "", "skins/", "replay", ".kdr"},
      {"a.b/c", "", "a.b/", "c", ""},
      {"noext", "", "", "noext", ""},
      {"dir/", "", "dir/", "", ""},
      {"x/.hidden", "", "x/", "", ".hidden"},
      {"a/b.tar.gz", "", "a/", "b.tar", ".gz"},
      // 0x5C as a trail byte of a GBK character is not a separator.
      {"\xCA\x5C" "a.txt", "", "", "\xCA\x5C" "a", ".txt"},
  };
  // The path is printed on failure, since one loop runs all cases.
  for (const Case& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.title, c.title) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
}

TEST(Path, JoinNormalizeAndParts) {
  EXPECT_EQ(PathJoin("a", "b"), "a/b");
  EXPECT_EQ(PathJoin("a/", "b"), "a/b");
  // Two separators meet here and one of them is kept.
  EXPECT_EQ(PathJoin("a\\", "\\b"), "a\\b");
  EXPECT_EQ(PathJoin("", "b"), "b");
  EXPECT_EQ(PathJoin("a", ""), "a");
  EXPECT_EQ(NormalizeSlashes("skins\\replay.kdr"), "skins/replay.kdr");
  // The first 0x5C belongs to the character and stays; the second is a separator and is turned.
  EXPECT_EQ(NormalizeSlashes("\xCA\x5C\\x"), "\xCA\x5C/x");
  EXPECT_EQ(FolderOf("a/b\\c.txt"), "a/b\\");
  EXPECT_EQ(FileNameOf("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(ProgramFolder().back(), '/');
  EXPECT_TRUE(FolderExists(ProgramFolder()));
}

TEST(Path, FilesWithGbkNamesAndFolderChains) {
  test::TempDir dir;
  std::string folder = dir.path() + "\\用户\\数据";
  ASSERT_TRUE(CreateFolderChain(folder));
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_TRUE(CreateFolderChain(folder + "/"));  // already there
  std::string file = folder + "\\设置.ini";
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(ReadWholeFile(file).has_value());
  // The explicit length of 3 keeps the zero byte, where a plain literal would stop after a.
  ASSERT_TRUE(WriteWholeFile(file, std::string("a\0b", 3)));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ReadWholeFile(file).value(), std::string("a\0b", 3));
  ASSERT_TRUE(AppendToFile(file, "cd"));
  // 3 bytes written plus 2 appended; the limit of 4 below is therefore one too small.
  EXPECT_EQ(FileSize(file).value(), 5u);
  EXPECT_FALSE(ReadWholeFile(file, 4).has_value()) << "longer than the limit";
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(folder)) << "a folder is not a file";
}

}  // namespace
}  // namespace plat
