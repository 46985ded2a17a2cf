// The splitter bar: its parts from the skin, the arrow's hover frame, and clicks that collapse and
// restore the game frame's side panel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/SplitterBar.h"

namespace {

class FakeGameFrame : public CLmSceneObject, public CSidePanelHost {
 public:
  void SetSidePanelWidth(int width) override { widths.push_back(width); }
  int ComputeSideWidth() override { return computed; }
  void LayoutFrame() override { ++layouts; }

  std::vector<int> widths;
  int computed = 200;
  int layouts = 0;
};

// Canvas pixels read back as 0xBBGGRR and may be a rounding step off.
bool Near(std::uint32_t pixel, std::uint32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

class SplitterBarTest : public ::testing::Test {
 protected:
  SplitterBarTest() {
    // Arrows 8 x 40 in two frames; the right one blue, the left one red, brighter in frame 1.
    OwnedImage::Make32(right, 8, 40, 2, [](int frame, int, int) { return 0xFF000080u + 0x40u * frame; });
    OwnedImage::Make32(left, 8, 40, 2, [](int frame, int, int) { return 0xFF800000u + 0x400000u * frame; });
    OwnedImage::Make32(strip, 4, 4, 1, [](int, int, int) { return 0xFF00FF00u; });
    f.painter->images["箭头右"] = &right.desc;
    f.painter->images["箭头左"] = &left.desc;
    f.painter->images["左右分隔条_bg"] = &strip.desc;
    frame = f.Make<FakeGameFrame>();
    frame->SetName("GameFrame");
    bar = f.Make<CSplitterBar>();
    bar->SetSize(8, 300);
    bar->MoveTo(600, 300);
    bar->Show();
    bar->Layout();
  }

  WidgetFixture f;
  OwnedImage right, left, strip;
  FakeGameFrame* frame = nullptr;
  CSplitterBar* bar = nullptr;
};

TEST_F(SplitterBarTest, PartsComeFromTheSkinAndTheArrowSitsInTheMiddle) {
  EXPECT_EQ(f.registry->FindObjectByName("SplitterBar"), bar);
  CLmCanvas* arrow = bar->GetArrow();
  ASSERT_TRUE(arrow && bar->GetBackground());
  EXPECT_EQ(arrow->GetCanvasWidth(), 8);
  EXPECT_EQ(arrow->GetCanvasHeight(), 40);
  EXPECT_EQ(bar->GetBackground()->GetCanvasHeight(), 300);
  EXPECT_EQ(arrow->GetX(), 600);
  EXPECT_EQ(arrow->GetY(), 300);
  EXPECT_GT(arrow->GetZ(), bar->GetBackground()->GetZ());
  EXPECT_TRUE(Near(bar->GetBackground()->GetPixel(2, 150), 0x00FF00u));
  EXPECT_TRUE(Near(arrow->GetPixel(4, 20), 0x800000u));
  f.Input(arrow, 19840325);
  EXPECT_TRUE(Near(arrow->GetPixel(4, 20), 0xC00000u));  // frame 1 under the pointer
  f.Input(arrow, 19840326);
  EXPECT_TRUE(Near(arrow->GetPixel(4, 20), 0x800000u));
}

TEST_F(SplitterBarTest, TwoClicksRestoreTheWidthTheFrameComputesThen) {
  EXPECT_TRUE(bar->IsExpanded());
  CLmCanvas* arrow = bar->GetArrow();
  f.Input(arrow, 19840328);
  EXPECT_TRUE(bar->IsCollapsed());
  EXPECT_TRUE(Near(arrow->GetPixel(4, 20), 0x000080u));
  frame->computed = 180;  // the window changed size meanwhile
  f.Input(arrow, 19840328);
  EXPECT_TRUE(bar->IsExpanded());
  EXPECT_TRUE(Near(arrow->GetPixel(4, 20), 0x800000u));
  EXPECT_EQ(frame->widths, (std::vector<int>{0, 180}));
  EXPECT_EQ(frame->layouts, 2);

  bar->SetCollapsed(1);  // stores the flag only
  EXPECT_TRUE(bar->IsCollapsed());
  EXPECT_EQ(frame->widths.size(), 2u);
}

}  // namespace
