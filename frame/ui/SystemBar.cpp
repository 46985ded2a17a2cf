// The side panel: creation and stacking of its bars, event dispatch, notices, the welcome line,
// screenshots and the complaint page. The chat road is in SystemBarChat.cpp.
#include "frame/ui/SystemBar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/app/RecordReader.h"
#include "frame/app/Screenshot.h"
#include "frame/ui/ChatBox.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/SystemBarApp.h"
#include "frame/ui/SystemBarChildren.h"
#include "frame/ui/SystemBarHost.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"

namespace {

constexpr std::uint32_t kTransparent = 0xFF00FF;
// These colours go through %d into the c= field of the chat markup, so they travel as decimal
// numbers. kPlayerColour is the same 255 that several notices below spell out as c=255.
constexpr int kWelcomeColour = 10715996;  // 0xA3835C
constexpr int kLookerColour = 2906200;    // 0x2C5858
constexpr int kPlayerColour = 255;

// Metrics the GameFrame publishes.
constexpr int kMetricAdvertTop = 50007;
constexpr int kMetricAdvertHeader = 50008;
constexpr int kMetricAdvertRow = 50009;
constexpr int kMetricStrip = 50011;
constexpr int kMetricOtherName = 50014;

// A metric that the GameFrame has not published reads as 0, not as the "no property" answer.
int Metric(CLmSceneObject* from, int id) { return std::max(0, from->GetIntProperty(id)); }

}  // namespace

// ---- services ---------------------------------------------------------------------------------

bool CSystemBarServices::CaptureScreenToJpeg(const std::string& path, int quality) {
  // The leading :: is required. Without it the name would resolve to this member and the call
  // would recurse without end.
  return ::CaptureScreenToJpeg(path, quality);
}

bool CSystemBarServices::BuildDirectory(const std::string& path) {
  // An existing folder counts as success, and creation is tried only when the folder is missing.
  return plat::FolderExists(path) || plat::CreateFolderChain(path);
}

bool CSystemBarServices::SendTextToHall(CGameApp* app, const std::string& text, int value) {
  return sysbar_app::SendTextToHall(app, text, value);
}

void CSystemBarServices::StartNotifyFetch(CGameApp* app) { sysbar_app::StartNotifyFetch(app); }

std::string CSystemBarServices::GetAdviceHost(CGameApp* app) {
  // A missing app and a missing ini entry both come back as an empty string, which
  // OpenComplaintPage reads as "not configured".
  if (!app) return {};
  return plat::GetProfileString(app->GetGameIniPath(), "Service", "AdviceHost", "");
}

CSystemBarServices& DefaultSystemBarServices() {
  // The object is built on the first call and then shared by every panel that has no services of
  // its own, so state added to the class would be shared between them.
  static CSystemBarServices services;
  return services;
}

// ---- construction and wiring ------------------------------------------------------------------

CSystemBar::CSystemBar(CGameApp* app) : app_(app), ownHost_(std::make_unique<CSystemBarPanelHost>(app)) {}

CSystemBar::~CSystemBar() = default;

CGameConnection* CSystemBar::GetConnection() const {
  // A connection set on the panel wins over the app's. The result can still be null, so callers
  // test it before use.
  return connection_ ? connection_ : sysbar_app::ConnectionOf(app_);
}

// The fallback host is made in the constructor, so the list bars receive a host even when none was
// set from outside.
CPanelHost* CSystemBar::GetPanelHost() const { return panelHost_ ? panelHost_ : ownHost_.get(); }

CSystemBarServices& CSystemBar::Services() const { return services_ ? *services_ : DefaultSystemBarServices(); }

// Bars are looked up by name at each use instead of being kept as pointers. A bar that the current
// mode did not create gives null, and callers skip its step, which is how one Layout and one
// OnMessage serve both modes.
CLmObject* CSystemBar::FindChild(const char* name) { return FindObjectByName(name); }

CChatBox* CSystemBar::GetChatBox() { return dynamic_cast<CChatBox*>(FindChild(kChatBoxName)); }

