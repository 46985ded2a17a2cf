// CCardGameView: the turn marker, the count-down clock, the play buttons of the own turn, the
// automatic play when the clock runs out and auto-play, which the server switches by echoing
// the game messages the clients send.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmImageFont.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"
#include "rules/Cards.h"
#include "rules/WireCodes.h"

namespace {

// Tested as a single bit of the game status, so other status bits may be set beside it.
constexpr std::uint32_t kCardPhase = 0x100;
constexpr std::uint32_t kTemplatePlayMask = 0x81767;
constexpr std::uint32_t kAutoPlayPauseMs = 5000;

bool IsTrickOpen(CCardGameView& view) {
  const LastPlayRecord* last = view.GetLastPlay();
  return !last || last->chair == -1;
}

// Without game data no turn counts as the own one, which keeps buttons and automatic play off.
bool IsOwnTurn(CCardGameView& view) {
  CGameData* holder = view.Holder();
  return holder && holder->GetCurrentChair() == view.OwnChair();
}

bool InCardPhase(CCardGameView& view) {
  CGameData* holder = view.Holder();
  return holder && (static_cast<std::uint32_t>(holder->GetStatus()) & kCardPhase) != 0;
}

bool Shown(CLmButton* button) { return button && button->IsShown(); }

void ShowButton(CLmButton* button, bool show, bool enabled) {
  if (!button) return;
  if (show) {
    button->Show();
  } else {
    button->Hide();
  }
  button->SetEnabled(enabled);
  button->Invalidate();
}

}  // namespace

// Null means no seat record is kept, and callers then skip their update.
SeatState* CCardGameView::GetSeatState(int) { return nullptr; }

// ---- turns ----

void CCardGameView::OnTurn(const std::uint8_t* payload, std::uint32_t length) {
  if (!payload || length < 8) return;
  std::int32_t chair;
  std::memcpy(&chair, payload + 4, 4);
  if (chair < 0 || chair >= ChairCount()) return;
  // The message names the chair before the new turn, so the turn goes to the one after it. Without
  // a host the clock gets 30 seconds.
  SetTurnChair(GetNextChair(chair), Host() ? Host()->GetTurnSeconds() : 30);
}

void CCardGameView::OnTurn2() {
  CGameData* holder = Holder();
  if (!holder) return;
  // Here the turn stays with the current chair: clock and marks are set again and the buttons
  // offered.
  SetTurnChair(holder->GetCurrentChair(), Host() ? Host()->GetTurnSeconds() : 30);
  ShowPlayButtons();
}

void CCardGameView::SetTurnChair(int chair, int seconds) {
  const int chairs = ChairCount();
  if (chair < 0 || chair >= chairs) return;
  // A negative time leaves the clock's value as it was.
  if (clock && seconds >= 0) clock->SetValue(seconds);
  const bool cardPhase = InCardPhase(*this);
  if (clock) {
    if (CCardPlayerBoard* board = BoardOfChair(chair)) {
      CardPoint at;
      // Anchor 2 serves outside the card phase. Within it, anchor 1 is for a player who leads and
      // 0 for one who must answer.
      board->GetAnchor(cardPhase ? (IsTrickOpen(*this) ? 1 : 0) : 2, &at);
      clock->MoveTo(at.x, at.y);
    }
    clock->Invalidate();
  }
  CGameData* holder = Holder();
  if (cardPhase && holder) {
    // A chair's previous play leaves the table when its turn comes round again.
    const int current = holder->GetCurrentChair();
    if (current >= 0 && current < chairs) {
      int c = GetNextChair(current);
      // Clears from the chair after the old one up to and including the new one. With four chairs
      // in rising order, going from 1 to 3 clears 2 and 3 and leaves the play of 1 lying; going
      // from 1 to 1 clears all four. The step bound and range test end the walk if the next chair
      // never leads to the target.
      for (int step = 0; step < chairs && c >= 0 && c < chairs; ++step) {
        ClearTablePlays(c);
        if (c == chair) break;
        c = GetNextChair(c);
      }
    }
  }
  if (SeatState* seat = GetSeatState(chair)) seat->configuredSeconds = seconds;
  // Must follow the walk above, which still needs the previous chair.
  if (holder) holder->SetCurrentChair(chair);
  for (int c = 0; c < chairs; ++c)
    if (CCardPlayerBoard* board = BoardOfChair(c)) board->SetTurn(c == chair ? 1 : 0);
}

// ---- clock ----

void CCardGameView::StartClock() {
  // One repeating tick at a time: a second start must not make the clock run twice as fast.
  if (clockTimer) CancelEvent(clockTimer);
  EngineMessage tick;
  MakeEngineMessage(tick, static_cast<int>(GetId()), kViewClockTick, 0, 0);
  // The event's id is kept because stopping, resetting and restarting all cancel the tick through
  // it.
  clockTimer = ActRepeatMessage(1000, -1, &tick);
  if (clock) {
    clock->Show();
    clock->Invalidate();
  }
  // Starting the clock resets auto-play locally, without a message to the server. StopClock does
  // the same.
  SetAutoPlayButton(0);
  if (boards[0]) boards[0]->SetAutoPlay(0);
}

