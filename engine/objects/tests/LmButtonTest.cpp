// Image buttons, text buttons, menu items and popup menus: looks after each input event, click
// messages, sounds, cursors and the menu's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/InputModule.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

constexpr int kClickCode = 80000123;

// Records the sounds it would play.
class SoundButton : public CLmButton {
 public:
  // Returns non-zero, as a started action does, without needing a music module.
  std::uint32_t PlaySound(const char* name, int plays, const EngineMessage*) override {
    played.push_back(name);
    EXPECT_EQ(plays, 1);
    return 1;
  }
  std::vector<std::string> played;
};

class ButtonTest : public ::testing::Test {
 protected:
  // The click message carries 7 as its first parameter so that a test can tell it arrived
  // unchanged. A click code of 0 makes a button that sends nothing.
  SoundButton* MakeButton(std::uint32_t flags = 0, int clickCode = kClickCode) {
    auto* b = f.Make<SoundButton>();
    EngineMessage click;
    b->Create(f.owner->GetResource("button", 0), &MakeEngineMessage(click, Owner(), clickCode, 7, 0), flags, 0);
    b->MoveTo(100, 100);
    b->Show();
    return b;
  }
  int Owner() { return static_cast<int>(f.owner->GetId()); }
  // Counts only the click code, so other messages to the owner do not disturb the totals.
  int Clicks() {
    int n = 0;
    for (const EngineMessage& m : f.owner->received) n += m.code == kClickCode;
    return n;
  }

  WidgetFixture f;
};

TEST_F(ButtonTest, FramesFollowThePointerAndAClickOverThePictureSends) {
  SoundButton* b = MakeButton();
  CLmPicture* p = b->GetPicture();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b->GetBody(), p);
  EXPECT_EQ(b->GetType(), 8);
  EXPECT_EQ(p->GetWidth(), 40);
  // The frame and the clicks are those after the event, and the clicks are a running total. Each
  // row starts from the state the row before it left, so the order matters.
  struct Step {
    int code;
    int x;
    int frame;
    int clicks;
  };
  const Step steps[] = {
      {19840325, 100, 1, 0},  // enter
      {19840328, 100, 2, 0},  // press
      {19840330, 100, 1, 1},  // click over the picture
      {19840328, 100, 2, 1},  // press again
      {19840330, 300, 2, 1},  // released outside: no click
      {19840326, 300, 0, 1},  // leave
  };
  for (const Step& s : steps) {
    // Events go to the picture, not to the button, and are reported as handled even when the
    // release is outside. The picture is 40 wide at 100, so 300 is well clear of it.
    EXPECT_EQ(f.Input(p, s.code, s.x, 100), 1) << s.code;
    EXPECT_EQ(b->GetFrame(), s.frame) << s.code;
    EXPECT_EQ(Clicks(), s.clicks) << s.code;
  }
  EXPECT_EQ(f.owner->received.back().param1, 7);
}

TEST_F(ButtonTest, DisabledIgnoresThePointerAndEnablingUnderThePointerShowsHover) {
  SoundButton* b = MakeButton();
  CLmPicture* p = b->GetPicture();
  b->SetEnabled(false);
  // Frame 3 is the disabled look, and it holds through enter, press and release.
  EXPECT_EQ(b->GetFrame(), 3);
  EXPECT_FALSE(b->IsInputActive());
  f.Input(p, 19840325, 100, 100);
  f.Input(p, 19840328, 100, 100);
  f.Input(p, 19840330, 100, 100);
  EXPECT_EQ(b->GetFrame(), 3);
  EXPECT_EQ(Clicks(), 0);
  // The button saw no usable enter while disabled, so on enabling it asks the host which object is
  // under the pointer: its picture gives frame 1, none gives frame 0.
  f.host.state.hovered = static_cast<int>(p->GetId());
  b->SetEnabled(true);
  EXPECT_EQ(b->GetFrame(), 1);
  EXPECT_TRUE(b->IsInputActive());
  f.host.state.hovered = 0;
  b->SetEnabled(false);
  b->SetEnabled(true);
  EXPECT_EQ(b->GetFrame(), 0);
}

TEST_F(ButtonTest, SendOnPressSendsOnceAndEnterNeedsTheFlag) {
  SoundButton* b = MakeButton(kButtonSendOnPress | kButtonTakeEnter);
  CLmPicture* p = b->GetPicture();
  f.Input(p, 19840328, 100, 100);
  EXPECT_EQ(Clicks(), 1);
  // The press has already sent the click, so the release must not send a second one.
  f.Input(p, 19840330, 100, 100);
  EXPECT_EQ(Clicks(), 1);
  b->ClearSendOnPress();
  EXPECT_TRUE(b->IsRoot());
  // Keys go to the button itself and not to its picture, which is why this flag makes the button a
  // root.
  EXPECT_EQ(f.Input(b, 19840345, 0, 0, 0, 0, 13), 1);  // Enter on the focused button
  EXPECT_EQ(Clicks(), 2);
  f.Input(b, 19840345, 0, 0, 0, 0, 32);  // another key
  EXPECT_EQ(Clicks(), 2);

  SoundButton* plain = MakeButton();
  // Without the flag there is no key handler at all, so the key is not merely ignored.
  EXPECT_EQ(plain->FindHandler(19840345), nullptr);  // never sees keys
  EXPECT_FALSE(plain->IsRoot());
}

