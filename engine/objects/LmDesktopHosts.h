// The engine's desktop services as the running program has them: the rich edit's clipboard,
// Control key, IME point and web opener, and the cursor clip, all on the display service and
// the desktop opener. The program installs them at start-up; tests install their own fakes.
#pragma once

#include <functional>
#include <string>

#include "engine/objects/LmObject.h"
#include "engine/objects/LmRichEdit.h"
#include "platform/msg/Message.h"

// The window whose client area the IME point is in (the program's main window).
using LmDesktopWindow = std::function<plat::Hwnd()>;

class CLmDesktopRichHost : public CLmRichHost {
 public:
  explicit CLmDesktopRichHost(LmDesktopWindow window) : window_(std::move(window)) {}
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) override;
  bool IsControlDown() override;
  void SetCompositionPoint(int x, int y) override;
  void OpenWebAddress(const std::string& url) override;

 private:
  LmDesktopWindow window_;
};

// Screen rectangles in and out; the display keeps the pointer inside a window's client area,
// so a clip is held for the window that asked for its origin last.
class CLmDesktopCursorClip : public CLmCursorClip {
 public:
  LmRect GetClip() override;
  void SetClip(const LmRect& screen) override;
  void ClientOrigin(LmWindowHandle window, int& x, int& y) override;

 private:
  plat::Hwnd window_ = 0;
};

// Installs both for the program's lifetime (the rich host reads `window` when it needs it).
void InstallLmDesktopHosts(LmDesktopWindow window);
