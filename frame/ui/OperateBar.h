// COperateBar ("OpereateBar", spelled as the other objects look it up): a strip at the top of the
// side panel that paints its image and spaces up to three buttons a derived bar provides; the
// frame itself puts none in it.
#pragma once

#include "engine/objects/LmControl.h"

inline constexpr char kOperateBarObjectName[] = "OpereateBar";

class COperateBar : public CLmControl {
 public:
  COperateBar() = default;

  int OnCreate() override;

  // ---- own virtual operations, in slot order ----
  virtual void Layout();

  // The derived bar's buttons (k = 0, 1, 2); Layout places them once the first exists.
  void SetButton(int k, CLmObject* button) {
    if (k >= 0 && k < 3) buttons_[k] = button;
  }
  CLmObject* GetButton(int k) const { return k >= 0 && k < 3 ? buttons_[k] : nullptr; }

 private:
  CLmObject* buttons_[3] = {};
};
