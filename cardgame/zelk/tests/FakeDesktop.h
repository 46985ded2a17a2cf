// The desktop services as the whole-program tests install them: a memory clipboard, a cursor
// clip and a link opener that record what they are asked, and no screenshots.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/LmObject.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/app/Screenshot.h"
#include "frame/ui/ChatRichEdit.h"

struct FakeDesktop : CLmCursorClip, CChatUrlOpener {
  LmRect GetClip() override { return clip; }
  void SetClip(const LmRect& screen) override { clip = screen; }
  void ClientOrigin(LmWindowHandle, int& x, int& y) override { x = y = 0; }
  bool OpenFolder(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  void OpenInBrowser(const std::string& url) override { opened.push_back(url); }
  void Install() {
    SetLmRichHost(&rich);
    SetLmCursorClip(this);
    SetChatUrlOpener(this);
    SetScreenCaptureSource([](ScreenPixels&) { return false; });
  }
  static void Uninstall() {
    SetLmRichHost(nullptr);
    SetLmCursorClip(nullptr);
    SetChatUrlOpener(nullptr);
    SetScreenCaptureSource(nullptr);
  }
  CLmMemoryRichHost rich;
  LmRect clip{0, 0, 1024, 768};
  std::vector<std::string> opened;
};
