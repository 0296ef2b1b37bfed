/*
 * Maps inputs through the response curves and, where there is an inverse, back again. Derive turns
 * the parameters copied by Set into control points and the x polynomial, so Evaluate only adds its
 * target as the constant term; EvaluateInverse builds the y polynomial on each call. Each puts the
 * root t it solves for through the Bernstein weights of the other axis. The remaining curves are
 * closed formulas with no derived state.
 */
#include "engine/input/response_curves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 0.001f;
constexpr float kThird = 0.33333334f;
constexpr float kNinth = 0.11111111f;
constexpr float kFiftyFourth = 0.018518519f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr float kPi = 3.1415927f;

// A candidate root is taken when it lies within epsilon of the unit
// interval; the result is clamped into it.
bool Accept(float candidate, float* t) {
  // The negated form also rejects NaN, for which both comparisons are false. A candidate of
  // -0.0005 becomes 0; 1.002 fails and leaves t alone.
  if (!(candidate > -kEpsilon && candidate < 1.0f + kEpsilon)) return false;
  *t = std::clamp(candidate, 0.0f, 1.0f);
  return true;
}

// Of two candidates, the smaller accepted one.
bool AcceptPair(float first, float second, float* t) {
  float a = 0.0f, b = 0.0f;
  const bool hasA = Accept(first, &a);
  const bool hasB = Accept(second, &b);
  if (hasA && hasB) {
    *t = std::min(a, b);
  } else if (hasA) {
    *t = a;
  } else if (hasB) {
    *t = b;
  }
  return hasA || hasB;
}

}  // namespace

float SignedCubeRoot(float v) {
  const double exponent = static_cast<double>(1.0f / 3.0f);
  // std::pow gives NaN for a negative base with a fractional exponent, so the sign is put back
  // afterwards.
  if (v < 0.0f) return -static_cast<float>(std::pow(static_cast<double>(-v), exponent));
  return static_cast<float>(std::pow(static_cast<double>(v), exponent));
}

bool SolveCubicInUnitInterval(float a, float b, float c, float d, float* t) {
  const float m = std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d)));
  if (m < 0.001f) {
    a = b = c = d = 0.0f;
  } else {
    // The cut is relative to the largest coefficient, so no branch below divides by a negligible
    // leading term. For (0.0005, 0, 1, -0.5) it is 0.001: a becomes 0 and the linear branch gives
    // t = 0.5.
    const float small = 0.001f * m;
    if (std::fabs(a) < small) a = 0.0f;
    if (std::fabs(b) < small) b = 0.0f;
    if (std::fabs(c) < small) c = 0.0f;
    if (std::fabs(d) < small) d = 0.0f;
  }
  // Here t = 0 is a root, and it is returned even if others lie in the interval.
  if (d == 0.0f) {
    *t = 0.0f;
    return true;
  }
  if (a == 0.0f && b == 0.0f) {
    if (c == 0.0f) return false;
    return Accept(-d / c, t);
  }
  if (a == 0.0f) {
    float discriminant = c * c - 4.0f * b * d;
    if (discriminant < -kEpsilon) return false;
    if (discriminant <= 0.0f) discriminant = 0.0f;
    const float s = std::sqrt(discriminant);
    return AcceptPair((s - c) / (2.0f * b), (-c - s) / (2.0f * b), t);
  }
  const float B = b / a;
  const float shift = -B * kThird;
  const float Q = (3.0f * c / a - B * B) * kNinth;
  const float R = ((9.0f * c / a - 2.0f * B * B) * B - 27.0f * d / a) * kFiftyFourth;
  const float D = Q * Q * Q + R * R;
  // Near zero the cubic has a repeated root. For (t - 0.5)^3, Q and R are 0 and shift alone gives
  // 0.5.
  if (std::fabs(D) < 0.00001f) {
    const float s = SignedCubeRoot(R);
    if (Accept(2.0f * s + shift, t)) return true;
    return Accept(shift - s, t);
  }
  if (D > 0.0f) {
    const float root = std::sqrt(D);
    return Accept(SignedCubeRoot(R + root) + SignedCubeRoot(R - root) + shift, t);
  }
  // A negative D forces Q below 0, so the square root is real. The three roots are tried largest,
  // smallest, middle; the first accepted wins, not the smallest as in the quadratic case.
  const float r = std::sqrt(-Q);
  const float theta = std::acos(R / (-Q * r));
  if (Accept(2.0f * r * std::cos(theta * kThird) + shift, t)) return true;
  if (Accept(2.0f * r * std::cos((theta + kTwoPi) * kThird) + shift, t)) return true;
  return Accept(2.0f * r * std::cos((theta + kFourPi) * kThird) + shift, t);
}

