// A small look at the host window on a real display: a background, a few images (one turned,
// one half transparent) painted as dirty rectangles and presented on the window's paint message.
// Runs for the given number of milliseconds (default 3000), then ends.
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LumetraWnd.h"
#include "engine/runtime/demo/RampImage.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

namespace {

class DemoHost : public CLumetraWnd {
 public:
  CLmModule* CreateMusicModule() override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t runMs = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 3000;
  return plat::RunDisplayMain([runMs] {
    DemoHost host;
    if (!host.Create("Lumetra 演示", kWsVisible, 0, LmRect{0, 0, 320, 240}, 0)) return 1;
    host.InitEngine(nullptr, nullptr);
    host.UpdateViewSize();  // no object registry here, so the painter is sized by hand
    auto* paint = static_cast<GdiPaintModule*>(host.GetCore().GetModule(kLmPaintModuleId));
    if (!paint) return 2;
    paint->FillBackground(0x00306020);  // dark green, as 0x00BBGGRR

    ImageDesc a = MakeRampImage(80, 60, 0xFF0000), b = MakeRampImage(60, 60, 0x0000FF);
    CLmImageView va, vb;
    ImageRef ra{0, &a, 0, 0, 80, 60, 0, kNoMatte, {}}, rb{0, &b, 0, 0, 60, 60, 0, kNoMatte, {}};
    va.SetImageRef(&ra);
    vb.SetImageRef(&rb);

    CLmBlockPool pool;
    pool.Init(sizeof(PaintItem), 8);
    auto item = [&](CLmImageSource* v, double x, double y, double w, double h, double angle, double alpha) {
      auto* it = new (pool.Alloc(sizeof(PaintItem))) PaintItem{};
      it->state.x = x;
      it->state.y = y;
      it->state.width = w;
      it->state.height = h;
      it->state.angle = angle;
      it->state.alpha = alpha;
      it->state.shown = 1;
      it->drawable = v;
      return it;
    };
    auto* request = new PaintRequest{};
    request->viewX = 160;
    request->viewY = 120;
    request->itemPool = &pool;
    request->rectCount = 1;
    request->dirtyRects = new LmRect[1]{{0, 0, 320, 240}};
    PaintItem* first = item(&va, 80, 70, 80, 60, 0, 1.0);
    first->next = item(&vb, 200, 120, 60, 60, 30, 1.0);
    first->next->next = item(&va, 250, 190, 80, 60, 0, 0.5);
    request->firstItem = first;
    host.GetCore().SendModuleMessage(kLmPaintModuleId, kPaintRequest, reinterpret_cast<LmParam>(request), 0);

    const std::uint32_t end = plat::TickCount() + runMs;
    plat::Msg m;
    while (static_cast<std::int32_t>(end - plat::TickCount()) > 0) {
      plat::WaitMessage(end - plat::TickCount());
      while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    }
    host.DestroyWindowObject();
    ClearImageDesc(&a);
    ClearImageDesc(&b);
    return 0;
  });
}
