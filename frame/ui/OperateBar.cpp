/*
 * Shows the bar when its skin image loads and spreads up to three equal buttons along it.
 */
#include "frame/ui/OperateBar.h"

#include "engine/objects/LmPicture.h"
#include "frame/ui/SkinBody.h"

int COperateBar::OnCreate() {
  SetName(kOperateBarObjectName);
  if (!SetSkinBody(this, "SystemOperateBar").image) return CLmControl::OnCreate();
  Show();
  Layout();
  return CLmControl::OnCreate();
}

void COperateBar::Layout() {
  if (!buttons_[0]) return;
  const double w = buttons_[0]->GetWidth();
  const int gap = static_cast<int>((GetWidth() - 3 * w) * 0.25);
  // Bar 340 wide, buttons 80: gap 25, centres 65, 170 and 275 from the left.
  for (int k = 1; k <= 3; ++k) {
    if (CLmObject* button = buttons_[k - 1])
      button->MoveTo(GetLeft() + k * gap + (k - 0.5) * w, GetY() - 2);
  }
}
