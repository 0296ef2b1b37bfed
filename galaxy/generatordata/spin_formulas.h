// Spin, tide and resonance formulas of the generator's bodies: the time a
// body takes to become tidally locked, the choice of an orbital resonance,
// the random perturbation of a spin and tilt, and a ratio scale.
//
// WideFloat arithmetic in the written order (see each routine). The random
// routines take the generation state's random source (anything with
// uint32_t Next(); the MersenneTwister) and draw in the order stated; they
// are part of the generated output. No state is kept; a call belongs to the
// thread that owns its random source.
#pragma once

#include <cstdint>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/generator/wide_float.h"

// x x (c / d) with c and d unsigned 32-bit integers; d = 0 gives 0.
WideFloat ScaleByRatio(const WideFloat& x, uint32_t c, uint32_t d);

// Seconds until a body of radius R (m), composition (kg by mass type),
// mean density rho, spin rate w (rad/s) and axial tilt theta (rad) becomes
// tidally locked on an orbit of semi-major axis a around a primary of mass
// Mp, with tidal quality factor 100:
//   M = sum of the composition; I = (0.4 x M) x R^2; g = (G x M) / R^2;
//   mu = the composition's rigidity;
//   k2 = (((3 x rho) x g) x R) / ((((2 x rho) x g) x R) + 19 x mu);
//   a tilt beyond +-pi/2 is folded (pi - theta, or pi + theta) and marks
//   the body retrograde; c = the 8.24 cosine of the folded tilt (1 below
//   1e-6); w' = (w x (1 + c)) / 2;
//   t = (((100 x w') x a^6) x I) / ((((3 x G) x Mp^2) x k2) x R^5),
// doubled for a retrograde body. *retrograde receives the flag. A massless
// or sizeless body (a zero divisor) gives 0.
WideFloat TidalLockTime(const WideFloat& primaryMass, const WideFloat& semiMajorAxis, const WideFloat& radius,
                        const MassTypeComposition& composition, const WideFloat& density, const WideFloat& spinRate,
                        const WideFloat& tilt, bool* retrograde);

// The weights of the resonances 3:2, 2:3, 1:2, 2:1, 1:3, 3:1, 3:4, 4:3 (the
// first entry, 1:1, has none): 0.2, 0.1, 0.05, 0.1, 0.01, 0.05, 0.1, 0.05.
struct SpinResonance {
  uint32_t p;
  uint32_t q;
  WideFloat weight;
};
const SpinResonance (&SpinResonanceTable())[9];

// The angular frequency (rad/s) of a resonance picked for a body on an orbit
// of semi-major axis a around mass M: s = min(x / 0.4, 1); u =
// RandomBetween(0, 1); the first ratio i = 1..8 with u < weight_i x s (u
// reduced by each weight_i x s passed), else 1:1; result 2 pi / ((P x q) /
// p) with P the orbital period. One draw.
WideFloat PickResonanceFromDraw(const WideFloat& x, const WideFloat& semiMajorAxis, const WideFloat& mass,
                                uint32_t draw);
template <class Random>
WideFloat PickResonance(Random& random, const WideFloat& x, const WideFloat& semiMajorAxis, const WideFloat& mass) {
  return PickResonanceFromDraw(x, semiMajorAxis, mass, random.Next());
}

// Perturbs a body's spin rate and axial tilt by strength s and factor f:
//   w_s = sqrt(G M / R^3), w_b = w_s / 2 (the highest spin allowed);
//   d_max = min((((2 pi x s) x f) x 0.2) / day, w_s / 4);
//   u = RandomBetween(0, 1); d = (d_max x (e^(5u) - 1)) / (e^5 - 1);
//   a spin above w_b becomes 0.99 w_b; d = d x sqrt(1 - (spin / w_b)^2);
//   when d > 0, one more number decides: bit 0 set slows the spin by d (a
//   spin that turns negative is negated and the tilt turned by pi), else
//   it speeds up by d, and a spin past w_b becomes (spin + w_b) / 2;
//   tilt += RandomBetween(-pi s f, pi s f), wrapped into [-pi, pi].
// Draws: one, one more when d > 0, then one. A massless or sizeless body
// still draws and only its tilt moves.
template <class Random>
void PerturbSpin(Random& random, const WideFloat& mass, const WideFloat& radius, const WideFloat& strength,
                 const WideFloat& factor, WideFloat* spinRate, WideFloat* tilt);

// --- Implementation of the template --------------------------------------------

namespace spin_formulas_detail {
// Steps 1-5: the limit w_b, and the step d for the draw u (spin capped in
// place).
void PerturbStep(const WideFloat& mass, const WideFloat& radius, const WideFloat& strength, const WideFloat& factor,
                 uint32_t draw, WideFloat* spinRate, WideFloat* limit, WideFloat* step);
// Step 6 for the decision number.
void ApplyStep(const WideFloat& step, const WideFloat& limit, uint32_t decision, WideFloat* spinRate, WideFloat* tilt);
// Step 7 for the tilt draw.
void TurnTilt(const WideFloat& strength, const WideFloat& factor, uint32_t draw, WideFloat* tilt);
}  // namespace spin_formulas_detail

template <class Random>
void PerturbSpin(Random& random, const WideFloat& mass, const WideFloat& radius, const WideFloat& strength,
                 const WideFloat& factor, WideFloat* spinRate, WideFloat* tilt) {
  WideFloat limit, step;
  spin_formulas_detail::PerturbStep(mass, radius, strength, factor, random.Next(), spinRate, &limit, &step);
  if (WideFloat::Greater(step, WideFloatZero)) {
    spin_formulas_detail::ApplyStep(step, limit, random.Next(), spinRate, tilt);
  }
  spin_formulas_detail::TurnTilt(strength, factor, random.Next(), tilt);
}
