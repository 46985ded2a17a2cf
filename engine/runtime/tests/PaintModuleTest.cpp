/*
 * Checks what the painter base class does for its subclasses: decoding image files, caching the
 * results, binding references and views to them, measuring the frame rate and taking messages. The
 * fixture loads a resource module and then a painter that draws nothing into one core, under a
 * clock set by hand. A test puts file bytes into the resources, asks the painter for an image by
 * name, and reads the load counter and the image serials to tell a fresh decode from a cache hit.
 * Decode goes past the cache, so its result belongs to the test, which clears it.
 */
#include "engine/runtime/PaintModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/GameCore.h"
#include "engine/runtime/PpsImage.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/image/tests/ImageFixtures.h"

namespace {

// Three bytes an entry, red first: index 0 is (10, 20, 30), then pure red, green and blue. Byte 3
// is therefore the red of entry 1, which is what the palette[3] checks below look at.
const imgfix::Bytes kPal4 = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};

// The smallest painter: drawing does nothing, the cache works as every painter's does.
class TestPainter : public PaintModule {
 public:
  void Resize(int width, int height) override {
    viewWidth_ = width;
    viewHeight_ = height;
  }
  // The request passes to the painter, which must delete it; the Messages test hands over new
  // requests and keeps no pointer.
  void Paint(PaintRequest* request) override {
    ++paints;
    delete request;
  }
  void DrawItem(PaintItem*, CLmImageSource*) override {}
  // Counts the attempt before its outcome is known, so failed loads show up too. A counter that
  // stays put means the cache answered.
  int LoadImage(const ResourceKey* key) override {
    ++loads;
    return LoadImageFromResources(key);
  }
  void DrawToBackground(const ImageRef*, int, int, int, int, double) override {}
  void FillBackground(std::uint32_t) override {}
  void GetBackBuffer(BlitTarget* out) override { *out = BlitTarget{}; }
  // The free function takes source before destination, the reverse of this method. The leading ::
  // is needed because the member hides the free function of the same name.
  void CopyImageDesc(ImageDesc* out, const ImageDesc* source) override { ::CopyImageDesc(source, out, 1); }
  void FreeImageDesc(ImageDesc* desc) override { ClearImageDesc(desc); }

  int loads = 0;
  int paints = 0;
};

// An image view bound to `ref`, its last refresh attempt at `lastRefresh`.
struct BoundView : CLmImageView {
  BoundView(const ImageRef& ref, std::uint32_t lastRefresh = 0) {
    SetImageRef(&ref);
    SetLastRefresh(lastRefresh);
  }
};

struct PaintFixture : ::testing::Test {
  LogFixture logs;
  // Declared before the core, which keeps its address: members go in reverse order, so the clock
  // outlives the core.
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  ResourceModule* res = new ResourceModule;
  TestPainter* painter = new TestPainter;

  // The order matters: a painter loaded into a core without resources is refused, as the
  // FailsWithoutResources test shows.
  PaintFixture() {
    EXPECT_EQ(core.LoadModule(res, true, false), LUMETRA_RETURN_OK);
    EXPECT_EQ(core.LoadModule(painter, true, false), LUMETRA_RETURN_OK);
  }
  ~PaintFixture() override { core.UnloadAll(); }

  void Add(const std::string& file, const imgfix::Bytes& bytes) {
    res->AddData(file, bytes.data(), std::uint32_t(bytes.size()));
  }
  // Decodes straight from the bytes without the cache or the load counter. `ext` includes the dot,
  // as in ".png". The caller owns the buffers in the returned desc and must pass it to
  // ClearImageDesc.
  ImageDesc Decode(const char* ext, const imgfix::Bytes& bytes, int* result = nullptr) {
    ImageDesc d{};
    int r = painter->DecodeImageFile(bytes.data(), std::uint32_t(bytes.size()), TypeHash(ext), &d);
    if (result) *result = r;
    return d;
  }
};

