#include "engine/particles/particle_vertices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/particles/particle_lanes.h"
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

namespace {

// The corner writes pair neighbouring words.
static_assert(offsetof(ParticleVertex, direction) == 16 && offsetof(ParticleVertex, colour) == 20 &&
              offsetof(ParticleVertex, uvs) == 24 && offsetof(ParticleVertex, dimensions) == 32 &&
              offsetof(ParticleVertex, alignBlendBright) == 36 && offsetof(ParticleVertex, axis) == 40);

// Up to a block's particles written as quads: the same bytes as
// WriteParticleQuad for each (world space). The frames' texture corners are
// packed once per job; each run's sizes and blend bytes are converted four
// at a time from columns.
class QuadColumns {
 public:
  static constexpr uint32_t kLanes = ParticleBlock::kParticles;

  // frames[0..frameCount) of the job; a frame index outside them (or no
  // table) draws the whole texture at aspect 1.
  QuadColumns(const ParticleFrame* frames, uint32_t frameCount, float sizeFactor)
      : sizeFactor_(sizeFactor), known_(frames != nullptr ? std::min<uint32_t>(frameCount, kWholeFrame) : 0) {
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    for (uint32_t f = 0; f <= known_; ++f) {
      const uint32_t at = f < known_ ? f : kWholeFrame;
      const float* uv = f < known_ ? frames[f].uv : kWhole;
      // Corners: (left, bottom), (right, bottom), (right, top), (left, top).
      const uint32_t left = PackParticleHalf(uv[0]), top = PackParticleHalf(uv[1]);
      const uint32_t right = PackParticleHalf(uv[2]), bottom = PackParticleHalf(uv[3]);
      corners_[at][0] = left | bottom << 16;
      corners_[at][1] = right | bottom << 16;
      corners_[at][2] = right | top << 16;
      corners_[at][3] = left | top << 16;
      aspects_[at] = f < known_ ? frames[f].aspect : 1.0f;
    }
  }

  // Writes the quads of particles[0..n) at v, n at most kLanes.
  void Write(const Particle* const* particles, uint32_t n, ParticleVertex* v) {
    namespace lanes = particle_lanes;
    const uint32_t padded = (n + 3) & ~3u;
    for (uint32_t i = 0; i < n; ++i) {
      const Particle& p = *particles[i];
      aspect_[i] = aspects_[Entry(p.frame)];
      size_[i] = p.size;
      stretch_[i] = p.stretch;
      blend_[i] = p.frameBlend;
      valueA_[i] = p.valueA;
      valueB_[i] = p.valueB;
    }
    for (uint32_t i = n; i < padded; ++i) aspect_[i] = size_[i] = stretch_[i] = blend_[i] = valueA_[i] = valueB_[i] = 0;
    const __m128 factor = _mm_set1_ps(sizeFactor_), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    for (uint32_t i = 0; i < padded; i += 4) {
      const __m128 size = _mm_load_ps(size_ + i);
      const __m128i width = lanes::PackHalf(_mm_mul_ps(_mm_mul_ps(size, factor), _mm_load_ps(aspect_ + i)));
      const __m128i height = lanes::PackHalf(_mm_mul_ps(_mm_mul_ps(size, _mm_load_ps(stretch_ + i)), factor));
      _mm_store_si128(reinterpret_cast<__m128i*>(dimensions_ + i), _mm_or_si128(width, _mm_slli_epi32(height, 16)));
      const __m128 blend = _mm_sub_ps(_mm_mul_ps(two, _mm_load_ps(blend_ + i)), one);
      _mm_store_si128(reinterpret_cast<__m128i*>(directionW_ + i), _mm_slli_epi32(lanes::SignedByte(blend, 127), 24));
      const __m128 b = _mm_sub_ps(_mm_mul_ps(two, _mm_load_ps(valueB_ + i)), one);
      _mm_store_si128(reinterpret_cast<__m128i*>(axisW_ + i), _mm_slli_epi32(lanes::SignedByte(b, 127), 24));
      const __m128 a = _mm_load_ps(valueA_ + i);
      const __m128i bright = lanes::RoundedByte(_mm_mul_ps(_mm_sub_ps(a, lanes::Floor(a)), _mm_set1_ps(255.0f)), 0);
      _mm_store_si128(reinterpret_cast<__m128i*>(brightW_ + i), _mm_slli_epi32(bright, 24));
    }
    // Each corner is stored field by field as whole words (building a
    // vertex on the stack and copying it would read back fresh narrow
    // stores). Negating a half sets its sign bit.
    auto word = [](const uint8_t bytes[4]) {
      uint32_t w;
      std::memcpy(&w, bytes, 4);
      return w;
    };
    auto put = [](auto value, void* at) { std::memcpy(at, &value, sizeof value); };
    static constexpr uint32_t kSigns[4] = {0x80008000u, 0x80000000u, 0, 0x00008000u};
    for (uint32_t i = 0; i < n; ++i, v += 4) {
      const Particle& p = *particles[i];
      const __m128 position = _mm_setr_ps(p.position[0], p.position[1], p.position[2], -p.rotation);
      const uint32_t direction = (word(p.side) & 0x00FFFFFFu) | directionW_[i];
      const uint32_t colour = word(p.colour);
      const uint32_t bright = (word(p.shape) & 0x00FFFFFFu) | brightW_[i];
      const uint32_t axis = (word(p.axis) & 0x00FFFFFFu) | axisW_[i];
      const uint32_t* now = corners_[Entry(p.frame)];
      const uint32_t* next = corners_[Entry(p.nextFrame)];
      const uint64_t look = direction | uint64_t{colour} << 32;
      const uint64_t tail = uint64_t{bright} << 32;
#pragma GCC unroll 4
      for (int c = 0; c < 4; ++c) {
        _mm_storeu_ps(v[c].position, position);
        put(look, v[c].direction);  // and the colour
        put(uint64_t{now[c]} | uint64_t{next[c]} << 32, v[c].uvs);
        put(tail | (dimensions_[i] ^ kSigns[c]), v[c].dimensions);  // and the alignment word
        put(axis, v[c].axis);
      }
    }
  }

