/*
 * Keeps a block of 32-bit pixels with its image record and draws into it: fills, borders, lines,
 * scaled images, colour effects and text. Create has to run first, because it allocates the block
 * and hooks the record to the view, from which the drawing code reads width, height and colour
 * key. Shapes go pixel by pixel through SetPixel, images through the blitter, and text through a
 * renderer that is locked and lent this canvas's font state for the length of a call. Whole
 * operations mark the view changed when done; some also invalidate the object, while others leave
 * that to the caller. Pen colour, font, spacing and margins share one font state.
 */
#include "engine/objects/LmCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/Blitter.h"
#include "engine/runtime/GameCore.h"

namespace {

// The painter's code for a descriptor given back to it (it frees the pixels and the record).
constexpr int kPaintFreeImage = 1035;
constexpr int kMaxSide = 0xFFFF;  // image sizes are 16-bit

// Turns a 0..1 fraction into a byte by truncation, with values outside the range held at the ends:
// 0.5 gives 127, 1.5 gives 255.
int Trunc255(double value) {
  const double v = std::trunc(value * 255.0);
  return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<int>(v);
}

// Drops the alpha byte. Storing the result back makes a pixel fully transparent while its colour
// stays readable.
std::uint32_t Bgr(std::uint32_t pixel) { return pixel & 0x00FFFFFFu; }

// Resets the whole record before filling it, so a colour key set earlier is lost; Resize saves the
// key around this call for that reason. Width and height must already be within kMaxSide, as they
// are narrowed to 16 bits.
void FillImage(ImageDesc& d, std::uint32_t* pixels, int width, int height) {
  d = ImageDesc{};
  d.serial = 1;
  d.width = static_cast<std::uint16_t>(width);
  d.height = static_cast<std::uint16_t>(height);
  d.pixels = reinterpret_cast<std::uint8_t*>(pixels);
  d.byteSize = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
  d.colourKey = kNoMatte;
  d.frameCount = 1;
  d.flags = kImgTransparent | kImgAlpha;
  d.gridColumns = 1;
}

}  // namespace

CLmCanvas::~CLmCanvas() { ReleaseImage(); }

// Gives up record and pixels together, then clears both pointers and the view so that nothing
// still refers to them. A second call does nothing, which lets Create and the destructor both call
// it freely.
void CLmCanvas::ReleaseImage() {
  if (!image_) return;
  GameCore* core = GetCore();
  // The painter frees both the pixels and the record, so on this path neither may be touched here
  // afterwards.
  if (core && core->GetModule(kLmPaintModuleId)) {
    core->SendModuleMessage(kLmPaintModuleId, kPaintFreeImage, reinterpret_cast<LmParam>(image_), 0);
  } else {
    // No painter to take it back (an unregistered canvas, or the painter already went).
    ClearImageDesc(image_);
    delete image_;
  }
  image_ = nullptr;
  pixels_ = nullptr;
  view_.SetImage(nullptr);
}

// The bounds gate for single-pixel access. It is also false when there is no block or record, so
// its callers need no null test of their own.
bool CLmCanvas::Inside(int x, int y) const {
  return pixels_ && image_ && x >= 0 && y >= 0 && x < image_->width && y < image_->height;
}

// Can be called again on a live canvas, since the old image is released first. A size that is not
// positive or exceeds 16 bits, or a failed allocation, yields an empty 0 by 0 canvas that still
// has a record. The font starts at half the height, so a canvas 30 high gets size 15.
void CLmCanvas::Create(int width, int height, std::uint32_t clearColour, CLmTextRenderer* renderer) {
  ReleaseImage();
  renderer_ = renderer;
  clearColour_ = clearColour;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) width = height = 0;
  font_ = FontState{};
  font_.size = font_.advanceSize = height / 2;
  font_.weight = 400;
  font_.wrap = 1;
  font_.alpha = 255;
  pixels_ = static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(width) * std::size_t(height) * 4));
  if (!pixels_) width = height = 0;
  image_ = new ImageDesc;
  FillImage(*image_, pixels_, width, height);
  ImageRef ref{};
  ref.serial = 1;
  ref.image = image_;
  ref.width = width;
  ref.height = height;
  ref.matteColour = kNoMatte;
  // The view must have the image before Clear runs, because Clear takes the size and the colour
  // key from it.
  view_.SetImageRef(&ref);
  SetSize(width, height);
  Clear();
  Invalidate();
}

