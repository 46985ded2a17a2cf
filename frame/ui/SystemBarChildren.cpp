// Calls into the panel's other bars. A bar whose class is not in the tree yet is not made and
// its calls do nothing, so the panel lays out without it.
#include "frame/ui/SystemBarChildren.h"

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRectObject.h"
#include "frame/app/GameApp.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/MatchListBar.h"
#include "frame/ui/OperateBar.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/UserList.h"

namespace sysbar_children {
namespace {

// Registers a new object with its parent and hands it back under its own class. An object that did
// not get registered is deleted here, so callers need only test for null and must not delete
// anything themselves.
template <class T>
T* Make(CLmObject* parent, T* object) {
  parent->RegisterObject(object);
  if (object->IsRegistered()) return object;
  delete object;
  return nullptr;
}

// These casts give null both for a null bar and for a bar of another class, which is what turns
// the calls below into no-ops in either case.
CAdvertBar* Advert(CLmObject* bar) { return dynamic_cast<CAdvertBar*>(bar); }
CUserListBar* Users(CLmObject* bar) { return dynamic_cast<CUserListBar*>(bar); }
CMatchListBar* Match(CLmObject* bar) { return dynamic_cast<CMatchListBar*>(bar); }

}  // namespace

CLmObject* NewAdvertBar(CLmRectObject* panel, CGameApp* app) { return Make(panel, new CAdvertBar(app)); }
CLmObject* NewOperateBar(CLmRectObject* panel) { return Make(panel, new COperateBar); }
CLmObject* NewMatchListBar(CLmRectObject* panel, CGameApp* app, CPanelHost* host) {
  return Make(panel, new CMatchListBar(app, host));
}

// The user name column comes first and the watched-player column last; the room option picks the
// set between them. CreateParts comes after the last AddColumn, so the parts are made with the
// full set of columns.
CLmObject* NewUserListBar(CLmRectObject* panel, CGameApp* app, CPanelHost* host) {
  CUserListBar* bar = Make(panel, new CUserListBar(app, host));
  if (!bar) return nullptr;
  struct Column {
    int key, width;
    const char* caption;
  };
  // The two sets differ in order as well as in content: this one has the extra key 4. With the
  // fixed columns of 138 and 80 it comes to 498 wide, the plain one to 418. The key identifies a
  // column, not its place in the row.
  static const Column kWealth[] = {{2, 60, "银子"}, {1, 60, "积分"}, {4, 80, "财富等级"}, {3, 80, "级别"}};
  static const Column kPlain[] = {{1, 60, "积分"}, {3, 80, "级别"}, {2, 60, "银子"}};
  bar->AddColumn(0, 138, "用户名", 0, 0, 0);
  if (app && app->TestRoomOptionBit2()) {
    for (const Column& c : kWealth) bar->AddColumn(c.key, c.width, c.caption, 0, 0, 0);
  } else {
    for (const Column& c : kPlain) bar->AddColumn(c.key, c.width, c.caption, 0, 0, 0);
  }
  bar->AddColumn(5, 80, "旁观对象", 0, 0, 0);
  bar->CreateParts();
  return bar;
}

void LayoutOperateBar(CLmObject* bar) {
  if (auto* operate = dynamic_cast<COperateBar*>(bar)) operate->Layout();
}
void ArrangeAdvertBar(CLmObject* bar) {
  if (CAdvertBar* advert = Advert(bar)) advert->ArrangeChildren();
}
void LayoutMatchListBar(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->Layout();
}
void LayoutUserListBar(CLmObject* bar) {
  if (CUserListBar* users = Users(bar)) users->Layout();
}

void ResumeMatchClock(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->ResumeClock();
}
void StartMatchClock(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->StartClock();
}
void StopMatchClock(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->StopClock();
}
void ShowSignUpCount(CLmObject* bar, int count) {
  if (CMatchListBar* match = Match(bar)) match->ShowSignUpCount(count);
}
void RebuildMatchList(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->RebuildList();
}
void DrawMatchPortrait(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->DrawPortrait();
}
void DrawMatchTitle(CLmObject* bar) {
  if (CMatchListBar* match = Match(bar)) match->DrawTitle();
}

void RebuildUserRows(CLmObject* bar) {
  if (CUserListBar* users = Users(bar)) users->RebuildRows();
}
// The watcher is removed through the bar's panel, so nothing happens while the bar has no panel.
void RemoveWatcher(CLmObject* bar, int userId) {
  if (CUserListBar* users = Users(bar))
    if (CUserListPanel* panel = users->GetPanel()) panel->RemoveWatcher(userId);
}

// A null address is ignored and leaves the advert bar as it is.
void NavigateAdvert(CLmObject* bar, const char* url) {
  if (CAdvertBar* advert = Advert(bar); advert && url) advert->Navigate(url);
}
void ShowScoreHistory(CLmObject* bar) {
  if (CAdvertBar* advert = Advert(bar)) advert->ShowScoreHistory();
}
void RedrawScoreHistory(CLmObject* bar) {
  if (CAdvertBar* advert = Advert(bar)) advert->RedrawScoreHistory();
}

namespace {

// Showing does not redraw by itself: the dialog is shown first, then moved and invalidated, so
// that its frame is drawn the first time too.
void CentreOnScreen(CLmControl* dialog) {
  // MoveTo takes the centre of the object, not its corner, so half the screen size is enough: 512,
  // 384 on a 1024 by 768 screen.
  dialog->MoveTo(dialog->GetScreenWidth() / 2, dialog->GetScreenHeight() / 2);
  dialog->Invalidate();
}

}  // namespace

// The first call builds the dialog and later calls reuse it. The content is rebuilt only when the
// balance differs from the one it holds, while the table silver is set on every call.
CLmControl* ShowSafeBoxDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host, int balance,
                              int tableSilver) {
  // The cast reads the object behind the slot, so the slot must be null or point to a live
  // control.
  auto* dialog = dynamic_cast<CSafeBoxDlg*>(slot);
  if (!dialog) {
    dialog = Make(bar, new CSafeBoxDlg(app, host));
    if (!dialog) return nullptr;
    bar->AddChild(dialog, kLinkOwned);
    dialog->Create(balance, tableSilver);
    dialog->SetDraggable(true);
    // The Z values rise from 89900 here through 89980 for the key dialog to 89990 for the preset
    // dialog; keep them apart when changing one.
    dialog->SetZ(89900.0);
    // The slot is filled only after the dialog is built, so a failed creation leaves it as it was
    // and the next call tries again.
    slot = dialog;
  } else if (dialog->GetBalance() != balance) {
    dialog->SetBalance(balance);
    dialog->CreateContent();
  }
  dialog->SetTableSilver(tableSilver);
  dialog->Show();
  CentreOnScreen(dialog);
  return dialog;
}

