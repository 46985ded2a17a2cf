// The host window with the real object registry, input module and painter: the root is laid out
// and registered, its picture and canvas reach the painter's picture, copy data reaches the root,
// pointer moves reach the input module, and scene objects reach the painter through their service.
#include <gtest/gtest.h>

#include <memory>

#include "engine/objects/InputModule.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/LmServices.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/LumetraWnd.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/display/Display.h"
#include "platform/image/tests/ImageFixtures.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Supplies the real registry and input module through the host's factory methods; there is no
// music module, so the engine has to start without one.
class SceneHost : public CLumetraWnd {
 public:
  explicit SceneHost(plat::ClockSource* ticks) : CLumetraWnd(ticks) {}
  CLmModule* CreateObjectModule() override { return new ObjectModule; }
  CLmModule* CreateMusicModule() override { return nullptr; }
  CLmModule* CreateInputModule() override { return new InputModule; }
};

class SceneRoot : public CLmRectObject {
 public:
  void Layout() override {
    ++layouts;
    // Layout runs again on a resize. The objects are made on the first run only, or a resize would
    // add a second picture and canvas.
    if (picture) return;
    // The bytes are read from the low end as red, green, blue: 0x10, 0x20, 0x40, which the painted
    // picture holds as 0x102040.
    FillBackground(0x00402010);  // 0x00BBGGRR
    picture = NewPicture(GetResource("dot", 0));
    picture->MoveTo(100, 80);
    picture->Show();
    picture->SetInputActive(true);
    picture->Invalidate();
    canvas = NewCanvas(40, 20, 0x0000FF00);
    canvas->MoveTo(250, 180);
    canvas->Show();
    canvas->Invalidate();
  }
  void OnCopyData(const plat::CopyData* data) override { copied = data ? data->code : 0; }

  int layouts = 0;
  std::uintptr_t copied = 0;
  CLmPicture* picture = nullptr;
  CLmCanvas* canvas = nullptr;
};

imgfix::Bytes RedSquare() {
  imgfix::Bytes rgba;
  for (int i = 0; i < 8 * 8; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
  return imgfix::Png(8, 8, 6, rgba);
}

class SceneHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<SceneHost>(&ticks_);
    ASSERT_EQ(host_->Create("scene", kWsVisible, 0, LmRect{0, 0, kWidth, kHeight}, 0), 1);
    auto* resources = new ResourceModule;
    const imgfix::Bytes dot = RedSquare();
    // The resource must be there before InitEngine, since the root's Layout asks for it as dot,
    // without the extension.
    resources->AddData("dot.png", dot.data(), static_cast<std::uint32_t>(dot.size()));
    root_ = new SceneRoot;
    host_->InitEngine(root_, resources);
    for (int i = 0; i < 5; ++i) {
      ticks_.Advance(20);
      host_->OnTick();
    }
  }
  void TearDown() override {
    // The window goes first; messages it leaves in the queue are then taken out so that the next
    // test does not meet them. The limit of 1000 ends the loop if dispatching keeps posting.
    host_.reset();
    plat::Msg m;
    for (int n = 0; n < 1000 && plat::PeekMessage(&m); ++n) plat::DispatchMessage(m);
  }
  GdiPaintModule* Painter() {
    // A missing module and one of another type both give null here.
    return dynamic_cast<GdiPaintModule*>(host_->GetCore().GetModule(kLmPaintModuleId));
  }
  // Whether the final picture at (x, y) is `rgb`, give or take the blend's rounding.
  bool FinalIs(int x, int y, std::uint32_t rgb) {
    const std::uint32_t p = Painter()->Final()[y * kWidth + x];
    for (int shift : {0, 8, 16}) {
      // Signed values keep want - 2 from wrapping when the wanted channel is 0. For 0x40, 62 to 66
      // pass; the top byte is ignored.
      const int got = static_cast<int>(p >> shift & 0xFF), want = static_cast<int>(rgb >> shift & 0xFF);
      if (got < want - 2 || got > want + 2) return false;
    }
    return true;
  }

  LogFixture logs_;
  plat::ManualClock ticks_{1000};
  std::unique_ptr<SceneHost> host_;
  SceneRoot* root_ = nullptr;  // the registry owns it
};

TEST_F(SceneHostTest, RootIsLaidOutAndItsObjectsArePainted) {
  auto* registry = dynamic_cast<ObjectModule*>(host_->GetCore().GetModule(kLmObjectModuleId));
  ASSERT_NE(registry, nullptr);
  ASSERT_NE(Painter(), nullptr);
  EXPECT_EQ(root_->layouts, 1);
  // The root itself, its picture and its canvas.
  EXPECT_EQ(registry->GetObjectCount(), 3);
  EXPECT_EQ(registry->GetObject(root_->GetId()), root_);
  EXPECT_EQ(registry->GetViewRect(), (LmRect{0, 0, kWidth, kHeight}));
  ASSERT_NE(root_->picture, nullptr);
  EXPECT_TRUE(root_->picture->GetImageView()->IsValid()) << "decoded from the resources by the painter";
  EXPECT_TRUE(FinalIs(100, 80, 0xFF0000));
  EXPECT_TRUE(FinalIs(250, 180, 0x00FF00));
  // No object lies at (5, 5), so the root's background shows through.
  EXPECT_TRUE(FinalIs(5, 5, 0x102040));

  // A resize lays the root out again through the registry.
  plat::SendMessage(host_->handle(), plat::kMsgSize, 0, plat::MakePointParam(kWidth, kHeight + 10));
  EXPECT_EQ(root_->layouts, 2);
  EXPECT_EQ(registry->GetViewRect().bottom - registry->GetViewRect().top, kHeight + 10);
}

