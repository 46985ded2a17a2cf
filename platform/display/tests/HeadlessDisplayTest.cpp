// The display service headless: windows with a client size, kept frames, invalid marks, input as
// window messages, focus, capture, cursor, clipboard and scripted message boxes.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace plat {
namespace {

// The arguments of one direct call to the window procedure. Messages that Taken() removes from the
// queue are not dispatched, so they never show up as one of these.
struct Sent {
  std::uint32_t message;
  WParam wParam;
  LParam lParam;
};

// Gives each test a window class of its own and keeps two records apart: sent_ holds what reached
// the window procedure, Taken() returns what was posted. Windows created through Make() are
// destroyed at the end of the test.
class HeadlessDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the count goes on across fixtures: the first test registers "display-test-1", the
    // next "display-test-2", and no two share a class name.
    static std::atomic<int> n{0};
    className_ = "display-test-" + std::to_string(++n);
    // The procedure captures this, so neither the class nor its windows may outlive the fixture;
    // TearDown sees to both. Creation and destruction are not recorded, which lets a test count
    // from the attach on.
    RegisterWindowClass(className_, [this](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
      if (m != kMsgCreate && m != kMsgDestroy) sent_.push_back({m, w, l});
      return DefWindowProc(h, m, w, l);
    });
    // Taking the records also empties them, so boxes shown by an earlier test are not counted in
    // this one.
    TakeMessageBoxRecords();
  }
  void TearDown() override {
    // Windows go before their class, and the queue is drained in between so that no message for
    // them is left to the next test. A test may have destroyed one already, as the focus test does
    // with b; the result of that second call is ignored.
    for (Hwnd h : made_) DestroyWindow(h);
    Taken();
    UnregisterWindowClass(className_);
  }

  // Attaching is checked with EXPECT, so a failure is reported but the handle is still kept for
  // TearDown and returned. Tests that count posted messages call Taken() afterwards to start from
  // an empty queue.
  Hwnd Make(int w = 320, int h = 200) {
    Hwnd hwnd = CreateWindow(className_);
    DisplayWindowOptions o;
    o.width = w;
    o.height = h;
    EXPECT_TRUE(AttachDisplayWindow(hwnd, o));
    made_.push_back(hwnd);
    return hwnd;
  }

  // The posted messages now in the queue, taken without dispatching.
  std::vector<Msg> Taken() {
    std::vector<Msg> out;
    Msg m;
    // The bound of 1000 ends the loop even if messages keep arriving, so a faulty service fails a
    // count instead of hanging the test.
    for (int i = 0; i < 1000 && PeekMessage(&m); ++i) out.push_back(m);
    return out;
  }

  std::string className_;
  // Windows that TearDown destroys, in the order they were made.
  std::vector<Hwnd> made_;
  std::vector<Sent> sent_;
};

TEST_F(HeadlessDisplay, AttachSendsSizeAndWindowGoesWithItsHandle) {
  ASSERT_EQ(CurrentDisplayBackend(), DisplayBackend::kHeadless);
  Hwnd h = Make(300, 150);
  // Nothing has been pumped yet, so the size can only have come by a direct call during the
  // attach. Later size changes are posted instead and show up in Taken().
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, kMsgSize);
  EXPECT_EQ(PointParamX(sent_[0].lParam), 300);
  EXPECT_EQ(PointParamY(sent_[0].lParam), 150);
  int w = 0, ht = 0;
  ASSERT_TRUE(GetClientSize(h, &w, &ht));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(ht, 150);
  EXPECT_FALSE(AttachDisplayWindow(h, {})) << "a window is attached once";
  EXPECT_TRUE(SetWindowTitle(h, "游戏大厅"));
  EXPECT_EQ(GetWindowTitle(h), "游戏大厅");

  ASSERT_TRUE(DestroyWindow(h));
  // The only window is gone, so TearDown has nothing left to destroy.
  made_.clear();
  EXPECT_FALSE(IsDisplayWindow(h));
  // The buffer does hold 2 by 2 pixels, so the refusal is due to the window and not to the frame.
  EXPECT_FALSE(PresentWindowFrame(h, std::vector<std::uint32_t>(4).data(), 2, 2));
  EXPECT_FALSE(AttachDisplayWindow(0, {}));
}

