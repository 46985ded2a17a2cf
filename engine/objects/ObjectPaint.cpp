// ObjectModule: object geometry, dirty rectangles and the paint list handed to the painter.
#include <algorithm>
#include <cmath>

#include "engine/objects/ObjectModule.h"

// ---- rectangles -------------------------------------------------------------------------------

bool LmIsRectEmpty(const LmRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The result is built in a local first, so `out` may be the same rectangle as an input, as in
// GetPaintRect. Rectangles that only touch, one ending at 10 and the other starting at 10, do not
// intersect.
bool LmIntersectRect(LmRect& out, const LmRect& a, const LmRect& b) {
  LmRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
  if (LmIsRectEmpty(r)) {
    out = LmRect{};
    return false;
  }
  out = r;
  return true;
}

LmRect LmUnionRect(const LmRect& a, const LmRect& b) {
  // An empty operand is left out, otherwise its corner would stretch the union towards a place
  // that holds nothing.
  if (LmIsRectEmpty(a)) return b;
  if (LmIsRectEmpty(b)) return a;
  return LmRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool LmPtInRect(const LmRect& r, int x, int y) {
  // Right and bottom are exclusive: in a rectangle from 0 to 10, x 9 is inside and x 10 is not.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// ---- geometry ---------------------------------------------------------------------------------

LmRect GetBoundingRect(const ObjectState& s) {
  LmRect r;
  if (s.angle == 0.0) {
    // Half the size is rounded up: x 10 with width 5 gives left 7 and right 12.
    r.left = static_cast<std::int32_t>(s.x - (static_cast<std::int32_t>(s.width) + 1) / 2);
    r.top = static_cast<std::int32_t>(s.y - (static_cast<std::int32_t>(s.height) + 1) / 2);
    r.right = static_cast<std::int32_t>(r.left + s.width);
    r.bottom = static_cast<std::int32_t>(r.top + s.height);
    return r;
  }
  // A turned object gets the square around the circle through its corners, which holds it at any
  // angle. A size of 30 by 40 has radius 25, so at x 100 it spans 75 to 125. Without a positive
  // width and height the radius stays 0 and the rectangle is empty.
  double radius = 0;
  if (s.width > 0 && s.height > 0) radius = std::sqrt((s.width / 2) * (s.width / 2) + (s.height / 2) * (s.height / 2));
  r.left = static_cast<std::int32_t>(s.x - radius);
  r.top = static_cast<std::int32_t>(s.y - radius);
  r.right = static_cast<std::int32_t>(s.x + radius);
  r.bottom = static_cast<std::int32_t>(s.y + radius);
  return r;
}

LmRect GetPaintRect(const ObjectState& s) {
  LmRect r = GetBoundingRect(s);
  // The clip is in world coordinates like the bounds. A clip that misses the object leaves an
  // empty rectangle.
  if (s.flags & kObjClip) LmIntersectRect(r, r, s.clip);
  return r;
}

// True when position, size and angle are equal. Clip, layer, z and flags are not compared, which
// is why OnObjectChanged compares the paint rectangles as well.
bool CompareState(const ObjectState& a, const ObjectState& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.angle == b.angle;
}

void RotatePoint(int px, int py, int cx, int cy, double angle, int sense, int& outX, int& outY) {
  if (angle == 0.0) {
    outX = px;
    outY = py;
    return;
  }
  const double a = angle * kLmDegToRad;
  const double c = std::cos(a), s = std::sin(a);
  const double dx = px - cx;
  // Screen y grows downwards, so it is flipped here and flipped back at the end. Turning (10, 0)
  // about the origin by 90 degrees forward gives (0, -10), which is upwards on screen; sense 0
  // gives (0, 10).
  const double dy = cy - py;
  double u, v;
  if (sense == 0) {
    u = dx * c + dy * s;
    v = dy * c - dx * s;
  } else {
    u = dx * c - dy * s;
    v = dy * c + dx * s;
  }
  outX = cx + static_cast<int>(std::lround(u));
  outY = cy - static_cast<int>(std::lround(v));
}

namespace {

struct Pt {
  double x, y;
};

// The sign tells on which side of the line a-b the point c lies; 0 means it is on the line.
double Cross(Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

int Side(double v) {
  // The tolerance keeps rounding noise from turning a point on the line into one beside it.
  if (std::fabs(v) < 1e-7) return 0;
  return v > 0 ? 1 : -1;
}

// Whether c lies on the segment a-b (collinear and between the ends).
bool OnSegment(Pt a, Pt b, Pt c) {
  if (Side(Cross(a, b, c)) != 0) return false;
  // The vectors from c to the two ends point in opposite directions when c lies between them. For
  // ends 0 and 10 on one axis, c at 4 gives -24 and is on the segment, while c at 12 gives 24 and
  // is not.
  double dot = (a.x - c.x) * (b.x - c.x) + (a.y - c.y) * (b.y - c.y);
  return dot <= 0 || std::fabs(dot) < 1e-7;
}

bool SegmentsMeet(Pt a, Pt b, Pt c, Pt d) {
  int s1 = Side(Cross(a, b, c)), s2 = Side(Cross(a, b, d));
  int s3 = Side(Cross(c, d, a)), s4 = Side(Cross(c, d, b));
  // A proper crossing needs each segment's ends on opposite sides of the other. Touching ends and
  // collinear overlaps give a 0 here and are left to the OnSegment tests.
  if (s1 * s2 < 0 && s3 * s4 < 0) return true;
  return OnSegment(a, b, c) || OnSegment(a, b, d) || OnSegment(c, d, a) || OnSegment(c, d, b);
}

}  // namespace

// Looks for crossing edges first, then for one shape lying wholly inside the other. The clip plays
// no part, since the bounds come from GetBoundingRect.
bool RotatedRectIntersects(const LmRect& d, const ObjectState& s) {
  const LmRect b = GetBoundingRect(s);
  LmRect meet;
  if (s.angle == 0.0) return LmIntersectRect(meet, b, d);
  const int cx = static_cast<int>(s.x), cy = static_cast<int>(s.y);
  // Corners run around the outline, in the same order as `rect` below, so that i and i + 1 always
  // form an edge and never a diagonal.
  const int bx[4] = {b.left, b.left, b.right, b.right};
  const int by[4] = {b.top, b.bottom, b.bottom, b.top};
  Pt quad[4];
  for (int i = 0; i < 4; ++i) {
    int x, y;
    RotatePoint(bx[i], by[i], cx, cy, s.angle, 1, x, y);
    quad[i] = Pt{static_cast<double>(x), static_cast<double>(y)};
  }
  const Pt rect[4] = {{double(d.left), double(d.top)},
                      {double(d.left), double(d.bottom)},
                      {double(d.right), double(d.bottom)},
                      {double(d.right), double(d.top)}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (SegmentsMeet(quad[i], quad[(i + 1) % 4], rect[j], rect[(j + 1) % 4])) return true;
  // No edges meet, so the shapes are apart or nested. If the object lies inside d, its centre does
  // too.
  if (LmPtInRect(d, cx, cy)) return true;
  int mx, my;
  // For d inside the object, d's centre is turned back by the object's angle, so it can be tested
  // against the upright box.
  RotatePoint((d.left + d.right + 1) / 2, (d.top + d.bottom + 1) / 2, cx, cy, s.angle, 0, mx, my);
  return LmPtInRect(b, mx, my);
}

// ---- dirty rectangles -------------------------------------------------------------------------

void ObjectModule::AddDirtyRect(const LmRect& r) {
  LmRect c;
  if (!LmIntersectRect(c, r, view_)) return;
  for (LmRect& s : dirty_) {
    const LmRect u = LmUnionRect(c, s);
    // A union equal to one of the two means that one contains the other, so the larger alone is
    // enough.
    if (u == c) {
      s = c;
      return;
    }
    if (u == s) return;
    // With the same columns or the same rows, one rectangle can stand for both. Rows 0 to 10 and
    // 20 to 30 over equal columns become 0 to 30, with the gap included.
    if ((c.left == s.left && c.right == s.right) || (c.top == s.top && c.bottom == s.bottom)) {
      s = u;
      return;
    }
  }
  dirty_.push_back(c);
}

void ObjectModule::BuildPaintList() {
  // Nothing dirty means no request, even while full redraw is set.
  if (dirty_.empty()) return;
  if (IsMinimised()) return;
  PaintRequest* request = nullptr;
  {
    RenderLock lock(renderLock_);
    request = new PaintRequest{};
    request->viewX = viewCentreX_;
    request->viewY = viewCentreY_;
    request->itemPool = &itemPool_;
    const bool full = fullRedraw_ != 0;
    if (full) {
      // Request rectangles are relative to the view, so the whole view starts at 0, 0.
      request->dirtyRects = new LmRect[1]{LmRect{0, 0, view_.right - view_.left, view_.bottom - view_.top}};
      request->rectCount = 1;
    } else {
      request->rectCount = static_cast<std::int32_t>(dirty_.size());
      request->dirtyRects = new LmRect[dirty_.size()];
      for (std::size_t i = 0; i < dirty_.size(); ++i) {
        LmRect r = dirty_[i];
        // World to view coordinates: with view_.left at -400, a dirty left edge of -390 becomes
        // 10.
        r.left -= view_.left;
        r.right -= view_.left;
        r.top -= view_.top;
        r.bottom -= view_.top;
        request->dirtyRects[i] = r;
      }
    }
    // Points at the link to fill next, so items are appended in draw order and the first needs no
    // special case.
    PaintItem** tail = &request->firstItem;
    for (ObjectEntry* e : renderList_) {
      if (!full && !e->inDrawOrder) continue;
      CLmImageSource* view = e->object->GetImageView();
      if (!view) continue;
      ObjectState s;
      e->object->GetState(s);
      // The overlap test uses the world state and the world rectangles in dirty_; the shift to
      // view coordinates comes only afterwards, on the item's own copy.
      if (!full) {
        bool meets = false;
        for (const LmRect& d : dirty_)
          if (RotatedRectIntersects(d, s)) {
            meets = true;
            break;
          }
        if (!meets) continue;
      }
      auto* item = static_cast<PaintItem*>(itemPool_.Alloc(sizeof(PaintItem)));
      if (!item) continue;
      item->state = s;
      item->state.x -= view_.left;
      item->state.y -= view_.top;
      item->drawable = view;
      item->next = nullptr;
      *tail = item;
      tail = &item->next;
    }
    // The request has its own copy of the rectangles by now, so the list can start collecting for
    // the next one.
    dirty_.clear();
  }
  // Without a painter nobody would take the request over.
  if (!GetModule(kLmPaintModuleId)) {
    FreePaintRequest(request);
  } else {
    SendModuleMessage(kLmPaintModuleId, kPaintRequestCode, reinterpret_cast<LmParam>(request), 0);
  }
  // Runs after the lock is released, and also when there was no painter to take the request.
  if (paintObserver_) paintObserver_();
}
