// The manager's advance of instances and their children, the post-advance
// bounds, releases and finalisation, the frame number and the statistics
// line; and the animated plane and affector records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_maths.h"
#include "engine/particles/particles_log.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

using ParticleManagerTest = ParticleInstanceFixture;

TEST_F(ParticleManagerTest, PreWarmRunsAtMostFortyStepsACallInline) {
  ParticleEffectSource s = Simple(10);
  s.header.preWarmSeconds = 5.0f;  // 100 steps
  AffectorKey k{};
  s.affectors.push_back({AffectorDesc{}, {k, k}});
  s.affectors[0].desc.length = 1000.0f;
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  ASSERT_EQ(i->pendingSteps, 100);
  // A reservation without a queue: any job posted through it would fail.
  ParticleJobBlock reservation{nullptr, 32, 32 * 80, 32, 32 * 80};
  const struct {
    int32_t pending;
    float clock;
  } calls[] = {{60, 2.0f}, {20, 4.0f}, {0, 5.0f}};
  for (const auto& c : calls) {
    manager_->AdvanceInstance(i, 1.0f / 60, &reservation);
    EXPECT_EQ(i->pendingSteps, c.pending);
    EXPECT_NEAR(i->affectors[0].clock, c.clock, 1e-4f);
  }
  EXPECT_EQ(i->lifeTimer, 0.0f);  // pre-warm calls do not age the instance
  EXPECT_GT(i->emitters[0].liveCount, 40u);
}

struct Finished {
  static void Note(void* object, ParticleEffectInstance* instance) {
    auto* self = static_cast<Finished*>(object);
    ++self->calls;
    self->last = instance;
  }
  int calls = 0;
  ParticleEffectInstance* last = nullptr;
};

TEST_F(ParticleManagerTest, TheFinishedCallbackComesOnceTheParticlesAreGone) {
  Finished seen;
  ParticleEffectInstance* empty = Create(Load(Empty()));
  empty->finishedCallback = {&seen, &Finished::Note};
  empty->Start();
  manager_->AdvanceInstance(empty, 0.1f, nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.last, empty);

  // Timed out while emitting, but only once it has no particles.
  Finished timed;
  ParticleEffectInstance* i = Create(Load(Simple(0)));
  i->finishedCallback = {&timed, &Finished::Note};
  i->flags |= ParticleInstanceFlags::kTimed;
  i->lifeTimer = 0.15f;
  i->Start();
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  EXPECT_EQ(timed.calls, 0);
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  EXPECT_EQ(timed.calls, 1);
  // Stopped with particles left: the call comes once they have expired.
  Finished stopped;
  ParticleEffectInstance* j = Create(Load(Simple(10)));
  j->finishedCallback = {&stopped, &Finished::Note};
  j->Start();
  manager_->AdvanceInstance(j, 1.0f, nullptr);
  j->Stop();
  manager_->AdvanceInstance(j, 0.1f, nullptr);
  EXPECT_EQ(stopped.calls, 0);
  for (Particle& p : j->batches[0].blocks->particles) p.remainingLife = 0.05f;
  manager_->AdvanceInstance(j, 0.1f, nullptr);  // they expire
  EXPECT_EQ(stopped.calls, 0);
  manager_->AdvanceInstance(j, 0.1f, nullptr);
  EXPECT_EQ(stopped.calls, 1);
  // No object bound: no call.
  ParticleEffectInstance* silent = Create(Load(Empty()));
  silent->finishedCallback = {nullptr, &Finished::Note};
  silent->Start();
  manager_->AdvanceInstance(silent, 0.1f, nullptr);
}

TEST_F(ParticleManagerTest, TwentyExpiriesFillSixteenRecordsThenTheBufferGrows) {
  Load(Simple(0), "Spark");  // emits nothing, never finishes
  ParticleEffectSource s = Simple(20, 0.5f);
  s.materials[0].eventChild = "Spark";
  ParticleEffectInstance* i = Create(Load(s));
  ASSERT_EQ(i->eventCapacity, 16u);
  ASSERT_NE(i->batches[0].eventChild, nullptr);
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);  // 20 born
  ASSERT_EQ(i->batches[0].liveCount, 20u);
  i->Stop();
  manager_->AdvanceInstance(i, 1.0f, nullptr);  // 20 expire: 16 recorded
  EXPECT_EQ(i->batches[0].particleEventCount, 20u);
  manager_->AdvanceInstance(i, 1.0f, nullptr);  // 16 children
  EXPECT_EQ(i->eventCapacity, 20u);
  EXPECT_EQ(Children(i), 16u);
  EXPECT_EQ(i->firstChild->stopped, 0);
  // Stopped, they finish and the next step releases them.
  for (ParticleEffectInstance* c = i->firstChild; c != nullptr; c = c->next) c->Stop();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  EXPECT_EQ(Children(i), 0u);
  manager_->PostAdvance();
}

