// The table scene: the idle-kick timer and its room rules, the start check and the recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameConnection.h"
#include "frame/ui/TableScene.h"
#include "frame/ui/TableSceneReplay.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmProgressBar.h"
#include "platform/core/Clock.h"
#include "frame/ui/tests/TableHostSupport.h"

namespace {

// Drives a table scene through its idle timer, start check and recorder, on simulated time that
// moves when a test calls RunFor. The scene finds its surroundings through the global table host,
// so the fixture installs a SceneHost before it makes the scene. What the scene does comes back as
// records: quit boxes in the app, start checks in the connection, notification codes in the host.
// Tests seat the player first, because the room kind passed to Seat decides which features are
// open.
constexpr int kBit1 = 1 << 1, kBit6 = 1 << 6, kBit7 = 1 << 7;

class CountingConnection : public CGameConnection {
 public:
  explicit CountingConnection(CGameApp* app) : CGameConnection(app) {}
  // Counts the call and sends nothing; the test reads startChecks to learn whether the scene
  // asked.
  int Request201302(std::string&) override {
    ++startChecks;
    return 1;
  }
  int startChecks = 0;
};

class SceneHost : public CTableHost {
 public:
  // The host registers itself globally for as long as it lives, and the destructor clears the
  // pointer so that no later test reaches a destroyed host.
  explicit SceneHost(CGameApp& a) : app(a), connection(&a) { SetTableHost(this); }
  ~SceneHost() override { SetTableHost(nullptr); }
  CGameApp* GetApp() override { return &app; }
  CGameConnection* GetConnection() override { return &connection; }
  CGameData* GetGameData() override { return nullptr; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  // Keeps the code and drops the payload, so replay tests can compare order and number of events
  // but not their data.
  void OnNotify(std::uint32_t code, const std::uint8_t*, std::uint32_t) override { notified.push_back(code); }
  CLmObject* GetGameFrame() override { return nullptr; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void ShowAutoPlay(bool) override {}
  void HideMatchResult() override {}
  void PlaceRequestBox(CLmObject*) override {}
  void PostCloseMainWindow() override {}
  void FlashMainWindow() override {}
  void ShowInfoMessage(const std::string&) override {}
  bool IsSoundEffectOn() override { return true; }
  void HideWaitAnimation() override {}
  void RefreshAdvertPage(const char*) override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}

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
  // Writes the limit into bytes 56 to 59 of the table record, lowest byte first: 30 becomes 1E 00
  // 00 00. The cast to unsigned comes before the shift, so -5 is stored as FB FF FF FF.
  void SetIdleWord(int seconds) {
    auto& record = app.GetTableRecord();
    for (int i = 0; i < 4; ++i) record[56 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(seconds) >> (8 * i));
  }

  // Order matters here: app takes folder.path and host takes app, so both must be declared after
  // what they use. Destruction runs backwards, which unregisters the host while the app still
  // exists.
  WidgetFixture f;
  TempFolder folder;
  TestTableApp app;
  SceneHost host;
  CTableScene* scene = nullptr;
};

TEST_F(TableSceneTest, IdleLimitIsReadOnlyInRoomsWithBothKindBits) {
  const struct {
    int kind;
    // The kinds are 0, 64, 128 and 192; with one bit or none the limit stays at -1 although the
    // record holds 30.
    int expected;
  } cases[] = {{0, -1}, {kBit6, -1}, {kBit7, -1}, {kBit6 | kBit7, 30}};
  for (const auto& c : cases) {
    TableSceneTest::app.Seat(7, 0, 0, c.kind);
    SetIdleWord(30);
    // A fresh scene for each kind keeps a limit read in one case from showing up in the next.
    auto* fresh = new CTableScene;
    f.owner->RegisterObject(fresh);
    fresh->ReadIdleLimit();
    EXPECT_EQ(fresh->GetIdleLimit(), c.expected) << "kind " << c.kind;
    fresh->StartIdleTimer();
    // A nonzero delay id means the timer is armed, so this compares armed with expected to be
    // armed.
    EXPECT_EQ(fresh->GetIdleDelay() != 0, c.expected > 0) << "kind " << c.kind;
  }
}

TEST_F(TableSceneTest, AnIdleLimitOfThirtySecondsShowsTheQuitBoxOnceAfterThirtySeconds) {
  app.Seat(7, 0, 0, kBit6 | kBit7);
  SetIdleWord(30);
  scene->ReadIdleLimit();
  scene->StartIdleTimer();
  // Stops 100 ms short of the limit; the next 200 ms carry the time to 30100 and past it.
  f.RunFor(29900);
  EXPECT_TRUE(app.quitBoxes.empty());
  f.RunFor(200);
  ASSERT_EQ(app.quitBoxes.size(), 1u);
  EXPECT_EQ(app.quitBoxes[0].text, "由于您长时间没有开始游戏，系统请您离开游戏");
  EXPECT_EQ(app.quitBoxes[0].seconds, 10);
  EXPECT_EQ(app.quitBoxes[0].flags, 48);
  EXPECT_EQ(app.quitBoxes[0].face, "kdf抱歉");
  // Two more full limits go by without a second box, so expiry does not arm the timer again.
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
  // Three times the one-second limit, enough for a delay that was not really cancelled to fire.
  f.RunFor(3000);
  EXPECT_TRUE(app.quitBoxes.empty());

  // A new start replaces the old delay: one box, a full limit after the last start.
  scene->StartIdleTimer();
  // With the restart at 500 ms, the first delay would have fired at 1000 and the second is due at
  // 1500. The check at 1200 catches a surviving first delay, and the one at 1700 finds the single
  // box.
  f.RunFor(500);
  scene->StartIdleTimer();
  f.RunFor(700);
  EXPECT_TRUE(app.quitBoxes.empty());
  f.RunFor(500);
  EXPECT_EQ(app.quitBoxes.size(), 1u);
}

TEST_F(TableSceneTest, ZeroOrNegativeLimitsNeverArm) {
  // The room has both bits, so only the value of the limit can keep the timer from arming.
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
  // The same scene is used after reseating, so the room kind has to be looked up at the time of
  // the request.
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
  // In milliseconds; this cap is what shortens the 40 s pause in the replay test below.
  EXPECT_EQ(scene->GetRecorder()->GetGapCap(), 5000u);

  app.recording = false;
  app.SetReplayMode(true);
  // The first scene already has a recorder, so replay mode is tried on a new one, with recording
  // off to show that replay alone is enough.
  auto* replaying = new CTableScene;
  f.owner->RegisterObject(replaying);
  EXPECT_NE(replaying->CreateRecorder(), 0);
  EXPECT_TRUE(replaying->IsRecorderShown());
  EXPECT_EQ(replaying->GetRecorderZ(), 10000.0);
}

TEST_F(TableSceneTest, EveryMessageIsTakenAndNoneReachesTheBase) {
  EngineMessage m;
  // A result of 1 means taken, and it is expected whatever the code, even for an expiry with no
  // timer started.
  for (int code : {kIdleExpired, 80000001, 19840325}) {
    EXPECT_EQ(scene->OnMessage(&MakeEngineMessage(m, 0, code, 0, 0)), 1) << code;
  }
}

// A recorded game of five events over 42 s (one pause of 40 s), saved as a replay file.
class NullOwner : public IReplayOwner {
 public:
  void OnNotify(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  std::uint64_t StartDelay(std::uint32_t) override { return 1; }
  void CancelDelay(std::uint64_t) override {}
  void SetSoundDisabled(bool) override {}
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
};

TEST_F(TableSceneTest, ReplayBoardPlaysAFileThroughTheNotificationSink) {
  plat::ManualClock recordClock{5000};
  plat::SetClock(&recordClock);
  app.SetHallRootPath(folder.path);
  app.SetOwnUser(12345);
  app.SetOwnChair(1);
  std::string path;
  {
    NullOwner owner;
    CReplayRecorder recorder(app, owner);
    recorder.BeginRecord();
    recorder.WriteTableRecord();
    // Gaps before each event in ms. They add up to 42000 and put the events at 0, 1, 1, 41 and 42
    // s.
    const std::uint32_t steps[] = {0, 1000, 0, 40000, 1000};
    const std::uint32_t codes[] = {211040, 221170, 229500, 221170, 211080};
    for (int i = 0; i < 5; ++i) {
      recordClock.Advance(steps[i]);
      const std::uint8_t data[2] = {static_cast<std::uint8_t>(i), 0x5A};
      recorder.AddEvent(codes[i], data, sizeof data);
    }
    // Save reports the file it wrote through path, which OpenFile takes below.
    ASSERT_TRUE(recorder.Save(path, true));
  }
  // The manual clock is a local of this test, so it is detached once recording is done.
  plat::SetClock(nullptr);

  OwnedImage boardImage, button, bar;
  OwnedImage::Make32(boardImage, 460, 56, 1, [](int, int, int) { return 0xFF202020u; });
  OwnedImage::Make32(button, 28, 28, 4, [](int fr, int, int) { return 0xFF000010u * std::uint32_t(fr + 1); });
  OwnedImage::Make32(bar, 200, 10, 2, [](int fr, int, int) { return fr ? 0xFF00FF00u : 0xFF000000u; });
  // The painter keeps pointers to these descriptions, so the images must outlive the board's use
  // of them. They are entered before CreateRecorder builds the board.
  f.painter->images["Rep_bitBoard"] = &boardImage.desc;
  f.painter->images["Rep_Rrogressbar"] = &bar.desc;
  for (const char* name : {"Rep_btnPlay", "Rep_btnStop", "Rep_btnReset", "Rep_btnPreStep", "Rep_btnNextStep",
                           "Rep_btnOpenFile"}) {
    f.painter->images[name] = &button.desc;
  }

  app.SetReplayMode(true);
  auto* replaying = new CTableScene;
  f.owner->RegisterObject(replaying);
  ASSERT_NE(replaying->CreateRecorder(), 0);
  CReplayPlayer* recorder = replaying->GetRecorder();
  ASSERT_TRUE(recorder->OpenFile(path));
  EXPECT_EQ(host.notified, (std::vector<std::uint32_t>{211040}));  // opening plays the first event

  // The board's play button starts playback: the two events of the next second at once, then
  // the recorded 40 s pause lasts the 5 s cap, then one more second.
  auto* board = dynamic_cast<CTableScene::RecorderOwner*>(f.owner->GetObject(replaying->GetRecorderBoardId()));
  ASSERT_NE(board, nullptr);
  ASSERT_NE(board->GetPlayButton(), nullptr);
  // A copy of the click message, kept because it is dispatched a second time at the end of the
  // test.
  EngineMessage press = board->GetPlayButton()->GetClickMessage();
  f.registry->Dispatch(&press);
  std::vector<std::size_t> counts;
  // The checks fall at 500, 4500, 5500 and 6500 ms after the press. The capped pause ends near
  // 5000, between the second and third, and the last event follows near 6000.
  for (std::uint32_t ms : {500u, 4000u, 1000u, 1000u}) {
    f.RunFor(ms);
    counts.push_back(host.notified.size());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 3, 4, 5}));
  EXPECT_EQ(host.notified, (std::vector<std::uint32_t>{211040, 221170, 229500, 221170, 211080}));
  // The text counts recorded time, 42 s, although playback took about 6 s.
  EXPECT_EQ(board->GetTimeText(), "00:42/00:42");
  EXPECT_DOUBLE_EQ(board->GetProgressBar()->GetPos(), 1.0);
  // At the end of the file a step forward must add no event.
  EngineMessage next = board->GetButton(kReplayNextPressed)->GetClickMessage();
  f.registry->Dispatch(&next);
  EXPECT_EQ(host.notified.size(), 5u);
  EXPECT_FALSE(board->GetButton(kReplayNextPressed)->IsInputActive());
  EXPECT_TRUE(board->GetButton(kReplayOpenPressed)->IsInputActive());

