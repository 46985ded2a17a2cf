// Test support for pictures, canvases and the scene services: images built in memory, a painter
// with a small named image cache and a recording background, and a recording input module.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmServices.h"
#include "engine/objects/tests/ObjectTestSupport.h"

// An image record with buffers of its own; frees them on destruction.
struct OwnedImage {
  ImageDesc desc{};
  OwnedImage() = default;
  // Copying is off because two records would then hold the same buffers, and each destructor would
  // free them.
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { ClearImageDesc(&desc); }

  // 32-bit frames stacked, each pixel 0xAARRGGBB from `pixel`(frame, x, y).
  static void Make32(OwnedImage& out, int w, int h, int frames,
                     const std::function<std::uint32_t(int, int, int)>& pixel, std::uint32_t serial = 2) {
    // Expects a record without buffers: pixels is overwritten, not freed first. The serial
    // defaults to 2; tests that need to tell images apart pass their own.
    ImageDesc& d = out.desc;
    d.serial = serial;
    // The record keeps sizes and frame count in 16 bits, so values above 65535 would be cut here
    // while byteSize is still worked out from the full ones.
    d.width = static_cast<std::uint16_t>(w);
    d.height = static_cast<std::uint16_t>(h);
    d.frameCount = static_cast<std::uint16_t>(frames);
    d.byteSize = static_cast<std::uint32_t>(w * h * frames * 4);
    d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
    d.colourKey = kNoMatte;
    d.flags = kImgAlpha;
    d.gridColumns = 1;
    // Frames lie one under another in a single column, so a row index runs on through the frames.
    // With w 4 and h 3, pixel (2, 1) of frame 1 is at (1 * 3 + 1) * 4 + 2 = 18.
    auto* p = reinterpret_cast<std::uint32_t*>(d.pixels);
    for (int f = 0; f < frames; ++f)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[(f * h + y) * w + x] = pixel(f, x, y);
  }

  // Call it after Make32, which assigns flags afresh and would drop kImgDurations. The number of
  // entries is not stored, so the list should have one for each frame.
  void SetDurations(std::initializer_list<std::uint32_t> ms) {
    desc.durations = static_cast<std::uint32_t*>(AllocImageBlock(ms.size() * 4));
    std::uint32_t i = 0;
    for (std::uint32_t v : ms) desc.durations[i++] = v;
    desc.flags |= kImgDurations;
  }

  // The reference borrows desc and must not outlive this object. Its size is that of one frame,
  // not of the whole stack, and the frame number is passed on without wrapping.
  ImageRef Ref(int frame = 0) {
    ImageRef r{};
    r.serial = desc.serial;
    r.image = &desc;
    r.width = desc.width;
    r.height = desc.height;
    r.frame = frame;
    r.matteColour = kNoMatte;
    return r;
  }
};

// One recorded background draw. The reference is copied, but the image it points at still belongs
// to the caller.
struct BackgroundDraw {
  ImageRef ref;
  int x, y, width, height;
  double angle;
};

// Painter with named images (the test owns them), view size and a recording background.
class ImagePainter : public FakePaintModule, public CLmPaintAccess {
 public:
  // An unknown name gives back a cleared reference, so callers tell a miss by the null image and
  // not by the return value, which is out in both cases.
  ImageRef* GetImageRef(ImageRef* out, const char* name, int frame) override {
    *out = ImageRef{};
    auto it = images.find(name);
    if (it == images.end()) return out;
    ImageDesc* d = it->second;
    out->serial = d->serial;
    out->image = d;
    out->width = d->width;
    out->height = d->height;
    // Frame numbers wrap: with 4 frames, 5 selects frame 1. The test for zero keeps an image
    // without frames from dividing by zero.
    out->frame = d->frameCount ? frame % d->frameCount : 0;
    out->matteColour = kNoMatte;
    out->key = MakeResourceKey(std::string(name) + ".imge");
    return out;
  }
  ImageDesc* GetImage(const char* cacheName) override {
    auto it = images.find(cacheName);
    return it == images.end() ? nullptr : it->second;
  }
  // Only the name is noted. The image stays in the map, since the test owns it and may still look
  // it up.
  void FreeImageByName(const char* name) override { freedNames.push_back(name); }
  void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) override {
    backgrounds.push_back(BackgroundDraw{*ref, x, y, width, height, angle});
  }
  void FillBackground(std::uint32_t colour) override { fills.push_back(colour); }
  int GetViewWidth() override { return viewWidth; }
  int GetViewHeight() override { return 600; }
  double GetFrameRate() override { return 50.0; }

  int viewWidth = 800;
  std::map<std::string, ImageDesc*> images;
  std::vector<std::string> freedNames;
  std::vector<BackgroundDraw> backgrounds;
  std::vector<std::uint32_t> fills;
};

