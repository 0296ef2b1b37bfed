// SineWobble: a sum of sine waves per lane, for whatever wobbles in the
// game (a disturbed ship's controls, shaking parts). It holds a per-lane
// scale of the frequencies, the list of wave frequencies and amplitudes
// (one 4-float slot per wave, first lane used) and a per-lane time that
// its owner advances.
//
//   Evaluate:          lane k = sum of amplitude x sin(2 pi x time_k x
//                      frequency x scale_k) over the waves
//   EvaluateFirstLane: the first lane of Evaluate, the other lanes 0
//   EvaluateFirstTwoLanes: the first two lanes of Evaluate, the others 0
//
// Evaluate and EvaluateFirstTwoLanes take four sines at once through the
// polynomial sine of scalar_functions.h (within a few units in the last
// place of the library sine); a lane whose argument reaches 8192 takes the
// library sine instead. EvaluateFirstLane uses the library sine.
//
// Not thread-safe; its owner's thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

class SineWobble {
 public:
  // Stores the scale and rebuilds both lists from the first count entries
  // of the arrays (null arrays give no waves). False when the lists could
  // not grow (they are then empty).
  bool Set(oVector4 scale, const float* frequencies, const float* amplitudes, uint32_t count);
  // The same, the scale given last.
  bool Set(const float* frequencies, const float* amplitudes, uint32_t count, oVector4 scale) {
    return Set(scale, frequencies, amplitudes, count);
  }

  oVector4 Evaluate() const;
  oVector4 EvaluateFirstLane() const;
  // Lanes 0 and 1 of Evaluate, the same bits; lanes 2 and 3 are 0.
  oVector4 EvaluateFirstTwoLanes() const;

  void SetTime(oVector4 time) { time_ = time; }
  // Adds dt to every lane of the time.
  void Advance(float dt) { time_ += oVector4::Splat(dt); }
  oVector4 Time() const { return time_; }
  oVector4 Scale() const { return scale_; }
  uint32_t WaveCount() const { return frequencies_.Count(); }

 private:
  oVector4 scale_ = oVector4::Splat(1.0f);
  oArray<oVector4> frequencies_;
  oArray<oVector4> amplitudes_;
  oVector4 time_ = oVector4::Zero();
};
