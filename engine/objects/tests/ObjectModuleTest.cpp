// The registry: ids, draw order, hit test (also against a brute-force pick) and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "engine/objects/tests/ObjectTestSupport.h"

namespace {

// A new object's z is its id minus 10000, so 1 gives -9999 and 100 gives -9900; later objects
// therefore start in front of earlier ones on the same layer.
TEST(ObjectRegistry, IdsCountFromOneAndZFollowsThem) {
  EngineFixture f;
  CLmObject* first = f.registry->NewObject(nullptr);
  EXPECT_EQ(first->GetId(), 1u);
  EXPECT_EQ(first->GetZ(), -9999.0);
  CLmObject* last = nullptr;
  for (int i = 0; i < 99; ++i) last = f.registry->NewObject(nullptr);
  EXPECT_EQ(last->GetId(), 100u);
  EXPECT_EQ(last->GetZ(), -9900.0);
  f.registry->DeleteObject(100);
  EXPECT_EQ(f.registry->NewObject(nullptr)->GetId(), 101u);  // never reused
  EXPECT_EQ(f.registry->GetObjectCount(), 100);
}

TEST(ObjectRegistry, NewObjectTakesItsOwnersLinkObject) {
  EngineFixture f;
  TestObject* owner = f.Add(0, 0, 0, 0);
  TestObject* link = f.Add(0, 0, 0, 0);
  owner->SetLink(link);
  CLmObject* made = owner->NewObject();
  EXPECT_EQ(made->GetLink(), link);
}

TEST(ObjectRegistry, NamesAndRootAncestors) {
  EngineFixture f;
  TestObject* root = f.Add(0, 0, 0, 0);
  TestObject* mid = f.Add(0, 0, 0, 0);
  TestObject* leaf = f.Add(0, 0, 0, 0);
  root->SetRootFlag(true);
  root->AddChild(mid, 0);
  mid->AddChild(leaf, 0);
  mid->SetName("object_cursor");
  leaf->SetName("object_cursor");
  leaf->SetName("");  // ignored
  EXPECT_EQ(f.registry->FindObjectByName("object_cursor"), mid);
  EXPECT_EQ(f.registry->FindObjectByName("Object_cursor"), nullptr);
  // The search climbs from leaf over mid to the ancestor whose root flag is set. Without such a
  // flag it ends at 0, which can't be mistaken for an object because ids start at 1.
  EXPECT_EQ(f.registry->FindRootAncestor(leaf->GetId()), root->GetId());
  root->SetRootFlag(false);
  EXPECT_EQ(f.registry->FindRootAncestor(leaf->GetId()), 0u);
}

TEST(ObjectDrawOrder, AscendsByLayerThenZThenId) {
  EngineFixture f;
  TestObject* a = f.Add(100, 100, 10, 10);
  TestObject* b = f.Add(100, 100, 10, 10);
  TestObject* c = f.Add(100, 100, 10, 10);
  TestObject* d = f.Add(100, 100, 10, 10);
  // Expected order: d (layer 0, z 1), a and b (both z 5, lower id first), then c, whose layer 1
  // outweighs its z of -9000.
  a->SetZ(5);
  b->SetZ(5);
  c->SetLayer(1);
  c->SetZ(-9000);
  d->SetZ(1);
  for (CLmObject* o : {a, b, c, d}) o->Invalidate();
  EXPECT_TRUE(f.registry->IsDrawOrderSorted());
  EXPECT_EQ(f.registry->PaintIndex(d->GetId()), 0);
  EXPECT_EQ(f.registry->PaintIndex(a->GetId()), 1);
  EXPECT_EQ(f.registry->PaintIndex(b->GetId()), 2);
  EXPECT_EQ(f.registry->PaintIndex(c->GetId()), 3);
  EXPECT_EQ(f.registry->PaintIndex(999), -1);
  EXPECT_EQ(a->BringToFront(), 1);
  EXPECT_EQ(a->GetZ(), 6);
}

TEST(ObjectDrawOrder, HiddenNotDrawnAndOffViewObjectsStayOut) {
  EngineFixture f;
  TestObject* hidden = f.Add(100, 100, 10, 10);
  TestObject* undrawn = f.Add(100, 100, 10, 10);
  TestObject* away = f.Add(5000, 100, 10, 10);
  // Nothing here calls SetInputActive, yet hidden is hit at the end, so a handler for this code is
  // enough to make an object a target. Without it the null hit below would prove nothing.
  for (TestObject* o : {hidden, undrawn, away}) o->AddHandler(19840330, 1, 1, 0, 0);
  hidden->Hide();
  hidden->Invalidate();
  undrawn->SetDrawn(false);
  for (TestObject* o : {hidden, undrawn, away}) EXPECT_EQ(f.registry->PaintIndex(o->GetId()), -1);
  EXPECT_EQ(f.registry->HitTest(100, 100), nullptr);
  hidden->Show();
  hidden->Invalidate();
  EXPECT_EQ(f.registry->HitTest(100, 100), hidden);
}

// Show and Hide alone, with no Invalidate after them, take an object (and the children that
// follow it) into the draw order and hit test and out again, with its area to repaint.
TEST(ObjectDrawOrder, ShowAndHideAloneEnterAndLeaveDrawOrderAndHitTest) {
  EngineFixture f;
  TestObject* parent = f.Add(100, 100, 10, 10);
  TestObject* menu = f.Add(300, 300, 40, 60);
  TestObject* own = f.Add(300, 300, 40, 20);   // hidden on its own before the parent goes
  TestObject* item = f.Add(300, 320, 40, 20);  // follows the parent's show and hide
  for (TestObject* o : {parent, menu, own, item}) o->SetInputActive(true);
  parent->AddChild(menu, kLinkFollowsShowHide);
  menu->AddChild(own, kLinkFollowsShowHide);
  menu->AddChild(item, kLinkShow | kLinkHide);
  // With z at 100 plus the id, the draw order becomes menu, own, item, which puts own in front of
  // menu where they overlap.
  for (TestObject* o : {menu, own, item}) o->SetZ(100 + o->GetId());
  for (TestObject* o : {parent, menu, own, item}) o->Invalidate();
  f.Run();
  own->Hide();
  EXPECT_EQ(f.registry->PaintIndex(own->GetId()), -1);
  parent->Hide();
  for (TestObject* o : {parent, menu, own, item}) EXPECT_EQ(f.registry->PaintIndex(o->GetId()), -1);
  EXPECT_EQ(f.registry->HitTest(300, 325), nullptr);
  EXPECT_EQ(f.registry->HitTest(100, 100), nullptr);
  const std::vector<LmRect>& dirty = f.registry->DirtyRects();  // the menu's area is repainted
  EXPECT_NE(std::find(dirty.begin(), dirty.end(), LmRect{280, 270, 320, 330}), dirty.end());
  // Sends the repaint for the hiding, so that after the clear paints[0] can only come from the
  // Show.
  f.Run();
  f.painter->paints.clear();
  parent->Show();
  EXPECT_EQ(f.registry->HitTest(100, 100), parent);
  EXPECT_EQ(f.registry->HitTest(300, 325), item);
  EXPECT_EQ(f.registry->HitTest(300, 295), menu);  // the child hidden on its own stays out
  EXPECT_EQ(f.registry->PaintIndex(own->GetId()), -1);
  EXPECT_TRUE(f.registry->IsDrawOrderSorted());
  f.Run();
  ASSERT_EQ(f.painter->paints.size(), 1u);
  std::vector<CLmImageSource*> drawn;
  for (const RecordedItem& i : f.painter->paints[0].items) drawn.push_back(i.drawable);
  EXPECT_EQ(drawn, (std::vector<CLmImageSource*>{&parent->image, &menu->image, &item->image}));
  // No change, no work: a second Show leaves the dirty list as it is.
  menu->Show();
  EXPECT_TRUE(f.registry->DirtyRects().empty());
}

TEST(ObjectHitTest, LayerBeatsZAndEqualZGoesToTheLowerId) {
  EngineFixture f;
  TestObject* low = f.Add(100, 100, 10, 10);
  TestObject* high = f.Add(100, 100, 10, 10);
  for (TestObject* o : {low, high}) o->SetInputActive(true);
  low->SetZ(900000);
  high->SetLayer(1);
  high->SetZ(-5000);
  for (TestObject* o : {low, high}) o->Invalidate();
  EXPECT_EQ(f.registry->HitTest(100, 100), high);
  high->SetLayer(0);
  high->SetZ(900000);
  high->Invalidate();
  // Equal z picks the lower id, although the paint order puts the lower id first and so
  // underneath. The hit test is therefore not just the draw order read backwards.
  EXPECT_EQ(f.registry->HitTest(100, 100), low);
  // Below the minimum hit z on layer 0 nothing is hit.
  f.registry->SetHitMinZ(1e6);
  EXPECT_EQ(f.registry->HitTest(100, 100), nullptr);
}

TEST(ObjectHitTest, ViewCoordinatesAreMovedIntoTheWorld) {
  EngineFixture f(200, 100);
  f.registry->SetViewCentre(1100, 550);  // view {1000, 500, 1200, 600}
  TestObject* o = f.Add(1010, 510, 4, 4);
  o->SetInputActive(true);
  o->Invalidate();
  // The view's left top is added to the point: (10, 10) becomes (1010, 510), the object's centre.
  // Passing world coordinates gives (2010, 1010) and misses.
  EXPECT_EQ(f.registry->HitTest(10, 10), o);
  EXPECT_EQ(f.registry->HitTest(1010, 510), nullptr);
}

// The pick the registry's walk must make, computed from scratch.
CLmObject* BruteForcePick(const std::vector<TestObject*>& objects, const LmRect& view, int x, int y,
                          double minZ) {
  CLmObject* best = nullptr;
  std::tuple<std::uint32_t, double, std::int64_t> bestKey{};
  for (TestObject* o : objects) {
    ObjectState s;
    o->GetState(s);
    // Half the size is rounded up before it is taken off the centre: width 21 at x 100 gives left
    // 100 - 11 = 89 and right 89 + 21 = 110. Clip, angle and image pixels are left out, because
    // the scenes set no clip or angle and a TestImage without a function is opaque everywhere.
    LmRect b{static_cast<int>(s.x) - (static_cast<int>(s.width) + 1) / 2, 0, 0, 0};
    b.top = static_cast<int>(s.y) - (static_cast<int>(s.height) + 1) / 2;
    b.right = b.left + static_cast<int>(s.width);
    b.bottom = b.top + static_cast<int>(s.height);
    const bool inView = b.left < view.right && view.left < b.right && b.top < view.bottom && view.top < b.bottom &&
                        b.left < b.right && b.top < b.bottom;
    if (!s.shown || !inView || !(s.flags & kObjInputActive)) continue;
    // x and y are view coordinates compared with world rectangles, which holds only because the
    // caller's view starts at (0, 0). Right and bottom edges are outside.
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) continue;
    // The minimum applies to layer 0 alone, and a z equal to it is already out.
    if (s.layer == 0 && s.z <= minZ) continue;
    // Highest layer, then highest z, then the lowest id.
    auto key = std::make_tuple(s.layer, s.z, -static_cast<std::int64_t>(o->GetId()));
    // The first candidate is taken without comparing, as bestKey starts at zeros and a layer 0
    // object with z -2 would lose to it.
    if (!best || key > bestKey) {
      best = o;
      bestKey = key;
    }
  }
  return best;
}

