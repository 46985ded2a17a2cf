// CHtmlCtrl: the web view as a control, a child window of a dialog or another window rather than
// a view in a frame. Destroying its window leaves the object to its owner, and a click on it
// activates nothing around it.
#pragma once

#include "frame/app/HtmlView.h"
#include "platform/msg/WindowObject.h"

class CHtmlCtrl : public frame::CFixHtmlView, public plat::WindowObject {
 public:
  CHtmlCtrl() = default;
  ~CHtmlCtrl() override = default;

  // Makes the control's window on the calling thread, inside `parent` (0: none).
  bool CreateControl(plat::Hwnd parent);
  plat::Hwnd GetParentWindow() const { return parent_; }

 protected:
  // After the window is gone. The owner keeps the object, so nothing is deleted here.
  virtual void PostNcDestroy() {}
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override;
  void OnWindowGone() override { PostNcDestroy(); }

 private:
  plat::Hwnd parent_ = 0;
};
