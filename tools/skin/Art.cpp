// The drawings: plain shapes, gradients and baked-in labels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/skin/Skin.h"

namespace skin {

namespace {

// Turns an ImageSpec into finished frames: DrawImage switches on the art kind and calls the
// matching helper once per frame, with the frame number serving as card id, button state or
// animation step, while Banner and Rows build their whole list themselves. Helpers paint back to
// front on a fresh Canvas, so the order of calls inside them is the order of the layers. They
// share only constant tables and colours, and the noise depends on nothing but coordinates and a
// seed, so nothing carries over from one picture to the next. DrawAdvertBack and
// DrawWaitDialogBack stand apart, with fixed sizes and no spec. Coordinates are pixels with y
// growing downward.
constexpr double kPi = 3.14159265358979323846;
constexpr Argb kWhite = Rgb(255, 255, 255);
constexpr Argb kInk = Rgb(28, 32, 30);
constexpr Argb kCardRed = Rgb(200, 24, 32);
constexpr Argb kCardBlack = Rgb(24, 24, 28);
constexpr Argb kPanel = Rgb(240, 248, 240);
constexpr Argb kPanelEdge = Rgb(46, 104, 70);
constexpr Argb kChrome = Rgb(22, 64, 42);
constexpr Argb kGoldText = Rgb(244, 214, 120);
constexpr Argb kDarkPanel = Rgb(18, 58, 38);
constexpr Argb kDarkPanelBand = Rgb(26, 72, 48);

// Empty fields are kept, because callers go by position: "|100:66:x" gives an empty first field
// and then the label, which Panel reads as no title. An empty text gives one empty string, so the
// result always has an element.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    // For the last field bar is npos, and npos - start is still at least the length that remains,
    // so substr takes the rest of the text.
    out.push_back(text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Strip tokens: '|'-separated when there is a '|', otherwise one per character.
std::vector<std::string> Tokens(const std::string& text) {
  // A set with a token of several characters needs the bars: "10|J" gives "10" and "J", while
  // "10J" goes to the split by character.
  return text.find('|') == std::string::npos ? SplitGbk(text) : SplitBars(text);
}

// A small deterministic noise for cloth and patterns.
double Noise(int x, int y, int seed = 0) {
  // The arithmetic is unsigned so that the products wrap in a defined way; the same sums in int
  // could overflow, which is undefined.
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Multiplication carries only upward, so the high half is folded into the low bits before those
  // are taken as the result.
  h ^= h >> 16;
  // Sixteen bits divided by 65535 give a value from 0 to 1 with both ends possible, which Felt can
  // use directly as a mixing weight.
  return (h & 0xFFFF) / 65535.0;
}

// ---- Suits, in a box centred on (cx, cy) of half-size r; `flip` turns the pip upside down.
bool InsideSuit(int suit, double u, double v) {
  // u, v in [-1, 1], v downward.
  auto circle = [](double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  // The numbers are those CardFace gets from id / 13: 0 diamond, 1 club, 2 heart, 3 spade. The
  // club is the default, so a suit out of range is drawn as a club too.
  switch (suit) {
    case 0:  // diamond
      // The half-width falls evenly from 0.78 at the middle to 0 at the top and bottom points; at
      // v = 0.5 it is 0.39.
      return std::abs(u) / 0.78 + std::abs(v) <= 1.0;
    case 2: {  // heart
      if (circle(u, v, -0.46, -0.38, 0.5) || circle(u, v, 0.46, -0.38, 0.5)) return true;
      // The lower part narrows from a half-width of 0.95 at v = -0.3 to 0 at v = 0.95. The two
      // lobes reach 0.46 + 0.5 = 0.96, so the sides run on from them almost without a step.
      return v >= -0.3 && v <= 0.95 && std::abs(u) <= 0.95 * (0.95 - v) / 1.25;
    }
    case 3: {  // spade
      if (circle(u, v, -0.44, 0.22, 0.44) || circle(u, v, 0.44, 0.22, 0.44)) return true;
      // The blade is a triangle with its point at v = -0.95. At v = 0.3 its half-width is 0.86 *
      // 1.25 / 1.2, about 0.90, close to the 0.88 that the lobes reach.
      if (v <= 0.3 && v >= -0.95 && std::abs(u) <= 0.86 * (v + 0.95) / 1.2) return true;
      // The stem flares from a half-width of 0.08 at v = 0.2 to 0.38 at v = 0.98, and starts
      // inside the lobes so that no gap shows.
      return v >= 0.2 && v <= 0.98 && std::abs(u) <= 0.08 + 0.3 * (v - 0.2) / 0.78;
    }
    default: {  // club
      if (circle(u, v, 0, -0.5, 0.38) || circle(u, v, -0.5, 0.12, 0.38) || circle(u, v, 0.5, 0.12, 0.38))
        return true;
      // The three leaves leave the middle open: their centres lie 0.5 or more from the origin and
      // their radius is 0.38. This small circle closes the hole.
      if (circle(u, v, 0, 0.0, 0.22)) return true;
      return v >= 0.0 && v <= 0.98 && std::abs(u) <= 0.07 + 0.3 * v;
    }
  }
}

void DrawSuit(Canvas& c, int suit, double cx, double cy, double r, Argb colour, bool flip = false) {
  c.FillShape(cx - r, cy - r, cx + r, cy + r, [=](double x, double y) {
    // Brings the pixel into the unit box that InsideSuit works in, so one set of proportions
    // serves a 3 px mark and a large ace. r is a divisor and must be above zero. Flipping negates
    // v only, which mirrors the pip top to bottom.
    const double u = (x - cx) / r, v = (y - cy) / r;
    return InsideSuit(suit, u, flip ? -v : v);
  }, colour);
}

void Star(Canvas& c, double cx, double cy, double r, Argb colour) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, starting at -90 degrees, which is straight up because y grows
    // downward. Even points lie on the outer radius and odd ones at 0.42 of it, which gives five
    // rays.
    const double a = -kPi / 2 + i * kPi / 5;
    const double rr = (i % 2) ? r * 0.42 : r;
    pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  c.FillPolygon(pts, colour);
}

// ---- Cards.
const char* const kRanks[13] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};

// Sizes for the index in a card's corner: the width of its column, the height of the rank, and the
// half-size of the small suit pip below it.
struct CardMetrics {
  int cornerW, rankH, suitR;
};

// Each limit belongs to the smaller size: a card 71 px wide gets a 13 px column, one of 72 px gets
// 15. CardFace starts its centre area to the right of this column, so a wider column makes the
// pips smaller.
CardMetrics MetricsFor(int w) {
  if (w <= 50) return {11, 12, 5};
  if (w <= 71) return {13, 14, 6};
  if (w <= 82) return {15, 16, 6};
  return {19, 19, 8};
}

// The white sheet lies 1 px inside the grey one, with a radius smaller by 1, so the grey shows as
// an even line round the corners as well. The radius is w / 12 but at least 3: 5.9 at width 71,
// and 3 at 36 or less.
Canvas CardBase(int w, int h) {
  Canvas c(w, h);
  const double r = std::max(3.0, w / 12.0);
  c.FillRoundRect(0, 0, w, h, r, Rgb(120, 120, 120));
  c.FillRoundRect(1, 1, w - 2, h - 2, r - 1, kWhite);
  return c;
}

// Ids 0 to 51 are suit * 13 + rank, with rank 0 the two and rank 12 the ace; 52 is the small joker
// and 53 the big one. Id 37 gives suit 2 and rank 11, the king of hearts. Jokers, court cards,
// aces and number cards each return from their own part.
Canvas CardFace(int w, int h, int id) {
  Canvas c = CardBase(w, h);
  const CardMetrics m = MetricsFor(w);
  TextStyle rankStyle;
  rankStyle.size = m.rankH + 4;
  rankStyle.weight = 700;
  // Jokers must leave before the division below: id 52 would give suit 4 and rank 0, which would
  // be drawn as a two of clubs.
  if (id >= 52) {
    const bool big = id == 53;
    const Argb col = big ? kCardRed : kCardBlack;
    TextStyle s = rankStyle;
    s.colour = col;
    s.size = m.rankH;
    DrawTextFit(c, 2, 2, m.cornerW, m.rankH - 1, big ? "大" : "小", s);
    DrawTextFit(c, 2, 2 + m.rankH, m.cornerW, m.rankH - 1, "王", s);
    // The star's centre is moved right by a quarter of the index column, because the corner label
    // takes up the left side.
    const double cx = w / 2.0 + m.cornerW / 4.0, cy = h * 0.44;
    Star(c, cx, cy, w * 0.26, big ? Rgb(230, 60, 40) : Rgb(60, 60, 70));
    Star(c, cx, cy, w * 0.13, big ? Rgb(255, 210, 60) : Rgb(200, 200, 210));
    TextStyle j;
    j.size = std::max(10, w / 5);
    j.weight = 700;
    j.colour = col;
    DrawTextFit(c, m.cornerW + 2, int(h * 0.70), w - m.cornerW - 6, int(h * 0.22), big ? "大王" : "小王", j);
    return c;
  }
  const int suit = id / 13, rank = id % 13;
  const Argb col = (suit == 0 || suit == 2) ? kCardRed : kCardBlack;
  rankStyle.colour = col;
  // The index sits in the top-left strip that stays visible when cards overlap.
  DrawTextFit(c, 1, 2, m.cornerW, m.rankH, kRanks[rank], rankStyle);
  // The pip is centred in the index column and its box starts 2 px under the rank. At width 71 the
  // column is 13, the rank 14 high and the pip radius 6, so the centre is (7.5, 24) and the pip
  // covers y 18 to 30.
  DrawSuit(c, suit, 1 + m.cornerW / 2.0, 2 + m.rankH + 2 + m.suitR, m.suitR, col);

  // The centre.
  const double left = m.cornerW + 3, right = w - 4, top = h * 0.10, bottom = h * 0.90;
  // The area for the centre drawing, right of the index column. A card of 71 by 96 gives left 16,
  // right 67 and so iw 51, with top 9.6, bottom 86.4 and ih 76.8.
  const double iw = right - left, ih = bottom - top;
  if (rank >= 9 && rank <= 11) {  // J, Q, K: a framed court panel with a big letter
    c.FillRoundRect(left, top, iw, ih, 3, Mix(col, kWhite, 0.86));
    c.Frame(int(left), int(top), int(iw), int(ih), Mix(col, kWhite, 0.35));
    TextStyle big;
    big.size = int(ih * 0.5);
    big.weight = 700;
    big.colour = col;
    DrawTextFit(c, int(left) + 2, int(top + ih * 0.22), int(iw) - 4, int(ih * 0.5), kRanks[rank], big);
    const double pr = std::min(iw, ih) * 0.12;
    DrawSuit(c, suit, left + iw / 2, top + pr + 3, pr, col);
    // The lower pip is as far from the bottom as the upper one is from the top, and turned over,
    // so the pair mirrors about the middle of the panel.
    DrawSuit(c, suit, left + iw / 2, bottom - pr - 3, pr, col, true);
    return c;
  }
  if (rank == 12) {  // ace: one big pip
    DrawSuit(c, suit, left + iw / 2, top + ih / 2, std::min(iw, ih) * 0.36, col);
    return c;
  }
  // Number cards: the usual pip layouts, lower pips turned.
  const int n = rank + 2;
  // Positions are fractions of the pip field: (0, 0) is the top left pip and (1, 1) the bottom
  // right one. Pixels come in only at the end, so the layouts hold for every card size.
  std::vector<std::pair<double, double>> pips;
  auto add = [&](double x, double y) { pips.emplace_back(x, y); };
  auto corners4 = [&] { add(0, 0), add(1, 0), add(0, 1), add(1, 1); };
  switch (n) {
    case 2: add(0.5, 0), add(0.5, 1); break;
    case 3: add(0.5, 0), add(0.5, 0.5), add(0.5, 1); break;
    case 4: corners4(); break;
    case 5: corners4(), add(0.5, 0.5); break;
    case 6: corners4(), add(0, 0.5), add(1, 0.5); break;
    case 7: corners4(), add(0, 0.5), add(1, 0.5), add(0.5, 0.25); break;
    case 8: corners4(), add(0, 0.5), add(1, 0.5), add(0.5, 0.25), add(0.5, 0.75); break;
    case 9:
      // Four rows at 0, 1/3, 2/3 and 1 in two columns make eight pips; the one in the middle is
      // the ninth.
      for (int k = 0; k < 4; ++k) add(0, k / 3.0), add(1, k / 3.0);
      add(0.5, 0.5);
      break;
    default:
      for (int k = 0; k < 4; ++k) add(0, k / 3.0), add(1, k / 3.0);
      // The two extra pips stand in the middle column at 1/6 and 5/6, halfway between the first
      // two rows and the last two.
      add(0.5, 1 / 6.0), add(0.5, 5 / 6.0);
      break;
  }
  // Whichever of width and height is tighter sets the radius. With four rows it is at most ih / 9:
  // the rows are then 7/27 of ih apart, about 0.26, against a pip height of 0.22, so they do not
  // touch. On the 71 by 96 card a nine gets 8.5 and a six about 11.
  const double pr = std::min(iw / 4.6, ih / (n >= 9 ? 9.0 : 7.0));
  // The field is pulled in by one radius on each side, as the fractions mark pip centres; without
  // it the outer pips would stick out of the centre area.
  const double px0 = left + pr + 1, px1 = right - pr - 1, py0 = top + pr, py1 = bottom - pr;
  // The test below is strict, so pips on the middle line (v = 0.5) stay upright and only those
  // under it are turned.
  for (auto& [u, v] : pips)
    DrawSuit(c, suit, px0 + u * (px1 - px0), py0 + v * (py1 - py0), pr, col, v > 0.5);
  return c;
}

Canvas CardBack(int w, int h) {
  Canvas c = CardBase(w, h);
  const double r = std::max(2.0, w / 14.0);
  const int inset = std::max(3, w / 14);
  const Argb a = Rgb(36, 72, 150), b = Rgb(24, 48, 110);
  c.FillRoundRect(inset, inset, w - 2 * inset, h - 2 * inset, r, a);
  // A lattice of diamonds.
  const double step = std::max(6.0, w / 7.0);
  // Each cell is step wide and gets a diamond about its centre. fmod keeps the sign of its first
  // argument, so ten steps are added to keep that positive; taking off half a step then puts zero
  // at the cell's centre. At width 71 the step is 10.1 px and a diamond reaches 3.2 px from its
  // centre.
  c.FillShape(inset, inset, w - inset, h - inset, [=](double x, double y) {
    const double u = std::fmod(x - inset + step * 10, step) - step / 2;
    const double v = std::fmod(y - inset + step * 10, step) - step / 2;
    return std::abs(u) + std::abs(v) < step * 0.32;
  }, b);
  // Draws the pale rim of the inner panel. dx and dy measure how far a point lies beyond the
  // centre of the nearest corner arc and are 0 along the straight sides, so d <= rr rounds the
  // corners, and the edge test keeps the outer 1.4 px. It comes after the lattice to cover
  // diamonds cut off at the border.
  c.FillShape(inset, inset, w - inset, h - inset, [=](double x, double y) {
    const double rr = r;
    const double dx = std::max({inset + rr - x, 0.0, x - (w - inset - rr)});
    const double dy = std::max({inset + rr - y, 0.0, y - (h - inset - rr)});
    const double d = std::sqrt(dx * dx + dy * dy);
    const bool inBox = x >= inset && y >= inset && x <= w - inset && y <= h - inset && d <= rr;
    const double edge = std::min({x - inset, y - inset, w - inset - x, h - inset - y});
    return inBox && edge < 1.4;
  }, Rgb(220, 228, 255));
  c.FillEllipse(w / 2.0, h / 2.0, w * 0.22, w * 0.22, Rgb(240, 200, 80));
  TextStyle s;
  s.size = std::max(10, w / 4);
  s.weight = 700;
  s.colour = Rgb(120, 30, 20);
  DrawTextFit(c, int(w * 0.3), int(h / 2.0 - w * 0.15), int(w * 0.4), int(w * 0.3), "50K", s);
  return c;
}

// ---- Buttons.
void DrawSymbol(Canvas& c, const std::string& sym, double x, double y, double w, double h, Argb col) {
  // The symbol is scaled to the shorter side and centred, so it keeps its shape on a wide button:
  // at 20 by 20 r is 6.4 and the line about 2.2 px thick. A name that matches no branch draws
  // nothing.
  const double cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) * 0.32;
  const double lw = std::max(1.4, std::min(w, h) / 9);
  if (sym == "@close") {
    c.Line(cx - r, cy - r, cx + r, cy + r, lw * 1.2, col);
    c.Line(cx - r, cy + r, cx + r, cy - r, lw * 1.2, col);
  } else if (sym == "@min") {
    c.Line(cx - r, cy + r * 0.6, cx + r, cy + r * 0.6, lw * 1.3, col);
  } else if (sym == "@max") {
    c.Frame(int(cx - r), int(cy - r), int(2 * r + 1), int(2 * r + 1), col, 1);
    c.FillRect(int(cx - r), int(cy - r), int(2 * r + 1), 2, col);
  } else if (sym == "@restore") {
    // The rear window stands 2 px right of the front one and 3 px above it; the front one is drawn
    // last and so lies on top.
    const double s = r * 0.75;
    c.Frame(int(cx - r + 2), int(cy - r), int(2 * s), int(2 * s), col, 1);
    c.FillRect(int(cx - r), int(cy - r + 3), int(2 * s), int(2 * s), 0);
    Canvas box(int(2 * s), int(2 * s));
    box.Frame(0, 0, box.Width(), box.Height(), col, 1);
    c.Draw(box, int(cx - r), int(cy - r + 3));
  } else if (sym == "@up" || sym == "@down" || sym == "@left" || sym == "@right" || sym == "@play") {
    std::vector<std::pair<double, double>> p;
    // The tip is 0.65 t from the centre and the base 0.55 t on the other side. "@play" shares the
    // triangle of "@right", so a change to one shows in both.
    const double t = r * 0.95;
    if (sym == "@up") p = {{cx - t, cy + t * 0.55}, {cx + t, cy + t * 0.55}, {cx, cy - t * 0.65}};
    if (sym == "@down") p = {{cx - t, cy - t * 0.55}, {cx + t, cy - t * 0.55}, {cx, cy + t * 0.65}};
    if (sym == "@left") p = {{cx + t * 0.55, cy - t}, {cx + t * 0.55, cy + t}, {cx - t * 0.65, cy}};
    if (sym == "@right" || sym == "@play") p = {{cx - t * 0.55, cy - t}, {cx - t * 0.55, cy + t}, {cx + t * 0.65, cy}};
    c.FillPolygon(p, col);
  } else if (sym == "@pause") {
    c.FillRect(int(cx - r), int(cy - r), int(r * 0.7), int(2 * r), col);
    // The bars run from -r to -0.3 r and from 0.3 r to r, leaving a gap of 0.6 r about the centre.
    c.FillRect(int(cx + r * 0.3), int(cy - r), int(r * 0.7), int(2 * r), col);
  } else if (sym == "@stop") {
    c.FillRect(int(cx - r * 0.8), int(cy - r * 0.8), int(r * 1.6), int(r * 1.6), col);
  } else if (sym == "@prev" || sym == "@next") {
    const double t = r * 0.8, dir = sym == "@next" ? 1 : -1;
    for (int k = 0; k < 2; ++k) {
      // The two triangles are 1.2 t long with centres 1.1 t apart, so they overlap by 0.1 t and
      // read as one sign. dir turns every horizontal offset round, which makes "@prev" the mirror
      // image of "@next".
      const double ox = cx + dir * (k == 0 ? -t * 0.55 : t * 0.55);
      c.FillPolygon({{ox - dir * t * 0.6, cy - t}, {ox - dir * t * 0.6, cy + t}, {ox + dir * t * 0.6, cy}}, col);
    }
  } else if (sym == "@smile") {
    c.FillEllipse(cx, cy, r * 1.2, r * 1.2, Rgb(255, 214, 64));
    c.FillEllipse(cx - r * 0.45, cy - r * 0.3, r * 0.16, r * 0.22, kInk);
    c.FillEllipse(cx + r * 0.45, cy - r * 0.3, r * 0.16, r * 0.22, kInk);
    // The mouth is a ring between 0.5 r and 0.75 r, cut off above cy + 0.1 r so that only its
    // lower arc is left. The face has colours of its own, so the ink passed in for a disabled
    // button does not change it.
    c.FillShape(cx - r, cy, cx + r, cy + r, [=](double px, double py) {
      const double d = std::hypot(px - cx, py - (cy - r * 0.1));
      return py > cy + r * 0.1 && d < r * 0.75 && d > r * 0.5;
    }, kInk);
  }
}

// state is the frame number: 0 normal, 1 hover, 2 pressed, 3 disabled. A spec without a colour
// gets the default green. The disabled state replaces the base with grey whatever the spec says,
// so disabled buttons of different colours share one look.
Canvas ButtonFrame(const ImageSpec& s, int state) {
  const int w = s.width, h = s.height;
  Canvas c(w, h);
  Argb base = s.colour ? s.colour : Rgb(34, 120, 72);
  if (state == 1) base = Shade(base, 1.22);
  if (state == 2) base = Shade(base, 0.72);
  if (state == 3) base = Rgb(150, 154, 150);
  // The corner radius is 5 but never more than a quarter of either side: a button 12 px high gets
  // 3.
  const double r = std::min({5.0, w / 4.0, h / 4.0});
  c.FillRoundRect(0, 0, w, h, r, Shade(base, 0.5));
  // Body with a light top and a dark bottom; pressed turns it round.
  Canvas body(w - 2, h - 2);
  const Argb top = state == 2 ? Shade(base, 0.85) : Shade(base, 1.35);
  const Argb bottom = state == 2 ? Shade(base, 1.1) : Shade(base, 0.82);
  body.GradientRect(0, 0, w - 2, h - 2, top, bottom);
  // GradientRect paints square corners, so a round mask is drawn apart and its alpha, the top
  // eight bits, is copied into each pixel of the body. The body then goes on at (1, 1), and the
  // darker round shape below it shows as a 1 px edge.
  Canvas mask(w - 2, h - 2);
  mask.FillRoundRect(0, 0, w - 2, h - 2, std::max(1.0, r - 1), kWhite);
  for (int y = 0; y < body.Height(); ++y)
    for (int x = 0; x < body.Width(); ++x) body.Set(x, y, WithAlpha(body.At(x, y), int(mask.At(x, y) >> 24)));
  c.Draw(body, 1, 1);
  if (state == 1) {  // hover: a gold rim
    Canvas rim(w, h);
    // The same corner test as on the card back, with a band of 1.5 px. The rim is laid on before
    // the label, so the label stays on top of it.
    rim.FillShape(0, 0, w, h, [=](double x, double y) {
      const double e = std::min({x, y, w - x, h - y});
      const double dx = std::max({r - x, 0.0, x - (w - r)}), dy = std::max({r - y, 0.0, y - (h - r)});
      return e < 1.5 && dx * dx + dy * dy <= r * r;
    }, Rgb(255, 220, 110));
    c.Draw(rim, 0, 0);
  }
  if (s.text.empty()) return c;
  // A pressed button moves its label or symbol 1 px right and down to match the reversed shading.
  const int shift = state == 2 ? 1 : 0;
  const Argb ink = state == 3 ? Rgb(212, 214, 212) : kWhite;
  // A leading '@' always means a drawn symbol, so a label that starts with it cannot appear as
  // text.
  if (s.text[0] == '@') {
    DrawSymbol(c, s.text, shift, shift, w, h, ink);
    return c;
  }
  TextStyle t;
  // The text size follows the height within limits: 28 px gives 16, 20 px gives the minimum of 10,
  // and from 34 px on it stays at 22.
  t.size = std::clamp(h - 12, 10, 22);
  t.weight = 700;
  t.colour = ink;
  t.outline = state == 3 ? 0 : Shade(base, 0.45);
  DrawTextFit(c, 3 + shift, 2 + shift, w - 6, h - 4, s.text, t);
  return c;
}

// ---- Panels and boards.
Canvas Panel(const ImageSpec& s) {
  // The text is a title followed by labels, as in "Title|100:66:Name", where the numbers are the
  // pixel position of the label's centre. The title may be empty, and a panel with at least one
  // label also gets the table lines.
  const int w = s.width, h = s.height;
  Canvas c(w, h);
  // Style 1 is a dark board: the program writes light text and light digits on it.
  const bool dark = s.style == 1;
  c.FillRoundRect(0, 0, w, h, 8, kPanelEdge);
  c.FillRoundRect(2, 2, w - 4, h - 4, 6, dark ? kDarkPanel : kPanel);
  const auto parts = s.text.empty() ? std::vector<std::string>{} : SplitBars(s.text);
  if (!parts.empty() && !parts[0].empty()) {
    c.FillRoundRect(2, 2, w - 4, 30, 6, Rgb(60, 130, 88));
    // The band above is rounded at all four corners. This square strip covers its last 10 px, so
    // that it ends in a straight edge and is round only at the top.
    c.FillRect(2, 22, w - 4, 10, Rgb(60, 130, 88));
    TextStyle t;
    t.size = 16;
    t.weight = 700;
    t.colour = kGoldText;
    DrawTextFit(c, 8, 4, w - 16, 24, parts[0], t);
  }
  // Style 2: a dark band under the title for the status line the program writes in light
  // colours (the match list bar's sign-up count and round clock, 20 px high from y 57).
  if (s.style == 2) c.FillRect(6, 55, w - 12, 24, kDarkPanel);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const std::size_t a = p.find(':'), b = p.find(':', a + 1);
    // A label without two colons is skipped. If the first is absent, a + 1 wraps to 0 and the
    // second search simply fails as well. Only the first two colons separate, so "100:66:a:b"
    // prints "a:b". The two numbers must parse, as std::stoi throws otherwise.
    if (a == std::string::npos || b == std::string::npos) continue;
    const int x = std::stoi(p.substr(0, a)), y = std::stoi(p.substr(a + 1, b - a - 1));
    TextStyle t;
    t.size = 14;
    t.weight = 700;
    t.colour = dark ? kGoldText : Rgb(40, 90, 60);
    // The label is rendered first because its size is needed to centre it on the given point; it
    // is not fitted to a box as the title is.
    Canvas text = RenderText(p.substr(b + 1), t);
    c.Draw(text, x - text.Width() / 2, y - text.Height() / 2);
  }
  if (parts.size() > 1 && dark) {
    // A table of four rows of 40 px from y 87, a portrait at the left of each: every second row
    // a shade lighter, and a rule between the two partnerships' pairs of rows.
    for (int r = 1; r < 4; r += 2) c.FillRect(24, 86 + 40 * r, w - 48, 40, kDarkPanelBand);
    // y 166 is the first row's top at 86 plus two rows of 40. The lighter bands start at 126 and
    // 206, so the rule lies where the second row ends and the third begins.
    c.FillRect(24, 86 + 80, w - 48, 1, kPanelEdge);
  } else if (parts.size() > 1) {  // a table: ruled rows under the headings
    for (int r = 0; r < 4; ++r) c.FillRect(24, 87 + 40 * r + 20, w - 48, 1, Rgb(196, 216, 200));
  }
  return c;
}

