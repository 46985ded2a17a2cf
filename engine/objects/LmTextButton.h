// CLmTextButton: a button drawn on a canvas - a rectangle in a background colour with a one-pixel
// border and a caption, in four looks (normal, hover, pressed, disabled). CLmMenuItem draws its
// own looks and links to the next item; CLmPopupMenu is a bordered list of menu items, laid out top
// to bottom, that hides itself when it loses the keyboard focus.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmControl.h"

class CLmCanvas;

class CLmTextButton : public CLmControl {
 public:
  CLmTextButton() = default;

  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual CLmCanvas* Create(const char* caption, int width, int height, int fontSize, std::uint32_t background,
                            std::uint32_t border, const EngineMessage* click);
  virtual CLmCanvas* GetBoard();
  virtual void OnEnter();
  virtual void OnLeave();
  virtual void OnPress();
  virtual void OnClick();
  virtual void Redraw(int look);  // 0 normal, 1 hover, 2 pressed, 3 disabled
  virtual void SetClickMessage(EngineMessage message);
  virtual bool HitTestBody(int x, int y);
  virtual void SetTextColour(std::uint32_t colour);
  virtual std::string GetText();
  virtual void SetText(const char* caption);
  virtual int GetHandCursor();
  virtual void SetHandCursor(int value);
  virtual void ShowHandCursor();
  virtual void RestoreCursor();

  int GetFontSize() const { return fontSize_; }
  const std::string& Caption() const { return caption_; }
  const EngineMessage& GetClickMessage() const { return click_; }

 protected:
  CLmCanvas* board_ = nullptr;
  EngineMessage click_;
  std::uint32_t background_ = 0;
  std::uint32_t border_ = 0;
  std::string caption_;
  int fontSize_ = 0;
  int handCursor_ = 0;
};

class CLmMenuItem : public CLmTextButton {
 public:
  CLmMenuItem() = default;
  void Redraw(int look) override;

  CLmMenuItem* next = nullptr;  // in its menu's list
};

class CLmPopupMenu : public CLmControl {
 public:
  CLmPopupMenu() = default;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(int itemWidth, int itemHeight, int fontSize, std::uint32_t background);
  virtual CLmMenuItem* AddItem(const char* caption, const EngineMessage* click, std::uint32_t textColour,
                               std::int32_t unused);
  // Enables or disables every item whose click message goes to (target, code).
  virtual void EnableItem(int target, int code, bool enable);
  virtual void LayoutItems();
  virtual CLmMenuItem* GetItem(int index);
  virtual CLmMenuItem* FindItem(const char* caption);

 protected:
  int itemWidth_ = 0;
  int itemHeight_ = 0;
  int fontSize_ = 12;
  int padding_ = 2;
  CLmMenuItem* first_ = nullptr;  // the item chain; a subclass that takes items out unlinks them here
};
