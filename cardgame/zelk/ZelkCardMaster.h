// CZelkCardMaster: the card counter. Keeps the ids this player has not seen yet and what every
// other player has played, and draws the unseen cards as columns of rank images.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/LmControl.h"

class CLmCanvas;
class CLmPopupMenu;

class CZelkCardMaster : public CLmControl {
 public:
  static constexpr int kDeckSize = 108;
  static constexpr int kPlayedSlots = 32;
  static constexpr int kSeats = 4;
  static constexpr int kFaceDown = 99999999;

  CZelkCardMaster();

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void DrawPlayerPanel(int chair);
  virtual void DrawMainPanel();
  virtual void RefreshMenuNames();
  virtual void Reset();
  virtual void AddRemaining(int id);
  virtual void RemoveRemaining(int id);
  virtual void AddPlayed(int chair, int id);
  virtual void ShowMenu(int x, int y);
  virtual void ShowPlayerPanel(int chair);
  virtual void LayoutPanels();
  virtual void PlacePlayerPanel(int seat);

  // Who sits where; the game view keeps these current.
  void SetOwnChair(int chair) { ownChair_ = chair; }
  void SetNameSource(std::function<std::string(int chair)> names) { names_ = std::move(names); }
  void SetTableRect(LmRect rect) { tableRect_ = rect; }
  // What the counter must leave in sight even where the table has no free place of its size.
  void SetKeepClear(std::vector<LmRect> rects) { keepClear_ = std::move(rects); }
  // Moves the panel to its place beside the table (clear of the boards, hands and buttons).
  void PlaceAside();
  // The clear place for the panel on the table nearest its top right.
  LmRect FreePlaceOnTable(const std::vector<LmRect>& obstacles);
  // What is shown on the table: the boards, their counts, the hands, plays and buttons.
  std::vector<LmRect> TableObstacles();
  int ChairToSeat(int chair) const;

  int GetRemainingCount() const { return remainingCount_; }
  const std::int32_t* GetRemaining() const { return remaining_; }
  const std::int32_t* GetPlayed(int seat) const { return seat >= 0 && seat < kSeats ? played_[seat] : nullptr; }
  CLmCanvas* GetPanel() const { return panel_; }
  CLmCanvas* GetPlayerPanel(int seat) const { return seat >= 0 && seat < kSeats ? playerPanels_[seat] : nullptr; }
  CLmPopupMenu* GetMenu() const { return menu_; }
  int GetDisplayMode() const { return displayMode_; }

 private:
  std::int32_t remaining_[kDeckSize];
  std::int32_t remainingCount_ = 0;
  std::int32_t played_[kSeats][kPlayedSlots];
  std::int32_t displayMode_ = 2;
  int ownChair_ = 0;
  CLmCanvas* panel_ = nullptr;
  CLmCanvas* playerPanels_[kSeats] = {};
  CLmPopupMenu* menu_ = nullptr;
  std::string PlayerName(int chair) const;
  bool IsOwnPart(CLmObject* object) const;
  std::function<std::string(int)> names_;
  LmRect tableRect_{};
  std::vector<LmRect> keepClear_;
};
