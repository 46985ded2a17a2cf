/*
 * Draws a scene in software and shows it in the engine window. A paint request restores each dirty
 * rectangle from the background into the composition, blits the items over it, converts the result
 * for the display depth and marks the rectangle invalid on the window. Showing it is a separate
 * step: the present message hands the converted picture to the display. Resize must have given the
 * buffers a size first, since drawing and presenting are skipped while they are empty. The
 * background keeps its contents between paints, so anything drawn there reappears under the items.
 */
#include "engine/runtime/GdiPaintModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/runtime/Blitter.h"
#include "engine/runtime/GameCore.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LmUtil.h"
#include "platform/display/Display.h"

GdiPaintModule::~GdiPaintModule() = default;

int GdiPaintModule::Init() {
  const int ok = PaintModule::Init();
  if (ok) WriteRunLog("GDI PaintModule Load!");
  // Set whether or not the base initialisation succeeded; only the log line depends on its result.
  if (GetCore()) GetCore()->SetIntProperty(18, 1);
  return ok;
}

void GdiPaintModule::Uninit() {
  background_.clear();
  composition_.clear();
  displayBuffer_.clear();
  bitmap_.clear();
  PaintModule::Uninit();
}

int GdiPaintModule::OnModuleMessage(int code, LmParam param1, LmParam param2) {
  if (code == kPaintPresent) {
    Present(reinterpret_cast<LmPaintTarget*>(param1));
    return 0;
  }
  return PaintModule::OnModuleMessage(code, param1, param2);
}

void GdiPaintModule::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the pictures; a changed one zeroes both, so the background has to be
  // filled and drawn again.
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  background_.assign(n, 0);
  composition_.assign(n, 0);
  displayBuffer_.clear();
  bitmap_.clear();
  if (displayBits_ != 32) {
    // At 24 bits a view of 800 x 600 needs 480000 * 3 = 1440000 bytes here, beside one 32-bit
    // bitmap_ element per pixel.
    displayBuffer_.assign(n * static_cast<std::size_t>(std::max(displayBits_ / 8, 0)), 0);
    bitmap_.assign(n, 0);
  }
}

void GdiPaintModule::ClipToView(LmRect* r) const {
  // The request's own rectangle is clipped, so that what is invalidated is what was painted.
  if (r->left < 0) r->left = 0;
  if (r->right > viewWidth_) r->right = viewWidth_;
  if (r->top < 0) r->top = 0;
  if (r->bottom > viewHeight_) r->bottom = viewHeight_;
  // A rectangle wholly outside becomes empty instead of inverted: in a view 800 wide, 810..900
  // first gets right = 800, then left = 800. Callers may therefore subtract the edges without
  // getting a negative size.
  if (r->left > r->right) r->left = r->right;
  if (r->top > r->bottom) r->top = r->bottom;
}

void GdiPaintModule::CopyRectPixels(LmRect* r, const std::uint32_t* source, std::uint32_t* destination) {
  // Clips the caller's rectangle in place; Paint relies on this when it later converts and
  // invalidates the same rectangles.
  ClipToView(r);
  const std::size_t count = static_cast<std::size_t>(r->right - r->left);
  if (count == 0) return;
  for (int y = r->top; y < r->bottom; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * viewWidth_ + r->left;
    std::memcpy(destination + at, source + at, count * 4);
  }
  copiedPixels_ += count * static_cast<std::size_t>(r->bottom - r->top);
}

// Each rectangle is composed on its own: the background under it, then every item clipped to it.
// So the composition is the finished picture, nothing outside the rectangles is touched, and
// rectangles that overlap still draw each item once per pixel.
void GdiPaintModule::Paint(PaintRequest* request) {
  // Takes over the request: past this check it is freed at the end even when there are no buffers
  // to draw into, so the caller must not use it afterwards.
  if (!request) return;
  viewX_ = request->viewX;
  viewY_ = request->viewY;
  const int count = request->dirtyRects ? std::max(request->rectCount, 0) : 0;
  if (!background_.empty()) {
    for (int i = 0; i < count; ++i) {
      LmRect& r = request->dirtyRects[i];
      CopyRectPixels(&r, background_.data(), composition_.data());
      if (r.left >= r.right || r.top >= r.bottom) continue;
      clip_ = r;
      clipping_ = true;
      // Items are drawn in list order, so a later one covers an earlier one. The list is walked
      // again for each rectangle, which is why items can be freed only after the loop.
      for (PaintItem* item = request->firstItem; item; item = item->next) DrawItem(item, item->drawable);
      // Reset so that a DrawItem call made outside a paint is not cut to the last rectangle.
      clipping_ = false;
      ConvertRect(r);
    }
    const LmWindowHandle hwnd = GetCore() ? GetCore()->GetHwnd() : 0;
    for (int i = 0; i < count; ++i) {
      const LmRect& r = request->dirtyRects[i];
      if (r.left >= r.right || r.top >= r.bottom) continue;
      const plat::DisplayRect d{r.left, r.top, r.right, r.bottom};
      plat::InvalidateWindowRect(static_cast<plat::Hwnd>(hwnd), &d);
    }
  }
  FreePaintRequest(request);
}

