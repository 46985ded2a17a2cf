// CCardGameView: the command dispatcher, the card and button commands, the group selections, the
// pattern search over a temporary four-deck rules object, the card queries and the game messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "cardgame/template/CardViewRules.h"
#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "frame/app/ChatMarkup.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "frame/app/GameData.h"
#include "platform/core/Gbk.h"
#include "rules/CardRules.h"
#include "rules/Cards.h"
#include "pexlib/PexMessage.h"

namespace {

// Compared with the time since a card's raiseTime when the pointer enters it. A card raised at
// 1000 and entered at 1200 gives 200 and stays plain; entered at 1301 it gives 301 and is
// highlighted.
constexpr std::uint32_t kHoverHighlightMs = 300;

// Reads param2 as a pointer to the input state without knowing the message kind, so it fits only
// messages that carry one there. The result can be null and callers test it before use.
const InputState* InputOf(const EngineMessage* m) { return reinterpret_cast<const InputState*>(m->param2); }

}  // namespace

// Builds a new rules object and hands its ownership to the caller. RunPatternSearch makes one for
// each search and drops it on return, so searches share no rules state.
std::unique_ptr<CCardRules> MakeTemplateRules() {
  auto rules = std::make_unique<CCardRules>(-1, -1, 1, 8, 0u, 0, 3, 216, 4, 64, 0, 0, 0, 0,
                                            nullptr, 30, 4, 2, 400, 0, 100, &DefaultCardValue, &DefaultCardSuit,
                                            &DefaultCardFace, &DefaultCardScore, &DefaultCardOrder,
                                            &DefaultValueOrder);
  return rules;
}

namespace {

void ShowBigPortrait(CCardGameView& view, int character) {
  // The portrait canvas is created at the first request and kept in the view for later ones. It
  // hangs on the result box as a child, so without that box there is nothing to show; later calls
  // skip the placing and only redraw.
  if (!view.bigPortrait) {
    if (!view.resultBox) return;
    view.bigPortrait = view.NewCanvas(135, 270, 0xFF00FF);
    if (!view.bigPortrait) return;
    view.resultBox->AddChild(view.bigPortrait, 1294571);
    // The shift of 67 is half the canvas width of 135, rounded down, measured from the result
    // box's left edge.
    view.bigPortrait->MoveTo(view.resultBox->GetLeft() - 67, view.resultBox->GetY());
    view.bigPortrait->SetZ(view.resultBox->GetZ());
  }
  CLmCanvas* canvas = view.bigPortrait;
  // Clearing comes first because the canvas is reused: when the host has no image for the
  // character, the canvas is shown empty instead of keeping the previous portrait.
  canvas->Clear();
  CTableHost* host = GetTableHost();
  const std::string image = host ? host->GetPortraitImage(character, 3) : std::string();
  if (!image.empty()) {
    const ImageRef ref = view.GetResource(image.c_str(), 0);
    canvas->DrawImage(&ref, 0, 0, 135, 270, 0.0, 1.0);
  }
  canvas->Show();
  canvas->Invalidate();
}

// param1 of a card command, when it is one of the view's sprites.
CCardSprite* SpriteOf(CCardGameView& view, const EngineMessage* message) {
  // The pointer from the message is only compared with the view's sprites, never followed, until a
  // match is found. A value that is not in the list gives null, and OnCardCommand then ignores the
  // command.
  auto* sprite = reinterpret_cast<CCardSprite*>(message->param1);
  if (!sprite) return nullptr;
  for (int i = 0; i < view.GetSpriteCount(); ++i)
    if (view.Sprite(i) == sprite) return sprite;
  return nullptr;
}

}  // namespace

// ---- dispatch ----

