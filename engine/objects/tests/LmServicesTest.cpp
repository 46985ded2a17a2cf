// Scene-object services: images from the painter, the background, input routing, creation,
// shadows and the two overlays.
#include <gtest/gtest.h>

#include "engine/objects/InputState.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/tests/ImageTestSupport.h"
#include "engine/runtime/tests/CoreTestSupport.h"

namespace {

// Exercises what a scene object passes on to other modules: it takes images and background draws
// from the painter, sends hooks, focus and cursors to the input module, and makes pictures,
// canvases, boxes and overlays in the registry. The tests call these through the fixture's
// registered owner and then read what the fakes recorded or what the registry now holds. Services
// that need an input module load a fake one first, and the overlays that change over time need
// updates from the fixture. An object that was never registered gets empty results from the same
// calls.
class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    OwnedImage::Make32(card, 20, 10, 1, [](int, int, int) { return 0xFF000000u; });
    f.painter->images["card"] = &card.desc;
  }
  // Declared before the fixture so that it is destroyed after it: the painter's image map holds a
  // pointer to this image's descriptor. The owner pointer is read from the fixture, so it has to
  // come after both.
  OwnedImage card;
  ImageFixture f;
  TestObject* s = f.owner;
};

TEST_F(ServicesTest, ResourcesComeFromThePainterAndAMissingOneIsEmpty) {
  ImageRef r = s->GetResource("card", 3);
  EXPECT_EQ(r.image, &card.desc);
  EXPECT_EQ(r.width, 20);
  // The same variable still holds the card's data here, so the null image and zero serial show
  // that a failed lookup returns an empty reference.
  r = s->GetResource("nothing", 0);
  EXPECT_EQ(r.image, nullptr);
  EXPECT_EQ(r.serial, 0u);
  EXPECT_EQ(s->GetResource(nullptr, 0).image, nullptr);
  EXPECT_EQ(s->SaveImageAsPps("nothing", "unused.pps"), 0);
  EXPECT_EQ(s->FreeImage("card", false), 1);
  EXPECT_EQ(f.painter->freedNames, std::vector<std::string>{"card"});
  EXPECT_EQ(s->GetScreenWidth(), 800);
  EXPECT_EQ(s->GetScreenHeight(), 600);
}

// Peer markup may name the same missing image on every redraw: one line per name.
TEST_F(ServicesTest, AMissingResourceIsLoggedOncePerName) {
  LogFixture logs;
  s->GetResource("ghost-a", 0);
  // Differs from the first request only in its number, so the repeat must be recognised by name
  // alone.
  s->GetResource("ghost-a", 1);
  s->GetResource("ghost-b", 0);
  const std::string log = logs.RunLog();
  const std::string line = "res \"ghost-a\" does not exists!";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
  EXPECT_NE(log.find("res \"ghost-b\" does not exists!"), std::string::npos);
}

TEST_F(ServicesTest, BackgroundDrawsTakeTheScreenSizeForEmptySizes) {
  const ImageRef r = s->GetResource("card", 0);
  // Zero and a negative size both count as empty: width 0 becomes 800 and height -3 becomes 600,
  // while the angle passes through unchanged.
  s->DrawBackgroundImage(r, 5, 6, 0, -3, 45.0);
  s->DrawBackgroundImage(r, 5, 6, 30, 40, 0.0);
  s->FillBackground(0x123456);
  ASSERT_EQ(f.painter->backgrounds.size(), 2u);
  EXPECT_EQ(f.painter->backgrounds[0].width, 800);
  EXPECT_EQ(f.painter->backgrounds[0].height, 600);
  EXPECT_EQ(f.painter->backgrounds[0].angle, 45.0);
  EXPECT_EQ(f.painter->backgrounds[1].width, 30);
  EXPECT_EQ(f.painter->fills, std::vector<std::uint32_t>{0x123456});
}

TEST_F(ServicesTest, InputRoutingReachesTheInputModule) {
  auto* input = new FakeInputModule;
  f.core.LoadModule(input, true, false);
  EngineMessage m;
  MakeEngineMessage(m, 5, 6, 0, 0);
  s->AddHookHandler(19840325, m);
  s->AddInputHookHandler(19840326, m);
  // Removal goes by message code. One hook was added through each of the two calls, so a single
  // one is left.
  s->RemoveInputHookHandler(19840325);
  EXPECT_EQ(input->hooks.size(), 1u);
  EXPECT_EQ(s->SetHookObject(7), 0u);
  // Both setters work on one slot and return the id it held before: first 0, then the 7 set by the
  // line above.
  EXPECT_EQ(s->SetInputHook(8), 7u);
  s->SetModalObject(9);
  s->SetFocusObject(10);
  s->RefreshHover();
  s->ShowCursor(0);
  EXPECT_EQ(input->modal, 9u);
  EXPECT_EQ(input->focus, 10u);
  EXPECT_EQ(input->hovers, 1);
  EXPECT_EQ(input->cursorShown, 0);

  input->state.x = 12;
  input->state.hovered = 4;
  InputState state;
  s->GetInputState(state);
  EXPECT_EQ(state.x, 12);
  EXPECT_EQ(state.hovered, 4);
}