TEST_F(SceneHostTest, FreedImageIsDecodedAgainOnALaterPaint) {
  root_->FreeImage("dot", false);
  EXPECT_FALSE(root_->picture->GetImageView()->IsValid());
  root_->picture->Invalidate();
  for (int i = 0; i < 80; ++i) {  // 1.6 s of ticks
    ticks_.Advance(20);
    // Keeps the picture in the paint requests: the image is decoded by painting, and without a
    // dirty area later ticks would send nothing.
    root_->picture->Invalidate();
    host_->OnTick();
  }
  EXPECT_TRUE(root_->picture->GetImageView()->IsValid());
  EXPECT_TRUE(FinalIs(100, 80, 0xFF0000));
}

TEST_F(SceneHostTest, NothingIsPaintedWhileTheWindowIsMinimised) {
  auto inject = [&](plat::DisplayInput::Kind kind) {
    plat::DisplayInput in;
    in.kind = kind;
    plat::InjectInput(host_->handle(), in);
    plat::Msg m;
    for (int n = 0; n < 1000 && plat::PeekMessage(&m); ++n) plat::DispatchMessage(m);
  };
  auto run = [&] {
    for (int i = 0; i < 5; ++i) {
      ticks_.Advance(20);
      host_->OnTick();
    }
  };
  inject(plat::DisplayInput::kMinimized);
  ASSERT_TRUE(plat::IsWindowMinimized(host_->handle()));
  // The old and the new place both become dirty while nothing is painted, and after the restore
  // one must be red and the other background again.
  root_->picture->MoveTo(40, 180);
  root_->picture->Invalidate();
  run();
  EXPECT_FALSE(FinalIs(40, 180, 0xFF0000)) << "the dirty rectangles wait";
  EXPECT_TRUE(FinalIs(100, 80, 0xFF0000));
  inject(plat::DisplayInput::kRestored);
  run();
  EXPECT_TRUE(FinalIs(40, 180, 0xFF0000));
  EXPECT_TRUE(FinalIs(100, 80, 0x102040));
}

TEST_F(SceneHostTest, CopyDataAndPointerReachTheRealModules) {
  const char text[] = "hall";
  plat::CopyData cd{9, sizeof text, text};
  plat::SendMessage(host_->handle(), plat::kMsgCopyData, 0, reinterpret_cast<plat::LParam>(&cd));
  EXPECT_EQ(root_->copied, 9u);

  auto* input = dynamic_cast<InputModule*>(host_->GetCore().GetModule(kLmInputModuleId));
  ASSERT_NE(input, nullptr);
  plat::DisplayInput move;
  move.kind = plat::DisplayInput::kMouseMove;
  // The 8 x 8 picture about (100, 80) covers x 96 to 104 and y 76 to 84, so the point is inside
  // it. It counts as a target because Layout made it input-active.
  move.x = 101;
  move.y = 82;
  plat::InjectInput(host_->handle(), move);
  plat::Msg m;
  for (int n = 0; n < 1000 && plat::PeekMessage(&m); ++n) plat::DispatchMessage(m);
  for (int i = 0; i < 10; ++i) {  // the hover follows on the input module's updates
    ticks_.Advance(110);
    host_->OnTick();
  }
  EXPECT_EQ(input->State().x, 101);
  EXPECT_EQ(input->State().y, 82);
  EXPECT_EQ(static_cast<std::uint32_t>(input->State().hovered), root_->picture->GetId());
}

TEST_F(SceneHostTest, SceneObjectsReachThePainterThroughTheirService) {
  CLmPaintAccess* paint = PaintAccessOf(Painter());
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->GetViewWidth(), kWidth);
  EXPECT_EQ(paint->GetViewHeight(), kHeight);
  ImageRef ref{};
  paint->GetImageRef(&ref, "dot", 0);
  // The short name and dot.imge lead to the same image, so both ways of asking share one image
  // object.
  EXPECT_EQ(ref.image, paint->GetImage("dot.imge"));
  EXPECT_EQ(ref.width, 8);
  paint->FillBackground(0x000000FF);
  // The colour's low byte is red, while the stored pixel has red in bits 16 to 23, so 0x0000FF
  // comes out as 0xFF0000. The mask leaves out the top byte.
  EXPECT_EQ(Painter()->Background()[0] & 0xFFFFFF, 0xFF0000u);
  // Null in gives null out, so the result of GetModule can be passed on unchecked; the result of
  // this call still needs a check.
  EXPECT_EQ(PaintAccessOf(nullptr), nullptr);
  ResourceModule other;
  EXPECT_EQ(PaintAccessOf(&other), nullptr) << "a module that is no painter has no paint service";
}

}  // namespace
