// Reads one screen pixel from the X server, for the display tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace {

bool ReadPixel(int x, int y, std::uint32_t* out) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (img) {
    *out = 0xFF000000u | static_cast<std::uint32_t>(XGetPixel(img, 0, 0) & 0xFFFFFF);
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return img != nullptr;
}

}  // namespace

bool ScreenPixel(int x, int y, std::uint32_t* out) { return ReadPixel(x, y, out); }