// Swaps red and blue from 0x00BBGGRR into the pixel order and sets alpha to 255: 0x00112233
// becomes 0xFF332211. A colour equal to the key keeps alpha 0, which is how drawing in the key
// colour punches transparent holes.
std::uint32_t CLmCanvas::ColourToPixel(std::uint32_t colour, std::uint32_t key) {
  const std::uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  return colour == key ? rgb : rgb | 0xFF000000u;
}

void CLmCanvas::FillRect(int left, int top, int right, int bottom) {
  FillRectWith(left, top, right, bottom, clearColour_);
}

// Right and bottom are exclusive, and the box is clamped to the canvas: on a canvas 100 wide, left
// -5 and right 10 fill columns 0 to 9. Corners are not swapped, so a reversed box counts as empty.
void CLmCanvas::FillRectWith(int left, int top, int right, int bottom, std::uint32_t colour) {
  if (!pixels_) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, W());
  bottom = std::min(bottom, H());
  if (left >= right || top >= bottom) return;  // wholly outside, or empty
  const std::uint32_t p = ColourToPixel(colour, GetColourKey());
  for (int y = top; y < bottom; ++y) std::fill(pixels_ + std::size_t(y) * W() + left, pixels_ + std::size_t(y) * W() + right, p);
  MarkChanged();
}

void CLmCanvas::Clear() {
  if (!pixels_) return;
  const std::uint32_t key = GetColourKey();
  // A clear colour equal to the key becomes an all-zero pixel, not the key's colour with alpha 0
  // as ColourToPixel would give.
  const std::uint32_t p = clearColour_ == key ? 0 : ColourToPixel(clearColour_, key);
  std::fill(pixels_, pixels_ + std::size_t(W()) * H(), p);
  MarkChanged();
}

// Ignores points outside the canvas, so the shape code may pass coordinates without clipping. It
// does not mark the canvas changed; the shapes do that once at the end, and a caller setting
// single pixels has to do it too.
void CLmCanvas::SetPixel(int x, int y, std::uint32_t colour) {
  if (!Inside(x, y)) return;
  pixels_[std::size_t(y) * W() + x] = ColourToPixel(colour, GetColourKey());
}

// Replaces the alpha and keeps the colour. Like SetPixel, it leaves marking the change to the
// caller.
void CLmCanvas::SetPixelAlpha(int x, int y, double alpha) {
  if (!Inside(x, y)) return;
  std::uint32_t& p = pixels_[std::size_t(y) * W() + x];
  p = Bgr(p) | std::uint32_t(Trunc255(alpha)) << 24;
}

void CLmCanvas::DrawBorder(std::uint32_t colour, int thickness) {
  const int w = W(), h = H();
  // Beyond the longer side every further pass would fall outside the canvas, so a huge thickness
  // costs no extra loops.
  thickness = std::min(thickness, std::max(w, h));
  for (int t = 0; t < thickness; ++t) {
    for (int x = 0; x < w; ++x) SetPixel(x, t, colour), SetPixel(x, h - 1 - t, colour);
    for (int y = 0; y < h; ++y) SetPixel(t, y, colour), SetPixel(w - 1 - t, y, colour);
  }
  MarkChanged();
}

void CLmCanvas::DrawDottedBorder(std::uint32_t colour) {
  const int w = W(), h = H();
  for (int x = 0; x < w; x += 2) SetPixel(x, 0, colour), SetPixel(x, h - 1, colour);
  for (int y = 0; y < h; y += 2) SetPixel(0, y, colour), SetPixel(w - 1, y, colour);
  MarkChanged();
}

