/*
 * Draws six colour bands into a pixel board and moves them by one at each timer tick. SetColors
 * computes the fade into the band array; a tick then only rotates that array and repaints, so the
 * fade is not worked out again. Timer and paint messages come in through OnMessage, and both end
 * in Paint, which hands the board to the sink. Create must come before Start, since the timer
 * belongs to the control's window, and before Paint, which needs a board.
 */
#include "pexlib/PexColorBand.h"

#include <algorithm>

#include "platform/msg/Timer.h"

namespace {

int Red(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}
// The colours keep red in the low byte, the board keeps blue there, so the two swap places:
// 0x0000FF becomes 0xFFFF0000.
std::uint32_t ToArgb(std::uint32_t c) {
  return 0xFF000000u | static_cast<std::uint32_t>(Red(c)) << 16 | static_cast<std::uint32_t>(Green(c)) << 8 |
         static_cast<std::uint32_t>(Blue(c));
}

// One channel stepped toward the base, never past it.
int StepChannel(int channel, int step, int base) {
  const int v = channel - step;
  // A negative step means the base is the brighter one: subtracting it raises the channel, so the
  // base is the upper limit here and the lower one otherwise.
  if (step < 0) return v > base ? base : v;
  return v < base ? base : v;
}

}  // namespace

CPexColorBandCtrl::CPexColorBandCtrl() = default;

CPexColorBandCtrl::~CPexColorBandCtrl() {
  if (handle()) plat::KillTimer(handle(), kTimerId);
}

bool CPexColorBandCtrl::Create(int width, int height) {
  // Negative sizes become 0 and give an empty board, which Paint skips without calling the sink. A
  // window that exists already is kept; only the board is made anew.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  return handle() != 0 || CreateWindowObject();
}

std::uint32_t CPexColorBandCtrl::Step(std::uint32_t c) const {
  return Rgb(StepChannel(Red(c), redStep_, Red(base_)), StepChannel(Green(c), greenStep_, Green(base_)),
             StepChannel(Blue(c), blueStep_, Blue(base_)));
}

void CPexColorBandCtrl::SetColors(COLORREF highlight, COLORREF base) {
  highlight_ = highlight & 0xFFFFFF;
  base_ = base & 0xFFFFFF;
  const int peak = static_cast<int>(peak_);
  // The steps are signed and truncated toward zero. With peak 3, red 0 over base red 255 gives a
  // step of -85: band 3 is 0, bands 2 and 4 are 85, bands 1 and 5 are 170, band 0 is 255.
  redStep_ = (Red(highlight_) - Red(base_)) / peak;
  greenStep_ = (Green(highlight_) - Green(base_)) / peak;
  blueStep_ = (Blue(highlight_) - Blue(base_)) / peak;
  bands_[peak_] = highlight_;
  for (int i = peak - 1; i >= 0; --i) bands_[i] = Step(bands_[i + 1]);
  for (int i = peak + 1; i < kBands; ++i) bands_[i] = Step(bands_[i - 1]);
  brushes_ = true;
}

void CPexColorBandCtrl::Start(std::uint32_t intervalMs) {
  if (!handle()) return;
  plat::KillTimer(handle(), kTimerId);
  plat::SetTimer(handle(), kTimerId, intervalMs);
}

void CPexColorBandCtrl::Stop() {
  if (handle()) plat::KillTimer(handle(), kTimerId);
}

void CPexColorBandCtrl::Rotate() {
  if (direction_ != 0)
    std::rotate(bands_.rbegin(), bands_.rbegin() + 1, bands_.rend());  // band 5 goes to band 0
  else
    std::rotate(bands_.begin(), bands_.begin() + 1, bands_.end());
}

void CPexColorBandCtrl::Paint() {
  if (pixels_.empty()) return;
  std::fill(pixels_.begin(), pixels_.end(), ToArgb(base_));
  if (brushes_) {
    const int extent = layout_ != 0 ? width_ : height_;
    for (int i = 0; i < kBands; ++i) {
      const int from = i * (extent / kBands);
      // The last band takes what the division leaves over: an extent of 100 gives five bands of 16
      // and a last one from 80 to 100.
      const int to = i == kBands - 1 ? extent : (i + 1) * (extent / kBands);
      const std::uint32_t colour = ToArgb(bands_[i]);
      for (int y = 0; y < height_; ++y) {
        if (layout_ == 0 && (y < from || y >= to)) continue;
        std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        if (layout_ != 0)
          std::fill(row + from, row + to, colour);
        else
          std::fill(row, row + width_, colour);
      }
    }
  }
  if (sink_) sink_(pixels_.data(), width_, height_);
}

void CPexColorBandCtrl::OnTimer(std::uintptr_t) {
  Rotate();
  Paint();
}

void CPexColorBandCtrl::OnPaint() { Paint(); }

plat::LResult CPexColorBandCtrl::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  if (message == plat::kMsgTimer) {
    OnTimer(static_cast<std::uintptr_t>(wParam));
    return 0;
  }
  if (message == plat::kMsgPaint) {
    OnPaint();
    return 0;
  }
  return WindowObject::OnMessage(message, wParam, lParam);
}
