// Timed actions as the registry steps them: a run every 30 ms, so each run is one step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/tests/ImageTestSupport.h"

namespace {

// Deletes itself on code 4343 and returns at once.
class SelfDeleting : public CLmSceneObject {
 public:
  // The count lives outside the object, because the object is gone by the time the test reads it.
  explicit SelfDeleting(int& count) : count_(count) {}
  int OnMessage(EngineMessage* message) override {
    if (message->code != 4343) return CLmSceneObject::OnMessage(message);
    ++count_;
    // The count goes up first: after this call the object may no longer exist, so only a constant
    // is returned and no member is touched.
    GetOwnerModule()->DeleteObject(GetId());
    return 0;
  }

 private:
  int& count_;
};

class ActionsTest : public ::testing::Test {
 protected:
  // The object is handed to the registry and no test frees it directly. It has to be registered
  // for its id to work as a message target.
  TestObject* Object(double x = 100, double y = 100) {
    auto* o = new TestObject;
    o->SetSize(10, 10);
    o->MoveTo(x, y);
    o->Show();
    f.registry->AddObject(o, nullptr);
    return o;
  }
  // Runs until the event count drops to `events` or `limit` runs have passed; the runs made.
  int RunUntilEvents(int events, int limit = 200) {
    // The limit keeps an action that never ends from hanging the test; such a run shows up as a
    // result equal to `limit`.
    int runs = 0;
    while (f.registry->GetEventCount() > events && runs < limit) f.Run(), ++runs;
    return runs;
  }
  // Returns a copy, so the message outlives the local it was built in. Tests keep it in a variable
  // because the actions take its address.
  EngineMessage Done(CLmObject* to, int code = 777) {
    EngineMessage m;
    return MakeEngineMessage(m, static_cast<int>(to->GetId()), code, 0, 0);
  }
  static int Count(const TestObject* o, int code) {
    int n = 0;
    for (const EngineMessage& m : o->received) n += m.code == code;
    return n;
  }
  ImageFixture f;
  // Initialised from f, so it has to stay declared after it: members are set up in declaration
  // order.
  TestObject* s = f.owner;  // the scene object that starts the actions
};

TEST_F(ActionsTest, FadeClimbsInStepsAndEndsExactlyAtTheTarget) {
  TestObject* o = Object();
  o->SetAlpha(0.0);
  // A return of 0 means the action was refused. A zero step could never reach the target, a
  // negative one leads away from it, and the third call has no object to fade.
  EXPECT_EQ(s->ActFadeTo(o, 0.0, 1.0, 30, nullptr), 0u);
  EXPECT_EQ(s->ActFadeTo(o, -0.1, 1.0, 30, nullptr), 0u);  // the wrong way
  EXPECT_EQ(s->ActFadeTo(nullptr, 0.1, 1.0, 30, nullptr), 0u);
  const EngineMessage done = Done(s);
  // The interval of 5 ms is shorter than a run of 30 ms, yet a run makes one step and not six:
  // alpha is 0.1 after the first and 0.2 after the second.
  EXPECT_NE(s->ActFadeTo(o, 0.1, 1.0, 5, &done), 0u);
  f.Run();
  EXPECT_NEAR(o->GetAlpha(), 0.1, 1e-9);
  f.Run();
  EXPECT_NEAR(o->GetAlpha(), 0.2, 1e-9);
  RunUntilEvents(0);
  // Compared exactly on purpose. Ten additions of 0.1 in doubles give slightly less than 1.0, so
  // the last step has to set the target itself.
  EXPECT_EQ(o->GetAlpha(), 1.0);
  EXPECT_EQ(Count(s, 777), 1);
}

TEST_F(ActionsTest, BlinkTurnsAtTheTopCountTimes) {
  TestObject* o = Object();
  o->SetAlpha(1.0);
  // Starts at the top with a rising step, so the first run only turns it round. That run is made
  // before the counter below starts and is not among the 18.
  s->ActBlink(o, 0.1, 2, 30, 1.0, 0.2, nullptr);
  f.Run();
  EXPECT_EQ(o->GetAlpha(), 1.0);  // turned at once
  double lowest = 1.0;
  int runs = 0;
  while (f.registry->GetEventCount() > 0 && runs < 100) {
    f.Run(), ++runs;
    lowest = std::min(lowest, o->GetAlpha());
  }
  // Exact again: repeated subtraction of 0.1 drifts off 0.2, so the bottom has to be set and not
  // merely reached.
  EXPECT_EQ(lowest, 0.2);
  EXPECT_EQ(o->GetAlpha(), 1.0);
  EXPECT_EQ(runs, 18);  // 8 down, 1 at the bottom... 9 up to the second turn
  // Count 0 ends after one step; a negative count runs on.
  s->ActBlink(o, -0.1, 0, 30, 1.0, 0.0, nullptr);
  f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 0);
  // With steps of 0.5 over a range of 1.0, 20 runs hold several turns, so an end by count would
  // have shown.
  s->ActBlink(o, 0.5, -1, 30, 1.0, 0.0, nullptr);
  for (int i = 0; i < 20; ++i) f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 1);
}

