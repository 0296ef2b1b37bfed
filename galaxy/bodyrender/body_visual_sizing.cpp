/*
 * Stateless arithmetic for how a body looks from a viewpoint. The distance curve and the render
 * frame subtract or multiply in double and narrow to float late, because their inputs span
 * planetary to interstellar-scale lengths. Functions that take an optional point or centre answer
 * null with a fixed vector, and a zero distance is caught after the division by tests that NaN
 * fails.
 */
#include "galaxy/bodyrender/body_visual_sizing.h"

#include <cmath>

#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/system_body.h"

// The third value must stay 1 / (end - start). Value multiplies by it unchecked, so moving one end
// alone would shift the curve.
BodyDistanceCurve BodyDistanceCurve::Planet() { return {10000.0, 3.4775e11, 2.875629e-12f, 0.08f, 0.1f}; }

BodyDistanceCurve BodyDistanceCurve::Star(float nearValue, float farValue) {
  return {6.955e7, 1.04325e12, 9.586069e-13f, nearValue, farValue};
}

// The distance is clamped to the range, then weighted by a logistic that never quite reaches its
// ends: about 0.0025 at the start, 0.5 half-way and 0.9975 at the end. Planet() therefore gives
// 0.09 half-way.
float BodyDistanceCurve::Value(double distance) const {
  float t = 0.0f;
  if (distance > start) {
    const double x = distance < end ? distance : end;
    t = float(x - start) * reciprocal;
  }
  return nearValue + (farValue - nearValue) / (1.0f + std::exp(6.0f - 12.0f * t));
}

oVector4 BodyAngularSize(oVector4 viewpoint, const oVector4* centre, float radius, float fieldOfView) {
  if (centre == nullptr) return oVector4::Splat(-1.0f);
  const float distance = Length3f(viewpoint - *centre);
  float ratio = radius / distance;
  // Inside the body (or at its centre) the body fills half the sphere.
  if (!(ratio < 1.0f)) ratio = 1.0f;
  // Only a negative radius gets here; the clamp keeps asin within its domain.
  if (ratio < -1.0f) ratio = -1.0f;
  return oVector4(2.0f * std::asin(ratio) / fieldOfView, 2.0f, 2.0f, 2.0f);
}

float BodyTexturePixelSize(float viewHeight, float angularSize) {
  const float x = viewHeight * angularSize;
  // From 2^23 up a float has no fraction left to round. The negated test also returns NaN
  // unchanged. Below that, 1000 x 0.1234 = 123.4 becomes 124.
  if (!(std::fabs(x) < 8388608.0f)) return x;
  return std::ceil(x);
}

oVector4 BodyCameraFrame(const oVector4* point, float radius, const oMatrix44& frame, const oVector4* axisScale) {
  if (point == nullptr) return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 v = *point - frame.translation;
  float local[3] = {Dot3f(v, frame.rows[0]), Dot3f(v, frame.rows[1]), Dot3f(v, frame.rows[2])};
  // Scaling comes before the length is taken, so altitude is measured from the flattened surface:
  // radius 100, y scale 0.5 and local (0, 75, 0) give length 150 and altitude 0.5.
  if (axisScale != nullptr) {
    local[0] /= axisScale->x();
    local[1] /= axisScale->y();
    local[2] /= axisScale->z();
  }
  const float distance = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  float direction[3] = {local[0] / distance, local[1] / distance, local[2] / distance};
  // At the body's centre 0 / 0 gives NaN, which must not reach the result.
  if (std::isnan(direction[0]) || std::isnan(direction[1]) || std::isnan(direction[2])) {
    direction[0] = 0.0f, direction[1] = 0.0f, direction[2] = 1.0f;
  }
  const float altitude = distance / radius - 1.0f;
  return oVector4(direction[0], direction[1], direction[2], altitude > 0.0f ? altitude : 0.0f);
}

// 0xFF804000 gives about (0.502, 0.251, 0, 1).
oVector4 PackedColourFloats(uint32_t packed) {
  const float scale = 1.0f / 255.0f;
  return oVector4(float((packed >> 16) & 0xFFu) * scale, float((packed >> 8) & 0xFFu) * scale,
                  float(packed & 0xFFu) * scale, float(packed >> 24) * scale);
}

oMatrix44 BodyRenderFrame::Make(const oVector4& mapping, const SystemBody& body) {
  return Make(mapping, body.spin.tilt, body.GetSpinFrame(), body.GetFrame());
}

oMatrix44 BodyRenderFrame::Make(const oVector4& mapping, double tilt, const oMatrix44d& spinFrame,
                                const oMatrix44d& frame) {
  oMatrix33 turn = oMatrix33::Identity();
  // A mapping x of 1 cancels the tilt and 0 applies it whole; tilt 0.4 with x 0.25 turns by 0.3.
  const float angle = static_cast<float>(tilt) * (1.0f - mapping.x());
  turn.RotateY(oVector4(angle, angle, angle, angle));
  const oMatrix44d p = frame_maths::Multiply(spinFrame, frame);
  oMatrix44 out;
  for (int i = 0; i < 3; ++i) {
    double row[3] = {};
    for (int j = 0; j < 3; ++j) {
      // Row i of turn x p, summed in double. The turn leaves the position alone, which comes
      // straight from p.
      const double t = turn.rows[i].Lane(j);
      for (int k = 0; k < 3; ++k) row[k] += t * p.rows[j][k];
    }
    out.rows[i] = oVector4(static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2]), 0.0f);
  }
  out.translation = oVector4(static_cast<float>(p.rows[3][0]), static_cast<float>(p.rows[3][1]),
                             static_cast<float>(p.rows[3][2]), 0.0f);
  return out;
}
