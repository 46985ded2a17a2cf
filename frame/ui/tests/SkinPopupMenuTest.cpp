// The skinned popup menu: the item list and its layout, the four drawn states with icon and
// separator, enabling by click message and centred captions.
#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/SkinPopupMenu.h"

namespace {

// Captions must leave pixels behind: block glyphs cover their cells.
struct BlockFontsHolder {
  // The font object is a base class of its own so that its address can be passed to the next
  // base's constructor. As an ordinary member of MenuFixture it would not exist yet at that
  // moment.
  BlockFonts blocks;
};

// The order of the bases matters. C++ constructs them left to right, so the fonts exist before
// ImageFixture receives their address, and they are destroyed after it.
struct MenuFixture : BlockFontsHolder, ImageFixture {
  MenuFixture() : ImageFixture(&blocks) {}
  template <class T>
  T* Make() {
    // Registration comes before any other call on the object, because the tests find and message
    // widgets through the owner's registry.
    auto* object = new T;
    owner->RegisterObject(object);
    return object;
  }
  // Pointer event `code` on `on`, dispatched through its handler table.
  void Input(CLmObject* on, int code) {
    // The event carries the object's own GetX and GetY. For these widgets that is the centre, as
    // the layout test shows, so the point lies inside the object.
    LmWidgetInput event{};
    event.x = static_cast<int>(on->GetX());
    event.y = static_cast<int>(on->GetY());
    int index = 0, n = 0;
    // NextHandler advances the index it is given and ends the walk with null. The limit of 16 ends
    // the loop even if a handler table keeps yielding entries.
    for (const EngineMessage* m = on->NextHandler(static_cast<std::uint32_t>(code), index); m && n < 16;
         m = on->NextHandler(static_cast<std::uint32_t>(code), index), ++n) {
      // The handler entry is copied so that the event pointer is never stored in the table. A
      // param2 that is already set is kept. The event lives on this stack frame, so its address is
      // good only during Dispatch.
      EngineMessage copy = *m;
      if (copy.param2 == 0) copy.param2 = reinterpret_cast<LmParam>(&event);
      registry->Dispatch(&copy);
    }
  }
  RecordingWidgetHost host;
};

class SkinPopupMenuTest : public ::testing::Test {
 protected:
  CSkinPopupMenu* MakeMenu() {
    auto* menu = f.Make<CSkinPopupMenu>();
    // Items are 100 wide and 20 high, with a font size of 12. The pixel positions and caption
    // offsets expected below are worked out from these three numbers.
    menu->Create(100, 20, 12, 0xFFFFFF);
    menu->MoveTo(200, 200);
    menu->Show();
    return menu;
  }
  EngineMessage Click(int code) {
    // The target and code pair is what identifies an item later: EnableItem is given the owner's
    // id and 502 and must find the item built from this message.
    EngineMessage m;
    return MakeEngineMessage(m, static_cast<int>(f.owner->GetId()), code, 0, 0);
  }
  // Pixels within a rounding step of `colour` in every channel (blended text may be one off).
  static int Count(CLmCanvas* c, std::uint32_t colour) {
    // Compares the three low bytes one by one and allows a difference of 2: 0xFD passes for 0xFF,
    // 0xFC does not. The top byte is ignored.
    auto near = [](std::uint32_t a, std::uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
      }
      return true;
    };
    int n = 0;
    for (int y = 0; y < c->GetCanvasHeight(); ++y)
      for (int x = 0; x < c->GetCanvasWidth(); ++x) n += near(c->GetPixel(x, y), colour);
    return n;
  }

  MenuFixture f;
};

