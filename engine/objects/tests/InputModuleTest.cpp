// The input module against the real registry: window messages in, input events out through the
// objects' handler tables, with the engine ticking on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/InputModule.h"
#include "engine/objects/tests/ObjectTestSupport.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

using plat::LParam;
using plat::WParam;

// Packs a point as mouse messages carry it, x in the low 16 bits and y in the high ones: (100,
// 200) gives 0x00C80064. The step through 16 bits keeps a negative x from spilling its sign bits
// into y.
LParam Point(int x, int y) {
  return static_cast<LParam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}

// The window system as the module sees it, with the answers set by the test and the cursor calls
// recorded.
class FakeHost : public CLmInputHost {
 public:
  // Works like the system's display counter: each call moves it by one and returns the new value,
  // and a count below 0 means hidden. A module that hides twice would show up here as -2.
  int ShowCursor(bool show) override { return count += show ? 1 : -1; }
  void SetCursor(LmCursorHandle cursor) override { cursors.push_back(cursor); }
  bool GetCursorPos(int& x, int& y) override {
    x = cursorX;
    y = cursorY;
    // While cursorKnown is false the call reports failure, so tests that do not set it get no
    // window enter or leave events from the pointer's place.
    return cursorKnown;
  }
  bool GetWindowRect(LmWindowHandle, LmRect& screen) override {
    screen = window;
    return true;
  }
  bool GetClientOrigin(LmWindowHandle, int& x, int& y) override {
    // The client area starts at the window's own corner, as if there were no frame. Screen point
    // (400, 300) is therefore client point (100, 100).
    x = window.left;
    y = window.top;
    return true;
  }

  int count = 0;
  std::vector<LmCursorHandle> cursors;
  bool cursorKnown = false;
  int cursorX = 0;
  int cursorY = 0;
  LmRect window{300, 200, 1100, 800};
};

// One delivered event as the receiving object saw it.
struct Seen {
  // Kept as an id and not as a pointer, so entries can be compared after the object has changed or
  // gone.
  std::uint32_t object;
  int code;
  InputState state;  // the copy that came with it (zero when none)
};

// The codes a target listens to by default. An object sees only events it has a handler for, so
// tests shorten this list to switch a behaviour off.
const std::vector<int> kAllCodes = {19840325, 19840326, 19840327, 19840328, 19840329, 19840330, 19840331,
                                    19840332, 19840333, 19840334, 19840335, 19840336, 19840337, 19840338,
                                    19840339, 19840340, 19840342, 19840343, 19840345, 19840346, 19840347,
                                    19840348, 19840349, 19840350, 19840351, 19840352, 19840353};

// The engine fixture with a real InputModule on the fake host. Tests feed window messages with
// Send and its short forms, let time pass, then read what the objects received through Take.
class InputFixture : public EngineFixture {
 public:
  explicit InputFixture(int width = 800, int height = 600) : EngineFixture(width, height) {
    // Made with the fake host, so cursor and window queries are answered by the test and not by
    // the display service.
    input = new InputModule(&host);
    core.LoadModule(input, true, true);
    input->SetHoverDelay(1000000);  // hovering only where a test asks for it
    // Lets the freshly loaded module run through its first updates before a test sends anything.
    Pass(200);
  }

  // A shown object at (x, y) that answers the given codes with handlers to itself.
  TestObject* Target(double x, double y, double w, double h, const std::vector<int>& codes = kAllCodes) {
    // Positions are centres: an object at (100, 100) of size 40 x 40 covers about 80 to 120 both
    // ways, which is what the points in the tests rely on.
    TestObject* object = Add(x, y, w, h);
    for (int code : codes) object->AddSelfHandler(static_cast<std::uint32_t>(code));
    // The lambda holds the fixture's address, so the fixture must stay where it was built while
    // its objects live.
    object->onMessage = [this, object](const EngineMessage& m) {
      // Objects also receive engine messages that are not input events; those outside the input
      // range stay out of the log.
      if (m.code < kInputEnter || m.code > kInputCursorQuery) return;
      Seen seen{object->GetId(), m.code, InputState{}};
      // The state is copied by value at once, because the record behind param2 goes back to the
      // module later and must not be read from the log.
      if (m.param2) seen.state = *reinterpret_cast<const InputState*>(m.param2);
      log.push_back(seen);
    };
    return object;
  }

  // Goes straight to the module's dispatch, without a window or queue, so the handling is finished
  // when Send returns; only the delivery to objects waits for a tick.
  void Send(std::uint32_t message, WParam w, LParam l) { DispatchInputMessage(*input, message, w, l); }
  // The key state is 0 even in the middle of a drag. The tests thereby show that held buttons are
  // remembered from the down and up messages.
  void Move(int x, int y) { Send(plat::kMsgMouseMove, 0, Point(x, y)); }
  void Down(int x, int y) { Send(plat::kMsgLButtonDown, 1, Point(x, y)); }
  void Up(int x, int y) { Send(plat::kMsgLButtonUp, 0, Point(x, y)); }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }

  // Lets time pass in engine ticks of 10 ms.
  void Pass(std::uint32_t ms) {
    // Time is rounded up to whole ticks: Pass(25) runs three of them, 30 ms in all.
    for (std::uint32_t t = 0; t < ms; t += 10) Run(10);
  }
  // Delivers what is pending and hands back the events seen so far.
  std::vector<Seen> Take() {
    Pass(30);
    std::vector<Seen> out;
    // The swap leaves the log empty, so the next Take returns only what came after this one. Tests
    // also call Take just to discard the events of their setup.
    out.swap(log);
    return out;
  }
  // The codes seen by one object, in order.
  static std::vector<int> CodesOf(const std::vector<Seen>& seen, CLmObject* object) {
    std::vector<int> codes;
    for (const Seen& s : seen)
      if (s.object == object->GetId()) codes.push_back(s.code);
    return codes;
  }
  // Reduces a sequence to the codes a test is about. Order and repeats are kept, so Only({down,
  // up, down}, {down}) still shows two presses.
  static std::vector<int> Only(const std::vector<int>& codes, const std::vector<int>& keep) {
    std::vector<int> out;
    for (int c : codes)
      for (int k : keep)
        if (c == k) out.push_back(c);
    return out;
  }

  FakeHost host;
  InputModule* input = nullptr;
  std::vector<Seen> log;
};

