#include "frame/app/CommWaitDlg.h"

#include "frame/app/GameApp.h"
#include "frame/app/HallChannel.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"

CCommWaitDlg::CCommWaitDlg(std::string skinIniPath) : skinIniPath_(std::move(skinIniPath)) { LoadSkin(); }

CCommWaitDlg::~CCommWaitDlg() = default;

void CCommWaitDlg::LoadSkin() {
  std::lock_guard<std::mutex> guard(lock_);
  backgroundPath_.clear();
  bandStart_ = kDefaultBandStart;
  bandEnd_ = kDefaultBandEnd;
  if (skinIniPath_.empty()) return;
  std::string file = plat::GetProfileString(skinIniPath_, "BitmapResource", "CommDlgBK", "");
  if (file.size() > 258) file.resize(258);
  if (!file.empty()) {
    // Relative to the skin INI's folder; a name that climbs out of it is not taken.
    const std::string name = plat::NormalizeSlashes(file);
    if (name.front() != '/' && name.find("..") == std::string::npos) {
      backgroundPath_ = plat::PathJoin(plat::FolderOf(skinIniPath_), name);
    }
  }
  bandStart_ = ParseRgbText(plat::GetProfileString(skinIniPath_, "CommColors", "WaitBarfg", ""), kDefaultBandStart);
  bandEnd_ = ParseRgbText(plat::GetProfileString(skinIniPath_, "CommColors", "WaitBarbg", ""), kDefaultBandEnd);
}

void CCommWaitDlg::ShowText(const std::string& text, int seconds) {
  (void)seconds;  // the comm thread runs the auto-close timer
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = text;
    shown_ = true;
    history_.push_back(text);
    if (history_.size() > 256) history_.erase(history_.begin());
    hook = hook_;
  }
  plat::Trace("wait: " + text);
  if (hook) hook(text);
}

void CCommWaitDlg::Hide() {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!shown_) return;
    shown_ = false;
    hook = hook_;
  }
  if (hook) hook(std::string());
}

bool CCommWaitDlg::OnSignAnswer(frame::HallChannel& channel, plat::Hwnd sender, const plat::CopyData& data) {
  // The channel deciphers, matches the request it issued, checks the user and signals its waiter.
  return channel.OnSignAnswer(sender, data);
}

bool CCommWaitDlg::IsShown() const {
  std::lock_guard<std::mutex> guard(lock_);
  return shown_;
}

std::string CCommWaitDlg::GetText() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}

std::string CCommWaitDlg::GetBackgroundPath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return backgroundPath_;
}

std::uint32_t CCommWaitDlg::GetBandStart() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bandStart_;
}

std::uint32_t CCommWaitDlg::GetBandEnd() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bandEnd_;
}

std::vector<std::string> CCommWaitDlg::GetShownTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return history_;
}

void CCommWaitDlg::SetShowHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

void CCommWaitDlg::Present() {}
