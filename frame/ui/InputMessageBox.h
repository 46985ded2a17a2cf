// CInputMessageBox: the system message box with a text input under its text (the force-quit
// reason). Its OK hands the typed text over as a heap block in the OK message's first parameter.
#pragma once

#include "frame/ui/SystemMessageBox.h"

class CLmInputBox;

inline constexpr int kInputBoxFlags = 5;  // two buttons, the countdown picks Cancel

class CInputMessageBox : public CSystemMessageBox {
 public:
  int MeasureText(CLmCanvas* canvas, const char* text, int fs) override;
  void DrawText(CLmCanvas* canvas, const char* text) override;
  void OnOK() override;

  // ---- own virtual operations, in slot order ----
  virtual void ShowInput(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int lines);
  virtual void SetMaxLength(int bytes);

  CLmInputBox* GetInput() const { return input_; }
  int GetLines() const { return lines_; }
  const std::string& GetPrompt() const { return prompt_; }

 private:
  std::string prompt_;
  int lines_ = 3;
  int maxLength_ = 0;
  CLmInputBox* input_ = nullptr;
};
