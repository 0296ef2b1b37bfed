// MotionGraphCurve: the one curve type of the motion graph: points sorted by
// X, each choosing the shape of the segment after it (0 step, 1 linear,
// 2 power, 3 exponential, 4 smooth step, 5 cubic Hermite; other kinds hold
// the point's Y). Transitions blend along curves; activities use them for
// parameters and streams.
//
// A curve is used by one thread at a time. Evaluation and wrapping allocate
// nothing. A curve without points evaluates to 0; the producer keeps points
// sorted (the curve does not sort).
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

struct MotionGraphCurveData;

struct MotionGraphCurvePoint {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t kind = 0;
  float p = 0.0f;   // "SubsequentCurveParam"
  float pb = 0.0f;  // "SubsequentCurveParamB"
};

class MotionGraphCurve {
 public:
  MotionGraphCurve() = default;
  virtual ~MotionGraphCurve() = default;

  float Evaluate(float x) const;
  // Two points (x0, y0, linear) and (x1, y1, step) when x0 < x1, else the
  // single point (x1, y1).
  void MakeRamp(float x0, float y0, float x1, float y1);
  // The decoded points of a stored curve (null: no points).
  void FromPacked(const MotionGraphCurveData* curve);
  // x raised to the first X, then moved back by whole spans while beyond the
  // last X; *delta (when given) gets the value gained over those spans. A
  // curve whose span is zero (or not a number) does not wrap.
  float Wrap(float x, float* delta) const;

  // Decoding of a packed code: c / 64 - 256.
  static float DecodeCode(uint16_t code) { return static_cast<float>(code) * 0.015625f - 256.0f; }

  oArray<MotionGraphCurvePoint>& Points() { return points_; }
  const oArray<MotionGraphCurvePoint>& Points() const { return points_; }

 private:
  oArray<MotionGraphCurvePoint> points_;
};
