// Check boxes, tooltips and widgets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidget.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

// Drives check boxes, tooltips and widgets from the input side and checks what they show and which
// messages reach the owner. Each test builds its object in a fresh WidgetFixture, feeds it input
// codes with Input or InputAt, and moves time on with Run or RunFor. Notifications are posted, so
// the owner's received list fills only when a Run follows the input, and several tests check that
// it is still empty before that. The tooltip and widget tests borrow the same fixture class but
// not its check box helpers.
class CheckBoxTest : public ::testing::Test {
 protected:
  // The on message carries 81 and the off message 82, both addressed to the fixture's owner, so
  // the list from Codes shows which way each change went and in what order.
  CLmCheckBox* MakeBox(int state) {
    auto* box = f.Make<CLmCheckBox>();
    box->Create(f.owner->GetResource("button", 0), state);
    EngineMessage m;
    box->SetOnMessage(MakeEngineMessage(m, Owner(), 81, 0, 0));
    box->SetOffMessage(MakeEngineMessage(m, Owner(), 82, 0, 0));
    box->MoveTo(100, 100);
    box->Show();
    return box;
  }
  int Owner() { return static_cast<int>(f.owner->GetId()); }
  // The cast relies on the box's body being a CLmPicture. Frame 0 is the unchecked look and frame
  // 1 the checked one.
  int Frame(CLmCheckBox* box) { return static_cast<CLmPicture*>(box->GetBody())->GetFrame(); }

  WidgetFixture f;
};

TEST_F(CheckBoxTest, APressTogglesAndPostsOnALaterUpdate) {
  CLmCheckBox* box = MakeBox(0);
  EXPECT_EQ(box->GetType(), 6);
  EXPECT_EQ(Frame(box), 0);
  f.InputAt(box->GetBody(), 19840328);
  EXPECT_EQ(box->GetChecked(), 1);
  EXPECT_EQ(Frame(box), 1);
  EXPECT_TRUE(f.owner->received.empty());  // posted, not sent
  f.Run();
  f.InputAt(box->GetBody(), 19840328);
  EXPECT_EQ(Frame(box), 0);
  f.Run();
  EXPECT_EQ(f.Codes(f.owner), (std::vector<int>{81, 82}));
}

TEST_F(CheckBoxTest, SetCheckedPostsEveryTimeAndToggleLeavesOtherStates) {
  CLmCheckBox* box = MakeBox(0);
  box->SetChecked(1);
  // The state is already 1 here, yet a second 81 is expected: posting does not depend on a change.
  box->SetChecked(1);
  f.Run();
  EXPECT_EQ(f.Codes(f.owner), (std::vector<int>{81, 81}));
  box->SetChecked(2);
  f.Run();
  // Drops whatever the change to 2 posted, so that the empty list below speaks for Toggle alone.
  f.owner->received.clear();
  box->Toggle();
  f.Run();
  EXPECT_EQ(box->GetChecked(), 2);
  EXPECT_TRUE(f.owner->received.empty());
}

// ---- tooltip ----------------------------------------------------------------------------------

TEST_F(CheckBoxTest, TooltipWrapsAtHalfTheFontPerByteOrTheMaximum) {
  auto* tip = f.Make<CLmToolTip>();
  ASSERT_NE(tip->GetCanvas(), nullptr);
  EXPECT_EQ(tip->GetBody(), tip->GetCanvas());
  EXPECT_EQ(tip->WrapText("abcdefghij", 200), 3);
  // The canvas is 6 px wider than the text area: ten bytes at 6 px give 60 + 6 = 66. With a
  // maximum of 40 the limit wins, giving 40 + 6 = 46.
  EXPECT_EQ(tip->GetCanvas()->GetCanvasWidth(), 66);
  EXPECT_EQ(tip->GetWidth(), 66);
  tip->WrapText("abcdefghij", 40);
  EXPECT_EQ(tip->GetCanvas()->GetCanvasWidth(), 46);
}

