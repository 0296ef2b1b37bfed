// A 30-slot ship populated by its module rack against the same objects
// made through the prototype spawner: each iteration is one lifetime, from
// the ship's creation until it and its 30 cargo-rack modules are live, then
// until they are killed and freed, in the combat simulator's headless world
// (the stand-in combat and item sets, frames in the client's order).
//
// The ships are written for the run beside the stock combat set: "Bench30"
// (the stand-in hoopoe's components and 30 cargo-rack slots, each with
// default "StandInCargoRack", whose default prototype is "StandInModule")
// and "Bench0" (the same components and one slot without a default
// module, so its rack makes nothing). The spawner side makes
// "Bench0", then 30 "StandInModule" objects hung on it: plain (spawned,
// parented, sent live) or bound (also given ship, slot and item, as the
// rack gives them, so the objects end in the same state).
//
//   cmake --build build-bench --target module_rack_benchmark
//   taskset -c 2,3 build-bench/benchmarks/module_rack_benchmark --benchmark_repetitions=12
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/bench_combat_overlay.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_module.h"
#include "tools/combatsim/combat_world.h"
#include "tools/standin_combat/standin_combat.h"

namespace {

constexpr uint32_t kSlots = 30;

std::string BenchShip(const char* name, uint32_t slots) {
  std::string ship = std::string("<Ship name=\"") + name + "\">" +
                     "<Component key=\"0xBBF4AEC5\"/>"
                     "<Component class=\"GenericParamsComponent\"><U8>0</U8><U8>0</U8><U8>0</U8><U8>0</U8></Component>"
                     "<Component key=\"0xAAB9E340\"/>"
                     "<Component class=\"ObjectIdSource\"/>"
                     "<Component class=\"KinematicRig\" map=\"KinematicRig\"><ExchangeItem>StandInPlover"
                     "</ExchangeItem><Flags>2</Flags></Component>";
  for (uint32_t i = 1; i <= slots; ++i) {
    const std::string slot = "CargoRack" + std::to_string(i);
    ship += "<Slot name=\"" + slot + "\" mask=\"0x10000000\" classes=\"0 3\" default=\"StandInCargoRack\" part=\"" +
            slot + "\"/>";
  }
  if (slots == 0)
    ship += "<Slot name=\"CargoRack1\" mask=\"0x10000000\" classes=\"0 3\" flags=\"1\" part=\"CargoRack1\"/>";
  return ship + "</Ship>";
}

// Writes the bench ships' source and the overlay of both sources into a
// fresh folder; the overlay's base, or empty with the reason.
std::string WriteBenchOverlay(std::string* folder, std::string* error) {
  return bench_combat::WriteOverlay("module_rack_bench", BenchShip("Bench30", kSlots) + BenchShip("Bench0", 0),
                                    STANDIN_COMBAT_SOURCE, folder, error);
}

using bench_combat::RemoveFolder;

bool Gone(const GameObjectHandle& object) { return GameObject::FromHandle(object) == nullptr; }

enum class Side { kRack, kSpawnerPlain, kSpawnerBound };

void Lifetime(benchmark::State& state, Side side) {
  std::string folder, error;
  const std::string base = WriteBenchOverlay(&folder, &error);
  {
    CombatWorld world;
    if (base.empty() || !world.Start(base, STANDIN_ITEMS_DATA, &error)) {
      state.SkipWithError(error.c_str());
      RemoveFolder(folder);
      return;
    }
    IPrototypeSpawner* spawner = world.Spawner();
    const ItemHandle item = world.Items()->FindItem("StandInCargoRack");
    std::vector<GameObjectHandle> modules;
    modules.reserve(kSlots);
    int64_t frames = 0;
    auto frame = [&] {
      world.Frame();
      ++frames;
    };
    auto runUntil = [&](auto done) {
      for (int i = 0; i < CombatWorld::kFrameGuard && !done(); ++i) frame();
      return done();
    };
    for (auto _ : state) {
      modules.clear();
      const GameObjectHandle ship = spawner->CreateObject(side == Side::kRack ? "Bench30" : "Bench0", true, {});
      if (side != Side::kRack) {
        for (uint32_t i = 0; i < kSlots; ++i) {
          const GameObjectHandle module = spawner->CreateObject("StandInModule", true, ship);
          module.SetParent(ship);
          if (side == Side::kSpawnerBound) {
            if (IModule* m = module.GetInterfacePlain<IModule>()) {
              m->Init(ship, static_cast<int32_t>(i), item);
              m->SetShip(ship);
            }
          }
          GameObject::FromHandle(module)->GoLive();
          modules.push_back(module);
        }
      }
      GameObject::FromHandle(ship)->GoLive();
      auto* rack = ship.GetInterfacePlain<IModuleProvider>();
      const bool live = runUntil([&] {
        if (!ship.IsLive()) return false;
        if (side == Side::kRack) {
          if (!rack->IsSettled()) return false;
          for (uint32_t i = 0; i < kSlots; ++i) {
            if (!rack->ModuleInSlot(i).IsLive()) return false;
          }
          return true;
        }
        for (const GameObjectHandle& module : modules) {
          if (!module.IsLive()) return false;
        }
        return true;
      });
      if (!live) {
        state.SkipWithError(("the ship did not go live: " + CombatWorld::ReadinessOf(ship)).c_str());
        break;
      }
      ship.KillObject(0);
      if (!runUntil([&] { return Gone(ship); })) {
        state.SkipWithError("the ship was not freed");
        break;
      }
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  }
  RemoveFolder(folder);
}

void BM_RackPopulates30Slots(benchmark::State& state) { Lifetime(state, Side::kRack); }
BENCHMARK(BM_RackPopulates30Slots)->Unit(benchmark::kMicrosecond);

void BM_Spawner30ModulesBound(benchmark::State& state) { Lifetime(state, Side::kSpawnerBound); }
BENCHMARK(BM_Spawner30ModulesBound)->Unit(benchmark::kMicrosecond);

void BM_Spawner30ModulesPlain(benchmark::State& state) { Lifetime(state, Side::kSpawnerPlain); }
BENCHMARK(BM_Spawner30ModulesPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
