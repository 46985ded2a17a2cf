// Image views and pictures: validity by serial, frames and their times, pixel reads and hit tests.
#include <gtest/gtest.h>

#include "engine/objects/tests/ImageTestSupport.h"

namespace {

// Exercises image views on small images built in memory, whose pixels come from a callback given
// the frame, x and y. A test binds a view through an ImageRef taken from the image, then changes
// frames or reads pixels and compares them with hand-worked values. The view works on the image's
// shared descriptor, so a test can alter durations or the serial there and see the effect through
// the view. The picture tests go one level up, to an object that holds such a view and is placed,
// sized and painted.
std::uint32_t Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// Three 2 x 2 frames of 100 ms each.
class ThreeFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    OwnedImage::Make32(image, 2, 2, 3, [](int f, int, int) { return Opaque(static_cast<std::uint32_t>(f)); });
    image.SetDurations({100, 100, 100});
    // The reference is a local that ends with SetUp while the view lives through the test, so the
    // view must not depend on its address afterwards.
    ImageRef ref = image.Ref();
    view.SetImageRef(&ref);
  }
  // Declared before the view, so the view is destroyed first and never outlives the image it
  // refers to.
  OwnedImage image;
  CLmImageView view;
};

TEST_F(ThreeFrames, ValidOnlyWhileTheImageKeepsTheSerial) {
  EXPECT_TRUE(view.IsValid());
  image.desc.serial = 9;  // the record freed and reused for another image
  EXPECT_FALSE(view.IsValid());
  // A view that was never bound answers with fixed fallbacks: a default key, no frames, and zero
  // for durations and hits.
  CLmImageView empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetColourKey(), 0xFF00FFu);
  EXPECT_EQ(empty.GetFrameCount(), 0);
  EXPECT_EQ(empty.SetFrame(1), 0u);
  EXPECT_EQ(empty.HitTestPixel(0, 0), 0);
}

TEST_F(ThreeFrames, SetFrameWrapsAndMarksOnlyARealChange) {
  // A distinct last duration shows which frame answered: 5 modulo 3 is frame 2, hence 70.
  image.desc.durations[2] = 70;
  EXPECT_EQ(view.SetFrame(5), 70u);
  EXPECT_EQ(view.GetFrame(), 2);
  EXPECT_TRUE(image.desc.flags & kImgChanged);
  view.ClearChanged();
  EXPECT_EQ(view.SetFrame(2), 70u);
  EXPECT_FALSE(image.desc.flags & kImgChanged);
  EXPECT_EQ(view.NextFrame(), 100u);
  EXPECT_EQ(view.GetFrame(), 0);
  EXPECT_FALSE(image.desc.flags & kImgChanged);  // NextFrame leaves the mark alone
  EXPECT_EQ(view.GetTotalDuration(), 270u);
}

TEST_F(ThreeFrames, FrameAtTimeCountsFromTheStartFrameModuloTheTotal) {
  // The total is 300 ms. 350 modulo 300 leaves 50, inside frame 0. 150 from frame 1 leaves 50 for
  // frame 2. 299 from frame 2 uses up frames 2 and 0, and the remaining 99 falls in frame 1.
  struct Case {
    std::uint32_t time;
    int start, current, frame;
  } cases[] = {{250, 0, 0, 2}, {350, 0, 0, 0}, {50, 1, 1, 1}, {150, 1, 0, 2}, {299, 2, 0, 1}};
  for (const Case& c : cases) {
    view.SetFrame(c.current);
    view.FrameAtTime(c.time, c.start);
    EXPECT_EQ(view.GetFrame(), c.frame) << c.time << " from " << c.start;
  }
  view.SetFrame(1);
  EXPECT_EQ(view.FrameAtTime(50, 1), 1u);  // already current: the start frame comes back
}

TEST(ImageView, PixelsAndAlphaOfEachLayout) {
  OwnedImage rgba;
  OwnedImage::Make32(rgba, 3, 2, 1, [](int, int x, int) { return x == 0 ? 0xFFFF0000u : x == 1 ? 0x00123456u : 0x80000000u; });
  CLmImageView v;
  ImageRef r = rgba.Ref();
  v.SetImageRef(&r);
  EXPECT_EQ(v.GetPixel(0, 0), 0x000000FFu);  // opaque red as 0x00BBGGRR
  // Stored as alpha, red, green, blue; the getter drops alpha and swaps red with blue, and gives
  // the colour even where alpha is zero.
  EXPECT_EQ(v.GetPixel(1, 0), 0x00563412u);
  EXPECT_EQ(v.GetAlpha(2, 1), 0x80);
  EXPECT_EQ(v.GetAlpha(3, 0), 0);  // outside the frame: nothing is read
  EXPECT_EQ(v.GetPixel(0, -1), 0u);
  EXPECT_EQ(v.HitTestPixel(0, 0), 1);
  EXPECT_EQ(v.HitTestPixel(1, 0), 0);
  EXPECT_EQ(v.HitTestPixel(3, 0), 0);

  // A palette image without alpha: opaque exactly where the index is not the key.
  OwnedImage pal;
  ImageDesc& d = pal.desc;
  // One byte per pixel makes 4 bytes for 2 x 2, and two palette entries of three bytes make 6.
  d.serial = 2, d.width = 2, d.height = 2, d.frameCount = 1, d.gridColumns = 1;
  d.flags = kImgIndexed | kImgTransparent;
  d.colourKey = 1;
  d.byteSize = 4;
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(4));
  const std::uint8_t indexes[4] = {0, 1, 1, 0};
  std::memcpy(d.pixels, indexes, 4);
  d.paletteCount = 2;
  d.palette = static_cast<std::uint8_t*>(AllocImageBlock(6));
  const std::uint8_t rgb[6] = {10, 20, 30, 0, 0, 0};
  std::memcpy(d.palette, rgb, 6);
  r = pal.Ref();
  v.SetImageRef(&r);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(v.HitTestPixel(x, y), indexes[y * 2 + x] != 1) << x << "," << y;
      EXPECT_EQ(v.GetAlpha(x, y), indexes[y * 2 + x] != 1 ? 255 : 0);
    }
  // Index 0 selects red 10, green 20, blue 30, which reads back as 0x1E, 0x14, 0x0A from blue down
  // to red.
  EXPECT_EQ(v.GetPixel(0, 0), 0x001E140Au);
}