// The style chooses the kind of board: 1 an emblem, 2 running dots, 3 several lines, 4 a caption
// that grows in, and any other value a pulsing caption. Animation needs more than one frame; a
// single frame is drawn at full size and strength. The board itself is the same in each frame, and
// only the caption changes.
std::vector<Canvas> Banner(const ImageSpec& s) {
  const int w = s.width, h = s.height;
  std::vector<Canvas> frames;
  if (s.clearTop > 0) {
    // The board in the lower band only; the program puts something over the clear rows above.
    ImageSpec band = s;
    // Clearing this ends the recursion after one level. With a height of 100 and 40 clear rows the
    // inner board is 60 high and is drawn at y 40. The lower limit of 1 below keeps the height
    // positive when the clear rows take up everything.
    band.clearTop = 0;
    band.height = std::max(1, h - s.clearTop);
    for (Canvas& inner : Banner(band)) {
      Canvas c(w, h);
      c.Draw(inner, 0, s.clearTop);
      frames.push_back(std::move(c));
    }
    return frames;
  }
  const auto lines = SplitBars(s.text);
  for (int f = 0; f < s.frames; ++f) {
    Canvas c(w, h);
    if (s.style == 1) {  // faint emblem on the cloth
      c.FillEllipse(w / 2.0, h / 2.0, w / 2.0 - 2, h / 2.0 - 2, Rgb(255, 255, 255, 18));
      c.FillShape(0, 0, w, h, [=](double x, double y) {
        const double u = (x - w / 2.0) / (w / 2.0 - 2), v = (y - h / 2.0) / (h / 2.0 - 2);
        // The coordinates are scaled so that the ellipse's edge is at 1. d is the squared
        // distance, so 0.88 stands for about 0.94 of the radius, and the ring takes the outer 6
        // percent.
        const double d = u * u + v * v;
        return d <= 1 && d >= 0.88;
      }, Rgb(255, 255, 255, 40));
      TextStyle t;
      t.size = h / 3;
      t.weight = 700;
      t.colour = s.colour;
      DrawTextFit(c, w / 6, h / 4, w * 2 / 3, h / 2, s.text, t);
      frames.push_back(std::move(c));
      continue;
    }
    // A spec without a colour gets a translucent dark green, and its gold line below is then
    // stronger, with alpha 160 in place of 60.
    const Argb fill = s.colour ? s.colour : Rgb(10, 40, 24, 200);
    c.FillRoundRect(0, 0, w, h, std::min(10, h / 3), fill);
    c.FillShape(0, 0, w, h, [=](double x, double y) {
      const double e = std::min({x, y, w - x, h - y});
      return e >= 1.5 && e < 3.0;
    }, Rgb(240, 206, 110, s.colour ? 60 : 160));
    double alpha = 1.0, scale = 1.0;
    std::string suffix;
    if (s.frames > 1) {
      if (s.style == 4) {  // played once: grows in and settles
        // t runs from 0 on the first frame to 1 on the last; the check for more than one frame
        // keeps the divisor above zero. Full strength is reached at t = 0.5 and full size at
        // 0.625, so of nine frames the last four, 5 to 8, look alike and the caption rests.
        const double t = double(f) / (s.frames - 1);
        scale = 0.55 + 0.45 * std::min(1.0, t * 1.6);
        alpha = std::min(1.0, 0.3 + t * 1.4);
      } else if (s.style == 2) {  // looped: running dots
        static const char* dots[] = {"", ".", "..", "..."};
        // The dots repeat every four frames, so the loop closes without a jump when the frame
        // count is a multiple of four.
        suffix = dots[f % 4];
      } else {  // a pulse
        // With four frames the strength is about 0.87, 1, 0.87 and 0.55. Counting from f + 1 puts
        // the weakest value on the last frame, and the first one rises from it again.
        alpha = 0.55 + 0.45 * std::sin(kPi * (f + 1) / s.frames);
      }
    }
    if (s.style == 3) {  // several lines
      for (std::size_t i = 0; i < lines.size(); ++i) {
        TextStyle t;
        t.size = 18;
        t.weight = 700;
        t.colour = kGoldText;
        // Dividing by one more than the number of lines leaves half a line free above and below:
        // three lines on 80 px are 20 high and start at 10, 30 and 50.
        const int lh = h / int(lines.size() + 1);
        DrawTextFit(c, 6, lh / 2 + int(i) * lh, w - 12, lh, lines[i], t);
      }
    } else if (!s.text.empty()) {
      TextStyle t;
      t.size = std::clamp(int(h * 0.45 * scale), 12, 48);
      t.weight = 700;
      // Text and outline fade together; if only one did, the outline would stand out alone in the
      // weak frames.
      t.colour = WithAlpha(kGoldText, int(255 * alpha));
      t.outline = WithAlpha(Rgb(60, 30, 0), int(255 * alpha));
      const int bw = int((w - 16) * scale), bh = int((h - 8) * scale);
      // Dots are drawn beside the caption, so the caption does not move: it leaves room for the
      // longest run of them, and the two stand centred on the board together.
      const int room = s.style == 2 ? RenderText("...", t).Width() + 1 : 0;
      const int capW = std::max(1, bw - room);
      Canvas cap = RenderText(s.text, t);
      // The size the caption has once it is limited to its box, needed because the dots are placed
      // from its right end and not from the end of the box.
      const int cw = std::min(cap.Width(), capW), ch = std::min(cap.Height(), bh);
      DrawTextFit(c, (w - bw) / 2, (h - bh) / 2, capW, bh, s.text, t);
      if (!suffix.empty() || s.style == 2) {
        TextStyle d = t;
        Canvas dots = RenderText(suffix, d);
        // The caption is centred in capW, so its right end is (capW + cw) / 2 from the box's left
        // side. With the box at 8, capW 164 and a caption of 100, the caption covers 40 to 140 and
        // the dots start at 141, whatever their number.
        c.Draw(dots, (w - bw) / 2 + (capW + cw) / 2 + 1, (h - ch) / 2 + (ch - dots.Height()) / 2);
      }
    }
    frames.push_back(std::move(c));
  }
  return frames;
}