// Draws in the font state's colour. Vertical and horizontal lines include both ends; a sloped line
// steps along its longer axis and stops before the end with the larger coordinate there. From
// (0,0) to (4,2) the slope is 0.5 and the pixels are (0,0), (1,0), (2,1) and (3,1).
void CLmCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  const std::uint32_t pen = font_.colour;
  if (x1 == x2) {
    // Clamping the range first keeps a line that reaches far outside from looping over rows that
    // cannot be drawn.
    for (long long y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), H() - 1); ++y)
      SetPixel(x1, static_cast<int>(y), pen);
  } else if (y1 == y2) {
    for (long long x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), W() - 1); ++x)
      SetPixel(static_cast<int>(x), y1, pen);
  } else {
    // Widened to 64 bits because the difference of two ints may not fit in an int.
    const long long dx = std::llabs(static_cast<long long>(x1) - x2);
    const long long dy = std::llabs(static_cast<long long>(y1) - y2);
    if (dx > dy) {
      // The ends are ordered so that x rises, and the y values are swapped along with them. On a
      // canvas 100 wide, a line from x -10 to 40 has 50 steps, of which 10 to 49 are drawn, in
      // columns 0 to 39.
      const long long xs = std::min(x1, x2), ys = x1 < x2 ? y1 : y2, ye = x1 < x2 ? y2 : y1;
      const double slope = static_cast<double>(ye - ys) / static_cast<double>(dx);
      // Only the steps that land inside the canvas columns.
      const long long first = std::max(0LL, -xs), last = std::min(dx, static_cast<long long>(W()) - xs);
      for (long long i = first; i < last; ++i)
        SetPixel(static_cast<int>(xs + i), static_cast<int>(std::trunc(i * slope + ys)), pen);
    } else {
      // The same walk by rows, also taken when both distances are equal; here the column is what
      // gets computed and truncated.
      const long long ys = std::min(y1, y2), xs = y1 < y2 ? x1 : x2, xe = y1 < y2 ? x2 : x1;
      const double slope = static_cast<double>(xe - xs) / static_cast<double>(dy);
      const long long first = std::max(0LL, -ys), last = std::min(dy, static_cast<long long>(H()) - ys);
      for (long long i = first; i < last; ++i)
        SetPixel(static_cast<int>(std::trunc(i * slope + xs)), static_cast<int>(ys + i), pen);
    }
  }
  MarkChanged();
  Invalidate();
}

namespace {

// All four edges are inclusive, unlike the exclusive right and bottom of FillRect.
struct Span {
  int left, top, right, bottom;
};

// Normalised and clamped to the canvas; false when it is degenerate.
bool NormaliseRect(int x1, int y1, int x2, int y2, int w, int h, Span& s) {
  s.left = std::max(std::min(x1, x2), 0);
  s.right = std::min(std::max(x1, x2), w - 1);
  s.top = std::max(std::min(y1, y2), 0);
  s.bottom = std::min(std::max(y1, y2), h - 1);
  return s.left < s.right && s.top < s.bottom;
}

}  // namespace

// Accepts the corners in either order and includes both. A rectangle one pixel wide or high after
// clamping is not drawn. An outline reaching past the canvas is drawn along the canvas edge: with
// x from -5 to 10, the left side appears in column 0.
void CLmCanvas::DrawRect(int x1, int y1, int x2, int y2, bool filled, int) {
  Span s;
  if (!pixels_ || !NormaliseRect(x1, y1, x2, y2, W(), H(), s)) return;
  const std::uint32_t pen = font_.colour;
  if (filled) {
    for (int y = s.top; y <= s.bottom; ++y)
      for (int x = s.left; x <= s.right; ++x) SetPixel(x, y, pen);
  } else {
    for (int x = s.left; x <= s.right; ++x) SetPixel(x, s.top, pen), SetPixel(x, s.bottom, pen);
    for (int y = s.top; y <= s.bottom; ++y) SetPixel(s.left, y, pen), SetPixel(s.right, y, pen);
  }
  MarkChanged();
  Invalidate();
}

// The dots start at the clamped corner, so their phase follows the visible rectangle, not the one
// passed in.
void CLmCanvas::DrawDottedRect(int x1, int y1, int x2, int y2) {
  Span s;
  if (!pixels_ || !NormaliseRect(x1, y1, x2, y2, W(), H(), s)) return;
  const std::uint32_t pen = font_.colour;
  for (int x = s.left; x <= s.right; x += 2) SetPixel(x, s.top, pen), SetPixel(x, s.bottom, pen);
  for (int y = s.top; y <= s.bottom; y += 2) SetPixel(s.left, y, pen), SetPixel(s.right, y, pen);
  MarkChanged();
  Invalidate();
}

