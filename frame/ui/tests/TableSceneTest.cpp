// The table scene: the idle-kick timer and its room rules, the start check and the recorder.
#include <gtest/gtest.h>

#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameConnection.h"
#include "frame/ui/TableScene.h"
#include "frame/ui/tests/TableHostSupport.h"

namespace {

constexpr int kBit1 = 1 << 1, kBit6 = 1 << 6, kBit7 = 1 << 7;

class CountingConnection : public CGameConnection {
 public:
  explicit CountingConnection(CGameApp* app) : CGameConnection(app) {}
  int Request201302(std::string&) override {
    ++startChecks;
    return 1;
  }
  int startChecks = 0;
};

class SceneHost : public CTableHost {
 public:
  explicit SceneHost(CGameApp& a) : app(a), connection(&a) { SetTableHost(this); }
  ~SceneHost() override { SetTableHost(nullptr); }
  CGameApp* GetApp() override { return &app; }
  CGameConnection* GetConnection() override { return &connection; }
  CGameData* GetGameData() override { return nullptr; }
  void OnNotify(std::uint32_t code, const std::uint8_t*, std::uint32_t) override { notified.push_back(code); }
  CLmObject* GetGameFrame() override { return nullptr; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }

  CGameApp& app;
  CountingConnection connection;
  std::vector<std::uint32_t> notified;
};

class TableSceneTest : public ::testing::Test {
 protected:
  TableSceneTest() : app(folder.path), host(app) {
    scene = new CTableScene;
    f.owner->RegisterObject(scene);
  }
  void SetIdleWord(int seconds) {
    auto& record = app.GetTableRecord();
    for (int i = 0; i < 4; ++i) record[56 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(seconds) >> (8 * i));
  }

  WidgetFixture f;
  TempFolder folder;
  TestTableApp app;
  SceneHost host;
  CTableScene* scene = nullptr;
};

TEST_F(TableSceneTest, IdleLimitIsReadOnlyInRoomsWithBothKindBits) {
  const struct {
    int kind;
    int expected;
  } cases[] = {{0, -1}, {kBit6, -1}, {kBit7, -1}, {kBit6 | kBit7, 30}};
  for (const auto& c : cases) {
    TableSceneTest::app.Seat(7, 0, 0, c.kind);
    SetIdleWord(30);
    auto* fresh = new CTableScene;
    f.owner->RegisterObject(fresh);
    fresh->ReadIdleLimit();
    EXPECT_EQ(fresh->GetIdleLimit(), c.expected) << "kind " << c.kind;
    fresh->StartIdleTimer();
    EXPECT_EQ(fresh->GetIdleDelay() != 0, c.expected > 0) << "kind " << c.kind;
  }
}

TEST_F(TableSceneTest, AnIdleLimitOfThirtySecondsShowsTheQuitBoxOnceAfterThirtySeconds) {
  app.Seat(7, 0, 0, kBit6 | kBit7);
  SetIdleWord(30);
  scene->ReadIdleLimit();
  scene->StartIdleTimer();
  f.RunFor(29900);
  EXPECT_TRUE(app.quitBoxes.empty());
  f.RunFor(200);
  ASSERT_EQ(app.quitBoxes.size(), 1u);
  EXPECT_EQ(app.quitBoxes[0].text, "由于您长时间没有开始游戏，系统请您离开游戏");
  EXPECT_EQ(app.quitBoxes[0].seconds, 10);
  EXPECT_EQ(app.quitBoxes[0].flags, 48);
  EXPECT_EQ(app.quitBoxes[0].face, "kdf抱歉");
  f.RunFor(60000);
  EXPECT_EQ(app.quitBoxes.size(), 1u);
}

TEST_F(TableSceneTest, StoppingOrRestartingCancelsThePendingDelay) {
  app.Seat(7, 0, 0, kBit6 | kBit7);
  SetIdleWord(1);
  scene->ReadIdleLimit();
  scene->StartIdleTimer();
  scene->StopIdleTimer();
  EXPECT_EQ(scene->GetIdleDelay(), 0u);
  f.RunFor(3000);
  EXPECT_TRUE(app.quitBoxes.empty());

  // A new start replaces the old delay: one box, a full limit after the last start.
  scene->StartIdleTimer();
  f.RunFor(500);
  scene->StartIdleTimer();
  f.RunFor(700);
  EXPECT_TRUE(app.quitBoxes.empty());
  f.RunFor(500);
  EXPECT_EQ(app.quitBoxes.size(), 1u);
}

TEST_F(TableSceneTest, ZeroOrNegativeLimitsNeverArm) {
  app.Seat(7, 0, 0, kBit6 | kBit7);
  for (int seconds : {0, -5}) {
    SetIdleWord(seconds);
    scene->ReadIdleLimit();
    scene->StartIdleTimer();
    EXPECT_EQ(scene->GetIdleDelay(), 0u) << seconds;
  }
}

TEST_F(TableSceneTest, StartCheckGoesOutOnlyInRoomsWithKindBitOne) {
  app.Seat(7, 0, 0, 0);
  scene->RequestStartCheck();
  EXPECT_EQ(host.connection.startChecks, 0);
  app.Seat(7, 0, 0, kBit1);
  scene->RequestStartCheck();
  EXPECT_EQ(host.connection.startChecks, 1);
}

TEST_F(TableSceneTest, RecorderIsMadeOnlyWhenRecordingOrReplaying) {
  EXPECT_EQ(scene->CreateRecorder(), 0);
  EXPECT_EQ(scene->GetRecorder(), nullptr);

  app.recording = true;
  EXPECT_NE(scene->CreateRecorder(), 0);
  ASSERT_NE(scene->GetRecorder(), nullptr);
  EXPECT_FALSE(scene->IsRecorderShown());
  EXPECT_EQ(scene->GetRecorder()->GetGapCap(), 5000u);

  app.recording = false;
  app.SetReplayMode(true);
  auto* replaying = new CTableScene;
  f.owner->RegisterObject(replaying);
  EXPECT_NE(replaying->CreateRecorder(), 0);
  EXPECT_TRUE(replaying->IsRecorderShown());
  EXPECT_EQ(replaying->GetRecorderZ(), 10000.0);
}

TEST_F(TableSceneTest, EveryMessageIsTakenAndNoneReachesTheBase) {
  EngineMessage m;
  for (int code : {kIdleExpired, 80000001, 19840325}) {
    EXPECT_EQ(scene->OnMessage(&MakeEngineMessage(m, 0, code, 0, 0)), 1) << code;
  }
}

}  // namespace