TEST_F(HeadlessDisplay, PresentKeepsOnlyTheDirtyPartsOfLaterFrames) {
  Hwnd h = Make(4, 3);
  std::vector<std::uint32_t> a(12, 0xFF112233), b(12, 0xFF445566);
  ASSERT_TRUE(PresentWindowFrame(h, a.data(), 4, 3));
  // One rectangle inside, one hanging over the edge, one wholly outside.
  const DisplayRect rects[] = {{1, 0, 2, 1}, {3, 2, 9, 9}, {-5, -5, -1, -1}};
  // Right and bottom edges are exclusive: {1,0,2,1} is the single pixel 1,0. {3,2,9,9} is cut to
  // the single pixel 3,2 of the 4 by 3 frame, and the third rectangle is cut to nothing.
  ASSERT_TRUE(PresentWindowFrame(h, b.data(), 4, 3, rects));
  PresentedFrame f;
  ASSERT_TRUE(ReadPresentedFrame(h, &f));
  EXPECT_EQ(f.presentCount, 2u);
  ASSERT_EQ(f.width, 4);
  ASSERT_EQ(f.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool dirty = (x == 1 && y == 0) || (x == 3 && y == 2);
      EXPECT_EQ(f.pixels[y * 4 + x], dirty ? 0xFF445566u : 0xFF112233u) << x << "," << y;
    }
  }
  // A frame of another size is taken whole.
  std::vector<std::uint32_t> c(2, 7);
  // The same rectangles would pick only pixel 1,0 of this 2 by 1 frame, but the kept frame is 4 by
  // 3, so they are disregarded and both pixels are taken.
  ASSERT_TRUE(PresentWindowFrame(h, c.data(), 2, 1, rects));
  ASSERT_TRUE(ReadPresentedFrame(h, &f));
  EXPECT_EQ(f.pixels, c);
  EXPECT_FALSE(PresentWindowFrame(h, nullptr, 2, 1));
}

TEST_F(HeadlessDisplay, MarksPostOnePaintUntilValidated) {
  Hwnd h = Make(100, 100);
  Taken();
  const DisplayRect r1{0, 0, 10, 10}, r2{-5, 50, 20, 200};
  ASSERT_TRUE(InvalidateWindowRect(h, &r1));
  ASSERT_TRUE(InvalidateWindowRect(h, &r2));
  auto got = Taken();
  // The second mark joins a paint that is already due and posts no other. Taking the message
  // validates nothing, so both rectangles are still listed below.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kMsgPaint);
  auto rects = GetInvalidRects(h);
  ASSERT_EQ(rects.size(), 2u);
  // r2 went in as -5,50 to 20,200 and is kept as 0,50 to 20,100.
  EXPECT_EQ(rects[1].left, 0);
  EXPECT_EQ(rects[1].bottom, 100) << "marks are clipped to the client area";
  ASSERT_TRUE(ValidateWindow(h));
  EXPECT_TRUE(GetInvalidRects(h).empty());
  // A null rectangle marks the whole client area. It posts a paint again because the window was
  // validated just before.
  ASSERT_TRUE(InvalidateWindowRect(h, nullptr));
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  rects = GetInvalidRects(h);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 100);
  // Many marks become their union rather than an endless list.
  for (int i = 0; i < 40; ++i) {
    const DisplayRect r{i, i, i + 1, i + 1};
    InvalidateWindowRect(h, &r);
  }
  // The 40 marks are single pixels along the diagonal, added while the whole-window mark still
  // stands; 16 is the most that may be listed however many come in.
  EXPECT_LE(GetInvalidRects(h).size(), 16u);
  ValidateWindow(h);
}

