// Reads the screen back from the X server for the page tests (beside them: Xlib's macros clash
// with our names).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>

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

// Where the colour (0xRRGGBB) shows on the screen: how many pixels, and their bounding box (right
// and bottom exclusive); false without a server.
bool XScreenFind(std::uint32_t rgb, int* count, int* left, int* top, int* right, int* bottom) {
  static Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  *count = 0;
  *left = w, *top = h, *right = 0, *bottom = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF) != rgb) continue;
      ++*count;
      if (x < *left) *left = x;
      if (y < *top) *top = y;
      if (x + 1 > *right) *right = x + 1;
      if (y + 1 > *bottom) *bottom = y + 1;
    }
  }
  XDestroyImage(image);
  return true;
}

namespace {

// Between one test's display session and the next, SDL can wake its event loop with an event sent
// to the window just destroyed; the BadWindow that X answers would end the whole test program
// through Xlib's default handler. Errors are reported and left to the requests' own results.
int ReportXError(Display*, XErrorEvent* e) {
  std::fprintf(stderr, "X error %d (request %d, resource 0x%lx) in the test program\n", e->error_code, e->request_code,
               e->resourceid);
  return 0;
}

const bool kHandlerInstalled = (XSetErrorHandler(ReportXError), true);

}  // namespace
