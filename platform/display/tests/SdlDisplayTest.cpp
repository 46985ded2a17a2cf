// The SDL back end under a virtual X server that the fixture starts (skipped when it cannot).
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Sync.h"
#include "platform/display/Display.h"
#include "platform/display/SdlTestHooks.h"
#include "platform/display/tests/XvfbFixture.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

// The system's D-Bus library, which SDL video starts for the input method, keeps a buffer to the
// end of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

bool XWindowExists(const std::string& utf8Name);
bool XPressReturn(const std::string& utf8Name);
unsigned long XAddColouredChild(unsigned long parent, int x, int y, int w, int h, unsigned rgb);
bool XAskAboutAGoneWindow();

namespace plat {
namespace {

class SdlDisplay : public test::XDisplayTest {};

// Takes posted messages until one passes `want` or about two seconds have gone.
template <class Want>
bool WaitFor(Want want, Msg* out = nullptr) {
  for (int i = 0; i < 200; ++i) {
    Msg m;
    while (PeekMessage(&m)) {
      if (want(m)) {
        if (out) *out = m;
        return true;
      }
    }
    WaitMessage(10);
  }
  return false;
}

Hwnd MakeWindow(int w, int h) {
  static int n = 0;
  const std::string name = "sdl-test-" + std::to_string(++n);
  RegisterWindowClass(name, DefWindowProc);
  Hwnd hwnd = CreateWindow(name);
  DisplayWindowOptions o;
  o.width = w;
  o.height = h;
  o.title = "测试窗口";
  return AttachDisplayWindow(hwnd, o) ? hwnd : 0;
}

TEST_F(SdlDisplay, PresentedPixelsReachTheWindowSurface) {
  const int code = RunDisplayMain([] {
    EXPECT_EQ(CurrentDisplayBackend(), DisplayBackend::kSdl);
    Hwnd h = MakeWindow(64, 48);
    EXPECT_NE(h, 0u);
    if (!h) return 1;
    std::vector<std::uint32_t> frame(64 * 48, 0xFF0000FF);  // blue
    for (int x = 0; x < 64; ++x) frame[10 * 64 + x] = 0xFFFF0000;  // a red row
    EXPECT_TRUE(PresentWindowFrame(h, frame.data(), 64, 48));
    std::uint32_t p = 0;
    bool got = false;
    for (int i = 0; i < 100 && !got; ++i) {  // the flush is asynchronous
      got = sdltest::ReadWindowSurfacePixel(h, 5, 10, &p) && p == 0xFFFF0000;
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(p, 0xFFFF0000u);
    EXPECT_TRUE(sdltest::ReadWindowSurfacePixel(h, 5, 11, &p));
    EXPECT_EQ(p, 0xFF0000FFu);
    // Only the dirty rectangle of the next frame is taken.
    std::vector<std::uint32_t> green(64 * 48, 0xFF00FF00);
    const DisplayRect r{0, 0, 8, 8};
    PresentWindowFrame(h, green.data(), 64, 48, {&r, 1});
    for (int i = 0; i < 100; ++i) {
      if (sdltest::ReadWindowSurfacePixel(h, 1, 1, &p) && p == 0xFF00FF00) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(p, 0xFF00FF00u);
    EXPECT_TRUE(sdltest::ReadWindowSurfacePixel(h, 20, 20, &p));
    EXPECT_EQ(p, 0xFF0000FFu);
    EXPECT_EQ(GetWindowTitle(h), "测试窗口");
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    EXPECT_EQ(sw, 800);
    EXPECT_EQ(sh, 600);
    return 3;
  });
  EXPECT_EQ(code, 3);
}

void EventsBody() {
    Hwnd h = MakeWindow(100, 80);
    ASSERT_NE(h, 0u);
    const std::uint32_t id = sdltest::NativeWindowId(h);
    EXPECT_NE(id, 0u);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_LEFT;
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    sdltest::PushEvent(&e);
    Msg m;
    ASSERT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgKeyDown; }, &m)) << "no key message";
    EXPECT_EQ(m.wParam, vk::kLeft);
    EXPECT_EQ(static_cast<std::uint32_t>(m.lParam), 0x014B0001u);

    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id;
    std::strcpy(t.text.text, "\xE5\xA5\xBD");   // UTF-8 of hao
    sdltest::PushEvent(&t);
    ASSERT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgChar; }, &m));
    EXPECT_EQ(m.wParam, 0xBAu);
    ASSERT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgChar; }, &m));
    EXPECT_EQ(m.wParam, 0xC3u);

    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = id;
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 30;
    b.button.y = 40;
    sdltest::PushEvent(&b);
    ASSERT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgRButtonDown; }, &m));
    EXPECT_EQ(PointParamX(m.lParam), 30);
    EXPECT_EQ(PointParamY(m.lParam), 40);
    EXPECT_EQ(m.wParam & kMkRButton, kMkRButton);
    b.type = SDL_MOUSEBUTTONUP;
    sdltest::PushEvent(&b);
    EXPECT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgRButtonUp; }));

    // The window manager's size change arrives as kMsgSize.
    EXPECT_TRUE(SetClientSize(h, 120, 90));
    ASSERT_TRUE(WaitFor([](const Msg& x) { return x.message == kMsgSize && PointParamX(x.lParam) == 120; }, &m));
    EXPECT_EQ(PointParamY(m.lParam), 90);
}

