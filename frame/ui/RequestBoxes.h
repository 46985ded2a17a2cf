// Request boxes: another player asks to see the user's cards or to quit the game. They use the
// notice template without a title or close button, a bold name line over two rules and the
// requester's face on its background; the quit box also shows the reason.
#pragma once

#include <string>

#include "frame/ui/SystemMessageBox.h"

// Both request boxes: two buttons, the countdown picks Cancel, a face.
inline constexpr int kRequestBoxFlags = 21;

class CRequestBoxParts : public CSystemMessageBox {
 public:
  CLmButton* CreateCloseButton() override;
  void PlaceFace(const char* image) override;
  int MeasureText(CLmCanvas* canvas, const char* text, int fs) override;
  void DrawText(CLmCanvas* canvas, const char* text) override;
  const char* GetTemplateName() override;
  std::string GetTitle() override;

  CLmPicture* GetFaceBackground() { return faceBack_; }

 protected:
  // Keeps the requester's name (bounded) and answers the first line of the box.
  std::string Headline(const char* name, const char* format);
  // Extra text height below the name line.
  virtual int ExtraHeight(CLmCanvas*, int) { return 0; }
  virtual void DrawExtra(CLmCanvas*) {}

  std::size_t nameLength_ = 0;
  CLmPicture* faceBack_ = nullptr;
};

class CSeeCardsRequestBox : public CRequestBoxParts {
 public:
  // ---- own virtual operations, in slot order ----
  virtual void ShowRequest(const char* name, const char* faceImage, const EngineMessage* ok,
                           const EngineMessage* cancel);
};

class CQuitRequestBox : public CRequestBoxParts {
 public:
  void StartCountdown(int seconds) override;
  void OnCountdownTick() override;

  // ---- own virtual operations, in slot order ----
  virtual void ShowRequest(const char* name, const char* reason, const char* faceImage, const EngineMessage* ok,
                           const EngineMessage* cancel, int seconds);

  const std::string& GetReason() const { return reason_; }

 protected:
  int ExtraHeight(CLmCanvas* canvas, int width) override;
  void DrawExtra(CLmCanvas* canvas) override;

 private:
  std::string reason_;
};
