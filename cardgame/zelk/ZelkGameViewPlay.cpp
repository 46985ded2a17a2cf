// The own player's plays: what the selection allows, the throw request, the hint cycle, the hand
// orders, the 510K button and arranging cards at the left of the hand.
//
// Sections: shared helpers of the play-road files; commands; selection feedback and the throw;
// hints; sorting; arranging and 510K.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cardgame/template/CardConnection.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "engine/objects/LmButton.h"
#include "frame/app/GameApp.h"
#include "frame/ui/ChatRichEdit.h"
#include "rules/Cards.h"

namespace zelkview {

// A null object counts as hidden, so callers can ask about widgets that were not created.
bool Visible(CLmObject* object) { return object != nullptr && object->IsShown() != 0; }

void ShowObject(CLmObject* object, bool show) {
  if (object == nullptr) return;
  if (show)
    object->Show();
  else
    object->Hide();
  object->Invalidate();
}

// The cast makes this a no-op for null and for objects that are not controls.
void EnableObject(CLmObject* object, bool enabled) {
  if (auto* control = dynamic_cast<CLmControl*>(object)) {
    control->SetEnabled(enabled);
    control->Invalidate();
  }
}

// Sprite order is the view's index order, not left to right on screen; code that needs the screen
// order sorts by positionIndex, as ToggleSelect510K does. The list is built anew on each call.
std::vector<CZelkCardSprite*> OwnHand(CZelkGameView& view) {
  std::vector<CZelkCardSprite*> hand;
  for (int i = 0; i < view.GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = view.ZelkSprite(i);
    if (sprite != nullptr && view.IsOwnHandCard(sprite)) hand.push_back(sprite);
  }
  return hand;
}

// The buffer must hold `capacity` entries, since all of them are written. A hand of 3 with
// capacity 5 gives three ids, two kNoCard and a result of 3; cards beyond the capacity are left
// out.
int OwnHandIds(CZelkGameView& view, std::int32_t* ids, int capacity) {
  std::fill(ids, ids + capacity, kNoCard);
  int n = 0;
  for (CZelkCardSprite* sprite : OwnHand(view))
    if (n < capacity) ids[n++] = sprite->cardId;
  return n;
}

int OwnSelectedIds(CZelkGameView& view, std::int32_t* ids, int capacity) {
  std::fill(ids, ids + capacity, kNoCard);
  int n = 0;
  for (CZelkCardSprite* sprite : OwnHand(view))
    if (sprite->raised && n < capacity) ids[n++] = sprite->cardId;
  return n;
}

bool ValidChair(int chair) { return chair >= 0 && chair < kZelkChairs; }

// Without game data it is nobody's turn, so the answer is false.
bool OwnTurn(CZelkGameView& view) {
  CZelkGameData* data = view.Data();
  return data != nullptr && data->GetCurrentChair() == view.OwnChair();
}

// The trick is open when there is no play to beat: either no record at all or one whose chair is
// −1.
bool TrickOpen(CZelkGameView& view) {
  LastPlayRecord* last = view.GetLastPlay();
  return last == nullptr || last->chair == -1;
}

// Without game data the result is 0, so tests for a status bit such as 0x1 fail.
int Status(CZelkGameView& view) {
  CZelkGameData* data = view.Data();
  return data ? data->GetStatus() : 0;
}

}  // namespace zelkview

using namespace zelkview;

namespace {

// A zeroed record has type 0, which the hint code reads as "no hint given yet".
void ClearRecord(PlayRecord& r) { std::memset(&r, 0, sizeof(r)); }

// Hints pick cards out of the hand; clicks must not leave a card selected outside the own hand.
int SelectOwn(CZelkGameView& view, const std::int32_t* ids, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // Unused slots hold kNoCard and are skipped, so a whole hint buffer can be passed instead of
    // an exact count.
    if (ids[i] < 0) continue;
    for (CZelkCardSprite* sprite : OwnHand(view)) {
      // Passing over raised sprites lets a repeated id pick a second copy of the card. Ids {7, 7}
      // raise two sprites when the hand has two such cards; with one copy only that is raised and
      // the result is 1.
      if (sprite->cardId != ids[i] || sprite->raised) continue;
      sprite->raised = 1;
      sprite->Draw();
      ++n;
      break;
    }
  }
  return n;
}

}  // namespace

