// A look at the engine as a program has it: the host window with the real object registry, input
// module and painter, a root that lays out a turned picture and canvases with text. Runs for the
// given number of milliseconds (default 3000), then ends.
#include <algorithm>
#include <cstdlib>

#include "engine/objects/InputModule.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LumetraWnd.h"
#include "engine/runtime/PaintModule.h"
#include "engine/runtime/demo/RampImage.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

// The system's message bus keeps a buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class DemoHost : public CLumetraWnd {
 public:
  CLmModule* CreateObjectModule() override { return new ObjectModule; }
  CLmModule* CreateMusicModule() override { return nullptr; }
  CLmModule* CreateInputModule() override { return new InputModule; }
};

// A w x h colour ramp with a white border, stored in the painter's cache as `name`.
void AddRampImage(PaintModule* painter, const char* name, int w, int h, std::uint32_t tint) {
  ImageDesc d = MakeRampImage(w, h, tint);
  ImageRef ref{d.serial, &d, 0, 0, w, h, 0, kNoMatte, {}};
  painter->AddImageCopy(&ref, name);
  ClearImageDesc(&d);
}

class DemoRoot : public CLmRectObject {
 public:
  void Layout() override {
    if (built_) return;
    built_ = true;
    FillBackground(0x00306020);  // 0x00BBGGRR: dark green
    if (auto* painter = dynamic_cast<PaintModule*>(GetPaintModule())) AddRampImage(painter, "ramp", 100, 70, 0xC00000);
    if (CLmPicture* picture = NewPicture(GetResource("ramp", 0))) {
      picture->MoveTo(90, 90);
      picture->SetAngle(20);
      Place(picture);
    }
    if (CLmCanvas* title = NewCanvas(240, 40, 0x00402000)) {
      title->SetFont(20, 700, "宋体");
      title->SetPen(0x00FFFFFF, 1.0);
      title->DrawText(8, 8, "Lumetra 引擎 50K");
      title->MoveTo(190, 200);
      Place(title);
    }
    if (CLmCanvas* note = NewCanvas(120, 60, 0x00FFFFFF)) {
      note->SetFont(14, 400, "宋体");
      note->SetPen(0x000000C0, 1.0);
      note->DrawText(6, 6, "画布文字");
      note->DrawText(6, 30, "Canvas text");
      note->DrawBorder(0x00C00000, 2);
      note->MoveTo(240, 80);
      Place(note);
    }
  }

 private:
  static void Place(CLmObject* object) {
    object->Show();
    object->SetInputActive(true);
    object->Invalidate();
  }
  bool built_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t runMs = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 3000;
  return plat::RunDisplayMain([runMs] {
    DemoHost host;
    if (!host.Create("Lumetra 场景", kWsVisible, 0, LmRect{0, 0, 320, 240}, 0)) return 1;
    host.InitEngine(new DemoRoot, nullptr);
    if (!dynamic_cast<ObjectModule*>(host.GetCore().GetModule(kLmObjectModuleId))) return 2;

    const std::uint32_t end = plat::TickCount() + runMs;
    plat::Msg m;
    while (static_cast<std::int32_t>(end - plat::TickCount()) > 0) {
      plat::WaitMessage(end - plat::TickCount());
      while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    }
    host.DestroyWindowObject();
    return 0;
  });
}
