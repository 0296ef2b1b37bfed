// Effect instances: set-up from the description, pre-warm, placement,
// stopping, transforms, the finished state and the small queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_maths.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

using ParticleEffectInstanceTest = ParticleInstanceFixture;

// A step is a twentieth of a second. A negative time gives as many steps as the same positive one
// here, NaN and infinity give none, and 1e30 seconds, far beyond the integer's range, stops at the
// largest int32_t.
TEST(ParticlePreWarmStepsTest, SecondsBecomeStepsRoundedToEvenAndBounded) {
  const struct {
    float seconds;
    int32_t steps;
  } cases[] = {
      {1.0f, 20},
      {0.025f, 0},  // 0.5 rounds to even
      {0.075f, 2},  // 1.5 rounds to even
      {-1.0f, 20},
      {0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {1e30f, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ParticlePreWarmSteps(c.seconds), c.steps);
  }
}

// Start works the steps out afresh each time instead of adding to what is pending: 1 s at the
// scale 0.025 is half a step, which rounds to 0 and replaces the 20 from the first call.
TEST_F(ParticleEffectInstanceTest, StartTakesThePreWarmTimesItsScale) {
  ParticleEffectSource s = Simple(10);
  s.header.preWarmSeconds = 1.0f;
  ParticleEffectInstance* i = Create(Load(s));
  EXPECT_EQ(i->stopped, 1);
  i->Start();
  EXPECT_EQ(i->pendingSteps, 20);
  EXPECT_EQ(i->stopped, 0);
  // No time has been advanced yet, so the emitter has only left its finished state and emits
  // nothing so far.
  EXPECT_EQ(i->emitters[0].timing, EmitterTiming::kWaiting);
  i->preWarmScale = 0.025f;
  i->Start();
  EXPECT_EQ(i->pendingSteps, 0);
}

TEST_F(ParticleEffectInstanceTest, SetUpBindsEmittersBatchesAndBuckets) {
  ParticleEffectSource s = Simple(10);
  // A second emitter with two batches: one on layer 1 and sorted by its
  // emitter, one model batch.
  ParticleEmitterSource e = s.emitters[0];
  e.name = "Second";
  e.desc.sorted = 1;
  // The shares 1 and 3 are relative weights. They become running percentages within the emitter: 1
  // of 4 gives 25, and the last batch must reach 100.
  e.batches = {{{{0, 1, 1, 0}}, 1, 1.0f}, {{{0, 1, 1, 0}}, 2, 3.0f}};
  s.emitters.push_back(e);
  s.materials.push_back(s.materials[0]);
  s.materials[1].desc.renderLayer = 1;
  s.materials.push_back(s.materials[0]);
  s.materials[2].desc.kind = 1;
  s.header.sortMode = 1;
  ParticleEffectInstance* i = Create(Load(s));
  ASSERT_EQ(i->emitterCount, 2u);
  ASSERT_EQ(i->batchCount, 3u);
  EXPECT_TRUE(manager_->IsLive(i));
  EXPECT_EQ(i->emitters[0].batchMask, 0b001u);
  // Batch numbers run through the whole instance, not per emitter: the first emitter owns bit 0,
  // the second bits 1 and 2, and its batch pointer therefore starts at the instance's batch 1.
  EXPECT_EQ(i->emitters[1].batchMask, 0b110u);
  EXPECT_EQ(i->emitters[1].firstBatch, 1u);
  EXPECT_EQ(i->emitters[1].batches, &i->batches[1]);
  EXPECT_EQ(i->batches[1].cumulativeShare, 25u);
  EXPECT_EQ(i->batches[2].cumulativeShare, 100u);
  EXPECT_EQ(i->flags & 0xFFu,
            ParticleInstanceFlags::kSprites | ParticleInstanceFlags::kModels | ParticleInstanceFlags::kWorldSpace);
  EXPECT_EQ(i->finite, 0);
  // Layer 0 unsorted {batch 0}; layer 0 sorted {batch 2}; layer 1 sorted
  // {batch 1}: in layer, then sorted order.
  ASSERT_EQ(i->buckets.size(), 3u);
  const struct { uint32_t sorted, mask, layer; } buckets[] = {{0, 0b001, 0}, {1, 0b100, 0}, {1, 0b010, 1}};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(i->buckets[k].sorted, buckets[k].sorted);
    // No two of these batches agree in both layer and sorting, so none are merged and every bucket
    // has a single entry.
    ASSERT_EQ(i->buckets[k].entries.size(), 1u);
    EXPECT_EQ(i->buckets[k].entries[0].batchMask, buckets[k].mask);
    EXPECT_EQ(i->buckets[k].entries[0].renderLayer, buckets[k].layer);
  }
  EXPECT_EQ(i->FindEmitter("Second"), &i->emitters[1]);
  // The lookup is by exact case, and a name that is not found gives null.
  EXPECT_EQ(i->FindEmitter("second"), nullptr);
}

