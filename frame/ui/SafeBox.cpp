/*
 * Runs the dialogs of the safe box: moving silver from a game into the box and back, the
 * protection key question and the six quick amounts. Each Create makes the frame first, because
 * canvas, fields and buttons place themselves by it. Buttons send codes to their dialog's
 * OnMessage, and dialogs reach one another by engine name. A take asks the server for a challenge,
 * lets the key dialog collect the answer and then transfers. Closing hides a dialog without
 * destroying it, so amounts and answers outlive the closed window.
 */
#include "frame/ui/SafeBox.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/RequestRecords.h"
#include "frame/ui/AmountFields.h"
#include "frame/ui/PanelHost.h"
#include "frame/ui/SystemMessageBox.h"
#include "platform/core/Gbk.h"
#include "platform/core/Profile.h"

namespace {

using namespace safebox_code;

constexpr char kFont[] = "宋体";
constexpr char kFrameImage[] = "系统信息框模板";
constexpr char kButtonImage[] = "保险箱按钮";
constexpr char kCloseImage[] = "系统信息框_关闭";
constexpr int kBoxSeconds = 10;
constexpr int kOneButtonFace = 48;    // one button, animated face
constexpr int kTwoButtonsCancel = 53;  // OK and Cancel, the countdown picks Cancel
constexpr int kDefaultPresets[6] = {100, 200, 500, 1000, 10000, 30000};

using plat::Format;

// The message carries the target's id, so the target must be registered before this is called.
EngineMessage To(CLmObject* target, int code, LmParam p1 = 0) {
  EngineMessage m;
  return MakeEngineMessage(m, static_cast<int>(target->GetId()), code, p1, 0);
}

// Sends `code` at once to the object of that engine name, when there is one.
void SendToNamed(CLmSceneObject* from, const char* name, int code, LmParam p1 = 0) {
  if (CLmObject* target = from->FindObjectByName(name)) {
    EngineMessage m = To(target, code, p1);
    // OnMessage runs to its end inside this call, so the caller's later lines see its effects.
    target->OnMessage(&m);
  }
}

// Frame, title, name, depth and dragging of one dialog.
void MakeFrame(CLmStretchPanel* panel, const char* name, const char* title, int w, int h, double z) {
  panel->SetName(name);
  const ImageRef frame = panel->GetResource(kFrameImage, 0);
  // Qualified so that the panel's own Create runs, with no virtual dispatch into a dialog.
  panel->CLmStretchPanel::Create(&frame, kDialogCentreColour, w, h);
  panel->SetTitle(title);
  panel->SetZ(z);
  panel->SetDraggable(true);
}

// A canvas over the dialog's centre, for the drawn texts.
CLmCanvas* MakeContent(CLmStretchPanel* panel) {
  const LmRect c = panel->GetContentRect();
  // Sizes are held to 1 or more for a frame too small to have any content area.
  CLmCanvas* canvas = panel->NewCanvas(std::max(c.right - c.left, 1), std::max(c.bottom - c.top, 1), 0xFF00FF);
  if (!canvas) return nullptr;
  // The content area is relative to the panel and MoveTo takes the centre: a panel at 100 with
  // content from 10 to 250 gives 230.
  canvas->MoveTo(panel->GetLeft() + (c.left + c.right) / 2.0, panel->GetTop() + (c.top + c.bottom) / 2.0);
  canvas->SetZ(panel->GetZ() + 0.01);
  panel->SetContent(canvas);
  canvas->Show();
  return canvas;
}

CLmButton* MakeButton(CLmStretchPanel* panel, const char* image, const char* caption, int code) {
  auto* button = new CLmButton;
  panel->RegisterObject(button);
  if (!button->IsRegistered()) {
    delete button;
    return nullptr;
  }
  EngineMessage click = To(panel, code);
  button->Create(panel->GetResource(image, 0), &click, 0, 0);
  if (caption) {
    button->SetCaption(caption, 0, 12);
    button->SetName(caption);
  }
  button->SetSound(1, "SndTouchButton");
  button->SetSound(2, "SndHitButton");
  // Depths above the panel are staggered: content 0.01, advert 0.015, buttons 0.02, fields 0.03,
  // so each lies over the one before.
  button->SetZ(panel->GetZ() + 0.02);
  panel->AddChild(button, kLinkPart);
  button->Show();
  return button;
}

// Caption buttons in a row centred on the dialog's bottom, then the close button at the top right.
void MakeButtons(CLmStretchPanel* panel, std::initializer_list<std::pair<const char*, int>> buttons, int closeCode) {
  std::vector<CLmButton*> made;
  for (const auto& [caption, code] : buttons)
    if (CLmButton* b = MakeButton(panel, kButtonImage, caption, code)) made.push_back(b);
  double total = 0;
  for (CLmButton* b : made) total += b->GetWidth() + 10;
  // total counts a gap of 10 after the last button too, which is taken off again here. Two buttons
  // 80 wide give 180, a row of 170 and centres 45 to each side of the middle.
  double x = panel->GetX() - (total - 10) / 2;
  for (CLmButton* b : made) {
    b->MoveTo(x + b->GetWidth() / 2, panel->GetBottom() - 14 - b->GetHeight() / 2);
    x += b->GetWidth() + 10;
  }
  if (CLmButton* close = MakeButton(panel, kCloseImage, nullptr, closeCode))
    close->MoveTo(panel->GetRight() - 7 - close->GetWidth() / 2, panel->GetTop() + 1 + close->GetHeight() / 2);
}

void Centre(CLmSceneObject* dialog) { dialog->MoveTo(dialog->GetScreenWidth() / 2.0, dialog->GetScreenHeight() / 2.0); }

// Shows a deposit dialog of the box over the screen's centre, made the first time, its amount
// field taking the keys.
template <typename Dialog>
void OpenDepositDialog(CSafeBoxDlg* box, Dialog*& dialog) {
  if (!dialog) {
    dialog = new Dialog(box->App(), &box->Host());
    box->RegisterObject(dialog);
    if (!dialog->IsRegistered()) {
      delete dialog;
      // Back to null, so the next opening tries again instead of using a deleted object.
      dialog = nullptr;
      return;
    }
    // The room title is taken at creation; later openings show the same dialog with its field as
    // it was left.
    dialog->Create(box->App() ? box->App()->GetRoomTitle().c_str() : "");
  }
  Centre(dialog);
  dialog->Show();
  if (dialog->GetField()) dialog->GetField()->Activate();
  dialog->Invalidate();
}

void Message(CSafeBoxDialogParts* parts, const std::string& text, const EngineMessage* ok = nullptr,
             int flags = kOneButtonFace) {
  // Without a link the transfers leave the error text empty; the general failure text then fills
  // the box.
  parts->Host().ShowMessageBox(text.empty() ? "操作失败！" : text, ok, kBoxSeconds, flags, kSafeBoxFace);
}

// The typed amount; 0 when empty, not a number or beyond 32 bits.
int TypedAmount(const std::string& text) {
  int value = 0;
  return ParseAmount(text, value) ? value : 0;
}

std::string GameIni(CGameApp* app) { return app ? app->GetGameIniPath() : std::string(); }

// A field of the dialog's own at (x, y) of its content area; `setup` sizes it before it is placed.
// Null when the engine refuses the object.
template <typename Field, typename Setup>
Field* PlaceField(CLmStretchPanel* panel, int x, int y, Setup setup) {
  auto* field = new Field;
  panel->RegisterObject(field);
  if (!field->IsRegistered()) {
    delete field;
    return nullptr;
  }
  setup(*field);
  const LmRect c = panel->GetContentRect();
  field->MoveTo(panel->GetLeft() + c.left + x, panel->GetTop() + c.top + y);
  field->SetZ(panel->GetZ() + 0.03);
  panel->AddChild(field, kLinkPart);
  field->Show();
  return field;
}


}  // namespace

