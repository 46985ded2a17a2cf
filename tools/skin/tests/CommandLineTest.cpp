// zelk-skin's command line: options are never taken for the program folder.
#include <gtest/gtest.h>

#include "tools/skin/CommandLine.h"

namespace {

using skin::ParseCommandLine;

// Checks the help flag and whether an error is set, not its wording. The empty list fails only
// after the parser's loop, the empty string inside it.
TEST(SkinCommandLine, HelpAndBadLinesWriteNoFolder) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    bool error;
  };
  const Case cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"bin", "--help"}, true, false},
      {{}, false, true},
      {{"--hepl"}, false, true},
      {{"-x", "bin"}, false, true},
      {{"bin", "other"}, false, true},
      {{"bin", "--sheet"}, false, true},
      {{"bin", "--dump", "name"}, false, true},
      {{""}, false, true},
  };
  for (const Case& c : cases) {
    const auto line = ParseCommandLine(c.args);
    // An empty list has no first argument to show, so a placeholder names that case.
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
  }
}

TEST(SkinCommandLine, FolderAndLooksInAnyOrder) {
  // Options stand on both sides of the folder; bin is the only word not taken as an option or its
  // value.
  const auto line = ParseCommandLine({"--sheet", "s.png", "bin", "--dump", "分数", "d.png", "--all", "p"});
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.folder, "bin");
  EXPECT_EQ(line.sheets, std::vector<std::string>{"s.png"});
  // Stops the test here on a wrong count, before dumps[0] is read.
  ASSERT_EQ(line.dumps.size(), 1u);
  EXPECT_EQ(line.dumps[0].first, "分数");
  EXPECT_EQ(line.dumps[0].second, "d.png");
  EXPECT_EQ(line.all, std::vector<std::string>{"p"});
}

}  // namespace
