// CLmButton: the engine's image button. Its body is a picture with four frames (normal, hover,
// pressed or checked, disabled); an optional caption canvas rides on the picture. It changes frame
// on hover, press and click, plays a sound per state, may show the hand cursor while hovered, and
// sends its click message on click (or on press).
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;
class CLmPicture;

inline constexpr std::uint32_t kButtonChecked = 0x1;
inline constexpr std::uint32_t kButtonSendOnPress = 0x2;
inline constexpr std::uint32_t kButtonTakeEnter = 0x4;

class CLmButton : public CLmControl {
 public:
  CLmButton() = default;

  int GetType() override { return 8; }
  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(ImageRef image, const EngineMessage* click, std::uint32_t flags, std::uint32_t pictureFlags);
  virtual void SetClickMessage(EngineMessage message);
  virtual void SetImage(ImageRef image, bool resize);
  virtual CLmCanvas* GetCaptionCanvas();
  virtual void SetSound(int index, const char* name);  // 0 leave, 1 enter, 2 press, 3 kept
  virtual void OnEnter();
  virtual void OnLeave();
  virtual void OnPress();
  virtual void OnClick();
  virtual void ShowPressed();
  virtual void ShowNormal();
  virtual bool HitTestBody(int x, int y);
  virtual void SetFrame(int frame);
  virtual int GetFrame();
  virtual void Click();
  virtual void SetCaption(const char* text, std::uint32_t colour, int size);
  virtual void SetSendOnPress();
  virtual void ClearSendOnPress();
  virtual void SetChecked(bool checked);
  virtual int IsChecked();
  virtual int GetHandCursor();
  virtual void SetHandCursor(int value);
  virtual void ShowHandCursor();
  virtual void RestoreCursor();

  CLmPicture* GetPicture() const { return picture_; }
  std::uint32_t GetButtonFlags() const { return flags_; }
  const EngineMessage& GetClickMessage() const { return click_; }

 private:
  void PlayStateSound(int index);

  CLmCanvas* caption_ = nullptr;
  CLmPicture* picture_ = nullptr;
  EngineMessage click_;
  std::string sounds_[4];
  std::uint32_t flags_ = 0;
  int handCursor_ = 0;
};