TEST_F(ActionsTest, MoveGoesBySpeedAndJumpsToTheTarget) {
  TestObject* o = Object(0, 0);
  s->ActMoveTo(o, 0, 12, 5, 0, 0, nullptr);
  std::vector<double> ys;
  for (int i = 0; i < 3; ++i) f.Run(), ys.push_back(o->GetY());
  // The third step would reach 15, so it is cut to the target 12, and the action ends in that same
  // step.
  EXPECT_EQ(ys, (std::vector<double>{5, 10, 12}));
  EXPECT_EQ(f.registry->GetEventCount(), 0);

  // Slowing down by 1 a step, never below the max speed.
  TestObject* p = Object(0, 0);
  s->ActMoveTo(p, 100, 0, 10, -1, 2, nullptr);
  std::vector<double> xs;
  for (int i = 0; i < 11; ++i) f.Run(), xs.push_back(p->GetX());
  // The speed changes before the move, so the first step is 9 and not 10. The steps are 9, 8, 7,
  // 6, 5, 4, 3, 2 and then 2 each time.
  EXPECT_EQ(xs, (std::vector<double>{9, 17, 24, 30, 35, 39, 42, 44, 46, 48, 50}));

  // Diagonal: along the line by the speed.
  TestObject* q = Object(0, 0);
  s->ActMoveTo(q, 30, 40, 10, 0, 0, nullptr);
  f.Run();
  // The way is 50 long (30, 40), so a speed of 10 covers a fifth of it: 6 across and 8 down.
  EXPECT_DOUBLE_EQ(q->GetX(), 6.0);
  EXPECT_DOUBLE_EQ(q->GetY(), 8.0);
}

