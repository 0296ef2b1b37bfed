// The ship and cockpit side of a frame for 200 live ships and the player's
// ship control: each ship (control block, mass, stand-in rig, ship physics,
// flight controller with its thruster visuals, heat model, landing gear
// with two gear parts, a heat-driven point light) flying and turning
// with its gear down, under one location with its physics world; the
// player's ship control activity on ship 0 over scripted named controls.
// The frame's passes (GamePhaseHubA, then the frame update hub with the
// lights and the player's control) against a loop of direct calls to the
// same updates of the same components, same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/support/bench_ship_hull.h"
#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/cockpit/heat_activities.h"
#include "game/cockpit/landing_gear_component.h"
#include "game/cockpit/player_ship_control.h"
#include "game/cockpit/ship_heat_component.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/ship/cockpit/flight_controller.h"
#include "game/ship/cockpit/flight_model.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_physics_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/kept_location_lights.h"

namespace {

using bench_ships::kFrame;
using bench_ships::kShips;

// The owner of a ship's activities: the ship's interfaces, the location's
// lights and the player's named controls.
class ShipActivities final : public IActivityOwner {
 public:
  ShipActivities(const GameObjectHandle& ship, ILocationLighting* lights, IInputManager* input)
      : ship_(ship), lights_(lights), input_(input) {}
  GameObject* GetGameObject() const override { return GameObject::FromHandle(ship_); }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationLighting>()) return lights_;
    if (id == InterfaceIdFor<IInputManager>()) return input_;
    return ship_.QueryInterface(id);
  }
  using IActivityOwner::LookupInterface;

 private:
  GameObjectHandle ship_;
  ILocationLighting* lights_;
  IInputManager* input_;
};

template <class T>
T* ComponentOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* base : object->Components()) {
    if (auto* component = dynamic_cast<T*>(base)) return component;
  }
  return nullptr;
}

// One ship's members, for the direct calls.
struct ShipParts {
  ShipPhysicsComponent* physics = nullptr;
  FlightController* flight = nullptr;
  ShipHeatComponent* heat = nullptr;
  LandingGearComponent* gear = nullptr;
  HeatPointLightActivity* light = nullptr;
};

