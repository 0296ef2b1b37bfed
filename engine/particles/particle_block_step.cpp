/*
 * Advances the surviving particles of a block by one step and grows the caller's bounds around the
 * results. The main path turns records into columns of four, sums the affectors' forces, runs the
 * key, frame and motion stages over the columns, then measures and stores them. Forces come from
 * the state before the step, while the bounds need the new size and position, so measuring comes
 * last. The scalar path does the same work through Particle::SpawnFrom, and it alone can carry
 * turbulence. Source and target slots may differ, which lets a caller close gaps while stepping.
 */
#include "engine/particles/particle_block_step.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/particles/particle_affector.h"
#include "engine/particles/particle_lanes.h"

namespace {

namespace lanes = particle_lanes;

// The record as six rows of four 32-bit words; the columns name a row and a
// word.
static_assert(offsetof(Particle, material) == 8 && offsetof(Particle, flags) == 12);
// The row constants below rest on these offsets: row is offset / 16 and word is (offset % 16) / 4,
// so remainingLife at 28 is row 1, word 3. Moving a field means changing its constants too.
static_assert(offsetof(Particle, axis) == 16 && offsetof(Particle, side) == 20 && offsetof(Particle, seed) == 24 &&
              offsetof(Particle, initialLife) == 26 && offsetof(Particle, remainingLife) == 28);
static_assert(offsetof(Particle, position) == 32 && offsetof(Particle, size) == 44);
static_assert(offsetof(Particle, velocity) == 48 && offsetof(Particle, valueA) == 60);
static_assert(offsetof(Particle, rotation) == 64 && offsetof(Particle, frameBlend) == 68 &&
              offsetof(Particle, valueB) == 72 && offsetof(Particle, stretch) == 76);
// Two half floats share one word, the first in the low 16 bits: frameRate at 84 and framePhase at
// 86 are both row 5, word 1.
static_assert(offsetof(Particle, shape) == 80 && offsetof(Particle, frameRate) == 84 &&
              offsetof(Particle, framePhase) == 86 && offsetof(Particle, colour) == 88 &&
              offsetof(Particle, link) == 92);
constexpr int kRows = 6;

// Four records as columns: rows[r][w] holds word w of row r of each.
struct RecordColumns {
  // Integer words sit here as raw float bits. They may be moved and masked, but arithmetic on them
  // needs Int() first.
  __m128 rows[kRows][4];

