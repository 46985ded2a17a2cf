// Test support for the widgets: the image fixture with four-frame button images, a host that
// answers the current input state and records the system cursor, and input events injected
// through an object's message handler as the input module delivers them.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/tests/ImageTestSupport.h"

class RecordingWidgetHost : public CLmWidgetHost {
 public:
  RecordingWidgetHost() { SetLmWidgetHost(this); }
  ~RecordingWidgetHost() override { SetLmWidgetHost(nullptr); }
  void GetInputState(LmWidgetInput& out) override { out = state; }
  void SetCursorHandle(LmCursorHandle cursor) override { cursors.push_back(cursor); }

  LmWidgetInput state;
  std::vector<LmCursorHandle> cursors;
};

class WidgetFixture : public ImageFixture {
 public:
  explicit WidgetFixture(plat::FontProvider* textFonts = nullptr) : ImageFixture(textFonts) {
    // Four frames of 40 x 20, each opaque in its own grey.
    OwnedImage::Make32(button, 40, 20, 4, [](int f, int, int) { return 0xFF000000u | (0x10u * (f + 1)); });
    painter->images["button"] = &button.desc;
  }

  // Delivers input event `code` on object `on` as the input module does: every entry of its
  // handler table for the code is dispatched, with the event's input state as param2 unless the
  // entry carries its own. The number of entries.
  int Input(CLmObject* on, int code, int x = 0, int y = 0, int dx = 0, int dy = 0, std::uint32_t key = 0) {
    event = LmWidgetInput{};
    event.x = x;
    event.y = y;
    event.dx = dx;
    event.dy = dy;
    event.hovered = host.state.hovered;
    event.keyDown = key;
    int n = 0, index = 0;
    for (const EngineMessage* m = on->NextHandler(static_cast<std::uint32_t>(code), index); m && n < 16;
         m = on->NextHandler(static_cast<std::uint32_t>(code), index), ++n) {
      EngineMessage copy = *m;
      if (copy.param2 == 0) copy.param2 = reinterpret_cast<LmParam>(&event);
      registry->Dispatch(&copy);
    }
    return n;
  }
  // An input event at the centre of `on`.
  int InputAt(CLmObject* on, int code) {
    return Input(on, code, static_cast<int>(on->GetX()), static_cast<int>(on->GetY()));
  }
  // Codes `target` received, in order.
  static std::vector<int> Codes(const TestObject* target) {
    std::vector<int> out;
    for (const EngineMessage& m : target->received) out.push_back(m.code);
    return out;
  }
  // Runs the engine for `ms` in steps of 10 ms.
  void RunFor(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms && t < 100000; t += 10) Run(10);
  }

  template <class T>
  T* Make() {
    auto* object = new T;
    owner->RegisterObject(object);
    return object;
  }

  // A shown plain object of the given size at (x, y), registered by the owner.
  TestObject* Add(double x, double y, double w, double h) {
    auto* object = Make<TestObject>();
    object->SetSize(w, h);
    object->MoveTo(x, y);
    object->Show();
    return object;
  }

  OwnedImage button;
  RecordingWidgetHost host;
  LmWidgetInput event;
};