TEST_F(ButtonTest, ACodeZeroClickIsNeverSent) {
  SoundButton* b = MakeButton(0, 0);
  f.Input(b->GetPicture(), 19840328, 100, 100);
  f.Input(b->GetPicture(), 19840330, 100, 100);
  // A direct click is held back as well as one by pointer, while the look still follows the
  // release to frame 1.
  b->Click();
  EXPECT_TRUE(f.owner->received.empty());
  EXPECT_EQ(b->GetFrame(), 1);
}

TEST_F(ButtonTest, CheckedStaysPressedUntilUncheckedAndThenFollowsThePointer) {
  SoundButton* b = MakeButton();
  CLmPicture* p = b->GetPicture();
  b->SetChecked(true);
  EXPECT_EQ(b->IsChecked(), 1);
  f.Input(p, 19840325, 100, 100);
  f.Input(p, 19840326, 100, 100);
  // Checked wins over the pointer: neither the enter nor the leave changes the pressed frame.
  EXPECT_EQ(b->GetFrame(), 2);
  // Unchecking goes by the pointer position and not by the hovered id that enabling uses: (100,
  // 100) is over the picture, 500 is not.
  f.host.state.x = 100;
  f.host.state.y = 100;
  b->SetChecked(false);
  EXPECT_EQ(b->GetFrame(), 1);
  b->SetChecked(true);
  f.host.state.x = 500;
  b->SetChecked(false);
  EXPECT_EQ(b->GetFrame(), 0);
}

TEST_F(ButtonTest, SoundsPlayPerStateOnlyWhenNamed) {
  SoundButton* b = MakeButton();
  CLmPicture* p = b->GetPicture();
  b->SetSound(1, "hover");
  b->SetSound(2, "press");
  // Belongs to the disabled state, which this test never enters, so it must not be played.
  b->SetSound(3, "kept");
  f.Input(p, 19840325, 100, 100);
  f.Input(p, 19840328, 100, 100);
  f.Input(p, 19840330, 100, 100);
  f.Input(p, 19840326, 100, 100);  // leave: sound 0 is empty
  // The release puts the button back in the hover look but does not play the hover sound a second
  // time.
  EXPECT_EQ(b->played, (std::vector<std::string>{"hover", "press"}));
}

TEST_F(ButtonTest, TheHandCursorGoesToTheCursorObjectOrTheSystem) {
  SoundButton* b = MakeButton();
  b->SetHandCursor(1);
  f.Input(b->GetPicture(), 19840325, 100, 100);
  f.Input(b->GetPicture(), 19840326, 100, 100);
  EXPECT_EQ(f.host.cursors, (std::vector<LmCursorHandle>{kLmHandCursor, kLmArrowCursor}));

  auto* cursor = f.Make<TestObject>();
  // The object is found by this name. From then on it gets the messages and the system cursor is
  // left alone, so the host's list stays at two.
  cursor->SetName("object_cursor");
  f.Input(b->GetPicture(), 19840325, 100, 100);
  f.Input(b->GetPicture(), 19840326, 100, 100);
  EXPECT_EQ(f.Codes(cursor), (std::vector<int>{kEvHandCursor, kEvRestoreCursor}));
  EXPECT_EQ(f.host.cursors.size(), 2u);
}

TEST_F(ButtonTest, TheCaptionCanvasRidesOnThePicture) {
  SoundButton* b = MakeButton();
  CLmCanvas* c = b->GetCaptionCanvas();
  ASSERT_NE(c, nullptr);
  // A second call gives the same canvas and does not stack another on the picture.
  EXPECT_EQ(b->GetCaptionCanvas(), c);
  EXPECT_EQ(c->GetCanvasWidth(), 40);
  EXPECT_EQ(c->GetCanvasHeight(), 20);
  // Slightly above the picture, so the caption is drawn over it and not hidden behind.
  EXPECT_DOUBLE_EQ(c->GetZ(), b->GetPicture()->GetZ() + 0.01);
  b->MoveBy(10, 5);
  EXPECT_EQ(c->GetX(), 110);
  EXPECT_EQ(c->GetY(), 105);
}

// ---- text buttons and menus -------------------------------------------------------------------