// ---- stores ----

void ReadDepositPresets(const std::string& userFile, int out[6]) {
  // All six start at their defaults, and a stored number beyond 32 bits leaves its default in
  // place.
  std::copy(std::begin(kDefaultPresets), std::end(kDefaultPresets), out);
  // Fix5 is the last key WriteDepositPresets writes, so an empty one is taken to mean that no set
  // was stored, and the defaults stand.
  if (plat::GetProfileString(userFile, "FIXDEPOSIT", "Fix5", "").substr(0, 31).empty()) return;
  for (int i = 0; i < 6; ++i) {
    const std::string text = plat::GetProfileString(userFile, "FIXDEPOSIT", "Fix" + std::to_string(i), "").substr(0, 31);
    int value = 0;
    if (ParseAmount(text, value)) out[i] = value;
  }
}

bool WriteDepositPresets(const std::string& userFile, const int values[6]) {
  // The write stands to the left of `&& ok`, so a failed key does not stop the others from being
  // written, yet the result still reports it.
  bool ok = true;
  for (int i = 0; i < 6; ++i)
    ok = plat::WriteProfileString(userFile, "FIXDEPOSIT", ("Fix" + std::to_string(i)).c_str(),
                                  std::to_string(values[i]).c_str()) && ok;
  return ok;
}

