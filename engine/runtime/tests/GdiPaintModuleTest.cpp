// The GDI painter: dirty-rectangle composition from the background, items drawn through image
// views, clipping of the request's rectangles, the display bitmap and presenting to the window.
#include "engine/runtime/GdiPaintModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

// Buffer pixels are 0xAARRGGBB, while FillBackground takes 0x00BBGGRR, so red is written
// 0x000000FF there.
constexpr std::uint32_t kRed = 0xFFFF0000;

// Sets up a core with a window, the resource module and the painter at 800 x 600. The resource
// module has to be loaded first, since the painter's Init fails without it.
class Painter : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterWindowClass("paint-test", plat::DefWindowProc);
    hwnd_ = plat::CreateWindow("paint-test");
    plat::DisplayWindowOptions o;
    o.width = 800;
    o.height = 600;
    ASSERT_TRUE(plat::AttachDisplayWindow(hwnd_, o));
    core_.Attach(hwnd_);
    ASSERT_EQ(core_.LoadModule(new ResourceModule, true, true), LUMETRA_RETURN_OK);
    paint_ = new GdiPaintModule;
    ASSERT_EQ(core_.LoadModule(paint_, true, true), LUMETRA_RETURN_OK);
    paint_->Resize(800, 600);
    pool_.Init(sizeof(PaintItem), 16);
  }
  // The pool is declared after the core and so is destroyed before it; unloading here lets the
  // painter go while pool and window still exist. The loop then empties the queue, so that no
  // message is left for the next test.
  void TearDown() override {
    core_.UnloadAll();
    plat::DestroyWindow(hwnd_);
    plat::Msg m;
    while (plat::PeekMessage(&m)) {
    }
  }

  // A request owned by the painter once sent, as the registry builds it.
  PaintRequest* Request(std::initializer_list<LmRect> rects, PaintItem* first = nullptr) {
    // With the view at 400, 300, the middle of the 800 x 600 picture, item coordinates are the
    // same as buffer pixels.
    auto* r = new PaintRequest{};
    r->viewX = 400;
    r->viewY = 300;
    r->itemPool = &pool_;
    r->rectCount = static_cast<int>(rects.size());
    r->dirtyRects = new LmRect[rects.size()];
    std::copy(rects.begin(), rects.end(), r->dirtyRects);
    r->firstItem = first;
    return r;
  }
  // Items must come from pool_, because the painter gives them back to the request's itemPool
  // after drawing. The block is raw memory, so the item is constructed in place, which also leaves
  // next null.
  PaintItem* Item(CLmImageSource* view, double x, double y, double w, double h) {
    auto* item = new (pool_.Alloc(sizeof(PaintItem))) PaintItem{};
    item->state.x = x;
    item->state.y = y;
    item->state.width = w;
    item->state.height = h;
    item->state.shown = 1;
    item->drawable = view;
    return item;
  }
  // The row length is fixed at 800, so this reads the right pixel only while the painter keeps the
  // fixture's width.
  std::uint32_t FinalAt(int x, int y) const { return paint_->Final()[y * 800 + x]; }

  LogFixture logs_;
  plat::ManualClock ticks_{0};
  GameCore core_{&ticks_};
  GdiPaintModule* paint_ = nullptr;
  CLmBlockPool pool_;
  plat::Hwnd hwnd_ = 0;
};

// A 2 x 2 opaque image of one colour, owned by the test.
struct SolidImage {
  // The serial goes into both the record and the reference. A view counts as current only while
  // the two agree, so a test can make it stale by changing desc.serial. The view refers to desc in
  // this object, which must therefore live until painting is over.
  explicit SolidImage(std::uint32_t colour, std::uint32_t serial = 5) {
    desc.serial = serial;
    desc.width = 2;
    desc.height = 2;
    desc.byteSize = 16;
    desc.pixels = static_cast<std::uint8_t*>(AllocImageBlock(16));
    desc.frameCount = 1;
    desc.gridColumns = 1;
    desc.colourKey = kNoColourKeyIndex;
    for (int i = 0; i < 4; ++i) std::memcpy(desc.pixels + i * 4, &colour, 4);
    ImageRef ref{};
    ref.serial = serial;
    ref.image = &desc;
    ref.width = 2;
    ref.height = 2;
    ref.matteColour = kNoMatte;
    view.SetImageRef(&ref);
  }
  ~SolidImage() { ClearImageDesc(&desc); }
  ImageDesc desc{};
  CLmImageView view;
};

