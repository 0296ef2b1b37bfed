/*
 * Steps cloth and rope particles and turns them into vertices. Simulate builds bone matrices once,
 * then for each piece skins the pinned particles, integrates the free ones, applies wind, pushes
 * them out of spheres and capsules, solves the links, sums tension and writes the output. A
 * piece's two buffers hold the newest and the previous positions, so velocity is their difference
 * and is not stored. A piece simulated in the previous frame goes on from its buffers; otherwise
 * it restarts from the skinned pose. Pinned particles come first in each piece, free ones follow.
 */
#include "engine/models/model2_simulation.h"
#include "engine/models/model2_matrix.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/animation/anim_pose_source.h"
#include "engine/models/model2_skinning.h"

namespace {

// A scratch array on the stack when it fits, on the heap otherwise.
template <class T, size_t N>
class Scratch {
 public:
  // data_ may point at the object's own local_, so a Scratch must not be copied or moved. Plain
  // elements on the stack start uninitialised while heap ones are zeroed, so callers write an
  // element before reading it.
  explicit Scratch(size_t count) : data_(count <= N ? local_ : nullptr), count_(count) {
    if (data_ == nullptr) {
      heap_.resize(count);
      data_ = heap_.data();
    }
  }
  T& operator[](size_t i) { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }

 private:
  T local_[N];
  std::vector<T> heap_;
  T* data_;
  size_t count_;
};

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The processor's approximate reciprocal square root.
float RSqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }
// A zero vector comes back unchanged instead of being multiplied by an infinite reciprocal. The
// length of the result is 1 only to the precision of RSqrt.
V3 Normalise(V3 v) {
  const float d = Dot(v, v);
  return d > 0.0f ? v * RSqrt(d) : v;
}

// Row vector times matrix: the rows m[0..2], m[4..6] and m[8..10] are the axes and m[12..14] is
// the translation. Direction below leaves the translation out.
V3 Point(const float* m, V3 p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
V3 Direction(const float* m, V3 p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
          p.x * m[2] + p.y * m[6] + p.z * m[10]};
}

// Copies the record out because an offset into the CPU block need not be aligned for T. The caller
// keeps offset + sizeof(T) inside the block.
template <class T>
T Record(const uint8_t* cpu, uint64_t offset) {
  T value;
  std::memcpy(&value, cpu + offset, sizeof value);
  return value;
}

V3 Get(const float* buffer, uint32_t i) { return {buffer[4 * i], buffer[4 * i + 1], buffer[4 * i + 2]}; }
// Leaves the fourth float, the tension lane, as it was; code that needs it zero clears it itself.
void Set(float* buffer, uint32_t i, V3 v) {
  buffer[4 * i] = v.x;
  buffer[4 * i + 1] = v.y;
  buffer[4 * i + 2] = v.z;
}

// The corrections of a group of eight links, four lanes at a time, from the
// positions before any is written: v = P_b - P_a, k = min(rest x stiffness
// x scale / |v| - stiffness, limit), move = v k (fourth lane 0), in the
// order of operations of the one-by-one links.
void GroupCorrections(const float* positions, const omModel2SimLink* links, float stiffness, float scale, float limit,
                      __m128 moves[8]) {
  for (int q = 0; q < 2; ++q) {
    const omModel2SimLink* l = links + 4 * q;
    __m128 ax = _mm_loadu_ps(positions + 4ull * l[0].a), ay = _mm_loadu_ps(positions + 4ull * l[1].a);
    __m128 az = _mm_loadu_ps(positions + 4ull * l[2].a), aw = _mm_loadu_ps(positions + 4ull * l[3].a);
    // Turns four {x, y, z, tension} particles into one register of x, one of y and one of z; the
    // fourth holds the tensions and is not used.
    _MM_TRANSPOSE4_PS(ax, ay, az, aw);
    __m128 bx = _mm_loadu_ps(positions + 4ull * l[0].b), by = _mm_loadu_ps(positions + 4ull * l[1].b);
    __m128 bz = _mm_loadu_ps(positions + 4ull * l[2].b), bw = _mm_loadu_ps(positions + 4ull * l[3].b);
    _MM_TRANSPOSE4_PS(bx, by, bz, bw);
    const __m128 vx = _mm_sub_ps(bx, ax), vy = _mm_sub_ps(by, ay), vz = _mm_sub_ps(bz, az);
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz));
    const __m128 rest = _mm_set_ps(l[3].restLength, l[2].restLength, l[1].restLength, l[0].restLength);
    const __m128 stiff = _mm_set1_ps(stiffness);
    // With rest 2, stiffness 0.5, scale 1 and |v| = 4 this gives 1 / 4 = 0.25, and k = 0.25 - 0.5
    // = -0.25. The move is then 1 long and points from b to a, half of the excess length of 2. A
    // link shorter than its rest length gives a positive k.
    const __m128 scaled = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rest, stiff), _mm_set1_ps(scale)), _mm_rsqrt_ps(d));
    // The limit first: a NaN correction stays NaN, as std::min keeps it.
    const __m128 k = _mm_min_ps(_mm_set1_ps(limit), _mm_sub_ps(scaled, stiff));
    __m128 mx = _mm_mul_ps(vx, k), my = _mm_mul_ps(vy, k), mz = _mm_mul_ps(vz, k), mw = _mm_setzero_ps();
    // Back to one vector a link. The fourth lane is 0, so adding a scaled move to a whole particle
    // leaves its tension lane alone.
    _MM_TRANSPOSE4_PS(mx, my, mz, mw);
    moves[4 * q] = mx;
    moves[4 * q + 1] = my;
    moves[4 * q + 2] = mz;
    moves[4 * q + 3] = mw;
  }
}

