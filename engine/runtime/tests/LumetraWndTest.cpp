// The host window: module creation and load order, the view size, the engine timer, and window
// messages turned into input-module, painter and root calls, with the display headless.
#include "engine/runtime/LumetraWnd.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/ResourceModule.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

namespace {

using Log = std::vector<std::string>;

// Writes each call of interest to a shared log as one line of text, so a test can compare a whole
// sequence, order included, with a literal list.
class FakeObjects final : public CLmModule, public LmViewRegistry {
 public:
  explicit FakeObjects(Log* log) : log_(log) {}
  int Init() override { return 1; }
  void Uninit() override { log_->push_back("objects gone"); }
  void Update() override {}
  int GetId() override { return kLmObjectModuleId; }
  const char* GetName() override { return "ObjectModule"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return 0; }
  // Counts every call, due or not, then forwards to the base so the module's normal scheduling
  // still runs. Without the forward the fake would replace the scheduling it is meant to sit
  // under.
  int Tick(std::uint32_t now) override {
    ++ticks;
    return CLmModule::Tick(now);
  }
  void SetViewCentre(int x, int y) override { log_->push_back("centre " + std::to_string(x) + "," + std::to_string(y)); }
  void SetViewSize(int w, int h) override { log_->push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
  int AddObject(CLmRectObject* o, int parent) override {
    // The pointer is only tested for null, never followed, which is what lets the tests pass a
    // made-up root address.
    log_->push_back(std::string("add ") + (o ? "root" : "null") + " " + std::to_string(parent));
    return 1;
  }
  void RedrawAll() override { log_->push_back("redraw"); }
  void LayoutObject(CLmRectObject*) override { log_->push_back("layout"); }
  void CopyDataToObject(CLmRectObject*, const plat::CopyData* d) override {
    log_->push_back("copydata " + std::to_string(d ? d->code : 0));
  }
  int ticks = 0;

 private:
  Log* log_;
};

// Records input calls as a word followed by the three arguments in the order received, for example
// "move 5 6 0". ApplyCursor and OnKillFocus carry no arguments and log the bare word.
class FakeInput final : public CLmModule, public LmInputTarget {
 public:
  explicit FakeInput(Log* log) : log_(log) {}
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override {}
  int GetId() override { return kLmInputModuleId; }
  const char* GetName() override { return "InputModule"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return 0; }
  void ApplyCursor() override { Add("cursor"); }
  void OnMouseMove(int x, int y, std::uint32_t k) override { Add("move", x, y, k); }
  // The wheel distance goes into the word itself because Add takes just three numbers: two notches
  // at 3,4 read "wheel 240 3 4 0".
  void OnMouseWheel(int x, int y, int d, std::uint32_t k) override { Add("wheel " + std::to_string(d), x, y, k); }
  void OnLButtonDown(int x, int y, std::uint32_t k) override { Add("ldown", x, y, k); }
  void OnLButtonUp(int x, int y, std::uint32_t k) override { Add("lup", x, y, k); }
  void OnLButtonDblClk(int x, int y, std::uint32_t k) override { Add("ldbl", x, y, k); }
  void OnRButtonDown(int x, int y, std::uint32_t k) override { Add("rdown", x, y, k); }
  void OnRButtonUp(int x, int y, std::uint32_t k) override { Add("rup", x, y, k); }
  void OnMButtonDown(int x, int y, std::uint32_t k) override { Add("mdown", x, y, k); }
  void OnMButtonUp(int x, int y, std::uint32_t k) override { Add("mup", x, y, k); }
  void OnKeyDown(std::uint32_t v, std::uint32_t r, std::uint32_t f) override { Add("keydown", v, r, f); }
  void OnKeyUp(std::uint32_t v, std::uint32_t r, std::uint32_t f) override { Add("keyup", v, r, f); }
  void OnChar(std::uint32_t c, std::uint32_t r, std::uint32_t f) override { Add("char", c, r, f); }
  void OnKillFocus() override { Add("killfocus"); }