Canvas Stamp(int w, int h, const std::string& text, Argb col) {
  Canvas c(w, h);
  c.FillRoundRect(0.5, 0.5, w - 1, h - 1, 4, Rgb(255, 250, 240, 210));
  c.FillShape(0, 0, w, h, [=](double x, double y) {
    // The distance to the nearest side of a box set in by half a pixel. Points outside that box
    // come out negative and are dropped, which leaves a 2 px frame.
    const double e = std::min({x - 0.5, y - 0.5, w - 0.5 - x, h - 0.5 - y});
    return e >= 0 && e < 2.0;
  }, col);
  TextStyle t;
  t.size = std::max(10, h - 8);
  t.weight = 700;
  t.colour = col;
  DrawTextFit(c, 3, 3, w - 6, h - 6, text, t);
  return c;
}

// Four indexes in a row share a colour and the five colours repeat after twenty: index 6 takes the
// second colour, and index 20 the first again. Badge shows the place within the four as stars.
Argb TierColour(int i) {
  static const Argb tiers[] = {Rgb(150, 110, 70), Rgb(160, 170, 180), Rgb(220, 180, 40), Rgb(60, 170, 200),
                               Rgb(200, 60, 160)};
  return tiers[(i / 4) % 5];
}

// Style 1 is a medal with its own colours for index 0, 1 and 2 and one shared colour after that.
// Any other style is a round badge coloured by TierColour, where index 6 gets 6 % 4 + 1 = 3 stars.
Canvas Badge(int w, int h, const std::string& text, int index, int style) {
  Canvas c(w, h);
  const double r = std::min(w, h) / 2.0 - 1;
  const Argb col = style == 1 ? (index == 0 ? Rgb(230, 180, 30) : index == 1 ? Rgb(170, 176, 186)
                                : index == 2 ? Rgb(190, 120, 60) : Rgb(110, 130, 120))
                              : TierColour(index);
  if (style == 1) {  // a medal with ribbon tails
    c.FillPolygon({{w * 0.3, h * 0.6}, {w * 0.45, h * 0.6}, {w * 0.38, h - 1.0}, {w * 0.22, h * 0.9}}, kCardRed);
    c.FillPolygon({{w * 0.55, h * 0.6}, {w * 0.7, h * 0.6}, {w * 0.78, h * 0.9}, {w * 0.62, h - 1.0}}, kCardRed);
    // The disc is drawn after the ribbons so that it hides their upper ends.
    c.FillEllipse(w / 2.0, h * 0.42, r * 0.8, r * 0.8, Shade(col, 0.7));
    c.FillEllipse(w / 2.0, h * 0.42, r * 0.68, r * 0.68, col);
    TextStyle t;
    t.size = int(r);
    t.weight = 700;
    t.colour = kWhite;
    t.outline = Shade(col, 0.5);
    DrawTextFit(c, int(w / 2.0 - r * 0.6), int(h * 0.42 - r * 0.55), int(r * 1.2), int(r * 1.1), text, t);
    return c;
  }
  c.FillEllipse(w / 2.0, h / 2.0, r, r, Shade(col, 0.6));
  c.FillEllipse(w / 2.0, h / 2.0, r - 2, r - 2, col);
  // Stars of the tier within its colour band.
  const int stars = index % 4 + 1;
  // The offset from (stars - 1) / 2 keeps the row centred: three stars stand at -1, 0 and 1 steps,
  // four at -1.5, -0.5, 0.5 and 1.5.
  for (int k = 0; k < stars; ++k) Star(c, w / 2.0 + (k - (stars - 1) / 2.0) * r * 0.42, h * 0.78, r * 0.2, kWhite);
  TextStyle t;
  t.size = int(r);
  t.weight = 700;
  t.colour = kWhite;
  t.outline = Shade(col, 0.4);
  DrawTextFit(c, int(w / 2.0 - r * 0.7), int(h / 2.0 - r * 0.75), int(r * 1.4), int(r * 1.0), text, t);
  return c;
}

