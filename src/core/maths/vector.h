// The engine's SIMD vector value: four floats in one 16-byte register,
// passed and returned by value. Everything here is inline and branch-free;
// cases are merged with lane masks.
//
// Naming: an operation ending in "Scalar" reads lane 0 (x) of its arguments
// and defines lane 0 of its result only; one ending in "4" works on all four
// lanes. Masks are lanes of all ones (true) or all zeros (false).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

struct oMatrix44;

struct alignas(16) oVector4 {
  __m128 v;

  oVector4() = default;
  oVector4(__m128 value) : v(value) {}  // NOLINT: implicit on purpose
  oVector4(float x, float y, float z, float w) : v(_mm_setr_ps(x, y, z, w)) {}
  // A direction or point: w = 0.
  oVector4(float x, float y, float z) : v(_mm_setr_ps(x, y, z, 0.0f)) {}

  operator __m128() const { return v; }  // NOLINT: implicit on purpose

  static oVector4 Zero() { return _mm_setzero_ps(); }
  // The same value in all four lanes.
  static oVector4 Splat(float f) { return _mm_set1_ps(f); }
  // f in lane 0, zeros elsewhere.
  static oVector4 FromScalar(float f) { return _mm_set_ss(f); }
  // The same 32-bit pattern in all four lanes.
  static oVector4 SplatBits(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }
  static oVector4 FromBits(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return _mm_castsi128_ps(
        _mm_setr_epi32(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(w)));
  }
  // Four floats from any address, or from a 16-byte aligned one.
  static oVector4 Load(const float* p) { return _mm_loadu_ps(p); }
  static oVector4 LoadAligned(const float* p) { return _mm_load_ps(p); }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
  void StoreAligned(float* p) const { _mm_store_ps(p, v); }

  float x() const { return _mm_cvtss_f32(v); }
  float y() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
  float z() const { return _mm_cvtss_f32(_mm_movehl_ps(v, v)); }
  float w() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
  float Lane(int i) const {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i & 3];
  }
  // The 32-bit pattern of one lane.
  uint32_t LaneBits(int i) const {
    alignas(16) uint32_t u[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(u), _mm_castps_si128(v));
    return u[i & 3];
  }
};

// x, y, z meaningful; w unspecified unless an operation says otherwise.
using oVector3 = oVector4;

// ---------------------------------------------------------------------------
// Lane arithmetic (IEEE single precision, no fused operations).

inline oVector4 operator+(oVector4 a, oVector4 b) { return _mm_add_ps(a.v, b.v); }
inline oVector4 operator-(oVector4 a, oVector4 b) { return _mm_sub_ps(a.v, b.v); }
inline oVector4 operator*(oVector4 a, oVector4 b) { return _mm_mul_ps(a.v, b.v); }
inline oVector4 operator/(oVector4 a, oVector4 b) { return _mm_div_ps(a.v, b.v); }
inline oVector4 operator*(oVector4 a, float s) { return _mm_mul_ps(a.v, _mm_set1_ps(s)); }
inline oVector4 operator*(float s, oVector4 a) { return _mm_mul_ps(_mm_set1_ps(s), a.v); }
// Negation flips the sign bits (exact, also for zeros and NaNs).
inline oVector4 operator-(oVector4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
inline oVector4& operator+=(oVector4& a, oVector4 b) { return a = a + b; }
inline oVector4& operator-=(oVector4& a, oVector4 b) { return a = a - b; }
inline oVector4& operator*=(oVector4& a, oVector4 b) { return a = a * b; }
inline oVector4& operator*=(oVector4& a, float s) { return a = a * s; }

// The lane minimum and maximum (lanes holding a NaN are unspecified).
inline oVector4 Min4(oVector4 a, oVector4 b) { return _mm_min_ps(a.v, b.v); }
inline oVector4 Max4(oVector4 a, oVector4 b) { return _mm_max_ps(a.v, b.v); }
inline oVector4 Sqrt4(oVector4 a) { return _mm_sqrt_ps(a.v); }
// 1 / a with a true division.
inline oVector4 Reciprocal4(oVector4 a) { return _mm_div_ps(_mm_set1_ps(1.0f), a.v); }
inline oVector4 Abs4(oVector4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v); }