bool CDepositHistory::Add(int amount) {
  // A known amount keeps its place, and false tells AddToHistory to leave list and file alone.
  if (std::find(items_.begin(), items_.end(), amount) != items_.end()) return false;
  // The oldest makes room: 1 to 6 plus 7 leaves 2 to 7.
  if (items_.size() >= 6) items_.erase(items_.begin());
  items_.push_back(amount);
  return true;
}

std::string CDepositHistory::Text() const {
  std::string out;
  for (int v : items_) out += std::to_string(v) + "|";
  return out;
}

// Appends to what is there, so it expects an empty history. "100|200|" gives 100 and 200; the
// empty part after the last bar reads as 0 and is skipped, as is text without leading digits. At
// most 100 parts are read.
void CDepositHistory::Parse(const std::string& text) {
  std::size_t start = 0;
  for (int parts = 0; start <= text.size() && parts < 100; ++parts) {
    const std::size_t bar = text.find('|', start);
    const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const int value = TypedAmount(part);
    if (value != 0) items_.push_back(value);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

// Falls back to the null host, so callers can use the reference without a test.
CPanelHost& CSafeBoxDialogParts::Host() const { return host_ ? *host_ : NullPanelHost(); }

// ---- CSafeBoxDlg ----

void CSafeBoxDlg::Create(int balance, int tableSilver) {
  // Depths rank the dialogs: box 89900, take 89960, save 89970, key 89980, presets 89990, so a
  // dialog opened from another lies over it.
  MakeFrame(this, kSafeBoxDlgName, "保险箱", width_, height_, 89900);
  balance_ = balance;
  tableSilver_ = tableSilver;
  CreateContentCanvas();
  CreateContent();
  CreateButtons();
}

void CSafeBoxDlg::CreateContentCanvas() {
  if (!content_) content_ = MakeContent(this);
  if (!content_) return;
  const ImageRef advert = GetResource("保险箱广告", 0);
  if (advert.image) {
    if (CLmPicture* picture = NewPicture(advert)) {
      const LmRect c = GetContentRect();
      picture->MoveTo(GetLeft() + c.left + 4 + advert.width / 2.0, GetTop() + c.top + 4 + advert.height / 2.0);
      picture->SetZ(GetZ() + 0.015);
      AddChild(picture, kLinkPart);
      // The click reaches this dialog's OnMessage as kInputLeftClick, which opens the pay page.
      picture->AddHandler(kInputLeftClick, static_cast<int>(GetId()), kInputLeftClick, 0, 0);
      picture->Show();
    }
  }
}

void CSafeBoxDlg::CreateContent() {
  if (!content_) return;
  content_->Clear();
  // Everything is written right of the advert picture (at (4, 4) of the content), which would
  // otherwise stand over the texts: the frame lines with the balance in them, the note below.
  const ImageRef advert = GetResource("保险箱广告", 0);
  // An advert 100 wide puts the texts at 4 + 100 + 8 = 112; without one they start at 10.
  const int side = advert.image ? 4 + advert.width + 8 : 10;
  const ImageRef lines = GetResource("保险箱框线", 0);
  content_->DrawImage(&lines, side, 4, lines.width, lines.height, 0, 1.0);
  content_->SetPen(0, 1.0);
  content_->SetFont(12, 400, kFont);
  content_->DrawText(side + 10, 20, "您在保险箱存有现银：");
  content_->SetFont(25, 700, kFont);
  content_->DrawText(side + 10, 40, Format("%d 两", balance_).c_str());
  content_->SetFont(12, 400, kFont);
  content_->SetMargins(side, 10);
  // The note starts at 4 + 70 + 8 = 82 or lower, so it clears the large balance at 40 even when
  // the frame picture is low or absent.
  content_->DrawTextWrapped("您可以在游戏开始之前取出银子划拨到某个游戏，或者从游戏中划出银子存入到保险箱中，确保安全。",
                            4 + std::max(lines.height, 70) + 8);
  Invalidate();
}

void CSafeBoxDlg::CreateButtons() {
  MakeButtons(this, {{"划拨到游戏", kOpenTake}, {"存入保险箱", kOpenSave}, {"关闭", kClose}}, kClose);
}

void CSafeBoxDlg::OpenSaveDialog() { OpenDepositDialog(this, save_); }

void CSafeBoxDlg::OpenTakeDialog() { OpenDepositDialog(this, take_); }

void CSafeBoxDlg::RefreshBalance() {
  CGameConnection* link = Host().GetConnection();
  std::string error;
  std::uint8_t info[req::safe::kBoxInfoSize] = {};
  if (!link || !link->QuerySafeBox(error, info)) {
    Message(this, "保险箱打开失败。");
    return;
  }
  // The balance is the int at byte 4 of the reply; the canvas is redrawn only when it has changed.
  const int balance = ReadInt(info, sizeof info, 4);
  if (balance != balance_) {
    SetBalance(balance);
    CreateContent();
  }
}

void CSafeBoxDlg::RecentreDialogs() {
  // The casts give both pointers the one type the list needs, and null stays null. A hidden dialog
  // is left alone because OpenDepositDialog centres it on opening.
  for (CLmStretchPanel* dialog : {static_cast<CLmStretchPanel*>(save_), static_cast<CLmStretchPanel*>(take_)}) {
    if (!dialog || !dialog->IsShown()) continue;
    Centre(dialog);
    dialog->Invalidate();
  }
}

int CSafeBoxDlg::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kOpenTake: OpenTakeDialog(); break;
    case kOpenSave: OpenSaveDialog(); break;
    case kClose:
      Hide();
      Invalidate();
      break;
    case kRefreshBalance: RefreshBalance(); break;
    case kInputLeftClick:
      if (App() && !App()->GetPayUrl().empty()) Host().SendTextToHall(App()->GetPayUrl(), 1);
      break;
    default: break;
  }
  // Every code goes on to the panel after the switch, so its own handling still runs.
  return CLmStretchPanel::OnMessage(message);
}

