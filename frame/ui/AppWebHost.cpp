/*
 * Passes the page views' requests on to the application; without one it reports offline, returns
 * addresses unchanged and answers false to opening a page outside.
 */
#include "frame/ui/AppWebHost.h"

#include "frame/app/GameApp.h"
#include "platform/core/Log.h"

bool CAppWebHost::IsOffline() const { return !app_ || app_->IsOffline(); }

std::string CAppWebHost::AppendSignToUrl(const std::string& url, bool withSign) {
  return app_ ? app_->AppendSignToUrl(url, withSign) : url;
}

bool CAppWebHost::OpenUrl(const std::string& url, bool withSign) {
  if (!app_) {
    plat::Trace("web view: a page link to open outside, but no application");
    return false;
  }
  app_->OpenUrl(url, withSign);
  return true;
}