TEST_F(HeadlessDisplay, MouseMessagesCarryClientPointsAndKeyFlags) {
  Hwnd h = Make();
  Taken();
  // One object serves all six events, so fields not set again carry over: y stays 34 to the end,
  // and x stays -3 from the second press to the last release.
  DisplayInput in;
  in.kind = DisplayInput::kMouseMove;
  in.x = 12;
  in.y = 34;
  ASSERT_TRUE(InjectInput(h, in));
  in.kind = DisplayInput::kMouseDown;
  in.button = 1;
  InjectInput(h, in);
  in.kind = DisplayInput::kMouseDown;
  in.button = 2;
  in.x = -3;  // outside, as a captured drag gives
  InjectInput(h, in);
  in.kind = DisplayInput::kMouseUp;
  InjectInput(h, in);
  in.kind = DisplayInput::kMouseUp;
  in.button = 1;
  InjectInput(h, in);
  in.kind = DisplayInput::kMouseWheel;
  in.wheel = -1;
  in.x = 5;
  InjectInput(h, in);

  auto got = Taken();
  // Six events give seven messages, because the move is preceded by a cursor request whose high
  // word names the message that caused it.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].message, kMsgSetCursor);
  EXPECT_EQ(got[0].lParam, static_cast<LParam>(1 | (kMsgMouseMove << 16)));
  EXPECT_EQ(got[1].message, kMsgMouseMove);
  EXPECT_EQ(got[1].wParam, 0u);
  EXPECT_EQ(PointParamX(got[1].lParam), 12);
  EXPECT_EQ(PointParamY(got[1].lParam), 34);
  EXPECT_EQ(got[2].message, kMsgLButtonDown);
  EXPECT_EQ(got[2].wParam, kMkLButton);
  EXPECT_EQ(got[3].message, kMsgRButtonDown);
  // The flags describe the state after the event: a press includes its own button, and a release
  // no longer does, as the next two messages show.
  EXPECT_EQ(got[3].wParam, kMkLButton | kMkRButton);
  EXPECT_EQ(PointParamX(got[3].lParam), -3);
  EXPECT_EQ(got[4].message, kMsgRButtonUp);
  EXPECT_EQ(got[4].wParam, kMkLButton);
  EXPECT_EQ(got[5].message, kMsgLButtonUp);
  EXPECT_EQ(got[5].wParam, 0u);
  EXPECT_EQ(got[6].message, kMsgMouseWheel);
  // One notch counts 120, with the sign giving the direction. The high word holds 0xFF88, which is
  // -120 only when read as a signed 16-bit value.
  EXPECT_EQ(static_cast<std::int16_t>(got[6].wParam >> 16), -120);
  EXPECT_EQ(PointParamX(got[6].lParam), 5) << "headless, the screen and the client area meet at 0,0";
  int px = -1, py = -1;
  ASSERT_TRUE(GetCursorPos(&px, &py));
  // The position follows the last event, the wheel at x 5, with y left over from the move.
  EXPECT_EQ(px, 5);
  EXPECT_EQ(py, 34);
}

TEST_F(HeadlessDisplay, KeysGiveKeyDataAndTheCharactersTheyType) {
  Hwnd h = Make();
  Taken();
  auto key = [&](std::uint32_t vk, bool down, bool repeat = false, bool ext = false) {
    DisplayInput in;
    in.kind = down ? DisplayInput::kKeyDown : DisplayInput::kKeyUp;
    in.key = vk;
    in.repeat = repeat;
    in.extended = ext;
    InjectInput(h, in);
  };
  // A plain letter key gives no character message here; typed text comes as kText input. Return
  // and Ctrl+C do give one, right after their key message.
  key('A', true);
  key('A', true, true);
  key('A', false);
  key(vk::kLeft, true, false, true);
  key(vk::kReturn, true);
  key(vk::kControl, true);
  key('C', true);
  key('C', false);
  key(vk::kControl, false);
  key(vk::kShift, true);
  DisplayInput mv;
  mv.kind = DisplayInput::kMouseMove;
  InjectInput(h, mv);
  // Released only after the move, so that the move is reported with Shift held.
  key(vk::kShift, false);

  auto got = Taken();
  // Twelve messages are compared with the table; the cursor request, the move and the release of
  // Shift follow at 12, 13 and 14.
  ASSERT_EQ(got.size(), 15u);
  struct Want {
    std::uint32_t message;
    WParam wParam;
    std::uint32_t keyData;
  };
  // Key data, taking 0xC01E0001: repeat count 1 in the low word, scan code 0x1E in bits 16 to 23,
  // bit 30 for a key that was down before and bit 31 for a release. An extended key sets bit 24,
  // which makes the left arrow's 0x4B into 0x014B.
  const Want want[] = {
      {kMsgKeyDown, 'A', 0x001E0001},
      {kMsgKeyDown, 'A', 0x401E0001},  // auto-repeat: previous state down
      {kMsgKeyUp, 'A', 0xC01E0001},
      {kMsgKeyDown, vk::kLeft, 0x014B0001},  // extended
      {kMsgKeyDown, vk::kReturn, 0x001C0001},
      {kMsgChar, 0x0D, 0x001C0001},
      {kMsgKeyDown, vk::kControl, 0x001D0001},
      {kMsgKeyDown, 'C', 0x002E0001},
      {kMsgChar, 0x03, 0x002E0001},  // Ctrl+C types the control character
      {kMsgKeyUp, 'C', 0xC02E0001},
      {kMsgKeyUp, vk::kControl, 0xC01D0001},
      {kMsgKeyDown, vk::kShift, 0x002A0001},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(got[i].message, want[i].message) << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
    // Only the low 32 bits are compared, so it does not matter how a value with bit 31 set is
    // widened to an LParam.
    EXPECT_EQ(static_cast<std::uint32_t>(got[i].lParam), want[i].keyData) << i;
  }
  EXPECT_EQ(got[13].message, kMsgMouseMove);
  EXPECT_EQ(got[13].wParam, kMkShift);
}

