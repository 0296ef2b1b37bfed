// The particle render jobs: each render bucket entry of an instance with
// vertices becomes one job that writes its quads into the frame's shared
// dynamic vertex buffer; and the plan by which that buffer is appended to
// frame after frame, restarted when full and grown when too small.
//
// Threads: jobs are queued on the RunLoop thread during the gather and run
// on the render queue's workers, each writing its own vertex range.
#pragma once

#include <cstdint>

#include "engine/particles/particle_vertices.h"

class ParticleEffectInstance;
struct ParticleJobBlock;

// The job payload of one bucket entry.
struct ParticleRenderPayload {
  ParticleBatch* batches;
  ParticleVertex* vertices;
  const ParticleFrame* frames;
  uint32_t frameCount;
  uint32_t liveBatchMask;
  int32_t vertexCount;
  float camera[3];
  float nearDistance;
  float farDistance;
  uint32_t sorted;
  float sizeFactor;
  uint8_t local;
  float orientation[4];

  // The job body: the entry's quads.
  void Run() const;
};

// A locked CPU-readable colour map: rows of 4-byte texels (red, green,
// blue, alpha) pitch bytes apart.
struct ParticleColourMap {
  const uint8_t* texels;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
};

namespace ParticleRenderer {

// The depth range of the instance's particle box seen from camera: the
// distance to the box centre less and plus its half diagonal (at least 0.1
// further); an empty box has no extent.
void DepthRange(const ParticleEffectInstance& instance, const float camera[3], float* nearDistance, float* farDistance);
// One job per bucket entry with vertices, writing from vertices on; posted
// through reservation or run inline without one. camera null: the origin.
void QueueRenderJobs(ParticleEffectInstance* instance, ParticleJobBlock* reservation, const float* camera,
                     ParticleVertex* vertices);

// Every particle of the instance not sampled yet takes the red, green and
// blue of the map's texel under it (its alpha kept), seen through the
// row-vector view-projection; one behind the camera or outside the map
// takes colour 0. A stopped instance samples no more particles afterwards.
void SampleSceneColours(ParticleEffectInstance* instance, const ParticleColourMap& map, const float viewProjection[16]);

}  // namespace ParticleRenderer

// How the frame's vertices fit the dynamic vertex buffer.
struct ParticleVertexPlan {
  // Vertex capacities grow in steps of this many.
  static constexpr uint32_t kCapacityStep = 32768;
  enum LockMode : int32_t { kDiscard = 3, kAppend = 4 };

  // A new buffer of capacity is needed (the old one, if any, is released).
  bool create;
  uint32_t capacity;
  // Where the frame's vertices start, and the lock that keeps or discards
  // what earlier frames wrote.
  uint32_t offset;
  LockMode mode;

  // The plan for total vertices with a buffer of capacity (0: none) whose
  // write offset is writeOffset.
  static ParticleVertexPlan For(uint32_t capacity, uint32_t writeOffset, uint32_t total);
};