// ---- delivery --------------------------------------------------------------------------------

TEST(InputDelivery, EventsReachTheHandlersAtTheNextTickWithAStateCopyAndAreGivenBack) {
  InputFixture f;
  // The empty code list leaves the object without handlers, so that only the entries added below
  // can answer.
  TestObject* a = f.Target(100, 100, 40, 40, {});
  // Two entries for one code, the second with a parameter of its own, and one to another object.
  TestObject* other = f.Target(500, 500, 10, 10, {});
  a->AddSelfHandler(kInputEnter);
  // An entry with a parameter of its own keeps it, here 1234, while entries whose second parameter
  // is 0 are handed the state copy in its place.
  a->AddHandler(kInputEnter, static_cast<int>(a->GetId()), 80000001, 7, 1234);
  a->AddHandler(kInputEnter, static_cast<int>(other->GetId()), 80000002, 0, 0);
  // The point is off the centre by +5 and -5, so a mix-up of x and y would show in the checks
  // below.
  f.Move(105, 95);
  EXPECT_TRUE(a->received.empty());  // handled at the next tick, not inside the window handler
  f.Pass(30);
  ASSERT_EQ(a->received.size(), 2u);
  EXPECT_EQ(a->received[0].code, kInputEnter);
  // The copy is read now, after 30 ms, while the record is still held. The longer pass at the end
  // of the test is what lets the records be given back.
  const auto* copy = reinterpret_cast<const InputState*>(a->received[0].param2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, 105);
  EXPECT_EQ(copy->y, 95);
  EXPECT_EQ(copy->hovered, static_cast<std::int32_t>(a->GetId()));
  EXPECT_EQ(a->received[1].code, 80000001);
  EXPECT_EQ(a->received[1].param1, 7);
  EXPECT_EQ(a->received[1].param2, 1234);
  ASSERT_EQ(other->received.size(), 1u);
  EXPECT_EQ(other->received[0].code, 80000002);
  EXPECT_NE(other->received[0].param2, 0);
  // After this time the count must be back at 0; a record that stays out for good would be a leak
  // in the module's pool.
  f.Pass(250);
  EXPECT_EQ(f.input->OutstandingEvents(), 0u);
}

TEST(InputDelivery, SendInputEventAnswersWhetherAHandlerWasThere) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40, {kInputLeftDown});
  const auto id = static_cast<std::int32_t>(a->GetId());
  // The answer tells whether a handler exists for the code at that object. The object has one for
  // the press but none for the release, and neither id 0 nor 999 names an object that could have
  // one.
  EXPECT_TRUE(f.input->SendInputEvent(kInputLeftDown, id));
  EXPECT_FALSE(f.input->SendInputEvent(kInputLeftUp, id));
  EXPECT_FALSE(f.input->SendInputEvent(kInputLeftDown, 0));
  EXPECT_FALSE(f.input->SendInputEvent(kInputLeftDown, 999));
  // Other codes go to the object itself, without a state.
  EXPECT_TRUE(f.input->SendInputEvent(19840355, id));
  f.Pass(30);
  // Only two of the five sends arrive: the press that had a handler and the code passed straight
  // to the object.
  ASSERT_EQ(a->received.size(), 2u);
  EXPECT_EQ(a->received[1].code, 19840355);
  EXPECT_EQ(a->received[1].param2, 0);
  // A foreign or repeated free is ignored.
  int foreign = 0;
  // The address of a local variable was never handed out by the module, so it must be recognised
  // as foreign and not put into the pool.
  f.input->FreeInputEvent(reinterpret_cast<LmParam>(&foreign));
  f.input->FreeInputEvent(0);
  f.Pass(250);
  EXPECT_EQ(f.input->OutstandingEvents(), 0u);
}

TEST(InputDelivery, AnOverfullRingGivesItsRecordsBack) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40, {kInputKeyDown});
  f.Click(100, 100);  // no hover: focus stays 0, so make the object the focus directly
  // Only a root object can take the focus, and keys go to the focus object, so without this flag
  // the key presses below would have no receiver.
  a->SetRootFlag(true);
  f.input->SetFocusObject(static_cast<std::int32_t>(a->GetId()));
  // Right after an update of the input module, more events than its ring holds.
  const std::uint32_t updated = f.input->GetLastUpdate();
  while (f.input->GetLastUpdate() == updated) f.Run(10);
  const std::uint32_t last = f.input->GetLastUpdate();
  // One press gives one record here, as there is a single handler and no hook. All 1100 count as
  // outstanding, even those that the ring has no room for.
  for (int i = 0; i < 1100; ++i) f.Send(plat::kMsgKeyDown, 'A', 1);
  EXPECT_EQ(f.input->OutstandingEvents(), 1100u);
  f.Pass(30);
  // Guards the point of the test: the records came back during these 30 ms although the module's
  // own update had not run, so their return cannot be credited to it.
  EXPECT_EQ(f.input->GetLastUpdate(), last);  // no update of its own has run yet
  EXPECT_EQ(f.input->OutstandingEvents(), 0u);
  EXPECT_EQ(f.input->Ring().Size(), 0u);
}

// ---- hover ------------------------------------------------------------------------------------