// frame is 0 or 1, and 1 gives the lighter version of the diamond and the disc; the key looks the
// same in both. Only "@diamond" and "@key" are drawn as shapes, and other texts are written on a
// disc.
Canvas Icon(int w, int h, const std::string& text, Argb col, int frame) {
  Canvas c(w, h);
  const double r = std::min(w, h) / 2.0 - 0.5;
  if (text == "@diamond") {
    const Argb d = frame ? Shade(col, 1.4) : col;
    c.FillPolygon({{w * 0.5, 1.0}, {w - 1.0, h * 0.4}, {w * 0.5, h - 1.0}, {1.0, h * 0.4}}, d);
    // A lighter facet over the upper half gives the stone its cut. It is shaded from d, so it
    // brightens together with the body in the second frame.
    c.FillPolygon({{w * 0.5, 2.5}, {w * 0.75, h * 0.4}, {w * 0.5, h * 0.55}, {w * 0.25, h * 0.4}}, Shade(d, 1.5));
    return c;
  }
  if (text == "@key") {
    c.FillEllipse(w * 0.32, h * 0.4, w * 0.2, w * 0.2, col);
    // The hole in the key's bow is painted dark and not cut out, so it does not show what lies
    // behind the icon.
    c.FillEllipse(w * 0.32, h * 0.4, w * 0.08, w * 0.08, kInk);
    c.Line(w * 0.45, h * 0.5, w * 0.85, h * 0.85, w * 0.1, col);
    c.Line(w * 0.7, h * 0.7, w * 0.78, h * 0.62, w * 0.08, col);
    c.Line(w * 0.8, h * 0.8, w * 0.88, h * 0.72, w * 0.08, col);
    return c;
  }
  const Argb fill = frame ? Shade(col, 1.3) : col;
  c.FillEllipse(w / 2.0, h / 2.0, r, r, Shade(fill, 0.6));
  c.FillEllipse(w / 2.0, h / 2.0, r - 1.2, r - 1.2, fill);
  TextStyle t;
  t.size = std::max(9, int(r * 1.5));
  t.weight = 700;
  t.colour = kWhite;
  DrawTextFit(c, 1, 1, w - 2, h - 2, text, t);
  return c;
}

// ---- Faces: a round face whose eyes, mouth and extra mark follow the name's mood.
struct Mood {
  int eyes;   // 0 dots, 1 closed arcs, 2 big round, 3 crosses, 4 angry slants
  int mouth;  // 0 smile, 1 grin, 2 frown, 3 open O, 4 flat, 5 wavy, 6 kiss
  int extra;  // 0 none, 1 tears, 2 blush, 3 sweat, 4 zzz, 5 heart, 6 flower, 7 bomb, 8 coin, 9 card, 10 question
};

