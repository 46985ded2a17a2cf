// Stand-ins for the own-hand play road while its file is not in the tree: the view links and its
// other parts can be driven; nothing here plays.
#include "cardgame/zelk/ZelkGameView.h"

int CZelkGameView::OnButtonCommand(EngineMessage* message) { return CCardGameView::OnButtonCommand(message); }
void CZelkGameView::OnHint() {}
int CZelkGameView::HintKeepingGroups() { return 0; }
void CZelkGameView::SortByCount() {}
void CZelkGameView::SortSpecial() {}
void CZelkGameView::ToggleSortOrder() {}
void CZelkGameView::SortHand(int) {}
void CZelkGameView::ApplyDragSelection() {}
void CZelkGameView::RefreshHand() {}
void CZelkGameView::HidePlayButtons() {}
void CZelkGameView::UpdateThrowButton() {}
// Gives 10100 whatever the cards are, without looking at the ids or the count; ThrowShowHand
// returns the same number.
int CZelkGameView::ThrowCards(const std::int32_t*, int) { return 10100; }
// The result is 0 and neither the id buffer nor the PlayRecord is written, so a caller must look
// at the result before reading them. The two hint searches below behave alike.
int CZelkGameView::FindBigBomb(const std::int32_t*, int, std::int32_t*, int, PlayRecord, PlayRecord*, int, int, int) {
  return 0;
}
int CZelkGameView::FindHintPlay(const std::int32_t*, int, std::int32_t*, int, PlayRecord, PlayRecord*, int, int, int) {
  return 0;
}
int CZelkGameView::FindHintPlayDescending(const std::int32_t*, int, std::int32_t*, int, PlayRecord, PlayRecord*, int,
                                          int, int) {
  return 0;
}
void CZelkGameView::UpdateArrangeButtons() {}
void CZelkGameView::ToggleSelect510K() {}
// Returns 0 and leaves both output arrays as they were.
int CZelkGameView::Collect510KSets(const std::int32_t*, int, std::int32_t*, std::int32_t*) { return 0; }
// A linear search that stops at the first match: for ids 5, 18, 31 and id 18 it ends at the second
// entry. With a count of 0 or less `ids` is never read, so it may then be null.
bool CZelkGameView::ContainsId(const std::int32_t* ids, int count, int id) {
  for (int i = 0; i < count; ++i)
    if (ids[i] == id) return true;
  return false;
}
int CZelkGameView::SelectHandIds(const std::int32_t*, int) { return 0; }
void CZelkGameView::ArrangeSelected() {}
void CZelkGameView::RestoreArranged() {}
