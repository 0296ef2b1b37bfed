// The narrow phase and the whole step against Bullet: box-box contacts
// (the closed-form kernel against btBoxBoxDetector, over the same random
// overlapping pairs), and one 1/60 s substep of 1,000 boxes resting in 100
// piles on a floor (on one thread, then on four job threads) against
// btDiscreteDynamicsWorld with 10 solver iterations. Sleeping is off on
// both sides so every substep does the full work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_kernels.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

// Measures collision cost at two levels, setting engine code beside Bullet code fed the same
// geometry. The contact benchmarks share one lazily built set of box pairs, convert it to each
// library's form before the timed loop and divide the contacts found by the pairs tested. The step
// benchmarks build the same grid of piles, settle it untimed, then time single steps and report
// the highest box centre, so that the two end states can be compared. The job system outlives each
// call, so the one-thread run has to come before the run that starts workers.
constexpr int kPairs = 4096;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kPileSide = 10;    // 10 x 10 piles
constexpr int kPileHeight = 10;  // of ten boxes
constexpr int kSettleFrames = 120;

// Random overlapping box pairs: frames and half extents.
struct BoxPairs {
  std::vector<oMatrix44> frameA, frameB;
  std::vector<oVector4> halfA, halfB;

  BoxPairs() {
    // The fixed seed and the fixed order of draws make the set repeatable; a draw added anywhere
    // shifts all the values after it.
    std::mt19937 rng(4711);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto frame = [&]() {
      const oVector4 axis = Normalise3(oVector4(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
      const float angle = uniform(0.0f, 6.2831853f);
      const float s = std::sin(angle * 0.5f);
      // Axis and angle to quaternion: the axis times sin(angle / 2), with cos(angle / 2) last. A
      // half turn about z gives (0, 0, 1, 0).
      oMatrix44 m = oMatrix44::FromQuaternionTranslation(
          {oQuaternion(axis.x() * s, axis.y() * s, axis.z() * s, std::cos(angle * 0.5f)), oVector4::Zero()});
      // The centres of a pair differ by at most 1.2 on an axis, against half extents of 0.2 to
      // 1.2.
      m.translation = oVector4(uniform(-0.6f, 0.6f), uniform(-0.6f, 0.6f), uniform(-0.6f, 0.6f), 1.0f);
      return m;
    };
    auto half = [&]() { return oVector4(uniform(0.2f, 1.2f), uniform(0.2f, 1.2f), uniform(0.2f, 1.2f)); };
    for (int i = 0; i < kPairs; ++i) {
      frameA.push_back(frame());
      frameB.push_back(frame());
      halfA.push_back(half());
      halfB.push_back(half());
    }
  }
};

// Built on the first call and shared, so both contact benchmarks test identical pairs. Callers
// fetch it ahead of their timed loop, which keeps the construction out of the result.
const BoxPairs& Pairs() {
  static const BoxPairs pairs;
  return pairs;
}

// The proxies carry each box's frame themselves, so two identity bodies can serve as owners for
// all 4,096 pairs. Shapes and proxies are prepared up front, which leaves little but CollideBoxBox
// in the timed loop.
void BM_BoxBoxKernel(benchmark::State& state) {
  const BoxPairs& p = Pairs();
  oPhysics::BodyKind1 ownerA(oMatrix44::Identity());
  oPhysics::BodyKind1 ownerB(oMatrix44::Identity());
  std::vector<std::unique_ptr<oPhysics::BoxShape>> shapes;
  std::vector<oPhysics::BodyProxy> first(kPairs), second(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    // BoxShape takes full edge lengths: a half extent of 0.6 becomes an edge of 1.2. The proxy's
    // raw pointer stays valid as the vector grows, because only the unique_ptr moves.
    shapes.push_back(std::make_unique<oPhysics::BoxShape>(p.halfA[i] * 2.0f));
    first[i] = {&ownerA, &ownerA, shapes.back().get(), p.frameA[i], {}};
    shapes.push_back(std::make_unique<oPhysics::BoxShape>(p.halfB[i] * 2.0f));
    second[i] = {&ownerB, &ownerB, shapes.back().get(), p.frameB[i], {}};
  }
  oPhysics::Contact slots[8];
  uint64_t contacts = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      // Each pair gets a new result aimed at the first slot, so its contacts overwrite those of
      // the pair before and only the count is kept.
      oPhysics::KernelResult result;
      result.slot = slots;
      oPhysics::CollideBoxBox(first[i], second[i], &result);
      contacts += result.count;
      benchmark::DoNotOptimize(slots[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["contacts_per_pair"] =
      static_cast<double>(contacts) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_BoxBoxKernel);

// A world of 1,000 boxes in piles on a static floor, settled before the
// measured substeps.
struct Piles {
  Piles() {
    world = std::make_unique<oPhysics::World>(oPhysics::World::Params{});
    auto* floorShape = new oPhysics::BoxShape(oVector4(100, 1, 100));
    oMatrix44 at = oMatrix44::Identity();
    // The floor is 1 thick, so a centre at -0.5 puts its top face at y = 0.
    at.translation = oVector4(0, -0.5f, 0, 1);
    floor = std::make_unique<oPhysics::BodyKind1>(at);
    floor->SetShape(floorShape, oMatrix44::Identity());
    floorShape->Release();
    auto* box = new oPhysics::BoxShape(oVector4(1, 1, 1));
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
    std::vector<oPhysics::Body*> all{floor.get()};
    for (int x = 0; x < kPileSide; ++x) {
      for (int z = 0; z < kPileSide; ++z) {
        for (int y = 0; y < kPileHeight; ++y) {
          // Piles stand 3 apart, from -15 to 12 on x and z. The lowest centre is 0.5, so that box
          // touches the floor, and each next one starts 1.02 higher, leaving a gap of 0.02 to
          // close while settling; the top box starts at 9.68.
          at.translation = oVector4(3.0f * static_cast<float>(x - kPileSide / 2), 0.5f + 1.02f * static_cast<float>(y),
                                    3.0f * static_cast<float>(z - kPileSide / 2), 1);
          boxes.push_back(std::make_unique<oPhysics::RigidBody>(at, mass));
          boxes.back()->SetShape(box, oMatrix44::Identity());
          boxes.back()->SetSleepAllowed(false);
          all.push_back(boxes.back().get());
        }
      }
    }
    // The creator's reference is dropped only after the last SetShape, since all 1,000 boxes share
    // this one shape.
    box->Release();
    world->AddBodies(all.data(), static_cast<uint32_t>(all.size()));
    // Frame time and step are equal with at most one substep, so each call advances one step; 120
    // of them give the piles 2 s to settle.
    for (int i = 0; i < kSettleFrames; ++i) world->Advance(kStep, kStep, 1);
  }
  // The bodies leave the world before their shapes are detached, and both happen before the
  // members are destroyed in reverse order: boxes, floor, then world.
  ~Piles() {
    std::vector<oPhysics::Body*> all{floor.get()};
    for (auto& b : boxes) all.push_back(b.get());
    world->RemoveBodies(all.data(), static_cast<uint32_t>(all.size()));
    for (auto& b : boxes) b->RemoveShape();
    floor->RemoveShape();
  }
  std::unique_ptr<oPhysics::World> world;
  std::unique_ptr<oPhysics::BodyKind1> floor;
  std::vector<std::unique_ptr<oPhysics::RigidBody>> boxes;
};

// Job threads besides this one: 0 for the one-thread run (the stepping
// thread runs every job while it waits), 3 for the four-thread run. The
// job system and the physics queues stay up until the program ends.
void StepPiles(benchmark::State& state, uint32_t workers) {
  // Static, so the set-up runs once although the benchmark library may call this function several
  // times. Initialise runs only if Acquire succeeded.
  static bool up = JobSystem::Acquire(4) && oPhysics::World::Initialise();
  static bool started = false;
  if (!up) {
    state.SkipWithError("no job system");
    return;
  }
  // Workers are started once and not stopped here, so a call with workers = 0 is one-threaded only
  // if it comes before the first call that starts them.
  if (workers > 0 && !started) {
    started = JobSystem::Instance()->StartWorkers(nullptr, 0, workers, nullptr) != 0;
  }
  if (workers > 0 && !started) {
    state.SkipWithError("no workers");
    return;
  }
  // Each call builds and settles new piles outside the timed loop, so a long run starts from the
  // same set-up as a short one.
  Piles piles;
  for (auto _ : state) piles.world->Advance(kStep, kStep, 1);
  // Ten unit boxes standing on y = 0 put the top centre near 9.5. A value far from that means the
  // stacks fell or burst, and the step time then covers a different load.
  float top = 0.0f;
  for (auto& b : piles.boxes) top = std::max(top, b->transform.translation.y());
  state.counters["highest_box"] = top;
}

void BM_StepPilesOneThread(benchmark::State& state) { StepPiles(state, 0); }
BENCHMARK(BM_StepPilesOneThread)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_BULLET
// The detector reports each contact through this callback. Only the number is kept; the arguments
// go to DoNotOptimize so that the work of producing them counts.
class CountingResult : public btDiscreteCollisionDetectorInterface::Result {
 public:
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal, const btVector3& point, btScalar depth) override {
    ++count;
    benchmark::DoNotOptimize(normal);
    benchmark::DoNotOptimize(point);
    benchmark::DoNotOptimize(depth);
  }
  uint64_t count = 0;
};

// Example: a quarter turn about z that sends x to y has rows[0] = (0, 1, 0) and rows[1] = (-1, 0,
// 0). Bullet's first two basis rows become (0, -1, 0) and (1, 0, 0), whose first column is again
// the image of x.
btTransform ToBullet(const oMatrix44& m) {
  // Our rows are the images of the axes; Bullet's basis rows are the
  // components, so the basis is the transpose.
  const btMatrix3x3 basis(m.rows[0].x(), m.rows[1].x(), m.rows[2].x(), m.rows[0].y(), m.rows[1].y(), m.rows[2].y(),
                          m.rows[0].z(), m.rows[1].z(), m.rows[2].z());
  return btTransform(basis, btVector3(m.translation.x(), m.translation.y(), m.translation.z()));
}

void BM_BulletBoxBoxDetector(benchmark::State& state) {
  const BoxPairs& p = Pairs();
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<btDiscreteCollisionDetectorInterface::ClosestPointInput> inputs(kPairs);
  std::vector<std::unique_ptr<btBoxBoxDetector>> detectors;
  for (int i = 0; i < kPairs; ++i) {
    // btBoxShape takes half extents, so the values go in without the doubling that BoxShape needs.
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(p.halfA[i].x(), p.halfA[i].y(), p.halfA[i].z())));
    btBoxShape* a = shapes.back().get();
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(p.halfB[i].x(), p.halfB[i].y(), p.halfB[i].z())));
    detectors.push_back(std::make_unique<btBoxBoxDetector>(a, shapes.back().get()));
    inputs[i].m_transformA = ToBullet(p.frameA[i]);
    inputs[i].m_transformB = ToBullet(p.frameB[i]);
  }
  // The count runs on over all iterations, which is why the average divides by iterations times
  // pairs.
  CountingResult result;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) detectors[i]->getClosestPoints(inputs[i], result, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["contacts_per_pair"] =
      static_cast<double>(result.count) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_BulletBoxBoxDetector);

