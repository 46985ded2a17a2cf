// The safe box dialogs: the balance, putting silver from the table into the safe box, taking it
// back to the table (answering the protection-password challenge when the player has set one),
// the answer to the challenge, and the six preset amounts of the input bar's quick silver panel.
// Every move of silver is a request of the game connection; the outcomes are the frame's message
// boxes. Also the two small stores of the safe box: the presets in the user file and the recent
// amounts in the game INI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/LmStretchPanel.h"

class CComboInputField;
class CGameApp;
class CLmCanvas;
class CLmButton;
class CPanelHost;
class CSkinInputField;

inline constexpr char kSafeBoxDlgName[] = "SafeBoxDlg";
inline constexpr char kSaveDepositDlgName[] = "SaveDepositDlg";
inline constexpr char kTakeDepositDlgName[] = "TakeDepositDlg";
inline constexpr char kKeyResultDlgName[] = "KeyResultDlg";
inline constexpr char kSetDepositDlgName[] = "SetDepositDlg";
inline constexpr char kSafeBoxFace[] = "kdf打牌";

// Events of the dialogs (each dialog reads only its own).
namespace safebox_code {
inline constexpr int kOpenTake = 80000002;
inline constexpr int kOpenSave = 80000003;
inline constexpr int kClose = 80000004;
inline constexpr int kRefreshBalance = 80000005;
inline constexpr int kSuccessOk = 80000006;
inline constexpr int kSaveOk = 80000007;
inline constexpr int kSaveCancel = 80000008;
inline constexpr int kSaveConfirmed = 80000009;
inline constexpr int kTakeOk = 80000010;
inline constexpr int kTakeCancel = 80000011;
inline constexpr int kTakeAnswered = 80000012;  // param1 1: the key dialog's answer goes with it
inline constexpr int kKeyOk = 80000013;
inline constexpr int kKeyCancel = 80000014;
inline constexpr int kPresetsOk = 80000015;
inline constexpr int kPresetsCancel = 80000016;
inline constexpr int kInputBarKeyTake = 80000017;
}  // namespace safebox_code

// The six preset amounts of the user file ([FIXDEPOSIT] Fix0-Fix5); all six defaults when Fix5
// is empty. A value that does not fit 32 bits reads as its default.
void ReadDepositPresets(const std::string& userFile, int out[6]);
bool WriteDepositPresets(const std::string& userFile, const int values[6]);

// The recent amounts of one kind: at most six distinct in the order first used once it has been
// changed here; a longer list written by hand is read whole.
class CDepositHistory {
 public:
  // False when the amount is already in it.
  bool Add(int amount);
  // "%d|" per amount, oldest first.
  std::string Text() const;
  // Up to 100 parts of a "|"-separated text; parts that read as 0 are left out.
  void Parse(const std::string& text);
  const std::vector<int>& Items() const { return items_; }

 private:
  std::vector<int> items_;
};

class CSafeBoxDlg;
class CSaveDepositDlg;
class CTakeDepositDlg;
class CKeyResultDlg;

// The shared frame of the five dialogs: made once, then hidden and shown again.
class CSafeBoxDialogParts {
 public:
  CSafeBoxDialogParts(CGameApp* app, CPanelHost* host) : app_(app), host_(host) {}
  CGameApp* App() const { return app_; }
  CPanelHost& Host() const;
  void SetHost(CPanelHost* host) { host_ = host; }

 private:
  CGameApp* app_;
  CPanelHost* host_;
};

class CSafeBoxDlg : public CLmStretchPanel, public CSafeBoxDialogParts {
 public:
  CSafeBoxDlg(CGameApp* app, CPanelHost* host) : CSafeBoxDialogParts(app, host) {}

  int OnMessage(EngineMessage* message) override;
  using CLmStretchPanel::Create;

  // ---- own virtual operations, in slot order ----
  virtual void Create(int balance, int tableSilver);
  virtual void CreateContentCanvas();
  virtual void CreateContent();
  virtual void CreateButtons();
  virtual void OpenSaveDialog();
  virtual void OpenTakeDialog();

  void RefreshBalance();
  void SetBalance(int n) {
    if (n >= 0) balance_ = n;
  }
  int GetBalance() const { return balance_; }
  void SetTableSilver(int n) { tableSilver_ = n; }
  int GetTableSilver() const { return tableSilver_; }
  void RecentreDialogs();
  CSaveDepositDlg* GetSaveDialog() const { return save_; }
  CTakeDepositDlg* GetTakeDialog() const { return take_; }
  CLmCanvas* GetContentCanvas() const { return content_; }

 private:
  int balance_ = 0;
  int tableSilver_ = 0;
  int width_ = 366;
  int height_ = 235;
  CSaveDepositDlg* save_ = nullptr;
  CTakeDepositDlg* take_ = nullptr;
  CLmCanvas* content_ = nullptr;
};