TEST(InputHover, MovingBetweenObjectsWithoutAndWithTheLeftButton) {
  InputFixture f;
  // A covers 80 to 120 and B 180 to 220, which leaves a gap around x 150 where the pointer is over
  // neither.
  TestObject* a = f.Target(100, 100, 40, 40);
  TestObject* b = f.Target(200, 100, 40, 40);
  f.Move(100, 100);
  // Entering comes before the first move, so a handler for moves can count on having seen the
  // enter.
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), (std::vector<int>{kInputEnter, kInputMove}));
  f.Move(101, 100);
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), (std::vector<int>{kInputMove}));

  // The old object is told to let go before the new one is entered, so at no time do two objects
  // both believe they hold the pointer.
  f.Move(200, 100);
  std::vector<Seen> seen = f.Take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].object, a->GetId());
  EXPECT_EQ(seen[0].code, kInputLeave);
  EXPECT_EQ(seen[1].object, b->GetId());
  EXPECT_EQ(seen[1].code, kInputEnter);
  EXPECT_EQ(seen[2].code, kInputMove);

  // Pressed on B, dragged over A: B keeps the pointer and gets the drags with their movement,
  // which its default handler follows.
  f.Down(200, 100);
  // The first drag point lies in the gap and the second over A. Neither may take the pointer away
  // from B while the button is down.
  f.Move(150, 100);
  f.Move(100, 102);
  seen = f.Take();
  EXPECT_TRUE(InputFixture::CodesOf(seen, a).empty());
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(seen, b), {kInputLeftDrag, kInputLeave}),
            (std::vector<int>{kInputLeftDrag, kInputLeftDrag}));
  // The movement is counted from the previous message, not from the press: 100 - 150 = -50 and 102
  // - 100 = 2.
  EXPECT_EQ(seen.back().state.dx, -50);
  EXPECT_EQ(seen.back().state.dy, 2);
  EXPECT_TRUE(seen.back().state.flags & kInputLeftHeld);
  // B started at (200, 100) and followed both drags, by (-50, 0) and (-50, 2), which puts its
  // centre at (100, 102).
  EXPECT_EQ(b->GetX(), 100.0);
  EXPECT_EQ(b->GetY(), 102.0);

  // A key released meanwhile keeps the drag going.
  f.Send(plat::kMsgKeyUp, 'A', 1);
  // If the key release had cleared the held-button flag, this move would arrive as a plain move or
  // go to A instead.
  f.Move(101, 102);
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), b), {kInputLeftDrag}),
            (std::vector<int>{kInputLeftDrag}));
  f.Up(101, 102);
  // B moved along with the pointer and is still under it, so the release counts as a click. The
  // closing move comes from looking again at what is under the pointer.
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), b),
            (std::vector<int>{kInputLeftUp, kInputLeftClick, kInputAfterRelease, kInputMove}));
}

TEST(InputHover, AReleaseOutsideThePressedObjectIsNoClick) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  // Without a drag handler the object stays at 300. With the full list it would follow the pointer
  // to (100, 100), and the release would land on it and be a click after all.
  std::vector<int> noDrag = kAllCodes;
  std::erase(noDrag, kInputLeftDrag);
  TestObject* c = f.Target(300, 100, 40, 40, noDrag);
  f.Move(300, 100);
  f.Down(300, 100);
  f.Move(100, 100);
  // Discards the press and the move, so that only the events caused by the release are compared.
  f.Take();
  f.Up(100, 100);
  const std::vector<Seen> seen = f.Take();
  // The pressed object still hears of the release, then loses the pointer. There is no click and
  // no after-release event, because the release was not over it.
  EXPECT_EQ(InputFixture::CodesOf(seen, c), (std::vector<int>{kInputLeftUp, kInputLeave}));
  // A is entered by the release itself, with no further mouse message: the pointer was held by the
  // other object until then.
  EXPECT_EQ(InputFixture::CodesOf(seen, a), (std::vector<int>{kInputEnter, kInputMove}));
  // The counterpart: press and release over the same object do give a click, which shows that the
  // earlier press left nothing behind.
  f.Click(100, 100);
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), a),
            (std::vector<int>{kInputLeftDown, kInputLeftUp, kInputLeftClick, kInputAfterRelease, kInputMove}));
}

TEST(InputHover, AtRestForTheDelayThenEndedByAMove) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  // The hook has only three handlers and lies away from the pointer, so whatever reaches it comes
  // through its role as hook.
  TestObject* hook = f.Target(600, 500, 10, 10, {kInputHover, kInputHoverEnd, kInputMove});
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.input->SetHoverDelay(500);
  f.Move(100, 100);
  // With the 30 ms that Take adds, this is 430 ms of rest, still short of the delay of 500.
  f.Pass(400);
  std::vector<Seen> seen = f.Take();
  EXPECT_TRUE(InputFixture::Only(InputFixture::CodesOf(seen, a), {kInputHover}).empty());
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputMove}));  // the hook sees each move
  // Brings the rest to 730 ms, past the delay. The second pass then lasts twice the delay, enough
  // for a repeated event to show.
  f.Pass(300);
  f.Pass(1000);  // once only
  seen = f.Take();
  EXPECT_EQ(InputFixture::CodesOf(seen, a), (std::vector<int>{kInputHover}));
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputHover}));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[0].state.flags == 0);  // the copy was taken before the flag was set
  EXPECT_TRUE(f.input->State().flags & kInputHoverSent);
  // Two pixels are enough to end the rest. The end comes before the move, and the hook gets the
  // same pair.
  f.Move(102, 100);
  seen = f.Take();
  EXPECT_EQ(InputFixture::CodesOf(seen, a), (std::vector<int>{kInputHoverEnd, kInputMove}));
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputHoverEnd, kInputMove}));
}

TEST(InputHover, UpdateFollowsObjectsThatComeAndGoUnderARestingPointer) {
  InputFixture f(801, 601);  // odd sizes: the view starts at -1, -1
  ASSERT_EQ(f.registry->GetViewRect().left, -1);
  TestObject* a = f.Target(100, 100, 40, 40);
  // With the view starting at -1, client point 101 is scene point 100, the centre of the object.
  // At an even view size the two would be equal, and an error in the conversion would go unseen.
  f.Move(101, 101);
  f.Take();
  // Updates look for the object under the pointer again without a new message. Comparing with this
  // copy shows whether the stored point drifts by the view's offset when that happens.
  const InputState before = f.input->State();
  // Hidden under the pointer: the next update lets it go without moving the pointer.
  a->Hide();
  a->Invalidate();
  // Long enough for an update of the input module, which runs less often than the engine ticks.
  f.Pass(150);
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), (std::vector<int>{kInputLeave}));
  EXPECT_EQ(f.input->State().hovered, 0);
  EXPECT_EQ(f.input->State().x, before.x);
  EXPECT_EQ(f.input->State().y, before.y);
  // A new object under the resting pointer is picked up.
  TestObject* b = f.Target(100, 100, 40, 40);
  f.Pass(150);
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), b), (std::vector<int>{kInputEnter, kInputMove}));
  EXPECT_EQ(f.input->State().x, before.x);
  // The object came to the pointer, not the reverse, so the move that goes with the enter must
  // report no movement.
  EXPECT_EQ(f.input->State().dx, 0);
}