int CCardGameView::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  const int code = message->code;
  // The two code ranges are tested before the switch, so a code inside them never reaches the
  // cases below or the base class. The result of OnCardCommand is dropped here and 1 is returned
  // even when it ignored the message.
  if (code >= kCardCommandFirst && code <= kCardCommandLast) {
    OnCardCommand(message);
    return 1;
  }
  if (code >= kViewButtonFirst && code <= kViewButtonLast) return OnButtonCommand(message);
  if (code == kViewAutoPass) {
    OnPassCommand(message);
    return 1;
  }
  switch (code) {
    case kViewTableArranged:
      OnTableArranged();
      return 1;
    case kViewTableArranged2:
      OnTableArranged2();
      return 1;
    case kViewStart:
      OnStartGame();
      return 1;
    case kViewAnswerCardView:
      // param1 carries the asking player's id and param2 the decision; any non-zero param2 becomes
      // 1, so AnswerCardView sees just 0 or 1.
      AnswerCardView(static_cast<int>(message->param1), message->param2 ? 1 : 0);
      return 1;
    case kViewRefreshSeats:
      RefreshSeats();
      return 1;
    case kViewRefreshBoards:
      RefreshBoards();
      return 1;
    case kViewRefreshBoards2:
      RefreshBoards2();
      return 1;
    case kViewSeatTaken:
      OnSeatTaken(reinterpret_cast<const UserRecord*>(message->param1));
      return 1;
    case kViewSeatLeft:
      OnSeatLeft(reinterpret_cast<const UserRecord*>(message->param1));
      return 1;
    case kViewLookerEnter:
      OnLookerEnter(reinterpret_cast<const UserRecord*>(message->param1));
      return 1;
    case kViewLookerLeave:
      OnLookerLeave(reinterpret_cast<const UserRecord*>(message->param1));
      return 1;
    case kViewRebindBoards:
      RebindBoards();
      return 1;
    case kViewRebindTakenBoards:
      RebindTakenBoards();
      return 1;
    case kViewUpdateBoards:
      UpdateBoardsFromApp();
      return 1;
    case kViewBindOwnBoard:
      BindOwnBoard();
      return 1;
    case kViewMatchScore:
      ShowMatchScore();
      return 1;
    case kViewStopClock:
      StopClock();
      return 1;
    // Taken without any action, so the code does not fall through to the base class.
    case kViewToggleSetBoard:
      return 1;
    case kViewApplySound:
      ApplySoundSetting();
      return 1;
    case kViewChangeTable:
      ChangeTable();
      return 1;
    case kViewStartCheck:
      RequestStartCheck();
      return 1;
    case kViewDealStep:
      ShowFlipCard();
      return 1;
    case kViewClockTick:
      // The link is gone (the program is to start again and find its table): nothing can be
      // sent, so the clock must not run out and play for the player.
      if (CGameApp* app = GetApp(); app != nullptr && app->GetRestartFlag() && !app->IsOffline()) {
        HoldWhileLinkDown();
        return 1;
      }
      OnClockTick();
      return 1;
    case kViewResultDrag: {
      // The box follows the pointer by the movement since the last input, not by its absolute
      // position, so it keeps its offset from the pointer while dragged.
      const InputState* input = InputOf(message);
      if (resultBox && input) {
        resultBox->MoveBy(input->dx, input->dy);
        resultBox->Invalidate();
      }
      return 1;
    }
    case kViewFinishGame:
      FinishGame();
      return 1;
    case kViewTablePress: {
      // A click on the empty table ends auto-play.
      const InputState* input = InputOf(message);
      if (!autoPlayOn || !input || input->hovered != 0) return 1;
      const LmRect r = GetRect();
      // The right and bottom edges are outside the area. OnAutoPlayButton is reached from here
      // only while autoPlayOn is set, so a click on the table cannot switch auto-play on.
      if (input->x >= r.left && input->x < r.right && input->y >= r.top && input->y < r.bottom) OnAutoPlayButton();
      return 1;
    }
    case kViewShowPortrait:
      ShowBigPortrait(*this, static_cast<int>(message->param1));
      return 1;
    case kViewHidePortrait:
      if (bigPortrait) bigPortrait->Hide();
      return 1;
    default:
      return CTableScene::OnMessage(message);
  }
}


// ---- card commands ----

namespace {

// The drag sweep: marks the own hand cards between the anchor and the card under the pointer.
int SweepTo(CCardGameView& view, CCardSprite* card, const InputState* input) {
  // Sweeping needs an own hand card at seat 0 and a client that plays rather than watches. In
  // other cases 0 is returned and neither the anchor nor the marks change.
  if (!input || card->seat != 0 || !view.IsOwnHandCard(card) || view.IsWatching()) return 0;
  const int x = input->x;
  int maxPos = -1, best = -1;
  double bestZ = 0;
  for (int i = 0; i < view.GetSpriteCount(); ++i) {
    CCardSprite* s = view.Sprite(i);
    if (!s || !view.IsOwnHandCard(s)) continue;
    maxPos = std::max(maxPos, static_cast<int>(s->positionIndex));
    // Only the x coordinate counts, so the sweep goes on when the pointer leaves the row upwards
    // or downwards. Cards may overlap; among those that span x, the one with the highest Z wins,
    // as it lies on top.
    if (s->GetLeft() <= x && x < s->GetRight() && (best == -1 || s->GetZ() > bestZ)) {
      best = s->positionIndex;
      bestZ = s->GetZ();
    }
  }
  // Without an anchor this first move just sets one at the card that got the message and marks
  // nothing; marking starts with the next move.
  if (view.dragAnchor == -1) {
    view.dragAnchor = card->positionIndex;
    return 1;
  }
  // Off every card: the sweep runs to the end the pointer went past.
  if (best == -1) best = x <= card->GetX() ? 0 : maxPos;
  const int low = std::min(best, static_cast<int>(view.dragAnchor));
  const int high = std::max(best, static_cast<int>(view.dragAnchor));
  for (int i = 0; i < view.GetSpriteCount(); ++i) {
    CCardSprite* s = view.Sprite(i);
    if (!s || !view.IsOwnHandCard(s)) continue;
    // Each own hand card is set or cleared anew, so the range can shrink as well as grow. With the
    // anchor at 3 and the pointer on position 7, cards 3 to 7 are marked; moving back to 5 clears
    // 6 and 7.
    s->marked = s->positionIndex >= low && s->positionIndex <= high ? 1 : 0;
    s->Draw();
  }
  return 1;
}

}  // namespace