// What the two deposit dialogs share: the room's title, the amount typed or picked from the
// amounts moved before (kept in the game INI under [DEPOSIT] `historyKey`) and the drawn texts.
class CDepositDlg : public CLmStretchPanel, public CSafeBoxDialogParts {
 public:
  CDepositDlg(CGameApp* app, CPanelHost* host, const char* historyKey)
      : CSafeBoxDialogParts(app, host), historyKey_(historyKey) {}

  using CLmStretchPanel::Create;

  // ---- own virtual operations, in slot order ----
  virtual void Create(const char* roomTitle) = 0;
  virtual void CreateContentCanvas();
  virtual void CreateContent() = 0;
  virtual void CreateAmountField() = 0;
  virtual void CreateButtons() = 0;
  virtual void OnOK() = 0;
  virtual void Close();

  void LoadHistory();
  void AddToHistory();
  int GetAmount() const { return amount_; }
  CComboInputField* GetField() const { return field_; }
  const CDepositHistory& History() const { return history_; }

 protected:
  // The amount field at (x, y) of the content area, offering the remembered amounts.
  void PlaceAmountField(int x, int y);

  int amount_ = 0;
  std::string roomTitle_;
  CComboInputField* field_ = nullptr;
  CDepositHistory history_;
  CLmCanvas* content_ = nullptr;

 private:
  const char* historyKey_;
};

class CSaveDepositDlg : public CDepositDlg {
 public:
  CSaveDepositDlg(CGameApp* app, CPanelHost* host) : CDepositDlg(app, host, "Save") {}

  int OnMessage(EngineMessage* message) override;
  using CDepositDlg::Create;

  void Create(const char* roomTitle) override;
  void CreateContent() override;
  void CreateAmountField() override;
  void CreateButtons() override;
  void OnOK() override;
  // ---- own virtual operations, in slot order ----
  virtual void DoDeposit();
};

class CTakeDepositDlg : public CDepositDlg {
 public:
  CTakeDepositDlg(CGameApp* app, CPanelHost* host) : CDepositDlg(app, host, "Take") {}

  int OnMessage(EngineMessage* message) override;
  using CDepositDlg::Create;

  void Create(const char* roomTitle) override;
  void CreateContent() override;
  void CreateAmountField() override;
  void CreateButtons() override;
  void OnOK() override;
  // ---- own virtual operations, in slot order ----
  virtual void DoTake();

 private:
  bool withKey_ = false;  // this take answers a challenge: the key dialog's result goes along
};

class CKeyResultDlg : public CLmStretchPanel, public CSafeBoxDialogParts {
 public:
  CKeyResultDlg(CGameApp* app, CPanelHost* host) : CSafeBoxDialogParts(app, host) {}

  int OnMessage(EngineMessage* message) override;
  using CLmStretchPanel::Create;

  // ---- own virtual operations, in slot order ----
  virtual void Create(int challenge);
  virtual void CreateContentCanvas();
  virtual void CreateContent();
  virtual void CreateAnswerControls();
  virtual void CreateButtons();
  virtual void ClearAnswer();
  virtual void OnOK();
  virtual void Close();

  void SetCaller(int caller) { caller_ = caller; }
  int GetCaller() const { return caller_; }
  void SetChallenge(int challenge) { challenge_ = challenge; }
  int GetChallenge() const { return challenge_; }
  int GetResult() const { return result_; }
  CSkinInputField* GetField() const { return field_; }
  // "%08d" with a '+' between the fourth and fifth digit.
  static std::string ChallengeText(int challenge);

 private:
  int caller_ = 0;
  int result_ = 0;
  int challenge_ = 0;
  CSkinInputField* field_ = nullptr;
  CLmCanvas* content_ = nullptr;
  CLmCanvas* helpLink_ = nullptr;
};

class CSetDepositDlg : public CLmStretchPanel, public CSafeBoxDialogParts {
 public:
  CSetDepositDlg(CGameApp* app, CPanelHost* host) : CSafeBoxDialogParts(app, host) {}

  int OnMessage(EngineMessage* message) override;
  using CLmStretchPanel::Create;

  // ---- own virtual operations, in slot order ----
  virtual void Create();
  virtual void CreateContentCanvas();
  virtual void CreateHint();
  virtual void CreateRows();
  virtual void CreateButtons();
  virtual void SavePresets();
  virtual void Close();

  void SetPresets(const int values[6]);
  int GetPreset(int i) const { return i >= 0 && i < 6 ? presets_[i] : 0; }
  CSkinInputField* GetField(int i) const { return i >= 0 && i < 6 ? fields_[i] : nullptr; }

 private:
  int presets_[6] = {};
  CSkinInputField* fields_[6] = {};
  CLmCanvas* content_ = nullptr;
};

// The key dialog of the take road (caller 0) or the input bar's quick take (caller 1): found by
// its engine name or made under `owner` on first use, then given the challenge, emptied, centred
// and shown.
CKeyResultDlg* ShowKeyResultDialog(CLmSceneObject* owner, CGameApp* app, CPanelHost* host, int challenge, int caller);