// Fonts whose every glyph covers its whole cell.
class BlockFonts : public plat::FontProvider {
 public:
  class BlockFont : public plat::Font {
   public:
    explicit BlockFont(const plat::FontSpec& fontSpec) : spec_(fontSpec) {}
    const plat::FontSpec& Settings() const override { return spec_; }
    std::string Family() const override { return "block"; }
    // Codes above 0xFF are double-byte characters and take a full cell, others half of one: at
    // size 20 that is 20 and 10, which makes text widths easy to work out by hand.
    int Advance(plat::GbkChar ch) override { return ch > 0xFF ? spec_.size : spec_.size / 2; }
    // The block is clipped to the cell, and rows step by pitch, which may be larger than the
    // width. A negative width is raised to 0 before the cast, as it would otherwise become a huge
    // byte count. The result is false when nothing was covered.
    bool RenderChar(plat::GbkChar, int cellWidth, plat::CoverageView cell) override {
      const int w = std::min(cellWidth, cell.width), h = std::min(spec_.size, cell.height);
      for (int y = 0; y < h; ++y) std::memset(cell.pixels + y * cell.pitch, 255, std::size_t(std::max(w, 0)));
      return w > 0 && h > 0;
    }

   private:
    plat::FontSpec spec_;
  };
  std::unique_ptr<plat::Font> Open(const plat::FontSpec& fontSpec) override { return std::make_unique<BlockFont>(fontSpec); }
};

// Stands in for the input module: requests are stored in public fields for tests to read, and no
// input events are produced.
class FakeInputModule : public CLmModule, public CLmInputAccess {
 public:
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override { DrainMessages(); }
  int GetId() override { return kLmInputModuleId; }
  const char* GetName() override { return "InputModule"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return LUMETRA_RETURN_OK; }

  void AddHookHandler(std::uint32_t code, const EngineMessage& message) override { hooks[code] = message; }
  void RemoveHookHandler(std::uint32_t code) override { hooks.erase(code); }
  // Answers with the hook that was set before, so that a caller can put it back later.
  std::uint32_t SetHookObject(std::uint32_t id) override {
    const std::uint32_t previous = hook;
    hook = id;
    return previous;
  }
  void SetModalObject(std::uint32_t id) override { modal = id; }
  void RefreshHover() override { ++hovers; }
  void ShowCursor(int show) override { cursorShown = show; }
  void SetFocusObject(std::uint32_t id) override { focus = id; }
  void SetCursorHandle(LmCursorHandle handle) override { cursors.push_back(handle); }
  // Logs each request, also those that fail, then answers fileCursor for the path held in loadable
  // and 0 for others.
  LmCursorHandle LoadCursorFile(const char* path) override {
    loads.emplace_back(path);
    return loadable == path ? fileCursor : 0;
  }
  void GetInputState(InputState& out) const override { out = state; }

  // Keyed by code, so a second handler for the same code replaces the first one here.
  std::map<std::uint32_t, EngineMessage> hooks;
  std::vector<LmCursorHandle> cursors;
  std::vector<std::string> loads;
  std::string loadable;  // the one path that loads, as fileCursor
  LmCursorHandle fileCursor = 0x10005;
  InputState state;
  std::uint32_t hook = 0, modal = 0, focus = 0;
  // The -1 in cursorShown means that ShowCursor has not been called yet, as distinct from 0 for
  // hidden.
  int hovers = 0, cursorShown = -1;
};

// A core with the registry and the image painter, an 800 x 600 view centred at (400, 300).
class ImageFixture {
 public:
  // The registry is loaded before the painter, and both before the owner object is added. Without
  // textFonts the registry gets the fixture's own provider.
  explicit ImageFixture(plat::FontProvider* textFonts = nullptr) {
    registry = new ObjectModule(textFonts ? *textFonts : fonts);
    core.LoadModule(registry, true, false);
    painter = new ImagePainter;
    core.LoadModule(painter, true, false);
    registry->SetViewCentre(400, 300);
    registry->SetViewSize(800, 600);
    owner = new TestObject;
    owner->Show();
    registry->AddObject(owner, nullptr);
  }

  void Run(std::uint32_t ms = 30) {
    // The clock has to move first, since the core takes its time from it and would otherwise run
    // at the old time.
    ticks.Advance(ms);
    core.Run();
  }

  // Members are destroyed in reverse order, so fonts and ticks stand before core and outlast it;
  // core holds a pointer to ticks.
  NoFonts fonts;
  plat::ManualClock ticks{1000};
  GameCore core{&ticks};
  ObjectModule* registry = nullptr;
  ImagePainter* painter = nullptr;
  TestObject* owner = nullptr;  // the scene object whose services the tests use
};
