// A block's survivors stepped four at a time against the same step one
// particle after the other: every byte of the block and the boxes must
// agree, over short and gapped blocks, odd records (zero and non-finite
// lives, non-finite motion, stray key and frame indices, random half
// words and flags) and every material and affector mix the columns treat
// on their own.
#include "engine/particles/particle_block_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "engine/particles/particle_affector.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

AffectorRecord StepField(AffectorKind kind, float strength, float inner, float outer, float limit) {
  AffectorRecord a;
  a.kind = static_cast<int32_t>(kind);
  a.force = AffectorForceOf(a.kind);
  a.strength = strength;
  a.innerRadius = inner;
  a.outerRadius = outer;
  a.limit = limit;
  a.position[0] = 0.5f;
  return a;
}

class ParticleBlockStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys 1-4 are the material's; 0 and 5 lie outside it but inside the
    // table, where a stray key index reads.
    const float times[6] = {0.0f, 0.0f, 0.25f, 0.25f, 1.0f, 1.0f};  // a zero-length segment at 0.25
    for (int k = 0; k < 6; ++k) {
      ColourKey& key = keys_[k];
      key.time = times[k];
      key.size[0] = 0.5f + k;
      key.size[1] = 2.0f + 3 * k;
      key.valueA = 0.1f * k;
      key.valueB = 1.0f - 0.3f * k;
      key.spin[0] = -0.5f * k;
      key.spin[1] = 0.25f * k;
      for (int c = 0; c < 4; ++c) key.colour[c] = static_cast<uint8_t>(37 * k + 61 * c);
    }
    // Half way from key 3 to key 4 green is 127.5, a rounding tie.
    keys_[3].colour[1] = 255;
    keys_[4].colour[1] = 0;
    for (int f = 0; f < 8; ++f) frames_[f].startPhase = 0.2f * (f - 1);
    material_.firstKey = 1;
    material_.colourKeyCount = 4;
    material_.firstFrame = 2;
    material_.frameCount = 4;
    material_.loopingFrames = 1;
    material_.frameBlendWidth = 0.5f;
    material_.stretchDivisor = 3.0f;
    material_.stretchMinimum = 0.5f;
    material_.stretchMaximum = 4.0f;
    step_.dt = 1.0f / 60.0f;
    step_.acceleration[1] = -9.8f;
    step_.drag = 0.3f;
    step_.material = &material_;
    step_.keys = keys_;
    step_.frames = frames_;
    step_.extent = 1.4142135f;
  }

  // Seed 0: every ordinary particle the same age on the same key (half way
  // from key 3 to key 4), so whole groups share their keys; seed 4: groups
  // share a key that changes from group to group.
  void Fill(uint32_t seed) {
    std::memset(static_cast<void*>(&block_), 0, sizeof block_);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> any(-4.0f, 4.0f);
    const float odd[] = {kNan, kInf, -kInf, 0.0f, -0.0f, 1e-30f, 1e30f, 3.4e38f};
    const uint32_t flags[] = {ParticleFlags::kAtRest, ParticleFlags::kColourFixed, ParticleFlags::kFrameFixed,
                              ParticleFlags::kStretchBySpeed, ParticleFlags::kDead};
    for (uint32_t i = 0; i < ParticleBlock::kParticles; ++i) {
      Particle& p = block_.particles[i];
      for (float* v : {&p.position[0], &p.position[1], &p.position[2], &p.velocity[0], &p.velocity[1], &p.velocity[2],
                       &p.size, &p.valueA, &p.rotation, &p.frameBlend, &p.valueB, &p.stretch}) {
        *v = any(random);
      }
      p.remainingLife = 2.0f + any(random);
      p.initialLife = PackParticleHalf(6.0f);
      p.seed = PackParticleHalf(std::fabs(any(random)) / 4.0f);
      p.frameRate = PackParticleHalf(std::fabs(any(random)));
      p.framePhase = PackParticleHalf(std::fabs(any(random)) / 3.0f);
      p.keyIndex = static_cast<uint8_t>(random() % 6);
      p.frame = static_cast<uint8_t>(random() % 8);
      p.nextFrame = static_cast<uint8_t>(random() % 8);
      p.material = 3;
      p.link = static_cast<uint32_t>(random());
      for (int c = 0; c < 4; ++c) {
        p.colour[c] = static_cast<uint8_t>(random());
        p.shape[c] = static_cast<uint8_t>(random());
        p.axis[c] = static_cast<uint8_t>(random());
        p.side[c] = static_cast<uint8_t>(random());
      }
      for (uint32_t f : flags) p.flags |= random() % 3 == 0 ? f : 0u;
      if (seed == 0) {
        p.keyIndex = 3;
        p.initialLife = PackParticleHalf(8.0f);
        p.remainingLife = 3.0f + step_.dt;
      } else if (seed == 4) {
        // Each group of four on one key, the next group on the next.
        p.keyIndex = static_cast<uint8_t>(1 + (i / 4) % 4);
        p.initialLife = PackParticleHalf(8.0f);
        p.remainingLife = 7.0f;
      }
      // Every third particle carries an odd value in one of its columns.
      switch (i % 9) {
        case 0:
          p.initialLife = 0;  // zero life: the fraction divides by 0
          p.remainingLife = (i / 9) % 2 == 0 ? 0.0f : 1.0f;
          break;
        case 3:
          p.position[i % 3] = odd[i % std::size(odd)];
          p.velocity[(i + 1) % 3] = odd[(i + 3) % std::size(odd)];
          break;
        case 6:
          p.remainingLife = odd[i % std::size(odd)];
          p.rotation = odd[(i + 5) % std::size(odd)];
          p.framePhase = static_cast<uint16_t>(random());  // any half, 1.01 and beyond included
          p.frameRate = static_cast<uint16_t>(random());
          p.seed = static_cast<uint16_t>(random());
          break;
        default:
          break;
      }
    }
    // A particle at rest and one at the field's centre.
    block_.particles[4].flags |= ParticleFlags::kAtRest;
    std::memset(block_.particles[8].velocity, 0, sizeof block_.particles[8].velocity);
    std::memcpy(block_.particles[9].position, step_.affectors != nullptr ? step_.affectors[0].position : zero_, 12);
  }

  // Steps a copy of the filled block both ways and compares.
  void ExpectSameStep(const std::vector<uint8_t>& sources, const std::vector<uint8_t>& targets) {
    ParticleBlock columns;
    ParticleBlock single;
    std::memcpy(static_cast<void*>(&columns), &block_, sizeof block_);
    std::memcpy(static_cast<void*>(&single), &block_, sizeof block_);
    float boxColumns[4][4], boxSingle[4][4];
    for (int k = 0; k < 4; ++k) {
      for (int b = 0; b < 4; ++b) boxColumns[b][k] = boxSingle[b][k] = (b & 1) == 0 ? 3.4e38f : -3.4e38f;
    }
    const auto count = static_cast<uint32_t>(sources.size());
    StepKeptParticles(step_, columns, sources.data(), targets.data(), count, boxColumns);
    StepKeptParticlesOneByOne(step_, single, sources.data(), targets.data(), count, boxSingle);
    for (uint32_t i = 0; i < ParticleBlock::kParticles; ++i) {
      EXPECT_EQ(std::memcmp(&columns.particles[i], &single.particles[i], sizeof(Particle)), 0) << "slot " << i;
    }
    for (int b = 0; b < 4; ++b) {
      for (int k = 0; k < 3; ++k) {
        // Equal values (a zero may carry either sign).
        if (std::isnan(boxSingle[b][k])) {
          EXPECT_TRUE(std::isnan(boxColumns[b][k]));
        } else {
          EXPECT_EQ(boxColumns[b][k], boxSingle[b][k]) << "box " << b << " axis " << k;
        }
      }
    }
  }

  ParticleBlock block_;
  ColourKey keys_[6] = {};
  ParticleFrame frames_[8] = {};
  ParticleMaterialDesc material_ = {};
  ParticleBlockStep step_;
  float zero_[3] = {};
};

