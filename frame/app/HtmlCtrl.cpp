#include "frame/app/HtmlCtrl.h"

#include "platform/msg/Window.h"

bool CHtmlCtrl::CreateControl(plat::Hwnd parent) {
  parent_ = parent;
  return CreateWindowObject();
}

plat::LResult CHtmlCtrl::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // A view would detach itself from its frame on destroy and activate the frame on a click; a
  // control has no frame, so both take the plain window's handling.
  if (message == plat::kMsgDestroy || message == plat::kMsgMouseActivate)
    return plat::DefWindowProc(handle(), message, wParam, lParam);
  return WindowObject::OnMessage(message, wParam, lParam);
}