TEST_F(Painter, InitSetsPropertyAndNeedsResources) {
  EXPECT_EQ(core_.GetIntProperty(18), 1);
  EXPECT_NE(logs_.RunLog().find("GDI PaintModule Load!"), std::string::npos);
  // A second core without a resource module. The refused painter is deleted by LoadModule.
  GameCore bare{&ticks_};
  EXPECT_EQ(bare.LoadModule(new GdiPaintModule, true, true), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
  EXPECT_EQ(bare.GetIntProperty(18), 1) << "the property is set even when the load fails";
}

TEST_F(Painter, RectanglesAreClippedBeforeCopyAndInvalidate) {
  paint_->FillBackground(0x000000FF);  // red as 0x00BBGGRR
  EXPECT_EQ(paint_->Background()[0], kRed);
  // Clears what setup marked, so that the list read below holds only the rectangle of this paint.
  plat::ValidateWindow(hwnd_);
  // The corner at -10 is clipped to 0. Right and bottom are exclusive, so pixel 49 is painted and
  // pixel 50 is not.
  core_.SendModuleMessage(kLmPaintModuleId, kPaintRequest, reinterpret_cast<LmParam>(Request({{-10, -10, 50, 50}})), 0);
  EXPECT_EQ(FinalAt(0, 0), kRed);
  EXPECT_EQ(FinalAt(49, 49), kRed);
  EXPECT_EQ(FinalAt(50, 49), 0u) << "outside the rectangle the final picture keeps what it had";
  EXPECT_EQ(FinalAt(49, 50), 0u);
  auto marked = plat::GetInvalidRects(hwnd_);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].left, 0);
  EXPECT_EQ(marked[0].top, 0);
  EXPECT_EQ(marked[0].right, 50);
  EXPECT_EQ(marked[0].bottom, 50);
  EXPECT_EQ(paint_->Bitmap()[10 * 800 + 10], kRed) << "the bitmap follows the final buffer";
}

TEST_F(Painter, ItemsAreDrawnCentredInViewCoordinatesAndStaleViewsAreSkipped) {
  paint_->FillBackground(0x00FFFFFF);
  SolidImage blue(0xFF0000FF), stale(0xFF00FF00, 7);
  stale.desc.serial = 8;  // the cache gave the record to another image
  PaintItem* a = Item(&blue.view, 10, 10, 2, 2);
  a->next = Item(&stale.view, 30, 30, 2, 2);
  // Taken after both items were allocated, so any growth comes from blocks the painter gave back.
  const std::uint32_t freeBefore = pool_.FreeBytes();
  paint_->Paint(Request({{0, 0, 64, 64}}, a));
  // An item's position is its centre: 2 pixels around 10 cover 9 and 10, and 11 stays background.
  EXPECT_EQ(FinalAt(9, 9), 0xFF0000FFu);
  EXPECT_EQ(FinalAt(10, 10), 0xFF0000FFu);
  EXPECT_EQ(FinalAt(11, 11), 0xFFFFFFFFu);
  EXPECT_EQ(FinalAt(29, 29), 0xFFFFFFFFu) << "a stale view that cannot be bound again is not drawn";
  EXPECT_GT(pool_.FreeBytes(), freeBefore) << "items go back to the pool";
}

TEST_F(Painter, RequestWithoutItemsCopiesBackgroundInsideItsRectanglesOnly) {
  paint_->FillBackground(0x00345678);
  // The second rectangle runs past the right and bottom edges and is cut to 800 x 600, so 799, 599
  // is the last pixel it fills.
  paint_->Paint(Request({{100, 100, 110, 120}, {700, 500, 900, 700}}));
  // 0x00345678 holds blue 0x34, green 0x56 and red 0x78, which gives 0xFF785634 in buffer order.
  const std::uint32_t bg = 0xFF785634;
  EXPECT_EQ(FinalAt(100, 100), bg);
  EXPECT_EQ(FinalAt(109, 119), bg);
  EXPECT_EQ(FinalAt(110, 100), 0u);
  EXPECT_EQ(FinalAt(799, 599), bg);
  EXPECT_EQ(FinalAt(699, 599), 0u);
  // A null request or a rectangle list that is missing do no harm.
  paint_->Paint(nullptr);
  // No rectangles: the count is 0, and the array has no elements but is not null.
  auto* r = Request({});
  paint_->Paint(r);
}