TEST(InputHover, AModalObjectKeepsThePointerInside) {
  InputFixture f;
  TestObject* outside = f.Target(100, 100, 40, 40);
  TestObject* modal = f.Target(400, 300, 100, 100);
  // Placed on top of the modal object and made its child, so hits there find this one. It has to
  // count as inside through its parent.
  TestObject* inside = f.Target(400, 300, 20, 20);
  TestObject* hook = f.Target(700, 500, 10, 10, {kInputLeftDown});
  modal->AddChild(inside, 0);
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.input->SetModalObject(static_cast<std::int32_t>(modal->GetId()));
  f.Move(100, 100);
  // The press is over an object outside the modal one. That object sees nothing, but the hook
  // still does, as the modal setting limits the target and not the hook.
  f.Down(100, 100);
  f.Up(100, 100);
  std::vector<Seen> seen = f.Take();
  EXPECT_TRUE(InputFixture::CodesOf(seen, outside).empty());
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputLeftDown}));
  // The pointer counts as being over nothing, and not over the modal object, while it is outside.
  EXPECT_EQ(f.input->State().hovered, 0);
  f.Move(400, 300);
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), inside), (std::vector<int>{kInputEnter, kInputMove}));
  // Once the modal object is hidden the setting lapses.
  modal->Hide();
  inside->Hide();
  modal->Invalidate();
  inside->Invalidate();
  f.Move(100, 100);
  f.Take();
  EXPECT_EQ(f.input->State().hovered, static_cast<std::int32_t>(outside->GetId()));
  // The setting itself is cleared and not just passed over, so showing the object again would not
  // bring the limit back by itself.
  EXPECT_EQ(f.input->GetModalObject(), 0);
}

// ---- buttons ----------------------------------------------------------------------------------

TEST(InputButtons, DoubleClicksNeedTheSamePointWithinTheInterval) {
  // Each case changes one condition of the first: the place, the time or the presence of a
  // handler.
  struct Case {
    const char* name;
    int secondX;
    std::uint32_t gap;
    bool withHandler;
    std::vector<int> expected;
  };
  // The gaps lie on either side of the double-click interval, 300 ms within it and 600 ms beyond.
  // Without a double-click handler the second press is handed on as an ordinary one, so no press
  // is lost.
  const std::vector<Case> cases = {
      {"same point", 100, 300, true, {kInputLeftDown, kInputDoubleClick}},
      {"one pixel apart", 101, 300, true, {kInputLeftDown, kInputLeftDown}},
      {"too late", 100, 600, true, {kInputLeftDown, kInputLeftDown}},
      {"no handler", 100, 300, false, {kInputLeftDown, kInputLeftDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that the last press of one case cannot pair up with the
    // first of the next.
    InputFixture f;
    std::vector<int> codes = kAllCodes;
    if (!c.withHandler) std::erase(codes, kInputDoubleClick);
    TestObject* a = f.Target(100, 100, 40, 40, codes);
    f.Move(100, 100);
    f.Take();
    f.Click(100, 100);
    f.Pass(c.gap);
    // The move comes first because a press goes to the object under the pointer; both points are
    // well within the object, so only the distance between them matters.
    f.Move(c.secondX, 100);
    f.Click(c.secondX, 100);
    EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), a), {kInputLeftDown, kInputDoubleClick}),
              c.expected);
  }
}

TEST(InputButtons, APressAfterADoubleClickIsASinglePressAndNoDoubleClickSpansTwoObjects) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  TestObject* b = f.Target(100, 200, 40, 40);
  f.Move(100, 100);
  // Three presses at one point with no time between them. The double click uses up the first two,
  // so the third starts afresh; otherwise it would be reported as a second double click.
  f.Click(100, 100);
  f.Click(100, 100);
  f.Click(100, 100);
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), a), {kInputLeftDown, kInputDoubleClick}),
            (std::vector<int>{kInputLeftDown, kInputDoubleClick, kInputLeftDown}));
  // Away to B and back between two presses at the same point.
  f.Pass(600);
  f.Click(100, 100);
  // Time and place of the two presses would both allow a double click. The visit to B in between
  // is the only reason why the second is a plain press.
  f.Move(100, 200);
  f.Move(100, 100);
  f.Click(100, 100);
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), a), {kInputLeftDown, kInputDoubleClick}),
            (std::vector<int>{kInputLeftDown, kInputLeftDown}));
  (void)b;
}

TEST(InputButtons, RightAndMiddleButtonsAndTheHookOrder) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  TestObject* hook = f.Target(700, 500, 10, 10);
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.Move(100, 100);
  f.Take();
  f.Send(plat::kMsgRButtonDown, 2, Point(100, 100));
  f.Send(plat::kMsgRButtonUp, 0, Point(100, 100));
  // The key state 0x10 is the system's bit for the middle button, as 2 is for the right one; the
  // release messages carry 0.
  f.Send(plat::kMsgMButtonDown, 0x10, Point(100, 100));
  f.Send(plat::kMsgMButtonUp, 0, Point(100, 100));
  std::vector<Seen> seen = f.Take();
  // The hook has the same handlers as the target but gets no right click: that event goes to the
  // clicked object alone.
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputRightDown, kInputRightUp, kInputAfterRelease,
                                                                 kInputMiddle, kInputMiddle}));
  std::vector<int> onA;
  std::vector<bool> middleHeld;
  for (const Seen& s : seen) {
    if (s.object != a->GetId()) continue;
    onA.push_back(s.code);
    // Press and release of the middle button share one code, so a handler can tell them apart only
    // by the held flag in the state copy: set for the press, clear for the release.
    if (s.code == kInputMiddle) middleHeld.push_back((s.state.flags & kInputMiddleHeld) != 0);
  }
  EXPECT_EQ(onA, (std::vector<int>{kInputRightDown, kInputRightUp, kInputRightClick, kInputAfterRelease, kInputMiddle,
                                   kInputMiddle}));
  EXPECT_EQ(middleHeld, (std::vector<bool>{true, false}));
  // The hook gets each event before the target.
  ASSERT_GE(seen.size(), 2u);
  // The order lets a hook act on an event before the object that it is meant for.
  EXPECT_EQ(seen[0].object, hook->GetId());
  EXPECT_EQ(seen[1].object, a->GetId());
}

