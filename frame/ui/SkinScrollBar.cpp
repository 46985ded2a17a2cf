#include "frame/ui/SkinScrollBar.h"

#include "engine/objects/EngineRecords.h"
#include "engine/runtime/EngineMessage.h"

void CSkinScrollBar::Create(int owner, int width, int height, int vertical, int spare) {
  owner_ = owner;
  vertical_ = vertical != 0 ? 1 : 0;
  CLmScrollBar::Create(owner, width, height, vertical_, spare);
}

// The engine bar already lays the track out as the bar's extent with the arrows outside; the
// skinned one keeps that geometry and its maths.
void CSkinScrollBar::SetSize(double width, double height) { CLmScrollBar::SetSize(width, height); }

// Thumb states, drags and track presses end in SetRange and NotifyPosition, both ours.
int CSkinScrollBar::OnMessage(EngineMessage* message) { return CLmScrollBar::OnMessage(message); }

int CSkinScrollBar::SetUpButton(ImageRef image) { return vertical_ ? CLmScrollBar::SetUpButton(image) : 0; }

int CSkinScrollBar::SetDownButton(ImageRef image) { return vertical_ ? CLmScrollBar::SetDownButton(image) : 0; }

void CSkinScrollBar::SetLeftButton(ImageRef image) {
  if (!vertical_) CLmScrollBar::SetLeftButton(image);
}

void CSkinScrollBar::SetRightButton(ImageRef image) {
  if (!vertical_) CLmScrollBar::SetRightButton(image);
}

void CSkinScrollBar::SetRange(double position, double view, double content, double pageSize) {
  CLmScrollBar::SetRange(position, view, content, pageSize);
}

void CSkinScrollBar::NotifyPosition() {
  double values[3] = {CLmScrollBar::GetPosition(), GetPage(), GetTotal()};
  EngineMessage m;
  SendNow(MakeEngineMessage(m, owner_, kEvValueChanged, reinterpret_cast<LmParam>(values),
                            static_cast<LmParam>(vertical_)));
}

int CSkinScrollBar::GetMaxPosition() { return static_cast<int>(GetTotal() - GetPage()); }

int CSkinScrollBar::GetPosition() { return static_cast<int>(CLmScrollBar::GetPosition()); }
