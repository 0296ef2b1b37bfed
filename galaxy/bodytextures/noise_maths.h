// The arithmetic that the noise passes' CPU kernels and the CPU side of the
// noise graph share, so that both agree bit for bit: the integer lattice
// hash H with its value V and the numbers derived from it (r11, r01, r1,
// the gradient index), the lattice hash vector of feature directions, the
// 3D simplex noise S and its analytic gradient, the cell feature points of
// the Voronoi techniques, the texel-to-sphere mapping of the generation
// vector, the spherical coordinates of a point and the select-with-falloff
// rule. Everything is single precision with the operations in the order
// written here; the build keeps floating-point contraction off.
//
// Any thread; pure functions. Bad input: non-finite and out-of-range floats
// never reach an undefined conversion: a float turned into a lattice
// integer outside the 32-bit range (or NaN) gives -2^31, as the hardware's
// truncating conversion does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace noise {

struct Float3 {
  float x, y, z;
};

inline Float3 operator+(Float3 a, Float3 b) { return Float3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 operator-(Float3 a, Float3 b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 operator*(Float3 a, float s) { return Float3{a.x * s, a.y * s, a.z * s}; }
inline Float3 operator*(Float3 a, Float3 b) { return Float3{a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float3 Cross(Float3 a, Float3 b) {
  return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Float3 a) { return std::sqrt(Dot(a, a)); }
// a / |a| (NaN for the zero vector).
inline Float3 Normalize(Float3 a) {
  const float length = Length(a);
  return Float3{a.x / length, a.y / length, a.z / length};
}
inline Float3 Floor(Float3 a) { return Float3{std::floor(a.x), std::floor(a.y), std::floor(a.z)}; }
inline float Saturate(float v) { return std::min(1.0f, std::max(0.0f, v)); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// t²·(3 − 2t).
inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
// Turns p about the unit axis a by ω: p·cos ω + (a × p)·sin ω + a·(a·p)·(1 − cos ω).
inline Float3 Rotate(Float3 p, Float3 a, float omega) {
  const float c = std::cos(omega), s = std::sin(omega);
  return p * c + Cross(a, p) * s + a * (Dot(a, p) * (1.0f - c));
}

constexpr float kTwoPow30 = 1073741824.0f;
constexpr float kTwoPow31 = 2147483648.0f;
constexpr float kInvTwoPow30 = 1.0f / 1073741824.0f;
constexpr float kInvTwoPow31 = 1.0f / 2147483648.0f;
constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.017453292f;

// A float truncated toward zero to a 32-bit integer; -2^31 outside the range.
inline int32_t TruncToInt(float v) {
  return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MIN;
}

// --- Lattice hash --------------------------------------------------------------------

// H(X, Y, Z, Q, s) = 1619·X + 31337·Y + 6971·Z + 1013·s + 31337·Q + 1013·s·Z in
// wrapping 32-bit arithmetic.
inline uint32_t Hash(int32_t x, int32_t y, int32_t z, int32_t q, uint32_t s) {
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y), uz = static_cast<uint32_t>(z);
  const uint32_t uq = static_cast<uint32_t>(q);
  return 1619u * ux + 31337u * uy + 6971u * uz + 1013u * s + 31337u * uq + 1013u * s * uz;
}
// H(x, y, z; s): the coordinates truncated toward zero, Q the product x·y
// (taken in float) truncated.
inline uint32_t HashAt(float x, float y, float z, uint32_t s) {
  return Hash(TruncToInt(x), TruncToInt(y), TruncToInt(z), TruncToInt(x * y), s);
}
inline uint32_t HashAt(Float3 p, uint32_t s) { return HashAt(p.x, p.y, p.z, s); }
inline uint32_t Scramble(uint32_t h) { return h ^ (h >> 13); }
// V(h): 0 .. 2^31 − 1.
inline uint32_t Value(uint32_t h) {
  const uint32_t m = Scramble(h);
  return (((m * m + m + 2714u) * m + 14527u) * m) & 0x7fffffffu;
}
// 1 − V/2^30, in (−1, 1].
inline float R11(uint32_t h) { return 1.0f - static_cast<float>(Value(h)) * kInvTwoPow30; }
// 0.5 + 0.5·r11, in (0, 1].
inline float R01(uint32_t h) { return 0.5f + 0.5f * R11(h); }
// 1 − V/2^31, in (0, 1].
inline float R1(uint32_t h) { return 1.0f - static_cast<float>(Value(h)) * kInvTwoPow31; }
inline uint32_t GradientIndex(uint32_t h) { return Scramble(h) % 12u; }

// The twelve edge vectors, in the order of the gradient table.
constexpr float kGradients[12][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                     {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};

// LatticeHashVector(x, y, z, seed): component k = 1 − V(H(x, y, z, x·y, seed + k))·2^−30
// for k = 0, 1, 2, and 1.0.
inline void LatticeHashVector(int32_t x, int32_t y, int32_t z, int32_t seed, float out[4]) {
  const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
  for (uint32_t k = 0; k < 3; ++k) out[k] = R11(Hash(x, y, z, q, static_cast<uint32_t>(seed) + k));
  out[3] = 1.0f;
}

// --- Simplex noise ---------------------------------------------------------------------

struct SimplexCorners {
  Float3 cell[4];
  Float3 offset[4];
};

inline SimplexCorners SimplexSetUp(Float3 p) {
  SimplexCorners c;
  const float f = (p.x + p.y + p.z) * 0.333333343f;
  const Float3 i{std::floor(p.x + f), std::floor(p.y + f), std::floor(p.z + f)};
  const float g = (i.x + i.y + i.z) * 0.166666672f;
  const Float3 d0{(p.x - i.x) + g, (p.y - i.y) + g, (p.z - i.z) + g};
  const float gx = d0.x >= d0.y ? 1.0f : 0.0f, gy = d0.y >= d0.z ? 1.0f : 0.0f, gz = d0.z >= d0.x ? 1.0f : 0.0f;
  const float lx = 1.0f - gx, ly = 1.0f - gy, lz = 1.0f - gz;
  const Float3 i1{std::min(gx, lz), std::min(gy, lx), std::min(gz, ly)};
  const Float3 i2{std::max(gx, lz), std::max(gy, lx), std::max(gz, ly)};
  c.cell[0] = i;
  c.cell[1] = i + i1;
  c.cell[2] = i + i2;
  c.cell[3] = Float3{i.x + 1.0f, i.y + 1.0f, i.z + 1.0f};
  c.offset[0] = d0;
  c.offset[1] = Float3{(d0.x - i1.x) + 0.166666672f, (d0.y - i1.y) + 0.166666672f, (d0.z - i1.z) + 0.166666672f};
  c.offset[2] = Float3{(d0.x - i2.x) + 0.333333343f, (d0.y - i2.y) + 0.333333343f, (d0.z - i2.z) + 0.333333343f};
  c.offset[3] = Float3{d0.x - 0.5f, d0.y - 0.5f, d0.z - 0.5f};
  return c;
}

inline Float3 CornerGradient(Float3 cell, uint32_t s) {
  const float* g = kGradients[GradientIndex(HashAt(cell, s))];
  return Float3{g[0], g[1], g[2]};
}

// S(p, s): the raw simplex sum (techniques scale it by 32).
inline float Simplex(Float3 p, uint32_t s) {
  const SimplexCorners c = SimplexSetUp(p);
  float n = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const Float3 d = c.offset[k];
    const float t = std::max(0.0f, 0.6f - Dot(d, d));
    if (t == 0.0f) continue;
    n += (t * t) * (t * t) * Dot(CornerGradient(c.cell[k], s), d);
  }
  return n;
}

// ∇S(p, s) = Σ t⁴·g − 8·t³·(g·d)·d.
inline Float3 SimplexGradient(Float3 p, uint32_t s) {
  const SimplexCorners c = SimplexSetUp(p);
  Float3 sum{0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    const Float3 d = c.offset[k];
    const float t = std::max(0.0f, 0.6f - Dot(d, d));
    if (t == 0.0f) continue;
    const Float3 g = CornerGradient(c.cell[k], s);
    const float t3 = t * t * t;
    sum = sum + (g * (t3 * t) - d * (8.0f * t3 * Dot(g, d)));
  }
  return sum;
}

// --- Voronoi feature points ---------------------------------------------------------------

// F[K] = K + (1, 1, 1) − (V(H(K; s)), V(H(K; s + 1)), V(H(K; s + 2)))/2^31.
inline Float3 FeaturePoint(Float3 cell, uint32_t s) {
  const uint32_t h0 = HashAt(cell, s), h1 = HashAt(cell, s + 1), h2 = HashAt(cell, s + 2);
  return Float3{(cell.x + 1.0f) - static_cast<float>(Value(h0)) * kInvTwoPow31,
                (cell.y + 1.0f) - static_cast<float>(Value(h1)) * kInvTwoPow31,
                (cell.z + 1.0f) - static_cast<float>(Value(h2)) * kInvTwoPow31};
}

// The two nearest feature points of q over the 27 cells around floor(q)
// (dz outermost, dx innermost; only strictly nearer points replace).
struct FeatureSearch {
  Float3 nearest;
  float nearestDistance2;
  float secondDistance2;
};
inline FeatureSearch NearestFeatures(Float3 q, uint32_t s) {
  const Float3 base = Floor(q);
  FeatureSearch r{base, kTwoPow31, kTwoPow31};
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Float3 cell{base.x + static_cast<float>(dx), base.y + static_cast<float>(dy),
                          base.z + static_cast<float>(dz)};
        const Float3 f = FeaturePoint(cell, s);
        const Float3 d = f - q;
        const float d2 = Dot(d, d);
        if (d2 < r.nearestDistance2) {
          r.secondDistance2 = r.nearestDistance2;
          r.nearestDistance2 = d2;
          r.nearest = f;
        } else if (d2 < r.secondDistance2) {
          r.secondDistance2 = d2;
        }
      }
    }
  }
  return r;
}

// The smallest squared distance from a feature point f to the feature points
// of the 26 cells around floor(f + 0.000001), that cell excluded.
inline float NeighbourFeatureDistance2(Float3 f, uint32_t s) {
  const Float3 base = Floor(Float3{f.x + 0.000001f, f.y + 0.000001f, f.z + 0.000001f});
  float best = kTwoPow31;
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        const Float3 cell{base.x + static_cast<float>(dx), base.y + static_cast<float>(dy),
                          base.z + static_cast<float>(dz)};
        const Float3 d = FeaturePoint(cell, s) - f;
        best = std::min(best, Dot(d, d));
      }
    }
  }
  return best;
}

