// OrbitElements: the six orbital values from which orbit and binary nodes
// are built, and their conversion into the galaxy model's emitted orbit
// (double precision, with the position on the orbit solved from the mean
// anomaly by Kepler's equation).
//
// Plain values; any thread.
#pragma once

#include "galaxy/generator/wide_float.h"

struct Orbit;

struct OrbitElements {
  OrbitElements() = default;
  OrbitElements(const WideFloat& w0, const WideFloat& w1, const WideFloat& w2, const WideFloat& w3, const WideFloat& w4,
                const WideFloat& w5)
      : semiMajorAxis(w0), eccentricity(w1), phaseAngle(w2), meanAnomaly(w3), inclination(w4), nodeAngle(w5) {}

  WideFloat semiMajorAxis;  // m (for a pair: the separation)
  WideFloat eccentricity;
  WideFloat phaseAngle;   // rad; trojans sit at plus and minus pi/3
  WideFloat meanAnomaly;  // rad, at emission
  WideFloat inclination;  // rad
  WideFloat nodeAngle;    // rad, in [-pi, pi)

  // The orbit of one member of a pair about the barycentre: the period of
  // the whole pair (separation semiMajorAxis + partnerDistance, masses A and
  // B), no reference plane, and the position solved from meanAnomaly.
  Orbit* FillPairMemberOrbit(Orbit* out, const WideFloat& massA, const WideFloat& massB,
                             const WideFloat& partnerDistance) const;
  // The orbit about a parent of the given period, in the parent's reference
  // plane (three angles), with the position solved from meanAnomaly. The
  // phase angle may be given shifted (the trojans').
  Orbit* FillOrbit(Orbit* out, const WideFloat& phase, const WideFloat& period, const WideFloat plane[3]) const;
};

// mantissa x 2^-24 x 10^exponent.
double WideFloatToDouble(const WideFloat& x);