// ---- CDepositDlg ----

void CDepositDlg::CreateContentCanvas() {
  if (!content_) content_ = MakeContent(this);
}

void CDepositDlg::Close() {
  Hide();
  Invalidate();
}

void CDepositDlg::PlaceAmountField(int x, int y) {
  // Without this test a second call would register another field and read the history in twice.
  if (field_) return;
  field_ = PlaceField<CComboInputField>(this, x, y, [](CComboInputField& f) {
    f.Create(100);
    // Eight digits reach 99999999 at most, well within an int.
    if (f.GetLine()) f.GetLine()->SetMaxLength(8);
  });
  if (!field_) return;
  LoadHistory();
  for (int amount : history_.Items()) field_->AddEntry(std::to_string(amount).c_str());
  // Before the first move the list offers the quick silver amounts, so that it opens at all.
  if (history_.Items().empty() && App()) {
    int presets[6];
    ReadDepositPresets(App()->GetUserDataPath(), presets);
    for (int amount : presets) field_->AddEntry(std::to_string(amount).c_str());
  }
}

void CDepositDlg::LoadHistory() {
  history_.Parse(plat::GetProfileString(GameIni(App()), "DEPOSIT", historyKey_, "").substr(0, 1023));
}

void CDepositDlg::AddToHistory() {
  if (!history_.Add(amount_)) return;
  if (field_) field_->AddEntry(std::to_string(amount_).c_str());
  // The whole list is written again, since dropping the oldest shifts the others.
  plat::WriteProfileString(GameIni(App()), "DEPOSIT", historyKey_, history_.Text().c_str());
}