CInputBar* CSystemBar::GetInputBar() { return dynamic_cast<CInputBar*>(FindChild(kInputBarName)); }

// True in rooms with this kind bit, but not for someone who is looking on. It drops the table
// number from the welcome, enter, leave and random-table lines, and it cuts the user list to two
// rows.
bool CSystemBar::ShortNoticeForm() const { return app_ && app_->TestRoomKindBit3() && !app_->IsLookOn(); }

int CSystemBar::ImageHeight(const char* name) {
  const ImageRef ref = GetResource(name, 0);
  // A missing picture counts as height 0, so a bar sized from it takes no room in the stack.
  return ref.image ? ref.height : 0;
}

void CSystemBar::AddChatText(const std::string& text) {
  if (app_) app_->AddChatText(text);
}

void CSystemBar::ClearScoreHistory() {
  CLmObject* advert = FindChild(kAdvertBarName);
  // The early return comes before the reset, so without an advert bar, as in match mode, the app's
  // score history is left as it is. When there is one, the data is reset first so that the redraw
  // shows the emptied history.
  if (!advert) return;
  if (app_) app_->ResetScoreHistory();
  sysbar_children::RedrawScoreHistory(advert);
}

// ---- creation ---------------------------------------------------------------------------------

int CSystemBar::OnCreate() {
  // The children address the panel by name from their own creation on.
  SetName(kSubSystemName);
  // Registration alone owns nothing: each part is linked as owned so that it goes with the panel.
  const auto adopt = [this](CLmObject* child) {
    // The creators for the chat box and the input bar return null when registration fails. The
    // panel then goes on without that part.
    if (child) AddChild(child, kLinkOwned);
  };
  // Match mode has one list bar in place of the backdrop, the advert bar and the user list.
  // GetChatBoxHeight makes the same distinction, so a bar added to one branch must also be
  // subtracted there.
  if (app_ && app_->IsMatchMode()) {
    adopt(CreateMatchListBar());
  } else {
    // The 100 by 100 size is only a start; Layout resizes the canvas to the bars it stands behind.
    backdrop_ = NewCanvas(100, 100, kTransparent);
    adopt(backdrop_);
    adopt(CreateAdvertBar());
    adopt(CreateUserListBar());
  }
  adopt(CreateChatBox());
  adopt(CreateInputBar());
  return 1;
}

CLmObject* CSystemBar::CreateAdvertBar() { return sysbar_children::NewAdvertBar(this, app_); }

CLmObject* CSystemBar::CreateOperateBar() { return sysbar_children::NewOperateBar(this); }

CLmObject* CSystemBar::CreateUserListBar() { return sysbar_children::NewUserListBar(this, app_, GetPanelHost()); }

CLmObject* CSystemBar::CreateMatchListBar() { return sysbar_children::NewMatchListBar(this, app_, GetPanelHost()); }

CLmObject* CSystemBar::CreateChatBox() {
  auto* box = new CChatBox;
  RegisterObject(box);
  // An unregistered object has no owner yet, so it is deleted here. A registered one is returned
  // for OnCreate to link as owned.
  if (!box->IsRegistered()) {
    delete box;
    return nullptr;
  }
  return box;
}

