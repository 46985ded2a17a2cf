// The input bar: creation and layout, the chat input, quick phrases, and the quick silver
// panel with its safe-box requests.
#include "frame/ui/InputBar.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SystemBar.h"
#include "frame/ui/SystemBarApp.h"
#include "frame/ui/SystemBarChildren.h"
#include "platform/core/Profile.h"

namespace {

// Magenta key colour, given to both canvases and to the input line's background.
constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr std::uint32_t kLinkOnBody = 0x180A2;
// The parts of the bar go with it.
constexpr std::uint32_t kLinkOwnedPart = kLinkOnBody | kLinkOwned;
// Used as a whole set, only when the user file has no value for the last preset.
constexpr int kDefaultPresets[CInputBar::kPresetCount] = {100, 200, 500, 1000, 10000, 30000};

// A picture wider than its image: the left and right halves whole, the two middle columns stretched
// between them.
void DrawStretchedMiddle(CLmCanvas* canvas, const ImageRef& image, int width) {
  // Needs width greater than image.width, so that the middle part has room. With image.width 21
  // and width 100, half is 10: columns 0-9 go to 0-9, two columns from 10 are stretched over 80
  // pixels, and columns 11-20 go to 90-99.
  const int half = image.width / 2;
  ImageRef part = image;
  part.width = half;
  canvas->DrawImage(&part, 0, 0, half, image.height, 0, 1.0);
  part.sourceX = image.sourceX + half;
  // An image of one or two columns has only one left after half, so the minimum keeps the source
  // inside the picture.
  part.width = std::min(2, image.width - half);
  canvas->DrawImage(&part, half, 0, width - 2 * half, image.height, 0, 1.0);
  part.sourceX = image.sourceX + image.width - half;
  part.width = half;
  canvas->DrawImage(&part, width - half, 0, half, image.height, 0, 1.0);
}

}  // namespace

// Skips leading blanks and reads up to the first character that is not a digit: " 500x" gives 500,
// while "-5", "x500" and empty text give 0.
int ParsePresetAmount(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value never grows past what long long holds: 2147483647 passes,
    // 2147483648 gives 0.
    if (value > INT_MAX) return 0;
    any = true;
  }
  return any ? static_cast<int>(value) : 0;
}

// ---- wiring -----------------------------------------------------------------------------------

CSystemBar* CInputBar::Panel() { return dynamic_cast<CSystemBar*>(FindObjectByName(kSubSystemName)); }

// Looks the panel up by name on each call and keeps no pointer. The result is null while no panel
// exists, so callers test it before use.
CGameApp* CInputBar::App() {
  CSystemBar* panel = Panel();
  return panel ? panel->GetApp() : nullptr;
}

CGameConnection* CInputBar::Connection() {
  CSystemBar* panel = Panel();
  return panel ? panel->GetConnection() : nullptr;
}

// OnCreate and AddQuickPhrase store this id in the messages they build. The panel must therefore
// be findable by name before they run, or those messages carry target 0.
int CInputBar::SystemBarId() {
  CLmObject* panel = FindObjectByName(kSubSystemName);
  return panel ? static_cast<int>(panel->GetId()) : 0;
}

// A missing app or seat record gives 0, the same as a seat that carries no silver.
int CInputBar::OwnSilver() {
  CGameApp* app = App();
  if (!app) return 0;
  const UserRecord* seat = app->GetSeat(app->GetChairNo());
  return seat ? seat->Int(user_field::kSilver) : 0;
}

void CInputBar::ShowResult(const std::string& text) { sysbar_app::ShowMessageBox(App(), text, 10, 48, "kdf打牌"); }

void CInputBar::StatusText(const char* text, int show) { sysbar_app::ShowStatusText(App(), text, show); }

// ---- creation and layout ----------------------------------------------------------------------

