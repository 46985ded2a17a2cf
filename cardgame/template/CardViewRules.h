// The temporary rules object the template's view builds for one analysis of a set of cards.
#pragma once

#include <memory>

#include "rules/CardRules.h"

// A rules object for the template's table: up to 8 chairs, four decks, hands of up to 64 cards;
// option bit 0x1 (jokers wild) as asked.
std::unique_ptr<CCardRules> MakeTemplateRules(int jokersWild);