CLmObject* CSystemBar::CreateInputBar() {
  auto* bar = new CInputBar;
  RegisterObject(bar);
  if (!bar->IsRegistered()) {
    delete bar;
    return nullptr;
  }
  struct SystemButton {
    const char* image;
    int click;
    const char* tip;
    const char* name;
  };
  // Each click code comes back to this panel and must have a case in OnMessage. Only buttons that
  // need to be found later by name carry one; the others leave it null.
  const SystemButton buttons[] = {
      {"btnFace", sysbar_code::kToggleFace, " 表情 ", kFaceButtonName},
      {"ov清屏按钮", sysbar_code::kClearChat, "清除聊天", nullptr},
      {"ov截屏按钮", sysbar_code::kScreenshot, " 截图 ", nullptr},
      {"ov投诉按钮", sysbar_code::kComplaint, " 投诉 ", nullptr},
      {"ov保险箱按钮", sysbar_code::kQuickDeposit, " 保险箱 ", kSafeBoxButtonName},
  };
  const bool transfer = app_ && app_->IsSilverTransferAllowed();
  for (const SystemButton& b : buttons) {
    // The deposit button is left out when silver transfer is not allowed. The same flag decides
    // after the loop whether the presets are loaded, so the two stay in step.
    if (b.click == sysbar_code::kQuickDeposit && !transfer) continue;
    auto* button = new CLmButton;
    RegisterObject(button);
    if (!button->IsRegistered()) {
      delete button;
      continue;
    }
    EngineMessage click;
    MakeEngineMessage(click, static_cast<int>(GetId()), b.click, 0, 0);
    button->Create(GetResource(b.image, 0), &click, 0, 0);
    button->SetSound(1, "SndTouchButton");
    button->SetSound(2, "SndHitButton");
    if (b.name) button->SetName(b.name);
    button->Show();
    // Button and tip are both linked to the panel as owned. A tip that fails to register is simply
    // deleted, and its button still goes into the bar.
    AddChild(button, kLinkOwned);
    auto* tip = new CLmToolTip;
    RegisterObject(tip);
    if (tip->IsRegistered()) {
      AddChild(tip, kLinkOwned);
      tip->Attach(button, b.tip, 120);
    } else {
      delete tip;
    }
    bar->AddButton(button);
  }
  // ReloadDepositPresets finds the bar by name, not through the local pointer. OnCreate has not
  // linked the bar yet at this point, so the bar must already carry its name from registration.
  if (transfer) ReloadDepositPresets();
  LoadQuickPhrases();
  return bar;
}

// ---- heights ----------------------------------------------------------------------------------

int CSystemBar::GetAdvertBarHeight() {
  // The table is at least four rows high, also with fewer chairs or no app. With a top of 100, a
  // header of 20, rows of 18 and a strip of 24, three chairs give 100 + 20 + 18 * 4 + 24 + 1 =
  // 217.
  const int chairs = app_ ? app_->GetChairCount() : 4;
  return Metric(this, kMetricAdvertTop) + Metric(this, kMetricAdvertHeader) +
         Metric(this, kMetricAdvertRow) * std::max(chairs, 4) + Metric(this, kMetricStrip) + 1;
}

// Counts only while an operate bar exists, so the bars below move up when there is none.
int CSystemBar::GetOperateBarHeight() { return FindChild(kOperateBarName) ? ImageHeight("SystemOperateBar") : 0; }

int CSystemBar::GetMatchListBarHeight() { return ImageHeight("SystemMatchListBar"); }

int CSystemBar::GetUserListBarHeight() {
  // One row more than there are chairs: four chairs give 5 rows, as does a missing app. The short
  // form has 2 whatever the chair count.
  const int rows = ShortNoticeForm() ? 2 : (app_ ? app_->GetChairCount() : 4) + 1;
  return ImageHeight("SystemUserListBar") + Metric(this, kMetricStrip) + GetUserRowHeight() * rows;
}

int CSystemBar::GetUserRowHeight() { return ImageHeight("UserListBlock"); }

int CSystemBar::GetChatBoxHeight() {
  // The chat box gets whatever the fixed bars leave over. In a low panel the result can be zero or
  // negative, and Layout then hides the box.
  const LmRect r = GetRect();
  const int h = r.bottom - r.top;
  if (app_ && app_->IsMatchMode())
    return h - GetOperateBarHeight() - GetMatchListBarHeight() - GetInputBarHeight();
  return h - GetAdvertBarHeight() - GetOperateBarHeight() - GetUserListBarHeight() - GetInputBarHeight() - 1;
}

int CSystemBar::GetInputBarHeight() { return ImageHeight("SystemInputBar"); }

// ---- layout -----------------------------------------------------------------------------------