int CCardGameView::OnCardCommand(EngineMessage* message) {
  const int code = message->code;
  // This command is handled before the sprite lookup because it concerns the table and not a card.
  // With the pointer over no object it drops the whole selection.
  if (code == kViewTableRightPress) {
    const InputState* input = InputOf(message);
    if (!input || input->hovered != 0) return 0;
    RefreshHand();
    UpdateThrowButton();
    return 1;
  }
  CCardSprite* card = SpriteOf(*this, message);
  if (!card) return 0;
  switch (code) {
    case kCardLeftDown:
      // The press only marks the card and sets the sweep's anchor. Raising or lowering waits for
      // kCardLeftUp, so a plain click is a sweep of one card and goes through ApplyDragSelection
      // too.
      if (!IsOwnHandCard(card) || IsWatching()) return 0;
      if (card->seat == 0) {
        dragAnchor = card->positionIndex;
        card->marked = 1;
        card->Draw();
      } else {
        dragAnchor = -1;
      }
      return 1;
    case kCardLeftUp:
      if (!IsOwnHandCard(card) || IsWatching()) return 0;
      ApplyDragSelection();
      return 1;
    // A right press on any of the view's sprites, whoever owns it, asks for the throw; no
    // ownership test is made at this point.
    case kCardRightDown:
      OnThrow();
      return 1;
    case kCardDrag:
      return SweepTo(*this, card, InputOf(message));
    case kCardEnter: {
      if (card->seat != 0 || card->state != kCardInHand) return 0;
      SetCursorHandle(handCursor);
      // The highlight is taken off the other own hand cards before this one may get it, so at most
      // one of them is lit even if a kCardLeave for the earlier card did not come.
      if (IsOwnHandCard(card) && !card->highlighted) {
        for (int i = 0; i < spriteCount; ++i) {
          CCardSprite* other = cardSprites[i];
          if (other && other != card && other->highlighted && IsOwnHandCard(other)) {
            other->highlighted = 0;
            other->Draw();
          }
        }
        // A card just raised by a click keeps its plain look for a moment.
        if (GetTime() - card->raiseTime > kHoverHighlightMs) card->highlighted = 1;
      }
      card->Draw();
      return 1;
    }
    case kCardLeave:
      SetCursorHandle(arrowCursor);
      card->highlighted = 0;
      card->Draw();
      return 1;
    default:
      return 0;
  }
}

void CCardGameView::ApplyDragSelection() {
  // Two passes are needed because the direction depends on all marked cards together. With four
  // marked and three already raised, allSelected is false and all four go up; with all four
  // raised, all go down. One marked card thus simply toggles.
  bool any = false, allSelected = true;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s) || !s->marked) continue;
    any = true;
    if (!s->raised) allSelected = false;
  }
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s) || !s->marked) continue;
    s->marked = 0;
    if (allSelected) {
      s->Lower();
    } else {
      s->RaiseTimed();
    }
  }
  // The anchor is dropped even when nothing was marked, so the next sweep cannot start from an old
  // position. The throw button is recomputed only if some card was marked.
  dragAnchor = -1;
  if (any) UpdateThrowButton();
}

// ---- button commands ----

int CCardGameView::OnButtonCommand(EngineMessage* message) {
  const int command = message->code;
  switch (command) {
    case kViewThrow:
      OnThrow();
      break;
    case kViewPass:
      OnPass();
      break;
    case kViewHint:
      OnHint();
      break;
    case kViewAskCardView:
    case kViewAskCardView2:
      OnAskCardView();
      break;
    case kViewCheckResult:
      OnCheckResult();
      break;
    case kViewResultClose:
      OnCommand122();
      break;
    case kViewNextGame:
      OnCommand123();
      break;
    case kViewSortSingles:
      SortSingles(command);
      break;
    case kViewSortPairs:
      SortPairs(command);
      break;
    case kViewSortTriples:
      SortTriples(command);
      break;
    case kViewSortBombs:
      SortBombs(command);
      break;
    case kViewSortOrder:
      ToggleSortOrder();
      break;
    case kViewSortByCount:
      SortByCount();
      break;
    case kViewSortSpecial:
      SortSpecial();
      break;
    case kViewAutoPlay:
      OnAutoPlayButton();
      break;
    case kViewCloseWindow:
      if (CTableHost* host = GetTableHost()) host->PostCloseMainWindow();
      break;
    case kViewShowHand1:
    case kViewShowHand2:
    case kViewShowHand3:
      // The choice number comes from the distance to the first code: kViewShowHand1 sends 1. The
      // other two send 2 and 3 as long as the three codes stay consecutive. Declining sends first
      // = 1 and second = 0 instead.
      SendShowHandChoice(0, command - kViewShowHand1 + 1);
      break;
    case kViewShowHandDecline:
      SendShowHandChoice(1, 0);
      break;
    default:
      break;
  }
  return 1;
}

