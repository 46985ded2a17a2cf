/*
 * Draws a frame image stretched to a given size without distorting its corners. SetImage cuts the
 * picture into three rows of three regions around its clear middle, Resize lays out matching
 * target regions, and Compose sizes the canvases, places the content and paints. Source regions
 * must exist before the layout, because the border widths come from them, so both ways of creating
 * a panel run SetImage, Resize and CreateParts in that order.
 */
#include "engine/objects/LmStretchPanel.h"

#include "engine/objects/LmCanvas.h"

namespace {

constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr const char* kEngineFace = "宋体";

int Width(const LmRect& r) { return r.right - r.left; }
int Height(const LmRect& r) { return r.bottom - r.top; }

}  // namespace

CLmStretchPanel::~CLmStretchPanel() = default;

void CLmStretchPanel::CreateFromImageRef(const ImageRef* frame, const ImageRef* centre, int w, int h) {
  // A null centre leaves centre_ as it is; while that holds no image, Compose fills the middle
  // with fill_.
  if (centre) centre_ = *centre;
  SetImage(frame);
  Resize(w, h);
  CreateParts();
}

void CLmStretchPanel::Create(const ImageRef* frame, std::uint32_t fillColour, int w, int h) {
  fill_ = fillColour;
  SetImage(frame);
  Resize(w, h);
  CreateParts();
}

void CLmStretchPanel::CreateParts() {
  // On a second creation the canvases are kept; Resize has already repainted them.
  if (GetBodyCanvas()) return;
  body_ = NewCanvas(100, 100, kTransparent);
  title_ = NewCanvas(0, 0, kTransparent);
  if (!body_ || !title_) return;
  bodyId_ = body_->GetId();
  titleId_ = title_->GetId();
  body_->MakeSystemLayer();
  title_->MakeSystemLayer();
  // The Compose inside the earlier Resize returned at once for lack of canvases, so this is the
  // first real painting.
  Compose();
  title_->SetZ(body_->GetZ() + 0.01);
  body_->AddChild(title_, kLinkPart);
  SetBody(body_, kLinkPart);
}

void CLmStretchPanel::SetTitle(const char* text) {
  titleText_ = text ? text : "";
  DrawTitle();
}

// Finds the clear middle from the alpha along the centre column. A 30 x 30 frame at (0, 0) with a
// solid border of 5 gives mx = 15 and r = 5, and the growth from there ends at the rectangle 5, 5,
// 25, 25.
void CLmStretchPanel::SetImage(const ImageRef* frame) {
  if (!frame) return;
  frame_ = *frame;
  CLmImageView view;
  view.SetImageRef(&frame_);
  const auto clear = [&view](int x, int y) { return view.GetAlpha(x, y) == 0; };
  const int x = frame_.sourceX, y = frame_.sourceY, w = frame_.width, h = frame_.height;
  const int mx = x + w / 2, end = y + h;
  // Skips clear rows above the frame, and b does the same below, so an outer margin is not taken
  // for the middle.
  int t = y;
  while (t < end && clear(mx, t)) ++t;
  int b = end;
  while (b - 1 > t && clear(mx, b - 1)) --b;
  int r = t;
  while (r < b && !clear(mx, r)) ++r;
  // No clear pixel inside the frame: start from the middle row. If that is solid too, the centre
  // stays empty.
  if (r >= b) r = y + h / 2;
  const LmRect area{x, y, x + w, y + h};
  LmRect c{mx, r, mx, r};
  while (c.left - 1 >= area.left && clear(c.left - 1, r)) --c.left;
  while (c.right < area.right && clear(c.right, r)) ++c.right;
  while (c.top - 1 >= area.top && clear(mx, c.top - 1)) --c.top;
  while (c.bottom < area.bottom && clear(mx, c.bottom)) ++c.bottom;
  src_[kWhole] = area;
  const int xs[4] = {area.left, c.left, c.right, area.right};
  const int ys[4] = {area.top, c.top, c.bottom, area.bottom};
  // Regions follow kWhole row by row; the centre is 1 + 1 * 3 + 1 = 5.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) src_[1 + row * 3 + col] = LmRect{xs[col], ys[row], xs[col + 1], ys[row + 1]};
  // Laid out again at the centre size it has, so that a new picture does not grow the panel.
  if (GetBodyCanvas()) Resize(Width(dst_[kCentre]), Height(dst_[kCentre]));
}

// Takes the size of the centre, not of the panel. With borders of 5, a width of 100 gives W = 110
// and columns at 0, 5, 105 and 110.
void CLmStretchPanel::Resize(int w, int h) {
  const LmRect& c = src_[kCentre];
  const LmRect& a = src_[kWhole];
  const int lw = c.left - a.left, rw = a.right - c.right, th = c.top - a.top, bh = a.bottom - c.bottom;
  const int W = w + lw + rw, H = h + th + bh;
  const int xs[4] = {0, lw, W - rw, W};
  const int ys[4] = {0, th, H - bh, H};
  dst_[kWhole] = LmRect{0, 0, W, H};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) dst_[1 + row * 3 + col] = LmRect{xs[col], ys[row], xs[col + 1], ys[row + 1]};
  Compose();
}

