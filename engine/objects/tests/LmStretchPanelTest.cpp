// The nine-grid panel: the cut found in the frame picture, the layout around a centre size and
// the composed body.
#include <gtest/gtest.h>

#include "engine/objects/LmStretchPanel.h"
#include "engine/objects/tests/ImageTestSupport.h"

namespace {

using Panel = CLmStretchPanel;

// A 9 x 9 frame with a 3 px border and a 3 x 3 hole; the corners carry their own colours.
std::uint32_t FramePixel(int x, int y) {
  const bool hole = x >= 3 && x < 6 && y >= 3 && y < 6;
  if (hole) return 0;
  if (x < 3 && y < 3) return 0xFF110000u;
  if (x >= 6 && y >= 6) return 0xFF000033u;
  return 0xFF002200u;
}

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    OwnedImage::Make32(frame, 9, 9, 1, [](int, int x, int y) { return FramePixel(x, y); });
  }
  Panel* NewPanel() {
    auto* p = new Panel;
    p->Show();
    f.registry->AddObject(p, nullptr);
    return p;
  }
  OwnedImage frame;
  ImageFixture f;
};

TEST_F(PanelTest, RegionsComeFromTheHoleInTheFrame) {
  Panel p;
  const ImageRef r = frame.Ref();
  p.SetImage(&r);
  EXPECT_EQ(p.SourceRect(Panel::kCentre), (LmRect{3, 3, 6, 6}));
  EXPECT_EQ(p.SourceRect(Panel::kTopLeft), (LmRect{0, 0, 3, 3}));
  EXPECT_EQ(p.SourceRect(Panel::kBottomRight), (LmRect{6, 6, 9, 9}));
  p.Resize(0, 0);  // nothing but the borders; composing waits for the canvases
  EXPECT_EQ(p.DestinationRect(Panel::kWhole), (LmRect{0, 0, 6, 6}));
  p.SetPanelSize(10, 4);
  EXPECT_EQ(p.DestinationRect(Panel::kWhole), (LmRect{0, 0, 16, 10}));
  EXPECT_EQ(p.DestinationRect(Panel::kCentre), (LmRect{3, 3, 13, 7}));
  EXPECT_EQ(p.DestinationRect(Panel::kBottomRight), (LmRect{13, 7, 16, 10}));
}

TEST_F(PanelTest, OpaqueOrHollowMiddleColumnsFallBackToTheMiddleRow) {
  OwnedImage solid, column;
  OwnedImage::Make32(solid, 8, 6, 1, [](int, int, int) { return 0xFF000000u; });
  OwnedImage::Make32(column, 8, 6, 1, [](int, int x, int y) { return x == 4 || (y == 3 && x > 1 && x < 6) ? 0u : 0xFF000000u; });
  Panel p;
  ImageRef r = solid.Ref();
  p.SetImage(&r);
  EXPECT_EQ(p.SourceRect(Panel::kCentre), (LmRect{4, 3, 4, 3}));
  r = column.Ref();
  p.SetImage(&r);
  EXPECT_EQ(p.SourceRect(Panel::kCentre), (LmRect{2, 0, 6, 6}));
}

TEST_F(PanelTest, CreateComposesTheFrameAroundATransparentCentre) {
  Panel* p = NewPanel();
  const ImageRef r = frame.Ref();
  p->Create(&r, 0xFF00FF, 10, 4);
  CLmCanvas* body = p->GetBodyCanvas();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(p->GetBody(), body);
  EXPECT_EQ(body->GetCanvasWidth(), 16);
  EXPECT_EQ(body->GetCanvasHeight(), 10);
  EXPECT_EQ(body->GetPixel(0, 0), 0x000011u);
  EXPECT_EQ(body->GetPixel(15, 9), 0x330000u);
  EXPECT_EQ(body->GetPixelAlpha(8, 0), 255);   // the top edge, stretched
  EXPECT_EQ(body->GetPixelAlpha(8, 5), 0);     // the centre stays transparent
  CLmCanvas* title = p->GetTitleCanvas();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetCanvasWidth(), 10);
  EXPECT_EQ(title->GetCanvasHeight(), 3);
  EXPECT_GT(title->GetZ(), body->GetZ());

  // A coloured centre, and a new frame picture keeps the centre size.
  Panel* q = NewPanel();
  q->Create(&r, 0x0000FF, 10, 4);
  EXPECT_EQ(q->GetBodyCanvas()->GetPixel(8, 5), 0x0000FFu);
  q->SetImage(&r);
  q->SetImage(&r);
  EXPECT_EQ(q->GetBodyCanvas()->GetCanvasWidth(), 16);
  EXPECT_EQ(q->GetContentRect(), (LmRect{3, 3, 13, 7}));
}

TEST_F(PanelTest, ContentIsMadeOnceAtTheCentreAndReplacedByDeletion) {
  Panel* p = NewPanel();
  const ImageRef r = frame.Ref();
  EXPECT_EQ(p->GetContent(), nullptr);  // no body yet
  p->Create(&r, 0xFF00FF, 10, 4);
  CLmObject* content = p->GetContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(p->GetContent(), content);
  EXPECT_DOUBLE_EQ(content->GetWidth(), 10.0);
  EXPECT_DOUBLE_EQ(content->GetLeft(), p->GetBodyCanvas()->GetLeft() + 3);
  const std::uint32_t id = content->GetId();
  CLmObject* other = f.registry->NewObject(nullptr);
  p->SetContent(other);
  EXPECT_EQ(f.registry->GetObject(id), nullptr);
  EXPECT_EQ(p->GetContent(), other);
  f.registry->DeleteObject(other->GetId());
  EXPECT_NE(p->GetContent(), nullptr);  // made again, never the deleted one
}

}  // namespace
