// The client's side of the open-file dialog, with stand-in helpers: what it hands the helper, and
// how each way a helper can answer reaches the asker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/Gbk.h"
#include "platform/filechooser/FileChooser.h"
#include "platform/filechooser/helper/DialogSize.h"
#include "platform/msg/Queue.h"

namespace {

// UTF-8 text in this file's literals (its narrow literals are GBK).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class FileChooserTest : public ::testing::Test {
 protected:
  FileChooserTest() {
    dir = std::filesystem::path(::testing::TempDir()) / ("zelk-chooser-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    plat::EnsureThreadQueue();
  }
  ~FileChooserTest() override {
    plat::SetFileChooserProgram({});
    std::filesystem::remove_all(dir);
  }
  // A helper that keeps its arguments and then runs `body`.
  void Helper(const std::string& body) {
    const std::filesystem::path script = dir / "helper.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string()
                          << "'\n" << body << "\n";
    chmod(script.c_str(), 0755);
    plat::SetFileChooserProgram(plat::Utf8ToGbk(script.string()));
  }
  // Asks and waits (a bounded while) for the answer.
  std::optional<std::string> Ask(const std::string& folder = {}) {
    std::optional<std::string> answer;
    const plat::FileChooserAsk ask{"打开录像", plat::Utf8ToGbk(folder.empty() ? (dir / U8(u8"录像")).string() : folder),
                                   "Rep file(*.ovrep)", "*.ovrep"};
    if (!plat::ChooseFileToOpen(0, ask, [&](const std::string& path) { answer = path; })) return std::nullopt;
    plat::Msg m;
    for (int i = 0; i < 400 && !answer; ++i) {
      plat::WaitMessage(25);
      while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    }
    EXPECT_TRUE(answer.has_value()) << "no answer came";
    EXPECT_FALSE(plat::IsFileChooserOpen());
    return answer ? answer : std::optional<std::string>(std::string("(none)"));
  }
  std::string Args() {
    std::stringstream s;
    s << std::ifstream(dir / "args").rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
};

TEST_F(FileChooserTest, TheHelperIsToldWhereToOpenAndWhatToShow) {
  Helper("printf '%s' \"$0\"; exit 0");
  ASSERT_TRUE(Ask().has_value());
  // UTF-8 on the helper's side, the folder as the file system names it.
  const std::string expected = "--parent\n0\n--title\n" + U8(u8"打开录像") + "\n--folder\n" +
                               (dir / U8(u8"录像")).string() + "\n--filter-name\nRep file(*.ovrep)\n--pattern\n*.ovrep\n";
  EXPECT_EQ(Args(), expected);
  // Not there before (no replay saved yet): made, so the dialog opens in it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / U8(u8"录像")));
}

TEST_F(FileChooserTest, AFolderThatCannotBeMadeOpensAtItsNearestParent) {
  Helper("exit 1");
  std::ofstream(dir / "plain") << "a file, not a folder";
  ASSERT_TRUE(Ask((dir / "plain" / U8(u8"录像") / "12345/").string()).has_value());
  const std::string args = Args();
  EXPECT_NE(args.find("\n--folder\n" + dir.string() + "/\n"), std::string::npos) << args;
}

TEST_F(FileChooserTest, TheDialogFitsTheWorkArea) {
  const struct {
    plat::DialogSize wanted, area, fit;
  } cases[] = {
      {{1096, 822}, {1050, 600}, {945, 540}},   // remembered from a larger screen
      {{600, 400}, {1050, 600}, {600, 400}},    // fits already
      {{1096, 300}, {1050, 576}, {945, 300}},   // one side only
      {{0, 0}, {1050, 600}, {945, 540}},        // no size of its own yet
      {{1096, 822}, {0, 0}, {1096, 822}},       // no monitor known
  };
  for (const auto& c : cases) {
    const plat::DialogSize fit = plat::FitDialogToWorkArea(c.wanted, c.area);
    EXPECT_EQ(fit.width, c.fit.width) << c.wanted.width << "x" << c.wanted.height;
    EXPECT_EQ(fit.height, c.fit.height) << c.wanted.width << "x" << c.wanted.height;
  }
}

TEST_F(FileChooserTest, EachWayTheHelperEndsGivesItsAnswer) {
  const std::string chosen = (dir / U8(u8"第一局.ovrep")).string();
  const struct {
    std::string body;
    std::string answer;  // UTF-8
  } cases[] = {
      {"printf '%s' '" + chosen + "'; exit 0", chosen},      // chosen: the path, kept as GBK
      {"exit 1", ""},                                         // cancelled
      {"exit 0", ""},                                         // nothing said
      {"printf '%s' '" + chosen + "'; exit 3", ""},           // failed after all
      {"printf '%s' '" + chosen + "'; kill -9 $$", ""},       // ended by a signal
      {"head -c 5000 /dev/zero | tr '\\\\0' a; exit 0", ""},  // longer than any path
      {"printf '/tmp/\\360\\237\\230\\200.ovrep'; exit 0", ""},         // a name GBK cannot write
  };
  for (const auto& c : cases) {
    Helper(c.body);
    EXPECT_EQ(Ask(), std::optional<std::string>(plat::Utf8ToGbk(c.answer))) << c.body;
  }
}

TEST_F(FileChooserTest, OneDialogAtATimeAndAMissingHelperIsRefused) {
  Helper("sleep 0.3; exit 1");
  int answers = 0;
  const plat::FileChooserAsk ask{"t", "/", "n", "*.ovrep"};
  ASSERT_TRUE(plat::ChooseFileToOpen(0, ask, [&](const std::string&) { ++answers; }));
  EXPECT_TRUE(plat::IsFileChooserOpen());
  EXPECT_FALSE(plat::ChooseFileToOpen(0, ask, [&](const std::string&) { answers += 10; }));
  plat::Msg m;
  for (int i = 0; i < 400 && answers == 0; ++i) {
    plat::WaitMessage(25);
    while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
  }
  EXPECT_EQ(answers, 1);

  plat::SetFileChooserProgram(plat::Utf8ToGbk((dir / "not-there").string()));
  EXPECT_FALSE(plat::ChooseFileToOpen(0, ask, [&](const std::string&) { answers += 100; }));
  EXPECT_FALSE(plat::IsFileChooserOpen());
  EXPECT_EQ(answers, 1);
}

}  // namespace
