// CLmCheckBox: a two-frame picture (unchecked, checked) that flips on each left press and posts
// its on or off message. CLmToolTip: a white, word-wrapped text board that shows above an object
// while the pointer is over it, fading in.
#pragma once

#include <cstdint>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;
class CLmPicture;

class CLmCheckBox : public CLmControl {
 public:
  CLmCheckBox() = default;

  int GetType() override { return 6; }
  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual int Create(ImageRef image, int state);
  virtual int GetChecked();
  virtual void SetChecked(int state);
  virtual void SetOnMessage(EngineMessage message);
  virtual void SetOffMessage(EngineMessage message);
  virtual void Toggle();

 private:
  void ShowState(int frame, const EngineMessage& message);

  int state_ = 0;
  EngineMessage on_;
  EngineMessage off_;
};

class CLmToolTip : public CLmControl {
 public:
  CLmToolTip() = default;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void SetText(const char* text, int maxWidth);
  virtual void Attach(CLmObject* object, const char* text, int maxWidth);
  virtual void Popup(double step, bool autoHide);
  virtual void Close();
  virtual void Clear();
  virtual void PlaceNear(CLmObject* object);
  virtual int WrapText(const char* text, int maxWidth);  // the text margin
  virtual CLmCanvas* GetCanvas();

 private:
  CLmCanvas* canvas_ = nullptr;
};
