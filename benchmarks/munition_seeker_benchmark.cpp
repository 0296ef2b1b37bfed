// The guided munitions' seekers, one frame of the munition pool's worth:
//   SeekerRescan   20 guided missiles (the munition pool) of the stand-in
//                  seeker item ("StandInSeeker": 3 km, a 30 degree cone),
//                  each running its seeker with a frame time past the
//                  retarget interval, so that every one rescans a loose
//                  octree of 2,000 live targets for the best candidate;
//   OctreeQuery    the same 20 sphere queries of that octree with a visitor
//                  that only counts, the scans' floor.
// The targets are scattered in a 12 km cube around the missiles, so a
// seeker's sphere holds about 80 of them. Run interleaved on the same
// cores and compare medians, for instance:
//   taskset -c 2,3 build-release/benchmarks/munition_seeker_benchmark
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_component.h"
#include "game/weapons/munitions/sm_guidance.h"
#include "tools/combatsim/combat_world.h"

namespace {

// Builds one lasting world of targets, octree items and missiles, then times two loops over the
// same missiles: the seekers' own scans and bare sphere queries. Targets answer for place and
// signature through the interfaces they register, while a MissileParts plays the munition around
// each SMGuidance. World() makes the world on first use and both benchmarks share it, so whatever
// the seekers leave in the missiles carries over into later runs.
constexpr int kMissiles = 20;
constexpr int kTargets = 2000;
constexpr float kHalfExtent = 6000.0f;

// A target: a place and three signatures.
class SeekerTarget final : public ComponentBase, public ILocation, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "BenchmarkSeekerTarget";
  SeekerTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The casts matter: with several bases, each interface sits at its own address within the
  // object. The clearing flag is passed on, so one function serves both directions.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<ISignatureSource>(registry, static_cast<ISignatureSource*>(this), clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  // Only reported: the position stays put, so the octree items need no update between frames.
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 50.0f, 0.0f); }
  // The signatures are the same for every target, so candidates differ only by where they are.
  float GetChannel0() const override { return 1.0f; }
  float GetChannel1() const override { return 0.5f; }
  float GetChannel2() const override { return 0.25f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// What a missile's seeker reads and drives of its munition.
class MissileParts final : public IMunition, public IMunitionSteering, public ILocation, public IActivityOwner {
 public:
  uint8_t GetFlag() const override { return 1; }
  ItemHandle GetItem() const override { return item; }
  GameObjectHandle GetTarget() const override { return target; }
  void SetTarget(const GameObjectHandle& t) override { target = t; }
  MunitionSteeringRecord& Steering() override { return steering; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  // The heading is of unit length, so this is a speed of 300 along it.
  void GetVelocity(oVector4* out) const override { *out = steering.heading * oVector4::Splat(300.0f); }
  GameObject* GetGameObject() const override { return object; }
  // Each pointer is cast to its interface before it becomes void*, because the caller can only
  // turn it back into that same interface. Any other id, IActivityOwner's included, gets null.
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<MissileParts*>(this);
    if (id == InterfaceIdFor<IMunition>()) return static_cast<IMunition*>(self);
    if (id == InterfaceIdFor<IMunitionSteering>()) return static_cast<IMunitionSteering*>(self);
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(self);
    return nullptr;
  }

  ItemHandle item;
  GameObjectHandle target;
  MunitionSteeringRecord steering;
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  GameObject* object = nullptr;
};

// The world: the location with its octree, the targets and their items,
// the missiles with their seekers.
struct SeekerWorld {
  // Setup goes from the outside in: world and seeker item, location with its octree, targets with
  // their items, then missiles. Any failure ends the program, so a benchmark does not run on a
  // partly built world.
  SeekerWorld() {
    std::string error;
    if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) Fail(error);
    const ItemHandle seeker = world.Items()->FindItem("StandInSeeker");
    if (seeker.IsEmpty()) Fail("no StandInSeeker item");
    locationPrototype.AddComponent(oStringA(LooseOctreeComponent::kClassName));
    targetPrototype.AddComponent(oStringA(SeekerTarget::kClassName));
    location = world.SpawnObject(locationPrototype, GameObjectHandle());
    index = location.GetInterfacePlain<ILooseOctree>();
    if (index == nullptr) Fail("the location has no octree");
    // The fixed seed repeats the same layout from run to run, which keeps results comparable.
    std::mt19937 random(84);
    std::uniform_real_distribution<float> coordinate(-kHalfExtent, kHalfExtent);
    for (int i = 0; i < kTargets; ++i) {
      const GameObjectHandle target = world.SpawnObject(targetPrototype, location);
      // The downcast holds because SeekerTarget is the only component the target prototype is
      // given.
      auto* body = static_cast<SeekerTarget*>(target.GetInterfacePlain<ISignatureSource>());
      if (body == nullptr) Fail("a target did not go live");
      // Placed before CreateItem, which is handed this position for the octree.
      body->position = oVector4(coordinate(random), coordinate(random), coordinate(random), 1.0f);
      OctreeItemArgs args;
      args.userWord = 1;
      args.handle = target;
      items.push_back(index->CreateItem(body->position, oVector4::Splat(20.0f), args));
      targets.push_back(target);
    }
    // Missiles keep to the inner half of the cube, at most 3 km from its centre on each axis, so a
    // 3 km sphere around one does not reach past the 6 km faces.
    std::uniform_real_distribution<float> near(-kHalfExtent / 2.0f, kHalfExtent / 2.0f);
    std::normal_distribution<float> axis(0.0f, 1.0f);
    for (int m = 0; m < kMissiles; ++m) {
      auto parts = std::make_unique<MissileParts>();
      // This prototype has no components; the object only gives the missile an identity, and
      // MissileParts supplies the interfaces.
      parts->object = GameObject::FromHandle(world.SpawnObject(missilePrototype, location));
      if (parts->object == nullptr) Fail("a missile did not go live");
      parts->item = seeker;
      parts->position = oVector4(near(random), near(random), near(random), 1.0f);
      // Three normal draws scaled to length 1 give headings spread evenly over the sphere; uniform
      // draws would crowd towards a cube's corners.
      oVector4 heading(axis(random), axis(random), axis(random), 0.0f);
      heading = heading * oVector4::Splat(1.0f / Length3f(heading));
      parts->steering.heading = heading;
      parts->steering.guided = true;
      // The seeker keeps working after the move below, since moving the unique_ptr leaves the
      // MissileParts at its address.
      seekers.push_back(std::make_unique<SMGuidance>(parts.get(), kRecord, 2));
      missiles.push_back(std::move(parts));
    }
  }
  // Seekers were given plain pointers to the missiles, so they go first. Items leave the octree
  // before they are deleted, while the location still exists.
  ~SeekerWorld() {
    seekers.clear();
    for (OctreeSceneItem* item : items) {
      if (item == nullptr) continue;
      item->Remove();
      delete item;
    }
  }
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "munition_seeker_benchmark: %s\n", why.c_str());
    std::exit(1);
  }

  static constexpr uint32_t kRecord[2] = {0, 0};
  // The component types are declared before the world and the prototypes that name them, so they
  // exist first and are destroyed last.
  ComponentType<LooseOctreeComponent> octreeType{LooseOctreeComponent::kClassName, 2};
  ComponentType<SeekerTarget> targetType{SeekerTarget::kClassName, 256};
  CombatWorld world;
  ObjectPrototype locationPrototype{"BenchmarkLocation"};
  ObjectPrototype targetPrototype{"BenchmarkTarget"};
  ObjectPrototype missilePrototype{"BenchmarkMissile"};
  GameObjectHandle location;
  ILooseOctree* index = nullptr;
  std::vector<GameObjectHandle> targets;
  std::vector<OctreeSceneItem*> items;
  std::vector<std::unique_ptr<MissileParts>> missiles;
  std::vector<std::unique_ptr<SMGuidance>> seekers;
};

