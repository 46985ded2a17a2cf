// Canvases: creation, the drawing primitives, image drawing through the blitter, the text
// estimates and wrapping, resizing, and giving the image back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/tests/ImageTestSupport.h"

namespace {

constexpr std::uint32_t kKey = 0xFF00FF;

// Records what the text operations hand to DrawText instead of drawing.
class TextCanvas : public CLmCanvas {
 public:
  struct Call {
    int x, y;
    std::string text;
  };
  void DrawText(int x, int y, const char* text) override { calls.push_back(Call{x, y, text}); }
  std::vector<Call> calls;
};

class CanvasTest : public ::testing::Test {
 protected:
  CLmCanvas* New(int w, int h, std::uint32_t clear = kKey) { return f.registry->NewCanvas(w, h, clear, f.owner); }
  static std::uint32_t Raw(CLmCanvas* c, int x, int y) { return c->GetPixels()[y * c->GetCanvasWidth() + x]; }
  ImageFixture f;
};

TEST_F(CanvasTest, CreateClearsToTransparentOrToTheOpaqueColour) {
  CLmCanvas* c = New(100, 50);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), 3);
  EXPECT_EQ(c->GetColourKey(), kKey);
  FontState font;
  c->GetFontState(&font);
  EXPECT_EQ(font.size, 25);
  EXPECT_EQ(font.weight, 400);
  EXPECT_EQ(font.alpha, 255);
  EXPECT_EQ(Raw(c, 0, 0), 0u);
  EXPECT_EQ(Raw(c, 99, 49), 0u);
  ImageRef r;
  c->GetImageRef(&r);
  EXPECT_EQ(r.serial, 1u);
  EXPECT_EQ(r.image->serial, 1u);
  EXPECT_EQ(r.image->flags & 0xFFu, 0x9u);
  EXPECT_DOUBLE_EQ(c->GetWidth(), 100.0);

  CLmCanvas* red = New(10, 10, 0x0000FF);
  EXPECT_EQ(Raw(red, 3, 7), 0xFFFF0000u);
  EXPECT_EQ(red->GetPixel(3, 7), 0x0000FFu);
  EXPECT_EQ(red->GetPixelAlpha(3, 7), 255);
}

TEST_F(CanvasTest, PixelsOutsideAreIgnoredAndTheKeyDrawsTransparent) {
  CLmCanvas* c = New(4, 4);
  c->SetPixel(1, 1, kKey);
  EXPECT_EQ(Raw(c, 1, 1), 0x00FF00FFu);
  c->SetPixel(2, 1, 0x123456);
  EXPECT_EQ(Raw(c, 2, 1), 0xFF563412u);
  c->SetPixel(-1, 0, 0x1);
  c->SetPixel(4, 0, 0x1);
  c->SetPixelAlpha(2, 1, 0.5);
  EXPECT_EQ(c->GetPixelAlpha(2, 1), 127);
  EXPECT_EQ(c->GetPixel(4, 4), 0u);  // outside: nothing is read
  c->SetClearColour(0x00FF00);
  c->FillRect(-5, -5, 50, 2);  // clipped to the canvas
  EXPECT_EQ(Raw(c, 3, 1), 0xFF00FF00u);
  EXPECT_EQ(Raw(c, 3, 2), 0u);
  c->FillRect(6, 0, 9, 4);   // right of the canvas: nothing is written
  c->FillRect(2, 3, 1, 4);   // backwards
  EXPECT_EQ(Raw(c, 0, 3), 0u);
  EXPECT_EQ(Raw(c, 3, 3), 0u);
}

TEST_F(CanvasTest, LinesLeaveOutTheFarEndAndDegenerateRectsDrawNothing) {
  CLmCanvas* c = New(8, 8);
  c->SetPen(0xFFFFFF, 1.0);
  c->DrawLine(0, 0, 4, 2);
  std::vector<std::pair<int, int>> set;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (Raw(c, x, y)) set.emplace_back(x, y);
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));

  CLmCanvas* r = New(8, 8);
  r->SetPen(0xFFFFFF, 1.0);
  r->DrawRect(3, 1, 3, 6, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Raw(r, x, y), 0u);
  r->DrawRect(6, 5, -3, 1, false);  // normalised and clamped: columns 0..6, rows 1..5
  EXPECT_NE(Raw(r, 0, 1), 0u);
  EXPECT_NE(Raw(r, 6, 5), 0u);
  EXPECT_EQ(Raw(r, 3, 3), 0u);
  r->DrawRect(6, 5, -3, 1, true);
  EXPECT_NE(Raw(r, 3, 3), 0u);
  EXPECT_EQ(Raw(r, 7, 3), 0u);
}

