// Body geology: from a solid body's composition, size, spin, age and orbit,
// how warm its interior is, which of the thirteen materials are solid,
// liquid or gaseous there, how much of each it holds and how strongly each
// could erupt, and the strength and reach of its magnetic field. A gas-rich
// body (more than a tenth gas) gets no surface and a field from its mass
// alone. An authored override replaces the whole computation; an authored
// volcanism strength rescales the computed activities into its band.
//
// Pure functions of their inputs; they read the constant material table and
// may run on any generation job thread. The caller guarantees a bound orbit
// (eccentricity below 1, a positive semi-major axis) for a solid body.
#pragma once

#include <cstdint>

#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

// An authored geology: per material its activity and phase, then the five
// body values, as sixteen 8-byte pairs.
struct AuthoredGeology {
  struct Material {
    float activity;
    uint8_t phase;  // 0 solid, 1 liquid, 2 gas
    uint8_t padding[3];
  };
  Material materials[13];
  float internalHeatIndex;
  float totalHeatIndex;
  float magneticMoment;
  float magnetosphereRadius;
  float internalTemperature;
  float unused;
};
static_assert(sizeof(AuthoredGeology) == 128, "sixteen 8-byte pairs");

// Volcanism strength code that leaves computed activities as they are
// (codes above it act the same).
inline constexpr uint8_t kVolcanismStrengthUnset = 4;

struct GeologyInputs {
  MassTypeComposition composition{};  // kg
  WideFloat radius;                   // m
  WideFloat spinRate;                 // rad/s, signed
  WideFloat systemAge;                // s
  // The body's orbit about its primary.
  WideFloat primaryMass;    // kg
  WideFloat semiMajorAxis;  // m
  WideFloat eccentricity;
  // The stars' luminosity / distance^2 summed at the body (W/m^2, no 4 pi).
  WideFloat flux;
  // Optional authored data: a whole geology, and a volcanism strength code
  // 0..3 (kVolcanismStrengthUnset or above: none).
  const AuthoredGeology* authoredGeology = nullptr;
  uint8_t authoredVolcanismStrength = kVolcanismStrengthUnset;
};

// Fills `out` (every field written).
void ComputeGeology(GeologyState* out, const GeologyInputs& inputs);
// `out` from an authored override and the body's composition.
void GeologyFromAuthored(GeologyState* out, const MassTypeComposition& composition, const AuthoredGeology& authored);
// One material's phase, eruption activity and vaporisation at interior
// temperature T with melting and boiling temperatures Tm and Tb: a gas above
// Tb (activity peaking at 7.5 at 11 Tb, 0 beyond 51 Tb and where T / Tb
// rounds to 1), a liquid above Tm (activity rising to 7.5 at Tb), else a
// solid with activity 0.
void SetMaterialPhase(const WideFloat& temperature, const WideFloat& melting, const WideFloat& boiling,
                      MaterialState* state);
// Magnetosphere radius (m) of a dipole of strength `moment` (Earth = 1) in
// the flux `flux` (floored at 0.01 W/m^2): 10 Earth radii for the Earth.
WideFloat MagnetosphereRadius(const WideFloat& flux, const WideFloat& moment);