// ---- commands ----

int CZelkGameView::OnButtonCommand(EngineMessage* message) {
  if (message == nullptr) return 1;
  const int code = message->code;
  switch (code) {
    case kViewThrow:
      if (autoPlayOn) OnAutoPlayButton();
      OnThrow();
      break;
    case kViewPass:
      if (autoPlayOn) OnAutoPlayButton();
      OnPass();
      break;
    case kViewHint: OnHint(); break;
    case kViewAskCardView:
    case kViewAskCardView2: OnAskCardView(); break;
    case kViewCheckResult: OnCheckResult(); break;
    case kViewResultClose: OnCommand122(); break;
    case kViewNextGame: OnCommand123(); break;
    case kViewSortSingles: SortSingles(code); UpdateArrangeButtons(); break;
    case kViewSortPairs: SortPairs(code); UpdateArrangeButtons(); break;
    case kViewSortTriples: SortTriples(code); UpdateArrangeButtons(); break;
    case kViewSortBombs: SortBombs(code); UpdateArrangeButtons(); break;
    case kViewSortOrder: ToggleSortOrder(); break;
    case kViewSortByCount: SortByCount(); break;
    case kViewSortSpecial: SortSpecial(); break;
    case kViewAutoPlay: OnAutoPlayButton(); break;
    case kViewCloseWindow:
      if (CCardTableHost* host = Host()) host->PostCloseMainWindow();
      break;
    case kViewShowHand1:
    case kViewShowHand2:
    // Needs the three codes to be consecutive: kViewShowHand1 sends choice 1, kViewShowHand3 sends
    // choice 3.
    case kViewShowHand3: SendShowHandChoice(0, code - kViewShowHand1 + 1); break;
    case kViewShowHandDecline: SendShowHandChoice(1, 0); break;
    default: break;
  }
  return 1;
}

// ---- selection feedback and the throw ----

void CZelkGameView::UpdateThrowButton() {
  if (IsWatching()) return;
  // A visible noShowButton means the show-hand choice is on offer, and its button depends on the
  // same selection.
  if (Visible(noShowButton)) UpdateShowHandButton();
  std::int32_t ids[kHandSlots];
  const int n = OwnSelectedIds(*this, ids, kHandSlots);
  selectedCount = n;
  // Disabled first and enabled only for a legal reading, so both an empty selection and an illegal
  // one leave it off.
  EnableObject(throwButton, false);
  if (n == 0) {
    groupSelectCommand = 0;
    return;
  }
  LastPlayRecord* last = GetLastPlay();
  const bool open = last == nullptr || last->chair == -1;
  // On an open trick null is passed in place of the last play, so the selection has nothing to
  // beat.
  if (ZelkReadSelection(ids, n, specialsOnly, open ? nullptr : &last->play, nullptr) == ZelkReading::kLegal)
    EnableObject(throwButton, true);
}

int CZelkGameView::ThrowCards(const std::int32_t* ids, int count) { return SendChosenPlay(ids, count, false); }

// Builds the throw record and hands it to the connection. kCardRequestFailed comes back when a
// precondition fails or the cards read as no play; otherwise the result is SendThrow's. The view's
// hand is not changed here.
int CZelkGameView::SendChosenPlay(const std::int32_t* ids, int count, bool showHand) {
  CCardConnection* connection = Connection();
  CGameApp* app = GetApp();
  if (ids == nullptr || count <= 0 || connection == nullptr || app == nullptr) return kCardRequestFailed;
  count = std::min(count, kPlayMaxCards);
  LastPlayRecord* last = GetLastPlay();
  const bool open = last == nullptr || last->chair == -1;
  PlayRecord chosen{};
  // Only kNone stops the request, whereas UpdateThrowButton asks for kLegal. The reading also
  // fills `chosen`, the play that is sent.
  if (ZelkReadSelection(ids, count, specialsOnly, open ? nullptr : &last->play, &chosen) == ZelkReading::kNone)
    return kCardRequestFailed;
  ThrowRecord record;
  // Clears the fields that are not set below. For an ordinary throw `place` stays 0; a show-hand
  // of 10 cards sends 10 there.
  std::memset(&record, 0, sizeof(record));
  record.userId = app->GetUserID();
  record.roomId = app->GetRoomID();
  record.table = app->GetTableNo();
  record.chair = OwnChair();
  record.nextChair = GetNextChair(OwnChair());
  if (showHand) record.place = count;
  record.play = chosen;
  std::string error;
  return connection->SendThrow(error, record);
}

