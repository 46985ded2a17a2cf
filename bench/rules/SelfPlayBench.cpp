// Robot self-play on one core: whole games dealt, played with the first hint (or a pass) and
// scored through the game's rules object, as the stand-in server runs every table. Dealing alone
// is the baseline in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/Clock.h"
#include "rules/ZelkRules.h"
#include "rules/tests/Robot.h"

namespace {

StartArgs OpenTable() {
  StartArgs args;
  args.scoreUnit = 1;
  args.minScore = -1000000000;
  args.maxScore = 1000000000;
  args.gamesPerPlayer = 1000000000;
  args.gamesOfTable = 1000000000;
  return args;
}

struct Table {
  plat::ManualClock clock{5000};
  plat::SeededRandom random{11};
  plat::SeededRandom robot{12};
  CZelkRules rules;
  std::vector<std::int32_t> result = std::vector<std::int32_t>(1548 / 4);
  Table() {
    rules.SetSources(&clock, &random);
    rules.Game().SetServerIniPath("/nonexistent/ZeLkSvr.ini");
    for (int c = 0; c < 4; ++c) {
      auto* p = new TablePlayer;
      p->userId = 1 + c;
      p->chair = c;
      rules.AddPlayer(p);
    }
  }
  // One game to its result; returns the actions it took.
  int PlayGame() {
    int out = -1;
    rules.StartGame(&out, OpenTable());
    rules.EnterPlayingState();
    int actions = 0;
    for (bool over = false; !over && actions < 1000; ++actions) {
      const int chair = rules.GetCurrentChair();
      int hand[32];
      const int n = rules.GetSeatCards(chair, hand);
      PlayRecord play;
      if (RobotPlay(rules.Game().Patterns(), *rules.State(), rules.Game().Passed(chair), hand, n, robot, &play)) {
        ThrowRecord t{};
        t.play = play;
        if (!rules.OnPlayCards(t, chair)) break;
        rules.ApplyPlay(t);
        over = rules.OnThrowAccepted(t) == 1;
      } else {
        PassRecord p{};
        over = rules.OnPass(p, chair) == 1;
      }
    }
    rules.BuildGameResult(result.data(), 0, 0);
    rules.ApplyResultToPlayers(result.data());
    rules.EndGame(result.data(), 0);
    return actions;
  }
};

void BM_DealOnly(benchmark::State& state) {
  Table t;
  for (auto _ : state) {
    int out = -1;
    t.rules.StartGame(&out, OpenTable());
    t.rules.EndGame(t.result.data(), 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DealOnly);

void BM_SelfPlayGame(benchmark::State& state) {
  Table t;
  std::int64_t actions = 0;
  for (auto _ : state) actions += t.PlayGame();
  state.SetItemsProcessed(state.iterations());  // games per second
  state.counters["actions_per_game"] =
      benchmark::Counter(static_cast<double>(actions) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SelfPlayGame);

}  // namespace
