// The page window of the advert bar: a web control that turns the program's own links
// ("ovkold:", "ovknew:") into signed http addresses, loaded in place or opened outside. A link is
// cancelled inside the browser's question and executed later from the control's window queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/app/HtmlCtrl.h"

namespace frame {

class CGameHtmlView : public CHtmlCtrl {
 public:
  // Hands a scheme object on instead of the window queue (tests); false when it could not be.
  using SchemePoster = std::function<bool(std::unique_ptr<CUrlScheme>)>;

  explicit CGameHtmlView(WebViewHost& host);
  // Frees the scheme objects still queued for the window (on the window's thread).
  ~CGameHtmlView() override;

  virtual void ClickLinkByText(const std::string& text);
  void OnBeforeNavigate2(const std::string& url, bool& cancel) override;
  // The window's handler of kMsgUrlScheme.
  void OnUrlSchemeMessage(plat::WParam wParam);

  void SetSchemePoster(SchemePoster poster) { poster_ = std::move(poster); }
  WebViewHost& host() { return host_; }
  bool PostScheme(std::unique_ptr<CUrlScheme> scheme);
  void DropPendingSchemes();

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override;

 private:
  WebViewHost& host_;
  SchemePoster poster_;
};

}  // namespace frame