int CInputBar::OnCreate() {
  // Returns 1 even when a part can't be made. The member for that part stays null, and the other
  // methods test for null before they use it.
  SetName(kInputBarName);
  const ImageRef bar = GetResource("SystemInputBar", 0);
  const ImageRef quick = GetResource("btnQuickChat", 0);
  const ImageRef send = GetResource("btnSendChat", 0);
  const ImageRef box = GetResource("InputBoxBkg", 0);
  const int panel = SystemBarId();

  // A missing picture has no size to offer, so each side is held to at least 1 and the canvas can
  // still be made; Layout sizes it later.
  body_ = NewCanvas(std::max(1, bar.width), std::max(1, bar.height), kTransparent);
  if (!body_) return 1;
  if (bar.image) body_->DrawImage(&bar, 0, 0, bar.width, bar.height, 0, 1.0);
  body_->Show();
  SetBody(body_, kLinkPart);

  inputBack_ = NewCanvas(std::max(1, box.width), std::max(1, box.height), kTransparent);
  if (inputBack_) {
    if (box.image) inputBack_->DrawImage(&box, 0, 0, box.width, box.height, 0, 1.0);
    inputBack_->Show();
    // Depth rises in steps from the bar's own: 0.1 for the input's background, 0.2 for the input
    // line, 0.3 for the phrase button and the row buttons.
    inputBack_->SetZ(GetZ() + 0.1);
    body_->AddChild(inputBack_, kLinkOwnedPart);
  }

  auto* line = new CLmInputBox;
  RegisterObject(line);
  // An object that failed to register is linked to nothing and has to be deleted here. Once it is
  // registered and added to body_ with the owned link, it goes with the bar.
  if (line->IsRegistered()) {
    input_ = line;
    input_->Create(168, std::max(1, box.height - 4), 0x42000);
    input_->SetBackgroundColour(kTransparent);
    input_->SetTextColour(0x414A28);
    input_->SetZ(GetZ() + 0.2);
    input_->Show();
    // Enter in the line sends kSendText to the panel, not to this bar. SendTyped relies on the
    // same target.
    input_->SetSendTarget(static_cast<std::uint32_t>(panel), sysbar_code::kSendText, false);
    body_->AddChild(input_, kLinkOwnedPart);
  } else {
    delete line;
  }

  // slot refers to the member itself, so the loop fills quickChat_ and send_ directly, and only
  // after the button has been made and linked.
  struct Made {
    CLmButton*& slot;
    ImageRef image;
    int code;
    bool onPress;
  };
  Made made[] = {{quickChat_, quick, sysbar_code::kTogglePhrases, true}, {send_, send, sysbar_code::kSendTyped, false}};
  for (Made& m : made) {
    auto* button = new CLmButton;
    RegisterObject(button);
    if (!button->IsRegistered()) {
      delete button;
      continue;
    }
    EngineMessage click;
    MakeEngineMessage(click, panel, m.code, 0, 0);
    button->Create(m.image, &click, 0, 0);
    button->SetSound(1, "SndTouchButton");
    button->SetSound(2, "SndHitButton");
    // Only the phrase button sends its message on press; the send button keeps the default timing
    // and depth.
    if (m.onPress) {
      button->SetSendOnPress();
      button->SetZ(GetZ() + 0.3);
    }
    button->Show();
    body_->AddChild(button, kLinkOwnedPart);
    m.slot = button;
  }
  // Comes last because the parts were made without positions and Layout places only those that
  // exist.
  Layout();
  return 1;
}

// Fits the named picture to the width without scaling its ends. A larger width stretches the
// middle; an equal or smaller one cuts the middle out and joins the two ends.
void CInputBar::PaintThreeSlice(CLmCanvas* canvas, const char* name, int width) {
  const ImageRef image = GetResource(name, 0);
  if (!canvas || !image.image || width < 1) return;
  canvas->Resize(width, image.height);
  canvas->Clear();
  if (width > image.width) {
    DrawStretchedMiddle(canvas, image, width);
  } else {
    ImageRef part = image;
    // The odd pixel goes to the left part: width 51 gives 26 and 25. Width 1 gives 1 and 0, which
    // is why the right part is tested before it is drawn.
    const int left = (width + 1) / 2, right = width - left;
    part.width = left;
    canvas->DrawImage(&part, 0, 0, left, image.height, 0, 1.0);
    part.sourceX = image.sourceX + image.width - right;
    part.width = right;
    if (right > 0) canvas->DrawImage(&part, left, 0, right, image.height, 0, 1.0);
  }
  canvas->Invalidate();
}