  // All 96 bytes are read, so columns that no stage writes, such as axis, shape and link, reach
  // the target record unchanged.
  void Load(const Particle* const records[4]) {
    const auto* a = reinterpret_cast<const float*>(records[0]);
    const auto* b = reinterpret_cast<const float*>(records[1]);
    const auto* c = reinterpret_cast<const float*>(records[2]);
    const auto* d = reinterpret_cast<const float*>(records[3]);
    LoadRow<0>(a, b, c, d);
    LoadRow<1>(a, b, c, d);
    LoadRow<2>(a, b, c, d);
    LoadRow<3>(a, b, c, d);
    LoadRow<4>(a, b, c, d);
    LoadRow<5>(a, b, c, d);
  }
  // Stores the four records (a lane repeating another writes the same
  // bytes again).
  void Store(Particle* const records[4]) {
    float* const out[4] = {reinterpret_cast<float*>(records[0]), reinterpret_cast<float*>(records[1]),
                           reinterpret_cast<float*>(records[2]), reinterpret_cast<float*>(records[3])};
    StoreRow<0>(out);
    StoreRow<1>(out);
    StoreRow<2>(out);
    StoreRow<3>(out);
    StoreRow<4>(out);
    StoreRow<5>(out);
  }
  template <int R>
  void LoadRow(const float* a, const float* b, const float* c, const float* d) {
    // Unaligned loads, because a Particle is only guaranteed the 4-byte alignment of its widest
    // member.
    __m128 w0 = _mm_loadu_ps(a + 4 * R), w1 = _mm_loadu_ps(b + 4 * R);
    __m128 w2 = _mm_loadu_ps(c + 4 * R), w3 = _mm_loadu_ps(d + 4 * R);
    // Before the transpose each register is one particle's row; after it each is one word of four
    // particles, so rows[2][0] holds four x positions.
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    rows[R][0] = w0;
    rows[R][1] = w1;
    rows[R][2] = w2;
    rows[R][3] = w3;
  }
  template <int R>
  void StoreRow(float* const out[4]) const {
    __m128 w0 = rows[R][0], w1 = rows[R][1], w2 = rows[R][2], w3 = rows[R][3];
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    _mm_storeu_ps(out[0] + 4 * R, w0);
    _mm_storeu_ps(out[1] + 4 * R, w1);
    _mm_storeu_ps(out[2] + 4 * R, w2);
    _mm_storeu_ps(out[3] + 4 * R, w3);
  }
  __m128i Int(int r, int w) const { return _mm_castps_si128(rows[r][w]); }
  void SetInt(int r, int w, __m128i v) { rows[r][w] = _mm_castsi128_ps(v); }
};

// Column names: row, word.
constexpr int kBytesRow = 0, kBytesWord = 2;  // material, key index, frame, next frame
constexpr int kFlagsRow = 0, kFlagsWord = 3;
constexpr int kSideRow = 1, kSideWord = 1;
constexpr int kHalvesRow = 1, kHalvesWord = 2;  // seed, initial life
constexpr int kLifeRow = 1, kLifeWord = 3;
constexpr int kPositionRow = 2, kSizeWord = 3;
constexpr int kVelocityRow = 3, kValueAWord = 3;
constexpr int kRotationRow = 4, kRotationWord = 0, kBlendWord = 1, kValueBWord = 2, kStretchWord = 3;
constexpr int kFrameClockRow = 5, kFrameClockWord = 1;  // frame rate, frame phase
constexpr int kColourRow = 5, kColourWord = 2;

constexpr float kStepTwoPi = 6.28318530717959f;

// Rows 0 and 1 are the minimum and maximum including the radius, rows 2 and 3 those of the centres
// alone. The box only grows, so the caller must start it empty or with a valid box.
void GrowBounds(float bounds[4][4], const float v[3], float radius) {
  for (int k = 0; k < 3; ++k) {
    // The old bound comes first because std::min and std::max return their first argument when the
    // comparison fails, so a NaN coordinate leaves the box as it was.
    bounds[0][k] = std::min(bounds[0][k], v[k] - radius);
    bounds[1][k] = std::max(bounds[1][k], v[k] + radius);
    bounds[2][k] = std::min(bounds[2][k], v[k]);
    bounds[3][k] = std::max(bounds[3][k], v[k]);
  }
}

// Gives all ones in a lane whose flag is set and zero elsewhere, the form the selects and masks
// below expect.
__m128i FlagSet(__m128i flags, uint32_t flag) {
  const __m128i bit = _mm_set1_epi32(static_cast<int>(flag));
  return _mm_cmpeq_epi32(_mm_and_si128(flags, bit), bit);
}
// In the byte word, shift 8 gives the key index and shift 16 the frame, since the record is
// little-endian.
__m128i ByteOfWord(__m128i word, int shift) { return _mm_and_si128(_mm_srli_epi32(word, shift), _mm_set1_epi32(0xFF)); }
int AnyLane(__m128i mask) { return _mm_movemask_epi8(mask); }
// Lane values of an integer column.
void Lanes(__m128i v, uint32_t out[4]) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// A colour key segment in lanes: the fields of the key a particle is on
// (size low and high, key values A and B, spin low and high, the four
// colour bytes), how far the next key's lie from them, and the times.
struct SegmentLanes {
  static constexpr int kFields = 10;
  __m128 time, span;
  __m128 from[kFields], by[kFields];