void GdiPaintModule::DrawItem(PaintItem* item, CLmImageSource* drawable) {
  if (!item || !drawable) return;
  // An invalid drawable gets one chance to be refreshed; if that fails, the item is left out of
  // this paint and the others still draw.
  if (!drawable->IsValid() && !RefreshImageView(drawable)) return;
  if (drawable->IsHidden()) return;
  DrawImageView(item, drawable);
}

void GdiPaintModule::DrawImageView(PaintItem* item, CLmImageSource* drawable) {
  auto* view = dynamic_cast<CLmImageView*>(drawable);
  if (!view || background_.empty()) return;
  BlitTarget target{composition_.data(), viewWidth_, viewHeight_, displayBits_ / 8, kNoMatte};
  ImageRef ref;
  view->GetImageRef(&ref);
  ImageDesc* image = view->GetImage();
  if (!image) return;
  const ObjectState& s = item->state;
  BlitParams p{};
  p.angle = s.angle;
  // The view position lies at the middle of the window. With viewX_ 1000, a view 800 wide and an
  // item at x 1100, cx is 1100 - 1000 + 400 = 500.
  p.cx = static_cast<std::int32_t>(s.x - viewX_ + viewWidth_ / 2);
  p.cy = static_cast<std::int32_t>(s.y - viewY_ + viewHeight_ / 2);
  p.x = static_cast<std::int32_t>(s.x);
  p.y = static_cast<std::int32_t>(s.y);
  p.width = static_cast<std::int32_t>(s.width);
  p.height = static_cast<std::int32_t>(s.height);
  // Half the diagonal, the reach of the item from its centre at any angle: 60 x 80 gives sqrt(30 *
  // 30 + 40 * 40) = 50.
  p.radius = (s.width > 0 && s.height > 0)
                 ? static_cast<std::int32_t>(std::sqrt((s.width / 2) * (s.width / 2) + (s.height / 2) * (s.height / 2)))
                 : 0;
  p.flags = s.flags;
  p.clip = s.clip;
  if (clipping_) {
    // Nothing of the item outside the rectangle being composed.
    const LmRect bounds = GetDrawBounds(p);
    // Right and bottom edges are exclusive, so bounds that merely touch the rectangle share no
    // pixel with it and are skipped.
    if (bounds.right <= clip_.left || bounds.left >= clip_.right || bounds.bottom <= clip_.top ||
        bounds.top >= clip_.bottom)
      return;
    // The blitter takes the clip in the item's own coordinates, shifted by its position.
    const std::int64_t dx = std::int64_t(p.x) - p.cx, dy = std::int64_t(p.y) - p.cy;
    // The shifts are computed in 64 bits because a difference of two 32-bit coordinates can
    // overflow; the result is then limited to the 32-bit range instead of wrapping.
    auto fit = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    LmRect c{fit(clip_.left - dx), fit(clip_.top - dy), fit(clip_.right - dx), fit(clip_.bottom - dy)};
    // An item with a clip of its own keeps it: only the overlap of both clips is drawn, and an
    // empty overlap draws nothing.
    if (p.flags & kObjClip) {
      c.left = std::max(c.left, p.clip.left);
      c.top = std::max(c.top, p.clip.top);
      c.right = std::min(c.right, p.clip.right);
      c.bottom = std::min(c.bottom, p.clip.bottom);
      if (c.left >= c.right || c.top >= c.bottom) return;
    }
    p.clip = c;
    p.flags |= kObjClip;
  }
  // Frames are stacked vertically, so the frame number moves the source down by whole frame
  // heights: frame 3 of a 64-pixel-high image starts 192 rows below sourceY.
  BlitImage(target, p, *image, ref.sourceX, ref.sourceY + image->height * ref.frame, ref.width, ref.height, s.alpha,
            ref.matteColour);
}

