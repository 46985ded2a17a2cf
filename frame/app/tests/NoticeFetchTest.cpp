// The notice download against a local static server: accepted notices, refused bodies and the
// request freed when the window is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "frame/app/NoticeFetch.h"
#include "platform/inet/tests/HttpTestServer.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

struct Shown : frame::NoticeOwner {
  std::vector<std::string> texts;
  void ShowNotice(const std::string& text) override { texts.push_back(text); }
};

class NoticeFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zelk-notice-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "notify" / "game");
    if (!server_.Start(dir_.string())) GTEST_SKIP() << "python3 http.server not available";
    static Shown* target = nullptr;
    static int* ready = nullptr;
    target = &shown_;
    ready = &ready_;
    if (!plat::IsWindowClassRegistered("NoticeTestMain")) {
      plat::RegisterWindowClass("NoticeTestMain", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        if (m == frame::kMsgNoticeReady) {
          frame::OnNoticeReady(wp, *target);
          ++*ready;
          return plat::LResult{0};
        }
        return plat::DefWindowProc(w, m, wp, lp);
      });
    }
    window_ = plat::CreateWindow("NoticeTestMain");
  }
  void TearDown() override {
    if (window_) plat::DestroyWindow(window_);
    server_.Stop();
    std::filesystem::remove_all(dir_);
  }
  void Put(int game, const std::string& body) {
    std::ofstream(dir_ / "notify" / "game" / (std::to_string(game) + ".txt"), std::ios::binary) << body;
  }
  // One fetch, pumped until its answer arrives (10 s at most); the notices shown by it.
  std::vector<std::string> Fetch(int game) {
    shown_.texts.clear();
    const int before = ready_;
    EXPECT_TRUE(frame::StartNotifyFetch(window_, server_.host(), game));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    plat::Msg msg;
    while (ready_ == before && std::chrono::steady_clock::now() < deadline) {
      if (plat::PeekMessage(&msg)) plat::DispatchMessage(msg);
      else plat::WaitMessage(20);
    }
    EXPECT_EQ(ready_, before + 1);
    return shown_.texts;
  }

  std::filesystem::path dir_;
  plat::testing::HttpTestServer server_;
  plat::Hwnd window_ = 0;
  Shown shown_;
  int ready_ = 0;
};

TEST_F(NoticeFetch, AcceptsOnlyNotices) {
  using Texts = std::vector<std::string>;
  Put(30, "<NOTIFY>今晚八点比赛 with a long tail of text");
  EXPECT_EQ(Fetch(30), (Texts{"<NOTIFY>今晚八点比赛 with a long tail of text"}));
  // A shorter notice replaces the longer one whole.
  Put(30, "<notify>短");
  EXPECT_EQ(Fetch(30), (Texts{"<notify>短"}));

  Put(31, "");
  EXPECT_TRUE(Fetch(31).empty());
  Put(32, "<html>error</html>");
  EXPECT_TRUE(Fetch(32).empty());
  Put(33, "<notify");
  EXPECT_TRUE(Fetch(33).empty());
  EXPECT_TRUE(Fetch(404).empty());  // no such file: the server's error page
  Put(34, "<notify>" + std::string(frame::kNoticeMaxBytes, 'x'));
  EXPECT_TRUE(Fetch(34).empty());
}

TEST_F(NoticeFetch, WorkerFreesTheRequestWhenTheWindowIsGone) {
  Put(30, "<notify>x");
  plat::DestroyWindow(window_);
  const plat::Hwnd gone = window_;
  window_ = 0;
  // Run the worker's body here; under the sanitizer build a lost request is reported as a leak.
  auto request = std::make_unique<frame::NoticeFetchRequest>();
  request->window = gone;
  request->host = server_.host();
  request->path = frame::NoticePath(30);
  frame::NoticeFetchThread(std::move(request));
  EXPECT_FALSE(frame::StartNotifyFetch(gone, "", 30));
  EXPECT_EQ(frame::NoticePath(12), "/notify/game/12.txt");
  EXPECT_TRUE(frame::IsNoticeText("<NoTiFy>"));
}

}  // namespace
