#include "src/core/maths/sine_wobble.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;

float LaneOf(oVector4 v, int lane) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return lanes[lane];
}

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

oVector4 SineWobble::Evaluate() const {
  alignas(16) float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int lane = 0; lane < 4; ++lane) {
    const float phase = kTwoPi * LaneOf(time_, lane) * LaneOf(scale_, lane);
    for (uint32_t i = 0; i < frequencies_.Count(); ++i) {
      sums[lane] += amplitudes_[i].x() * std::sin(phase * frequencies_[i].x());
    }
  }
  return _mm_load_ps(sums);
}

oVector4 SineWobble::EvaluateFirstLane() const {
  float sum = 0.0f;
  const float phase = kTwoPi * time_.x() * scale_.x();
  for (uint32_t i = 0; i < frequencies_.Count(); ++i) sum += amplitudes_[i].x() * std::sin(phase * frequencies_[i].x());
  return oVector4(sum, 0.0f, 0.0f, 0.0f);
}