// Scales a frame of the referenced image into a box on the canvas. A width or height of 0 means
// the full canvas side and a negative one means the reference's own size, so callers must not pass
// a computed 0 when they mean nothing.
void CLmCanvas::DrawImage(const ImageRef* ref, int x, int y, int width, int height, double angle, double alpha) {
  if (!ref || !ref->image || !pixels_) return;
  if (width == 0) width = W();
  else if (width < 0) width = ref->width;
  if (height == 0) height = H();
  else if (height < 0) height = ref->height;
  const BlitTarget target{pixels_, W(), H(), 4, GetColourKey()};
  BlitParams params{};
  params.angle = angle;
  // The blitter is given the centre of the box, not its corner: x 10 with width 5 gives 13.
  params.cx = x + (width + 1) / 2;
  params.cy = y + (height + 1) / 2;
  params.width = width;
  params.height = height;
  // The radius is half the box's diagonal, so it covers the box at any angle: 30 by 40 gives 25.
  if (width > 0 && height > 0)
    params.radius = static_cast<std::int32_t>(std::trunc(std::sqrt((width / 2.0) * (width / 2.0) + (height / 2.0) * (height / 2.0))));
  const ImageDesc& image = *ref->image;
  // Frames laid out in a grid are not contiguous rows, so the wanted one is first copied into a
  // temporary image, whose block is released right after the blit.
  if (image.gridColumns > 1) {
    ImageDesc frame{};
    ExtractImageFrame(&frame, &image, ref->frame);
    if (frame.pixels) BlitImage(target, params, frame, ref->sourceX, ref->sourceY, ref->width, ref->height, alpha, ref->matteColour);
    FreeImageBlock(frame.pixels);
  } else {
    // Otherwise the frames lie one below another and image.height is the height of one: with
    // height 20, frame 2 and sourceY 3 the source starts at row 43. The sum is made in 64 bits and
    // checked before it is narrowed to int.
    const long long srcY = static_cast<long long>(ref->sourceY) + static_cast<long long>(image.height) * ref->frame;
    if (srcY >= 0 && srcY <= 0x7FFFFFFF)
      BlitImage(target, params, image, ref->sourceX, static_cast<int>(srcY), ref->width, ref->height, alpha, ref->matteColour);
  }
  // Runs over the whole canvas, not just the box, so that any pixel left in the key colour becomes
  // transparent. It also marks and invalidates.
  KeyToTransparent();
}

// Stacks a cap, a stretched middle and a foot across the full canvas width, using the object's
// height, not the pixel height. With height 100, a top of 20 and a bottom of 30, the middle is
// stretched to 50 rows from row 20. When the ends alone fill the height, the middle is dropped and
// each end is scaled into one half.
void CLmCanvas::DrawThreeImages(const ImageRef* top, const ImageRef* middle, const ImageRef* bottom) {
  if (!top || !middle || !bottom) return;
  const int a = top->height, b = bottom->height;
  const int c = static_cast<int>(GetHeight());
  if (c > a + b) {
    DrawImage(top, 0, 0, 0, a, 0.0, 1.0);
    DrawImage(middle, 0, a, 0, c - a - b, 0.0, 1.0);
    DrawImage(bottom, 0, c - b, 0, b, 0.0, 1.0);
  } else {
    const int half = c / 2;
    DrawImage(top, 0, 0, 0, half, 0.0, 1.0);
    DrawImage(bottom, 0, c - half, 0, half, 0.0, 1.0);
  }
}