TEST(PaintModuleLoad, FailsWithoutResources) {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  EXPECT_EQ(core.LoadModule(new TestPainter, true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
}

TEST_F(PaintFixture, ImagesAreDecodedOnceAndNumberedFromTwo) {
  Add("card.png", imgfix::Png(2, 1, 6, {1, 2, 3, 255, 4, 5, 6, 255}));
  ImageRef a{}, b{};
  // The bare name becomes the key card.imge, the name under which the resources filed card.png.
  painter->GetImageRef(&a, "card", 0);
  ASSERT_NE(a.image, nullptr);
  // Numbering starts at 2 because serials 0 and 1 mark unbound views and canvas images, which
  // RefreshImageView leaves alone.
  EXPECT_EQ(a.serial, 2u);
  EXPECT_EQ(painter->GetLastSerial(), 2u);
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.height, 1);
  EXPECT_EQ(a.matteColour, kNoMatte);
  EXPECT_EQ(a.key, MakeResourceKey("card.imge"));
  EXPECT_EQ(a.image->gridColumns, 1);
  painter->GetImageRef(&b, "card", 0);
  EXPECT_EQ(b.image, a.image);
  EXPECT_EQ(b.serial, a.serial);
  EXPECT_EQ(painter->loads, 1);

  // Frame numbers wrap at the frame count.
  Add("anim.gif", imgfix::Gif(2, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, {0, 5, 12}, kPal4));
  ImageRef anim{};
  painter->GetImageRef(&anim, "anim", 7);
  // Three frames, so 7 % 3 gives frame 1. The serial is the next after the card's 2.
  EXPECT_EQ(anim.frame, 1);
  EXPECT_EQ(anim.serial, 3u);

  // Unknown names and names too long for the name buffer leave the reference zero.
  ImageRef none{};
  // A leftover value, so the zero below proves that a failed lookup clears the reference instead
  // of leaving it as it was.
  none.serial = 99;
  painter->GetImageRef(&none, "missing", 0);
  EXPECT_EQ(none.image, nullptr);
  EXPECT_EQ(none.serial, 0u);
  // Taken after the missing name, which may itself have tried a load. The 300-character name must
  // be turned away before LoadImage is reached.
  const int loadsBefore = painter->loads;
  painter->GetImageRef(&none, std::string(300, 'x').c_str(), 0);
  EXPECT_EQ(none.image, nullptr);
  EXPECT_EQ(painter->loads, loadsBefore);
}

TEST_F(PaintFixture, UnreadableImagesAreStoredEmpty) {
  Add("bad.png", imgfix::Bytes(40, 0x33));
  ImageDesc* img = painter->GetImage("bad.imge");
  // What the decoder cannot read is stored as an empty image.
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 0);
  EXPECT_EQ(img->height, 0);
  EXPECT_EQ(img->pixels, nullptr);
  EXPECT_EQ(img->serial, 2u);
  // The second request gets the same empty image and the counter stays at 1, so a bad file is not
  // decoded again on each use.
  EXPECT_EQ(painter->GetImage("bad.imge"), img);
  EXPECT_EQ(painter->loads, 1);
}

