/*
 * Decides where a page may navigate and turns its ovkold: and ovknew: links into http requests.
 * CGameHtmlView::OnBeforeNavigate2 wraps each URL in a CUrlScheme; a link of those two kinds
 * cancels the navigation and is posted to the view's own window, where Execute later opens it
 * outside or loads it in the view. Other URLs go to CFixHtmlView, which in restricted mode checks
 * the host against an enciphered list file. A posted scheme is owned by its message until the
 * handler or DropPendingSchemes takes it.
 */
#include "frame/app/HtmlView.h"

#include "frame/app/GameHtmlView.h"

#include <strings.h>

#include <algorithm>
#include <fstream>

#include "frame/app/GameApp.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/msg/Queue.h"

namespace frame {

namespace {

// Whitelist files larger than this are cut; an installation lists a handful of hosts.
constexpr std::size_t kMaxAllowedHosts = 4096;
// The longest host name that DNS allows in text form.
constexpr std::size_t kMaxHostLength = 253;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size test comes first because a string_view has no closing zero to stop the comparison.
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Contains(const std::vector<std::string>& list, const std::string& host) {
  return std::find(list.begin(), list.end(), host) != list.end();
}

}  // namespace

std::string AppendQueryString(const std::string& url, const std::string& query) {
  // An empty query adds nothing, not even a lone '?'. Otherwise '&' joins it to a query the URL
  // already has.
  if (query.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// Gives the host in lower case without its port: "Pay.Site.Test:8080" after the scheme yields
// "pay.site.test". The result has no empty label, which the suffix checks in IsUrlAllowed rely on.
std::optional<std::string> HttpHostOf(std::string_view url) {
  if (url.size() > kMaxPageUrl) return std::nullopt;
  std::string_view rest;
  if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else {
    return std::nullopt;
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A port is digits only; anything else after a colon (user info, a second colon) is refused.
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    // With user info such as "name:word@host" this text is "word@host", which fails the digit
    // test.
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.size() > kMaxHostLength) return std::nullopt;
  std::string host;
  host.reserve(authority.size());
  // Starting as if after a dot lets the double-dot test refuse a leading dot too; the test after
  // the loop refuses a trailing one.
  char previous = '.';
  for (char c : authority) {
    const char lower = AsciiLower(c);
    const bool label = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-';
    if (!label && lower != '.') return std::nullopt;  // '@', '\\', '%', blanks, bytes above 0x7F
    if (lower == '.' && previous == '.') return std::nullopt;
    host.push_back(lower);
    previous = lower;
  }
  if (previous == '.') return std::nullopt;
  return host;
}

std::optional<HallKey> LoadAllowedHostsKey(std::string_view iniFile) {
  // A missing entry reads as empty text, which is not 32 hex digits and so gives nullopt.
  return ParseHallKey(plat::GetProfileString(iniFile, "Advert", "DomainKey", ""));
}

std::vector<std::uint8_t> MakeAllowedHostRecord(const HallKey& key, std::string_view host) {
  std::vector<std::uint8_t> plain(kAllowedHostRecordSize, 0);
  // At least one zero always follows the name, and LoadAllowedHosts stops reading at it. A longer
  // host is cut.
  const std::size_t n = std::min(host.size(), kAllowedHostRecordSize - 1);
  std::copy_n(host.begin(), n, plain.begin());
  return EncryptHallData(key, plain);
}

// ---- CFixHtmlView

bool CFixHtmlView::IsUrlAllowed(const std::string& url) {
  if (url.empty() || url.size() > kMaxPageUrl) return false;
  if (StartsWithNoCase(url, "javascript:")) return true;
  const std::optional<std::string> host = HttpHostOf(url);
  if (!host) return false;
  std::vector<std::string> list;
  list.reserve(10);
  // The file is read again on every check, so a changed list applies at once. A missing file, a
  // missing key or an empty list refuses every http and https URL.
  if (LoadAllowedHosts(list) == 0) return false;
  const std::string& s = *host;
  if (Contains(list, s)) return true;
  // Up to three forms are looked up: the full host, the host without its first label, and its last
  // two labels. For "a.b.c.site.test" these are the host itself, "b.c.site.test" and "site.test";
  // "c.site.test" is not tried.
  const auto firstDot = s.find('.');
  if (firstDot == std::string::npos) return false;
  if (Contains(list, s.substr(firstDot + 1))) return true;
  const auto lastDot = s.rfind('.');
  // lastDot is at least 1, since HttpHostOf refuses a leading dot, so the subtraction cannot wrap.
  const auto secondLast = s.rfind('.', lastDot - 1);
  if (lastDot != 0 && secondLast != std::string::npos && Contains(list, s.substr(secondLast + 1))) return true;
  return false;
}

// Appends to list and returns its total size, so the caller passes an empty one to learn whether
// the file held any host.
std::size_t CFixHtmlView::LoadAllowedHosts(std::vector<std::string>& list) {
  if (allowedHostsFile_.empty()) return 0;
  if (!allowedHostsKey_) {
    plat::Trace("web view: no key for the allowed hosts file");
    return 0;
  }
  std::ifstream in(allowedHostsFile_, std::ios::binary);
  if (!in) return 0;
  std::uint8_t record[kAllowedHostRecordSize];
  // Records have a fixed size; an incomplete one at the end of the file is ignored.
  while (list.size() < kMaxAllowedHosts &&
         in.read(reinterpret_cast<char*>(record), sizeof record) && in.gcount() == sizeof record) {
    const auto plain = DecryptHallData(*allowedHostsKey_, std::span<const std::uint8_t>(record, sizeof record));
    if (!plain) break;
    std::string host;
    for (std::uint8_t b : *plain) {
      if (b == 0) break;
      // Lower case matches what HttpHostOf returns, as Contains compares exactly.
      host.push_back(AsciiLower(static_cast<char>(b)));
    }
    if (!host.empty()) list.push_back(std::move(host));
  }
  return list.size();
}

void CFixHtmlView::OnBeforeNavigate2(const std::string& url, bool& cancel) {
  // Only ever sets cancel to true, so the caller must start it as false. An unrestricted view lets
  // every URL pass here.
  if (restricted_ && !IsUrlAllowed(url)) cancel = true;
}

bool CFixHtmlView::NavigateWithPost(const std::string& url, std::int32_t flags, const char* targetFrame,
                                    const char* headers, const char* postData, std::size_t postLength) {
  // Navigation started by the program goes through the same check as a link in the page.
  bool cancel = false;
  OnBeforeNavigate2(url, cancel);
  if (cancel || browser_ == nullptr) return false;
  NavigateRequest request;
  request.url = url;
  request.flags = flags;
  if (targetFrame != nullptr) request.targetFrame = targetFrame;
  if (headers != nullptr) request.headers = headers;
  if (postData != nullptr) {
    // Length 0 means zero-terminated text; data with zero bytes inside needs its length given.
    const std::size_t n = postLength != 0 ? postLength : std::char_traits<char>::length(postData);
    request.postData.assign(postData, postData + n);
  }
  return browser_->Navigate(request);
}

// ---- hosts

bool GameWebHost::IsOffline() const { return app_.IsOffline(); }

std::string GameWebHost::AppendSignToUrl(const std::string& url, bool withSign) {
  return hall_.AppendSignToUrl(url, withSign);
}

bool GameWebHost::OpenUrl(const std::string& url, bool withSign) { return hall_.OpenUrl(url, withSign); }

// ---- CUrlScheme

bool CUrlScheme::IsOld() const { return StartsWithNoCase(url_, "ovkold:"); }
bool CUrlScheme::IsNew() const { return StartsWithNoCase(url_, "ovknew:"); }
// The length test makes this an exact match, so "about:blank" with anything after it does not
// count.
bool CUrlScheme::IsAboutBlank() const { return url_.size() == 11 && StartsWithNoCase(url_, "about:blank"); }
// Does not match https, whose fifth character is 's' and not the colon.
bool CUrlScheme::IsHttp() const { return StartsWithNoCase(url_, "http:"); }
bool CUrlScheme::IsApp() const { return StartsWithNoCase(url_, "ovkapp:"); }

// self is the pointer that owns this very object. Once it is moved, the object may already be
// deleted, so no member may be used after PostScheme. The result is true even when posting fails,
// so the link is cancelled either way. When false is returned, self is untouched.
bool CUrlScheme::Intercept(std::unique_ptr<CUrlScheme>& self) {
  if (!IsOld() && !IsNew()) return false;
  view_.PostScheme(std::move(self));
  return true;
}

std::string CUrlScheme::ToHttpUrl() const {
  const auto colon = url_.find(':');
  // Only the scheme is replaced: in an "ovkold:" link the colon is at index 6, and everything from
  // there on is kept.
  return colon == std::string::npos ? std::string("http") : "http" + url_.substr(colon);
}

void CUrlScheme::Execute() {
  if (!IsOld() && !IsNew()) return;
  const std::string url = ToHttpUrl();
  // The hall's sign identifies the player: it goes only to hosts of the advert domain list.
  const bool allowed = view_.IsUrlAllowed(url);
  const bool sign = allowed && !view_.host().IsOffline();
  if (IsNew()) {
    // A link to a host off the list still goes to the host's OpenUrl, but without the sign.
    view_.host().OpenUrl(url, sign);
    return;
  }
  // An unrestricted view does follow such a link, without the sign.
  if (view_.restricted() && !allowed) {
    plat::Trace("web view: a page link to a host off the list was not followed");
    return;
  }
  // The URL now starts with "http:", so Intercept would not take it again and the link cannot loop
  // through the queue.
  view_.NavigateWithPost(view_.host().AppendSignToUrl(url, sign));
}

// ---- CGameHtmlView

CGameHtmlView::CGameHtmlView(WebViewHost& host) : host_(host) {}

// Queued schemes refer back to this view, so they must go before it does.
CGameHtmlView::~CGameHtmlView() { DropPendingSchemes(); }

void CGameHtmlView::DropPendingSchemes() {
  if (handle() == 0) return;
  plat::Msg msg;
  // The filter takes out only kMsgUrlScheme and leaves the window's other messages queued. Each
  // wParam owns one scheme, which would leak if the message were simply discarded.
  while (plat::PeekMessage(&msg, handle(), kMsgUrlScheme, kMsgUrlScheme, plat::kPeekRemove)) {
    delete reinterpret_cast<CUrlScheme*>(msg.wParam);
  }
}

// The walk over the links runs inside the page, where the document is; the browser reports how
// many it clicked.
void CGameHtmlView::ClickLinkByText(const std::string& text) {
  if (browser() != nullptr) browser()->ClickLinksByText(text);
}

plat::LResult CGameHtmlView::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  if (message == kMsgUrlScheme) {
    OnUrlSchemeMessage(wParam);
    return 0;
  }
  // Queued links would reach no procedure once the window is gone.
  if (message == plat::kMsgDestroy) DropPendingSchemes();
  return CHtmlCtrl::OnMessage(message, wParam, lParam);
}

void CGameHtmlView::OnBeforeNavigate2(const std::string& url, bool& cancel) {
  auto scheme = std::make_unique<CUrlScheme>(*this, url);
  // A URL over the limit is not intercepted and goes to the base check, which refuses it in a
  // restricted view.
  if (url.size() <= kMaxPageUrl && scheme->Intercept(scheme)) {
    cancel = true;
    return;
  }
  scheme.reset();
  CFixHtmlView::OnBeforeNavigate2(url, cancel);
}

// Takes ownership in every case. A poster, when set, replaces the window queue; without a window
// the scheme is destroyed on return.
bool CGameHtmlView::PostScheme(std::unique_ptr<CUrlScheme> scheme) {
  if (poster_) return poster_(std::move(scheme));
  if (handle() == 0) {
    plat::Trace("web view: a page link came before the page window was made");
    return false;
  }
  // A message can carry only a plain pointer, so ownership is given up before posting: the handler
  // may run as soon as the message is queued. If posting fails, the scheme is deleted here.
  CUrlScheme* raw = scheme.release();
  if (plat::PostMessage(handle(), kMsgUrlScheme, reinterpret_cast<plat::WParam>(raw), 0)) return true;
  delete raw;
  return false;
}

void CGameHtmlView::OnUrlSchemeMessage(plat::WParam wParam) {
  // Takes back the ownership that PostScheme gave to the message, so the scheme is freed even if
  // Execute returns early.
  std::unique_ptr<CUrlScheme> scheme(reinterpret_cast<CUrlScheme*>(wParam));
  if (scheme) scheme->Execute();
}

}  // namespace frame
