// The particle record and the fixed block of 32 particles that every live
// particle of every effect lives in.
//
// Threads: a block belongs to one batch at a time; the batch's owner is the
// only thread that touches its particles.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/core/maths/clamped_half.h"

struct ColourKey;
struct ParticleFrame;
struct ParticleMaterialDesc;
struct SpawnSample;
struct ParticleBatch;
class EmitterState;

// Half floats of the particle record: no infinities (magnitudes clamp to
// 131,008) and no denormals (below 2^-14 is 0); rounded to nearest.
inline uint16_t PackParticleHalf(float value) { return PackClampedHalf(value); }
float UnpackParticleHalf(uint16_t half);
// A unit vector as four bytes z, y, x, w: min(v, 1) x 127 + 127 rounded and
// clamped to 0-255, w from 1.0.
void PackParticleVector(const float v[3], uint8_t out[4]);
// byte / 127 - 1 per component.
void UnpackParticleVector(const uint8_t packed[4], float v[3]);

// Bits of Particle::flags above the material's particle flag byte.
namespace ParticleFlags {
constexpr uint32_t kFlagByte = 0xFFu;  // the material's byte; bounces left when colliding
constexpr uint32_t kColourFixed = 1u << 8;
constexpr uint32_t kStretchBySpeed = 1u << 9;
constexpr uint32_t kNoCollision = 1u << 10;
constexpr uint32_t kAtRest = 1u << 11;
constexpr uint32_t kDead = 1u << 12;
constexpr uint32_t kSceneColourSampled = 1u << 13;
constexpr uint32_t kFrameFixed = 1u << 14;
}  // namespace ParticleFlags

struct Particle {
  uint32_t unused[2];
  uint8_t material;
  uint8_t keyIndex;
  uint8_t frame;
  uint8_t nextFrame;
  uint32_t flags;
  uint8_t axis[4];  // packed unit vector: z, y, x, w
  uint8_t side[4];
  uint16_t seed;         // half float in [0, 1)
  uint16_t initialLife;  // half float
  float remainingLife;
  float position[3];
  float size;
  float velocity[3];
  float valueA;
  float rotation;
  float frameBlend;
  float valueB;
  float stretch;
  uint8_t shape[4];     // alignment mode, shape value, turbulence strength, 0
  uint16_t frameRate;   // half float
  uint16_t framePhase;  // half float
  uint8_t colour[4];
  // Handle of the particle's attached child effect in the manager's table;
  // 0 when none.
  uint32_t link;

  // Spawning. keys and frames are the effect's colour key and frame tables
  // (indexed from a material's first key and first frame); keyEnd is one
  // past the material's last colour key.

  // The state a new particle takes from its material.
  void InitFromMaterial(const ParticleMaterialDesc& material, const ColourKey* keys, const ParticleFrame* frames,
                        const EmitterState& emitter);
  // A particle created at a sampled point, moved by its first step dt.
  void SpawnAt(float dt, const float acceleration[3], float drag, const SpawnSample& sample, float speed,
               bool turbulence, const ParticleMaterialDesc& material, const ColourKey* keys,
               const ParticleFrame* frames, const ParticleBatch& batch, const EmitterState& emitter);
  // This particle as source one step dt later (source may be this one).
  void SpawnFrom(float dt, const float acceleration[3], float drag, const Particle& source, bool turbulence,
                 const ParticleMaterialDesc& material, const ColourKey* keys, const ParticleFrame* frames);
  // The key-driven state of source one step dt later.
  void EvaluateKeys(float dt, const Particle& source, const ColourKey* keys, uint32_t keyEnd);
  // The sprite-sheet state of source one step dt later.
  void SelectFrame(float dt, const Particle& source, const ParticleMaterialDesc& material, const ParticleFrame* frames);
  // One explicit step: position and velocity of this particle from the
  // given ones.
  void Integrate(const float fromPosition[3], const float fromVelocity[3], const float acceleration[3], float dt,
                 float drag, bool turbulence);
  void SetSeed(float r) { seed = PackParticleHalf(r); }
  void SetInitialLife(float life) { initialLife = PackParticleHalf(life); }
};
static_assert(sizeof(Particle) == 96);

struct ParticleBlock {
  static constexpr uint32_t kParticles = 32;

  uint32_t liveCount;
  uint32_t unused;
  ParticleBlock* next;       // in the batch's block list
  ParticleBlock* previous;   // in the batch's block list
  ParticleBlock* nextSpare;  // in the batch's spare list
  Particle particles[kParticles];
};
static_assert(sizeof(ParticleBlock) == 3104);