// ---- CSaveDepositDlg ----

void CSaveDepositDlg::Create(const char* roomTitle) {
  roomTitle_ = roomTitle ? roomTitle : "";
  MakeFrame(this, kSaveDepositDlgName, "存入保险箱", 260, 190, 89970);
  CreateContentCanvas();
  CreateContent();
  CreateAmountField();
  CreateButtons();
}

void CSaveDepositDlg::CreateContent() {
  if (!content_) return;
  content_->Clear();
  content_->SetPen(0, 1.0);
  content_->SetFont(12, 400, kFont);
  content_->DrawText(20, 20, "从");
  content_->SetFont(20, 800, kFont);
  content_->DrawText(40, 14, roomTitle_.c_str());
  content_->SetFont(12, 400, kFont);
  content_->DrawText(20, 50, "划出");
  content_->DrawText(160, 50, "两存入保险箱");
}

void CSaveDepositDlg::CreateAmountField() { PlaceAmountField(105, 56); }

void CSaveDepositDlg::CreateButtons() { MakeButtons(this, {{"确定", kSaveOk}, {"取消", kSaveCancel}}, kSaveCancel); }

void CSaveDepositDlg::OnOK() {
  // amount_ outlives the closed dialog: DoDeposit uses it once the question is answered.
  amount_ = field_ ? TypedAmount(field_->GetText()) : 0;
  if (amount_ <= 0) {
    Message(this, "请输入银子数额。");
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "确定要从【%s】划出【%d两】银子到保险箱?", roomTitle_.c_str(), amount_);
  // The answer comes back to this dialog by its id; Close hides the dialog but leaves it
  // registered, so kSaveConfirmed still has a target.
  const EngineMessage confirmed = To(this, kSaveConfirmed);
  Message(this, text, &confirmed, kTwoButtonsCancel);
  Close();
}

void CSaveDepositDlg::DoDeposit() {
  CGameConnection* link = Host().GetConnection();
  std::string error;
  int code = 0;
  const char* wait = "正在存银子，请您稍候......";
  // The wait text is shown and removed around the blocking call; a return between the two would
  // leave it up.
  Host().ShowStatusText(wait, 1);
  // No link counts as a refusal. The answer comes back through the arguments: the error text, the
  // reply code and, for kReplyKeepSilver, the amount that is put back into the field.
  const int ok = link ? link->TransferToSafeBox(error, amount_, code) : 0;
  Host().ShowStatusText(wait, 0);
  if (ok) {
    // The box fetches its new balance before the message appears; OK there sends kSuccessOk, which
    // closes the box.
    SendToNamed(this, kSafeBoxDlgName, kRefreshBalance);
    AddToHistory();
    const EngineMessage done = To(this, kSuccessOk);
    Message(this, "银子已经存入保险箱！", &done);
    return;
  }
  Message(this, error);
  // The server named the most that may move: offer it.
  if (code == kReplyKeepSilver && field_) {
    field_->Clear();
    field_->AppendText(std::to_string(amount_).c_str());
  }
}

int CSaveDepositDlg::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kSaveOk: OnOK(); break;
    case kSaveCancel: Close(); break;
    case kSaveConfirmed: DoDeposit(); break;
    case kSuccessOk: SendToNamed(this, kSafeBoxDlgName, kClose); break;
    default: break;
  }
  return CLmStretchPanel::OnMessage(message);
}

// ---- CTakeDepositDlg ----

void CTakeDepositDlg::Create(const char* roomTitle) {
  roomTitle_ = roomTitle ? roomTitle : "";
  MakeFrame(this, kTakeDepositDlgName, "划拨到游戏", 260, 190, 89960);
  CreateContentCanvas();
  CreateContent();
  CreateAmountField();
  CreateButtons();
}

