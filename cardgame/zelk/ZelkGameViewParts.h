// Helpers shared by the game view's play-road files (own plays, plays received, auto play,
// dispatch, show-hand choice, around the games). Not part of the view's interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardgame/zelk/ZelkGameView.h"
#include "frame/app/ChatMarkup.h"
#include "platform/core/Gbk.h"

class CGameApp;
class CLmObject;
class CZelkCardSprite;
class CZelkPlayerBoard;

namespace zelkview {

inline constexpr std::uint32_t kSystemColour = 2906200;  // 0x2C5858, the surrender lines

bool Visible(CLmObject* object);
void ShowObject(CLmObject* object, bool show);
void EnableObject(CLmObject* object, bool enabled);

// The own hand sprites (own chair, in a hand) in sprite order.
std::vector<CZelkCardSprite*> OwnHand(CZelkGameView& view);
// Ids of the own hand, −1 filled to `capacity`; returns how many.
int OwnHandIds(CZelkGameView& view, std::int32_t* ids, int capacity);
// Ids of the own selected hand cards in sprite order, at most `capacity`; returns how many.
int OwnSelectedIds(CZelkGameView& view, std::int32_t* ids, int capacity);

bool ValidChair(int chair);
bool OwnTurn(CZelkGameView& view);
bool TrickOpen(CZelkGameView& view);
int Status(CZelkGameView& view);

// printf into a GBK string.
using plat::Format;

// The turn's show-hand choice; true when it has taken over the turn start.
bool OfferShowHand(CZelkGameView& view);


}  // namespace zelkview
