// Image fonts and number texts: widths in both modes, anchoring, glyph drawing and counting.
#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/LmImageFont.h"
#include "engine/objects/tests/ImageTestSupport.h"

namespace {

// Checks how image fonts measure and anchor text and how number texts draw and count. Digit frames
// from a small test image are registered with the painter under a name, and the number texts build
// their glyphs from that name. Each digit has its own colour, so a single canvas pixel tells which
// glyph was drawn there. Counting is followed by running the fixture in steps and reading the
// value after each.
std::uint32_t DigitColour(int digit) { return 0xFF000000u | static_cast<std::uint32_t>(digit + 1) * 0x10; }

class ImageFontTest : public ::testing::Test {
 protected:
  ImageFontTest() {
    // Ten 5 x 8 digit frames, each of its own colour.
    OwnedImage::Make32(digits, 5, 8, 10, [](int f, int, int) { return DigitColour(f); });
    f.painter->images["digits"] = &digits.desc;
  }
  template <class T>
  T* Add(double x = 100, double y = 50) {
    auto* font = new T;
    font->MoveTo(x, y);
    font->Show();
    f.registry->AddObject(font, nullptr);
    return font;
  }
  // Declared before f, so it is destroyed after it: the painter inside f holds a pointer to this
  // image's descriptor.
  OwnedImage digits;
  ImageFixture f;
};

TEST_F(ImageFontTest, FixedAndProportionalWidths) {
  auto* fixed = Add<CLmImageFont>();
  fixed->Create(20, 10, 0);
  fixed->SetSpacing(2);
  struct Case {
    const char* text;
    int width;
  } fixedCases[] = {{"12", 21}, {"中", 20}, {"1中", 10 + 1 + 20}, {"中1", 20 + 2 + 10}, {"a\xB0", 10}};
  // A narrow character takes half the 20 px cell. The gap follows the left character, whole after
  // a wide one and half after a narrow one, with none at the end: "12" is 10 + 1 + 10 = 21. A lone
  // lead byte adds nothing.
  for (const Case& c : fixedCases) EXPECT_EQ(fixed->MeasureWidth(c.text), c.width) << c.text;

  auto* prop = Add<CLmImageFont>();
  prop->Create(20, 20, kFontProportional);
  prop->SetSpacing(2);
  ImageRef one = digits.Ref(1), wide = digits.Ref(2);
  // The frames are all 5 px wide; changing the widths in the references gives the two glyphs
  // different advances, and 9 + 2 + 18 makes 29.
  one.width = 9, wide.width = 18;
  prop->AddGlyph("1", one);
  prop->AddGlyph("中", wide);
  EXPECT_EQ(prop->MeasureWidth("1中"), 29);
  EXPECT_EQ(prop->MeasureWidth("7"), 10);  // no glyph: half a cell
  prop->SetText("1中");
  ASSERT_NE(prop->GetCanvas(), nullptr);
  EXPECT_EQ(prop->GetCanvas()->GetCanvasWidth(), 29);
  prop->SetText("");
  EXPECT_EQ(prop->GetCanvas()->CLmObject::GetWidth(), 0.0);
}

TEST_F(ImageFontTest, RightAnchoredTextGrowsToTheLeft) {
  auto* font = Add<CLmImageFont>(100, 50);
  font->Create(20, 10, kFontAnchorRight);
  font->SetText("1");
  // GetX is the centre: with the right edge fixed at 100, a 10 px text sits at 95 and a 40 px one
  // at 80.
  EXPECT_DOUBLE_EQ(font->GetCanvas()->GetX(), 95.0);
  font->SetText("1111");
  EXPECT_DOUBLE_EQ(font->GetCanvas()->GetX(), 80.0);
  font->MoveBy(10, 0);
  EXPECT_DOUBLE_EQ(font->GetCanvas()->GetX(), 90.0);
  auto* left = Add<CLmImageFont>(100, 50);
  left->Create(20, 10, kFontAnchorLeft);
  left->SetText("11");
  EXPECT_DOUBLE_EQ(left->GetCanvas()->GetX(), 110.0);
}

TEST_F(ImageFontTest, NumberTextDrawsDigitGlyphsAndLeavesMissingOnesBlank) {
  auto* number = Add<CLmNumberText>();
  number->Create("digits", 0);
  number->SetValue(12);
  CLmCanvas* c = number->GetCanvas();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCanvasWidth(), 10);
  EXPECT_EQ(c->GetCanvasHeight(), 8);
  // The index is row * canvas width + column. Column 1 falls in the first 5 px digit and column 7
  // in the second.
  EXPECT_EQ(c->GetPixels()[2 * 10 + 1], DigitColour(1));
  EXPECT_EQ(c->GetPixels()[2 * 10 + 7], DigitColour(2));
  number->SetValue(-5);
  EXPECT_EQ(c->GetPixelAlpha(1, 1), 0);  // no glyph for "-": only its advance
  EXPECT_EQ(c->GetPixels()[1 * 10 + 6], DigitColour(5));
  number->SetSuffix("x");
  EXPECT_EQ(c->GetCanvasWidth(), 10);  // shown from the next redraw only
  // Adding zero keeps the value but redraws, so the suffix's 5 px advance now shows.
  number->AddValue(0);
  EXPECT_EQ(c->GetCanvasWidth(), 15);
  number->ClearSuffix();
  EXPECT_EQ(c->GetCanvasWidth(), 10);

  auto* missing = Add<CLmNumberText>();
  missing->Create("none", 0);
  missing->SetValue(3);
  EXPECT_EQ(missing->GetValue(), 3);
}

TEST_F(ImageFontTest, CountingShowsOneValuePerPeriodTheFirstAtOnce) {
  auto* number = Add<CLmNumberText>();
  number->Create("digits", 0);
  // The step's sign does not matter: the count still rises towards 10, and the last step is cut
  // from 12 to 10.
  EXPECT_NE(number->AnimateTo(10, -3, 0, nullptr), 0u);
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) f.Run(30), shown.push_back(number->GetValue());
  EXPECT_EQ(shown, (std::vector<int>{3, 6, 9, 10, 10, 10}));
  number->AnimateTo(0, 1, 100, nullptr);
  f.Run(30);
  number->StopAnimation();
  for (int i = 0; i < 5; ++i) f.Run(100);
  // The first step, 10 to 9, came at once; after the stop, 500 more of running time changes
  // nothing.
  EXPECT_EQ(number->GetValue(), 9);
}

}  // namespace
