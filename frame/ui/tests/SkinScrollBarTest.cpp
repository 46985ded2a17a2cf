// The skinned scroll bar: proportional thumb, clamped drags and track presses, reports carrying
// the orientation, arrows by orientation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/SkinScrollBar.h"

namespace {

// Holds the three numbers by value, since the message carries just a pointer to the sender's
// array.
struct Report {
  double position, view, content;
  LmParam vertical;
};

class SkinScrollBarTest : public ::testing::Test {
 protected:
  SkinScrollBarTest() {
    // Reports arrive here as a side effect of the inputs sent in the tests. param1 is read as an
    // array of three doubles in the order position, view, content, and param2 as the orientation.
    f.owner->onMessage = [this](const EngineMessage& m) {
      if (m.code == kEvValueChanged) {
        const auto* v = reinterpret_cast<const double*>(m.param1);
        reports.push_back(Report{v[0], v[1], v[2], m.param2});
      }
    };
  }
  // 10 x 300 centred at (50, 250): track top 100, bottom 400 (or the horizontal twin).
  CSkinScrollBar* MakeBar(int vertical = 1) {
    auto* bar = f.Make<CSkinScrollBar>();
    const int owner = static_cast<int>(f.owner->GetId());
    // Width and height swap places with the orientation, so the long side is 300 in both forms.
    if (vertical) {
      bar->Create(owner, 10, 300, 1, 0);
    } else {
      bar->Create(owner, 300, 10, 0, 0);
    }
    // The horizontal bar stays at (250, 250), so its track runs from 250 - 150 = 100 to 400. The
    // vertical one moves on to x 50 and has the same span along y, which lets one set of numbers
    // serve both.
    bar->MoveTo(250, 250);
    if (vertical) bar->MoveTo(50, 250);
    bar->Show();
    return bar;
  }

  WidgetFixture f;
  std::vector<Report> reports;
};

TEST_F(SkinScrollBarTest, ThumbIsProportionalWithAMinimumAndStaysInsideTheTrack) {
  CSkinScrollBar* bar = MakeBar();
  // The arguments are position, view and content. The thumb takes view / content of the track: 300
  // * 100 / 300 = 100.
  bar->SetRange(0, 100, 300, -1);
  EXPECT_EQ(bar->GetThumbLength(), 100);  // a third of the track
  EXPECT_EQ(bar->GetThumb()->GetTop(), 101);  // never above track top + 1
  bar->SetRange(200, 100, 300, -1);
  // At the largest position, 300 - 100 = 200, the thumb's end meets the track's end at 400.
  EXPECT_EQ(bar->GetThumb()->GetBottom(), 400);
  EXPECT_EQ(bar->GetMaxPosition(), 200);
  EXPECT_EQ(bar->GetPosition(), 200);
  // The proportion alone would give 300 * 1 / 3000, less than one pixel, so the minimum of 15
  // applies.
  bar->SetRange(0, 1, 3000, -1);
  EXPECT_EQ(bar->GetThumbLength(), 15);
  bar->SetRange(0, 300, 300, -1);  // content equals view: the thumb fills the track
  EXPECT_EQ(bar->GetThumbLength(), 300);
  bar->SetRange(0, 500, 300, -1);  // content below view: capped at the track
  EXPECT_EQ(bar->GetThumbLength(), 300);
  EXPECT_EQ(bar->GetThumb()->GetBottom(), 400);

  // Content 0 only stores the values.
  bar->SetRange(0, 100, 300, -1);
  // The thumb keeps its 100 from the call before, as no proportion can be formed with a content of
  // 0. The position reads back as 7.
  bar->SetRange(7, 10, 0, -1);
  EXPECT_EQ(bar->GetThumbLength(), 100);
  EXPECT_EQ(bar->GetPosition(), 7);
}

TEST_F(SkinScrollBarTest, DragsAndTrackPressesClampAndReportWithTheOrientation) {
  struct Case {
    int vertical;
  } cases[] = {{1}, {0}};
  for (const Case& c : cases) {
    // Both bars report to the same owner, so the reports of the previous orientation have to go
    // before the count is checked.
    reports.clear();
    CSkinScrollBar* bar = MakeBar(c.vertical);
    bar->SetRange(0, 200, 300, -1);
    const int start = 100;  // track top (or left)
    // Turns a distance along the track into a point on the bar's centre line: x is 50 for the
    // vertical bar, y is 250 for the horizontal one.
    auto at = [&](int along) { return c.vertical ? std::pair{50, along} : std::pair{along, 250}; };
    auto [mx, my] = at(start + 150);
    // The press at 150 of 300 asks for position 150 of the content. The largest allowed is 300 -
    // 200 = 100, so that is reported.
    f.Input(bar->GetTrack(), 19840328, mx, my);  // middle of the track: half the content, clamped
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].position, 100);
    EXPECT_EQ(reports[0].view, 200);
    EXPECT_EQ(reports[0].content, 300);
    EXPECT_EQ(reports[0].vertical, c.vertical);

