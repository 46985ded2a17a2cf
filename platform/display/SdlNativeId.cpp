// The X11 id of an SDL window, apart from the rest of the back end: SDL_syswm.h brings in Xlib,
// whose macros (Cursor, Window...) clash with the display service's names.
#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat::display {

std::uint64_t X11WindowIdOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<std::uint64_t>(info.info.x11.window);
}

// The X server's own pointer position. SDL's remembered point is relative to where it last saw the
// window, so right after the window moves (a title-bar drag) it is off by that move.
bool X11PointerOf(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* d = info.info.x11.display;
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  *x = rx;
  *y = ry;
  return true;
}

// Where the window's client area is on the screen, from the X server. SDL's own idea of it can be
// off under a window manager: a configure event it reads after the window went into the manager's
// frame is taken as relative to that frame.
bool X11OriginOf(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* d = info.info.x11.display;
  ::Window child = 0;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) return false;
  *x = rx;
  *y = ry;
  return true;
}

namespace {

XErrorHandler g_nextHandler = nullptr;

// A window can go while a request naming it is on its way: SDL asks where the window manager's
// frame is just as the manager replaces that frame (it does when a window is shown again). X
// answers BadWindow, and the handler SDL chains to (Xlib's own) would end the program there.
// Such a request simply has no answer; other errors go on to SDL's handler.
int KeepGoingWhenAWindowWent(::Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return g_nextHandler != nullptr ? g_nextHandler(d, e) : 0;
}

}  // namespace

void X11KeepGoingWhenAWindowWent() {
  XErrorHandler previous = XSetErrorHandler(KeepGoingWhenAWindowWent);
  if (previous != KeepGoingWhenAWindowWent) g_nextHandler = previous;
}

namespace {

int IgnoreError(::Display*, XErrorEvent*) { return 0; }

// How far to shift a channel's mask right to get its top bit to bit 7.
int ShiftOf(unsigned long mask) {
  int top = -1;
  for (int i = 0; i < 64; ++i)
    if (mask & (1ul << i)) top = i;
  return top - 7;
}

std::uint32_t Channel(unsigned long pixel, unsigned long mask, int shift) {
  const unsigned long v = pixel & mask;
  return static_cast<std::uint32_t>((shift >= 0 ? v >> shift : v << -shift) & 0xFF);
}

}  // namespace

// The screen's pixels over the window's client area, read from the root window: what is shown
// there, the page helper's window inside ours included. Only the part on the screen is read; a
// window that is not shown reads nothing.
bool X11ReadClientArea(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* pixels) {
  if (width <= 0 || height <= 0 || pixels->size() != static_cast<std::size_t>(width) * height) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* d = info.info.x11.display;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, info.info.x11.window, &a) || a.map_state != IsViewable) return false;
  const ::Window root = DefaultRootWindow(d);
  ::Window child = 0;
  int ox = 0, oy = 0;
  if (!XTranslateCoordinates(d, info.info.x11.window, root, 0, 0, &ox, &oy, &child)) return false;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  const int left = std::max(ox, 0), top = std::max(oy, 0);
  const int right = std::min({ox + width, ox + a.width, sw}), bottom = std::min({oy + height, oy + a.height, sh});
  if (right <= left || bottom <= top) return false;
  // A window that goes between the checks and the read must not end the program.
  XSync(d, False);
  auto* old = XSetErrorHandler(IgnoreError);
  XImage* image = XGetImage(d, root, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  XSync(d, False);
  XSetErrorHandler(old);
  if (!image) return false;
  const int rs = ShiftOf(image->red_mask), gs = ShiftOf(image->green_mask), bs = ShiftOf(image->blue_mask);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = pixels->data() + static_cast<std::size_t>(y - oy) * width;
    for (int x = left; x < right; ++x) {
      const unsigned long p = XGetPixel(image, x - left, y - top);
      row[x - ox] = 0xFF000000u | Channel(p, image->red_mask, rs) << 16 | Channel(p, image->green_mask, gs) << 8 |
                    Channel(p, image->blue_mask, bs);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace plat::display