TEST(ObjectHitTest, AgreesWithBruteForceOnRandomScenes) {
  std::mt19937 random(20261219);
  int hits = 0;
  for (int scene = 0; scene < 40; ++scene) {
    SCOPED_TRACE(scene);
    EngineFixture f(120, 90);
    std::uniform_int_distribution<int> pos(-20, 140), size(0, 40), layer(0, 2), z(-3, 3), coin(0, 3);
    std::vector<TestObject*> objects;
    for (int i = 0; i < 30; ++i) {
      // C++ leaves open the order in which these arguments draw their numbers, so one seed can
      // give other scenes elsewhere. The expected pick is computed from the objects themselves, so
      // the comparison does not depend on it.
      TestObject* o = f.Add(pos(random), pos(random), size(random), size(random));
      o->SetLayer(static_cast<std::uint32_t>(layer(random)));
      o->SetZ(z(random));  // few values, so that ties happen
      o->SetInputActive(coin(random) != 0);
      if (coin(random) == 0) o->Hide();
      o->Invalidate();
      objects.push_back(o);
    }
    const double minZ = scene % 2 ? 0.0 : -9999999.99999;
    f.registry->SetHitMinZ(minZ);
    // The grid starts at -2 and ends at (121, 91), outside the 120 x 90 view, so objects that
    // straddle its edge are also probed there.
    for (int y = -2; y < 92; y += 3) {
      for (int x = -2; x < 122; x += 3) {
        CLmObject* expected = BruteForcePick(objects, f.registry->GetViewRect(), x, y, minZ);
        ASSERT_EQ(f.registry->HitTest(x, y), expected) << x << "," << y;
        hits += expected ? 1 : 0;
      }
    }
  }
  EXPECT_GT(hits, 5000);  // the scenes are busy enough to pick among many candidates
}

