/*
 * Evaluates key curves and two procedural noises on the CPU. The curves share one path: FirstAbove
 * finds the key after the input, ClampIndex keeps the neighbours inside the list, and the
 * bracketing pair gives a fraction t that a cubic or a squared ramp turns into a value. The ridged
 * noise sums octaves of TableSimplex, and the Voronoi lines search a hashed lattice for its two
 * nearest points. Evaluation changes no stored state, so a curve has to be filled by its Set call
 * beforehand.
 */
#include "galaxy/bodytextures/noise_curves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "galaxy/bodytextures/noise_maths.h"

namespace noise {
namespace {

// The index is signed and 64 bits wide because callers pass k − 2 with k possibly 0. The count
// must be at least 1, otherwise the upper bound falls below the lower one; callers return early on
// an empty list.
int32_t ClampIndex(int64_t i, uint32_t count) {
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(count) - 1));
}

// The first key whose value is greater than x, or count.
uint32_t FirstAbove(const float* values, uint32_t stride, uint32_t count, float x) {
  for (uint32_t i = 0; i < count; ++i) {
    // The comparison is strict, so an input equal to a key belongs to the span that starts there,
    // with t = 0. NaN is above nothing and ends at count, which callers clamp to the last key.
    if (values[uint64_t{i} * stride] > x) return i;
  }
  return count;
}

// Floor to a lattice cell: (int)v above 0, else (int)v − 1 (wrapping).
int32_t CellFloor(float v) {
  // 2.5 gives 2 and −2.5 gives −3, while exactly 0 goes to cell −1. The subtraction is unsigned
  // because signed overflow at the lowest integer would be undefined.
  const int32_t t = TruncToInt(v);
  return v > 0.0f ? t : static_cast<int32_t>(static_cast<uint32_t>(t) - 1u);
}

float Fold(float c) {
  // Wraps a coordinate into ±kTwoPow30 before it is turned into an integer cell: 1.5 times the
  // limit has a remainder of half the limit and lands on 0.
  if (c >= kTwoPow30) return 2.0f * std::fmod(c, kTwoPow30) - kTwoPow30;
  if (c <= -kTwoPow30) return 2.0f * std::fmod(c, kTwoPow30) + kTwoPow30;
  return c;
}

}  // namespace

CubicSpan FindCubicSpan(const float* positions, uint32_t stride, uint32_t count, float x) {
  CubicSpan s{0, 0, 0, 0, 0.0f, true};
  if (count == 0) return s;
  // With keys 0, 1, 3 and x = 1.5, k is 2, so i0 to i3 are 0, 1, 2, 2 and t = (1.5 − 1) / 2 =
  // 0.25. The missing fourth key is the last one repeated. Below the first key or from the last
  // key on, i1 and i2 meet and the span is single.
  const int64_t k = FirstAbove(positions, stride, count, x);
  s.i1 = static_cast<uint32_t>(ClampIndex(k - 1, count));
  s.i2 = static_cast<uint32_t>(ClampIndex(k, count));
  if (s.i1 == s.i2) return s;
  s.single = false;
  s.i0 = static_cast<uint32_t>(ClampIndex(k - 2, count));
  s.i3 = static_cast<uint32_t>(ClampIndex(k + 1, count));
  const float p1 = positions[uint64_t{s.i1} * stride], p2 = positions[uint64_t{s.i2} * stride];
  s.t = (x - p1) / (p2 - p1);
  return s;
}

float TerraceKernel(const float* points, uint32_t stride, uint32_t count, float x, bool inverse) {
  if (count == 0) return 0.0f;
  const int64_t k = FirstAbove(points, stride, count, x);
  const uint32_t lo = static_cast<uint32_t>(ClampIndex(k - 1, count));
  const uint32_t hi = static_cast<uint32_t>(ClampIndex(k, count));
  const float a = points[uint64_t{lo} * stride], b = points[uint64_t{hi} * stride];
  if (lo == hi) return a;
  const float t = (x - a) / (b - a);
  // Between points 0 and 1 at x = 0.5 this gives 0.25, and the inverse form below gives 0.75. The
  // plain form is flat at the lower point and steep towards the upper one; the inverse is the
  // mirror image.
  if (!inverse) return a + (b - a) * (t * t);
  const float r = 1.0f - t;
  return b + (a - b) * (r * r);
}

