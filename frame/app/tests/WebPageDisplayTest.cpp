// The web view with the real page engine, under a virtual X server: pages are drawn inside the
// view's rectangle, every navigation is decided by the view's rules, the program's own links go
// outside or load signed in place, POST bodies arrive, links are clicked by their text, and a
// page helper that dies leaves the client running.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "frame/app/GameHtmlView.h"
#include "frame/app/tests/PageServer.h"
#include "frame/app/WebPageBrowser.h"
#include "platform/display/Display.h"
#include "platform/display/tests/XvfbFixture.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"
#include "platform/webview/WebView.h"

bool XScreenPixel(int x, int y, std::uint32_t* rgb);

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace frame {
namespace {

const HallKey kKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

struct RecordingHost : WebViewHost {
  std::vector<std::string> opened;  // as the outside opener would get them
  bool IsOffline() const override { return false; }
  std::string AppendSignToUrl(const std::string& url, bool withSign) override {
    return AppendQueryString(url, withSign ? "uid=777&sign=S1GN" : "");
  }
  bool OpenUrl(const std::string& url, bool withSign) override {
    opened.push_back(AppendSignToUrl(url, withSign));
    return true;
  }
};

// The game view, with a record of what it answered.
class RecordingView : public CGameHtmlView {
 public:
  using CGameHtmlView::CGameHtmlView;
  std::vector<std::pair<std::string, bool>> decided;  // url, cancelled
  bool holdPage = false;  // the answer is recorded, and the page stays where it is
  void OnBeforeNavigate2(const std::string& url, bool& cancel) override {
    CGameHtmlView::OnBeforeNavigate2(url, cancel);
    decided.emplace_back(url, cancel);
    if (holdPage) cancel = true;
  }
};

class WebPageDisplay : public plat::test::XDisplayTest {
 protected:
  void SetUp() override {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    XDisplayTest::SetUp();
    if (IsSkipped()) return;
    plat::WebView::SetHelperProgram(ZELK_WEBVIEW_HELPER);
    dir_ = std::filesystem::temp_directory_path() / ("webpage_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream out(dir_ / "domain.dat", std::ios::binary);
    for (const char* host : {"127.0.0.1", "zelk.localhost"}) {
      const auto record = MakeAllowedHostRecord(kKey, host);
      out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    XDisplayTest::TearDown();
  }

  // Runs `body` on the UI thread with a shown 400 x 300 window painted blue, the view made and
  // restricted to the list, and its browser placed at kRect.
  void Run(const std::function<void(plat::Hwnd, RecordingView&, WebPageBrowser&)>& body) {
    const int code = plat::RunDisplayMain([&] {
      plat::RegisterWindowClass("web-page-test", plat::DefWindowProc);
      const plat::Hwnd window = plat::CreateWindow("web-page-test");
      plat::DisplayWindowOptions o;
      o.width = 400;
      o.height = 300;
      o.title = "web page test";
      if (!plat::AttachDisplayWindow(window, o)) return 1;
      std::vector<std::uint32_t> blue(400 * 300, 0xFF0000FF);
      plat::PresentWindowFrame(window, blue.data(), 400, 300);
      RecordingView view(host);
      view.CreateControl(window);
      view.SetRestricted(true);
      view.SetAllowedHostsFile((dir_ / "domain.dat").string());
      view.SetAllowedHostsKey(kKey);
      auto browser = WebPageBrowser::Open(view, window);
      if (!browser) return 2;
      view.SetBrowser(browser.get());
      browser->Place(kLeft, kTop, kWidth, kHeight, true);
      body(window, view, *browser);
      view.SetBrowser(nullptr);
      browser.reset();
      plat::DestroyWindow(window);
      return 0;
    });
    EXPECT_EQ(code, 0);
  }

  // Pumps the UI thread's queue (the helper's socket and the view's window) until `done`. The
  // waits follow events; the one bound is for the whole test, short of the test's own time-out,
  // so a loaded machine only makes the test slower.
  bool PumpUntil(const std::function<bool()>& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline_) return false;
      plat::Msg m;
      while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
      plat::WaitMessage(10);
    }
    return true;
  }

  // A load still running from before (a link to a host that does not resolve) may finish first.
  bool LoadAndWait(WebPageBrowser& browser, CGameHtmlView& view, const std::string& url) {
    const int before = browser.LoadsFinished();
    view.NavigateWithPost(url);
    return PumpUntil([&] { return browser.LoadsFinished() > before && browser.LoadedUrl() == url; });
  }

  // True once the server has been asked for `target` by `method`.
  bool Seen(const std::string& method, const std::string& target) {
    const auto requests = server.Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const webtest::PageServer::Request& r) { return r.method == method && r.target == target; });
  }

  static bool ScreenIs(plat::Hwnd window, int x, int y, std::uint32_t rgb) {
    int ox = 0, oy = 0;
    plat::GetClientOrigin(window, &ox, &oy);
    std::uint32_t got = 0;
    return XScreenPixel(ox + x, oy + y, &got) && got == rgb;
  }

  static constexpr int kLeft = 50, kTop = 40, kWidth = 200, kHeight = 120;
  RecordingHost host;
  webtest::PageServer server;
  std::filesystem::path dir_;
  std::chrono::steady_clock::time_point deadline_;
};