// --- The texel's point on the sphere -------------------------------------------------------

// The point for the texel at (u, v) (v measured from the bottom edge) seen
// with the generation vector (c.x, c.y, c.z, e): the ray from the eye at
// (1 + e)·c through a perspective image plane whose edge circle touches the
// sphere's outline; outside that disc the horizon's depth with the
// unclamped offset (|P| > 1).
inline Float3 SpherePoint(float u, float v, const float cam[4]) {
  const float e = cam[3];
  const float qx = (2.0f * u - 1.0f) * e, qy = (2.0f * v - 1.0f) * e;
  const float bigD = 1.0f + e;
  const float w = e * e;
  const float d2 = std::min(w, qx * qx + qy * qy);
  const float k2 = bigD * bigD - 1.0f;
  const float t = (d2 * bigD + std::sqrt(std::max(0.0f, w * (k2 * k2) * (w - d2)))) / (w * k2 + d2);
  const float k = (bigD - t) / std::sqrt(w * k2);
  const Float3 c{cam[0], cam[1], cam[2]};
  const Float3 e1 = Normalize(Float3{-c.z, 0.0f, c.x});
  const Float3 e2 = Normalize(Cross(e1, c));
  return e1 * (k * qx) + e2 * (k * qy) + c * t;
}

// The way back: the texel coordinates (u, v) (v from the bottom edge) that
// SpherePoint maps onto the direction `p` (any length) of the surface, the
// perspective image of p from the eye at (1 + e)·c. On the side the eye
// sees, SpherePoint(u, v) gives p again; a point of the far side lands
// where the eye's ray through it meets the near side (drawn spheres cull
// it). False, with the image's centre (0.5, 0.5),
// when there is no image: e not above 0, or p or the result not finite.
inline bool SphereTexel(Float3 p, const float cam[4], float* u, float* v) {
  *u = 0.5f, *v = 0.5f;
  const float e = cam[3];
  if (!(e > 0.0f) || !std::isfinite(e)) return false;
  const Float3 n = Normalize(p);
  const Float3 c{cam[0], cam[1], cam[2]};
  const Float3 e1 = Normalize(Float3{-c.z, 0.0f, c.x});
  const Float3 e2 = Normalize(Cross(e1, c));
  const float bigD = 1.0f + e;
  // q / e = (p·e1, p·e2) · sqrt(D² − 1) / (D − p·c): SpherePoint's k undone.
  const float s = std::sqrt(bigD * bigD - 1.0f) / (bigD - Dot(n, c));
  const float x = 0.5f + 0.5f * Dot(n, e1) * s, y = 0.5f + 0.5f * Dot(n, e2) * s;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  *u = x, *v = y;
  return true;
}

