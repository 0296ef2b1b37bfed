/*
 * Evaluates piecewise curves and builds them from a ramp or from packed records. Evaluate finds
 * the pair of points around x and leaves the shape between them to Segment, which reads kind and
 * parameters from the left point. Wrap folds a running x back into the curve's range and reports
 * the value gained on the way, using Evaluate at both ends.
 */
#include "engine/motiongraph/motion_graph_curve.h"

#include <cmath>

#include "engine/motiongraph/motion_graph_data.h"

namespace {

float Segment(const MotionGraphCurvePoint& a, const MotionGraphCurvePoint& b, float x) {
  const float w = b.x - a.x;
  // A segment without width counts as already passed (t = 1), which avoids a division by zero.
  const float t = w > 0.0f ? (x - a.x) / w : 1.0f;
  const float d = b.y - a.y;
  switch (a.kind) {
    case 0:
      return a.y;
    case 1:
      return a.y + d * t;
    case 2:
      return a.y + d * std::pow(t, a.p);
    case 3:
      // P = 1 is the limit of the exponential: the linear segment.
      if (a.p == 1.0f) return a.y + d * t;
      // Dividing by P - 1 scales the result to run from 0 to 1: P = 4 at t = 0.5 gives (2 - 1) /
      // 3, a third of the rise.
      return a.y + d * (std::pow(a.p, t) - 1.0f) / (a.p - 1.0f);
    case 4:
      return a.y + d * (3.0f * t * t - 2.0f * t * t * t);
    case 5: {
      // The parameters are slopes per unit of x; multiplying by the width turns them into slopes
      // per unit of t.
      const float m0 = a.p * w;
      const float m1 = a.pb * w;
      return a.y + m0 * t + (3.0f * d - 2.0f * m0 - m1) * t * t + (m0 - 2.0f * d + m1) * t * t * t;
    }
    default:
      return a.y;
  }
}

}  // namespace

float MotionGraphCurve::Evaluate(float x) const {
  const uint32_t count = points_.Count();
  if (count == 0) return 0.0f;
  if (x <= points_[0].x) return points_[0].y;
  for (uint32_t i = 1; i < count; ++i) {
    // Where x equals a point's X, the segment ending there answers. A NaN x fails each comparison
    // and gets the last Y.
    if (points_[i].x >= x) return Segment(points_[i - 1], points_[i], x);
  }
  return points_[count - 1].y;
}

void MotionGraphCurve::MakeRamp(float x0, float y0, float x1, float y1) {
  points_.Clear();
  MotionGraphCurvePoint point;
  if (x0 < x1) {
    point.x = x0;
    point.y = y0;
    point.kind = 1;
    points_.Append(point);
  }
  point.x = x1;
  point.y = y1;
  point.kind = 0;
  points_.Append(point);
}

void MotionGraphCurve::FromPacked(const MotionGraphCurveData* curve) {
  points_.Clear();
  if (curve == nullptr) return;
  const MotionGraphPackedPoint* packed = curve->points.Get();
  if (packed == nullptr) return;
  for (uint32_t i = 0; i < curve->pointCount; ++i) {
    MotionGraphCurvePoint point;
    point.x = packed[i].x;
    // For example, code 16448 decodes to 16448 / 64 - 256 = 1.
    point.y = DecodeCode(packed[i].yCode);
    point.kind = packed[i].kind;
    point.p = DecodeCode(packed[i].pCode);
    point.pb = DecodeCode(packed[i].pbCode);
    points_.Append(point);
  }
}

float MotionGraphCurve::Wrap(float x, float* delta) const {
  float gained = 0.0f;
  const uint32_t count = points_.Count();
  if (count != 0) {
    const float first = points_[0].x;
    const float last = points_[count - 1].x;
    if (x < first) x = first;
    const float span = last - first;
    // An infinite x would never drop below last in the loop further down, so it is left unwrapped
    // with a gain of 0.
    if (span > 0.0f && std::isfinite(span) && std::isfinite(x)) {
      const float rise = Evaluate(last) - Evaluate(first);
      // Whole spans at once, then the last step as the loop would take it.
      if (x > last) {
        // With X from 0 to 2 and x = 5, floor(3 / 2) = 1 span brings x to 3; the loop takes one
        // more, ending at x = 1 with two rises gained.
        const float spans = std::floor((x - last) / span);
        x -= spans * span;
        gained += spans * rise;
        while (x > last) {
          x -= span;
          gained += rise;
        }
      }
    }
  }
  if (delta != nullptr) *delta = gained;
  return x;
}