void CZelkGameView::HidePlayButtons() {
  // The casts give the braced list a single element type. Buttons that are null are skipped by
  // ShowObject.
  for (CLmObject* button : {static_cast<CLmObject*>(passButton), static_cast<CLmObject*>(throwButton),
                            static_cast<CLmObject*>(hintButton), static_cast<CLmObject*>(showButton),
                            static_cast<CLmObject*>(noShowButton), static_cast<CLmObject*>(surrenderButton)})
    ShowObject(button, false);
}

// Lowers the selected cards and redraws just those. Groups and order stay, and the throw button is
// not updated, which is left to the caller.
void CZelkGameView::RefreshHand() {
  for (CZelkCardSprite* sprite : OwnHand(*this)) {
    if (!sprite->raised) continue;
    sprite->raised = 0;
    sprite->Draw();
  }
}

// Adds to the current selection instead of replacing it, and returns how many cards were newly
// raised.
int CZelkGameView::SelectHandIds(const std::int32_t* ids, int count) {
  if (ids == nullptr) return 0;
  return SelectOwn(*this, ids, count);
}

bool CZelkGameView::ContainsId(const std::int32_t* ids, int count, int id) {
  if (ids == nullptr) return false;
  // A negative count is taken as 0, which makes the range empty and the answer false.
  return std::find(ids, ids + std::max(count, 0), id) != ids + std::max(count, 0);
}

// ---- hints ----

void CZelkGameView::OnHint() {
  if (autoPlayOn) OnAutoPlayButton();
  LastPlayRecord* last = GetLastPlay();
  // On an open trick there is no play to beat, so no hint is given and the selection stays as it
  // is.
  if (last == nullptr || last->chair == -1) return;
  // SelectOwn only raises cards, so without this those of the previous hint would remain selected
  // and mix with the new ones.
  RefreshHand();
  // Hints that keep card groups together are tried first; this cycle has its own position in
  // groupHintPlay, apart from hintPlay.
  if (HintKeepingGroups()) {
    UpdateArrangeButtons();
    return;
  }
  std::int32_t hand[kZelkHandIds];
  std::int32_t out[kZelkHandIds];
  OwnHandIds(*this, hand, kZelkHandIds);
  std::fill(out, out + kZelkHandIds, kNoCard);
  const PlayRecord table = last->play;
  // A non-zero type means a cycle is under way: the search goes on from the last hint instead of
  // the table's play, first with jokersWild 0, then with 1. hintPlay is passed by value and as the
  // result, so the search can overwrite it.
  if (hintPlay.type != 0) {
    if (!FindHintPlay(hand, kZelkHandIds, out, kZelkHandIds, hintPlay, &hintPlay, kZelkPlayMask, 0, -1) &&
        !FindHintPlay(hand, kZelkHandIds, out, kZelkHandIds, hintPlay, &hintPlay, kZelkPlayMask, 1, -1)) {
      // The cycle has run out: start again from the group-keeping plays, then from the weakest.
      ClearRecord(groupHintPlay);
      if (HintKeepingGroups()) {
        ClearRecord(hintPlay);
        UpdateArrangeButtons();
        return;
      }
      // The restart measures against the table's play, not the last hint. If this finds nothing
      // either, the hint turns into a pass.
      if (!FindHintPlay(hand, kZelkHandIds, out, kZelkHandIds, table, &hintPlay, kZelkPlayMask, 1, -1)) {
        OnPass();
        return;
      }
    }
  } else if (!FindHintPlay(hand, kZelkHandIds, out, kZelkHandIds, table, &hintPlay, kZelkPlayMask, 0, -1) &&
             !FindHintPlay(hand, kZelkHandIds, out, kZelkHandIds, table, &hintPlay, kZelkPlayMask, 1, -1)) {
    // Neither search found a play that beats the table, so asking for a hint passes the turn.
    OnPass();
    return;
  }
  SelectOwn(*this, out, kZelkHandIds);
  UpdateThrowButton();
  PlaySound("Snd_HitCard", 1, nullptr);
}

