// What the server tells the table about the play: plays (221170), passes and trick ends (223100),
// shown cards, the score notice (211090) and a whole snapshot after a reconnect. The view moves the
// sprites between hand, table and gone, keeps the trick memory behind the last-trick review and
// decides at the start of the own turn which buttons to show.
//
// Sections: records from the wire; a play; a pass; the turn; clearing a trick and the review;
// the turn start and the table buttons; points; shown cards and hand labels; clearing the table;
// the snapshot.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkHandLogic.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "rules/Cards.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "platform/core/Log.h"
#include "rules/Cards.h"

using namespace zelkview;

namespace {

constexpr std::size_t kPassRecordSize = 56;
// The limit reaches to the end of the last word read: the kind at 68 gives 72. In the same way the
// chair at 100 gives 104 for the shown cards.
constexpr std::size_t kScoreNoticeSize = 72;
constexpr std::size_t kShownCardsSize = 104;

// Only writes the trace; the caller has to return by itself.
void Drop(const char* what, std::uint32_t length) {
  plat::Trace(Format("game view: %s of %u bytes dropped", what, static_cast<unsigned>(length)));
}

// A bomb-like play flies card after card onto the table.
bool FliesIn(std::int32_t type) {
  return type == kPlayBomb || type == kPlayThreeJokers || type == kPlayFourJokers;
}

// The sprite that shows a card a chair played: its hand card with that id, else one of its
// face-down hand cards (another player's hand is not known). An id the own hand does not hold
// moves nothing: relabelling another own card would corrupt the hand.
CZelkCardSprite* SpriteForPlayedCard(CZelkGameView& view, int chair, int id) {
  // A face-down card is only remembered while the search goes on, because a sprite with the exact
  // id further back takes precedence.
  CZelkCardSprite* faceDown = nullptr;
  for (int i = 0; i < view.GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = view.ZelkSprite(i);
    if (sprite == nullptr || sprite->ownerChair != chair || sprite->state != kCardInHand) continue;
    if (sprite->cardId == id) return sprite;
    if (sprite->cardId == kNoCard && faceDown == nullptr) faceDown = sprite;
  }
  return faceDown;
}

// There is always a settings object to return: without a host, or when the host has none, the
// view's own fallback is used.
ZelkSettings& SettingsOf(CZelkGameView& view) {
  CZelkTableHost* host = view.ZelkHost();
  ZelkSettings* settings = host ? host->GetZelkSettings() : nullptr;
  return settings ? *settings : view.fallbackSettings;
}

}  // namespace

// ---- a play ----

