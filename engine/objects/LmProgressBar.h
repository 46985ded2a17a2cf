// CLmProgressBar: a value between 0 and 1 shown as the filled left part of a bar image over a
// background picture, with an optional handle at the end of the fill that the user may drag (a
// slider), an optional caption, and an animation that steps the value towards a target and then
// sends a completion message.
#pragma once

#include <cstdint>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;
class CLmPicture;

class CLmProgressBar : public CLmControl {
 public:
  CLmProgressBar() = default;

  void Show() override;
  void Hide() override;
  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(ImageRef background, ImageRef bar, double position);
  virtual void SetHandle(ImageRef image, int target);
  virtual int SetPos(double value);  // ignored (returns 1) while the handle is dragged
  virtual void AnimateTo(double target, double step, int period, const EngineMessage* completion);
  virtual void UpdateBar();
  virtual CLmCanvas* GetCaption();
  virtual void SetCaption(const char* text, std::uint32_t colour, int size);
  virtual void EnableInput(bool enable);
  virtual double GetPos();
  virtual void MakeCaption();

  CLmCanvas* GetBarCanvas() const { return bar_; }
  CLmPicture* GetHandle() const { return handle_; }
  bool IsDragging() const { return dragging_ != 0; }

 private:
  void ScheduleStep();
  void SetFromX(double x);
  void EndDrag(bool fromRelease);

  ImageRef barImage_{};
  CLmCanvas* caption_ = nullptr;
  CLmCanvas* bar_ = nullptr;
  CLmPicture* handle_ = nullptr;
  EngineMessage completion_;
  std::uint64_t serial_ = 0;
  int target_ = 0;
  int dragging_ = 0;
  double position_ = 0;
  double animationTarget_ = 0;
  double step_ = 0.01;
  int period_ = 100;
  bool releaseSent_ = false;  // the release of the last drag has been told
};
