#include "engine/particles/particle_vertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/particles/particle_maths.h"
#include "engine/renderer/sort_key_buckets.h"

using namespace particle_maths;

namespace {

uint8_t SignedByte(float v) {
  const float r = std::round(std::min(v, 1.0f) * 127.0f + 127.0f);
  return static_cast<uint8_t>(std::isnan(r) ? 127.0f : std::clamp(r, 0.0f, 255.0f));
}

// A packed vector turned by q and packed again, with w.
void TurnPacked(const uint8_t in[4], const float* q, float w, uint8_t out[4]) {
  float v[3];
  UnpackParticleVector(in, v);
  if (q != nullptr) {
    const Vec3 turned = Rotate({v[0], v[1], v[2]}, {q[0], q[1], q[2], q[3]});
    v[0] = turned.x;
    v[1] = turned.y;
    v[2] = turned.z;
    PackParticleVector(v, out);
  } else {
    std::memcpy(out, in, 3);
  }
  out[3] = SignedByte(w);
}

struct DepthNode {
  SortKeyRecord head;
  const Particle* particle;
};

template <class Visit>
void ForEachLive(const ParticleQuadJob& job, Visit visit) {
  for (uint32_t b = 0; b < 32; ++b) {
    if ((job.liveMask & (1u << b)) == 0) continue;
    for (const ParticleBlock* block = job.batches[b].blocks; block != nullptr; block = block->next) {
      const uint32_t live = std::min(block->liveCount, ParticleBlock::kParticles);
      for (uint32_t i = 0; i < live; ++i) {
        if (!visit(block->particles[i])) return;
      }
    }
  }
}

}  // namespace

uint32_t ParticleDepthKey(float d2, float nearDistance, float farDistance) {
  const float span = farDistance * farDistance - nearDistance * nearDistance;
  const float key = 4095.0f - 4095.0f / span * (d2 - nearDistance * nearDistance);
  if (!(span > 0.0f) || !std::isfinite(key)) return 0;
  return static_cast<uint32_t>(std::clamp(key, 0.0f, 4095.0f));
}

void WriteParticleQuad(const Particle& p, ParticleVertex* v, const ParticleFrame* frames, uint32_t frameCount,
                       float sizeFactor, const float* orientation) {
  static constexpr float kWhole[4] = {0, 0, 1, 1};
  const bool hasFrame = frames != nullptr && p.frame < frameCount;
  const bool hasNext = frames != nullptr && p.nextFrame < frameCount;
  const float* uv = hasFrame ? frames[p.frame].uv : kWhole;
  const float* uvNext = hasNext ? frames[p.nextFrame].uv : kWhole;
  const float aspect = hasFrame ? frames[p.frame].aspect : 1.0f;
  const float w = p.size * sizeFactor * aspect;
  const float h = p.size * p.stretch * sizeFactor;

  ParticleVertex shared{};
  shared.position[0] = p.position[0];
  shared.position[1] = p.position[1];
  shared.position[2] = p.position[2];
  shared.position[3] = -p.rotation;
  TurnPacked(p.side, orientation, 2.0f * p.frameBlend - 1.0f, shared.direction);
  std::memcpy(shared.colour, p.colour, 4);
  std::memcpy(shared.alignBlendBright, p.shape, 3);
  const float fraction = p.valueA - std::floor(p.valueA);
  const float bright = std::round(fraction * 255.0f);
  shared.alignBlendBright[3] = static_cast<uint8_t>(std::isnan(bright) ? 0.0f : std::clamp(bright, 0.0f, 255.0f));
  TurnPacked(p.axis, orientation, 2.0f * p.valueB - 1.0f, shared.axis);

  // Corners: (left, bottom), (right, bottom), (right, top), (left, top).
  static constexpr int kU[4] = {0, 2, 2, 0};
  static constexpr int kV[4] = {3, 3, 1, 1};
  static constexpr float kX[4] = {-1, 1, 1, -1};
  static constexpr float kY[4] = {-1, -1, 1, 1};
  for (int c = 0; c < 4; ++c) {
    v[c] = shared;
    v[c].uvs[0] = PackParticleHalf(uv[kU[c]]);
    v[c].uvs[1] = PackParticleHalf(uv[kV[c]]);
    v[c].uvs[2] = PackParticleHalf(uvNext[kU[c]]);
    v[c].uvs[3] = PackParticleHalf(uvNext[kV[c]]);
    v[c].dimensions[0] = PackParticleHalf(kX[c] * w);
    v[c].dimensions[1] = PackParticleHalf(kY[c] * h);
  }
}

uint32_t WriteParticleQuads(const ParticleQuadJob& job) {
  const uint32_t capacity = job.vertexCount / 4;
  const float* q = job.local ? job.orientation : nullptr;
  uint32_t written = 0;
  if (job.batches == nullptr || job.vertices == nullptr || capacity == 0) return 0;
  auto write = [&](const Particle& p) {
    if (written >= capacity) return false;
    WriteParticleQuad(p, job.vertices + 4 * written, job.frames, job.frameCount, job.sizeFactor, q);
    ++written;
    return true;
  };
  if (!job.sorted) {
    ForEachLive(job, write);
    return written;
  }
  uint64_t count = 0;
  ForEachLive(job, [&count](const Particle&) {
    ++count;
    return true;
  });
  if (count == 0) return 0;
  DepthNode* nodes = new (std::nothrow) DepthNode[count];
  if (nodes == nullptr) return 0;
  SortKeyBuckets sort;
  sort.Init(4095);
  uint64_t n = 0;
  const Vec3 camera{job.camera[0], job.camera[1], job.camera[2]};
  ForEachLive(job, [&](const Particle& p) {
    const Vec3 d = Vec3{p.position[0], p.position[1], p.position[2]} - camera;
    nodes[n].head.key = ParticleDepthKey(Dot(d, d), job.nearDistance, job.farDistance);
    nodes[n].particle = &p;
    sort.Append(&nodes[n].head);
    return ++n < count;
  });
  for (SortKeyRecord* r = sort.Gather(); r != nullptr; r = r->next) {
    if (!write(*reinterpret_cast<DepthNode*>(r)->particle)) break;
  }
  delete[] nodes;
  return written;
}