void CZelkGameView::OnCardsThrown(const std::uint8_t* payload, std::uint32_t length) {
  TableState* state = State();
  LastPlayRecord* last = GetLastPlay();
  if (payload == nullptr || length < kThrowHeadSize || state == nullptr || last == nullptr) {
    Drop("play", length);
    return;
  }
  ThrowRecord record;
  // A play may be shorter than the record. Filling with 0xFF makes every 32-bit word that did not
  // arrive read as -1 instead of leftover memory; bytes beyond the record are ignored.
  std::memset(&record, 0xFF, sizeof(record));
  std::memcpy(&record, payload, std::min<std::size_t>(length, sizeof(record)));
  PlayRecord& play = record.play;
  const int chair = record.chair;
  if (!ValidChair(chair)) {
    Drop("play of a chair not at the table", length);
    return;
  }
  // A deal still running is finished before the sprites are searched, since only cards in the
  // state kCardInHand can be picked for the play.
  FinishDeal();
  // Only the ids that came count, whatever the count says.
  const int arrived = static_cast<int>((std::min<std::size_t>(length, sizeof(record)) - kThrowHeadSize) / 4);
  // A payload of the head and 12 more bytes holds three ids, so a count of 5 becomes 3 and a
  // negative one 0. The loops below rely on this count.
  play.count = std::clamp(play.count, 0, std::min(kPlayMaxCards, arrived));
  for (int i = play.count; i < kPlayMaxCards; ++i) play.ids[i] = kNoCard;

  specialsOnly = 0;
  passCounts[chair] = 0;
  state->dealingFinished = 0;
  state->showHandAllowed = record.showHand;
  // The flag counts for the own turn only. It was cleared above, so a play that hands the turn to
  // someone else leaves it at 0.
  if (record.nextChair == OwnChair()) specialsOnly = record.nextPassed;

  const auto type = static_cast<std::uint32_t>(play.type);
  if (FliesIn(play.type) || type == kPlayPair || type == kPlayTriple) {
    // Sorts in descending order, by card order first and suit second: order 5 with suit 2 gives 52
    // and goes ahead of order 4 with suit 3, which gives 43. Other play types keep the order in
    // which they came. This must precede the copy into the last play and the position indexes,
    // which both take the final order.
    auto key = [](int id) { return GetCardSuit(id) + 10 * GetCardOrder(id, 0, 0); };
    for (int i = 0; i < play.count; ++i)
      for (int j = i + 1; j < play.count; ++j)
        if (key(play.ids[j]) > key(play.ids[i])) std::swap(play.ids[i], play.ids[j]);
  }
  DeductHandPoints(chair, play);
  // Stored before ShowPlayButtons runs at the end, because that looks for an answer to exactly
  // this play.
  last->chair = chair;
  last->play = play;

  CZelkPlayerBoard* board = ZelkBoardOfChair(chair);
  if (board) board->HidePass();
  HidePlayButtons();
  PlayThrowSound(play.type, play.count);

  const int place = GetSeatIndex(chair, 1);
  for (int k = 0; k < play.count; ++k) {
    const int id = play.ids[k];
    if (id < 0) continue;
    CZelkCardSprite* sprite = SpriteForPlayedCard(*this, chair, id);
    if (sprite == nullptr) continue;
    // For another player's face-down card this is the moment it gets its identity. Own cards
    // already carry the id, as the search gives back nothing else for them unless a card is
    // unknown.
    sprite->cardId = id;
    sprite->faceUp = 1;
    sprite->seat = place;
    sprite->ownerChair = chair;
    sprite->positionIndex = k;
    sprite->groupSize = play.count;
    // Leaving the hand state inside the loop also keeps the next id from picking the same
    // face-down sprite again.
    sprite->state = kCardOnTable;
    sprite->bombFlag = FliesIn(play.type) ? 1 : 0;
    if (!sprite->bombFlag) {
      sprite->Draw();
      continue;
    }
    CardPoint to;
    sprite->GetTablePosition(&to);
    const double dx = to.x - sprite->GetX();
    const double dy = to.y - sprite->GetY();
    const double distance = std::sqrt(dx * dx + dy * dy);
    sprite->moving = 1;
    sprite->Draw();
    EngineMessage done;
    MakeEngineMessage(done, static_cast<int>(sprite->GetId()), kCardMoveDone, 0, 0);
    BeginGroup();
    // Card k waits k periods before it moves: with a period of 10 the first starts at once and the
    // third after 20.
    if (k > 0) ActDelay(static_cast<std::uint32_t>(GetMinActionPeriod() * k), nullptr);
    // With a period of 10 the divisor is 13, so a way of 260 pixels gives 20. The lower limit of 1
    // covers a card that already lies at its place.
    ActMoveTo(sprite, to.x, to.y, std::max(1.0, distance / (130 / GetMinActionPeriod())), 0, 0, &done);
    EndGroup();
  }

  if (record.place != 0) {
    // LayoutHand reads placesShown when it positions the labels, so the flag is set before the
    // hands of all chairs are arranged again.
    placesShown = 1;
    for (int c = 0; c < kZelkChairs; ++c) ArrangeHand(c);
    if (board) board->ShowPlace(record.place);
  }
  SetTablePoints(record.tablePoints);
  if (record.pointsWon != 0 && board) board->AddScore(record.pointsWon);
  ArrangeHand(chair);
  if (chair == OwnChair()) {
    SortHand(sortType);
  } else if (cardMaster != nullptr) {
    for (int k = 0; k < play.count; ++k) {
      if (play.ids[k] < 0) continue;
      // Only other players' cards are entered in the card master, one id at a time, and its panel
      // is redrawn only while it is open.
      cardMaster->RemoveRemaining(play.ids[k]);
      cardMaster->AddPlayed(chair, play.ids[k]);
    }
    if (Visible(cardMaster->GetPlayerPanel(cardMaster->ChairToSeat(chair)))) cardMaster->DrawPlayerPanel(chair);
  }
  // The turn has to move on before the buttons are handled, because ShowPlayButtons does nothing
  // unless it is the own turn.
  SetTurnChair(record.nextChair, record.nextSeconds);
  ShowPlayButtons();
  UpdateArrangeButtons();
}

