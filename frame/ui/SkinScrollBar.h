// CSkinScrollBar: the frame lists' scroll bar. The bar's extent is the track, the arrows sit
// beyond its ends, and each position change goes to the owner with the view, the content and the
// orientation; the owner does the scrolling itself.
#pragma once

#include "engine/objects/LmScrollBar.h"

class CSkinScrollBar : public CLmScrollBar {
 public:
  CSkinScrollBar() = default;

  // Keeps the owner and the orientation for the reports.
  void Create(int owner, int width, int height, int vertical, int spare) override;

  // ---- overridden and added virtual operations, in slot order ----
  void SetSize(double width, double height) override;
  int OnMessage(EngineMessage* message) override;
  int SetUpButton(ImageRef image) override;
  int SetDownButton(ImageRef image) override;
  void SetLeftButton(ImageRef image) override;
  void SetRightButton(ImageRef image) override;
  void SetRange(double position, double view, double content, double pageSize) override;
  void NotifyPosition() override;
  virtual int GetMaxPosition();
  virtual int GetPosition();

  int IsVertical() const { return vertical_; }

 private:
  int owner_ = 0;
  int vertical_ = 1;
};
