/*
 * Scales offsets into the radar volume and moves the current range between steps. RadarScale takes
 * its factor from RadarScaleFactor, and RadarScaleLength goes through RadarScale so both follow
 * the same curve. For the steps, SetTable comes first, Select picks a target and Advance carries
 * an animated change towards it.
 */
#include "game/radar/radar_range.h"

#include <algorithm>
#include <cmath>

bool RadarScaleFactor(float ratio, int32_t mode, float k, float* factor) {
  switch (mode) {
    case kRadarLinear:
      *factor = ratio;
      return true;
    case kRadarLogarithmic:
      // log10 as log2 times 0.30103, as the display has always computed it.
      *factor = k + (1.0f - k) * (1.0f + std::log2(ratio + 0.1f) * 0.30103f);
      return true;
    case kRadarSquared:
      *factor = ratio * ratio;
      return true;
    default:
      return false;
  }
}

oVector4 RadarScale(const oVector4& v, float range, int32_t mode, float k) {
  const float x = v.x(), y = v.y(), z = v.z();
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length <= radar_range::kMinLength) return oVector4::Zero();
  float factor = 0.0f;
  // The factor is not clamped: linear mode at 1500 m with a range of 1000 m gives 1.5, outside the
  // unit volume.
  if (!RadarScaleFactor(length / range, mode, k, &factor)) return oVector4::Zero();
  float dx = x / length, dy = y / length, dz = z / length;
  if (std::isnan(dx) || std::isnan(dy) || std::isnan(dz)) dx = 0.0f, dy = 0.0f, dz = 1.0f;
  return oVector4(dx * factor, dy * factor, dz * factor, 0.0f);
}

float RadarScaleLength(float length, float range, int32_t mode) {
  return Length3f(RadarScale(oVector4(0.0f, 0.0f, length, 0.0f), range, mode));
}

void RadarRangeSteps::SetTable(const float* steps, uint32_t count) {
  steps_ = count == 0 ? nullptr : steps;
  count_ = steps_ == nullptr ? 0 : count;
  if (count_ == 0) return;
  first_ = steps_[0];
  last_ = steps_[count_ - 1];
}

void RadarRangeSteps::Select(uint32_t index, bool animate) {
  if (count_ == 0) return;
  // The index is clamped to the table: 7 in a table of five selects step 4.
  index_ = static_cast<int32_t>(std::min(index, count_ - 1));
  target_ = steps_[index_];
  if (animate) {
    // Starting from the current value keeps the range continuous when a new step is selected in
    // mid-transition.
    from_ = current_;
    progress_ = 0.0f;
    transition_ = true;
  } else {
    current_ = from_ = target_;
    progress_ = 1.0f;
    transition_ = false;
  }
}

bool RadarRangeSteps::Advance(float dt) {
  if (!transition_) return false;
  bool finished = false;
  progress_ += radar_range::kTransitionRate * dt;
  // Progress is clamped before the interpolation, so a long frame cannot overshoot. From 1000 to
  // 2000, a dt of 0.125 gives progress 0.25 and range 1250.
  if (progress_ >= 1.0f) {
    transition_ = false;
    progress_ = 1.0f;
    finished = true;
  }
  current_ = from_ + progress_ * (target_ - from_);
  // A table whose first and last steps are equal has no span to measure.
  const float span = last_ - first_;
  fraction_ = span != 0.0f ? (current_ - first_) / span : 0.0f;
  return finished;
}
