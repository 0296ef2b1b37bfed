// The emitter advance over real blocks from the pool: shares, spawn
// distribution, block reservation, ageing, compaction and events.
#include <gtest/gtest.h>

#include <vector>

#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_system.h"
#include "src/core/maths/scalar_functions.h"
#include "tests/engine/particles/particle_fixture.h"

namespace {

std::vector<uint32_t> gKernelCalls;

// Every sample at the emitter's position, moving up.
void CountingKernel(const float now[3], const float*, const float*, SpawnSample* out, uint32_t n, const EmitterDesc&,
                    const float*, const float*, const float*) {
  gKernelCalls.push_back(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = SpawnSample{{now[0], now[1], now[2]}, {0, 1, 0}};
}

class EmitterAdvanceTest : public ParticleEffectFixture {
 protected:
  void SetUp() override {
    ParticleEffectFixture::SetUp();
    SimdRandom::SetSeed(99);
    Particles::StartUp(64 * sizeof(ParticleBlock), nullptr, maxBlocks_);
    gKernelCalls.clear();
  }
  void TearDown() override {
    state_.FreeParticles();
    Particles::ShutDown();
    ParticleEffectFixture::TearDown();
  }

  // One continuous emitter of rate (particles per second) over batches with
  // the given weights; material 0 spawns, material 1 does not; material 2
  // has a particle-event child. Particles live `life` seconds.
  void Build(float rate, std::vector<float> weights, std::vector<uint32_t> materials, float life = 10.0f) {
    ParticleEffectSource s;
    ParticleEmitterSource e;
    e.desc.spawns = 1;
    EmitterKey k{};
    k.rate = rate;
    e.keys = {k};
    for (size_t i = 0; i < weights.size(); ++i) e.batches.push_back({{{0, 1, 1, 0}}, materials[i], weights[i]});
    s.emitters.push_back(e);
    for (int i = 0; i < 3; ++i) {
      ParticleMaterialSource m;
      ColourKey ck{};
      ck.size[0] = ck.size[1] = 1.0f;
      m.colourKeys = {ck};
      m.desc.life[0] = m.desc.life[1] = life;
      m.desc.collisionChance = 1.0f;
      m.desc.spawns = i != 1 ? 1 : 0;
      if (i == 2) m.eventChild = "StandInBurst";
      s.materials.push_back(m);
    }
    Load(s);
    ASSERT_TRUE(FixUp()) << message_.Text();
    const EmitterDesc* desc = header_->emitters.Get();
    batches_ = std::vector<ParticleBatch>(desc->batchCount);
    const ParticleMaterialDesc* first = header_->materials.Get();
    for (uint32_t i = 0; i < desc->batchCount; ++i) {
      batches_[i].description = &desc->batches.Get()[i];
      batches_[i].materialIndex = static_cast<uint32_t>(desc->batches.Get()[i].material.Get() - first);
      batches_[i].spawns = desc->batches.Get()[i].material->spawns;
    }
    state_.owner = reinterpret_cast<const ParticleEffectInstance*>(this);
    state_.BindDescription(desc, batches_.data());
    state_.timing = EmitterTiming::kWaiting;
    state_.kernel = CountingKernel;
    state_.ComputeShares();
    tables_.materials = first;
    tables_.colourKeys = first->colourKeys.Get();
    tables_.frames = first->frames.Get();
  }

  // DistributeSpawns, ReserveBlocks, Advance.
  void Step(float dt) {
    state_.DistributeSpawns(dt);
    for (ParticleBatch& b : batches_) EmitterState::ReserveBlocks(b);
    ParticleAdvanceOutput out{events_, 16, nullptr, 0};
    state_.Advance(dt, tables_, false, &out);
    eventsLeft_ = out.eventCapacity;
  }

  uint32_t maxBlocks_ = 0;
  EmitterState state_;
  std::vector<ParticleBatch> batches_;
  ParticleTables tables_;
  ParticleEventRecord events_[16];
  uint32_t eventsLeft_ = 0;
};

TEST_F(EmitterAdvanceTest, EqualSharesSplitTenSpawnsFourThreeThree) {
  Build(10.0f, {1, 1, 1}, {0, 0, 0});
  EXPECT_EQ(batches_[0].cumulativeShare, 33u);
  EXPECT_EQ(batches_[1].cumulativeShare, 66u);
  EXPECT_EQ(batches_[2].cumulativeShare, 100u);
  state_.DistributeSpawns(1.0f);
  EXPECT_EQ(state_.spawnCount, 10u);
  EXPECT_EQ(batches_[0].spawnCount, 4u);
  EXPECT_EQ(batches_[1].spawnCount, 3u);
  EXPECT_EQ(batches_[2].spawnCount, 3u);
  EXPECT_EQ(batches_[0].shareRemainder, 30u);
  EXPECT_EQ(batches_[1].shareRemainder, 130u);
  EXPECT_EQ(batches_[2].shareRemainder, 140u);
}

TEST_F(EmitterAdvanceTest, ABatchThatMayNotSpawnGivesUpItsShare) {
  Build(10.0f, {1, 1}, {0, 1});
  state_.DistributeSpawns(1.0f);
  EXPECT_EQ(batches_[1].spawnCount, 0u);
  EXPECT_EQ(state_.spawnCount, 5u);
  // The five the silent batch would have had are left over; the enabled
  // batch's first whole hundred (the 100 it starts with) places one of
  // them, the silent batch's hundred uses up another, the rest are lost.
  EXPECT_EQ(batches_[0].spawnCount, 6u);
  EXPECT_EQ(batches_[0].shareRemainder, 0u);
  EXPECT_EQ(batches_[1].shareRemainder, 0u);
}

TEST_F(EmitterAdvanceTest, FortySpawnsTakeTwoBlocksAndTwoKernelCalls) {
  Build(40.0f, {1}, {0});
  Step(1.0f);
  EXPECT_EQ(gKernelCalls, (std::vector<uint32_t>{32, 8}));
  EXPECT_EQ(batches_[0].blockCount, 2u);
  EXPECT_EQ(batches_[0].liveCount, 40u);
  EXPECT_EQ(state_.liveCount, 40u);
  EXPECT_EQ(batches_[0].blocks->liveCount, 32u);
  EXPECT_EQ(batches_[0].blocks->next->liveCount, 8u);
  EXPECT_EQ(batches_[0].spare, nullptr);
  EXPECT_EQ(Particles::Pool()->Used(), 2u);
  // Bounds: raw positions at the emitter, moved up by their first step.
  EXPECT_GT(state_.boundsMax[1], 0.0f);
  state_.FreeParticles();
  EXPECT_EQ(Particles::Pool()->Used(), 0u);
  EXPECT_EQ(batches_[0].blockCount, 0u);
}

TEST_F(EmitterAdvanceTest, ASilentEmitterAgesAndMovesButNeverSpawns) {
  Build(40.0f, {1}, {0}, 1.5f);
  Step(1.0f);
  const float y = batches_[0].blocks->particles[0].position[1];
  state_.spawning = 0;
  Step(0.25f);
  EXPECT_EQ(batches_[0].liveCount, 40u);
  EXPECT_GT(batches_[0].blocks->particles[0].position[1], y);
  // Their life runs out: all expire, none replaced, the blocks go spare.
  Step(1.0f);
  EXPECT_EQ(batches_[0].liveCount, 0u);
  EXPECT_EQ(gKernelCalls.size(), 2u);
  EXPECT_NE(batches_[0].spare, nullptr);
  EmitterState::FreeSpareBlocks(batches_[0]);
  EXPECT_EQ(batches_[0].blocks, nullptr);
  EXPECT_EQ(Particles::Pool()->Used(), 0u);
}

TEST_F(EmitterAdvanceTest, ExpiredParticlesAreReplacedInPlaceThenTheBlockIsCompacted) {
  Build(10.0f, {1}, {0}, 1.5f);
  Step(1.0f);  // 10 particles of 1.5 s
  ParticleBlock* block = batches_[0].blocks;
  // Make slots 2 and 5 expire now.
  block->particles[2].remainingLife = 0.01f;
  block->particles[5].remainingLife = 0.01f;
  block->particles[7].link = 77;
  // One spawn this step: slot 2 is refilled, slot 5 is not, and what
  // follows moves down one slot.
  state_.rateMultiplier = 0.1f;
  Step(0.1f);
  EXPECT_EQ(batches_[0].liveCount, 9u);
  EXPECT_EQ(block->liveCount, 9u);
  EXPECT_NEAR(block->particles[2].remainingLife, 1.5f - 0.1f, 1e-3f);  // new
  EXPECT_EQ(block->particles[6].link, 77u);                            // moved down
}

TEST_F(EmitterAdvanceTest, AParticleWithADeathEffectLivesOneMoreStepFlaggedDead) {
  Build(2.0f, {1}, {2}, 0.5f);
  Step(0.5f);  // one... or two particles of 0.5 s
  const uint32_t born = batches_[0].liveCount;
  ASSERT_GT(born, 0u);
  state_.spawning = 0;
  Step(0.6f);  // they expire: recorded, flagged, kept
  EXPECT_EQ(batches_[0].particleEventCount, born);
  EXPECT_EQ(16 - eventsLeft_, born);
  EXPECT_EQ(batches_[0].liveCount, born);
  EXPECT_NE(batches_[0].blocks->particles[0].flags & ParticleFlags::kDead, 0u);
  Step(0.1f);  // and then free their slots
  EXPECT_EQ(batches_[0].liveCount, 0u);
  EXPECT_EQ(batches_[0].particleEventCount, 0u);
}

class ExhaustedPoolTest : public EmitterAdvanceTest {
 protected:
  ExhaustedPoolTest() { maxBlocks_ = 2; }
};

TEST_F(ExhaustedPoolTest, AHugeRateSpawnsOnlyWhatTheCeilingAllows) {
  Build(1e9f, {1}, {0});
  state_.DistributeSpawns(1.0f);
  EXPECT_EQ(state_.spawnCount, 1000000000u);
  EXPECT_FALSE(EmitterState::ReserveBlocks(batches_[0]));
  EXPECT_EQ(batches_[0].blockCount, 2u);
  ParticleAdvanceOutput out{};
  state_.Advance(1.0f, tables_, false, &out);
  EXPECT_EQ(batches_[0].liveCount, 64u);
  EXPECT_EQ(Particles::Pool()->Used(), 2u);
}

}  // namespace
