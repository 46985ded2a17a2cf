// The temporary rules object the template's view builds for one analysis of a set of cards.
#pragma once

#include <memory>

#include "rules/CardRules.h"

// A rules object for the template's table: up to 8 chairs, four decks, hands of up to 64 cards.
// Its options leave jokers plain (bit 0x1 clear), so a search asked for wild jokers and one asked
// for plain jokers read the cards alike.
std::unique_ptr<CCardRules> MakeTemplateRules();
