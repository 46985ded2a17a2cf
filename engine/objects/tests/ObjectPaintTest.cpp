// Dirty rectangles, the paint list and the geometry behind them.
#include <gtest/gtest.h>

#include <random>

#include "engine/objects/tests/ObjectTestSupport.h"

namespace {

ObjectState StateAt(double x, double y, double w, double h, double angle = 0) {
  ObjectState s;
  s.x = x;
  s.y = y;
  s.width = w;
  s.height = h;
  s.angle = angle;
  return s;
}

TEST(ObjectGeometry, BoundingRects) {
  EXPECT_EQ(GetBoundingRect(StateAt(100, 50, 20, 10)), (LmRect{90, 45, 110, 55}));
  // Odd sizes round the half up on the left and top: 100 - 11 = 89, then 89 + 21 = 110. The full
  // width is kept.
  EXPECT_EQ(GetBoundingRect(StateAt(100, 50, 21, 11)), (LmRect{89, 44, 110, 55}));
  // Turned: the square about the circumscribed circle (radius 5 for 6 x 8).
  EXPECT_EQ(GetBoundingRect(StateAt(100, 50, 6, 8, 30)), (LmRect{95, 45, 105, 55}));
  // An object without width paints nothing, so it gets an empty rectangle at its centre instead of
  // a square of radius 4.
  EXPECT_EQ(GetBoundingRect(StateAt(100, 50, 0, 8, 30)), (LmRect{100, 50, 100, 50}));
  ObjectState clipped = StateAt(100, 50, 20, 10);
  clipped.flags = kObjClip;
  clipped.clip = LmRect{95, 0, 200, 200};
  EXPECT_EQ(GetPaintRect(clipped), (LmRect{95, 45, 110, 55}));
}

TEST(ObjectGeometry, RotatePointTurnsForwardAndBack) {
  int x, y;
  RotatePoint(110, 50, 100, 50, 90, 1, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 40);  // counter-clockwise on screen: upwards
  // x and y are input and output at once: the result must be worked out before either is written.
  // The 0 turns the other way and undoes the first call.
  RotatePoint(x, y, 100, 50, 90, 0, x, y);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 50);
  RotatePoint(7, 8, 0, 0, 0, 1, x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

TEST(ObjectGeometry, TurnedObjectTouchingARectAtItsEdgeMeetsIt) {
  // Turned 90 degrees, a 20 x 20 object at (100, 100) has the bounding square {85, 85, 114, 114}
  // (radius 14.14), turned to x 85..114, y 86..115; a rectangle that starts on its right edge
  // touches it.
  ObjectState s = StateAt(100, 100, 20, 20, 90);
  EXPECT_TRUE(RotatedRectIntersects(LmRect{114, 90, 130, 110}, s));
  EXPECT_FALSE(RotatedRectIntersects(LmRect{115, 90, 130, 110}, s));
  // Inside entirely (no edge meets): the centre test.
  EXPECT_TRUE(RotatedRectIntersects(LmRect{99, 99, 101, 101}, s));
  // The object entirely inside the rectangle.
  EXPECT_TRUE(RotatedRectIntersects(LmRect{0, 0, 300, 300}, s));
  // Turned 45 degrees, the square's corners go far out: a rect near a corner of the bounding
  // square but outside the turned square is missed.
  ObjectState d = StateAt(100, 100, 20, 20, 45);
  // It is the bounding square, about 14 each way, that is turned, so the diamond reaches about 20
  // along the axes. The corner (89, 89) is off by 11 + 11 = 22 and lies outside.
  EXPECT_FALSE(RotatedRectIntersects(LmRect{86, 86, 89, 89}, d));
  // y 82 is 18 above the centre, within the 20 of the turned bounding square though beyond the
  // 14.14 of the object itself. The test errs towards repainting.
  EXPECT_TRUE(RotatedRectIntersects(LmRect{98, 80, 102, 82}, d));
}

struct MergeCase {
  const char* name;
  std::vector<LmRect> added;
  std::vector<LmRect> expected;
};

TEST(ObjectDirtyRects, MergeTable) {
  // Two rectangles merge only if they share left and right, or top and bottom. In the fifth case
  // the tops agree at 0 but the bottoms are 60 and 10, so both stay. The last case leaves {30, 30,
  // 40, 45} in the list though the new first entry covers it.
  const MergeCase cases[] = {
      {"outside the view adds nothing", {{900, 0, 950, 10}}, {}},
      {"clipped to the view", {{790, -5, 850, 10}}, {{790, 0, 800, 10}}},
      {"same column merges across a gap", {{0, 0, 10, 10}, {0, 50, 10, 60}}, {{0, 0, 10, 60}}},
      {"same row merges", {{0, 0, 10, 10}, {40, 0, 60, 10}}, {{0, 0, 60, 10}}},
      {"neither is appended", {{0, 0, 10, 60}, {100, 0, 110, 10}}, {{0, 0, 10, 60}, {100, 0, 110, 10}}},
      {"inside a stored one changes nothing", {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}},
      {"covering replaces only the first", {{10, 10, 20, 20}, {30, 30, 40, 45}, {0, 0, 50, 50}},
       {{0, 0, 50, 50}, {30, 30, 40, 45}}},
  };
  for (const MergeCase& k : cases) {
    SCOPED_TRACE(k.name);
    EngineFixture f;
    f.Run();  // the view's first full dirty area goes out
    ASSERT_TRUE(f.registry->DirtyRects().empty());
    for (const LmRect& r : k.added) f.registry->AddDirtyRect(r);
    EXPECT_EQ(f.registry->DirtyRects(), k.expected);
  }
}

bool Covered(const std::vector<LmRect>& rects, int x, int y) {
  for (const LmRect& r : rects)
    if (LmPtInRect(r, x, y)) return true;
  return false;
}

// Every pixel of an object's old and new paint area inside the view is dirty after a change, and
// every dirty rectangle lies in the view.
TEST(ObjectDirtyRects, MergedRectsCoverEveryChangedObjectsOldAndNewArea) {
  std::mt19937 random(4105);
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    EngineFixture f(64, 48);
    std::uniform_int_distribution<int> pos(-10, 74), size(0, 24), kind(0, 5), angle(0, 3);
    std::vector<TestObject*> objects;
    for (int i = 0; i < 12; ++i) objects.push_back(f.Add(pos(random), pos(random), size(random), size(random)));
    f.Run();
    ASSERT_TRUE(f.registry->DirtyRects().empty());
    std::vector<LmRect> mustCover;
    for (TestObject* o : objects) {
      if (kind(random) < 2) continue;
      ObjectState before;
      // The state from before the change has to be read first, as the old area must be cleared and
      // the new one drawn.
      o->GetState(before);
      switch (kind(random)) {
        case 0: o->MoveBy(pos(random) / 4, pos(random) / 4); break;
        case 1: o->SetSize(size(random), size(random)); break;
        case 2: o->Hide(); break;
        // Each edge is drawn on its own, so right can fall left of left, as with 74 and -10 + 30 =
        // 20, and the clip is then empty.
        case 3: o->SetClipRect(LmRect{pos(random), pos(random), pos(random) + 30, pos(random) + 30}); break;
        case 4: o->SetAngle(angle(random) * 30.0); break;
        default: o->SetAlpha(0.5); break;
      }
      ObjectState after;
      o->GetState(after);
      o->Invalidate();
      mustCover.push_back(GetPaintRect(before));
      mustCover.push_back(GetPaintRect(after));
    }
    const std::vector<LmRect>& dirty = f.registry->DirtyRects();
    const LmRect view = f.registry->GetViewRect();
    for (const LmRect& d : dirty) {
      EXPECT_TRUE(d.left >= view.left && d.top >= view.top && d.right <= view.right && d.bottom <= view.bottom);
      EXPECT_FALSE(LmIsRectEmpty(d));
    }
    for (const LmRect& r : mustCover) {
      LmRect in;
      if (!LmIntersectRect(in, r, view)) continue;
      for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x) {
          ASSERT_TRUE(Covered(dirty, x, y)) << x << "," << y;
          ++checked;
        }
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST(ObjectPaintList, OneRequestPerUpdateWithTheObjectsThatMeetTheDirtyArea) {
  EngineFixture f;
  TestObject* a = f.Add(100, 100, 20, 20);
  TestObject* b = f.Add(500, 300, 20, 20);
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 1u);
  EXPECT_EQ(f.painter->paints[0].items.size(), 2u);
  a->MoveBy(5, 0);
  a->Invalidate();
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 2u);
  const RecordedPaint& p = f.painter->paints[1];
  // a covered x 90 to 110 and now covers 95 to 115 with the same rows, so one rectangle 90 to 115
  // is left. b at x 490 to 510 does not meet it and is not sent.
  EXPECT_EQ(p.rects, (std::vector<LmRect>{{90, 90, 115, 110}}));  // old and new share top and bottom
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].drawable, &a->image);
  EXPECT_EQ(p.items[0].state.x, 105);
  // The request carries the view's centre, 800 / 2, not its left edge.
  EXPECT_EQ(p.viewX, 400);
  f.Run();  // nothing dirty: no request
  EXPECT_EQ(f.painter->paints.size(), 2u);
  (void)b;
}

