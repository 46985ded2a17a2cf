// CCardGameView: the road of one play - the throw and pass requests, the throw button's check,
// the template's hints, and what the view does when the server announces a play or a pass -
// and the upkeep of the hands and of the cards on the table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "cardgame/template/CardViewRules.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "rules/Cards.h"

namespace {

// Every rules search and match in the file uses this one set of play kinds, so a hint never offers
// a kind that the throw would refuse. PickRandomPlay takes the set apart bit by bit.
constexpr std::uint32_t kTemplatePlayMask = 0x81767;
constexpr int kPassCaption = 0x20000000;

// The chair decides, not the play: when a trick ends, OnPassed sets the chair to -1 and leaves the
// old cards in the record.
bool IsTrickOpen(CCardGameView& view) {
  const LastPlayRecord* last = view.GetLastPlay();
  return !last || last->chair == -1;
}

// Gives a copy, or a cleared play without a record. After a finished trick it still holds the old
// play, so callers must ask IsTrickOpen first.
PlayRecord LastPlayOf(CCardGameView& view) {
  PlayRecord play;
  ClearPlay(play);
  if (const LastPlayRecord* last = view.GetLastPlay()) play = last->play;
  return play;
}

// OnThrow and OnPass are also called by the automatic play, so the button's state is their gate:
// once HidePlayButtons has run, a repeated call sends nothing.
bool Usable(CLmButton* button) { return button && button->IsShown() && button->IsInputActive(); }

// The own hand's ids (-1 filled to 64) and their number.
int HandIds(CCardGameView& view, std::int32_t* ids) {
  std::fill(ids, ids + kMaxHandCards, -1);
  return view.GetHandIds(ids);
}

// Whether a play takes every card the hand holds of each value it uses.
bool KeepsGroups(CCardGameView& view, const PlayRecord& play) {
  std::int32_t hand[kValueSlots] = {};
  view.CountByValue(hand, kValueSlots);
  int used[kValueSlots] = {};
  // The count bounds the read of the ids, so it is held within the array.
  const int n = std::clamp(static_cast<int>(play.count), 0, kPlayMaxCards);
  CountCardValues(play.ids, n, used, 0);
  // With three cards of a value in the hand, a play using two of them fails (2 < 3), while one
  // using all three or none passes. Slot 0 stands for no value and is left out.
  for (int v = 1; v < kValueSlots; ++v)
    if (used[v] > 0 && used[v] < hand[v]) return false;
  return true;
}

}  // namespace

// Null is a valid answer: IsTrickOpen reads it as an open trick, and the announcement handlers
// then skip their update.
LastPlayRecord* CCardGameView::GetLastPlay() { return nullptr; }

// ---- throw ----

void CCardGameView::OnThrow() {
  if (IsWatching() || !Usable(throwButton)) return;
  std::int32_t ids[kMaxHandCards];
  std::fill(ids, ids + kMaxHandCards, -1);
  const int own = OwnChair();
  int n = 0;
  for (int i = 0; i < spriteCount && n < kMaxHandCards; ++i) {
    // The raised flag on the sprites is the selection. Sprites without a known id are passed over,
    // since the request can only name known cards.
    const CCardSprite* s = cardSprites[i];
    if (s && s->ownerChair == own && s->state == kCardInHand && s->raised && s->cardId != -1) ids[n++] = s->cardId;
  }
  // Leaving before the buttons are hidden lets the player go on choosing.
  if (n == 0) return;
  HidePlayButtons();
  // The table changes only when the server announces the play.
  ThrowCards(ids, n);
}

// Turns card ids into one recognised play and sends it. Missing input, no connection or cards that
// form no allowed play give kCardRequestFailed; otherwise the connection's own result comes back.
int CCardGameView::ThrowCards(const std::int32_t* ids, int count) {
  CGameApp* app = GetApp();
  CCardConnection* link = Connection();
  if (!ids || count <= 0 || !app || !link) return kCardRequestFailed;
  count = std::min(count, kMaxHandCards);
  auto rules = MakeTemplateRules();
  PlayList list{};
  const int own = OwnChair();
  if (!rules->MatchPlays(own, ids, count, &list, kTemplatePlayMask)) return kCardRequestFailed;
  // The same cards can match several kinds of play. An open trick takes the strongest reading;
  // otherwise the list is weighed against the play on the table. The request is filled from
  // plays[0].
  if (IsTrickOpen(*this)) {
    rules->PickStrongestPlay(&list);
  } else {
    rules->PickBeatingPlay(LastPlayOf(*this), &list);
  }
  ThrowRecord record{};
  record.userId = app->GetUserID();
  record.roomId = app->GetRoomID();
  record.table = app->GetTableNo();
  record.chair = own;
  record.nextChair = GetNextChair(own);
  record.play = list.plays[0];
  std::string error;
  return link->SendThrow(error, record);
}

