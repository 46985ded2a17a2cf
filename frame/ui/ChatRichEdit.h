// CChatRichEdit: the chat list's rich text - the chat markup dialect over the engine rich edit:
// "#" escapes and colour letters, four-byte face codes, "<...>" style and link tags, "<>" back to
// the starting style. Chat lines come from other players: every read stays inside the text and a
// two-byte character is never split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/objects/LmRichEdit.h"
#include "frame/app/ChatMarkup.h"

// Opens what a clicked link names, once the box has checked it. The program installs the
// desktop's (InstallDesktopChatUrlOpener) and refuses to start without one; tests install fakes.
class CChatUrlOpener {
 public:
  virtual ~CChatUrlOpener() = default;
  virtual bool OpenFolder(const std::string& path) = 0;
  virtual void OpenInBrowser(const std::string& url) = 0;
};
void SetChatUrlOpener(CChatUrlOpener* opener);  // null: none
bool HasChatUrlOpener();
// The desktop's opener (xdg-open) for the rest of the program's life.
void InstallDesktopChatUrlOpener();
// The one folder tree links may open locally (the program's temp folder); empty: none.
void SetChatFolderRoot(const std::string& root);

class CChatRichEdit : public CLmRichEdit {
 public:
  CChatRichEdit() = default;

  // ---- replaced operations, in slot order ----
  void Resize(int width, int height) override;
  void DrawOnBackground(ImageRef image, int x, int y, int width, int height) override;
  bool ParseTag(const char* body) override;
  bool ParseObjectTag(const char* body) override;
  void ProcessText(const char* text) override;
  void OpenUrl(const char* text) override;
  void OnFocusLost() override;
  // ---- added ----
  virtual void ResetView();

 private:
  // The text between the current tag and the next "<>", as a link to itself, when nothing
  // else comes between; true when it was taken.
  bool TakeLinkToClose();

  std::int32_t spare_ = 0;
  std::size_t tagEnd_ = 0;     // just past the ">" of the tag being parsed
  std::size_t consumeTo_ = 0;  // set by a tag that takes text after itself
};
