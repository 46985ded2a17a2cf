// Calls into the panel's other bars. Until their classes are in the tree these do nothing and
// the creators make nothing, so the panel lays out without them.
#include "frame/ui/SystemBarChildren.h"

namespace sysbar_children {

CLmObject* NewAdvertBar(CLmRectObject*) { return nullptr; }
CLmObject* NewOperateBar(CLmRectObject*) { return nullptr; }
CLmObject* NewMatchListBar(CLmRectObject*) { return nullptr; }
CLmObject* NewUserListBar(CLmRectObject*, CGameApp*) { return nullptr; }

void LayoutOperateBar(CLmObject*) {}
void ArrangeAdvertBar(CLmObject*) {}
void LayoutMatchListBar(CLmObject*) {}
void LayoutUserListBar(CLmObject*) {}

void ResumeMatchClock(CLmObject*) {}
void StartMatchClock(CLmObject*) {}
void StopMatchClock(CLmObject*) {}
void ShowSignUpCount(CLmObject*, int) {}
void RebuildMatchList(CLmObject*) {}
void DrawMatchPortrait(CLmObject*) {}
void DrawMatchTitle(CLmObject*) {}

void RebuildUserRows(CLmObject*) {}
void RemoveWatcher(CLmObject*, int) {}

void NavigateAdvert(CLmObject*, const char*) {}
void ShowScoreHistory(CLmObject*) {}
void RedrawScoreHistory(CLmObject*) {}

CLmControl* ShowSafeBoxDialog(CLmControl*, CLmControl*& slot, int, int) { return slot; }
CLmControl* ShowPresetDialog(CLmControl*, CLmControl*& slot, const int*) { return slot; }
CLmControl* ShowKeyDialog(CLmControl*, CLmControl*& slot, int, int) { return slot; }
std::string KeyDialogAnswer(CLmControl*) { return {}; }
void RefreshSafeBoxBalance(CLmControl*) {}
void RecentreDialog(CLmControl*) {}

}  // namespace sysbar_children