// The last case uses a space value other than 0, 1 and 2 and falls back to world space. Of the
// modes tried, only 1 makes the instance finite.
TEST_F(ParticleEffectInstanceTest, TheDescriptionsSpaceAndCycleModeSetTheFlags) {
  const struct {
    int32_t space;
    int32_t mode;
    uint32_t flag;
    uint8_t finite;
  } cases[] = {
      {1, 1, ParticleInstanceFlags::kScreenSpace, 1},
      {2, 0, ParticleInstanceFlags::kLocalSpace, 0},
      {0, 2, ParticleInstanceFlags::kWorldSpace, 0},
      {7, 1, ParticleInstanceFlags::kWorldSpace, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    ParticleEffectSource s = Simple(10);
    s.header.space = c.space;
    s.emitters[0].desc.emissionMode = c.mode;
    ParticleEffectInstance* i = Create(Load(s));
    // The mask keeps the three space bits, so equality also proves that the other two spaces are
    // not set.
    EXPECT_EQ(i->flags & 0xE0u, c.flag);
    EXPECT_EQ(i->finite, c.finite);
  }
}

// The length of the direction does not matter, and a zero or NaN direction leaves y pointing up.
// Straight down is the special case where the turn is 180 degrees and its axis is not determined
// by the two directions. All cases share one instance, so each direction must replace the last
// one, not add to it.
TEST_F(ParticleEffectInstanceTest, SetDirectionTurnsTheYAxisOntoTheDirection) {
  ParticleEffectInstance* i = Create(Load(Simple(10)));
  const struct {
    float d[3];
    float y[3];
  } cases[] = {
      {{0, 0, 0}, {0, 1, 0}}, {{std::nanf(""), 1, 0}, {0, 1, 0}}, {{3, 0, 0}, {1, 0, 0}}, {{0, -2, 0}, {0, -1, 0}},
      {{0, 0, 5}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y[0] + 2 * c.y[1] + 4 * c.y[2]);
    i->SetDirection(c.d);
    const particle_maths::Quat q{i->orientation[0], i->orientation[1], i->orientation[2], i->orientation[3]};
    const particle_maths::Vec3 y = particle_maths::Rotate({0, 1, 0}, q);
    EXPECT_NEAR(y.x, c.y[0], 1e-5f);
    EXPECT_NEAR(y.y, c.y[1], 1e-5f);
    EXPECT_NEAR(y.z, c.y[2], 1e-5f);
    // The emitters hold their own copy of the orientation, which has to be updated by the setter
    // itself, as no step runs in between.
    EXPECT_EQ(std::memcmp(i->emitters[0].orientation, i->orientation, 16), 0);
  }
}

// Half a second into a delay of two there are no particles, yet the waiting emitter keeps the
// instance unfinished. Stop removes that reason and so finishes it at once.
TEST_F(ParticleEffectInstanceTest, StoppingDuringTheDelayFinishesOnceTheParticlesAreGone) {
  ParticleEffectSource s = Simple(10, 0.5f);
  s.emitters[0].desc.startDelay = 2.0f;
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  manager_->AdvanceInstance(i, 0.5f, nullptr);
  EXPECT_FALSE(i->IsFinished());
  i->Stop();
  EXPECT_TRUE(i->IsFinished());

  // With live particles it waits for them to expire.
  ParticleEffectInstance* j = Create(Load(Simple(10, 0.5f)));
  j->Start();
  manager_->AdvanceInstance(j, 1.0f, nullptr);
  // Without live particles Stop would finish this instance immediately, as it did the first one,
  // and the wait could not be seen.
  ASSERT_GT(j->emitters[0].liveCount, 0u);
  j->Stop();
  EXPECT_FALSE(j->IsFinished());
  manager_->AdvanceInstance(j, 1.0f, nullptr);
  EXPECT_TRUE(j->IsFinished());
}

TEST_F(ParticleEffectInstanceTest, AFiniteInstanceStaysFinished) {
  ParticleEffectSource s = Simple(10);
  s.emitters[0].desc.emissionMode = 1;
  ParticleEffectInstance* i = Create(Load(s));
  EXPECT_EQ(i->finite, 1);
  EXPECT_TRUE(i->IsFinished());  // created stopped: every emitter finished
  // Forcing the emitter back to emitting shows that a finite instance's answer no longer follows
  // its emitters, whereas the same change below makes the endless instance unfinished again.
  i->emitters[0].timing = EmitterTiming::kEmitting;
  EXPECT_TRUE(i->IsFinished());
  // Not so for an instance that emits for ever.
  ParticleEffectInstance* j = Create(Load(Simple(10)));
  EXPECT_TRUE(j->IsFinished());
  j->emitters[0].timing = EmitterTiming::kEmitting;
  EXPECT_FALSE(j->IsFinished());
}

TEST_F(ParticleEffectInstanceTest, TransformByMovesWhatTheSpaceAllows) {
  // Rotation of 90 degrees about z and a move by (10, 0, 0).
  const float turn[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  // Vectors are rows and the move is in the last row: (1, 0, 0) turns to (0, 1, 0) and then moves
  // to (10, 1, 0). The quaternion and the matrix are passed separately and must describe the same
  // rotation.
  const float m[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
  const float start[3] = {1, 0, 0};
  const struct {
    int32_t space;
    float position[3];
    // Screen space ignores the transform, local space moves the instance alone, and world space
    // must move the living particles too, since their positions do not follow the instance.
    bool particlesMove;
  } cases[] = {{1, {1, 0, 0}, false}, {2, {10, 1, 0}, false}, {0, {10, 1, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    ParticleEffectSource s = Simple(10);
    s.header.space = c.space;
    ParticleEffectInstance* i = Create(Load(s));
    i->SetPosition(start);
    i->Start();
    manager_->AdvanceInstance(i, 0.5f, nullptr);
    ASSERT_GT(i->batches[0].liveCount, 0u);
    Particle& p = i->batches[0].blocks->particles[0];
    // p refers to the particle inside the block, so its values are copied before the transform
    // overwrites them.
    const float before[3] = {p.position[0], p.position[1], p.position[2]};
    const float velocityBefore[3] = {p.velocity[0], p.velocity[1], p.velocity[2]};
    i->TransformBy(turn, m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(i->position[k], c.position[k], 1e-5f);
    if (c.particlesMove) {
      EXPECT_NEAR(p.position[0], -before[1] + 10, 1e-4f);
      EXPECT_NEAR(p.position[1], before[0], 1e-4f);
      // A velocity is turned but not moved: the 10 added to the position must not appear here.
      EXPECT_NEAR(p.velocity[0], -velocityBefore[1], 1e-4f);
      EXPECT_NEAR(p.velocity[1], velocityBefore[0], 1e-4f);
    } else {
      EXPECT_EQ(p.position[0], before[0]);
      EXPECT_EQ(p.position[1], before[1]);
    }
    if (c.space == 2) {
      // Local space keeps its rotation rows with the orientation.
      EXPECT_NEAR(i->rows[0][1], 1.0f, 1e-5f);
      EXPECT_NEAR(i->rows[1][0], -1.0f, 1e-5f);
    }
  }
}

TEST_F(ParticleEffectInstanceTest, AFirstPlacementSpawnsWhereTheInstanceIsAndALaterMoveSpreadsAlongThePath) {
  ParticleEffectInstance* i = Create(Load(Simple(100)));  // speed 1
  const float far[3] = {100, 0, 0};
  i->SetPosition(far);
  i->Start();
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  // At least two particles are needed, or a spread along a path could not show.
  ASSERT_GT(i->batches[0].liveCount, 1u);
  for (uint32_t k = 0; k < i->batches[0].blocks->liveCount; ++k) {
    // At speed 1 a particle travels at most 0.1 in this step, well inside the tolerance. Had the
    // first placement counted as a move from the origin, the spawns would lie anywhere between 0
    // and 100.
    EXPECT_NEAR(i->batches[0].blocks->particles[k].position[0], 100.0f, 1.0f) << k;
  }
  // A move between steps: the emitter's path runs from where it was.
  EXPECT_EQ(i->emitters[0].previousPosition[0], 100.0f);
  const float next[3] = {110, 0, 0};
  // Setting the position changes only the current end of the path; the previous end stays at 100,
  // so the next spawns can be spread from 100 to 110.
  i->SetPosition(next);
  EXPECT_EQ(i->emitters[0].previousPosition[0], 100.0f);
  EXPECT_EQ(i->emitters[0].currentPosition[0], 110.0f);
}

TEST_F(ParticleEffectInstanceTest, SettersReachEveryEmitterAndBatch) {
  ParticleEffectSource s = Simple(10);
  s.emitters.push_back(s.emitters[0]);
  s.emitters[1].desc.externalAcceleration = 1;
  ParticleEffectInstance* i = Create(Load(s));
  const float v[3] = {1, 2, 3};
  i->SetVelocity(v);
  i->SetScale(v);
  i->SetSpeedScale(2.0f);
  i->SetExternalAcceleration(v);
  const uint8_t colour[4] = {1, 2, 3, 4};
  i->SetTint(colour, true);
  // Each emitter here has one batch, so k serves as the index of both.
  for (uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::memcmp(i->emitters[k].inheritedVelocity, v, 12), 0);
    EXPECT_EQ(std::memcmp(i->emitters[k].shapeScale, v, 12), 0);
    EXPECT_EQ(i->emitters[k].speedScale, 2.0f);
    EXPECT_EQ(std::memcmp(i->batches[k].tint, colour, 4), 0);
    EXPECT_EQ(i->batches[k].tintSet, 1);
  }
  // Only the emitter that accepts it takes the external acceleration.
  EXPECT_EQ(i->emitters[0].externalAcceleration[0], 0.0f);
  EXPECT_EQ(i->emitters[1].externalAcceleration[0], 1.0f);
  // A child takes its parent's tint.
  const float at[3] = {}, up[3] = {0, 1, 0};
  ParticleEffectInstance* child = i->CreateChild(at, up, i->description, false);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->tintSet, 1);
  EXPECT_EQ(std::memcmp(child->batches[0].tint, colour, 4), 0);
  // A child runs from its creation without a call to Start, but the manager does not list it as a
  // live instance.
  EXPECT_FALSE(manager_->IsLive(child));
  EXPECT_EQ(child->stopped, 0);
}

TEST_F(ParticleEffectInstanceTest, ScaledBoundsAndNearestPoints) {
  ParticleEffectInstance* i = Create(Load(Simple(10)));
  const float lo[4] = {-1.25f, 2.0f, 3.0f, 0.1f}, hi[4] = {1.75f, 4.0f, 5.0f, 0.3f};
  float a[4], b[4];
  i->ScaleBounds(a, b, lo, hi);
  // Before a scale is set the corners come back byte for byte, the fourth component included.
  EXPECT_EQ(std::memcmp(a, lo, 16), 0);
  EXPECT_EQ(std::memcmp(b, hi, 16), 0);
  i->uniformRenderingScale = 2.0f;
  i->ScaleBounds(a, b, lo, hi);  // world space: both corners scaled
  EXPECT_EQ(a[0], -2.5f);
  EXPECT_EQ(b[1], 8.0f);
  // The centre in x is 0.25 and the half width 1.5. Doubling only the half width gives 0.25 - 3 =
  // -2.75 and 0.25 + 3 = 3.25.
  i->flags = ParticleInstanceFlags::kLocalSpace;  // about the centre
  i->ScaleBounds(a, b, lo, hi);
  EXPECT_EQ(a[0], -2.75f);
  EXPECT_EQ(b[0], 3.25f);

  // A 10 x 40 x 10 bucket box answers the clamped point.
  ParticleRenderBucket& bucket = i->buckets[0];
  const float m[4] = {0, 0, 0, 0}, M[4] = {10, 40, 10, 0};
  std::memcpy(bucket.boundsMin, m, 16);
  std::memcpy(bucket.boundsMax, M, 16);
  const float p[4] = {20, -5, 5, 0};
  float out[4];
  // The instance was never started and has no particles, so the answer can come only from the box:
  // 20 is clamped to 10, -5 to 0, and 5 already lies inside.
  i->NearestParticlePoint(p, 0, out);
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 5.0f);
}

TEST_F(ParticleEffectInstanceTest, NearestPointOfALargeBucketIsTheNearestParticle) {
  ParticleEffectInstance* i = Create(Load(Simple(10)));
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  ASSERT_EQ(i->batches[0].liveCount, 10u);
  // The argument is a mask of batches, not an index: 1 selects batch 0, and 2 selects a batch this
  // instance does not have.
  EXPECT_EQ(i->CountBatchParticles(1), 10u);
  EXPECT_EQ(i->CountBatchParticles(2), 0u);
  Particle& target = i->batches[0].blocks->particles[3];
  target.position[0] = 50;
  target.position[1] = 60;
  target.position[2] = 70;
  ParticleRenderBucket& bucket = i->buckets[0];
  // The 8 in the fourth component marks an answer taken from the box's centre; a particle's answer
  // has 0 there.
  const float m[4] = {-100, -100, -100, 8}, M[4] = {100, 100, 100, 8};
  std::memcpy(bucket.boundsMin, m, 16);
  std::memcpy(bucket.boundsMax, M, 16);
  const float p[4] = {51, 61, 71, 0};
  float out[4];
  i->NearestParticlePoint(p, 0, out);
  EXPECT_EQ(out[0], 50.0f);
  EXPECT_EQ(out[1], 60.0f);
  EXPECT_EQ(out[2], 70.0f);
  EXPECT_EQ(out[3], 0.0f);
  // Nothing nearer than the centre: the centre, its fourth component kept.
  const float q[4] = {1, 1, 1, 0};
  // The centre is about 1.7 from q, while an x of 1000 puts every particle at least 999 away, so
  // none can win.
  for (Particle& each : i->batches[0].blocks->particles) each.position[0] = 1000;
  i->NearestParticlePoint(q, 0, out);
  EXPECT_EQ(out[3], 8.0f);
}

TEST_F(ParticleEffectInstanceTest, DestroyingAnInstanceGivesItsBlocksBack) {
  ParticleEffectInstance* i = Create(Load(Simple(100)));
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  const float at[3] = {}, up[3] = {0, 1, 0};
  ParticleEffectInstance* child = i->CreateChild(at, up, i->description, false);
  // Only the parent is advanced; the child gets its particles through it.
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  ASSERT_GT(child->batches[0].liveCount, 0u);
  // A hundred particles fill four blocks of 32, so more than four in use means the child holds
  // blocks as well.
  EXPECT_GT(Particles::Pool()->Used(), 4u);
  Release(i);
  // The counts are checked only after this call has followed the release. The child is never
  // released by itself, so its blocks must come back with its parent's.
  manager_->PostAdvance();
  EXPECT_FALSE(manager_->IsLive(i));
  EXPECT_EQ(Particles::Pool()->Used(), 0u);
}

}  // namespace
