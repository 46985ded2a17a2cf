/*
 * Runs GameCore by hand and checks how it loads, ticks, messages and removes modules. The fixture
 * gives the core a manual tick source, so a module's turn comes only when a test advances the
 * ticks and calls Run. TestModule is the probe: public fields set what it answers or throws, and
 * counters and lists keep what reached it. Modules are created with new and handed to the core,
 * which deletes them, so a test must not touch a pointer after an unload or a failed load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/tests/CoreTestSupport.h"

namespace {

// A module that records what reaches it; its behaviour is set per test.
class TestModule : public CLmModule {
 public:
  TestModule(int id, std::vector<std::string>* journal = nullptr) : id_(id), journal_(journal) {}
  // Deletion is seen through an outside flag, because the module itself can no longer be read
  // then. The flag must outlive the module.
  ~TestModule() override {
    if (destroyed) *destroyed = true;
  }
  int Init() override {
    Note("init");
    return initResult;
  }
  void Uninit() override { Note("uninit"); }
  // The count goes up before anything can throw, so a failing update is counted too. Messages are
  // drained before the hook runs, so the hook sees what this turn delivered.
  void Update() override {
    ++updates;
    if (drain) DrainMessages();
    if (onUpdate) onUpdate(*this);
    if (throwOnUpdate) throw std::runtime_error("broken");
  }
  int GetId() override { return id_; }
  const char* GetName() override { return name.c_str(); }
  int OnModuleMessage(int code, LmParam param1, LmParam) override {
    received.push_back(code);
    Note("msg " + std::to_string(id_) + ":" + std::to_string(code) + "@" + std::to_string(param1));
    return answer;
  }

  void Note(const std::string& what) {
    if (journal_) journal_->push_back(what);
  }

  int initResult = 1;
  int answer = LUMETRA_RETURN_OK;
  bool drain = true;
  bool throwOnUpdate = false;
  bool* destroyed = nullptr;
  int updates = 0;
  std::string name = "TestModule";
  std::vector<int> received;
  std::function<void(TestModule&)> onUpdate;

 private:
  int id_;
  std::vector<std::string>* journal_;
};

// Member order matters: the core holds a pointer to ticks and writes logs, so both are declared
// before it and are destroyed after it.
struct CoreFixture : ::testing::Test {
  LogFixture logs;
  plat::ManualClock ticks{0};
  GameCore core{&ticks};
  std::vector<std::string> boxes;

  CoreFixture() {
    SetLmMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(text);
    });
  }
  // The handler captures this fixture and writes to boxes, so it is removed before the members are
  // destroyed.
  ~CoreFixture() override { SetLmMessageBoxHandler(nullptr); }

  // An interval of 0 gives the module a turn whenever the tick has moved at all. The core owns the
  // module; the returned pointer is only for looking at it.
  TestModule* Load(int id, bool start = true, bool protect = false) {
    auto* m = new TestModule(id);
    m->SetInterval(0);
    EXPECT_EQ(core.LoadModule(m, start, protect), LUMETRA_RETURN_OK);
    return m;
  }
  // The ticks move first: an interval has to be strictly passed, so even an interval of 0 needs an
  // advance of at least 1.
  void Tick(std::uint32_t advance = 20) {
    ticks.Advance(advance);
    core.Run();
  }
};

}  // namespace

TEST_F(CoreFixture, LoadAndUnloadReturnCodes) {
  bool firstGone = false, dupGone = false, failedGone = false;
  auto* first = new TestModule(7);
  first->destroyed = &firstGone;
  EXPECT_EQ(core.LoadModule(first, true, false), LUMETRA_RETURN_OK);

  auto* dup = new TestModule(7);
  dup->destroyed = &dupGone;
  // A second module with a used id is refused, and LoadModule deletes it itself. The caller has
  // nothing to free, and the first module keeps its place.
  EXPECT_EQ(core.LoadModule(dup, true, false), LUMETRA_RETURN_MODULE_CRASH);
  EXPECT_TRUE(dupGone);
  EXPECT_EQ(core.GetModule(7), first);

  auto* failing = new TestModule(8);
  failing->initResult = 0;
  failing->name = "Broken";
  failing->destroyed = &failedGone;
  // An Init result of 0 fails the load. Here too the module is deleted by the core and its id
  // stays free.
  EXPECT_EQ(core.LoadModule(failing, true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
  EXPECT_TRUE(failedGone);
  EXPECT_EQ(core.GetModule(8), nullptr);

  std::string log = logs.DailyLog();
  EXPECT_NE(log.find("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_CRASH\r\n"), std::string::npos);
  EXPECT_NE(log.find("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_INITIAL_FAILD\r\n"), std::string::npos);
  EXPECT_NE(log.find("ErrorModuleBroken\r\n"), std::string::npos);

  // A module that skips Init is loaded without it.
  auto* skip = new TestModule(9);
  // Init would fail with this result, so a successful load proves it was not called.
  skip->initResult = 0;
  skip->SetFlags(kModuleSkipInit);
  EXPECT_EQ(core.LoadModule(skip, false, false), LUMETRA_RETURN_OK);

  EXPECT_EQ(core.UnloadModule(7), LUMETRA_RETURN_OK);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(core.UnloadModule(7), LUMETRA_RETURN_MODULE_NOT_FOUND);
  // Only module 9 is left: 7 was unloaded, and its duplicate and 8 never got in.
  EXPECT_EQ(core.ModuleCount(), 1u);
}

TEST_F(CoreFixture, UpdateRunsOnlyWhenTheIntervalIsStrictlyPassed) {
  auto* m = Load(1);
  m->SetInterval(10);
  // Pairs of tick and expected total, with an interval of 10. The last update starts at 0, so 5 is
  // too early and 100 runs. At 110 the difference is exactly 10 and nothing happens; at 111 it is
  // 11. The repeated 111 has a difference of 0, and 200 is 89 later.
  const std::pair<std::uint32_t, int> steps[] = {{5, 0}, {100, 1}, {110, 1}, {111, 2}, {111, 2}, {200, 3}};
  for (const auto& [now, updates] : steps) {
    ticks.Set(now);
    core.Run();
    EXPECT_EQ(m->updates, updates) << "at " << now;
  }
  EXPECT_EQ(m->GetLastUpdate(), 200u);

  // Across the 32-bit wrap of the tick.
  ticks.Set(0xFFFFFFF0u);
  core.Run();
  EXPECT_EQ(m->updates, 4);
  ticks.Set(5);  // 21 ms later
  core.Run();
  // The unsigned difference 5 - 0xFFFFFFF0 wraps to 21, which is more than 10. Comparing 5 with
  // the last tick plus 10 would hold the module back.
  EXPECT_EQ(m->updates, 5);
}

TEST_F(CoreFixture, PostedMessagesReachLaterModulesInTheSameTickAndEarlierOnesInTheNext) {
  TestModule* a = Load(1);
  TestModule* b = Load(2);
  a->onUpdate = [](TestModule& self) {
    // Posting only on the first update keeps later ticks from adding messages that would blur the
    // counts.
    if (self.updates == 1) self.PostModuleMessage(2, 500, 0, 0);
  };
  b->onUpdate = [](TestModule& self) {
    if (self.updates == 1) self.PostModuleMessage(1, 600, 0, 0);
  };
  // Module 1 runs first, so its 500 is in the list when module 2 has its turn. The 600 from module
  // 2 comes after module 1's turn and waits for the next tick.
  Tick();
  EXPECT_EQ(b->received, std::vector<int>{500});
  EXPECT_TRUE(a->received.empty());
  Tick();
  EXPECT_EQ(a->received, std::vector<int>{600});

  // A message for an id nobody has waits in the list for a module loaded later.
  core.PostModuleMessage(3, 700, 0, 0);
  Tick();
  EXPECT_EQ(core.PostedCount(), 1u);
  TestModule* c = Load(3);
  Tick();
  EXPECT_EQ(c->received, std::vector<int>{700});
  EXPECT_EQ(core.PostedCount(), 0u);
}

TEST_F(CoreFixture, CoreCommands) {
  // Commands get the id by address. The posted start command below reads it only during the tick,
  // so the variable must live until then.
  int id = 5;
  auto* late = new TestModule(5);
  late->SetInterval(0);
  // Command 1010 loads stopped and protected.
  EXPECT_TRUE(core.SendModuleMessage(0, kLmCmdLoadModule, reinterpret_cast<LmParam>(late), 0));
  ASSERT_EQ(core.GetModule(5), late);
  EXPECT_TRUE(late->IsProtected());
  Tick();
  EXPECT_EQ(late->updates, 0);
  // Posted, a command runs at the end of the tick; the module ticks from the next one.
  core.PostModuleMessage(0, kLmCmdStartModule, reinterpret_cast<LmParam>(&id), 0);
  Tick();
  EXPECT_TRUE(late->IsActive());
  EXPECT_EQ(late->updates, 0);
  Tick();
  EXPECT_EQ(late->updates, 1);

  int absent = 42;
  // The core answers TRUE for an id that is not loaded and for an unknown command alike, so the
  // result does not tell whether anything was done.
  EXPECT_TRUE(core.SendModuleMessage(0, kLmCmdStopModule, reinterpret_cast<LmParam>(&absent), 0));
  EXPECT_TRUE(core.SendModuleMessage(0, 4242, 0, 0));
  EXPECT_TRUE(core.SendModuleMessage(0, kLmCmdStopModule, reinterpret_cast<LmParam>(&id), 0));
  EXPECT_FALSE(late->IsActive());
  EXPECT_TRUE(core.SendModuleMessage(0, kLmCmdUnloadModule, reinterpret_cast<LmParam>(&id), 0));
  EXPECT_EQ(core.GetModule(5), nullptr);

  // Synchronous sends: TRUE only for a module that answers 10000.
  TestModule* m = Load(6);
  EXPECT_TRUE(core.SendModuleMessage(6, 1, 0, 0));
  m->answer = 0;
  EXPECT_FALSE(core.SendModuleMessage(6, 1, 0, 0));
  EXPECT_FALSE(core.SendModuleMessage(77, 1, 0, 0));
}

TEST_F(CoreFixture, AModuleMayUnloadItselfDuringItsUpdate) {
  bool gone = false;
  TestModule* a = Load(1);
  a->destroyed = &gone;
  TestModule* b = Load(2);
  a->onUpdate = [](TestModule& self) {
    int id = self.GetId();
    // The module leaves the lookup at once, but its deletion has to wait: this lambda and Update
    // are still running on the object and use self afterwards.
    self.SendModuleMessage(0, kLmCmdUnloadModule, reinterpret_cast<LmParam>(&id), 0);
    EXPECT_EQ(self.GetModule(1), nullptr);
  };
  Tick();
  EXPECT_TRUE(gone);
  // Removing module 1 in the middle of the loop must not make the core skip module 2.
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(core.ModuleCount(), 1u);
}

TEST_F(CoreFixture, AProtectedModuleThatThrowsIsStoppedAndReportedOnce) {
  TestModule* bad = Load(1, true, true);
  bad->name = "Faulty";
  bad->throwOnUpdate = true;
  TestModule* after = Load(2);
  std::size_t boxesDuringTick = 0;
  // Module 2 has its turn after the fault in the same tick, so it can see whether the box was
  // already shown.
  after->onUpdate = [&](TestModule& self) {
    if (self.updates == 1) boxesDuringTick = boxes.size();
  };
  for (int i = 0; i < 5; ++i) Tick();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "模块:<Faulty>因故障关闭!");
  EXPECT_EQ(boxesDuringTick, 0u);  // shown after the tick, not under it
  EXPECT_FALSE(bad->IsActive());
  EXPECT_EQ(bad->updates, 1);
  EXPECT_EQ(after->updates, 5);  // the loop goes on with the next module
  EXPECT_NE(logs.DailyLog().find("模块:<Faulty>因故障关闭!\r\n"), std::string::npos);

  // Stopped, it still collects its messages.
  core.PostModuleMessage(1, 900, 0, 0);
  Tick();
  // Collecting is separate from updating: the message leaves the posted list for the ring, where
  // it stays because a stopped module does not drain.
  EXPECT_EQ(bad->Ring().Size(), 1u);
  EXPECT_EQ(core.PostedCount(), 0u);
}

TEST_F(CoreFixture, AnUnprotectedThrowLeavesRunButNotTheCoreLocked) {
  TestModule* bad = Load(1, true, false);
  bad->throwOnUpdate = true;
  ticks.Advance(20);
  EXPECT_THROW(core.Run(), std::runtime_error);
  bad->throwOnUpdate = false;
  Tick();
  // One update that threw and one that ran. The second shows that the exception did not leave the
  // core stuck.
  EXPECT_EQ(bad->updates, 2);
  EXPECT_EQ(core.UnloadModule(1), LUMETRA_RETURN_OK);  // deleted at once: no tick is running
}

TEST_F(CoreFixture, AnOverfullRingIsEmptiedBeforeNewMessagesAreCollected) {
  TestModule* m = Load(1, false);  // stopped: it collects but never drains
  // One more than the 8192 that are allowed. The old messages are dropped as a whole, so only the
  // newly posted code 2 is found.
  for (int i = 0; i < 8193; ++i) m->Ring().Push(EngineMessage{1, 1, 0, 0});
  core.PostModuleMessage(1, 2, 0, 0);
  Tick();
  EXPECT_EQ(m->Ring().Size(), 1u);
  EXPECT_EQ(m->Ring().Pop().code, 2);

  // Exactly at the limit it is kept.
  m->Ring().Clear();
  for (int i = 0; i < 8192; ++i) m->Ring().Push(EngineMessage{1, 1, 0, 0});
  Tick();
  EXPECT_EQ(m->Ring().Size(), 8192u);
}

TEST(MessageRing, GrowsAndKeepsOrder) {
  CLmMessageRing ring;
  EXPECT_EQ(ring.Capacity(), 16u);
  for (int i = 0; i < 100; ++i) ring.Push(EngineMessage{0, i, i, 0});
  EXPECT_EQ(ring.Size(), 100u);
  // Capacity doubles when needed: 16, 32, 64, 128. The pops below show that growing keeps the
  // order.
  EXPECT_EQ(ring.Capacity(), 128u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ring.Pop().code, i);
}

TEST_F(CoreFixture, ReportsPostedToTheErrorModuleDoNotPileUp) {
  // Messages for an absent id normally wait in the list, as the one for 3 does. With no error
  // module loaded, reports would gather there without end, so they are refused with 0.
  EXPECT_EQ(core.PostModuleMessage(kLmErrorModuleId, kLmErrModuleFault, 0, 0), 0);
  EXPECT_EQ(core.PostedCount(), 0u);
  EXPECT_EQ(core.PostModuleMessage(3, 1, 0, 0), 1);
  EXPECT_FALSE(core.SendModuleMessage(kLmErrorModuleId, kLmErrModuleFault, 0, 0));
}

TEST_F(CoreFixture, AttachSetsDefaultsAndStartsTheRunLog) {
  // An integer property that was never set reads as -1, a string property as a null pointer. Ids
  // 12 and 21 below still do so after Attach.
  EXPECT_EQ(core.GetIntProperty(8), -1);
  core.Attach(0x1234);
  EXPECT_EQ(core.GetHwnd(), 0x1234u);
  const std::pair<int, int> ints[] = {{3, 22}, {4, 16}, {5, 14}, {6, 12}, {7, 40}, {8, 0xFFFFFF},
                                      {9, 0x8000}, {10, 0}, {11, 0xFF0080}, {16, 0}, {17, 19840388}};
  for (const auto& [id, value] : ints) EXPECT_EQ(core.GetIntProperty(id), value) << id;
  EXPECT_STREQ(core.GetStringProperty(22), "ScrollBar_VertBack");
  EXPECT_STREQ(core.GetStringProperty(31), "ScrollBar_HorzRightBtn");
  EXPECT_EQ(core.GetIntProperty(12), -1);
  EXPECT_EQ(core.GetStringProperty(21), nullptr);
  core.SetIntProperty(8, 5);
  EXPECT_EQ(core.GetIntProperty(8), 5);
  core.SetStringProperty(50007, "值");
  EXPECT_STREQ(core.GetStringProperty(50007), "值");

  std::string run = logs.RunLog();
  std::string stamp = "2026/03/05     07:08:09     ";
  // Searching backwards from position 0 can match only at the start, so these must be the first
  // lines of the log. The text stops at the bracket because what follows is not fixed.
  EXPECT_EQ(run.rfind(stamp + "GameCore Start\r\n" + stamp + "LumetraVesion:1.000000\r\n" + stamp +
                          "LumetraLastBulid:<",
                      0),
            0u);
}

TEST_F(CoreFixture, NowFollowsTheTickSource) {
  EXPECT_EQ(core.Now(), 0u);
  ticks.Advance(1234);
  EXPECT_EQ(core.Now(), 1234u);
}