TEST_F(PaintFixture, DecodedShapes) {
  // Three GIF frames with delays 0, 5 and 12 hundredths.
  ImageDesc gif = Decode(".gif", imgfix::Gif(2, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}, {0, 5, 12}, kPal4));
  EXPECT_EQ(gif.frameCount, 3);
  EXPECT_TRUE(gif.flags & kImgDurations);
  ASSERT_NE(gif.durations, nullptr);
  // Delays come out in milliseconds, ten to a hundredth: 5 gives 50 and 12 gives 120. A delay of 0
  // becomes 40.
  EXPECT_EQ(gif.durations[0], 40u);
  EXPECT_EQ(gif.durations[1], 50u);
  EXPECT_EQ(gif.durations[2], 120u);
  // Frames over one colour table stay indexed: one byte a pixel, frame after frame.
  EXPECT_TRUE(gif.flags & kImgIndexed);
  EXPECT_EQ(gif.byteSize, 2u * 2 * 3);
  EXPECT_EQ(gif.pixels[4], 1);  // frame 1 is index 1 (red)
  ASSERT_EQ(gif.paletteCount, 4);
  EXPECT_EQ(gif.palette[3], 200);
  ClearImageDesc(&gif);

  // A transparent colour that no pixel has leaves the image without transparency.
  ImageDesc unused = Decode(".png", imgfix::Png(2, 1, 2, {1, 2, 3, 4, 5, 6}, {}, {0, 9, 0, 8, 0, 7}));
  EXPECT_FALSE(unused.flags & kImgTransparent);
  // The PNG names its transparent colour as three 16-bit samples, red 9, green 8 and blue 7. The
  // key holds red in its lowest byte: 7 << 16 | 8 << 8 | 9 = 0x070809. It is kept although no
  // pixel matches and the flag is off.
  EXPECT_EQ(unused.colourKey, 0x070809u);
  EXPECT_EQ(unused.pixels[3], 255);
  ClearImageDesc(&unused);
  ImageDesc used = Decode(".png", imgfix::Png(2, 1, 2, {1, 2, 3, 9, 8, 7}, {}, {0, 9, 0, 8, 0, 7}));
  // The second pixel equals the key, so it gets alpha 0 and the first gets 255. That sets the
  // transparent flag but not the alpha flag, which is for images with an alpha channel of their
  // own.
  EXPECT_TRUE(used.flags & kImgTransparent);
  EXPECT_FALSE(used.flags & kImgAlpha);
  EXPECT_EQ(used.pixels[3], 255);
  EXPECT_EQ(used.pixels[7], 0);
  ClearImageDesc(&used);

  // Palette images stay indexed, with their transparent index or 256.
  ImageDesc keyed = Decode(".png", imgfix::Png(2, 1, 3, {0, 1}, kPal4, {255, 0}));
  // The alphas {255, 0} belong to indices 0 and 1, so index 1 is the key, and the second pixel
  // uses it. In the next image both pixels are index 0: the key stays 1 but the flag goes.
  EXPECT_EQ(keyed.flags, kImgIndexed | kImgTransparent);
  EXPECT_EQ(keyed.colourKey, 1u);
  EXPECT_EQ(keyed.byteSize, 2u);
  ASSERT_GE(keyed.paletteCount, 2);
  EXPECT_EQ(keyed.palette[3], 200);
  ClearImageDesc(&keyed);
  ImageDesc keyUnused = Decode(".png", imgfix::Png(2, 1, 3, {0, 0}, kPal4, {255, 0}));
  EXPECT_EQ(keyUnused.flags, kImgIndexed);
  EXPECT_EQ(keyUnused.colourKey, 1u);
  ClearImageDesc(&keyUnused);
  ImageDesc bmp = Decode(".bmp", imgfix::Bmp8(3, 2, {0, 1, 2, 3, 0, 1}, kPal4));
  EXPECT_EQ(bmp.flags, kImgIndexed);
  EXPECT_EQ(bmp.colourKey, kNoColourKeyIndex);
  // BMP files pad each row to a multiple of four bytes; at width 3 the decoded rows must lie
  // together without that byte. The data contains zeros, hence memcmp with a length.
  EXPECT_EQ(std::memcmp(bmp.pixels, "\0\1\2\3\0\1", 6), 0);
  ClearImageDesc(&bmp);
  ImageDesc wbmp = Decode(".wbmp", imgfix::Wbmp(2, 1, {1, 0}));
  EXPECT_EQ(wbmp.paletteCount, 2);
  EXPECT_EQ(wbmp.pixels[0], 1);
  ClearImageDesc(&wbmp);

  // Alpha kept, as 0x8.
  ImageDesc alpha = Decode(".png", imgfix::Png(1, 1, 6, {1, 2, 3, 77}));
  EXPECT_EQ(alpha.flags, kImgAlpha);
  EXPECT_EQ(alpha.pixels[3], 77);
  ClearImageDesc(&alpha);

  // Unreadable data and the formats without a decoder give an empty image; unknown types fail.
  const auto png = imgfix::Png(1, 1, 6, {1, 2, 3, 4});
  for (const char* ext : {".wmf", ".mng", ".jpg", ".tif"}) {
    int r = 0;
    ImageDesc empty = Decode(ext, png, &r);
    // Result 1 with no pixels is an image the cache can store as empty, as with bad.png above;
    // result 0, as for .xyz, means there is nothing to store.
    EXPECT_EQ(r, 1) << ext;
    EXPECT_EQ(empty.width, 0) << ext;
    EXPECT_EQ(empty.pixels, nullptr) << ext;
  }
  int r = 1;
  Decode(".xyz", png, &r);
  EXPECT_EQ(r, 0);
}

