/*
 * Puts a background canvas and an arrow canvas into one control and lets a press on the arrow
 * collapse or restore the side panel. OnCreate routes the arrow's mouse input to this object's id
 * as the private codes above OnCreate, and OnMessage answers them with a redraw, a sound or the
 * toggle. The arrow picture is chosen from collapsed_ at drawing time, so a caller of SetCollapsed
 * sees no change until Draw or the next arrow event.
 */
#include "frame/ui/SplitterBar.h"

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmCanvas.h"

namespace {

constexpr const char* kArrowRight = "箭头右";  // side panel shown: the arrow points at it
constexpr const char* kArrowLeft = "箭头左";
constexpr const char* kBackground = "左右分隔条_bg";

// What the arrow hands the bar.
constexpr int kArrowEnter = 80000002;
constexpr int kArrowLeave = 80000003;
constexpr int kArrowPress = 80000004;

}  // namespace

int CSplitterBar::OnCreate() {
  SetName("SplitterBar");
  const ImageRef right = GetResource(kArrowRight, 0);
  int width = right.width;
  // With no usable arrow picture the canvases still get a size: 6 wide, and 85 high for the arrow.
  if (width < 1) width = 6;
  const int height = right.height > 0 ? right.height : 85;
  background_ = NewCanvas(width, 10, 0);
  arrow_ = NewCanvas(width, height, 0);
  if (!background_ || !arrow_) return 1;
  SetBody(background_, kLinkPart);
  const int id = static_cast<int>(GetId());
  arrow_->AddHandler(kInputLeftDown, id, kArrowPress, 0, 0);
  arrow_->AddHandler(kInputEnter, id, kArrowEnter, 0, 0);
  arrow_->AddHandler(kInputLeave, id, kArrowLeave, 0, 0);
  arrow_->SetInputActive(true);
  background_->AddChild(arrow_, kLinkPartNoScaling);
  return 1;
}

void CSplitterBar::Layout() {
  if (!background_ || !arrow_) return;
  const int w = static_cast<int>(GetWidth()), h = static_cast<int>(GetHeight());
  if (w > 0 && h > 0) {
    background_->Resize(w, h);
    background_->SetSize(w, h);
  }
  arrow_->MoveTo(GetX(), GetY());
  arrow_->SetZ(background_->GetZ() + 0.001);
  Draw();
}

void CSplitterBar::Draw() {
  if (background_) {
    const ImageRef bg = GetResource(kBackground, 0);
    background_->Clear();
    background_->DrawImage(&bg, 0, 0, 0, 0, 0, 1.0);
    background_->Invalidate();
  }
  DrawArrow(0);
}

void CSplitterBar::DrawArrow(int frame) {
  if (!arrow_) return;
  const ImageRef image = GetResource(collapsed_ ? kArrowLeft : kArrowRight, frame);
  arrow_->Clear();
  arrow_->DrawImage(&image, 0, 0, 0, 0, 0, 1.0);
  arrow_->Invalidate();
}

void CSplitterBar::SetCollapsed(int collapsed) { collapsed_ = collapsed; }
int CSplitterBar::IsCollapsed() { return collapsed_; }
int CSplitterBar::IsExpanded() { return collapsed_ ? 0 : 1; }

int CSplitterBar::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  switch (message->code) {
    case kArrowPress: {
      PlaySound("SndHitButton", 1, nullptr);
      auto* frame = dynamic_cast<CSidePanelHost*>(FindObjectByName("GameFrame"));
      collapsed_ = collapsed_ ? 0 : 1;
      // The flag is flipped first because the width depends on it: 0 when collapsed, otherwise
      // what the frame computes now. The width must be set before LayoutFrame, which lays out from
      // it. Without a frame only the flag and the arrow change.
      if (frame) {
        frame->SetSidePanelWidth(collapsed_ ? 0 : frame->ComputeSideWidth());
        frame->LayoutFrame();
      }
      DrawArrow(0);
      return 1;
    }
    case kArrowEnter:
      DrawArrow(1);
      PlaySound("SndTouchButton", 1, nullptr);
      return 1;
    case kArrowLeave:
      DrawArrow(0);
      return 1;
    default:
      return CLmControl::OnMessage(message);
  }
}
