// This game's side panel ("SubSystem"): the frame's system bar with the game's quick-chat phrases
// and advert area. Also the game's text tables that the table view shows: the chat phrases a
// player sends, the card face names and the suit names.
#pragma once

#include <string>

#include "frame/ui/SystemBar.h"

class CZelkSystemBar : public CSystemBar {
 public:
  explicit CZelkSystemBar(CGameApp* app = nullptr) : CSystemBar(app) {}
  ~CZelkSystemBar() override = default;

  void Layout() override;
  CLmObject* CreateAdvertBar() override;
  void LoadQuickPhrases() override;

  static constexpr int kQuickPhraseCount = 16;
  // The stored form of a quick phrase: one space, the phrase, spaces up to 33 bytes.
  static std::string PadQuickPhrase(const char* phrase);
};

// The game's text tables; an index outside a table gives an empty text.
inline constexpr int kZelkChatPhraseCount = 20;
inline constexpr int kZelkFaceNameCount = 20;
inline constexpr int kZelkSuitNameCount = 10;
const std::string& ZelkChatPhrase(int index);
const std::string& ZelkFaceName(int cardValue);
const std::string& ZelkSuitName(int suit);
