// CSkinMenuItem and CSkinPopupMenu: the frame's popup menus - text items with an optional icon,
// face colours per state, separator lines and per-item enabling, in a bordered list.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmTextButton.h"
#include "engine/runtime/ImageRecords.h"

class CSkinMenuItem : public CLmTextButton {
 public:
  CSkinMenuItem() = default;

  // The item's draw operation: 0 normal, 1 pointer over, 2 pressed, 3 disabled.
  void Redraw(int state) override;
  void SetTextColour(std::uint32_t colour) override;

  // ---- own virtual operations, in slot order ----
  virtual void SetIcon(ImageRef icon);
  virtual void SetSeparator(int on);
  virtual int SetCaptionX(int x);
  virtual void SetEmphasis(int on);
  virtual void SetFaceColours(std::uint32_t normal, std::uint32_t hover, std::uint32_t pressed);
  virtual void SetSeparatorColours(std::uint32_t dark, std::uint32_t light);
  virtual void SetSeparatorInset(int inset);
  virtual int GetIconSize();

  int HasSeparator() const { return separator_; }
  int GetCaptionX() const { return captionX_; }

  CSkinMenuItem* next = nullptr;  // in the menu's list, in adding order

 private:
  int separatorInset_ = 4;
  std::uint32_t textColour_ = 0;
  std::uint32_t normalFace_ = 0xF0F0F0;
  std::uint32_t hoverFace_ = 0xCBDADC;
  std::uint32_t pressedFace_ = 0;  // 0: the pressed item is inverted
  std::uint32_t separatorDark_ = 0xA0A0A0;
  std::uint32_t separatorLight_ = 0xFFFFFF;
  int separator_ = 0;
  ImageRef icon_{};
  int captionX_ = 40;
  int emphasis_ = 0;
};

// Depth of the side panel's popups (menus, the face page) on the system layer: over the panels
// the table keeps there (the card counter stands at 11000), under the frame's boards.
inline constexpr double kZSidePopup = 12000.0;

class CSkinPopupMenu : public CLmControl {
 public:
  CSkinPopupMenu() = default;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(int width, int itemHeight, int fontSize, std::uint32_t background);
  virtual CSkinMenuItem* AddItem(const char* caption, const EngineMessage* click, std::uint32_t textColour,
                                 std::int32_t unused, int emphasis);
  virtual bool MarkLastItem();
  virtual void EnableItem(int target, int code, bool enable);
  virtual void Layout();
  virtual CSkinMenuItem* GetItem(int index);
  virtual CSkinMenuItem* FindItem(const char* caption);
  virtual void SetItemColours(std::uint32_t normal, std::uint32_t hover, std::uint32_t pressed);
  virtual void SetBorderColour(std::uint32_t colour);
  virtual void SetSeparatorColours(std::uint32_t dark, std::uint32_t light);
  virtual void SetSeparatorInset(int inset);
  virtual void CenterCaptions();

 private:
  int width_ = 0;
  int itemHeight_ = 0;
  int fontSize_ = 12;
  int margin_ = 2;
  CSkinMenuItem* first_ = nullptr;
};
