/*
 * Draws shapes, images and text in software into a buffer of four bytes a pixel, rows packed
 * without padding. Shapes go through FillShape, which turns an inside test into coverage per
 * pixel; shapes, rectangles and copied images all end in Blend, the source-over step. Set and
 * Blend ignore coordinates outside the canvas, so callers may draw partly off it. RenderText puts
 * text on a canvas of its own, which DrawTextFit trims to its ink and copies into a box, shrunk if
 * needed. The only state kept outside the canvases is a font cache, one per thread.
 */
#include "tools/skin/Canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "platform/font/Font.h"

namespace skin {

namespace {

// Shift 24 reads alpha, 16 red, 8 green and 0 blue, each as 0..255.
int Channel(Argb c, int shift) { return int(c >> shift) & 255; }

}  // namespace

// Channels are mixed without weighting by alpha, so opaque white halfway to 0 gives grey at half
// alpha, not faded white.
Argb Mix(Argb x, Argb y, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto m = [&](int shift) { return int(std::lround(Channel(x, shift) * (1 - t) + Channel(y, shift) * t)); };
  return Rgb(m(16), m(8), m(0), m(24));
}

Argb Shade(Argb c, double factor) {
  auto s = [&](int shift) {
    const double v = Channel(c, shift);
    // Up to 1 the factor multiplies; above 1 it closes that share of the gap to 255. A channel of
    // 100 gives 50 at 0.5 and 131 at 1.2.
    return int(std::lround(factor <= 1 ? v * factor : v + (255 - v) * (factor - 1)));
  };
  return Rgb(std::clamp(s(16), 0, 255), std::clamp(s(8), 0, 255), std::clamp(s(0), 0, 255), Channel(c, 24));
}

// The clamp comes before the shift, as an alpha of 300 would otherwise wrap to 44.
Argb WithAlpha(Argb c, int alpha) { return (c & 0xFFFFFFu) | Argb(std::clamp(alpha, 0, 255)) << 24; }

Canvas::Canvas(int width, int height, Argb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(std::size_t(width_) * height_ * 4) {
  // The buffer starts as zeros, which is already transparent, so a fill of 0 needs no pass.
  if (fill) Fill(fill);
}

Argb Canvas::At(int x, int y) const {
  // Reading outside gives transparent 0; Crop relies on it for regions that reach past the edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::uint8_t* p = pixels_.data() + (std::size_t(y) * width_ + x) * 4;
  return Rgb(p[2], p[1], p[0], p[3]);
}

void Canvas::Set(int x, int y, Argb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = pixels_.data() + (std::size_t(y) * width_ + x) * 4;
  p[0] = std::uint8_t(c);
  p[1] = std::uint8_t(c >> 8);
  p[2] = std::uint8_t(c >> 16);
  p[3] = std::uint8_t(c >> 24);
}

void Canvas::Blend(int x, int y, Argb c, double cover) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const double sa = Channel(c, 24) / 255.0 * std::clamp(cover, 0.0, 1.0);
  // Leaving here also keeps oa above zero for the division below.
  if (sa <= 0) return;
  std::uint8_t* p = pixels_.data() + (std::size_t(y) * width_ + x) * 4;
  const double da = p[3] / 255.0;
  const double oa = sa + da * (1 - sa);
  for (int k = 0; k < 3; ++k) {
    const double s = Channel(c, 8 * k);
    // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha. On
    // an empty pixel da is 0 and the source colour comes out unchanged; white at alpha 128 over
    // opaque black gives 128.
    const double v = (s * sa + p[k] * da * (1 - sa)) / oa;
    p[k] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
  }
  p[3] = std::uint8_t(std::lround(oa * 255));
}

void Canvas::Fill(Argb c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) Set(x, y, c);
}

void Canvas::FillRect(int x, int y, int w, int h, Argb c) {
  for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i) Blend(i, j, c);
}

void Canvas::GradientRect(int x, int y, int w, int h, Argb top, Argb bottom) {
  // Dividing by h - 1 makes the last row exactly `bottom`: five rows use t = 0, 0.25, 0.5, 0.75,
  // 1. A single row takes `top` and avoids 0 / 0.
  for (int j = 0; j < h; ++j) FillRect(x, y + j, w, 1, Mix(top, bottom, h > 1 ? double(j) / (h - 1) : 0));
}

void Canvas::Frame(int x, int y, int w, int h, Argb c, int t) {
  FillRect(x, y, w, t, c);
  FillRect(x, y + h - t, w, t, c);
  // The sides leave out the corners, which the bars above have covered; a translucent colour would
  // show darker where it was blended twice.
  FillRect(x, y + t, t, h - 2 * t, c);
  FillRect(x + w - t, y + t, t, h - 2 * t, c);
}

