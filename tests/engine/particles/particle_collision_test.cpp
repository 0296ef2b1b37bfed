// Particle collision: the plane shapes, bounces, rest, bounce counts,
// impacts and the per-frame work budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/particles/particle_collision.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

// One plane record of the given kind, extents and rotation at the origin.
PlaneRecord Plane(int32_t kind, float x, float y, float z, const float rotation[4], uint32_t mask = 1) {
  PlaneRecord p;
  p.kind = kind;
  p.batchMask = mask;
  p.vector[0] = x;
  p.vector[1] = y;
  p.vector[2] = z;
  std::memcpy(p.keyRotation, rotation, 16);
  p.Advance(0.0f);
  return p;
}

const float kNoTurn[4] = {0, 0, 0, 1};
// Turns z onto y: the rectangle faces up.
const float kFaceUp[4] = {-std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};

TEST(PlaneRecordTest, EachShapeMeetsADownwardSegmentWhereExpected) {
  const float start[3] = {0, 5, 0}, down[3] = {0, -1, 0};
  const struct {
    const char* name;
    PlaneRecord plane;
    float length;
    bool hit;
    float distance;
    float normalY;
  } cases[] = {
      {"rectangle", Plane(0, 2, 2, 0, kFaceUp), 10, true, 5, 1},
      {"rectangle beyond the step", Plane(0, 2, 2, 0, kFaceUp), 4.5f, false, 0, 0},
      {"rectangle within the tolerance", Plane(0, 2, 2, 0, kFaceUp), 4.995f, true, 5, 1},
      {"rectangle too narrow",
       [] {
         PlaneRecord p = Plane(0, 2, 2, 0, kFaceUp);
         p.worldPoint[0] = 3;
         return p;
       }(),
       10, false, 0, 0},
      {"sphere", Plane(1, 2, 0, 0, kNoTurn), 10, true, 3, 1},
      {"box", Plane(2, 1, 1.5f, 1, kNoTurn), 10, true, 3.5f, 1},
      {"capsule along z", Plane(3, 4, 1, 0, kNoTurn), 10, true, 4, 1},
      {"plane of another batch", Plane(0, 2, 2, 0, kFaceUp, 2), 10, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleHit best{3.4028235e38f, {}, {}};
    EXPECT_EQ(c.plane.TestSegment(start, down, c.length, &best, 1), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(best.distance, c.distance, 1e-4f);
    EXPECT_NEAR(best.point[1], 5 - c.distance, 1e-4f);
    EXPECT_NEAR(best.normal[1], c.normalY, 1e-4f);
    // Only a closer hit replaces the best.
    EXPECT_FALSE(c.plane.TestSegment(start, down, c.length, &best, 1));
  }
  // A rectangle seen from behind is not hit; a start inside a sphere is not.
  const float below[3] = {0, -5, 0}, up[3] = {0, 1, 0};
  ParticleHit best{3.4028235e38f, {}, {}};
  EXPECT_FALSE(Plane(0, 2, 2, 0, kFaceUp).TestSegment(below, up, 10, &best, 1));
  const float inside[3] = {0, 1, 0};
  EXPECT_FALSE(Plane(1, 2, 0, 0, kNoTurn).TestSegment(inside, down, 10, &best, 1));
  // A swept sphere reaches the rectangle up to its radius past the step.
  const float end[3] = {0, 0.2f, 0};
  EXPECT_TRUE(Plane(0, 2, 2, 0, kFaceUp).TestSweep(start, end, 0.5f, &best, 1));
}

class TestWorld final : public ParticleCollisionWorld {
 public:
  virtual ~TestWorld() = default;
  int32_t QueryBox(const float*, const float*, int32_t, const void** objects, int32_t capacity) override {
    ++queries;
    for (int32_t i = 0; i < objects_ && i < capacity; ++i) objects[i] = &dummy[i];
    return objects_;
  }
  bool RayTest(const void*, const float*, const float*, float, ParticleHit*) override { return false; }
  bool Bounds(const void*, float*, float*) override { return false; }
  bool SweepSphere(const void*, const float*, const float*, float, ParticleHit*) override { return false; }

  int32_t objects_ = 10;
  int queries = 0;
  int dummy[40] = {};
};

class ParticleCollisionTest : public ParticleInstanceFixture {
 protected:
  // count particles of a material colliding in mode 1 with a rectangle
  // facing up at the origin (when plane), each falling at `speeds` through
  // it this step of 0.1 s.
  ParticleEffectInstance* Falling(uint32_t count, bool plane, bool world = false) {
    Load(Empty(), "Hit");
    ParticleEffectSource s = Simple(static_cast<float>(count));
    ParticleMaterialSource& m = s.materials[0];
    m.desc.collisionMode = 1;
    m.desc.restitution = 0.5f;
    m.desc.friction = 1.0f;
    m.desc.restSpeed = 6.0f;
    m.desc.collisionChance = world ? 0.5f : 1.0f;
    m.desc.collidesWithWorld = world ? 1 : 0;
    m.impactChild = "Hit";
    if (plane) {
      PlaneKey k{};
      std::memcpy(k.rotation, kFaceUp, 16);
      ParticlePlaneSource p{PlaneDesc{}, {k}};
      p.desc.batchMask = 1;
      p.desc.follows = 1;
      s.planes.push_back(p);
    }
    ParticleEffectInstance* i = Create(Load(s));
    i->Start();
    manager_->AdvanceInstance(i, 1.0f, nullptr);
    EXPECT_EQ(i->batches[0].liveCount, count);
    i->Stop();
    if (plane) i->planes[0].Advance(0.0f);
    return i;
  }

  static Particle& At(ParticleEffectInstance* i, uint32_t k) {
    ParticleBlock* b = i->batches[0].blocks;
    for (; k >= ParticleBlock::kParticles; k -= ParticleBlock::kParticles) b = b->next;
    return b->particles[k];
  }

  static void Fall(Particle& p, float speed, uint32_t bounces) {
    p.position[0] = p.position[2] = 0;
    p.position[1] = -0.5f;
    p.velocity[0] = p.velocity[2] = 0;
    p.velocity[1] = -speed;
    p.flags = bounces;
  }
};

TEST_F(ParticleCollisionTest, ParticlesBounceLoseBouncesComeToRestAndRecordImpacts) {
  ParticleEffectInstance* i = Falling(20, true);
  ASSERT_EQ(i->batches[0].impactCapacity, 16u);
  for (uint32_t k = 0; k < 20; ++k) Fall(At(i, k), 10, 2);
  Fall(At(i, 0), 10, 1);                     // its last bounce
  Fall(At(i, 1), 20, 2);                     // fast enough to keep bouncing
  At(i, 2).flags |= ParticleFlags::kAtRest;  // not tested
  manager_->QueueCollision(i, 0.1f, nullptr);
  // Step 0.1 s: from y 0.5 (or 1.5) down to -0.5, hit at y 0; reflected
  // with half the speed and moved on by the rest of the step.
  const Particle& p = At(i, 3);
  EXPECT_NEAR(p.velocity[1], 5.0f, 1e-5f);
  EXPECT_NEAR(p.position[1], 0.01f + 0.5f, 1e-5f);
  EXPECT_EQ(p.flags & ParticleFlags::kFlagByte, 1u);
  EXPECT_NE(p.flags & ParticleFlags::kAtRest, 0u);  // 5 is below the rest speed 6
  EXPECT_EQ(p.flags & ParticleFlags::kNoCollision, 0u);
  EXPECT_NE(At(i, 0).flags & ParticleFlags::kNoCollision, 0u);
  EXPECT_EQ(At(i, 1).flags & ParticleFlags::kAtRest, 0u);
  EXPECT_NEAR(At(i, 1).position[1], 0.01f + 0.5f, 1e-5f);
  EXPECT_EQ(At(i, 2).position[1], -0.5f);
  // 19 impacts, the first 16 recorded; the impact pass then starts 16
  // children and makes room for 19.
  EXPECT_EQ(i->batches[0].impactCount, 19u);
  EXPECT_NEAR(i->batches[0].impacts[15].normal[1], 1.0f, 1e-5f);
  i->SpawnImpactEffects();
  EXPECT_EQ(Children(i), 16u);
  EXPECT_EQ(i->batches[0].impactCapacity, 19u);
  EXPECT_EQ(i->batches[0].impactCount, 0u);
  // A particle with no collision left falls through.
  Fall(At(i, 0), 10, 0);
  At(i, 0).flags |= ParticleFlags::kNoCollision;
  manager_->QueueCollision(i, 0.1f, nullptr);
  EXPECT_EQ(At(i, 0).position[1], -0.5f);
}

TEST_F(ParticleCollisionTest, AnImpactKillsTheParticleWhenTheMaterialSaysSo) {
  ParticleEffectInstance* i = Falling(1, true);
  const_cast<ParticleMaterialDesc*>(i->materials)->impact = 1;
  Fall(At(i, 0), 10, 3);
  manager_->QueueCollision(i, 0.1f, nullptr);
  EXPECT_NE(At(i, 0).flags & ParticleFlags::kDead, 0u);
}

TEST_F(ParticleCollisionTest, WorldWorkStaysWithinTheFramesBudget) {
  TestWorld world;
  ParticleEffectInstance* i = Falling(100, false, true);  // blocks of 32, 32, 32, 4
  i->collisionWorld = &world;
  manager_->PostAdvance();  // the particle box the query uses
  // Each full block costs 10 objects x 32 particles x 50 / 100 = 160.
  Particles::CollisionWork() = 600;
  manager_->QueueCollision(i, 0.1f, nullptr);
  EXPECT_EQ(world.queries, 1);
  EXPECT_EQ(i->hitCount, 10);
  EXPECT_EQ(Particles::CollisionWork().load(), 600 + 160 + 160 + 20);
  ASSERT_EQ(i->batches[0].contacts.size(), 4u);
  // The third block would have passed 1,000: its box stays empty.
  const bool ran[] = {true, true, false, true};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(i->batches[0].contacts[k].min[1] <= i->batches[0].contacts[k].max[1], ran[k]);
  }
  // The next frame's finalisation starts a new budget.
  manager_->CompleteFrame();
  manager_->PostAdvance();
  EXPECT_EQ(Particles::CollisionWork().load(), 0);
  // No objects found and no planes: nothing to do.
  world.objects_ = 0;
  manager_->QueueCollision(i, 0.1f, nullptr);
  EXPECT_EQ(Particles::CollisionWork().load(), 0);
}

}  // namespace
