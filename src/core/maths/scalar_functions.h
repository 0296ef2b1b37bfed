// Transcendental functions on the vector value: sine, cosine, tangent,
// arcsine, arccosine, arctangent, two-argument arctangent, base-2
// exponential and logarithm, and power, in a lane-0 ("Scalar") form and,
// for most, a four-lane ("4") form. The single-precision Cephes minimax
// polynomials, evaluated without tables, without the C runtime and without
// branches: every case is computed and the results merged with lane masks,
// so the cost does not depend on the argument. The roundings by adding 2^23
// rely on the default round-to-nearest mode.
//
// The lane-0 forms use single-lane instructions; lanes 1 to 3 of their
// results are unspecified. Both forms give the same bits in lane 0.
//
// Also here: the small global random generator and its vector helpers.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace maths_internal {

// Arithmetic on all four lanes.
struct FourLanes {
  static __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
  static __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
  static __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
  static __m128 Div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
  static __m128 Sqrt(__m128 a) { return _mm_sqrt_ps(a); }
  static __m128 CmpEq(__m128 a, __m128 b) { return _mm_cmpeq_ps(a, b); }
  static __m128 CmpNe(__m128 a, __m128 b) { return _mm_cmpneq_ps(a, b); }
  static __m128 CmpLt(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
  static __m128 CmpGt(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
};

// Arithmetic on lane 0 only.
struct LaneZero {
  static __m128 Add(__m128 a, __m128 b) { return _mm_add_ss(a, b); }
  static __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ss(a, b); }
  static __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ss(a, b); }
  static __m128 Div(__m128 a, __m128 b) { return _mm_div_ss(a, b); }
  static __m128 Sqrt(__m128 a) { return _mm_sqrt_ss(a); }
  static __m128 CmpEq(__m128 a, __m128 b) { return _mm_cmpeq_ss(a, b); }
  static __m128 CmpNe(__m128 a, __m128 b) { return _mm_cmpneq_ss(a, b); }
  static __m128 CmpLt(__m128 a, __m128 b) { return _mm_cmplt_ss(a, b); }
  static __m128 CmpGt(__m128 a, __m128 b) { return _mm_cmpgt_ss(a, b); }
};