void Canvas::FillShape(double x0, double y0, double x1, double y1,
                       const std::function<bool(double, double)>& inside, Argb c) {
  // The box is rounded outward and then cut to the canvas: 1.2..3.7 visits pixels 1 to 3.
  const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
  const int ix1 = std::min(width_, int(std::ceil(x1))), iy1 = std::min(height_, int(std::ceil(y1)));
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      // A pixel whose corners and centre agree is taken as wholly inside or outside; shapes here
      // are never thinner than a pixel, so only edge pixels are sampled finely.
      const bool c0 = inside(x, y), c1 = inside(x + 1, y), c2 = inside(x, y + 1), c3 = inside(x + 1, y + 1);
      // The centre catches a shape that reaches into the pixel without touching a corner.
      const bool cc = inside(x + 0.5, y + 0.5);
      if (c0 == c1 && c0 == c2 && c0 == c3 && c0 == cc) {
        if (c0) Blend(x, y, c);
        continue;
      }
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
      // Ten of the sixteen samples inside give a coverage of 0.625.
      if (hits) Blend(x, y, c, hits / 16.0);
    }
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double r, Argb c) {
  // A radius above half the shorter side would make the corner arcs overlap.
  r = std::min({r, w / 2, h / 2});
  FillShape(x, y, x + w, y + h, [=](double px, double py) {
    // dx and dy are zero between the corner centres, so only corners are rounded. With a 20 x 20
    // box at 0 and r = 5, point (1, 1) has 16 + 16 > 25 and is out, while (1, 10) has 16 + 0 and
    // is in.
    const double dx = std::max({x + r - px, 0.0, px - (x + w - r)});
    const double dy = std::max({y + r - py, 0.0, py - (y + h - r)});
    return px >= x && px <= x + w && py >= y && py <= y + h && dx * dx + dy * dy <= r * r;
  }, c);
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, Argb c) {
  FillShape(cx - rx, cy - ry, cx + rx, cy + ry, [=](double px, double py) {
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    return u * u + v * v <= 1;
  }, c);
}

void Canvas::FillPolygon(const std::vector<std::pair<double, double>>& pts, Argb c) {
  if (pts.size() < 3) return;
  double x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
  for (auto& p : pts) {
    x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
    y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
  }
  FillShape(x0, y0, x1, y1, [&](double px, double py) {
    bool in = false;
    // Even-odd rule: j trails i, so the first edge is the closing one from the last point to the
    // first.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto& a = pts[i];
      const auto& b = pts[j];
      // Only edges whose ends lie on different sides of py count, so a level edge never reaches
      // the division.
      if ((a.second > py) != (b.second > py) &&
          px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first)
        in = !in;
    }
    return in;
  }, c);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Argb c) {
  const double hw = width / 2;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  FillShape(std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw, std::max(y0, y1) + hw,
            [=](double px, double py) {
              // Clamping t to the segment gives round ends; a line of zero length becomes a dot of
              // diameter `width`.
              double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
              t = std::clamp(t, 0.0, 1.0);
              const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
              return ex * ex + ey * ey <= hw * hw;
            },
            c);
}

void Canvas::Draw(const Canvas& src, int x, int y) {
  for (int j = 0; j < src.height_; ++j)
    for (int i = 0; i < src.width_; ++i) Blend(x + i, y + j, src.At(i, j));
}

void Canvas::DrawScaled(const Canvas& src, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      // Box filter over the source area this pixel covers (premultiplied).
      const double fx0 = sx + double(i) * sw / dw, fx1 = sx + double(i + 1) * sw / dw;
      // With sw = 10 and dw = 4, target column 1 covers source 2.5 to 5.0: half of column 2 and
      // all of 3 and 4.
      const double fy0 = sy + double(j) * sh / dh, fy1 = sy + double(j + 1) * sh / dh;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int v = int(std::floor(fy0)); v < int(std::ceil(fy1)); ++v)
        for (int u = int(std::floor(fx0)); u < int(std::ceil(fx1)); ++u) {
          const double wx = std::min(fx1, u + 1.0) - std::max(fx0, double(u));
          const double wy = std::min(fy1, v + 1.0) - std::max(fy0, double(v));
          const double wgt = wx * wy;
          const Argb c = src.At(u, v);
          const double a = Channel(c, 24) / 255.0;
          // Weighting colour by alpha keeps transparent pixels from darkening the edges.
          acc[0] += Channel(c, 16) * a * wgt;
          acc[1] += Channel(c, 8) * a * wgt;
          acc[2] += Channel(c, 0) * a * wgt;
          acc[3] += a * wgt;
          area += wgt;
        }
      if (area <= 0 || acc[3] <= 0) continue;
      // Alpha is averaged over the whole area, but colour is divided by the summed alpha, which
      // undoes the weighting.
      const double a = acc[3] / area;
      Blend(dx + i, dy + j,
            Rgb(int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(std::lround(a * 255))));
    }
}

