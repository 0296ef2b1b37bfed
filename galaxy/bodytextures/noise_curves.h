// The CPU evaluators the noise modules (and the banded body classes) share:
// the colour curve (colours keyed by position, a clamped cubic through the
// four nearest keys), the float curve, the terrace curve, a ridged
// multifractal over table-driven simplex noise and a Voronoi-border
// evaluator. Plain values without GPU work; every Evaluate is a pure
// function of the object and its arguments, in single precision.
//
// The cubic key interpolation and the terrace rule of the passes live here
// too (noise::FindCubicSpan, noise::CubicBlend, noise::TerraceKernel), so
// that the curve kernels and the CPU values share one implementation.
//
// Any thread once built. Bad input: curves keep whatever keys they are
// given (positions are expected ascending; a key search never divides by
// zero, since the bracketing pair it finds is always strictly ordered);
// NaN positions fall to the ends; a curve with no keys is never evaluated
// by its callers (Evaluate then gives zeros).
#pragma once

#include <cstdint>
#include <vector>

namespace noise {

// The keys around x: k = the first key whose position is greater than x
// (n when none); i1 = clamp(k − 1), i2 = clamp(k); single when i1 = i2;
// i0 = clamp(k − 2), i3 = clamp(k + 1), t = (x − pos[i1]) / (pos[i2] − pos[i1]).
// Positions are read every `stride` floats.
struct CubicSpan {
  uint32_t i0, i1, i2, i3;
  float t;
  bool single;
};
CubicSpan FindCubicSpan(const float* positions, uint32_t stride, uint32_t count, float x);
// p·t³ + q·t² + r·t + s with p = (y3 − y2) − (y0 − y1), q = (y0 − y1) − p,
// r = y2 − y0, s = y1.
inline float CubicBlend(float y0, float y1, float y2, float y3, float t) {
  const float p = (y3 - y2) - (y0 - y1);
  const float q = (y0 - y1) - p;
  const float r = y2 - y0;
  return p * t * t * t + q * t * t + r * t + y1;
}
// The terrace technique of the passes over `count` points (read every
// `stride` floats): p[lo] + (p[hi] − p[lo])·t², or with `inverse`
// p[hi] + (p[lo] − p[hi])·(1 − t)²; outside the points the end point.
float TerraceKernel(const float* points, uint32_t stride, uint32_t count, float x, bool inverse);

// Colours keyed by position. Inline form: each key holds its colour. Index
// form: each key holds an index into a colour table that stays the
// caller's (read at every evaluation); an index beyond the table reads as
// zero. Both evaluate alike.
class ColourCurve {
 public:
  // Inline: `count` positions and 4·`count` colour floats.
  void Set(const float* positions, const float* colours, uint32_t count);
  // Index form over a table of `tableCount` colours (4 floats each).
  void SetIndexed(const float* positions, const uint32_t* indices, uint32_t count, const float* table,
                  uint32_t tableCount);
  uint32_t Count() const { return static_cast<uint32_t>(positions_.size()); }
  const float* Positions() const { return positions_.data(); }
  // The colour of key i (4 floats).
  void KeyColour(uint32_t i, float out[4]) const;
  // The cubic per channel, each channel clamped to [0, 1]; constant beyond
  // the end keys. Zeros without keys.
  void Evaluate(float position, float out[4]) const;

 private:
  std::vector<float> positions_;
  std::vector<float> colours_;     // inline form
  std::vector<uint32_t> indices_;  // index form
  const float* table_ = nullptr;
  uint32_t tableCount_ = 0;
  bool indexed_ = false;
};

// (input, output) pairs taken two at a time from a flat list (an odd
// trailing float is dropped); the cubic of the colour curve, not clamped.
class FloatCurve {
 public:
  void Set(const float* values, uint32_t count);
  uint32_t Count() const { return static_cast<uint32_t>(inputs_.size()); }
  const float* Inputs() const { return inputs_.data(); }
  const float* Outputs() const { return outputs_.data(); }
  float Evaluate(float input) const;
  // The range of the curve sampled at x = −1, −0.9, … while x ≤ 1 (x stepped
  // by 0.1 in single precision), both bounds starting at key 0's output; 0
  // and 0 without keys.
  void SampledRange(float* low, float* high) const;

 private:
  std::vector<float> inputs_;
  std::vector<float> outputs_;
};

// Ascending control points; (1 − t²)·a + t²·b between the two around a value.
class TerraceCurve {
 public:
  void Set(const float* points, uint32_t count) { points_.assign(points, points + count); }
  uint32_t Count() const { return static_cast<uint32_t>(points_.size()); }
  const float* Points() const { return points_.data(); }
  float Evaluate(float value) const;

 private:
  std::vector<float> points_;
};

// A ridged multifractal over the 3D simplex noise of the graph's permutation
// tables: frequency 1, lacunarity 2, six octaves, spectral weights
// (lacunarity^i)^−1.
class RidgedSimplexEvaluator {
 public:
  static constexpr uint32_t kMaxOctaves = 6;
  RidgedSimplexEvaluator();
  float Evaluate(float x, float y, float z, const uint8_t* perm, const uint8_t* permMod12) const;
  // Simplex noise of the tables at one point, seed byte s (32 × the sum).
  static float TableSimplex(float x, float y, float z, uint8_t s, const uint8_t* perm, const uint8_t* permMod12);

  float frequency = 1.0f;
  float lacunarity = 2.0f;
  uint32_t octaveCount = kMaxOctaves;
  uint8_t seed = 0;
  float weights[kMaxOctaves];
};

// 1 on the plane halfway between the two nearest cell points of a jittered
// integer lattice, falling by the distance from it.
class VoronoiLinesEvaluator {
 public:
  float Evaluate(float x, float y, float z) const;

  float frequency = 1.0f;
  uint32_t seed = 0;
};

}  // namespace noise
