/*
 * Turns WideFloat orbital elements into a double-precision Orbit. Both fill methods convert their
 * values and end in Install, which builds the orbit and solves the position; they differ in where
 * the period, phase and reference plane come from.
 */
#include "galaxy/stargen/orbit_elements.h"

#include <cmath>

#include "galaxy/generatordata/formulas.h"
#include "galaxy/systems/system_body.h"

double WideFloatToDouble(const WideFloat& x) {
  // For {60397976, 4} the mantissa part is about 3.6, so the result is about 36000.
  return static_cast<double>(x.mantissa) * (1.0 / 16777216.0) * std::pow(10.0, static_cast<double>(x.exponent));
}

namespace {

// The galaxy model's orbit solver places the body for the stored mean
// anomaly (Halley's method from E = M, three passes of 100, 10 and 1 steps,
// restarting from M -/+ n; the last iterate stands).
Orbit* Install(Orbit* out, double inclination, double phase, double node, double a, double period, double e,
               const double plane[3], double meanAnomaly) {
  *out = Orbit(inclination, phase, node, a, period, e, plane[0], plane[1], plane[2]);
  // Set after the assignment, which replaces the whole orbit, and before Solve, which needs it.
  out->meanAnomaly = meanAnomaly;
  out->Solve();
  return out;
}

}  // namespace

Orbit* OrbitElements::FillPairMemberOrbit(Orbit* out, const WideFloat& massA, const WideFloat& massB,
                                          const WideFloat& partnerDistance) const {
  // The period belongs to the full separation, while the orbit keeps this member's own semi-major
  // axis: with an axis of 1 and a partner distance of 3, the period is computed for 4 and the
  // emitted axis is 1.
  const WideFloat period = PairPeriod(WideFloat::Add(semiMajorAxis, partnerDistance), massA, massB);
  const double plane[3] = {0.0, 0.0, 0.0};
  return Install(out, WideFloatToDouble(inclination), WideFloatToDouble(phaseAngle), WideFloatToDouble(nodeAngle),
                 WideFloatToDouble(semiMajorAxis), WideFloatToDouble(period), WideFloatToDouble(eccentricity), plane,
                 WideFloatToDouble(meanAnomaly));
}

Orbit* OrbitElements::FillOrbit(Orbit* out, const WideFloat& phase, const WideFloat& period,
                                const WideFloat plane[3]) const {
  const double p[3] = {WideFloatToDouble(plane[0]), WideFloatToDouble(plane[1]), WideFloatToDouble(plane[2])};
  return Install(out, WideFloatToDouble(inclination), WideFloatToDouble(phase), WideFloatToDouble(nodeAngle),
                 WideFloatToDouble(semiMajorAxis), WideFloatToDouble(period), WideFloatToDouble(eccentricity), p,
                 WideFloatToDouble(meanAnomaly));
}