void CZelkGameView::DeductHandPoints(int chair, const PlayRecord& play) {
  if (!ValidChair(chair)) return;
  const int n = std::clamp(play.count, 0, kPlayMaxCards);
  for (int i = 0; i < n; ++i) {
    if (play.ids[i] < 0) continue;
    const int face = GetCardFace(play.ids[i]);
    // Face 4 takes off 5 points, faces 9 and 12 take off 10 each, and other faces nothing: a play
    // of faces 4, 9, 9 and 3 lowers the hand by 25. Ids below 0 are skipped before their face is
    // asked for.
    if (face == 4) handPoints[chair] -= 5;
    if (face == 9 || face == 12) handPoints[chair] -= 10;
  }
}

// ---- a pass ----

void CZelkGameView::OnPassed(const std::uint8_t* payload, std::uint32_t length) {
  TableState* state = State();
  LastPlayRecord* last = GetLastPlay();
  if (payload == nullptr || length < kPassRecordSize || state == nullptr || last == nullptr) {
    Drop("pass", length);
    return;
  }
  PassRecord record;
  std::memcpy(&record, payload, sizeof(record));
  const int chair = record.chair;
  if (!ValidChair(chair)) {
    Drop("pass of a chair not at the table", length);
    return;
  }
  specialsOnly = 0;
  // A play by this chair sets the count back to 0. ShowLastTrick leaves out chairs with more than
  // one pass in a row, as their remembered cards are from an earlier round.
  passCounts[chair] += 1;
  if (!SettingsOf(*this).rejectPassSound) PlaySound("Snd_Pass", 1, nullptr);
  HidePlayButtons();
  if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->ShowPass();
  state->showHandAllowed = record.showHand;
  if (record.nextChair == OwnChair()) specialsOnly = record.nextPassed;
  if (record.trickOver != 0) {
    // The flag outlasts the full clearing just below, which does not consume it. The finished
    // trick therefore stays available for review until the first cards of the next one are
    // cleared.
    newTrickFlag = 1;
    for (int c = 0; c < kZelkChairs; ++c)
      if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->HidePass();
    // No play stands any more. This comes before SetTurnChair and ShowPlayButtons, which both ask
    // whether the trick is open.
    last->chair = -1;
    ClearTablePlays(-1);
    // The points move from the table to the winner's board together; a trick without points leaves
    // both as they are.
    if (record.pointsWon != 0) {
      SetTablePoints(0);
      if (CZelkPlayerBoard* winner = ZelkBoardOfChair(record.trickWinner)) winner->AddScore(record.pointsWon);
    }
  }
  SetTurnChair(record.nextChair, record.turnSeconds);
  ShowPlayButtons();
  UpdateArrangeButtons();
}

// ---- the turn ----

void CZelkGameView::SetTurnChair(int chair, int seconds) {
  TableState* state = State();
  CZelkGameData* data = Data();
  // Negative seconds leave the number on the clock unchanged, though the chair's configuredSeconds
  // still takes the value below.
  if (clock != nullptr && seconds >= 0) clock->SetValue(seconds);
  const bool playing = (Status(*this) & 0x100) != 0;
  if (clock != nullptr) {
    CZelkPlayerBoard* board = ZelkBoardOfChair(chair);
    if (playing && board != nullptr) {
      CardPoint at;
      board->GetAnchor(TrickOpen(*this) ? 1 : 0, &at);
      // While the own player may still decide about showing the hand, the clock goes to anchor 0
      // even if the trick is open.
      if (state && state->showHandAllowed && chair == OwnChair()) board->GetAnchor(0, &at);
      clock->MoveTo(at.x, at.y);
    } else {
      // Outside the play, or without a board for the chair, the clock is moved out of sight rather
      // than hidden.
      clock->MoveTo(-10000, -10000);
    }
    clock->Invalidate();
  }
  if (playing && data != nullptr) {
    // The cards every chair passed over left on the table go; one round of the chairs at most.
    int c = data->GetCurrentChair();
    for (int step = 0; ValidChair(c) && c != chair && step < kZelkChairs; ++step) {
      c = GetNextChair(c);
      ClearTablePlays(c);
    }
  }
  // For an invalid chair only the clock is affected; the current chair and the boards keep their
  // state.
  if (!ValidChair(chair)) return;
  if (SeatState* seat = GetSeatState(chair)) seat->configuredSeconds = seconds;
  if (data) data->SetCurrentChair(chair);
  for (int c = 0; c < std::min(ChairCount(), kZelkChairs); ++c)
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->SetTurn(c == chair ? 1 : 0);
}

// ---- clearing a trick and the review ----

