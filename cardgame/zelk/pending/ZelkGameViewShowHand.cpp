// Stand-ins for the show-hand choice and surrender while their file is not in the tree.
#include "cardgame/zelk/ZelkGameView.h"

void CZelkGameView::UpdateShowHandButton() {}
void CZelkGameView::OnShowHand() {}
int CZelkGameView::ThrowShowHand(const std::int32_t*, int) { return 10100; }
void CZelkGameView::DeclineShowHand() {}
void CZelkGameView::AskSurrender() {}
void CZelkGameView::AnswerSurrender(int, int) {}
void CZelkGameView::OnSurrenderAsk(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::OnSurrenderAnswer(const std::uint8_t*, std::uint32_t) {}