// Stretches one picture vertically while its ends keep their size; the image's stretch offset
// moves the cut away from the centre. For a picture 21 high with offset -2, each end is 11 - 2 = 9
// rows and the middle strip is 3. At object height 50 the ends stay 9 rows and the strip is
// stretched over the 32 between them.
void CLmCanvas::DrawVStretch(ImageRef ref) {
  if (!ref.image) return;
  const int full = ref.height;
  const int e = (full + 1) / 2 + ref.image->stretchOffsetY;
  const int f = 2 * e;
  const int t = ref.image->height - f;
  const int c = static_cast<int>(GetHeight());
  ImageRef part = ref;
  if (c > f) {
    part.sourceY = 0, part.height = e;
    DrawImage(&part, 0, 0, 0, e, 0.0, 1.0);
    part.sourceY = e, part.height = t;
    DrawImage(&part, 0, e, 0, c - f, 0.0, 1.0);
    part.sourceY = full - e, part.height = e;
    DrawImage(&part, 0, c - e, 0, e, 0.0, 1.0);
  } else {
    // Too short for both ends, so the outer rows of each are used unscaled and the inner ones left
    // out: height 15 takes 8 rows from the top and 7 from the bottom.
    const int h1 = (c + 1) / 2, r = c - h1;
    part.sourceY = 0, part.height = h1;
    DrawImage(&part, 0, 0, 0, h1, 0.0, 1.0);
    // The lower half sits below the upper one, so an odd height leaves no empty last row.
    part.sourceY = full - r, part.height = r;
    // At height 1 nothing is left for the lower half, and DrawImage would read a height of 0 as
    // the whole canvas.
    if (r > 0) DrawImage(&part, 0, c - r, 0, r, 0.0, 1.0);
  }
}

// DrawVStretch turned sideways, working from the object's width. A picture 31 wide with offset -6
// has ends of 16 - 6 = 10 columns and a middle strip of 11, stretched to 80 when the object is 100
// wide.
void CLmCanvas::DrawHStretch(ImageRef ref) {
  if (!ref.image) return;
  const int full = ref.width;
  const int e = (full + 1) / 2 + ref.image->stretchOffsetX;
  const int f = 2 * e;
  const int t = ref.image->width - f;
  const int c = static_cast<int>(GetWidth());
  ImageRef part = ref;
  if (c > f) {
    part.sourceX = 0, part.width = e;
    DrawImage(&part, 0, 0, e, 0, 0.0, 1.0);
    part.sourceX = e, part.width = t;
    DrawImage(&part, e, 0, c - f, 0, 0.0, 1.0);
    part.sourceX = full - e, part.width = e;
    DrawImage(&part, c - e, 0, e, 0, 0.0, 1.0);
  } else {
    const int w1 = (c + 1) / 2, r = c - w1;
    part.sourceX = 0, part.width = w1;
    DrawImage(&part, 0, 0, w1, 0, 0.0, 1.0);
    part.sourceX = full - r, part.width = r;
    if (r > 0) DrawImage(&part, c - r, 0, r, 0, 0.0, 1.0);
  }
}

// Both corners are inclusive and may come in either order; unlike DrawRect, it accepts a single
// row, column or pixel.
void CLmCanvas::InvertRect(int x1, int y1, int x2, int y2) {
  if (!pixels_ || W() <= 0 || H() <= 0) return;
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), W() - 1);
  const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), H() - 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      std::uint32_t& p = pixels_[std::size_t(y) * W() + x];
      // Transparent pixels are skipped so that their hidden colour stays as it is. An opaque pixel
      // whose inverse is the key colour turns transparent in the pass below, and a second
      // inversion then skips it.
      if (p >> 24) p ^= 0x00FFFFFFu;
    }
  KeyToTransparent();
}

// Measures with the current font and spacing, so set those first. The object's size and the pixel
// size are separate and both are set. The old content is rescaled, not cleared, so clear and draw
// the text afterwards.
void CLmCanvas::FitToText(const char* text, int width) {
  const int h = MeasureText(text, width);
  SetSize(width, h);
  Resize(width, h);
}

// Rescales the present content to the new pixel size and leaves the object's own size alone. A
// refused size or a failed allocation returns with the old image untouched.
void CLmCanvas::Resize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !image_) return;
  std::uint32_t* fresh = pixels_ && W() > 0 && H() > 0 ? ResamplePixels(pixels_, W(), 0, 0, W(), H(), width, height)
                                                      : static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(width) * height * 4));
  if (!fresh) return;
  std::uint32_t* old = pixels_;
  const std::uint32_t key = image_->colourKey;
  // The record is refilled in place, so the view's pointer to it stays good. The colour key is put
  // back because FillImage resets it.
  FillImage(*image_, fresh, width, height);
  image_->colourKey = key;
  pixels_ = fresh;
  view_.SetSize(width, height);
  MarkChanged();
  // Freed last, once neither the record nor pixels_ points at the old block.
  FreeImageBlock(old);
  Invalidate();
}

