// Timed events and event groups as the registry runs them on its updates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/tests/ObjectTestSupport.h"
#include "engine/runtime/tests/CoreTestSupport.h"

namespace {

struct StepLog {
  std::string name;
  int doneAfter = 1;  // calls until the step reports done
  std::vector<std::uint32_t> elapsed;
  std::vector<std::string>* order = nullptr;
};

int LogStep(CLmObject*, void* params, GameCore*, std::uint32_t elapsed) {
  StepLog* log = *static_cast<StepLog**>(params);
  log->elapsed.push_back(elapsed);
  if (log->order) log->order->push_back(log->name);
  return static_cast<int>(log->elapsed.size()) >= log->doneAfter;
}

class EventsTest : public ::testing::Test {
 protected:
  TimedEvent* Add(StepLog& log, std::uint32_t period = 30, int completionCode = 0, CLmObject* target = nullptr) {
    TimedEvent* e = f.registry->NewEvent();
    StepLog* pointer = &log;
    std::memcpy(e->parameters, &pointer, sizeof pointer);
    e->step = LogStep;
    e->period = period;
    e->target = target ? target : owner;
    if (completionCode) MakeEngineMessage(e->completion, static_cast<int>(owner->GetId()), completionCode, 0, 0);
    f.registry->OnModuleMessage(kObjAddEvent, reinterpret_cast<LmParam>(e), 0);
    return e;
  }
  StepLog Log(const char* name, int doneAfter) { return StepLog{name, doneAfter, {}, &order}; }

  EngineFixture f;
  TestObject* owner = f.Add(0, 0, 0, 0);
  std::vector<std::string> order;
};

TEST_F(EventsTest, FirstStepComesWithElapsedZeroThenByPeriod) {
  StepLog log = Log("e", 3);
  Add(log, 100);
  f.Run(11);
  EXPECT_EQ(log.elapsed, (std::vector<std::uint32_t>{0}));
  f.Run(50);
  EXPECT_EQ(log.elapsed.size(), 1u);
  f.Run(50);  // last + 100
  f.Run(110);
  EXPECT_EQ(log.elapsed, (std::vector<std::uint32_t>{0, 100, 210}));
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

TEST_F(EventsTest, AStepDoneAtOnceSendsItsCompletionInThatUpdate) {
  StepLog log = Log("e", 1);
  Add(log, 30, 80000009);
  f.Run();
  ASSERT_EQ(owner->received.size(), 1u);
  EXPECT_EQ(owner->received[0].code, 80000009);
}

TEST_F(EventsTest, AChainedGroupWaitsForEveryEventOfThePreviousOne) {
  StepLog e1 = Log("e1", 2), e2 = Log("e2", 1), e3 = Log("e3", 1);
  owner->BeginGroup();
  Add(e1);
  Add(e2);
  owner->NextGroup();
  Add(e3);
  owner->EndGroup();
  f.Run(40);
  f.Run(40);
  // e3 lies after e1 in the list: it starts in the update in which e1 finishes.
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "e2", "e1", "e3"}));
  EXPECT_EQ(e3.elapsed, (std::vector<std::uint32_t>{0}));
}

TEST_F(EventsTest, NextGroupOnAnEmptyGroupReplacesIt) {
  StepLog e = Log("e", 1);
  owner->BeginGroup();
  owner->NextGroup();
  Add(e);
  owner->EndGroup();
  f.Run();
  EXPECT_EQ(e.elapsed.size(), 1u);
}

TEST_F(EventsTest, EndingAnEmptyChainedGroupEndsTheChainThere) {
  // P { A { e1 } -> B { } ; ep } -> Q { eq }: with B ended empty, A's completion counts for P,
  // so Q starts once e1 and ep are done.
  StepLog e1 = Log("e1", 2), ep = Log("ep", 1), eq = Log("eq", 1);
  owner->BeginGroup();  // P
  owner->BeginGroup();  // A
  Add(e1);
  owner->NextGroup();  // B
  owner->EndGroup();   // B is empty: current is P again
  Add(ep);
  owner->NextGroup();  // Q after P
  Add(eq);
  owner->EndGroup();
  for (int i = 0; i < 4; ++i) f.Run(40);
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "ep", "e1", "eq"}));
}

TEST_F(EventsTest, CancelledBlockedEventsGoWithoutCompletionAndTheirGroupsStillComplete) {
  StepLog e1 = Log("e1", 3), e2 = Log("e2", 1), eq = Log("eq", 1);
  owner->BeginGroup();  // P
  owner->BeginGroup();  // A
  Add(e1);
  LmGroupHandle b = owner->NextGroup();
  Add(e2, 30, 80000010);
  owner->EndGroup();   // current P
  owner->NextGroup();  // Q after P
  Add(eq);
  owner->EndGroup();
  owner->CancelGroup(b);
  EXPECT_EQ(f.registry->GetEventCount(), 2);
  f.Run(40);
  f.Run(40);
  f.Run(40);
  EXPECT_TRUE(e2.elapsed.empty());
  EXPECT_TRUE(owner->received.empty());
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "e1", "e1", "eq"}));
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