// The name must equal a table entry byte for byte, so the spec's text and this table need the same
// encoding. An unknown name gives the plain smile of {0, 0, 0}.
Mood MoodOf(const std::string& name) {
  static const std::pair<const char*, Mood> table[] = {
      {"打牌", {0, 0, 9}},  {"疑问", {2, 4, 10}}, {"抱歉", {1, 2, 3}}, {"没钱", {2, 2, 0}},  {"财神", {1, 1, 8}},
      {"胜利", {1, 1, 0}},  {"大哭", {1, 3, 1}},  {"加油", {4, 1, 0}}, {"微笑", {0, 0, 0}},  {"大笑", {1, 1, 0}},
      {"害羞", {1, 0, 2}},  {"得意", {1, 0, 0}},  {"发怒", {4, 2, 0}}, {"流泪", {0, 2, 1}},  {"惊讶", {2, 3, 0}},
      {"睡觉", {1, 4, 4}},  {"再见", {0, 0, 0}},  {"鼓掌", {1, 1, 0}}, {"亲亲", {1, 6, 5}},  {"可爱", {2, 0, 2}},
      {"调皮", {0, 1, 0}},  {"发呆", {2, 4, 0}},  {"冷汗", {0, 4, 3}}, {"抓狂", {3, 3, 0}},  {"偷笑", {1, 0, 2}},
      {"晕倒", {3, 5, 0}},  {"敲打", {4, 3, 0}},  {"鄙视", {4, 4, 0}}, {"委屈", {0, 5, 1}},  {"阴险", {4, 0, 0}},
      {"吓到", {2, 3, 3}},  {"可怜", {2, 2, 1}},  {"握手", {0, 0, 0}}, {"强壮", {4, 1, 0}},  {"庆祝", {1, 1, 6}},
      {"鲜花", {0, 0, 6}},  {"炸弹", {3, 3, 7}},  {"红心", {0, 0, 5}}, {"拜托", {2, 5, 0}},  {"无聊", {1, 4, 0}},
  };
  for (auto& [n, m] : table)
    if (name == n) return m;
  return {0, 0, 0};
}

Canvas Face(int w, int h, const std::string& name, int frame, int frames) {
  Canvas c(w, h);
  const Mood m = MoodOf(name);
  // The face moves up and down by 1.2 px in one full sine turn over the frames: with four frames
  // 0, 1.2, 0 and -1.2, so the loop closes. A single frame stands still. Eyes and mouth are placed
  // from cy and move along.
  const double bob = frames > 1 ? std::sin(2 * kPi * frame / frames) * 1.2 : 0;
  const double cx = w / 2.0, cy = h / 2.0 + bob, r = w * 0.42;
  // Slanted eyes together with a frown turn the face orange. In the table only "发怒" has both.
  const Argb skin = m.eyes == 4 && m.mouth == 2 ? Rgb(250, 150, 80) : Rgb(255, 210, 60);
  c.FillEllipse(cx, cy, r + 1, r + 1, Rgb(170, 110, 20));
  c.FillEllipse(cx, cy, r, r, skin);
  // Only dot eyes blink, once per loop on the last frame; a still picture never does, or its only
  // frame would show closed eyes.
  const bool blink = frames > 1 && frame == frames - 1 && m.eyes == 0;
  const double ex = r * 0.38, ey = cy - r * 0.2;
  for (int side = -1; side <= 1; side += 2) {
    const double x = cx + side * ex;
    if (blink || m.eyes == 1) {
      // A closed eye is the upper half of a thin ring round a point 1 px below the eye's centre,
      // between the radii 1.6 and 2.8.
      c.FillShape(x - 3, ey - 3, x + 3, ey + 2, [=](double px, double py) {
        const double d = std::hypot(px - x, py - (ey + 1));
        return py < ey + 1 && d < 2.8 && d > 1.6;
      }, kInk);
    } else if (m.eyes == 2) {
      c.FillEllipse(x, ey, 3.0, 3.4, kWhite);
      c.FillEllipse(x, ey + 0.5, 1.6, 1.8, kInk);
    } else if (m.eyes == 3) {
      c.Line(x - 2, ey - 2, x + 2, ey + 2, 1.2, kInk);
      c.Line(x - 2, ey + 2, x + 2, ey - 2, 1.2, kInk);
    } else if (m.eyes == 4) {
      c.Line(x - 3 * side, ey - 3, x + 2 * side, ey - 1, 1.3, kInk);
      c.FillEllipse(x, ey + 1, 1.4, 1.6, kInk);
    } else {
      c.FillEllipse(x, ey, 1.5, 2.0, kInk);
    }
  }
  const double my = cy + r * 0.35;
  // Opens the grin and the round mouth a little wider on odd frames; the other mouths do not use
  // it.
  const double talk = frames > 1 && (frame % 2) ? 0.8 : 0;
  // The curved mouths are parts of a ring. The smile keeps the lower arc of a ring centred above
  // the mouth, the frown the upper arc of one centred below it. The default case is the kiss.
  switch (m.mouth) {
    case 0:
      c.FillShape(cx - 6, my - 4, cx + 6, my + 4, [=](double px, double py) {
        const double d = std::hypot(px - cx, py - (my - 4));
        return py > my - 2 && d < 6.2 && d > 4.8;
      }, kInk);
      break;
    case 1:
      c.FillShape(cx - 6, my - 3, cx + 6, my + 5, [=](double px, double py) {
        return py > my - 2 && std::hypot(px - cx, py - (my - 2)) < 5.5 + talk;
      }, Rgb(150, 30, 30));
      break;
    case 2:
      c.FillShape(cx - 6, my - 3, cx + 6, my + 4, [=](double px, double py) {
        const double d = std::hypot(px - cx, py - (my + 4));
        return py < my + 2 && d < 5.6 && d > 4.4;
      }, kInk);
      break;
    case 3: c.FillEllipse(cx, my, 2.6 + talk, 3.2 + talk, Rgb(150, 30, 30)); break;
    case 4: c.Line(cx - 4, my, cx + 4, my, 1.3, kInk); break;
    case 5:
      // Four strokes of 2.5 px go down and up in turn by 1 px. Each starts where the one before
      // ended, because k % 2 and 1 - k % 2 swap roles at every step.
      for (int k = 0; k < 4; ++k) c.Line(cx - 5 + 2.5 * k, my + (k % 2), cx - 2.5 + 2.5 * k, my + 1 - (k % 2), 1.1, kInk);
      break;
    default: c.FillEllipse(cx + 1, my, 1.8, 1.5, Rgb(200, 40, 60)); break;
  }
  // Marks 1 to 3 are placed from the face and bob with it. The others sit in the top right corner
  // of the canvas, measured from w, and make only the small steps that depend on frame % 2.
  switch (m.extra) {
    case 1:
      // The two tears take opposite halves of the frame parity, so one is 2 px lower while the
      // other is higher.
      c.FillEllipse(cx - ex, ey + 5 + (frame % 2) * 2, 1.4, 2.4, Rgb(80, 160, 255));
      c.FillEllipse(cx + ex, ey + 5 + ((frame + 1) % 2) * 2, 1.4, 2.4, Rgb(80, 160, 255));
      break;
    case 2:
      c.FillEllipse(cx - r * 0.6, cy + r * 0.15, 3, 1.8, Rgb(255, 120, 120, 180));
      c.FillEllipse(cx + r * 0.6, cy + r * 0.15, 3, 1.8, Rgb(255, 120, 120, 180));
      break;
    case 3: c.FillEllipse(cx + r * 0.75, cy - r * 0.6 + (frame % 2), 1.8, 2.8, Rgb(110, 190, 255)); break;
    case 4: {
      TextStyle t;
      t.size = 10;
      t.weight = 700;
      t.colour = Rgb(60, 80, 200);
      DrawTextFit(c, w - 11, 0 + (frame % 2), 10, 10, "z", t);
      break;
    }
    case 5: DrawSuit(c, 2, w - 7, 7 + (frame % 2), 5.5, kCardRed); break;
    case 6:
      for (int k = 0; k < 5; ++k)
        c.FillEllipse(w - 7 + 3 * std::cos(k * 2 * kPi / 5), 7 + 3 * std::sin(k * 2 * kPi / 5), 2.2, 2.2,
                      Rgb(255, 90, 150));
      c.FillEllipse(w - 7, 7, 1.6, 1.6, Rgb(255, 230, 80));
      break;
    case 7:
      c.FillEllipse(w - 8, 9, 5, 5, kInk);
      c.Line(w - 5, 4, w - 3, 1, 1.2, Rgb(150, 100, 40));
      // The spark shows on odd frames only, so the fuse flickers when the frames are played.
      if (frame % 2) c.FillEllipse(w - 3, 1.5, 1.8, 1.8, Rgb(255, 160, 40));
      break;
    case 8:
      c.FillEllipse(w - 7, 7, 5, 5, Rgb(250, 190, 30));
      c.FillEllipse(w - 7, 7, 3.6, 3.6, Rgb(255, 226, 110));
      break;
    case 9:
      c.FillRoundRect(w - 12, 1 + (frame % 2), 9, 12, 1.5, kWhite);
      DrawSuit(c, 3, w - 7.5, 7 + (frame % 2), 3, kInk);
      break;
    case 10: {
      TextStyle t;
      t.size = 12;
      t.weight = 700;
      t.colour = Rgb(40, 90, 220);
      DrawTextFit(c, w - 10, 0, 9, 12, "?", t);
      break;
    }
    default: break;
  }
  return c;
}

