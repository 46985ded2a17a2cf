// Scroll bars and progress bars: thumb layout, track presses and drags reporting positions, the
// arrows; fills, animation, and the slider's drag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

struct Report {
  double position, page, total;
};

class ScrollBarTest : public ::testing::Test {
 protected:
  ScrollBarTest() {
    // The three doubles are valid only during the call: read them there.
    f.owner->onMessage = [this](const EngineMessage& m) {
      if (m.code == kEvValueChanged) {
        const auto* v = reinterpret_cast<const double*>(m.param1);
        reports.push_back(Report{v[0], v[1], v[2]});
      }
    };
  }
  // A bar 10 x 200 centred at (100, 300): top 200, bottom 400.
  CLmScrollBar* MakeBar(int orientation = 1) {
    auto* bar = f.Make<CLmScrollBar>();
    if (orientation) {
      bar->Create(Owner(), 10, 200, 1, 0);
    } else {
      bar->Create(Owner(), 200, 10, 0, 0);
    }
    bar->MoveTo(100, 300);
    bar->Show();
    return bar;
  }
  int Owner() { return static_cast<int>(f.owner->GetId()); }

  WidgetFixture f;
  std::vector<Report> reports;
};

TEST_F(ScrollBarTest, TheThumbTakesItsShareOfTheTrackWithAMinimum) {
  CLmScrollBar* bar = MakeBar();
  EXPECT_EQ(bar->GetTop(), 200);
  bar->SetRange(0, 10, 100, -1);
  EXPECT_EQ(bar->GetThumbLength(), 20);
  EXPECT_EQ(bar->GetThumb()->GetY(), 200 + 10 + 1);
  bar->SetRange(90, 10, 100, -1);
  EXPECT_EQ(bar->GetThumb()->GetBottom(), 400);
  bar->SetRange(0, 1, 1000, -1);
  EXPECT_EQ(bar->GetThumbLength(), 15);
  bar->SetMinThumbLength(30);
  bar->SetRange(0, 1, 1000, -1);
  EXPECT_EQ(bar->GetThumbLength(), 30);

  CLmScrollBar* wide = MakeBar(0);
  wide->SetRange(45, 10, 100, -1);
  EXPECT_EQ(wide->GetThumbLength(), 20);
  EXPECT_EQ(wide->GetThumb()->GetX(), wide->GetLeft() + 90 + 10);  // half of 180 free, plus half the thumb
}

TEST_F(ScrollBarTest, APageAsLargeAsTheWholeFillsTheTrackWithoutNaN) {
  CLmScrollBar* bar = MakeBar();
  bar->SetRange(0, 100, 100, -1);
  EXPECT_EQ(bar->GetThumbLength(), 200);
  EXPECT_FALSE(std::isnan(bar->GetThumb()->GetY()));
  f.Input(bar->GetThumb(), 19840331, 100, 300, 0, 15);
  f.Input(bar->GetTrack(), 19840328, 100, 399);
  ASSERT_EQ(reports.size(), 2u);
  for (const Report& r : reports) EXPECT_EQ(r.position, 0.0);
}

TEST_F(ScrollBarTest, TrackPressesAndDragsReportOncePerChangeWithinTheRange) {
  CLmScrollBar* bar = MakeBar();
  bar->SetRange(0, 10, 100, -1);
  f.Input(bar->GetTrack(), 19840328, 100, 300);  // the middle
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].position, 50);
  EXPECT_EQ(reports[0].page, 10);
  EXPECT_EQ(reports[0].total, 100);
  f.Input(bar->GetTrack(), 19840328, 100, 400);  // the very bottom
  EXPECT_EQ(reports.back().position, 90);

  bar->SetRange(0, 10, 100, -1);
  reports.clear();
  // Thumb top is 201; dragging by 18 px of the 180 free ones moves a tenth of 90.
  f.Input(bar->GetThumb(), 19840331, 100, 215, 0, 18);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0].position, 9.5, 0.01);
  f.Input(bar->GetThumb(), 19840331, 100, 390, 0, 500);  // far past the end: clamped
  EXPECT_EQ(reports.back().position, 90);
  f.Input(bar->GetThumb(), 19840331, 100, 450, 0, 10);  // off the track: nothing
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(bar->GetPosition(), 90);
}