  // Each button's hint, whole at its size over the board, gone when the pointer leaves.
  board->MoveTo(300, 300);  // where the table view puts it
  board->Show();
  const struct {
    std::uint32_t button;
    const char* hint;
  } hints[] = {{kReplayPlayPressed, "播放"},
               {kReplayResetPressed, "停止"},
               {kReplayPrevPressed, "上一步"},
               {kReplayNextPressed, "下一步"},
               {kReplayOpenPressed, "选择录像"}};
  for (const auto& h : hints) {
    EngineMessage hover;
    MakeEngineMessage(hover, static_cast<int>(board->GetId()), static_cast<int>(kReplayButtonHovered),
                      static_cast<LmParam>(h.button), 0);
    f.registry->Dispatch(&hover);
    CLmCanvas* tip = board->GetTooltip();
    ASSERT_NE(tip, nullptr) << h.hint;
    // Six pixels a byte plus 6 in all, so a hint of 6 bytes needs 42. Object and canvas must both
    // have this size, or the text would be clipped or stretched.
    const int width = 6 * static_cast<int>(std::strlen(h.hint)) + 6;
    EXPECT_EQ(std::vector<int>({static_cast<int>(tip->GetWidth()), static_cast<int>(tip->GetHeight()),
                                tip->GetCanvasWidth(), tip->GetCanvasHeight()}),
              std::vector<int>({width, 18, width, 18}))
        << h.hint;
    EXPECT_GE(f.registry->PaintIndex(tip->GetId()), 0) << h.hint;
    CLmObject* button = board->GetButton(h.button)->GetBody();
    // A higher paint index is drawn later and so on top; -1 means not painted at all.
    EXPECT_GT(f.registry->PaintIndex(tip->GetId()), f.registry->PaintIndex(button->GetId()))
        << h.hint << ": over its button";
    EXPECT_DOUBLE_EQ(tip->GetX(), board->GetButton(h.button)->GetRight()) << h.hint;
    EngineMessage left;
    MakeEngineMessage(left, static_cast<int>(board->GetId()), static_cast<int>(kReplayHoverEnded), 0, 0);
    f.registry->Dispatch(&left);
    EXPECT_EQ(f.registry->PaintIndex(tip->GetId()), -1) << h.hint;
  }

  // The board goes with the scene: a delay still pending then reaches nothing.
  const std::uint32_t boardId = replaying->GetRecorderBoardId();
  recorder->Reset();
  // Playback starts again from the beginning, which leaves a delay waiting when the scene is
  // deleted.
  f.registry->Dispatch(&press);
  f.owner->DeleteObject(replaying, false);
  EXPECT_EQ(f.owner->GetObject(boardId), nullptr);
  // Longer than the 5 s cap, so the waiting delay would come due within this run.
  f.RunFor(6000);
}

}  // namespace