// Returns 1 when it has selected cards, with button and sound done, and 0 when it found nothing
// and left the selection alone.
int CZelkGameView::HintKeepingGroups() {
  LastPlayRecord* last = GetLastPlay();
  if (last == nullptr || last->chair == -1) return 0;
  std::int32_t hand[kZelkHandIds];
  const int n = OwnHandIds(*this, hand, kZelkHandIds);
  // Each press continues from the last group hint; the first one starts from the play on the
  // table.
  const PlayRecord from = groupHintPlay.type != 0 ? groupHintPlay : last->play;
  PlayRecord found{};
  bool whole = false;
  if (!ZelkFindGroupKeepingHint(hand, n, specialsOnly, last->play, from, &found, &whole)) return 0;
  // The whole hand is the hint. groupHintPlay does not move on, so the next press searches from
  // the same point.
  if (whole) {
    SelectOwn(*this, hand, n);
  } else {
    groupHintPlay = found;
    // The count is clamped because it bounds the reads from the record's id array.
    SelectOwn(*this, found.ids, std::clamp(found.count, 0, kPlayMaxCards));
  }
  UpdateThrowButton();
  PlaySound("Snd_HitCard", 1, nullptr);
  return 1;
}

// Adds the view's specialsOnly rule to the shared search. A null hand returns 0 and leaves outIds
// and result untouched.
int CZelkGameView::FindHintPlay(const std::int32_t* hand, int count, std::int32_t* outIds, int outCapacity,
                                PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild, int suit) {
  if (hand == nullptr) return 0;
  return ZelkFindHintPlay(hand, count, outIds, outCapacity, toBeat, result, static_cast<std::uint32_t>(mask),
                          jokersWild, suit, specialsOnly);
}

// The same search as FindHintPlay with the descending flag set.
int CZelkGameView::FindHintPlayDescending(const std::int32_t* hand, int count, std::int32_t* outIds,
                                          int outCapacity, PlayRecord toBeat, PlayRecord* result, int mask,
                                          int jokersWild, int suit) {
  if (hand == nullptr) return 0;
  return ZelkFindHintPlay(hand, count, outIds, outCapacity, toBeat, result, static_cast<std::uint32_t>(mask),
                          jokersWild, suit, specialsOnly, true);
}

// Unlike the two searches above, this one does not pass specialsOnly on.
int CZelkGameView::FindBigBomb(const std::int32_t* hand, int count, std::int32_t* outIds, int outCapacity,
                               PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild, int suit) {
  if (hand == nullptr) return 0;
  return ZelkFindBigBomb(hand, count, outIds, outCapacity, toBeat, result, static_cast<std::uint32_t>(mask),
                         jokersWild, suit);
}

// ---- sorting ----

void CZelkGameView::SortHand(int type) {
  std::vector<CZelkCardSprite*> hand = OwnHand(*this);
  if (hand.empty()) return;
  // The leftmost target position is the anchor, so the hand keeps its left edge and height while
  // the cards change places.
  int x = hand[0]->targetX;
  int y = hand[0]->targetY;
  for (CZelkCardSprite* sprite : hand)
    if (sprite->targetX < x) {
      x = sprite->targetX;
      y = sprite->targetY;
    }
  std::vector<ZelkHandCard> cards;
  cards.reserve(hand.size());
  for (CZelkCardSprite* sprite : hand) cards.push_back({sprite->cardId, sprite->groupNumber, sprite->positionIndex});
  // order[k] is the index in `hand` of the card for slot k. With order {2, 0, 1}, x 100 and a
  // spacing of 20, hand[2] goes to 100, hand[0] to 120 and hand[1] to 140.
  const std::vector<int> order = ZelkSortHandOrder(cards, type);
  for (std::size_t k = 0; k < order.size(); ++k) {
    CZelkCardSprite* sprite = hand[static_cast<std::size_t>(order[k])];
    sprite->positionIndex = static_cast<std::int32_t>(k);
    sprite->targetX = x + static_cast<int>(k) * sprite->GetHandSpacing();
    sprite->targetY = y;
    sprite->Draw();
  }
}