// ---- Portraits: a simple figure on a coloured ground, one colour set per character.
Canvas Portrait(int w, int h, int id) {
  // Ground and clothes repeat after ten ids and hair after five, so ids 3 and 8 share hair but not
  // clothes. The id must not be negative, since % keeps the sign and would index before the
  // tables.
  static const Argb grounds[] = {Rgb(120, 160, 200), Rgb(170, 140, 200), Rgb(140, 190, 150), Rgb(210, 170, 120),
                                 Rgb(200, 140, 150), Rgb(130, 180, 190), Rgb(190, 190, 130), Rgb(160, 160, 170),
                                 Rgb(150, 200, 170), Rgb(200, 160, 190)};
  static const Argb clothes[] = {Rgb(40, 70, 140),  Rgb(120, 40, 120), Rgb(30, 110, 60),  Rgb(160, 80, 30),
                                 Rgb(170, 40, 60),  Rgb(30, 110, 130), Rgb(120, 110, 30), Rgb(70, 70, 80),
                                 Rgb(40, 130, 90),  Rgb(140, 50, 110)};
  static const Argb hair[] = {Rgb(30, 24, 20), Rgb(90, 50, 20), Rgb(20, 20, 20), Rgb(140, 90, 40), Rgb(40, 30, 30)};
  Canvas c(w, h);
  c.GradientRect(0, 0, w, h, Shade(grounds[id % 10], 1.25), grounds[id % 10]);
  c.Frame(0, 0, w, h, Shade(grounds[id % 10], 0.6));
  const Argb skinTone = Rgb(250, 214, 180);
  // A picture more than one and a half times as high as it is wide shows the whole figure: 100 by
  // 200 does, and 100 by 150 still shows head and shoulders. The head is smaller and higher up in
  // the full figure.
  const bool full = h > w * 1.5;
  const double cx = w / 2.0;
  const double headR = full ? w * 0.17 : w * 0.22;
  const double headY = full ? h * 0.16 : h * 0.4;
  if (full) {
    c.FillRoundRect(cx - w * 0.28, headY + headR * 1.1, w * 0.56, h * 0.42, 10, clothes[id % 10]);
    c.FillRect(int(cx - w * 0.2), int(headY + headR + h * 0.45), int(w * 0.17), int(h * 0.3), Rgb(50, 50, 70));
    c.FillRect(int(cx + w * 0.03), int(headY + headR + h * 0.45), int(w * 0.17), int(h * 0.3), Rgb(50, 50, 70));
    c.FillEllipse(cx - w * 0.33, headY + headR + h * 0.2, w * 0.06, h * 0.14, skinTone);
    c.FillEllipse(cx + w * 0.33, headY + headR + h * 0.2, w * 0.06, h * 0.14, skinTone);
  } else {
    // The centre lies below the bottom edge, so only the top of the ellipse shows, as shoulders
    // that begin at 0.66 of the height.
    c.FillEllipse(cx, h * 1.02, w * 0.42, h * 0.36, clothes[id % 10]);
  }
  c.FillEllipse(cx, headY, headR, headR * 1.08, skinTone);
  // The hair is a circle slightly larger than the head, cut off below 0.3 of the head's radius
  // above its centre. It must follow the head, whose skin colour would otherwise cover it.
  c.FillShape(cx - headR * 1.1, headY - headR * 1.2, cx + headR * 1.1, headY, [=](double x, double y) {
    return std::hypot(x - cx, y - headY) < headR * 1.08 && y < headY - headR * 0.3;
  }, hair[id % 5]);
  c.FillEllipse(cx - headR * 0.38, headY + headR * 0.05, headR * 0.1, headR * 0.14, kInk);
  c.FillEllipse(cx + headR * 0.38, headY + headR * 0.05, headR * 0.1, headR * 0.14, kInk);
  c.Line(cx - headR * 0.3, headY + headR * 0.5, cx + headR * 0.3, headY + headR * 0.5, std::max(1.0, headR * 0.1),
         Rgb(170, 60, 60));
  return c;
}

// ---- Bars, rows and chrome.
Canvas Chrome(int w, int h, int style) {
  Canvas c(w, h);
  switch (style) {
    // The other cases shade from top to bottom with GradientRect; here the colour runs from left
    // to right, so the columns are filled one by one. A width of 1 takes weight 0 instead of
    // dividing 0 by 0.
    case 1:  // vertical edge: gradient across the width
      for (int x = 0; x < w; ++x)
        c.FillRect(x, 0, 1, h, Mix(Shade(kChrome, 1.4), Shade(kChrome, 0.7), w > 1 ? double(x) / (w - 1) : 0));
      break;
    case 2:  // bar strip
      c.GradientRect(0, 0, w, h, Rgb(70, 140, 96), Rgb(36, 96, 62));
      c.FillRect(0, h - 1, w, 1, Rgb(20, 60, 36));
      break;
    case 3:  // light title row
      c.GradientRect(0, 0, w, h, Rgb(236, 246, 238), Rgb(206, 226, 212));
      c.FillRect(0, h - 1, w, 1, Rgb(160, 190, 170));
      break;
    default:  // horizontal edge
      c.GradientRect(0, 0, w, h, Shade(kChrome, 1.5), Shade(kChrome, 0.8));
      // The gold line at the bottom is left out on edges of 6 px or less, where it would take up
      // too much of the height.
      if (h > 6) c.FillRect(0, h - 1, w, 1, Rgb(200, 170, 80));
      break;
  }
  return c;
}

Canvas Ornament(int w, int h, int style) {
  Canvas c(w, h);
  const double mid = h / 2.0;
  if (style == 1) {
    c.FillShape(0, 0, w, h, [=](double x, double y) {
      // u is 0 at the centre and 1 at both ends, so the allowed height shrinks evenly outward and
      // the points form a long hollow diamond with a line of about 1.6 px. At a height of 50 its
      // half-height is 16 in the middle and 8 halfway out.
      const double u = std::abs(x - w / 2.0) / (w / 2.0);
      return std::abs(y - mid) < (1 - u) * (h * 0.32) && std::abs(y - mid) > (1 - u) * (h * 0.32) - 1.6;
    }, Rgb(240, 206, 110, 200));
    // No words: the room title may be drawn over the top edge.
    c.FillPolygon({{w / 2.0, mid - 5}, {w / 2.0 + 5, mid}, {w / 2.0, mid + 5}, {w / 2.0 - 5, mid}}, Rgb(240, 206, 110, 230));
    return c;
  }
  // Side ornaments: a gold line fading toward the centre with small diamonds.
  for (int x = 0; x < w; ++x) {
    // Style 0 is strongest at the left end and other styles at the right, so the two pictures
    // mirror each other. The alpha falls from 200 toward 0.
    const double t = style == 0 ? double(x) / w : 1 - double(x) / w;
    c.Blend(x, int(mid), Rgb(240, 206, 110, int(200 * (1 - t))));
  }
  for (int k = 0; k < 4; ++k) {
    const double x = style == 0 ? 30 + k * 30 : w - 30 - k * 30;
    // Each diamond is 40 weaker than the one before: 220, 180, 140 and 100. They stand 30, 60, 90
    // and 120 px from the strong end.
    c.FillPolygon({{x, mid - 4}, {x + 4, mid}, {x, mid + 4}, {x - 4, mid}}, Rgb(240, 206, 110, 220 - k * 40));
  }
  return c;
}

