// The broad phase against Bullet's dynamic-tree broad phase: 10,000 boxes
// moving through a 2 km cube, one pair update per 1/60 s substep, the same
// motion for both. The counters give the pairs each side holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#endif

namespace {

// Two broad phases are driven by equal copies of Motion, which starts from a fixed seed and moves
// the boxes itself, with no physics step. Each benchmark adds all boxes, runs one untimed pair
// update, then in each iteration advances the motion, passes on every new position and updates the
// pairs. The time for moving the boxes is therefore included on both sides.
constexpr int kBoxes = 10000;
constexpr float kHalfCube = 1000.0f;
constexpr float kStep = 1.0f / 60.0f;

struct Motion {
  std::vector<oVector4> centre;
  std::vector<oVector4> half;
  std::vector<oVector4> velocity;

  Motion() {
    std::mt19937 rng(1217);
    std::uniform_real_distribution<float> pos(-kHalfCube, kHalfCube);
    // Full edge lengths from 1 to 12 m; they are halved when stored, and the grid side doubles
    // them again for BoxShape.
    std::uniform_real_distribution<float> size(1.0f, 12.0f);
    std::uniform_real_distribution<float> speed(-30.0f, 30.0f);
    for (int i = 0; i < kBoxes; ++i) {
      centre.emplace_back(pos(rng), pos(rng), pos(rng));
      half.emplace_back(size(rng) * 0.5f, size(rng) * 0.5f, size(rng) * 0.5f);
      velocity.emplace_back(speed(rng), speed(rng), speed(rng));
    }
  }
  void Advance() {
    for (int i = 0; i < kBoxes; ++i) {
      oVector4 c = centre[i] + velocity[i] * kStep;
      float v[3] = {velocity[i].x(), velocity[i].y(), velocity[i].z()};
      for (int a = 0; a < 3; ++a) {
        // The position is not clamped, only the velocity turned. A box at 999.8 moving at 30 m/s
        // goes 0.5 m to 1000.3, turns, and is back at 999.8 after the next step.
        if (c.Lane(a) < -kHalfCube || c.Lane(a) > kHalfCube) v[a] = -v[a];
      }
      velocity[i] = oVector4(v[0], v[1], v[2]);
      centre[i] = c;
    }
  }
};

// Every body gets the mass of the same 1 kg unit cube whatever its box size, since the bodies are
// placed by hand and never integrated.
oPhysics::MassProperties OneKilo() {
  oPhysics::MassProperties m;
  oPhysics::MassProperties::FromBox(&m, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
  return m;
}

void BM_GridBroadPhase(benchmark::State& state) {
  Motion motion;
  oPhysics::OverlapPairCache cache(nullptr);
  oPhysics::GridBroadPhase phase(oPhysics::GridBroadPhase::WorldCellSize());
  phase.SetPairCache(&cache);
  std::vector<std::unique_ptr<oPhysics::RigidBody>> bodies;
  const oPhysics::MassProperties mass = OneKilo();
  for (int i = 0; i < kBoxes; ++i) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = SetW(motion.centre[i], 1.0f);
    bodies.push_back(std::make_unique<oPhysics::RigidBody>(m, mass));
    auto* box = new oPhysics::BoxShape(motion.half[i] * 2.0f);
    bodies.back()->SetShape(box, oMatrix44::Identity());
    // Drops the reference from new once the body has the shape; RemoveShape at the end detaches it
    // from the body.
    box->Release();
    phase.Add(bodies.back().get());
  }
  // Finds the starting pairs outside the timing, so that the loop measures only updates from one
  // step to the next.
  phase.UpdatePairs();
  for (auto _ : state) {
    motion.Advance();
    for (int i = 0; i < kBoxes; ++i) {
      oPhysics::RigidBody* body = bodies[i].get();
      body->transform.translation = SetW(motion.centre[i], 1.0f);
      // The transform is written directly, so the bounds are marked stale before the broad phase
      // is told of the change.
      body->objectFlags |= oPhysics::kObjectBoundsStale;
      phase.NotifyChanged(body, false);
    }
    phase.UpdatePairs();
  }
  state.counters["pairs"] = static_cast<double>(cache.PairCount());
  // The bodies are declared after phase and so destroyed before it; they have to be taken out
  // while they still exist. The pair count is read first, while the pairs are still there.
  phase.RemoveAll();
  for (auto& body : bodies) body->RemoveShape();
}
BENCHMARK(BM_GridBroadPhase)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_BULLET
void BM_BulletDbvtBroadphase(benchmark::State& state) {
  Motion motion;
  btDbvtBroadphase phase;
  std::vector<btBroadphaseProxy*> proxies;
  // Gives each proxy its own client pointer. Sized up front, so the addresses stay valid for as
  // long as the proxies hold them.
  std::vector<int> owners(kBoxes);
  for (int i = 0; i < kBoxes; ++i) {
    const oVector4 c = motion.centre[i];
    const oVector4 h = motion.half[i];
    const btVector3 lo(c.x() - h.x(), c.y() - h.y(), c.z() - h.z());
    const btVector3 hi(c.x() + h.x(), c.y() + h.y(), c.z() + h.z());
    // Group 1 with mask 1 lets every box pair with every other. The null dispatcher will do
    // because no contact algorithms are attached to the pairs.
    proxies.push_back(phase.createProxy(lo, hi, 0, &owners[i], 1, 1, nullptr));
  }
  phase.calculateOverlappingPairs(nullptr);
  for (auto _ : state) {
    motion.Advance();
    for (int i = 0; i < kBoxes; ++i) {
      const oVector4 c = motion.centre[i];
      const oVector4 h = motion.half[i];
      phase.setAabb(proxies[i], btVector3(c.x() - h.x(), c.y() - h.y(), c.z() - h.z()),
                    btVector3(c.x() + h.x(), c.y() + h.y(), c.z() + h.z()), nullptr);
    }
    phase.calculateOverlappingPairs(nullptr);
  }
  state.counters["pairs"] = static_cast<double>(phase.getOverlappingPairCache()->getNumOverlappingPairs());
  for (btBroadphaseProxy* p : proxies) phase.destroyProxy(p, nullptr);
}
BENCHMARK(BM_BulletDbvtBroadphase)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
