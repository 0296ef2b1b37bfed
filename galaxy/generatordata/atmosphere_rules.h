// Rule-set atmospheres: gives a planet an atmosphere that meets a rule set
// (the Earth-like rules, or another habitable set of the same record
// layout) by adjusting its filler gas, greenhouse gas and ocean material
// while the greenhouse temperature is recomputed. On failure the materials
// are restored and, when a message string is given, an authoring diagnostic
// is appended to it.
//
// Runs on the generation job thread that completes the planet; only the
// records handed in are written.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_context.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "src/core/text/string.h"

// A rule set: the record layout of EarthlikeRules (life bit, ocean material
// and factor, filler and greenhouse gases, partial-pressure limits, surface
// pressure range, give-up, low and high temperatures).
using AtmosphereRules = EarthlikeRulesRecord;

// The amount (Earth atmosphere masses) giving surface pressure p (Pa).
WideFloat AmountForPressure(const WideFloat& pressure, const WideFloat& gravityEarth, const WideFloat& radiusEarth);

// Pressure range (Pa) of an atmosphere thickness 0..3, and the upper bound
// the rule sets use (for thick atmospheres 100 atmospheres per Earth mass of
// the planet, `massKg`).
void ThicknessPressureRange(int32_t thickness, const WideFloat& massKg, WideFloat* minimum, WideFloat* maximum,
                            WideFloat* upperBound);

// "eAtmosphereThickness_None" .. "eAtmosphereThickness_Thick" for 0..3;
// "eAtmosphereThickness_Normal" for any other value (4: not prescribed).
const char* AtmosphereThicknessName(int32_t thickness);

// The most adjustment passes before giving up with the thickness failure.
inline constexpr int32_t kMaxRulePasses = 200;

// True (with the life bit, surface temperature and pressure and the
// terraforming state set) when the rules are met; `authoredThickness` 0..3
// replaces the rules' surface pressure range (4: keep it). `message` may be
// null.
bool RealiseAtmosphereRules(BodyContext& ctx, const AtmosphereRules& rules, int32_t authoredThickness,
                            WideFloat& gasTotal, oStringA* message);
