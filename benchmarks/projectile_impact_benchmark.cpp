// Projectile impacts in flight through a physics world of 1,000 hulls:
//   ImpactFrame      one frame of the weapon system's hubs with 500
//                    projectiles in the pool (topped up as shots end):
//                    each sweeps its frame's travel with a probe (queued in
//                    hub 13, run as probe jobs, read in hub 14), processes
//                    its contacts and hands a dose to the struck hull's
//                    receiver (a component behind the body owner's lookup
//                    chain that records it). Four job threads: this one
//                    and three workers.
//   ProbeShareFrame  the probes of one such frame alone, queued, dispatched
//                    and waited for on the same four job threads.
//   ProbeSegments    the segments the projectiles swept over 120 frames,
//                    one after another through the world's query with the
//                    projectiles' own probe (all hits, at most 8);
//   BulletSegments   the same segments through btCollisionWorld::rayTest
//                    over the same spheres and boxes, collecting all hits
//                    (built only when Bullet's package is found).
// The goal: ImpactFrame at most 2.0 ms; ProbeSegments at least 0.8x
// Bullet's rate. Shots are aimed at a hull 150-600 m off with a little
// spread, at 1,000 m/s (the stand-in cannon's 3,000 m in 3 s). Run pinned
// and interleaved, compare medians, for instance:
//   taskset -c 2,3,4,5 build-release/benchmarks/projectile_impact_benchmark
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/surface_names.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/projectile_impact.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#endif

namespace {

// Flies a steady pool of shots through a field of hulls and times the whole frame, then its ray
// probes alone. ImpactScene owns what a frame needs: game objects that receive damage, bodies
// whose owners lead back to them, the world, the hubs and the weapon record. Capture copies the
// segments that the shots swept after a warm-up, and the probe benchmarks replay them against
// hulls from the same list, so the engine and Bullet answer the same queries. Job threads are set
// up before a scene and outlast it, because probes run as jobs.
constexpr int kHulls = 1000;
constexpr uint32_t kProjectiles = 500;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Applies in full to x and z only; MakeHulls scales y by 0.25, so the field is 800 x 200 x 800.
constexpr float kHalfExtent = 400.0f;
constexpr float kRange = 3000.0f;
constexpr float kFalloffStart = 2000.0f;
constexpr float kLifetime = 3.0f;
// 240 frames are 4 s, longer than the 3 s lifetime (180 frames), so the shots of the first top-up
// have ended and the pool holds shots of mixed age.
constexpr int kWarmFrames = 240;
constexpr int kCapturedFrames = 120;
constexpr uint32_t kWords = 108;

// A hull: a sphere (radius) or a box (edges), alternately.
struct HullShape {
  bool sphere;
  float x, y, z;
  // A box uses all three values as full edges; a sphere uses only size[0], as its radius.
  float size[3];
};

std::vector<HullShape> MakeHulls() {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> where(-kHalfExtent, kHalfExtent);
  std::uniform_real_distribution<float> size(6.0f, 24.0f);
  std::vector<HullShape> hulls;
  for (int i = 0; i < kHulls; ++i) {
    HullShape h;
    h.sphere = i % 2 == 0;
    h.x = where(rng);
    h.y = where(rng) * 0.25f;
    h.z = where(rng);
    // Three values are drawn for a sphere too, so each hull takes the same number of draws. Radii
    // come out at 3 to 12 and edges at 6 to 24, which gives both kinds the same range of widths.
    for (float& s : h.size) s = h.sphere ? size(rng) * 0.5f : size(rng);
    hulls.push_back(h);
  }
  return hulls;
}

// Shared by the scenes, the aiming in Fire and the Bullet world, so the same index means the same
// hull in all of them.
const std::vector<HullShape>& Hulls() {
  static const std::vector<HullShape> hulls = MakeHulls();
  return hulls;
}

// A hull's receiver: it records what it is dealt.
class HullReceiver final : public ComponentBase, public IImpactReceiver {
 public:
  static constexpr const char* kClassName = "BenchmarkHullReceiver";
  HullReceiver(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // This registers the address of the interface part, which can differ from the component's own
    // address because the class has two bases. Code that looks it up has to cast to
    // IImpactReceiver first.
    RegisterInterface<IImpactReceiver>(registry, static_cast<IImpactReceiver*>(this), clearing);
  }
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
               oVector4* localDirection) const override {
    *localPosition = position - centre;
    *localDirection = direction;
  }
  void ApplyDamage(oVector4, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts&, const oStringA&,
                   uint32_t) override {
    // Both damage calls record alike: one dose for each call, with the first damage amount added
    // to the total.
    ++doses;
    dealt += damage.amounts[0];
  }
  void ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts&) override {
    ++doses;
    dealt += damage.amounts[0];
  }
  bool IsLocalPlayers() const override { return false; }
  oVector4 centre = oVector4::Zero();
  int64_t doses = 0;
  float dealt = 0.0f;
};

