// The X11 id of an SDL window, apart from the rest of the back end: SDL_syswm.h brings in Xlib,
// whose macros (Cursor, Window...) clash with the display service's names.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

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

}  // namespace plat::display