void CTakeDepositDlg::CreateContent() {
  if (!content_) return;
  content_->Clear();
  content_->SetPen(0, 1.0);
  content_->SetFont(12, 400, kFont);
  content_->DrawText(20, 20, "从保险箱中取出");
  content_->DrawText(215, 20, "两");
  content_->DrawText(20, 50, "到");
  content_->SetFont(20, 800, kFont);
  content_->DrawText(40, 44, roomTitle_.c_str());
}

void CTakeDepositDlg::CreateAmountField() { PlaceAmountField(160, 26); }

void CTakeDepositDlg::CreateButtons() { MakeButtons(this, {{"确定", kTakeOk}, {"取消", kTakeCancel}}, kTakeCancel); }

void CTakeDepositDlg::OnOK() {
  amount_ = field_ ? TypedAmount(field_->GetText()) : 0;
  if (amount_ <= 0) {
    Message(this, "请输入银子数额。");
    return;
  }
  CGameConnection* link = Host().GetConnection();
  std::string error;
  std::uint8_t ask[req::safe::kChallengeSize] = {};
  // The user id goes in at byte 0; the server's challenge is read from byte 4 of the same buffer.
  WriteInt(ask, App() ? App()->GetUserID() : 0);
  int code = 0;
  const char* wait = "正在查询保护密码，请稍等......";
  Host().ShowStatusText(wait, 1);
  const int ok = link ? link->QueryProtectChallenge(error, ask, code) : 0;
  Host().ShowStatusText(wait, 0);
  if (ok) {
    // Caller 0 makes the key dialog answer this one with kTakeAnswered. amount_ stays set for
    // DoTake while this dialog is hidden.
    ShowKeyResultDialog(this, App(), &Host(), ReadInt(ask, sizeof ask, 4), 0);
    Close();
    return;
  }
  if (code == kReplyNoProtection) {  // no protection password set: no key to ask for
    withKey_ = false;
    DoTake();
    Close();
    return;
  }
  Message(this, error);
}

void CTakeDepositDlg::DoTake() {
  // A key answer without a take under way moves nothing.
  if (amount_ <= 0) {
    withKey_ = false;
    return;
  }
  // Stays 0 without a key or a key dialog, and the transfer then gets an empty string.
  int key = 0;
  if (withKey_)
    if (auto* dialog = dynamic_cast<CKeyResultDlg*>(FindObjectByName(kKeyResultDlgName))) key = dialog->GetResult();
  // Used up by one take, so a later one without a key does not pick up an old answer.
  withKey_ = false;
  CGameConnection* link = Host().GetConnection();
  std::string error;
  const char* wait = "正在取银子，请您稍等......";
  Host().ShowStatusText(wait, 1);
  const int ok = link ? link->TransferToGame(error, amount_, key > 0 ? std::to_string(key) : std::string()) : 0;
  Host().ShowStatusText(wait, 0);
  if (!ok) {
    Message(this, error);
    return;
  }
  AddToHistory();
  SendToNamed(this, kSafeBoxDlgName, kRefreshBalance);
  char text[160];
  std::snprintf(text, sizeof text, "银子已经成功划入 %s", roomTitle_.c_str());
  const EngineMessage done = To(this, kSuccessOk);
  Message(this, text, &done);
}

int CTakeDepositDlg::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kTakeOk: OnOK(); break;
    case kTakeCancel: Close(); break;
    case kTakeAnswered:
      // 1 says that a key was entered; CKeyResultDlg::OnOK sends it while its result is still set.
      withKey_ = message->param1 == 1;
      DoTake();
      break;
    case kSuccessOk: SendToNamed(this, kSafeBoxDlgName, kClose); break;
    default: break;
  }
  return CLmStretchPanel::OnMessage(message);
}

// ---- CKeyResultDlg ----

std::string CKeyResultDlg::ChallengeText(int challenge) {
  char digits[16];
  // Padded to eight digits and split after four: 1234567 becomes "0123+4567".
  std::snprintf(digits, sizeof digits, "%08d", challenge);
  std::string text = digits;
  if (text.size() >= 4) text.insert(4, "+");
  return text;
}

