// The star proximity and heat effects passes of 200 ships in one frame
// (GamePhaseHubA): every ship walks a system of one star, eight planets
// with two rings and thirteen further bodies, takes star heat and wear,
// and turns its heat level into heat damage, warnings and the signature.
// The ships stand at spread distances from the star, a quarter of them
// inside its heat band. The figure to compare is the frame budget of
// 16.7 ms; the passes may take at most 0.5 ms of it.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_heat.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_heat_effects_component.h"
#include "game/ship/flight/star_proximity_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace {

constexpr int kShips = 200;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kStarRadius = 1.0e9;

// A ship's place, heat model and defence system.
class HeatBenchShip final : public ComponentBase,
                            public ILocation,
                            public ShipHeatState,
                            public ShipHeatControl,
                            public IDefenceSystem {
 public:
  static constexpr const char* kClassName = "HeatBenchShip";
  static int gCount;
  HeatBenchShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const int n = gCount++;
    // From 1.2 to 4.2 radii: the band (heat from 2 radii) holds a quarter.
    position_ = oVector4(static_cast<float>(kStarRadius * (1.2 + 3.0 * n / kShips)), 0.0f, 0.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position_;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float GetHeat() const override { return heat_; }
  float GetHeatLevel() const override { return heat_ / 100.0f; }
  float GetHeatCapacity() const override { return 100.0f; }
  void AddHeat(float amount, const char*) override { heat_ = heat_ + amount > 150.0f ? 40.0f : heat_ + amount; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void AddWear(float amount, int32_t) override { wear_ += amount; }

 private:
  oVector4 position_;
  float heat_ = 40.0f;
  float wear_ = 0.0f;
};
int HeatBenchShip::gCount = 0;

class BenchBodies final : public KilnstarStub {
 public:
  StarSystemRef FindStarSystem(SystemAddress) override { return StarSystemRef(&system); }
  StarSystemRef GetStarSystem(SystemAddress, uint32_t, uint32_t, uint32_t) override { return StarSystemRef(&system); }
  double ApproachRadius(const SystemBody& body) override { return body.Kind() == kBodyStar ? kStarRadius : 1.0e7; }

  StarSystem system{nullptr, SystemRequestRef(), 0};
};

class HeatFleet {
 public:
  HeatFleet() {
    ResourceArena::Start(64);
    ShipGameModule::StartUp();
    shipType_ = std::make_unique<ComponentType<HeatBenchShip>>(HeatBenchShip::kClassName, 32);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, &bodies_.system);
    star->starKind = 4;
    for (int i = 0; i < 8; ++i) {
      PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &bodies_.system);
      if (i < 2) body_factory::MakeRing(kBodyRing, nullptr, planet, &bodies_.system, 1.0e8, 2.0e8, 1.0e4, Orbit());
    }
    for (int i = 0; i < 13; ++i) body_factory::MakeKind5(nullptr, star, &bodies_.system);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(*context_);
    objects_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*objects_);
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&bodies_));
    ship_.AddComponent(oStringA(HeatBenchShip::kClassName));
    ship_.AddComponentByKey(StarProximityComponent::kClassKey, &kBand, sizeof kBand);
    ship_.AddComponentByKey(ShipHeatEffectsComponent::kClassKey, kHeatSettings, sizeof kHeatSettings);
    for (int i = 0; i < kShips; ++i) {
      ships_.push_back(factory_->CreateFromPrototype(ship_, true, GameObjectHandle()));
      GameObject::FromHandle(ships_.back())->GoLive();
    }
    for (int pass = 0; pass < 50 && !AllLive(); ++pass) objects_->RunPass(kFrame);
  }
  ~HeatFleet() {
    for (GameObjectHandle& ship : ships_) ship.KillObject(0);
    for (int pass = 0; pass < 100 && objects_->ObjectCount() != 0; ++pass) objects_->RunPass(kFrame);
    ships_.clear();
    factory_.reset();
    objects_.reset();
    context_.reset();
    shipType_.reset();
    ShipGameModule::ShutDown();
    ResourceArena::Stop();
  }
  bool AllLive() const {
    for (const GameObjectHandle& ship : ships_) {
      if (!ship.IsLive()) return false;
    }
    return !ships_.empty();
  }
  void Frame() {
    float dt = kFrame;
    hubA_.Run(&dt);
  }
  size_t BodyCount() const { return bodies_.system.Bodies().Count(); }

 private:
  static constexpr star_proximity::StarProximitySettings kBand{0.001f, 0.002f, 10.0f, 0.2f, 1.0f, 0.1f};
  static constexpr float kHeatSettings[7] = {0.0f, 0.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  SubscriberHub hubA_;
  BenchBodies bodies_;
  std::unique_ptr<ComponentType<HeatBenchShip>> shipType_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype ship_{"HeatBenchShip"};
  std::vector<GameObjectHandle> ships_;
};

void BM_StarProximityAndHeat200Ships(benchmark::State& state) {
  HeatFleet fleet;
  if (!fleet.AllLive()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  for (auto _ : state) fleet.Frame();
  state.counters["ships"] = kShips;
  state.counters["bodies"] = static_cast<double>(fleet.BodyCount());
}
BENCHMARK(BM_StarProximityAndHeat200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