  // StepKeys reads these fields by number (0 and 1 size, 2 and 3 the key values, 4 and 5 spin, 6
  // to 9 colour), so the order here and the lerp calls there must change together.
  static void Fields(const ColourKey& k, float out[kFields]) {
    const float values[kFields] = {k.size[0],
                                   k.size[1],
                                   k.valueA,
                                   k.valueB,
                                   k.spin[0],
                                   k.spin[1],
                                   static_cast<float>(k.colour[0]),
                                   static_cast<float>(k.colour[1]),
                                   static_cast<float>(k.colour[2]),
                                   static_cast<float>(k.colour[3])};
    std::memcpy(out, values, sizeof values);
  }
  // Lane q from keys[index[q]] to keys[following[q]].
  void Load(const ColourKey* keys, const uint32_t index[4], const uint32_t following[4]) {
    alignas(16) float a[kFields][4], b[kFields][4];
    alignas(16) float at[4], next[4];
    for (int q = 0; q < 4; ++q) {
      float fa[kFields], fb[kFields];
      Fields(keys[index[q]], fa);
      Fields(keys[following[q]], fb);
      for (int f = 0; f < kFields; ++f) {
        a[f][q] = fa[f];
        b[f][q] = fb[f];
      }
      at[q] = keys[index[q]].time;
      next[q] = keys[following[q]].time;
    }
    time = _mm_load_ps(at);
    // A particle on its last key has itself as the following key, which makes the span and all
    // differences 0.
    span = _mm_sub_ps(_mm_load_ps(next), time);
    for (int f = 0; f < kFields; ++f) {
      from[f] = _mm_load_ps(a[f]);
      by[f] = _mm_sub_ps(_mm_load_ps(b[f]), from[f]);
    }
  }
};

// The segment a whole group of four shares, kept while the next groups
// share it too.
struct SegmentCache {
  // No key has this index, so the first shared group loads. The index alone identifies a segment
  // because the cache lives for one call, with one material and key table.
  uint32_t index = ~0u;
  SegmentLanes lanes;
};

// Particle::EvaluateKeys on four records.
void StepKeys(const ParticleBlockStep& step, RecordColumns& r, __m128i atRest, SegmentCache& cache) {
  const ParticleMaterialDesc& m = *step.material;
  const uint32_t keyEnd = uint32_t{m.firstKey} + m.colourKeyCount;
  const __m128 dt = _mm_set1_ps(step.dt), one = _mm_set1_ps(1.0f);
  const __m128i halves = r.Int(kHalvesRow, kHalvesWord);
  // The fraction of life used is taken after the step: with an initial life of 4, 1.1 left and dt
  // 0.1, 1.0 remains and f is 0.75.
  const __m128 remaining = _mm_sub_ps(r.rows[kLifeRow][kLifeWord], dt);
  const __m128 life = lanes::UnpackHalf(_mm_srli_epi32(halves, 16));
  __m128 f = _mm_sub_ps(one, _mm_div_ps(remaining, life));
  // A life of 0 can give 0 / 0; that NaN counts as the end of life, fraction 1.
  f = lanes::Select(lanes::IsNan(f), one, lanes::ClampOf(f, _mm_setzero_ps(), one));

  // The key walk: from its key, each particle moves on while the next key's
  // time lies below its fraction.
  const __m128i bytes = r.Int(kBytesRow, kBytesWord);
  __m128i k = ByteOfWord(bytes, 8);
  uint32_t index[4];
  Lanes(k, index);
  // The walk starts at the lowest key of the four lanes, and a lane takes part only once j reaches
  // its own key. Keys are never walked backwards.
  uint32_t j = std::min({index[0], index[1], index[2], index[3]});
  while (j + 1 < keyEnd) {
    const __m128i at = _mm_cmpeq_epi32(k, _mm_set1_epi32(static_cast<int>(j)));
    const __m128i on = _mm_and_si128(at, _mm_castps_si128(_mm_cmpgt_ps(f, _mm_set1_ps(step.keys[j + 1].time))));
    // A set mask is -1 as an integer, so subtracting it moves just those lanes on by one key.
    k = _mm_sub_epi32(k, on);
    // Stopping needs both tests. With lanes on keys 2, 2, 4, 2 and nobody moving at j = 2, the
    // third lane still has to be tested at j = 4.
    if (AnyLane(on) == 0 && AnyLane(_mm_cmpgt_epi32(k, _mm_set1_epi32(static_cast<int>(j)))) == 0) break;
    ++j;
  }
  Lanes(k, index);
  uint32_t following[4];
  // Past the material's last key there is nothing to blend towards, and the next entry may belong
  // to another material.
  for (int q = 0; q < 4; ++q) following[q] = index[q] + 1 < keyEnd ? index[q] + 1 : index[q];
  const bool shared = index[0] == index[1] && index[0] == index[2] && index[0] == index[3];
  SegmentLanes own;
  // Groups often share a segment, since neighbours may have similar ages; the scalar gathering in
  // Load is then done once rather than per group.
  if (shared && cache.index != index[0]) {
    cache.lanes.Load(step.keys, index, following);
    cache.index = index[0];
  } else if (!shared) {
    own.Load(step.keys, index, following);
  }
  const SegmentLanes& g = shared ? cache.lanes : own;
  // A zero span makes the division NaN or infinite; the mask turns that into 0, which leaves the
  // key's own values. With times 0.25 and 0.75, f = 0.5 gives t = 0.5.
  const __m128 t = _mm_and_ps(_mm_cmpneq_ps(g.span, _mm_setzero_ps()), _mm_div_ps(_mm_sub_ps(f, g.time), g.span));
  auto lerp = [t, &g](int field) { return _mm_add_ps(g.from[field], _mm_mul_ps(t, g.by[field])); };
  const __m128 seed = lanes::UnpackHalf(_mm_and_si128(halves, _mm_set1_epi32(0xFFFF)));
  const __m128 low = lerp(0), high = lerp(1);
  // The seed picks a fixed place between the low and high curves, so a particle keeps its relative
  // size for life: low 2, high 6 and seed 0.25 give 3.
  r.rows[kPositionRow][kSizeWord] = _mm_add_ps(low, _mm_mul_ps(seed, _mm_sub_ps(high, low)));
  r.rows[kVelocityRow][kValueAWord] = lerp(2);
  r.rows[kRotationRow][kValueBWord] = lerp(3);
  const __m128 spinLow = lerp(4), spinHigh = lerp(5);
  const __m128 rotation = r.rows[kRotationRow][kRotationWord];
  // Spin counts full turns per unit of time, hence the factor of two pi; the seed picks it between
  // low and high as for the size. A particle at rest keeps its angle.
  const __m128 turned =
      _mm_add_ps(rotation, _mm_mul_ps(_mm_set1_ps(step.dt * kStepTwoPi),
                                      _mm_add_ps(spinLow, _mm_mul_ps(seed, _mm_sub_ps(spinHigh, spinLow)))));
  r.rows[kRotationRow][kRotationWord] = lanes::Select(_mm_castsi128_ps(atRest), rotation, turned);
  __m128i colour = lanes::RoundedByte(lerp(6), 0);
  for (int c = 1; c < 4; ++c) colour = _mm_or_si128(colour, _mm_slli_epi32(lanes::RoundedByte(lerp(6 + c), 0), 8 * c));
  // A fixed colour keeps its red, green and blue.
  const __m128i source = r.Int(kColourRow, kColourWord);
  // The fourth colour byte still follows the keys, so a particle with a fixed colour can fade.
  const __m128i fixed = FlagSet(r.Int(kFlagsRow, kFlagsWord), ParticleFlags::kColourFixed);
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i kept = _mm_or_si128(_mm_and_si128(source, rgb), _mm_andnot_si128(rgb, colour));
  r.SetInt(kColourRow, kColourWord, lanes::SelectInt(fixed, kept, colour));
  // The index into the whole key table has one byte in the record, so keys in use must lie below
  // 256. The material and frame bytes are kept.
  const __m128i keyByte = _mm_slli_epi32(_mm_and_si128(k, _mm_set1_epi32(0xFF)), 8);
  r.SetInt(kBytesRow, kBytesWord, _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0xFF00), bytes), keyByte));
  r.rows[kLifeRow][kLifeWord] = remaining;
}

