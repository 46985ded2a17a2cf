// This game's side panel ("SubSystem"): the frame's system bar with the game's quick-chat phrases
// and advert area. Also the game's text tables that the table view shows: the chat phrases a
// player sends, the card face names and the suit names.
#pragma once

#include <string>

#include "frame/ui/AdvertBar.h"
#include "frame/ui/SystemBar.h"

class CLmPicture;

// The advert area of this game: a fixed background picture under the advert page, so the area
// is never bare while a page loads or when no page can be shown.
class CZelkAdvertBar : public CAdvertBar {
 public:
  explicit CZelkAdvertBar(CGameApp* app = nullptr) : CAdvertBar(app), app_(app) {}
  ~CZelkAdvertBar() override = default;

  int OnCreate() override { return CAdvertBar::OnCreate(); }
  void OnInitData() override;
  void ArrangeChildren() override;
  void ShowAdvertTab() override;
  void ShowOtherTab() override;
  void HidePage() override;
  void ShowPage() override;

  CLmPicture* GetBackground() const { return background_; }

 private:
  CGameApp* app_;
  CLmPicture* background_ = nullptr;
};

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
