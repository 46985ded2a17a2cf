#include "pexlib/PexFlash.h"

#include <atomic>

#include "pexlib/PexGuards.h"
#include "platform/display/Display.h"

namespace {
std::atomic<plat::Hwnd> g_mainWindow{0};
}  // namespace

void PexSetMainWindow(plat::Hwnd window) { g_mainWindow = window; }
plat::Hwnd PexGetMainWindow() { return g_mainWindow; }

// The display leaves out a window that has the focus.
void FlashMainWindow() {
  if (const plat::Hwnd w = g_mainWindow) plat::FlashDisplayWindow(w, true);
}

void PexDeleteLock(PexLock*& lock) {
  delete lock;
  lock = nullptr;
}
