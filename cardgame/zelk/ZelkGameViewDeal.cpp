// The deal: 108 cards one by one to the four chairs, the turned-up card and who drew it, the
// partnerships and the re-seating that puts the partner at the top, the judge step with the server
// and the start of play.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkGameViewParts.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "engine/objects/LmImageFont.h"
#include "cardgame/zelk/ZelkSystemBar.h"
#include "frame/app/GameApp.h"
#include "frame/app/ReplayPlayer.h"
#include "frame/ui/ChatRichEdit.h"
#include "rules/Cards.h"

namespace {

using zelkview::Format;

constexpr int kNameColour = 3307740;   // 0x3278DC
constexpr int kCardColour = 11153950;  // 0xAA321E
constexpr int kFlipDealIndex = 54;     // the card dealt when the turned-up card is shown
constexpr int kUnknownCard = 99999999;  // a face-down card in the card counter's played list

bool ValidCard(int id) { return id >= 0 && id < kZelkCards; }

}  // namespace

std::string CZelkGameView::GetCardName(int id) {
  if (!ValidCard(id)) return {};
  const int suit = GetCardSuit(id), value = GetCardValue(id);
  return ZelkSuitName(suit) + ZelkFaceName(value);
}

namespace {

// Cards per player from the start record: never more than a fair share of the deck.
int CardsPerPlayer(const TableState* state) {
  return state != nullptr ? std::clamp(state->head.cardsPerSeat, 0, kZelkCards / kZelkChairs) : 0;
}

// An id of the start record's lists, -1 when the list entry is not a card.
int HandId(const std::int32_t* list, int index) {
  if (index < 0 || index >= kHandSlots) return -1;
  return ValidCard(list[index]) ? list[index] : -1;
}

}  // namespace

void CZelkGameView::OnDealStart() {
  TableState* state = State();
  if (state == nullptr) return;
  const int perPlayer = CardsPerPlayer(state);
  const int own = OwnChair();
  const bool player = !IsWatching();
  const int self = static_cast<int>(GetId());
  EngineMessage message;
  HidePortraits();

  if (IsReplay()) {
    int k = 0;
    for (int row = 0; row < perPlayer; ++row) {
      for (int chair = 0; chair < kZelkChairs; ++chair, ++k) {
        CZelkCardSprite* sprite = ZelkSprite(k);
        if (sprite == nullptr) continue;
        sprite->ownerChair = chair;
        sprite->seat = GetSeatIndex(chair, 1);
        sprite->state = kCardInHand;
        sprite->positionIndex = row;
        sprite->faceUp = 0;
        if (chair == own && player) {
          sprite->cardId = HandId(state->head.ownHand, row);
          sprite->faceUp = sprite->cardId >= 0 ? 1 : 0;
        }
        sprite->Draw();
      }
    }
    for (int chair = 0; chair < kZelkChairs; ++chair) ArrangeHand(chair);
    SortHand(1);
    // A reveal still pending from an earlier deal belongs to a table that is gone.
    if (partnerTimer != 0) CancelEvent(partnerTimer);
    partnerTimer = 0;
    // A seek plays the later events at once: the partners must be shown, and the hands with
    // them, before those events take cards, as playback would have shown them.
    CReplayPlayer* recorder = GetRecorder();
    if (recorder != nullptr && recorder->IsSeeking()) {
      ShowPartner();
      return;
    }
    partnerTimer = ActDelay(100, &MakeEngineMessage(message, self, kZelkShowPartner, 0, 0));
    return;
  }

  for (int chair = 0; chair < kZelkChairs; ++chair) handPoints[chair] = state->head.handPoints[chair];
  if (state->head.turnedPosition != -1) {
    if (CZelkCardSprite* sprite = ZelkSprite(kFlipDealIndex)) {
      sprite->cardId = ValidCard(state->head.turnedCard) ? state->head.turnedCard : -1;
      sprite->faceUp = sprite->cardId >= 0 ? 1 : 0;
      sprite->Draw();
    }
  }
  dealIndex = 0;
  dealing = 1;
  if (perPlayer == 0) {
    dealing = 0;
    ActDelay(1000, &MakeEngineMessage(message, self, kZelkShowPartner, 0, 0));
    return;
  }
  dealTimer = ActRepeatMessage(30, kZelkChairs * perPlayer, &MakeEngineMessage(message, self, kViewDealStep, 0, 0));
}

// A play or a shown hand may come while a slow table is still dealing out: the hands must hold all
// their cards before such a record takes any of them, or a hand keeps cards it no longer has.
void CZelkGameView::FinishDeal() {
  TableState* state = State();
  if (state == nullptr) return;
  const int total = kZelkChairs * CardsPerPlayer(state);
  while (dealing != 0 && dealIndex >= 0 && dealIndex < total) ShowFlipCard();
}