// Survivor lists: all in place, a short last group, gaps where particles
// died (moved down), in place around slots taken by new particles, and
// none.
struct SurvivorCase {
  const char* name;
  std::vector<uint8_t> sources, targets;
};

std::vector<SurvivorCase> SurvivorCases() {
  std::vector<SurvivorCase> cases;
  SurvivorCase all{"all 32 in place", {}, {}};
  SurvivorCase shortBlock{"29 in place", {}, {}};
  SurvivorCase gaps{"dead mid-block move down", {}, {}};
  SurvivorCase spawned{"in place around new slots", {}, {}};
  for (uint8_t i = 0; i < 32; ++i) {
    all.sources.push_back(i);
    all.targets.push_back(i);
    if (i < 29) {
      shortBlock.sources.push_back(i);
      shortBlock.targets.push_back(i);
    }
    if (i % 5 != 2 && i != 7) {
      gaps.targets.push_back(static_cast<uint8_t>(gaps.sources.size()));
      gaps.sources.push_back(i);
    }
    if (i % 3 != 0) {
      spawned.sources.push_back(i);
      spawned.targets.push_back(i);
    }
  }
  cases.push_back(all);
  cases.push_back(shortBlock);
  cases.push_back(gaps);
  cases.push_back(spawned);
  cases.push_back({"one moved down", {17}, {0}});
  cases.push_back({"none", {}, {}});
  return cases;
}

