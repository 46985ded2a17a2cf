// Fields for typing amounts: a digits-only bold input line with a maximum length, the line on the
// skinned "InputBoxBkg" background, and the combo field whose drop-down offers recent amounts.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"

class CLmButton;
class CLmCanvas;

class CBoldInputLine : public CLmInputBox {
 public:
  CBoldInputLine() = default;

  int OnMessage(EngineMessage* message) override;
  // Appends in bold; beyond the maximum length the oldest characters go.
  int AppendText(const char* text) override;
  // A typed character: digits only, from the main row or the numeric pad.
  virtual void OnChar(const InputState& state);
  virtual void Activate();

  void SetMaxLength(int n) {
    maxLength_ = n;
    CLmInputBox::SetMaxLength(n);
  }
  int GetMaxLength() const { return maxLength_; }
  void SetClearOnFocus(bool on) { clearOnFocus_ = on; }
  std::string Text();

 private:
  int maxLength_ = -1;
  bool clearOnFocus_ = false;
};

class CSkinInputField : public CLmControl {
 public:
  CSkinInputField() = default;

  using CLmControl::Create;
  // Builds the line and the background; call once after registration.
  void Create(int width);

  // ---- own virtual operations, in slot order ----
  virtual void SetWidth(int width);
  virtual void Layout();
  virtual void Activate();
  virtual void Clear();
  virtual void AppendText(const char* text);
  virtual std::string GetText();

  void SetMaxLength(int n);
  CBoldInputLine* GetLine() const { return line_; }
  CLmCanvas* GetBackground() const { return background_; }

 private:
  int width_ = 0;
  CBoldInputLine* line_ = nullptr;
  CLmCanvas* background_ = nullptr;
};

// The popup menu of the combo field: entries can also be taken out again.
class CComboListMenu : public CLmPopupMenu {
 public:
  CComboListMenu() = default;

  virtual bool RemoveItem(const char* caption);
};

class CComboInputField : public CLmControl {
 public:
  CComboInputField() = default;

  int OnMessage(EngineMessage* message) override;
  using CLmControl::Create;
  void Create(int width);

  // ---- own virtual operations, in slot order ----
  virtual void Layout();
  virtual void SetWidth(int width);
  virtual void AppendText(const char* text);
  virtual void Clear();
  virtual void AddEntry(const char* text);
  virtual void ToggleList();
  virtual void Activate();
  virtual std::string GetText();

  static constexpr std::size_t kMaxEntries = 6;
  CBoldInputLine* GetLine() const { return line_; }
  CLmButton* GetButton() const { return button_; }
  CComboListMenu* GetMenu() const { return menu_; }
  std::vector<std::string> Entries() const { return {entries_.begin(), entries_.end()}; }

 private:
  int width_ = 0;
  CBoldInputLine* line_ = nullptr;
  CLmButton* button_ = nullptr;
  CComboListMenu* menu_ = nullptr;
  CLmCanvas* background_ = nullptr;
  std::list<std::string> entries_;  // stable: the items' clicks carry these texts
};
