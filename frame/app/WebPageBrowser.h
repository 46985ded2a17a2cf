// The browser behind a web view: the page helper (plat::WebView) shown inside a window of ours.
// Every navigation the page makes is put to the view's OnBeforeNavigate2, and its answer goes
// back before the page moves. POST data travels as a form-encoded body.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/app/HtmlView.h"
#include "platform/webview/WebView.h"

namespace frame {

class WebPageBrowser : public HtmlBrowser, public plat::WebViewClient {
 public:
  // Null when no page can be shown (headless, no helper); the view then decides but shows nothing.
  // The view must outlive the browser.
  static std::unique_ptr<WebPageBrowser> Open(CFixHtmlView& view, plat::Hwnd parent);
  ~WebPageBrowser() override;

  bool Navigate(const NavigateRequest& request) override;
  bool Refresh() override;
  bool ClickLinksByText(const std::string& text) override;
  void Place(int left, int top, int width, int height, bool shown) override;

  bool OnNavigate(const std::string& url, bool newWindow) override;
  void OnLoadFinished(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  void OnLinksClicked(int count) override;
  void OnPageGone() override;

  // Told each new page title (GBK), for a caption that shows it.
  void SetTitleHandler(std::function<void(const std::string&)> handler) { titleHandler_ = std::move(handler); }

  bool IsShowingPages() const { return page_ && page_->IsAlive(); }
  const std::string& LoadedUrl() const { return loadedUrl_; }
  const std::string& Title() const { return title_; }
  int LoadsFinished() const { return loads_; }
  int LastClickCount() const { return clicked_; }
  int HelperPid() const { return page_ ? page_->HelperPid() : -1; }

 private:
  explicit WebPageBrowser(CFixHtmlView& view) : view_(view) {}

  CFixHtmlView& view_;
  std::unique_ptr<plat::WebView> page_;
  std::string loadedUrl_;
  std::string title_;
  std::function<void(const std::string&)> titleHandler_;
  int loads_ = 0;
  int clicked_ = -1;
  bool hasPage_ = false;
};

}  // namespace frame
