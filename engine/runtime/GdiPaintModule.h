// The painter the host window creates as module 1003: two 32-bit buffers the size of the view
// (background, composition), dirty-rectangle composition with the software blitter (each item
// clipped to the rectangles, so the composition is the final picture), conversion of the changed
// rectangles for 16- and 24-bit displays, and presenting the changed rectangles to the engine
// window.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/LmImageSource.h"
#include "engine/runtime/PaintModule.h"

// A surface a present may copy into instead of the engine window (the stand-in of a device
// context): width x height pixels 0xAARRGGBB, rows without gaps.
struct LmPaintTarget {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

class GdiPaintModule : public PaintModule {
 public:
  GdiPaintModule() = default;
  ~GdiPaintModule() override;

  int Init() override;
  void Uninit() override;
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;
  void Resize(int width, int height) override;
  void Paint(PaintRequest* request) override;
  void DrawItem(PaintItem* item, CLmImageSource* drawable) override;
  int LoadImage(const ResourceKey* key) override;
  void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) override;
  void FillBackground(std::uint32_t colour) override;
  void GetBackBuffer(BlitTarget* out) override;
  void CopyImageDesc(ImageDesc* out, const ImageDesc* source) override;
  void FreeImageDesc(ImageDesc* desc) override;

  // Virtual operations added here, in slot order.
  virtual void DrawImageView(PaintItem* item, CLmImageSource* drawable);
  // Copies the whole bitmap to the target; to the engine window (when it is null) goes what is
  // marked for painting.
  virtual void Present(LmPaintTarget* target);
  // Converts the whole picture for the display depth (a paint converts its rectangles itself).
  virtual void FlushToBitmap();

  // The buffers, for the painter's tests and the screenshot.
  const std::uint32_t* Background() const { return background_.data(); }
  const std::uint32_t* Final() const { return composition_.data(); }
  // What the window shows: the composition itself on a 32-bit display.
  const std::uint32_t* Bitmap() const {
    return displayBits_ == 32 ? composition_.data() : bitmap_.empty() ? nullptr : bitmap_.data();
  }
  // Pixels copied from the background and handed to the display so far (what paints cost).
  std::uint64_t CopiedPixels() const { return copiedPixels_; }
  const std::vector<std::uint8_t>& DisplayBuffer() const { return displayBuffer_; }
  // The display depth the bitmap is converted to (32 on this platform; 16 and 24 as the
  // program's old displays had them).
  void SetDisplayBits(int bits) { displayBits_ = bits; }

 private:
  void ClipToView(LmRect* rect) const;
  void CopyRectPixels(LmRect* rect, const std::uint32_t* source, std::uint32_t* destination);
  void ConvertRect(const LmRect& rect);

  std::vector<std::uint32_t> background_, composition_;
  std::vector<std::uint8_t> displayBuffer_;
  std::vector<std::uint32_t> bitmap_;  // 16 and 24 bits: what the window shows when it paints
  LmRect clip_{};  // the rectangle being composed
  bool clipping_ = false;
  std::uint64_t copiedPixels_ = 0;
};

// 5-6-5 and B,G,R packing of one 0xAARRGGBB pixel, as the 16- and 24-bit displays take it.
inline std::uint16_t PackPixel565(std::uint32_t p) {
  return static_cast<std::uint16_t>((((p >> 16) & 0xF8) << 8) | (((p >> 8) & 0xFC) << 3) | ((p & 0xFF) >> 3));
}
