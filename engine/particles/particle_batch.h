// The run-time batch of an effect instance: one per ParticleBatchDesc, the
// owner of the blocks its particles live in.
//
// Threads: a batch is touched by one thread at a time (its instance's step
// or advance job).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/particles/particle_block.h"
#include "engine/particles/particle_effect.h"

// Where a collision met a surface: the child effect of impacts starts at
// point, facing along normal.
struct ParticleImpactRecord {
  float point[3];
  float normal[3];
};
static_assert(sizeof(ParticleImpactRecord) == 24);

// A {minimum, maximum} box a collision job widens with the particles it
// moved.
struct ParticleContactBox {
  float min[4];
  float max[4];
};

struct ParticleBatch {
  static constexpr float kEmpty = 3.4028235e38f;

  ParticleBatch() = default;
  // Gives every block back to the pool and frees the impact buffer.
  ~ParticleBatch();
  ParticleBatch(const ParticleBatch&) = delete;
  ParticleBatch& operator=(const ParticleBatch&) = delete;

  const ParticleBatchDesc* description = nullptr;
  // The start speed curve at the emitter's cycle fraction: new particles
  // start with a speed uniform in [a, b).
  float speedRange[2] = {};
  uint32_t blockCount = 0;
  ParticleBlock* blocks = nullptr;  // linked by next and previous
  ParticleBlock* spare = nullptr;   // linked by nextSpare
  // Positions expanded by size (minimum, maximum), then raw positions
  // (minimum, maximum).
  float bounds[4][4] = {{kEmpty, kEmpty, kEmpty, kEmpty},
                        {-kEmpty, -kEmpty, -kEmpty, -kEmpty},
                        {kEmpty, kEmpty, kEmpty, kEmpty},
                        {-kEmpty, -kEmpty, -kEmpty, -kEmpty}};
  uint32_t liveCount = 0;
  uint32_t particleEventCount = 0;
  uint32_t impactCount = 0;
  uint32_t attachedCount = 0;
  uint32_t spawnCount = 0;
  // Hundredths of a particle carried between steps.
  uint32_t shareRemainder = 100;
  float modelExtent = 1.0f;
  // The model a kind-1 material draws and its render state (null until the
  // model is resolved).
  const void* model = nullptr;
  const void* modelRenderState = nullptr;
  uint32_t materialIndex = 0;
  uint32_t cumulativeShare = 0;
  // The child effects of the batch's material: started where a particle
  // expires, where it hits something, and following each particle.
  const ParticleEffectHeader* eventChild = nullptr;
  const ParticleEffectHeader* impactChild = nullptr;
  const ParticleEffectHeader* attachedChild = nullptr;
  // Written by collision, read by the next step of the instance.
  ParticleImpactRecord* impacts = nullptr;
  uint32_t impactCapacity = 0;
  // Boxes of the particles moved by this step's per-block collision jobs.
  std::vector<ParticleContactBox> contacts;
  uint8_t tint[4] = {};
  uint8_t tintSet = 0;
  uint8_t spawns = 0;
};