// Only a file the input module could load becomes the cursor; a failed load keeps the old one.
TEST_F(ServicesTest, CursorHandlesAndFilesReachTheInputModule) {
  auto* input = new FakeInputModule;
  f.core.LoadModule(input, true, false);
  input->loadable = "skin/busy.cur";
  s->SetCursorHandle(kLmHandCursor);
  s->LoadCursorFile("skin/missing.cur");
  s->LoadCursorFile("skin/busy.cur");
  // A null name is dropped before any load is tried, so the list of loads below has two entries,
  // not three.
  s->LoadCursorFile(nullptr);
  EXPECT_EQ(input->cursors, (std::vector<LmCursorHandle>{kLmHandCursor, input->fileCursor}));
  EXPECT_EQ(input->loads, (std::vector<std::string>{"skin/missing.cur", "skin/busy.cur"}));
}

TEST_F(ServicesTest, MessageBoxAndSystemDetailsAreBoxesOfTheOwner) {
  auto boxes = [&] {
    int n = 0;
    // Boxes are counted by walking the ids, as a cast from an empty slot yields null and adds
    // nothing. The count holds only while the ids stay below 400.
    for (std::uint32_t id = 1; id < 400; ++id) n += dynamic_cast<CLmMessageBox*>(f.registry->GetObject(id)) != nullptr;
    return n;
  };
  EngineMessage ok;
  MakeEngineMessage(ok, static_cast<int>(s->GetId()), 80000001, 0, 0);
  EXPECT_NE(s->ShowMessageBox("hello", &ok, nullptr, 3), 0u);
  EXPECT_EQ(boxes(), 1);
  EXPECT_NE(s->ShowSystemDetails(), 0u);
  EXPECT_EQ(boxes(), 2);
}

TEST_F(ServicesTest, AnUnregisteredObjectGetsNothing) {
  TestObject loose;
  EXPECT_EQ(loose.GetResource("card", 0).image, nullptr);
  EXPECT_EQ(loose.NewPicture(card.Ref()), nullptr);
  EXPECT_EQ(loose.NewCanvas(4, 4, 0), nullptr);
  EXPECT_EQ(loose.GetScreenWidth(), 0);
  EXPECT_EQ(loose.SetHookObject(3), 0u);
  EXPECT_EQ(loose.ShowSystemBoard("x", 0), 0u);
  EXPECT_EQ(loose.ShowMessageBox("x", nullptr, nullptr, 0), 0u);
  EXPECT_EQ(loose.ShowSystemDetails(), 0u);
  InputState state;
  // Preset to a nonzero value so that the check can tell a cleared state from one left untouched.
  state.x = 9;
  loose.GetInputState(state);
  EXPECT_EQ(state.x, 0);
  loose.SetCursorHandle(kLmHandCursor);
  loose.LoadCursorFile("any.cur");
  EXPECT_FALSE(loose.LoadResourcePack("none.kdr"));
  loose.ToggleSystemNote(true);
}

