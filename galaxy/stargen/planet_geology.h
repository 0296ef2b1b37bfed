// What a planet's geology and atmosphere read of the body tree: the inputs
// of the geology computation gathered from the body's node (its orbit about
// its primary, the stars' flux, the system's age), and the magnetic
// shielding that enclosing planets give it.
//
// Called on the generation job thread that owns the tree; only reads it.
#pragma once

#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/body_geology.h"

class BodyData;
class SystemGenerator;

// The geology inputs of `body` (a body with an owner node). No authored
// geology or volcanism strength is set: the authored records carry none yet.
GeologyInputs PlanetGeologyInputs(SystemGenerator& state, BodyData& body);

// The summed magnetic moments of the planets enclosing `body` whose
// magnetospheres reach the orbit below them, up to the first node that
// holds a star; 0 when none does.
WideFloat ParentShielding(const BodyData& body);
