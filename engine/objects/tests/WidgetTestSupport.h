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
  void SetCursorHandle(std::uintptr_t cursor) override { cursors.push_back(cursor); }

  LmWidgetInput state;
  std::vector<std::uintptr_t> cursors;
};

class WidgetFixture : public ImageFixture {
 public:
  WidgetFixture() {
    // Four frames of 40 x 20, each opaque in its own grey.
    OwnedImage::Make32(button, 40, 20, 4, [](int f, int, int) { return 0xFF000000u | (0x10u * (f + 1)); });
    painter->images["button"] = &button.desc;
  }

  // Delivers `code` to `to` as an input event with the pointer at (x, y).
  int Input(CLmObject* to, int code, int x = 0, int y = 0, int dx = 0, int dy = 0) {
    event = LmWidgetInput{};
    event.x = x;
    event.y = y;
    event.dx = dx;
    event.dy = dy;
    event.hovered = static_cast<int>(host.state.hovered);
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), code, 0, reinterpret_cast<LmParam>(&event));
    return to->OnMessage(&m);
  }
  int Key(CLmObject* to, std::uint32_t vk) {
    event = LmWidgetInput{};
    event.keyDown = vk;
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), 19840345, 0, reinterpret_cast<LmParam>(&event));
    return to->OnMessage(&m);
  }

  template <class T>
  T* Make() {
    auto* object = new T;
    owner->RegisterObject(object);
    return object;
  }

  OwnedImage button;
  RecordingWidgetHost host;
  LmWidgetInput event;
};