// Particle::SelectFrame on four records.
void StepFrames(const ParticleBlockStep& step, RecordColumns& r) {
  const ParticleMaterialDesc& m = *step.material;
  const __m128i bytes = r.Int(kBytesRow, kBytesWord);
  const __m128i frame = ByteOfWord(bytes, 16);
  // Fixed frames (and materials without a sheet) show their frame twice.
  const __m128i still =
      _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), bytes), _mm_slli_epi32(frame, 24));
  // Returning here also keeps the last index below from being computed for a count of 0. The blend
  // and frame clock stay as they were.
  if (m.frameCount < 2) {
    r.SetInt(kBytesRow, kBytesWord, still);
    return;
  }
  const __m128i fixed = FlagSet(r.Int(kFlagsRow, kFlagsWord), ParticleFlags::kFrameFixed);
  const uint32_t first = m.firstFrame, last = first + m.frameCount - 1u;
  const __m128i firstLane = _mm_set1_epi32(static_cast<int>(first)), lastLane = _mm_set1_epi32(static_cast<int>(last));
  const __m128i clock = r.Int(kFrameClockRow, kFrameClockWord);
  const __m128 rate = lanes::UnpackHalf(_mm_and_si128(clock, _mm_set1_epi32(0xFFFF)));
  const __m128 phase = lanes::UnpackHalf(_mm_srli_epi32(clock, 16));
  __m128 advanced = _mm_add_ps(phase, _mm_mul_ps(rate, _mm_set1_ps(step.dt)));
  // The stored frame is forced into the material's range before it is used to index the frame
  // table.
  __m128i index = lanes::SelectInt(_mm_cmpgt_epi32(firstLane, frame), firstLane, frame);
  index = lanes::SelectInt(_mm_cmpgt_epi32(index, lastLane), lastLane, index);
  if (m.loopingFrames != 0) {
    // The test looks at the phase before this step. At 0.98 with rate 0.5 and dt 0.1 the stored
    // phase becomes 1.03, and the last frames are still shown; the next step sees 1.03 and
    // restarts at the first frame with phase 0, dropping the excess.
    const __m128 restart = _mm_cmpgt_ps(phase, _mm_set1_ps(1.01f));
    index = lanes::SelectInt(_mm_castps_si128(restart), firstLane, index);
    advanced = _mm_andnot_ps(restart, advanced);
  }
  // Only this working copy is clamped. The phase written back keeps its overrun, without which the
  // restart test above would never fire; NaN counts as 0 here.
  const __m128 p = _mm_andnot_ps(lanes::IsNan(advanced), lanes::ClampOf(advanced, _mm_setzero_ps(), _mm_set1_ps(1.0f)));
  uint32_t at[4];
  Lanes(index, at);
  for (uint32_t j = std::min({at[0], at[1], at[2], at[3]}); j < last; ++j) {
    const __m128i here = _mm_cmpeq_epi32(index, _mm_set1_epi32(static_cast<int>(j)));
    // A particle leaves frame j once that frame's startPhase lies below p, so the value acts as
    // the end of frame j. With values 0.25, 0.5 and 1, p = 0.3 lands on the second frame. The
    // early exit works as in the key walk.
    const __m128i on = _mm_and_si128(here, _mm_castps_si128(_mm_cmplt_ps(_mm_set1_ps(step.frames[j].startPhase), p)));
    index = _mm_sub_epi32(index, on);
    if (AnyLane(on) == 0 && AnyLane(_mm_cmpgt_epi32(index, _mm_set1_epi32(static_cast<int>(j)))) == 0) break;
  }
  // The last frame blends into the first when looping and into itself otherwise.
  const __m128i below = _mm_cmpgt_epi32(lastLane, index);
  const __m128i next =
      lanes::SelectInt(below, _mm_add_epi32(index, _mm_set1_epi32(1)), m.loopingFrames != 0 ? firstLane : lastLane);
  Lanes(index, at);
  const __m128 start = _mm_setr_ps(step.frames[at[0]].startPhase, step.frames[at[1]].startPhase,
                                   step.frames[at[2]].startPhase, step.frames[at[3]].startPhase);
  // The width is scaled by the rate, turning it from time into phase.
  const __m128 w = _mm_mul_ps(_mm_set1_ps(m.frameBlendWidth), rate);
  const __m128 x =
      lanes::ClampOf(_mm_div_ps(_mm_add_ps(_mm_sub_ps(p, start), w), w), _mm_setzero_ps(), _mm_set1_ps(1.0f));
  // The weight rises smoothly over the last w of the frame's phase: for an end at 0.5 and w = 0.1,
  // p = 0.425 gives x = 0.25 and a weight of about 0.156, and p = 0.5 gives 1.
  const __m128 smooth = _mm_mul_ps(_mm_mul_ps(x, x), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), x)));
  // A width near zero means a hard cut, and the mask also discards the result of dividing by zero
  // when the rate is 0.
  const __m128 weight = _mm_and_ps(_mm_cmpgt_ps(w, _mm_set1_ps(0.0001f)), smooth);
  const __m128 f = _mm_castsi128_ps(fixed);
  r.rows[kRotationRow][kBlendWord] = lanes::Select(f, r.rows[kRotationRow][kBlendWord], weight);
  const __m128i packedClock = _mm_or_si128(lanes::PackHalf(rate), _mm_slli_epi32(lanes::PackHalf(advanced), 16));
  r.SetInt(kFrameClockRow, kFrameClockWord, lanes::SelectInt(fixed, clock, packedClock));
  // The low half is copied from the record, which keeps the key index StepKeys has just written.
  const __m128i moved = _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi32(0xFFFF)),
                                     _mm_or_si128(_mm_slli_epi32(index, 16), _mm_slli_epi32(next, 24)));
  r.SetInt(kBytesRow, kBytesWord, lanes::SelectInt(fixed, still, moved));
}

