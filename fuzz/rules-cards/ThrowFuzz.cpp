// A throw or pass body of any content sent by the current chair of a dealt table, and the same
// bytes as the play on the table for the hint search: nothing may fault, a refused throw changes
// nothing, and an accepted one keeps every card exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "rules/ZelkRules.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int CardsInHands(CZelkRules& rules) {
  int total = 0;
  for (int c = 0; c < 4; ++c) total += rules.GetHandCount(c);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plat::ManualClock clock(1000);
  plat::SeededRandom random(size);
  CZelkRules rules;
  rules.SetSources(&clock, &random);
  rules.Game().SetServerIniPath("/nonexistent/ZeLkSvr.ini");
  for (int c = 0; c < 4; ++c) {
    auto* p = new TablePlayer;
    p->userId = 1 + c;
    p->chair = c;
    rules.AddPlayer(p);
  }
  StartArgs args;
  args.minScore = -1;
  args.maxScore = 1;
  args.gamesPerPlayer = 10;
  args.gamesOfTable = 10;
  int out = -1;
  Check(rules.StartGame(&out, args) == kStartOk);
  rules.EnterPlayingState();
  const int chair = rules.GetCurrentChair();

  // The bytes as the play on the table: every search of the family runs against it.
  PlayRecord table;
  ClearPlay(table);
  std::memcpy(&table, data, size < sizeof(table) ? size : sizeof(table));
  int hand[32];
  const int n = rules.GetSeatCards(chair, hand);
  int counts[kValueSlots] = {};
  int wild = 0;
  rules.CountByValue(hand, n, counts, kValueSlots, &wild);
  for (int length = 0; length < 14; ++length) {
    PlayRecord p = table;
    rules.FindBiggerStraight(hand, n, counts, 16, wild, &p, length);
    p = table;
    rules.FindBiggerPairRun(hand, n, counts, 16, wild, &p, length);
    p = table;
    rules.FindBiggerTriplePairRun(hand, n, counts, 16, wild, &p, length);
    p = table;
    rules.FindBiggerBomb(hand, n, counts, 16, wild, &p, length);
  }
  PlayRecord p = table;
  rules.FindThreeJokers(hand, n, counts, 16, wild, &p);
  p = table;
  rules.FindSuited510K(hand, n, counts, 16, wild, &p, -1);
  PlayList list{};
  rules.MatchGamePlays(chair, table.ids, kPlayMaxCards, 0, &list, static_cast<std::uint32_t>(table.type));
  rules.PickBeatingPlay(table, &list);
  rules.CanBeat(table, list.plays[0]);

  // The bytes as the throw body.
  ThrowRecord t;
  if (ReadThrowRecord(data, size, t)) {
    const int before = CardsInHands(rules);
    if (rules.OnPlayCards(t, chair)) {
      rules.ApplyPlay(t);
      rules.OnThrowAccepted(t);
      Check(CardsInHands(rules) == before - t.play.count);
    } else {
      Check(CardsInHands(rules) == before && rules.GetCurrentChair() == chair);
    }
  }
  PassRecord pass;
  if (ReadPassRecord(data, size, pass)) Check(rules.OnPass(pass, rules.GetCurrentChair()) >= -1);
  Check(rules.CheckCardSet() == 1);
  return 0;
}