TEST_F(Painter, ResizeToTheSameSizeKeepsTheBuffers) {
  paint_->FillBackground(0x000000FF);
  paint_->Paint(Request({{0, 0, 800, 600}}));
  const std::uint32_t* before = paint_->Final();
  paint_->Resize(800, 600);
  // The same pointer and the same pixels show that nothing was allocated or cleared again.
  EXPECT_EQ(paint_->Final(), before);
  EXPECT_EQ(FinalAt(5, 5), kRed);
  paint_->Resize(40, 30);
  EXPECT_EQ(paint_->GetViewWidth(), 40);
  EXPECT_EQ(paint_->Final()[0], 0u) << "a new size starts from cleared buffers";
  BlitTarget back{};
  paint_->GetBackBuffer(&back);
  EXPECT_EQ(back.width, 40);
  EXPECT_EQ(back.height, 30);
  // The field holds bits here, not bytes: 32 for a pixel of four bytes.
  EXPECT_EQ(back.bytesPerPixel, 32);
  EXPECT_EQ(back.colourKey, kNoMatte);
}

TEST_F(Painter, DisplayDepthsConvertTheFinalPicture) {
  // Red 0x12 is 18 and loses three bits to give 2, green 0x34 is 52 and loses two to give 13, blue
  // 0x56 is 86 and loses three to give 10. Packed, that is 4096 + 416 + 10 = 4522.
  EXPECT_EQ(PackPixel565(0xFF123456), (2 << 11) | (13 << 5) | 10);
  paint_->SetDisplayBits(16);
  paint_->Resize(4, 1);
  paint_->FillBackground(0x00563412);  // red 0x12, green 0x34, blue 0x56
  paint_->Paint(Request({{0, 0, 4, 1}}));
  std::uint16_t v;
  std::memcpy(&v, paint_->DisplayBuffer().data(), 2);
  EXPECT_EQ(v, (2 << 11) | (13 << 5) | 10);
  paint_->SetDisplayBits(24);
  paint_->Resize(2, 1);
  paint_->FillBackground(0x00563412);
  paint_->Paint(Request({{0, 0, 2, 1}}));
  // Two pixels of three bytes, with no padding at the end of the row. The bytes of a pixel are
  // stored blue, green, red.
  ASSERT_EQ(paint_->DisplayBuffer().size(), 6u);
  EXPECT_EQ(paint_->DisplayBuffer()[0], 0x56);
  EXPECT_EQ(paint_->DisplayBuffer()[1], 0x34);
  EXPECT_EQ(paint_->DisplayBuffer()[2], 0x12);
}

TEST_F(Painter, PaintThenPresentReachesTheWindowFrame) {
  paint_->FillBackground(0x0000FF00);
  paint_->Paint(Request({{0, 0, 800, 600}}));
  EXPECT_FALSE(plat::GetInvalidRects(hwnd_).empty());
  // With 0 as the first parameter the picture goes to the attached window; a pointer to an
  // LmPaintTarget sends it there instead, as below.
  core_.SendModuleMessage(kLmPaintModuleId, kPaintPresent, 0, 0);
  plat::PresentedFrame f;
  ASSERT_TRUE(plat::ReadPresentedFrame(hwnd_, &f));
  ASSERT_EQ(f.width, 800);
  EXPECT_EQ(f.pixels[599 * 800 + 799], 0xFF00FF00u);
  // Into a target of another size: the common part.
  std::vector<std::uint32_t> small(4 * 3, 0);
  LmPaintTarget t{small.data(), 4, 3};
  core_.SendModuleMessage(kLmPaintModuleId, kPaintPresent, reinterpret_cast<LmParam>(&t), 0);
  // Index 11 is the last pixel of the 4 x 3 target, so the copy filled it to its end without using
  // the painter's own width as the row length.
  EXPECT_EQ(small[11], 0xFF00FF00u);
}

// Items are composed inside the dirty rectangles only: an item larger than them leaves the rest
// of the picture alone, and where rectangles overlap a translucent item is blended once.
TEST_F(Painter, ItemsAreClippedToTheDirtyRectanglesAndBlendedOncePerPixel) {
  paint_->FillBackground(0x00FFFFFF);
  SolidImage blue(0xFF0000FF);
  PaintItem* big = Item(&blue.view, 50, 50, 40, 40);  // covers 30..70
  big->state.alpha = 0.5;
  paint_->Paint(Request({{40, 40, 60, 60}, {50, 50, 80, 80}}, big));
  // Half blue over white gives neither colour. The value is kept as the measure for one single
  // blend.
  const std::uint32_t once = FinalAt(45, 45);
  EXPECT_NE(once, 0xFFFFFFFFu);
  EXPECT_NE(once, 0xFF0000FFu);
  // This pixel lies in both rectangles. Blending it for each would leave a quarter of the white
  // instead of half, and the values would differ.
  EXPECT_EQ(FinalAt(55, 55), once) << "the overlap of two rectangles";
  EXPECT_EQ(FinalAt(75, 75), 0xFFFFFFFFu) << "inside a rectangle, outside the item";
  EXPECT_EQ(FinalAt(35, 35), 0u) << "inside the item, outside every rectangle: untouched";
  // Within the item, but the first rectangle ends at x 60 and the second begins at y 50, so
  // neither holds it.
  EXPECT_EQ(FinalAt(65, 45), 0u);
}