// --- Spherical coordinates and the falloff selection ----------------------------------------

// (radius, longitude atan2(n.z, n.x), colatitude acos(n.y)) of v; a
// component of n = v·(1/radius) that is not finite takes that of (0, 0, 1).
inline void CartesianToSpherical(const float v[3], float out[3]) {
  const float radius = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float inverse = 1.0f / radius;
  float n[3] = {v[0] * inverse, v[1] * inverse, v[2] * inverse};
  static constexpr float kFallback[3] = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(n[i])) n[i] = kFallback[i];
  }
  out[0] = radius;
  out[1] = std::atan2(n[2], n[0]);
  out[2] = std::acos(n[1]);
}

// 1 − |c/π − 0.5|·2 of the colatitude c (1/π taken as 0.31830987).
inline float EquatorValue(float colatitude) { return 1.0f - std::fabs(colatitude * 0.31830987f - 0.5f) * 2.0f; }

inline float SelectWithFalloff(float a, float b, float c, float lo, float hi, float f) {
  if (c < lo - f) return a;
  if (c < lo + f) {
    const float t = Smooth((c - (lo - f)) / ((lo + f) - (lo - f)));
    return a * (1.0f - t) + b * t;
  }
  if (c < hi - f) return b;
  if (c < hi + f) {
    const float t = Smooth((c - (hi - f)) / ((hi + f) - (hi - f)));
    return b * (1.0f - t) + a * t;
  }
  return a;
}

