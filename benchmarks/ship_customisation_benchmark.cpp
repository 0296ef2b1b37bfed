// A burst of 100 spawned computer ships customised in one frame (every
// step on, the role patterns of the traffic in turn), in the headless world
// of the stand-in factions and "Sol"; the budget is a quarter of a
// 16.7 ms frame, 4 ms for the burst.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/npcspawn/npc_spawn.h"

namespace {

void BM_CustomiseBurstOf100Ships(benchmark::State& state) {
  npcspawn::NpcSpawnWorld world;
  std::string error;
  if (!world.Start(STANDIN_FACTIONS_DATA, STANDIN_STARSYSTEM, &error) || !world.MakeShips(100)) {
    state.SkipWithError(error.empty() ? "the ships could not be made" : error.c_str());
    return;
  }
  const std::string roles[] = {"*Trader*", "*Pirate*", "*Police*", "*Military*", "*Bounty Hunter*", "*Capital*"};
  for (auto _ : state) {
    state.PauseTiming();
    world.RefreshSystem();
    state.ResumeTiming();
    for (size_t i = 0; i < world.ShipCount(); ++i) world.Customise(i, roles[i % 6]);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CustomiseBurstOf100Ships)->Unit(benchmark::kMillisecond);

}  // namespace
