// Message boxes: buttons, the countdown, closing once, dragging, and the boxes the scene services
// show.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

// Runs message boxes against an owner object that records what it receives, so a test learns how a
// box closed by counting the OK and cancel codes there. Clicks go to the boards of the buttons,
// and time is advanced by the test. Closing has two stages: the message is posted and the box
// counts as closing, then it fades and its id no longer resolves in the registry. Tests that
// follow a box to its end therefore keep the id and look it up again instead of relying on the
// pointer.
constexpr int kOk = 81;
constexpr int kCancel = 82;

class MessageBoxTest : public ::testing::Test {
 protected:
  // A false flag passes null, which means no such button. The two messages are locals while the
  // box posts them much later, so Create must not hold on to their addresses.
  CLmMessageBox* MakeBox(bool ok, bool cancel, int seconds) {
    auto* box = f.Make<CLmMessageBox>();
    EngineMessage okMessage, cancelMessage;
    MakeEngineMessage(okMessage, Owner(), kOk, 0, 0);
    MakeEngineMessage(cancelMessage, Owner(), kCancel, 0, 0);
    EXPECT_NE(box->Create(200, 100, ok ? &okMessage : nullptr, cancel ? &cancelMessage : nullptr, seconds), nullptr);
    box->MoveTo(400, 300);
    box->Show();
    return box;
  }
  int Owner() { return static_cast<int>(f.owner->GetId()); }
  int Count(int code) {
    int n = 0;
    for (const EngineMessage& m : f.owner->received) n += m.code == code;
    return n;
  }

  WidgetFixture f;
};

TEST_F(MessageBoxTest, ButtonsAndCountdownAreMadeAsAsked) {
  CLmMessageBox* both = MakeBox(true, true, 150);
  ASSERT_TRUE(both->GetOkButton() && both->GetCancelButton() && both->GetCountdown());
  EXPECT_EQ(both->GetOkButton()->GetText(), "确定");
  EXPECT_EQ(both->GetCancelButton()->GetText(), "取消");
  // The 150 seconds asked for are held at 99.
  EXPECT_EQ(both->GetSecondsLeft(), 99);
  EXPECT_EQ(both->GetSpareObject(), nullptr);
  EXPECT_EQ(both->GetLayer(), kLayerSystem);
  CLmMessageBox* none = MakeBox(false, false, 0);
  EXPECT_EQ(none->GetOkButton(), nullptr);
  EXPECT_EQ(none->GetCountdown(), nullptr);
  // Negative seconds mean no countdown, just as zero does.
  EXPECT_EQ(MakeBox(false, true, -5)->GetCountdown(), nullptr);
}

TEST_F(MessageBoxTest, ACountdownPostsCancelOneSecondAfterShowingZero) {
  CLmMessageBox* box = MakeBox(true, true, 2);
  const std::uint32_t id = box->GetId();
  std::vector<int> shown{box->GetSecondsLeft()};
  std::uint32_t cancelledAt = 0;
  // Two seconds show 2, 1 and 0, and the cancel follows one second after the 0, so it is due at
  // about 3000 ms. Steps of 10 ms that stop at the first cancel pin the moment down closely.
  for (std::uint32_t t = 10; t <= 4000 && !cancelledAt; t += 10) {
    f.Run(10);
    // The registry is asked first, because the box must not be read once it has been deleted.
    if (f.registry->GetObject(id) && box->GetSecondsLeft() != shown.back()) shown.push_back(box->GetSecondsLeft());
    if (Count(kCancel)) cancelledAt = t;
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 1, 0}));
  EXPECT_GE(cancelledAt, 3000u);
  EXPECT_LE(cancelledAt, 3100u);
  EXPECT_EQ(Count(kOk), 0);
  f.RunFor(600);
  EXPECT_EQ(f.registry->GetObject(id), nullptr);  // faded out and deleted
  EXPECT_EQ(Count(kCancel), 1);
}

TEST_F(MessageBoxTest, TwoQuickClicksOnOkPostOnce) {
  CLmMessageBox* box = MakeBox(true, true, 0);
  const std::uint32_t id = box->GetId();
  CLmCanvas* ok = box->GetOkButton()->GetBoard();
  // The box and its buttons survive through the fade, so the later clicks still arrive. The first
  // one decides, and the others must post nothing.
  f.InputAt(ok, 19840330);
  f.InputAt(ok, 19840330);
  f.InputAt(box->GetCancelButton()->GetBoard(), 19840330);
  EXPECT_TRUE(box->IsClosing());
  f.RunFor(600);
  EXPECT_EQ(Count(kOk), 1);
  EXPECT_EQ(Count(kCancel), 0);
  EXPECT_EQ(f.registry->GetObject(id), nullptr);
}

