// What the page views of the frame's windows need of the application: its offline state, the
// sign from the hall and the outside opener.
#pragma once

#include <string>

#include "frame/app/HtmlView.h"

class CGameApp;

class CAppWebHost : public frame::WebViewHost {
 public:
  explicit CAppWebHost(CGameApp* app) : app_(app) {}
  bool IsOffline() const override;
  std::string AppendSignToUrl(const std::string& url, bool withSign) override;
  bool OpenUrl(const std::string& url, bool withSign) override;

 private:
  CGameApp* app_;
};