TEST_F(SkinPopupMenuTest, ItemsAreListedInAddingOrderAndLaidOutInTheBorderedBody) {
  CSkinPopupMenu* menu = MakeMenu();
  EXPECT_FALSE(menu->MarkLastItem());  // empty: nothing changes
  EXPECT_EQ(menu->GetItem(0), nullptr);
  // The two items get different codes, so that disabling one by its code cannot touch the other.
  const EngineMessage a = Click(501), b = Click(502);
  CSkinMenuItem* first = menu->AddItem("详细资料", &a, 0, 0, 0);
  CSkinMenuItem* second = menu->AddItem("呼叫玩家", &b, 0, 0, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(menu->GetItem(0), first);
  EXPECT_EQ(menu->GetItem(1), second);
  EXPECT_EQ(menu->GetItem(2), nullptr);
  EXPECT_EQ(menu->GetItem(-1), nullptr);
  EXPECT_EQ(menu->FindItem("呼叫玩家"), second);
  // A search needs the whole caption; a leading part of it finds nothing.
  EXPECT_EQ(menu->FindItem("呼叫"), nullptr);
  EXPECT_EQ(second->GetText(), "呼叫玩家");

  auto* body = dynamic_cast<CLmCanvas*>(menu->GetBody());
  ASSERT_NE(body, nullptr);
  // A border of 2 runs round the items: 100 + 2 * 2 = 104 wide, and two rows of 20 plus 2 * 2 = 44
  // high.
  EXPECT_EQ(body->GetCanvasWidth(), 104);
  EXPECT_EQ(body->GetCanvasHeight(), 44);
  EXPECT_EQ(body->GetPixel(0, 0), 0u);
  // Positions are centres, so half an item (50 and 10) is added to the border of 2. The second
  // item lies one row of 20 lower.
  EXPECT_EQ(first->GetX(), body->GetLeft() + 50 + 2);
  EXPECT_EQ(first->GetY(), body->GetTop() + 10 + 2);
  EXPECT_EQ(second->GetY(), body->GetTop() + 10 + 2 + 20);

  EXPECT_TRUE(menu->MarkLastItem());
  EXPECT_FALSE(first->HasSeparator());
  EXPECT_TRUE(second->HasSeparator());
  CLmCanvas* board = second->GetBoard();
  // The separator takes the last two rows of the 20 high board, a grey one at 18 and a white one
  // at 19.
  EXPECT_EQ(board->GetPixel(50, 18), 0xA0A0A0u);
  EXPECT_EQ(board->GetPixel(50, 19), 0xFFFFFFu);
  EXPECT_EQ(board->GetPixel(2, 18), 0xF0F0F0u);  // inside the inset

  menu->EnableItem(static_cast<int>(f.owner->GetId()), 502, false);
  EXPECT_FALSE(second->GetBoard()->IsInputActive());
  EXPECT_TRUE(first->GetBoard()->IsInputActive());
  menu->SetBorderColour(0x0000FF);
  // The body pointer was fetched before the colour change, so this also shows that the border is
  // repainted on the same canvas without a further call.
  EXPECT_EQ(body->GetPixel(0, 0), 0x0000FFu);
}

TEST_F(SkinPopupMenuTest, TheFourStatesUseTheirFacesAndPressedWithoutAFaceInverts) {
  CSkinPopupMenu* menu = MakeMenu();
  const EngineMessage a = Click(501);
  // The red caption colour differs from the faces used here, so counting red pixels finds text and
  // nothing else.
  CSkinMenuItem* item = menu->AddItem("保 险 箱", &a, 0x0000FF, 0, 0);
  CLmCanvas* board = item->GetBoard();
  EXPECT_EQ(board->GetPixel(1, 1), 0xF0F0F0u);
  EXPECT_GT(Count(board, 0x0000FF), 0);  // the caption
  item->Redraw(1);
  EXPECT_EQ(board->GetPixel(1, 1), 0xCBDADCu);
  // Goes back to the normal face first, so the inverted value follows from 0xF0F0F0: each channel
  // becomes 0xFF - 0xF0 = 0x0F.
  item->Redraw(0);
  item->Redraw(2);
  EXPECT_EQ(board->GetPixel(1, 1), 0x0F0F0Fu);  // inverted
  EXPECT_EQ(Count(board, 0x0000FF), 0);         // no caption drawn
  item->Redraw(3);
  // The fading is a property of the board rather than of its pixels, so leaving state 3 has to put
  // the alpha back to 1.0.
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 0.3);
  item->Redraw(0);
  EXPECT_DOUBLE_EQ(board->GetAlpha(), 1.0);

  menu->SetItemColours(0x101010, 0x202020, 0x303030);
  // New colours show at once, without a call to Redraw. With a pressed face other than 0, state 2
  // paints that face instead of inverting.
  EXPECT_EQ(board->GetPixel(1, 1), 0x101010u);
  item->Redraw(2);
  EXPECT_EQ(board->GetPixel(1, 1), 0x303030u);
  EXPECT_GT(Count(board, 0xFFFFFF), 0);  // a white caption on the pressed face

  // Pointer events reach the item's states through its board.
  menu->SetItemColours(0xF0F0F0, 0xCBDADC, 0);
  f.Input(board, 19840325);
  EXPECT_EQ(board->GetPixel(1, 1), 0xCBDADCu);
  f.Input(board, 19840326);
  EXPECT_EQ(board->GetPixel(1, 1), 0xF0F0F0u);
}