TEST_F(ParticleManagerTest, TheAttachmentBufferNeverOutgrowsWhatThePoolCanHold) {
  // A spawn count the pool could never place (a rate of four billion a
  // second) asks for records only up to the pool's particle slots.
  Load(Empty(), "Trail");
  ParticleEffectSource s = Simple(4.0e9f, 1.5f);
  s.materials[0].attachedChild = "Trail";
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  const uint64_t slots = uint64_t{Particles::Pool()->MaxBlocks()} * ParticleBlock::kParticles;
  for (int step = 0; step < 3; ++step) {
    manager_->AdvanceInstance(i, 1.0f, nullptr);
    EXPECT_LE(i->attachmentCapacity, (slots + 15) & ~uint64_t{15});
    EXPECT_NE(i->attachmentBuffer, nullptr);
    EXPECT_GT(i->attachmentCapacity, 0u);
  }
  i->Stop();
}

TEST_F(ParticleManagerTest, AnAttachedChildFollowsItsParticleAndIsReleasedAfterIt) {
  Load(Empty(), "Trail");
  ParticleEffectSource s = Simple(2, 1.5f);
  s.materials[0].attachedChild = "Trail";
  s.materials[0].desc.attachedVelocityFactor = 1.0f;
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);  // 2 born, 2 created records
  EXPECT_EQ(i->attachmentCapacity, 16u);
  i->Stop();
  manager_->AdvanceInstance(i, 0.25f, nullptr);  // children created
  ASSERT_EQ(Children(i), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    const Particle& p = i->batches[0].blocks->particles[k];
    ParticleEffectInstance* child = manager_->AttachedChild(p.link);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->attached, 1);
    EXPECT_EQ(child->parent, i);
  }
  // Moved records put each child where its particle was.
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  const Particle& p0 = i->batches[0].blocks->particles[0];
  ParticleEffectInstance* child0 = manager_->AttachedChild(p0.link);
  ASSERT_NE(child0, nullptr);
  EXPECT_NE(child0->position[1], 0.0f);
  // Finished (no emitters) but attached: kept while its particle lives.
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  EXPECT_EQ(Children(i), 2u);
  // The particles expire: removed records stop and free the children, and
  // the parent's next step releases them.
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  EXPECT_EQ(child0->attached, 0);
  manager_->AdvanceInstance(i, 0.1f, nullptr);
  EXPECT_EQ(Children(i), 0u);
  EXPECT_EQ(manager_->AttachedChild(1), nullptr);
  EXPECT_EQ(manager_->AttachedChild(2), nullptr);
  manager_->PostAdvance();
}