// Groups built across updates: one whose events all finished before it was ended stays open, and
// one chained after a group that has completed no longer waits.
TEST_F(EventsTest, GroupsBuiltAcrossUpdatesStayConsistent) {
  StepLog e1 = Log("e1", 1), e2 = Log("e2", 1), e3 = Log("e3", 1), e4 = Log("e4", 1);
  owner->BeginGroup();  // A
  Add(e1);
  f.Run(40);  // e1 done while A is still open
  Add(e2);
  owner->NextGroup();  // B after A
  Add(e3);
  f.Run(40);  // e2 done: A completes, e3 starts in the same update
  Add(e4);    // still in B, which waits for nothing now
  owner->EndGroup();
  f.Run(40);
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

TEST_F(EventsTest, AnEventStartedByACompletionWaitsForTheNextUpdate) {
  // Each completion starts the next event: one step per update, never a loop inside one.
  StepLog log = Log("e", 1);
  int started = 0;
  owner->onMessage = [&](const EngineMessage& m) {
    if (m.code == 80000013 && ++started < 1000) Add(log, 30, 80000013);
  };
  Add(log, 30, 80000013);
  f.Run();
  EXPECT_EQ(log.elapsed.size(), 1u);
  f.Run();
  EXPECT_EQ(log.elapsed.size(), 2u);
}

TEST_F(EventsTest, CancelEventBySerialOnceAndAgain) {
  StepLog a = Log("a", 5), b = Log("b", 5);
  TimedEvent* ea = Add(a);
  Add(b);
  const std::uint64_t serial = ea->serial;
  owner->CancelEvent(serial);
  f.Run(40);
  owner->CancelEvent(serial);  // gone already: nothing else is touched
  f.Run(40);
  EXPECT_TRUE(a.elapsed.empty());
  EXPECT_EQ(b.elapsed.size(), 2u);
}

TEST_F(EventsTest, DeletingTheTargetCancelsItsEvents) {
  StepLog log = Log("e", 5);
  TestObject* target = f.Add(0, 0, 0, 0);
  Add(log, 30, 80000011, target);
  f.registry->DeleteObject(target->GetId());
  f.Run();
  EXPECT_TRUE(log.elapsed.empty());
  EXPECT_TRUE(owner->received.empty());
}

TEST_F(EventsTest, DeferredDeletionFromTheObjectsOwnHandler) {
  TestObject* o = f.Add(100, 100, 10, 10);
  const std::uint32_t id = o->GetId();
  o->onMessage = [o](const EngineMessage& m) {
    if (m.code == 80000012) o->DeleteObject(o, true);
  };
  EngineMessage m;
  o->SendNow(MakeEngineMessage(m, static_cast<int>(id), 80000012, 0, 0));
  ASSERT_EQ(f.registry->GetObject(id), o);
  EXPECT_EQ(o->IsShown(), 0);
  f.Run();
  EXPECT_EQ(f.registry->GetObject(id), nullptr);
}

TEST(EventGroups, MisuseIsLoggedAndNotLeftInTheCore) {
  LogFixture logs;
  EngineFixture f;
  TestObject* owner = f.Add(0, 0, 0, 0);
  owner->NextGroup();
  owner->EndGroup();
  EXPECT_NE(logs.RunLog().find("can't NextGroup without BeginGroup!"), std::string::npos);
  EXPECT_NE(logs.RunLog().find("can't EndGroup without BeginGroup!"), std::string::npos);
  EXPECT_EQ(f.core.PostedCount(), 0u);
}

TEST(EventGroups, NothingIsMadeWithoutPools) {
  NoFonts fonts;
  ObjectModule loose(fonts);
  EXPECT_EQ(loose.NewEvent(), nullptr);
  EXPECT_EQ(loose.NewGroup(), nullptr);
}

TEST_F(EventsTest, AHandleKeptPastItsGroupNamesNothingEvenWhenItsRecordIsReused) {
  StepLog first = Log("first", 1);
  const LmGroupHandle stale = owner->BeginGroup();
  Add(first);
  owner->EndGroup();
  f.Run(40);
  ASSERT_EQ(f.registry->GetGroupCount(), 0);
  // The pool hands the freed record to the groups that follow: cancelling through the old
  // handle must leave every one of them running to its completion.
  std::vector<StepLog> logs(6, Log("later", 2));
  for (StepLog& log : logs) {
    owner->BeginGroup();
    Add(log, 30, 80000011);
    owner->EndGroup();
  }
  owner->CancelGroup(stale);
  for (int i = 0; i < 4; ++i) f.Run(40);
  EXPECT_EQ(owner->received.size(), 6u);
  EXPECT_EQ(f.registry->GetGroupCount(), 0);
}

TEST_F(EventsTest, AHandleOfAnEmptyGroupNamesTheGroupThatTookItsPlace) {
  StepLog e = Log("e", 1);
  const LmGroupHandle begun = owner->BeginGroup();
  const LmGroupHandle chained = owner->NextGroup();  // nothing added yet: replaces the first
  Add(e, 30, 80000012);
  owner->EndGroup();
  EXPECT_EQ(begun, chained);
  owner->CancelGroup(begun);
  f.Run(40);
  EXPECT_TRUE(owner->received.empty());
  EXPECT_EQ(f.registry->GetGroupCount(), 0);
}

}  // namespace