// Takes the same path as the pass button, through the virtual OnPass, so a game that replaces
// OnPass changes both. The message itself is not read.
int CCardGameView::OnPassCommand(EngineMessage*) {
  OnPass();
  return 1;
}

int CCardGameView::SendShowHandChoice(int first, int second) {
  // Without a connection nothing is sent and 0 is returned.
  CCardConnection* link = Connection();
  return link ? link->SendShowHandChoice(first, second) : 0;
}

// ---- group selections and sort orders ----

namespace {

void SelectGroupButton(CCardGameView& view, int command, int n) {
  view.PlaySound("Snd_HitCard", 1, nullptr);
  // The old selection goes first, since SelectGroupsOfCount only adds raised cards. Pressing pairs
  // after triples would otherwise leave both kinds selected.
  view.RefreshHand();
  if (command == view.groupSelectCommand) {
    // A second press only clears.
    view.UpdateThrowButton();
    view.groupSelectCommand = 0;
    return;
  }
  if (n == 4) {
    // The joker search must run before the loop: SelectPattern starts with RefreshHand and would
    // lower groups raised earlier. The loop then adds groups of exactly 4 to 8 cards, so four of
    // one value and five of another are both raised.
    view.SelectHandPattern(kPlayFourJokers, 1);
    for (int size = 4; size <= 8; ++size) view.SelectGroupsOfCount(size);
  } else {
    view.SelectGroupsOfCount(n);
  }
  // Remembered so that the next press of the same button clears the selection, while a press of
  // another one replaces it.
  view.groupSelectCommand = command;
}

}  // namespace

void CCardGameView::SortSingles(int command) { SelectGroupButton(*this, command, 1); }
void CCardGameView::SortPairs(int command) { SelectGroupButton(*this, command, 2); }
void CCardGameView::SortTriples(int command) { SelectGroupButton(*this, command, 3); }
void CCardGameView::SortBombs(int command) { SelectGroupButton(*this, command, 4); }

// The template's orders: 1 by card order, 2 the reverse (the big/small toggle), 4 by how many
// cards of a value the hand holds; a game replaces these with its own.
void CCardGameView::SortHand(int type) {
  // A type of zero or less keeps the current order and only sorts again.
  if (type > 0) sortType = type;
  const int own = OwnChair();
  std::int32_t counts[kValueSlots] = {};
  CountByValue(counts, kValueSlots);
  const int level = Host() ? Host()->GetLevelValue() : 0;
  CCardSprite* hand[kMaxViewCards];
  int keys[kMaxViewCards];
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || s->ownerChair != own || s->state != kCardInHand) continue;
    // The order value leads and the card id breaks ties, which holds while ids stay below 1000.
    // Order 12 with id 37 gives 12037; type 2 negates it to -12037, which turns the order round. A
    // card with a negative id gets no lookup and takes -1.
    int key = s->cardId >= 0 ? GetCardOrder(s->cardId, level, 0) * 1000 + s->cardId : -1;
    if (sortType == 2) key = -key;
    if (sortType == 4 && s->cardId >= 0) {
      const int value = GetCardValue(s->cardId, 0);
      // The count outweighs the order as long as order values stay below 100. The card with key
      // 12037 in a group of three gets 312037 and so stands before any card of a pair, whose key
      // starts at 200000.
      key += (value >= 0 && value < kValueSlots ? counts[value] : 0) * 100000;
    }
    hand[n] = s;
    keys[n] = key;
    ++n;
  }
  // Highest first, from the left.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (keys[j] > keys[i]) {
        std::swap(keys[i], keys[j]);
        std::swap(hand[i], hand[j]);
      }
  for (int i = 0; i < n; ++i) {
    // Positions run from 0 at the left without gaps, and groupSize tells each card the hand's
    // size. SweepTo, FindHandCardAt and the id queries rely on these positions, so the hand has to
    // be sorted again after its cards change.
    hand[i]->positionIndex = i;
    hand[i]->groupSize = n;
    hand[i]->Draw();
  }
}