void CCardGameView::StopClock() {
  if (clockTimer) CancelEvent(clockTimer);
  clockTimer = 0;
  if (clock) {
    clock->Hide();
    clock->Invalidate();
  }
  SetAutoPlayButton(0);
  if (boards[0]) boards[0]->SetAutoPlay(0);
}

void CCardGameView::OnClockTick() {
  if (!clock) return;
  const int value = clock->GetValue();
  // A negative value means no countdown is running, so neither auto-play nor the timeout fires.
  if (value < 0) return;
  if (value > 0) {
    zeroTicks = 0;
    clock->SetValue(value - 1);
    clock->Invalidate();
    // Auto-play moves only while time is left; at zero the timeout branch below takes over.
    if (autoPlayOn && !IsWatching()) OnAutoPlayTick();
    return;
  }
  // Only the first tick at zero plays, so a server that is slow to answer does not get the same
  // request each second. A tick with time left rearms it.
  if (zeroTicks == 0) AutoPlayOnce();
  ++zeroTicks;
  // Tell the server now and then that the clock stands still here.
  if (zeroTicks % 10 == 3) SendGameMessage(kGameMsgClockStop, 0, nullptr, 0);
}

// ---- play buttons ----

void CCardGameView::ShowPlayButtons() {
  if (IsReplay() || IsWatching() || !IsOwnTurn(*this)) return;
  if (CTableHost* host = GetTableHost()) host->FlashMainWindow();
  // Shown but disabled; UpdateThrowButton then enables it if the cards already selected form a
  // legal play.
  ShowButton(throwButton, true, false);
  const bool open = IsTrickOpen(*this);
  ShowButton(passButton, !open, true);
  ShowButton(hintButton, !open, true);
  UpdateThrowButton();
  if (open) {
    // A new leader starts on an empty table, so whatever still lies there goes.
    ClearTablePlays(-1);
    if (passButton) passButton->SetEnabled(false);
    if (hintButton) hintButton->SetEnabled(false);
    return;
  }
  const LastPlayRecord* last = GetLastPlay();
  std::int32_t hand[kMaxHandCards];
  std::fill(hand, hand + kMaxHandCards, -1);
  const int n = GetHandIds(hand);
  std::int32_t out[kMaxHandCards];
  std::fill(out, out + kMaxHandCards, -1);
  // The record cannot be null at this point, because a missing one counts as an open trick and has
  // returned above.
  PlayRecord toBeat = last->play;
  // A find is written straight to hintPlay, where OnHint's wider search will start. Nothing is
  // selected here.
  if (AnalyzePattern(hand, n, out, kMaxHandCards, toBeat, &hintPlay, kTemplatePlayMask, 1)) return;
  // Nothing beats the table: pass by itself when the hand obviously cannot answer.
  const bool bigJokerSingle = last->play.type == static_cast<std::int32_t>(kPlaySingle) && last->play.count == 1 &&
                              GetCardValue(last->play.ids[0], 0) == kBigJokerValue;
  // Three cards facing a play of five pass by themselves, and so does any hand facing a single big
  // joker. With four or more cards facing another play, only the tip flashes and the choice stays
  // with the player.
  if ((n < 4 && n < last->play.count) || bigJokerSingle) {
    EngineMessage pass;
    MakeEngineMessage(pass, static_cast<int>(GetId()), kViewAutoPass, 0, 0);
    // The pass arrives as a message to the view after a second, not from within this call.
    ActDelay(1000, &pass);
  } else {
    FlashPassTip();
  }
}

// ---- auto-play ----

void CCardGameView::OnAutoPlayButton() {
  const std::int32_t chair = OwnChair();
  // Switching off is requested without any waiting time.
  if (autoPlayOn) {
    SendGameMessage(kGameMsgAutoOff, 4, &chair, 0);
    return;
  }
  // 0: not switched off since the last reset. The tick may wrap: compare the distance.
  const std::uint32_t since = GetTime() - autoPlayStoppedAt;
  if (autoPlayStoppedAt != 0 && since < kAutoPlayPauseMs) {
    // The remaining seconds are rounded so that 0 is never shown: after 1200 ms, 3800 / 1000 + 1
    // gives 4, and after 4999 ms it gives 1.
    char line[160];
    std::snprintf(line, sizeof line, " <z=ov系统通知> #b您还需要%d秒才能再次开启托管功能!\r\n",
                  static_cast<int>((kAutoPlayPauseMs - since) / 1000 + 1));
    AddChat(line);
    return;
  }
  // The view changes nothing itself: the server's echo switches it.
  SendGameMessage(kGameMsgAutoOn, 4, &chair, 0);
}