void CLmCanvas::KeyToTransparent() {
  if (pixels_) {
    // The key is in 0x00BBGGRR order, so it is converted before comparing: key 0x0000FF matches
    // pixels whose colour is 0xFF0000. Alpha is ignored in the match.
    const std::uint32_t key = Bgr(ColourToPixel(GetColourKey(), ~0u));
    for (std::uint32_t* p = pixels_; p != pixels_ + std::size_t(W()) * H(); ++p)
      if (Bgr(*p) == key) *p = Bgr(*p);
  }
  MarkChanged();
  Invalidate();
}

// Blends each visible pixel towards the colour and keeps its alpha. At amount 0.5 the weight is
// 127, so a channel of 200 tinted towards 100 becomes (200 * 128 + 100 * 127) >> 8 = 149. The
// weights sum to 255 but the shift divides by 256, so results land slightly low: amount 1 towards
// 255 gives 254.
void CLmCanvas::Tint(std::uint32_t colour, double amount) {
  if (!pixels_) return;
  const std::uint32_t a = static_cast<std::uint32_t>(Trunc255(amount));
  const std::uint32_t cb = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cr = colour & 0xFF;
  for (std::uint32_t* p = pixels_; p != pixels_ + std::size_t(W()) * H(); ++p) {
    if (!(*p >> 24)) continue;
    const std::uint32_t b = ((*p & 0xFF) * (255 - a) + cb * a) >> 8;
    const std::uint32_t g = (((*p >> 8) & 0xFF) * (255 - a) + cg * a) >> 8;
    const std::uint32_t r = (((*p >> 16) & 0xFF) * (255 - a) + cr * a) >> 8;
    *p = (*p & 0xFF000000u) | r << 16 | g << 8 | b;
  }
  MarkChanged();
}

// Makes pixels transparent where the mask's alpha is 0; partly transparent mask pixels change
// nothing. The mask must match the canvas size exactly, otherwise the call has no effect.
void CLmCanvas::MaskAlpha(const ImageRef* ref) {
  if (!pixels_ || !ref || !ref->image) return;
  const ImageDesc& mask = *ref->image;
  if (mask.width != W() || mask.height != H()) return;
  // An image that carries no alpha in any of these forms cannot serve as a mask and is ignored.
  if (ImagePixelBytes(mask) != 4 && mask.gridColumns <= 1 && !(mask.flags & kImgAlpha)) return;
  CLmImageView view;
  view.SetImageRef(ref);
  for (int y = 0; y < H(); ++y)
    for (int x = 0; x < W(); ++x) {
      std::uint32_t& p = pixels_[std::size_t(y) * W() + x];
      if (view.GetAlpha(x, y) == 0) p = Bgr(p);
    }
  MarkChanged();
}

void CLmCanvas::Darken() {
  if (!pixels_) return;
  for (std::uint32_t* p = pixels_; p != pixels_ + std::size_t(W()) * H(); ++p)
    if (*p >> 24) *p = (*p & 0xFF000000u) | ((*p >> 1) & 0x007F7F7Fu);
  MarkChanged();
}

// Applies to what is already drawn as well as to later drawing. Pixels cleared under an earlier
// key stay transparent.
void CLmCanvas::SetImageColourKey(std::uint32_t key) {
  if (image_) image_->colourKey = key;
  KeyToTransparent();
}

// The colour serves text and shapes alike, but lines and rectangles are written opaque whatever
// the alpha. A pen in the key colour draws transparent pixels.
void CLmCanvas::SetPen(std::uint32_t colour, double alpha) {
  font_.colour = colour;
  font_.alpha = Trunc255(alpha);
}