// Particle::Integrate without turbulence, the side from the velocity and
// the stretch by speed on four records.
void StepMotion(const ParticleBlockStep& step, RecordColumns& r, const __m128 acceleration[3], __m128i atRest) {
  const ParticleMaterialDesc& m = *step.material;
  // Drag is one linear factor per step: drag 0.5 and dt 0.1 keep 0.95 of the velocity.
  const __m128 dt = _mm_set1_ps(step.dt), keep = _mm_set1_ps(1.0f - step.drag * step.dt);
  const __m128 still = _mm_castsi128_ps(atRest);
  __m128 v[3];
  for (int c = 0; c < 3; ++c) {
    const __m128 from = r.rows[kVelocityRow][c];
    // The position moves by the new velocity. From velocity 10 with acceleration -10, dt 0.1 and
    // keep 0.95, the velocity becomes 8.55 and the position moves 0.855.
    v[c] = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(acceleration[c], dt), from), keep);
    const __m128 position = r.rows[kPositionRow][c];
    r.rows[kPositionRow][c] = lanes::Select(still, position, _mm_add_ps(position, _mm_mul_ps(v[c], dt)));
    // A particle at rest also keeps its velocity, which the stretch below still reads.
    v[c] = lanes::Select(still, from, v[c]);
    r.rows[kVelocityRow][c] = v[c];
  }
  const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
  const __m128 length = _mm_sqrt_ps(dot);
  // These two alignments leave the side vector as it is in the record.
  if (m.alignment != 2 && m.alignment != 4) {
    __m128 n[3];
    for (int c = 0; c < 3; ++c) {
      const __m128 d = _mm_div_ps(v[c], length);
      // A zero velocity gives 0 / 0; clearing the non-finite parts makes the vector zero, which
      // the test below recognises.
      n[c] = _mm_and_ps(lanes::IsFinite(d), d);
    }
    const __m128 nn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n[0], n[0]), _mm_mul_ps(n[1], n[1])), _mm_mul_ps(n[2], n[2]));
    const __m128 none = _mm_cmpeq_ps(nn, _mm_setzero_ps());
    // No direction: the side is Y.
    n[0] = _mm_andnot_ps(none, n[0]);
    n[1] = lanes::Select(none, _mm_set1_ps(1.0f), n[1]);
    n[2] = _mm_andnot_ps(none, n[2]);
    // Byte order is z, y, x, w as in the record; the w byte 254 unpacks to 254 / 127 - 1 = 1.
    const __m128i side = _mm_or_si128(
        _mm_or_si128(lanes::SignedByte(n[2], 0), _mm_slli_epi32(lanes::SignedByte(n[1], 0), 8)),
        _mm_or_si128(_mm_slli_epi32(lanes::SignedByte(n[0], 0), 16), _mm_set1_epi32(static_cast<int>(254u << 24))));
    r.SetInt(kSideRow, kSideWord, lanes::SelectInt(atRest, r.Int(kSideRow, kSideWord), side));
  }
  const __m128i stretching = FlagSet(r.Int(kFlagsRow, kFlagsWord), ParticleFlags::kStretchBySpeed);
  if (AnyLane(stretching) != 0) {
    // The maximum is applied before the minimum, so the minimum wins if they cross. Speed 12 with
    // divisor 4 gives 3, cut to 2 by a maximum of 2.
    const __m128 stretch =
        lanes::MaxOf(lanes::MinOf(_mm_div_ps(length, _mm_set1_ps(m.stretchDivisor)), _mm_set1_ps(m.stretchMaximum)),
                     _mm_set1_ps(m.stretchMinimum));
    r.rows[kRotationRow][kStretchWord] =
        lanes::Select(_mm_castsi128_ps(stretching), stretch, r.rows[kRotationRow][kStretchWord]);
  }
}

