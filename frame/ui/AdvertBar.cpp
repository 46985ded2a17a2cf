/*
 * Runs a two-tab panel in which a web page and a drawn score table share one area. Tab clicks,
 * scroll bar events and the delayed return to the page all arrive as codes in OnMessage, which
 * picks the method to run. The page's place and visibility are kept in pageRect_ and pageShown_
 * and take effect only when UpdatePageWindow passes them to the browser. Creation ends on the
 * score tab, and a limited number of timed returns then bring the page back.
 */
#include "frame/ui/AdvertBar.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/app/GameApp.h"
#include "frame/app/HallUtil.h"
#include "frame/app/WebPageBrowser.h"
#include "frame/ui/AppWebHost.h"
#include "frame/ui/PanelHost.h"
#include "frame/ui/SkinScrollBar.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace {

constexpr char kFont[] = "宋体";
// Offline there is no advert server; the page shown then is a setting ([ADVERT] OfflineShop).
constexpr char kDefaultOfflinePage[] = "about:blank";

// The format must hold exactly one %lld, because the value is passed as long long. Its digits and
// sign take at most 20 characters, leaving room in the buffer for the text around them.
std::string Number(const char* format, long long value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// A host passed in is borrowed and must outlive its use by the page view; without one the bar
// makes and owns its own.
CAdvertBar::CAdvertBar(CGameApp* app, frame::WebViewHost* web) : app_(app) {
  if (!web) {
    ownHost_ = std::make_unique<CAppWebHost>(app);
    web = ownHost_.get();
  }
  page_ = std::make_unique<frame::CGameHtmlView>(*web);
}

CAdvertBar::~CAdvertBar() {
  // The browser asks the view; it goes first.
  if (page_) page_->SetBrowser(nullptr);
  pageBrowser_.reset();
}

void CAdvertBar::UpdatePageWindow() {
  if (frame::HtmlBrowser* browser = page_->browser()) {
    browser->Place(pageRect_.left, pageRect_.top, pageRect_.right - pageRect_.left, pageRect_.bottom - pageRect_.top,
                   pageShown_);
  }
}

// Zero and negative values count as unset, so a skin cannot set a measure to 0.
int CAdvertBar::Metric(int property, int fallback) {
  const int value = GetIntProperty(property);
  return value > 0 ? value : fallback;
}

// At least four, so a table for two players still gets four rows and the same height.
int CAdvertBar::Chairs() { return std::max(app_ ? app_->GetChairCount() : 4, 4); }

int CAdvertBar::OnCreate() {
  SetName(kAdvertBarObjectName);
  const int id = static_cast<int>(GetId());
  pageWindow_ = true;
  pageShown_ = false;
  pageRect_ = LmRect{0, 0, 10, 10};
  page_->SetRestricted(true);
  page_->SetAllowedHostsFile(frame::GetAdvertDomainFile());
  if (app_) {
    page_->SetAllowedHostsKey(frame::LoadAllowedHostsKey(app_->GetGameIniPath()));
    // The page window: a control of the main window, and the page helper inside the main window.
    const plat::Hwnd main = app_->GetMainWndHandle();
    page_->CreateControl(main);
    // The browser needs a real main window, and one the view already has is kept.
    if (main != 0 && !page_->browser()) {
      pageBrowser_ = frame::WebPageBrowser::Open(*page_, main);
      page_->SetBrowser(pageBrowser_.get());
    }
  }

  auto makeTab = [&](const char* image, int code) -> CLmButton* {
    auto* tab = new CLmButton;
    RegisterObject(tab);
    // A tab that failed to register is still ours to delete; callers must expect null.
    if (!tab->IsRegistered()) {
      delete tab;
      return nullptr;
    }
    EngineMessage click;
    MakeEngineMessage(click, id, code, 0, 0);
    tab->Create(GetResource(image, 0), &click, 0, 0x4);
    // The body's enter event sends the same code as a click, so either one switches the tab.
    if (CLmObject* body = tab->GetBody()) body->AddHandler(kInputEnter, id, code, 0, 0);
    tab->SetZ(GetZ() + 0.01);
    tab->Show();
    tab->SetChecked(false);
    return tab;
  };
  advertTab_ = makeTab("btnAdvertTab", advert_code::kAdvertTab);
  // In this mode creation stops after the first tab: no score tab, canvas or scroll bar is made,
  // which is why later methods test those pointers. ShowAdvertTab then returns at once, leaving
  // ShowPage to make the page visible.
  advertOnly_ = app_ && app_->TestRoomKindBit3() && !app_->IsLookOn();
  if (advertOnly_) return CLmControl::OnCreate();

  scoreTab_ = makeTab(app_ && app_->TestRoomOptionBit2() ? "btnDepositTab" : "btnScoreTab", advert_code::kScoreTab);
  historyBar_ = MakeSkinScrollBar(this, false, 100);
  history_ = NewCanvas(10, 10, 0xFF00FF);
  if (history_) {
    history_->SetZ(GetZ() + 0.005);
    history_->AddHandler(kInputLeftDown, id, advert_code::kHistoryPressed, 0, 0);
  }
  ShowScoreHistory();
  if (historyBar_ && history_) {
    history_->AddChild(historyBar_, 0x180021);
    historyBar_->SetZ(GetZ() + 0.01);
  }
  if (app_) {
    const std::string ini = app_->GetGameIniPath();
    // Both settings must be read before ShowOtherTab below, which already uses one return: with
    // the defaults it lowers 3 to 2 and arms a 10 second delay.
    rotationDelay_ = plat::GetProfileInt(ini, "GAMESET", "AdvertACSencond", 10);
    rotationsLeft_ = plat::GetProfileInt(ini, "GAMESET", "AdvertACMaxCount", 3);
  }
  ShowOtherTab();
  return CLmControl::OnCreate();
}

void CAdvertBar::OnInitData() {
  if (app_ && app_->IsOffline()) {
    std::string shop = plat::GetProfileString(app_->GetGameIniPath(), "ADVERT", "OfflineShop", "");
    Navigate(shop.empty() ? kDefaultOfflinePage : shop.c_str());
  } else if (app_) {
    Navigate(app_->GetAdvertUrl().c_str());
  }
}

// MoveTo takes an object's centre, hence the half sizes throughout. With default measures and four
// chairs, h is 4 * 26 + 22 = 126, and the page area starts 28 below the top and is 126 + 16 = 142
// high. An odd h moves the tabs down by one pixel.
void CAdvertBar::ArrangeChildren() {
  const int left = static_cast<int>(GetLeft()), top = static_cast<int>(GetTop());
  const int width = static_cast<int>(GetWidth());
  const int strip = Metric(50007, 28);
  const int h = Chairs() * Metric(50009, 26) + Metric(50008, 22);
  const int tabBottom = top + strip + (h % 2 ? 1 : 0);
  if (advertTab_) advertTab_->MoveTo(left + advertTab_->GetWidth() / 2, tabBottom - advertTab_->GetHeight() / 2);
  if (scoreTab_ && advertTab_)
    scoreTab_->MoveTo(advertTab_->GetRight() + 1 + scoreTab_->GetWidth() / 2, tabBottom - scoreTab_->GetHeight() / 2);
  // A move alone does not redraw: the tabs would stay where the window was before.
  for (CLmObject* tab : {static_cast<CLmObject*>(advertTab_), static_cast<CLmObject*>(scoreTab_)})
    if (tab) tab->Invalidate();
  pageRect_ = LmRect{left, top + strip, left + width, top + strip + h + Metric(50011, 16)};
  UpdatePageWindow();
  if (history_) {
    // The canvas can be wider than the bar and slides sideways under it, so it is clipped to the
    // bar's area below the tabs.
    history_->SetClipRect(LmRect{left, top + strip, static_cast<int>(GetRight()), static_cast<int>(GetBottom())});
    history_->MoveTo(left + history_->GetWidth() / 2, top + strip + history_->GetHeight() / 2);
  }
  if (historyBar_ && history_) {
    historyBar_->SetSize(width, historyBar_->GetHeight());
    historyBar_->MoveTo(left + width / 2.0, history_->GetBottom() + historyBar_->GetHeight() / 2);
    historyBar_->SetRange(historyBar_->GetPosition(), width, history_->GetWidth(), -1);
    historyBar_->NotifyPosition();
  }
  ShowScoreHistory();
}

void CAdvertBar::ExecPageCommand(const char* text) {
  if (pageWindow_ && text) page_->ClickLinkByText(text);
}

void CAdvertBar::RefreshPage() {
  if (!pageWindow_) return;
  ++reloads_;
  if (frame::HtmlBrowser* browser = page_->browser()) browser->Refresh();
}

// The address is stored even if the view refuses it. A refusal is logged only when a browser
// exists, so a bar without one does not blame the domain list.
void CAdvertBar::Navigate(const char* url) {
  if (!url) return;
  pageUrl_ = url;
  if (!page_->NavigateWithPost(pageUrl_) && page_->browser()) {
    plat::Trace("advert bar: the page's host is not in the advert domain list; nothing is shown");
  }
}

// Redraws the whole table from the app's current figures and records each text in texts_ with its
// position. The name column is 110 wide, then come the totals and the rounds, newest first.
void CAdvertBar::ShowScoreHistory() {
  if (!history_) return;
  texts_.clear();
  const int n = app_ ? std::max(app_->GetRoundCount(), 0) : 0;
  const int rowH = Metric(50009, 26), colW = Metric(50010, 70), titleH = Metric(50008, 22);
  const int chairs = Chairs();
  // One column for totals plus one per round, at most 31 together. Five rounds give 6 columns and
  // a width of 6 * 70 + 110 = 530 by default; with no rounds there are still two.
  const int columns = n >= 1 ? std::min(n + 1, 31) : 2;
  const int barWidth = static_cast<int>(GetWidth());
  const int width = std::max(columns * colW + 110, barWidth), height = chairs * rowH + titleH;
  if (history_->GetCanvasWidth() != width || history_->GetCanvasHeight() != height) {
    history_->Resize(width, height);
    history_->SetSize(width, height);
  }
  history_->SetClearColour(app_ ? app_->GetAdvBkColor() : 0);
  history_->Clear();
  const ImageRef title = GetResource("bitHistoryTitle", 0);
  history_->DrawImage(&title, 0, 0, width, titleH, 0, 1.0);
  history_->SetPen(app_ ? app_->GetAdvGridColor() : 0, 1.0);
  for (int k = 0; k < columns; ++k) history_->DrawLine(110 + k * colW, 0, 110 + k * colW, height);
  for (int r = 0; r < chairs; ++r) history_->DrawLine(0, titleH + r * rowH, width, titleH + r * rowH);
  const ImageRef line = GetResource("jf_line", 0);
  // The separator is centred in the title row, one pixel low, and never starts above it: for a
  // title of 22, a height of 10 gives y 7, while a height of 30 would give -3 and is held at 0.
  for (int k = 0; k < columns; ++k)
    history_->DrawImage(&line, 110 + k * colW, std::max((titleH - line.height) / 2 + 1, 0), line.width, line.height, 0,
                        1.0);

  auto put = [&](int x, int y, bool centred, const std::string& text) {
    texts_.push_back(HistoryText{x, y, centred, text});
    if (centred)
      history_->DrawTextCentred(x, y, text.c_str());
    else
      history_->DrawText(x, y, text.c_str());
  };
  // Scores are kept in a ring, so no more rounds than it has slots can be read back. With n = 5
  // and i = 0 the heading names round 5, and its score comes from slot 4 % kScoreRing.
  const int shown = std::min(n, kScoreRing);
  history_->SetFont(12, 400, kFont);
  history_->SetPen(app_ ? app_->GetAdvHeaderColor() : 0, 1.0);
  put(9, 5, false, "用户名");
  put(110 + colW / 2, rowH / 2 - 1, true, app_ && app_->TestRoomOptionBit2() ? "总银子" : "总积分");
  for (int i = 0; i < shown; ++i) put(110 + (i + 1) * colW + colW / 2, rowH / 2 - 1, true, Number("第%lld局", n - i));

  history_->SetPen(app_ ? app_->GetAdvTextColor() : 0, 1.0);
  int row = 0;
  for (int chair = 0; app_ && chair < std::min(chairs, kMaxSeats); ++chair) {
    // Empty seats take no row: with only chairs 0 and 2 taken, they fill rows 0 and 1.
    if (!app_->IsSeatTaken(chair)) continue;
    const int y = titleH + rowH / 2 + row * rowH;
    // Cut to its column, which ends at the first grid line (x 110).
    const std::string name = app_->GetPlayerNameBySeat(chair);
    put(9, titleH + 7 + row * rowH, false, history_->FitText(name.c_str(), 110 - 9 - 3));
    put(110 + colW / 2, y, true, Number("%lld", app_->GetScoreTotal(chair)));
    for (int i = 0; i < shown; ++i)
      put(110 + (i + 1) * colW + colW / 2, y, true, Number("%lld", app_->GetRoundScore(chair, (n - i - 1) % kScoreRing)));
    ++row;
  }
  if (historyBar_) {
    // Each redraw puts the scroll position back to 0, the totals end of the table.
    historyBar_->SetRange(0, barWidth, width, -1);
    historyBar_->NotifyPosition();
  }
}

void CAdvertBar::RedrawScoreHistory() {
  ShowScoreHistory();
  if (historyBar_ && history_) {
    historyBar_->SetRange(0, GetWidth(), history_->GetWidth(), -1);
    historyBar_->NotifyPosition();
  }
}

// The position is the number of pixels hidden on the left. With the bar at 200, a position of 70
// and a canvas 530 wide, the canvas starts at 130 and its centre goes to 395.
void CAdvertBar::ScrollHistoryTo(double position) {
  if (!history_) return;
  const double left = GetLeft() - position;
  history_->MoveTo(left + history_->GetWidth() / 2, history_->GetY());
}

void CAdvertBar::ScrollHistoryLine() {
  if (!history_ || !historyBar_) return;
  const int offset = static_cast<int>(GetLeft() - history_->GetLeft());
  int position = offset - Metric(50010, 70);
  // Going back one column snaps to the start when little would stay hidden: an offset of 160 gives
  // 90, so 0, while 210 gives 140.
  if (position < 100) position = 0;
  historyBar_->SetRange(position, GetWidth(), history_->GetWidth(), -1);
  historyBar_->NotifyPosition();
}

void CAdvertBar::ScrollHistoryPage() {
  if (!history_ || !historyBar_) return;
  const int offset = static_cast<int>(GetLeft() - history_->GetLeft());
  int position = offset + Metric(50010, 70);
  // The first step from the start goes to 100 instead of 70, matching the snap in
  // ScrollHistoryLine. The limit comes after it, so a canvas only 60 wider than the bar stops at
  // 60.
  if (position > 0 && position < 100) position = 100;
  const int most = static_cast<int>(history_->GetWidth() - GetWidth());
  if (position > most) position = most;
  historyBar_->SetRange(std::max(position, 0), GetWidth(), history_->GetWidth(), -1);
  historyBar_->NotifyPosition();
}

// A pending return is left armed; when it fires, OnAdvertTimer sees scoreShown_ at 0 and does
// nothing.
void CAdvertBar::ShowAdvertTab() {
  if (advertOnly_) return;
  if (advertTab_) {
    advertTab_->Show();
    advertTab_->SetChecked(true);
  }
  if (scoreTab_) {
    scoreTab_->Show();
    scoreTab_->SetChecked(false);
  }
  pageShown_ = pageWindow_;
  UpdatePageWindow();
  if (history_) history_->Hide();
  if (historyBar_) historyBar_->Hide();
  scoreShown_ = 0;
}

void CAdvertBar::ArmRotation() {
  // One return pending at a time: a switch made while one waits starts the delay afresh.
  if (rotation_) CancelEvent(rotation_);
  EngineMessage rotate;
  MakeEngineMessage(rotate, static_cast<int>(GetId()), advert_code::kRotate, 0, 0);
  // The setting is in seconds and the delay in milliseconds, so 10 becomes 10000; a negative
  // setting is held at 0 before the unsigned cast.
  rotation_ = ActDelay(static_cast<std::uint32_t>(std::max(rotationDelay_, 0)) * 1000u, &rotate);
}

void CAdvertBar::ShowOtherTab() {
  if (advertTab_) {
    advertTab_->Show();
    advertTab_->SetChecked(false);
  }
  if (scoreTab_) {
    scoreTab_->Show();
    scoreTab_->SetChecked(true);
  }
  pageShown_ = false;
  UpdatePageWindow();
  if (history_) history_->Show();
  if (historyBar_) historyBar_->Show();
  scoreShown_ = 1;
  // Each switch to the scores uses up one return, and once none is left the table stays until a
  // tab is chosen.
  if (rotationsLeft_ >= 1) {
    --rotationsLeft_;
    ArmRotation();
  }
}

void CAdvertBar::OnAdvertTimer() {
  // This event has already fired, so its id is cleared before ArmRotation could try to cancel it.
  rotation_ = 0;
  if (!scoreShown_) return;
  InputState state{};
  GetInputState(state);
  // While the pointer is over the bar the return is put off by another full delay, without using
  // up rotationsLeft_.
  if (state.x >= GetLeft() && state.x < GetRight() && state.y >= GetTop() && state.y < GetBottom()) {
    ArmRotation();
    return;
  }
  ShowAdvertTab();
}

bool CAdvertBar::CanRotate() { return advertTab_ && advertTab_->IsShown() && !scoreShown_; }

// Leaves the tabs and scoreShown_ alone, so ShowPage can tell later whether the page should come
// back.
void CAdvertBar::HidePage() {
  pageShown_ = false;
  UpdatePageWindow();
}

void CAdvertBar::ShowPage() {
  if (advertTab_ && advertTab_->IsShown() && !scoreShown_) pageShown_ = pageWindow_;
  UpdatePageWindow();
}

int CAdvertBar::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kEvValueChanged:
      // param1 carries the address of a double holding the new position; null is ignored.
      if (message->param1) ScrollHistoryTo(reinterpret_cast<const double*>(message->param1)[0]);
      break;
    case kEvArrowRight: ScrollHistoryPage(); break;
    case kEvArrowLeft: ScrollHistoryLine(); break;
    case advert_code::kAdvertTab: ShowAdvertTab(); break;
    case advert_code::kScoreTab: ShowOtherTab(); break;
    case advert_code::kRotate: OnAdvertTimer(); break;
    // Nothing refills the count after creation, so later switches to the scores arm no return
    // either.
    case advert_code::kHistoryPressed:
      // No more returns, the one already armed included.
      rotationsLeft_ = 0;
      if (rotation_) CancelEvent(rotation_);
      rotation_ = 0;
      break;
    case advert_code::kRedrawHistory: RedrawScoreHistory(); break;
    default: break;
  }
  // Handled messages go on to the base class too.
  return CLmControl::OnMessage(message);
}
