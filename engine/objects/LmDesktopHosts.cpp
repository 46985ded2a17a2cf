/*
 * Passes clipboard, key, IME and web address requests to the platform layer, and converts cursor
 * clips between screen and client coordinates. ClientOrigin has to come before SetClip, because it
 * stores the window that the clip is then held for; until then SetClip just releases the pointer.
 */
#include "engine/objects/LmDesktopHosts.h"

#include "platform/display/Display.h"
#include "platform/shell/DesktopOpen.h"

bool CLmDesktopRichHost::SetClipboardText(const std::string& text) { return plat::SetClipboardText(text); }

bool CLmDesktopRichHost::GetClipboardText(std::string& text) {
  text = plat::GetClipboardText();
  return !text.empty();
}

bool CLmDesktopRichHost::IsControlDown() { return plat::IsKeyDown(plat::vk::kControl); }

void CLmDesktopRichHost::SetCompositionPoint(int x, int y) {
  if (const plat::Hwnd w = window_ ? window_() : 0) plat::SetImeCompositionPos(w, x, y);
}

void CLmDesktopRichHost::OpenWebAddress(const std::string& url) { plat::OpenWithDesktop(url); }

LmRect CLmDesktopCursorClip::GetClip() {
  plat::Hwnd window = 0;
  plat::DisplayRect r;
  // A held clip is in client coordinates: left 10 in a window whose client area starts at 300 is
  // returned as 310. Without a clip the whole screen is the answer.
  if (plat::GetCursorClip(&window, &r)) {
    int ox = 0, oy = 0;
    plat::GetClientOrigin(window, &ox, &oy);
    return LmRect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
  }
  int w = 0, h = 0;
  plat::GetScreenSize(&w, &h);
  return LmRect{0, 0, w, h};
}

void CLmDesktopCursorClip::SetClip(const LmRect& screen) {
  int sw = 0, sh = 0;
  plat::GetScreenSize(&sw, &sh);
  // A rectangle covering the screen means no clip, so what GetClip returns for a free pointer can
  // be handed back here to release it.
  const bool whole = screen.left <= 0 && screen.top <= 0 && screen.right >= sw && screen.bottom >= sh;
  if (whole || window_ == 0) {
    plat::ClipCursorToWindow(0, nullptr);
    return;
  }
  int ox = 0, oy = 0;
  plat::GetClientOrigin(window_, &ox, &oy);
  const plat::DisplayRect r{screen.left - ox, screen.top - oy, screen.right - ox, screen.bottom - oy};
  if (!plat::ClipCursorToWindow(window_, &r)) plat::ClipCursorToWindow(0, nullptr);
}

void CLmDesktopCursorClip::ClientOrigin(LmWindowHandle window, int& x, int& y) {
  window_ = static_cast<plat::Hwnd>(window);
  x = y = 0;
  plat::GetClientOrigin(window_, &x, &y);
}

void InstallLmDesktopHosts(LmDesktopWindow window) {
  static CLmDesktopRichHost* rich = nullptr;
  static CLmDesktopCursorClip clip;
  delete rich;
  rich = new CLmDesktopRichHost(std::move(window));
  SetLmRichHost(rich);
  SetLmCursorClip(&clip);
}