void CSystemBar::Layout() {
  // MoveTo takes the centre of a bar, so each y below is the bar's top edge plus half its height.
  // With T = 0, an operate bar of 30, an advert bar of 217 and a user list of 160, the list is
  // centred at 30 + 217 + 80 = 327. A bar's height must therefore be settled before its position
  // is worked out.
  const LmRect r = GetRect();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  const int operate = GetOperateBarHeight();
  if (CLmObject* bar = FindChild(kOperateBarName)) {
    bar->SetSize(W, operate);
    bar->MoveTo(L + W / 2, static_cast<int>(T + bar->GetHeight() / 2));
    bar->Invalidate();
    sysbar_children::LayoutOperateBar(bar);
  }
  const int advert = GetAdvertBarHeight();
  if (CLmObject* bar = FindChild(kAdvertBarName)) {
    // Two narrower than the panel, which leaves a pixel free on each side, where the full-width
    // backdrop shows.
    bar->SetSize(W - 2, advert);
    bar->MoveTo(L + W / 2, static_cast<int>(T + bar->GetHeight() / 2));
    bar->Invalidate();
    sysbar_children::ArrangeAdvertBar(bar);
  }
  if (CLmObject* bar = FindChild(kMatchListBarName)) {
    const int height = GetMatchListBarHeight();
    bar->MoveTo(L + W / 2, T + operate + height / 2);
    bar->SetSize(W, height);
    bar->Show();
    bar->Invalidate();
    sysbar_children::LayoutMatchListBar(bar);
  }
  if (CLmObject* bar = FindChild(kUserListBarName)) {
    const int users = GetUserListBarHeight();
    bar->SetSize(W - 2, users);
    bar->MoveTo(L + W / 2, static_cast<int>(T + operate + advert + bar->GetHeight() / 2));
    bar->Show();
    bar->Invalidate();
    sysbar_children::LayoutUserListBar(bar);
    if (backdrop_) {
      // One backdrop stands behind the advert bar and the user list together and is two pixels
      // taller than both. For heights of 217 and 160 that is 379, starting just below the operate
      // bar.
      const int h = users + advert + 2;
      backdrop_->Clear();
      backdrop_->SetSize(W, h);
      backdrop_->Resize(W, h);
      ImageRef parts[3];
      for (int i = 0; i < 3; ++i) parts[i] = GetResource("bit_SystemBar", i);
      if (parts[0].image) backdrop_->DrawThreeImages(&parts[0], &parts[1], &parts[2]);
      backdrop_->SetZ(GetZ());
      backdrop_->MoveTo(L + W / 2, T + operate + h / 2);
      backdrop_->Show();
      backdrop_->Invalidate();
    }
  }
  const int input = GetInputBarHeight();
  if (CLmObject* box = FindChild(kChatBoxName)) {
    const int chat = GetChatBoxHeight();
    // With no room left the box is hidden, not given a size below 1. The other branch shows it
    // again once the panel has grown.
    if (chat < 1) {
      box->Hide();
      box->Invalidate();
    } else {
      // Placed from the bottom up: with H = 600, an input bar of 40 and a chat height of 200, the
      // centre lies 460 below the top. The input bar is anchored to the bottom edge in the same
      // way.
      box->MoveTo((W + 1) / 2 + L, T + H - input - chat / 2);
      box->SetSize(W, chat);
      box->Show();
      box->Invalidate();
      if (auto* chatBox = dynamic_cast<CChatBox*>(box)) chatBox->Layout();
    }
  }
  if (CLmObject* bar = FindChild(kInputBarName)) {
    bar->SetSize(W, input);
    bar->MoveTo(L + W / 2, r.bottom - input / 2);
    bar->Invalidate();
    if (auto* inputBar = dynamic_cast<CInputBar*>(bar)) inputBar->Layout();
  }
}

// ---- refresh and the welcome line --------------------------------------------------------------