// --- ColourCurve -----------------------------------------------------------------------------

void ColourCurve::Set(const float* positions, const float* colours, uint32_t count) {
  positions_.assign(positions, positions + count);
  colours_.assign(colours, colours + 4 * static_cast<size_t>(count));
  // The index form's state is dropped as well, so one object can be refilled in either form.
  indices_.clear();
  table_ = nullptr;
  tableCount_ = 0;
  indexed_ = false;
}

// Positions and indices are copied but the table is kept as a pointer, so it must outlive the
// curve or the next Set call.
void ColourCurve::SetIndexed(const float* positions, const uint32_t* indices, uint32_t count, const float* table,
                             uint32_t tableCount) {
  positions_.assign(positions, positions + count);
  indices_.assign(indices, indices + count);
  colours_.clear();
  table_ = table;
  tableCount_ = tableCount;
  indexed_ = true;
}

// The key number i is not checked and must be below Count(); the stored table index is checked,
// and one out of range leaves c null and the colour zero.
void ColourCurve::KeyColour(uint32_t i, float out[4]) const {
  const float* c = nullptr;
  if (!indexed_) {
    c = &colours_[4 * static_cast<size_t>(i)];
  } else if (table_ != nullptr && indices_[i] < tableCount_) {
    c = table_ + 4 * static_cast<size_t>(indices_[i]);
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = c != nullptr ? c[ch] : 0.0f;
}

void ColourCurve::Evaluate(float position, float out[4]) const {
  for (int ch = 0; ch < 4; ++ch) out[ch] = 0.0f;
  if (positions_.empty()) return;
  const CubicSpan s = FindCubicSpan(positions_.data(), 1, Count(), position);
  if (s.single) {
    KeyColour(s.i1, out);
    return;
  }
  float y[4][4];
  KeyColour(s.i0, y[0]);
  KeyColour(s.i1, y[1]);
  KeyColour(s.i2, y[2]);
  KeyColour(s.i3, y[3]);
  // The cubic can leave the range of its keys: 0, 1, 1, 0 at t = 0.5 gives 1.25, which is clamped
  // to 1.
  for (int ch = 0; ch < 4; ++ch) out[ch] = Saturate(CubicBlend(y[0][ch], y[1][ch], y[2][ch], y[3][ch], s.t));
}

// --- FloatCurve ------------------------------------------------------------------------------

void FloatCurve::Set(const float* values, uint32_t count) {
  inputs_.clear();
  outputs_.clear();
  // Testing i + 1 rather than count − 1 avoids unsigned wrap when count is 0. Five floats give two
  // pairs.
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    inputs_.push_back(values[i]);
    outputs_.push_back(values[i + 1]);
  }
}

float FloatCurve::Evaluate(float input) const {
  if (inputs_.empty()) return 0.0f;
  const CubicSpan s = FindCubicSpan(inputs_.data(), 1, Count(), input);
  if (s.single) return outputs_[s.i1];
  return CubicBlend(outputs_[s.i0], outputs_[s.i1], outputs_[s.i2], outputs_[s.i3], s.t);
}

