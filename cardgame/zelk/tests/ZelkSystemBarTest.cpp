// This game's side panel (its quick phrases and the input bar sized with the panel) and the
// game's text tables.
#include <gtest/gtest.h>

#include <string>

#include "cardgame/zelk/ZelkSystemBar.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/app/GameApp.h"
#include "engine/objects/LmPicture.h"
#include "frame/ui/InputBar.h"

namespace {

// Builds the side panel under a widget fixture and checks its input bar, its advert area and the
// game's text lookups. The panel makes its children itself, so the tests register it, give it a
// rectangle and then fetch them by name. The advert test also runs OnInitData and ArrangeChildren
// before it measures the picture, then switches tabs and pages to see when the picture shows.
TEST(ZelkSystemBar, OffersTheGamesSixteenPaddedPhrases) {
  WidgetFixture f;
  CGameApp app;
  auto* bar = new CZelkSystemBar(&app);
  f.owner->RegisterObject(bar);
  bar->SetRect({0, 0, 250, 600});
  auto* input = dynamic_cast<CInputBar*>(bar->FindChild(kInputBarName));
  ASSERT_NE(input, nullptr);
  const auto& phrases = input->GetQuickPhrases();
  ASSERT_EQ(phrases.size(), 16u);
  // A phrase is padded with spaces to 33 bytes, a Chinese character counting as two: the leading
  // space and four characters make 9, leaving 24 spaces.
  EXPECT_EQ(phrases.front(), " 你要吗？" + std::string(33 - 9, ' '));
  EXPECT_EQ(phrases[9], " 510K" + std::string(33 - 5, ' '));
  EXPECT_EQ(phrases.back(), " 别打，让他走吧" + std::string(33 - 15, ' '));
  for (const std::string& p : phrases) EXPECT_EQ(p.size(), 33u) << p;
  // The bar itself spans the panel.
  EXPECT_EQ(input->GetWidth(), 250);
}

TEST(ZelkSystemBar, AdvertAreaShowsItsPictureUnderThePage) {
  WidgetFixture f;
  OwnedImage back;
  OwnedImage::Make32(back, 248, 150, 1, [](int, int, int) { return 0xFF804020u; });
  f.painter->images["advertback"] = &back.desc;
  f.painter->images["btnAdvertTab"] = &f.button.desc;
  f.painter->images["btnScoreTab"] = &f.button.desc;
  for (auto [id, value] : {std::pair{50007, 28}, {50008, 22}, {50009, 26}, {50011, 10}}) f.owner->SetIntProperty(id, value);
  CGameApp app;
  app.SetOffline(true);
  auto* bar = new CZelkSystemBar(&app);
  f.owner->RegisterObject(bar);
  bar->SetRect({0, 0, 250, 600});
  auto* advert = dynamic_cast<CZelkAdvertBar*>(bar->FindChild(kAdvertBarName));
  ASSERT_NE(advert, nullptr);
  advert->OnInitData();
  CLmPicture* picture = advert->GetBackground();
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->IsShown());
  advert->ArrangeChildren();
  // The advert area: 26 * 4 + 22 rows and header plus the 10-pixel strip, below the 28-pixel tabs.
  EXPECT_EQ(picture->GetWidth(), advert->GetWidth() + 2);
  EXPECT_EQ(picture->GetHeight(), 26 * 4 + 22 + 10 + 2);
  // Rows, header and strip make 104 + 22 + 10 = 136, so the centre lies 28 + 68 = 96 below the
  // top; the picture, 138 high, passes the area by one pixel at either end.
  EXPECT_EQ(picture->GetY(), advert->GetTop() + 28 + (26 * 4 + 22 + 10) / 2);
  struct Step {
    void (CAdvertBar::*action)();
    bool pictureShown;
  };
  const Step steps[] = {{&CAdvertBar::ShowAdvertTab, true}, {&CAdvertBar::ShowOtherTab, false},
                        {&CAdvertBar::ShowAdvertTab, true}, {&CAdvertBar::HidePage, false},
                        {&CAdvertBar::ShowPage, true}};
  // Each step starts from the state the last one left, so ShowPage must undo HidePage with the
  // advert tab still chosen.
  for (const Step& s : steps) {
    (advert->*s.action)();
    EXPECT_EQ(picture->IsShown() != 0, s.pictureShown);
    EXPECT_EQ(advert->IsPageShown(), s.pictureShown);
  }
  // A kind-bit-3 room keeps the advert tab away, for watchers too.
  advert->ShowOtherTab();
  app.SetOffline(false);
  app.SetCommandLineGbk("1|h|0|1|0|5|4|2|1|0|r|0|0|8");
  ASSERT_TRUE(app.ParseCommandLine());
  // The last command line field is 8, which is bit 3. ShowOtherTab has already hidden the picture,
  // so its staying hidden shows that the tab was refused.
  advert->ShowAdvertTab();
  EXPECT_FALSE(picture->IsShown());
}

TEST(ZelkTexts, TablesAnswerEveryIndex) {
  struct Case {
    const std::string& text;
    const char* expected;
  };
  // Indexes outside a table, such as -1 or 20, must give an empty string, as must face 0.
  const Case cases[] = {
      {ZelkFaceName(9), "10"},       {ZelkFaceName(15), "大王"},   {ZelkFaceName(0), ""},
      {ZelkFaceName(16), ""},        {ZelkFaceName(-1), ""},       {ZelkFaceName(20), ""},
      {ZelkSuitName(3), "黑桃"},     {ZelkSuitName(5), ""},        {ZelkSuitName(10), ""},
      {ZelkChatPhrase(0), "快点吧，我等到花儿都谢了！"}, {ZelkChatPhrase(19), "你快走，别管我！"},
      {ZelkChatPhrase(20), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
