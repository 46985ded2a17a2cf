// Stand-ins for auto play and the clock while their file is not in the tree.
#include "cardgame/zelk/ZelkGameView.h"

void CZelkGameView::OnAutoPlayButton() {}
void CZelkGameView::OnClockTick() {}
void CZelkGameView::OnAutoPlayTick() {}
void CZelkGameView::AutoPlayOnce() {}
int CZelkGameView::SelectHint() { return 0; }
void CZelkGameView::StopClock() {}
