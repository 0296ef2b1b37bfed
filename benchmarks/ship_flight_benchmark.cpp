// The ship components' per-frame flight work for 200 live ships (each of
// control block, mass registry, stand-in rig, ship physics and flight
// controller under one location with its physics world): four sub-steps of
// the sub-step hub (the flight model, then ApplyForces) and the steps-done
// hub once (SyncAfterSteps), run as the physics system runs them; against
// the world step (AdvanceStretched, four sub-steps) of the fleet's own world
// without the ships' passes, and of 200 equal bodies moving in a world of
// their own. And an UpdatePass over 10,000 members of
// one list against a loop of direct calls to the same members.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/support/bench_ship_hull.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "engine/physics/world_listener.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/ship/cockpit/flight_model.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace {

constexpr int kSubsteps = 4;

using bench_ships::Block;
using bench_ships::kFrame;
using bench_ships::kShips;

// 200 ships flying (full forward, a slow turn) under one location.
class Fleet final : public bench_ships::FleetWorld {
 public:
  Fleet() {
    LaunchShips();
    for (int frame = 0; frame < 120; ++frame) WorldFrame();
  }
  bool Ready() const { return system_ != nullptr && AllLive(); }
};

// The ships' part of one frame: the sub-step hub four times and the
// steps-done hub once, as the world's listener runs them.
void BM_ShipFlight200ShipsFourSubsteps(benchmark::State& state) {
  Fleet fleet;
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  PhysicsStepHubs& hubs = fleet.System()->Hubs();
  oPhysics::StepInfo info;
  info.substepCount = kSubsteps;
  info.substepLength = kFrame / kSubsteps;
  info.frameTime = kFrame;
  for (auto _ : state) {
    for (int i = 0; i < kSubsteps; ++i) {
      info.substepIndex = static_cast<uint32_t>(i);
      PhysicsStepArgument substep{kFrame / kSubsteps, &info};
      hubs.SubstepHub().Run(&substep);
    }
    PhysicsStepArgument done{kFrame, &info};
    hubs.StepHub().Run(&done);
  }
  state.counters["ships"] = kShips;
}
BENCHMARK(BM_ShipFlight200ShipsFourSubsteps)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer of the ships' part in the same run: the fleet's own world (its
// ships' rig and box bodies as they fly) stepped four sub-steps a frame
// without the ships' passes.
void BM_FleetWorldStep200Ships(benchmark::State& state) {
  Fleet fleet;
  if (!fleet.Ready()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  oPhysics::World* world = fleet.System()->GetWorld();
  oPhysics::WorldListener* listener = world->Listener();
  world->SetListener(nullptr);
  for (auto _ : state) world->AdvanceStretched(kFrame, kFrame / kSubsteps, kSubsteps);
  world->SetListener(listener);
  state.counters["bodies"] = static_cast<double>(world->BodyCount(0));
}
BENCHMARK(BM_FleetWorldStep200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The flight model alone, the same 200 x 4 sub-steps over plain bodies: the
// share of the ships' part that is arithmetic.
void BM_FlightModelAlone200ShipsFourSubsteps(benchmark::State& state) {
  const FlightCharacteristics block = Block();
  FlightModelInput input;
  input.characteristics = &block;
  input.nominalMaxSpeed = block.scalars[FlightWords::kMaxSpeed];
  input.linearDemand = {0.0f, 0.0f, 1.0f};
  input.angularDemand = {0.0f, 0.3f, 0.0f};
  std::vector<FlightBody> bodies(kShips);
  std::vector<FlightModelState> states(kShips);
  for (int i = 0; i < kShips; ++i) {
    bodies[i].mass = 50.0f;
    bodies[i].velocity = oVector4(0.0f, 0.0f, 150.0f + static_cast<float>(i % 50), 0.0f);
  }
  for (auto _ : state) {
    for (int step = 0; step < kSubsteps; ++step) {
      for (int i = 0; i < kShips; ++i) {
        const FlightModelOutput out = RunFlightModel(input, bodies[i], kFrame / kSubsteps, &states[i]);
        benchmark::DoNotOptimize(out.force);
      }
    }
  }
}
BENCHMARK(BM_FlightModelAlone200ShipsFourSubsteps)->Unit(benchmark::kMicrosecond);

// The world step alone over 200 moving boxes of the stand-in rig's size.
void BM_WorldStep200MovingBoxes(benchmark::State& state) {
  ResourceArena::Start(64);
  JobSystem::Acquire(1);
  oPhysics::World::Initialise();
  {
    auto system = std::make_unique<PhysicsSystem>(nullptr, nullptr);  // the same world set-up
    oPhysics::World* world = system->GetWorld();
    auto* box = new oPhysics::BoxShape(oVector4(20.0f, 8.0f, 40.0f, 0.0f));
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromBox(&mass, 50.0f, oMatrix44::Identity(), oVector4(20.0f, 8.0f, 40.0f, 0.0f));
    std::vector<std::unique_ptr<oPhysics::RigidBody>> bodies;
    std::vector<oPhysics::Body*> pointers;
    for (int i = 0; i < kShips; ++i) {
      oMatrix44 at = oMatrix44::Identity();
      at.translation = oVector4(static_cast<float>(i % 20) * 100.0f, static_cast<float>(i / 20) * 100.0f, 0.0f, 1.0f);
      bodies.push_back(std::make_unique<oPhysics::RigidBody>(at, mass));
      bodies.back()->SetShape(box, oMatrix44::Identity());
      bodies.back()->linearVelocity = oVector4(0.0f, 0.0f, 200.0f, 0.0f);
      bodies.back()->angularVelocity = oVector4(0.0f, 0.1f, 0.0f, 0.0f);
      bodies.back()->SetSleepAllowed(false);
      pointers.push_back(bodies.back().get());
    }
    box->Release();
    world->AddBodies(pointers.data(), kShips);
    for (auto _ : state) world->AdvanceStretched(kFrame, kFrame / kSubsteps, kSubsteps);
    world->RemoveBodies(pointers.data(), kShips);
    bodies.clear();
    system.reset();
  }
  oPhysics::World::Shutdown();
  JobSystem::Release();
  ResourceArena::Stop();
}
BENCHMARK(BM_WorldStep200MovingBoxes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 members of one list: an UpdatePass against direct calls.
struct Member {
  SubscriberSlot slot;
  float sum = 0.0f;
  bool Update(float dt) {
    sum += dt;
    return false;
  }
};
const UpdatePass<Member, &Member::slot, float, &Member::Update> kMemberPass;

__attribute__((noinline)) void DirectCalls(std::vector<Member*>& members, float dt) {
  for (Member* member : members) member->Update(dt);
}

void BM_UpdatePass10000(benchmark::State& state) {
  std::vector<std::unique_ptr<Member>> members;
  SubscriberHub hub;
  for (int i = 0; i < 10000; ++i) {
    members.push_back(std::make_unique<Member>());
    SubscriberSlot::Subscribe(members.back()->slot, hub, kMemberPass);
  }
  float dt = kFrame;
  hub.Run(&dt);  // commits the adds
  for (auto _ : state) hub.Run(&dt);
  benchmark::DoNotOptimize(members.front()->sum);
  for (auto& member : members) SubscriberSlot::Unsubscribe(member->slot, hub, kMemberPass);
  hub.Run(&dt);
}
BENCHMARK(BM_UpdatePass10000)->Unit(benchmark::kMicrosecond);

void BM_DirectCalls10000(benchmark::State& state) {
  std::vector<std::unique_ptr<Member>> members;
  std::vector<Member*> pointers;
  for (int i = 0; i < 10000; ++i) {
    members.push_back(std::make_unique<Member>());
    pointers.push_back(members.back().get());
  }
  for (auto _ : state) DirectCalls(pointers, kFrame);
  benchmark::DoNotOptimize(members.front()->sum);
}
BENCHMARK(BM_DirectCalls10000)->Unit(benchmark::kMicrosecond);

}  // namespace