TEST(ObjectMessages, PostedMessagesArriveOnTheNextUpdateAndVanishWithTheirTarget) {
  EngineFixture f;
  TestObject* sender = f.Add(0, 0, 0, 0);
  TestObject* target = f.Add(0, 0, 0, 0);
  TestObject* doomed = f.Add(0, 0, 0, 0);
  EngineMessage m;
  // m is filled again for the second post, yet the first must arrive with 7 and 8: the queue can't
  // hold on to the sender's record.
  EXPECT_EQ(sender->Post(MakeEngineMessage(m, static_cast<int>(target->GetId()), 80000001, 7, 8)), 1);
  EXPECT_EQ(sender->Post(MakeEngineMessage(m, static_cast<int>(doomed->GetId()), 80000001, 0, 0)), 1);
  EXPECT_TRUE(target->received.empty());
  // Its message is still queued. The next update has to drop it without reaching the deleted
  // object, and the queue must end up empty.
  f.registry->DeleteObject(doomed->GetId());
  f.Run();
  ASSERT_EQ(target->received.size(), 1u);
  EXPECT_EQ(target->received[0].param1, 7);
  EXPECT_EQ(target->received[0].param2, 8);
  EXPECT_EQ(f.core.PostedCount(), 0u);
}

TEST(ObjectMessages, HeapRecordsAreDeletedOrHandedToTheCallback) {
  EngineFixture f;
  TestObject* target = f.Add(0, 0, 0, 0);
  static EngineMessage* handed = nullptr;
  auto* record = new EngineMessage;
  MakeEngineMessage(*record, static_cast<int>(target->GetId()), 80000002, 0, 0);
  f.registry->OnModuleMessage(kObjDeliverHeap, reinterpret_cast<LmParam>(record), 0);
  auto* kept = new EngineMessage;
  MakeEngineMessage(*kept, static_cast<int>(target->GetId()), 80000003, 0, 0);
  LmDeliveredCallback callback = [](LmParam, EngineMessage* r, LmParam) { handed = r; };
  f.registry->OnModuleMessage(kObjDeliverHeap, reinterpret_cast<LmParam>(kept), reinterpret_cast<LmParam>(callback));
  EXPECT_EQ(handed, kept);
  // The callback has taken over the record; the registry must leave it alone or this would free it
  // twice.
  delete handed;
  ASSERT_EQ(target->received.size(), 2u);
  EXPECT_EQ(target->received[1].code, 80000003);
}