// Matches the selection with the same mask and the same two picks as ThrowCards, without sending
// anything. A change to the choice of plays there has to be made here too, or the button and the
// request will disagree.
void CCardGameView::UpdateThrowButton() {
  if (IsWatching()) return;
  std::int32_t ids[kMaxHandCards];
  std::fill(ids, ids + kMaxHandCards, -1);
  const int n = GetSelectedIds(ids);
  selectedCount = n;
  // Switched off first, so each early return below leaves it off.
  if (throwButton) throwButton->SetEnabled(false);
  if (n == 0) {
    groupSelectCommand = 0;
    return;
  }
  auto rules = MakeTemplateRules();
  PlayList list{};
  if (!rules->MatchPlays(OwnChair(), ids, n, &list, kTemplatePlayMask)) return;
  // On an open trick, matching an allowed kind is enough; otherwise a reading must also beat the
  // last play.
  bool legal = true;
  if (IsTrickOpen(*this)) {
    rules->PickStrongestPlay(&list);
  } else {
    legal = rules->PickBeatingPlay(LastPlayOf(*this), &list) != 0;
  }
  if (legal && throwButton) throwButton->SetEnabled(true);
}

// ---- pass ----

void CCardGameView::OnPass() {
  if (IsWatching() || !Usable(passButton)) return;
  CGameApp* app = GetApp();
  CCardConnection* link = Connection();
  // This comes before the connection test, so the buttons disappear and the hand is refreshed even
  // when no request can be sent.
  HidePlayButtons();
  RefreshHand();
  if (!app || !link) return;
  PassRecord record{};
  record.userId = app->GetUserID();
  record.roomId = app->GetRoomID();
  record.chair = OwnChair();
  record.table = app->GetTableNo();
  const LastPlayRecord* last = GetLastPlay();
  // In a pass this field carries the chair of the last play, or -1 without a record, whereas
  // ThrowCards fills it with the chair after the own one.
  record.nextChair = last ? last->chair : -1;
  std::string error;
  link->SendPass(error, record);
}

// ---- hints ----

void CCardGameView::OnHint() {
  // Repeated hints climb through the possible answers: first those that leave groups whole,
  // remembered in groupHintPlay, then any others, remembered in hintPlay. When both run out, the
  // climb starts again from the play on the table. An open trick has nothing to beat, so no hint
  // is given.
  if (IsTrickOpen(*this)) return;
  RefreshHand();
  if (HintKeepingGroups()) return;
  std::int32_t hand[kMaxHandCards];
  const int n = HandIds(*this, hand);
  const PlayRecord last = LastPlayOf(*this);
  std::int32_t out[kMaxHandCards];
  std::fill(out, out + kMaxHandCards, -1);
  PlayRecord found{};
  // Type 0 means nothing has been suggested yet, so the search starts at the table's play.
  // Otherwise it starts at the last suggestion and finds something above it.
  const PlayRecord from = hintPlay.type != 0 ? hintPlay : last;
  int ok = AnalyzePattern(hand, n, out, kMaxHandCards, from, &found, kTemplatePlayMask, 1);
  if (!ok && hintPlay.type != 0) {
    // The previous suggestion was the last one: start the cycle again.
    ClearPlay(groupHintPlay);
    if (HintKeepingGroups()) {
      ClearPlay(hintPlay);
      return;
    }
    // Refilled so that no id from the failed search can end up in the selection.
    std::fill(out, out + kMaxHandCards, -1);
    ok = AnalyzePattern(hand, n, out, kMaxHandCards, last, &found, kTemplatePlayMask, 1);
  }
  // Reached when even the play on the table has no answer in the hand. OnPass still checks its own
  // button before sending.
  if (!ok) {
    OnPass();
    return;
  }
  hintPlay = found;
  SelectCards(out, std::clamp(static_cast<int>(found.count), 0, kMaxHandCards));
  UpdateThrowButton();
  PlaySound("Snd_HitCard", 1, nullptr);
}

