// The desktop services as the whole-program tests install them: a memory clipboard, a cursor
// clip, a link opener and a replay chooser that record what they are asked, and no screenshots.
// The chooser answers at once with `replayChoice` ("" as a player who cancels).
#pragma once

#include <string>
#include <vector>

#include "engine/objects/LmObject.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/app/ReplayChooser.h"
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
    SetReplayFileChooser([this](const std::string& folder, std::function<void(const std::string&)> chosen) {
      chooserFolders.push_back(folder);
      chosen(replayChoice);
      return true;
    });
  }
  static void Uninstall() {
    SetLmRichHost(nullptr);
    SetLmCursorClip(nullptr);
    SetChatUrlOpener(nullptr);
    SetScreenCaptureSource(nullptr);
    SetReplayFileChooser(nullptr);
  }
  CLmMemoryRichHost rich;
  LmRect clip{0, 0, 1024, 768};
  std::vector<std::string> opened;
  std::vector<std::string> chooserFolders;
  std::string replayChoice;
};