void CCardGameView::ToggleSortOrder() {
  // Entering order 2 saves the order it leaves, and the next toggle restores it: from order 4 the
  // steps are 4, 2, 4. A saved 2 would make the toggle stick, so 1 is used in its place.
  const bool small = sortType != 2;
  if (small) savedSortType = sortType;
  SortHand(small ? 2 : (savedSortType == 2 ? 1 : savedSortType));
  if (orderButton) {
    orderButton->SetImage(GetResource(small ? "btn_SortSmall" : "btn_SortBig", 0), false);
    orderButton->Invalidate();
  }
}

void CCardGameView::SortByCount() { SortHand(sortType == 4 ? savedSortType : 4); }

// Applies the current order again, which renumbers the hand without changing sortType.
void CCardGameView::SortSpecial() { SortHand(sortType); }

// Lowers every raised own hand card by clearing raised and moving directly, without going through
// Lower. It leaves the throw button alone, so callers update it themselves once the new selection
// stands.
void CCardGameView::RefreshHand() {
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s) || !s->raised) continue;
    s->raised = 0;
    s->moving = 0;
    s->Draw();
  }
  selectedCount = 0;
}

void CCardGameView::SelectGroupsOfCount(int n) {
  std::int32_t counts[kValueSlots] = {};
  CountByValue(counts, kValueSlots);
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s) || s->cardId < 0) continue;
    const int value = GetCardValue(s->cardId, 0);
    // The count must match exactly: with n = 2, a value held three times is left alone rather than
    // split. Cards already raised stay raised, which lets SelectGroupButton call this for several
    // sizes in a row.
    if (value <= 0 || value >= kValueSlots || counts[value] != n) continue;
    s->raised = 1;
    s->Draw();
  }
  UpdateThrowButton();
}

void CCardGameView::SelectCards(const std::int32_t* ids, int count) {
  if (!ids) return;
  const int own = OwnChair();
  // Adds to the selection and does not clear it first. Entries of -1 are skipped rather than
  // ending the list, at most kMaxHandCards entries are read, and the throw button is left to the
  // caller.
  for (int i = 0; i < count && i < kMaxHandCards; ++i) {
    if (ids[i] == -1) continue;
    CCardSprite* s = FindHandCard(own, ids[i]);
    if (!s) continue;
    s->raised = 1;
    s->Draw();
  }
}

int CCardGameView::SelectHandPattern(int mask, int flag) {
  std::int32_t ids[kMaxHandCards];
  // The fill has to come before GetHandIds, which writes only as many entries as it finds cards.
  // The whole array is passed on, with -1 in the unused places.
  std::fill(ids, ids + kMaxHandCards, -1);
  if (GetHandIds(ids) <= 0) return 0;
  return SelectPattern(ids, kMaxHandCards, mask, flag);
}

int CCardGameView::SelectPattern(const std::int32_t* ids, int count, int mask, int flag) {
  // The selection is cleared even when flag is 0 and the caller only wants to know whether the
  // pattern exists.
  RefreshHand();
  std::int32_t out[kMaxHandCards];
  // A successful search writes its cards without an end mark, so this fill supplies the -1 at
  // which the raising loop below stops.
  std::fill(out, out + kMaxHandCards, -1);
  PlayRecord empty{};
  ClearPlay(empty);
  PlayRecord result{};
  int found = AnalyzePattern(ids, count, out, kMaxHandCards, empty, &result, mask, 1);
  if (!found && result.type != 0) {
    ClearPlay(empty);
    found = AnalyzePattern(ids, count, out, kMaxHandCards, empty, &result, mask, 1);
  }
  if (found && flag) {
    for (int i = 0; i < kMaxHandCards && out[i] != -1; ++i) SelectCards(&out[i], 1);
    UpdateThrowButton();
  }
  return found ? 1 : 0;
}

// ---- pattern search ----