void CZelkGameView::ClearTablePlays(int chair) {
  // -1 clears every chair. Cards leaving the table go into lastTrickIds at the same moment, so
  // this is where the memory for the review is made.
  if (chair != -1 && !ValidChair(chair)) return;
  if (chair != -1) {
    bool onTable = false;
    for (int i = 0; i < GetSpriteCount() && !onTable; ++i) {
      CZelkCardSprite* sprite = ZelkSprite(i);
      onTable = sprite && sprite->ownerChair == chair && sprite->state == kCardOnTable;
    }
    // A chair without cards on the table changes neither the memory nor the flag, so what it
    // played earlier is kept.
    if (onTable) {
      // The first cards cleared in a new trick empty all four rows, so that nothing of the
      // previous trick mixes in. Later ones replace only the chair's own row.
      if (newTrickFlag) {
        newTrickFlag = 0;
        for (auto& row : lastTrickIds) std::fill(std::begin(row), std::end(row), kNoCard);
      } else {
        std::fill(std::begin(lastTrickIds[chair]), std::end(lastTrickIds[chair]), kNoCard);
      }
    }
  }
  // Counts the ids written per owner in this call; it is both the next free place in the row and
  // the sign that the row has been started.
  int written[kZelkChairs] = {};
  for (int i = 0; i < GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite == nullptr || sprite->state != kCardOnTable) continue;
    if (chair != -1 && sprite->ownerChair != chair) continue;
    sprite->state = kCardGone;
    sprite->Draw();
    const int owner = sprite->ownerChair;
    if (!ValidChair(owner)) continue;
    // A row written from its start holds this trick only.
    if (chair == -1 && written[owner] == 0)
      std::fill(std::begin(lastTrickIds[owner]), std::end(lastTrickIds[owner]), kNoCard);
    // Cards beyond the length of the row still leave the table but are not remembered.
    if (written[owner] < kZelkTrickIds) lastTrickIds[owner][written[owner]++] = sprite->cardId;
  }
  for (int c = 0; c < kZelkChairs; ++c) {
    if (chair != -1 && c != chair) continue;
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) {
      // The signs go for each cleared chair, even if it had no cards on the table.
      board->HideSign();
      board->HideReady();
    }
  }
}

void CZelkGameView::ShowLastTrick() {
  // Set even when there is nothing to review; HideLastTrick takes it back.
  reviewingLastTrick = 1;
  std::vector<int> shown;
  for (int c = 0; c < kZelkChairs; ++c) {
    if (passCounts[c] > 1) continue;
    for (int id : lastTrickIds[c])
      if (id >= 0) shown.push_back(id);
  }
  bool any = false;
  // Looks at all rows, including those left out above for their passes. With an empty memory the
  // sprites stay untouched.
  for (const auto& row : lastTrickIds)
    for (int id : row) any = any || id >= 0;
  if (!any) return;
  for (int i = 0; i < GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite == nullptr) continue;
    // shownFlag2 goes to every sprite for as long as the review lasts, shownFlag1 only to the
    // cards of the trick. Unknown cards cannot match, as only ids from 0 up were collected.
    sprite->shownFlag2 = 1;
    sprite->shownFlag1 = std::find(shown.begin(), shown.end(), sprite->cardId) != shown.end() ? 1 : 0;
    sprite->Draw();
  }
}

void CZelkGameView::HideLastTrick() {
  // Both flags are taken from all sprites, not just from those of the trick, because the review
  // set shownFlag2 on each of them.
  for (int i = 0; i < GetSpriteCount(); ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite == nullptr) continue;
    sprite->shownFlag1 = 0;
    sprite->shownFlag2 = 0;
    sprite->Draw();
  }
  reviewingLastTrick = 0;
  lastTrickTimer = 0;
}

// ---- the turn start and the table buttons ----

