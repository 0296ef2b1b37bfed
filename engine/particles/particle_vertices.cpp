#include "engine/particles/particle_vertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/particles/particle_maths.h"

using namespace particle_maths;

namespace {

// x rounded half away from zero and clamped to 0-255 (NaN: fallback). On
// the clamped value the fraction above its truncation is exact, so comparing
// it with one half is std::round without the library call.
uint8_t RoundedByte(float x, uint8_t fallback) {
  if (std::isnan(x)) return fallback;
  const float c = std::clamp(x, 0.0f, 255.0f);
  const int whole = static_cast<int>(c);
  return static_cast<uint8_t>(c - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

uint8_t SignedByte(float v) { return RoundedByte(std::min(v, 1.0f) * 127.0f + 127.0f, 127); }

// A packed vector turned by q and packed again, with w.
void TurnPacked(const uint8_t in[4], const float* q, float w, uint8_t out[4]) {
  if (q != nullptr) {
    float v[3];
    UnpackParticleVector(in, v);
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

// A particle and its 12-bit depth key, sorted as two 6-bit digits.
struct DepthNode {
  uint32_t key;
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
  shared.alignBlendBright[3] = RoundedByte(fraction * 255.0f, 0);
  TurnPacked(p.axis, orientation, 2.0f * p.valueB - 1.0f, shared.axis);

  // Corners: (left, bottom), (right, bottom), (right, top), (left, top).
  // Each half is packed once: a negated value is the same half with its
  // sign bit set.
  const uint16_t u[4] = {PackParticleHalf(uv[0]), PackParticleHalf(uv[1]), PackParticleHalf(uv[2]),
                         PackParticleHalf(uv[3])};
  const uint16_t un[4] = {PackParticleHalf(uvNext[0]), PackParticleHalf(uvNext[1]), PackParticleHalf(uvNext[2]),
                          PackParticleHalf(uvNext[3])};
  const uint16_t hw = PackParticleHalf(w), hh = PackParticleHalf(h);
  static constexpr int kU[4] = {0, 2, 2, 0};
  static constexpr int kV[4] = {3, 3, 1, 1};
  static constexpr uint16_t kX[4] = {0x8000, 0, 0, 0x8000};
  static constexpr uint16_t kY[4] = {0x8000, 0x8000, 0, 0};
  for (int c = 0; c < 4; ++c) {
    v[c] = shared;
    v[c].uvs[0] = u[kU[c]];
    v[c].uvs[1] = u[kV[c]];
    v[c].uvs[2] = un[kU[c]];
    v[c].uvs[3] = un[kV[c]];
    v[c].dimensions[0] = static_cast<uint16_t>(hw ^ kX[c]);
    v[c].dimensions[1] = static_cast<uint16_t>(hh ^ kY[c]);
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
  // Two arrays of nodes: the keys are made into the first, the low digit
  // scatters them into the second and the high digit back (stable, so the
  // order is the keys' ascending order, append order among equal keys).
  DepthNode* nodes = new (std::nothrow) DepthNode[2 * count];
  if (nodes == nullptr) return 0;
  DepthNode* other = nodes + count;
  uint32_t low[64] = {}, high[64] = {};
  uint64_t n = 0;
  const Vec3 camera{job.camera[0], job.camera[1], job.camera[2]};
  ForEachLive(job, [&](const Particle& p) {
    const Vec3 d = Vec3{p.position[0], p.position[1], p.position[2]} - camera;
    const uint32_t key = ParticleDepthKey(Dot(d, d), job.nearDistance, job.farDistance);
    nodes[n] = {key, &p};
    ++low[key & 63];
    ++high[(key >> 6) & 63];
    return ++n < count;
  });
  uint32_t lowAt = 0, highAt = 0;
  for (uint32_t b = 0; b < 64; ++b) {
    const uint32_t l = low[b], h = high[b];
    low[b] = lowAt;
    high[b] = highAt;
    lowAt += l;
    highAt += h;
  }
  for (uint64_t i = 0; i < n; ++i) other[low[nodes[i].key & 63]++] = nodes[i];
  for (uint64_t i = 0; i < n; ++i) nodes[high[(other[i].key >> 6) & 63]++] = other[i];
  // The particles are visited out of memory order: fetch a few ahead.
  constexpr uint64_t kAhead = 8;
  for (uint64_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(nodes[i + kAhead].particle);
    if (!write(*nodes[i].particle)) break;
  }
  delete[] nodes;
  return written;
}