 private:
  // The long long parameters hold both signed coordinates and full 32-bit unsigned values without
  // changing either.
  void Add(const std::string& what, long long a, long long b, long long c) {
    log_->push_back(what + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  void Add(const std::string& what) { log_->push_back(what); }
  Log* log_;
};

class FakeMusic final : public CLmModule {
 public:
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override {}
  int GetId() override { return kLmMusicModuleId; }
  const char* GetName() override { return "MusicModule"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return 0; }
};

// The host as the object layer and the frame complete it.
class TestHost : public CLumetraWnd {
 public:
  // The logs are borrowed, not copied. They must outlive the host, because the object module still
  // writes "objects gone" when it is shut down.
  TestHost(plat::ClockSource* ticks, Log* objects, Log* input, bool withInput = true)
      : CLumetraWnd(ticks), objects_(objects), input_(input), withInput_(withInput) {}
  CLmModule* CreateObjectModule() override { return new FakeObjects(objects_); }
  CLmModule* CreateMusicModule() override { return new FakeMusic; }
  CLmModule* CreateInputModule() override { return withInput_ ? new FakeInput(input_) : nullptr; }

 private:
  Log* objects_;
  Log* input_;
  bool withInput_;
};

// Not a real object: the address is there to be compared and checked for null. Any code path that
// dereferenced it would be undefined behaviour.
CLmRectObject* const kRoot = reinterpret_cast<CLmRectObject*>(0x1000);

// Gives each test a created window but no engine; a test calls InitEngine itself when it wants the
// modules. The clock and the logs are declared before host_ and so are destroyed after it.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<TestHost>(&ticks_, &objects_, &input_);
    // A fatal failure here keeps the test body from running, so the tests can use host_ and hwnd_
    // unchecked. The 800 by 600 rectangle is the size the later expectations start from.
    ASSERT_EQ(host_->Create("游戏", kWsVisible, 0, LmRect{0, 0, 800, 600}, 0), 1);
    hwnd_ = host_->handle();
  }
  void TearDown() override {
    // The host goes first, then the queue is emptied, so messages left over from closing the
    // window do not wait for the next test.
    host_.reset();
    Drain();
  }
  int Drain() {
    plat::Msg m;
    int n = 0;
    // The cap stops a handler that keeps posting from hanging the test. The count is tested before
    // the peek, so no message is taken from the queue and then left undispatched.
    while (n < 1000 && plat::PeekMessage(&m)) {
      plat::DispatchMessage(m);
      ++n;
    }
    return n;
  }
  // Queues one input and dispatches it before returning, so its effects can be checked on the next
  // line. Button, wheel and text keep their defaults; a test that needs them fills in a
  // DisplayInput by hand.
  void Inject(plat::DisplayInput::Kind kind, int x = 0, int y = 0, std::uint32_t key = 0) {
    plat::DisplayInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    in.key = key;
    plat::InjectInput(hwnd_, in);
    Drain();
  }

