// Stand-ins for the server-to-table road while its file is not in the tree.
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"

// The bytes and length are ignored, so a call changes nothing on the table.
void CZelkGameView::OnCardsThrown(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::OnPassed(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::OnShowCards(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::RestoreTableState() {}
void CZelkGameView::ClearTable() {}
void CZelkGameView::LayoutHand(int, int) {}
void CZelkGameView::ShowPlayButtons() {}
void CZelkGameView::ClearTablePlays(int) {}
// Records whose turn it is in the game data and does no more: the second argument is ignored, and
// no clock or button is touched. Without game data the call has no effect. The chair is passed on
// as given, with no range check here.
void CZelkGameView::SetTurnChair(int chair, int) {
  if (CZelkGameData* data = Data()) data->SetCurrentChair(chair);
}
void CZelkGameView::ShowTableButtons(int) {}
void CZelkGameView::SetTablePoints(int) {}
void CZelkGameView::ShowTablePoints() {}
void CZelkGameView::OnPointsWon(int, int) {}
void CZelkGameView::OnScoreNotice(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::OnShownCards(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::DeductHandPoints(int, const PlayRecord&) {}
void CZelkGameView::ShowLastTrick() {}
void CZelkGameView::HideLastTrick() {}
