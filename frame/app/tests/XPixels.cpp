// Reads the screen back from the X server for the page tests (beside them: Xlib's macros clash
// with our names).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

// The colour (0xRRGGBB) at a point of the screen, as the X server has it; false without a server.
bool XScreenPixel(int x, int y, std::uint32_t* rgb) {
  static Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  *rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}
