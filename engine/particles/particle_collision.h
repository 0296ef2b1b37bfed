// Particle collision: each step the particles of colliding materials test
// their last move against the world objects found near their instance and
// against the effect's own planes, bounce off the closest hit and record
// impacts for the impact child effects. A budget of work units per frame
// (world objects x colliding particles) bounds the cost.
//
// Threads: QueueCollision runs on the thread of the particle update pass,
// before the advance of the same frame, and is the only writer of the work
// counter; the jobs run on workers, each on its own blocks and box, taking
// impact slots by atomic increment.
#pragma once

#include <cstdint>

#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_block.h"

struct ParticleBatch;
struct ParticleMaterialDesc;
struct ParticleImpactRecord;
struct PlaneRecord;
class ParticleEffectInstance;

// The closest hit of a particle's step so far.
struct ParticleHit {
  float distance;
  float point[3];
  float normal[3];
};

// The physics world as particles see it: objects found in a box and the
// three tests of a step against one of them. Implemented by the physics
// world service.
class ParticleCollisionWorld {
 public:
  // At most capacity objects overlapping the box (with the filter) into
  // objects; the number found.
  virtual int32_t QueryBox(const float min[3], const float max[3], int32_t filter, const void** objects,
                           int32_t capacity) = 0;
  // The segment as a ray against the object's shape: true with the hit when
  // it hits within length.
  virtual bool RayTest(const void* object, const float start[3], const float direction[3], float length,
                       ParticleHit* hit) = 0;
  // The object's axis-aligned box.
  virtual bool Bounds(const void* object, float min[3], float max[3]) = 0;
  // A sphere of radius swept from start to end against the object's shape.
  virtual bool SweepSphere(const void* object, const float start[3], const float end[3], float radius,
                           ParticleHit* hit) = 0;

 protected:
  ~ParticleCollisionWorld() = default;
};

// The job payload of one batch (or one block of it).
struct ParticleCollisionPayload {
  float dt;
  ParticleBatch* batch;
  ParticleBlock* firstBlock;
  int32_t blockCount;
  const void* const* hits;
  int32_t hitCount;
  PlaneRecord* planes;
  int32_t planeCount;
  ParticleImpactRecord* impacts;
  uint32_t impactCapacity;
  const ParticleMaterialDesc* materials;
  int32_t collisionFilter;
  ParticleContactBox* box;
  ParticleCollisionWorld* world;
  uint32_t batchBit;

  // The job body: every live particle of the blocks tested, bounced and
  // recorded.
  void Run() const;
};

namespace ParticleCollision {
// The frame's budget of work units.
constexpr int32_t kBudget = 1000;
// Objects a world query collects per instance.
constexpr int32_t kMaxHits = 32;
}  // namespace ParticleCollision