int CCardGameView::HintKeepingGroups() {
  std::int32_t hand[kMaxHandCards];
  const int n = HandIds(*this, hand);
  if (n == 0) return 0;
  // The walk continues from the last suggestion that kept groups whole. A failed walk leaves
  // groupHintPlay as it was, which is why OnHint clears it before starting a new cycle.
  PlayRecord from = groupHintPlay.type != 0 ? groupHintPlay : LastPlayOf(*this);
  // Each search finds a strictly bigger play, so the walk ends; the bound only guards the rules.
  for (int step = 0; step < 256; ++step) {
    std::int32_t out[kMaxHandCards];
    std::fill(out, out + kMaxHandCards, -1);
    PlayRecord found{};
    if (!AnalyzePattern(hand, n, out, kMaxHandCards, from, &found, kTemplatePlayMask, 1)) return 0;
    // A play that splits a group is not shown but becomes the next starting point. If the hand
    // holds three of a value, a pair taken from them is skipped and the search goes on above that
    // pair.
    if (KeepsGroups(*this, found)) {
      SelectCards(out, std::clamp(static_cast<int>(found.count), 0, kMaxHandCards));
      groupHintPlay = found;
      return 1;
    }
    // The same record coming back means no progress, and further steps would only repeat it.
    if (std::memcmp(&found, &from, sizeof found) == 0) return 0;
    from = found;
  }
  return 0;
}

// Used by the automatic play: selects one answer to the table and returns how many cards are
// selected, 0 if there is none. It neither reads nor moves the remembered hints.
int CCardGameView::SelectHint() {
  if (IsTrickOpen(*this)) return 0;
  RefreshHand();
  std::int32_t hand[kMaxHandCards];
  const int n = HandIds(*this, hand);
  const PlayRecord last = LastPlayOf(*this);
  // The first search runs with the wild flag off and the second with it on, so a play that needs
  // the flag is taken only when no other exists.
  for (int wild = 0; wild <= 1; ++wild) {
    std::int32_t out[kMaxHandCards];
    std::fill(out, out + kMaxHandCards, -1);
    PlayRecord found{};
    if (!AnalyzePattern(hand, n, out, kMaxHandCards, last, &found, kTemplatePlayMask, wild)) continue;
    SelectCards(out, std::clamp(static_cast<int>(found.count), 0, kMaxHandCards));
    return CountSelected();
  }
  return 0;
}

// Looks for a play inside the current selection only and narrows the selection to it. Returns 1 on
// success, and 0 with the selection untouched.
int CCardGameView::PickRandomPlay() {
  std::int32_t selected[kMaxHandCards];
  std::fill(selected, selected + kMaxHandCards, -1);
  const int n = GetSelectedIds(selected);
  if (n == 0) return 0;
  std::uint32_t kinds[32];
  int kindCount = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (kTemplatePlayMask & (1u << bit)) kinds[kindCount++] = 1u << bit;
  // The mask has 10 bits set, so the start lies between 0 and 9. A start of 8 tries kinds 8, 9, 0,
  // 1 and so on to 7: each kind once, whatever the start.
  const int first = std::rand() % kindCount;
  for (int k = 0; k < kindCount; ++k) {
    const std::uint32_t kind = kinds[(first + k) % kindCount];
    std::int32_t out[kMaxHandCards];
    std::fill(out, out + kMaxHandCards, -1);
    // A cleared play as the starting point means there is nothing to beat.
    PlayRecord empty;
    ClearPlay(empty);
    PlayRecord found{};
    if (!AnalyzePattern(selected, n, out, kMaxHandCards, empty, &found, static_cast<int>(kind), 1)) continue;
    RefreshHand();
    SelectCards(out, std::clamp(static_cast<int>(found.count), 0, kMaxHandCards));
    return 1;
  }
  return 0;
}

// ---- announcements ----

