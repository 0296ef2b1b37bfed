// The radar display's scale and the radar's range steps.
//
// RadarScale maps an offset from the ship (metres, in the ship's frame)
// into the unit radar volume for a scale range R:
//   mode 0 linear:      factor r = |v| / R
//   mode 1 logarithmic: k + (1 - k) * (1 + log10(r + 0.1)), k = 0.0666667
//                       (0.05 for the jamming sphere), so r = 0.9 lands on
//                       the edge and near objects about k from the centre
//   mode 2 squared:     r * r
// and the result is the direction times the factor. Offsets of length up to
// 1.1920929e-7 and unknown modes give the zero vector.
//
// RadarRangeSteps keeps the active table of range steps (metres) and the
// current range, which moves to a newly selected step over 0.5 s when the
// step is animated. An empty table leaves every value as it is.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace radar_range {
constexpr float kMinLength = 1.1920929e-7f;
// The centre offset of the logarithmic mode for contacts and for the
// jamming sphere.
constexpr float kContactLogOffset = 0.0666667f;
constexpr float kEcmLogOffset = 0.05f;
// A full step change takes 1 / kTransitionRate seconds.
constexpr float kTransitionRate = 2.0f;
}  // namespace radar_range

enum RadarDisplayMode : int32_t { kRadarLinear = 0, kRadarLogarithmic = 1, kRadarSquared = 2 };

// The factor of a plain ratio in the mode (k is the logarithmic mode's
// centre offset); false for an unknown mode.
bool RadarScaleFactor(float ratio, int32_t mode, float k, float* factor);
// The offset mapped into the radar volume (see above).
oVector4 RadarScale(const oVector4& v, float range, int32_t mode, float k = radar_range::kContactLogOffset);
// The length RadarScale gives a vector of that length.
float RadarScaleLength(float length, float range, int32_t mode);

class RadarRangeSteps {
 public:
  // The active table (count floats); first and last step follow it when it
  // has steps. The table stays owned by the caller.
  void SetTable(const float* steps, uint32_t count);
  // Selects step min(index, count - 1); animated, the range moves from its
  // current value, else it jumps. Nothing without steps.
  void Select(uint32_t index, bool animate);
  // Runs a transition by dt; true on the update in which it finishes.
  // Outside a transition nothing changes.
  bool Advance(float dt);

  const float* Table() const { return steps_; }
  uint32_t Count() const { return count_; }
  int32_t Index() const { return index_; }
  bool InTransition() const { return transition_; }
  float CurrentRange() const { return current_; }
  float TargetRange() const { return target_; }
  float Progress() const { return progress_; }
  // (current - first) / (last - first), set while a transition runs; 0
  // when the first and the last step are equal.
  float Fraction() const { return fraction_; }
  float FirstStep() const { return first_; }
  float LastStep() const { return last_; }

 private:
  const float* steps_ = nullptr;
  uint32_t count_ = 0;
  int32_t index_ = 0;
  bool transition_ = false;
  float current_ = 0.0f;
  float from_ = 0.0f;
  float target_ = 0.0f;
  float progress_ = 0.0f;
  float fraction_ = 0.0f;
  float first_ = 0.0f;
  float last_ = 0.0f;
};