TEST(ObjectMessages, InputMessagesGoBackToTheInputModule) {
  EngineFixture f;
  TestObject* target = f.Add(0, 0, 0, 0);
  EngineMessage input;
  MakeEngineMessage(input, static_cast<int>(target->GetId()), 19840330, 0, 0);
  // The message lives on this stack: the registry must pass it back and not delete it, as it does
  // with kObjDeliverHeap.
  f.registry->OnModuleMessage(kObjDeliverInput, reinterpret_cast<LmParam>(&input), 0);
  EXPECT_EQ(target->received.size(), 1u);
  EXPECT_EQ(f.core.PostedCount(), 1u);  // (1005, 1044, the message) waits for the input module
}

TEST(ObjectModuleLifetime, UninitDeletesEveryObjectWhateverTheTree) {
  EngineFixture f;
  // Each of the three is both registered and part of the control's tree, so it can be reached two
  // ways and must still be deleted once.
  TestControl* control = f.Add<TestControl>(10, 10, 0, 0);
  TestObject* body = f.Add(10, 10, 5, 5);
  TestObject* part = f.Add(10, 10, 5, 5);
  control->SetBody(body, kLinkPart);
  control->AddChild(part, kLinkPart);
  // The sanitizer build shows any touch of freed memory here.
  f.core.UnloadModule(kLmObjectModuleId);
  EXPECT_EQ(f.core.GetModule(kLmObjectModuleId), nullptr);
}

}  // namespace