TEST_F(ScrollBarTest, TheThumbShowsHoverAndPress) {
  CLmScrollBar* bar = MakeBar();
  bar->SetRange(0, 10, 100, -1);
  const int codes[] = {19840325, 19840328, 19840330, 19840326};
  const int frames[] = {1, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    f.InputAt(bar->GetThumb(), codes[i]);
    EXPECT_EQ(bar->GetThumbFrame(), frames[i]);
  }
}

TEST_F(ScrollBarTest, ArrowsSitAtTheEndsAndOnlyReportClicks) {
  CLmScrollBar* bar = MakeBar();
  bar->SetRange(0, 10, 100, -1);
  const ImageRef arrow = f.owner->GetResource("button", 0);  // 40 x 20
  bar->SetLeftButton(arrow);
  EXPECT_EQ(bar->GetFirstButton(), nullptr);
  EXPECT_EQ(bar->SetUpButton(arrow), 1);
  EXPECT_EQ(bar->SetDownButton(arrow), 1);
  CLmButton* up = bar->GetFirstButton();
  ASSERT_TRUE(up && bar->GetSecondButton());
  EXPECT_EQ(up->GetY(), 200 - 10);
  EXPECT_EQ(bar->GetSecondButton()->GetY(), 400 + 10);
  EXPECT_EQ(bar->GetTotalLength(), 240);
  f.InputAt(up->GetPicture(), 19840328);
  f.InputAt(up->GetPicture(), 19840330);
  ASSERT_EQ(f.Codes(f.owner), std::vector<int>{kEvArrowUp});
  EXPECT_EQ(bar->GetPosition(), 0);

  // The whole bar keeps its length: the track gives up the arrows' share.
  bar->SetSize(10, 240);
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 200);
  bar->SetSize(10, 140);
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 100);
  EXPECT_EQ(bar->GetThumbLength(), 15);  // 10 % of 100, raised to the minimum

  CLmScrollBar* wide = MakeBar(0);
  EXPECT_EQ(wide->SetUpButton(arrow), 0);
  wide->SetRightButton(arrow);
  ASSERT_NE(wide->GetSecondButton(), nullptr);
  EXPECT_EQ(wide->GetFirstButton(), nullptr);
}

TEST_F(ScrollBarTest, SkinsAreDrawnAlongTheBarAndTheThumbShowsItsFrame) {
  OwnedImage thumb, track, grip;
  // Three frames of 8 x 40, each in its own green.
  OwnedImage::Make32(thumb, 8, 40, 3, [](int frame, int, int) { return 0xFF000000u | (0x40u * (frame + 1)) << 8; });
  OwnedImage::Make32(track, 10, 40, 1, [](int, int, int) { return 0xFF0000C0u; });
  OwnedImage::Make32(grip, 4, 4, 1, [](int, int, int) { return 0xFFFFFFFFu; });
  CLmScrollBar* bar = MakeBar();
  CLmCanvas* t = bar->GetThumb();
  EXPECT_EQ(t->GetPixel(0, 0), 0u);  // no skin: a one-pixel frame in colour 0
  bar->SetThumbImage(thumb.Ref());
  bar->SetTrackImage(track.Ref());
  bar->SetRange(0, 50, 100, -1);
  EXPECT_EQ(t->GetCanvasWidth(), 8);
  EXPECT_EQ(bar->GetThumbLength(), 100);
  EXPECT_EQ(t->GetPixel(4, 5), 0x004000u);  // COLORREF of frame 0's green
  EXPECT_EQ(bar->GetTrack()->GetPixel(5, 5), 0xC00000u);
  f.InputAt(t, 19840325);
  EXPECT_EQ(t->GetPixel(4, 5), 0x008000u);
  f.InputAt(t, 19840328);
  EXPECT_EQ(t->GetPixel(4, 5), 0x00C000u);

  bar->SetGrip(grip.Ref());
  const ChildLink* link = t->FirstChildLink();
  ASSERT_NE(link, nullptr);
  CLmObject* g = link->child;
  EXPECT_EQ(g->GetX(), t->GetX());
  EXPECT_DOUBLE_EQ(g->GetZ(), t->GetZ() + 0.5);
  bar->SetRange(50, 50, 100, -1);
  EXPECT_EQ(g->GetY(), t->GetY());  // follows the thumb
}