TEST(InputButtons, DisabledInputStillTellsTheFirstPressAndReleasesTheCursor) {
  // Replaces the system's cursor confinement and records each rectangle that is set, so the number
  // of entries tells how often the cursor was confined or given back.
  class Clip : public CLmCursorClip {
   public:
    LmRect GetClip() override { return LmRect{0, 0, 1920, 1080}; }
    void SetClip(const LmRect& r) override { sets.push_back(r); }
    void ClientOrigin(LmWindowHandle, int& x, int& y) override { x = y = 0; }
    std::vector<LmRect> sets;
  } clip;
  // The setting is global to the process. The inner block ends the fixture before the setting is
  // taken back below, so the objects can still reach the clip while they are torn down.
  SetLmCursorClip(&clip);
  {
    InputFixture f;
    TestObject* a = f.Target(100, 100, 40, 40);
    a->SetClipRect(LmRect{50, 50, 150, 150});
    // The two flags together with the rectangle make a press on this object confine the cursor,
    // which the later release has to undo.
    a->AddFlags(kObjClip | kObjConfineCursorDrag);
    f.Move(100, 100);
    f.Down(100, 100);
    // The first press is announced by an event of its own, ahead of the normal one.
    EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), (std::vector<int>{kInputEnter, kInputMove, kInputFirstPress,
                                                                    kInputLeftDown}));
    ASSERT_EQ(clip.sets.size(), 1u);  // the press confined the cursor
    // Input is switched off through a module message, so time has to pass before the state is
    // checked.
    f.core.SendModuleMessage(kLmInputModuleId, kInputCodeDisable, 0, 0);
    f.Pass(150);
    EXPECT_FALSE(f.input->IsInputEnabled());
    f.Up(100, 100);
    EXPECT_EQ(clip.sets.size(), 2u);  // given back although the release is not delivered
    f.Send(plat::kMsgKillFocus, 0, 0);
    f.Take();
    // The loss of focus cleared the hovered object and no move has come since, so the press has no
    // target.
    f.Down(100, 100);
    EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), std::vector<int>{});  // nothing hovered after the loss
    f.core.SendModuleMessage(kLmInputModuleId, kInputCodeEnable, 0, 0);
    f.Pass(150);
    // A further loss of focus makes the next press a first one again. The move is needed so that
    // it finds an object.
    f.Send(plat::kMsgKillFocus, 0, 0);
    f.Move(100, 100);
    f.Down(100, 100);
    EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), a), {kInputFirstPress, kInputLeftDown}),
              (std::vector<int>{kInputFirstPress, kInputLeftDown}));
  }
  SetLmCursorClip(nullptr);
}

// ---- focus and keys ---------------------------------------------------------------------------

TEST(InputFocus, APressFocusesTheNearestRootAndKeysGoThere) {
  InputFixture f;
  // Only the outer object and the one at (100, 100) are roots. The leaf is not, so a press on it
  // has to look upwards through its parents for the object to focus.
  TestObject* root = f.Target(400, 300, 200, 200);
  TestObject* leaf = f.Target(400, 300, 20, 20);
  TestObject* other = f.Target(100, 100, 40, 40);
  TestObject* hook = f.Target(700, 500, 10, 10, {kInputKeyDown, kInputKeyUp});
  root->SetRootFlag(true);
  other->SetRootFlag(true);
  root->AddChild(leaf, 0);
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.Move(400, 300);
  f.Click(400, 300);
  std::vector<Seen> seen = f.Take();
  // Exactly one focus event is expected: the root gains it once and does not lose it again during
  // the click.
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(seen, root), {kInputGotFocus, kInputLostFocus}),
            (std::vector<int>{kInputGotFocus}));
  EXPECT_TRUE(root->GetFlags() & kObjKeyboardFocus);
  EXPECT_EQ(f.input->State().focus, static_cast<std::int32_t>(root->GetId()));

  // The high word of the message parameter carries scan code 0x4B and, as 0x100, the mark of an
  // extended key; the low word is the repeat count. The release adds the two top bits, hence
  // 0xC14B. The state keeps the high word as keyFlags.
  f.Send(plat::kMsgKeyDown, 0x25, static_cast<LParam>(1 | (0x14B << 16)));
  f.Send(plat::kMsgKeyUp, 0x25, static_cast<LParam>(1 | (0xC14B << 16)));
  seen = f.Take();
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputKeyDown, kInputKeyUp}));
  std::vector<Seen> keys;
  for (const Seen& s : seen)
    if (s.object == root->GetId()) keys.push_back(s);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].code, kInputKeyDown);
  EXPECT_EQ(keys[0].state.keyDown, 0x25u);
  EXPECT_EQ(keys[0].state.keyFlags, 0x14Bu);
  EXPECT_TRUE(keys[0].state.flags & kInputKeyHeld);
  EXPECT_EQ(keys[1].code, kInputKeyUp);
  EXPECT_EQ(keys[1].state.keyUp, 0x25u);
  // The release moves the key from keyDown to keyUp, so a handler that reads keyDown cannot take a
  // released key for a held one.
  EXPECT_EQ(keys[1].state.keyDown, 0u);
  // The leaf lies under the pointer, but keys follow the focus and not the pointer.
  EXPECT_TRUE(InputFixture::Only(InputFixture::CodesOf(seen, leaf), {kInputKeyDown}).empty());

  // The focus moves with a press on another root.
  f.Move(100, 100);
  f.Click(100, 100);
  seen = f.Take();
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(seen, root), {kInputLostFocus}),
            (std::vector<int>{kInputLostFocus}));
  EXPECT_FALSE(root->GetFlags() & kObjKeyboardFocus);
  EXPECT_TRUE(other->GetFlags() & kObjKeyboardFocus);

  // A focus object that is hidden loses the focus at the next update.
  other->Hide();
  other->Invalidate();
  // Hiding alone sends no input event; the module notices it at its next update, hence the wait.
  f.Pass(150);
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(f.Take(), other), {kInputLostFocus}),
            (std::vector<int>{kInputLostFocus}));
  EXPECT_EQ(f.input->State().focus, 0);
  // Without a root ancestor nothing takes the focus.
  EXPECT_EQ(f.input->SetFocusObject(static_cast<std::int32_t>(hook->GetId())), 0);
  EXPECT_EQ(f.input->State().focus, 0);
}

