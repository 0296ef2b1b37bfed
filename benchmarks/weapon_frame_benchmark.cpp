// One frame of armed ships in the combat simulator's headless world: each
// "StandInGunship" carries two gun hardpoints (hardpoint, ammunition store,
// weapon control, fire cycle, emitter and the hardpoint machine running the
// projectile firing activity) and a pulse emitter's utility mount, three
// hardpoints in all. The hardpoint classes' pools hold 64 instances, so the
// world holds 21 gunships (63 hardpoints), not the 50 ships of four
// hardpoints (200) of the goal; per hardpoint the figures scale.
//   Firing   every ship deployed, every gun's trigger held: the guns fire,
//            run dry and reload (without end) while the frames run;
//   Folded   the same ships with their hardpoints folded away and no
//            trigger: the rest of the world's frame (ships, power, heat,
//            racks) without the weapons' work.
// Firing less Folded is the hardpoints' share of a frame; the goal is at
// most 0.8 ms on one thread for 200 hardpoints. Run pinned and interleaved,
// compare medians, for instance:
//   taskset -c 2,3 build-bench/benchmarks/weapon_frame_benchmark
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/weapon_control.h"
#include "tools/combatsim/combat_world.h"

namespace {

// As many gunships as the hardpoint pools hold.
constexpr int kShips = 21;

// The shots go nowhere; they are counted so that the frames are seen to
// fire.
class CountedImpacts final : public IImpactFactory {
 public:
  void CreateProjectileImpact(const ShotContext&, const ShotRequest&) override { ++shots; }
  IBeamObject* CreateBeamImpact(const ShotContext&, const ShotRequest&) override {
    ++shots;
    return nullptr;
  }
  int64_t shots = 0;
};

struct Fleet {
  explicit Fleet(bool firing) {
    std::string error;
    if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) {
      failure = "the world did not start: " + error;
      return;
    }
    world.ProvideImpactFactory(&impacts);
    std::vector<GameObjectHandle> ships;
    for (int i = 0; i < kShips; ++i) {
      const GameObjectHandle ship = world.SpawnShip("StandInGunship", &error);
      auto* control = ship.IsSet() ? ship.GetInterfacePlain<IShipControl>() : nullptr;
      if (control == nullptr) {
        failure = "gunship " + std::to_string(i) + ": " + error;
        return;
      }
      control->owned = false;
      control->hardpointsDeployed = firing;
      ships.push_back(ship);
    }
    const bool settled = world.RunUntil([&] {
      triggers.clear();
      weapons.clear();
      for (const GameObjectHandle& ship : ships) {
        auto* rack = ship.GetInterfacePlain<IModuleProvider>();
        if (rack == nullptr || !rack->IsSettled()) return false;
        for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
          const GameObjectHandle module = rack->ModuleInSlot(i);
          if (module.IsSet() && !module.IsLive()) return false;
          auto* weapon = module.IsSet() ? module.GetInterfacePlain<IWeaponControl>() : nullptr;
          auto* trigger = weapon != nullptr ? module.GetInterfacePlain<IModuleActivation>() : nullptr;
          if (trigger == nullptr) continue;
          triggers.push_back(trigger);
          weapons.push_back(weapon);
        }
      }
      return true;
    });
    if (!settled) {
      failure = "the gunships did not settle";
      return;
    }
    // A second to deploy, then the guns' triggers.
    for (int frame = 0; frame < 60; ++frame) world.Frame();
    // The guns reload for ever, so that they keep firing however long the
    // benchmark runs.
    for (IWeaponControl* weapon : weapons) weapon->SetInfiniteAmmo();
    for (IModuleActivation* trigger : triggers) trigger->SetTrigger(firing);
  }
  ~Fleet() { world.ProvideImpactFactory(nullptr); }
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  CombatWorld world;
  CountedImpacts impacts;
  std::vector<IModuleActivation*> triggers;
  std::vector<IWeaponControl*> weapons;
  std::string failure;
};

void RunFrames(benchmark::State& state, bool firing) {
  Fleet fleet(firing);
  if (!fleet.failure.empty()) {
    state.SkipWithError(fleet.failure.c_str());
    return;
  }
  const int64_t before = fleet.impacts.shots;
  for (auto _ : state) fleet.world.Frame();
  state.counters["guns"] = static_cast<double>(fleet.triggers.size());
  state.counters["hardpoints"] = static_cast<double>(3 * kShips);
  state.counters["shots_per_frame"] =
      static_cast<double>(fleet.impacts.shots - before) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void Firing(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(Firing)->Unit(benchmark::kMicrosecond);

void Folded(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(Folded)->Unit(benchmark::kMicrosecond);

}  // namespace