class TextButtonTest : public ButtonTest {
 protected:
  CLmTextButton* MakeText(int clickCode = kClickCode) {
    auto* b = f.Make<CLmTextButton>();
    EngineMessage click;
    // At 80 by 30, pixel (40, 15) is the centre and shows the fill, and pixel (0, 0) shows the
    // border. The tests below tell the looks apart by these two.
    b->Create("OK", 80, 30, 18, 0x804020, 0x000000, &MakeEngineMessage(click, Owner(), clickCode, 0, 0));
    b->MoveTo(200, 200);
    b->Show();
    return b;
  }
};

TEST_F(TextButtonTest, LooksAfterEachEvent) {
  CLmTextButton* b = MakeText();
  CLmCanvas* board = b->GetBoard();
  ASSERT_NE(board, nullptr);
  const std::uint32_t normalCentre = board->GetPixel(40, 15);
  EXPECT_EQ(normalCentre, 0x804020u);
  EXPECT_EQ(board->GetPixel(0, 0), 0x000000u);
  f.InputAt(board, 19840325);
  EXPECT_EQ(board->GetPixel(0, 0), 0xFFFFFFu);  // hover: inverse border
  EXPECT_EQ(board->GetPixel(40, 15), normalCentre);
  f.InputAt(board, 19840328);
  EXPECT_EQ(board->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_NE(board->GetPixel(40, 15), normalCentre);  // darkened
  f.InputAt(board, 19840330);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(board->GetPixel(40, 15), normalCentre);
  b->SetEnabled(false);
  // The pointer has not left, but disabling drops the white hover border; only the changed centre
  // sets this look apart from the normal one.
  EXPECT_EQ(board->GetPixel(0, 0), 0x000000u);
  EXPECT_NE(board->GetPixel(40, 15), normalCentre);
  f.InputAt(board, 19840325);
  f.InputAt(board, 19840330);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(TextButtonTest, SetTextRedrawsNormalEvenUnderThePointerAndCodeZeroSendsNothing) {
  CLmTextButton* b = MakeText(0);
  CLmCanvas* board = b->GetBoard();
  f.InputAt(board, 19840325);
  f.InputAt(board, 19840330);
  EXPECT_EQ(board->GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_TRUE(f.owner->received.empty());
  // No leave event has come, so the hover border would still be there if the text were drawn in
  // the current look.
  b->SetText("Again");
  EXPECT_EQ(board->GetPixel(0, 0), 0x000000u);
  EXPECT_EQ(b->GetText(), "Again");
}

TEST_F(TextButtonTest, PopupMenuLaysOutItemsAndHidesOnFocusLoss) {
  auto* menu = f.Make<CLmPopupMenu>();
  menu->Create(100, 20, 12, 0xFFFFFF);
  menu->MoveTo(300, 300);
  menu->Show();
  EngineMessage m;
  CLmMenuItem* a = menu->AddItem("a", &MakeEngineMessage(m, Owner(), 81, 0, 0), 0, 0);
  CLmMenuItem* b = menu->AddItem("b", &MakeEngineMessage(m, Owner(), 82, 0, 0), 0, 0);
  // Has the same text as the first item on purpose, so that the search by text has two to choose
  // from.
  CLmMenuItem* c = menu->AddItem("a", &MakeEngineMessage(m, Owner(), 83, 0, 0), 0, 0);
  ASSERT_TRUE(a && b && c);
  CLmObject* body = menu->GetBody();
  // Three items of 20 and a margin of 2 above and below make 64; the width is 100 and the same
  // margins.
  EXPECT_EQ(body->GetHeight(), 64);
  EXPECT_EQ(body->GetWidth(), 104);
  // Positions are centres: margin 2 and half of 20 give 12, and across, 2 and half of 100 give 52.
  // Two items further down is 40.
  EXPECT_EQ(a->GetY() - body->GetTop(), 12);
  EXPECT_EQ(c->GetY() - a->GetY(), 40);
  EXPECT_EQ(a->GetX() - body->GetLeft(), 52);
  EXPECT_EQ(menu->GetItem(1), b);
  EXPECT_EQ(menu->GetItem(3), nullptr);
  EXPECT_EQ(menu->FindItem("a"), a);
  EXPECT_EQ(menu->FindItem("z"), nullptr);

  // Items are matched by receiver and code, not by text, so only the second one is switched off.
  menu->EnableItem(Owner(), 82, false);
  EXPECT_FALSE(b->IsInputActive());
  EXPECT_TRUE(a->IsInputActive());
  // A release is enough to send; no press is needed before it.
  f.InputAt(c->GetBoard(), 19840330);
  EXPECT_EQ(f.Codes(f.owner), std::vector<int>{83});

  // The item moves with the menu.
  menu->MoveBy(10, 0);
  EXPECT_EQ(a->GetX() - body->GetLeft(), 52);

  EXPECT_TRUE(menu->IsShown());
  // This is the focus loss, sent to the menu's body, and it hides the menu as a whole.
  f.Input(body, 19840353);
  EXPECT_FALSE(menu->IsShown());
}

TEST_F(TextButtonTest, AnEmptyMenuHidesItself) {
  auto* menu = f.Make<CLmPopupMenu>();
  menu->Create(100, 20, 12, 0xFFFFFF);
  menu->Show();
  menu->LayoutItems();
  EXPECT_FALSE(menu->IsShown());
}

TEST_F(TextButtonTest, MenuItemLooks) {
  auto* menu = f.Make<CLmPopupMenu>();
  menu->Create(100, 20, 12, 0xFFFFFF);
  // An item may go without a message.
  CLmMenuItem* a = menu->AddItem("a", nullptr, 0, 0);
  CLmCanvas* board = a->GetBoard();
  EXPECT_EQ(board->GetPixel(50, 10), 0xFFFFFFu);
  a->Redraw(1);
  EXPECT_EQ(board->GetPixel(0, 0), 0xBB5B6Cu);
  EXPECT_NE(board->GetPixel(50, 10), 0xFFFFFFu);  // tinted
  a->Redraw(0);
  a->Redraw(2);
  // White 0xFFFFFF turns to black 0x000000. The normal look is drawn first, so the tint of state 1
  // is not what gets inverted.
  EXPECT_EQ(board->GetPixel(50, 10), 0x000000u);  // inverted
  a->Redraw(3);
  // The disabled look fades the whole board and is read from its alpha, not from a pixel.
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 0.3);
}

}  // namespace

namespace {

class QuietInputHost : public CLmInputHost {
 public:
  // Keeps a running count and returns it, as the Windows call of this name does.
  int ShowCursor(bool show) override { return count += show ? 1 : -1; }
  void SetCursor(LmCursorHandle cursor) override { cursors.push_back(cursor); }
  // No position can be read, so the module knows only the one its mouse events bring.
  bool GetCursorPos(int&, int&) override { return false; }
  bool GetWindowRect(LmWindowHandle, LmRect& screen) override {
    // The window and its client area both start at 0, 0, so screen and client coordinates are the
    // same here.
    screen = LmRect{0, 0, 800, 600};
    return true;
  }
  bool GetClientOrigin(LmWindowHandle, int& x, int& y) override {
    x = y = 0;
    return true;
  }
  int count = 0;
  std::vector<LmCursorHandle> cursors;
};

// Without a widget host the button reads the input module: its events, its state and its cursor.
TEST(ButtonInputTest, TheInputModuleDrivesAButton) {
  WidgetFixture f;
  SetLmWidgetHost(nullptr);
  QuietInputHost host;
  auto* input = new InputModule(&host);
  ASSERT_EQ(f.core.LoadModule(input, true, true), LUMETRA_RETURN_OK);
  // Far longer than the test runs, so no delayed hover event gets in between the steps.
  input->SetHoverDelay(1000000);
  f.RunFor(200);
  auto* b = f.Make<CLmButton>();
  EngineMessage click;
  b->Create(f.owner->GetResource("button", 0),
            &MakeEngineMessage(click, static_cast<int>(f.owner->GetId()), kClickCode, 0, 0), 0, 0);
  b->MoveTo(100, 100);
  b->Show();
  b->Invalidate();
  b->SetHandCursor(1);
  f.RunFor(30);
  // The module finds its target by position, so the picture has to be hit here before a mouse
  // event can reach the button.
  ASSERT_EQ(f.registry->HitTest(100, 100), b->GetPicture());
  EXPECT_TRUE(input->IsInputEnabled());

  input->OnMouseMove(100, 100, 0);
  // The looks are read only after a run, which gives the module time to pass the event on.
  f.RunFor(50);
  EXPECT_EQ(b->GetFrame(), 1);
  ASSERT_FALSE(host.cursors.empty());
  EXPECT_EQ(host.cursors.back(), kLmHandCursor);
  input->OnLButtonDown(100, 100, 1);
  f.RunFor(50);
  EXPECT_EQ(b->GetFrame(), 2);
  input->OnLButtonUp(100, 100, 0);
  f.RunFor(50);
  EXPECT_EQ(b->GetFrame(), 1);
  // The whole press and release gave exactly one message.
  EXPECT_EQ(f.Codes(f.owner), std::vector<int>{kClickCode});
  b->SetChecked(true);
  b->SetChecked(false);  // the pointer is still over it
  EXPECT_EQ(b->GetFrame(), 1);
  // Well off the picture, so the button gets its leave: the normal frame and the arrow cursor come
  // back.
  input->OnMouseMove(300, 300, 0);
  f.RunFor(50);
  EXPECT_EQ(b->GetFrame(), 0);
  EXPECT_EQ(host.cursors.back(), kLmArrowCursor);
}

}  // namespace
