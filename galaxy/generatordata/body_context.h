// BodyContext: the working context of one planet while its atmosphere is
// generated: its geology (read), the working atmosphere record (written),
// its composition, and the radius, escape speed and surface gravity derived
// from them. Owned by the one generation job that completes the planet.
#pragma once

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

struct BodyContext {
  const GeologyState* geology = nullptr;
  BodyAtmosphere atmosphere{};
  MassTypeComposition composition{};
  WideFloat radiusEarth;     // Earth radii
  WideFloat escapeVelocity;  // m/s
  WideFloat gravity;         // m/s^2
  WideFloat gravityEarth;    // in standard gravities

  // The context of a body of this composition and radius (m, positive),
  // with an empty atmosphere.
  BodyContext(const MassTypeComposition& composition, const WideFloat& radius, const GeologyState* geology);
};
