#include "engine/particles/particle_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"

void ParticleRenderPayload::Run() const {
  ParticleQuadJob job;
  job.batches = batches;
  job.liveMask = liveBatchMask;
  job.sorted = sorted != 0;
  job.local = local != 0;
  std::memcpy(job.camera, camera, sizeof job.camera);
  job.nearDistance = nearDistance;
  job.farDistance = farDistance;
  std::memcpy(job.orientation, orientation, sizeof job.orientation);
  job.sizeFactor = sizeFactor;
  job.frames = frames;
  job.frameCount = frameCount;
  job.vertices = vertices;
  job.vertexCount = vertexCount > 0 ? static_cast<uint32_t>(vertexCount) : 0;
  WriteParticleQuads(job);
}

namespace ParticleRenderer {

void DepthRange(const ParticleEffectInstance& instance, const float camera[3], float* nearDistance,
                float* farDistance) {
  const float* m = instance.particleMin;
  const float* M = instance.particleMax;
  const bool valid = m[0] <= M[0] && m[1] <= M[1] && m[2] <= M[2];
  float centre2 = 0.0f, radius2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float c = (m[k] + M[k]) * 0.5f - camera[k];
    const float h = (M[k] - m[k]) * 0.5f;
    centre2 += c * c;
    radius2 += h * h;
  }
  const float d = std::sqrt(centre2);
  const float radius = valid ? std::sqrt(radius2) : 0.0f;
  *nearDistance = std::max(0.0f, d - radius);
  *farDistance = d + std::max(radius, 0.1f);
}

void QueueRenderJobs(ParticleEffectInstance* instance, ParticleJobBlock* reservation, const float* camera,
                     ParticleVertex* vertices) {
  const float origin[3] = {0, 0, 0};
  const float* eye = camera != nullptr ? camera : origin;
  ParticleRenderPayload payload{};
  ParticleRenderer::DepthRange(*instance, eye, &payload.nearDistance, &payload.farDistance);
  payload.batches = instance->batches.get();
  payload.frames = instance->frames;
  payload.frameCount = instance->frameCount;
  std::memcpy(payload.camera, eye, sizeof payload.camera);
  payload.sizeFactor = instance->sizeFactor;
  payload.local = (instance->flags & ParticleInstanceFlags::kLocalSpace) != 0 ? 1 : 0;
  std::memcpy(payload.orientation, instance->orientation, sizeof payload.orientation);
  for (const ParticleRenderBucket& bucket : instance->buckets) {
    for (const ParticleRenderBucket::Entry& entry : bucket.entries) {
      if (entry.vertexCount <= 0) continue;
      payload.vertices = vertices;
      payload.liveBatchMask = entry.liveBatchMask;
      payload.vertexCount = entry.vertexCount;
      payload.sorted = bucket.sorted;
      void* record = reservation != nullptr ? reservation->Reserve(ParticleJobs::Render(), sizeof payload) : nullptr;
      if (record != nullptr) {
        std::memcpy(record, &payload, sizeof payload);
      } else {
        payload.Run();
      }
      vertices += entry.vertexCount;
    }
  }
}

}  // namespace ParticleRenderer

ParticleVertexPlan ParticleVertexPlan::For(uint32_t capacity, uint32_t writeOffset, uint32_t total) {
  if (capacity != 0 && capacity >= total) {
    if (uint64_t{writeOffset} + total <= capacity) return {false, capacity, writeOffset, kAppend};
    return {false, capacity, 0, kDiscard};
  }
  const uint64_t grown = (uint64_t{total} + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  return {true, static_cast<uint32_t>(std::min<uint64_t>(grown, 0xFFFF8000u)), 0, kAppend};
}