void CZelkGameView::ShowFlipCard() {
  TableState* state = State();
  if (state == nullptr) return;
  const int total = kZelkChairs * CardsPerPlayer(state);
  const int k = dealIndex;
  if (k < 0 || k >= total) return;  // a step after the deal ended
  CGameApp* app = App();

  if (k % 4 == 0) {
    if (dealSoundChannel != 0) StopSound(dealSoundChannel);
    dealSoundChannel = PlaySound("Snd_DealCard", 1, nullptr);
  }

  const int chair = k % 4;
  CZelkCardSprite* sprite = ZelkSprite(k);
  if (sprite != nullptr) {
    sprite->ownerChair = chair;
    sprite->seat = GetSeatIndex(chair, 1);
    sprite->state = kCardInHand;
    sprite->positionIndex = k;
  }

  const int flipCard = state->head.turnedCard;
  const int holder = state->head.banker;
  if (k == kFlipDealIndex && ValidCard(flipCard) && holder >= 0 && holder < kZelkChairs && flipSprite != nullptr) {
    flipSprite->cardId = flipCard;
    flipSprite->seat = GetSeatIndex(holder, 0);
    flipSprite->ownerChair = holder;
    flipSprite->groupSize = 1;
    flipSprite->positionIndex = 0;
    flipSprite->state = kCardOnTable;
    flipSprite->faceUp = 1;
    flipSprite->PickCardSize();
    flipSprite->Draw();
    // Names are the players' own text: they go into the chat markup escaped.
    const std::string name = app != nullptr ? EscapeChatMarkup(app->GetPlayerNameBySeat(holder)) : "";
    AddChat(Format(" <c=%d>%s<c=0>抓到翻牌<c=%d>%s\r\n", kNameColour, name.c_str(), kCardColour,
                   GetCardName(flipCard).c_str()));
  }

  if (sprite != nullptr) {
    sprite->faceUp = 0;
    sprite->cardId = -1;
    const bool player = !IsWatching();
    if (chair == OwnChair() && player) {
      sprite->cardId = HandId(state->head.ownHand, k / 4);
    } else if (player && app != nullptr && (app->GetRoomOptions() & 0x1) != 0 && IsOppositeChair(chair) != 0) {
      sprite->cardId = HandId(state->head.partnerHand, k / 4);
    }
    sprite->faceUp = sprite->cardId >= 0 ? 1 : 0;
    sprite->Draw();
  }

  LayoutDealtHand(chair);
  SortHand(sortType);
  ++dealIndex;
  if (dealIndex >= total) {
    dealing = 0;
    dealTimer = 0;
    EngineMessage message;
    ActDelay(1000, &MakeEngineMessage(message, static_cast<int>(GetId()), kZelkShowPartner, 0, 0));
  }
}

void CZelkGameView::LayoutDealtHand(int chair) {
  int count = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = Sprite(i);
    if (s != nullptr && s->ownerChair == chair && s->state == kCardInHand) ++count;
  }
  const bool own = chair == OwnChair();
  int position = 0;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = Sprite(i);
    if (s == nullptr || s->ownerChair != chair || s->state != kCardInHand) continue;
    if (!own) s->positionIndex = position++;
    s->groupSize = count;
    s->Draw();
  }
  LayoutHand(chair, count);
}

void CZelkGameView::SetBoardTeamMark(int chair, int flag) {
  CZelkPlayerBoard* board = ZelkBoardOfChair(chair);
  if (board == nullptr) return;
  board->SetTeamMark(flag);
  board->DrawPlate();
}

void CZelkGameView::MarkTeams() {
  TableState* state = State();
  if (state == nullptr) return;
  const int holder = state->head.banker;
  if (holder < 0 || holder >= kZelkChairs) return;
  const int partner = GetNextChair(GetNextChair(holder));
  for (int chair = 0; chair < kZelkChairs; ++chair) SetBoardTeamMark(chair, chair == holder || chair == partner ? 1 : 0);
}