TEST_F(SkinPopupMenuTest, IconsAreCappedAt24AndCaptionsCentreByByteLength) {
  CSkinPopupMenu* menu = MakeMenu();
  const EngineMessage a = Click(501);
  CSkinMenuItem* item = menu->AddItem("ab", &a, 0, 0, 0);
  OwnedImage tall, small;
  OwnedImage::Make32(tall, 30, 30, 1, [](int, int, int) { return 0xFF00FF00u; });
  OwnedImage::Make32(small, 16, 16, 1, [](int, int, int) { return 0xFF00FF00u; });
  // The reported size is 24 with no icon, the icon's own size when smaller (16), and 24 for the
  // image of 30.
  EXPECT_EQ(item->GetIconSize(), 24);  // no icon
  item->SetIcon(small.Ref());
  EXPECT_EQ(item->GetIconSize(), 16);
  item->SetIcon(tall.Ref());
  EXPECT_EQ(item->GetIconSize(), 24);

  // An item 40 high so the 24 x 24 icon fits: drawn at ((40 - 24) / 2, (40 - 24) / 2).
  auto* big = f.Make<CSkinPopupMenu>();
  big->Create(100, 40, 12, 0xFFFFFF);
  CSkinMenuItem* iconItem = big->AddItem("x", &a, 0, 0, 0);
  iconItem->SetIcon(tall.Ref());
  iconItem->Redraw(0);
  CLmCanvas* board = iconItem->GetBoard();
  // The icon covers pixels 8 to 8 + 24 - 1 = 31 in both directions. The probes sit on both corners
  // and one pixel outside, where the face colour must remain.
  EXPECT_NE(board->GetPixel(8, 8), 0xF0F0F0u);
  EXPECT_EQ(board->GetPixel(7, 8), 0xF0F0F0u);
  EXPECT_NE(board->GetPixel(31, 31), 0xF0F0F0u);
  EXPECT_EQ(board->GetPixel(32, 31), 0xF0F0F0u);
  EXPECT_EQ(board->GetPixel(8, 32), 0xF0F0F0u);

  EXPECT_EQ(item->SetCaptionX(0), 40);  // ignored unless positive
  CSkinMenuItem* wide = menu->AddItem("保 险 箱", &a, 0, 0, 0);  // 8 bytes
  menu->CenterCaptions();
  // A byte counts as half the font size, so a two-byte character takes a full one. The 8 bytes
  // give (100 - 48) / 2 = 26, the 2 bytes of "ab" give (100 - 12) / 2 = 44.
  EXPECT_EQ(wide->GetCaptionX(), (100 - 12 * 8 / 2) / 2);
  EXPECT_EQ(item->GetCaptionX(), (100 - 12 * 2 / 2) / 2);
}

}  // namespace
