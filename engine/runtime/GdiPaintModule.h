// The painter the host window creates as module 1003: three 32-bit buffers the size of the view
// (background, composition, final), dirty-rectangle composition with the software blitter, the
// final picture pushed into a display bitmap, and presenting that bitmap to the engine window.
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
  // Copies the whole bitmap to the target, or to the engine window when it is null.
  virtual void Present(LmPaintTarget* target);
  virtual void FlushToBitmap();

  // The buffers, for the painter's tests and the screenshot.
  const std::uint32_t* Background() const { return background_.data(); }
  const std::uint32_t* Final() const { return final_.data(); }
  const std::uint32_t* Bitmap() const { return bitmap_.data(); }
  const std::vector<std::uint8_t>& DisplayBuffer() const { return displayBuffer_; }
  // The display depth the bitmap is converted to (32 on this platform; 16 and 24 as the
  // program's old displays had them).
  void SetDisplayBits(int bits) { displayBits_ = bits; }

 private:
  void CopyRectPixels(LmRect* rect, const std::uint32_t* source, std::uint32_t* destination);

  std::vector<std::uint32_t> background_, composition_, final_;
  std::vector<std::uint8_t> displayBuffer_;
  std::vector<std::uint32_t> bitmap_;  // what the window shows when it paints
};

// 5-6-5 and B,G,R packing of one 0xAARRGGBB pixel, as the 16- and 24-bit displays take it.
inline std::uint16_t PackPixel565(std::uint32_t p) {
  return static_cast<std::uint16_t>((((p >> 16) & 0xF8) << 8) | (((p >> 8) & 0xFC) << 3) | ((p & 0xFF) >> 3));
}