TEST_F(ServicesTest, NewPictureAndCanvasAreRegistered) {
  CLmPicture* p = s->NewPicture(s->GetResource("card", 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(f.registry->GetObject(p->GetId()), p);
  EXPECT_DOUBLE_EQ(p->GetWidth(), 20.0);
  CLmCanvas* c = s->NewCanvas(8, 4, 0x00FF00);
  ASSERT_NE(c, nullptr);
  // The green fill differs from the colour key, so the new canvas starts out opaque.
  EXPECT_EQ(c->GetPixelAlpha(0, 0), 255);
  EXPECT_EQ(c->GetColourKey(), 0xFF00FFu);
}

TEST_F(ServicesTest, ShadowBoardIsABlurredCopyOfTheAlphaThatFollowsTheObject) {
  CLmPicture* p = s->NewPicture(s->GetResource("card", 0));
  p->MoveTo(110, 105);  // left 100, top 100
  p->Show();
  CLmCanvas* shadow = s->NewShadowBoard(p);
  ASSERT_NE(shadow, nullptr);
  // One pixel wider than the 20 x 10 card on every side, which gives the blur room to spread.
  EXPECT_EQ(shadow->GetCanvasWidth(), 22);
  EXPECT_EQ(shadow->GetCanvasHeight(), 12);
  EXPECT_DOUBLE_EQ(shadow->GetX(), 100 + 10 + 2.0);
  EXPECT_DOUBLE_EQ(shadow->GetY(), 100 + 5 + 2.0);
  EXPECT_LT(shadow->GetZ(), p->GetZ());
  EXPECT_TRUE(shadow->IsShown());
  EXPECT_TRUE(p->HasChild(shadow->GetId()));
  // The averages use integer division: 255 / 4 gives 63 here, and 255 * 3 / 6 gives 127 on the
  // edge below. Neighbours outside the canvas are left out of the divisor.
  EXPECT_EQ(shadow->GetPixelAlpha(0, 0), 255 / 4);      // a corner: 4 values, one opaque
  EXPECT_EQ(shadow->GetPixelAlpha(5, 0), 255 * 3 / 6);  // an edge: 6 values, three opaque
  EXPECT_EQ(shadow->GetPixelAlpha(5, 5), 255);
  EXPECT_EQ(shadow->GetPixel(5, 5), 0u);
  // The shadow is a child of the picture, so its centre moves along from 112 to 122.
  p->MoveBy(10, 0);
  EXPECT_DOUBLE_EQ(shadow->GetX(), 122.0);
  EXPECT_EQ(s->NewShadowBoard(nullptr), nullptr);
}

TEST_F(ServicesTest, ShadowReadsTheShownPartThroughItsSourceOffset) {
  OwnedImage sheet;
  // Only the right half is opaque; the picture shows that half.
  OwnedImage::Make32(sheet, 8, 4, 1, [](int, int x, int) { return x >= 4 ? 0xFF000000u : 0u; });
  ImageRef r = sheet.Ref();
  r.sourceX = 4, r.width = 4;
  CLmPicture* p = s->NewPicture(r);
  CLmCanvas* shadow = s->NewShadowBoard(p);
  ASSERT_NE(shadow, nullptr);
  // With the one-pixel margin, this averages picture columns 0 to 2, which are sheet columns 4 to
  // 6 and all opaque. Without the source offset it would read the transparent half and give 0.
  EXPECT_EQ(shadow->GetPixelAlpha(2, 2), 255);
}

TEST_F(ServicesTest, SystemBoardIsSizedToItsTextFadesInAndHidesAfterItsSeconds) {
  EXPECT_NE(s->ShowSystemBoard("abcd", 0), 0u);
  auto* board = dynamic_cast<CLmCanvas*>(s->FindSystemBoard());
  ASSERT_NE(board, nullptr);
  // Each character counts 7.5 px and the margins 20, so four characters make 30 + 20 = 50.
  EXPECT_EQ(board->GetCanvasWidth(), 4 * 15 / 2 + 20);
  EXPECT_DOUBLE_EQ(board->GetX(), 400.0);
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 0.0);
  for (int i = 0; i < 20; ++i) f.Run();
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 1.0);
  EXPECT_TRUE(board->IsShown());
  const std::string longText(200, 'x');  // capped at half the screen
  // The text alone would need 1500 px, so the cap of 400 applies before the margins are added. The
  // board already on screen is resized, not replaced.
  s->ShowSystemBoard(longText.c_str(), 1);
  EXPECT_EQ(s->FindSystemBoard(), board);
  EXPECT_EQ(board->GetCanvasWidth(), 400 + 20);
  // Forty updates of 50 add up to 2000, enough for the one second given above to run out.
  for (int i = 0; i < 40; ++i) f.Run(50);
  EXPECT_FALSE(board->IsShown());
  s->ShowSystemBoard(nullptr, 0);  // shown again as it was
  EXPECT_TRUE(board->IsShown());
  EXPECT_EQ(board->GetCanvasWidth(), 420);
  s->HideSystemBoard();
  EXPECT_FALSE(board->IsShown());
}

TEST_F(ServicesTest, TogglingTheNoteTwiceLeavesOneRefresh) {
  // Taken as a baseline, since the test needs only the difference the note makes.
  const int before = f.registry->GetEventCount();
  s->ToggleSystemNote(true);
  s->ToggleSystemNote(true);
  EXPECT_EQ(f.registry->GetEventCount(), before + 1);
  CLmObject* note = s->FindObjectByName("object_systemnote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->IsShown());
  f.Run();
  s->ToggleSystemNote(false);
  EXPECT_FALSE(note->IsShown());
  // The count is read after one more update, so the refresh need not be gone the moment the note
  // is hidden.
  f.Run();
  EXPECT_EQ(f.registry->GetEventCount(), before);
}

}  // namespace