void CZelkGameView::ShowPlayButtons() {
  // A replay shows the recorded plays: nothing there is the viewer's to play.
  if (IsReplay() || !OwnTurn(*this) || IsWatching()) return;
  if (CCardTableHost* host = Host()) host->FlashMainWindow();
  TableState* state = State();
  if (state != nullptr && state->showHandAllowed) {
    // When the offer to show the hand is made, the buttons for playing are not brought up in this
    // call.
    if (OfferShowHand(*this)) return;
  } else {
    ShowObject(showButton, false);
    ShowObject(noShowButton, false);
    ShowObject(surrenderButton, false);
  }
  ShowObject(throwButton, true);
  // Starts disabled; UpdateThrowButton then decides about it from the current state.
  EnableObject(throwButton, false);
  const bool open = TrickOpen(*this);
  ShowObject(passButton, !open);
  ShowObject(hintButton, !open);
  UpdateThrowButton();
  // In an open trick there is nothing to pass on or to answer, so pass and hint are hidden and
  // disabled, and cards still lying on the table are cleared.
  if (open) {
    ClearTablePlays(-1);
    EnableObject(passButton, false);
    EnableObject(hintButton, false);
    LayoutPlayButtons();
    return;
  }
  LastPlayRecord* last = GetLastPlay();
  std::int32_t hand[kZelkHandIds];
  std::int32_t out[kZelkHandIds];
  const int n = OwnHandIds(*this, hand, kHandSlots);
  // OwnHandIds is given only the first kHandSlots places, so the rest of the array is filled here
  // and never stays uninitialised.
  std::fill(hand + kHandSlots, hand + kZelkHandIds, kNoCard);
  // The search serves only to learn whether the hand holds an answer at all. Without one the view
  // either posts itself an automatic pass after one second or flashes the pass tip.
  if (!FindHintPlay(hand, kHandSlots, out, kZelkHandIds, last->play, &hintPlay, kZelkPlayMask, 1, -1)) {
    if (ZelkShouldAutoPass(n, last->play)) {
      EngineMessage pass;
      ActDelay(1000, &MakeEngineMessage(pass, static_cast<int>(GetId()), kViewAutoPass, 0, 0));
    } else {
      FlashPassTip();
    }
  }
  // The play found by this probe is thrown away, along with the group hint, so neither carries
  // over into the hints of this turn.
  std::memset(&hintPlay, 0, sizeof(hintPlay));
  std::memset(&groupHintPlay, 0, sizeof(groupHintPlay));
  EnableObject(passButton, true);
  EnableObject(hintButton, true);
  LayoutPlayButtons();
}

void CZelkGameView::ShowTableButtons(int show) {
  if (IsReplay()) return;
  // A watcher has no buttons of the player's set; the ask button appears whatever `show` says.
  if (IsWatching()) {
    ShowObject(askButton, true);
    return;
  }
  CLmObject* always[] = {groupButton1, groupButton2, groupButton3, button510K, bombButton, autoPlayButton,
                         lastThrowButton};
  for (CLmObject* button : always) ShowObject(button, show != 0);
  if (!show) {
    // Hiding reaches further than showing: the order, count order and result buttons are hidden
    // here but not brought back by a later call with 1. The casts give the list one common type.
    for (CLmObject* button : {static_cast<CLmObject*>(orderButton), static_cast<CLmObject*>(countOrderButton),
                              static_cast<CLmObject*>(resultButton), static_cast<CLmObject*>(cardMasterButton),
                              static_cast<CLmObject*>(arrangeButton), static_cast<CLmObject*>(restoreButton)})
      ShowObject(button, false);
    return;
  }
  CGameApp* app = GetApp();
  if (cardMasterButton != nullptr && app != nullptr && app->IsCardMasterEnabled()) ShowObject(cardMasterButton, true);
  // Arrange and restore take turns in being visible; a fresh start begins with arrange.
  ShowObject(arrangeButton, true);
  ShowObject(restoreButton, false);
}

// ---- points ----

void CZelkGameView::SetTablePoints(int points) {
  if (TableState* state = State()) state->tablePoints = points;
  ShowTablePoints();
}

void CZelkGameView::ShowTablePoints() {
  TableState* state = State();
  if (tablePoints == nullptr) return;
  const int points = state ? state->tablePoints : 0;
  // Zero or less, or a missing table state, hides the number instead of showing 0.
  if (points < 1) {
    ShowObject(tablePoints, false);
    return;
  }
  tablePoints->SetValue(points);
  ShowObject(tablePoints, true);
}

void CZelkGameView::OnPointsWon(int chair, int points) {
  if (ValidChair(chair) && points > 0) {
    PlaySound("Snd_WinScore", 1, nullptr);
    if (SeatState* seat = GetSeatState(chair)) seat->pointsWon += points;
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->AddScore(points);
  }
  // The number on the table goes even if the chair or the points were not accepted above.
  if (tablePoints != nullptr) {
    tablePoints->SetValue(0);
    ShowObject(tablePoints, false);
  }
}

