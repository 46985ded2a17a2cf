/*
 * Gives a control one picture as its body and lets messages drive it. The three creation calls
 * share MakePicture and differ in what they add to it: nothing, a running animation, or handlers
 * that bring the picture's input back to OnMessage. For a button, OnMessage shows the state by
 * switching the picture's frame and posts a click to the stored target.
 */
#include "engine/objects/LmWidget.h"

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidgetInput.h"

CLmPicture* CLmWidget::MakePicture(const ImageRef& image, int width, int height) {
  CLmPicture* picture = NewPicture(image);
  if (!picture) return nullptr;
  // Zero in either direction means the image's own size there: a 64 by 32 image asked for at 0 by
  // 16 becomes 64 by 16.
  picture->SetSize(width != 0 ? width : image.width, height != 0 ? height : image.height);
  picture->Invalidate();
  SetBody(picture, kLinkPart);
  return picture;
}

std::uint32_t CLmWidget::CreatePicture(ImageRef image, int width, int height) {
  MakePicture(image, width, height);
  kind_ = "[图片]";
  // The id is the widget's own and is returned even when no picture could be made, so it does not
  // tell success.
  return GetId();
}

std::uint32_t CLmWidget::CreateAnimation(const char* imageName, int width, int height) {
  if (CLmPicture* picture = MakePicture(GetResource(imageName, 0), width, height))
    ActPlayFrames(picture, 0, -1, 0, 0, nullptr);
  kind_ = "[动画]";
  return GetId();
}

std::uint32_t CLmWidget::CreateButton(const char* imageName, int target, int width, int height) {
  target_ = target;
  if (CLmPicture* picture = MakePicture(GetResource(imageName, 0), width, height)) {
    EngineMessage m;
    const int id = static_cast<int>(GetId());
    // Each event is sent to this widget under its own code, which is what the cases in OnMessage
    // expect.
    for (int code : {kInputEnter, kInputLeave, kInputLeftDown, kInputLeftClick})
      picture->AddHandlerMessage(static_cast<std::uint32_t>(code), MakeEngineMessage(m, id, code, 0, 0));
  }
  kind_ = "[按钮]";
  return GetId();
}

void CLmWidget::OnContainerResized(int, int) {}

void CLmWidget::SetText(const char* text) { text_ = text ? text : ""; }

void CLmWidget::ShowWidget(int) {
  Show();
  Invalidate();
}

void CLmWidget::Hide() {
  CLmControl::Hide();
  Invalidate();
}

void CLmWidget::SetClipRect(const LmRect& clip) {
  CLmControl::SetClipRect(clip);
  Invalidate();
}

void CLmWidget::SetKindLabel(const char* text) { kind_ = text ? text : ""; }
const char* CLmWidget::GetKindLabel() { return kind_.c_str(); }
// Needs a body, so a creation call must have succeeded before.
std::uint32_t CLmWidget::GetBodyId() { return GetBody()->GetId(); }
// The cast cuts off the fraction, so a width of 99.7 gives 99.
int CLmWidget::GetWidthInt() { return static_cast<int>(GetWidth()); }
int CLmWidget::GetHeightInt() { return static_cast<int>(GetHeight()); }

void CLmWidget::SetBodyFrame(int frame) {
  // The cast gives null for a missing body or one that is not a picture, and the call then does
  // nothing.
  if (auto* picture = dynamic_cast<CLmPicture*>(GetBody())) {
    picture->SetFrame(frame);
    picture->Invalidate();
  }
}

int CLmWidget::OnMessage(EngineMessage* message) {
  if (!message) return 0;
  switch (message->code) {
    case kEvContainerResized:
      OnContainerResized(static_cast<int>(message->param1), static_cast<int>(message->param2));
      return 0;
    case kInputEnter:
      ShowWidgetHandCursor(this);
      SetBodyFrame(1);
      return 0;
    case kInputLeave:
      RestoreWidgetCursor(this);
      SetBodyFrame(0);
      return 0;
    case kInputLeftDown:
      SetBodyFrame(2);
      return 0;
    case kInputLeftClick: {
      // The pointer is still over the button after the click, so the hover frame replaces the
      // pressed one.
      SetBodyFrame(1);
      EngineMessage m;
      Post(MakeEngineMessage(m, target_, kEvClicked, reinterpret_cast<LmParam>(text_.c_str()), 0));
      return 0;
    }
    case kEvControlEnabled:
      SetBodyFrame(1);
      GetBody()->SetInputActive(true);
      return 0;
    case kEvControlDisabled:
      SetBodyFrame(3);
      GetBody()->SetInputActive(false);
      return 0;
    default:
      return CLmControl::OnMessage(message);
  }
}