void GdiPaintModule::ConvertRect(const LmRect& r) {
  if (displayBits_ == 32) return;  // the composition is the bitmap
  const std::size_t n = composition_.size();
  // SetDisplayBits only stores the depth, so the buffers may still have the size for the previous
  // one; they are brought to size here before any indexing.
  if (bitmap_.size() != n) bitmap_.assign(n, 0);
  if (displayBits_ == 16 || displayBits_ == 24)
    if (displayBuffer_.size() != n * static_cast<std::size_t>(displayBits_ / 8))
      displayBuffer_.assign(n * static_cast<std::size_t>(displayBits_ / 8), 0);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(viewWidth_);
    for (std::size_t i = row + static_cast<std::size_t>(r.left); i < row + static_cast<std::size_t>(r.right); ++i) {
      const std::uint32_t p = composition_[i];
      if (displayBits_ == 24) {
        // Lowest byte first: 0xFF112233 is stored as 33, 22, 11.
        displayBuffer_[i * 3] = static_cast<std::uint8_t>(p);
        displayBuffer_[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        displayBuffer_[i * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
        bitmap_[i] = 0xFF000000u | (p & 0xFFFFFF);
      } else if (displayBits_ == 16) {
        // The low bits dropped by the packing come back as zeros in the bitmap: white packs to
        // 0xFFFF and is shown as 0xFFF8FCF8.
        const std::uint16_t v = PackPixel565(p);
        std::memcpy(&displayBuffer_[i * 2], &v, 2);
        // What a 5-6-5 screen shows of it.
        bitmap_[i] = 0xFF000000u | ((v >> 11 & 0x1F) << 19) | ((v >> 5 & 0x3F) << 10) | ((v & 0x1F) << 3);
      } else {
        // Returns at the first pixel, so an unsupported depth is reported once per call and not
        // once per pixel.
        if (GetCore()) GetCore()->SendModuleMessage(kLmErrorModuleId, kLmErrDisplayDepth, 0, 0);
        return;
      }
    }
  }
}

// Useful after a change of depth, when converting a single rectangle would leave the rest of the
// new buffers unfilled.
void GdiPaintModule::FlushToBitmap() { ConvertRect(LmRect{0, 0, viewWidth_, viewHeight_}); }

void GdiPaintModule::Present(LmPaintTarget* target) {
  const std::uint32_t* bitmap = Bitmap();
  if (composition_.empty() || !bitmap) return;
  if (target) {
    if (!target->pixels) return;
    // Only the top left area common to both surfaces is copied; each side steps by its own width,
    // and target pixels beyond the overlap keep their contents.
    const int w = std::min(target->width, viewWidth_), h = std::min(target->height, viewHeight_);
    for (int y = 0; y < h; ++y) {
      std::memcpy(target->pixels + static_cast<std::size_t>(y) * target->width,
                  bitmap + static_cast<std::size_t>(y) * viewWidth_, static_cast<std::size_t>(std::max(w, 0)) * 4);
    }
    return;
  }
  const auto hwnd = static_cast<plat::Hwnd>(GetCore() ? GetCore()->GetHwnd() : 0);
  // The display takes only the marked rectangles (all of it when nothing is marked).
  const std::vector<plat::DisplayRect> marked = plat::GetInvalidRects(hwnd);
  std::size_t handed = 0;
  for (plat::DisplayRect r : marked) {
    // Left is limited before right, and top before bottom, because each serves as the lower bound
    // of the next clamp, which must not exceed the upper one. The loop works on copies used for
    // counting; the display receives the list as it was marked.
    r.left = std::clamp(r.left, 0, viewWidth_);
    r.right = std::clamp(r.right, r.left, viewWidth_);
    r.top = std::clamp(r.top, 0, viewHeight_);
    r.bottom = std::clamp(r.bottom, r.top, viewHeight_);
    handed += static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(r.bottom - r.top);
  }
  if (marked.empty()) handed = composition_.size();
  // The pixels count only when the display accepted the frame; overlapping rectangles count more
  // than once.
  if (plat::PresentWindowFrame(hwnd, bitmap, viewWidth_, viewHeight_, marked)) copiedPixels_ += handed;
}

void GdiPaintModule::FillBackground(std::uint32_t colour) {
  // The argument has red in its lowest byte, the buffer has blue there, so the two swap and alpha
  // becomes opaque: 0x0000FF turns into 0xFFFF0000.
  const std::uint32_t p = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  std::fill(background_.begin(), background_.end(), p);
}

void GdiPaintModule::DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) {
  if (!ref || !ref->image || background_.empty()) return;
  BlitTarget target{background_.data(), viewWidth_, viewHeight_, displayBits_ / 8, kNoMatte};
  BlitParams p{};
  p.angle = angle;
  // Here x and y are the top left corner in buffer pixels, with no view offset, while the blitter
  // is given the centre: x 10 and width 50 give cx 35.
  p.cx = x + width / 2;
  p.cy = y + height / 2;
  p.width = width;
  p.height = height;
  BlitImage(target, p, *ref->image, ref->sourceX, ref->sourceY + ref->image->height * ref->frame, ref->width,
            ref->height, 1.0, ref->matteColour);
}

// Gives direct access to the background, so drawing done through it shows once a paint covers the
// area. The pointer must not be kept across Resize or Uninit, which replace or empty the buffer.
void GdiPaintModule::GetBackBuffer(BlitTarget* out) {
  *out = BlitTarget{background_.empty() ? nullptr : background_.data(), viewWidth_, viewHeight_, displayBits_,
                    kNoMatte};
}

int GdiPaintModule::LoadImage(const ResourceKey* key) { return LoadImageFromResources(key); }

// The free function takes the source first, the reverse of this method; the leading :: is needed
// because the member name hides it.
void GdiPaintModule::CopyImageDesc(ImageDesc* out, const ImageDesc* source) { ::CopyImageDesc(source, out, 1); }

void GdiPaintModule::FreeImageDesc(ImageDesc* desc) { ClearImageDesc(desc); }
