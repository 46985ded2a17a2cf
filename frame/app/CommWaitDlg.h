// The wait dialog: a small skinned notice with a text and a moving colour band, shown by the comm
// thread while the UI thread waits in a request or while something opens. It lives on the comm
// thread (so it keeps showing while the UI thread is blocked) and its window is where the hall's
// answers to sign requests arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/app/GameCommThread.h"
#include "platform/msg/Message.h"

namespace frame {
class HallChannel;
}

// Dialog geometry in pixels (207 x 45 dialog units in a 9-point face).
constexpr int kWaitDlgWidth = 311;
constexpr int kWaitDlgHeight = 73;
constexpr std::uint32_t kWaitBandStepMs = 200;

class CCommWaitWindow;
class CPexColorBandCtrl;

class CCommWaitDlg : public frame::CommWaitView {
 public:
  // Busy-band defaults: start 46 70 26, end 115 148 66.
  static constexpr std::uint32_t kDefaultBandStart = 0x1A462E;
  static constexpr std::uint32_t kDefaultBandEnd = 0x429473;

  explicit CCommWaitDlg(std::string skinIniPath);
  ~CCommWaitDlg() override;

  // Reads the background file and the two band colours of the skin INI.
  void LoadSkin();
  // Shows the text; seconds != 0 hides it again after that long.
  void ShowText(const std::string& text, int seconds);
  void Hide();
  // The hall's answer to a sign request (copy-data 14), handed to the channel that issued it.
  bool OnSignAnswer(frame::HallChannel& channel, plat::Hwnd sender, const plat::CopyData& data);

  // ---- CommWaitView (comm thread) ----
  void ShowStatus(const std::string& text) override { ShowText(text, 0); }
  void HideStatus() override { Hide(); }

  // State, for the program's tests and the headless run.
  bool IsShown() const;
  std::string GetText() const;
  std::string GetBackgroundPath() const;
  std::uint32_t GetBandStart() const;
  std::uint32_t GetBandEnd() const;
  // Every text shown so far (the headless run keeps them for tests).
  std::vector<std::string> GetShownTexts() const;
  // Called with each text shown (and "" when hidden); the comm thread calls it.
  void SetShowHook(std::function<void(const std::string&)> hook);
  // The dialog's window (made on the comm thread with the first text); 0 before.
  plat::Hwnd GetWindow() const;
  // Draws the dialog as it stands into 32-bit pixels (kWaitDlgWidth x kWaitDlgHeight, 0xAARRGGBB).
  void Render(std::vector<std::uint32_t>& pixels, const CPexColorBandCtrl* band) const;

 private:
  friend class CCommWaitWindow;
  void Present();

  mutable std::mutex lock_;
  std::string skinIniPath_;
  std::string backgroundPath_;
  std::uint32_t bandStart_ = kDefaultBandStart;
  std::uint32_t bandEnd_ = kDefaultBandEnd;
  std::string text_;
  bool shown_ = false;
  std::vector<std::string> history_;
  std::function<void(const std::string&)> hook_;
  std::unique_ptr<CCommWaitWindow> window_;
  std::vector<std::uint32_t> background_;  // the decoded skin bitmap, stretched; empty: button face
};