TEST(ObjectPaintList, RectsAndItemsAreInViewCoordinates) {
  EngineFixture f(200, 100);
  f.registry->SetViewCentre(1100, 550);
  f.Add(1010, 510, 4, 4);
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 1u);
  // In the world the object covers {1008, 508, 1012, 512}; the view's left top (1000, 500) is
  // taken off both the rectangles and the item's position.
  EXPECT_EQ(f.painter->paints[0].rects, (std::vector<LmRect>{{8, 8, 12, 12}}));
  ASSERT_EQ(f.painter->paints[0].items.size(), 1u);
  EXPECT_EQ(f.painter->paints[0].items[0].state.x, 10);
  EXPECT_EQ(f.painter->paints[0].items[0].state.y, 10);
}

TEST(ObjectPaintList, NothingIsSentWhileMinimisedAndEverythingAfterwards) {
  EngineFixture f;
  bool minimised = true;
  // The query is asked anew on later updates and captures the flag by reference, so changing the
  // local switches painting on.
  f.registry->SetMinimisedQuery([&] { return minimised; });
  TestObject* a = f.Add(100, 100, 20, 20);
  f.Run();
  a->MoveTo(300, 100);
  a->Invalidate();
  f.Run();
  EXPECT_TRUE(f.painter->paints.empty());
  // The list is kept while nothing is sent; emptying it here would lose both changes.
  EXPECT_FALSE(f.registry->DirtyRects().empty());
  minimised = false;
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 1u);
  // The registration and the move, gathered while nothing was painted.
  EXPECT_EQ(f.painter->paints[0].rects, (std::vector<LmRect>{{90, 90, 310, 110}}));
}