// Places each part from the bar's current position and size, so it must run again after either
// changes or after AddButton. MoveTo takes the centre of an object, hence the half widths and
// heights below.
void CInputBar::Layout() {
  const int left = static_cast<int>(GetLeft()), top = static_cast<int>(GetTop());
  const int W = static_cast<int>(GetWidth()), H = static_cast<int>(GetHeight());
  double x = left + 20;
  bool first = true;
  double previousWidth = 0;
  for (CLmButton* button : buttons_) {
    if (!button) continue;
    // The step runs from centre to centre. Two buttons 40 wide get centres at left + 20 and left +
    // 70, which leaves 10 pixels between them.
    if (!first) x += previousWidth + 10;
    first = false;
    button->MoveTo(x, top + 6 + static_cast<int>(button->GetHeight()) / 2);
    previousWidth = button->GetWidth();
    button->Invalidate();
  }
  // A bar without a size yet keeps its old canvas. Otherwise both the canvas and the object take
  // the new size, and the picture is painted again from a cleared canvas.
  if (body_ && W > 0 && H > 0) {
    const ImageRef image = GetResource("SystemInputBar", 0);
    body_->Resize(W, H);
    body_->SetSize(W, H);
    body_->Clear();
    if (image.image) {
      if (W > image.width) {
        DrawStretchedMiddle(body_, image, W);
      } else {
        // A picture at least as wide as the bar is drawn unscaled from the left, and what passes
        // the right edge is cut off.
        body_->DrawImage(&image, 0, 0, image.width, image.height, 0, 1.0);
      }
    }
    body_->Invalidate();
  }
  const ImageRef send = GetResource("btnSendChat", 0);
  const ImageRef quick = GetResource("btnQuickChat", 0);
  const ImageRef box = GetResource("InputBoxBkg", 0);
  // Width of the input's background: the bar less the send button and 28 pixels of margins. With W
  // 300 and a send picture 50 wide, B is 222; the background runs from left + 10 to left + 232 and
  // the send button from left + 240 to left + 290.
  const int B = W - send.width - 28;
  const double backX = left + B / 2 + 10, backY = top + 32 + box.height / 2;
  if (inputBack_ && B > 0) {
    PaintThreeSlice(inputBack_, "InputBoxBkg", B);
    inputBack_->SetSize(B, box.height);
    inputBack_->MoveTo(backX, backY);
  }
  if (input_) {
    // Leaves room for the phrase button inside the background's right end. With B 222 and a button
    // picture 20 wide, the text gets 194 pixels, from left + 17 to left + 211. A bar too narrow
    // for this keeps the input's old size and only moves it.
    const int w = B - quick.width - 8;
    const int h = static_cast<int>(input_->GetHeight());
    if (w > 0 && h > 0) {
      input_->ResizeBackground(w, h);
      input_->Resize(w, h);
    }
    input_->MoveTo(backX - quick.width / 2 + 3, backY);
    input_->Invalidate();
  }
  if (quickChat_) {
    quickChat_->MoveTo(left + B + 10 - quickChat_->GetWidth() / 2 + 1, backY);
    quickChat_->Invalidate();
  }
  if (send_) {
    send_->MoveTo(left + W - send.width / 2 - 10, backY);
    send_->Invalidate();
  }
  // Only dialogs now on screen are centred again; a hidden or unmade one is skipped.
  for (CLmControl* dialog : {safeBoxDlg_, presetDlg_, keyDlg_})
    if (dialog && dialog->IsShown()) sysbar_children::RecentreDialog(dialog);
}