// Lane-0 forms (lanes 1 to 3 of the result are those of the first argument).
inline oVector4 AddScalar(oVector4 a, oVector4 b) { return _mm_add_ss(a.v, b.v); }
inline oVector4 SubScalar(oVector4 a, oVector4 b) { return _mm_sub_ss(a.v, b.v); }
inline oVector4 MulScalar(oVector4 a, oVector4 b) { return _mm_mul_ss(a.v, b.v); }
inline oVector4 DivScalar(oVector4 a, oVector4 b) { return _mm_div_ss(a.v, b.v); }
inline oVector4 SqrtScalar(oVector4 a) { return _mm_sqrt_ss(a.v); }

// ---------------------------------------------------------------------------
// Bits, masks and selects.

inline oVector4 And(oVector4 a, oVector4 b) { return _mm_and_ps(a.v, b.v); }
inline oVector4 AndNot(oVector4 mask, oVector4 b) { return _mm_andnot_ps(mask.v, b.v); }  // ~mask & b
inline oVector4 Or(oVector4 a, oVector4 b) { return _mm_or_ps(a.v, b.v); }
inline oVector4 Xor(oVector4 a, oVector4 b) { return _mm_xor_ps(a.v, b.v); }

inline oVector4 CmpEq4(oVector4 a, oVector4 b) { return _mm_cmpeq_ps(a.v, b.v); }
inline oVector4 CmpNe4(oVector4 a, oVector4 b) { return _mm_cmpneq_ps(a.v, b.v); }
inline oVector4 CmpLt4(oVector4 a, oVector4 b) { return _mm_cmplt_ps(a.v, b.v); }
inline oVector4 CmpLe4(oVector4 a, oVector4 b) { return _mm_cmple_ps(a.v, b.v); }
inline oVector4 CmpGt4(oVector4 a, oVector4 b) { return _mm_cmpgt_ps(a.v, b.v); }
inline oVector4 CmpGe4(oVector4 a, oVector4 b) { return _mm_cmpge_ps(a.v, b.v); }

// mask ? a : b, lane by lane.
inline oVector4 Select(oVector4 mask, oVector4 a, oVector4 b) {
  return _mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v));
}
// Bit i is the sign bit of lane i (of a mask: lane i true).
inline int MoveMask(oVector4 a) { return _mm_movemask_ps(a.v); }

// Lanes that are not finite: the lane with its lowest bit set does not
// compare equal to itself, which catches NaNs and infinities alike.
inline oVector4 NotFiniteMask4(oVector4 a) {
  __m128 low = _mm_or_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(1)));
  return _mm_cmpneq_ps(low, low);
}
// Each lane of a that is not finite replaced by the same lane of fallback.
inline oVector4 ReplaceNonFinite4(oVector4 a, oVector4 fallback) { return Select(NotFiniteMask4(a), fallback, a); }

// The sign bit of each lane (other bits clear).
inline oVector4 SignBits4(oVector4 a) { return _mm_and_ps(a.v, _mm_set1_ps(-0.0f)); }
// |magnitude| with the sign bit of sign, lane by lane.
inline oVector4 CopySign4(oVector4 magnitude, oVector4 sign) {
  __m128 s = _mm_set1_ps(-0.0f);
  return _mm_or_ps(_mm_andnot_ps(s, magnitude.v), _mm_and_ps(s, sign.v));
}

// ---------------------------------------------------------------------------
// Lane moves.

template <int X, int Y, int Z, int W>
inline oVector4 Swizzle(oVector4 a) {
  return _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(W, Z, Y, X));
}
inline oVector4 SplatX(oVector4 a) { return Swizzle<0, 0, 0, 0>(a); }
inline oVector4 SplatY(oVector4 a) { return Swizzle<1, 1, 1, 1>(a); }
inline oVector4 SplatZ(oVector4 a) { return Swizzle<2, 2, 2, 2>(a); }
inline oVector4 SplatW(oVector4 a) { return Swizzle<3, 3, 3, 3>(a); }

// Masks of single lanes and of x, y, z.
inline oVector4 LaneMaskX() { return oVector4::FromBits(~0u, 0, 0, 0); }
inline oVector4 LaneMaskY() { return oVector4::FromBits(0, ~0u, 0, 0); }
inline oVector4 LaneMaskZ() { return oVector4::FromBits(0, 0, ~0u, 0); }
inline oVector4 LaneMaskW() { return oVector4::FromBits(0, 0, 0, ~0u); }
inline oVector4 LaneMaskXYZ() { return oVector4::FromBits(~0u, ~0u, ~0u, 0); }