// The point field's pull on four particles at the given positions.
void PointFieldLanes(const AffectorRecord& a, const __m128 position[3], __m128 out[3]) {
  __m128 d[3];
  // The offset points from the field's centre to the particle, so a positive strength pushes away
  // and a negative one draws in.
  for (int c = 0; c < 3; ++c) d[c] = _mm_sub_ps(position[c], _mm_set1_ps(a.position[c]));
  const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1])), _mm_mul_ps(d[2], d[2]));
  // Both limits are strict, so a particle exactly on either radius feels nothing. One at the
  // centre has r2 = 0 and is never inside, which masks the divisions by zero below.
  const __m128 inShell = _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(a.innerRadius * a.innerRadius), r2),
                                    _mm_cmplt_ps(r2, _mm_set1_ps(a.outerRadius * a.outerRadius)));
  const __m128 length = _mm_sqrt_ps(r2);
  // Strength falls with the squared distance and is then limited: strength 8 at distance 2 gives
  // 2, or 1.5 with a limit of 1.5.
  const __m128 pull =
      lanes::ClampOf(_mm_div_ps(_mm_set1_ps(a.strength), r2), _mm_set1_ps(-a.limit), _mm_set1_ps(a.limit));
  for (int c = 0; c < 3; ++c) {
    const __m128 n = _mm_div_ps(d[c], length);
    out[c] = _mm_and_ps(inShell, _mm_mul_ps(_mm_and_ps(lanes::IsFinite(n), n), pull));
  }
}

}  // namespace