TEST_F(ParticleBlockStepTest, ColumnsMatchOneByOneForEveryMaterialAndAffectorMix) {
  std::vector<AffectorRecord> pointOnly = {StepField(AffectorKind::kPointField, -2, 0.2f, 100, 100)};
  // A field with a negative limit (the clamp's bounds cross), fields that
  // change the particle before and after a point field reads it, and a
  // constant push.
  AffectorRecord wrap = StepField(AffectorKind::kWrapBox, 0, 0, 2.5f, 100);
  std::vector<AffectorRecord> mixed = {wrap,
                                       StepField(AffectorKind::kPointField, 2, 0, 3, -1),
                                       StepField(AffectorKind::kOrbitField, 2, 0.1f, 50, 100),
                                       StepField(AffectorKind::kKillZone, 0, 1.5f, 10, 100),
                                       StepField(AffectorKind::kDirectionField, 1.5f, 0, 100, 100),
                                       StepField(AffectorKind::kPointField, 5, 0.5f, 4, 2)};
  struct MaterialCase {
    const char* name;
    int32_t alignment;
    uint16_t frameCount;
    uint8_t looping;
    float blendWidth;
    const std::vector<AffectorRecord>* affectors;
  } materials[] = {
      {"side from velocity, looping sheet, point field", 0, 4, 1, 0.5f, &pointOnly},
      {"aligned to its axis, sheet ends", 2, 4, 0, 0.0f, &mixed},
      {"one frame, no affectors", 4, 1, 1, 0.5f, nullptr},
      {"side from velocity, mixed affectors", 1, 4, 1, 2.0f, &mixed},
  };
  for (const auto& m : materials) {
    material_.alignment = m.alignment;
    material_.frameCount = m.frameCount;
    material_.loopingFrames = m.looping;
    material_.frameBlendWidth = m.blendWidth;
    step_.affectors = m.affectors != nullptr ? m.affectors->data() : nullptr;
    step_.affectorCount = m.affectors != nullptr ? static_cast<uint32_t>(m.affectors->size()) : 0;
    for (uint32_t seed : {0u, 1u, 2u, 3u, 4u}) {
      Fill(seed);
      for (const SurvivorCase& c : SurvivorCases()) {
        SCOPED_TRACE(testing::Message() << m.name << ", seed " << seed << ", " << c.name);
        ExpectSameStep(c.sources, c.targets);
      }
    }
  }
}

}  // namespace
