// The particle record and the fixed block of 32 particles that every live
// particle of every effect lives in.
//
// Threads: a block belongs to one batch at a time; the batch's owner is the
// only thread that touches its particles.
#pragma once

#include <cstdint>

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