void CSystemBar::Refresh() {
  CLmObject* match = FindChild(kMatchListBarName);
  if (match) sysbar_children::DrawMatchPortrait(match);
  if (CLmObject* users = FindChild(kUserListBarName)) sysbar_children::RebuildUserRows(users);
  if (match) sysbar_children::DrawMatchTitle(match);
  if (CLmObject* advert = FindChild(kAdvertBarName)) sysbar_children::ShowScoreHistory(advert);
  if (GetChatBox() && app_) {
    // Names are escaped before they go into the line, because the chat reads it as markup and a
    // character such as < in a name could be taken for a tag.
    const std::string area = EscapeChatMarkup(app_->GetAreaName());
    const std::string room = EscapeChatMarkup(app_->GetRoomName());
    if (ShortNoticeForm()) {
      AddChatText(Format(" 欢迎来到 <s=180,c=%d,e=b>%s\r\n<> 您的位置：%s\r\n", kWelcomeColour, area.c_str(),
                             room.c_str()));
    } else {
      // Table numbers count from 0 inside the program and from 1 on screen, so table 0 is shown as
      // 1. The other notices add 1 for the same reason.
      AddChatText(Format(" 欢迎来到 <s=180,c=%d,e=b>%s\r\n<> 您的位置：%s 第%d桌\r\n", kWelcomeColour,
                             area.c_str(), room.c_str(), app_->GetTableNo() + 1));
    }
  }
  Services().StartNotifyFetch(app_);
}

// ---- dispatch ---------------------------------------------------------------------------------

int CSystemBar::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  namespace c = sysbar_code;
  const LmParam p1 = message->param1, p2 = message->param2;
  // This cast means something only for the enter and leave codes. For others param1 is a number, a
  // text or a raw record, so the pointer must not be followed before the switch has picked the
  // case.
  auto* user = reinterpret_cast<UserRecord*>(p1);
  switch (message->code) {
    case c::kClearChat: ClearChat(); break;
    case c::kToggleFace: ToggleFacePanel(); break;
    case c::kScreenshot: SaveScreenshot(); break;
    case c::kComplaint: OpenComplaintPage(); break;
    case c::kQuickDeposit: ShowQuickDepositPanel(); break;
    case c::kUserInfo:
      // Here param1 is the user id itself, not a pointer to a record.
      if (CGameConnection* connection = GetConnection()) connection->RequestUserInfo(static_cast<int>(p1));
      break;
    case c::kPlayerEnter: OnPlayerEnter(user); break;
    case c::kLookerEnter: OnLookerEnter(user); break;
    case c::kPlayerLeave: OnPlayerLeave(user); break;
    case c::kLookerLeave: OnLookerLeave(user); break;
    case c::kRandomTable: OnRandomTable(); break;
    case c::kRebuildUsers:
      if (CLmObject* users = FindChild(kUserListBarName)) sysbar_children::RebuildUserRows(users);
      break;
    case c::kTableMoved: OnTableMoved(); break;
    case c::kSafeBoxNotice: OnSafeBoxNotice(reinterpret_cast<const std::uint8_t*>(p1), static_cast<std::size_t>(p2)); break;
    case c::kRankList:
      if (CLmObject* match = FindChild(kMatchListBarName)) sysbar_children::RebuildMatchList(match);
      break;
    case c::kStartClock:
      if (CLmObject* match = FindChild(kMatchListBarName)) sysbar_children::StartMatchClock(match);
      break;
    case c::kStopClock:
      if (CLmObject* match = FindChild(kMatchListBarName)) sysbar_children::StopMatchClock(match);
      break;
    case c::kSignUpCount:
      if (CLmObject* match = FindChild(kMatchListBarName)) sysbar_children::ShowSignUpCount(match, static_cast<int>(p1));
      break;
    case c::kMatchInfo: OnMatchInfo(p1); break;
    case c::kChatLine:
      if (CChatBox* box = GetChatBox()) box->AppendLine(reinterpret_cast<const char*>(p1));
      break;
    case c::kUserChat: ShowUserChat(reinterpret_cast<const std::uint8_t*>(p1), static_cast<std::size_t>(p2)); break;
    case c::kChatRecord: ShowChatRecord(reinterpret_cast<const std::uint8_t*>(p1), static_cast<std::size_t>(p2)); break;
    case c::kAdvertUrl: {
      char* url = reinterpret_cast<char*>(p1);
      // The text is freed even when there is no advert bar to show it, so the delete must stay
      // outside the if. The sender has to allocate it with new[].
      if (CLmObject* advert = FindChild(kAdvertBarName)) sysbar_children::NavigateAdvert(advert, url);
      delete[] url;  // the sender's heap text, ours with the event
      break;
    }
    case c::kAmuletNotice: ShowAmuletNotice(reinterpret_cast<const std::uint8_t*>(p1), static_cast<std::size_t>(p2)); break;
    case c::kForwardedNotice: OnForwardedNotice(p1); break;
    case c::kNotifyText: ShowNotifyText(reinterpret_cast<const char*>(p1)); break;
    case c::kFaceCode: InsertFaceCode(reinterpret_cast<const char*>(p1), p2, 0); break;
    case c::kFaceCodeToInput: InsertFaceCode(reinterpret_cast<const char*>(p1), p2, 1); break;
    case c::kSendTyped:
      if (CInputBar* bar = GetInputBar()) bar->SendTyped();
      break;
    case c::kSendText: {
      char* text = reinterpret_cast<char*>(p1);
      SendChat(text);
      delete[] text;  // the input line's heap text, ours with the event
      break;
    }
    case c::kTogglePhrases:
      if (CInputBar* bar = GetInputBar()) bar->ToggleQuickPhrases();
      break;
    case c::kSendPhrase: {
      // Unlike kSendText, the phrase is not freed here, so it stays with its sender. param2 is the
      // list to close after sending and may be 0.
      SendChat(reinterpret_cast<const char*>(p1));
      if (auto* list = reinterpret_cast<CLmObject*>(p2)) {
        list->Hide();
        list->Invalidate();
      }
      break;
    }
    case c::kClearList:
      if (CChatBox* box = GetChatBox()) box->ClearList();
      break;
    // Unknown codes are dropped and answered with 1 like the handled ones; nothing is passed on to
    // a base class.
    default: break;
  }
  return 1;
}

