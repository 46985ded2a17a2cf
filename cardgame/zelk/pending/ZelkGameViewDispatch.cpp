// Stand-ins for the view's dispatch while its file is not in the tree: the deal, partner, start of
// play and results-box messages reach their operations, everything else the template's.
#include "cardgame/zelk/ZelkGameView.h"

int CZelkGameView::OnMessage(EngineMessage* message) {
  if (message == nullptr) return 0;
  switch (message->code) {
    case kZelkDealStep: ShowFlipCard(); return 0;
    case kZelkShowPartner: ShowPartner(); return 0;
    case kZelkStartPlay: StartPlay(); return 0;
    case kZelkResultClose: OnCommand122(); return 0;
    default: return CCardGameView::OnMessage(message);
  }
}
void CZelkGameView::OnGameMessage(const std::uint8_t*, std::uint32_t) {}
void CZelkGameView::PlayThrowSound(int, int) {}
void CZelkGameView::ApplySoundSetting() {}
void CZelkGameView::OnPhrase(const std::uint8_t*, std::uint32_t) {}
