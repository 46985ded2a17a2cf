// CInputBar ("InputBar"): the bottom bar of the side panel - the chat input line with its
// quick-phrase and send buttons, the row of system buttons, the quick-phrase list and the quick
// silver panel that sets the silver carried at the table in one step.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/objects/LmControl.h"

class CGameApp;
class CGameConnection;
class CLmButton;
class CLmCanvas;
class CLmInputBox;
class CLmPopupMenu;
class CSkinPopupMenu;
class CSystemBar;
class CLmControl;

// Codes the input bar handles (80000017 means the looker leaving at "SubSystem").
namespace inputbar_code {
inline constexpr int kKeyAnswered = 80000017;
inline constexpr int kOpenSafeBox = 80000070;
inline constexpr int kOpenPresets = 80000071;
inline constexpr int kPresetPicked = 80000072;
inline constexpr int kQuickSetting = 80000073;
inline constexpr int kPanelLostFocus = 80010000;
}  // namespace inputbar_code

// A preset value from the user file: decimal digits only, within int; 0 otherwise.
int ParsePresetAmount(const std::string& text);

class CInputBar : public CLmControl {
 public:
  CInputBar() = default;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void Layout();
  virtual int AddButton(CLmButton* button);
  virtual void InsertText(const char* text);
  virtual void ClearInput();
  virtual void SendTyped();
  virtual void AddQuickPhrase(const char* text);
  virtual void ToggleQuickPhrases();
  virtual void BuildQuickDepositPanel(int width, int itemHeight);
  virtual void ToggleQuickDepositPanel(int show);
  virtual void OpenSafeBox();
  virtual void OpenPresetDialog();
  virtual void ShowKeyDialog(int show, int challenge, int mode);
  virtual void TakeSilver(int target, const std::string& keyAnswer);
  virtual std::string GetKeyAnswer();
  virtual void LoadDepositPresets();
  virtual void RefreshDepositPanel();
  virtual void ApplyQuickSetting(int target);

  static constexpr int kMaxButtons = 20;
  static constexpr int kPresetCount = 6;

  // ---- state, for the panel and tests ----
  CLmInputBox* GetInputLine() const { return input_; }
  CLmButton* GetQuickChatButton() const { return quickChat_; }
  CLmButton* GetSendButton() const { return send_; }
  CLmButton* GetButton(int place) const { return place >= 0 && place < kMaxButtons ? buttons_[place] : nullptr; }
  CLmPopupMenu* GetPhraseList() const { return phraseList_; }
  CSkinPopupMenu* GetDepositPanel() const { return depositPanel_; }
  CLmCanvas* GetInputBackground() const { return inputBack_; }
  const std::deque<std::string>& GetQuickPhrases() const { return phrases_; }
  int GetPreset(int i) const { return i >= 0 && i < kPresetCount ? presets_[i] : 0; }
  int GetSelectedPreset() const { return selected_; }
  // The amount a key-dialog answer will take (kept with the dialog, whatever preset was picked).
  int GetPendingTarget() const { return pendingTarget_; }
  CLmControl* GetSafeBoxDialog() const { return safeBoxDlg_; }
  CLmControl* GetPresetDialog() const { return presetDlg_; }
  CLmControl* GetKeyDialog() const { return keyDlg_; }

 protected:
  CSystemBar* Panel();
  CGameApp* App();
  CGameConnection* Connection();
  // The own silver: the silver field of the own chair's seat record.
  int OwnSilver();
  void ShowResult(const std::string& text);
  void StatusText(const char* text, int show);
  int SystemBarId();

 private:
  void PaintThreeSlice(CLmCanvas* canvas, const char* image, int width);

  std::deque<std::string> phrases_;  // the list's items point into it; a deque keeps them in place
  std::array<CLmButton*, kMaxButtons> buttons_{};
  CLmInputBox* input_ = nullptr;
  CLmButton* quickChat_ = nullptr;
  CLmButton* send_ = nullptr;
  CLmPopupMenu* phraseList_ = nullptr;
  CLmCanvas* body_ = nullptr;
  CLmCanvas* inputBack_ = nullptr;
  CLmControl* safeBoxDlg_ = nullptr;
  CLmControl* presetDlg_ = nullptr;
  CLmControl* keyDlg_ = nullptr;
  CSkinPopupMenu* depositPanel_ = nullptr;
  int selected_ = 0;
  std::array<int, kPresetCount> presets_{};
  int pendingTarget_ = 0;
};