TEST_F(CanvasTest, ColourOperationsTouchOnlyVisiblePixels) {
  CLmCanvas* c = New(2, 1);
  c->SetPixel(0, 0, 0x204080);  // visible: B 0x20, G 0x40, R 0x80
  c->Darken();
  EXPECT_EQ(Raw(c, 0, 0), 0xFF402010u);
  EXPECT_EQ(Raw(c, 1, 0), 0u);
  c->InvertRect(0, 0, 1, 0);
  EXPECT_EQ(Raw(c, 0, 0), 0xFFBFDFEFu);
  EXPECT_EQ(Raw(c, 1, 0), 0u);
  c->Tint(0x000000, 1.0);
  EXPECT_EQ(Raw(c, 0, 0), 0xFF000000u);
  // Pixels that take the key's colour become transparent.
  std::uint32_t* p = c->GetPixels();
  p[0] = p[1] = 0xFFFF00FFu;
  c->KeyToTransparent();
  EXPECT_EQ(Raw(c, 0, 0), 0x00FF00FFu);
  EXPECT_EQ(Raw(c, 1, 0), 0x00FF00FFu);
}

TEST_F(CanvasTest, DrawImageBlitsAndThreeImagesSqueezeIntoASmallCanvas) {
  OwnedImage red, blue;
  OwnedImage::Make32(red, 4, 20, 1, [](int, int, int) { return 0xFFFF0000u; });
  OwnedImage::Make32(blue, 4, 20, 1, [](int, int, int) { return 0xFF0000FFu; });
  CLmCanvas* c = New(4, 30);
  const ImageRef top = red.Ref(), bottom = blue.Ref();
  c->DrawThreeImages(&top, &top, &bottom);
  for (int y = 0; y < 30; ++y) EXPECT_EQ(Raw(c, 2, y), y < 15 ? 0xFFFF0000u : 0xFF0000FFu) << y;

  CLmCanvas* small = New(6, 6);
  const ImageRef r = red.Ref();
  small->DrawImage(&r, 1, 2, 2, 3, 0.0, 1.0);
  EXPECT_EQ(Raw(small, 1, 2), 0xFFFF0000u);
  EXPECT_EQ(Raw(small, 2, 4), 0xFFFF0000u);
  EXPECT_EQ(Raw(small, 3, 2), 0u);
  EXPECT_EQ(Raw(small, 1, 5), 0u);
}

TEST_F(CanvasTest, AVerticalStretchOfOddHeightLeavesNoEmptyRow) {
  OwnedImage img;
  OwnedImage::Make32(img, 2, 10, 1, [](int, int, int y) { return y < 5 ? 0xFF110000u : 0xFF000022u; });
  CLmCanvas* c = New(2, 7);
  c->DrawVStretch(img.Ref());
  for (int y = 0; y < 7; ++y) EXPECT_NE(Raw(c, 0, y), 0u) << y;
  EXPECT_EQ(Raw(c, 0, 0), 0xFF110000u);
  EXPECT_EQ(Raw(c, 0, 6), 0xFF000022u);
  // Taller than both ends: ends of half the height less the stretch offset, the middle stretched.
  img.desc.stretchOffsetY = -2;
  CLmCanvas* tall = New(2, 30);
  tall->DrawVStretch(img.Ref());
  EXPECT_EQ(Raw(tall, 0, 4), 0xFF110000u);
  EXPECT_EQ(Raw(tall, 0, 29), 0xFF000022u);
  EXPECT_NE(Raw(tall, 0, 15), 0u);
}

TEST_F(CanvasTest, CentredTextEstimatesNarrowAndWideCharacters) {
  auto* c = new TextCanvas;
  c->Create(200, 100, kKey, &f.registry->GetTextRenderer());
  f.registry->AddObject(c, f.owner);
  c->SetFont(12, 400, "宋体");
  c->DrawTextCentred(100, 50, "ab\xB0\xA1");
  c->DrawTextCentred(100, 50, "ab\xB0");  // a lead byte with no trail byte counts for nothing
  c->DrawTextCentred(100, 50, nullptr);
  ASSERT_EQ(c->calls.size(), 2u);
  EXPECT_EQ(c->calls[0].x, 100 - 12);
  EXPECT_EQ(c->calls[0].y, 50 - 6);
  EXPECT_EQ(c->calls[1].x, 100 - 6);
}