class Fleet final : public bench_ships::FleetWorld {
 public:
  Fleet() {
    const ShipHeatSettings heat{0, 20.0f, 1400.0f};
    ship_.AddComponentByKey(ShipHeatComponent::kClassKey, &heat, sizeof heat);
    ship_.AddComponent(oStringA(LandingGearComponent::kClassName));
    const float parts[2][6] = {{2, 2, 2, 0, -5, 10}, {2, 2, 2, 0, -5, -10}};
    for (const auto& part : parts) ship_.AddComponent(oStringA("KinematicGearPart"), part, sizeof part);
    LaunchShips();
    for (const GameObjectHandle& ship : ships_) {
      if (IShipControl* control = ship.GetInterface<IShipControl>()) control->landingGearDown = true;
      if (ShipHeatControl* h = ship.GetInterface<ShipHeatControl>()) h->SetHeatLevel(0.5f);
    }
    // A point light per ship: no node names (the rig's root), colour
    // (1, 0.5, 0.2), intensity 0 to 2, range 50, falloff 1, jitter 0.1 both
    // ways, flicker every 0.8725 s.
    const float light[13] = {0, 0, 0, 1.0f, 0.5f, 0.2f, 0.0f, 2.0f, 50.0f, 1.0f, 0.1f, 0.1f, 1.0f / 0.8725f};
    lightBlock_[0] = HeatPointLightActivity::kClassKey;
    std::memcpy(&lightBlock_[1], light, sizeof light);
    playerBlock_[0] = PlayerShipControl::kClassKey;
    for (int i = 0; i < kShips; ++i) {
      owners_.push_back(std::make_unique<ShipActivities>(ships_[i], &lights_, &input_));
      ShipParts p;
      p.physics = ComponentOf<ShipPhysicsComponent>(ships_[i]);
      p.flight = ComponentOf<FlightController>(ships_[i]);
      p.heat = ComponentOf<ShipHeatComponent>(ships_[i]);
      p.gear = ComponentOf<LandingGearComponent>(ships_[i]);
      Activity* made =
          FindActivityFactory(HeatPointLightActivity::kClassKey)->Create(owners_.back().get(), lightBlock_, 14);
      p.light = static_cast<HeatPointLightActivity*>(made);
      activities_.push_back(made);
      parts_.push_back(p);
    }
    player_ = static_cast<PlayerShipControl*>(
        FindActivityFactory(PlayerShipControl::kClassKey)->Create(owners_.front().get(), playerBlock_, 1));
    activities_.push_back(player_);
    for (Activity* a : activities_) {
      ReadinessReporter reporter;
      if (a != nullptr && a->IsReadyToStart(reporter)) a->StartAll();
    }
    input_.GetControl("ThrottleAxis");
    for (int frame = 0; frame < 120; ++frame) Frame();
  }
  ~Fleet() {
    for (Activity* a : activities_) {
      if (a == nullptr) continue;
      a->StopAll();
      a->Destroy();
    }
    activities_.clear();
    owners_.clear();
  }
  // A whole frame, for the warm-up.
  void Frame() {
    WorldFrame();
    float dt = kFrame;
    gFrameUpdateHub.Run(&dt);
  }
  // What the ship and cockpit side adds to a frame: hub A and the frame
  // update hub.
  void Passes() {
    float dt = kFrame;
    hubA_.Run(&dt);
    gFrameUpdateHub.Run(&dt);
  }
  // The same updates called directly, ship by ship.
  __attribute__((noinline)) void DirectCalls() {
    const float dt = kFrame;
    for (const ShipParts& p : parts_) {
      p.physics->BeginFrame(dt);
      p.flight->Update(dt);
      p.heat->Update(dt);
      p.gear->UpdateGearFlag(dt);
      p.gear->UpdateGearShapes(dt);
      p.light->Update(dt);
    }
    player_->Update(dt);
  }
  bool Ready() const {
    if (system_ == nullptr || !AllLive() || player_ == nullptr || !player_->InUpdateList()) return false;
    for (const ShipParts& p : parts_) {
      if (p.physics == nullptr || p.flight == nullptr || p.heat == nullptr || p.gear == nullptr || p.light == nullptr ||
          !p.light->InUpdateList() || p.gear->GearCount() != 2) {
        return false;
      }
    }
    return lights_.points.size() == static_cast<size_t>(kShips);
  }
  float FirstHeatLevel() const { return parts_.front().heat->GetHeatLevel(); }

 private:
  KeptLocationLights lights_;
  input_test::ScriptedInput input_;
  uint32_t lightBlock_[14] = {};
  uint32_t playerBlock_[1] = {};
  std::vector<std::unique_ptr<ShipActivities>> owners_;
  std::vector<Activity*> activities_;
  std::vector<ShipParts> parts_;
  PlayerShipControl* player_ = nullptr;
};

void BM_CockpitPasses200Ships(benchmark::State& state) {
  Fleet fleet;
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet, its lights or the player's control did not start");
    return;
  }
  for (auto _ : state) fleet.Passes();
  benchmark::DoNotOptimize(fleet.FirstHeatLevel());
  state.counters["ships"] = kShips;
}
BENCHMARK(BM_CockpitPasses200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CockpitDirectCalls200Ships(benchmark::State& state) {
  Fleet fleet;
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet, its lights or the player's control did not start");
    return;
  }
  for (auto _ : state) fleet.DirectCalls();
  benchmark::DoNotOptimize(fleet.FirstHeatLevel());
  state.counters["ships"] = kShips;
}
BENCHMARK(BM_CockpitDirectCalls200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
