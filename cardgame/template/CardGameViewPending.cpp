// Defaults of the view's command, play, turn and game-flow operations, built only while the files
// that implement them are not part of the tree (cardview.cmake leaves this file out once they are).
#include "cardgame/template/CardGameView.h"

// With these bodies the view hands messages and the start check to CTableScene, stores the
// auto-play switch, and meets everything else with an empty body, zero, null or a fixed 1. Apart
// from the two calls to the base class, no body calls another method, so none of the operations
// leads to a second one.
int CCardGameView::OnMessage(EngineMessage* message) { return CTableScene::OnMessage(message); }
void CCardGameView::RequestStartCheck() { CTableScene::RequestStartCheck(); }
// Null stands for no last play, and GetSeatState gives null for every seat, so callers must test
// both results before reading through them.
LastPlayRecord* CCardGameView::GetLastPlay() { return nullptr; }
SeatState* CCardGameView::GetSeatState(int) { return nullptr; }
// Being empty, this passes nothing on to the two recorder methods below, and no recording is begun
// through it.
void CCardGameView::RecordNotification(int, const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnRecorderNotify(int, const std::uint8_t*, std::uint32_t) {}
void CCardGameView::RecordMatchNotification(int, const std::uint8_t*, std::uint32_t) {}
void CCardGameView::RecordExtraState() {}
// Returns 0 where OnButtonCommand and OnPassCommand return 1; the message is not read in any of
// the three, so the caller gets the same result for every command.
int CCardGameView::OnCardCommand(EngineMessage*) { return 0; }
int CCardGameView::OnButtonCommand(EngineMessage*) { return 1; }
int CCardGameView::OnPassCommand(EngineMessage*) { return 1; }
// The start button is not hidden and no request is sent, so a press leaves the view as it was.
void CCardGameView::OnStartGame() {}
void CCardGameView::OnThrow() {}
void CCardGameView::OnPass() {}
void CCardGameView::OnHint() {}
int CCardGameView::SelectHint() { return 0; }
int CCardGameView::HintKeepingGroups() { return 0; }
void CCardGameView::OnClockTick() {}
void CCardGameView::OnAutoPlayButton() {}
// The value is stored as given, not reduced to 0 or 1, and no board or button is told of the
// change.
void CCardGameView::SetAutoPlayButton(int on) { autoPlayOn = on; }
void CCardGameView::OnCheckResult() {}
void CCardGameView::OnAskCardView() {}
void CCardGameView::AnswerCardView(int, int) {}
void CCardGameView::ChangeTable() {}
void CCardGameView::SortSingles(int) {}
void CCardGameView::SortPairs(int) {}
void CCardGameView::SortTriples(int) {}
void CCardGameView::SortBombs(int) {}
void CCardGameView::SortByCount() {}
void CCardGameView::SortSpecial() {}
void CCardGameView::ToggleSortOrder() {}
void CCardGameView::OnPlayerStarted(int) {}
void CCardGameView::OnGameStart(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnPlayerOffline(int) {}
void CCardGameView::ShowCardViewAnswer(const CardViewAnswer&) {}
void CCardGameView::OnCardViewAsk(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnGameMessage(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnSysMessage(int, const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnGameMessageEx(int, const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnCardsThrown(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnPassed(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnShowCards(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnTurn(const std::uint8_t*, std::uint32_t) {}
void CCardGameView::OnTurn2() {}
// The data pointer is never read, so null and any length are accepted; the 0 is returned whatever
// the message.
int CCardGameView::SendGameMessage(int, int, const void*, int) { return 0; }
void CCardGameView::OnAutoPlayStarted(int) {}
void CCardGameView::OnAutoPlayStopped(int) {}
// The idle timer is not started here either, so no countdown follows from this call.
void CCardGameView::ShowStartButton() {}
void CCardGameView::OnDealStart() {}
void CCardGameView::ShowFlipCard() {}
void CCardGameView::ShowPartner() {}
void CCardGameView::FinishGame() {}
void CCardGameView::OnCommand122() {}
void CCardGameView::OnCommand123() {}
void CCardGameView::PlayThrowSound(int, int) {}
void CCardGameView::ShowPassCaption(int, int, int) {}
void CCardGameView::ArrangeHand(int) {}
void CCardGameView::LayoutHand(int, int) {}
void CCardGameView::SortHandByOrder(int) {}
void CCardGameView::SortHand(int) {}
void CCardGameView::ApplyDragSelection() {}
void CCardGameView::RefreshHand() {}
int CCardGameView::SelectDefaultLead() { return 0; }
int CCardGameView::SelectSmallestGroup(int) { return 0; }
int CCardGameView::SelectValue(int) { return 0; }
void CCardGameView::StartClock() {}
void CCardGameView::StopClock() {}
void CCardGameView::ShowPlayButtons() {}
void CCardGameView::HidePlayButtons() {}
void CCardGameView::AutoPlayOnce() {}
void CCardGameView::OnAutoPlayTick() {}
void CCardGameView::SelectCards(const std::int32_t*, int) {}
void CCardGameView::SelectGroupsOfCount(int) {}
// No card is selected and the id array is not looked at, whatever pattern is asked for.
int CCardGameView::SelectPattern(const std::int32_t*, int, int, int) { return 0; }
int CCardGameView::SelectHandPattern(int, int) { return 0; }
void CCardGameView::ClearTablePlays(int) {}
int CCardGameView::PickRandomPlay() { return 0; }
void CCardGameView::UpdateThrowButton() {}
void CCardGameView::FlashPassTip() {}
// The non-const id array and the PlayRecord pointer are left untouched, so a caller that reads
// them after the call finds what it put there itself. AnalyzePattern2 behaves the same way.
int CCardGameView::AnalyzePattern(const std::int32_t*, int, std::int32_t*, int, PlayRecord, PlayRecord*, int, int) {
  return 0;
}
int CCardGameView::AnalyzePattern2(const std::int32_t*, int, std::int32_t*, int, PlayRecord, PlayRecord*, int, int) {
  return 0;
}
void CCardGameView::PlaceShownCards(int, const std::int32_t*, int) {}
int CCardGameView::ThrowCards(const std::int32_t*, int) { return 0; }
int CCardGameView::SendShowHandChoice(int, int) { return 0; }
// A miss for every id, even that of a card on the table; the two hand finders below also return
// null for all input.
CCardSprite* CCardGameView::FindCardById(int) { return nullptr; }
CCardSprite* CCardGameView::FindHandCard(int, int) { return nullptr; }
CCardSprite* CCardGameView::FindHandCardAt(int, int) { return nullptr; }
int CCardGameView::IsViewingHand() { return 0; }
int CCardGameView::CountCards(int, int) { return 0; }
// The buffer is not written, so a caller may read only as many entries as the result says, here
// none. The same holds for GetGroupIds and GetHandIds.
int CCardGameView::GetSelectedIds(std::int32_t*) { return 0; }
int CCardGameView::GetGroupIds(std::int32_t*, int) { return 0; }
int CCardGameView::GetHandIds(std::int32_t*) { return 0; }
// The array is not even zeroed, so a caller that reads counts from it must have filled it
// beforehand.
int CCardGameView::CountByValue(std::int32_t*, int) { return 0; }
int CCardGameView::CountDistinctValues(const std::int32_t*, int) { return 0; }
// Leaves the ids in the order they came and reports 0, which a caller that tests the count takes
// as no ids to use.
int CCardGameView::SortIds(std::int32_t*, int) { return 0; }
int CCardGameView::CountSelected() { return 0; }
// Neither the chair nor the seconds are kept, so no later call can learn whose turn was set.
void CCardGameView::SetTurnChair(int, int) {}