const char kGreenPage[] =
    "<html><head><title>stand-in advert</title></head>"
    "<body style='margin:0;background:#00c000'>advert</body></html>";

TEST_F(WebPageDisplay, PageIsDrawnInsideItsRectangleAndFollowsIt) {
  server.SetPage("/advert", kGreenPage);
  Run([&](plat::Hwnd window, RecordingView& view, WebPageBrowser& browser) {
    ASSERT_TRUE(LoadAndWait(browser, view, server.Url("/advert")));
    EXPECT_EQ(browser.LoadedUrl(), server.Url("/advert"));
    EXPECT_TRUE(PumpUntil([&] { return browser.Title() == "stand-in advert"; })) << browser.Title();
    // Inside the rectangle the page, outside it the window's own pixels.
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, kLeft + 100, kTop + 60, 0x00C000); }));
    EXPECT_TRUE(ScreenIs(window, kLeft - 5, kTop + 60, 0x0000FF));
    EXPECT_TRUE(ScreenIs(window, kLeft + 100, kTop + kHeight + 5, 0x0000FF));
    browser.Place(150, 150, 100, 100, true);
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, 200, 200, 0x00C000) && ScreenIs(window, kLeft + 20, kTop + 20, 0x0000FF); }));
    browser.Place(150, 150, 100, 100, false);
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, 200, 200, 0x0000FF); }));
    browser.Place(150, 150, 100, 100, true);
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, 200, 200, 0x00C000); }));
  });
}

TEST_F(WebPageDisplay, LinksAreDecidedByTheHostList) {
  const std::string port = std::to_string(server.port());
  server.SetPage("/links", "<html><body>"
                           "<a href='http://127.0.0.1:" + port + "/next'>listed</a> "
                           "<a href='http://www.zelk.localhost:" + port + "/'>first</a> "
                           "<a href='http://a.b.zelk.localhost:" + port + "/'>lasttwo</a> "
                           "<a href='http://evilzelk.localhost:" + port + "/'>lookalike</a> "
                           "<a href='http://www.other.localhost:" + port + "/'>other</a> "
                           "<a href='https://127.0.0.1:" + port + "/'>secure</a>"
                           "</body></html>");
  const struct {
    const char* text;
    std::string url;
    bool cancelled;
  } cases[] = {
      {"listed", "http://127.0.0.1:" + port + "/next", false},
      {"first", "http://www.zelk.localhost:" + port + "/", false},
      {"lasttwo", "http://a.b.zelk.localhost:" + port + "/", false},
      {"lookalike", "http://evilzelk.localhost:" + port + "/", true},
      {"other", "http://www.other.localhost:" + port + "/", true},
  };
  Run([&](plat::Hwnd, RecordingView& view, WebPageBrowser& browser) {
    ASSERT_TRUE(LoadAndWait(browser, view, server.Url("/links")));
    // The names under zelk.localhost resolve nowhere: each answer is taken, and the page stays.
    view.holdPage = true;
    for (const auto& c : cases) {
      view.decided.clear();
      view.ClickLinkByText(c.text);
      ASSERT_TRUE(PumpUntil([&] { return !view.decided.empty(); })) << c.text;
      EXPECT_EQ(view.decided.front(), std::make_pair(c.url, c.cancelled)) << c.text;
    }
    // A listed link is loaded.
    view.holdPage = false;
    const int loads = browser.LoadsFinished();
    view.ClickLinkByText("listed");
    ASSERT_TRUE(PumpUntil([&] { return browser.LoadsFinished() > loads && browser.LoadedUrl() == server.Url("/next"); }));
    EXPECT_EQ(browser.LoadedUrl(), server.Url("/next"));
  });
}

