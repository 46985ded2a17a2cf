// The settings board: boxes change only the board until OK; cancel puts them back.
#include <gtest/gtest.h>

#include "cardgame/zelk/ZelkSetBoard.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/tests/WidgetTestSupport.h"

namespace {

// Drives the settings board through message codes and clicks, then compares its boxes with the
// ZelkSettings it was given. The settings are filled with 1, 0, 0, 1 before the board is built, so
// the boxes can be seen to follow them. Toggles should alter the boxes alone; OK, 19840378, writes
// them to the settings and tells the view named MainGame, while cancel, 19840379, restores them.
class SetBoardTest : public ::testing::Test {
 protected:
  SetBoardTest() {
    OwnedImage::Make32(background, 300, 220, 1, [](int, int, int) { return 0xFF202020u; });
    OwnedImage::Make32(box, 16, 16, 2, [](int fr, int, int) { return fr ? 0xFF00FF00u : 0xFF000000u; });
    f.painter->images["bit_gamesetboard"] = &background.desc;
    f.painter->images["复选框"] = &box.desc;
    settings.soundEffect = 1;
    settings.music = 0;
    settings.rejectPassSound = 0;
    settings.rejectKanPaiAsk = 1;
    board = new CZelkSetBoard(&settings);
    f.owner->RegisterObject(board);
    board->OnCreate();
    board->Show();
    view = f.Make<TestObject>();
    view->SetName("MainGame");
  }
  void Send(int code) {
    EngineMessage m;
    board->OnMessage(&MakeEngineMessage(m, 0, code, 0, 0));
  }

  WidgetFixture f;
  OwnedImage background, box;
  ZelkSettings settings;
  CZelkSetBoard* board = nullptr;
  TestObject* view = nullptr;
};

TEST_F(SetBoardTest, BoxesStartFromTheSettings) {
  EXPECT_EQ(board->GetSoundBox()->GetChecked(), 1);
  EXPECT_EQ(board->GetMusicBox()->GetChecked(), 0);
  EXPECT_EQ(board->GetPassSoundBox()->GetChecked(), 0);
  EXPECT_EQ(board->GetCardViewBox()->GetChecked(), 1);
}

TEST_F(SetBoardTest, ToggledTwiceThenOkLeavesTheSettingAndStillTellsTheView) {
  // Music goes 0, 1, 0, so OK writes back the value already there, and the view must still get
  // 80000076 exactly once.
  Send(80000097);
  Send(80000097);
  Send(19840378);
  EXPECT_EQ(settings.music, 0);
  EXPECT_EQ(WidgetFixture::Codes(view), (std::vector<int>{80000076}));
  EXPECT_FALSE(board->IsShown());
}

TEST_F(SetBoardTest, OkCopiesEveryBox) {
  // The four values flip from 1, 0, 0, 1 to 0, 1, 1, 0, so a field that OK missed would keep its
  // old value and fail.
  Send(80000096);
  Send(80000097);
  Send(80000098);
  Send(80000099);
  Send(19840378);
  EXPECT_EQ(settings.soundEffect, 0);
  EXPECT_EQ(settings.music, 1);
  EXPECT_EQ(settings.rejectPassSound, 1);
  EXPECT_EQ(settings.rejectKanPaiAsk, 0);
}

TEST_F(SetBoardTest, CancelRevertsTheBoxesAndLeavesTheSettings) {
  Send(80000096);
  Send(80000099);
  Send(19840379);
  EXPECT_EQ(board->GetSoundBox()->GetChecked(), 1);
  EXPECT_EQ(board->GetCardViewBox()->GetChecked(), 1);
  EXPECT_EQ(settings.soundEffect, 1);
  EXPECT_EQ(settings.rejectKanPaiAsk, 1);
  EXPECT_TRUE(view->received.empty());
  EXPECT_FALSE(board->IsShown());
}

TEST_F(SetBoardTest, ALabelClickTogglesLikeTheBoxItself) {
  // The label takes the box from 0 to 1 and the box's own body takes it back to 0, so either click
  // must toggle exactly once.
  f.InputAt(board->GetLabel(0), 19840328);  // music row
  EXPECT_EQ(board->GetMusicBox()->GetChecked(), 1);
  f.InputAt(board->GetMusicBox()->GetBody(), 19840328);
  EXPECT_EQ(board->GetMusicBox()->GetChecked(), 0);
}

TEST_F(SetBoardTest, OkWithoutATableViewStillApplies) {
  // The view no longer answers to MainGame, and OK must still write the settings.
  view->SetName("Other");
  Send(80000096);
  Send(19840378);
  EXPECT_EQ(settings.soundEffect, 0);
  EXPECT_TRUE(view->received.empty());
}

}  // namespace