// A window of another program inside ours (a web page) is no part of our frame, but it is what
// the screen shows, and what a screenshot must hold.
TEST_F(SdlDisplay, TheWindowsScreenHoldsAChildWindowOfAnotherProgram) {
  const int code = RunDisplayMain([] {
    Hwnd h = MakeWindow(80, 60);
    EXPECT_NE(h, 0u);
    if (!h) return 1;
    std::vector<std::uint32_t> blue(80 * 60, 0xFF0000FF);
    PresentWindowFrame(h, blue.data(), 80, 60);
    EXPECT_NE(XAddColouredChild(GetNativeWindowId(h), 20, 10, 30, 20, 0x13C7A5), 0u);
    PresentedFrame f;
    const auto at = [&](int x, int y) { return f.pixels[static_cast<std::size_t>(y) * f.width + x]; };
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
      seen = ReadWindowScreen(h, &f) && f.width == 80 && f.height == 60 && at(35, 20) == 0xFF13C7A5u &&
             at(5, 5) == 0xFF0000FFu;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(seen);
    if (!seen) return 1;
    EXPECT_EQ(at(20, 10), 0xFF13C7A5u);  // the child's corners
    EXPECT_EQ(at(49, 29), 0xFF13C7A5u);
    EXPECT_EQ(at(50, 30), 0xFF0000FFu);
    EXPECT_EQ(at(79, 59), 0xFF0000FFu);
    // The frame kept for the screen is still ours alone.
    EXPECT_TRUE(ReadPresentedFrame(h, &f));
    if (f.width == 80 && f.height == 60) {
      EXPECT_EQ(at(35, 20), 0xFF0000FFu);
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(SdlDisplay, SdlEventsBecomeWindowMessages) {
  RunDisplayMain([] {
    EventsBody();
    return 0;
  });
}

// A window manager replaces a window's frame while SDL asks about it: X answers BadWindow, which
// must not end the program as Xlib's own handler would.
TEST_F(SdlDisplay, AnXErrorAboutAGoneWindowDoesNotEndTheProgram) {
  RunDisplayMain([] {
    EXPECT_TRUE(XAskAboutAGoneWindow());
    return 0;
  });
}

TEST_F(SdlDisplay, TerminatingSignalsKeepTheirDefaultAction) {
  // SDL would turn SIGINT and SIGTERM into quit events that nobody reads: the program could then
  // only be killed outright.
  RunDisplayMain([] {
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction now {};
      EXPECT_EQ(sigaction(sig, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
    }
    return 0;
  });
}

TEST_F(SdlDisplay, ClipboardRoundTripsGbkThroughUtf8) {
  RunDisplayMain([] {
    Hwnd h = MakeWindow(40, 40);  // the X clipboard needs a window of ours
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(SetClipboardText("牌局记录"));
    EXPECT_EQ(GetClipboardText(), "牌局记录");
    return 0;
  });
}

void MessageBoxBody() {
  Hwnd h = MakeWindow(64, 48);
  ASSERT_NE(h, 0u);
  const std::string caption = "请确认";
  const std::string title = GbkToUtf8(caption);
  std::atomic<int> answer{-1};
  EXPECT_FALSE(XWindowExists(title));  // also connects before the box forks
  std::thread asker([&] { answer = MessageBox(h, "确定离开牌桌?", caption, kMbOkCancel | kMbIconQuestion); });
  bool shown = false;
  for (int i = 0; i < 150 && !shown; ++i) {
    shown = XWindowExists(title);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(shown) << "the box did not appear";
  EXPECT_EQ(answer.load(), -1) << "the asker waits for the answer";
  EXPECT_FALSE(IsWindowInputEnabled(h)) << "the owner's input is held while the box is up";
  // The service goes on serving the windows meanwhile.
  std::vector<std::uint32_t> frame(64 * 48, 0xFF00FF00);
  PresentWindowFrame(h, frame.data(), 64, 48);
  std::uint32_t p = 0;
  for (int i = 0; i < 100 && !(sdltest::ReadWindowSurfacePixel(h, 3, 3, &p) && p == 0xFF00FF00); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(p, 0xFF00FF00u);
  for (int i = 0; i < 300 && answer.load() == -1; ++i) {
    XPressReturn(title);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  asker.join();
  EXPECT_EQ(answer.load(), kIdOk);
  EXPECT_TRUE(IsWindowInputEnabled(h));
}

TEST_F(SdlDisplay, MessageBoxBlocksTheCallerNotTheService) {
  RunDisplayMain([] {
    MessageBoxBody();
    return 0;
  });
}

// A box the desktop cannot show (here: its own connection goes to a display nobody serves) is no
// answer: 0 comes back, the reason goes to the trace, and the owner gets its input back.
TEST_F(SdlDisplay, BoxThatCannotBeShownAnswersFailure) {
  RunDisplayMain([] {
    Hwnd h = MakeWindow(32, 32);
    EXPECT_NE(h, 0u);
    const char* had = std::getenv("DISPLAY");
    const std::string display = had ? had : "";
    setenv("DISPLAY", ":64999", 1);
    testing::internal::CaptureStderr();
    const int answer = MessageBox(h, "确定离开牌桌?", "请确认", kMbOkCancel | kMbIconQuestion);
    const std::string trace = testing::internal::GetCapturedStderr();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(answer, 0);
    EXPECT_NE(trace.find("display: a message box could not be shown: "), std::string::npos) << trace;
    EXPECT_TRUE(IsWindowInputEnabled(h));
    // An OK box that cannot be shown is no "OK" either.
    setenv("DISPLAY", ":64999", 1);
    EXPECT_EQ(MessageBox(0, "模块故障", "", kMbOk | kMbIconError), 0);
    setenv("DISPLAY", display.c_str(), 1);
    return 0;
  });
}

}  // namespace
}  // namespace plat