// The palette is chosen by style first, then by a frame count of 2, and the user list is what
// remains. The frame number picks the colour, so the order of each list is the meaning of the
// frames. More frames than colours start the list again.
std::vector<Canvas> Rows(const ImageSpec& s) {
  std::vector<Argb> cols;
  if (s.style == 1) {  // system bar backdrop: top, middle, bottom
    cols = {Shade(s.colour, 1.3), s.colour, Shade(s.colour, 0.8)};
  } else if (s.style == 2) {  // match list: hover, leading A/B, other A/B
    cols = {Rgb(255, 236, 170), Rgb(250, 226, 160), Rgb(244, 216, 146), Rgb(238, 246, 240), Rgb(222, 236, 226)};
  } else if (s.frames == 2) {  // plate: plain, turn
    cols = {Rgb(30, 80, 50, 200), Rgb(200, 140, 30, 220)};
  } else {  // user list: highlight, stripe A, stripe B
    cols = {Rgb(255, 232, 160), Rgb(246, 250, 246), Rgb(228, 240, 232)};
  }
  std::vector<Canvas> out;
  for (int f = 0; f < s.frames; ++f) {
    Canvas c(s.width, s.height, cols[f % cols.size()]);
    if (s.style == 1) {
      if (f == 0) c.FillRect(0, 0, s.width, 1, Rgb(200, 170, 80));
      if (f == 2) c.FillRect(0, s.height - 1, s.width, 1, Rgb(200, 170, 80));
    } else {
      // A slightly darker last line separates the rows when they are stacked.
      c.FillRect(0, s.height - 1, s.width, 1, Shade(cols[f % cols.size()], 0.9));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Tests a point against a rounded box. dx and dy are the distances beyond the centre of the
// nearest corner arc, 0 along the straight sides. In a box of 100 by 20 with radius 10, (1, 10)
// gives 81 and is inside, while (1, 1) gives 162, more than 100, and is outside.
bool InRoundRect(double x, double y, double w, double h, double r, double px, double py) {
  if (px < x || py < y || px > x + w || py > y + h) return false;
  const double dx = std::max({x + r - px, 0.0, px - (x + w - r)});
  const double dy = std::max({y + r - py, 0.0, py - (y + h - r)});
  return dx * dx + dy * dy <= r * r;
}

Canvas PlayerPlate(int w, int h, int frame) {
  Canvas c(w, h);
  // Bit 0 of the frame is hover and frames from 2 on are the team version: 0 plain, 1 hover, 2
  // team, 3 team under the pointer. The gold hover rim takes precedence over the team's blue one.
  const bool team = frame >= 2, hover = frame % 2 == 1;
  const Argb fill = team ? Rgb(24, 60, 120, 200) : Rgb(10, 40, 24, 190);
  const Argb rim = hover ? Rgb(255, 220, 110) : team ? Rgb(120, 170, 255) : Rgb(120, 170, 130);
  const double r = h / 2.0, t = hover ? 2.2 : 1.4;
  c.FillRoundRect(t, t, w - 2 * t, h - 2 * t, r - t, fill);
  // The rim is the outer shape minus the inner one. The fill is translucent, so a full shape in
  // the rim's colour underneath, as Panel does it, would show through the plate.
  c.FillShape(0, 0, w, h, [=](double x, double y) {
    return InRoundRect(0, 0, w, h, r, x, y) && !InRoundRect(t, t, w - 2 * t, h - 2 * t, r - t, x, y);
  }, rim);
  return c;
}

Canvas Bubble(int w, int h, int frame) {
  Canvas c(w, h);
  // Tail direction: 0 down-right, 1 up-left, 2 down-left, 3 none, 4 up-right.
  const bool down = frame == 0 || frame == 2 || frame == 3;
  const bool right = frame == 0 || frame == 4;
  // The side with the tail leaves 20 px free and the other side 4. Frame 3 has no tail but keeps
  // the same room below, so its body lies where that of frames 0 and 2 does.
  const double top = down ? 4 : 20, bottom = down ? h - 20 : h - 4;
  const Argb edge = Rgb(90, 110, 100), fill = Rgb(255, 255, 248);
  const double tx = right ? w * 0.72 : w * 0.28;
  auto tail = [&](double grow, Argb col) {
    if (frame == 3) return;
    if (down)
      c.FillPolygon({{tx - 9 - grow, bottom - 2}, {tx + 7 + grow, bottom - 2}, {tx + (right ? 14 : -14), h - 2.0 + grow}}, col);
    else
      c.FillPolygon({{tx - 9 - grow, top + 2}, {tx + 7 + grow, top + 2}, {tx + (right ? 14 : -14), 2.0 - grow}}, col);
  };
  // Body and tail are both drawn in the edge colour first, then both again in the fill colour. The
  // last tail covers the piece of outline where it joins the body, so one line runs round the
  // whole bubble; filling each part right after its edge would leave a line across the joint.
  c.FillRoundRect(2, top, w - 4, bottom - top, 12, edge);
  tail(1.2, edge);
  c.FillRoundRect(3.5, top + 1.5, w - 7, bottom - top - 3, 10.5, fill);
  tail(0, fill);
  return c;
}

// Chat and input backgrounds: every column of the middle is the same, so any stretch is clean.
Canvas InputBox(int w, int h, int style) {
  Canvas c(w, h);
  const Argb edge = Rgb(120, 160, 130), fill = Rgb(252, 255, 252);
  switch (style) {
    case 0:  // chat top piece
      c.Fill(fill);
      c.FillRect(0, 0, w, 1, edge);
      c.FillRect(0, 0, 1, h, edge);
      c.FillRect(w - 1, 0, 1, h, edge);
      break;
    // This piece has side lines but no line at the top or bottom, so copies can be stacked under
    // the top piece without a seam.
    case 1:  // chat repeated piece
      c.Fill(fill);
      c.FillRect(0, 0, 1, h, edge);
      c.FillRect(w - 1, 0, 1, h, edge);
      break;
    case 2:  // input bar body: a light band for the buttons, a field row below
      c.GradientRect(0, 0, w, h, Rgb(220, 236, 224), Rgb(196, 220, 204));
      c.FillRect(0, 0, w, 1, edge);
      c.FillRect(0, 30, w, 1, Rgb(170, 200, 180));
      break;
    default:  // input field
      c.Fill(fill);
      c.Frame(0, 0, w, h, edge);
      c.FillRect(1, 1, w - 2, 1, Rgb(210, 222, 214));
      break;
  }
  return c;
}

// The side borders are 6 px and the bottom 8; only the top border varies. DrawImage passes the
// spec's style for it, so for this kind style is a height in pixels and not a variant number.
Canvas NineGrid(int w, int h, int topBorder, Argb col) {
  const int side = 6, bottom = 8;
  Canvas c(w, h);
  c.FillRect(0, 0, w, h, Shade(col, 0.55));
  c.FillRect(1, 1, w - 2, h - 2, col);
  c.GradientRect(1, 1, w - 2, topBorder - 1, Shade(col, 1.35), col);
  // This dark area is 1 px larger than the hole on every side, so a thin inner line is left round
  // it once the hole is cleared. It has to come before the loop, or it would fill the hole again.
  c.FillRect(side - 1, topBorder - 1, w - 2 * side + 2, h - topBorder - bottom + 2, Shade(col, 0.6));
  // The hole: fully transparent, filled by the box itself.
  for (int y = topBorder; y < h - bottom; ++y)
    for (int x = side; x < w - side; ++x) c.Set(x, y, 0);
  return c;
}

Canvas Track(int w, int h, int style) {
  Canvas c(w, h, Rgb(214, 230, 218));
  // Style 0 is a vertical track, with lines at left and right and a groove down the middle; any
  // other style is the same turned to horizontal. Thumb and Grip follow the same rule, so the
  // three need the same style to match.
  if (style == 0) {
    c.FillRect(0, 0, 1, h, Rgb(170, 196, 178));
    c.FillRect(w - 1, 0, 1, h, Rgb(170, 196, 178));
    c.FillRect(w / 2 - 1, 0, 2, h, Rgb(196, 214, 202));
  } else {
    c.FillRect(0, 0, w, 1, Rgb(170, 196, 178));
    c.FillRect(0, h - 1, w, 1, Rgb(170, 196, 178));
    c.FillRect(0, h / 2 - 1, w, 2, Rgb(196, 214, 202));
  }
  return c;
}

Canvas Thumb(int w, int h, int style, int frame) {
  Canvas c(w, h);
  Argb col = Rgb(80, 150, 104);
  // Frame 1 is lighter and frame 2 darker; frame 0 and any other keep the plain colour. The rim
  // and the highlight are shaded from the result, so they change with it.
  if (frame == 1) col = Shade(col, 1.25);
  if (frame == 2) col = Shade(col, 0.75);
  c.FillRoundRect(1, 1, w - 2, h - 2, 4, Shade(col, 0.6));
  c.FillRoundRect(2, 2, w - 4, h - 4, 3, col);
  if (style == 0)
    c.FillRect(3, 3, w / 2 - 3, h - 6, Shade(col, 1.2));
  else
    c.FillRect(3, 3, w - 6, h / 2 - 3, Shade(col, 1.2));
  return c;
}

Canvas Grip(int w, int h, int style) {
  Canvas c(w, h);
  // The three lines lie at 1, 4 and 7, so a grip needs at least 8 px in that direction to show
  // them all.
  for (int k = 0; k < 3; ++k) {
    if (style == 0)
      c.FillRect(1, 1 + k * 3, w - 2, 1, Rgb(230, 245, 235));
    else
      c.FillRect(1 + k * 3, 1, 1, h - 2, Rgb(230, 245, 235));
  }
  return c;
}

Canvas CheckBox(int w, int h, int frame) {
  Canvas c(w, h);
  c.FillRoundRect(0, 0, w, h, 3, Rgb(60, 110, 80));
  c.FillRoundRect(1.5, 1.5, w - 3, h - 3, 2, kWhite);
  if (frame == 1) {
    // The two strokes share the point at 0.42 of the width and 0.74 of the height, which is the
    // corner of the tick. Only frame 1 has it.
    c.Line(w * 0.22, h * 0.52, w * 0.42, h * 0.74, 2.2, Rgb(20, 130, 50));
    c.Line(w * 0.42, h * 0.74, w * 0.8, h * 0.26, 2.2, Rgb(20, 130, 50));
  }
  return c;
}

Canvas Bomb(int w, int h) {
  Canvas c(w, h);
  // The body is sized by the height and centred at 0.4 of the width, which leaves the right side
  // for the fuse and the spark.
  const double r = h * 0.36;
  c.FillEllipse(w * 0.4, h * 0.58, r, r, kInk);
  c.FillEllipse(w * 0.34, h * 0.5, r * 0.3, r * 0.3, Rgb(120, 120, 130));
  c.FillRect(int(w * 0.4 + r * 0.5), int(h * 0.58 - r * 1.05), 5, 5, Rgb(90, 90, 100));
  c.Line(w * 0.4 + r * 0.7, h * 0.58 - r * 1.05, w * 0.4 + r * 1.2, h * 0.1, 1.5, Rgb(160, 110, 50));
  Star(c, w * 0.4 + r * 1.25, h * 0.12, h * 0.12, Rgb(255, 170, 40));
  return c;
}

Canvas Qr(int w, int h, const std::string& title) {
  Canvas c(w, h);
  c.FillRoundRect(0, 0, w, h, 8, kPanelEdge);
  c.FillRoundRect(2, 2, w - 4, h - 4, 6, kPanel);
  TextStyle t;
  t.size = 16;
  t.weight = 700;
  t.colour = Rgb(40, 90, 60);
  DrawTextFit(c, 10, 10, w - 20, 24, title, t);
  // A decorative code: modules with three finder squares.
  const int n = 25, cell = 5, ox = (w - n * cell) / 2, oy = 48;
  // A white margin of 6 px surrounds the 125 px code, so the picture must be at least 137 px wide
  // for it to fit.
  c.FillRect(ox - 6, oy - 6, n * cell + 12, n * cell + 12, kWhite);
  // A finder square is three squares laid on each other, 7, 5 and 3 modules wide in dark, white
  // and dark, each set in by one module.
  auto finder = [&](int gx, int gy) {
    c.FillRect(ox + gx * cell, oy + gy * cell, 7 * cell, 7 * cell, kInk);
    c.FillRect(ox + (gx + 1) * cell, oy + (gy + 1) * cell, 5 * cell, 5 * cell, kWhite);
    c.FillRect(ox + (gx + 2) * cell, oy + (gy + 2) * cell, 3 * cell, 3 * cell, kInk);
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Keeps 8 by 8 modules free in three corners: seven for the finder square and one for the
      // white gap round it.
      const bool inFinder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
      // The fixed seed gives the same pattern on every run, with a little under half of the
      // modules dark.
      if (!inFinder && Noise(x, y, 7) < 0.48) c.FillRect(ox + x * cell, oy + y * cell, cell, cell, kInk);
    }
  finder(0, 0);
  finder(n - 7, 0);
  finder(0, n - 7);
  TextStyle s;
  s.size = 12;
  s.colour = Rgb(60, 80, 70);
  // The line starts at 48 + 125 + 10 = 183 and is 16 px high, so the picture must be at least 199
  // px high.
  DrawTextFit(c, 10, oy + n * cell + 10, w - 20, 16, "扫一扫 随时随地玩", s);
  return c;
}

Canvas Felt(int w, int h) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Mixes grain of single pixels with grain of 2 by 2 blocks, using different seeds so that
      // the two do not follow each other. The weights add up to 1, so n stays between 0 and 1 as
      // the mix below expects.
      const double n = Noise(x % w, y % h, 3) * 0.6 + Noise(x / 2, y / 2, 4) * 0.4;
      c.Set(x, y, Mix(Rgb(26, 104, 60), Rgb(34, 124, 72), n));
    }
  return c;
}

}  // namespace