// Takes the first free place and returns 1, or 0 for null or when all 20 places are taken. The row
// keeps just the pointer: no child link is made here, and the button gets its position at the next
// Layout.
int CInputBar::AddButton(CLmButton* button) {
  if (!button) return 0;
  for (CLmButton*& place : buttons_) {
    if (place) continue;
    place = button;
    button->SetZ(GetZ() + 0.3);
    return 1;
  }
  return 0;
}

// ---- chat input -------------------------------------------------------------------------------

void CInputBar::InsertText(const char* text) {
  // The text goes to the end of the line, not to the caret, and the view follows it.
  if (!input_ || !text) return;
  input_->AppendText(text);
  input_->ScrollToEnd();
}

void CInputBar::ClearInput() {
  if (input_) input_->Clear();
}

// Runs the input's own Enter handling, so the button and the key send the text the same way.
void CInputBar::SendTyped() {
  if (input_) input_->OnEnter();
}

// The list is made with the first phrase; until then ToggleQuickPhrases does nothing. If the list
// can't be registered, the phrase is dropped too.
void CInputBar::AddQuickPhrase(const char* text) {
  if (!text) return;
  if (!phraseList_) {
    auto* list = new CLmPopupMenu;
    RegisterObject(list);
    if (!list->IsRegistered()) {
      delete list;
      return;
    }
    phraseList_ = list;
    AddChild(phraseList_, kLinkOwned);
    phraseList_->Create(200, 20, 12, 0x2E7412);
    phraseList_->MakeSystemLayer();
    phraseList_->SetRootFlag(true);
    phraseList_->SetZ(kZSidePopup);
    phraseList_->Hide();
  }
  // Stored before its address is taken, because the message and the menu item are both given the
  // stored characters. Entries must not be changed or removed while the list exists.
  phrases_.emplace_back(text);
  EngineMessage pick;
  // The list pointer is turned into CLmObject* before it becomes a number, so the receiver must
  // cast it back to CLmObject* first and not straight to the menu type.
  MakeEngineMessage(pick, SystemBarId(), sysbar_code::kSendPhrase, reinterpret_cast<LmParam>(phrases_.back().c_str()),
                    reinterpret_cast<LmParam>(static_cast<CLmObject*>(phraseList_)));
  phraseList_->AddItem(phrases_.back().c_str(), &pick, 0xA40755, 0);
}

void CInputBar::ToggleQuickPhrases() {
  if (!phraseList_) return;
  if (phraseList_->IsShown()) {
    phraseList_->Hide();
    phraseList_->Invalidate();
    return;
  }
  SetFocusObject(phraseList_->GetId());
  if (quickChat_) {
    // Lines up the right edges and sets the list on top of the button. With the button's right at
    // 230 and a list 200 wide, the centre is 130 and the list spans 30 to 230.
    phraseList_->MoveTo(quickChat_->GetRight() - phraseList_->GetWidth() / 2,
                        quickChat_->GetTop() - phraseList_->GetHeight() / 2);
  }
  phraseList_->Show();
  phraseList_->Invalidate();
}

// ---- quick silver panel -----------------------------------------------------------------------

