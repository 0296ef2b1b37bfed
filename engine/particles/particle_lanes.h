// Four-lane SSE2 forms of the particle record's scalar conversions, for the
// loops that work on a block's particles as columns. Each one gives, lane by
// lane, exactly the bits of its scalar form (PackParticleHalf,
// UnpackParticleHalf, the rounded bytes of the packed vectors), NaN and
// signed zeros included, so a block stepped four at a time matches one
// stepped particle by particle.
//
// Pure; any thread.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace particle_lanes {

// std::min(v, limit) lane by lane: limit where limit < v, else v (NaN
// stays).
inline __m128 MinOf(__m128 v, __m128 limit) { return _mm_min_ps(limit, v); }
// std::max(v, limit): limit where v < limit, else v (NaN stays).
inline __m128 MaxOf(__m128 v, __m128 limit) { return _mm_max_ps(limit, v); }
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// std::clamp(v, low, high) as the standard library forms it,
// std::min(std::max(v, low), high): high where the bounds cross, NaN stays.
inline __m128 ClampOf(__m128 v, __m128 low, __m128 high) { return MinOf(MaxOf(v, low), high); }
inline __m128i SelectInt(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128 IsNan(__m128 v) { return _mm_cmpunord_ps(v, v); }
// Lanes whose value is neither infinite nor NaN.
inline __m128 IsFinite(__m128 v) {
  const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  return _mm_cmple_ps(magnitude, _mm_set1_ps(3.4028235e38f));
}

// std::floor: below 2^23 in magnitude the truncation, one less where it
// lies above the value; larger values, infinities and NaN stay as they are.
inline __m128 Floor(__m128 v) {
  const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
  __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
  t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
  // Keep the sign of a zero (floor(-0) is -0, floor(-0.5) is -1).
  t = _mm_or_ps(t, _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)))));
  return Select(small, t, v);
}

// The rounded byte: v rounded half away from zero and clamped to 0-255,
// fallback for NaN; one byte value per 32-bit lane.
inline __m128i RoundedByte(__m128 v, int fallback) {
  const __m128 c = ClampOf(v, _mm_setzero_ps(), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(c);
  const __m128 up = _mm_cmpge_ps(_mm_sub_ps(c, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f));
  const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(up));  // up is all ones: +1
  return SelectInt(_mm_castps_si128(IsNan(v)), _mm_set1_epi32(fallback), rounded);
}

// A packed vector component: min(v, 1) x 127 + 127 as a rounded byte (NaN:
// fallback).
inline __m128i SignedByte(__m128 v, int fallback) {
  return RoundedByte(_mm_add_ps(_mm_mul_ps(MinOf(v, _mm_set1_ps(1.0f)), _mm_set1_ps(127.0f)), _mm_set1_ps(127.0f)),
                     fallback);
}

// PackParticleHalf: no infinities (magnitudes clamp to 131,008), no
// denormals and NaN give a signed 0, rounded to nearest, ties to even; one
// half per 32-bit lane.
inline __m128i PackHalf(__m128 v) {
  const __m128i bits = _mm_castps_si128(v);
  const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
  __m128 a = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  const __m128 zero = _mm_cmpnge_ps(a, _mm_set1_ps(6.103515625e-05f));  // NaN or below 2^-14
  a = MinOf(a, _mm_set1_ps(131008.0f));
  __m128i b = _mm_castps_si128(a);
  b = _mm_add_epi32(b, _mm_add_epi32(_mm_set1_epi32(0x0FFF), _mm_and_si128(_mm_srli_epi32(b, 13), _mm_set1_epi32(1))));
  const __m128i half = _mm_or_si128(sign, _mm_srli_epi32(_mm_sub_epi32(b, _mm_set1_epi32(112 << 23)), 13));
  return SelectInt(_mm_castps_si128(zero), sign, half);
}

// UnpackParticleHalf of one half per 32-bit lane: a zero exponent gives a
// signed 0.
inline __m128 UnpackHalf(__m128i half) {
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(half, _mm_set1_epi32(0x8000)), 16);
  const __m128i rest = _mm_and_si128(half, _mm_set1_epi32(0x7FFF));
  const __m128i noExponent = _mm_cmpeq_epi32(_mm_srli_epi32(rest, 10), _mm_setzero_si128());
  const __m128i value = _mm_or_si128(sign, _mm_add_epi32(_mm_slli_epi32(rest, 13), _mm_set1_epi32(112 << 23)));
  return _mm_castsi128_ps(SelectInt(noExponent, sign, value));
}

// Four 32-bit lanes holding 16-bit values, stored as four uint16_t.
inline void StoreHalves(__m128i halves, uint16_t out[4]) {
  const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(halves, 16), 16), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
}
// Four 32-bit lanes of 16-bit values read from four uint16_t.
inline __m128i LoadHalves(const uint16_t in[4]) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), _mm_setzero_si128());
}
// Four 32-bit lanes holding byte values, stored as four bytes.
inline void StoreBytes(__m128i bytes, uint8_t out[4]) {
  const __m128i words = _mm_packs_epi32(bytes, _mm_setzero_si128());
  const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
  __builtin_memcpy(out, &packed, 4);
}

}  // namespace particle_lanes