namespace {

// One search of the table: kinds in order, sizes in the given direction.
int SearchPatterns(const CCardRules& rules, const int* hand, int n, const int* counts, int wild,
                   const PlayRecord& toBeat, PlayRecord* result, std::uint32_t mask, bool largestFirst) {
  const std::uint32_t t = static_cast<std::uint32_t>(toBeat.type);
  // A kind is tried when the play to beat is empty (type 0) or has no type bits outside kindBits.
  // With a pair to beat, the triple search is therefore skipped even if the mask allows it.
  auto fits = [t](std::uint32_t kindBits) { return (t & ~kindBits) == 0; };
  auto sized = [&](int low, int high, auto&& find) {
    for (int k = 0; k <= high - low; ++k) {
      // For sizes 5 to 12 this runs 5, 6, up to 12, or 12, 11, down to 5 with largestFirst. The
      // first size that yields a play ends the search.
      const int size = largestFirst ? high - k : low + k;
      *result = toBeat;
      // The result carries the play to beat into each finder and the found play out, so it is set
      // back to toBeat before every attempt; a failed attempt could otherwise alter what the next
      // has to beat.
      if (find(size)) return true;
    }
    return false;
  };
  auto once = [&](auto&& find) {
    *result = toBeat;
    return find();
  };
  // The order of these tests decides which kind wins when the mask allows several: the first hit
  // returns. Bombs and the kinds after them come late, so with an open trick a hand that holds a
  // single never reaches them if the mask includes singles.
  if ((mask & kPlaySingle) && fits(kPlaySingle) && once([&] { return rules.FindBiggerSingle(hand, n, result); }))
    return 1;
  if ((mask & kPlayPair) && fits(kPlayPair) &&
      once([&] { return rules.FindBiggerPair(hand, n, counts, kValueSlots, wild, result); }))
    return 1;
  if ((mask & kPlayTriple) && fits(kPlayTriple) &&
      once([&] { return rules.FindBiggerTriple(hand, n, counts, kValueSlots, wild, result); }))
    return 1;
  if ((mask & kPlayTripleWithPair) && fits(kPlayTripleWithPair) &&
      once([&] { return rules.FindBiggerTripleWithPair(hand, n, counts, kValueSlots, wild, result); }))
    return 1;
  if ((mask & kPlayStraight) && fits(kPlayStraight) && sized(5, 12, [&](int len) {
        return rules.FindBiggerStraight(hand, n, counts, kValueSlots, wild, result, len);
      }))
    return 1;
  if ((mask & kPlayPairRun) && fits(kPlayPairRun) && sized(2, 12, [&](int len) {
        return rules.FindBiggerPairRun(hand, n, counts, kValueSlots, wild, result, len);
      }))
    return 1;
  if ((mask & kPlayTripleRun) && fits(kPlayTripleRun) && sized(2, 12, [&](int len) {
        return rules.FindBiggerTripleRun(hand, n, counts, kValueSlots, wild, result, len);
      }))
    return 1;
  if ((mask & kPlayTriplePairRun) && fits(kPlayTriplePairRun) && sized(2, 12, [&](int len) {
        return rules.FindBiggerTriplePairRun(hand, n, counts, kValueSlots, wild, result, len);
      }))
    return 1;
  if ((mask & kPlayBomb) && fits(0x1767) && sized(4, 8, [&](int size) {
        return rules.FindBiggerBomb(hand, n, counts, kValueSlots, wild, result, size);
      }))
    return 1;
  // This kind and the same-value group are searched only when there is no play to beat, whatever
  // the mask says.
  if ((mask & kPlayStraightFlush) && t == 0 && sized(5, 5, [&](int len) {
        return rules.FindBiggerStraightFlush(hand, n, counts, kValueSlots, wild, result, len);
      }))
    return 1;
  if ((mask & kPlaySameValueGroup) && t == 0 &&
      once([&] { return rules.FindBiggerSameValueGroup(hand, n, counts, kValueSlots, wild, result, 0); }))
    return 1;
  if ((mask & kPlayFourJokers) && fits(0x81767) &&
      once([&] { return rules.FindFourJokers(hand, n, counts, kValueSlots, wild, result); }))
    return 1;
  return 0;
}

int RunPatternSearch(const std::int32_t* ids, int count, std::int32_t* outIds, int outCapacity,
                     const PlayRecord& toBeat, PlayRecord* result, int mask, int jokersWild, bool largestFirst) {
  // The result is required, as the finders work in it, while outIds may be null if the caller
  // needs only the play. After a return of 0 the result holds no usable play, though it may have
  // been written.
  if (!ids || !result) return 0;
  count = std::clamp(count, 0, kMaxHandCards);
  auto rules = MakeTemplateRules();
  (void)jokersWild;  // the rules object has no wild jokers to clear
  int hand[kMaxHandCards];
  int n = 0;
  for (int i = 0; i < count; ++i) hand[n++] = ids[i];
  int counts[kValueSlots] = {};
  int wild = 0;
  // Counts per value and the number of wild cards are worked out once here and shared by all
  // finders of this search.
  rules->CountByValue(hand, n, counts, kValueSlots, &wild);
  const int found = SearchPatterns(*rules, hand, n, counts, wild, toBeat, result, static_cast<std::uint32_t>(mask),
                                   largestFirst);
  if (!found) return 0;
  if (outIds) {
    // Copies no more than the play's count, outCapacity and kPlayMaxCards allow. outCapacity must
    // not be negative, because std::clamp needs its upper bound at or above the lower. Entries
    // past the copied ones keep the caller's values.
    const int cards = std::clamp(static_cast<int>(result->count), 0, std::min(outCapacity, kPlayMaxCards));
    for (int i = 0; i < cards; ++i) outIds[i] = result->ids[i];
  }
  return 1;
}

}  // namespace

int CCardGameView::AnalyzePattern(const std::int32_t* ids, int count, std::int32_t* outIds, int outCapacity,
                                  PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild) {
  // Tries short straights and runs and small bombs first. AnalyzePattern2 is the same search from
  // the largest size down; the kinds without a size loop come out alike in both.
  return RunPatternSearch(ids, count, outIds, outCapacity, toBeat, result, mask, jokersWild, false);
}

