// The CRC worker against real windows of this thread: the progress bar gets its range and
// positions in order, the bar's parent the same CRC as the in-place computation.
#include "pexlib/PexCrcThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

struct Seen {
  plat::Hwnd window;
  std::uint32_t message;
  plat::WParam wParam;
  plat::LParam lParam;
};

class CrcThread : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures the fixture and records just the three messages under test, in the
    // order they are dispatched. TearDown therefore has to unregister the class before the fixture
    // goes away.
    plat::RegisterWindowClass(kClass, [this](plat::Hwnd h, std::uint32_t m, plat::WParam w, plat::LParam l) {
      if (m == kPexProgressSetPos || m == kPexProgressSetRange || m == kPexCrcDone) seen.push_back({h, m, w, l});
      return plat::LResult{0};
    });
    parent = plat::CreateWindow(kClass);
    bar = plat::CreateWindow(kClass);
    // The worker is given only the bar; the completion has to find its way to the parent through
    // this link.
    plat::SetParentWindow(bar, parent);
  }
  void TearDown() override {
    plat::DestroyWindow(bar);
    plat::DestroyWindow(parent);
    plat::UnregisterWindowClass(kClass);
  }
  // Dispatches until the completion arrives (at most five seconds).
  bool PumpUntilDone() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    plat::Msg m;
    while (std::chrono::steady_clock::now() < end) {
      while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
      // Looking at the last record is enough because the completion is the final message expected;
      // anything recorded after it would make this wait run out.
      if (!seen.empty() && seen.back().message == kPexCrcDone) return true;
      plat::WaitMessage(20);
    }
    return false;
  }

  static constexpr const char* kClass = "CrcThreadTest";
  plat::Hwnd parent = 0, bar = 0;
  std::vector<Seen> seen;
};

TEST_F(CrcThread, ThreePiecesPostRangeAndPositionsThenTheSameCrcToTheParent) {
  PexCrcTable table;
  table.Build();
  std::vector<std::uint8_t> data(2 * kPexCrcPiece + 45200);  // between two and three pieces
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const std::uint32_t inPlace = PexCrc32(table, data.data(), data.size());

  // With a live window the return value is a tag, not the CRC. The same tag comes back in the
  // completion's wParam, which lets a receiver match a result to its request.
  const std::uintptr_t tag = PexCrc32(table, data.data(), data.size(), bar);
  ASSERT_NE(tag, 0u);
  data.assign(data.size(), 0);  // the worker has its own copy
  ASSERT_TRUE(PumpUntilDone());
  // Six messages: the position reset to 0, the range, one position for each of the three pieces,
  // and the completion. That is why positions[i] is found at seen[i + 1] below.
  ASSERT_EQ(seen.size(), 6u);
  const std::uint32_t positions[] = {0, 40, 81, 100};
  EXPECT_EQ(seen[0].message, kPexProgressSetPos);
  EXPECT_EQ(seen[0].wParam, 0u);
  EXPECT_EQ(seen[1].message, kPexProgressSetRange);
  EXPECT_EQ(seen[1].lParam, 100);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(seen[static_cast<std::size_t>(i) + 1].window, bar);
    EXPECT_EQ(seen[static_cast<std::size_t>(i) + 1].message, kPexProgressSetPos);
    EXPECT_EQ(seen[static_cast<std::size_t>(i) + 1].wParam, positions[i]);
  }
  EXPECT_EQ(seen[5].window, parent);
  EXPECT_EQ(seen[5].wParam, tag);
  EXPECT_EQ(static_cast<std::uint32_t>(seen[5].lParam), inPlace);
}

TEST_F(CrcThread, WithoutALiveWindowTheCrcComesAtOnceAndNothingIsPosted) {
  PexCrcTable table;
  table.Build();
  const char digits[] = "123456789";
  // Window 0 makes the call compute in place, so here the return value is the CRC itself. The next
  // two calls have a live bar but no bytes, and return 0 without starting a notification.
  EXPECT_EQ(PexCrc32(table, digits, 9, plat::Hwnd{0}), 0xCBF43926u);
  EXPECT_EQ(PexCrc32(table, digits, 0, bar), 0u);
  EXPECT_EQ(PexCrc32(table, nullptr, 9, bar), 0u);
  // Emptying the queue first gives a wrongly posted message the chance to reach the recorder.
  plat::Msg m;
  while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
