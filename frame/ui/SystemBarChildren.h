// The system bar's calls into the bars it creates but does not own (operate, advert, match list
// and user list bars), gathered in one place so the panel code reads the same whatever bar class
// stands behind a name.
#pragma once

#include <string>

class CGameApp;
class CPanelHost;
class CLmControl;
class CLmObject;
class CLmRectObject;

namespace sysbar_children {

// Creation, registered as children of `panel`; null when the bar cannot be made.
CLmObject* NewAdvertBar(CLmRectObject* panel, CGameApp* app);
CLmObject* NewOperateBar(CLmRectObject* panel);
CLmObject* NewMatchListBar(CLmRectObject* panel, CGameApp* app, CPanelHost* host);
// With the columns for the room's options.
CLmObject* NewUserListBar(CLmRectObject* panel, CGameApp* app, CPanelHost* host);

void LayoutOperateBar(CLmObject* bar);
void ArrangeAdvertBar(CLmObject* bar);
void LayoutMatchListBar(CLmObject* bar);
void LayoutUserListBar(CLmObject* bar);

void ResumeMatchClock(CLmObject* bar);
void StartMatchClock(CLmObject* bar);
void StopMatchClock(CLmObject* bar);
void ShowSignUpCount(CLmObject* bar, int count);
void RebuildMatchList(CLmObject* bar);
void DrawMatchPortrait(CLmObject* bar);
void DrawMatchTitle(CLmObject* bar);

void RebuildUserRows(CLmObject* bar);
void RemoveWatcher(CLmObject* bar, int userId);

void NavigateAdvert(CLmObject* bar, const char* url);
void ShowScoreHistory(CLmObject* bar);
void RedrawScoreHistory(CLmObject* bar);

// The safe-box dialogs of the input bar, each made on first use as a child of `bar`; the
// pointer slot keeps it. Null when it cannot be made.
CLmControl* ShowSafeBoxDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host, int balance,
                              int tableSilver);
CLmControl* ShowPresetDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host,
                             const int presets[6]);
// Mode 1: the dialog's OK goes to the bar as 80000017.
CLmControl* ShowKeyDialog(CLmControl* bar, CLmControl*& slot, CGameApp* app, CPanelHost* host, int challenge,
                          int mode);
std::string KeyDialogAnswer(CLmControl* dialog);
void RefreshSafeBoxBalance(CLmControl* dialog);
// Centres a shown dialog on the screen again (the safe-box dialog also lays itself out).
void RecentreDialog(CLmControl* dialog);

}  // namespace sysbar_children