Canvas Canvas::Crop(int x, int y, int w, int h) const {
  Canvas out(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.Set(i, j, At(x + i, y + j));
  return out;
}

std::vector<std::string> SplitGbk(std::string_view gbk) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  plat::GbkChar ch = 0;
  // n is the character's length in bytes; a return of 0 ends the walk.
  while (std::size_t n = plat::ReadGbkChar(gbk, pos, &ch)) {
    out.emplace_back(gbk.substr(pos, n));
    pos += n;
  }
  return out;
}

namespace {

// Fonts are opened once per thread: the skin is drawn on several threads.
plat::Font* FontFor(const TextStyle& style) {
  // Entries are never erased, so the returned pointer lasts as long as the thread. A null from
  // Open is kept too and not tried again.
  thread_local std::map<std::tuple<std::string, int, int>, std::unique_ptr<plat::Font>> fonts;
  const std::string face = style.face.empty() ? std::string("黑体") : style.face;
  auto key = std::make_tuple(face, style.size, style.weight);
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    plat::FontSpec fontSpec;
    fontSpec.face = face;
    fontSpec.size = style.size;
    fontSpec.weight = style.weight;
    it = fonts.emplace(key, plat::SystemFonts().Open(fontSpec)).first;
  }
  return it->second.get();
}

}  // namespace

Canvas RenderText(std::string_view gbk, const TextStyle& style) {
  plat::Font* font = FontFor(style);
  if (!font) return Canvas();
  const int size = style.size;
  int width = 0;
  std::vector<std::pair<plat::GbkChar, int>> chars;
  std::size_t pos = 0;
  plat::GbkChar ch = 0;
  while (std::size_t n = plat::ReadGbkChar(gbk, pos, &ch)) {
    const int adv = std::max(font->Advance(ch), 1);
    chars.emplace_back(ch, adv);
    width += adv;
    pos += n;
  }
  // Glyphs may reach past their advance (a J's hook): each gets a wider cell, centred on its own.
  const int bearing = std::max(2, size / 6);
  const int pad = style.outline ? 1 : 0;
  const int coverWidth = width + 2 * bearing;
  std::vector<std::uint8_t> cover(std::size_t(std::max(coverWidth, 1)) * size);
  int pen = 0;
  for (auto& [c, adv] : chars) {
    // Cells overlap by twice the bearing. Advances 8 and 10 with bearing 2 make a mask 22 wide,
    // with cells at 0..11 and 8..21.
    plat::CoverageView view{cover.data() + pen, adv + 2 * bearing, size, coverWidth};
    font->RenderChar(c, adv + 2 * bearing, view);
    pen += adv;
  }
  // From here on width is the row length of the mask, which cov indexes with.
  width = coverWidth;
  Canvas out(width + 2 * pad, size + 2 * pad);
  auto cov = [&](int x, int y) -> double {
    if (x < 0 || y < 0 || x >= width || y >= size) return 0;
    return cover[std::size_t(y) * width + x] / 255.0;
  };
  if (style.outline) {
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        double m = 0;
        // The strongest of the nine neighbours spreads the text by one pixel; the text itself is
        // drawn over this afterwards.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) m = std::max(m, cov(x - pad + dx, y - pad + dy));
        out.Blend(x, y, style.outline, m);
      }
  }
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < width; ++x) out.Blend(x + pad, y + pad, style.colour, cov(x, y));
  return out;
}

void DrawTextFit(Canvas& canvas, int x, int y, int w, int h, std::string_view gbk, const TextStyle& style,
                 bool cellRows) {
  Canvas text = RenderText(gbk, style);
  if (text.Width() == 0 || text.Height() == 0) return;
  // Trim the empty columns and rows so that the ink, not the cell, is centred.
  int left = text.Width(), right = -1, top = text.Height(), bottom = -1;
  for (int j = 0; j < text.Height(); ++j)
    for (int i = 0; i < text.Width(); ++i)
      if (text.At(i, j) >> 24) {
        left = std::min(left, i), right = std::max(right, i);
        top = std::min(top, j), bottom = std::max(bottom, j);
      }
  // Nothing but blanks was drawn, so there is no ink to centre.
  if (right < 0) return;
  if (cellRows) top = 0, bottom = text.Height() - 1;
  const int tw = right - left + 1, th = bottom - top + 1;
  // Ink of 60 x 20 in a box of 30 x 16 takes scale 0.5, becomes 30 x 10 and sits 3 rows down.
  const double scale = std::min({1.0, double(w) / tw, double(h) / th});
  const int dw = std::max(1, int(std::lround(tw * scale))), dh = std::max(1, int(std::lround(th * scale)));
  const int dx = x + (w - dw) / 2, dy = y + (h - dh) / 2;
  if (scale >= 1.0)
    canvas.Draw(text.Crop(left, top, tw, th), dx, dy);
  else
    canvas.DrawScaled(text, left, top, tw, th, dx, dy, dw, dh);
}

}  // namespace skin