TEST_F(HeadlessDisplay, TextBecomesOneCharacterMessagePerGbkByte) {
  Hwnd h = Make();
  Taken();
  DisplayInput in;
  in.kind = DisplayInput::kText;
  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, the a would become part of \xAD.
  in.text = "\xE4\xB8\xAD" "a";  // UTF-8 of the character zhong, then a
  InjectInput(h, in);
  auto got = Taken();
  // Three UTF-8 bytes become the two GBK bytes D6 D0, sent lead byte first, and the ASCII letter
  // stays one byte.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wParam, 0xD6u);
  EXPECT_EQ(got[1].wParam, 0xD0u);
  EXPECT_EQ(got[2].wParam, static_cast<WParam>('a'));
  for (const auto& m : got) EXPECT_EQ(m.message, kMsgChar);
}

TEST_F(HeadlessDisplay, DisabledWindowGetsNoInputButStillItsSize) {
  Hwnd h = Make(50, 50);
  Taken();
  ASSERT_TRUE(EnableWindowInput(h, false));
  DisplayInput in;
  for (auto k : {DisplayInput::kMouseMove, DisplayInput::kMouseDown, DisplayInput::kKeyDown, DisplayInput::kText}) {
    in.kind = k;
    in.key = 'A';
    in.text = "x";
    InjectInput(h, in);
  }
  in.kind = DisplayInput::kMouseUp;  // the button state still follows
  InjectInput(h, in);
  in.kind = DisplayInput::kResized;
  in.x = 60;
  in.y = 70;
  InjectInput(h, in);
  auto got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kMsgSize);
  EXPECT_EQ(PointParamY(got[0].lParam), 70);
  EnableWindowInput(h, true);
  in.kind = DisplayInput::kMouseMove;
  InjectInput(h, in);
  got = Taken();
  // The cursor request comes first, so the move is at index 1.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].wParam, 0u) << "no button is held after the release the window did not see";
}

TEST_F(HeadlessDisplay, SizeChangesMinimiseAndRestore) {
  Hwnd h = Make(80, 60);
  Taken();
  DisplayInput in;
  in.kind = DisplayInput::kResized;
  in.x = 80;
  in.y = 60;
  InjectInput(h, in);  // unchanged: nothing
  in.kind = DisplayInput::kMinimized;
  InjectInput(h, in);
  int w = -1, ht = -1;
  // A minimised window reports no client size, but the old one is remembered: the restore message
  // below carries 80 again.
  GetClientSize(h, &w, &ht);
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(IsWindowMinimized(h));
  in.kind = DisplayInput::kRestored;
  InjectInput(h, in);
  ASSERT_TRUE(SetClientSize(h, 90, 40));
  EXPECT_FALSE(SetClientSize(h, 0, 40));
  auto got = Taken();
  // Five calls give three messages: the resize to the same size and the refused width of 0 post
  // nothing.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wParam, kSizeMinimized);
  EXPECT_EQ(got[1].wParam, kSizeRestored);
  EXPECT_EQ(PointParamX(got[1].lParam), 80);
  EXPECT_EQ(PointParamX(got[2].lParam), 90);
  EXPECT_EQ(PointParamY(got[2].lParam), 40);
}

TEST_F(HeadlessDisplay, MinimisingAndFlashingAWindow) {
  Hwnd a = Make(), b = Make();
  Taken();
  ASSERT_TRUE(MinimizeDisplayWindow(a));
  EXPECT_TRUE(IsWindowMinimized(a));
  auto got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kMsgSize);
  EXPECT_EQ(got[0].wParam, kSizeMinimized);
  // Flashing asks for attention only for a window without the focus.
  SetFocus(b);
  EXPECT_TRUE(FlashDisplayWindow(a));
  EXPECT_TRUE(FlashDisplayWindow(b));
  EXPECT_EQ(GetFlashCount(a), 1);
  EXPECT_EQ(GetFlashCount(b), 0);
  EXPECT_FALSE(MinimizeDisplayWindow(0));
  EXPECT_FALSE(FlashDisplayWindow(0));
  Taken();
}