// The result holds s.frames canvases in frame order, also for Banner and Rows, which run the same
// count. There is no default case, so an art value without a case gives an empty list; a new kind
// needs its own case here.
std::vector<Canvas> DrawImage(const ImageSpec& s) {
  std::vector<Canvas> frames;
  const int w = s.width, h = s.height;
  auto each = [&](auto draw) {
    for (int f = 0; f < s.frames; ++f) frames.push_back(draw(f));
  };
  switch (s.art) {
    // The frame number is the card id, so 54 frames are needed for a full set with both jokers.
    case Art::CardFaces: each([&](int f) { return CardFace(w, h, f); }); break;
    case Art::CardBack: each([&](int) { return CardBack(w, h); }); break;
    case Art::Button: each([&](int f) { return ButtonFrame(s, f); }); break;
    case Art::Strip: {
      const auto tokens = Tokens(s.text);
      each([&](int f) {
        Canvas c(w, h);
        // The label font's J has a top bar and reads as "]" at this size: drawn by hand, a stem
        // with a hook and no bar.
        if (s.style == 2 && tokens[std::size_t(f) % tokens.size()] == "J") {
          // In a cell of 10 by 16 the stem covers x 6 and 7 from y 1 to 13, the foot x 2 to 6 at y
          // 13 and 14, and the hook x 1 and 2 from y 10 to 12. The hook starts at stem - 5, so
          // cells narrower than 8 px would cut it off.
          const int stem = w / 2 + 1, bottom = h - 2;
          c.FillRect(stem, 1, 2, bottom - 1, s.colour);
          c.FillRect(stem - 4, bottom - 1, 5, 2, s.colour);
          c.FillRect(stem - 5, bottom - 4, 2, 3, s.colour);
          return c;
        }
        TextStyle t;
        t.size = h + 2;
        t.weight = 700;
        t.colour = s.colour;
        t.outline = s.style == 1 ? Rgb(60, 30, 0) : 0;
        // The frame number wraps round the tokens, so more frames than tokens repeat the strip
        // from the start.
        DrawTextFit(c, 0, 0, w, h, tokens[std::size_t(f) % tokens.size()], t);
        return c;
      });
      break;
    }
    case Art::Glyph:
      each([&](int) {
        Canvas c(w, h);
        TextStyle t;
        t.size = h + 2;
        t.weight = 700;
        t.colour = s.colour;
        DrawTextFit(c, 0, 0, w, h, s.text, t);
        return c;
      });
      break;
    case Art::Panel: each([&](int) { return Panel(s); }); break;
    case Art::Banner: frames = Banner(s); break;
    case Art::Felt: each([&](int) { return Felt(w, h); }); break;
    case Art::Halo:
      each([&](int) {
        Canvas c(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Distance from the centre to the middle of the pixel, in units of half the width. The
            // alpha is 70 near the centre, 17 at half the distance and 0 from the rim on; squaring
            // makes the light fade out softly without a visible edge.
            const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (w / 2.0);
            const double a = d >= 1 ? 0 : 70 * (1 - d) * (1 - d);
            c.Set(x, y, Rgb(255, 255, 220, int(a)));
          }
        return c;
      });
      break;
    case Art::Corner:
      each([&](int) {
        Canvas c(w, h);
        // The style names the dark corner: its lowest bit means right and the next one bottom, so
        // 0 is top left, 1 top right, 2 bottom left and 3 bottom right. The shade is gone at one
        // picture width from that corner.
        const double ox = (s.style % 2) ? w : 0, oy = (s.style / 2) ? h : 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - ox, y + 0.5 - oy) / w;
            c.Set(x, y, Rgb(0, 20, 8, int(d >= 1 ? 0 : 110 * (1 - d) * (1 - d))));
          }
        return c;
      });
      break;
    case Art::Chrome: each([&](int) { return Chrome(w, h, s.style); }); break;
    case Art::Ornament: each([&](int) { return Ornament(w, h, s.style); }); break;
    case Art::NineGrid: each([&](int) { return NineGrid(w, h, s.style, s.colour); }); break;
    case Art::Bubbles: each([&](int f) { return Bubble(w, h, f); }); break;
    case Art::Portrait:
      each([&](int) {
        // The small portrait stands on the side boards' plates 33 px from their outer edge and
        // in the user list's 30-row cells: its picture keeps to the top 30 rows, so that it
        // ends inside the plate instead of at its edge.
        if (w != 32 || h != 32) return Portrait(w, h, s.style);
        Canvas c(w, h);
        c.Draw(Portrait(w, h - 2, s.style), 0, 0);
        return c;
      });
      break;
    case Art::Face: each([&](int f) { return Face(w, h, s.text, f, s.frames); }); break;
    case Art::Track: each([&](int) { return Track(w, h, s.style); }); break;
    case Art::Thumb: each([&](int f) { return Thumb(w, h, s.style, f); }); break;
    case Art::Grip: each([&](int) { return Grip(w, h, s.style); }); break;
    case Art::CheckBox: each([&](int f) { return CheckBox(w, h, f); }); break;
    case Art::Rows: frames = Rows(s); break;
    case Art::PlayerPlate: each([&](int f) { return PlayerPlate(w, h, f); }); break;
    case Art::Badge: {
      const auto tokens = Tokens(s.text);
      // The frame number serves both as the token to write and as the badge's index, so it also
      // decides colour and stars.
      each([&](int f) { return Badge(w, h, tokens[std::size_t(f) % tokens.size()], f, s.style); });
      break;
    }
    case Art::Stamp: {
      // Split at the bars only: a text without one is a single stamp, where Tokens would break it
      // into characters. The list has at least one entry, so the modulo below never divides by
      // zero.
      const auto tokens = SplitBars(s.text);
      each([&](int f) { return Stamp(w, h, tokens[std::size_t(f) % tokens.size()], s.colour); });
      break;
    }
    case Art::Icon: each([&](int f) { return Icon(w, h, s.text, s.colour, f % 2); }); break;
    case Art::Bomb: each([&](int) { return Bomb(w, h); }); break;
    case Art::Qr: each([&](int) { return Qr(w, h, s.text); }); break;
    case Art::Progress:
      each([&](int f) {
        Canvas c(w, h);
        // Frame 0 is the empty trough and any other frame the full bar.
        if (f == 0) {
          c.FillRoundRect(0, 0, w, h, h / 2.0, Rgb(30, 50, 40));
          c.FillRoundRect(1, 1, w - 2, h - 2, h / 2.0 - 1, Rgb(70, 90, 80));
        } else {
          c.FillRoundRect(0, 0, w, h, h / 2.0, Rgb(150, 100, 20));
          Canvas bar(w - 2, h - 2);
          bar.GradientRect(0, 0, w - 2, h - 2, Rgb(255, 226, 120), Rgb(220, 150, 30));
          // The gradient is cut to the round shape through a mask's alpha, as in ButtonFrame, and
          // laid 1 px inside the darker shape, which stays visible as a rim.
          Canvas mask(w - 2, h - 2);
          mask.FillRoundRect(0, 0, w - 2, h - 2, h / 2.0 - 1, kWhite);
          for (int y = 0; y < h - 2; ++y)
            for (int x = 0; x < w - 2; ++x) bar.Set(x, y, WithAlpha(bar.At(x, y), int(mask.At(x, y) >> 24)));
          c.Draw(bar, 1, 1);
        }
        return c;
      });
      break;
    case Art::Separator:
      each([&](int) {
        Canvas c(w, h);
        // A dark first column beside lighter ones looks like a groove; the lighter part takes
        // whatever width is left.
        c.FillRect(0, 0, 1, h, Shade(s.colour, 0.7));
        c.FillRect(1, 0, w - 1, h, Shade(s.colour, 1.3));
        return c;
      });
      break;
    case Art::InputBox: each([&](int) { return InputBox(w, h, s.style); }); break;
    case Art::Fill: each([&](int) { return Canvas(w, h, s.colour); }); break;
  }
  return frames;
}

Canvas DrawAdvertBack() {
  Canvas c(284, 144);
  c.GradientRect(0, 0, 284, 144, Rgb(44, 130, 80), Rgb(18, 70, 40));
  // The four suits stand 68 px apart at x 40, 108, 176 and 244. Odd numbers are club and spade, so
  // the colours agree with those on the cards.
  for (int k = 0; k < 4; ++k) DrawSuit(c, k, 40 + k * 68, 96, 16, k % 2 ? Rgb(10, 40, 24) : Rgb(170, 40, 40));
  TextStyle t;
  t.size = 28;
  t.weight = 700;
  t.colour = kGoldText;
  t.outline = Rgb(10, 40, 24);
  DrawTextFit(c, 10, 14, 264, 50, "Varnu五十K", t);
  return c;
}

Canvas DrawWaitDialogBack() {
  Canvas c(310, 68);
  c.GradientRect(0, 0, 310, 68, Rgb(236, 246, 238), Rgb(200, 224, 208));
  c.Frame(0, 0, 310, 68, kPanelEdge);
  return c;
}

}  // namespace skin