BezierResponseCurve::BezierResponseCurve(const BezierCurveParams* params) {
  if (params != nullptr) Set(params);
}

void BezierResponseCurve::Set(const BezierCurveParams* params) {
  if (params == nullptr) return;
  params_ = *params;
  Derive();
}

void BezierResponseCurve::Derive() {
  const BezierCurveParams& p = params_;
  points_[0] = {p.x0, p.y0};
  points_[3] = {p.x1, p.y1};
  // The division turns handle length into x extent: slope 0.75 and length 1 give 1 / 1.25 = 0.8
  // across and 0.6 up.
  points_[1].x = p.x0 + p.length0 / std::sqrt(p.slope0 * p.slope0 + 1.0f);
  points_[1].y = p.y0 + (points_[1].x - p.x0) * p.slope0;
  points_[2].x = p.x1 - p.length1 / std::sqrt(p.slope1 * p.slope1 + 1.0f);
  points_[2].y = p.y1 + (points_[2].x - p.x1) * p.slope1;
  a3_ = 3.0f * points_[1].x - points_[0].x - 3.0f * points_[2].x + points_[3].x;
  a2_ = 3.0f * points_[0].x - 6.0f * points_[1].x + 3.0f * points_[2].x;
  a1_ = 3.0f * points_[1].x - 3.0f * points_[0].x;
}

float BezierResponseCurve::Evaluate(float x) const {
  float t = 0.0f;
  if (x <= points_[0].x) {
    t = 0.0f;
  } else if (x >= points_[3].x) {
    t = 1.0f;
  } else if (!SolveCubicInUnitInterval(a3_, a2_, a1_, points_[0].x - x, &t)) {
    t = 0.0f;
  }
  const float u = 1.0f - t;
  return u * u * u * points_[0].y + 3.0f * t * u * u * points_[1].y + 3.0f * t * t * u * points_[2].y +
         t * t * t * points_[3].y;
}

bool BezierResponseCurve::EvaluateInverse(float y, float* x) const {
  const float b3 = 3.0f * points_[1].y - points_[0].y - 3.0f * points_[2].y + points_[3].y;
  const float b2 = 3.0f * points_[0].y - 6.0f * points_[1].y + 3.0f * points_[2].y;
  const float b1 = 3.0f * points_[1].y - 3.0f * points_[0].y;
  float t = 0.0f;
  // Unlike Evaluate, there is no clamping to the end points: a y out of the curve's reach fails.
  if (!SolveCubicInUnitInterval(b3, b2, b1, points_[0].y - y, &t)) return false;
  const float u = 1.0f - t;
  *x = u * u * u * points_[0].x + 3.0f * u * u * t * points_[1].x + 3.0f * u * t * t * points_[2].x +
       t * t * t * points_[3].x;
  return true;
}

float ResponseRamp::Evaluate(float x) const {
  x = std::clamp(x, 0.0f, 1.0f);
  return std::clamp(scale_ * x + offset_, 0.0f, 1.0f);
}

float ResponseRamp::EvaluateInverse(float y) const {
  if (scale_ == 0.0f) return 0.0f;
  return std::clamp((y - offset_) / scale_, 0.0f, 1.0f);
}

float ResponseExponent::Apply(float x) const {
  // The factor is 1 / ln 2, so power is e^k; k = 0 returns x unchanged.
  const float power = std::exp2(k_ * 1.4426950f);
  return std::pow(x, power);
}

float ResponsePower::EvaluateInverse(float y) const { return std::pow(y, 1.0f / p_); }

float ResponseSCurve::EvaluateInverse(float y) const {
  // With positive b, a y above 1 would otherwise take the logarithm of a negative number.
  if (y > 0.999f) return 1.0f;
  return std::atan(-std::log((1.0f / y - 1.0f) / b_) / a_) / kPi + 0.5f;
}

float ResponseSCurve::Evaluate(float x) const {
  // The clamp keeps tan off its poles at 0 and 1. With a = b = 1, u = 0.5 gives 1 / (1 + 1) = 0.5.
  const float u = std::clamp(x, 0.0001f, 0.999f);
  return 1.0f / (std::exp(-a_ * std::tan(kPi * u - kPi / 2.0f)) * b_ + 1.0f);
}
