/*
 * Checks which addresses a restricted web view accepts and what becomes of the links it
 * intercepts. A real view runs between a host and a browser that only record what they are asked
 * to do. The fixture writes an enciphered host list and diverts the view's scheme objects into a
 * vector, so a test can ask about a navigation and then run the resulting schemes by hand. The
 * queue test takes that diversion away and lets the same objects travel as window messages. In
 * both ways the object changes owner as a raw pointer, and whoever receives it must free it.
 */
#include "frame/app/HtmlView.h"

#include "frame/app/GameHtmlView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace frame {
namespace {

const HallKey kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class TempDir {
 public:
  TempDir() {
    // The process id and the object's address together keep directories apart, both between
    // processes and between objects alive at the same time.
    path_ = std::filesystem::temp_directory_path() / ("htmlview_" + std::to_string(getpid()) + "_" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Records are written back to back with no header or count, so a reader can find them only by
// their fixed size. An existing file is replaced.
void WriteHosts(const std::string& file, const HallKey& key, std::initializer_list<const char*> hosts) {
  std::ofstream out(file, std::ios::binary);
  for (const char* host : hosts) {
    const auto record = MakeAllowedHostRecord(key, host);
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
}

struct FakeHost : WebViewHost {
  bool offline = false;
  std::vector<std::pair<std::string, bool>> opened;
  std::vector<std::pair<std::string, bool>> signs;
  bool IsOffline() const override { return offline; }
  std::string AppendSignToUrl(const std::string& url, bool withSign) override {
    signs.emplace_back(url, withSign);
    // Uses the real AppendQueryString, so an expected address shows both that it was signed and
    // that the right mark was used. Without a sign the query is empty and the address comes back
    // unchanged.
    return AppendQueryString(url, withSign ? "uid=7&sign=S" : "");
  }
  bool OpenUrl(const std::string& url, bool withSign) override {
    opened.emplace_back(url, withSign);
    return true;
  }
};

struct FakeBrowser : HtmlBrowser {
  std::vector<NavigateRequest> navigations;
  std::vector<std::string> clicks;
  bool Navigate(const NavigateRequest& request) override {
    navigations.push_back(request);
    return true;
  }
  bool Refresh() override { return true; }
  bool ClickLinksByText(const std::string& text) override {
    clicks.push_back(text);
    return true;
  }
  void Place(int, int, int, int, bool) override {}
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capitals in the second host check that case is ignored on the list's side as well as in
    // the address.
    WriteHosts(dir.File("domain.dat"), kKey, {"good.com", "Sub.Other.org"});
    view.SetBrowser(&browser);
    view.SetAllowedHostsFile(dir.File("domain.dat"));
    view.SetAllowedHostsKey(kKey);
    view.SetRestricted(true);
    // The poster takes over the scheme, and true tells the view that it was accepted. Nothing runs
    // until Navigate hands it back.
    view.SetSchemePoster([this](std::unique_ptr<CUrlScheme> s) {
      posted.push_back(std::move(s));
      return true;
    });
  }
  // Runs a navigation the way the browser and the view's queue would; true when it was cancelled.
  bool Navigate(const std::string& url) {
    bool cancel = false;
    view.OnBeforeNavigate2(url, cancel);
    // The index and the size read anew each time allow a scheme to post another while the loop
    // runs, and the limit of eight ends a chain that keeps feeding itself.
    for (std::size_t i = 0; i < posted.size() && i < 8; ++i) {
      // Ownership goes over in the message parameter, just as it does through the queue. The
      // emptied pointer left behind is harmless to the clear below.
      view.OnUrlSchemeMessage(reinterpret_cast<plat::WParam>(posted[i].release()));
    }
    posted.clear();
    return cancel;
  }

  TempDir dir;
  FakeHost host;
  FakeBrowser browser;
  // Declared after host, which it refers to, and before posted, whose schemes refer to the view;
  // members are destroyed in reverse, so each goes before what it uses.
  CGameHtmlView view{host};
  std::vector<std::unique_ptr<CUrlScheme>> posted;
};

TEST_F(WebViewTest, HostsMatchExactlyAgainstTheList) {
  // Three forms of the host are looked up: whole, without its first label, and its last two
  // labels. For a.b.good.com these are a.b.good.com, b.good.com and good.com, and the last is
  // listed. A listed sub.other.org does not admit its parent other.org.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://good.com/", true},
      {"http://GOOD.com/x", true},
      {"http://good.com", true},
      {"http://www.good.com/a", true},         // without its first label
      {"http://a.b.good.com/a", true},         // its last two labels
      {"http://x.sub.other.org/", true},
      {"http://other.org/", false},
      {"https://good.com/", true},             // the secure scheme counts as well
      {"http://good.com:8080/p", true},        // the port is no part of the host
      {"http://evilgood.com/", false},
      {"http://good.com.evil.com/", false},
      {"http://good.com@evil.com/", false},
      {"http://good.com:80@evil.com/", false},
      {"http://good.com\\@evil.com/", false},
      {"http://good.com:x/", false},
      {"http://evil.com/good.com", false},
      {"http://evil.com?good.com", false},
      {"http://evil.com#good.com", false},
      {"http://%67ood.com/", false},
      {"http://good.com./", false},
      {"http://good..com/", false},
      {"http://.good.com/", false},
      {"http:///good.com", false},
      {"http://", false},
      {"ftp://good.com/", false},
      {"file:///etc/passwd", false},
      {"ovkold://good.com/", false},
      {"good.com", false},
      {"", false},
      {"javascript:void(0)", true},
      {"JavaScript:go()", true},
  };
  for (const auto& c : cases) EXPECT_EQ(view.IsUrlAllowed(c.url), c.allowed) << c.url;
  // The host is listed, so only the length can refuse this one: the part before the filler already
  // puts it 16 characters over kMaxPageUrl.
  EXPECT_FALSE(view.IsUrlAllowed("http://good.com/" + std::string(kMaxPageUrl, 'a')));
}

TEST_F(WebViewTest, MissingListOrKeyRefusesAllButScripts) {
  view.SetAllowedHostsKey(HallKey{});  // a wrong key deciphers to noise
  EXPECT_FALSE(view.IsUrlAllowed("http://good.com/"));
  view.SetAllowedHostsKey(std::nullopt);
  EXPECT_FALSE(view.IsUrlAllowed("http://good.com/"));
  // The right key is put back so that the absent file is the only reason left for a refusal. Each
  // setter shows its effect on the very next question, with no reload call between.
  view.SetAllowedHostsKey(kKey);
  view.SetAllowedHostsFile(dir.File("none.dat"));
  EXPECT_FALSE(view.IsUrlAllowed("http://good.com/"));
  EXPECT_TRUE(view.IsUrlAllowed("javascript:x()"));
  // A short tail record is not read; the whole ones before it are.
  WriteHosts(dir.File("short.dat"), kKey, {"good.com"});
  { std::ofstream(dir.File("short.dat"), std::ios::binary | std::ios::app) << "tail"; }
  view.SetAllowedHostsFile(dir.File("short.dat"));
  std::vector<std::string> list;
  EXPECT_EQ(view.LoadAllowedHosts(list), 1u);
  EXPECT_EQ(list, std::vector<std::string>{"good.com"});
}

TEST_F(WebViewTest, NavigationDecisions) {
  struct Case {
    const char* url;
    bool offline;
    bool restricted;
    bool cancelled;
    std::vector<std::pair<std::string, bool>> opened;  // outside, with sign
    std::vector<std::string> loaded;                   // in the view
  };
  const Case cases[] = {
      {"ovknew://good.com/p?a=1", false, true, true, {{"http://good.com/p?a=1", true}}, {}},
      {"OVKNEW://www.good.com/p", false, true, true, {{"http://www.good.com/p", true}}, {}},
      // Off the list: opened outside, but never with the player's sign.
      {"ovknew://evil.com/p", false, true, true, {{"http://evil.com/p", false}}, {}},
      {"ovknew://good.com@evil.com/", false, true, true, {{"http://good.com@evil.com/", false}}, {}},
      {"ovknew://good.com/p", true, true, true, {{"http://good.com/p", false}}, {}},
      {"ovkold://good.com/x", false, true, true, {}, {"http://good.com/x?uid=7&sign=S"}},
      {"ovkold://good.com/x?b=2", false, true, true, {}, {"http://good.com/x?b=2&uid=7&sign=S"}},
      {"ovkold://good.com/x", true, true, true, {}, {"http://good.com/x"}},
      {"ovkold://evil.com/x", false, true, true, {}, {}},
      {"ovkold://evil.com/x", false, false, true, {}, {"http://evil.com/x"}},
      {"http://good.com/", false, true, false, {}, {}},
      {"http://evil.com/", false, true, true, {}, {}},
      {"http://evil.com/", false, false, false, {}, {}},
      {"ovkapp:run", false, true, true, {}, {}},
      {"ovkapp:run", false, false, false, {}, {}},
      {"about:blank", false, true, true, {}, {}},
  };
  for (const Case& c : cases) {
    // Assigns into the existing object, because the view holds a reference to it. This clears the
    // recorded calls and the offline flag, so the flag has to be set afterwards.
    host = FakeHost{};
    host.offline = c.offline;
    browser.navigations.clear();
    view.SetRestricted(c.restricted);
    EXPECT_EQ(Navigate(c.url), c.cancelled) << c.url;
    EXPECT_EQ(host.opened, c.opened) << c.url;
    std::vector<std::string> loaded;
    for (const auto& n : browser.navigations) loaded.push_back(n.url);
    EXPECT_EQ(loaded, c.loaded) << c.url;
    // Looks at the signing calls themselves, so a signed address that was built and then dropped
    // would be caught too.
    for (const auto& [url, withSign] : host.signs) {
      if (withSign) {
        EXPECT_TRUE(view.IsUrlAllowed(url)) << "signed for an unlisted host: " << url;
      }
    }
  }
}

// The text up to the first colon is replaced by http and later colons are kept, so OvKoLd:a:b
// becomes http:a:b. Schemes compare without regard to case, while about:blank must match as a
// whole.
TEST_F(WebViewTest, SchemeParts) {
  CUrlScheme none(view, "ovknew");
  EXPECT_EQ(none.ToHttpUrl(), "http");
  CUrlScheme old(view, "OvKoLd:a:b");
  EXPECT_TRUE(old.IsOld());
  EXPECT_EQ(old.ToHttpUrl(), "http:a:b");
  EXPECT_TRUE(CUrlScheme(view, "ABOUT:BLANK").IsAboutBlank());
  EXPECT_FALSE(CUrlScheme(view, "about:blank#x").IsAboutBlank());
  EXPECT_TRUE(CUrlScheme(view, "ovkapp:x").IsApp());
  EXPECT_TRUE(CUrlScheme(view, "HTTP:x").IsHttp());
  EXPECT_FALSE(CUrlScheme(view, "ovkol").IsOld());
}

TEST(AppendQueryStringTest, JoinsWithTheRightMark) {
  EXPECT_EQ(AppendQueryString("http://a/b", ""), "http://a/b");
  EXPECT_EQ(AppendQueryString("http://a/b", "x=1"), "http://a/b?x=1");
  EXPECT_EQ(AppendQueryString("http://a/b?y=2", "x=1"), "http://a/b?y=2&x=1");
}

TEST_F(WebViewTest, NavigateWithPostCarriesThePostData) {
  view.SetRestricted(false);
  EXPECT_TRUE(view.NavigateWithPost("http://good.com/", 4, "top", "H: v", "abc"));
  // The last argument limits the post data to two of the six bytes; the call before gives no
  // length and sends the text up to its terminator. Null frame and header pointers are allowed.
  EXPECT_TRUE(view.NavigateWithPost("http://good.com/", 0, nullptr, nullptr, "abcdef", 2));
  EXPECT_TRUE(view.NavigateWithPost("http://good.com/"));
  ASSERT_EQ(browser.navigations.size(), 3u);
  EXPECT_EQ(browser.navigations[0].flags, 4);
  EXPECT_EQ(browser.navigations[0].targetFrame, "top");
  EXPECT_EQ(browser.navigations[0].headers, "H: v");
  EXPECT_EQ(browser.navigations[0].postData, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(browser.navigations[1].postData, (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_TRUE(browser.navigations[2].postData.empty());
  view.SetRestricted(true);
  EXPECT_FALSE(view.NavigateWithPost("http://evil.com/"));
  // The count stays at three: a refused address never reaches the browser.
  EXPECT_EQ(browser.navigations.size(), 3u);
}

TEST_F(WebViewTest, SchemesGoThroughTheWindowQueue) {
  ASSERT_TRUE(view.CreateControl(0));
  const plat::Hwnd window = view.handle();
  // With no poster set, the view posts its schemes to its own window.
  view.SetSchemePoster(nullptr);
  bool cancel = false;
  view.OnBeforeNavigate2("ovknew://good.com/a", cancel);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(host.opened.empty());  // runs from the queue, not inside the browser's question
  plat::Msg msg;
  // The window may have other messages waiting, so several are dispatched; the limit keeps a
  // window that goes on posting from hanging the test.
  for (int i = 0; i < 16 && plat::PeekMessage(&msg, window); ++i) plat::DispatchMessage(msg);
  EXPECT_EQ(host.opened, (std::vector<std::pair<std::string, bool>>{{"http://good.com/a", true}}));
  // Those left queued when the window goes are freed, not run (the sanitizer build sees a leak).
  cancel = false;
  view.OnBeforeNavigate2("ovknew://good.com/b", cancel);
  view.OnBeforeNavigate2("ovkold://good.com/c", cancel);
  EXPECT_TRUE(view.DestroyWindowObject());
  // The messages held the only pointers to the two schemes, so destroying the window has to take
  // them out of the queue as well as free them.
  EXPECT_FALSE(plat::PeekMessage(&msg, window));
  EXPECT_EQ(host.opened.size(), 1u);
  // Without a window a link is dropped, not leaked.
  view.OnBeforeNavigate2("ovknew://good.com/d", cancel);
  EXPECT_EQ(host.opened.size(), 1u);
}

}  // namespace
}  // namespace frame