inline __m128 K(float f) { return _mm_set1_ps(f); }
inline __m128 KBits(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }
inline __m128 Sel(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 SignMask() { return _mm_set1_ps(-0.0f); }

// Sine and cosine together; the cosine is written to *cos_out.
template <class L>
inline __m128 SinCosLanes(__m128 x, __m128* cos_out) {
  const __m128 sign = SignMask();
  __m128 a = _mm_andnot_ps(sign, x);
  // j = a·2/π rounded to the nearest integer; bits 0 and 1 of j are read
  // from the pattern of the rounded sum.
  __m128 sum = L::Add(L::Mul(a, K(0.63661975f)), K(8388608.0f));
  __m128 j = L::Sub(sum, K(8388608.0f));
  __m128 odd = L::CmpEq(_mm_and_ps(sum, KBits(0x4B000001u)), K(8388609.0f));
  __m128 bit1 = L::CmpEq(_mm_and_ps(sum, KBits(0x4B000002u)), K(8388610.0f));
  // r = a − j·π/2, with π/2 in three parts.
  __m128 r = L::Sub(a, L::Mul(j, K(1.5703125f)));
  r = L::Sub(r, L::Mul(j, K(0.0004837513f)));
  r = L::Sub(r, L::Mul(j, K(7.54979e-8f)));
  r = _mm_xor_ps(r, _mm_and_ps(odd, sign));
  __m128 z = L::Mul(r, r);
  __m128 ps = L::Add(L::Mul(K(-0.00019515296f), z), K(0.008332161f));
  ps = L::Sub(L::Mul(ps, z), K(0.16666655f));
  __m128 s = L::Add(r, L::Mul(L::Mul(z, r), ps));
  __m128 pc = L::Sub(L::Mul(K(2.4433157e-5f), z), K(0.0013887316f));
  pc = L::Add(L::Mul(pc, z), K(0.041666646f));
  pc = L::Sub(L::Mul(pc, z), K(0.5f));
  __m128 c = L::Add(K(1.0f), L::Mul(z, pc));
  __m128 flip = _mm_and_ps(bit1, sign);
  __m128 sin_v = _mm_xor_ps(_mm_xor_ps(Sel(odd, c, s), flip), _mm_and_ps(x, sign));
  *cos_out = _mm_xor_ps(Sel(odd, s, c), flip);
  return sin_v;
}

// The tangent (same reduction as the sine and cosine).
template <class L>
inline __m128 TanLanes(__m128 x) {
  const __m128 sign = SignMask();
  __m128 a = _mm_andnot_ps(sign, x);
  __m128 sum = L::Add(L::Mul(a, K(0.63661975f)), K(8388608.0f));
  __m128 j = L::Sub(sum, K(8388608.0f));
  __m128 odd = L::CmpEq(_mm_and_ps(sum, KBits(0x4B000001u)), K(8388609.0f));
  __m128 r = L::Sub(a, L::Mul(j, K(1.5703125f)));
  r = L::Sub(r, L::Mul(j, K(0.0004837513f)));
  r = L::Sub(r, L::Mul(j, K(7.54979e-8f)));
  r = _mm_xor_ps(r, _mm_and_ps(odd, sign));
  __m128 z = L::Mul(r, r);
  __m128 p = L::Add(L::Mul(K(0.009385402f), z), K(0.0031199222f));
  p = L::Add(L::Mul(p, z), K(0.024430135f));
  p = L::Add(L::Mul(p, z), K(0.05341128f));
  p = L::Add(L::Mul(p, z), K(0.133388f));
  p = L::Add(L::Mul(p, z), K(0.33333156f));
  __m128 t = L::Add(r, L::Mul(L::Mul(z, r), p));
  __m128 result = Sel(odd, L::Div(K(1.0f), t), t);
  return _mm_xor_ps(result, _mm_and_ps(x, sign));
}

// The shared part of the arcsine and arccosine: p for z, where z is a or
// sqrt(0.5 − 0.5·a) for a = min(|x|, 1) (1 for a NaN); *big is a > 0.5.
template <class L>
inline __m128 ASinCore(__m128 x, __m128* big) {
  // An explicit compare and select: 1 also for a NaN.
  __m128 abs_x = _mm_andnot_ps(SignMask(), x);
  __m128 a = Sel(L::CmpLt(abs_x, K(1.0f)), abs_x, K(1.0f));
  __m128 b = L::CmpGt(a, K(0.5f));
  __m128 zb = L::Sqrt(L::Sub(K(0.5f), L::Mul(K(0.5f), a)));
  __m128 z = Sel(b, zb, a);
  __m128 w = L::Mul(z, z);
  __m128 p = L::Add(L::Mul(K(0.0421632f), w), K(0.024181312f));
  p = L::Add(L::Mul(p, w), K(0.045470025f));
  p = L::Add(L::Mul(p, w), K(0.074953005f));
  p = L::Add(L::Mul(p, w), K(0.16666752f));
  *big = b;
  return L::Add(z, L::Mul(L::Mul(L::Mul(z, z), z), p));
}

template <class L>
inline __m128 ASinLanes(__m128 x) {
  __m128 big;
  __m128 p = ASinCore<L>(x, &big);
  __m128 r = Sel(big, L::Sub(K(1.5707964f), L::Add(p, p)), p);
  return _mm_xor_ps(r, _mm_and_ps(x, SignMask()));
}

template <class L>
inline __m128 ACosLanes(__m128 x) {
  __m128 big;
  __m128 p = ASinCore<L>(x, &big);
  // The sign bit picks the side, so a NaN acts as ±1 with its own sign.
  __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  __m128 small_r = Sel(negative, L::Add(K(1.5707964f), p), L::Sub(K(1.5707964f), p));
  __m128 p2 = L::Add(p, p);
  __m128 big_r = Sel(negative, L::Sub(K(3.1415927f), p2), p2);
  return Sel(big, big_r, small_r);
}

// The arctangent of q, in [−π/2, π/2].
template <class L>
inline __m128 ATanLanes(__m128 q) {
  __m128 t = _mm_andnot_ps(SignMask(), q);
  __m128 above = L::CmpGt(t, K(2.4142137f));    // tan 3π/8
  __m128 middle = L::CmpGt(t, K(0.41421357f));  // tan π/8
  __m128 t1 = L::Add(t, K(1.0f));
  // One division serves both ranges: 1/t above, 1/(t + 1) in the middle.
  __m128 rec = L::Div(K(1.0f), Sel(above, t, t1));
  __m128 z_mid = L::Mul(L::Sub(t, K(1.0f)), rec);
  __m128 z_above = _mm_xor_ps(rec, SignMask());
  __m128 z = Sel(above, z_above, Sel(middle, z_mid, t));
  __m128 offset = Sel(above, K(1.5707964f), _mm_and_ps(middle, K(0.7853982f)));
  __m128 w = L::Mul(z, z);
  __m128 p = L::Sub(L::Mul(K(0.080537446f), w), K(0.13877685f));
  p = L::Add(L::Mul(p, w), K(0.19977711f));
  p = L::Sub(L::Mul(p, w), K(0.3333295f));
  __m128 r = L::Add(L::Add(offset, z), L::Mul(L::Mul(w, z), p));
  const __m128 sign = SignMask();
  return _mm_or_ps(_mm_andnot_ps(sign, r), _mm_and_ps(sign, q));
}

// The angle of (x, y).
template <class L>
inline __m128 ATan2Lanes(__m128 y, __m128 x) {
  const __m128 sign = SignMask();
  const __m128 zero = _mm_setzero_ps();
  __m128 r = ATanLanes<L>(L::Div(y, x));
  __m128 y_zero = L::CmpEq(y, zero);
  __m128 x_zero = L::CmpEq(x, zero);
  __m128 x_positive = L::CmpGt(x, zero);
  __m128 x_negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  __m128 y_sign = _mm_and_ps(y, sign);
  const __m128 pi = K(3.1415927f);
  // Lowest precedence first; each later case overrides.
  __m128 result = Sel(x_negative, _mm_or_ps(L::Sub(pi, _mm_andnot_ps(sign, r)), y_sign), r);
  result = Sel(x_zero, _mm_or_ps(K(1.5707964f), y_sign), result);
  result = Sel(y_zero, _mm_andnot_ps(x_positive, pi), result);
  return result;
}

// 2^x; above 127 the pattern 0x7F8EEEEE (a NaN), below −127 zero.
template <class L>
inline __m128 Exp2Lanes(__m128 x) {
  const __m128 sign = SignMask();
  __m128 over = L::CmpGt(x, K(127.0f));
  __m128 under = L::CmpLt(x, K(-127.0f));
  __m128 a = _mm_andnot_ps(sign, x);
  __m128 n = L::Sub(L::Add(a, K(8388608.0f)), K(8388608.0f));
  n = _mm_or_ps(n, _mm_and_ps(x, sign));
  __m128 f = L::Sub(x, n);
  // Subtracting or adding zero leaves the other lanes as they are.
  __m128 wrap_one = _mm_and_ps(L::CmpGt(f, K(0.5f)), K(1.0f));
  f = L::Sub(f, wrap_one);
  n = L::Add(n, wrap_one);
  // 2^n: 127 + n placed in the exponent field.
  __m128i biased = _mm_castps_si128(L::Add(K(8388735.0f), n));
  __m128 pow2n = _mm_castsi128_ps(_mm_slli_epi32(biased, 23));
  __m128 f2 = L::Mul(f, f);
  __m128 f3 = L::Mul(f2, f);
  __m128 hi = L::Mul(L::Add(L::Mul(K(0.00015353362f), f), K(0.0013398874f)), f2);
  __m128 lo = L::Add(L::Mul(K(0.009618437f), f), K(0.055503324f));
  __m128 p = L::Add(K(1.0f), L::Mul(K(0.6931472f), f));
  p = L::Add(p, L::Mul(K(0.24022648f), f2));
  p = L::Add(p, L::Mul(f3, L::Add(hi, lo)));
  __m128 result = L::Mul(p, pow2n);
  result = _mm_andnot_ps(_mm_or_ps(under, over), result);
  return _mm_or_ps(result, _mm_and_ps(over, KBits(0x7F8EEEEEu)));
}

// log2 x; zero gives 0xFF8EEEEE, a negative number, a NaN or an infinity
// 0x7F8EEEEF. Denormals are not normalised first.
template <class L>
inline __m128 Log2Lanes(__m128 x) {
  __m128i bits = _mm_castps_si128(x);
  __m128 m = _mm_or_ps(_mm_and_ps(x, KBits(0x007FFFFFu)), KBits(0x3F000000u));
  __m128 e = L::Sub(_mm_cvtepi32_ps(_mm_srli_epi32(bits, 23)), K(126.0f));
  __m128 low = L::CmpLt(m, K(0.70710677f));
  // 2m − 1 and e − 1 below the square root of one half; adding or
  // subtracting zero leaves the other lanes as they are.
  __m128 f = L::Sub(L::Add(m, _mm_and_ps(low, m)), K(1.0f));
  e = L::Sub(e, _mm_and_ps(low, K(1.0f)));
  __m128 z = L::Mul(f, f);
  __m128 z2 = L::Mul(z, z);
  __m128 z4 = L::Mul(z2, z2);
  __m128 q1 = L::Add(L::Mul(K(-0.1151461f), f), K(0.11676997f));
  __m128 q2 = L::Add(L::Mul(K(-0.12420136f), f), K(0.14249319f));
  __m128 q3 = L::Add(L::Mul(K(-0.16668057f), f), K(0.20000714f));
  __m128 q4 = L::Add(L::Mul(K(-0.24999988f), f), K(0.33333325f));
  __m128 q = L::Add(L::Mul(K(0.07037681f), z4), L::Mul(z2, L::Add(L::Mul(q1, z), q2)));
  q = L::Add(q, L::Add(L::Mul(q3, z), q4));
  __m128 y = L::Add(L::Sub(f, L::Mul(K(0.5f), z)), L::Mul(L::Mul(z, f), q));
  __m128 result = L::Add(L::Mul(K(1.442695f), y), e);
  __m128 low_bit = _mm_or_ps(x, KBits(1u));
  __m128 invalid = _mm_or_ps(L::CmpLt(x, _mm_setzero_ps()), L::CmpNe(low_bit, low_bit));
  __m128 zero = L::CmpEq(x, _mm_setzero_ps());
  // Zero and the invalid arguments exclude each other.
  result = _mm_andnot_ps(_mm_or_ps(invalid, zero), result);
  return _mm_or_ps(result, _mm_or_ps(_mm_and_ps(invalid, KBits(0x7F8EEEEFu)), _mm_and_ps(zero, KBits(0xFF8EEEEEu))));
}

}  // namespace maths_internal