void CCardGameView::OnCardsThrown(const std::uint8_t* payload, std::uint32_t length) {
  if (!payload || length < kThrowHeadSize) return;
  const RecordReader in(payload, length);
  const int chair = in.Int(12);
  const int count = in.Int(60);
  // The count is checked before it is used in the length. A play of 5 cards needs the head plus 20
  // bytes.
  if (chair < 0 || chair >= ChairCount() || count < 0 || count > kPlayMaxCards ||
      length < kThrowHeadSize + 4u * static_cast<std::uint32_t>(count))
    return;  // a damaged record changes nothing
  PlayRecord play;
  ClearPlay(play);
  // The play starts at byte 48 with 16 bytes of fields, the last being the count at 60, and the
  // ids follow. For 5 cards 36 bytes are copied, and the remaining ids stay as ClearPlay left
  // them.
  std::memcpy(&play, payload + 48, 16 + 4 * static_cast<std::size_t>(count));
  if (LastPlayRecord* last = GetLastPlay()) {
    last->chair = chair;
    last->play = play;
  }
  HidePlayButtons();
  PlayThrowSound(play.type, count);

  std::int32_t ids[kPlayMaxCards];
  // Sorting works on a copy, so the stored last play keeps the order in which the server sent it.
  std::copy(play.ids, play.ids + count, ids);
  const std::uint32_t type = static_cast<std::uint32_t>(play.type);
  const bool run = type == kPlayStraight || type == kPlayPairRun || type == kPlayTripleRun || type == kPlayTriplePairRun;
  if (run && sortType != 4 && sortType != 6) {
    // Order weighs ten times the suit, so the suit only separates equal orders: order 7 with suit
    // 3 gives 73, below order 8 with suit 1 at 81. Runs are laid out from high to low.
    auto key = [](int id) { return GetCardOrder(id, 0, 0) * 10 + GetCardSuit(id, 0); };
    std::stable_sort(ids, ids + count, [&](int a, int b) { return key(a) > key(b); });
  }

  const int seat = ChairToSeat(chair);
  const int period = std::max(1, GetMinActionPeriod());
  // The number of action periods that fit into 130, at least one. A period of 40 gives 3, hence a
  // delay of 120; a period of 200 would give 0 and is raised to 1.
  const int k = std::max(1, 130 / period);
  for (int i = 0; i < count; ++i) {
    // Another player's face-down cards become the played ones.
    CCardSprite* s = FindHandCard(chair, ids[i]);
    if (!s) continue;
    s->cardId = ids[i];
    s->ownerChair = chair;
    s->seat = seat;
    s->groupSize = count;
    s->positionIndex = i;
    // From here the card no longer counts as part of the hand, which the ArrangeHand call after
    // the loop relies on. Seat, group size, index and state must be set before Draw, because the
    // target is read after it.
    s->state = kCardOnTable;
    s->moving = 1;
    const double fromX = s->GetX(), fromY = s->GetY();
    s->Draw();  // while moving, Draw leaves the card where it is
    const double distance = std::hypot(s->targetX - fromX, s->targetY - fromY);
    // A way of 100 with k = 3 gives a speed of 33. The floor of 1 keeps a card that is already
    // near its target from getting speed 0.
    const double speed = std::max(1.0, std::trunc(distance / k));
    EngineMessage done;
    MakeEngineMessage(done, static_cast<int>(s->GetId()), kCardMoveDone, 0, 0);
    BeginGroup();
    ActDelay(static_cast<std::uint32_t>(k * period), nullptr);
    NextGroup();
    ActMoveTo(s, s->targetX, s->targetY, speed, 0, speed, &done);
    EndGroup();
  }
  // Waits until all played cards have changed state, so the rest is counted and closed up once.
  ArrangeHand(chair);
}

void CCardGameView::OnPassed(const std::uint8_t* payload, std::uint32_t length) {
  if (!payload || length < 36) return;
  const RecordReader in(payload, length);
  const int chair = in.Int(8);
  const int next = in.Int(16);
  const int trickOver = in.Int(20);
  const int seconds = in.Int(32);
  PlaySound("Snd_Pass", 1, nullptr);
  HidePlayButtons();
  ShowPassCaption(chair, kPassCaption, 0);
  if (trickOver) {
    // The trick must be marked open before SetTurnChair and ShowPlayButtons run, as both ask
    // IsTrickOpen: one to place the clock, the other to choose the buttons.
    if (LastPlayRecord* last = GetLastPlay()) last->chair = -1;
    ClearTablePlays(-1);
  }
  if (next >= 0 && next < ChairCount()) SetTurnChair(next, seconds);
  // Follows SetTurnChair because it shows buttons only when the current chair is the own one.
  ShowPlayButtons();
}

// ---- table and hand upkeep ----

