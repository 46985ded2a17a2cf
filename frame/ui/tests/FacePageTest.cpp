// The face picker: paging, page buttons, hover highlight and preview placement, picks to
// "SubSystem".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/FacePage.h"

namespace {

class FacePageTest : public ::testing::Test {
 protected:
  FacePageTest() {
    OwnedImage::Make32(face, 32, 32, 2, [](int, int, int) { return 0xFF00FF00u; });
    f.painter->images["kdfs01"] = &face.desc;
    f.painter->images["kdf01"] = &face.desc;
    f.painter->images["kdf向前翻页"] = &f.button.desc;
    f.painter->images["kdf向后翻页"] = &f.button.desc;
    sub = f.Make<TestObject>();
    sub->SetName("SubSystem");
    sub->onMessage = [this](const EngineMessage& m) {
      picks.push_back({m.code, std::string(reinterpret_cast<const char*>(m.param1))});
    };
  }
  // 10 x 8 cells of 36 px: 360 x 288, top-left at (100, 100).
  CFacePage* MakePage(int faces) {
    auto* page = f.Make<CFacePage>();
    page->Create(10, 8, 32, 2);
    page->MoveTo(280, 244);
    page->Show();
    for (int i = 0; i < faces; ++i) page->AddFace("01", ("#" + std::to_string(i)).c_str(), i);
    page->SetGrid(10, 8);
    return page;
  }
  // A pointer event at (x, y) relative to the picker's top-left corner.
  void At(CFacePage* page, int code, int x, int y) {
    f.Input(page->GetGrid(), code, static_cast<int>(page->GetLeft()) + x, static_cast<int>(page->GetTop()) + y);
  }

  struct Pick {
    int code;
    std::string text;
  };
  WidgetFixture f;
  OwnedImage face;
  TestObject* sub = nullptr;
  std::vector<Pick> picks;
};

TEST_F(FacePageTest, PagesHold78FacesAndTheButtonsStayInRange) {
  CFacePage* page = MakePage(78);
  EXPECT_EQ(page->GetLeft(), 100);
  EXPECT_EQ(page->GetPageCount(), 2);  // the second page empty
  EXPECT_FALSE(page->GetBackButton()->GetBody()->IsInputActive());
  EXPECT_TRUE(page->GetForwardButton()->GetBody()->IsInputActive());
  CFacePage* more = MakePage(79);
  EXPECT_EQ(more->GetPageCount(), 2);
  EngineMessage m;
  more->OnMessage(&MakeEngineMessage(m, 0, 19840385, 0, 0));
  EXPECT_EQ(more->GetPage(), 1);
  more->OnMessage(&MakeEngineMessage(m, 0, 19840385, 0, 0));
  EXPECT_EQ(more->GetPage(), 1);  // not past the last
  EXPECT_FALSE(more->GetForwardButton()->GetBody()->IsInputActive());
  At(more, 19840328, 5, 5);  // the 79th face is the first of page 2
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].code, 80000064);
  EXPECT_EQ(picks[0].text, "#78");
  more->OnMessage(&MakeEngineMessage(m, 0, 19840384, 0, 0));
  more->OnMessage(&MakeEngineMessage(m, 0, 19840384, 0, 0));
  EXPECT_EQ(more->GetPage(), 0);
}

TEST_F(FacePageTest, HoverHighlightsFacesAndPlacesThePreview) {
  CFacePage* page = MakePage(20);
  At(page, 19840327, 40, 5);  // cell 1: column 1, a left column
  ASSERT_NE(page->GetPreview(), nullptr);
  EXPECT_TRUE(page->GetHighlight()->IsShown());
  EXPECT_EQ(page->GetHighlight()->GetX(), 100 + 36 + 18);
  EXPECT_TRUE(page->GetPreview()->IsShown());
  EXPECT_EQ(page->GetPreview()->GetX(), 460 - 18);  // right-hand corner over columns 0-2
  EXPECT_EQ(page->GetPreview()->GetY(), 100 + 36);
  At(page, 19840327, 36 * 5 + 3, 3);  // column 5
  EXPECT_EQ(page->GetPreview()->GetX(), 100 + 18);
  At(page, 19840327, 36 * 5 + 3, 36 * 2 + 3);  // cell 25: no face
  EXPECT_FALSE(page->GetHighlight()->IsShown());
  EXPECT_FALSE(page->GetPreview()->IsShown());
  At(page, 19840327, 36 * 8 + 3, 36 * 7 + 3);  // back button cell
  EXPECT_FALSE(page->GetHighlight()->IsShown());
  At(page, 19840327, -50, -50);  // outside the grid: no cell at all
  EXPECT_FALSE(page->GetHighlight()->IsShown());
}

TEST_F(FacePageTest, PicksGoToTheSystemBarOnlyForFaces) {
  CFacePage* page = MakePage(20);
  At(page, 19840328, 36 * 8 + 1, 36 * 7 + 1);  // the back button's cell outside the button
  At(page, 19840328, 36 * 5 + 3, 36 * 2 + 3);  // empty cell
  At(page, 19840328, 1000, 1000);              // beyond the grid
  EXPECT_TRUE(picks.empty());
  ASSERT_GE(f.registry->PaintIndex(page->GetGrid()->GetId()), 0);
  At(page, 19840332, 36 * 2 + 3, 36 + 3);  // right button: cell 12
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].code, 80000065);
  EXPECT_EQ(picks[0].text, "#12");
  EXPECT_FALSE(page->IsShown());
  // Hidden is not enough: the grid must leave the screen too, or it stays drawn and clickable.
  EXPECT_EQ(f.registry->PaintIndex(page->GetGrid()->GetId()), -1);
}

}  // namespace
