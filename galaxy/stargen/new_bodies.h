// The factories of new orbits and new planets during a system's evolution:
// MakeOrbitNode hangs a new, empty circular orbit below a primary (three
// angle draws first, then the node); MakePlanetData makes the body data of a
// new planet from a composition (tilt, then rotation period drawn).
//
// Called by the generation state's job. Both answer null when their pool
// gives no storage: the state is then abandoned (an empty system, logged),
// and the draws have been taken all the same.
#pragma once

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

class OrbitNode;
class PlanetData;
class PrimaryNode;
class SystemGenerator;

// Draws n in [-pi, pi), m and p in [0, 2 pi) in that order; the orbit {a, 0,
// p, m, 0, n} is appended to the parent's satellites (not re-sorted). Its
// payload is still null.
OrbitNode* MakeOrbitNode(SystemGenerator& gen, PrimaryNode* parent, const WideFloat& a);
// A planet of the composition with radius -1 (derived when needed), a tilt
// in [-pi/6, pi/6) and a rotation period in [10 h, 48 h) as its spin rate.
PlanetData* MakePlanetData(SystemGenerator& gen, const MassTypeComposition& composition);