// ---- small operations -------------------------------------------------------------------------

void CSystemBar::UpdateMatchTime() {
  if (CLmObject* match = FindChild(kMatchListBarName)) sysbar_children::ResumeMatchClock(match);
}

void CSystemBar::ClearChat() {
  if (CChatBox* box = GetChatBox())
    if (box->GetList()) box->GetList()->Clear();
}

void CSystemBar::ToggleFacePanel() {
  if (CChatBox* box = GetChatBox()) box->ToggleFacePanel();
}

void CSystemBar::ShowNotifyText(const char* text) {
  if (CChatBox* box = GetChatBox()) box->AppendNotice(text);
}

void CSystemBar::ShowQuickDepositPanel() {
  CInputBar* bar = GetInputBar();
  if (!bar) return;
  bar->ToggleQuickDepositPanel(1);
  // The presets are read again each time the button is pressed, and before the refresh, so that
  // the panel is redrawn from current values.
  bar->LoadDepositPresets();
  bar->RefreshDepositPanel();
}

void CSystemBar::ReloadDepositPresets() {
  CInputBar* bar = GetInputBar();
  if (!bar) return;
  bar->LoadDepositPresets();
  bar->BuildQuickDepositPanel(100, 20);
}

// ---- notices ----------------------------------------------------------------------------------