// The direction a vertex record's coefficients give over its frame.
V3 FrameDirection(const float* p, const omModel2SimVertex& v, uint32_t coefficients, float* w) {
  float c[4];
  model2_skinning::DecodeDirection(coefficients, c);
  const V3 p0 = Get(p, v.frame[0]);
  const V3 e1 = Get(p, v.frame[1]) - p0;
  const V3 e2 = Get(p, v.frame[2]) - p0;
  if (w != nullptr) *w = c[3];
  // The coefficients weigh the cross product of the two edges (c[0]) and the edges themselves
  // (c[1], c[2]), so the direction turns with the particles of the frame. The result has no unit
  // length; callers normalise it.
  return e1 * c[1] + Cross(e1, e2) * c[0] + e2 * c[2];
}

}  // namespace

// With 0.04 s in the accumulator and a step of 1/60 s this returns 2 and leaves about 0.0067 s for
// the next call. If maxSteps is 2, that rest is dropped as well, so a long frame does not build up
// a debt of steps. A step of 0 or less returns 0 and keeps the accumulator.
uint32_t Model2SimulationSteps(float* accumulator, double step, uint32_t maxSteps) {
  uint32_t steps = 0;
  double left = *accumulator;
  while (step > 0.0 && left >= step) {
    left -= step;
    if (++steps == maxSteps) {
      left = 0.0;
      break;
    }
  }
  *accumulator = static_cast<float>(left);
  return steps;
}

// Sizes each piece's buffers for its particles. They hold zeros until Simulate first skins the
// piece. The model is kept as a bare pointer and read again in every update, so it has to outlive
// this object.
omModel2_Simulation::omModel2_Simulation(const omModel2Model* modelRecord, omAnimPoseSource* poseSource,
                                         omModel2Instance* ownerInstance, uint32_t stateFlags)
    : model(modelRecord), source(poseSource), owner(ownerInstance), flags(stateFlags) {
  pieces.resize(model->simPieceCount);
  for (uint32_t i = 0; i < model->simPieceCount; ++i) {
    const uint32_t particles = model->simPieces.Get()[i].ParticleCount();
    pieces[i].buffers[0].assign(4ull * particles, 0.0f);
    pieces[i].buffers[1].assign(4ull * particles, 0.0f);
  }
}