void CInputBar::BuildQuickDepositPanel(int width, int itemHeight) {
  // Made once: the panel is a root object with its own focus routing, and a second one would
  // leave the first alive behind it.
  if (depositPanel_) {
    // A repeated call brings the captions up to date and ignores the new width and item height.
    RefreshDepositPanel();
    return;
  }
  auto* panel = new CSkinPopupMenu;
  RegisterObject(panel);
  if (!panel->IsRegistered()) {
    delete panel;
    return;
  }
  depositPanel_ = panel;
  AddChild(depositPanel_, kLinkOwned);
  const int self = static_cast<int>(GetId());
  depositPanel_->Create(width + 2, itemHeight, 12, 0xBEDCD2);
  depositPanel_->SetRootFlag(true);
  depositPanel_->MakeSystemLayer();  // its items follow as they are added
  depositPanel_->SetZ(kZSidePopup);
  EngineMessage m;
  // Items 0 to 5 are the presets, each with its index in the first parameter, and 6 and 7 open the
  // dialogs. The icons below and RefreshDepositPanel find items by these positions, so the order
  // must stay.
  for (int i = 0; i < kPresetCount; ++i) {
    // The amount is copied into the caption as text. Presets loaded later show up only after
    // RefreshDepositPanel.
    const std::string caption = Format("%d 两", presets_[i]);
    depositPanel_->AddItem(caption.c_str(), &MakeEngineMessage(m, self, inputbar_code::kPresetPicked, i, 0), 0, 0, 0);
  }
  depositPanel_->AddItem("快速设银", &MakeEngineMessage(m, self, inputbar_code::kOpenPresets, 0, 0), 0, 0, 0);
  depositPanel_->AddItem("保 险 箱", &MakeEngineMessage(m, self, inputbar_code::kOpenSafeBox, 0, 0), 0, 0, 0);
  depositPanel_->SetBorderColour(0x0A503C);
  depositPanel_->SetItemColours(0xBEDCD2, 0x55C8E1, 0x6000);
  depositPanel_->CenterCaptions();
  depositPanel_->SetSeparatorColours(0xAFC8BE, 0xC8E6DC);
  depositPanel_->SetSeparatorInset(1);
  // Losing the focus comes back to this bar as kPanelLostFocus, where the safe-box button is
  // unchecked.
  depositPanel_->AddHandler(kInputLostFocus, self, inputbar_code::kPanelLostFocus, 0, 0);
  if (CSkinMenuItem* item = depositPanel_->GetItem(6)) item->SetIcon(GetResource("快速设银图标", 0));
  if (CSkinMenuItem* item = depositPanel_->GetItem(7)) item->SetIcon(GetResource("保险箱图标", 0));
  depositPanel_->Hide();
}

// Writes the current presets into the captions, then lays the panel out again since their widths
// may differ. When silver may not be moved, or there is no app, the preset entries are disabled
// through the target and code they share; the two dialog entries are left alone.
void CInputBar::RefreshDepositPanel() {
  if (!depositPanel_) return;
  for (int i = 0; i < kPresetCount; ++i)
    if (CSkinMenuItem* item = depositPanel_->GetItem(i)) item->SetText(Format("%d 两", presets_[i]).c_str());
  depositPanel_->Layout();
  CGameApp* app = App();
  if (!app || !app->IsSilverTransferAllowed())
    depositPanel_->EnableItem(static_cast<int>(GetId()), inputbar_code::kPresetPicked, false);
}

// With show set, the safe-box button's check mark decides: unchecked opens the panel and checks
// it, checked closes the panel and unchecks it. With show 0 the panel is hidden and the check mark
// stays as it is. Without the button, a set show always opens.
void CInputBar::ToggleQuickDepositPanel(int show) {
  if (!depositPanel_) return;
  auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kSafeBoxButtonName));
  const bool checked = button && button->IsChecked();
  if (show && !checked) {
    if (button) button->SetChecked(true);
    SetFocusObject(depositPanel_->GetId());
    if (CSystemBar* panel = Panel()) {
      const LmRect r = panel->GetRect();
      // Its right edge stays left of the button's centre: the button's tooltip opens from there
      // to the right, over what would be the last item.
      double right = r.right - 50;
      if (button) right = std::min(right, button->GetX() - 2);
      // The panel's lower edge rests on the top of the input bar. With the side panel's right at
      // 800 and the button's centre at 700, the right edge is the smaller of 750 and 698, so 698.
      depositPanel_->MoveTo(right - depositPanel_->GetWidth() / 2,
                            r.bottom - panel->GetInputBarHeight() - depositPanel_->GetHeight() / 2);
    }
    depositPanel_->Show();
  } else if (show) {
    if (button) button->SetChecked(false);
    SetFocusObject(0);
    depositPanel_->Hide();
  } else {
    depositPanel_->Hide();
  }
  depositPanel_->Invalidate();
}