TEST(InputFocus, WheelTurnsGoToTheHookAndTheFocusOnly) {
  InputFixture f;
  // This object has handlers for all wheel events and lies under the pointer, so its silence below
  // shows that the wheel does not go by position.
  TestObject* hovered = f.Target(100, 100, 40, 40);
  TestObject* focus = f.Target(400, 300, 40, 40);
  TestObject* hook = f.Target(700, 500, 10, 10, {kInputWheelForward, kInputWheelBack});
  focus->SetRootFlag(true);
  f.input->SetFocusObject(static_cast<std::int32_t>(focus->GetId()));
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.Move(100, 100);
  f.Take();
  // Screen point of client (100, 100): the window's client area starts at (300, 200).
  f.Send(plat::kMsgMouseWheel, static_cast<WParam>(120) << 16, Point(400, 300));
  // The step through 16 bits keeps the sign within the high word. Two notches back in one message
  // still make a single event.
  f.Send(plat::kMsgMouseWheel, static_cast<WParam>(static_cast<std::uint16_t>(-240)) << 16, Point(400, 300));
  // A turn of 0 has no direction and must give no event, so three messages lead to two events.
  f.Send(plat::kMsgMouseWheel, 0, Point(400, 300));
  std::vector<Seen> seen = f.Take();
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputWheelForward, kInputWheelBack}));
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(seen, focus), {kInputWheelForward, kInputWheelBack}),
            (std::vector<int>{kInputWheelForward, kInputWheelBack}));
  EXPECT_TRUE(InputFixture::CodesOf(seen, hovered).empty());
  EXPECT_EQ(f.input->State().x, 100);  // the pointer stays where it is
  EXPECT_EQ(f.input->State().y, 100);
  EXPECT_EQ(f.input->State().hovered, static_cast<std::int32_t>(hovered->GetId()));
}