// A text cut to a column: whole characters only, ".." where it was cut, and nothing drawn past
// the column (block glyphs fill their cells, so the ink shows where the text ends).
TEST(CanvasFitText, CutsAfterWholeCharactersAndDrawsNoFurtherThanTheWidth) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  CLmCanvas* c = f.registry->NewCanvas(300, 20, 0x000000, f.owner);
  c->SetFont(12, 400, "宋体");  // one-byte characters 6 px, two-byte ones 12
  const std::string a = "\xB0\xA1";  // one two-byte character
  std::string name = "x";
  for (int i = 0; i < 15; ++i) name += a;  // 31 bytes, 186 px
  struct Case {
    std::string text;
    int width;
    std::string fitted;
  } cases[] = {
      {"abc", 18, "abc"},                  // fits exactly
      {name, 186, name},                   // fits whole
      {name, 100, "x" + a + a + a + a + a + a + ".."},  // 6 + 72 + 12: a seventh would pass 100
      {name, 29, "x.."},                   // 6 + 12 + 12 = 30 > 29: the character goes whole
      {name, 11, ""},                      // not even the mark fits
      {"ab\xB0", 100, "ab\xB0"},          // fits: a lone lead byte ends the text
      {"abcdef\xB0", 30, "abc.."},
  };
  for (const Case& k : cases) {
    const std::string fitted = c->FitText(k.text.c_str(), k.width);
    EXPECT_EQ(fitted, k.fitted) << k.width;
    EXPECT_LE(c->TextWidth(fitted.c_str()), k.width) << k.width;
  }
  c->SetPen(0xFFFFFF, 1.0);
  c->DrawText(10, 2, c->FitText(name.c_str(), 100).c_str());
  int last = -1;
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 20; ++y)
      if ((c->GetPixel(x, y) & 0xFFFFFF) != 0) last = x;
  EXPECT_GE(last, 10 + 90 - 2);
  EXPECT_LT(last, 10 + 100);
  EXPECT_EQ(c->FitText(nullptr, 50), "");
}

TEST_F(CanvasTest, WrappedTextBreaksCentredLinesAndEndsTheLastWithAnEllipsis) {
  auto* c = new TextCanvas;
  c->Create(40, 30, kKey, &f.registry->GetTextRenderer());
  f.registry->AddObject(c, f.owner);
  c->SetFont(10, 400, "宋体");  // narrow characters 5 px: 8 to a 40 px line
  const std::string text(20, 'a');
  c->DrawTextWrapped(text.c_str(), 0);
  ASSERT_EQ(c->calls.size(), 3u);
  EXPECT_EQ(c->calls[0].text, std::string(8, 'a'));
  EXPECT_EQ(c->calls[0].y, 5 - 5);
  EXPECT_EQ(c->calls[1].y, 15 - 5);
  EXPECT_EQ(c->calls[2].text, "aaaa");

  c->calls.clear();
  c->Resize(40, 20);
  c->DrawTextWrapped(text.c_str(), 0);
  ASSERT_EQ(c->calls.size(), 2u);
  EXPECT_EQ(c->calls[1].text, "aaaaa...");
  // A last double-byte character gives way to two dots.
  c->calls.clear();
  c->DrawTextWrapped("aaaaaa\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", 0);
  ASSERT_EQ(c->calls.size(), 2u);
  EXPECT_EQ(c->calls[1].text, "\xB0\xA1\xB0\xA1\xB0\xA1..");
}

