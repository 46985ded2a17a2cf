// Web page views and the program's own link schemes. The navigation decisions live here; the page
// itself is shown by an HtmlBrowser (WebPageBrowser.h: the page helper), which asks the view
// before every navigation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/app/HallChannel.h"
#include "platform/msg/Message.h"

class CGameApp;

namespace frame {

// Posted to the page view: wParam = CUrlScheme*, owned by the receiver.
constexpr std::uint32_t kMsgUrlScheme = 0x85B9;
// Links longer than this are refused before any parsing.
constexpr std::size_t kMaxPageUrl = 2048;
constexpr std::size_t kAllowedHostRecordSize = 64;

// The query appended with "?" or "&"; an empty query leaves the URL as it is.
std::string AppendQueryString(const std::string& url, const std::string& query);

// The host of an http or https address, lower-cased, without port; nullopt for anything else or for
// a host that is not plain labels of letters, digits and '-' (user info, backslashes, empty labels).
std::optional<std::string> HttpHostOf(std::string_view url);

// The advert domain file's key: [Advert] DomainKey of the INI file, 32 hex digits. Never logged.
std::optional<HallKey> LoadAllowedHostsKey(std::string_view iniFile);
// One 64-byte record of the whitelist file (for the installation's writer and the tests).
std::vector<std::uint8_t> MakeAllowedHostRecord(const HallKey& key, std::string_view host);

struct NavigateRequest {
  std::string url;
  std::int32_t flags = 0;
  std::string targetFrame;
  std::string headers;
  std::vector<std::uint8_t> postData;
};

// The page display.
class HtmlBrowser {
 public:
  virtual ~HtmlBrowser() = default;
  virtual bool Navigate(const NavigateRequest& request) = 0;
  // Reloads the page from the server (nothing without a page).
  virtual bool Refresh() = 0;
  // Clicks, in the page's own document, every link whose inner text equals the text; false
  // without a document.
  virtual bool ClickLinksByText(const std::string& text) = 0;
  // Where the page window stands, in the parent window's client coordinates.
  virtual void Place(int left, int top, int width, int height, bool shown) = 0;
};

class CFixHtmlView {
 public:
  CFixHtmlView() = default;
  virtual ~CFixHtmlView() = default;
  CFixHtmlView(const CFixHtmlView&) = delete;
  CFixHtmlView& operator=(const CFixHtmlView&) = delete;

  virtual bool IsUrlAllowed(const std::string& url);
  virtual std::size_t LoadAllowedHosts(std::vector<std::string>& list);
  // The browser asks before every navigation; cancel set = not loaded.
  virtual void OnBeforeNavigate2(const std::string& url, bool& cancel);

  void SetBrowser(HtmlBrowser* browser) { browser_ = browser; }
  HtmlBrowser* browser() const { return browser_; }
  // Goes through OnBeforeNavigate2 as a browser's own navigation would. Post length 0 = the text's.
  bool NavigateWithPost(const std::string& url, std::int32_t flags = 0, const char* targetFrame = nullptr,
                        const char* headers = nullptr, const char* postData = nullptr, std::size_t postLength = 0);
  void SetRestricted(bool on) { restricted_ = on; }
  bool restricted() const { return restricted_; }
  void SetAllowedHostsFile(const std::string& name) { allowedHostsFile_ = name; }
  void SetAllowedHostsKey(std::optional<HallKey> key) { allowedHostsKey_ = key; }

 private:
  bool restricted_ = false;
  std::string allowedHostsFile_;
  std::optional<HallKey> allowedHostsKey_;
  HtmlBrowser* browser_ = nullptr;
};

// What the schemes need of the application: the offline state, the sign and the outside opening.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  virtual bool IsOffline() const = 0;
  virtual std::string AppendSignToUrl(const std::string& url, bool withSign) = 0;
  virtual bool OpenUrl(const std::string& url, bool withSign) = 0;
};

// The application and its hall channel.
class GameWebHost : public WebViewHost {
 public:
  GameWebHost(const ::CGameApp& app, HallChannel& hall) : app_(app), hall_(hall) {}
  bool IsOffline() const override;
  std::string AppendSignToUrl(const std::string& url, bool withSign) override;
  bool OpenUrl(const std::string& url, bool withSign) override;

 private:
  const ::CGameApp& app_;
  HallChannel& hall_;
};

class CGameHtmlView;

class CUrlScheme {
 public:
  CUrlScheme(CGameHtmlView& view, const std::string& url) : url_(url), view_(view) {}
  virtual ~CUrlScheme() = default;
  virtual bool IsOld() const;
  virtual bool IsNew() const;
  virtual bool IsAboutBlank() const;
  virtual bool IsHttp() const;
  virtual bool IsApp() const;
  // Old and new links are posted to the view; true = the navigation is cancelled.
  virtual bool Intercept(std::unique_ptr<CUrlScheme>& self);
  virtual void Execute();
  virtual std::string ToHttpUrl() const;

  const std::string& url() const { return url_; }

 private:
  std::string url_;
  CGameHtmlView& view_;
};

}  // namespace frame