// Returns sin x and writes cos x to *cos_out (lane 0).
inline oVector4 SinCosScalar(oVector4 x, oVector4* cos_out) {
  __m128 c;
  __m128 s = maths_internal::SinCosLanes<maths_internal::LaneZero>(x.v, &c);
  *cos_out = c;
  return s;
}
inline oVector4 SinCos4(oVector4 x, oVector4* cos_out) {
  __m128 c;
  __m128 s = maths_internal::SinCosLanes<maths_internal::FourLanes>(x.v, &c);
  *cos_out = c;
  return s;
}
inline oVector4 SinScalar(oVector4 x) {
  __m128 c;
  return maths_internal::SinCosLanes<maths_internal::LaneZero>(x.v, &c);
}
inline oVector4 Sin4(oVector4 x) {
  __m128 c;
  return maths_internal::SinCosLanes<maths_internal::FourLanes>(x.v, &c);
}
inline oVector4 CosScalar(oVector4 x) {
  __m128 c;
  maths_internal::SinCosLanes<maths_internal::LaneZero>(x.v, &c);
  return c;
}
inline oVector4 Cos4(oVector4 x) {
  __m128 c;
  maths_internal::SinCosLanes<maths_internal::FourLanes>(x.v, &c);
  return c;
}
// No small-argument shortcut: the polynomial is evaluated everywhere.
inline oVector4 TanScalar(oVector4 x) { return maths_internal::TanLanes<maths_internal::LaneZero>(x.v); }
// The argument is clamped to [−1, 1]; a NaN acts as ±1 with its sign bit.
inline oVector4 ASinScalar(oVector4 x) { return maths_internal::ASinLanes<maths_internal::LaneZero>(x.v); }
inline oVector4 ACosScalar(oVector4 x) { return maths_internal::ACosLanes<maths_internal::LaneZero>(x.v); }
inline oVector4 ATanScalar(oVector4 x) { return maths_internal::ATanLanes<maths_internal::LaneZero>(x.v); }
inline oVector4 ATan4(oVector4 x) { return maths_internal::ATanLanes<maths_internal::FourLanes>(x.v); }
// The angle of (x, y): the first argument is y. With y zero (either sign)
// the result is 0 for a positive x and π otherwise; with x zero ±π/2.
inline oVector4 ATan2Scalar(oVector4 y, oVector4 x) {
  return maths_internal::ATan2Lanes<maths_internal::LaneZero>(y.v, x.v);
}
inline oVector4 ATan24(oVector4 y, oVector4 x) {
  return maths_internal::ATan2Lanes<maths_internal::FourLanes>(y.v, x.v);
}
inline oVector4 Exp2Scalar(oVector4 x) { return maths_internal::Exp2Lanes<maths_internal::LaneZero>(x.v); }
inline oVector4 Exp24(oVector4 x) { return maths_internal::Exp2Lanes<maths_internal::FourLanes>(x.v); }
inline oVector4 Log2Scalar(oVector4 x) { return maths_internal::Log2Lanes<maths_internal::LaneZero>(x.v); }
inline oVector4 Log24(oVector4 x) { return maths_internal::Log2Lanes<maths_internal::FourLanes>(x.v); }
// 2^(log2 a · b): a NaN for a zero or negative a.
inline oVector4 PowScalar(oVector4 a, oVector4 b) { return Exp2Scalar(_mm_mul_ss(Log2Scalar(a).v, b.v)); }
inline oVector4 Pow4(oVector4 a, oVector4 b) { return Exp24(Log24(a) * b); }