void CLmStretchPanel::SetPanelSize(int w, int h) { Resize(w, h); }

void CLmStretchPanel::DrawTitle() {
  CLmCanvas* title = GetTitleCanvas();
  if (!title) return;
  title->Clear();
  title->SetFont(14, 400, kEngineFace);
  title->DrawText(7, 5, titleText_.c_str());
}

void CLmStretchPanel::Compose() {
  CLmCanvas* body = GetBodyCanvas();
  CLmCanvas* title = GetTitleCanvas();
  if (!body || !title) return;
  const int W = Width(dst_[kWhole]), H = Height(dst_[kWhole]);
  body->SetSize(W, H);
  body->Resize(W, H);
  const LmRect& top = dst_[kTop];
  title->SetSize(Width(top), Height(top));
  title->Resize(Width(top), Height(top));
  const LmRect& centre = dst_[kCentre];
  if (CLmObject* content = Alive(content_, contentId_)) {
    content->SetSize(Width(centre), Height(centre));
    if (auto* canvas = dynamic_cast<CLmCanvas*>(content)) canvas->Resize(Width(centre), Height(centre));
    // MoveTo wants the middle: body left 50, centre.left 5 and width 100 give 105.
    content->MoveTo(body->GetLeft() + centre.left + Width(centre) / 2.0, body->GetTop() + centre.top + Height(centre) / 2.0);
  }
  // Drawn again here because the title canvas has just been resized.
  DrawTitle();
  title->MoveTo(body->GetLeft() + top.left + Width(top) / 2.0, body->GetTop() + top.top + Height(top) / 2.0);
  body->Clear();
  for (int i = kTopLeft; i <= kBottomRight; ++i) {
    if (i == kCentre) continue;
    const LmRect& s = src_[i];
    const LmRect& d = dst_[i];
    // An empty region draws nothing (a size of 0 would mean the whole canvas).
    if (Width(s) <= 0 || Height(s) <= 0 || Width(d) <= 0 || Height(d) <= 0) continue;
    // A copy, so that the cut-out does not change frame_ itself.
    ImageRef part = frame_;
    part.sourceX = s.left, part.sourceY = s.top, part.width = Width(s), part.height = Height(s);
    body->DrawImage(&part, d.left, d.top, Width(d), Height(d), 0.0, 1.0);
  }
  if (centre_.image) {
    if (Width(centre) > 0 && Height(centre) > 0)
      body->DrawImage(&centre_, centre.left, centre.top, Width(centre), Height(centre), 0.0, 1.0);
  } else {
    // The body's pen is borrowed for the fill and restored afterwards; the saved alpha runs to
    // 255, SetPen's to 1.0.
    FontState saved;
    body->GetFontState(&saved);
    body->SetPen(fill_, 1.0);
    body->DrawRect(centre.left, centre.top, centre.right - 1, centre.bottom - 1, true);
    body->SetPen(saved.colour, saved.alpha / 255.0);
  }
  body->Invalidate();
}

void CLmStretchPanel::SetContent(CLmObject* object) {
  CLmObject* previous = Alive(content_, contentId_);
  // Content that is replaced gets deleted, but passing the same object again must not delete it.
  if (previous && previous != object) DeleteObject(previous, false);
  content_ = object;
  contentId_ = object ? object->GetId() : 0;
  CLmCanvas* body = GetBodyCanvas();
  // Without a body the object is only remembered. Its size and place are not set here; the next
  // Compose does that.
  if (!object || !body) return;
  object->SetZ(body->GetZ() + 0.01);
  if (IsShown()) object->Show();
  object->Invalidate();
  body->AddChild(object, kLinkPart);
}

// Makes a canvas of the centre's size when no live content exists, so null means that the body or
// the new canvas is lacking.
CLmObject* CLmStretchPanel::GetContent() {
  if (CLmObject* content = Alive(content_, contentId_)) return content;
  CLmCanvas* body = GetBodyCanvas();
  if (!body) return nullptr;
  const LmRect& centre = dst_[kCentre];
  CLmCanvas* canvas = NewCanvas(Width(centre), Height(centre), kTransparent);
  if (!canvas) return nullptr;
  canvas->MakeSystemLayer();
  canvas->MoveTo(body->GetLeft() + centre.left + Width(centre) / 2.0, body->GetTop() + centre.top + Height(centre) / 2.0);
  canvas->SetZ(body->GetZ() + 0.01);
  if (IsShown()) canvas->Show();
  canvas->Invalidate();
  body->AddChild(canvas, kLinkPart);
  content_ = canvas;
  contentId_ = canvas->GetId();
  return canvas;
}
