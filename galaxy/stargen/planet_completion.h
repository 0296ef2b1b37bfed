// Planet completion: an evolved planet's geology and atmosphere (computed
// again while the atmosphere changes the planet's composition), its class,
// the figures the renderer and the system map read (radius, flattening,
// temperatures, pressure, scale height, relief height) and its render values
// (colours and shape values, from a drawn seed).
//
// Called on the generation job thread that owns the tree; draws from the
// generation state's random source in a fixed order (the atmosphere's draws,
// then the 64-bit colour seed).
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generatordata/planet_render_values.h"
#include "src/core/text/string.h"

class PlanetData;
class SystemGenerator;

struct PlanetCompletion {
  PlanetClassRecord classRecord;
  // radius (m), flattening, surface temperature (K), 0, 0, surface pressure
  // (Pa), scale height (m), greatest relief height (m).
  double derived[8] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
  uint32_t authored = 0;
  uint64_t colourSeed = 0;
  // The colours and shape values the planet renderer reads, from the seed.
  PlanetRenderValues render;
  // What the author of an authored planet should change when it came out
  // of another class than its record gives; empty otherwise. Never read by
  // the generation: the planet keeps its generated class.
  oStringA diagnostic;
};

// Completes `body` into `out`; true when generation gives the planet up
// (nothing is written then). `geology` and `atmosphere` are both given (a
// blended planet, kept as they are) or both null (computed here).
bool CompleteBody(SystemGenerator& state, PlanetData& body, PlanetCompletion* out, const GeologyState* geology,
                  const BodyAtmosphere* atmosphere);

// The authoring diagnostic of a planet whose authored record gives class
// `authoredClass` and which came out as `generatedClass`, at equilibrium
// temperature `equilibrium` (K): empty when the classes agree. For an
// Earth-like class (0, 1) the text suggests a semi-major-axis range for the
// planet (its orbit about a star) or for its parent (a moon); without such
// an orbit above the planet there is nothing to suggest and the text is
// empty.
oStringA AuthoringDiagnostic(const PlanetData& body, uint32_t authoredClass, int32_t generatedClass,
                             const WideFloat& equilibrium);
