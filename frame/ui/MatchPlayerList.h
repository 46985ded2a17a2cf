// The ranking of a match's players in the match list bar: a rich-text view whose content is one
// row block per player (rank, name, score or the "out" mark on a striped background), with
// selection and hover, the player's details on a click and a small menu on a right click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmWidget.h"
#include "frame/app/FrameRecords.h"

class CGameApp;
class CLmCanvas;
class CLmTextButton;
class CPanelHost;

namespace matchlist_code {
inline constexpr int kLeftDown = 1052;
inline constexpr int kRightDown = 1053;
inline constexpr int kCopyName = 1054;
inline constexpr int kHideMenu = 1055;
inline constexpr int kDetails = 1056;
inline constexpr int kCallPlayer = 1057;
inline constexpr int kEnter = 1058;
inline constexpr int kLeave = 1059;
}  // namespace matchlist_code

inline constexpr char kMatchCallButtonName[] = "BTN_MATCH_LIST_POPMENU_CALLPLAYER";

class CMatchListBlock : public CLmWidget {
 public:
  CMatchListBlock() = default;

  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  using CLmWidget::Create;
  virtual void Create(int listId, int width, int height, const RankEntry& record, int kind);
  virtual void Draw();
  virtual void SetHover(int hover);
  virtual std::string GetName();
  virtual int GetUserId();

  int GetKind() const { return kind_; }
  int GetHover() const { return hover_; }
  const RankEntry& Record() const { return record_; }
  CLmCanvas* GetCanvas() const { return canvas_; }
  // What Draw shows: the background frame, the text colour and the right-hand text.
  int BackgroundFrame() const;
  std::uint32_t TextColour() const { return hover_ ? 0x407382u : 0x415928u; }
  std::string RightText() const;

 private:
  RankEntry record_;
  int kind_ = 1;
  int hover_ = 0;
  CLmCanvas* canvas_ = nullptr;
};

class CMatchPlayerList : public CLmRichEdit {
 public:
  CMatchPlayerList(CGameApp* app = nullptr, CPanelHost* host = nullptr) : app_(app), host_(host) {}

  void Clear() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void CreatePopupMenu();
  virtual void ResetFont();
  virtual void SelectBlock(CMatchListBlock* block);
  virtual void ShowPopupMenu(int show);

  // Appends a row block as wide as the view and as high as the "MatchListBlock" image.
  CMatchListBlock* AddBlock(const RankEntry& record, int kind);
  CMatchListBlock* GetSelected() const { return selected_; }
  // The blocks in list order (until the next Clear).
  const std::vector<CMatchListBlock*>& Blocks() const { return blocks_; }
  CLmCanvas* GetPopup() const { return popup_; }
  CLmTextButton* GetPopupItem(int index) const { return index >= 0 && index < 3 ? items_[index] : nullptr; }

 private:
  CPanelHost& Host() const;
  void RequestDetails();
  void CallSelected();

  CGameApp* app_;
  CPanelHost* host_;
  CMatchListBlock* selected_ = nullptr;
  CLmCanvas* popup_ = nullptr;
  CLmTextButton* items_[3] = {};
  std::vector<CMatchListBlock*> blocks_;
};
