// Test support for the object layer: a core driven by a manual clock with the registry loaded, a
// painter that records the paint requests it is given, and drawable and recording objects.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/objects/LmControl.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/GameCore.h"
#include "platform/core/Clock.h"
#include "platform/font/Font.h"

// No font is ever opened by these tests.
class NoFonts : public plat::FontProvider {
 public:
  std::unique_ptr<plat::Font> Open(const plat::FontSpec&) override { return nullptr; }
};

struct RecordedItem {
  ObjectState state;
  CLmImageSource* drawable;
};

struct RecordedPaint {
  int viewX = 0;
  int viewY = 0;
  std::vector<LmRect> rects;
  std::vector<RecordedItem> items;
};

// Module 1003: keeps a copy of every request, then frees it as the real painter does.
class FakePaintModule : public CLmModule {
 public:
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override { DrainMessages(); }
  int GetId() override { return kLmPaintModuleId; }
  const char* GetName() override { return "PaintModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam) override {
    if (code == 1035) {  // a canvas's image given back
      auto* image = reinterpret_cast<ImageDesc*>(param1);
      ClearImageDesc(image);
      delete image;
      ++freedImages;
      return 0;
    }
    if (code != kPaintRequestCode) return 0;
    auto* request = reinterpret_cast<PaintRequest*>(param1);
    RecordedPaint paint;
    paint.viewX = request->viewX;
    paint.viewY = request->viewY;
    paint.rects.assign(request->dirtyRects, request->dirtyRects + request->rectCount);
    for (PaintItem* item = request->firstItem; item; item = item->next)
      paint.items.push_back(RecordedItem{item->state, item->drawable});
    paints.push_back(std::move(paint));
    FreePaintRequest(request);
    return LUMETRA_RETURN_OK;
  }

  std::vector<RecordedPaint> paints;
  int freedImages = 0;
};

// An image source whose opaque pixels a function decides.
class TestImage : public CLmImageSource {
 public:
  explicit TestImage(std::function<bool(int, int)> opaque = nullptr) : opaque_(std::move(opaque)) {}
  int IsHidden() override { return 0; }
  int HitTestPixel(int x, int y) override { return opaque_ ? opaque_(x, y) : 1; }

 private:
  std::function<bool(int, int)> opaque_;
};

// An object that shows an image and records the codes it receives.
class TestObject : public CLmSceneObject {
 public:
  explicit TestObject(bool drawable = true) : drawable_(drawable) {}
  CLmImageSource* GetImageView() override { return drawable_ ? &image : nullptr; }
  int OnMessage(EngineMessage* message) override {
    received.push_back(*message);
    if (onMessage) onMessage(*message);
    return CLmSceneObject::OnMessage(message);
  }
  TestImage image;
  std::vector<EngineMessage> received;
  std::function<void(const EngineMessage&)> onMessage;

 private:
  bool drawable_;
};

class TestControl : public CLmControl {
 public:
  int OnMessage(EngineMessage* message) override {
    received.push_back(message->code);
    return CLmControl::OnMessage(message) + 41;
  }
  std::vector<int> received;
};

// A core with the registry (and a recording painter) loaded, and a 800 x 600 view centred at
// (400, 300), so that view and world coordinates agree.
class EngineFixture {
 public:
  explicit EngineFixture(int width = 800, int height = 600) {
    registry = new ObjectModule(fonts);
    core.LoadModule(registry, true, false);
    painter = new FakePaintModule;
    core.LoadModule(painter, true, false);
    registry->SetViewCentre(width / 2, height / 2);
    registry->SetViewSize(width, height);
  }

  // Registers a shown object of the given size at (x, y).
  template <class T = TestObject, class... Args>
  T* Add(double x, double y, double w, double h, Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->SetSize(w, h);
    object->MoveTo(x, y);
    object->Show();
    registry->AddObject(object, nullptr);
    return object;
  }

  // Lets `ms` pass, then runs one engine tick.
  void Run(std::uint32_t ms = 11) {
    ticks.Advance(ms);
    core.Run();
  }

  NoFonts fonts;
  plat::ManualClock ticks{1000};
  GameCore core{&ticks};
  ObjectModule* registry = nullptr;
  FakePaintModule* painter = nullptr;
};