// ---------------------------------------------------------------------------
// One 32-bit xorshift step (s ^= s << 13; s ^= s >> 17; s ^= s << 5).
inline uint32_t Xorshift32(uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
// A state as a uniform value in [0, 0.99999994]: (s >> 1)·2^−31, limited
// below 1 (the largest states round up to 1 as floats).
inline float XorshiftUnit(uint32_t s) {
  const float u = static_cast<float>(s >> 1) * 4.656613e-10f;
  return u < 0.99999994f ? u : 0.99999994f;
}

// The global random generator: one 32-bit xorshift state word shared by all
// threads, initial value 1. The word is read and written without a lock
// (as a relaxed atomic), so concurrent callers may see repeated values or
// lose steps; the values only need to look random.
class SimdRandom {
 public:
  static void SetSeed(uint32_t seed);
  static uint32_t State();
  // One step (s ^= s << 13; s ^= s >> 17; s ^= s << 5); the new state.
  static uint32_t Step();
  // One step as a uniform value in [0, 0.99999994]: (s >> 1)·2^−31,
  // limited below 1.
  static float NextUniform();
  // Two, three or four steps: (u1, u2, u1, u2), (u1, u2, u3, u2),
  // (u1, u2, u3, u4).
  static oVector4 Next2();
  static oVector4 Next3();
  static oVector4 Next4();
};

// (cos φ, sin φ) in lanes 0 and 1 with φ = 2π·u; lanes 2 and 3 are 0.
oVector4 RandomUnitVector2();
// A uniformly distributed unit vector (x, y, z); w is 0.
oVector4 RandomUnitVector3();
// Lane 0 = u·max.x (never a positive max itself).
oVector4 RandomScalar(oVector4 max);
// Lane 0 = min.x + u·(max.x − min.x); lanes 1 to 3 those of min.
oVector4 RandomScalarRange(oVector4 min, oVector4 max);
// v·Next2 and v·Next3, lane by lane.
oVector4 RandomVector2(oVector4 v);
oVector4 RandomVector3(oVector4 v);
// a + (b − a)·Next2 (or Next3), lane by lane.
oVector4 RandomVector2Range(oVector4 a, oVector4 b);
oVector4 RandomVector3Range(oVector4 a, oVector4 b);
// A random unit quaternion: each lane the sum of three values 2u − 1, then
// normalised ((0, 0, 0, 1) when that is not finite).
oVector4 RandomQuaternion();