TEST_F(CanvasTest, ResizeResamplesAndIgnoresEmptySizes) {
  CLmCanvas* c = New(2, 1);
  c->SetPixel(0, 0, 0x0000FF);
  c->Resize(0, 10);
  EXPECT_EQ(c->GetCanvasWidth(), 2);
  c->Resize(4, 2);
  EXPECT_EQ(c->GetCanvasWidth(), 4);
  EXPECT_EQ(c->GetCanvasHeight(), 2);
  ImageRef r;
  c->GetImageRef(&r);
  EXPECT_EQ(r.image->width, 4);
  EXPECT_EQ(r.image->byteSize, 32u);
  EXPECT_EQ(r.image->serial, 1u);
  EXPECT_EQ(Raw(c, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(Raw(c, 2, 1), 0u);
  EXPECT_DOUBLE_EQ(c->GetWidth(), 2.0);  // the object keeps its size
}

TEST_F(CanvasTest, AHorizontalStretchAndAMaskOfTheCanvasSize) {
  OwnedImage img;
  OwnedImage::Make32(img, 10, 2, 1, [](int, int x, int) { return x < 5 ? 0xFF110000u : 0xFF000022u; });
  CLmCanvas* c = New(7, 2);
  c->DrawHStretch(img.Ref());
  for (int x = 0; x < 7; ++x) EXPECT_NE(Raw(c, x, 1), 0u) << x;
  EXPECT_EQ(Raw(c, 0, 0), 0xFF110000u);
  EXPECT_EQ(Raw(c, 6, 0), 0xFF000022u);

  OwnedImage mask;
  OwnedImage::Make32(mask, 7, 2, 1, [](int, int x, int) { return x == 3 ? 0u : 0xFF000000u; });
  const ImageRef m = mask.Ref();
  c->MaskAlpha(&m);
  EXPECT_EQ(c->GetPixelAlpha(3, 0), 0);
  EXPECT_EQ(c->GetPixelAlpha(2, 0), 255);
  OwnedImage wrong;
  OwnedImage::Make32(wrong, 3, 3, 1, [](int, int, int) { return 0u; });
  const ImageRef w = wrong.Ref();
  c->MaskAlpha(&w);  // not the canvas's size: nothing happens
  EXPECT_EQ(c->GetPixelAlpha(2, 0), 255);
}

// The painter gets the canvas's own view, valid under serial 1, which it never re-binds.
TEST_F(CanvasTest, ACanvasIsPaintedThroughItsOwnView) {
  CLmCanvas* c = New(10, 10, 0x00FF00);
  c->MoveTo(50, 50);
  c->Show();
  c->Invalidate();
  f.Run();
  ASSERT_FALSE(f.painter->paints.empty());
  bool seen = false;
  for (const RecordedItem& item : f.painter->paints.back().items)
    if (item.drawable == c->GetImageView()) seen = item.drawable->IsValid() == 1;
  EXPECT_TRUE(seen);
  EXPECT_EQ(c->View().GetSerial(), 1u);
}

// Text goes through the registry's renderer with the canvas's font state, which the renderer
// gives back afterwards.
TEST(CanvasText, DrawsInThePenColourAndRestoresTheRenderersState) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  CLmCanvas* c = f.registry->NewCanvas(60, 30, kKey, f.owner);
  CLmTextRenderer& renderer = f.registry->GetTextRenderer();
  FontState before;
  renderer.GetFontState(&before);
  c->SetFont(12, 400, "宋体");
  c->SetPen(0x0000FF, 1.0);
  c->DrawText(0, 0, "ab");
  EXPECT_EQ(c->GetPixel(2, 2), 0x0000FFu);
  EXPECT_EQ(c->GetPixelAlpha(2, 2), 255);
  EXPECT_EQ(c->GetPixelAlpha(40, 20), 0);
  EXPECT_GE(c->MeasureText("ab", 60), 12);
  FontState after;
  renderer.GetFontState(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  c->Clear();
  c->DrawFittedText("fit me", 0, 2, 2);
  int lit = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) lit += c->GetPixelAlpha(x, y) != 0;
  EXPECT_GT(lit, 0);
}

TEST_F(CanvasTest, TheImageGoesBackToThePainterOnDeletion) {
  CLmCanvas* c = New(8, 8);
  const int before = f.painter->freedImages;
  f.registry->DeleteObject(c->GetId());
  EXPECT_EQ(f.painter->freedImages, before + 1);
  // Without a painter the canvas frees its own image (checked by the sanitizer build).
  CLmCanvas alone;
  alone.Create(3, 3, 0, nullptr);
  alone.Create(5, 5, 0, nullptr);
  EXPECT_EQ(alone.GetCanvasWidth(), 5);
  CLmCanvas empty;
  empty.Create(0, 0, kKey, nullptr);
  empty.Clear();
  empty.DrawLine(0, 0, 3, 3);
  empty.DrawBorder(0, 2);
  EXPECT_EQ(empty.GetPixels(), nullptr);
}

}  // namespace
