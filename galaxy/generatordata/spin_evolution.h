// A planet's spin evolving towards its tidally locked rate over the age of
// its system: the share of the way travelled is the age over the lock time
// (all of it once the age reaches the lock time), and the locked rate is
// halved until it lies below the planet's breakup rate.
//
// A pure function of its inputs; any thread.
#pragma once

#include "galaxy/generator/wide_float.h"

struct SpinEvolutionInputs {
  WideFloat spinRate;    // rad/s, the current spin
  WideFloat systemAge;   // s
  WideFloat lockTime;    // s, the tidal lock time (0 or less: locked at once)
  WideFloat lockedRate;  // rad/s, the rate of the locked state
  WideFloat mass;        // kg, the planet's mass
  WideFloat radius;      // m
  bool retrograde = false;
};

// The planet's new spin rate (rad/s).
WideFloat EvolvedSpinRate(const SpinEvolutionInputs& in);

// sqrt(G m / R^3): the spin at which the planet would fly apart.
WideFloat BreakupSpinRate(const WideFloat& mass, const WideFloat& radius);

// The synchronous rate of an orbit of semi-major axis a (m) around a primary
// of mass M (kg): the orbit's mean motion 2 pi / OrbitalPeriod(a, M), in
// rad/s. No draws.
WideFloat LockedSpinRate(const WideFloat& semiMajorAxis, const WideFloat& primaryMass);
