// The busy band: band colours fade to the base and never past it, rotation comes round in six
// ticks, the strips' widths, painting before the colours are set, and the timer driving it.
#include <gtest/gtest.h>

#include <vector>

#include "pexlib/PexColorBand.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Timer.h"

namespace {

using Ctrl = CPexColorBandCtrl;

std::uint32_t Grey(int v) { return static_cast<std::uint32_t>(v) * 0x010101u; }

TEST(ColorBand, BandsFadeFromThePeakToTheBaseOnBothSides) {
  Ctrl band;
  band.SetColors(0xFFFFFF, 0x000000);
  const int expected[] = {0, 85, 170, 255, 170, 85};
  for (int i = 0; i < Ctrl::kBands; ++i) EXPECT_EQ(band.GetBandColor(i), Grey(expected[i])) << i;

  // The step is truncated: red 255 -> 16 steps by 79, so band 0 stays a little above the base.
  band.SetColors(0x0000FF, 0x000010);
  EXPECT_EQ(band.GetBandColor(2), 255u - 79u);
  EXPECT_EQ(band.GetBandColor(0), 255u - 3u * 79u);
  // A highlight darker than the base fades upward.
  band.SetColors(0x000000, 0x00FF00);
  EXPECT_EQ(band.GetBandColor(0), 0x00FF00u);
  EXPECT_EQ(band.GetBandColor(4), 85u << 8);
}

TEST(ColorBand, SixTicksBringTheColoursBackInEitherDirection) {
  for (std::uint32_t direction : {1u, 0u}) {
    Ctrl band;
    band.SetDirection(direction);
    band.SetColors(0xFFFFFF, 0x000000);
    std::vector<std::uint32_t> start;
    for (int i = 0; i < Ctrl::kBands; ++i) start.push_back(band.GetBandColor(i));
    band.OnTimer(1);
    EXPECT_EQ(band.GetBandColor(direction ? 4 : 2), start[3]) << "the peak moved one band";
    for (int k = 1; k < 6; ++k) band.OnTimer(1);
    for (int i = 0; i < Ctrl::kBands; ++i) EXPECT_EQ(band.GetBandColor(i), start[i]);
  }
}

TEST(ColorBand, StripsTakeASixthEachAndTheLastTakesTheRest) {
  Ctrl band;
  ASSERT_TRUE(band.Create(100, 4));
  band.SetColors(0xFFFFFF, 0x000000);
  int painted = 0;
  band.SetPaintSink([&](const std::uint32_t*, int w, int h) {
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 4);
    ++painted;
  });
  band.Paint();
  EXPECT_EQ(painted, 1);
  const auto& px = band.Pixels();
  auto stripAt = [&](int x) { return px[static_cast<std::size_t>(2 * 100 + x)]; };
  EXPECT_EQ(stripAt(0), 0xFF000000u);
  EXPECT_EQ(stripAt(15), 0xFF000000u);
  EXPECT_EQ(stripAt(16), 0xFF555555u);
  EXPECT_EQ(stripAt(63), 0xFFFFFFFFu);
  EXPECT_EQ(stripAt(64), 0xFFAAAAAAu);
  EXPECT_EQ(stripAt(79), 0xFFAAAAAAu);  // strip 4 ends at 80
  EXPECT_EQ(stripAt(80), 0xFF555555u);  // the last strip: 80..99, 20 wide
  EXPECT_EQ(stripAt(99), 0xFF555555u);

  // Horizontal layout: the bands run down the control.
  Ctrl rows;
  ASSERT_TRUE(rows.Create(3, 12));
  rows.SetLayout(0);
  rows.SetColors(0xFFFFFF, 0x000000);
  rows.Paint();
  EXPECT_EQ(rows.Pixels()[0], 0xFF000000u);
  EXPECT_EQ(rows.Pixels()[6 * 3 + 1], 0xFFFFFFFFu);  // band 3 at rows 6 and 7
}

TEST(ColorBand, BeforeItsColoursAreSetTheControlIsPlainWhite) {
  Ctrl band;
  ASSERT_TRUE(band.Create(12, 2));
  band.Paint();
  for (std::uint32_t p : band.Pixels()) EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST(ColorBand, TheTimerMovesTheBandUntilStopped) {
  plat::ManualClock clock(1000);
  plat::SetClock(&clock);
  {
    Ctrl band;
    ASSERT_TRUE(band.Create(6, 1));
    band.SetColors(0xFFFFFF, 0x000000);
    int paints = 0;
    band.SetPaintSink([&](const std::uint32_t*, int, int) { ++paints; });
    band.Start(200);
    auto pump = [] {
      plat::Msg m;
      while (plat::PeekMessage(&m, 0, 0, 0, true)) plat::DispatchMessage(m);
    };
    clock.Advance(200);
    pump();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(band.GetBandColor(4), 0xFFFFFFu);
    band.Stop();
    clock.Advance(1000);
    pump();
    EXPECT_EQ(paints, 1);
  }
  plat::SetClock(nullptr);
}

}  // namespace