// The rows R of the gas giant's vortex grid of N1 cells a half turn:
// ceil(sin(π/N1)·4·N1³/π²) + 2 (computed in double precision).
inline int32_t VortexGridRows(float n1) {
  const double n = n1, pi = 3.14159265358979323846;
  const double r = std::ceil(std::sin(pi / n) * 4.0 * n * n * n / (pi * pi)) + 2.0;
  return r < 2147483647.0 && r > -2147483648.0 ? static_cast<int32_t>(r) : 0;
}

// --- Loop bounds of the passes --------------------------------------------------------------

// Counts that documents and texels give the passes' loops are capped; a
// capped loop raises its bit in the calling thread's note, which the pass
// takes after drawing and reports.
constexpr int32_t kMaxOctaves = 32;
constexpr int32_t kMaxIterations = 64;
constexpr uint32_t kMaxCandidates = 4096;
enum LoopCap : uint32_t { kCapOctaves = 1, kCapIterations = 2, kCapCandidates = 4 };
void NoteLoopCap(uint32_t bits);
// The bits noted on this thread since the last call; clears them.
uint32_t TakeLoopCaps();

inline int32_t CappedOctaves(int32_t octaves) {
  if (octaves > kMaxOctaves) {
    NoteLoopCap(kCapOctaves);
    return kMaxOctaves;
  }
  return octaves;
}
inline int32_t CappedIterations(int32_t iterations) {
  if (iterations > kMaxIterations) {
    NoteLoopCap(kCapIterations);
    return kMaxIterations;
  }
  return iterations;
}
// A float count truncated to an unsigned integer (0 for NaN and anything
// below 1), capped at 4096.
inline uint32_t CappedCount(float count) {
  if (!(count >= 1.0f)) return 0;
  if (count > static_cast<float>(kMaxCandidates)) {
    NoteLoopCap(kCapCandidates);
    return kMaxCandidates;
  }
  return static_cast<uint32_t>(count);
}

}  // namespace noise