TEST_F(MessageBoxTest, CancelStopsTheCountdown) {
  CLmMessageBox* box = MakeBox(true, true, 1);
  f.InputAt(box->GetCancelButton()->GetBoard(), 19840330);
  EngineMessage tick;
  // A tick arriving after the cancel must not post a second one. The 2500 ms that follow go past
  // the moment when the one-second countdown would have run out by itself.
  box->OnMessage(&MakeEngineMessage(tick, static_cast<int>(box->GetId()), kEvMessageBoxTick, 0, 0));
  f.RunFor(2500);
  EXPECT_EQ(Count(kCancel), 1);
  EXPECT_EQ(Count(kOk), 0);
}

TEST_F(MessageBoxTest, DraggingTheBoardMovesEverything) {
  CLmMessageBox* box = MakeBox(true, true, 5);
  CLmCanvas* board = box->GetBoard();
  CLmObject* ok = box->GetOkButton();
  CLmObject* cancel = box->GetCancelButton();
  CLmObject* countdown = box->GetCountdown();
  const double bx = board->GetX(), okx = ok->GetX(), cy = cancel->GetY(), dx = countdown->GetX();
  EXPECT_EQ(f.InputAt(board, 19840331), 1);
  // The last two arguments are the motion. Buttons and countdown must shift by the same 7 and 3 as
  // the board.
  f.Input(board, 19840331, 0, 0, 7, 3);
  EXPECT_EQ(board->GetX(), bx + 7);
  EXPECT_EQ(ok->GetX(), okx + 7);
  EXPECT_EQ(cancel->GetY(), cy + 3);
  EXPECT_EQ(countdown->GetX(), dx + 7);
}

TEST_F(MessageBoxTest, ShowMessageBoxSizesToTheTextAndFadesInAtTheCentre) {
  EngineMessage ok;
  MakeEngineMessage(ok, Owner(), kOk, 0, 0);
  const int before = f.registry->GetObjectCount();
  EXPECT_NE(ShowMessageBox(f.owner, "short", &ok, nullptr, 0), 0u);
  CLmMessageBox* box = nullptr;
  // The call's result is only compared with zero here, so the box is found by trying ids from 1 up
  // until one is a message box.
  for (std::uint32_t id = 1; id < 200 && !box; ++id) box = dynamic_cast<CLmMessageBox*>(f.registry->GetObject(id));
  ASSERT_NE(box, nullptr);
  EXPECT_GT(f.registry->GetObjectCount(), before);
  CLmCanvas* board = box->GetBoard();
  EXPECT_EQ(board->GetCanvasWidth(), 200);
  EXPECT_EQ(board->GetWidth(), 200);
  EXPECT_EQ(box->GetX(), 400);
  EXPECT_EQ(box->GetY(), 300);
  EXPECT_EQ(box->GetOkButton()->GetX(), 400);
  EXPECT_EQ(box->GetAlpha(), 0.0);
  f.RunFor(400);
  EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);
}

TEST_F(MessageBoxTest, ATallTextWidensInStepsOfFiftyUpToFiveHundred) {
  std::string tall;
  // The line breaks are explicit, so widening the box does not make the text shorter. Only the
  // limit of 500 stops the widening, and the height grows past it.
  for (int i = 0; i < 60; ++i) tall += "line\n";
  EXPECT_NE(ShowMessageBox(f.owner, tall.c_str(), nullptr, nullptr, 0), 0u);
  CLmMessageBox* box = nullptr;
  for (std::uint32_t id = 1; id < 200 && !box; ++id) box = dynamic_cast<CLmMessageBox*>(f.registry->GetObject(id));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetBoard()->GetCanvasWidth(), 500);
  EXPECT_GT(box->GetBoard()->GetCanvasHeight(), 500);
}

TEST_F(MessageBoxTest, SystemDetailsIsABoxWithoutButtons) {
  EXPECT_NE(ShowSystemDetails(f.owner), 0u);
  CLmMessageBox* box = nullptr;
  for (std::uint32_t id = 1; id < 200 && !box; ++id) box = dynamic_cast<CLmMessageBox*>(f.registry->GetObject(id));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetBoard()->GetCanvasWidth(), 300);
  EXPECT_EQ(box->GetOkButton(), nullptr);
  EXPECT_EQ(box->GetCountdown(), nullptr);
  EXPECT_EQ(box->GetBoard()->GetPixel(150, 150), 0x8000u);
  const std::uint32_t id = box->GetId();
  // With neither buttons nor a countdown nothing ends the box by itself, so Close is called below.
  f.RunFor(2000);
  EXPECT_NE(f.registry->GetObject(id), nullptr);  // stays until closed
  box->Close();
  f.RunFor(600);
  EXPECT_EQ(f.registry->GetObject(id), nullptr);
}

}  // namespace
