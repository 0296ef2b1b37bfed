/*
 * Draws pseudo-random scalars, vectors, directions and quaternions from one global xorshift state.
 * Each draw advances the state through Step, and NextUniform scales the result to a value below 1
 * that the other helpers shape.
 */
#include "src/core/maths/scalar_functions.h"

#include <atomic>

namespace {

// The one state word of the global generator. Relaxed loads and stores
// only: racing callers may repeat values or lose steps, which is allowed.
std::atomic<uint32_t> g_simd_random_state{1};

constexpr float kSimdRandomTwoPi = 6.2831855f;

}  // namespace

// Seed 0 is a fixed point: shifts and xors of 0 give 0, so the draws stay 0 until the next seed.
// From state 1 the first step gives 270369.
void SimdRandom::SetSeed(uint32_t seed) { g_simd_random_state.store(seed, std::memory_order_relaxed); }

uint32_t SimdRandom::State() { return g_simd_random_state.load(std::memory_order_relaxed); }

uint32_t SimdRandom::Step() {
  const uint32_t s = Xorshift32(g_simd_random_state.load(std::memory_order_relaxed));
  g_simd_random_state.store(s, std::memory_order_relaxed);
  return s;
}

float SimdRandom::NextUniform() { return XorshiftUnit(Step()); }

oVector4 SimdRandom::Next2() {
  // Separate statements fix the order of the draws; among constructor arguments it would be
  // unspecified.
  float u1 = NextUniform();
  float u2 = NextUniform();
  return oVector4(u1, u2, u1, u2);
}

oVector4 SimdRandom::Next3() {
  float u1 = NextUniform();
  float u2 = NextUniform();
  float u3 = NextUniform();
  return oVector4(u1, u2, u3, u2);
}

oVector4 SimdRandom::Next4() {
  float u1 = NextUniform();
  float u2 = NextUniform();
  float u3 = NextUniform();
  float u4 = NextUniform();
  return oVector4(u1, u2, u3, u4);
}

oVector4 RandomUnitVector2() {
  float phi = kSimdRandomTwoPi * SimdRandom::NextUniform();
  oVector4 c;
  oVector4 s = SinCosScalar(oVector4::FromScalar(phi), &c);
  return oVector4(c.x(), s.x(), 0.0f, 0.0f);
}

oVector4 RandomUnitVector3() {
  oVector4 u = SimdRandom::Next2();
  // Equal steps in z cut equal areas from the unit sphere, so uniform z and angle spread
  // directions evenly. u.x = 0.75 gives z = 0.5 and rho about 0.866.
  float z = 2.0f * u.x() - 1.0f;
  float phi = kSimdRandomTwoPi * u.y();
  float rho = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(1.0f - z * z)));
  oVector4 c;
  oVector4 s = SinCosScalar(oVector4::FromScalar(phi), &c);
  return oVector4(rho * c.x(), rho * s.x(), z, 0.0f);
}

oVector4 RandomScalar(oVector4 max) { return oVector4::FromScalar(SimdRandom::NextUniform() * max.x()); }

oVector4 RandomScalarRange(oVector4 min, oVector4 max) {
  float u = SimdRandom::NextUniform();
  float lane0 = min.x() + u * (max.x() - min.x());
  return _mm_move_ss(min.v, _mm_set_ss(lane0));
}

oVector4 RandomVector2(oVector4 v) { return v * SimdRandom::Next2(); }

oVector4 RandomVector3(oVector4 v) { return v * SimdRandom::Next3(); }

oVector4 RandomVector2Range(oVector4 a, oVector4 b) { return a + (b - a) * SimdRandom::Next2(); }

oVector4 RandomVector3Range(oVector4 a, oVector4 b) { return a + (b - a) * SimdRandom::Next3(); }

oVector4 RandomQuaternion() {
  const oVector4 one = oVector4::Splat(1.0f);
  // The sum of three uniform values is close to a normal distribution, which favours the cube's
  // corners far less than a single draw would. The whole takes twelve steps.
  oVector4 sum = (SimdRandom::Next4() * 2.0f - one);
  sum = sum + (SimdRandom::Next4() * 2.0f - one);
  sum = sum + (SimdRandom::Next4() * 2.0f - one);
  return Normalise4(sum);
}
