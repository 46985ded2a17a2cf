// Hooks for the display tests that run the SDL back end under a virtual X server.
#pragma once

#include <cstdint>

#include "platform/msg/Message.h"

namespace plat::sdltest {

// The SDL id of the window while the SDL service runs (0 otherwise).
std::uint32_t NativeWindowId(Hwnd window);
// A pixel of the window's screen surface as 0xFFRRGGBB.
bool ReadWindowSurfacePixel(Hwnd window, int x, int y, std::uint32_t* argb);
// Queues a copy of an SDL_Event as if the display had produced it.
bool PushEvent(const void* sdlEvent);

}  // namespace plat::sdltest