TEST_F(CheckBoxTest, TooltipPlacementKeepsItOnTheScreen) {
  auto* tip = f.Make<CLmToolTip>();
  tip->SetText("abcdefghij", 200);  // 66 wide
  const double hh = tip->GetHeight() / 2;
  // Add takes the centre, so this 20 px high object has its top at 300 - 10 = 290.
  TestObject* middle = f.Add(200, 300, 20, 20);
  tip->PlaceNear(middle);
  EXPECT_EQ(tip->GetLeft(), 200);           // left edge at the object's centre
  EXPECT_DOUBLE_EQ(tip->GetBottom(), 290);  // bottom on the object's top (whole pixels)
  TestObject* right = f.Add(790, 300, 20, 20);
  tip->PlaceNear(right);
  // From a left edge at 790 the 66 px tip would end at 856, so it is pushed back to end at 800.
  EXPECT_EQ(tip->GetRight(), 800);
  TestObject* top = f.Add(200, 5, 20, 20);
  tip->PlaceNear(top);
  // A tip of odd height has a half pixel in hh. The tolerance is that fraction, because the tip is
  // placed on whole pixels and its top may miss 0 by as much.
  EXPECT_NEAR(tip->GetTop(), 0, hh - static_cast<int>(hh) + 1e-9);
}

TEST_F(CheckBoxTest, TooltipFadesInOnEnterAndLeavingMidFadeHidesIt) {
  auto* tip = f.Make<CLmToolTip>();
  TestObject* target = f.Add(200, 300, 20, 20);
  tip->Attach(target, "abc", 200);
  tip->Hide();
  f.Input(target, 19840325);
  EXPECT_TRUE(tip->IsShown());
  EXPECT_LT(tip->GetAlpha(), 0.5);
  // Two short steps leave the fade unfinished, which the leave below needs in order to interrupt
  // it.
  f.Run(35);
  f.Run(35);
  const double midway = tip->GetAlpha();
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  f.Input(target, 19840326);
  EXPECT_FALSE(tip->IsShown());
  // Long enough for a running fade to finish, as the last lines show, so an unchanged alpha proves
  // that leaving ended the fade and did not merely hide the tip.
  f.RunFor(300);
  EXPECT_DOUBLE_EQ(tip->GetAlpha(), midway);  // the fade stopped
  f.Input(target, 19840325);
  f.RunFor(300);
  EXPECT_DOUBLE_EQ(tip->GetAlpha(), 1.0);
}

TEST_F(CheckBoxTest, TooltipPopupWithAutoHideHidesOnceFaded) {
  auto* tip = f.Make<CLmToolTip>();
  tip->SetText("abc", 200);
  tip->Popup(0.5, true);
  EXPECT_TRUE(tip->IsShown());
  f.RunFor(300);
  EXPECT_FALSE(tip->IsShown());
  // The tip is hidden by its shown state and keeps full alpha; it does not fade back out.
  EXPECT_DOUBLE_EQ(tip->GetAlpha(), 1.0);
}

TEST_F(CheckBoxTest, TooltipIgnoresAShowForAnObjectThatIsGone) {
  auto* tip = f.Make<CLmToolTip>();
  TestObject* target = f.Add(200, 300, 20, 20);
  tip->Attach(target, "abc", 200);
  tip->Hide();
  // Copies the handler's message while the target still exists. Dispatching the copy after the
  // deletion stands for a show that arrives too late.
  EngineMessage show = *target->FindHandler(19840325);
  f.registry->DeleteObject(target->GetId());
  f.registry->Dispatch(&show);
  EXPECT_FALSE(tip->IsShown());
}

// ---- widget -----------------------------------------------------------------------------------

class ResizeWidget : public CLmWidget {
 public:
  // Keeps the size so the test can see that kEvContainerResized reaches this override with its two
  // parameters in order.
  void OnContainerResized(int width, int height) override {
    w = width;
    h = height;
  }
  int w = 0, h = 0;
};

