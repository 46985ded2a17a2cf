/*
 * Joins a web view to the page helper: requests go down to page_, and the page's events come back
 * through the client callbacks. Open registers the new browser as the helper's client and discards
 * it when no page results. Navigate has to come first, since Refresh and ClickLinksByText refuse
 * until hasPage_ is set, and OnPageGone clears it again.
 */
#include "frame/app/WebPageBrowser.h"

#include "platform/core/Log.h"

namespace frame {

std::unique_ptr<WebPageBrowser> WebPageBrowser::Open(CFixHtmlView& view, plat::Hwnd parent) {
  std::unique_ptr<WebPageBrowser> browser(new WebPageBrowser(view));
  browser->page_ = plat::WebView::Open(parent, *browser);
  if (!browser->page_) return nullptr;
  return browser;
}

WebPageBrowser::~WebPageBrowser() = default;

bool WebPageBrowser::Navigate(const NavigateRequest& request) {
  if (!page_) return false;
  // Set whatever the load returns, so a Refresh can still retry an address that failed.
  hasPage_ = true;
  if (request.postData.empty()) return page_->LoadUrl(request.url);
  return page_->PostForm(request.url, request.postData);
}

bool WebPageBrowser::Refresh() { return page_ && hasPage_ && page_->Reload(); }

bool WebPageBrowser::ClickLinksByText(const std::string& text) {
  return page_ && hasPage_ && page_->ClickLinksByText(text);
}

void WebPageBrowser::Place(int left, int top, int width, int height, bool shown) {
  if (page_) page_->Place(left, top, width, height, shown);
}

bool WebPageBrowser::OnNavigate(const std::string& url, bool) {
  bool cancel = false;
  view_.OnBeforeNavigate2(url, cancel);
  return !cancel;
}

void WebPageBrowser::OnLoadFinished(const std::string& url) {
  loadedUrl_ = url;
  ++loads_;
}

void WebPageBrowser::OnTitleChanged(const std::string& title) {
  title_ = title;
  if (titleHandler_) titleHandler_(title_);
}

void WebPageBrowser::OnLinksClicked(int count) { clicked_ = count; }

void WebPageBrowser::OnPageGone() { hasPage_ = false; }

}  // namespace frame