  LogFixture logs_;
  plat::ManualClock ticks_{0};
  Log objects_, input_;
  std::unique_ptr<TestHost> host_;
  plat::Hwnd hwnd_ = 0;
};

TEST_F(Host, FirstSizeIsStoredAndInitEngineLoadsFiveModulesInOrder) {
  EXPECT_EQ(host_->GetViewWidth(), 800) << "the display's first size message";
  EXPECT_EQ(host_->GetViewHeight(), 600);
  EXPECT_TRUE(objects_.empty()) << "no module yet, so nothing to size";
  // Must be read before InitEngine, which uses up the id.
  const std::uint32_t timer = PeekNextEngineTimerId();
  host_->InitEngine(kRoot, nullptr);
  GameCore& core = host_->GetCore();
  EXPECT_EQ(core.GetHwnd(), hwnd_);
  EXPECT_EQ(core.ModuleCount(), 5u);
  // The expected modules by id, each with its protected flag. The object and music modules are the
  // two that are not protected.
  const struct {
    int id;
    bool isProtected;
  } order[] = {{kLmResourceModuleId, true}, {kLmObjectModuleId, false}, {kLmPaintModuleId, true},
               {kLmMusicModuleId, false}, {kLmInputModuleId, true}};
  for (const auto& o : order) {
    CLmModule* m = core.GetModule(o.id);
    ASSERT_NE(m, nullptr) << o.id;
    EXPECT_TRUE(m->IsActive()) << o.id;
    EXPECT_EQ(m->IsProtected(), o.isProtected) << o.id;
  }
  // The dynamic_cast proves the concrete painter type; the static_casts to it in the other tests
  // depend on that.
  EXPECT_NE(dynamic_cast<GdiPaintModule*>(core.GetModule(kLmPaintModuleId)), nullptr);
  EXPECT_EQ(static_cast<PaintModule*>(core.GetModule(kLmPaintModuleId))->GetViewWidth(), 800);
  // The size stored before any module existed is applied now, with the centre at half of it:
  // 800x600 gives 400,300. The view is set before the root is added, and layout and redraw follow
  // once the root is there.
  EXPECT_EQ(objects_, (Log{"centre 400,300", "size 800x600", "add root 0", "layout", "redraw"}));
  EXPECT_EQ(host_->GetRootObject(), kRoot);
  EXPECT_EQ(host_->GetTimerId(), timer);
  // The id counter is shared between hosts, and earlier tests have moved it on, so only a lower
  // bound can be fixed here.
  EXPECT_GE(timer, 19840323u);

  // A second window takes the next timer id.
  Log o2, i2;
  // Declared after its logs, so it is destroyed before them and can still write to them while
  // closing.
  TestHost second(&ticks_, &o2, &i2);
  ASSERT_EQ(second.Create("second", 0, 0, LmRect{0, 0, 10, 10}, 0), 1);
  second.InitEngine(nullptr, nullptr);
  EXPECT_EQ(second.GetTimerId(), timer + 1);
}

// With a null second argument the host supplies its own resource module; a given one must be
// loaded as that very object, not replaced.
TEST_F(Host, GivenResourceModuleIsTheOneLoaded) {
  auto* res = new ResourceModule;
  host_->InitEngine(kRoot, res);
  EXPECT_EQ(host_->GetCore().GetModule(kLmResourceModuleId), res);
}

TEST_F(Host, SizeMessagesResizeOnlyForNewNonZeroSizes) {
  host_->InitEngine(kRoot, nullptr);
  objects_.clear();
  // SendMessage runs the window procedure before it returns, so these sizes need no Drain.
  auto size = [&](plat::WParam type, int w, int h) {
    plat::SendMessage(hwnd_, plat::kMsgSize, type, plat::MakePointParam(w, h));
  };
  // Three sizes to ignore: minimized, equal to the stored 800x600, and zero in one dimension.
  // Acting on a zero would lay the view out with no width.
  size(plat::kSizeMinimized, 0, 0);
  size(plat::kSizeRestored, 800, 600);
  size(plat::kSizeRestored, 0, 600);
  EXPECT_TRUE(objects_.empty());
  size(plat::kSizeRestored, 640, 480);
  // There is no "add root" this time: a resize lays out and redraws the root that InitEngine
  // already registered.
  EXPECT_EQ(objects_, (Log{"centre 320,240", "size 640x480", "layout", "redraw"}));
  EXPECT_EQ(static_cast<PaintModule*>(host_->GetCore().GetModule(kLmPaintModuleId))->GetViewHeight(), 480);
  // The display's own resize takes the same road.
  objects_.clear();
  // Unlike the sent messages above, this change comes through the queue and takes effect in Drain.
  // The four entries expected are centre, size, layout and redraw.
  ASSERT_TRUE(plat::SetClientSize(hwnd_, 700, 500));
  Drain();
  EXPECT_EQ(host_->GetViewWidth(), 700);
  EXPECT_EQ(objects_.size(), 4u);
}

TEST_F(Host, InputBeforeInitAndAfterDestroyDoesNothingAtAll) {
  // The window exists but has no input module yet, so the press must not take capture or focus:
  // nothing would be there to handle the release.
  Inject(plat::DisplayInput::kMouseDown, 5, 5);
  EXPECT_EQ(plat::GetCapture(), 0u) << "no capture without an input module";
  EXPECT_NE(plat::GetFocus(), hwnd_);
  Inject(plat::DisplayInput::kMouseUp, 5, 5);
  host_->InitEngine(kRoot, nullptr);
  Inject(plat::DisplayInput::kMouseMove, 5, 6);
  // A move refreshes the cursor first and then reports the position.
  EXPECT_EQ(input_, (Log{"cursor", "move 5 6 0"}));
  // Destroy unloads every module and forgets the root. The object module's Uninit is the last
  // thing it logs.
  plat::SendMessage(hwnd_, plat::kMsgDestroy, 0, 0);
  EXPECT_EQ(host_->GetCore().ModuleCount(), 0u);
  EXPECT_EQ(host_->GetRootObject(), nullptr);
  EXPECT_EQ(objects_.back(), "objects gone");
  input_.clear();
  Inject(plat::DisplayInput::kMouseDown, 5, 5);
  EXPECT_TRUE(input_.empty());
  EXPECT_EQ(plat::GetCapture(), 0u);
}

TEST_F(Host, MouseAndKeysReachTheInputModuleWithFocusAndCapture) {
  host_->InitEngine(kRoot, nullptr);
  // The default button is the left one. The press takes focus and capture together, and the
  // release gives capture back, so a drag that leaves the window still ends here.
  Inject(plat::DisplayInput::kMouseDown, 10, 20);
  EXPECT_EQ(plat::GetCapture(), hwnd_);
  EXPECT_EQ(plat::GetFocus(), hwnd_);
  Inject(plat::DisplayInput::kMouseUp, 11, 21);
  EXPECT_EQ(plat::GetCapture(), 0u);
  // One record is reused for the following inputs, so fields keep their values until overwritten.
  // The position is still 0,0 for the right button, hence "rdown 0 0 2" and "rup 0 0 0".
  plat::DisplayInput in;
  in.kind = plat::DisplayInput::kMouseDown;
  in.button = 2;
  plat::InjectInput(hwnd_, in);
  Drain();
  EXPECT_EQ(plat::GetCapture(), hwnd_);
  in.kind = plat::DisplayInput::kMouseUp;
  plat::InjectInput(hwnd_, in);
  in.kind = plat::DisplayInput::kMouseWheel;
  // Two notches arrive as 240, at 120 for each notch.
  in.wheel = 2;
  in.x = 3;
  in.y = 4;
  plat::InjectInput(hwnd_, in);
  Drain();
  // One Return press yields two calls, a keydown and the char made from it, both with code 13.
  Inject(plat::DisplayInput::kKeyDown, 0, 0, plat::vk::kReturn);
  in.kind = plat::DisplayInput::kText;
  // The text reaches the module as two separate char calls, one for each GBK byte: 0xD6 is 214 and
  // 0xD0 is 208.
  in.text = "\xE4\xB8\xAD";  // UTF-8 of zhong: GBK D6 D0
  plat::InjectInput(hwnd_, in);
  Drain();
  Inject(plat::DisplayInput::kFocusLost);

  const Log want = {"ldown 10 20 1", "lup 11 21 0", "rdown 0 0 2", "rup 0 0 0", "wheel 240 3 4 0",
                    "keydown 13 1 28", "char 13 1 28", "char 214 1 0", "char 208 1 0", "killfocus"};
  ASSERT_GE(input_.size(), want.size());
  // The focus change of the first press comes between; keep the input calls only.
  Log got;
  for (const auto& s : input_) {
    if (s != "cursor") got.push_back(s);
  }
  EXPECT_EQ(got, want);
}

TEST_F(Host, PaintMessagePresentsTheBitmapAndValidates) {
  host_->InitEngine(kRoot, nullptr);
  auto* paint = static_cast<GdiPaintModule*>(host_->GetCore().GetModule(kLmPaintModuleId));
  // The colour has red in its low byte, while the presented frame is ARGB, so 0x000000FF is read
  // back below as 0xFFFF0000.
  paint->FillBackground(0x000000FF);
  // The request and its rectangle array are both made with new and travel as a plain integer
  // parameter. The test does not touch or free them after the send.
  auto* request = new PaintRequest{};
  // 400,300 is the centre of the 800x600 view, so the dirty rectangle covers the whole window.
  request->viewX = 400;
  request->viewY = 300;
  request->rectCount = 1;
  request->dirtyRects = new LmRect[1]{{0, 0, 800, 600}};
  host_->GetCore().SendModuleMessage(kLmPaintModuleId, kPaintRequest, reinterpret_cast<LmParam>(request), 0);
  // The request only draws into the bitmap and marks the window invalid; the pixels reach the
  // window when the paint message is dispatched.
  ASSERT_FALSE(plat::GetInvalidRects(hwnd_).empty());
  Drain();  // kMsgPaint
  plat::PresentedFrame f;
  ASSERT_TRUE(plat::ReadPresentedFrame(hwnd_, &f));
  ASSERT_EQ(f.width, 800);
  // Row 300, column 400. The index uses 800 as the row length, which is why the width is asserted
  // first.
  EXPECT_EQ(f.pixels[300 * 800 + 400], 0xFFFF0000u);
  EXPECT_TRUE(plat::GetInvalidRects(hwnd_).empty());
  // Returning 1 tells the system that the background is dealt with, so it does not fill the window
  // before each paint.
  EXPECT_EQ(plat::SendMessage(hwnd_, plat::kMsgEraseBackground, 0, 0), 1);
}

TEST_F(Host, TimerTicksTheCoreAndCopyDataReachesTheRoot) {
  host_->InitEngine(kRoot, nullptr);
  auto* objects = dynamic_cast<FakeObjects*>(host_->GetCore().GetModule(kLmObjectModuleId));
  ASSERT_NE(objects, nullptr);
  // Called directly, without the queue, to show that the static procedure finds its host from the
  // window handle alone.
  CLumetraWnd::TimerProc(hwnd_, plat::kMsgTimer, host_->GetTimerId(), 0);
  CLumetraWnd::TimerProc(0, plat::kMsgTimer, 0, 0);  // a handle that is no host: nothing
  EXPECT_EQ(objects->ticks, 1);
  const char text[] = "hall";
  // The code 7 comes first, then the size, which is 5 because sizeof counts the terminating zero.
  plat::CopyData cd{7, sizeof text, text};
  plat::SendMessage(hwnd_, plat::kMsgCopyData, 0, reinterpret_cast<plat::LParam>(&cd));
  EXPECT_EQ(objects_.back(), "copydata 7");
  // The 5 ms timer is a real window timer: the queue hands it out when it is due.
  logs_.Clock().Advance(10);
  plat::WakeTimerWaits();
  plat::Msg m;
  bool sawTimer = false;
  // Gives up after 100 waits, so a timer that never fires fails the test instead of hanging it.
  for (int i = 0; i < 100 && !sawTimer; ++i) {
    plat::WaitMessage(20);
    while (plat::PeekMessage(&m)) {
      if (m.message == plat::kMsgTimer && m.wParam == host_->GetTimerId()) sawTimer = true;
      // The dispatch is what runs TimerProc, raising the tick count from 1 to at least 2.
      plat::DispatchMessage(m);
    }
  }
  EXPECT_TRUE(sawTimer);
  EXPECT_GE(objects->ticks, 2);
}

// Loads normally and fails at its first Update, so the error appears while the core is running and
// not during loading.
class Throwing final : public CLmModule {
 public:
  int Init() override { return 1; }
  void Uninit() override {}
  void Update() override { throw std::runtime_error("broken"); }
  int GetId() override { return 1099; }
  const char* GetName() override { return "Broken"; }
  int OnModuleMessage(int, LmParam, LmParam) override { return 0; }
};

TEST_F(Host, EngineMessageBoxesBelongToTheHostWindow) {
  host_->InitEngine(kRoot, nullptr);
  // Discards boxes recorded earlier, so the count of one below belongs to this test.
  plat::TakeMessageBoxRecords();
  host_->GetCore().LoadModule(new Throwing, true, true);
  // Moves engine time on so that the new module is due when OnTick runs the core. Its exception is
  // caught there and turned into a message box instead of escaping.
  ticks_.Advance(20);
  host_->OnTick();
  auto boxes = plat::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, hwnd_);
  EXPECT_EQ(boxes[0].text, "模块:<Broken>因故障关闭!");
  EXPECT_EQ(boxes[0].caption, "错误") << "the default caption";
}

TEST_F(Host, ModalStateHoldsTheInput) {
  host_->InitEngine(kRoot, nullptr);
  host_->BeginModalState();
  // The move is dispatched while the modal state holds, and not even the cursor refresh reaches
  // the module.
  Inject(plat::DisplayInput::kMouseMove, 1, 1);
  EXPECT_TRUE(input_.empty());
  host_->EndModalState();
  Inject(plat::DisplayInput::kMouseMove, 1, 1);
  EXPECT_FALSE(input_.empty());
}

}  // namespace