void StepKeptParticle(const ParticleBlockStep& step, Particle& source, Particle& target, bool turbulence,
                      float bounds[4][4]) {
  float total[3] = {step.acceleration[0], step.acceleration[1], step.acceleration[2]};
  for (uint32_t k = 0; k < step.affectorCount; ++k) {
    float f[4];
    // Apply may change the source, so affector order matters and SpawnFrom must run after the last
    // one.
    step.affectors[k].Apply(source, f);
    for (int c = 0; c < 3; ++c) total[c] = total[c] + f[c];
  }
  target.SpawnFrom(step.dt, total, step.drag, source, turbulence, *step.material, step.keys, step.frames);
  GrowBounds(bounds, target.position, target.size * step.extent);
}

void StepKeptParticlesOneByOne(const ParticleBlockStep& step, ParticleBlock& block, const uint8_t* sources,
                               const uint8_t* targets, uint32_t count, float bounds[4][4]) {
  for (uint32_t i = 0; i < count; ++i) {
    // Each target is written before the next source is read, so a target slot must not be a source
    // still waiting its turn.
    StepKeptParticle(step, block.particles[sources[i]], block.particles[targets[i]], false, bounds);
  }
}

void StepKeptParticles(const ParticleBlockStep& step, ParticleBlock& block, const uint8_t* sources,
                       const uint8_t* targets, uint32_t count, float bounds[4][4]) {
  constexpr uint32_t kGroups = ParticleBlock::kParticles / 4;
  // The group arrays hold 8 groups, so a larger count would run past them. A count of 0 gives no
  // groups and leaves the bounds alone.
  count = std::min(count, ParticleBlock::kParticles);
  const uint32_t groups = (count + 3) / 4;
  // Each stage runs over all groups before the next: the groups do not
  // depend on each other, so their divisions and roots overlap.
  Particle* from[kGroups][4];
  Particle* to[kGroups][4];
  for (uint32_t g = 0; g < groups; ++g) {
    // A short group repeats its last particle in the spare lanes.
    const uint32_t last = std::min(count - 4 * g, 4u) - 1;
    for (uint32_t q = 0; q < 4; ++q) {
      // With count 6 the second group uses entries 4, 5, 5, 5, so the spare lanes neither add a
      // particle nor widen the bounds.
      const uint32_t i = 4 * g + std::min(q, last);
      from[g][q] = &block.particles[sources[i]];
      to[g][q] = &block.particles[targets[i]];
    }
  }
  __m128 acceleration[kGroups][3];
  for (uint32_t g = 0; g < groups; ++g) {
    for (int c = 0; c < 3; ++c) acceleration[g][c] = _mm_set1_ps(step.acceleration[c]);
  }
  // Kill zones, orbits and wraps change the particle they push: the
  // records are read after them. Without such kinds they are read first
  // and the point fields take their positions from the columns.
  bool changing = false;
  for (uint32_t k = 0; k < step.affectorCount; ++k) {
    const int32_t kind = step.affectors[k].kind;
    changing = changing || kind == static_cast<int32_t>(AffectorKind::kKillZone) ||
               kind == static_cast<int32_t>(AffectorKind::kOrbitField) ||
               kind == static_cast<int32_t>(AffectorKind::kWrapBox) ||
               kind == static_cast<int32_t>(AffectorKind::kWrapSlab);
  }
  RecordColumns r[kGroups];
  auto load = [&] {
    for (uint32_t g = 0; g < groups; ++g) r[g].Load(from[g]);
  };
  if (!changing) load();
  for (uint32_t k = 0; k < step.affectorCount; ++k) {
    const AffectorRecord& affector = step.affectors[k];
    const bool pointField =
        affector.kind == static_cast<int32_t>(AffectorKind::kPointField) && affector.force != nullptr;
    for (uint32_t g = 0; g < groups; ++g) {
      Particle* const* lane = from[g];
      __m128 f[3];
      if (pointField && !changing) {
        PointFieldLanes(affector, r[g].rows[kPositionRow], f);
      } else if (pointField) {
        // Earlier affectors may have moved the particles.
        __m128 position[3];
        for (int c = 0; c < 3; ++c) {
          position[c] =
              _mm_setr_ps(lane[0]->position[c], lane[1]->position[c], lane[2]->position[c], lane[3]->position[c]);
        }
        PointFieldLanes(affector, position, f);
      } else {
        // Applied once to each particle (some kinds change it); spare
        // lanes copy the last particle's force.
        const uint32_t n = std::min(count - 4 * g, 4u);
        alignas(16) float force[3][4];
        for (uint32_t q = 0; q < 4; ++q) {
          float out[4];
          if (q < n) affector.Apply(*lane[q], out);
          // Lanes run in ascending order, so the last real particle's force is filled in before a
          // spare lane copies it.
          for (int c = 0; c < 3; ++c) force[c][q] = q < n ? out[c] : force[c][n - 1];
        }
        for (int c = 0; c < 3; ++c) f[c] = _mm_load_ps(force[c]);
      }
      for (int c = 0; c < 3; ++c) acceleration[g][c] = _mm_add_ps(acceleration[g][c], f[c]);
    }
  }
  // Must come before the rest flags are read, so that what the affectors did to the records is in
  // the columns.
  if (changing) load();
  __m128i atRest[kGroups];
  for (uint32_t g = 0; g < groups; ++g) atRest[g] = FlagSet(r[g].Int(kFlagsRow, kFlagsWord), ParticleFlags::kAtRest);
  SegmentCache segment;
  for (uint32_t g = 0; g < groups; ++g) StepKeys(step, r[g], atRest[g], segment);
  for (uint32_t g = 0; g < groups; ++g) StepFrames(step, r[g]);
  for (uint32_t g = 0; g < groups; ++g) StepMotion(step, r[g], acceleration[g], atRest[g]);
  constexpr float kEmpty = 3.4028235e38f;
  __m128 box[4][3];
  for (int c = 0; c < 3; ++c) {
    box[0][c] = box[2][c] = _mm_set1_ps(kEmpty);
    box[1][c] = box[3][c] = _mm_set1_ps(-kEmpty);
  }
  const __m128 extent = _mm_set1_ps(step.extent);
  for (uint32_t g = 0; g < groups; ++g) {
    const __m128 radius = _mm_mul_ps(r[g].rows[kPositionRow][kSizeWord], extent);
    for (int c = 0; c < 3; ++c) {
      const __m128 v = r[g].rows[kPositionRow][c];
      // SSE min and max return the second operand when either is NaN, so the box must stay second
      // for a NaN position to be ignored.
      box[0][c] = _mm_min_ps(_mm_sub_ps(v, radius), box[0][c]);
      box[1][c] = _mm_max_ps(_mm_add_ps(v, radius), box[1][c]);
      box[2][c] = _mm_min_ps(v, box[2][c]);
      box[3][c] = _mm_max_ps(v, box[3][c]);
    }
    // By now all groups are loaded, so a target may overwrite the source slot of a later group.
    r[g].Store(to[g]);
  }
  // Folds the four lanes into the caller's box, extending whatever earlier calls left there.
  for (int c = 0; c < 3; ++c) {
    alignas(16) float lane[4][4];
    for (int b = 0; b < 4; ++b) _mm_store_ps(lane[b], box[b][c]);
    for (int q = 0; q < 4; ++q) {
      bounds[0][c] = std::min(bounds[0][c], lane[0][q]);
      bounds[1][c] = std::max(bounds[1][c], lane[1][q]);
      bounds[2][c] = std::min(bounds[2][c], lane[2][q]);
      bounds[3][c] = std::max(bounds[3][c], lane[3][q]);
    }
  }
}