// ---- progress bar -----------------------------------------------------------------------------

class ProgressBarTest : public ScrollBarTest {
 protected:
  ProgressBarTest() {
    OwnedImage::Make32(back, 120, 12, 1, [](int, int, int) { return 0xFF202020u; });
    OwnedImage::Make32(full, 100, 10, 1, [](int, int, int) { return 0xFF00FF00u; });
    f.painter->images["back"] = &back.desc;
    f.painter->images["full"] = &full.desc;
  }
  // The bar canvas spans x 150 .. 250.
  CLmProgressBar* MakeProgress(bool handle) {
    auto* bar = f.Make<CLmProgressBar>();
    bar->Create(f.owner->GetResource("back", 0), f.owner->GetResource("full", 0), 0.0);
    bar->MoveTo(200, 300);
    bar->Show();
    if (handle) {
      bar->SetHandle(f.owner->GetResource("button", 0), Owner());
      bar->EnableInput(true);
    }
    return bar;
  }
  int PositionSets() {
    int n = 0;
    for (const EngineMessage& m : f.owner->received) n += m.code == kEvPositionSet;
    return n;
  }

  OwnedImage back, full;
};

TEST_F(ProgressBarTest, PositionsAreClampedAndShownAsTheFill) {
  CLmProgressBar* bar = MakeProgress(false);
  CLmCanvas* c = bar->GetBarCanvas();
  EXPECT_EQ(c->GetLeft(), 150);
  bar->SetPos(1.7);
  EXPECT_EQ(bar->GetPos(), 1.0);
  EXPECT_EQ(c->GetPixelAlpha(99, 5), 255);
  bar->SetPos(-0.5);
  EXPECT_EQ(bar->GetPos(), 0.0);
  EXPECT_EQ(c->GetPixelAlpha(0, 5), 0);
  bar->SetPos(0.25);
  EXPECT_EQ(c->GetPixelAlpha(24, 5), 255);
  EXPECT_EQ(c->GetPixelAlpha(25, 5), 0);
  bar->EnableInput(true);  // no handle: nothing
  EXPECT_EQ(c->FindHandler(19840328), nullptr);
}

TEST_F(ProgressBarTest, AnimationStepsToTheTargetAndSendsOnce) {
  CLmProgressBar* bar = MakeProgress(false);
  EngineMessage done;
  bar->AnimateTo(0.5, 0.1, 100, &MakeEngineMessage(done, Owner(), 81, 0, 0));
  std::vector<double> seen;
  for (int i = 0; i < 100; ++i) {
    f.Run(10);
    if (seen.empty() || bar->GetPos() != seen.back()) seen.push_back(bar->GetPos());
  }
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.back(), 0.5);
  EXPECT_EQ(f.Codes(f.owner), std::vector<int>{81});

  // A newer animation makes the older one's steps void; step 0 means 0.01.
  bar->AnimateTo(0.0, 0.1, 30, nullptr);
  bar->AnimateTo(0.45, 0.0, 30, &MakeEngineMessage(done, Owner(), 82, 0, 0));
  f.RunFor(200);
  EXPECT_NEAR(bar->GetPos(), 0.45, 0.0001);
  EXPECT_EQ(f.Codes(f.owner), (std::vector<int>{81, 82}));

  // Started again over a running one, the bar keeps one pace: were the first animation's steps
  // still taken, it would move twice as fast.
  bar->SetPos(0.0);
  bar->AnimateTo(1.0, 0.1, 100, nullptr);
  bar->AnimateTo(1.0, 0.1, 100, nullptr);
  f.RunFor(550);
  EXPECT_NEAR(bar->GetPos(), 0.4, 0.0001);
  f.RunFor(1000);
  EXPECT_EQ(bar->GetPos(), 1.0);

  // SetPos drops the completion; the animation still goes on.
  bar->AnimateTo(0.0, 0.2, 30, &MakeEngineMessage(done, Owner(), 83, 0, 0));
  bar->SetPos(0.3);
  f.RunFor(500);
  EXPECT_EQ(bar->GetPos(), 0.0);
  EXPECT_EQ(f.Codes(f.owner).size(), 2u);
}