TEST_F(ParticleManagerTest, ALocalSpaceParentTurnsItsAttachedChildrenOnce) {
  Load(Empty(), "Trail");
  ParticleEffectSource s = Simple(2, 5.0f);
  s.header.space = 2;
  s.materials[0].attachedChild = "Trail";
  s.materials[0].desc.attachedVelocityFactor = 1.0f;
  ParticleEffectInstance* i = Create(Load(s));
  const float quarterZ[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  i->SetOrientation(quarterZ);
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  manager_->AdvanceInstance(i, 0.1f, nullptr);  // children created
  ASSERT_EQ(Children(i), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Particle& p = i->batches[0].blocks->particles[k];
    const ParticleEffectInstance* child = manager_->AttachedChild(p.link);
    ASSERT_NE(child, nullptr);
    // The child faces away from its particle's (constant) velocity, turned
    // by the parent's quarter turn about z: (x, y) -> (-y, x).
    const float l =
        std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
    const float want[3] = {p.velocity[1] / l, -p.velocity[0] / l, -p.velocity[2] / l};
    const particle_maths::Quat q{child->orientation[0], child->orientation[1], child->orientation[2],
                                 child->orientation[3]};
    const particle_maths::Vec3 y = particle_maths::Rotate({0, 1, 0}, q);
    EXPECT_NEAR(y.x, want[0], 1e-4f);
    EXPECT_NEAR(y.y, want[1], 1e-4f);
    EXPECT_NEAR(y.z, want[2], 1e-4f);
  }
}

TEST_F(ParticleManagerTest, PostAdvanceCountsParticlesAndFillsTheBuckets) {
  ParticleEffectSource s = Simple(10);
  s.emitters[0].batches.push_back({{{0, 1, 1, 0}}, 1, 1.0f});
  s.materials.push_back(s.materials[0]);
  s.materials[1].desc.kind = 1;
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  manager_->PostAdvance();
  const int32_t sprites = static_cast<int32_t>(i->batches[0].liveCount);
  const int32_t models = static_cast<int32_t>(i->batches[1].liveCount);
  ASSERT_GT(sprites, 0);
  ASSERT_GT(models, 0);
  EXPECT_EQ(i->spriteCount, sprites);
  EXPECT_EQ(i->modelCount, models);
  EXPECT_EQ(i->vertexCount, 4 * sprites);
  EXPECT_EQ(i->spriteBatchMask, 1u);
  EXPECT_EQ(manager_->particlesAdvanced.load(), sprites + models);
  ASSERT_EQ(i->buckets.size(), 1u);
  EXPECT_EQ(i->buckets[0].vertexCount, 4 * sprites);
  EXPECT_EQ(i->buckets[0].entries[0].liveBatchMask, 1u);
  EXPECT_LE(i->particleMin[1], i->particleMax[1]);
  EXPECT_LE(i->cullingMin[1], i->particleMin[1]);

  // While pre-warm steps are pending nothing is counted.
  i->pendingSteps = 3;
  manager_->PostAdvance();
  EXPECT_EQ(i->vertexCount, 0);
  EXPECT_EQ(manager_->particlesAdvanced.load(), 0);
}

TEST_F(ParticleManagerTest, ReleasedInstancesDieAtTheFrameFinalisation) {
  const ParticleEffectHeader* effect = Load(Simple(10));
  ParticleEffectInstance* a = Create(effect);
  Release(a);
  manager_->ReleaseInstance(a);  // once only
  EXPECT_TRUE(manager_->IsReleased(a));
  manager_->PostAdvance();
  EXPECT_FALSE(manager_->IsReleased(a));
  EXPECT_EQ(manager_->LiveCount(), 0u);
  manager_->CompleteFrame();

  // Deferred: only CompleteFrame destroys it.
  manager_->deferredFinalisation = 1;
  ParticleEffectInstance* b = Create(effect);
  Release(b);
  manager_->PostAdvance();
  EXPECT_TRUE(manager_->IsReleased(b));
  EXPECT_EQ(manager_->LiveCount(), 1u);
  manager_->CompleteFrame();
  EXPECT_EQ(manager_->LiveCount(), 0u);
}

TEST_F(ParticleManagerTest, TheFrameNumberSkipsZeroAndMovesOncePerFrame) {
  manager_->frameNumber = 0xFFFFFFFFu;
  manager_->ResetPassLists();
  EXPECT_EQ(manager_->frameNumber, 1u);
  manager_->ResetPassLists();
  manager_->PostAdvance();  // the lists were reset this frame
  EXPECT_EQ(manager_->frameNumber, 1u);
  manager_->CompleteFrame();
  manager_->PostAdvance();
  EXPECT_EQ(manager_->frameNumber, 2u);
}

TEST_F(ParticleManagerTest, TheStatisticsLine) {
  ParticleBlockPool* pool = Particles::Pool();
  ParticleBlock* taken[5];
  for (ParticleBlock*& b : taken) b = pool->Take();
  const struct {
    uint32_t total;
    const char* line;
    uint32_t stored;
  } cases[] = {
      {1358, "Particle Stats: Render/Advance/Alloc: 120 / 130 [160] Blocks: 5 / 1358 ;  Mem: 15 / 4095 KB ", 1358},
      {3, "Particle Stats: Render/Advance/Alloc: 120 / 130 [160] Blocks: 5 / 6 ;  Mem: 15 / 18 KB ", 6},
      // 0 blocks in total doubles from 1.
      {0, "Particle Stats: Render/Advance/Alloc: 120 / 130 [160] Blocks: 5 / 8 ;  Mem: 15 / 24 KB ", 8},
  };
  manager_->verticesRendered = 480;
  manager_->particlesAdvanced = 130;
  for (const auto& c : cases) {
    pool->SetTotal(c.total);
    EXPECT_EQ(std::string(manager_->StatisticsLine().Text()), c.line);
    EXPECT_EQ(pool->Total(), c.stored);
  }
  for (ParticleBlock* b : taken) pool->Return(b);
}

PlaneKey Key(float time, float y, float rotationZ) {
  PlaneKey k{};
  k.time = time;
  k.offset[1] = y;
  k.vector[0] = y;
  k.rotation[2] = std::sin(rotationZ / 2);
  k.rotation[3] = std::cos(rotationZ / 2);
  return k;
}

// A pool of two blocks at most: a runaway rate fills them and no more, and
// each effect held back by the ceiling is logged once.
TEST_F(ParticleManagerTest, TheBlockCeilingHoldsARunawayRateAndIsLoggedOncePerEffect) {
  delete manager_;
  Particles::ShutDown();
  Particles::StartUp(64 * 3104, nullptr, 2);
  Particles::SetEffectFinder(&Find);
  manager_ = new ParticleManager;
  TakeParticlesLogLines();
  ParticleEffectInstance* calm = Create(Load(Simple(10)));
  calm->Start();
  manager_->AdvanceInstance(calm, 0.1f, nullptr);
  EXPECT_TRUE(TakeParticlesLogLines().empty());  // below the ceiling: nothing to say
  Release(calm);
  manager_->PostAdvance();
  ASSERT_EQ(Particles::Pool()->Used(), 0u);

  const ParticleEffectHeader* runaway = Load(Simple(1e9f));
  ParticleEffectInstance* a = Create(runaway);
  a->Start();
  for (int k = 0; k < 3; ++k) manager_->AdvanceInstance(a, 1.0f / 60, nullptr);
  EXPECT_EQ(a->emitters[0].liveCount, 64u);
  EXPECT_EQ(Particles::Pool()->Used(), 2u);
  const std::vector<std::string> lines = TakeParticlesLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Particle '(unnamed)': the pool holds its ceiling of 2 blocks (\"Particles\"/\"MaxBlocks\"); fewer "
            "particles are spawned");
  // A second instance of the same effect says nothing more; another effect
  // held back is reported in its turn.
  ParticleEffectInstance* b = Create(runaway);
  b->Start();
  manager_->AdvanceInstance(b, 1.0f / 60, nullptr);
  EXPECT_EQ(b->emitters[0].liveCount, 0u);
  EXPECT_TRUE(TakeParticlesLogLines().empty());
  ParticleEffectInstance* c = Create(Load(Simple(2e9f)));
  c->Start();
  manager_->AdvanceInstance(c, 1.0f / 60, nullptr);
  EXPECT_EQ(TakeParticlesLogLines().size(), 1u);
}

TEST_F(ParticleManagerTest, PlanesAnimateBetweenKeysAndFaceAlongTheirRotation) {
  ParticleEffectSource s = Simple(0);
  const float quarter = 1.5707964f;
  ParticlePlaneSource moving{PlaneDesc{}, {Key(0, 0, quarter), Key(1, 4, quarter)}};
  moving.desc.length = 2.0f;
  moving.desc.looping = 1;
  ParticlePlaneSource still{PlaneDesc{}, {Key(0, 3, quarter)}};
  ParticlePlaneSource instant{PlaneDesc{}, {Key(0, 1, 0), Key(1, 9, 0)}};  // duration 0
  s.planes = {moving, still, instant};
  for (ParticlePlaneSource& plane : s.planes) plane.desc.follows = 1;
  ParticleEffectInstance* i = Create(Load(s));
  ASSERT_EQ(i->planeCount, 3u);
  const float at[3] = {10, 0, 0};
  i->SetPosition(at);
  // Turned a quarter about x: the planes' z normal becomes -y... then the
  // keys' quarter about z.
  const float turn[4] = {std::sin(quarter / 2), 0, 0, std::cos(quarter / 2)};
  i->SetOrientation(turn);
  for (int step = 0; step < 3; ++step) {
    for (uint32_t k = 0; k < 3; ++k) i->planes[k].Advance(0.5f);
  }
  const PlaneRecord& m = i->planes[0];
  EXPECT_EQ(m.animated, 1);
  EXPECT_NEAR(m.offset[1], 3.0f, 1e-5f);  // t = 1.5 / 2
  EXPECT_NEAR(m.vector[0], 3.0f, 1e-5f);
  // World point: position + offset turned by the orientation (y -> z).
  EXPECT_NEAR(m.worldPoint[0], 10.0f, 1e-5f);
  EXPECT_NEAR(m.worldPoint[2], 3.0f, 1e-5f);
  // The still plane's rotation is applied once, however many steps ran:
  // the normal is z turned about z (still z), then about x: -y.
  const PlaneRecord& p = i->planes[1];
  EXPECT_EQ(p.animated, 0);
  EXPECT_NEAR(p.normal[0], 0.0f, 1e-5f);
  EXPECT_NEAR(p.normal[1], -1.0f, 1e-5f);
  EXPECT_NEAR(p.normal[2], 0.0f, 1e-5f);
  // Zero duration: stays at its first key.
  EXPECT_NEAR(i->planes[2].offset[1], 1.0f, 1e-6f);
  // The loop restarts at the end.
  i->planes[0].Advance(0.5f);
  EXPECT_EQ(i->planes[0].time, 0.0f);
}

TEST_F(ParticleManagerTest, AffectorsAnimateTheirPlaceAxisAndStrength) {
  ParticleEffectSource s = Simple(0);
  AffectorKey a{}, b{};
  b.time = 1.0f;
  b.position[0] = 4;
  a.axis[1] = 1;
  b.axis[0] = 1;
  a.strength[0] = 10;
  a.strength[1] = 20;
  b.strength[0] = 30;
  b.strength[1] = 60;
  s.affectors.push_back({AffectorDesc{}, {a, b}});
  s.affectors[0].desc.length = 2.0f;
  s.affectors[0].desc.looping = 1;
  s.affectors[0].desc.followsPosition = 1;
  ParticleEffectInstance* i = Create(Load(s));
  const float at[3] = {0, 5, 0};
  i->SetPosition(at);
  AffectorRecord& r = i->affectors[0];
  r.randomFactor = 0.5f;
  r.Advance(1.0f);  // t = 0.5
  EXPECT_NEAR(r.position[0], 2.0f, 1e-6f);
  EXPECT_NEAR(r.position[1], 5.0f, 1e-6f);
  EXPECT_NEAR(r.axis[0], 0.5f, 1e-6f);
  EXPECT_NEAR(r.axis[1], 0.5f, 1e-6f);
  EXPECT_NEAR(r.strength, 20.0f + 0.5f * (40.0f - 20.0f), 1e-5f);
  r.Advance(1.0f);  // t = 1 loops back to 0
  EXPECT_NEAR(r.position[0], 0.0f, 1e-6f);
  EXPECT_NEAR(r.clock, 0.0f, 1e-6f);
}

}  // namespace