void CZelkGameView::OnScoreNotice(const std::uint8_t* payload, std::uint32_t length) {
  if (payload == nullptr || length < kScoreNoticeSize) {
    Drop("score notice", length);
    return;
  }
  const RecordReader in(payload, length);
  const int chair = in.Int(0);
  const int kind = in.Int(68);
  // After the chair at 0 come two rows of eight words, at 4 and at 36, followed by the kind at 68.
  // For chair 2 the values lie at 12 and 44.
  auto a = [&](int c) { return in.Int(4 + 4 * static_cast<std::size_t>(c)); };
  auto b = [&](int c) { return in.Int(36 + 4 * static_cast<std::size_t>(c)); };
  // Kind 1 adds won points for one chair, kind 2 sets score and bomb count on all boards, and kind
  // 3 updates the bomb count of one. The chair is checked before it is used in an offset; other
  // kinds do nothing.
  switch (kind) {
    case 1:
      if (ValidChair(chair)) OnPointsWon(chair, a(chair));
      break;
    case 2:
      PlaySound("Snd_Cai", 1, nullptr);
      for (int c = 0; c < kZelkChairs; ++c)
        if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) {
          board->SetScore(a(c));
          board->ShowBombCount(b(c));
        }
      break;
    case 3:
      if (ValidChair(chair))
        if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->ShowBombCount(b(chair));
      PlaySound("Snd_Cai", 1, nullptr);
      break;
    default: break;
  }
}

// ---- shown cards and hand labels ----

void CZelkGameView::OnShowCards(const std::uint8_t* payload, std::uint32_t length) {
  if (payload == nullptr || length < 12) {
    Drop("shown cards", length);
    return;
  }
  const RecordReader in(payload, length);
  const int chair = in.Int(4);
  // Three words of head come before the ids. A length of 24 has room for (24 - 12) / 4 = 3 ids, so
  // a count of 10 becomes 3.
  const int count = std::clamp(in.Int(8), 0, std::min<int>(kHandSlots, static_cast<int>((length - 12) / 4)));
  if (!ValidChair(chair)) {
    Drop("shown cards of a chair not at the table", length);
    return;
  }
  std::int32_t ids[kHandSlots];
  std::fill(ids, ids + kHandSlots, kNoCard);
  for (int i = 0; i < count; ++i) ids[i] = in.Int(12 + 4 * static_cast<std::size_t>(i));
  FinishDeal();
  PlaceShownCards(chair, ids, count);
  ArrangeHand(chair);
  if (IsWatching() && OwnChair() == chair) ShowObject(askButton, false);
}

void CZelkGameView::OnShownCards(const std::uint8_t* payload, std::uint32_t length) {
  if (payload == nullptr || length < kShownCardsSize) {
    Drop("shown small cards", length);
    return;
  }
  const RecordReader in(payload, length);
  const int count = std::clamp(in.Int(96), 0, kZelkSmallSprites);
  const int chair = in.Int(100);
  if (!ValidChair(chair)) {
    Drop("shown small cards of a chair not at the table", length);
    return;
  }
  // The chair may already have small cards; the new ones continue their numbering. With two
  // present, the next gets position 2.
  int had = 0;
  for (int i = 0; i < smallSpriteCount; ++i)
    if (smallSprites[i] && smallSprites[i]->ownerChair == chair) ++had;
  for (int k = 0; k < count && smallSpriteCount < kZelkSmallSprites; ++k) {
    // All chairs share one pool, filled from the front, with smallSpriteCount as the next free
    // sprite. An id out of range is skipped without using one up.
    CZelkSmallCardSprite* sprite = smallSprites[smallSpriteCount];
    if (sprite == nullptr) break;
    const int id = in.Int(4 * static_cast<std::size_t>(k));
    if (id < 0 || id >= kZelkCards) continue;
    sprite->cardId = id;
    sprite->ownerChair = chair;
    sprite->seat = GetSeatIndex(chair, 1);
    sprite->positionIndex = had++;
    AnchorSmallSprite(sprite, chair);
    sprite->faceUp = 1;
    sprite->Draw();
    ++smallSpriteCount;
  }
}

