// The host window and its painter on a real (virtual) display: a paint reaches the window's
// screen surface through the paint message, and survives while the UI thread is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/LumetraWnd.h"
#include "platform/display/Display.h"
#include "platform/display/SdlTestHooks.h"
#include "platform/display/tests/XvfbFixture.h"
#include "platform/msg/Queue.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// A pixel as the X server shows it on the screen (0xFFRRGGBB), read with a connection of our own
// (beside, since the X headers' macros clash with ours).
bool ScreenPixel(int x, int y, std::uint32_t* out);

namespace {

class HostOnDisplay : public plat::test::XDisplayTest {};

class QuietHost : public CLumetraWnd {
 public:
  CLmModule* CreateMusicModule() override { return nullptr; }
};

bool WaitForPixel(plat::Hwnd h, int x, int y, std::uint32_t want, std::uint32_t* got) {
  for (int i = 0; i < 100; ++i) {  // about two seconds
    plat::Msg m;
    while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    if (plat::sdltest::ReadWindowSurfacePixel(h, x, y, got) && *got == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void Body() {
  QuietHost host;
  ASSERT_EQ(host.Create("host", kWsVisible, 0, LmRect{0, 0, 160, 120}, 0), 1);
  host.InitEngine(nullptr, nullptr);
  host.UpdateViewSize();
  auto* paint = static_cast<GdiPaintModule*>(host.GetCore().GetModule(kLmPaintModuleId));
  ASSERT_NE(paint, nullptr);
  paint->FillBackground(0x00FF0000);  // blue as 0x00BBGGRR
  auto* request = new PaintRequest{};
  request->viewX = 80;
  request->viewY = 60;
  request->rectCount = 1;
  request->dirtyRects = new LmRect[1]{{10, 10, 20, 20}};
  host.GetCore().SendModuleMessage(kLmPaintModuleId, kPaintRequest, reinterpret_cast<LmParam>(request), 0);
  std::uint32_t p = 0;
  EXPECT_TRUE(WaitForPixel(host.handle(), 15, 15, 0xFF0000FF, &p)) << std::hex << p;
  ASSERT_TRUE(plat::sdltest::ReadWindowSurfacePixel(host.handle(), 25, 25, &p));
  EXPECT_EQ(p, 0xFF000000u) << "outside the dirty rectangle nothing was painted yet";
  // What the screen shows, and again after the window was hidden and shown while the UI thread
  // does not paint: the service puts the kept frame back by itself.
  int ox = 0, oy = 0;
  ASSERT_TRUE(plat::GetClientOrigin(host.handle(), &ox, &oy));
  std::uint32_t screen = 0;
  for (int i = 0; i < 50 && !(ScreenPixel(ox + 15, oy + 15, &screen) && screen == 0xFF0000FF); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(screen, 0xFF0000FFu);
  plat::ShowDisplayWindow(host.handle(), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  plat::ShowDisplayWindow(host.handle(), true);
  screen = 0;
  for (int i = 0; i < 50 && !(ScreenPixel(ox + 15, oy + 15, &screen) && screen == 0xFF0000FF); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(screen, 0xFF0000FFu);
  host.DestroyWindowObject();
}

TEST_F(HostOnDisplay, PaintReachesTheScreenSurface) {
  plat::RunDisplayMain([] {
    Body();
    return 0;
  });
}

}  // namespace
