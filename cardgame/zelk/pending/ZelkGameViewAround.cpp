// Stand-ins for what the view does around the games while its file is not in the tree.
#include "cardgame/zelk/ZelkGameView.h"

// Gives ordinary decimal digits: 12 becomes "12".
std::string FormatChineseNumber(int n) { return std::to_string(n); }

// The message bytes are not read. The table is reset first, so the deal begins on a cleared state
// and the reset cannot wipe what OnDealStart sets up.
void CZelkGameView::OnGameStart(const std::uint8_t*, std::uint32_t) {
  ResetTable();
  OnDealStart();
}
void CZelkGameView::OnPlayerStarted(int) {}
void CZelkGameView::ShowGameInfoBox() {}
void CZelkGameView::ShowMatchInfoBox() {}
void CZelkGameView::RefreshSeats() { CCardGameView::RefreshSeats(); }
void CZelkGameView::OnSeatLeft(const UserRecord* user) { CCardGameView::OnSeatLeft(user); }
// Only the placing is done here; whether the button becomes visible rests with PlaceStartButton.
void CZelkGameView::ShowStartButton() { PlaceStartButton(); }
void CZelkGameView::OnStartGame() { CCardGameView::OnStartGame(); }
void CZelkGameView::ChangeTable() {}
void CZelkGameView::CreateCardMaster() {}
void CZelkGameView::ToggleCardMaster() {}
void CZelkGameView::OnTableArranged() { CCardGameView::OnTableArranged(); }
void CZelkGameView::OpenMobileSite() {}
void CZelkGameView::OnQrButton() {}