TEST_F(WebPageDisplay, ProgramLinksGoOutsideOrLoadSignedInPlace) {
  const std::string port = std::to_string(server.port());
  // The same text twice: both links are clicked. The text is GBK on our side, UTF-8 in the page.
  server.SetPage("/rank", "<html><head><meta charset='utf-8'></head><body>"
                          "<a href='ovknew://127.0.0.1:" + port + "/rank?n=1'>\xE5\x88\xB7\xE6\x96\xB0\xE6\x8E\x92\xE5\x90\x8D</a> "
                          "<a href='#'>other</a> "
                          "<a href='ovknew://127.0.0.1:" + port + "/rank?n=2'>\xE5\x88\xB7\xE6\x96\xB0\xE6\x8E\x92\xE5\x90\x8D</a> "
                          "<a href='ovkold://127.0.0.1:" + port + "/old'>old</a>"
                          "</body></html>");
  Run([&](plat::Hwnd, RecordingView& view, WebPageBrowser& browser) {
    ASSERT_TRUE(LoadAndWait(browser, view, server.Url("/rank")));
    view.ClickLinkByText("刷新排名");
    // The page's count of clicks comes after the clicks' own questions.
    ASSERT_TRUE(PumpUntil([&] { return host.opened.size() == 2 && browser.LastClickCount() != -1; }));
    EXPECT_EQ(host.opened, (std::vector<std::string>{
                               "http://127.0.0.1:" + port + "/rank?n=1&uid=777&sign=S1GN",
                               "http://127.0.0.1:" + port + "/rank?n=2&uid=777&sign=S1GN",
                           }));
    EXPECT_EQ(browser.LastClickCount(), 2);
    // Only the view's own navigations reached the server: the page, nothing of the links.
    for (const auto& r : server.Requests()) EXPECT_EQ(r.target.rfind("/rank?", 0), std::string::npos) << r.target;

    const int loads = browser.LoadsFinished();
    view.ClickLinkByText("old");
    ASSERT_TRUE(PumpUntil([&] {
      return browser.LoadsFinished() > loads && browser.LoadedUrl() == server.Url("/old?uid=777&sign=S1GN");
    }));
    EXPECT_EQ(browser.LoadedUrl(), server.Url("/old?uid=777&sign=S1GN"));
    EXPECT_EQ(server.Requests().back().target, "/old?uid=777&sign=S1GN");
  });
}

TEST_F(WebPageDisplay, PostDataArrivesAsTheRequestBody) {
  Run([&](plat::Hwnd, RecordingView& view, WebPageBrowser& browser) {
    const int loads = browser.LoadsFinished();
    view.NavigateWithPost(server.Url("/form"), 0, nullptr, nullptr, "user=777&note=a+b%26c");
    ASSERT_TRUE(PumpUntil([&] {
      return browser.LoadsFinished() > loads && browser.LoadedUrl() == server.Url("/form") && Seen("POST", "/form");
    }));
    EXPECT_EQ(browser.LoadedUrl(), server.Url("/form"));  // the form page of our own is no load of the view's
    const auto requests = server.Requests();
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().target, "/form");
    EXPECT_EQ(requests.back().body, "user=777&note=a+b%26c");
    // The page asked about its POST like any navigation.
    ASSERT_FALSE(view.decided.empty());
    EXPECT_EQ(view.decided.back(), std::make_pair(server.Url("/form"), false));
    // Off the list ("localhost" is this same server), the POST never leaves; the next one does.
    EXPECT_FALSE(view.NavigateWithPost(server.Url("/form", "localhost"), 0, nullptr, nullptr, "x=1"));
    const int after = browser.LoadsFinished();
    view.NavigateWithPost(server.Url("/again"), 0, nullptr, nullptr, "y=2");
    ASSERT_TRUE(PumpUntil([&] {
      return browser.LoadsFinished() > after && browser.LoadedUrl() == server.Url("/again") && Seen("POST", "/again");
    }));
  });
  std::vector<std::string> seen;
  for (const auto& r : server.Requests()) seen.push_back(r.method + " " + r.target + " " + r.body);
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /form user=777&note=a+b%26c", "POST /again y=2"}));
}

TEST_F(WebPageDisplay, AKilledHelperLeavesTheClientRunning) {
  server.SetPage("/advert", kGreenPage);
  Run([&](plat::Hwnd window, RecordingView& view, WebPageBrowser& browser) {
    ASSERT_TRUE(LoadAndWait(browser, view, server.Url("/advert")));
    ASSERT_TRUE(PumpUntil([&] { return ScreenIs(window, kLeft + 100, kTop + 60, 0x00C000); }));
    ASSERT_GT(browser.HelperPid(), 0);
    kill(browser.HelperPid(), SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !browser.IsShowingPages(); }));
    // The page area is blank again (the window's own pixels), and the window still works.
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, kLeft + 100, kTop + 60, 0x0000FF); }));
    EXPECT_TRUE(plat::IsWindow(window));
    EXPECT_FALSE(view.NavigateWithPost(server.Url("/advert")));
    view.ClickLinkByText("advert");
    std::vector<std::uint32_t> red(400 * 300, 0xFFFF0000);
    plat::PresentWindowFrame(window, red.data(), 400, 300);
    EXPECT_TRUE(PumpUntil([&] { return ScreenIs(window, kLeft + 100, kTop + 60, 0xFF0000); }));
  });
}

}  // namespace
}  // namespace frame