void CSystemBar::OnPlayerEnter(UserRecord* user) {
  if (!user || !app_) return;
  const std::string name = EscapeChatMarkup(app_->GetDisplayNameByUserID(user->Int(user_field::kUserId)));
  if (ShortNoticeForm()) {
    AddChatText(Format(" <c=%d>%s进入 \r\n", kPlayerColour, name.c_str()));
  } else {
    AddChatText(Format(" <c=%d>%s进入第%d桌 \r\n", kPlayerColour, name.c_str(), user->Int(user_field::kTable) + 1));
  }
  // An arrival only redraws the score history. A departure, a random seating or a table move
  // clears it.
  if (CLmObject* advert = FindChild(kAdvertBarName)) sysbar_children::RedrawScoreHistory(advert);
}

void CSystemBar::OnPlayerLeave(UserRecord* user) {
  if (!user || !app_) return;
  const std::string name = EscapeChatMarkup(app_->GetDisplayNameByUserID(user->Int(user_field::kUserId)));
  if (ShortNoticeForm()) {
    AddChatText(Format(" <c=%d>%s离开 \r\n", kPlayerColour, name.c_str()));
  } else {
    AddChatText(Format(" <c=%d>%s离开第%d桌 \r\n", kPlayerColour, name.c_str(), user->Int(user_field::kTable) + 1));
  }
  // The record belongs to the caller and is wiped in place, so the name and the table number must
  // be read before this line.
  user->Clear();
  ClearScoreHistory();
}

void CSystemBar::OnLookerEnter(UserRecord* user) {
  if (!user || !app_) return;
  const int uid = user->Int(user_field::kUserId);
  // Administrators come and go without a chat line.
  if (app_->IsAdministrator(uid)) return;
  const std::string name = EscapeChatMarkup(app_->GetDisplayNameByUserID(uid));
  AddChatText(Format(" <c=%d>%s进入旁观 \r\n", kLookerColour, name.c_str()));
}

void CSystemBar::OnLookerLeave(UserRecord* user) {
  if (!user || !app_) return;
  const int uid = user->Int(user_field::kUserId);
  if (!app_->IsAdministrator(uid)) {
    const std::string name = EscapeChatMarkup(app_->GetDisplayNameByUserID(uid));
    AddChatText(Format(" <c=%d>%s退出旁观 \r\n", kLookerColour, name.c_str()));
  }
  // Outside the administrator test on purpose of the list: the row has to go for whoever left,
  // even when nothing was announced.
  if (CLmObject* users = FindChild(kUserListBarName)) sysbar_children::RemoveWatcher(users, uid);
}

void CSystemBar::OnRandomTable() {
  if (!app_) return;
  if (ShortNoticeForm()) {
    AddChatText(" <c=255>随机分桌成功，游戏开始\r\n");
  } else {
    AddChatText(Format(" <c=255>您已经被随机分配到第%d桌\r\n", app_->GetTableNo() + 1));
  }
  ClearScoreHistory();
}

void CSystemBar::OnTableMoved() {
  if (!app_) return;
  // The table number is given here in every room, without the short form used by the other
  // notices.
  AddChatText(Format(" <c=255>您已经被换到第%d桌\r\n", app_->GetTableNo() + 1));
  ClearScoreHistory();
}

void CSystemBar::OnSafeBoxNotice(const std::uint8_t* record, std::size_t length) {
  const RecordReader in(record, length);
  if (!in.Has(0, 20) || !app_) return;
  const int uid = in.Word(0), kind = in.Word(2), amount = in.Word(3), silver = in.Word(4), base = in.Word(5);
  const std::string name = EscapeChatMarkup(app_->GetPlayerNameByUserID(uid));
  std::string line;
  if (kind == 1) {
    line = Format(" <z=ov系统通知> <c=255>%s<>从保险箱中取出<c=255>%d<>两银子, 现有<c=255>%d<>两银子 \r\n",
                      name.c_str(), amount, silver);
  } else if (kind == 2) {
    line = Format(" <z=ov系统通知> <c=255>%s<>存入<c=255>%d<>两银子到保险箱, 现有<c=255>%d<>两银子 \r\n",
                      name.c_str(), amount, silver);
  }
  AddChatText(line);
  CGameData* data = sysbar_app::GameDataOf(app_);
  // Without game data the current stake counts as 0, so a positive base is then reported.
  // Otherwise the line appears only on a difference: base 100 against 50 is announced, 100 against
  // 100 is not.
  const int current = data ? data->GetStakeUnit36() : 0;
  if (base > 0 && base != current) AddChatText(Format(" <z=ov系统通知> 当前基础银为<c=255>%d<>两 \r\n", base));
}