TEST_F(ActionsTest, ResizeStepsTowardTheEndWithoutPassingIt) {
  TestObject* o = Object();
  o->SetSize(100, 50);
  s->ActResizeTo(o, 100, 50, 0, 0, 30, 30, nullptr);
  std::vector<std::pair<double, double>> sizes;
  for (int i = 0; i < 4; ++i) f.Run(), sizes.emplace_back(o->GetWidth(), o->GetHeight());
  // The height would go from 20 to -10 and stops at 0, then waits there while the width goes on.
  // The action ends only when both are done.
  EXPECT_EQ(sizes, (std::vector<std::pair<double, double>>{{70, 20}, {40, 0}, {10, 0}, {0, 0}}));
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

TEST_F(ActionsTest, RepeatMessageSendsOnePerPeriodAndCatchesUp) {
  TestObject* o = Object();
  EngineMessage m;
  MakeEngineMessage(m, static_cast<int>(o->GetId()), 4242, 0, 0);
  EXPECT_NE(s->ActRepeatMessage(100, 3, &m), 0u);
  f.Run(30);  // first step at elapsed 0
  EXPECT_EQ(Count(o, 4242), 0);
  f.Run(100);
  EXPECT_EQ(Count(o, 4242), 1);
  f.Run(250);  // a stall: the missed one comes with it
  // Elapsed time is now 350 ms, so three periods are due and one was sent: two go out in this run,
  // which also uses up the count of 3.
  EXPECT_EQ(Count(o, 4242), 3);
  EXPECT_EQ(f.registry->GetEventCount(), 0);

  // A receiver that deletes itself on the first message gets no second one from the catch-up.
  int got = 0;
  auto* fragile = new SelfDeleting(got);
  f.registry->AddObject(fragile, nullptr);
  MakeEngineMessage(m, static_cast<int>(fragile->GetId()), 4343, 0, 0);
  s->ActRepeatMessage(100, 0, &m);
  f.Run(30);
  // Five periods of 100 ms have passed by now, but the receiver is gone after the first message,
  // and the action ends with it.
  f.Run(500);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(f.registry->GetEventCount(), 0);

  EngineMessage nobody;
  MakeEngineMessage(nobody, 99999, 1, 0, 0);
  // No object has this id, so the action is refused at the start and never gets to send.
  EXPECT_EQ(s->ActRepeatMessage(100, 3, &nobody), 0u);
  EXPECT_EQ(s->ActRepeatMessage(0, 3, &m), 0u);
  EXPECT_EQ(s->ActRepeatMessage(100, 3, nullptr), 0u);
}

class FramesTest : public ActionsTest {
 protected:
  void SetUp() override {
    // Four frames of 100 ms each make a loop of 400 ms. The tests look at frame numbers only, so
    // the pixels do not matter.
    OwnedImage::Make32(image, 1, 1, 4, [](int, int, int) { return 0xFF000000u; });
    image.SetDurations({100, 100, 100, 100});
    picture = f.registry->NewPicture(image.Ref(), nullptr);
  }
  OwnedImage image;
  CLmPicture* picture = nullptr;
};

TEST_F(FramesTest, LoopingTwiceEndsOnTheFrameBeforeTheStart) {
  picture->SetFrame(1);
  s->ActPlayFrames(picture, 0, 2, 1, 0, nullptr);
  f.Run(30);
  EXPECT_EQ(picture->GetFrame(), 1);
  f.Run(120);  // elapsed 120
  EXPECT_EQ(picture->GetFrame(), 2);
  int runs = RunUntilEvents(0);
  // Two loops are 800 ms and 120 have passed. 22 runs reach 780, and the 23rd reaches 810 and ends
  // it.
  EXPECT_EQ(runs, 23);  // 800 ms from the first step
  EXPECT_EQ(picture->GetFrame(), 0);

  s->ActPlayFrames(picture, 0, -1, 0, 0, nullptr);
  // 60 runs are more than four loops of 400 ms, so a count of -1 does not end the action.
  for (int i = 0; i < 60; ++i) f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 1);
}

TEST_F(FramesTest, ShowAFrameAdvanceAndStopWhenTheImageGoes) {
  s->ActPlayFrames(picture, 3, 6, 0, 0, nullptr);
  f.Run();
  // Frame 6 of a four-frame image wraps to 6 - 4 = 2, shown in one step.
  EXPECT_EQ(picture->GetFrame(), 2);
  EXPECT_EQ(f.registry->GetEventCount(), 0);
  s->ActPlayFrames(picture, 4, 3, 0, 50, nullptr);
  for (int i = 0; i < 3; ++i) f.Run(50);
  EXPECT_EQ(picture->GetFrame(), 1);  // 2 -> 3 -> 0 -> 1
  EXPECT_EQ(f.registry->GetEventCount(), 0);
  s->ActPlayFrames(picture, 4, 0, 0, 50, nullptr);
  // The descriptor keeps its address, so only the serial tells that it now stands for another
  // image.
  image.desc.serial = 77;  // freed and reused
  f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

TEST_F(FramesTest, FlipNarrowsTheFaceAndShowsTheOtherFromNinetyDegrees) {
  OwnedImage back;
  OwnedImage::Make32(back, 1, 1, 1, [](int, int, int) { return 0xFF000000u; });
  picture->SetSize(40, 60);
  const ImageRef backRef = back.Ref();
  s->ActFlip(picture, 30, 180, &backRef, 30, nullptr);
  std::vector<double> widths;
  std::vector<bool> onBack;
  int runs = 0;
  while (f.registry->GetEventCount() > 0 && runs < 20) {
    f.Run(), ++runs;
    // Rounded to hundredths so that the exact comparisons below hold: a cosine at 90 degrees is
    // not quite zero in doubles.
    widths.push_back(std::round(picture->GetWidth() * 100) / 100);
    onBack.push_back(picture->View().GetImage() == &back.desc);
  }
  EXPECT_EQ(runs, 7);  // angles 0, 30, ..., 180
  EXPECT_EQ(widths.front(), 40.0);
  EXPECT_EQ(widths.back(), 40.0);
  EXPECT_EQ(widths[3], 0.0);  // at 90 degrees
  // Index 3 is 90 degrees, still the front with no width left; index 4, at 120 degrees, is the
  // first to show the back.
  EXPECT_EQ(onBack, (std::vector<bool>{false, false, false, false, true, true, true}));
}

TEST_F(ActionsTest, RotateEndsOnTheTargetOnlyWithAWholeStep) {
  TestObject* o = Object();
  s->ActRotateTo(o, 10, 30, 30, nullptr);
  RunUntilEvents(0, 20);
  EXPECT_EQ(o->GetAngle(), 30.0);
  // Steps of 0.5 would cover the 10 degrees in 20 runs, yet the action is still going after 50.
  s->ActRotateTo(o, 0.5, 40, 30, nullptr);
  for (int i = 0; i < 50; ++i) f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 1);
}