// Without an app the presets keep their old values. Captions already built don't follow by
// themselves; RefreshDepositPanel updates them.
void CInputBar::LoadDepositPresets() {
  CGameApp* app = App();
  if (!app) return;
  const std::string path = app->GetUserDataPath();
  std::string values[kPresetCount];
  for (int i = 0; i < kPresetCount; ++i) {
    values[i] = plat::GetProfileString(path, "FIXDEPOSIT", Format("Fix%d", i), "");
    if (values[i].size() > 31) values[i].resize(31);  // the 32-byte buffer of the read
    presets_[i] = ParsePresetAmount(values[i]);
  }
  // An empty last value replaces all six, even those that were read: Fix0 = 50 without Fix5 still
  // gives 100 for the first. A last value of "0" is not empty, so the set from the file stands.
  if (values[kPresetCount - 1].empty()) std::copy(std::begin(kDefaultPresets), std::end(kDefaultPresets), presets_.begin());
}

// ---- safe box ---------------------------------------------------------------------------------

void CInputBar::OpenSafeBox() {
  // The status line is put up before the request and cleared as soon as it returns, ahead of any
  // box, so it can't stay behind on failure. The other silver requests keep the same order.
  CGameConnection* connection = Connection();
  if (!connection) return;
  std::string error;
  std::uint8_t reply[32] = {};
  StatusText("正在打开保险箱，请稍等......", 1);
  const int ok = connection->QuerySafeBox(error, reply);
  StatusText(nullptr, 0);
  // The player gets a fixed text here; the one in error is not used.
  if (!ok) {
    ShowResult("保险箱打开失败。");
    return;
  }
  CSystemBar* panel = Panel();
  const RecordReader in(reply, sizeof reply);
  if (sysbar_children::ShowSafeBoxDialog(this, safeBoxDlg_, App(), panel ? panel->GetPanelHost() : nullptr,
                                         in.Word(1), in.Word(2)))
    PlaySound("snd_msg", 1, nullptr);
}

void CInputBar::OpenPresetDialog() {
  CSystemBar* panel = Panel();
  // The dialog receives the address of the six presets themselves, so the array must outlive it.
  sysbar_children::ShowPresetDialog(this, presetDlg_, App(), panel ? panel->GetPanelHost() : nullptr, presets_.data());
}

void CInputBar::ShowKeyDialog(int show, int challenge, int mode) {
  if (show) {
    CSystemBar* panel = Panel();
    sysbar_children::ShowKeyDialog(this, keyDlg_, App(), panel ? panel->GetPanelHost() : nullptr, challenge, mode);
  } else if (keyDlg_) {
    keyDlg_->Hide();
    keyDlg_->Invalidate();
  }
}

// Empty when no key dialog has been made.
std::string CInputBar::GetKeyAnswer() { return keyDlg_ ? sysbar_children::KeyDialogAnswer(keyDlg_) : std::string(); }

// The target is the silver to carry afterwards, not the amount to move. Carrying 800, a target of
// 500 deposits 300 and a target of 1000 takes out 200. Only taking out asks about the protection
// password first.
void CInputBar::ApplyQuickSetting(int target) {
  CGameConnection* connection = Connection();
  CGameApp* app = App();
  if (!connection || !app) return;
  // Read once, before any request, so the result text reports the difference from the silver
  // carried at the start.
  const int current = OwnSilver();
  std::string error;
  if (target == current) {
    ShowResult("当前银子等于设定值。");
  } else if (target < current) {
    int amount = current - target, code = 0;
    StatusText("正在存银子，请您稍候......", 1);
    const int ok = connection->TransferToSafeBox(error, amount, code);
    StatusText(nullptr, 0);
    ShowResult(ok ? Format("设定成功。\r\n\r\n(已经存入保险箱 %d 两，%s当前有银子 %d 两)", current - target,
                               app->GetRoomTitle().c_str(), target)
                  : error);
  } else {
    std::uint8_t reply[24] = {};
    int code = 0;
    StatusText("正在查询保护密码，请稍等......", 1);
    const int ok = connection->QueryProtectChallenge(error, reply, code);
    StatusText(nullptr, 0);
    if (ok && code == kReplyOk) {
      // The answer takes this amount, whichever preset was picked last.
      pendingTarget_ = target;
      // The withdrawal stops here until the dialog's answer arrives as kKeyAnswered, which calls
      // TakeSilver with 0 and finds the amount in pendingTarget_.
      ShowKeyDialog(1, RecordReader(reply, sizeof reply).Word(1), 1);
    } else if (code == kReplyNoProtection) {
      // No password is set, so the silver is taken at once with an empty answer. The reply code
      // alone decides this, whatever ok says.
      TakeSilver(target, std::string());
    } else {
      // A time-out, a lost link or a refusal is not "no protection password".
      ShowResult(error.empty() ? std::string("操作失败！") : error);
    }
  }
  // An open safe-box dialog still shows the balance from before the transfer.
  if (safeBoxDlg_ && safeBoxDlg_->IsShown()) sysbar_children::RefreshSafeBoxBalance(safeBoxDlg_);
}

