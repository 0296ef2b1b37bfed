#include "src/core/maths/sine_wobble.h"

#include <cmath>

#include "src/core/maths/scalar_functions.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Below this the polynomial sine keeps within a few units in the last place
// of the library sine; above it its range reduction loses bits.
constexpr float kPolynomialRange = 8192.0f;
}  // namespace

bool SineWobble::Set(oVector4 scale, const float* frequencies, const float* amplitudes, uint32_t count) {
  scale_ = scale;
  frequencies_.Clear();
  amplitudes_.Clear();
  if (frequencies == nullptr || amplitudes == nullptr) count = 0;
  if (!frequencies_.Resize(count, oVector4::Zero()) || !amplitudes_.Resize(count, oVector4::Zero())) {
    frequencies_.Clear();
    amplitudes_.Clear();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    frequencies_[i] = oVector4(frequencies[i], 0.0f, 0.0f, 0.0f);
    amplitudes_[i] = oVector4(amplitudes[i], 0.0f, 0.0f, 0.0f);
  }
  return true;
}

namespace {

// The sines of four arguments: the polynomial sine in each lane whose
// argument lies within its range, the library sine in the others.
oVector4 Sines(oVector4 argument) {
  const oVector4 polynomial = Sin4(argument);
  const int inRange =
      _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), argument.v), _mm_set1_ps(kPolynomialRange)));
  if (inRange == 0xF) return polynomial;
  alignas(16) float lanes[4];
  alignas(16) float arguments[4];
  _mm_store_ps(lanes, polynomial.v);
  _mm_store_ps(arguments, argument.v);
  for (int lane = 0; lane < 4; ++lane) {
    if ((inRange & (1 << lane)) == 0) lanes[lane] = std::sin(arguments[lane]);
  }
  return _mm_load_ps(lanes);
}

}  // namespace

oVector4 SineWobble::Evaluate() const {
  // The four lanes' phases at once, then one wave's four sines at a time.
  const oVector4 phase = oVector4::Splat(kTwoPi) * time_ * scale_;
  oVector4 sum = oVector4::Zero();
  for (uint32_t i = 0; i < frequencies_.Count(); ++i) {
    sum = sum + oVector4::Splat(amplitudes_[i].x()) * Sines(phase * oVector4::Splat(frequencies_[i].x()));
  }
  return sum;
}

oVector4 SineWobble::EvaluateFirstTwoLanes() const {
  // Two waves' sines of both lanes at a time: lanes (0, 1) of wave i and
  // (0, 1) of wave i + 1; each lane's sum adds its waves in order, as
  // Evaluate does.
  const oVector4 phase = oVector4::Splat(kTwoPi) * time_ * scale_;
  const oVector4 twice = _mm_movelh_ps(phase.v, phase.v);
  oVector4 sum = oVector4::Zero();
  const uint32_t count = frequencies_.Count();
  uint32_t i = 0;
  for (; i + 1 < count; i += 2) {
    const oVector4 frequency = _mm_movelh_ps(_mm_set1_ps(frequencies_[i].x()), _mm_set1_ps(frequencies_[i + 1].x()));
    const oVector4 amplitude = _mm_movelh_ps(_mm_set1_ps(amplitudes_[i].x()), _mm_set1_ps(amplitudes_[i + 1].x()));
    const oVector4 terms = amplitude * Sines(twice * frequency);
    sum = sum + oVector4(_mm_movelh_ps(terms.v, _mm_setzero_ps()));
    sum = sum + oVector4(_mm_movehl_ps(_mm_setzero_ps(), terms.v));
  }
  if (i < count) {
    const oVector4 terms = oVector4::Splat(amplitudes_[i].x()) * Sines(twice * oVector4::Splat(frequencies_[i].x()));
    sum = sum + oVector4(_mm_movelh_ps(terms.v, _mm_setzero_ps()));
  }
  return sum;
}

oVector4 SineWobble::EvaluateFirstLane() const {
  float sum = 0.0f;
  const float phase = kTwoPi * time_.x() * scale_.x();
  for (uint32_t i = 0; i < frequencies_.Count(); ++i) sum += amplitudes_[i].x() * std::sin(phase * frequencies_[i].x());
  return oVector4(sum, 0.0f, 0.0f, 0.0f);
}