TEST_F(PaintFixture, PpsImages) {
  std::vector<std::uint8_t> pixels = {1, 2, 3, 255};
  ImageDesc src{};
  src.width = 1;
  src.height = 1;
  src.pixels = pixels.data();
  src.byteSize = 4;
  src.frameCount = 1;
  src.colourKey = kNoMatte;
  src.gridColumns = 1;
  std::uint8_t* block = EncodePpsImage(&src, nullptr, 1);
  ASSERT_NE(block, nullptr);
  std::uint32_t length = 0;
  // The encoder returns a bare pointer; the size of the block is read from its own header, at byte
  // 24.
  std::memcpy(&length, block + 24, 4);
  const std::vector<std::uint8_t> file(block, block + length);
  FreeImageBlock(block);
  int result = 0;
  ImageDesc d = Decode(".pps", file, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(d.width, 1);
  EXPECT_EQ(d.pixels[2], 3);
  ClearImageDesc(&d);
  // Damaged pps data fails (and is not stored).
  const std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(file.size() - 2));
  // The header still states the old length, two bytes more than are present. Dropping the returned
  // desc leaks nothing, since a refused block puts no buffers in it.
  Decode(".pps", cut, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(painter->DecodePps(nullptr, 10, &d), 0);
}

TEST_F(PaintFixture, AddedImagesNeverReplaceCachedOnes) {
  Add("a.png", imgfix::Png(1, 1, 6, {1, 2, 3, 255}));
  Add("b.png", imgfix::Png(2, 1, 6, {9, 9, 9, 255, 9, 9, 9, 255}));
  ImageRef a{}, b{};
  painter->GetImageRef(&a, "a", 0);
  painter->GetImageRef(&b, "b", 0);
  // The name is taken, so the call changes nothing. References carry the address of the cached
  // image, and `a` has to stay usable.
  painter->AddImageCopy(&b, "a");
  ImageRef again{};
  painter->GetImageRef(&again, "a", 0);
  EXPECT_EQ(again.image, a.image);
  EXPECT_EQ(again.serial, a.serial);
  EXPECT_EQ(again.width, 1);
  // Under a new name the copy is stored with pixels of its own.
  painter->AddImageCopy(&b, "copy");
  ImageRef copy{};
  painter->GetImageRef(&copy, "copy", 0);
  ASSERT_NE(copy.image, nullptr);
  EXPECT_NE(copy.image->pixels, b.image->pixels);
  EXPECT_EQ(copy.width, 2);
  EXPECT_GT(copy.serial, b.serial);
  // GetImageByName decodes again but keeps the cached image.
  EXPECT_EQ(painter->GetImageByName("b.imge"), 1);
  EXPECT_EQ(painter->GetImage("b.imge"), b.image);
  EXPECT_EQ(b.image->serial, b.serial);
}

TEST_F(PaintFixture, FreedImagesAreBoundAgainAtMostOnceASecond) {
  Add("face.png", imgfix::Png(1, 1, 6, {1, 2, 3, 255}));
  ticks.Set(5000);
  ImageRef ref{};
  painter->GetImageRef(&ref, "face", 0);
  BoundView view(ref, 4500);
  ASSERT_TRUE(view.IsValid());
  painter->FreeImageByName("face");
  EXPECT_FALSE(view.IsValid());
  EXPECT_EQ(painter->CachedCount(), 0u);

  // 500 ms after the last attempt: not yet.
  EXPECT_EQ(painter->RefreshImageView(&view), 0);
  EXPECT_EQ(painter->loads, 1);
  // 5500 - 4500 is exactly 1000, which is enough. The refused attempt at 5000 must not have been
  // recorded, or this one would come only 500 ms after it.
  ticks.Set(5500);
  EXPECT_EQ(painter->RefreshImageView(&view), 1);
  EXPECT_EQ(painter->loads, 2);
  EXPECT_TRUE(view.IsValid());
  EXPECT_GT(view.GetSerial(), ref.serial);
  EXPECT_EQ(view.GetLastRefresh(), 5500u);

  // Cached again: binding needs no decoding; then the second rule holds again.
  view.SetSerial(7);
  ticks.Set(6600);
  // Serial 7 is not the image's own, so the view counts as out of date. 6600 - 5500 = 1100 allows
  // the attempt, while at 6700 only 100 ms have passed since this one.
  EXPECT_EQ(painter->RefreshImageView(&view), 1);
  EXPECT_EQ(painter->loads, 2);
  EXPECT_TRUE(view.IsValid());
  view.SetSerial(7);
  ticks.Set(6700);
  EXPECT_EQ(painter->RefreshImageView(&view), 0);

  // Unbound views and canvas images are never bound; nor are images that cannot be had.
  for (std::uint32_t serial : {0u, 1u}) {
    BoundView other(ref);
    other.SetSerial(serial);
    // Far beyond the one-second wait, so time cannot be the reason for the refusal. The last
    // refresh stays 0 because no attempt was made.
    ticks.Set(20000);
    EXPECT_EQ(painter->RefreshImageView(&other), 0);
    EXPECT_EQ(other.GetLastRefresh(), 0u);
  }
  ImageRef missing = ref;
  missing.key = MakeResourceKey("nothing.imge");
  BoundView gone(missing);
  EXPECT_EQ(painter->RefreshImageView(&gone), 0);
  // A failed attempt is recorded as well, so an image that cannot be had is not looked for again
  // on each call.
  EXPECT_EQ(gone.GetLastRefresh(), 20000u);
  EXPECT_EQ(painter->RefreshImageView(nullptr), 0);
}

// Drawables that are not image views have no reference to bind.
class PlainDrawable : public CLmImageSource {
 public:
  int IsHidden() override { return 0; }
  int HitTestPixel(int, int) override { return 0; }
  int IsValid() override { return 0; }
};

TEST_F(PaintFixture, OnlyImageViewsAreBound) {
  Add("face.png", imgfix::Png(1, 1, 6, {1, 2, 3, 255}));
  ticks.Set(5000);
  PlainDrawable plain;
  EXPECT_EQ(painter->RefreshImageView(&plain), 0);
  EXPECT_EQ(painter->loads, 0);
}

TEST_F(PaintFixture, FrameRate) {
  EXPECT_EQ(painter->GetFrameRate(), 0.0);
  std::uint32_t now = 0;
  // The first tick carries 20 and the 99th 1980. Twenty milliseconds a frame is 1000 / 20 = 50
  // frames a second.
  for (int i = 0; i < 99; ++i) painter->Tick(now += 20);
  EXPECT_DOUBLE_EQ(painter->GetFrameRate(), 50.0);
  painter->Tick(now += 20);
  EXPECT_NEAR(painter->GetFrameRate(), 49.505, 1e-9);
  for (int i = 0; i < 300; ++i) painter->Tick(now += 20);
  // The hundredth tick moved the figure below 50; 300 more at the same pace bring it back towards
  // 50 without reaching it.
  EXPECT_LT(painter->GetFrameRate(), 50.0);
  EXPECT_GT(painter->GetFrameRate(), 49.9);
}

TEST_F(PaintFixture, Messages) {
  auto* given = new ImageDesc{};
  given->width = 1;
  given->height = 1;
  given->frameCount = 1;
  given->byteSize = 4;
  // The message takes over both the desc and its pixels, so nothing is freed here. The pixels must
  // come from AllocImageBlock, the allocator that goes with desc buffers.
  given->pixels = static_cast<std::uint8_t*>(AllocImageBlock(4));
  EXPECT_EQ(painter->OnModuleMessage(kPaintFreeImage, reinterpret_cast<LmParam>(given), 0), 0);
  EXPECT_EQ(painter->OnModuleMessage(kPaintFreeImage, 0, 0), 0);
  EXPECT_EQ(painter->OnModuleMessage(kPaintRequest, reinterpret_cast<LmParam>(new PaintRequest{}), 0), 0);
  EXPECT_EQ(painter->paints, 1);
  // Posted requests are handled in the module's update.
  core.PostModuleMessage(kLmPaintModuleId, kPaintRequest, reinterpret_cast<LmParam>(new PaintRequest{}), 0);
  ticks.Advance(20);
  core.Run();
  EXPECT_EQ(painter->paints, 2);
  EXPECT_EQ(painter->GetId(), 1003);
  EXPECT_STREQ(painter->GetName(), "PaintModule");
  EXPECT_EQ(painter->GetQueueLimit(), 999999u);
}

TEST_F(PaintFixture, UninitGivesEverythingBack) {
  Add("a.png", imgfix::Png(1, 1, 6, {1, 2, 3, 255}));
  // This image brings a duration table and a palette besides its pixels, so each kind of desc
  // buffer has to be given back.
  Add("b.gif", imgfix::Gif(2, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}}, {1, 2}, kPal4));
  EXPECT_NE(painter->GetImage("a.imge"), nullptr);
  EXPECT_NE(painter->GetImage("b.imge"), nullptr);
  // The fixture's destructor still calls UnloadAll afterwards, so Uninit must leave a module that
  // can be unloaded.
  painter->Uninit();
  EXPECT_EQ(painter->CachedCount(), 0u);
  // Leak checking builds see whether every buffer went.
}

}  // namespace
