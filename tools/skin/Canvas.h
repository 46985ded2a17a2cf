// A small software canvas for drawing the skin: 32-bit pixels (B, G, R, A, straight alpha),
// anti-aliased shapes by supersampling, and text through the platform fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

// 0xAARRGGBB.
using Argb = std::uint32_t;
constexpr Argb Rgb(int r, int g, int b, int a = 255) {
  return Argb(a & 255) << 24 | Argb(r & 255) << 16 | Argb(g & 255) << 8 | Argb(b & 255);
}
Argb Mix(Argb x, Argb y, double t);       // x at t = 0, y at t = 1, alpha included
Argb Shade(Argb c, double factor);        // colour scaled (factor > 1 lightens toward white)
Argb WithAlpha(Argb c, int alpha);

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height, Argb fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint8_t* Row(int y) { return pixels_.data() + std::size_t(y) * width_ * 4; }
  const std::uint8_t* Data() const { return pixels_.data(); }
  std::uint8_t* Data() { return pixels_.data(); }
  Argb At(int x, int y) const;
  void Set(int x, int y, Argb c);

  // Source-over blend of `c` at coverage `cover` (0..1).
  void Blend(int x, int y, Argb c, double cover = 1.0);
  void Fill(Argb c);
  void FillRect(int x, int y, int w, int h, Argb c);
  // Vertical gradient, top to bottom.
  void GradientRect(int x, int y, int w, int h, Argb top, Argb bottom);
  void Frame(int x, int y, int w, int h, Argb c, int thickness = 1);
  // Any shape given by an inside test on continuous coordinates (pixel centres at +0.5),
  // limited to the box, 4x4 samples per pixel.
  void FillShape(double x0, double y0, double x1, double y1, const std::function<bool(double, double)>& inside,
                 Argb c);
  void FillRoundRect(double x, double y, double w, double h, double r, Argb c);
  void FillEllipse(double cx, double cy, double rx, double ry, Argb c);
  void FillPolygon(const std::vector<std::pair<double, double>>& points, Argb c);
  void Line(double x0, double y0, double x1, double y1, double width, Argb c);
  // Copies `src` over this canvas at (x, y), blended.
  void Draw(const Canvas& src, int x, int y);
  // Copies a region of `src` scaled into the rectangle (box filter), blended.
  void DrawScaled(const Canvas& src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
  Canvas Crop(int x, int y, int w, int h) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

struct TextStyle {
  int size = 14;
  int weight = 400;
  Argb colour = Rgb(0, 0, 0);
  std::string face;  // GBK; empty = the bold CJK face used for labels
  Argb outline = 0;  // non-zero: a 1-px halo in this colour
};

// Coverage of a GBK text at the font's own advances: a canvas of the text's extent in `style.colour`.
Canvas RenderText(std::string_view gbk, const TextStyle& style);
// Text centred in the box, scaled down (never up) to fit it.
// With `cellRows`, the font cell's rows are kept so that glyphs of a strip share one baseline.
void DrawTextFit(Canvas& canvas, int x, int y, int w, int h, std::string_view gbk, const TextStyle& style,
                 bool cellRows = false);

// The GBK characters of a text, one string each.
std::vector<std::string> SplitGbk(std::string_view gbk);

}  // namespace skin
