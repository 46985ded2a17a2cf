// Playing for the player: the auto-play switch with its cooldown, the clock's ticks and run-outs,
// one automatic move, and stopping the clock.
#include <algorithm>
#include <cstring>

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
#include "rules/Cards.h"

using namespace zelkview;

namespace {


}  // namespace

void CZelkGameView::OnAutoPlayButton() {
  if (autoPlayOn) {
    OnAutoPlayStopped(OwnChair());
    return;
  }
  // The result has three meanings: above zero it is the number of seconds still to wait, zero
  // means the press is ignored without a message, and below zero auto-play may start.
  const int wait = ZelkAutoPlayWait(GetTime(), autoPlayStoppedAt);
  if (wait == 0) return;  // the press that just switched it off
  if (wait > 0) {
    AddChat(Format(" <z=ov系统通知> #b您还需要%d秒才能再次开启托管功能!\r\n", wait));
    return;
  }
  OnAutoPlayStarted(OwnChair());
}

void CZelkGameView::OnClockTick() {
  if (!Visible(clock)) return;
  // In a replay the clock only counts: the recorded plays come from the file.
  if (IsReplay()) {
    if (clock->GetValue() >= 1) {
      clock->AddValue(-1);
      clock->Invalidate();
    }
    return;
  }
  if (clock->GetValue() >= 1) {
    // Time on the clock ends the last run-out, so the next one starts counting from its first tick
    // again.
    zeroTicks = 0;
    clock->AddValue(-1);
    clock->Invalidate();
    if (!IsWatching() && autoPlayOn) OnAutoPlayTick();
    return;
  }
  if (zeroTicks == 0) AutoPlayOnce();
  zeroTicks += 1;
  // The first tick at zero makes one automatic move. The counter then reaches 3, 13, 23 and so on,
  // and at each of these a player's client reports the stopped clock, so the report repeats every
  // ten ticks.
  if (zeroTicks % 10 == 3 && !IsWatching()) {
    // A turn that keeps running out goes over to auto-play; a player who chose it keeps it.
    if (OwnTurn(*this) && !autoPlayOn) OnAutoPlayButton();
    SendGameMessage(kGameMsgClockStop, 0, nullptr, 0);
  }
}

void CZelkGameView::OnAutoPlayTick() {
  if (IsWatching() || !OwnTurn(*this)) return;
  // With a divider of 3, two ticks only count and the third one plays, after which the count
  // starts again.
  if (++autoPlayTicks < autoPlayDivider) return;
  autoPlayTicks = 0;
  AutoPlayOnce();
}

void CZelkGameView::AutoPlayOnce() {
  if (IsWatching() || !OwnTurn(*this)) return;
  if (Status(*this) & 0x10) {
    // The judge step: the first unmarked card from '3' to '9', or none.
    int card = 0;
    for (CZelkCardSprite* sprite : OwnHand(*this)) {
      // Values run one below the face here: '3' has value 2 and '9' has value 8.
      const int value = GetCardValue(sprite->cardId);
      if (!sprite->marked && sprite->cardId >= 0 && value >= 2 && value <= 8) {
        card = sprite->cardId;
        break;
      }
    }
    SendJudgeRequest(card);
    return;
  }
  // Like the judge step, this returns before the counter at the end, so only throws and passes
  // count as timeouts.
  if (Visible(noShowButton)) {
    DeclineShowHand();
    return;
  }
  if (!Visible(throwButton)) return;
  std::int32_t hand[kZelkHandIds];
  const int n = OwnHandIds(*this, hand, kHandSlots);
  if (TrickOpen(*this)) {
    RefreshHand();
    // If the whole hand makes one play, all of it is raised and goes out at once; otherwise a
    // default lead is picked.
    if (ZelkHandIsOnePlay(hand, n, specialsOnly)) {
      for (CZelkCardSprite* sprite : OwnHand(*this)) {
        sprite->raised = 1;
        sprite->Draw();
      }
    } else {
      SelectDefaultLead();
    }
    UpdateThrowButton();
    OnThrow();
  } else {
    RefreshHand();
    // SelectHint hands hintPlay to the search, so a hint the player had already stepped to is
    // cleared first.
    std::memset(&hintPlay, 0, sizeof(hintPlay));
    std::memset(&groupHintPlay, 0, sizeof(groupHintPlay));
    SelectHint();
    std::int32_t selected[kZelkHandIds];
    const int picked = OwnSelectedIds(*this, selected, kZelkHandIds);
    LastPlayRecord* last = GetLastPlay();
    const bool partner = last != nullptr && IsOppositeChair(last->chair) != 0;
    if (ZelkDecideAutoMove(picked, n, partner) == ZelkAutoMove::kThrow)
      OnThrow();
    else
      OnPass();
  }
  autoPlayTimeouts += 1;
  // The first move leaves the count at 1 and the second makes it 2, which presses the button for
  // the player. If the cooldown refuses, the count stays above 1 and the next move tries again.
  if (autoPlayTimeouts > 1 && !autoPlayOn) OnAutoPlayButton();
}

int CZelkGameView::SelectHint() {
  // Chair -1 marks that there is no play to follow. The result is 0 then, as it is when no card
  // combination beats the last play.
  LastPlayRecord* last = GetLastPlay();
  if (last == nullptr || last->chair == -1) return 0;
  RefreshHand();
  std::int32_t hand[kZelkHandIds];
  const int n = OwnHandIds(*this, hand, kZelkHandIds);
  PlayRecord found{};
  if (!ZelkChooseFollowPlay(hand, n, specialsOnly, last->play, &found, &hintPlay)) return 0;
  const int selected = SelectHandIds(found.ids, std::clamp(found.count, 0, kPlayMaxCards));
  UpdateThrowButton();
  return selected;
}

void CZelkGameView::StopClock() {
  // The handle is cleared after the cancel, so a second call does not cancel an event that is
  // already gone.
  if (clockTimer != 0) CancelEvent(clockTimer);
  clockTimer = 0;
  ShowObject(clock, false);
  SetAutoPlayButton(0);
  if (CZelkPlayerBoard* own = ZelkBoardOfChair(OwnChair())) own->SetAutoPlay(0);
  reviewingLastTrick = 0;
}