void CZelkGameView::LayoutHand(int chair, int count) {
  const int place = GetSeatIndex(chair, 1);
  if (place <= 0 || !ValidChair(chair)) return;
  CZelkPlayerBoard* board = ZelkBoardOfChair(chair);
  if (board == nullptr) return;
  board->SetRestCards(count);
  board->SetPoints(handPoints[chair]);
  const int w = board->GetRestCardsWidth();
  const int h = board->GetChildHeight();
  const bool fourChairs = ChairCount() >= 4;
  // Picks the card next to which the label stands: the first at place 1, and at place 2 of a table
  // of four, otherwise the last.
  const int wanted = place == 1 || (place == 2 && fourChairs) ? 0 : count - 1;
  CZelkCardSprite* at = nullptr;
  for (int i = 0; i < GetSpriteCount() && at == nullptr; ++i) {
    CZelkCardSprite* sprite = ZelkSprite(i);
    if (sprite && sprite->ownerChair == chair && sprite->state == kCardInHand && sprite->positionIndex == wanted)
      at = sprite;
  }
  // Without such a card, as with an empty hand, the numbers are already updated and only the
  // label's position stays.
  if (at == nullptr) return;
  const int halfW = static_cast<int>(at->GetWidth()) / 2;
  const int halfH = static_cast<int>(at->GetHeight()) / 2;
  // The card's target is used, not its present position, so a hand still in motion gets its label
  // where the cards will end up.
  int x = at->targetX;
  int y = at->targetY;
  if (place == 2 && fourChairs) {
    // Beside the card with a gap of 5: a card 70 wide and a label 20 wide give 35 + 10 + 5 = 50 to
    // the right of the card's centre.
    x += halfW + w / 2 + 5;
    if (placesShown && handPoints[chair] > 0) y -= h / 2 + 2;
  } else if (place == 2) {
    y += halfH + h / 2 + 5;
    if (placesShown && handPoints[chair] > 0) y -= h / 2 + 2;
  } else {
    x += w / 2;
    y += halfH + h / 2 + 5;
  }
  board->MoveRestCards(x, y);
}

// ---- clearing the table ----

void CZelkGameView::ClearTable() {
  StopClock();
  for (int i = 0; i < GetSpriteCount(); ++i)
    if (CZelkCardSprite* sprite = ZelkSprite(i)) {
      sprite->Reset();
      // Every sprite gets its own index back as its position, which also drops any order from the
      // last hand.
      sprite->positionIndex = i;
      sprite->Draw();
    }
  for (int i = 0; i < kZelkSmallSprites; ++i)
    if (smallSprites[i]) {
      smallSprites[i]->Reset();
      smallSprites[i]->positionIndex = i;
      smallSprites[i]->Draw();
    }
  // The pool starts again from the front; the loop above has reset every small sprite, used or
  // not.
  smallSpriteCount = 0;
  for (int c = 0; c < kZelkChairs; ++c) {
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) {
      board->HideSign();
      board->ResetForGame();
    }
    // Zeroed before LayoutHand, which writes the points to the board.
    handPoints[c] = 0;
    LayoutHand(c, 0);
  }
  ShowObject(resultBox, false);
  ShowObject(resultCanvas, false);
  ShowObject(passTip, false);
  ShowObject(tablePoints, false);
  HidePlayButtons();
  ShowTableButtons(0);
  if (CCardTableHost* host = Host()) {
    host->HideWaitAnimation();
    host->HideMatchResult();
  }
  if (cardMaster != nullptr) {
    cardMaster->Reset();
    cardMaster->DrawMainPanel();
    ShowObject(cardMaster, false);
  }
  for (int c = 0; c < kZelkChairs; ++c) SetBoardTeamMark(c, 0);
}

// ---- the snapshot ----