void FloatCurve::SampledRange(float* low, float* high) const {
  if (inputs_.empty()) {
    *low = *high = 0.0f;
    return;
  }
  float lo = outputs_[0], hi = outputs_[0];
  // The range is an estimate: a peak between two samples is missed, and keys outside −1 to 1 count
  // only as far as they shape the curve inside, apart from key 0, whose output seeds both bounds.
  for (float x = -1.0f; x <= 1.0f; x += 0.1f) {
    const float v = Evaluate(x);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  *low = lo;
  *high = hi;
}

// --- TerraceCurve ----------------------------------------------------------------------------

float TerraceCurve::Evaluate(float value) const {
  const uint32_t n = Count();
  if (n == 0) return 0.0f;
  const int64_t k = FirstAbove(points_.data(), 1, n, value);
  const uint32_t i0 = static_cast<uint32_t>(ClampIndex(k - 1, n));
  const uint32_t i1 = static_cast<uint32_t>(ClampIndex(k, n));
  if (i0 == i1) return points_[i1];
  const float a = points_[i0], b = points_[i1];
  const float t = (value - a) / (b - a);
  const float t2 = t * t;
  // Between points 2 and 4 a value of 3 has t = 0.5 and t2 = 0.25, giving 1.5 + 1 = 2.5.
  return (1.0f - t2) * a + t2 * b;
}

// --- RidgedSimplexEvaluator ------------------------------------------------------------------

RidgedSimplexEvaluator::RidgedSimplexEvaluator() {
  float f = 1.0f;
  // A lacunarity of 2 gives 1, 1/2, 1/4 down to 1/32. The weights are computed here alone, so
  // changing lacunarity later does not update them.
  for (float& w : weights) {
    w = 1.0f / f;
    f *= lacunarity;
  }
}

float RidgedSimplexEvaluator::TableSimplex(float x, float y, float z, uint8_t s, const uint8_t* perm,
                                           const uint8_t* permMod12) {
  constexpr float kF3 = 0.33333334f, kG3 = 0.16666667f;
  // Skewing turns the simplex grid into whole cubes, so flooring finds the cell; t then undoes the
  // skew to give the offset from the cell's corner.
  const float skew = (x + y + z) * kF3;
  const int32_t i = CellFloor(x + skew), j = CellFloor(y + skew), k = CellFloor(z + skew);
  const float t = (static_cast<float>(i) + static_cast<float>(j) + static_cast<float>(k)) * kG3;
  const float x0 = x - (static_cast<float>(i) - t);
  const float y0 = y - (static_cast<float>(j) - t);
  const float z0 = z - (static_cast<float>(k) - t);
  int i1, j1, k1, i2, j2, k2;
  // The order of the three offsets picks the tetrahedron inside the cube: step first along the
  // largest, then along the second. Offsets 0.5, 0.3, 0.1 give the corners (1, 0, 0) and (1, 1,
  // 0).
  if (x0 >= y0) {
    if (y0 >= z0) {
      i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    } else if (x0 >= z0) {
      i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
    } else {
      i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
    }
  } else {
    if (y0 < z0) {
      i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
    } else if (x0 < z0) {
      i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
    } else {
      i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    }
  }
  const float d[4][3] = {
      {x0, y0, z0},
      {x0 - static_cast<float>(i1) + kG3, y0 - static_cast<float>(j1) + kG3, z0 - static_cast<float>(k1) + kG3},
      {x0 - static_cast<float>(i2) + 2.0f * kG3, y0 - static_cast<float>(j2) + 2.0f * kG3,
       z0 - static_cast<float>(k2) + 2.0f * kG3},
      {x0 - 1.0f + 3.0f * kG3, y0 - 1.0f + 3.0f * kG3, z0 - 1.0f + 3.0f * kG3}};
  const int offsets[4][3] = {{0, 0, 0}, {i1, j1, k1}, {i2, j2, k2}, {1, 1, 1}};
  // Masking repeats the lattice every 256 cells and also handles negative cells: −1 becomes 255.
  const uint32_t ii = static_cast<uint32_t>(i) & 255u, jj = static_cast<uint32_t>(j) & 255u;
  const uint32_t kk = static_cast<uint32_t>(k) & 255u;
  float sum = 0.0f;
  for (int c = 0; c < 4; ++c) {
    const float t0 = 0.6f - d[c][0] * d[c][0] - d[c][1] * d[c][1] - d[c][2] * d[c][2];
    if (!(t0 > 0.0f)) continue;
    // The hash chains z, then y, then x through the tables, which need 256 entries each. The seed
    // is added to z, so it acts as a shift of the hash along that axis.
    const uint32_t a = (kk + static_cast<uint32_t>(offsets[c][2]) + s) & 255u;
    const uint32_t b = (jj + static_cast<uint32_t>(offsets[c][1]) + perm[a]) & 255u;
    const uint32_t g = permMod12[(ii + static_cast<uint32_t>(offsets[c][0]) + perm[b]) & 255u] % 12u;
    const float* grad = kGradients[g];
    const float t2 = t0 * t0;
    sum += t2 * t2 * (grad[0] * d[c][0] + grad[1] * d[c][1] + grad[2] * d[c][2]);
  }
  return 32.0f * sum;
}

float RidgedSimplexEvaluator::Evaluate(float x, float y, float z, const uint8_t* perm, const uint8_t* permMod12) const {
  x *= frequency;
  y *= frequency;
  z *= frequency;
  const uint32_t octaves = std::min(octaveCount, kMaxOctaves);
  if (octaves == 0) return -1.0f;
  float sum = 0.0f, weight = 1.0f;
  uint8_t s = seed;
  for (uint32_t i = 0; i < octaves; ++i) {
    x = Fold(x);
    y = Fold(y);
    z = Fold(z);
    const float n = TableSimplex(x, y, z, s, perm, permMod12);
    // Ridges form where the noise crosses 0. The signal also weights the next octave, so detail
    // gathers on the ridges: n = 0.5 gives 0.25 here and a weight of 0.5 for the octave after.
    float signal = 1.0f - std::fabs(n);
    signal = signal * signal * weight;
    weight = std::clamp(signal * 2.0f, 0.0f, 1.0f);
    sum += signal * weights[i];
    x *= lacunarity;
    y *= lacunarity;
    z *= lacunarity;
    s = static_cast<uint8_t>(s + 1);
  }
  return sum * 1.25f - 1.0f;
}

// --- VoronoiLinesEvaluator -------------------------------------------------------------------

namespace {

// The first cell above the coordinate: (int)c + 1 when c > 0, else (int)c.
int32_t LinesCell(float c) {
  // Together with the −3 to 1 search this centres the window on the floor of the coordinate: 2.5
  // gives 3 and cells 0 to 4, two on either side of cell 2.
  const int32_t t = TruncToInt(c);
  return c > 0.0f ? static_cast<int32_t>(static_cast<uint32_t>(t) + 1u) : t;
}

float LinesValue(int32_t cx, int32_t cy, int32_t cz, uint32_t k) {
  uint32_t n = (1619u * static_cast<uint32_t>(cx) + 31337u * static_cast<uint32_t>(cy) +
                6971u * static_cast<uint32_t>(cz) + 1013u * k) &
               0x7fffffffu;
  n = n ^ (n >> 13);
  const uint32_t m = (n * (n * n * 60493u + 19990303u) - 771171059u) & 0x7fffffffu;
  // The hash wraps in unsigned arithmetic and is masked to 31 bits, which this maps onto −1 to 1.
  // A point may therefore sit up to a whole cell away from its lattice position.
  return 1.0f - static_cast<float>(m) / kTwoPow30;
}

}  // namespace

float VoronoiLinesEvaluator::Evaluate(float x, float y, float z) const {
  x *= frequency;
  y *= frequency;
  z *= frequency;
  const int32_t fx = LinesCell(x), fy = LinesCell(y), fz = LinesCell(z);
  float best1 = FLT_MAX, best2 = FLT_MAX;
  Float3 p1{0.0f, 0.0f, 0.0f}, p2{0.0f, 0.0f, 0.0f};
  for (int dz = -3; dz <= 1; ++dz) {
    for (int dy = -3; dy <= 1; ++dy) {
      for (int dx = -3; dx <= 1; ++dx) {
        const int32_t cx = static_cast<int32_t>(static_cast<uint32_t>(fx) + static_cast<uint32_t>(dx));
        const int32_t cy = static_cast<int32_t>(static_cast<uint32_t>(fy) + static_cast<uint32_t>(dy));
        const int32_t cz = static_cast<int32_t>(static_cast<uint32_t>(fz) + static_cast<uint32_t>(dz));
        const Float3 p{static_cast<float>(cx) + LinesValue(cx, cy, cz, seed),
                       static_cast<float>(cy) + LinesValue(cx, cy, cz, seed + 1),
                       static_cast<float>(cz) + LinesValue(cx, cy, cz, seed + 2)};
        const Float3 d = p - Float3{x, y, z};
        const float d2 = Dot(d, d);
        if (d2 < best1) {
          // The old nearest point must move to second place before it is overwritten.
          best2 = best1;
          p2 = p1;
          best1 = d2;
          p1 = p;
        } else if (d2 < best2) {
          best2 = d2;
          p2 = p;
        }
      }
    }
  }
  const Float3 span = p2 - p1;
  const float r = Length(span);
  const Float3 n = span * (1.0f / r);
  // Projecting onto the line between the two points and subtracting half their gap gives the
  // distance to the midway plane. With points 1 apart and a position 0.3 along, |0.3 − 0.5| = 0.2
  // and the result is 0.8.
  return 1.0f - std::fabs(Dot(n, Float3{x, y, z} - p1) - r / 2.0f);
}

}  // namespace noise