void CCardGameView::OnAutoPlayStarted(int chair) {
  // The button and the chat line concern only the player's own seat, while the board mark below is
  // set for whichever chair was announced.
  if (chair == OwnChair() && !IsWatching()) {
    SetAutoPlayButton(1);
    AddChat(" <m=ov系统通知> #r游戏托管已启动,单击鼠标解除!\r\n");
  }
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->SetAutoPlay(1);
}

void CCardGameView::OnAutoPlayStopped(int chair) {
  if (chair == OwnChair() && !IsWatching()) {
    autoPlayStoppedAt = std::max<std::uint32_t>(GetTime(), 1);  // 0 is kept for "never"
    SetAutoPlayButton(0);
    AddChat(" <z=ov系统通知> #b游戏托管已解除!\r\n");
  }
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->SetAutoPlay(0);
}

void CCardGameView::SetAutoPlayButton(int on) {
  autoPlayOn = on;
  // During a replay the host's auto-play display is left alone, though the flag and the button
  // still change.
  if (!IsReplay())
    if (CTableHost* host = GetTableHost()) host->ShowAutoPlay(on != 0);
  if (autoPlayButton) {
    // The picture names what a click would do next, not the present state.
    autoPlayButton->SetImage(GetResource(on ? "btn_CancelAutoPlay" : "btn_AutoPlay", 0), false);
    autoPlayButton->Invalidate();
  }
}

void CCardGameView::OnAutoPlayTick() {
  if (IsWatching() || !IsOwnTurn(*this) || !Shown(throwButton)) return;
  // A divider of 3 acts on every third tick; 0 or less counts as 1 and acts on each.
  if (++autoPlayTicks < std::max<std::int32_t>(autoPlayDivider, 1)) return;
  autoPlayTicks = 0;
  AutoPlayOnce();
}

// Makes one move for the player, by timeout or by auto-play, through the same OnThrow and OnPass a
// click uses. The visible throw button stands for "still to move": those calls hide it, so the
// next tick does nothing.
void CCardGameView::AutoPlayOnce() {
  if (IsWatching() || !IsOwnTurn(*this) || !Shown(throwButton)) return;
  if (IsTrickOpen(*this)) {
    RefreshHand();
    SelectDefaultLead();
    // The order matters: the selection raises the cards, this call enables the button for them,
    // and OnThrow reads both.
    UpdateThrowButton();
    OnThrow();
  } else {
    RefreshHand();
    // The remembered hints are dropped, so a later OnHint starts again from the play on the table.
    ClearPlay(hintPlay);
    ClearPlay(groupHintPlay);
    const int selected = SelectHint();
    const LastPlayRecord* last = GetLastPlay();
    bool pass = selected <= 0;
    // Going out always plays; otherwise the partner's play is left standing.
    if (!pass && selected != CountCards(OwnChair(), kCardInHand) && last && IsOppositeChair(last->chair)) pass = true;
    if (pass) {
      OnPass();
    } else {
      UpdateThrowButton();
      OnThrow();
    }
  }
  // A timeout without auto-play asks the server to switch it on. Within the waiting time after a
  // stop, the player gets the chat line instead.
  if (!autoPlayOn) OnAutoPlayButton();
}

int CCardGameView::SelectDefaultLead() {
  std::int32_t counts[kValueSlots] = {};
  CountByValue(counts, kValueSlots);
  std::int32_t ids[kMaxHandCards];
  std::fill(ids, ids + kMaxHandCards, -1);
  const int n = SortIds(ids, GetHandIds(ids));
  if (n == 0) return 0;
  // SortIds leaves the lowest card at the end of the list.
  const int lowest = GetCardValue(ids[n - 1], 0);
  // Up to three cards of the lowest value are led together. Four or more are held back: with four
  // of the lowest value and one single elsewhere, the search below leads the single.
  if (lowest > 0 && lowest < kValueSlots && counts[lowest] <= 3) return SelectValue(lowest);
  for (int size = 1; size <= 8; ++size)
    if (const int selected = SelectSmallestGroup(size)) return selected;
  return 0;
}

// Looks for values held exactly n times and selects the one that ranks lowest.
int CCardGameView::SelectSmallestGroup(int n) {
  std::int32_t counts[kValueSlots] = {};
  CountByValue(counts, kValueSlots);
  const int level = Host() ? Host()->GetLevelValue() : 0;
  int best = 0, bestOrder = 0;
  for (int v = 1; v < kValueSlots; ++v) {
    if (counts[v] != n) continue;
    // Compared by order at the current level, not by face value, since the level can change how a
    // value ranks.
    const int order = GetValueOrder(v, level, 0);
    if (best == 0 || order < bestOrder) best = v, bestOrder = order;
  }
  // If no value has that count, best is still 0 and SelectValue returns 0, so the caller tries the
  // next size.
  return SelectValue(best);
}

// Raises all own cards of the value and returns their number. Cards raised earlier stay up, so
// callers refresh the hand first.
int CCardGameView::SelectValue(int value) {
  if (value <= 0) return 0;
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s) || s->cardId < 0 || GetCardValue(s->cardId, 0) != value) continue;
    s->raised = 1;
    s->Draw();
    ++n;
  }
  return n;
}