void BM_BulletStepPiles(benchmark::State& state) {
  // The world keeps pointers to these four objects, so they are declared first and destroyed after
  // it.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getSolverInfo().m_numIterations = 10;
  // Half extents again: the same 100 x 1 x 100 floor and unit boxes as in Piles.
  btBoxShape floorShape(btVector3(50, 0.5f, 50));
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  btVector3 inertia;
  box.calculateLocalInertia(1.0f, inertia);
  btDefaultMotionState floorMotion(btTransform(btMatrix3x3::getIdentity(), btVector3(0, -0.5f, 0)));
  // Bullet treats a mass of 0 as a static body.
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0.0f, &floorMotion, &floorShape));
  world.addRigidBody(&floor);
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int x = 0; x < kPileSide; ++x) {
    for (int z = 0; z < kPileSide; ++z) {
      for (int y = 0; y < kPileHeight; ++y) {
        const btVector3 at(3.0f * static_cast<float>(x - kPileSide / 2), 0.5f + 1.02f * static_cast<float>(y),
                           3.0f * static_cast<float>(z - kPileSide / 2));
        motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btMatrix3x3::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1.0f, motions.back().get(), &box, inertia)));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
      }
    }
  }
  // With zero as the maximum number of substeps Bullet takes one step of exactly the time given,
  // without accumulator or interpolation, which matches the single substep of Advance.
  for (int i = 0; i < kSettleFrames; ++i) world.stepSimulation(kStep, 0);
  for (auto _ : state) world.stepSimulation(kStep, 0);
  float top = 0.0f;
  for (auto& b : bodies) top = std::max(top, static_cast<float>(b->getWorldTransform().getOrigin().y()));
  state.counters["highest_box"] = top;
  // The bodies are declared after the world and so destroyed before it, while its destructor
  // visits whatever is still listed; they have to be removed first.
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
}
BENCHMARK(BM_BulletStepPiles)->Unit(benchmark::kMillisecond);
#endif

// Last: the workers it starts stay until the program ends.
void BM_StepPilesFourThreads(benchmark::State& state) { StepPiles(state, 3); }
// Real time is reported because the workers' share doesn't show in this thread's CPU time.
BENCHMARK(BM_StepPilesFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
