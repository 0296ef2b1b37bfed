// Particle vertex generation: every sprite particle becomes one quad of
// four 44-byte vertices that the particle shader expands from the
// particle's centre; sorted buckets are written back to front.
//
// Threads: a writer reads particles, batches and frames, which no one
// changes while the render jobs run, and writes only its own vertex range.
#pragma once

#include <cstdint>

#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_block.h"
#include "engine/particles/particle_effect.h"

struct ParticleVertex {
  float position[4];            // position, minus the rotation in w
  uint8_t direction[4];         // side vector, frame blend x 2 - 1 (z, y, x, w bytes)
  uint8_t colour[4];            // as stored in the particle
  uint16_t uvs[4];              // this corner in the current and in the next frame (halves)
  uint16_t dimensions[2];       // signed half width and half height (halves)
  uint8_t alignBlendBright[4];  // alignment, shape value, turbulence, fraction of key value A x 255
  uint8_t axis[4];              // axis, key value B x 2 - 1 (z, y, x, w bytes)
};
static_assert(sizeof(ParticleVertex) == 44);

// The depth key of a particle at squared distance d2 from the camera:
// 4095 at the near distance, 0 at the far one and beyond; 0 when the span
// far^2 - near^2 is too small to divide by.
uint32_t ParticleDepthKey(float d2, float nearDistance, float farDistance);

// What one render job writes.
struct ParticleQuadJob {
  ParticleBatch* batches = nullptr;
  // Bit per batch whose particles are written, lowest first.
  uint32_t liveMask = 0;
  bool sorted = false;
  bool local = false;
  float camera[3] = {};
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  // The instance's orientation (local space only).
  float orientation[4] = {0, 0, 0, 1};
  float sizeFactor = 1.0f;
  // The effect's frame table and its entry count; a particle whose frame
  // lies outside it is drawn with the whole texture at aspect 1.
  const ParticleFrame* frames = nullptr;
  uint32_t frameCount = 0;
  ParticleVertex* vertices = nullptr;
  uint32_t vertexCount = 0;
};

// Writes the job's quads (at most vertexCount / 4) and answers how many.
uint32_t WriteParticleQuads(const ParticleQuadJob& job);

// One quad of particle p at v, in world space or turned by orientation.
void WriteParticleQuad(const Particle& p, ParticleVertex* v, const ParticleFrame* frames, uint32_t frameCount,
                       float sizeFactor, const float* orientation);
