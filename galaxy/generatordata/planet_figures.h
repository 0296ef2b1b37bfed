// The figures of a completed planet that the renderer and the system map
// read: its flattening from its spin and mass distribution, the greatest
// height of its relief, and the authoring diagnostic that says how to reach
// an authored planet class the generator did not produce.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "src/core/text/string.h"

// The flattening (0 .. 0.1) of a body of mean density `density` (kg/m^3),
// radius (m), composition and spin (rad/s); `massTypeDensity` holds the
// densities of the Gas, Ice, Rock and Metal mass types.
WideFloat Flattening(const WideFloat& density, const WideFloat& radius, const MassTypeComposition& composition,
                     const WideFloat& spinRate, const WideFloat massTypeDensity[4]);

// The greatest relief height (m): 2 S / (g D) with S and D by the ice
// fraction (rock figures up to a fifth of ice).
WideFloat ReliefHeight(const MassTypeComposition& composition, const WideFloat& radius);

// The text telling the author of a planet of class `authoredClass` how to
// reach it: the giant text for classes 8 to 18, the icy text for classes 2
// to 7, and for the Earth-like classes 0 and 1 the semi-major axis range
// (for the body, or for its parent when `orbitsStar` is false) that puts the
// equilibrium temperature `temperature` between 265 K and 360 K; `axis` is
// that orbit's semi-major axis (m).
oStringA AuthoringDiagnostic(int32_t authoredClass, const WideFloat& temperature, const WideFloat& axis,
                             bool orbitsStar);