void CLmCanvas::SetFont(int size, int weight, const char* face) {
  font_.size = font_.advanceSize = size;
  font_.weight = weight;
  // Zeroing first and copying at most one byte less than the buffer keeps the name terminated. A
  // null face leaves it empty.
  std::memset(font_.face, 0, sizeof font_.face);
  if (face) std::memcpy(font_.face, face, strnlen(face, sizeof font_.face - 1));
}

// A negative value leaves that spacing unchanged, so either one can be set alone.
void CLmCanvas::SetSpacing(int characterSpacing, int lineSpacing) {
  if (characterSpacing >= 0) font_.pitch = characterSpacing;
  if (lineSpacing >= 0) font_.rowspace = lineSpacing;
}

void CLmCanvas::SetMargins(int left, int right) {
  font_.leftMargin = left;
  font_.rightMargin = right;
}

void CLmCanvas::SetFontState(const FontState* state) {
  if (state) font_ = *state;
}

// Does not invalidate the object, so the caller does that after its last text. Without a renderer
// nothing is drawn.
void CLmCanvas::DrawText(int x, int y, const char* text) {
  if (!text || !renderer_ || !pixels_) return;
  renderer_->Lock();
  // The renderer comes from outside and may serve other canvases, so its font state is saved,
  // replaced and restored entirely within the lock.
  FontState saved;
  renderer_->GetFontState(&saved);
  renderer_->SetFontState(font_);
  renderer_->LayoutText(reinterpret_cast<std::uint8_t*>(pixels_), W(), H(), x, y, text);
  renderer_->SetFontState(saved);
  renderer_->Unlock();
  MarkChanged();
}

// Estimates a width from the font size without asking the renderer. With size 13 and pitch 1, a
// one-byte character takes 7 + 1 = 8 pixels and a two-byte one 13 + 2 = 15. text[i] must not be
// the terminator, since the next byte may be read.
int CLmCanvas::CharWidth(const char* text, std::size_t i, int& bytes) const {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b <= 0x80) {
    bytes = 1;
    return (font_.size + 1) / 2 + font_.pitch;
  }
  if (text[i + 1] == 0) {  // a lead byte without its trail byte ends the text
    bytes = 0;
    return 0;
  }
  bytes = 2;
  return font_.size + 2 * font_.pitch;
}

int CLmCanvas::TextWidth(const char* text) const {
  int width = 0;
  for (std::size_t i = 0; text && text[i];) {
    int bytes;
    const int w = CharWidth(text, i, bytes);
    if (bytes == 0) break;
    width += w;
    i += bytes;
  }
  return width;
}

// With size 12 and no pitch, each letter and each dot takes 6 pixels: "abcdefgh" needs 48, so a
// width of 40 yields "abcd..", which is 36. If even the two dots do not fit, the result is empty.
std::string CLmCanvas::FitText(const char* text, int width) const {
  if (!text) return {};
  if (TextWidth(text) <= width) return text;
  const int mark = TextWidth("..");
  std::string out;
  int used = 0;
  for (std::size_t i = 0; text[i];) {
    int bytes;
    const int w = CharWidth(text, i, bytes);
    if (bytes == 0 || used + w + mark > width) break;
    out.append(text + i, static_cast<std::size_t>(bytes));
    used += w;
    i += static_cast<std::size_t>(bytes);
  }
  if (used + mark <= width) out += "..";
  return out;
}

// Centres on the estimated width and the font size, so x and y name the middle of the line.
void CLmCanvas::DrawTextCentred(int x, int y, const char* text) {
  if (!text) return;
  DrawText(x - TextWidth(text) / 2, y - font_.size / 2, text);
}