void CZelkGameView::RestoreTableState() {
  // Rebuilds the view in steps that depend on each other: first the trick memory and counts, then
  // the sprites, then hands and boards, then clock and turn, and last the buttons that fit the
  // status.
  TableState* state = State();
  CZelkGameData* data = Data();
  if (state == nullptr || data == nullptr) return;
  if (!IsWatching()) SendGameMessage(kGameMsgPlayerOnline, 0, nullptr, 0);
  PlaceBoards(1);
  HidePortraits();
  for (int c = 0; c < kZelkChairs; ++c)
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->HidePlace();

  // Flag, rows and pass counts belong together: with only some of them restored, the next clearing
  // or review would mix two tricks.
  newTrickFlag = state->newTrick;
  const int own = OwnChair();
  specialsOnly = ValidChair(own) ? state->seats[own].passedFlag : 0;
  for (int c = 0; c < kZelkChairs; ++c) {
    std::copy(std::begin(state->trickIds[c]), std::end(state->trickIds[c]), std::begin(lastTrickIds[c]));
    passCounts[c] = state->passCount[c];
    handPoints[c] = state->handPoints[c];
  }

  for (int k = 0; k < GetSpriteCount() && k < kZelkCards; ++k) {
    CZelkCardSprite* sprite = ZelkSprite(k);
    if (sprite == nullptr) continue;
    sprite->Reset();
    const CardSlot& slot = state->slots[k];
    // Slot k belongs to sprite k. An id out of range becomes a face-down unknown card, an invalid
    // owner -1, and an unknown state puts the card back in the deck.
    const bool known = slot.id >= 0 && slot.id < kZelkCards;
    sprite->ownerChair = ValidChair(slot.owner) ? slot.owner : -1;
    sprite->seat = ValidChair(slot.owner) ? GetSeatIndex(slot.owner, 1) : -1;
    sprite->cardId = known ? slot.id : kNoCard;
    sprite->faceUp = known ? 1 : 0;
    sprite->state = slot.state >= kCardInDeck && slot.state <= kCardGone ? slot.state : kCardInDeck;
    sprite->positionIndex = slot.position;
    sprite->groupSize = slot.groupSize;
    // The reset unbound the card; own hand cards must answer clicks again.
    if (sprite->ownerChair == own && sprite->state == kCardInHand && !IsWatching()) sprite->BindInput(1);
    sprite->Draw();
  }
  for (int c = 0; c < kZelkChairs; ++c) {
    // Arranging waits until all sprites have their owner and state, since a hand can only be laid
    // out once its cards are known.
    ArrangeHand(c);
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) {
      board->ShowBombCount(state->seats[c].bombReward);
      board->AddScore(state->pointsTaken[c]);
    }
  }
  ShowTablePoints();
  // The table sent again to a view out of step keeps the auto-play its player chose.
  const int keepAutoPlay = IsWatching() ? 0 : autoPlayOn;
  StartClock();
  if (keepAutoPlay != 0) {
    SetAutoPlayButton(1);
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(own)) board->SetAutoPlay(1);
  }
  // With 30 and 12 the clock shows 18; a negative difference leaves its number alone. As the chair
  // is already the current one, SetTurnChair clears no cards from the table.
  SetTurnChair(data->GetCurrentChair(), state->head.turnSeconds - state->head.recordPartner);

  // The bits are tested one by one, so a status with several of them runs several blocks, in this
  // order.
  const int status = data->GetStatus();
  if (status & 0x1) {
    if (flipSprite != nullptr) {
      flipSprite->state = kCardGone;
      flipSprite->Draw();
    }
    if (IsMatch())
      ShowMatchInfoBox();
    else
      ShowGameInfoBox();
    SortHand(sortType);
    MarkTeams();
  }
  if (status & 0x10) {
    if (OwnTurn(*this) && !IsWatching()) SendJudgeRequest(0);
    ShowTableButtons(1);
  }
  if (status & 0x100) {
    ShowTableButtons(1);
    ShowPlayButtons();
    for (int c = 0; c < kZelkChairs; ++c) {
      const int place = state->place[c];
      // 0 means that the chair has no place yet. One place is enough to turn on placesShown.
      if (place == 0) continue;
      placesShown = 1;
      if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->ShowPlace(place);
    }
    // The own hand starts without raised, marked or bomb cards; a selection from before is not
    // kept.
    for (CZelkCardSprite* sprite : OwnHand(*this)) {
      sprite->raised = 0;
      sprite->bombFlag = 0;
      sprite->marked = 0;
      sprite->Draw();
    }
    // Filling starts at the front of the pool again, so a repeated snapshot does not add the same
    // cards twice.
    smallSpriteCount = 0;
    for (int c = 0; c < kZelkChairs; ++c) {
      const int count = std::clamp(state->reserved5752[c], 0, kZelkSmallSprites);
      for (int k = 0; k < count && smallSpriteCount < kZelkSmallSprites; ++k) {
        // The ids lie in one flat array with kZelkSmallSprites places per chair: card 3 of chair 2
        // is at 2 * kZelkSmallSprites + 3.
        const int id = state->reserved5368[c * kZelkSmallSprites + k];
        CZelkSmallCardSprite* sprite = smallSprites[smallSpriteCount];
        if (sprite == nullptr || id < 0 || id >= kZelkCards) continue;
        sprite->cardId = id;
        sprite->ownerChair = c;
        sprite->seat = GetSeatIndex(c, 1);
        sprite->positionIndex = k;
        AnchorSmallSprite(sprite, c);
        sprite->faceUp = 1;
        sprite->Draw();
        ++smallSpriteCount;
      }
    }
  }
  for (int c = 0; c < kZelkChairs; ++c) {
    // A player's own chair is not marked offline in their own view; a watcher sees the mark for
    // all chairs.
    if (c == own && !IsWatching()) continue;
    CZelkPlayerBoard* board = ZelkBoardOfChair(c);
    if (board != nullptr && (state->chairWords[c] & (0x20 | 0x8))) board->SetOffline(1);
  }
  CGameApp* app = GetApp();
  if (app) {
    // The running game is not part of the history: in game 5 there are 4 to show.
    app->SetScoreHistory(&state->history[0][0], state->historyTotals, state->head.gameNumber - 1);
    app->RefreshAdvertBar();
  }
}