namespace {

TEST_F(ParticleManagerTest, StepsAndPostAdvanceRunAsJobsBehindTheAdvanceFence) {
  ASSERT_TRUE(JobSystem::Init(2));
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("ParticleManagerTest", 1u << 16, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  manager_->SetJobQueue(queue);
  const ParticleEffectHeader* effect = Load(Simple(10));
  std::vector<ParticleEffectInstance*> instances;
  for (int k = 0; k < 40; ++k) {  // two post-advance runs
    instances.push_back(Create(effect));
    instances.back()->Start();
  }
  // The 64-bit payload and its charge.
  static_assert(sizeof(ParticleAdvancePayload) == 88);
  EXPECT_EQ(ParticleJobBlock::ChargeOf(sizeof(ParticleAdvancePayload)), 128u);
  ParticleJobBlock reservation{queue, 32, 32 * 128, 32, 32 * 128};
  for (ParticleEffectInstance* i : instances) manager_->AdvanceInstance(i, 1.0f, &reservation);
  EXPECT_EQ(reservation.recordsLeft, 24u);
  queue->Publish();
  manager_->SetAdvanceFence(queue->CloseBatch());
  manager_->PostAdvance();
  EXPECT_EQ(manager_->AdvanceFence(), 0u);  // waited for at the finalisation
  EXPECT_EQ(manager_->particlesAdvanced.load(), 400);
  for (ParticleEffectInstance* i : instances) EXPECT_EQ(i->spriteCount, 10);
  for (ParticleEffectInstance* i : instances) Release(i);
  manager_->CompleteFrame();
  manager_->PostAdvance();
  EXPECT_EQ(manager_->LiveCount(), 0u);
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Shutdown();
}

}  // namespace
