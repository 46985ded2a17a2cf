// CLmScrollBar: a track, a thumb that the user drags or that jumps to a press on the track, up to
// two arrow buttons and an optional grip on the thumb. It keeps a position within a range (page of
// total units) and tells every change to its target at once (19840362 with three doubles). The
// arrows only report their clicks to the target; stepping is the target's business.
#pragma once

#include <cstdint>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmButton;
class CLmCanvas;
class CLmPicture;

class CLmScrollBar : public CLmControl {
 public:
  CLmScrollBar() = default;

  void SetSize(double width, double height) override;
  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  virtual void Create(int target, int width, int height, int orientation, int spare);  // 1 vertical, 0 horizontal
  virtual void SetGrip(ImageRef image);
  virtual int SetUpButton(ImageRef image);
  virtual int SetDownButton(ImageRef image);
  virtual void SetLeftButton(ImageRef image);
  virtual void SetRightButton(ImageRef image);
  virtual void SetTrackImage(ImageRef image);
  virtual void SetThumbImage(ImageRef image);
  virtual int GetTotalLength();
  virtual int GetThumbLength();
  virtual void SetPageSize(double value);
  virtual void SetRange(double position, double page, double total, double pageSize);
  virtual void NotifyPosition();
  virtual void UpdateParts();
  virtual void SetMinThumbLength(double value);

  double GetPosition() const { return position_; }
  double GetPage() const { return page_; }
  double GetTotal() const { return total_; }
  CLmCanvas* GetThumb() const { return thumb_; }
  CLmCanvas* GetTrack() const { return track_; }
  CLmButton* GetFirstButton() const { return first_; }
  CLmButton* GetSecondButton() const { return second_; }
  int GetThumbFrame() const { return thumbImage_.frame; }

 private:
  bool Vertical() const { return orientation_ != 0; }
  CLmButton* MakeArrow(CLmButton*& slot, ImageRef image, int code);
  void DrawPart(CLmCanvas* canvas, const ImageRef& image);
  void SetThumbFrame(int frame);
  void MoveToPosition(double position);

  CLmCanvas* thumb_ = nullptr;
  int orientation_ = 1;
  int spare_ = 0;
  int target_ = 0;
  double position_ = 0;
  double page_ = 0;
  double total_ = 0;
  double minThumb_ = 15.0;
  double pageSize_ = 0;
  CLmButton* first_ = nullptr;
  CLmButton* second_ = nullptr;
  ImageRef thumbImage_{};
  ImageRef trackImage_{};
  CLmCanvas* track_ = nullptr;
  CLmPicture* grip_ = nullptr;
};