// The impact effects asked for are counted, none made.
class CountedEffects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateNamedEffect(const char*, const char*, const oMatrix44&) override {
    // The empty reference returned leaves the shot without an effect, so the cost of making
    // effects stays out of the frame time.
    ++asked;
    return nullptr;
  }
  int64_t asked = 0;
};

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A swept segment.
struct Segment {
  float from[3];
  float to[3];
};

class ImpactScene {
 public:
  // Builds in order of dependency: arena and symbols, object system and factory, prototypes, live
  // objects, then the world with one body for each hull. If a step goes wrong, failure_ gets a
  // text that Failure() returns; null means that none was noted.
  ImpactScene() {
    if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) failure_ = "the resource arena did not start";
    if (oSymbolTable::Acquire() == nullptr) failure_ = "no symbol table";
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    hullPrototype_ = std::make_unique<ObjectPrototype>("BenchmarkHull");
    hullPrototype_->AddComponent(HullReceiver::kClassName);
    firerPrototype_ = std::make_unique<ObjectPrototype>("BenchmarkFirer");
    surfaces_.Add(SurfaceIds::Make(0, 0), "StandInMetal", 0.1f, 0);

    oPhysics::World::Params params;
    world_ = std::make_unique<oPhysics::World>(params);
    std::vector<GameObjectHandle> objects;
    for (int i = 0; i < kHulls; ++i) {
      objects.push_back(factory_->CreateFromPrototype(*hullPrototype_, true, GameObjectHandle()));
      GameObject::FromHandle(objects.back())->GoLive();
    }
    firer_ = factory_->CreateFromPrototype(*firerPrototype_, true, GameObjectHandle());
    GameObject::FromHandle(firer_)->GoLive();
    // Going live may take several passes, so the system runs until the firer and then the last
    // hull report live, for at most 20 passes each. Only the last hull is polled; one without a
    // receiver shows up in the lookup below.
    for (int i = 0; i < 20 && !firer_.IsLive(); ++i) system_->RunPass(kFrameSeconds);
    for (int i = 0; i < 20 && !objects.back().IsLive(); ++i) system_->RunPass(kFrameSeconds);
    for (int i = 0; i < kHulls; ++i) {
      const HullShape& h = Hulls()[i];
      // The lookup gives the address of the interface part, hence the cast to IImpactReceiver
      // here. The later cast down to HullReceiver then adjusts the pointer to the whole component.
      auto* found = static_cast<IImpactReceiver*>(
          GameObject::FromHandle(objects[i])->LookupInterface(InterfaceIdFor<IImpactReceiver>()));
      if (found == nullptr) {
        failure_ = "a hull has no receiver";
        return;
      }
      auto* receiver = static_cast<HullReceiver*>(found);
      // The same position as the body's below, so ToLocal gives offsets from the middle of the
      // hull.
      receiver->centre = oVector4(h.x, h.y, h.z, 1.0f);
      receivers_.push_back(receiver);
      owners_.push_back(std::make_unique<ComponentBodyOwner>(receiver));
      bodies_.push_back(std::make_unique<oPhysics::BodyKind1>(At(h.x, h.y, h.z)));
      oPhysics::Shape* shape = h.sphere ? static_cast<oPhysics::Shape*>(new oPhysics::SphereShape(h.size[0]))
                                        : new oPhysics::BoxShape(oVector4(h.size[0], h.size[1], h.size[2]));
      shape->material = SurfaceIds::Make(0, 0);
      bodies_.back()->SetShape(shape, oMatrix44::Identity());
      // Drops the reference that came with new; the body goes on using the shape.
      shape->Release();
      // The owner links the body to its receiver, which is the way a hit finds the component to
      // damage. It is passed as a raw pointer, so owners_ has to outlast bodies_.
      PhysicsBodies::SetOwner(bodies_.back().get(), owners_.back().get());
      oPhysics::Body* body = bodies_.back().get();
      world_->AddBodies(&body, 1);
    }
    objects_ = std::move(objects);
    world_->Advance(kFrameSeconds, kFrameSeconds, 1);