TEST(ObjectPaintList, ContainersMarkDirtAndAreNeverPainted) {
  EngineFixture f;
  f.Run();
  // The false makes GetImageView return null: such an object has an area but nothing to draw, and
  // the request goes out with a rectangle and no items.
  TestObject* box = f.Add<TestObject>(100, 100, 20, 20, false);
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 1u);
  EXPECT_EQ(f.painter->paints[0].rects, (std::vector<LmRect>{{90, 90, 110, 110}}));
  EXPECT_TRUE(f.painter->paints[0].items.empty());
  (void)box;
}

TEST(ObjectPaintList, AShrinkingClipRepaintsTheAreaItCutsOff) {
  EngineFixture f;
  TestObject* a = f.Add(100, 100, 20, 20);
  f.Run();
  // The new paint area is {100, 90, 110, 110}. If only that were marked, the strip from 90 to 100
  // would keep its old pixels.
  a->SetClipRect(LmRect{100, 0, 800, 600});  // no move, no resize
  a->Invalidate();
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 2u);
  EXPECT_EQ(f.painter->paints[1].rects, (std::vector<LmRect>{{90, 90, 110, 110}}));
}

TEST(ObjectPaintList, FullRedrawRepaintsTheViewWithEveryDrawableObject) {
  EngineFixture f;
  f.Add(100, 100, 20, 20);
  f.Add(700, 500, 20, 20);
  TestObject* c = f.Add(400, 300, 20, 20);
  f.Run();
  // Without this the move would dirty only {390, 290, 411, 310} and send c alone.
  f.registry->SetFullRedraw(1);
  c->MoveBy(1, 0);
  c->Invalidate();
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 2u);
  EXPECT_EQ(f.painter->paints[1].rects, (std::vector<LmRect>{{0, 0, 800, 600}}));
  EXPECT_EQ(f.painter->paints[1].items.size(), 3u);
}

TEST(ObjectPaintList, DeletingAShownObjectRepaintsWhereItWas) {
  EngineFixture f;
  TestObject* a = f.Add(100, 100, 20, 20);
  f.Run();
  // The area must be noted before the object goes, and no item may name it afterwards, since its
  // drawable is part of the deleted object.
  f.registry->DeleteObject(a->GetId());
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 2u);
  EXPECT_EQ(f.painter->paints[1].rects, (std::vector<LmRect>{{90, 90, 110, 110}}));
  EXPECT_TRUE(f.painter->paints[1].items.empty());
}

TEST(ObjectPaintList, RedrawAllSendsAtOnce) {
  EngineFixture f;
  f.Run();
  EXPECT_TRUE(f.painter->paints.empty());
  // The request comes from inside this call, with no update in between, even though nothing was
  // dirty.
  f.registry->OnModuleMessage(kObjRedrawAll, 0, 0);
  ASSERT_EQ(f.painter->paints.size(), 1u);
  EXPECT_EQ(f.painter->paints[0].rects, (std::vector<LmRect>{{0, 0, 800, 600}}));
}

}  // namespace
