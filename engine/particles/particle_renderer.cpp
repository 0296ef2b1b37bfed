/*
 * Prepares an instance's particles for drawing: it splits the quad writing into jobs, colours
 * particles from a scene colour map and plans the use of the vertex buffer. QueueRenderJobs builds
 * one payload per non-empty bucket entry, and ParticleRenderPayload::Run turns it into a
 * ParticleQuadJob for WriteParticleQuads, on a job thread or at once. Payloads hold plain pointers
 * to batches, frames and vertices, so these must stay valid until the jobs have finished.
 */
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
  // A negative count becomes 0 rather than a huge unsigned number.
  job.vertexCount = vertexCount > 0 ? static_cast<uint32_t>(vertexCount) : 0;
  WriteParticleQuads(job);
}

namespace ParticleRenderer {

// Measures to the sphere around the instance's box. For a box from (-3, -4, 10) to (3, 4, 10) and
// a camera at the origin, the distance is 10 and the radius 5, giving 5 and 15.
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
  // An inverted box counts as a point; the 0.1 minimum below still keeps the far distance beyond
  // the near one.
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
      // Without a reservation, or when no record is available, the payload runs here instead, so
      // no entry is left unwritten.
      void* record = reservation != nullptr ? reservation->Reserve(ParticleJobs::Render(), sizeof payload) : nullptr;
      if (record != nullptr) {
        std::memcpy(record, &payload, sizeof payload);
      } else {
        payload.Run();
      }
      // Entries lie back to back in bucket order, the layout DrawItems expects.
      vertices += entry.vertexCount;
    }
  }
}

void SampleSceneColours(ParticleEffectInstance* instance, const ParticleColourMap& map,
                        const float viewProjection[16]) {
  const float* m = viewProjection;
  for (uint32_t i = 0; i < instance->batchCount; ++i) {
    for (ParticleBlock* block = instance->batches[i].blocks; block != nullptr; block = block->next) {
      for (uint32_t k = 0; k < block->liveCount && k < ParticleBlock::kParticles; ++k) {
        Particle& p = block->particles[k];
        if ((p.flags & ParticleFlags::kSceneColourSampled) != 0) continue;
        // Set before the test, so a particle is sampled once and one that missed the map stays
        // black.
        p.flags |= ParticleFlags::kSceneColourSampled;
        const float* q = p.position;
        const float x = q[0] * m[0] + q[1] * m[4] + q[2] * m[8] + m[12];
        const float y = q[0] * m[1] + q[1] * m[5] + q[2] * m[9] + m[13];
        const float w = q[0] * m[3] + q[1] * m[7] + q[2] * m[11] + m[15];
        bool inside = false;
        // Rejects points behind the camera or almost in its plane before the division by w.
        if (w > 0.0001f && map.texels != nullptr) {
          const float u = ((x / w) + 1.0f) * 0.5f * static_cast<float>(map.width);
          // Rows run downwards, so y is flipped: y / w = 0.5 on a map 400 high gives row 100.
          const float v = (1.0f - (y / w)) * 0.5f * static_cast<float>(map.height);
          // Truncated toward zero; NaN and values outside the map fail.
          if (u > -1.0f && v > -1.0f && u < static_cast<float>(map.width) && v < static_cast<float>(map.height)) {
            const uint32_t column = static_cast<uint32_t>(u), row = static_cast<uint32_t>(v);
            const uint8_t* texel = map.texels + uint64_t{row} * map.pitch + uint64_t{column} * 4;
            p.colour[0] = texel[0];
            p.colour[1] = texel[1];
            p.colour[2] = texel[2];
            inside = true;
          }
        }
        if (!inside) std::memset(p.colour, 0, sizeof p.colour);
      }
    }
  }
  // Once the instance has stopped, dropping the flag spares later gathers this walk.
  if (instance->stopped != 0) instance->flags &= ~ParticleInstanceFlags::kSceneColour;
}

}  // namespace ParticleRenderer

// With capacity 1000 and offset 700, a total of 200 appends at 700, 400 discards and restarts at
// 0, and 1200 needs a new buffer.
ParticleVertexPlan ParticleVertexPlan::For(uint32_t capacity, uint32_t writeOffset, uint32_t total) {
  if (capacity != 0 && capacity >= total) {
    if (uint64_t{writeOffset} + total <= capacity) return {false, capacity, writeOffset, kAppend};
    return {false, capacity, 0, kDiscard};
  }
  // Rounds up to a whole number of steps, in 64 bits so that the sum cannot wrap.
  const uint64_t grown = (uint64_t{total} + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  return {true, static_cast<uint32_t>(std::min<uint64_t>(grown, 0xFFFF8000u)), 0, kAppend};
}