int CCardGameView::AnalyzePattern2(const std::int32_t* ids, int count, std::int32_t* outIds, int outCapacity,
                                   PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild) {
  return RunPatternSearch(ids, count, outIds, outCapacity, toBeat, result, mask, jokersWild, true);
}

// ---- queries ----

CCardSprite* CCardGameView::FindCardById(int id) {
  // Looks at all sprites regardless of owner and state, and returns the first match in sprite
  // order.
  for (int i = 0; i < spriteCount; ++i)
    if (cardSprites[i] && cardSprites[i]->cardId == id) return cardSprites[i];
  return nullptr;
}

CCardSprite* CCardGameView::FindHandCard(int chair, int id) {
  CCardSprite* first = nullptr;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || s->ownerChair != chair || s->state != kCardInHand) continue;
    if (s->cardId == id) return s;
    if (!first) first = s;
  }
  // With no exact match the chair's first hand card in sprite order is returned, so a non-null
  // result does not prove that the card has this id. Null means the chair holds no hand card.
  return first;
}

CCardSprite* CCardGameView::FindHandCardAt(int chair, int position) {
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (s && s->ownerChair == chair && s->state == kCardInHand && s->positionIndex == position) return s;
  }
  return nullptr;
}

int CCardGameView::CountCards(int chair, int state) {
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    const CCardSprite* s = cardSprites[i];
    // A chair of -1 counts the state over all chairs.
    if (s && s->state == state && (chair == -1 || s->ownerChair == chair)) ++n;
  }
  return n;
}

namespace {

// Ids of the chosen own hand cards in sprite order, then by hand position, highest first.
template <class Pick>
int CollectOwn(CCardGameView& view, std::int32_t* out, Pick pick) {
  if (!out) return 0;
  CCardSprite* chosen[kMaxHandCards];
  int n = 0;
  // Collecting stops at kMaxHandCards cards, so out needs room for that many. Only the first n
  // entries are written; a caller that wants an end mark fills the array beforehand.
  for (int i = 0; i < view.GetSpriteCount() && n < kMaxHandCards; ++i) {
    CCardSprite* s = view.Sprite(i);
    if (s && view.IsOwnHandCard(s) && pick(*s)) chosen[n++] = s;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (chosen[j]->positionIndex > chosen[i]->positionIndex) std::swap(chosen[i], chosen[j]);
  // Position 0 is the left end, where SortHand puts the highest key, so the ids come out from the
  // right end of the hand: positions 0, 1, 2 are returned as 2, 1, 0.
  for (int i = 0; i < n; ++i) out[i] = chosen[i]->cardId;
  return n;
}

}  // namespace

int CCardGameView::GetHandIds(std::int32_t* out) {
  return CollectOwn(*this, out, [](const CCardSprite&) { return true; });
}

int CCardGameView::GetSelectedIds(std::int32_t* out) {
  return CollectOwn(*this, out, [](const CCardSprite& s) { return s.raised != 0; });
}

int CCardGameView::GetGroupIds(std::int32_t* out, int n) {
  std::int32_t counts[kValueSlots] = {};
  CountByValue(counts, kValueSlots);
  return CollectOwn(*this, out, [&](const CCardSprite& s) {
    const int value = GetCardValue(s.cardId, 0);
    // The counts cover the whole hand, not the selection, and must equal n, so the cards of a
    // triple are not returned for n = 2.
    return value > 0 && value < kValueSlots && counts[value] == n;
  });
}

int CCardGameView::CountByValue(std::int32_t* counts, int entries) {
  if (!counts || entries <= 0) return 0;
  std::fill(counts, counts + entries, 0);
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || !IsOwnHandCard(s)) continue;
    const int value = GetCardValue(s->cardId, 0);
    // Cards whose value is zero, negative or beyond the array are left out of both the counts and
    // the total, so the result can be smaller than the hand. This also keeps the index inside the
    // caller's array.
    if (value <= 0 || value >= entries) continue;
    ++counts[value];
    ++n;
  }
  return n;
}

int CCardGameView::CountDistinctValues(const std::int32_t* ids, int count) {
  if (!ids || count <= 0) return 0;
  int counts[kValueSlots] = {};
  CountCardValues(ids, std::min(count, kMaxHandCards), counts, 0);
  int values = 0;
  for (int c : counts) values += c > 0;
  return values;
}

int CCardGameView::SortIds(std::int32_t* ids, int count) {
  if (!ids || count <= 0) return 0;
  const int level = Host() ? Host()->GetLevelValue() : 0;
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (ids[i] != -1) ids[n++] = ids[i];
  auto key = [level](int id) { return GetCardOrder(id, level, 0) * 1000 + id; };
  std::stable_sort(ids, ids + n, [&](int a, int b) { return key(a) > key(b); });
  for (int i = n; i < count; ++i) ids[i] = -1;
  return n;
}