TEST_F(HeadlessDisplay, FocusAndCaptureMoveBetweenWindows) {
  Hwnd a = Make(), b = Make();
  Taken();
  SetFocus(a);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  auto got = Taken();
  // The first SetFocus has no window to take the focus from, so it posts one message. The second
  // tells a of its loss before b of its gain.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, kMsgSetFocus);
  EXPECT_EQ(got[0].window, a);
  EXPECT_EQ(got[1].message, kMsgKillFocus);
  EXPECT_EQ(got[1].window, a);
  EXPECT_EQ(got[2].message, kMsgSetFocus);
  EXPECT_EQ(got[2].window, b);

  SetCapture(b);
  DisplayInput in;
  in.kind = DisplayInput::kMouseDown;
  in.x = 7;
  in.y = 8;
  // Injected at a, yet delivered to b while b holds the capture; after the release, the same call
  // reaches a again.
  InjectInput(a, in);
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, b) << "the capturing window takes the mouse";
  EXPECT_EQ(PointParamX(got[0].lParam), 7);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), 0u);
  in.kind = DisplayInput::kMouseUp;
  InjectInput(a, in);
  got = Taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, a);

  // A destroyed window holds neither.
  SetCapture(b);
  // b still has the focus from the start of the test and has just taken the capture again, so both
  // must be given up here.
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(HeadlessDisplay, CursorCounterAndShape) {
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  // Each call returns the new count. Hides and shows are balanced back to 0, and the arrow is set
  // again below, because neither belongs to a window that TearDown would destroy.
  EXPECT_EQ(ShowCursor(true), 0);
  SetCursorShape(CursorShape::kHand);
  EXPECT_EQ(GetCursorShape(), CursorShape::kHand);
  SetCursorShape(CursorShape::kArrow);
}

TEST_F(HeadlessDisplay, ClipboardAndMessageBoxesInMemory) {
  ASSERT_TRUE(SetClipboardText("复制的文字"));
  EXPECT_EQ(GetClipboardText(), "复制的文字");

  Hwnd h = Make();
  // Good for one box: the first takes this answer, and the two after it fall back to their first
  // button, OK and Yes.
  PushMessageBoxAnswer(kIdNo);
  EXPECT_EQ(MessageBox(h, "确定退出?", "提示", kMbYesNo | kMbIconQuestion), kIdNo);
  EXPECT_EQ(MessageBox(0, "模块:<X>因故障关闭!", "", kMbOk), kIdOk) << "without a script: the first button";
  EXPECT_EQ(MessageBox(0, "q", "c", kMbYesNoCancel), kIdYes);
  EXPECT_TRUE(IsWindowInputEnabled(h)) << "the owner is enabled again";
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, h);
  EXPECT_EQ(boxes[0].text, "确定退出?");
  EXPECT_EQ(boxes[0].answer, kIdNo);
  // An empty caption is replaced by this default one.
  EXPECT_EQ(boxes[1].caption, "错误");
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

TEST_F(HeadlessDisplay, CloseAndFocusEventsFromTheDisplay) {
  Hwnd h = Make();
  Taken();
  DisplayInput in;
  in.kind = DisplayInput::kFocusGained;
  InjectInput(h, in);
  in.kind = DisplayInput::kFocusLost;
  InjectInput(h, in);
  in.kind = DisplayInput::kClose;
  InjectInput(h, in);
  auto got = Taken();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, kMsgSetFocus);
  EXPECT_EQ(got[1].message, kMsgKillFocus);
  // A close request is only posted. As it is not dispatched here, the window procedure does not
  // get to act on it.
  EXPECT_EQ(got[2].message, kMsgClose);
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(HeadlessDisplay, RunDisplayMainRunsTheUiThreadHeadless) {
  std::uint32_t mainThread = CurrentThreadId(), uiThread = 0;
  const int code = RunDisplayMain([&] {
    uiThread = CurrentThreadId();
    return 7;
  });
  // The result of the body is passed through. It also proves that the body ran, without which
  // uiThread would still be 0 and the check below would pass for nothing.
  EXPECT_EQ(code, 7);
  EXPECT_NE(uiThread, mainThread);
}

}  // namespace
}  // namespace plat