TEST(ImageView, HitTestReadsTheShownPartThroughItsSourceOffset) {
  OwnedImage img;
  OwnedImage::Make32(img, 4, 4, 1, [](int, int x, int y) { return x == 3 && y == 2 ? 0xFF000000u : 0u; });
  ImageRef r = img.Ref();
  // The shown part starts at image pixel (2, 1), so view point (1, 1) reads (3, 2), the one opaque
  // pixel.
  r.sourceX = 2, r.sourceY = 1, r.width = 2, r.height = 2;
  CLmImageView v;
  v.SetImageRef(&r);
  EXPECT_EQ(v.HitTestPixel(1, 1), 1);
  EXPECT_EQ(v.HitTestPixel(0, 0), 0);
  EXPECT_EQ(v.HitTestPixel(2, 1), 0);  // past the shown part
}

TEST(ImageView, GridFramesAreAddressedRowByRowOfTheGrid) {
  // Two columns of 1 x 1 frames: frame f holds value f.
  OwnedImage img;
  // The frame number goes into red, which GetPixel returns in the lowest byte, so the value read
  // is the frame number itself. Frame 3 is grid row 1, column 1: pixel 1 * 2 + 1 = 3.
  OwnedImage::Make32(img, 1, 1, 4, [](int f, int, int) { return Opaque(static_cast<std::uint32_t>(f) << 16); });
  img.desc.gridColumns = 2;
  CLmImageView v;
  ImageRef r = img.Ref();
  v.SetImageRef(&r);
  // Stored stacked, frames 0..3 sit at pixels 0..3; the grid reads frame f at ((f/2)*1+0)*2 + f%2.
  for (int f = 0; f < 4; ++f) {
    v.SetFrame(f);
    EXPECT_EQ(v.GetPixel(0, 0), static_cast<std::uint32_t>(((f / 2) * 2 + f % 2)));
  }
}

TEST(Picture, SetImageResizesOnlyWhenAsked) {
  ImageFixture f;
  OwnedImage img;
  OwnedImage::Make32(img, 64, 32, 1, [](int, int, int) { return 0xFF000000u; });
  ImageRef r = img.Ref();
  CLmPicture* p = f.registry->NewPicture(r, f.owner);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->GetId(), 0u);
  EXPECT_EQ(p->GetType(), 2);
  EXPECT_DOUBLE_EQ(p->GetWidth(), 64.0);
  EXPECT_DOUBLE_EQ(p->GetHeight(), 32.0);
  p->SetSize(10, 10);
  // With false the 10 x 10 set just before stays, although the image is still 64 x 32.
  p->SetImage(&r, false);
  EXPECT_DOUBLE_EQ(p->GetWidth(), 10.0);
  EXPECT_EQ(p->GetImageView(), &p->View());
}

TEST(Picture, DurationBetweenWrapsPastTheLastFrame) {
  OwnedImage img;
  OwnedImage::Make32(img, 1, 1, 3, [](int, int, int) { return 0u; });
  img.SetDurations({10, 20, 40});
  CLmPicture p;
  ImageRef r = img.Ref();
  p.SetImage(&r, true);
  // The end frame is not counted: from 2 to 1 adds frames 2 and 0, 40 + 10. Equal ends give 0
  // rather than a full round, and an end at the frame count gives the total.
  EXPECT_EQ(p.GetDurationBetween(2, 1), 50u);
  EXPECT_EQ(p.GetDurationBetween(1, 1), 0u);
  EXPECT_EQ(p.GetDurationBetween(0, 3), 70u);
}

// The painter skips invalid views and never re-binds serial 0.
TEST(Picture, AnEmptyPictureReachesThePainterAsInvalidAndUnbound) {
  ImageFixture f;
  ImageRef none{};
  CLmPicture* p = f.registry->NewPicture(none, f.owner);
  // There is no image to take a size from, so the picture gets one by hand.
  p->SetSize(10, 10);
  p->MoveTo(100, 100);
  p->Show();
  p->Invalidate();
  f.Run();
  int seen = 0;
  for (const RecordedPaint& paint : f.painter->paints)
    for (const RecordedItem& item : paint.items)
      if (item.drawable == p->GetImageView()) {
        ++seen;
        EXPECT_EQ(item.drawable->IsValid(), 0);
        EXPECT_EQ(p->View().GetSerial(), 0u);
      }
  EXPECT_EQ(seen, 1);
}

}  // namespace
