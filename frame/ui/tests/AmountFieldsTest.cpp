// Amount fields: the digit filter, the bold line's length limit, the skinned background and the
// combo field's list of recent amounts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/AmountFields.h"

namespace {

bool Near(std::uint32_t pixel, std::uint32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

class AmountFieldsTest : public ::testing::Test {
 protected:
  AmountFieldsTest() {
    SetLmRichHost(&rich);
    // 20 x 24: left half red, the 2-pixel middle column green, the rest blue (0xAARRGGBB).
    OwnedImage::Make32(background, 20, 24, 1, [](int, int x, int) {
      return x < 10 ? 0xFFFF0000u : x < 12 ? 0xFF00FF00u : 0xFF0000FFu;
    });
    OwnedImage::Make32(drop, 16, 16, 1, [](int, int, int) { return 0xFF808080u; });
    f.painter->images["InputBoxBkg"] = &background.desc;
    f.painter->images["btnQuickChat"] = &drop.desc;
  }
  ~AmountFieldsTest() override { SetLmRichHost(nullptr); }

  // A typed character as the input module delivers it: the key's code and the character.
  static void Type(CBoldInputLine* line, std::uint32_t vk, char c) {
    InputState state;
    state.keyDown = vk;
    state.character[0] = static_cast<unsigned char>(c);
    EngineMessage m;
    line->OnMessage(&MakeEngineMessage(m, static_cast<int>(line->GetId()), 19840347, 0,
                                       reinterpret_cast<LmParam>(&state)));
  }
  template <class T>
  T* MakeField(int width) {
    auto* field = f.Make<T>();
    field->MoveTo(400, 300);
    field->Show();
    field->Create(width);
    return field;
  }

  WidgetFixture f;
  CLmMemoryRichHost rich;
  OwnedImage background, drop;
};

TEST_F(AmountFieldsTest, OnlyDigitKeysTypeAndTheTextIsBold) {
  CSkinInputField* field = MakeField<CSkinInputField>(100);
  CBoldInputLine* line = field->GetLine();
  ASSERT_NE(line, nullptr);
  struct Case {
    std::uint32_t vk;
    char c;
    bool taken;
  } cases[] = {
      {0x31, '1', true},   // main row
      {0x69, '9', true},   // numeric pad
      {0x60, '0', true},
      {0x41, 'a', false},  // a letter
      {0x31, '!', false},  // shifted digit key types a symbol
      {0xBE, '.', false},
      {0x6E, '.', false},  // pad decimal point
  };
  std::string expected;
  for (const Case& c : cases) {
    Type(line, c.vk, c.c);
    if (c.taken) expected += c.c;
    EXPECT_EQ(field->GetText(), expected) << c.vk;
  }
  for (RichTextNode* n = line->GetFirstNode(); n; n = n->next) EXPECT_TRUE(n->flags & kNodeBold);
}

TEST_F(AmountFieldsTest, TheMaximumLengthKeepsTheLatestDigits) {
  CSkinInputField* field = MakeField<CSkinInputField>(100);
  field->SetMaxLength(5);
  CBoldInputLine* line = field->GetLine();
  for (char c : std::string("12345")) Type(line, static_cast<std::uint32_t>(c), c);
  Type(line, '6', '6');  // full: a sixth digit changes nothing
  EXPECT_EQ(field->GetText(), "12345");
  field->Clear();
  field->AppendText("123456");  // at once: the oldest go
  EXPECT_EQ(field->GetText(), "23456");
  EXPECT_EQ(line->GetTextLength(), 5);
}

TEST_F(AmountFieldsTest, TheBackgroundIsDrawnInThreeSlices) {
  CSkinInputField* field = MakeField<CSkinInputField>(100);
  CLmCanvas* bg = field->GetBackground();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->GetCanvasWidth(), 100);
  EXPECT_EQ(bg->GetCanvasHeight(), 24);
  EXPECT_TRUE(Near(bg->GetPixel(5, 12), 0x0000FF));   // left end (0xBBGGRR)
  EXPECT_TRUE(Near(bg->GetPixel(50, 12), 0x00FF00));  // stretched middle column
  EXPECT_TRUE(Near(bg->GetPixel(95, 12), 0xFF0000));  // right end
  EXPECT_EQ(field->GetLine()->GetWidth(), 96);
  EXPECT_EQ(field->GetLine()->GetHeight(), 20);

  field->SetWidth(10);  // narrower than the image: left 5 and rightmost 5 pixels
  EXPECT_EQ(bg->GetCanvasWidth(), 10);
  EXPECT_TRUE(Near(bg->GetPixel(2, 12), 0x0000FF));
  EXPECT_TRUE(Near(bg->GetPixel(7, 12), 0xFF0000));
}

TEST_F(AmountFieldsTest, TheComboKeepsSixEntriesAndAPickReplacesTheText) {
  CComboInputField* combo = MakeField<CComboInputField>(120);
  ASSERT_TRUE(combo->GetLine() && combo->GetButton());
  EXPECT_EQ(combo->GetButton()->GetRight(), combo->GetX() + 60 + 1);
  combo->ToggleList();  // no list yet: nothing
  EXPECT_EQ(combo->GetMenu(), nullptr);
  const char* amounts[] = {"100", "200", "300", "400", "500", "600", "700"};
  for (const char* a : amounts) combo->AddEntry(a);
  CComboListMenu* menu = combo->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(combo->Entries(), (std::vector<std::string>{"200", "300", "400", "500", "600", "700"}));
  EXPECT_EQ(menu->FindItem("100"), nullptr);
  EXPECT_NE(menu->GetItem(5), nullptr);
  EXPECT_EQ(menu->GetItem(6), nullptr);
  EXPECT_EQ(menu->GetItem(0)->Caption(), "200");

  // The drop-down button opens the list on press.
  EXPECT_FALSE(menu->IsShown());
  CLmObject* picture = combo->GetButton()->GetPicture();
  f.InputAt(picture, 19840325);
  f.InputAt(picture, 19840328);
  EXPECT_TRUE(menu->IsShown());
  EXPECT_EQ(menu->GetRight(), combo->GetButton()->GetRight());

  combo->AppendText("12");
  CLmMenuItem* item = menu->FindItem("500");
  ASSERT_NE(item, nullptr);
  f.InputAt(item->GetBoard(), 19840328);
  f.InputAt(item->GetBoard(), 19840330);
  EXPECT_EQ(combo->GetText(), "500");
  EXPECT_FALSE(menu->IsShown());
  EXPECT_TRUE(menu->RemoveItem("500"));
  EXPECT_FALSE(menu->RemoveItem("500"));
  EXPECT_EQ(menu->GetItem(3)->Caption(), "600");
}

// The line is made from the skin image's width; once the field is laid out at its own width the
// typed text has the whole line to stand on, not the few pixels it was made with.
TEST_F(AmountFieldsTest, TheLineTypesOverTheWholeFieldWidth) {
  CComboInputField* combo = MakeField<CComboInputField>(120);
  CSkinInputField* plain = MakeField<CSkinInputField>(90);
  ASSERT_TRUE(combo->GetLine() && combo->GetButton() && plain->GetLine());
  const int comboWidth = 120 - static_cast<int>(combo->GetButton()->GetWidth());
  EXPECT_EQ(combo->GetLine()->GetViewWidth(), comboWidth);
  EXPECT_EQ(combo->GetLine()->GetWidth(), comboWidth);
  EXPECT_EQ(plain->GetLine()->GetViewWidth(), 90 - 4);
  combo->SetWidth(160);
  EXPECT_EQ(combo->GetLine()->GetViewWidth(), 160 - static_cast<int>(combo->GetButton()->GetWidth()));
  // The line stays left of the button.
  EXPECT_LE(combo->GetLine()->GetRight(), combo->GetButton()->GetLeft() + 0.5);
}

}  // namespace
