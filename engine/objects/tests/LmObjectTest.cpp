// Object trees, handler tables, hit testing, and controls with bodies.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/objects/LmRectObject.h"
#include "engine/objects/tests/ObjectTestSupport.h"

namespace {

// Checks how a change to one object reaches others: children through the flags of their link,
// targets through handler tables, and a control's body through the control. Link tests act on a
// parent and then look at its children at once, with no engine step between, so the changes must
// arrive during the call. Objects made by the fixture are deleted through its registry, while
// objects on the stack must be unlinked by hand before they end. The remaining tests cover hit
// testing, cursor confinement and the services an object gets from the core once it is registered.
struct LinkCase {
  const char* name;
  std::uint32_t link;
  std::function<void(CLmObject&)> act;
  std::function<bool(CLmObject&)> reached;
};

TEST(LmObjectLinks, EachLinkFlagPassesItsOwnChangeOnly) {
  // In each row only the child linked with the flag may change; its twin at the same place has
  // link 0. Moves: (10, 20) + (5, 7) gives (15, 27). Scaling: 4 x 4 by 2 and 3 gives 8 x 12. A
  // registered object starts at z = id - 10000, so the offset 3 shows on top of that.
  const LinkCase cases[] = {
      {"moves", kLinkMoves, [](CLmObject& p) { p.MoveBy(5, 7); },
       [](CLmObject& c) { return c.GetX() == 15 && c.GetY() == 27; }},
      {"z", kLinkZ, [](CLmObject& p) { p.AddZ(3); }, [](CLmObject& c) { return c.GetZ() == c.GetId() - 10000.0 + 3; }},
      {"alpha", kLinkAlpha, [](CLmObject& p) { p.SetAlpha(0.25); }, [](CLmObject& c) { return c.GetAlpha() == 0.25; }},
      {"scaling", kLinkScaling, [](CLmObject& p) { p.Scale(2, 3); },
       [](CLmObject& c) { return c.GetWidth() == 8 && c.GetHeight() == 12; }},
      {"extent", kLinkExtent, [](CLmObject& p) { p.SetExtent(9, 11); },
       [](CLmObject& c) { return c.GetWidth() == 9 && c.GetHeight() == 11; }},
      {"clip", kLinkClip, [](CLmObject& p) { p.SetClipRect(LmRect{1, 2, 3, 4}); },
       [](CLmObject& c) { return (c.GetFlags() & kObjClip) && c.GetClipRect() == LmRect{1, 2, 3, 4}; }},
      {"input", kLinkInputActivity, [](CLmObject& p) { p.SetInputActive(true); },
       [](CLmObject& c) { return c.IsInputActive(); }},
      {"hide", kLinkHide, [](CLmObject& p) { p.Hide(); }, [](CLmObject& c) { return c.IsShown() == 0; }},
      {"rotation", kLinkRotation, [](CLmObject& p) { p.Rotate(90); },
       // Turned counter-clockwise on screen about the parent's centre (0, 0): (10, 20) -> (20, -10).
       [](CLmObject& c) {
         // The turned position is a rounded result, so it is compared within a tolerance, while
         // the angle is simply taken over.
         return c.GetAngle() == 90 && std::abs(c.GetX() - 20) < 1e-3 && std::abs(c.GetY() + 10) < 1e-3;
       }},
      {"broadcast", kLinkBroadcast,
       [](CLmObject& p) {
         EngineMessage m;
         p.Broadcast(&MakeEngineMessage(m, 0, 80000001, 0, 0));
       },
       [](CLmObject& c) { return !static_cast<TestObject&>(c).received.empty(); }},
  };
  for (const LinkCase& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh fixture per row keeps positions, ids and received messages of one case out of the
    // next.
    EngineFixture f;
    TestObject* parent = f.Add(0, 0, 0, 0);
    TestObject* linked = f.Add(10, 20, 4, 4);
    TestObject* other = f.Add(10, 20, 4, 4);
    // AddChild returns the number of children after adding, hence 1 and then 2.
    ASSERT_EQ(parent->AddChild(linked, k.link), 1);
    ASSERT_EQ(parent->AddChild(other, 0), 2);
    k.act(*parent);
    EXPECT_TRUE(k.reached(*linked));
    EXPECT_FALSE(k.reached(*other));
  }
}

TEST(LmObjectLinks, ShowRestoresOnlyChildrenTheParentHid) {
  CLmObject parent, wasShown, hiddenAlone;
  parent.Show();
  wasShown.Show();
  parent.AddChild(&wasShown, kLinkFollowsShowHide);
  // This child was never shown, so the parent's Hide has nothing to hide and must not mark its
  // link.
  parent.AddChild(&hiddenAlone, kLinkFollowsShowHide);
  parent.Hide();
  EXPECT_EQ(wasShown.IsShown(), 0);
  // The mark sits in the link of the child that Hide really hid, and the later Show restores by
  // it.
  EXPECT_EQ(parent.GetChildLink(0) & kLinkHiddenByParent, kLinkHiddenByParent);
  parent.Show();
  EXPECT_EQ(wasShown.IsShown(), 1);
  EXPECT_EQ(hiddenAlone.IsShown(), 0);
  // Locals are destroyed in reverse order, the child objects before the parent. Cutting the links
  // first leaves the parent no link to an object that is gone.
  parent.RemoveAllChildren();
}

TEST(LmObjectLinks, SetSizeSetsChildrenOfAnUnsizedParentAndScalesOthers) {
  CLmObject parent, child;
  child.SetSize(10, 10);
  parent.AddChild(&child, kLinkScaling);
  parent.SetSize(30, 20);  // parent was 0 x 0: the child takes the size
  EXPECT_EQ(child.GetWidth(), 30);
  EXPECT_EQ(child.GetHeight(), 20);
  parent.SetSize(60, 10);  // now a ratio: x2, x0.5
  EXPECT_EQ(child.GetWidth(), 60);
  EXPECT_EQ(child.GetHeight(), 10);
  // A negative width is held at 0.
  parent.SetSize(-5, 10);
  EXPECT_EQ(parent.GetWidth(), 0);
  parent.RemoveAllChildren();
}

TEST(LmObjectLinks, AddZCapsEachObjectButPassesTheWholeOffset) {
  CLmObject parent, child;
  parent.SetZ(999980.0);
  parent.AddChild(&child, kLinkZ);
  // 999980 + 100 would pass the cap, so the parent stops at 999989. The child still gets the full
  // 100, not the 9 the parent really moved.
  parent.AddZ(100.0);
  EXPECT_EQ(parent.GetZ(), 999989.0);
  EXPECT_EQ(child.GetZ(), 100.0);
  parent.RemoveAllChildren();
}

TEST(LmObjectLinks, AddChildRefusesNullAndSelfAndReplacesAnExistingLink) {
  CLmObject parent, child, other;
  EXPECT_EQ(parent.AddChild(nullptr, 1), 0);
  EXPECT_EQ(parent.AddChild(&parent, 1), 0);
  EXPECT_EQ(parent.AddChild(&child, kLinkMoves), 1);
  // The return is 0 because no child was added, yet the link is replaced. A result of 0 therefore
  // does not mean that nothing changed.
  EXPECT_EQ(parent.AddChild(&child, kLinkZ), 0);
  EXPECT_EQ(parent.GetChildLink(0), kLinkZ);
  // Adding to another parent takes the child away from the first.
  other.AddChild(&child, 0);
  EXPECT_EQ(parent.FirstChildLink(), nullptr);
  EXPECT_EQ(child.GetParent(), &other);
  other.RemoveAllChildren();
}

TEST(LmObjectTree, DeletingAParentDeletesOnlyOwnedChildren) {
  EngineFixture f;
  TestObject* parent = f.Add(0, 0, 0, 0);
  TestObject* owned = f.Add(0, 0, 1, 1);
  TestObject* kept = f.Add(0, 0, 1, 1);
  // kLinkPart makes the parent the owner, so the child goes with it. A kLinkFollower child is only
  // unlinked and must end up without a parent pointer.
  parent->AddChild(owned, kLinkPart);
  parent->AddChild(kept, kLinkFollower);
  // Read now, because the object is gone after the deletion.
  const std::uint32_t ownedId = owned->GetId();
  f.registry->DeleteObject(parent->GetId());
  EXPECT_EQ(f.registry->GetObject(ownedId), nullptr);
  ASSERT_EQ(f.registry->GetObject(kept->GetId()), kept);
  EXPECT_EQ(kept->GetParent(), nullptr);
}

TEST(LmObjectHandlers, SameCodeTargetAndMessageIsKeptOnce) {
  CLmObject object;
  object.AddHandler(80000001, 5, 77, 1, 2);
  object.AddHandler(80000001, 5, 77, 3, 4);  // other params: still the same entry
  object.AddHandler(80000001, 6, 77, 0, 0);
  int index = 0, found = 0;
  // The index is the position in the table and moves on with each call; null ends the walk.
  while (const EngineMessage* m = object.NextHandler(80000001, index)) {
    ++found;
    if (found == 1) {
      // The first entry keeps its params: the repeated AddHandler did not overwrite them with 3
      // and 4.
      EXPECT_EQ(m->param1, 1);
    }
    // Ends the loop if the index should ever fail to advance.
    ASSERT_LE(found, 3);
  }
  EXPECT_EQ(found, 2);
  // Removal goes by code alone, so the entries for targets 5 and 6 both go.
  object.RemoveHandler(80000001);
  EXPECT_EQ(object.FindHandler(80000001), nullptr);
}

TEST(LmObjectHandlers, InputHandlersMakeActiveAndReachInputLinkedChildren) {
  CLmObject parent, child, plain;
  parent.AddChild(&child, kLinkInputHandlers);
  parent.AddChild(&plain, 0);
  // Registering an input code makes the object active by itself, and the entry is copied to
  // children linked with kLinkInputHandlers. The copy keeps target 9, so the child's input goes to
  // the same receiver.
  parent.AddHandler(19840330, 9, 19840330, 0, 0);
  EXPECT_TRUE(parent.IsInputActive());
  EXPECT_TRUE(child.IsInputActive());
  ASSERT_NE(child.FindHandler(19840330), nullptr);
  EXPECT_EQ(child.FindHandler(19840330)->target, 9);
  EXPECT_EQ(plain.FindHandler(19840330), nullptr);
  // Not an input code: no activity, nothing handed on.
  parent.AddHandler(80000001, 9, 1, 0, 0);
  EXPECT_EQ(child.FindHandler(80000001), nullptr);
  parent.RemoveAllChildren();
}

TEST(LmObjectHandlers, UndraggableKeepsPressAndReleaseButStopsMoving) {
  EngineFixture f;
  TestObject* o = f.Add(100, 100, 10, 10);
  o->SetDraggable(true);
  // The last two values are the motion, so the object goes from (100, 100) to (104, 98).
  LmInputMotion motion{0, 0, 4, -2};
  EngineMessage drag;
  // The message carries the address of the local motion. That works because OnMessage is called
  // directly and is done before the local ends.
  MakeEngineMessage(drag, static_cast<int>(o->GetId()), kEvDragMove, 0, reinterpret_cast<LmParam>(&motion));
  o->OnMessage(&drag);
  EXPECT_EQ(o->GetX(), 104);
  EXPECT_EQ(o->GetY(), 98);
  o->SetDraggable(false);
  EXPECT_NE(o->FindHandler(19840328), nullptr);
  EXPECT_NE(o->FindHandler(19840329), nullptr);
  EXPECT_EQ(o->FindHandler(19840331), nullptr);
}

TEST(LmObjectHandlers, ShowHideCodesAndHeapBlocks) {
  EngineFixture f;
  TestObject* o = f.Add(100, 100, 10, 10);
  EngineMessage m;
  // SendNow delivers before it returns, so the state can be checked on the next line without
  // running the engine.
  EXPECT_EQ(o->SendNow(MakeEngineMessage(m, static_cast<int>(o->GetId()), kEvHide, 0, 0)), 1);
  EXPECT_EQ(o->IsShown(), 0);
  o->SendNow(MakeEngineMessage(m, static_cast<int>(o->GetId()), kEvShow, 0, 0));
  EXPECT_EQ(o->IsShown(), 1);
  // The default handler frees the block (a leak would show under the sanitizer build).
  o->SendNow(MakeEngineMessage(m, static_cast<int>(o->GetId()), kEvHeapBlock,
                               reinterpret_cast<LmParam>(NewMessageBlock(32)), 0));
  // Unregistered objects and messages without target or code send nothing.
  CLmObject loose;
  EXPECT_EQ(loose.SendNow(MakeEngineMessage(m, static_cast<int>(o->GetId()), kEvHide, 0, 0)), 0);
  EXPECT_EQ(o->SendNow(MakeEngineMessage(m, 0, kEvHide, 0, 0)), 0);
  EXPECT_EQ(o->IsShown(), 1);
}

// One probe of the object: its angle, the extra flags, the point tried and the expected answer.
struct HitCase {
  const char* name;
  double angle;
  std::uint32_t flags;
  int x, y;
  bool hit;
};

TEST(LmObjectHitTest, EdgesRotationPixelsAndClip) {
  // A 20 x 10 object centred at (100, 50): bounding rect {90, 45, 110, 55}.
  const HitCase cases[] = {
      {"left top corner", 0, 0, 90, 45, true},
      {"right edge", 0, 0, 110, 50, false},
      {"bottom edge", 0, 0, 100, 55, false},
      {"last pixel", 0, 0, 109, 54, true},
      {"turned 90: inside the upright band", 90, 0, 100, 41, true},
      {"turned 90: old right end is off", 90, 0, 108, 50, false},
      {"pixel test: opaque left half", 0, kObjPixelHitTest, 95, 50, true},
      {"pixel test: clear right half", 0, kObjPixelHitTest, 105, 50, false},
      {"pixel test outside the rect", 0, kObjPixelHitTest, 111, 50, false},
      {"clip excludes", 0, kObjClip, 99, 50, false},
      {"clip includes", 0, kObjClip, 101, 50, true},
  };
  for (const HitCase& k : cases) {
    SCOPED_TRACE(k.name);
    TestObject o;
    // Opaque in local columns 0 to 9. The object's left edge is at 90, so x = 95 is column 5 and
    // hits, while x = 105 is column 15 and misses.
    o.image = TestImage([](int lx, int) { return lx < 10; });
    o.SetSize(20, 10);
    o.MoveTo(100, 50);
    // MoveTo places the centre. Turned by 90 degrees the object covers x 95 to 105 and y 40 to 60,
    // which takes in (100, 41) and leaves out (108, 50).
    o.SetAngle(k.angle);
    // The clip begins at x = 100. Both 99 and 101 lie inside the object itself, so only the clip
    // tells them apart.
    if (k.flags & kObjClip) o.SetClipRect(LmRect{100, 0, 200, 200});
    o.AddFlags(k.flags);
    EXPECT_EQ(o.HitTest(k.x, k.y), k.hit);
  }
}

TEST(LmObjectHitTest, RotatedObjectKeepsItsLowerEdgeButNotItsRightEdge) {
  // Turned by a tiny angle, the point maps back onto itself: local x = width is out, y = height in.
  CLmObject o;
  o.SetSize(20, 10);
  o.MoveTo(100, 50);
  // The angle only has to differ from zero. The same object unturned rejects its bottom edge at
  // (100, 55), as the table in the test above shows.
  o.SetAngle(1e-9);
  EXPECT_FALSE(o.HitTest(110, 50));  // lx = 110 - 100 + 10 = 20
  EXPECT_TRUE(o.HitTest(109, 50));
  EXPECT_TRUE(o.HitTest(100, 55));   // ly = 55 - 50 + 5 = 10
  EXPECT_FALSE(o.HitTest(100, 56));
}

TEST(LmObjectFocus, HasFocusLooksThroughTheSubtree) {
  CLmObject parent, child, grandchild;
  parent.AddChild(&child, 0);
  child.AddChild(&grandchild, 0);
  EXPECT_FALSE(parent.HasFocus());
  // The flag sits two levels below the parent, so looking at direct children would not be enough.
  grandchild.AddFlags(kObjKeyboardFocus);
  EXPECT_TRUE(parent.HasFocus());
  child.RemoveAllChildren();
  parent.RemoveAllChildren();
}

// Stands in for the system's cursor clip. It reports a fixed clip of 1920 x 1080, puts the client
// area's origin at (100, 200), and keeps the rects it is given in order.
class RecordingClip : public CLmCursorClip {
 public:
  LmRect GetClip() override { return LmRect{0, 0, 1920, 1080}; }
  void SetClip(const LmRect& r) override { sets.push_back(r); }
  void ClientOrigin(LmWindowHandle, int& x, int& y) override {
    x = 100;
    y = 200;
  }
  std::vector<LmRect> sets;
};

TEST(LmObjectCursor, ConfinementEndsOnReleaseAndWhenTheObjectGoes) {
  RecordingClip clip;
  // A global hook pointing at a local. The recorder is declared before the fixture and so outlives
  // it, and the hook is cleared at the end of the test before the recorder goes.
  SetLmCursorClip(&clip);
  EngineFixture f;
  TestObject* o = f.Add(50, 50, 20, 20);
  o->SetClipRect(LmRect{10, 10, 90, 90});
  o->AddFlags(kObjConfineCursorDrag);
  EngineMessage press;
  MakeEngineMessage(press, static_cast<int>(o->GetId()), 19840328, 0, 0);
  o->OnMessage(&press);
  ASSERT_EQ(clip.sets.size(), 1u);
  // The clip rect is in client coordinates and is shifted by the origin: 10 + 100, 10 + 200, 90 +
  // 100, 90 + 200.
  EXPECT_EQ(clip.sets[0], (LmRect{110, 210, 190, 290}));
  // Deleted mid-drag: the cursor gets its clip back.
  f.registry->DeleteObject(o->GetId());
  ASSERT_EQ(clip.sets.size(), 2u);
  EXPECT_EQ(clip.sets[1], (LmRect{0, 0, 1920, 1080}));
  // A release seen anywhere ends another drag's confinement, once.
  TestObject* p = f.Add(50, 50, 20, 20);
  p->SetClipRect(LmRect{10, 10, 90, 90});
  p->AddFlags(kObjConfineCursorDrag);
  MakeEngineMessage(press, static_cast<int>(p->GetId()), 19840328, 0, 0);
  p->OnMessage(&press);
  ReleaseLmCursorConfinement();
  ReleaseLmCursorConfinement();
  // Two sets from the first object, one for the second press and one for the first release. The
  // second release finds no confinement left and sets nothing.
  EXPECT_EQ(clip.sets.size(), 4u);
  SetLmCursorClip(nullptr);
}

// ---- controls -------------------------------------------------------------------------------

TEST(LmControl, BodyAnswersHitsFlagsAndLayerButTheStateStaysOwn) {
  EngineFixture f;
  TestControl* control = f.Add<TestControl>(100, 100, 0, 0);
  // A control without a body is its own body.
  EXPECT_EQ(control->GetBody(), control);
  EXPECT_EQ(control->GetType(), 4);
  TestObject* body = f.Add(100, 100, 30, 30);
  control->SetBody(body, kLinkPart);
  // The layer and the flags set on the control are passed to the body and read back from there,
  // while GetState further down still reports the control's own layer and size.
  control->SetLayer(7);
  control->AddFlags(kObjPixelHitTest);
  EXPECT_EQ(body->GetLayer(), 7u);
  EXPECT_EQ(control->GetLayer(), 7u);
  EXPECT_EQ(control->GetFlags(), body->GetFlags());
  EXPECT_TRUE(control->IsHitTransparent());
  EXPECT_TRUE(control->HitTest(100, 100));  // the control's own size is 0: the body answers
  ObjectState own;
  control->GetState(own);
  EXPECT_EQ(own.layer, 0u);
  EXPECT_EQ(own.width, 0);
  // Input handlers of the control reach the body, which the registry then returns.
  control->AddHandler(19840330, static_cast<int>(control->GetId()), 19840330, 0, 0);
  EXPECT_TRUE(body->IsInputActive());
  EXPECT_NE(body->FindHandler(19840330), nullptr);
  control->Invalidate();
  EXPECT_EQ(f.registry->HitTest(100, 100), body);
}

TEST(LmControl, SecondBodyLeavesTheFirstRegisteredButUnlinked) {
  EngineFixture f;
  TestControl* control = f.Add<TestControl>(100, 100, 0, 0);
  TestObject* first = f.Add(100, 100, 30, 30);
  TestObject* second = f.Add(100, 100, 30, 30);
  control->SetBody(first, kLinkPart);
  // The old body is unlinked but stays alive, even though kLinkPart would have deleted it together
  // with the control.
  control->SetBody(second, kLinkPart);
  EXPECT_EQ(control->GetBody(), second);
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(f.registry->GetObject(first->GetId()), first);
  // An id that is not among the children gives link 0.
  EXPECT_EQ(control->GetChildLink(first->GetId()), 0u);
  // SetBody adds kLinkInputHandlers to the flags it was given, so handlers of the control reach
  // the body.
  EXPECT_EQ(control->GetChildLink(second->GetId()), kLinkPart | kLinkInputHandlers);
}

TEST(LmControl, ReplacingTheBodyOfAnUnregisteredControlKeepsItsOtherChildren) {
  // Unregistered objects all have id 0: the old body is taken out by identity.
  CLmControl control;
  CLmObject part, first, second;
  // Added while there is no body yet, so the part becomes a child of the control itself and must
  // survive both body changes.
  control.AddChild(&part, kLinkMoves);
  control.SetBody(&first, kLinkMoves);
  control.SetBody(&second, kLinkMoves);
  EXPECT_EQ(part.GetParent(), &control);
  EXPECT_EQ(first.GetParent(), nullptr);
  EXPECT_EQ(second.GetParent(), &control);
  // The qualified call runs the base version on the control itself, whose direct children are the
  // part and the second body.
  control.CLmObject::RemoveAllChildren();
}

TEST(LmControl, SetEnabledFalseDisablesTheBodyAndTellsTheControlAtOnce) {
  EngineFixture f;
  TestControl* control = f.Add<TestControl>(100, 100, 0, 0);
  TestObject* body = f.Add(100, 100, 30, 30);
  control->SetBody(body, kLinkPart);
  control->SetEnabled(true);
  EXPECT_TRUE(body->IsInputActive());
  EXPECT_EQ(control->SetEnabled(false), 42);
  EXPECT_FALSE(body->IsInputActive());
  // No engine step has run, so both messages reached the control within the SetEnabled calls.
  EXPECT_EQ(control->received, (std::vector<int>{kEvControlEnabled, kEvControlDisabled}));
}

TEST(LmControl, GettersFollowTheBodyOnlyThroughMatchingLinkFlags) {
  EngineFixture f;
  TestControl* control = f.Add<TestControl>(100, 100, 10, 10);
  TestObject* body = f.Add(140, 150, 30, 20);
  control->SetBody(body, kLinkMoves);
  EXPECT_EQ(control->GetX(), 140);
  EXPECT_EQ(control->GetWidth(), 10);  // extent not linked
  // Neither extent nor z is linked here, so both come from the control's own state even though it
  // has a body.
  EXPECT_EQ(control->GetZ(), control->CLmObject::GetZ());
  // Setting the same body again with more flags renews the link, and the extent now follows.
  control->SetBody(body, kLinkMoves | kLinkExtent);
  EXPECT_EQ(control->GetWidth(), 30);
  // The position is the centre: 140 + 30 / 2.
  EXPECT_EQ(control->GetRight(), 155);
}

TEST(LmControl, ABodyDeletedByItselfLeavesNoLinkBehind) {
  EngineFixture f;
  TestControl* control = f.Add<TestControl>(100, 100, 0, 0);
  TestObject* body = f.Add(100, 100, 30, 30);
  TestObject* part = f.Add(100, 100, 5, 5);
  control->SetBody(body, kLinkFollower);  // not owned
  control->AddChild(part, kLinkPart);     // goes onto the body
  EXPECT_EQ(part->GetParent(), body);
  // The body goes without the control asking for it. The control must drop its link and become its
  // own body again, or its next call would follow a pointer to a deleted object.
  f.registry->DeleteObject(body->GetId());
  EXPECT_EQ(control->FirstChildLink(), nullptr);
  EXPECT_EQ(control->GetBody(), control);
  // The control works on its own again (moves, invalidation, destruction touch no freed memory).
  control->MoveBy(1, 1);
  control->Invalidate();
  EXPECT_FALSE(control->IsInputActive());
  f.registry->DeleteObject(control->GetId());
}

TEST(LmSceneServices, NotifyGoesOutOnlyWithATargetAndACode) {
  EngineFixture f;
  TestObject* sender = f.Add(0, 0, 0, 0);
  TestObject* sink = f.Add(0, 0, 0, 0);
  // Property 16 holds the target's id and 17 the code. With target 0 the first Notify sends
  // nothing, whatever the code.
  sender->SetIntProperty(16, 0);
  sender->SetIntProperty(17, 19840389);
  sender->Notify(1, 2);
  EXPECT_TRUE(sink->received.empty());
  sender->SetIntProperty(16, static_cast<int>(sink->GetId()));
  sender->SetIntProperty(17, 80000020);
  sender->Notify(1, 2);
  ASSERT_EQ(sink->received.size(), 1u);
  EXPECT_EQ(sink->received[0].code, 80000020);
  EXPECT_EQ(sink->received[0].param2, 2);
}

TEST(LmSceneServices, UnregisteredObjectsReachNothing) {
  // Never added to a registry, so there is no core to ask and each call answers with a fallback:
  // -2 for a property, null for modules and objects, 0 for the time and 30 for the action period.
  TestObject loose;
  EXPECT_EQ(loose.GetIntProperty(16), -2);
  EXPECT_EQ(loose.GetObjectModule(), nullptr);
  EXPECT_EQ(loose.NewObject(), nullptr);
  EXPECT_FALSE(loose.BeginGroup());
  EXPECT_EQ(loose.GetTime(), 0u);
  EXPECT_EQ(loose.GetMinActionPeriod(), 30);
  loose.DeleteObject(&loose, true);  // nothing to delete it with: left alone
  EXPECT_EQ(loose.BringToFront(), 0);
}

TEST(LmSceneServices, ModulesTimeAndObjectsThroughTheCore) {
  EngineFixture f;
  TestObject* o = f.Add(0, 0, 0, 0);
  EXPECT_EQ(o->GetObjectModule(), f.registry);
  EXPECT_EQ(o->GetPaintModule(), f.painter);
  // No resource module is loaded in this fixture, which gives null rather than a failure.
  EXPECT_EQ(o->GetResourceModule(), nullptr);
  f.ticks.Advance(25);
  EXPECT_EQ(o->GetTime(), 25u);
  CLmObject* made = o->NewObject();
  EXPECT_EQ(o->GetObject(made->GetId()), made);
  made->SetName("object_systemnote");
  EXPECT_EQ(o->FindObjectByName("object_systemnote"), made);
  o->DeleteObject(made, false);
  EXPECT_EQ(o->FindObjectByName("object_systemnote"), nullptr);
  EXPECT_EQ(o->GetViewRect(), (LmRect{0, 0, 800, 600}));
}

// Counts how often SetRect calls the Layout hook. Setting the same rect twice must give two calls,
// so a caller can use SetRect to force a new layout.
class LayoutCounter : public CLmRectObject {
 public:
  void Layout() override { ++layouts; }
  int layouts = 0;
};

TEST(LmRectObject, SetRectLaysOutEvenWhenUnchanged) {
  LayoutCounter view;
  view.SetRect(LmRect{0, 0, 10, 10});
  view.SetRect(LmRect{0, 0, 10, 10});
  EXPECT_EQ(view.layouts, 2);
  EXPECT_EQ(view.GetRect(), (LmRect{0, 0, 10, 10}));
  EXPECT_EQ(view.GetType(), 1);
}

}  // namespace
