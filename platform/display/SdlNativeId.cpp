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

}  // namespace plat::display