// A target of 0 means the amount was settled earlier: the pending one if set, otherwise the
// selected preset. The pending amount is cleared on use, so it serves one answer only.
void CInputBar::TakeSilver(int target, const std::string& keyAnswer) {
  if (target == 0) {
    target = pendingTarget_ ? pendingTarget_ : presets_[static_cast<std::size_t>(selected_)];
    pendingTarget_ = 0;
  }
  CGameConnection* connection = Connection();
  CGameApp* app = App();
  if (!connection || !app) return;
  // Read again here because the silver may have changed while the key dialog was open. With a
  // target of 1000 and 800 carried, 200 is requested; if the target is already reached, nothing is
  // sent or shown.
  const int current = OwnSilver();
  if (current >= target) return;
  std::string error;
  StatusText("正在取银子，请您稍等......", 1);
  const int ok = connection->TransferToGame(error, target - current, keyAnswer);
  StatusText(nullptr, 0);
  ShowResult(ok ? Format("设定成功。\r\n\r\n(已经从保险箱中取出 %d 两，%s当前有银子 %d 两)", target - current,
                             app->GetRoomTitle().c_str(), target)
                : error);
}

// ---- events -----------------------------------------------------------------------------------

int CInputBar::OnMessage(EngineMessage* message) {
  // Codes handled here return 1, as does a null message; the rest go to the base control.
  if (!message) return 1;
  namespace c = inputbar_code;
  switch (message->code) {
    case c::kKeyAnswered: TakeSilver(0, GetKeyAnswer()); return 1;
    case c::kOpenSafeBox:
      OpenSafeBox();
      if (depositPanel_) depositPanel_->Hide();
      return 1;
    case c::kOpenPresets:
      OpenPresetDialog();
      if (depositPanel_) depositPanel_->Hide();
      return 1;
    case c::kPresetPicked: {
      const LmParam index = message->param1;
      // Checked at full parameter width before the cast to int, so a large value can't be cut down
      // into a valid index.
      if (index >= 0 && index < kPresetCount) {
        selected_ = static_cast<int>(index);
        // Drops an amount left by an earlier key dialog. ApplyQuickSetting sets it again if this
        // pick needs the password.
        pendingTarget_ = 0;
        ApplyQuickSetting(presets_[static_cast<std::size_t>(selected_)]);
      }
      if (depositPanel_) depositPanel_->Hide();
      return 1;
    }
    // The parameter is the amount itself, not a preset index.
    case c::kQuickSetting: ApplyQuickSetting(static_cast<int>(message->param1)); return 1;
    case c::kPanelLostFocus: {
      auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kSafeBoxButtonName));
      const auto* input = reinterpret_cast<const InputState*>(message->param2);
      // A click on the safe-box button also takes the focus from the panel. Its check mark is kept
      // then, so that ToggleQuickDepositPanel sees it checked and closes the panel; unchecked, the
      // same click would open it again. A click elsewhere, or no input state, unchecks it.
      if (button && !(input && button->HitTest(input->x, input->y))) button->SetChecked(false);
      return 1;
    }
    default: return CLmControl::OnMessage(message);
  }
}
