// The per-texel rules of the noise graph's operator, blend, modulator,
// constant, point and switch techniques, written once for the CPU kernels
// that run the passes and for the modules' CPU values, so that both give
// the same bits wherever they compute the same formula.
//
// Any thread; pure functions in single precision. Bad input: divisions by
// inputs that reach zero give non-finite values, as the techniques do.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "galaxy/bodytextures/noise_maths.h"

namespace noise {

// The plain blend modes, per channel, in the order of the blend techniques
// (Darken, ColourMultiply, ColourBurn, LinearBurn, Lighten, BlendScreen,
// ColourDodge, LinearDodge, Overlay). `saturateBurn` makes LinearBurn
// saturate(a + b − 1), as the colour-blend techniques use it.
inline float BlendMode(uint32_t mode, float a, float b, bool saturateBurn) {
  switch (mode) {
    case 0:
      return std::min(a, b);
    case 1:
      return a * b;
    case 2:
      return 1.0f - (1.0f - a) / b;
    case 3:
      return saturateBurn ? Saturate(a + b - 1.0f) : a + b - 1.0f;
    case 4:
      return std::max(a, b);
    case 5:
      return 1.0f - (1.0f - a) * (1.0f - b);
    case 6:
      return a / (1.0f - b);
    case 7:
      return a + b;
    default:
      return a < 0.5f ? 2.0f * a * b : 1.0f - (2.0f - 2.0f * a) * (1.0f - b);
  }
}

// a + (m − a)·c: a colour blend with its control.
inline float BlendLerp(float a, float m, float c) { return a + (m - a) * c; }

// (input − inputMin)/(inputMax − inputMin) saturated.
inline float StepPosition(float input, float inputMin, float inputMax) {
  return Saturate((input - inputMin) / (inputMax - inputMin));
}
inline float SmoothStepValue(float input, float inputMin, float inputMax, float outputMin, float outputMax) {
  const float t = StepPosition(input, inputMin, inputMax);
  return outputMin + (outputMax - outputMin) * (t * t * (3.0f - 2.0f * t));
}
inline float LinearScaleValue(float input, float inputMin, float inputMax, float outputMin, float outputMax) {
  return outputMin + (outputMax - outputMin) * StepPosition(input, inputMin, inputMax);
}
inline float BellCurveValue(float in, float centre, float falloff) {
  const float d = in - centre;
  return std::exp(-(d * d) / falloff);
}
// The AutoScale rule: (in − lo)·d + min, d = (max − min)/(hi − lo), 0 when hi ≤ lo.
inline float AutoScaleValue(float in, float lo, float hi, float min, float max) {
  const float d = hi > lo ? (max - min) / (hi - lo) : 0.0f;
  return (in - lo) * d + min;
}
inline float ClampValue(float in, float min, float max) { return std::min(max, std::max(in, min)); }
// Upper inside [lowerBound, upperBound], Lower outside.
inline float SelectValue(float lower, float upper, float control, float lowerBound, float upperBound) {
  return control < lowerBound || control > upperBound ? lower : upper;
}
inline float PowValue(float base, float exponent) { return std::exp2(exponent * std::log2(base)); }

// The equator value of a point: 1 − 2·|θ/π − 0.5| with θ its colatitude.
inline float EquatorAt(Float3 p) {
  const float v[3] = {p.x, p.y, p.z};
  float s[3];
  CartesianToSpherical(v, s);
  return EquatorValue(s[2]);
}

// R·P − P for R = Rz(γ)·Ry(β)·Rx(α), angles in degrees.
inline Float3 RotatePointOffset(Float3 p, float angleX, float angleY, float angleZ) {
  constexpr float kDegrees = 0.0174532924f;
  const float a = angleX * kDegrees, b = angleY * kDegrees, g = angleZ * kDegrees;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
              sg = std::sin(g);
  // Rx, then Ry, then Rz.
  const Float3 x{p.x, ca * p.y - sa * p.z, sa * p.y + ca * p.z};
  const Float3 y{cb * x.x + sb * x.z, x.y, -sb * x.x + cb * x.z};
  const Float3 z{cg * y.x - sg * y.y, sg * y.x + cg * y.y, y.z};
  return z - p;
}

// The switch index: clamp(floor(in), 0, 15) (NaN gives 0).
inline uint32_t SwitchIndex(float in) {
  const float f = std::floor(in);
  if (!(f > 0.0f)) return 0;
  return f >= 15.0f ? 15u : static_cast<uint32_t>(f);
}

}  // namespace noise