    hubs_.SetWorld(world_.get());
    // Each shot gets these pointers through its description, so the members they point to have to
    // stay in place while shots are alive.
    services_.hubs = &hubs_;
    services_.world = world_.get();
    services_.effects = &effects_;
    services_.surfaces = &surfaces_;
    services_.mainViewPosition = hubs_.MainViewPosition();
    // The stand-in cannon's projectile record: range, falloff start and
    // lifetime, unit multipliers, an impact effect and its scale.
    words_.assign(kWords, 0u);
    SetFloat(0, kRange);
    SetFloat(1, kFalloffStart);
    SetFloat(2, kLifetime);
    for (uint32_t i = 6; i <= 17; ++i) SetFloat(i, 1.0f);
    for (uint32_t i = 32; i <= 36; ++i) SetFloat(i, 1.0f);
    SetFloat(43, 1.0f);
    SetFloat(44, 1.0f);
    SetFloat(45, 100.0f);
    SetFloat(46, 2000.0f);
    SetFloat(50 + 21, 0.25f);
    effectName_ = static_cast<char*>(ResourceArena::Get()->Allocate(32));
    std::snprintf(effectName_, 32, "%s", "StandInCannonImpact");
    // A 32-bit word can't hold a native 64-bit pointer, so the name is stored as a Ptr32 offset.
    // The text comes from the resource arena and is freed only after the shots have been run down.
    words_[42] = Ptr32<char>(effectName_).Offset();
    // This is the amount that HullReceiver adds to dealt.
    weapon_.damage.amounts[0] = 12.0f;
  }

  // Takes the scene down from the users to what they use: shots, bodies, world, objects, owners,
  // factory, system and, last, the arena. The shots come first because they need working hubs and
  // services to end.
  ~ImpactScene() {
    // The shots left in flight run down and are released.
    ReadinessReporter quiet;
    // Turns TopUp off, so the frames below only drain the pool. The limit of 400 frames is about
    // 6.7 s, more than twice a shot's lifetime.
    stopping_ = true;
    for (int i = 0; i < 400 && ProjectileImpact::Pool().LiveCount() != 0; ++i) {
      hubs_.ReadinessPhase4(quiet);
      Frame();
    }
    // Each body leaves the world before it is destroyed, and the bodies go before the owners they
    // were given.
    for (auto& body : bodies_) {
      oPhysics::Body* b = body.get();
      world_->RemoveBodies(&b, 1);
    }
    bodies_.clear();
    world_.reset();
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    firer_.KillObject(0);
    // These passes let the system act on the kills while the prototypes and the receiver type
    // still exist.
    for (int i = 0; i < 4; ++i) system_->RunPass(kFrameSeconds);
    objects_.clear();
    owners_.clear();
    hullPrototype_.reset();
    firerPrototype_.reset();
    // The factory was built on the system, so it goes first.
    factory_.reset();
    system_.reset();
    if (effectName_ != nullptr) ResourceArena::Get()->Free(effectName_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }

  const char* Failure() const { return failure_; }

  // The pool topped up to its 500 shots, then one frame's callbacks.
  void Frame() {
    TopUp();
    hubs_.RunFrameStart(kFrameSeconds);
    hubs_.RunGameStep(kFrameSeconds);
    // Queueing has to come before the results phase, which processes the contacts that this
    // frame's probes found.
    hubs_.RunProbeQueue(kFrameSeconds);
    hubs_.RunProbeResults(kFrameSeconds);
    hubs_.RunFrameEnd(kFrameSeconds);
  }

  // The same frame with callback d's parts run here, to copy the probes'
  // segments before they go out.
  void CapturingFrame(std::vector<Segment>* segments) {
    TopUp();
    hubs_.RunFrameStart(kFrameSeconds);
    hubs_.RunGameStep(kFrameSeconds);
    const float dt = kFrameSeconds;
    // Running the hub alone leaves the new probes pending. RunProbeQueue would also dispatch them,
    // and the list has to be read before that.
    hubs_.GetHub(WeaponSystemHubs::kProbeQueueHub).Run(&dt);
    for (oPhysics::SceneQuery* query : world_->PendingProbes()) {
      // The cast holds only while ray casts are the one kind of query pending in this world;
      // another kind would need a check here.
      const auto* probe = static_cast<const oPhysics::RayCastQuery*>(query);
      const oPhysics::Ray& ray = probe->ray;
      // The ray keeps origin, direction and length, so the end point is worked out again. At 1,000
      // m/s and 1/60 s a full segment is about 16.7 m long.
      const oVector4 to = ray.origin + ray.direction * ray.length;
      segments->push_back({{ray.origin.x(), ray.origin.Lane(1), ray.origin.Lane(2)}, {to.x(), to.Lane(1), to.Lane(2)}});
    }
    oPhysics::BatchedRayCastProbe::Dispatch(world_.get());
    // The results phase reads what the probe jobs write, so the frame waits here until they have
    // finished.
    oPhysics::BatchedRayCastProbe::WaitFence(oPhysics::BatchedRayCastProbe::GetFence());
    hubs_.RunProbeResults(kFrameSeconds);
    hubs_.RunFrameEnd(kFrameSeconds);
  }

  oPhysics::World* GetWorld() { return world_.get(); }
  int64_t Doses() const {
    int64_t n = 0;
    for (const HullReceiver* r : receivers_) n += r->doses;
    return n;
  }
  int64_t Fired() const { return fired_; }

 private:
  // The record is raw 32-bit words. Copying the bytes keeps the float's bit pattern (1.0f becomes
  // 0x3F800000), where a plain assignment would convert it to the integer 1.
  void SetFloat(uint32_t word, float value) { std::memcpy(&words_[word], &value, sizeof value); }

  void TopUp() {
    if (stopping_) return;
    while (ProjectileImpact::Pool().LiveCount() < kProjectiles) Fire();
  }

  // A shot aimed at a random hull from 150-600 m off, with up to about 1.5
  // degrees of spread.
  void Fire() {
    std::uniform_int_distribution<int> which(0, kHulls - 1);
    std::uniform_real_distribution<float> turn(-1.0f, 1.0f);
    std::uniform_real_distribution<float> distance(150.0f, 600.0f);
    const HullShape& h = Hulls()[which(rng_)];
    const oVector4 target(h.x, h.y, h.z, 1.0f);
    const oVector4 away = Normalise3(oVector4(turn(rng_), turn(rng_), turn(rng_), 0.0f));
    // The muzzle lies in a random direction from the target, so shots also come from above and
    // below and may meet other hulls on the way.
    const oVector4 from = target + away * distance(rng_);
    const oVector4 spread(turn(rng_) * 0.026f, turn(rng_) * 0.026f, turn(rng_) * 0.026f, 0.0f);
    // An offset of up to 0.026 on an axis, added to a unit vector, turns it by up to about 0.026
    // rad, or 1.5 degrees, for that axis. The outer normalise restores unit length.
    const oVector4 aim = Normalise3(Normalise3(target - from) + spread);
    ImpactDescription description;
    description.flags = 1;
    description.weaponItemName = oStringA("StandInMultiCannon");
    description.handles[0] = firer_;
    description.services = services_;
    oMatrix44 muzzle = oMatrix44::Identity();
    // The muzzle frame's z axis is the direction of fire.
    muzzle.SetBasisFromZ(aim);
    muzzle.translation = oVector4(from.x(), from.Lane(1), from.Lane(2), 1.0f);
    description.muzzleTransform = muzzle;
    ProjectileImpact* shot = ProjectileImpact::Pool().Create(description, weapon_, WeaponWords(words_.data(), kWords),
                                                             nullptr, nullptr, SceneParticleEffectRef());
    if (shot == nullptr) return;
    shot->Subscribe(ImpactObject::kVisualDriver);
    // Reached only when the pool has created the shot, so the total counts real shots and not
    // attempts.
    ++fired_;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  oNetObjectContext context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  // As a member it is constructed before the constructor body names this class in the prototype,
  // and it is destroyed only after the destructor body has taken the objects down.
  ComponentType<HullReceiver> receiverType_{HullReceiver::kClassName, 1024};
  std::unique_ptr<ObjectPrototype> hullPrototype_;
  std::unique_ptr<ObjectPrototype> firerPrototype_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle firer_;
  std::vector<HullReceiver*> receivers_;
  std::vector<std::unique_ptr<ComponentBodyOwner>> owners_;
  std::vector<std::unique_ptr<oPhysics::BodyKind1>> bodies_;
  std::unique_ptr<oPhysics::World> world_;
  oPhysics::PhysicsSurfacesDatabase surfaces_;
  WeaponSystemHubs hubs_;
  ImpactServices services_;
  CountedEffects effects_;
  ImpactWeapon weapon_;
  std::vector<uint32_t> words_;
  char* effectName_ = nullptr;
  // The fixed seed gives each scene the same random sequence to aim from.
  std::mt19937 rng_{41};
  int64_t fired_ = 0;
  bool stopping_ = false;
  const char* failure_ = nullptr;
};

// Four job threads with the physics job queues.
class JobThreads {
 public:
  // The calling thread counts as one of the threads, so 4 starts three workers. With 1 none are
  // started and the calling thread runs the jobs itself while it waits.
  explicit JobThreads(uint32_t threads) {
    JobSystem::Acquire(threads);
    if (threads > 1) JobSystem::Instance()->StartWorkers(nullptr, 0, threads - 1, nullptr);
    oPhysics::World::Initialise();
  }
  ~JobThreads() {
    // The reverse of the set-up: physics uses job queues, so it shuts down while the job system is
    // still there.
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
};

// The segments of kCapturedFrames frames after the warm-up (each frame's
// probes in order), and the frame boundaries.
struct Captured {
  std::vector<Segment> segments;
  // Frame i covers the segments from frameStarts[i] up to, but not including, frameStarts[i + 1].
  // Equal neighbours mean a frame without probes.
  std::vector<size_t> frameStarts;
  int64_t doses = 0;
  int64_t fired = 0;
};

void Capture(ImpactScene& scene, Captured* out) {
  for (int i = 0; i < kWarmFrames; ++i) scene.Frame();
  // The totals after the warm-up are subtracted below, so doses and fired cover the 120 captured
  // frames alone.
  const int64_t doses = scene.Doses();
  const int64_t fired = scene.Fired();
  for (int i = 0; i < kCapturedFrames; ++i) {
    out->frameStarts.push_back(out->segments.size());
    scene.CapturingFrame(&out->segments);
  }
  // The closing entry gives the last frame its end, which makes kCapturedFrames + 1 entries in
  // all.
  out->frameStarts.push_back(out->segments.size());
  out->doses = scene.Doses() - doses;
  out->fired = scene.Fired() - fired;
}

void BM_ImpactFrame(benchmark::State& state) {
  // Declared outside the inner block, so the scene, whose teardown still runs frames with probes,
  // is destroyed while the job threads exist.
  JobThreads threads(4);
  {
    ImpactScene scene;
    if (scene.Failure() != nullptr) {
      state.SkipWithError(scene.Failure());
      return;
    }
    for (int i = 0; i < kWarmFrames; ++i) scene.Frame();
    const int64_t doses = scene.Doses();
    const int64_t fired = scene.Fired();
    // Frame tops up the pool itself, so the time includes creating replacements for ended shots;
    // fired_per_frame tells how many.
    for (auto _ : state) scene.Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["doses_per_frame"] = static_cast<double>(scene.Doses() - doses) / frames;
    state.counters["fired_per_frame"] = static_cast<double>(scene.Fired() - fired) / frames;
  }
}
BENCHMARK(BM_ImpactFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ProbeShareFrame(benchmark::State& state) {
  JobThreads threads(4);
  {
    ImpactScene scene;
    if (scene.Failure() != nullptr) {
      state.SkipWithError(scene.Failure());
      return;
    }
    Captured captured;
    Capture(scene, &captured);
    // One captured frame's probes, each as the projectile makes it.
    const size_t first = captured.frameStarts[kCapturedFrames / 2];
    const size_t last = captured.frameStarts[kCapturedFrames / 2 + 1];
    // One block holds the hits of all the probes, cut into slices of kContactCapacity: with 8
    // slots each, the fourth probe writes from index 24. The probes point into it, so it must not
    // be resized, and the slices must not overlap because probes can run at the same time.
    std::vector<oPhysics::RayHit> hits((last - first) * ProjectileImpact::kContactCapacity);
    std::vector<std::unique_ptr<oPhysics::BatchedRayCastProbe>> probes;
    for (size_t i = first; i < last; ++i) {
      const Segment& s = captured.segments[i];
      probes.push_back(std::make_unique<oPhysics::BatchedRayCastProbe>(
          oVector4(s.from[0], s.from[1], s.from[2], 1.0f), oVector4(s.to[0], s.to[1], s.to[2], 1.0f),
          &hits[(i - first) * ProjectileImpact::kContactCapacity], ProjectileImpact::kContactCapacity,
          ProjectileImpact::kProbeFlags, ProjectileImpact::kContactCapacity));
    }
    int64_t found = 0;
    for (auto _ : state) {
      for (auto& probe : probes) {
        // The same probe objects are queued again in each iteration, so each one is reset first.
        probe->Reset();
        oPhysics::BatchedRayCastProbe::Queue(probe.get(), scene.GetWorld());
      }
      oPhysics::BatchedRayCastProbe::Dispatch(scene.GetWorld());
      oPhysics::BatchedRayCastProbe::WaitFence(oPhysics::BatchedRayCastProbe::GetFence());
      // The counts may be read only after the fence, when no job is writing them any more.
      for (auto& probe : probes) found += probe->hits.count;
    }
    benchmark::DoNotOptimize(found);
    state.counters["probes"] = static_cast<double>(probes.size());
  }
}
BENCHMARK(BM_ProbeShareFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The captured segments, made once on four job threads.
const Captured& TheSegments() {
  // The static initialiser runs once, so both segment benchmarks replay one capture. The scene and
  // then its threads are gone when the lambda returns and only the data stays. A failed scene
  // leaves the segments empty, which the callers test for.
  static const Captured captured = [] {
    Captured c;
    JobThreads threads(4);
    ImpactScene scene;
    if (scene.Failure() == nullptr) Capture(scene, &c);
    return c;
  }();
  return captured;
}

void BM_ProbeSegments(benchmark::State& state) {
  // Fetched before this function sets up its own job threads, so the four-thread capture and the
  // one-thread run don't overlap.
  const Captured& captured = TheSegments();
  if (captured.segments.empty()) {
    state.SkipWithError("no segments were captured");
    return;
  }
  JobThreads threads(1);
  {
    // A new scene, with its hulls from the same list in the same places, so the segments meet what
    // they met in flight. No frame is run in the loop, so no shots are fired.
    ImpactScene scene;
    oPhysics::RayHit hits[ProjectileImpact::kContactCapacity];
    // SetRay replaces this first ray for each segment. One probe and one hit buffer serve the
    // whole loop, which keeps their construction out of the time.
    oPhysics::RayCastQuery probe(oVector4(0, 0, 0, 1), oVector4(0, 0, 1, 1), hits, ProjectileImpact::kContactCapacity,
                                 ProjectileImpact::kProbeFlags, ProjectileImpact::kContactCapacity);
    int64_t found = 0;
    for (auto _ : state) {
      for (const Segment& s : captured.segments) {
        probe.Reset();
        probe.SetRay(oVector4(s.from[0], s.from[1], s.from[2], 1.0f), oVector4(s.to[0], s.to[1], s.to[2], 1.0f));
        found += scene.GetWorld()->RunQuery(probe);
      }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(captured.segments.size()));
    state.counters["hits_per_pass"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["probes_per_frame"] =
        static_cast<double>(captured.segments.size()) / static_cast<double>(kCapturedFrames);
    // Comes from the capture run; the loop above only queries and deals no damage.
    state.counters["doses_per_frame"] = static_cast<double>(captured.doses) / static_cast<double>(kCapturedFrames);
  }
}
BENCHMARK(BM_ProbeSegments)->Unit(benchmark::kMicrosecond);

#if ENGINE_HAVE_BULLET
void BM_BulletSegments(benchmark::State& state) {
  const Captured& captured = TheSegments();
  if (captured.segments.empty()) {
    state.SkipWithError("no segments were captured");
    return;
  }
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const HullShape& h : Hulls()) {
    if (h.sphere) {
      shapes.push_back(std::make_unique<btSphereShape>(h.size[0]));
    } else {
      // Bullet wants half extents, so an edge of 24 becomes 12. A sphere's radius goes in
      // unchanged.
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(h.size[0], h.size[1], h.size[2]) * 0.5f));
    }
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(h.x, h.y, h.z));
    // Set before the object is added, because addCollisionObject works out the broadphase box from
    // this transform.
    objects.back()->setWorldTransform(at);
    world.addCollisionObject(objects.back().get());
  }
  world.updateAabbs();
  int64_t found = 0;
  for (auto _ : state) {
    for (const Segment& s : captured.segments) {
      const btVector3 from(s.from[0], s.from[1], s.from[2]);
      const btVector3 to(s.to[0], s.to[1], s.to[2]);
      // The callback collects hits in arrays, so each segment needs a new one. It has no limit,
      // whereas the engine's probe is bounded by kContactCapacity, so the hit counts can differ on
      // a crowded segment.
      btCollisionWorld::AllHitsRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      found += callback.m_hitFractions.size();
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(captured.segments.size()));
  state.counters["hits_per_pass"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  // The objects are destroyed before the world, whose destructor visits those still listed, so
  // they have to be taken out first.
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BulletSegments)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