    bar->SetRange(0, 100, 300, -1);
    auto [dx, dy] = at(start + 50);
    const int delta = 1000;
    // The movement is given along the bar's own axis and 0 across it. The pointer itself stays on
    // the track, at 50 from its start; otherwise the drag would be ignored.
    f.Input(bar->GetThumb(), 19840331, dx, dy, c.vertical ? 0 : delta, c.vertical ? delta : 0);
    EXPECT_EQ(reports.back().position, 200);  // beyond the end stops at content - view
    f.Input(bar->GetThumb(), 19840331, dx, dy, c.vertical ? 0 : -delta, c.vertical ? -delta : 0);
    EXPECT_EQ(reports.back().position, 0);
    // Remembers the count, because an ignored drag must send no report at all, not even one that
    // repeats the old position.
    const size_t n = reports.size();
    auto [ox, oy] = at(start - 20);  // pointer beyond the track's end: ignored
    f.Input(bar->GetThumb(), 19840331, ox, oy, c.vertical ? 0 : 30, c.vertical ? 30 : 0);
    EXPECT_EQ(reports.size(), n);
    EXPECT_EQ(bar->GetPosition(), 0);
  }
}

TEST_F(SkinScrollBarTest, ArrowsFollowTheOrientationAndTheSizeIncludesThem) {
  const ImageRef arrow = f.owner->GetResource("button", 0);  // 40 x 20
  CSkinScrollBar* bar = MakeBar();
  bar->SetRange(0, 100, 300, -1);
  bar->SetLeftButton(arrow);
  bar->SetRightButton(arrow);
  // A vertical bar does not take left and right arrows, so no button has been made.
  EXPECT_EQ(bar->GetFirstButton(), nullptr);
  EXPECT_EQ(bar->GetSecondButton(), nullptr);
  EXPECT_EQ(bar->SetUpButton(arrow), 1);
  EXPECT_EQ(bar->SetDownButton(arrow), 1);
  // The arrows are 20 high and sit directly outside the track, so their centres are 10 beyond its
  // ends.
  EXPECT_EQ(bar->GetFirstButton()->GetY(), 100 - 10);
  EXPECT_EQ(bar->GetSecondButton()->GetY(), 400 + 10);
  bar->SetSize(10, 340);
  // The size given includes both arrows: 340 - 2 * 20 = 300 for the track. With 40 the track would
  // get 0, and the call changes nothing.
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 300);
  EXPECT_EQ(bar->GetTotalLength(), 340);
  bar->SetSize(10, 40);  // nothing left for the track: unchanged
  EXPECT_EQ(bar->GetTrack()->GetHeight(), 300);
  // The two inputs together must give exactly one arrow message.
  f.InputAt(bar->GetSecondButton()->GetPicture(), 19840328);
  f.InputAt(bar->GetSecondButton()->GetPicture(), 19840330);
  EXPECT_EQ(f.Codes(f.owner), std::vector<int>{kEvArrowDown});

  CSkinScrollBar* wide = MakeBar(0);
  EXPECT_EQ(wide->SetUpButton(arrow), 0);
  EXPECT_EQ(wide->SetDownButton(arrow), 0);
  wide->SetLeftButton(arrow);
  wide->SetRightButton(arrow);
  ASSERT_TRUE(wide->GetFirstButton() && wide->GetSecondButton());
  // The first bar's message is still in the owner's record, and both bars share that owner.
  f.owner->received.clear();
  f.InputAt(wide->GetFirstButton()->GetPicture(), 19840328);
  f.InputAt(wide->GetFirstButton()->GetPicture(), 19840330);
  EXPECT_EQ(f.Codes(f.owner), std::vector<int>{kEvArrowLeft});
}

}  // namespace
