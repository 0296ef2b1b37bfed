// The hits of 200 ships in one frame: each ship's defence system takes one
// small kinetic hit a frame (60 a second), gathers it, and its pass on
// GamePhaseHubA flushes the gathered hit every 0.2 s and applies it to the
// hull on the authority (every ship here is this machine's). The figure to
// compare is the frame budget of 16.7 ms; the frame's hit work may take at
// most 0.5 ms of it.
//
// The gathering alone (the 200 hits added, no pass) is set against a plain
// loop summing the same hits' six amounts into one record a ship, the
// records as far apart as the defence systems in their pool (the layout
// the gathering sums into); the gathering may take at most twice as long.
// The plain loops time nothing but the sums: their records are never
// emptied (a float sum costs the same at any size), while the gathering's
// time keeps the pause around each flush and what the flush leaves in the
// caches. A packed loop (the records side by side) shows the share of the
// memory the ships' records are spread over.
//
// Run pinned, repetitions interleaved, and compare medians:
//   taskset -c 2,3 defence_hits_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/space_ship.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/cockpit/test_ship_item.h"

namespace {

constexpr int kShips = 200;
constexpr float kFrame = 1.0f / 60.0f;
// Hull points of a ship: the hits never bring one near death.
constexpr float kHullStrength = 1.0e9f;

// The ship's side: its item and place.
class BenchHull final : public ComponentBase, public ISpaceShip, public ILocation {
 public:
  static constexpr const char* kClassName = "DefenceBenchHull";
  static ItemHandle item;
  BenchHull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};
ItemHandle BenchHull::item;

// The ship's modules: none.
class BenchRack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "DefenceBenchRack";
  BenchRack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
};

// The defence system's record: the header, the settings, no shield names.
struct Record {
  uint8_t header[8] = {};
  DefenceSystemSettings values;
  uint32_t frontName = 0;
  uint32_t rearName = 0;
};

DamageInfo SmallHit() {
  DamageInfo hit;
  hit.Amount(DamageKind::Kinetic) = 0.01f;
  return hit;
}

// The fleet, made once for the whole run.
class Fleet {
 public:
  Fleet() {
    ResourceArena::Start(32);
    oSymbolTable::Acquire();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    ShipGameModule::StartUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    item_ = std::make_unique<ship_item_test::TestItem>("BenchShip", 182, 0);
    item_->SetShipFloat(DefenceSystem::kHullStrengthWord, kHullStrength);
    BenchHull::item = item_->Handle();
    record_.values.killCreditWindow = 10.0f;
    record_.values.wearDamageFactor = 1.0f;
    prototype_.AddComponent(oStringA(BenchHull::kClassName));
    prototype_.AddComponent(oStringA("ShipControl"));
    prototype_.AddComponent(oStringA(BenchRack::kClassName));
    prototype_.AddComponent(oStringA(GenericParamsComponent::kClassName));
    prototype_.AddComponentByKey(DefenceSystem::kClassKey, &record_, sizeof record_);
    for (int i = 0; i < kShips; ++i) {
      GameObjectHandle ship = factory_->CreateFromPrototype(prototype_, true, GameObjectHandle());
      GameObject::FromHandle(ship)->GoLive();
      ships_.push_back(ship);
    }
    for (int pass = 0; pass < 40; ++pass) system_->RunPass(kFrame);
    for (const GameObjectHandle& ship : ships_) {
      GameObject* object = GameObject::FromHandle(ship);
      for (ComponentBase* base : object->Components()) {
        if (auto* defence = dynamic_cast<DefenceSystem*>(base)) defences_.push_back(defence);
      }
    }
  }

  // Every ship live with its defence system.
  bool Ready() const {
    if (defences_.size() != static_cast<size_t>(kShips)) return false;
    for (const GameObjectHandle& ship : ships_) {
      if (!ship.IsLive()) return false;
    }
    return true;
  }
  void Hits() {
    for (DefenceSystem* defence : defences_) defence->AddDose(hit_, 0);
  }
  void Pass() {
    float dt = kFrame;
    hubA_.Run(&dt);
  }
  const std::vector<DefenceSystem*>& Defences() const { return defences_; }
  const DamageInfo& Hit() const { return hit_; }

 private:
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  SubscriberHub hubA_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ComponentType<BenchHull> hullType_{BenchHull::kClassName, 256};
  ComponentType<BenchRack> rackType_{BenchRack::kClassName, 256};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 256};
  std::unique_ptr<ship_item_test::TestItem> item_;
  Record record_;
  ObjectPrototype prototype_{"BenchShip"};
  std::vector<GameObjectHandle> ships_;
  std::vector<DefenceSystem*> defences_;
  DamageInfo hit_ = SmallHit();
};

Fleet& TheFleet() {
  static Fleet* fleet = new Fleet();
  return *fleet;
}

// One frame: a hit for every ship, then the pass (a flush every twelfth
// frame, applied to the hull).
void BM_DefenceHitsFrame(benchmark::State& state) {
  Fleet& fleet = TheFleet();
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  for (auto _ : state) {
    fleet.Hits();
    fleet.Pass();
  }
  float health = 0.0f;
  for (const DefenceSystem* defence : fleet.Defences()) health += defence->HullHealth();
  benchmark::DoNotOptimize(health);
}
BENCHMARK(BM_DefenceHitsFrame)->Unit(benchmark::kMicrosecond);

// The gathering alone: 200 hits added; every twelfth frame the pass runs
// outside the timing, so the gathered hits stay as few as in play.
void BM_DefenceGather(benchmark::State& state) {
  Fleet& fleet = TheFleet();
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    fleet.Hits();
    if (++frame % 12 == 0) {
      state.PauseTiming();
      for (int i = 0; i < 12; ++i) fleet.Pass();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DefenceGather)->Unit(benchmark::kMicrosecond);

// The packed loop: the same hits' six amounts summed into a record a ship,
// the records side by side.
void BM_PlainSum(benchmark::State& state) {
  const DamageInfo& hit = TheFleet().Hit();
  struct Sum {
    float amounts[6] = {};
  };
  std::vector<Sum> sums(kShips);
  for (auto _ : state) {
    for (Sum& sum : sums) {
      for (int k = 0; k < 6; ++k) sum.amounts[k] += hit.amounts[k];
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sums.data());
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMicrosecond);

// The plain loop the gathering is held to: the same hits' six amounts
// summed into a record a ship, the records as far apart as the defence
// systems in their pool (one component's size): the memory the gathering
// sums into, without its bookkeeping.
void BM_PlainSumSpread(benchmark::State& state) {
  const DamageInfo& hit = TheFleet().Hit();
  constexpr size_t kStride = (sizeof(DefenceSystem) + 63) / 64 * 64;
  std::vector<float> records(kShips * kStride / sizeof(float), 0.0f);
  for (auto _ : state) {
    for (size_t ship = 0; ship < static_cast<size_t>(kShips); ++ship) {
      float* sum = records.data() + ship * kStride / sizeof(float);
      for (int k = 0; k < 6; ++k) sum[k] += hit.amounts[k];
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(records.data());
}
BENCHMARK(BM_PlainSumSpread)->Unit(benchmark::kMicrosecond);

}  // namespace