void omModel2_Simulation::Simulate(const Model2SimParams& params, uint8_t* output) {
  // 1: bone matrices of the lowest level.
  const int32_t level = params.levelMask != 0 ? __builtin_ctz(params.levelMask) : -1;
  // An empty mask or a level the model does not have gives no bones, and every bone reference then
  // falls back to the world matrix.
  const uint32_t boneCount = level >= 0 && level < model->levelCount ? model->levels.Get()[level].boneCount : 0;
  alignas(16) float bones[16 * 256];
  // Only the level's bones are made: every other reference (and every one
  // without a pose) takes the world matrix.
  const uint32_t posed = params.pose != nullptr ? (boneCount < 256 ? boneCount : 256) : 0;
  if (params.pose != nullptr) {
    for (uint32_t i = 0; i < posed; ++i) {
      float* out = bones + 16ull * i;
      if (params.inverseBind != nullptr) {
        Model2Multiply(params.inverseBind + 16ull * i, params.pose + 16ull * i, out);
      } else {
        std::memcpy(out, params.pose + 16ull * i, 64);
      }
      // The product is written over its own left operand, so Model2Multiply has to cope with an
      // output that is also an input.
      if ((params.flags & kWorldSpace) != 0) Model2Multiply(out, params.world, out);
    }
  }
  auto bone = [&](uint32_t i) -> const float* { return i < posed ? bones + 16ull * i : params.world; };
  const float dt = params.step;
  const float limitInf = FLT_MAX;
  for (uint32_t pi = 0; pi < model->simPieceCount; ++pi) {
    const omModel2SimPiece& s = model->simPieces.Get()[pi];
    const omModel2Part* part = s.Part();
    const uint8_t* cpu = part != nullptr ? part->cpu.Get() : nullptr;
    // A skipped piece keeps its old stamp. When it is next simulated the stamp no longer matches
    // the previous frame, so it restarts from the pose instead of resuming from stale positions.
    if ((s.levelMask & params.levelMask) == 0 || cpu == nullptr) continue;
    Piece& piece = pieces[pi];
    // 2: skin the pinned (or, restarting, all) particles into both buffers.
    const bool continuing = (params.flags & kContinue) != 0 && piece.stamp == params.previousFrame;
    // Set after the comparison above, which needs the stamp of the piece's last update.
    piece.stamp = params.frame;
    const uint32_t count = s.ParticleCount();
    auto skinned = [&](uint32_t i) {
      const omModel2SimParticle r = Record<omModel2SimParticle>(cpu, s.particleOffset + 20ull * i);
      const V3 rest{r.rest[0], r.rest[1], r.rest[2]};
      V3 p{0, 0, 0};
      // A bone of weight 0 adds nothing (for finite matrices the sum is the same).
      for (int k = 0; k < 4; ++k) {
        // Byte weights over 255: 128 and 127 make 0.502 and 0.498. The sum is not renormalised, so
        // weights that add up to less than 255 pull the particle toward the origin.
        if (r.weights[k] != 0) p = p + Point(bone(r.bones[k]), rest) * (r.weights[k] * (1.0f / 255.0f));
      }
      return p;
    };
    const uint32_t skinCount = continuing ? s.pinnedCount : count;
    for (uint32_t i = 0; i < skinCount; ++i) {
      const V3 p = skinned(i);
      // Equal positions in both buffers give a restarting free particle zero velocity in its first
      // step.
      for (auto& buffer : piece.buffers) {
        Set(buffer.data(), i, p);
        buffer[4 * i + 3] = 0.0f;
      }
    }
    // 3: the steps.
    if (continuing && params.steps != 0) {
      struct Capsule {
        V3 point, axis;
        float radius, limit;
      };
      struct Sphere {
        V3 centre;
        float radius;
      };
      Scratch<Capsule, 16> capsules(model->capsuleCount);
      Scratch<Sphere, 16> spheres(model->sphereCount);
      for (uint32_t c = 0; c < model->capsuleCount; ++c) {
        const omModel2Capsule& k = model->capsules.Get()[c];
        const float* m = bone(k.bone & 0xFF);
        // Only the point and the axis go through the bone; radius and limit are used as stored.
        capsules[c] = {Point(m, {k.point[0], k.point[1], k.point[2]}), Direction(m, {k.axis[0], k.axis[1], k.axis[2]}),
                       k.radius, k.limit};
      }
      for (uint32_t c = 0; c < model->sphereCount; ++c) {
        const omModel2SphereShape& k = model->spheres.Get()[c];
        spheres[c] = {Point(bone(k.bone & 0xFF), {k.centre[0], k.centre[1], k.centre[2]}), k.radius};
      }
      // The skinned pose of the free particles is computed once and serves all steps of this
      // update, since the bones do not change between them.
      Scratch<V3, 512> targets(s.freeCount);
      for (uint32_t f = 0; f < s.freeCount; ++f) targets[f] = skinned(s.pinnedCount + f);
      const V3 windB{params.windB[0], params.windB[1], params.windB[2]};
      // Weak wind is skipped as a whole: a factor of 0.05 and a windB of length 0.1 give 0.0005,
      // below the threshold.
      const bool wind = s.windFactor * Dot(windB, windB) > 0.001f;
      // Retention is given per second and raised to the step length. 0.5 at a step of 1/60 s keeps
      // about 0.9885 of the velocity a step, which after 60 steps comes to 0.5 again.
      const float retain = s.motionFactor * std::pow(s.retention, dt);
      const V3 gravity = V3{params.gravity[0], params.gravity[1], params.gravity[2]} * (dt * dt * s.motionFactor);
      // The limit caps k from above. At 0 a link still pulls its ends together when too long (k <
      // 0) but does not push them apart when too short.
      const float linkLimit = (s.pullOnly & 1) != 0 ? 0.0f : limitInf;
      Scratch<V3, 512> directions(wind ? count : 0);
      for (uint32_t step = 0; step < params.steps; ++step) {
        // From here piece.current names the buffer being written. Until a free particle is
        // overwritten, next still holds its position from one step before cur.
        piece.current ^= 1;
        float* next = piece.buffers[piece.current].data();  // the older buffer becomes the new one
        const float* cur = piece.buffers[piece.current ^ 1].data();
        for (uint32_t i = 0; i < s.pinnedCount; ++i) Set(next, i, Get(cur, i));
        for (uint32_t f = 0; f < s.freeCount; ++f) {
          const uint32_t i = s.pinnedCount + f;
          const float weight = Record<float>(cpu, s.poseWeightOffset + 4ull * f);
          const V3 c = Get(cur, i);
          // Get(next, i) must be read before the Set below replaces it. With c = 1.0, an older
          // position of 0.9 and retain 0.98 the particle goes to 1.098 before gravity.
          const V3 moved = c + (c - Get(next, i)) * retain + gravity;
          // A weight of 1 leaves the particle to the simulation and 0 puts it on its skinned
          // target; at 0.75, a moved value of 4 and a target of 0 give 3.
          Set(next, i, moved * weight + targets[f] * (1.0f - weight));
          next[4 * i + 3] = 0.0f;
        }
        if (wind) {
          // Each step needs fresh normals, because the particles have moved. Vertices that share a
          // particle add up there; a particle without vertices keeps a zero direction and gets no
          // push.
          std::fill(directions.begin(), directions.end(), V3{0, 0, 0});
          for (uint32_t v = 0; v < s.vertexCount; ++v) {
            const omModel2SimVertex r = Record<omModel2SimVertex>(cpu, s.vertexRecordOffset + 16ull * v);
            directions[r.particle] =
                directions[r.particle] + Normalise(FrameDirection(next, r, r.normalCoefficients, nullptr));
          }
          for (uint32_t f = 0; f < s.freeCount; ++f) {
            const uint32_t i = s.pinnedCount + f;
            V3 n = Normalise(directions[i]);
            float d = Dot(n, windB);
            // The normal is turned to the wind's side, so the push goes downwind whichever way the
            // surface faces: a dot product of -2 becomes 2 along the reversed normal.
            if (d < 0.0f) {
              n = n * -1.0f;
              d = -d;
            }
            const V3 p = Get(next, i);
            // Two sine waves over x and z, each mapped to 0..1, combined by their geometric mean.
            // The gust stays in 0..1 and is 0.5 where both sines are 0.
            const float gust = std::sqrt((0.5f + 0.5f * std::sin(p.x * params.windA[0] + params.windA[2])) *
                                         (0.5f + 0.5f * std::sin(p.z * params.windA[1] + params.windA[3])));
            Set(next, i, p + n * (d * dt * gust * s.windFactor));
          }
        }
        for (uint32_t f = 0; f < s.freeCount; ++f) {
          const uint32_t i = s.pinnedCount + f;
          const float h = Record<float>(cpu, s.collisionFactorOffset + 4ull * f);
          V3 p = Get(next, i);
          for (const Sphere& sphere : spheres) {
            const V3 o = p - sphere.centre;
            // g is negative only inside the sphere. With radius 2, distance 1 and h = 1, g is -1
            // and the particle lands at distance 2, on the surface; with h = 0.5 it gets to 1.5.
            // An h of 0 turns collision off.
            const float g = h * (1.0f - sphere.radius * RSqrt(Dot(o, o)));
            if (g < 0.0f) p = p - o * g;
          }
          for (const Capsule& capsule : capsules) {
            // The nearest point on the axis segment. Clamping t makes the ends round, as the end
            // point then acts as a sphere. t is a distance only for an axis of unit length.
            const float t = std::clamp(Dot(p - capsule.point, capsule.axis), 0.0f, capsule.limit);
            const V3 o = p - capsule.point - capsule.axis * t;
            const float g = h * (1.0f - capsule.radius * RSqrt(Dot(o, o)));
            if (g < 0.0f) p = p - o * g;
          }
          Set(next, i, p);
        }
        float* positions = next;
        for (uint32_t it = 0; it < s.iterations; ++it) {
          // The links of both sets lie one after the other. With totals of 20 and 5, set 1 starts
          // at link 20, byte 240 from linkOffset.
          uint64_t first = 0;
          for (int set = 0; set < 2; ++set) {
            const float stiffness = s.stiffness[set];
            auto correction = [&](const omModel2SimLink& l) {
              const V3 v = Get(positions, l.b) - Get(positions, l.a);
              const float k =
                  std::min(l.restLength * stiffness * params.scale * RSqrt(Dot(v, v)) - stiffness, linkLimit);
              return v * k;
            };
            // Groups of eight: every correction from the positions before any is written.
            uint32_t l = 0;
            // With 16 grouped links out of 20, this loop takes 0..15 in two groups and the next
            // one takes 16..19 singly.
            for (; l + 8 <= s.groupedLinks[set]; l += 8) {
              omModel2SimLink links[8];
              for (int g = 0; g < 8; ++g) links[g] = Record<omModel2SimLink>(cpu, s.linkOffset + 12 * (first + l + g));
              __m128 moves[8];
              GroupCorrections(positions, links, stiffness, params.scale, linkLimit, moves);
              for (int g = 0; g < 8; ++g) {
                float* a = positions + 4ull * links[g].a;
                // The particle is loaded again for each link, so two links of a group that share a
                // particle both add their corrections.
                _mm_storeu_ps(a, _mm_sub_ps(_mm_loadu_ps(a), _mm_mul_ps(moves[g], _mm_set1_ps(links[g].share))));
                float* b = positions + 4ull * links[g].b;
                _mm_storeu_ps(b, _mm_add_ps(_mm_loadu_ps(b), _mm_mul_ps(moves[g], _mm_set1_ps(1.0f - links[g].share))));
              }
            }
            // Each of these links sees the positions the links before it have written, so the
            // stored link order affects the result.
            for (; l < s.totalLinks[set]; ++l) {
              const omModel2SimLink link = Record<omModel2SimLink>(cpu, s.linkOffset + 12 * (first + l));
              const V3 move = correction(link);
              Set(positions, link.a, Get(positions, link.a) - move * link.share);
              Set(positions, link.b, Get(positions, link.b) + move * (1.0f - link.share));
            }
            first += s.totalLinks[set];
          }
        }
      }
    }
    // 4: tension.
    float* p = piece.buffers[piece.current].data();
    // Cleared without kTension too, since the lane is copied to the output with the position.
    for (uint32_t i = 0; i < count; ++i) p[4 * i + 3] = 0.0f;
    if ((params.flags & kTension) != 0) {
      const float k = params.tension;
      auto add = [&](uint16_t a, uint16_t b, float rest) {
        const V3 v = Get(p, b) - Get(p, a);
        // Only stretch counts: at rest length 1, length 1.5 and k = 2 both ends gain 1, while a
        // slack link adds 0. A particle collects the sum over its links.
        const float stretch = std::max(std::sqrt(Dot(v, v)) - rest, 0.0f) * k;
        p[4 * a + 3] += stretch;
        p[4 * b + 3] += stretch;
      };
      const uint64_t links = uint64_t{s.totalLinks[0]} + s.totalLinks[1];
      for (uint64_t l = 0; l < links; ++l) {
        const omModel2SimLink link = Record<omModel2SimLink>(cpu, s.linkOffset + 12 * l);
        add(link.a, link.b, link.restLength);
      }
      // These links add tension only; they take no part in the steps above.
      for (uint32_t l = 0; l < s.tensionLinkCount; ++l) {
        const omModel2TensionLink link = Record<omModel2TensionLink>(cpu, s.tensionLinkOffset + 8ull * l);
        add(link.a, link.b, link.restLength);
      }
    }
    // 5: the vertices.
    if (output == nullptr) continue;
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
      const omModel2SimVertex r = Record<omModel2SimVertex>(cpu, s.vertexRecordOffset + 16ull * v);
      // outputOffset counts vertices, not bytes. A vertex is 16 bytes of position and tension,
      // then 4 of normal and 4 of tangent.
      uint8_t* out = output + uint64_t{kOutputStride} * (piece.outputOffset + v);
      std::memcpy(out, p + 4ull * r.particle, 16);
      const V3 n = Normalise(FrameDirection(p, r, r.normalCoefficients, nullptr));
      const float normal[4] = {n.x, n.y, n.z, 0.0f};
      const uint32_t normalWord = model2_skinning::EncodeDirection(normal);
      float w = 0.0f;
      // w comes from the tangent's own coefficients and is passed on past the normalisation, which
      // covers x, y and z alone.
      const V3 t = Normalise(FrameDirection(p, r, r.tangentCoefficients, &w));
      const float tangent[4] = {t.x, t.y, t.z, w};
      const uint32_t tangentWord = model2_skinning::EncodeDirection(tangent);
      std::memcpy(out + 16, &normalWord, 4);
      std::memcpy(out + 20, &tangentWord, 4);
    }
  }
}