void CZelkGameView::ShowPartner() {
  TableState* state = State();
  CZelkGameData* data = Data();
  if (state == nullptr || data == nullptr) return;
  CGameApp* app = App();
  partnerTimer = 0;
  MarkTeams();

  const int flipCard = state->head.turnedCard;
  if (ValidCard(flipCard) && app != nullptr) {
    const std::string other = EscapeChatMarkup(app->GetPlayerNameBySeat(state->head.recordPartner));
    const std::string holder = EscapeChatMarkup(app->GetPlayerNameBySeat(state->head.banker));
    const std::string partner = EscapeChatMarkup(app->GetPlayerNameBySeat(state->head.leaderPartner));
    AddChat(Format(" <c=%d>%s<c=0>抓到另一张<c=%d>%s\r\n", kNameColour, other.c_str(), kCardColour,
                   GetCardName(flipCard).c_str()));
    AddChat(Format(" <c=%d>%s<c=0>与<c=%d>%s<c=0>一组\r\n", kNameColour, holder.c_str(), kNameColour, partner.c_str()));
  }

  if (flipSprite != nullptr) {
    flipSprite->MoveTo(-10000, -10000);
    flipSprite->Hide();
    flipSprite->state = kCardGone;
    flipSprite->Invalidate();
  }

  PlaceBoards(1);

  CReplayPlayer* player = GetRecorder();
  if (IsReplay() && player != nullptr) {
    // The special record holds 32 ids per chair; a shorter one shows only what it holds.
    const ReplayEventView* special = player->GetSpecialRecord();
    for (int chair = 0; chair < kZelkChairs; ++chair) {
      std::int32_t ids[kZelkTrickIds];
      std::fill(std::begin(ids), std::end(ids), -1);
      if (special != nullptr && special->data != nullptr) {
        const std::size_t from = static_cast<std::size_t>(chair) * sizeof ids;
        if (special->length >= from + sizeof ids) std::memcpy(ids, special->data + from, sizeof ids);
      }
      PlaceShownCards(chair, ids, kZelkTrickIds);
      ArrangeHand(chair);
    }
    player->SetStepBackEnabled(false);
    // Playback starts with the first reveal; a seek leaves it playing or paused as it was.
    if (!player->IsSeeking()) player->TogglePlay();
  } else {
    for (int chair = 0; chair < kZelkChairs; ++chair) ArrangeHand(chair);
    if (autoPlayOn != 0)
      if (CZelkPlayerBoard* own = ZelkBoardOfChair(OwnChair())) own->SetAutoPlay(1);
  }

  StartClock();
  SetTurnChair(data->GetCurrentChair(), state->head.firstTurnSeconds);
  PlaySound("Snd_GameStart", 1, nullptr);
  ShowTableButtons(1);
  for (int i = 0; i < spriteCount; ++i) {
    CZelkCardSprite* s = ZelkSprite(i);
    if (s == nullptr || !IsOwnHandCard(s)) continue;
    s->marked = 0;
    s->bombFlag = 0;
    s->raised = 0;
    s->BindInput(0);
    s->BindInput(1);
    s->Draw();
  }
  if (data->GetCurrentChair() == OwnChair() && !IsWatching()) SendJudgeRequest(0);
}

void CZelkGameView::SendJudgeRequest(int cardId) {
  const std::int32_t payload[2] = {OwnChair(), cardId};
  SendGameMessage(kGameMsgJudge, sizeof payload, payload, 1);
}

void CZelkGameView::OnJudgeReply(const std::uint8_t* payload, std::uint32_t length) {
  (void)payload;
  (void)length;
  EngineMessage message;
  ActDelay(500, &MakeEngineMessage(message, static_cast<int>(GetId()), kZelkStartPlay, 0, 0));
}

void CZelkGameView::StartPlay() {
  CZelkGameData* data = Data();
  TableState* state = State();
  if (data == nullptr || state == nullptr) return;
  data->SetStatus(0x101);
  HidePortraits();
  if (IsMatch()) ShowMatchInfoBox();
  else ShowGameInfoBox();
  SetTurnChair(data->GetCurrentChair(), state->head.turnSeconds);
  if (clock != nullptr) {
    clock->Show();
    clock->Invalidate();
  }
  autoPlayTicks = 0;
  ShowPlayButtons();
  PlaySound("Snd_Start", 1, nullptr);

  if (cardMaster == nullptr) return;
  for (int id = 0; id < kZelkCards; ++id) cardMaster->AddRemaining(id);
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = Sprite(i);
    if (s == nullptr) continue;
    // Plays can arrive before the play starts here (quick robots): those cards have been seen,
    // and the throw that showed them has counted them as played already.
    if ((s->state == kCardOnTable || s->state == kCardGone) && s->cardId >= 0 && s->cardId < kZelkCards) {
      cardMaster->RemoveRemaining(s->cardId);
      continue;
    }
    if (s->state != kCardInHand) continue;
    if (s->ownerChair == OwnChair()) {
      cardMaster->RemoveRemaining(s->cardId);
    } else {
      cardMaster->AddPlayed(s->ownerChair, s->cardId >= 0 ? s->cardId : kUnknownCard);
    }
  }
  if (cardMaster->IsShown() != 0) cardMaster->DrawMainPanel();
  if (!IsWatching()) ToggleCardMaster();
}