 private:
  // A particle's frame is a byte: entries by frame index below known_, and
  // the whole texture.
  static constexpr uint32_t kWholeFrame = 256;

  uint32_t Entry(uint8_t frame) const { return frame < known_ ? frame : kWholeFrame; }

  float sizeFactor_;
  // Frames of the table with entries.
  uint32_t known_;
  uint32_t corners_[kWholeFrame + 1][4];
  float aspects_[kWholeFrame + 1];
  alignas(16) float aspect_[kLanes];
  alignas(16) float size_[kLanes];
  alignas(16) float stretch_[kLanes];
  alignas(16) float blend_[kLanes];
  alignas(16) float valueA_[kLanes];
  alignas(16) float valueB_[kLanes];
  // Half width | half height << 16.
  alignas(16) uint32_t dimensions_[kLanes];
  // The fourth bytes of the direction, axis and alignment words, in place.
  alignas(16) uint32_t directionW_[kLanes];
  alignas(16) uint32_t axisW_[kLanes];
  alignas(16) uint32_t brightW_[kLanes];
};

// Quads of n particles at v: by columns in world space, one by one when
// turned by an orientation.
void WriteQuadRun(QuadColumns& columns, const Particle* const* particles, uint32_t n, ParticleVertex* v,
                  const ParticleQuadJob& job, const float* q) {
  if (q != nullptr) {
    for (uint32_t i = 0; i < n; ++i) {
      WriteParticleQuad(*particles[i], v + 4 * i, job.frames, job.frameCount, job.sizeFactor, q);
    }
    return;
  }
  columns.Write(particles, n, v);
}

}  // namespace

uint32_t WriteParticleQuads(const ParticleQuadJob& job) {
  const uint32_t capacity = job.vertexCount / 4;
  const float* q = job.local ? job.orientation : nullptr;
  uint32_t written = 0;
  if (job.batches == nullptr || job.vertices == nullptr || capacity == 0) return 0;
  QuadColumns columns(job.frames, job.frameCount, job.sizeFactor);
  const Particle* run[QuadColumns::kLanes];
  if (!job.sorted) {
    for (uint32_t b = 0; b < 32 && written < capacity; ++b) {
      if ((job.liveMask & (1u << b)) == 0) continue;
      for (const ParticleBlock* block = job.batches[b].blocks; block != nullptr && written < capacity;
           block = block->next) {
        const uint32_t live = std::min({block->liveCount, ParticleBlock::kParticles, capacity - written});
        // The list need not run through memory in order: fetch the next
        // block while this one is written.
        if (const ParticleBlock* following = block->next; following != nullptr) {
          const auto* bytes = reinterpret_cast<const char*>(following->particles);
          const uint32_t length = std::min(following->liveCount, ParticleBlock::kParticles) * sizeof(Particle);
          for (uint32_t at = 0; at < length; at += 64) __builtin_prefetch(bytes + at);
        }
        for (uint32_t i = 0; i < live; ++i) run[i] = &block->particles[i];
        WriteQuadRun(columns, run, live, job.vertices + 4 * written, job, q);
        written += live;
      }
    }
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
  // The particles are visited out of memory order: fetch the next run's
  // while gathering each run.
  constexpr uint64_t kAhead = QuadColumns::kLanes;
  const uint64_t total = std::min<uint64_t>(n, capacity);
  for (uint64_t at = 0; at < total;) {
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(QuadColumns::kLanes, total - at));
    for (uint32_t i = 0; i < length; ++i) {
      if (at + i + kAhead < total) __builtin_prefetch(nodes[at + i + kAhead].particle);
      run[i] = nodes[at + i].particle;
    }
    WriteQuadRun(columns, run, length, job.vertices + 4 * at, job, q);
    at += length;
  }
  written = static_cast<uint32_t>(total);
  delete[] nodes;
  return written;
}