void CKeyResultDlg::Create(int challenge) {
  challenge_ = challenge;
  MakeFrame(this, kKeyResultDlgName, "保护密码计算结果", 300, 220, 89980);
  CreateContentCanvas();
  CreateContent();
  CreateAnswerControls();
  CreateButtons();
}

void CKeyResultDlg::CreateContentCanvas() {
  if (!content_) content_ = MakeContent(this);
}

void CKeyResultDlg::CreateContent() {
  if (!content_) return;
  content_->Clear();
  const ImageRef key = GetResource("保险箱钥匙", 0);
  content_->DrawImage(&key, 8, 8, key.width, key.height, 0, 1.0);
  content_->SetPen(0, 1.0);
  content_->SetFont(12, 400, kFont);
  content_->SetMargins(60, 8);
  content_->DrawTextWrapped("根据您的保护密码和系统提供的随机密码来得到计算结果。", 8);
  content_->DrawText(60, 50, "随机密码");
  content_->SetFont(25, 700, kFont);
  const std::string text = ChallengeText(challenge_);
  int x = 120;
  // Drawing one character at a time gives a fixed pitch of 15; with nine characters from 120 on,
  // the last stands at 240.
  for (char c : text) {
    const char one[2] = {c, 0};
    content_->DrawText(x, 44, one);
    x += 15;
  }
  content_->SetFont(12, 400, kFont);
  content_->DrawText(60, 90, "计算结果");
  content_->SetPen(0x808080, 1.0);
  content_->DrawLine(8, 120, content_->GetCanvasWidth() - 8, 120);
  content_->SetPen(0xFF0000, 1.0);
  content_->SetUnderline(true);
  content_->DrawText(60, 128, "如何得到保护密码的计算结果");
  content_->SetUnderline(false);
  Invalidate();
}

void CKeyResultDlg::CreateAnswerControls() {
  // Guards the help link too, which would otherwise be added a second time.
  if (field_) return;
  field_ = PlaceField<CSkinInputField>(this, 165, 96, [](CSkinInputField& f) {
    f.Create(90);
    f.SetMaxLength(11);
  });
  if (!field_) return;
  const LmRect c = GetContentRect();
  // The help link: a click opens the configured page through the hall.
  helpLink_ = NewCanvas(160, 16, 0xFF00FF);
  if (helpLink_) {
    // Nothing is drawn in this canvas: it lies over the underlined text at (60, 128), covering 60
    // to 220 by 128 to 144, and catches the clicks.
    helpLink_->MoveTo(GetLeft() + c.left + 60 + 80, GetTop() + c.top + 136);
    helpLink_->SetZ(GetZ() + 0.03);
    AddChild(helpLink_, kLinkPart);
    helpLink_->AddHandler(kInputLeftClick, static_cast<int>(GetId()), kInputLeftClick, 0, 0);
    helpLink_->Show();
  }
}

void CKeyResultDlg::CreateButtons() { MakeButtons(this, {{"确定", kKeyOk}, {"取消", kKeyCancel}}, kKeyCancel); }

void CKeyResultDlg::ClearAnswer() {
  if (field_) field_->Clear();
  result_ = 0;
}

void CKeyResultDlg::OnOK() {
  result_ = field_ ? TypedAmount(field_->GetText()) : 0;
  if (result_ <= 0) {
    Message(this, "保护密码计算结果错误。");
    return;
  }
  // The receiver runs within SendToNamed, and the take dialog reads the key there through
  // GetResult, so result_ must be set before this. A caller other than 0 means the input bar.
  if (caller_ == 0)
    SendToNamed(this, kTakeDepositDlgName, kTakeAnswered, 1);
  else
    SendToNamed(this, "InputBar", kInputBarKeyTake);
  Close();
}

void CKeyResultDlg::Close() {
  Hide();
  Invalidate();
}

int CKeyResultDlg::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kKeyOk: OnOK(); break;
    case kKeyCancel: Close(); break;
    case kInputLeftClick: {
      const std::string url = plat::GetProfileString(GameIni(App()), "DEPOSIT", "KeyHelpUrl", "");
      if (!url.empty()) Host().SendTextToHall(url, 1);
      break;
    }
    default: break;
  }
  return CLmStretchPanel::OnMessage(message);
}