// A small change costs its own area: copied from the background once and handed to the
// display once, and the presented frame shows it.
TEST_F(Painter, ASmallPaintCopiesAndPresentsOnlyItsRectangle) {
  paint_->FillBackground(0x0000FF00);
  paint_->Paint(Request({{0, 0, 800, 600}}));
  core_.SendModuleMessage(kLmPaintModuleId, kPaintPresent, 0, 0);
  // Drops the marks of the full paint, so the next present has only the small rectangle to bring
  // over.
  plat::ValidateWindow(hwnd_);
  // The whole background turns red, but only the rectangle painted next may show it; green
  // elsewhere proves the rest was left alone.
  paint_->FillBackground(0x000000FF);
  const std::uint64_t before = paint_->CopiedPixels();
  paint_->Paint(Request({{300, 200, 400, 230}}));
  core_.SendModuleMessage(kLmPaintModuleId, kPaintPresent, 0, 0);
  // The rectangle has 100 x 30 = 3000 pixels. Copying them once from the background and once to
  // the display allows 6000.
  EXPECT_LE(paint_->CopiedPixels() - before, 2u * 100 * 30);
  plat::PresentedFrame f;
  ASSERT_TRUE(plat::ReadPresentedFrame(hwnd_, &f));
  EXPECT_EQ(f.pixels[215 * 800 + 350], kRed);
  EXPECT_EQ(f.pixels[215 * 800 + 299], 0xFF00FF00u) << "the rest of the frame stays whole";
  EXPECT_EQ(f.pixels[599 * 800 + 799], 0xFF00FF00u);
}

TEST_F(Painter, DrawToBackgroundPlacesTheImageByItsTopLeft) {
  paint_->FillBackground(0);
  SolidImage img(kRed);
  ImageRef ref;
  img.view.GetImageRef(&ref);
  // Unlike a paint item, the image is placed by its corner: 2 x 2 at 100, 50 covers columns 100
  // and 101 and rows 50 and 51.
  paint_->DrawToBackground(&ref, 100, 50, 2, 2, 0.0);
  EXPECT_EQ(paint_->Background()[50 * 800 + 100], kRed);
  EXPECT_EQ(paint_->Background()[51 * 800 + 101], kRed);
  EXPECT_EQ(paint_->Background()[52 * 800 + 102], 0xFF000000u);
  paint_->DrawToBackground(nullptr, 0, 0, 2, 2, 0.0);
}

TEST_F(Painter, CacheGivesSerialsFromTwoAndFreedViewsWaitASecond) {
  ImageDesc a{};
  a.width = 1;
  a.height = 1;
  a.frameCount = 3;
  // Three frames of one pixel, four bytes each.
  a.byteSize = 12;
  a.pixels = static_cast<std::uint8_t*>(AllocImageBlock(12));
  paint_->AddImage(MakeResourceKey("card.imge"), &a);
  EXPECT_EQ(paint_->GetLastSerial(), 2u);
  ImageRef ref;
  // The short name finds the image stored under the key of "card.imge". Frame 7 of 3 wraps round
  // to 7 mod 3 = 1.
  paint_->GetImageRef(&ref, "card", 7);
  ASSERT_NE(ref.image, nullptr);
  EXPECT_EQ(ref.frame, 1);
  EXPECT_EQ(ref.serial, 2u);
  CLmImageView view;
  view.SetImageRef(&ref);
  paint_->FreeImageByName("card");
  // Freeing the image makes the view invalid without any call on the view itself.
  EXPECT_FALSE(view.IsValid());
  ImageDesc b{};
  b.width = 1;
  b.height = 1;
  b.frameCount = 1;
  paint_->AddImage(MakeResourceKey("card.imge"), &b);
  ticks_.Set(500);
  // The image was freed at tick 0. At 500 the view is not bound again although a new image has the
  // name; at 1000 the full second is over and it is.
  EXPECT_EQ(paint_->RefreshImageView(&view), 0);
  ticks_.Set(1000);
  ASSERT_EQ(paint_->RefreshImageView(&view), 1);
  EXPECT_TRUE(view.IsValid());
  // The view now follows the second image, which got the next serial after 2.
  EXPECT_EQ(view.GetSerial(), 3u);
}

}  // namespace