// Breaks text into lines by estimated width and centres each on the canvas; the margins only
// decide where a line breaks. y is the middle of the current line, hence the half size added to
// top. Text that does not fit the height is dropped.
void CLmCanvas::DrawTextWrapped(const char* text, int top) {
  const int size = font_.size;
  if (!text || size + font_.rowspace <= 0) return;  // lines would never move down
  const std::size_t n = std::strlen(text);
  const int available = W() - font_.rightMargin;
  const int h = H();
  long long y = top + size / 2;
  long long x = font_.leftMargin;
  std::string line;
  std::size_t wideStart = std::string::npos;  // in `line`
  std::size_t i = 0;
  while (i < n) {
    int bytes;
    const int cw = CharWidth(text, i, bytes);
    if (bytes == 0) break;
    // The width is added before the test. On overflow the character is not consumed: the line is
    // flushed, x is reset and the same character is measured again on the next line.
    x += cw;
    if (x <= available) {
      if (text[i] == '<') {
        std::size_t j = i + 1;
        while (j < n && j - i <= 255 && text[j] != '>') ++j;
        // An accepted tag is copied whole, so a line break cannot fall inside it. Anything else
        // starting with '<' is treated as ordinary text.
        if (j < n && text[j] == '>' && renderer_ &&
            renderer_->IsAcceptedTag(std::string_view(text + i + 1, j - i - 1))) {
          line.append(text + i, j - i + 1);
          i = j + 1;
          continue;
        }
      }
      if (bytes == 2) wideStart = line.size();
      line.append(text + i, std::size_t(bytes));
      i += std::size_t(bytes);
      continue;
    }
    if (!line.empty()) {
      std::string out = line;
      // True when one more line would start below the last row that can hold it. With height 40,
      // size 12 and row space 2 the limit is 14: lines start at 0, 14 and 28, and only the one at
      // 28 gets the dots.
      const bool lastLine = (y - size / 2) > h - 2 * size - font_.rowspace;
      if (lastLine && i < n && out.size() >= 3) {
        const std::size_t len = out.size();
        // Chooses how many bytes the dots replace so that a two-byte character is not split: two
        // if it ends the line or has two bytes after it, otherwise three.
        if (wideStart != std::string::npos && (len - wideStart == 2 || len - wideStart == 4))
          out.replace(len - 2, 2, "..");
        else
          out.replace(len - 3, 3, "...");
      }
      DrawTextCentred(W() / 2, static_cast<int>(y), out.c_str());
    }
    x = font_.leftMargin;
    line.clear();
    wideStart = std::string::npos;
    y += size + font_.rowspace;
    // Also ends the loop when a single character is wider than the line, since y grows even though
    // no text is consumed.
    if ((y - size / 2) > h - size) return;
  }
  if (!line.empty()) DrawTextCentred(W() / 2, static_cast<int>(y), line.c_str());
}

// Uses at most the first 259 bytes. The renderer works out the position for the given size and
// margins, and the font state it worked on becomes the canvas's own, so it also applies to later
// text.
void CLmCanvas::DrawFittedText(const char* text, int fontSize, int hMargin, int vMargin) {
  if (!text || !renderer_) return;
  std::string copy(text, strnlen(text, 259));
  FontState state = font_;
  renderer_->Lock();
  const TextPosition at = renderer_->FitText(W(), H(), copy, state, hMargin, vMargin, fontSize);
  // Released before DrawText, which takes the lock itself.
  renderer_->Unlock();
  font_ = state;
  DrawText(at.x, at.y, copy.c_str());
}

// Returns the height the renderer reports for the text within the given width, or 0 without text
// or renderer. The renderer's own font state is put back as in DrawText.
int CLmCanvas::MeasureText(const char* text, int width) {
  if (!text || !renderer_) return 0;
  renderer_->Lock();
  FontState saved;
  renderer_->GetFontState(&saved);
  renderer_->SetFontState(font_);
  const int h = renderer_->MeasureText(width, text);
  renderer_->SetFontState(saved);
  renderer_->Unlock();
  return h;
}

std::uint32_t CLmCanvas::GetPixel(int x, int y) {
  if (!Inside(x, y)) return 0;
  const std::uint32_t p = pixels_[std::size_t(y) * W() + x];
  // Back to 0x00BBGGRR without the alpha: pixel 0xFF332211 reads as 0x112233. Black and a point
  // outside both read as 0.
  return (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

int CLmCanvas::GetPixelAlpha(int x, int y) {
  return Inside(x, y) ? static_cast<int>(pixels_[std::size_t(y) * W() + x] >> 24) : 0;
}

FontState* CLmCanvas::GetFontState(FontState* out) {
  if (out) *out = font_;
  return out;
}
