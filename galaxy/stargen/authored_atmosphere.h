// Authored atmospheres: bends the material amounts that the atmosphere
// models gave an authored planet towards what its author prescribed: an
// explicit atmosphere block taken as it is, no atmosphere, an Earth-like or
// ammonia-and-oxygen atmosphere from a rule set, the dominant and second gas
// of any other atmosphere class (the class steering), or only a thickness.
//
// Runs on the generation job thread that completes the planet; only the
// working context and the gas total handed in are written, and the draws
// come from the job's own random source. Class codes above 21 and
// thicknesses above 4 (which the authored reader refuses) prescribe nothing.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/atmosphere_rules.h"
#include "galaxy/generatordata/body_context.h"

class UniformDraws;
struct AuthoredAtmosphere;
struct AuthoredBody;

// The most passes of the thickness realisation and of the class steering;
// both also stop when a pass changes nothing.
inline constexpr int32_t kMaxAuthoredAtmospherePasses = 200;

// The rule set of authored class 2: ammonia oceans under oxygen and nitrogen.
AtmosphereRules AmmoniaOxygenRules();

// True when the prescription is complete (an explicit block); false when
// the ordinary surface equilibrium and regulation are to follow. `gasTotal`
// comes in as the sum of the gas amounts and goes out recomputed; `radius`
// is the planet's radius (m), used by the Earth-like test.
bool RealiseAuthoredAtmosphere(BodyContext& ctx, const AuthoredBody& authored, UniformDraws& draws,
                               const WideFloat& radius, WideFloat& gasTotal);

// The explicit block: temperature, amounts, pressure and life kinds; a
// terraformed block is state 3 without the Earth-like test.
void ApplyAuthoredAtmosphere(BodyContext& ctx, const AuthoredAtmosphere& block, const WideFloat& radius,
                             WideFloat& gasTotal);

// Scales the amounts of the gases that lie on no surface until the pressure
// lies in the range of `thickness` (0..3). Always false (4, or a range that
// cannot be reached, changes nothing more).
bool RealiseThickness(BodyContext& ctx, int32_t thickness, WideFloat& gasTotal);

// The gases a class steers to: the first material of the row's enabled
// dominant-gas block and of its enabled second-gas block (13: none), the
// second gas's minimum share (0 without one); a row with an enabled
// second-gas block but no dominant gas takes Neon below 65 K (Helium when
// the second is Neon) and Nitrogen from 65 K (Neon when the second is
// Nitrogen). A row yielding no dominant gas (main 13) cannot be steered.
struct SteeringGases {
  int32_t main;
  int32_t second;
  WideFloat share;
};
SteeringGases SteeringGasesOf(const AtmosphereClassRow& row, const WideFloat& equilibriumTemperature);

// Steers the amounts towards class `atmosphereClass` (3..20): its dominant
// gas first, its second gas second with its minimum share, the gas total in
// the range of `thickness`. Gives up (the amounts restored) when that cannot
// be reached. Always false.
bool SteerAtmosphereClass(BodyContext& ctx, int32_t atmosphereClass, int32_t thickness, UniformDraws& draws,
                          WideFloat& gasTotal);