namespace {

// What every sort button does around the new order.
void ApplySort(CZelkGameView& view) {
  view.groupSelectCommand = 0;
  // Groups must be cleared before SortHand, which passes each card's groupNumber to the ordering.
  // The loop covers all sprites, not just the own hand.
  for (int i = 0; i < view.GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = view.ZelkSprite(i);
    if (sprite == nullptr) continue;
    sprite->groupNumber = 0;
    sprite->raised = 0;
  }
  // No card is grouped or selected now, so there is nothing to restore and the arrange button
  // takes the place.
  if (!view.IsWatching()) {
    ShowObject(view.arrangeButton, true);
    ShowObject(view.restoreButton, false);
  }
  view.SortHand(view.sortType);
  view.UpdateThrowButton();
  view.PlaySound("snd_sort", 1, nullptr);
}

}  // namespace

void CZelkGameView::SortByCount() {
  // Repeated presses alternate between 6 and 5, and only the press that enters the pair saves the
  // old order. From 1 the presses give 6, 5, 6, with 1 kept in savedSortType.
  if (sortType == 6) {
    sortType = 5;
  } else if (sortType == 5) {
    sortType = 6;
  } else {
    savedSortType = sortType;
    sortType = 6;
  }
  ApplySort(*this);
}

void CZelkGameView::SortSpecial() {
  // The second press returns to the order saved by the first: from 6 it goes to 3, then back to 6.
  if (sortType == 3) {
    sortType = savedSortType;
  } else {
    savedSortType = sortType;
    sortType = 3;
  }
  ApplySort(*this);
}

void CZelkGameView::ToggleSortOrder() {
  // Leaves the special order first, so the toggle works on the order behind it. With 1 saved, 3
  // becomes 1 and then 4; any order other than 1, such as 6, becomes 1.
  if (sortType == 3) sortType = savedSortType;
  sortType = sortType == 1 ? 4 : 1;
  if (orderButton != nullptr) {
    orderButton->SetImage(GetResource(sortType == 4 ? "btn_SortSmall" : "btn_SortBig", 0), false);
    orderButton->Invalidate();
  }
  ApplySort(*this);
}

// ---- arranging and 510K ----

void CZelkGameView::UpdateArrangeButtons() {
  // In a replay, while watching or with status bit 0x1 clear, both buttons stay as they are.
  if (IsReplay() || IsWatching() || !(Status(*this) & 0x1)) return;
  bool anySelected = false;
  bool anyGroup = false;
  for (CZelkCardSprite* sprite : OwnHand(*this)) {
    anySelected = anySelected || sprite->raised != 0;
    anyGroup = anyGroup || sprite->groupNumber != 0;
  }
  // Restore is offered only when groups exist and nothing is selected. One raised card brings the
  // arrange button back, so a further group can be made.
  const bool restore = !anySelected && anyGroup;
  ShowObject(arrangeButton, !restore);
  ShowObject(restoreButton, restore);
}

void CZelkGameView::ArrangeSelected() {
  std::vector<CZelkCardSprite*> hand = OwnHand(*this);
  std::vector<int> groups;
  std::vector<bool> selected;
  for (CZelkCardSprite* sprite : hand) {
    groups.push_back(sprite->groupNumber);
    selected.push_back(sprite->raised != 0);
  }
  // Both vectors run parallel to `hand`, and the new group numbers are written into `groups` in
  // place, so the loop below can copy them back by index.
  ZelkArrangeGroups(groups, selected);
  for (std::size_t i = 0; i < hand.size(); ++i) {
    hand[i]->groupNumber = groups[i];
    hand[i]->raised = 0;
  }
  // Groups and selection must be final by now: SortHand orders by the one and redraws the cards,
  // and UpdateArrangeButtons reads both.
  SortHand(sortType);
  UpdateArrangeButtons();
  // Nothing is selected any more: nothing can be thrown.
  UpdateThrowButton();
}