TEST_F(CheckBoxTest, WidgetPictureTakesTheSourceSizeAndHasNoInput) {
  auto* w = f.Make<ResizeWidget>();
  EXPECT_STREQ(w->GetKindLabel(), "[未知物体]");
  // Zero width and height ask for the source's own size, 40 by 20 here. The call returns the
  // widget's id, while the picture is a separate object with its own id.
  EXPECT_EQ(w->CreatePicture(f.owner->GetResource("button", 0), 0, 0), w->GetId());
  EXPECT_STREQ(w->GetKindLabel(), "[图片]");
  EXPECT_EQ(w->GetWidthInt(), 40);
  EXPECT_EQ(w->GetHeightInt(), 20);
  EXPECT_NE(w->GetBodyId(), w->GetId());
  EXPECT_EQ(w->GetBody()->FindHandler(19840325), nullptr);
  EngineMessage m;
  w->OnMessage(&MakeEngineMessage(m, static_cast<int>(w->GetId()), kEvContainerResized, 300, 200));
  EXPECT_EQ(w->w, 300);
  EXPECT_EQ(w->h, 200);
}

TEST_F(CheckBoxTest, WidgetButtonPostsItsTextAndShowsTheHand) {
  auto* w = f.Make<CLmWidget>();
  w->CreateButton("button", static_cast<int>(f.owner->GetId()), 30, 0);
  EXPECT_STREQ(w->GetKindLabel(), "[按钮]");
  EXPECT_EQ(w->GetWidthInt(), 30);
  auto* p = static_cast<CLmPicture*>(w->GetBody());
  w->SetText("cmd");
  f.Input(p, 19840325);
  EXPECT_EQ(p->GetFrame(), 1);
  EXPECT_EQ(f.host.cursors, std::vector<LmCursorHandle>{kLmHandCursor});
  f.Input(p, 19840328);
  EXPECT_EQ(p->GetFrame(), 2);
  f.Input(p, 19840330);
  EXPECT_EQ(p->GetFrame(), 1);
  // The click was made by the last input, but nothing arrives until the Run below.
  EXPECT_TRUE(f.owner->received.empty());
  f.Run();
  ASSERT_EQ(f.Codes(f.owner), std::vector<int>{kEvClicked});
  // The message carries the text as a pointer in an integer parameter, hence the cast back.
  EXPECT_STREQ(reinterpret_cast<const char*>(f.owner->received[0].param1), "cmd");
  w->SetEnabled(false);
  EXPECT_EQ(p->GetFrame(), 3);
  EXPECT_FALSE(p->IsInputActive());
  w->SetEnabled(true);
  EXPECT_EQ(p->GetFrame(), 1);
  EXPECT_TRUE(p->IsInputActive());

  // Empty text still posts; a widget without a target delivers nothing.
  w->SetText("");
  f.Input(p, 19840330);
  auto* lone = f.Make<CLmWidget>();
  lone->CreateButton("button", 0, 0, 0);
  f.Input(lone->GetBody(), 19840330);
  f.Run();
  // One message came from "cmd" and one from the empty text; the widget with target 0 added none.
  ASSERT_EQ(f.owner->received.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.owner->received[1].param1), "");
}

TEST_F(CheckBoxTest, WidgetAnimationLoopsUntilDeleted) {
  OwnedImage anim;
  OwnedImage::Make32(anim, 8, 8, 3, [](int, int, int) { return 0xFF000000u; });
  anim.SetDurations({40, 40, 40});
  f.painter->images["anim"] = &anim.desc;
  auto* w = f.Make<CLmWidget>();
  w->CreateAnimation("anim", 0, 0);
  EXPECT_STREQ(w->GetKindLabel(), "[动画]");
  auto* p = static_cast<CLmPicture*>(w->GetBody());
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 60; ++i) {
    f.Run(10);
    // The remainder keeps the index inside the three counters. The 60 steps cover 600, several
    // passes of 3 x 40 = 120, so each frame gets its turn.
    ++seen[static_cast<std::size_t>(p->GetFrame() % 3)];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GE(f.registry->GetEventCount(), 1);
  f.registry->DeleteObject(w->GetId());
  // The event count is checked after one more update following the deletion.
  f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), 0);
}

}  // namespace