void CSystemBar::ShowAmuletNotice(const std::uint8_t* record, std::size_t length) {
  const RecordReader in(record, length);
  if (!in.Has(0, 4) || !app_) return;
  // Bit 0 of the first word switches the notice on; with it clear the rest of the record is
  // ignored.
  if ((in.Word(0) & 1) == 0) return;
  CChatBox* box = GetChatBox();
  if (!box) return;
  // The record holds two blocks of eight words, user ids from word 1 and points from word 9. Chair
  // 7 reads words 8 and 16; a chair 8 would read word 9, the first points value, as its user id,
  // hence the limit.
  const int chairs = std::min(app_->GetChairCount(), 8);
  const int nameColour = GetIntProperty(kMetricOtherName);
  for (int chair = 0; chair < chairs; ++chair) {
    const int uid = in.Word(1 + chair), points = in.Word(9 + chair);
    // Only members with points to get back are named, so one record can add several lines or none.
    if (!app_->IsMember(uid) || points <= 0) continue;
    const std::string name = EscapeChatMarkup(app_->GetPlayerNameByUserID(uid));
    const std::string line =
        Format(" <m=ov蓝钻><c=%d>%s<>发动<c=%d>会员积分护身符<>技能，补回<c=%d>%d<>分\r\n", nameColour,
                   name.c_str(), nameColour, 255, points);
    box->AppendLine(line.c_str());
  }
}

// ---- screenshot and complaint page ------------------------------------------------------------

void CSystemBar::SaveScreenshot() {
  if (!app_) return;
  const plat::LocalTime t = plat::LocalNow();
  // Date and time are packed into plain numbers without leading zeros: 5 March becomes 305 after
  // the year, and 9:07:03 becomes 90703.
  const std::string name = Format("%s_%d_%d%d_%d", app_->GetGameName().c_str(), app_->GetUserID(), t.year,
                                      t.month * 100 + t.day, t.hour * 10000 + t.minute * 100 + t.second);
  const std::string folder = app_->GetProgramDir() + "temp/";
  // The result is not checked here; the capture below decides which message the player sees.
  Services().BuildDirectory(folder);
  // A second shot within the same second gets a number instead of replacing the first.
  std::string path = folder + name + ".jpg";
  for (int n = 2; n < 100 && plat::FileExists(path); ++n) path = folder + name + "_" + std::to_string(n) + ".jpg";
  if (!Services().CaptureScreenToJpeg(path, 75)) {
    // A press that ends in nothing would leave the player waiting for a file that never comes.
    AddChatText(" <z=ov系统通知><c=255> 游戏截图失败，没有保存。\r\n");
    return;
  }
  SetChatFolderRoot(folder);
  AddChatText(Format(" <z=ov系统通知><c=255> 游戏截图已保存到<url_text=%s,临时目录><c=255>\r\n", folder.c_str()));
}

void CSystemBar::OpenComplaintPage() {
  if (!app_) return;
  std::string host = Services().GetAdviceHost(app_);
  // The player is told in the chat and the trace names the ini key, so a missing setting can be
  // found from either side.
  if (host.empty()) {
    plat::Trace("system bar: no advice host ([Service] AdviceHost)");
    AddChatText(" <z=ov系统通知><c=255> 投诉网页没有设置，无法打开。\r\n");
    return;
  }
  while (!host.empty() && host.back() == '/') host.pop_back();
  // The loop above has removed trailing slashes, so a host entered with or without one gives the
  // same single slash before the page name.
  Services().SendTextToHall(app_, Format("%s/advice.aspx?gameid=%d", host.c_str(), app_->GetGameID()), 1);
}
