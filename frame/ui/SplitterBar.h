// CSplitterBar ("SplitterBar"): the strip between the table and the side panel of the game frame,
// whose arrow collapses and restores the side panel.
#pragma once

#include "engine/objects/LmControl.h"

class CLmCanvas;

// What the splitter needs of the game frame (the object named "GameFrame").
class CSidePanelHost {
 public:
  virtual ~CSidePanelHost() = default;
  virtual void SetSidePanelWidth(int width) = 0;
  virtual int ComputeSideWidth() = 0;  // the side width the frame's layout would give now
  virtual void LayoutFrame() = 0;
};

class CSplitterBar : public CLmControl {
 public:
  CSplitterBar() = default;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void Layout();
  virtual void Draw();
  virtual void SetCollapsed(int collapsed);
  virtual int IsCollapsed();
  virtual int IsExpanded();

  CLmCanvas* GetArrow() const { return arrow_; }
  CLmCanvas* GetBackground() const { return background_; }

 private:
  void DrawArrow(int frame);

  int collapsed_ = 0;
  CLmCanvas* arrow_ = nullptr;
  CLmCanvas* background_ = nullptr;
};
