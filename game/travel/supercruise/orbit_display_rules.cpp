#include "game/travel/supercruise/orbit_display_rules.h"

#include <algorithm>
#include <cmath>

namespace supercruise {

namespace {

constexpr double kAU = 149598000000.0;
constexpr double kInnerShare = 0.03;
constexpr float kFadeRate = 4.0f;
constexpr float kArrivalSeconds = 1.0f;

double Clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

void AdvanceOrbitFade(OrbitFade* f, bool selected, float dt) {
  switch (f->state) {
    case OrbitFade::kHidden:
      if (selected) {
        f->state = OrbitFade::kArriving;
        f->fade = 1.0f;
      } else {
        f->fade = 0.0f;
        f->timer = 0.0f;
      }
      break;
    case OrbitFade::kArriving:
      if (!selected) {
        f->state = OrbitFade::kHidden;
        break;
      }
      f->timer += dt;
      if (f->timer >= kArrivalSeconds) f->state = OrbitFade::kShown;
      break;
    case OrbitFade::kShown:
      if (!selected) f->state = OrbitFade::kFadingOut;
      break;
    case OrbitFade::kFadingOut:
      if (selected) {
        f->state = OrbitFade::kFadingIn;
        break;
      }
      f->fade -= kFadeRate * dt;
      if (f->fade <= 0.0f) f->state = OrbitFade::kHidden;
      break;
    case OrbitFade::kFadingIn:
      if (!selected) {
        f->state = OrbitFade::kFadingOut;
        break;
      }
      f->fade += kFadeRate * dt;
      if (f->fade >= 1.0f) f->state = OrbitFade::kShown;
      break;
    default:
      f->state = OrbitFade::kHidden;
      break;
  }
}

float OrbitSpeedProportion(double speed, double topSpeed) {
  const double low = 0.05 * kSpeedOfLight;
  const double high = std::max(0.1 * kSpeedOfLight, 0.75 * (std::isfinite(topSpeed) ? topSpeed : 0.0));
  return static_cast<float>(Clamp01((speed - low) / (high - low)));
}

float OrbitAlpha(double distanceFromOrbit, float speedProportion, float fade, bool selected) {
  const double t = Clamp01((distanceFromOrbit - kAU) / (15.0 * kAU - kAU));
  const float a0 = static_cast<float>((1.0 - std::sqrt(t)) * 0.3 * speedProportion);
  if (a0 > fade) return a0;
  return std::min(fade, selected ? 1.0f : 0.8f);
}

bool OrbitEllipse(double a, double e, oMatrix44d* out) {
  if (!std::isfinite(a) || !std::isfinite(e) || !(a > 0.0) || e < 0.0 || e >= 1.0) return false;
  const double b = a * std::sqrt(1.0 - e * e);
  oMatrix44d m = oMatrix44d::Identity();
  // The ellipse's X axis along the major axis; its Y axis turned by pi/2
  // about X onto the frame's Z axis, its normal onto -Y.
  m.rows[0][0] = a;
  m.rows[1][0] = 0.0;
  m.rows[1][1] = 0.0;
  m.rows[1][2] = b;
  m.rows[2][1] = -1.0;
  m.rows[2][2] = 0.0;
  m.rows[3][0] = -a * e;
  *out = m;
  return true;
}

bool OrientedOrbitEllipse(double a, double e, const oMatrix44d& orientation, oMatrix44d* out) {
  if (!std::isfinite(a) || !std::isfinite(e) || !(a > 0.0) || e < 0.0 || e >= 1.0) return false;
  const double b = a * std::sqrt(1.0 - e * e);
  // The ellipse's rows are a X, b Z, -Y and the centre -a e X (plus the
  // origin), so the product's rows are those of the orientation scaled.
  const double* x = orientation.rows[0];
  const double* y = orientation.rows[1];
  const double* z = orientation.rows[2];
  const double* w = orientation.rows[3];
  for (int c = 0; c < 4; ++c) {
    out->rows[0][c] = a * x[c];
    out->rows[1][c] = b * z[c];
    out->rows[2][c] = -y[c];
    out->rows[3][c] = -a * e * x[c] + w[c];
  }
  return true;
}

std::vector<MarkerRing> MarkerRings(double startSize, double distance, double outerShare) {
  std::vector<MarkerRing> rings;
  MarkerRings(startSize, distance, outerShare, &rings);
  return rings;
}

void MarkerRingsInto(double startSize, double distance, double outerShare, std::vector<MarkerRing>* out) {
  out->clear();
  const double inner = kInnerShare * distance;
  const double outer = outerShare * distance;
  const double minimum = kMinimumRingShare * distance;
  if (!std::isfinite(startSize) || !(startSize > 0.0) || !std::isfinite(outer) || outer < minimum || !(outer > inner)) {
    return;
  }
  // A start size at or below the minimum takes no halving (it does not
  // exceed outer >= minimum) and gives no ring.
  if (startSize <= minimum) return;
  // The halvings that bring the start size to outer or below: the exact
  // ceil(log2(start / outer)) from the ratio's binary exponent.
  int k = 0;
  const double ratio = startSize / outer;
  if (ratio > 1.0) {
    int exponent = 0;
    const double mantissa = std::frexp(ratio, &exponent);  // ratio = mantissa 2^exponent, mantissa in [0.5, 1)
    k = mantissa == 0.5 ? exponent - 1 : exponent;
  }
  double size = k == 0 ? startSize : std::ldexp(startSize, -k);
  if (size <= minimum) return;
  while (inner < size) {
    const float share = static_cast<float>(1.0 - Clamp01((size - inner) / (outer - inner)));
    out->push_back(MarkerRing{size, share});
    size *= 0.5;
    if (size <= minimum) break;
  }
}

}  // namespace supercruise
