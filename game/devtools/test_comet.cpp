/*
 * Moves a comet along its hyperbola. Advance adds to the mean anomaly, has SolveHyperbolicAnomaly
 * turn it into the hyperbolic anomaly, and derives the true anomaly's cosine and the radius from
 * that; the position is worked out only when a matrix is passed.
 */
#include "game/devtools/test_comet.h"

#include <cmath>

namespace {

constexpr double kCometPi = 3.14159265358979323846;

}  // namespace

double TestComet::SolveHyperbolicAnomaly(double e, double M, uint32_t* restarts) {
  uint32_t budget = 100, restart = 0, steps = 0;
  double h = M > 0.0 ? 20.0 : -20.0;
  for (;;) {
    const double f = e * std::sinh(h) - h - M;
    const double d1 = e * std::cosh(h) - 1.0;
    const double d2 = e * std::sinh(h);
    // d1 and d2 are the first and second derivatives of f at h, as Halley's step needs.
    const double step = 2.0 * f * d1 / (2.0 * d1 * d1 - f * d2);
    h -= step;
    ++steps;
    if (!std::isfinite(h) || steps > budget) {
      budget /= 10;
      if (budget == 0) break;
      ++restart;
      steps = 0;
      h = M > 0.0 ? 20.0 + 10.0 * restart : -20.0 - 10.0 * restart;
      continue;
    }
    if (std::fabs(step) < 0.001) break;
  }
  if (restarts != nullptr) *restarts = restart;
  return h;
}

void TestComet::Advance(double dt, oMatrix44d* out) {
  meanAnomaly += dt * (2.0 * kCometPi / period);
  hyperbolicAnomaly = SolveHyperbolicAnomaly(eccentricity, meanAnomaly, &lastRestarts);
  const double e = eccentricity;
  const double coshH = std::cosh(hyperbolicAnomaly);
  cosTrueAnomaly = (coshH - e) / (1.0 - e * coshH);
  // With e above 1 and a negative axis both signs cancel: a = -1, e = 2 and cosine 1 give -1 * -3
  // / 3 = 1.
  radius = semiMajorAxis * (1.0 - e * e) / (1.0 + e * cosTrueAnomaly);
  if (out == nullptr) return;
  const double sine = std::sqrt(std::fmax(0.0, 1.0 - cosTrueAnomaly * cosTrueAnomaly));
  // The cosine is the same before and after periapsis, so the mean anomaly's sign picks the side.
  const double sign = meanAnomaly < 0.0 ? -1.0 : 1.0;
  const double p[3] = {radius * cosTrueAnomaly, 0.0, radius * sine * sign};
  *out = frame;
  for (int c = 0; c < 3; ++c) {
    out->rows[3][c] = p[0] * frame.rows[0][c] + p[1] * frame.rows[1][c] + p[2] * frame.rows[2][c] + frame.rows[3][c];
  }
}