// The six presets are set on each showing and not only at creation, so a reopened dialog starts
// from the caller's current values.
CLmControl* ShowPresetDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host,
                             const int presets[6]) {
  auto* dialog = dynamic_cast<CSetDepositDlg*>(slot);
  if (!dialog) {
    dialog = Make(bar, new CSetDepositDlg(app, host));
    if (!dialog) return nullptr;
    bar->AddChild(dialog, kLinkOwned);
    dialog->Create();
    dialog->SetDraggable(true);
    dialog->SetZ(89990.0);
    slot = dialog;
  }
  dialog->SetPresets(presets);
  dialog->Show();
  CentreOnScreen(dialog);
  return dialog;
}

// ShowKeyResultDialog supplies the dialog, and comparing it with the slot tells whether it is a
// new one. Only then are dragging and Z set; on failure the slot keeps its old value.
CLmControl* ShowKeyDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host, int challenge,
                          int mode) {
  CKeyResultDlg* dialog = ShowKeyResultDialog(bar, app, host, challenge, mode);
  if (!dialog) return nullptr;
  if (slot != dialog) {
    dialog->SetDraggable(true);
    dialog->SetZ(89980.0);
    slot = dialog;
  }
  return dialog;
}

// A positive result becomes its decimal text, so 4711 gives "4711". Zero, a negative result, a
// null dialog or one of another class all give an empty string, which callers can take as no
// answer.
std::string KeyDialogAnswer(CLmControl* dialog) {
  auto* key = dynamic_cast<CKeyResultDlg*>(dialog);
  const int result = key ? key->GetResult() : 0;
  return result > 0 ? std::to_string(result) : std::string();
}

void RefreshSafeBoxBalance(CLmControl* dialog) {
  if (auto* box = dynamic_cast<CSafeBoxDlg*>(dialog)) box->RefreshBalance();
}

// The dialog itself is moved first, then the safe box lays out the dialogs that belong to it.
void RecentreDialog(CLmControl* dialog) {
  if (!dialog) return;
  CentreOnScreen(dialog);
  if (auto* box = dynamic_cast<CSafeBoxDlg*>(dialog)) box->RecentreDialogs();
}

}  // namespace sysbar_children
