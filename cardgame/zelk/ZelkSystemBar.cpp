// This game's side panel and text tables.
#include "cardgame/zelk/ZelkSystemBar.h"

#include <array>

#include <algorithm>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/ui/InputBar.h"
#include "platform/core/Profile.h"

namespace {

// The array size is fixed at kQuickPhraseCount: an extra phrase does not compile, while a missing
// one leaves a null that PadQuickPhrase turns into blanks.
const char* const kQuickPhrases[CZelkSystemBar::kQuickPhraseCount] = {
    "你要吗？", "我来！",   "我不要", "不好打不要勉强", "炸他！", "你要什么牌？", "单张",       "对子",
    "三张",     "510K",     "炸弹",   "我架了",         "你自己跑吧", "你分多吗？", "你下分，我带走！", "别打，让他走吧",
};

template <std::size_t N>
const std::string& Entry(const std::array<std::string, N>& table, int index) {
  // Static, so the reference returned for a bad index stays valid after the call. The sign is
  // tested before the cast, which would turn -1 into a huge number.
  static const std::string empty;
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : empty;
}

}  // namespace

// Lengths count bytes, not characters. "510K" gives 1 + 4 = 5 bytes, so 28 spaces follow; a text
// already at 33 or more is kept whole, and null gives 33 spaces.
std::string CZelkSystemBar::PadQuickPhrase(const char* phrase) {
  std::string out = " ";
  out += phrase ? phrase : "";
  if (out.size() < 33) out.append(33 - out.size(), ' ');
  return out;
}

void CZelkSystemBar::Layout() {
  // The bar itself takes the panel width before its body is laid out.
  if (CLmObject* bar = FindChild(kInputBarName)) {
    const LmRect r = GetRect();
    bar->SetSize(r.right - r.left, GetInputBarHeight());
  }
  CSystemBar::Layout();
}

// A bar that could not be registered is deleted here, and the caller gets null.
CLmObject* CZelkSystemBar::CreateAdvertBar() {
  auto* bar = new CZelkAdvertBar(GetApp());
  RegisterObject(bar);
  if (bar->IsRegistered()) return bar;
  delete bar;
  return nullptr;
}

// ---- advert area ------------------------------------------------------------------------------

void CZelkAdvertBar::OnInitData() {
  // The test keeps a repeated call from making a second picture.
  if (!background_) {
    const ImageRef image = GetResource("advertback", 0);
    background_ = NewPicture(image);
    if (background_) {
      AddChild(background_, kLinkOwned);
      background_->SetZ(GetZ() + 10);
      background_->MakeSystemLayer();
      background_->Hide();
      background_->MoveTo(GetLeft() + image.width / 2 - 1, GetTop() + Metric(50007, 28) + image.height / 2 - 1);
      // With four chairs and the second arguments as the metrics, this is 26 * 4 + 16 + 22 + 2 =
      // 144.
      const int h = Metric(50009, 26) * Chairs() + Metric(50011, 16) + Metric(50008, 22) + 2;
      background_->SetSize(GetWidth() + 2, h);
    }
  }
  // The qualified call bypasses this class's own HidePage, which would also hide the background.
  CAdvertBar::HidePage();
  // Replays run offline: the advert host's page is the one thing shown then.
  if (app_ && app_->IsOffline()) {
    const std::string page = plat::GetProfileString(app_->GetGameIniPath(), "ADVERT", "ReplayPage", "");
    if (!page.empty()) Navigate(page.c_str());
  } else {
    CAdvertBar::OnInitData();
  }
}

// Replaces the size set in OnInitData with one taken from the page: for an area from 100 to 240, h
// is 140 and the picture becomes 142 high.
void CZelkAdvertBar::ArrangeChildren() {
  CAdvertBar::ArrangeChildren();
  if (!background_) return;
  const LmRect area = GetPageRect();
  const int h = area.bottom - area.top;
  background_->MoveTo(GetX(), GetTop() + Metric(50007, 28) + h / 2);
  background_->SetSize(GetWidth() + 2, h + 2);
  background_->Invalidate();
}

// The early return comes before the base call, so in such a room neither the tab nor the
// background changes.
void CZelkAdvertBar::ShowAdvertTab() {
  // Watching clients too: the base lets them through.
  if (app_ && app_->TestRoomKindBit3()) return;
  CAdvertBar::ShowAdvertTab();
  if (!background_) return;
  background_->Show();
  background_->Invalidate();
}

void CZelkAdvertBar::ShowOtherTab() {
  CAdvertBar::ShowOtherTab();
  if (!background_) return;
  background_->Hide();
  background_->Invalidate();
}

void CZelkAdvertBar::HidePage() {
  CAdvertBar::HidePage();
  if (!background_) return;
  background_->Hide();
  background_->Invalidate();
}

// The background returns only while the advert tab is shown and the score tab is not, so showing
// the page again does not lay it under the score history.
void CZelkAdvertBar::ShowPage() {
  CAdvertBar::ShowPage();
  if (!background_) return;
  CLmButton* tab = GetAdvertTab();
  if (tab && tab->IsShown() && !IsScoreTabShown()) {
    background_->Show();
    background_->Invalidate();
  }
}

// The cast gives null for a missing child as well as for one of another type; no phrases are added
// then.
void CZelkSystemBar::LoadQuickPhrases() {
  auto* bar = dynamic_cast<CInputBar*>(FindChild(kInputBarName));
  if (!bar) return;
  for (const char* phrase : kQuickPhrases) bar->AddQuickPhrase(PadQuickPhrase(phrase).c_str());
}

// The position in the table is the phrase's number, so reordering entries changes what a given
// index shows.
const std::string& ZelkChatPhrase(int index) {
  static const std::array<std::string, kZelkChatPhraseCount> table = {
      "快点吧，我等到花儿都谢了！", "有炸弹没？", "让我收拾他！", "我要不起，你压住他！", "让他出！",
      "晕！打错牌了！", "跟你搭档真倒霉！", "牌不好！", "抓分啊！", "不要吵了，不要吵了，专心打牌吧！",
      "要输了，你快走吧！", "小意思，这些赏你的！", "这牌打得也太给力了吧！", "坑爹啊，会玩吗？",
      "你是MM还是GG？", "不好意思，我要离开会！", "不要走决战到天亮！", "我要走了，下次再玩吧！",
      "都是本地人交个朋友吧！", "你快走，别管我！",
  };
  return Entry(table, index);
}

// Values 1 to 13 run from "2" to "A", so 9 gives "10"; 14 and 15 are the jokers. 0 and 16 to 19
// are blank entries.
const std::string& ZelkFaceName(int cardValue) {
  static const std::array<std::string, kZelkFaceNameCount> table = {
      "", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "小王", "大王", "", "", "", "",
  };
  return Entry(table, cardValue);
}

// Only 0 to 3 have names; 4 to 9 are blank, like any index outside the table.
const std::string& ZelkSuitName(int suit) {
  static const std::array<std::string, kZelkSuitNameCount> table = {"方块", "梅花", "红桃", "黑桃", "", "", "", "", "", ""};
  return Entry(table, suit);
}