TEST_F(ProgressBarTest, PressesAndDragsStayOnTheBar) {
  CLmProgressBar* bar = MakeProgress(true);
  CLmPicture* handle = bar->GetHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetX(), 150);
  f.Input(bar->GetBarCanvas(), 19840328, 100, 300);  // left of the bar
  EXPECT_EQ(bar->GetPos(), 0.0);
  EXPECT_EQ(PositionSets(), 1);
  f.Input(bar->GetBody(), 19840328, 175, 300);
  EXPECT_EQ(bar->GetPos(), 0.25);
  f.Input(handle, 19840331, 0, 0, 500, 0);  // past the right end
  EXPECT_EQ(bar->GetPos(), 1.0);
  EXPECT_EQ(handle->GetX(), 250);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().position, 100);
  EXPECT_EQ(reports.back().total, 100);
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_EQ(bar->SetPos(0.1), 1);  // the user's drag wins
  EXPECT_EQ(bar->GetPos(), 1.0);
}

TEST_F(ProgressBarTest, AReleaseOffTheHandleEndsTheDrag) {
  CLmProgressBar* bar = MakeProgress(true);
  CLmPicture* handle = bar->GetHandle();
  f.Input(handle, 19840331, 0, 0, 30, 0);
  EXPECT_TRUE(bar->IsDragging());
  f.Input(handle, 19840329, 400, 300);  // the button goes up far away: no click follows
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(PositionSets(), 1);
  EXPECT_EQ(bar->SetPos(0.6), 0);
  EXPECT_EQ(bar->GetPos(), 0.6);

  // Released on the handle: the up and the click tell the end once.
  f.Input(handle, 19840331, 0, 0, 5, 0);
  f.Input(handle, 19840329, 0, 0);
  f.Input(handle, 19840330, 0, 0);
  EXPECT_EQ(PositionSets(), 2);
  // A click without a drag still tells the position.
  f.Input(handle, 19840329, 0, 0);
  f.Input(handle, 19840330, 0, 0);
  EXPECT_EQ(PositionSets(), 3);

  bar->EnableInput(false);
  EXPECT_EQ(handle->FindHandler(19840331), nullptr);
  EXPECT_EQ(bar->GetBarCanvas()->FindHandler(19840328), nullptr);
}

TEST_F(ProgressBarTest, HidingStopsTheHandleAnimationAndShowingStartsIt) {
  CLmProgressBar* bar = MakeProgress(true);
  EXPECT_EQ(f.registry->GetEventCount(), 1);
  bar->Hide();
  EXPECT_EQ(f.registry->GetEventCount(), 0);
  bar->Show();
  bar->Show();
  EXPECT_EQ(f.registry->GetEventCount(), 1);
}

TEST_F(ProgressBarTest, TheCaptionFitsTheBar) {
  CLmProgressBar* bar = MakeProgress(false);
  CLmCanvas* caption = bar->GetCaption();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(bar->GetCaption(), caption);
  EXPECT_EQ(caption->GetCanvasWidth(), 100);
  FontState font{};
  caption->GetFontState(&font);
  EXPECT_EQ(font.size, 6);  // 14 capped at two thirds of 10
  bar->SetCaption("50%", 0xFFFFFF, 9);
  caption->GetFontState(&font);
  EXPECT_EQ(font.size, 6);
}

}  // namespace
