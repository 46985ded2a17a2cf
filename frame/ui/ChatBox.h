// CChatBox ("ChatBox"): the chat part of the side panel - the chat list with its painted
// background and the face panel that drops down above the input bar.
#pragma once

#include <string>

#include "engine/objects/LmControl.h"

class CChatRichEdit;
class CFacePage;

namespace chatbox_code {
inline constexpr int kFacePanelLostFocus = 80001000;
}

// Other users' chat text made inert for the chat markup: tags, links, styles and colour letters
// are escaped; a "#" that may start a four-byte face code stays, and the list shows it as a face
// only when that face image exists.
std::string EscapeUserChat(const std::string& text);

class CChatBox : public CLmControl {
 public:
  CChatBox() = default;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void Layout();
  virtual void ToggleFacePanel();
  virtual void LoadFaceIndex();
  virtual void PlaceFacePanel();
  virtual void ClearList();
  virtual void AppendLine(const char* text);
  virtual void AppendNotice(const char* text);

  CChatRichEdit* GetList() const { return list_; }
  CFacePage* GetFacePanel() const { return facePanel_; }

  // The list's font-size cap for chat lines; notices may draw larger for their own append.
  static constexpr int kChatFontCap = 30;
  static constexpr int kNoticeFontCap = 3000;

 private:
  CChatRichEdit* list_ = nullptr;
  CFacePage* facePanel_ = nullptr;
};