int CCardGameView::CountSelected() {
  // Counted from the sprites' raised flags each time, not read from selectedCount.
  int n = 0;
  for (int i = 0; i < spriteCount; ++i) {
    const CCardSprite* s = cardSprites[i];
    if (s && IsOwnHandCard(s) && s->raised) ++n;
  }
  return n;
}

// ---- game messages ----

int CCardGameView::SendGameMessage(int id, int length, const void* payload, int wantsReply) {
  CCardConnection* link = Connection();
  if (!link) return kCardRequestFailed;
  if (!wantsReply) return link->SendGameData(id, length, payload, 0);
  int code = 0;
  // Goes in as the length of the payload sent and is read afterwards as the length of the reply.
  int replyLength = length;
  char* reply = link->SendGameDataWait(id, code, replyLength, payload);
  if (reply) {
    // The reply is a game message of its own, handled as if the server had sent it.
    if (CTableHost* host = GetTableHost())
      host->OnNotify(kNotifyGameMessage, reinterpret_cast<const std::uint8_t*>(reply),
                     static_cast<std::uint32_t>(std::max(replyLength, 0)));
    // The reply buffer belongs to this function and is wrapped in a message so that
    // PexFreeMessageData can release it. It is freed right after OnNotify, so whoever wants the
    // bytes later has to copy them there.
    PexMessage owned;
    owned.data = reinterpret_cast<std::uint8_t*>(reply);
    owned.length = replyLength;
    PexFreeMessageData(&owned);
  }
  return code;
}

void CCardGameView::OnGameMessage(const std::uint8_t* data, std::uint32_t length) {
  if (!data || length < kGameMessageHeadSize) return;
  const RecordReader in(data, length);
  const int id = in.Int(8);
  const std::int32_t n = in.Int(16);
  // The head-size test above keeps this subtraction from wrapping. A message with 10 bytes after
  // its head that announces 12 is dropped; bytes beyond the announced length are ignored.
  if (n < 0 || static_cast<std::uint32_t>(n) > length - kGameMessageHeadSize) return;
  const std::uint8_t* payload = data + kGameMessageHeadSize;
  if (id >= kGameMsgSysFirst && id <= kGameMsgSysLast) {
    OnSysMessage(id, payload, static_cast<std::uint32_t>(n));
  } else if (id >= kGameMsgExFirst && id <= kGameMsgExLast) {
    OnGameMessageEx(id, payload, static_cast<std::uint32_t>(n));
  }
}

void CCardGameView::OnSysMessage(int id, const std::uint8_t* payload, std::uint32_t length) {
  if (id != kGameMsgPlayerBack && id != kGameMsgAutoOn && id != kGameMsgAutoOff) return;
  if (!payload || length < 4) return;
  const int chair = ReadInt(payload, length, 0);
  // The chair is checked once for all three messages, before it reaches a handler or a board
  // lookup.
  if (chair < 0 || chair >= ChairCount()) return;
  if (id == kGameMsgAutoOn) {
    OnAutoPlayStarted(chair);
    return;
  }
  if (id == kGameMsgAutoOff) {
    OnAutoPlayStopped(chair);
    return;
  }
  CCardPlayerBoard* board = BoardOfChair(chair);
  // A return counts only for a board marked offline. SetOffline(0) below ends that state, so a
  // repeated message adds no second chat line.
  if (!board || !board->IsOffline()) return;
  CGameApp* app = GetApp();
  if (app) {
    char line[256];
    // The line contains chat markup of its own, so the player's name is escaped to keep characters
    // in it from being read as tags. A text too long for the buffer is cut by snprintf.
    std::snprintf(line, sizeof line, " <z=ov系统通知> <c=%d>%s重新回到了游戏!\r\n", GetIntProperty(kPropNoticeNameColour),
                  EscapeChatMarkup(app->GetPlayerNameBySeat(chair)).c_str());
    AddChat(line);
  }
  board->SetOffline(0);
  if (clock) {
    clock->Show();
    CGameData* holder = Holder();
    SeatState* seatState = GetSeatState(chair);
    // The clock is set back to the full turn time only if the returning player is the one to move;
    // for another chair it is shown with its value unchanged.
    if (holder && seatState && holder->GetCurrentChair() == chair) clock->SetValue(seatState->configuredSeconds);
    clock->Invalidate();
  }
}

void CCardGameView::OnGameMessageEx(int id, const std::uint8_t* payload, std::uint32_t length) {
  // The template acts on this one extended message and ignores the other ids; a game handles its
  // own by replacing this method.
  if (id == kGameMsgShowCards) OnShowCards(payload, length);
}