CKeyResultDlg* ShowKeyResultDialog(CLmSceneObject* owner, CGameApp* app, CPanelHost* host, int challenge, int caller) {
  if (!owner) return nullptr;
  // One key dialog is looked up by its engine name and reused, even when it was made for another
  // caller; app and host count only when it is made.
  auto* dialog = dynamic_cast<CKeyResultDlg*>(owner->FindObjectByName(kKeyResultDlgName));
  if (!dialog) {
    dialog = new CKeyResultDlg(app, host);
    owner->RegisterObject(dialog);
    if (!dialog->IsRegistered()) {
      delete dialog;
      return nullptr;
    }
    dialog->Create(challenge);
  }
  dialog->SetCaller(caller);
  // The challenge must be set before CreateContent draws it. Clearing the answer afterwards keeps
  // the previous key from being used again.
  dialog->SetChallenge(challenge);
  dialog->CreateContent();
  dialog->ClearAnswer();
  Centre(dialog);
  dialog->Show();
  if (dialog->GetField()) dialog->GetField()->Activate();
  dialog->Invalidate();
  return dialog;
}

// ---- CSetDepositDlg ----

void CSetDepositDlg::Create() {
  MakeFrame(this, kSetDepositDlgName, "快速设银", 260, 270, 89990);
  CreateContentCanvas();
  // CreateHint clears the canvas and sets the font, so it must run before CreateRows draws its
  // labels there.
  CreateHint();
  CreateRows();
  CreateButtons();
}

void CSetDepositDlg::CreateContentCanvas() {
  if (!content_) content_ = MakeContent(this);
}

void CSetDepositDlg::CreateHint() {
  if (!content_) return;
  content_->Clear();
  content_->SetPen(0, 1.0);
  content_->SetFont(12, 400, kFont);
  content_->SetMargins(8, 8);
  content_->DrawTextWrapped("你可以直接把游戏当前银子设置为下面六个设定值中的一个。", 4);
}

void CSetDepositDlg::CreateRows() {
  for (int i = 0; i < 6; ++i) {
    // Rows at 40, 65, 90, 115, 140 and 165; a field's centre lies 7 lower to line up with the
    // text.
    const int y = 40 + 25 * i;
    if (content_) {
      content_->DrawText(40, y, Format("%d.", i + 1).c_str());
      content_->DrawText(165, y, "两");
    }
    if (fields_[i]) continue;
    fields_[i] = PlaceField<CSkinInputField>(this, 110, y + 7, [](CSkinInputField& f) {
      f.Create(90);
      f.SetMaxLength(8);
    });
  }
}

void CSetDepositDlg::CreateButtons() {
  MakeButtons(this, {{"确定", kPresetsOk}, {"取消", kPresetsCancel}}, kPresetsCancel);
}

void CSetDepositDlg::SetPresets(const int values[6]) {
  for (int i = 0; i < 6; ++i) {
    // Stored even without a field, so SavePresets still has a full set to write.
    presets_[i] = values[i];
    if (!fields_[i]) continue;
    fields_[i]->Clear();
    fields_[i]->AppendText(std::to_string(values[i]).c_str());
  }
}

void CSetDepositDlg::SavePresets() {
  // A row without a field also keeps its preset; an emptied field stores 0.
  for (int i = 0; i < 6; ++i) {
    int value = 0;
    // A number beyond 32 bits keeps the preset it had instead of wrapping.
    if (fields_[i] && ParseAmount(fields_[i]->GetText(), value)) presets_[i] = value;
  }
  // All six are written together, changed or not; without an application there is no file to write
  // to and the values last as long as the dialog.
  if (App()) WriteDepositPresets(App()->GetUserDataPath(), presets_);
  Close();
}

void CSetDepositDlg::Close() {
  Hide();
  Invalidate();
}

int CSetDepositDlg::OnMessage(EngineMessage* message) {
  switch (message->code) {
    case kPresetsOk: SavePresets(); break;
    case kPresetsCancel: Close(); break;
    default: break;
  }
  return CLmStretchPanel::OnMessage(message);
}