void CCardGameView::PlayThrowSound(int type, int count) {
  const char* sound = "Snd_Throw";
  if (type == static_cast<int>(kPlayBomb)) {
    // A bomb of fewer than four cards plays no sound. Sizes 4, 5 and 6 have their own, and
    // everything larger shares one.
    if (count < 4) return;
    sound = count == 4 ? "Snd_Bomb4" : count == 5 ? "Snd_Bomb5" : count == 6 ? "Snd_Bomb6" : "Snd_Bomb78";
  } else if (type == static_cast<int>(kPlayFourJokers)) {
    sound = "Snd_4King";
  }
  PlaySound(sound, 1, nullptr);
}

void CCardGameView::ShowPassCaption(int chair, int kind, int) {
  if (kind != kPassCaption) return;
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->ShowSign("不出");
}

void CCardGameView::FlashPassTip() {
  if (!passTip) return;
  // Drops what is still queued for the tip, so that the hide step of an earlier flash cannot cut
  // the new one short.
  CancelObjectEvents(passTip->GetId());
  BeginGroup();
  ActShowLater(passTip, true, nullptr);
  NextGroup();
  ActPlayFrames(passTip, 0, 1, 0, 0, nullptr);
  NextGroup();
  ActShowLater(passTip, false, nullptr);
  EndGroup();
}

void CCardGameView::ArrangeHand(int chair) {
  // Counted ahead of the loop because each sprite needs the full group size before it is drawn.
  const int n = CountCards(chair, kCardInHand);
  const bool own = ChairToSeat(chair) == 0;
  int position = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || s->ownerChair != chair || s->state != kCardInHand) continue;
    // The own order is the player's choice: only the others are renumbered.
    if (!own) s->positionIndex = position++;
    s->groupSize = n;
    s->Draw();
  }
  if (!own) SortHandByOrder(chair);
  // Has to come last: the rest counter is placed by the position of a card at the end of the hand.
  LayoutHand(chair, n);
}

void CCardGameView::SortHandByOrder(int chair) {
  const int level = Host() ? Host()->GetLevelValue() : 0;
  // The array is filled without a bounds test, so spriteCount must not exceed kMaxViewCards.
  CCardSprite* hand[kMaxViewCards];
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (s && s->ownerChair == chair && s->state == kCardInHand) hand[n++] = s;
  }
  // Unknown cards share the key 0, and the stable sort keeps equal keys in sprite order, so a
  // face-down hand is not shuffled.
  auto key = [level](const CCardSprite* s) { return s->cardId == -1 ? 0 : GetCardOrder(s->cardId, level, 0); };
  std::stable_sort(hand, hand + n, [&](const CCardSprite* a, const CCardSprite* b) { return key(a) < key(b); });
  for (int i = 0; i < n; ++i) {
    hand[i]->positionIndex = i;
    hand[i]->Draw();
  }
}

void CCardGameView::LayoutHand(int chair, int count) {
  const int seat = ChairToSeat(chair);
  // Seat 0 is the own hand, which gets no rest counter.
  if (seat <= 0) return;
  CCardPlayerBoard* board = Board(seat);
  if (!board) return;
  board->SetRestCards(count);
  // Beside the first card on the left seat, beside the last one elsewhere.
  CCardSprite* end = FindHandCardAt(chair, seat == 1 ? 0 : count - 1);
  // An empty hand offers no card to stand beside; its count has been set by now, and the counter
  // stays where it was.
  if (!end) return;
  if (seat == 1) {
    board->MoveRestCards(static_cast<int>(end->GetX()), static_cast<int>(end->GetBottom()) + 5);
  } else if (seat == 2) {
    board->MoveRestCards(static_cast<int>(end->GetLeft()) - 5, static_cast<int>(end->GetY()));
  } else {
    board->MoveRestCards(static_cast<int>(end->GetX()), static_cast<int>(end->GetBottom()) + 5);
  }
}

// A chair clears only its own cards and ready mark; -1 clears those of the whole table. The
// sprites are kept and merely change state.
void CCardGameView::ClearTablePlays(int chair) {
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || s->state != kCardOnTable || (chair != -1 && s->ownerChair != chair)) continue;
    s->state = kCardGone;
    s->Draw();
  }
  if (chair == -1) {
    for (int seat = 0; seat < kMaxViewBoards; ++seat)
      if (boards[seat]) boards[seat]->HideReady();
  } else if (CCardPlayerBoard* board = BoardOfChair(chair)) {
    board->HideReady();
  }
}

void CCardGameView::HidePlayButtons() {
  for (CLmButton* b : {passButton, throwButton, hintButton})
    if (b) {
      b->Hide();
      b->Invalidate();
    }
}