TEST(InputFocus, CharactersAreAssembledFromGbkBytes) {
  struct Case {
    const char* name;
    std::vector<unsigned> bytes;
    std::vector<std::string> expected;
  };
  // Bytes from 0x81 on can open a two-byte character: 0xB0 waits for 0xA1, and the pair arrives as
  // one event. Control bytes and 0x7F give no event. After 0xB0 0x0D both bytes are dropped, and
  // the following letter must come through unharmed.
  const std::vector<Case> cases = {
      {"double byte", {0xB0, 0xA1}, {"\xB0\xA1"}},
      {"control byte alone", {0x0D}, {}},
      {"plain letters", {'a', 'Z'}, {"a", "Z"}},
      {"delete does not swallow the next byte", {0x7F, 'A'}, {"A"}},
      {"a lead byte without a trail is dropped", {0xB0, 0x0D, 'A'}, {"A"}},
      {"two characters in a row", {0xC4, 0xE3, 0xBA, 0xC3}, {"\xC4\xE3", "\xBA\xC3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFixture f;
    TestObject* box = f.Target(400, 300, 40, 40, {kInputChar});
    box->SetRootFlag(true);
    f.input->SetFocusObject(static_cast<std::int32_t>(box->GetId()));
    // Each byte is a message of its own, so the module has to remember a lead byte from one
    // message to the next.
    for (unsigned b : c.bytes) f.Send(plat::kMsgChar, b, 1);
    std::vector<std::string> got;
    for (const Seen& s : f.Take()) {
      // The character field holds two bytes. A single-byte character leaves the second one 0, and
      // it is cut off here so that 'a' compares equal to "a".
      std::string text(reinterpret_cast<const char*>(s.state.character), 2);
      if (text[1] == 0) text.resize(1);
      got.push_back(text);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(InputFocus, LosingTheWindowFocusReleasesEverything) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  a->SetRootFlag(true);
  f.Move(100, 100);
  f.Down(100, 100);
  // Leaves the module in the middle of a drag, with a button held, an object hovered and the focus
  // set, so that each of these has something to be released.
  f.Move(110, 100);
  f.Take();
  ASSERT_TRUE(a->GetFlags() & kObjKeyboardFocus);
  // Takes the display count to -1. The loss of focus has to raise it again, or the cursor would
  // stay hidden over other windows.
  f.input->ShowCursor(false);
  ASSERT_LT(f.host.count, 0);
  f.Send(plat::kMsgKillFocus, 0, 0);
  // The object first learns of the window's loss, then of the release, the leave and the lost
  // focus. No click is among them, although the pointer was still over the pressed object.
  EXPECT_EQ(InputFixture::CodesOf(f.Take(), a), (std::vector<int>{kInputWindowLostFocus, kInputLeftUp, kInputLeave,
                                                                  kInputLeave, kInputLostFocus}));
  EXPECT_FALSE(a->GetFlags() & kObjKeyboardFocus);
  EXPECT_GE(f.host.count, 0);
  const InputState& s = f.input->State();
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.hovered, 0);
  EXPECT_EQ(s.focus, 0);
  // The point was last at x 110; the whole state is reset, the position included.
  EXPECT_EQ(s.x, 0);
  // No record may stay linked to the state once it has been cleared.
  EXPECT_EQ(s.copyPool, nullptr);
}

// ---- cursor and window ------------------------------------------------------------------------

TEST(InputCursor, TheCursorObjectStandsInForTheSystemCursor) {
  InputFixture f;
  // Asked for a cursor before one was chosen, the module sets the arrow.
  f.Send(plat::kMsgSetCursor, 0, 0);
  ASSERT_EQ(f.host.cursors.size(), 1u);
  EXPECT_EQ(f.host.cursors[0], kLmArrowCursor);
  f.input->SetCursorHandle(kLmHandCursor);
  EXPECT_EQ(f.host.cursors.back(), kLmHandCursor);

  f.input->ShowCursor(false);
  EXPECT_EQ(f.host.count, -1);
  f.input->ShowCursor(false);  // no second step down
  EXPECT_EQ(f.host.count, -1);
  f.Send(plat::kMsgSetCursor, 0, 0);  // hidden: nothing is set
  // Still two entries: the arrow from the first request and the hand from the call that set it.
  EXPECT_EQ(f.host.cursors.size(), 2u);
  f.input->ShowCursor(true);
  EXPECT_EQ(f.host.count, 0);

  // Has no size and no handlers, so neither a hit nor a handler table can bring it the query; it
  // is found by its name alone.
  TestObject* stand = f.Target(0, 0, 0, 0, {});
  stand->SetName("object_cursor");
  f.Send(plat::kMsgSetCursor, 0, 0);
  ASSERT_EQ(stand->received.size(), 1u);  // at once, not at the next tick
  EXPECT_EQ(stand->received[0].code, kInputCursorQuery);
  EXPECT_EQ(stand->received[0].target, static_cast<std::int32_t>(stand->GetId()));
  // The query went to the object in place of the host, so no third cursor was set.
  EXPECT_EQ(f.host.cursors.size(), 2u);
}

// A cursor directory of one entry: 6-byte header, one 16-byte entry, then `bytes` of image.
std::string CursorFile(std::uint16_t type, std::uint32_t bytes, std::uint32_t offset, std::size_t body) {
  // The byte count written into the entry and the real length of the body are given separately, so
  // that a file can claim more than it holds.
  std::string b;
  // Cursor files are little-endian, so the low byte goes first; the 32-bit form puts its low half
  // first for the same reason.
  auto put16 = [&](unsigned v) { b += char(v & 0xFF); b += char(v >> 8 & 0xFF); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(0); put16(type); put16(1);
  // The entry is 4 single bytes, two 16-bit values and two 32-bit ones: 4 + 4 + 8 = 16. With the
  // header that is 22, the lowest offset at which an image can start.
  b += std::string(4, '\x20');
  put16(3); put16(4);
  put32(bytes); put32(offset);
  b += std::string(body, '\x01');
  return b;
}

TEST(InputCursor, CursorFilesAreCheckedAndKeepTheirHandle) {
  InputFixture f;
  const std::string dir = ::testing::TempDir();
  const std::string good = plat::PathJoin(dir, "input-good.cur"), ani = plat::PathJoin(dir, "input-busy.ani");
  ASSERT_TRUE(plat::WriteWholeFile(good, CursorFile(2, 40, 22, 40)));
  std::string anim = "RIFF";
  // The length is given explicitly because the text holds zero bytes, at the first of which a
  // plain literal would end. The value 4 covers just the form name that follows.
  anim += std::string("\x04\0\0\0", 4);
  anim += "ACON";
  ASSERT_TRUE(plat::WriteWholeFile(ani, anim));
  // Each file breaks one check. The short one has 22 + 39 = 61 bytes where its entry needs 62; in
  // the last one the length field claims 0xFFFF bytes in a file of 12.
  const struct { const char* name; std::string bytes; } bad[] = {
      {"input-icon.cur", CursorFile(1, 40, 22, 40)},   // an icon, not a cursor
      {"input-short.cur", CursorFile(2, 40, 22, 39)},  // the image runs past the end
      {"input-over.cur", CursorFile(2, 40, 4, 40)},    // the image overlaps the directory
      {"input-tiny.cur", std::string("\0\0\x02", 3)},
      {"input-riff.ani", std::string("RIFF\xff\xff\0\0ACON", 12)},
  };
  for (const auto& c : bad) {
    const std::string path = plat::PathJoin(dir, c.name);
    ASSERT_TRUE(plat::WriteWholeFile(path, c.bytes));
    EXPECT_EQ(f.input->LoadCursorFile(path.c_str()), 0u) << c.name;
  }
  EXPECT_EQ(f.input->LoadCursorFile(plat::PathJoin(dir, "input-none.cur").c_str()), 0u);
  const LmCursorHandle cursor = f.input->LoadCursorFile(good.c_str());
  // Handles for files start at this value, which keeps them apart from the built-in cursors such
  // as the arrow and the hand.
  EXPECT_GE(cursor, kLmFirstFileCursor);
  // Loading the same path again returns the same handle, so callers may repeat the load without
  // collecting handles.
  EXPECT_EQ(f.input->LoadCursorFile(good.c_str()), cursor);
  const LmCursorHandle busy = f.input->LoadCursorFile(ani.c_str());
  EXPECT_NE(busy, 0u);
  EXPECT_NE(busy, cursor);
  // A handle from a file is passed on to the host like a built-in one.
  f.input->SetCursorHandle(cursor);
  EXPECT_EQ(f.host.cursors.back(), cursor);
  plat::RemoveFile(good);
  plat::RemoveFile(ani);
  for (const auto& c : bad) plat::RemoveFile(plat::PathJoin(dir, c.name));
}

TEST(InputCursor, ThePointerEnteringAndLeavingTheWindow) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  TestObject* hook = f.Target(700, 500, 10, 10, {kInputWindowEnter, kInputWindowLeave});
  f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  f.Move(100, 100);
  f.Take();
  // From here on the host knows where the pointer is. Position (400, 300) lies within the window,
  // which spans 300 to 1100 and 200 to 800.
  f.host.cursorKnown = true;
  f.host.cursorX = 400;
  f.host.cursorY = 300;
  f.Pass(150);
  EXPECT_TRUE(f.input->IsPointerInWindow());
  EXPECT_FALSE(f.host.cursors.empty());  // the cursor is applied on entering
  // Left of the window's edge at 300. No mouse message is sent: the module finds out by asking the
  // host during its update.
  f.host.cursorX = 50;
  f.Pass(150);
  EXPECT_FALSE(f.input->IsPointerInWindow());
  std::vector<Seen> seen = f.Take();
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputWindowEnter, kInputWindowLeave}));
  // The object that was under the pointer is told only of the leaving, while the hook gets both
  // events.
  EXPECT_EQ(InputFixture::CodesOf(seen, a), (std::vector<int>{kInputWindowLeave}));
}

TEST(InputHook, HookHandlersAreAddedToTheHookObject) {
  InputFixture f;
  TestObject* hook = f.Target(700, 500, 10, 10, {});
  TestObject* target = f.Target(500, 500, 10, 10, {});
  EngineMessage m;
  f.input->AddHookHandler(kInputMove, MakeEngineMessage(m, 1, 2, 0, 0));  // no hook yet: nothing
  EXPECT_EQ(f.input->SetHookObject(static_cast<std::int32_t>(hook->GetId())), 0);
  // The handler is stored at the hook object, but its message names another receiver. The hook
  // itself has no handlers of its own here, so the count at the target measures just this entry.
  f.input->AddHookHandler(kInputMove, MakeEngineMessage(m, static_cast<int>(target->GetId()), 80000003, 0, 0));
  // Neither point has an object under it; the hook is given the moves all the same.
  f.Move(10, 10);
  f.Move(20, 10);
  f.Pass(30);
  EXPECT_EQ(target->received.size(), 2u);
  f.input->RemoveHookHandler(kInputMove);
  f.Move(30, 10);
  f.Pass(30);
  // The third move came after the removal, so the count stays at 2.
  EXPECT_EQ(target->received.size(), 2u);
  // Setting 0 removes the hook, and the answer names the one that was set until then.
  EXPECT_EQ(f.input->SetHookObject(0), static_cast<std::int32_t>(hook->GetId()));
}