// a with its w lane set to 0, or to w.
inline oVector4 ClearW(oVector4 a) { return _mm_and_ps(a.v, LaneMaskXYZ().v); }
inline oVector4 SetW(oVector4 a, float w) { return Select(LaneMaskW(), _mm_set1_ps(w), a); }

// The x, y, z lanes of a and b combined into one vector: (a.x, a.y, b.x, b.y).
inline oVector4 MoveLowHigh(oVector4 a, oVector4 b) { return _mm_movelh_ps(a.v, b.v); }

// ---------------------------------------------------------------------------
// Products and lengths. Sums are taken in the order x, y, z(, w).

// a.x·b.x + a.y·b.y + a.z·b.z in all four lanes.
inline oVector4 Dot3(oVector4 a, oVector4 b) {
  __m128 p = _mm_mul_ps(a.v, b.v);
  __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  s = _mm_add_ss(s, _mm_movehl_ps(p, p));
  return _mm_shuffle_ps(s, s, 0);
}
// The four-lane dot product in all four lanes.
inline oVector4 Dot4(oVector4 a, oVector4 b) {
  __m128 p = _mm_mul_ps(a.v, b.v);
  __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  s = _mm_add_ss(s, _mm_movehl_ps(p, p));
  s = _mm_add_ss(s, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
  return _mm_shuffle_ps(s, s, 0);
}
// (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x, 0 for finite w).
inline oVector4 Cross3(oVector4 a, oVector4 b) {
  __m128 a_yzx = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 b_yzx = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 c = _mm_sub_ps(_mm_mul_ps(a.v, b_yzx), _mm_mul_ps(a_yzx, b.v));
  return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
inline oVector4 LengthSquared3(oVector4 a) { return Dot3(a, a); }
inline oVector4 Length3(oVector4 a) { return _mm_sqrt_ps(Dot3(a, a).v); }
inline float Dot3f(oVector4 a, oVector4 b) { return Dot3(a, b).x(); }
inline float Length3f(oVector4 a) { return Length3(a).x(); }

// All lanes set where any of the x, y, z lanes of mask is set.
inline oVector4 AnyXYZ(oVector4 mask) {
  oVector4 m = And(mask, LaneMaskXYZ());
  return SplatX(Or(Or(m, Swizzle<1, 1, 1, 1>(m)), Swizzle<2, 2, 2, 2>(m)));
}
// All lanes set where any lane of mask is set.
inline oVector4 Any4(oVector4 mask) {
  oVector4 m = Or(mask, Swizzle<2, 3, 0, 1>(mask));
  return Or(m, Swizzle<1, 0, 3, 2>(m));
}

// v·(1/sqrt(v.x² + v.y² + v.z²)) with a true square root and division. The
// w lane is v.w scaled the same way. Lanes that are not finite become those
// of (0, 0, 1, 0), and when any of x, y, z is not finite (a zero, infinite
// or NaN vector) the whole result is (0, 0, 1, 0): a direction never comes
// out partly replaced.
inline oVector4 Normalise3(oVector4 a) {
  const oVector4 fallback(0.0f, 0.0f, 1.0f, 0.0f);
  oVector4 n = a * Reciprocal4(Length3(a));
  oVector4 bad = NotFiniteMask4(n);
  return Select(Or(bad, AnyXYZ(bad)), fallback, n);
}
// The four-lane normalisation; when any lane is not finite the result is
// (0, 0, 0, 1).
inline oVector4 Normalise4(oVector4 a) {
  const oVector4 fallback(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 n = a * Reciprocal4(_mm_sqrt_ps(Dot4(a, a).v));
  return Select(Any4(NotFiniteMask4(n)), fallback, n);
}

// a + (b − a)·t, lane by lane.
inline oVector4 Lerp4(oVector4 a, oVector4 b, oVector4 t) { return a + (b - a) * t; }

// ---------------------------------------------------------------------------
// An axis-aligned box.
struct oAabb {
  oVector4 min;
  oVector4 max;

  // The box around this box transformed by m (w lanes unspecified).
  oAabb Transform(const oMatrix44& m) const;
  // The boxes share a point (x, y and z; faces touching count).
  bool Meets(const oAabb& other) const {
    return min.x() <= other.max.x() && other.min.x() <= max.x() && min.y() <= other.max.y() &&
           other.min.y() <= max.y() && min.z() <= other.max.z() && other.min.z() <= max.z();
  }
};