// The data points at the bytes given to ActCallLater, here a single pointer, so it is read once to
// get the pointer and then followed to the vector.
void Collect(void* data) { static_cast<std::vector<int>*>(*static_cast<void**>(data))->push_back(1); }

TEST_F(ActionsTest, DeferredWorkRunsOnTheNextRun) {
  TestObject* o = Object();
  o->Hide();
  s->ActShowLater(o, true, nullptr);
  EXPECT_FALSE(o->IsShown());
  f.Run();
  EXPECT_TRUE(o->IsShown());

  std::vector<int> calls;
  void* target = &calls;
  EXPECT_NE(s->ActCallLater(Collect, &target, sizeof target), 0u);
  unsigned char big[CLmSceneObject::kCallLaterBytes + 1] = {};
  EXPECT_EQ(s->ActCallLater(Collect, big, sizeof big), 0u);  // would not fit: refused
  EXPECT_TRUE(calls.empty());
  f.Run();
  // One call, from the accepted request; the refused one left nothing behind to run.
  EXPECT_EQ(calls.size(), 1u);

  // A delay ends on its second step, one delay after the first.
  const EngineMessage done = Done(s, 888);
  s->ActDelay(200, &done);
  // This run is the first step and starts the delay at 0. The next brings it to 150, short of 200,
  // and the last to 210.
  f.Run(30);
  f.Run(150);
  EXPECT_EQ(Count(s, 888), 0);
  f.Run(60);
  EXPECT_EQ(Count(s, 888), 1);
  // A wait counts from the call.
  const EngineMessage waited = Done(s, 889);
  s->ActWaitTick(100, &waited);
  // The wait stands at 60 after this run and at 120 after the next, past its 100. A delay would
  // only begin here.
  f.Run(60);
  EXPECT_EQ(Count(s, 889), 0);
  f.Run(60);
  EXPECT_EQ(Count(s, 889), 1);
}

TEST_F(ActionsTest, DeleteLaterDeletesAndThenCompletes) {
  TestObject* o = Object();
  // The id is kept because the pointer may not be used once the object is deleted.
  const std::uint32_t id = o->GetId();
  // The message goes to the starter and not to the deleted object, which could no longer receive
  // it.
  const EngineMessage done = Done(s, 901);
  s->ActDeleteLater(o, &done);
  EXPECT_NE(f.registry->GetObject(id), nullptr);
  f.Run();
  EXPECT_EQ(f.registry->GetObject(id), nullptr);
  EXPECT_EQ(Count(s, 901), 1);
}

TEST_F(ActionsTest, SoundNamesMustFitAndNothingStartsUnregistered) {
  // A name that is too long is refused at the start and not cut short.
  EXPECT_EQ(s->ActPlaySound(std::string(32, 'a').c_str(), 1, nullptr), 0u);
  EXPECT_NE(s->ActPlaySound("click", 1, nullptr), 0u);
  f.Run();  // no music module: the step ends quietly
  EXPECT_EQ(f.registry->GetEventCount(), 0);
  // It was never added to a registry, so there is nothing to hold its events.
  TestObject loose;
  EXPECT_EQ(loose.ActDelay(10, nullptr), 0u);
  EXPECT_EQ(loose.ActFadeTo(&loose, 0.1, 1.0, 30, nullptr), 0u);
}

}  // namespace