// ---- the host side ----------------------------------------------------------------------------

TEST(InputHostSide, TheModuleIsTheHostsInputTargetAndTheObjectsInputAccess) {
  InputFixture f;
  TestObject* a = f.Target(100, 100, 40, 40);
  a->SetRootFlag(true);
  const auto id = static_cast<std::int32_t>(a->GetId());
  // The window side knows the module only by its id and reaches the input calls by this cast, so
  // the module class has to derive from the interface publicly.
  auto* target = dynamic_cast<LmInputTarget*>(f.core.GetModule(kLmInputModuleId));
  ASSERT_NE(target, nullptr);
  target->OnMouseMove(100, 100, 0);
  EXPECT_EQ(f.input->State().hovered, id);
  // The second way in, used by scene objects. It takes ids as unsigned values where the module
  // uses signed ones, but both work on the same settings, as the checks show.
  CLmInputAccess* access = InputAccessOf(f.input);
  ASSERT_NE(access, nullptr);
  access->SetFocusObject(a->GetId());
  EXPECT_EQ(f.input->State().focus, id);
  // The answer is the previous hook, of which there was none.
  EXPECT_EQ(access->SetHookObject(a->GetId()), 0u);
  EXPECT_EQ(f.input->GetHookObject(), id);
  access->SetModalObject(a->GetId());
  EXPECT_EQ(f.input->GetModalObject(), id);
}

// A headless display window whose messages go to the module as the host window hands them on.
TEST(InputHostSide, DisplayMessagesAndTheDisplayAsHost) {
  InputFixture f;
  InputModule* input = new InputModule;  // the display service as host
  // Both modules answer to the same id, so the fixture's own has to go first. From here on the
  // test uses the local pointer; the fixture's Send and Move would still address the old module,
  // while Target, Pass and Take do not touch it.
  f.core.UnloadModule(kLmInputModuleId);
  ASSERT_EQ(f.core.LoadModule(input, true, true), LUMETRA_RETURN_OK);
  input->SetHoverDelay(1000000);
  // Messages that the module does not take go on to the default procedure, as a real host window
  // does.
  ASSERT_TRUE(plat::RegisterWindowClass("input-test-host", [input](plat::Hwnd h, std::uint32_t m, WParam w, LParam l) {
    return DispatchInputMessage(*input, m, w, l) ? 0 : plat::DefWindowProc(h, m, w, l);
  }));
  const plat::Hwnd hwnd = plat::CreateWindow("input-test-host");
  plat::DisplayWindowOptions options;
  options.width = 800;
  options.height = 600;
  ASSERT_TRUE(plat::AttachDisplayWindow(hwnd, options));
  f.core.Attach(hwnd);
  // The bound of 1000 keeps the test from hanging if handling a message keeps posting new ones.
  auto pump = [] {
    plat::Msg m;
    for (int i = 0; i < 1000 && plat::PeekMessage(&m); ++i) plat::DispatchMessage(m);
  };
  auto inject = [&](plat::DisplayInput::Kind kind, int x, int y, int wheel = 0) {
    plat::DisplayInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    in.wheel = wheel;
    plat::InjectInput(hwnd, in);
    // Each input is handled before the next is injected, so the module sees them one by one in the
    // order of the calls.
    pump();
  };
  // Clears the messages that came from creating and attaching the window before any object is
  // there to receive events.
  pump();

  TestObject* a = f.Target(100, 100, 40, 40);
  TestObject* hook = f.Target(700, 500, 10, 10, {kInputWindowEnter, kInputWheelForward});
  a->SetRootFlag(true);
  input->SetHookObject(static_cast<std::int32_t>(hook->GetId()));
  inject(plat::DisplayInput::kMouseMove, 100, 100);
  inject(plat::DisplayInput::kMouseDown, 100, 100);
  inject(plat::DisplayInput::kMouseUp, 100, 100);
  inject(plat::DisplayInput::kMouseWheel, 100, 100, 1);
  // Events are handed over at a tick, and the check whether the pointer is in the window needs an
  // update, hence the longer wait.
  f.Pass(150);
  std::vector<Seen> seen = f.Take();
  // The focus arrives between press and click because the press sets it. The wheel turn reaches
  // the object through that focus.
  EXPECT_EQ(InputFixture::Only(InputFixture::CodesOf(seen, a), {kInputEnter, kInputLeftDown, kInputLeftClick,
                                                                 kInputGotFocus, kInputWheelForward}),
            (std::vector<int>{kInputEnter, kInputLeftDown, kInputGotFocus, kInputLeftClick, kInputWheelForward}));
  // The wheel event was queued while its message was handled; the entering of the window is
  // noticed only in the later update, so it comes second.
  EXPECT_EQ(InputFixture::CodesOf(seen, hook), (std::vector<int>{kInputWheelForward, kInputWindowEnter}));
  EXPECT_TRUE(input->IsPointerInWindow());
  // The wheel's screen point came back to the client point.
  EXPECT_EQ(input->State().x, 100);
  EXPECT_EQ(input->State().y, 100);

  input->SetCursorHandle(kLmHandCursor);
  // Reads the shape back from the display service, which shows that a module made without a host
  // of its own drives the real cursor.
  EXPECT_EQ(plat::GetCursorShape(), plat::CursorShape::kHand);
  input->SetCursorHandle(kLmArrowCursor);
  EXPECT_EQ(plat::GetCursorShape(), plat::CursorShape::kArrow);

  f.core.UnloadAll();
  plat::DestroyWindow(hwnd);
  pump();
  plat::UnregisterWindowClass("input-test-host");
}

}  // namespace
