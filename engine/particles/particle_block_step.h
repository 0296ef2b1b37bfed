// The step of a block's surviving particles: each is pushed by the step's
// acceleration and its affectors, takes its key, frame and motion state one
// step on (Particle::SpawnFrom) and moves down to its slot; the batch's
// boxes grow by it.
//
// StepKeptParticles works on four particles at a time as columns (SSE2) and
// gives, particle for particle, the bytes StepKeptParticlesOneByOne gives;
// its boxes hold the same values (where a zero bounds them, its sign may
// differ: the lanes meet in another order).
// Neither draws random numbers: steps with turbulence take the particle's
// own path (Particle::SpawnFrom) in the advance.
//
// Threads: the block's batch owner only.
#pragma once

#include <cstdint>

#include "engine/particles/particle_block.h"
#include "engine/particles/particle_effect.h"

struct AffectorRecord;

struct ParticleBlockStep {
  float dt = 0.0f;
  // The step's acceleration before the affectors.
  float acceleration[3] = {};
  float drag = 0.0f;
  const ParticleMaterialDesc* material = nullptr;
  // The effect's colour key and frame tables.
  const ColourKey* keys = nullptr;
  const ParticleFrame* frames = nullptr;
  const AffectorRecord* affectors = nullptr;
  uint32_t affectorCount = 0;
  // Box radius per unit of particle size.
  float extent = 1.0f;
};

// Steps the particles at sources[0..count) into targets[0..count) of block
// (sources rising, each target at most its source, count at most a
// block's), growing bounds (expanded minimum and maximum, then raw minimum
// and maximum) by each.
void StepKeptParticles(const ParticleBlockStep& step, ParticleBlock& block, const uint8_t* sources,
                       const uint8_t* targets, uint32_t count, float bounds[4][4]);
// The same, one particle after the other.
void StepKeptParticlesOneByOne(const ParticleBlockStep& step, ParticleBlock& block, const uint8_t* sources,
                               const uint8_t* targets, uint32_t count, float bounds[4][4]);

// One particle of that step: source's affectors, then target (which may
// be source) from source one step on; bounds grow by it.
void StepKeptParticle(const ParticleBlockStep& step, Particle& source, Particle& target, bool turbulence,
                      float bounds[4][4]);