// Built once and not deleted, so both benchmarks pay for setup once and no teardown runs at exit.
SeekerWorld& World() {
  static SeekerWorld* world = new SeekerWorld();
  return *world;
}

void SeekerRescan(benchmark::State& state) {
  SeekerWorld& w = World();
  int acquired = 0;
  for (auto _ : state) {
    for (const auto& seeker : w.seekers) seeker->Seeker(0.6f);
  }
  // Counts the missiles that hold a target after the last iteration, so the result is at most 20
  // however long the loop ran.
  for (const auto& missile : w.missiles) acquired += missile->target.IsSet() ? 1 : 0;
  state.counters["acquired"] = acquired;
}
BENCHMARK(SeekerRescan)->Unit(benchmark::kMicrosecond);

class CountingVisitor final : public IOctreeSceneVisitor {
 public:
  void Visit(OctreeSceneItem* item) override { visited += item != nullptr ? 1 : 0; }
  int visited = 0;
};

void OctreeQuery(benchmark::State& state) {
  SeekerWorld& w = World();
  int visited = 0;
  for (auto _ : state) {
    // A fresh counter for each iteration makes the reported figure the sum over one round of 20
    // queries, not over the whole run.
    CountingVisitor counter;
    for (const auto& missile : w.missiles) {
      w.index->QuerySphere(missile->position, oVector4::Splat(3000.0f), &counter);
    }
    visited = counter.visited;
    benchmark::DoNotOptimize(visited);
  }
  state.counters["visited"] = visited;
}
BENCHMARK(OctreeQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