void CZelkGameView::RestoreArranged() {
  // Clears groups and selection on all sprites; SortHand then lays out and redraws the own hand.
  for (int i = 0; i < GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite == nullptr) continue;
    sprite->groupNumber = 0;
    sprite->raised = 0;
  }
  SortHand(sortType);
  UpdateArrangeButtons();
  // Nothing is selected any more: nothing can be thrown.
  UpdateThrowButton();
}

int CZelkGameView::Collect510KSets(const std::int32_t* ids, int count, std::int32_t* setIds,
                                   std::int32_t* outsideCounts) {
  if (ids == nullptr || count <= 0) return 0;
  const Zelk510KSets sets = ZelkCollect510KSets(ids, count);
  int n = 0;
  // Members are indexes into `ids`, turned into card ids here. setIds has no capacity parameter,
  // so the caller must provide room for all of them; with null the method only counts.
  for (int m : sets.members)
    if (setIds != nullptr) setIds[n++] = ids[m];
  // The caller's array must hold kValueSlots entries.
  if (outsideCounts != nullptr) std::copy(sets.outside, sets.outside + kValueSlots, outsideCounts);
  return setIds != nullptr ? n : static_cast<int>(sets.members.size());
}

void CZelkGameView::ToggleSelect510K() {
  std::vector<CZelkCardSprite*> hand = OwnHand(*this);
  // Sorted by place in the hand, so the sets are collected in screen order. `ids` is filled in the
  // same order, which lets a member index address `hand` below.
  std::stable_sort(hand.begin(), hand.end(),
                   [](const CZelkCardSprite* a, const CZelkCardSprite* b) { return a->positionIndex < b->positionIndex; });
  bool anySelected = false;
  std::vector<int> ids;
  for (CZelkCardSprite* sprite : hand) {
    ids.push_back(sprite->cardId);
    const int face = GetCardFace(sprite->cardId);
    const int suit = GetCardSuit(sprite->cardId);
    // Faces 4, 9 and 12 are the 5, 10 and K. One raised card of these is enough to make the press
    // a deselection, even if it belongs to no complete set.
    if ((face == 4 || face == 9 || face == 12) && suit >= 0 && suit <= 3 && sprite->raised) anySelected = true;
  }
  // Lowers every card, others than 5, 10 and K too, so anySelected has to be worked out before it.
  RefreshHand();
  const Zelk510KSets sets = ZelkCollect510KSets(ids.data(), static_cast<int>(ids.size()));
  for (int m : sets.members) {
    CZelkCardSprite* sprite = hand[static_cast<std::size_t>(m)];
    sprite->raised = anySelected ? 0 : 1;
    sprite->Draw();
  }
  UpdateThrowButton();
}

void CZelkGameView::ApplyDragSelection() {
  // Dragging selects only while status bit 0x1 is set; otherwise the marks are left untouched.
  if (!(Status(*this) & 0x1)) return;
  std::vector<CZelkCardSprite*> swept;
  bool anySelected = false;
  bool anyUnselected = false;
  for (CZelkCardSprite* sprite : OwnHand(*this)) {
    if (!sprite->marked) continue;
    swept.push_back(sprite);
    (sprite->raised ? anySelected : anyUnselected) = true;
  }
  // A sweep clears the cards only if all of them were selected. With two of three raised, all
  // three end up raised; sweeping them again lowers all three.
  const int selected = anySelected && !anyUnselected ? 0 : 1;
  for (CZelkCardSprite* sprite : swept) {
    sprite->raised = selected;
    // The mark belongs to this sweep alone; left set, the card would be toggled again by the next
    // one.
    sprite->marked = 0;
    sprite->Draw();
  }
  PlaySound("Snd_HitCard", 1, nullptr);
  UpdateThrowButton();
  UpdateArrangeButtons();
}
