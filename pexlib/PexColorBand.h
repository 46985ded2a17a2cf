// CPexColorBandCtrl: the busy indicator of the wait dialog. Six bands fade from a highlight colour
// to a base colour and move on by one band at each tick of the control's timer. The control owns
// a small message window for its timer and renders into its own pixel board, which it hands to
// the owner's paint sink (the owner composes it into its window).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/msg/WindowObject.h"

class CPexColorBandCtrl : public plat::WindowObject {
 public:
  using COLORREF = std::uint32_t;  // 0x00BBGGRR
  static constexpr int kBands = 6;
  static constexpr std::uintptr_t kTimerId = 1;

  CPexColorBandCtrl();
  ~CPexColorBandCtrl() override;

  // Makes the control's window on the calling thread with a client size of width x height.
  bool Create(int width, int height);

  // Stores both colours and computes the band colours; does not repaint.
  void SetColors(COLORREF highlight, COLORREF base);
  void Start(std::uint32_t intervalMs);
  void Stop();
  // Draws the control at once and hands the board to the paint sink.
  void Paint();
  void OnTimer(std::uintptr_t id);
  void OnPaint();

  // 1: six vertical strips side by side (the default); 0: six horizontal bands.
  void SetLayout(std::uint32_t layout) { layout_ = layout; }
  // 1: each tick moves the colours one band up (the default); 0: one band down.
  void SetDirection(std::uint32_t direction) { direction_ = direction; }
  void SetPaintSink(std::function<void(const std::uint32_t* argb, int width, int height)> sink) {
    sink_ = std::move(sink);
  }

  COLORREF GetBandColor(int band) const { return band >= 0 && band < kBands ? bands_[band] : 0; }
  bool HasBrushes() const { return brushes_; }
  // The board as painted last: 0xAARRGGBB, row by row.
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override;

 private:
  COLORREF Step(COLORREF colour) const;
  void Rotate();

  std::array<COLORREF, kBands> bands_{};
  COLORREF highlight_ = 0;
  COLORREF base_ = 0xFFFFFF;
  bool brushes_ = false;  // the band colours have been set
  std::uint32_t layout_ = 1;
  std::uint32_t direction_ = 1;
  std::uint32_t peak_ = 3;
  std::int32_t redStep_ = 0, greenStep_ = 0, blueStep_ = 0;

  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::function<void(const std::uint32_t*, int, int)> sink_;
};
