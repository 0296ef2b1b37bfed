// PlanetSurfaceRayTest: the segment start -> end (the system's reference
// space) against a body's surface raised by a clearance:
//   - a planet: the sphere of its radius plus the clearance about the
//     centre of its composed frame;
//   - a ring body: its slab in its frame's x-z plane (the frame lies at its
//     planet's centre), between the inner radius less the clearance and the
//     outer radius plus it, half its thickness plus the clearance either
//     side of the plane.
// A start inside hits at fraction 0; otherwise the nearest entry along the
// segment counts. Answers the entry's fraction (0 .. 1) and point; false
// for other kinds, a body outside the system's frames, a segment of no
// length, a miss, or values that are not finite.
//
// Pure; any thread that holds the linked system.
#pragma once

#include "src/core/maths/matrix_double.h"

class StarSystem;
class SystemBody;

// The fraction t >= 0 at which start + t d enters the sphere (0 from
// inside); negative when it does not.
double SphereEntry(const oVector3d& start, const oVector3d& d, const oVector3d& centre, double radius);

bool PlanetSurfaceRayTest(const StarSystem& system, const SystemBody& body, const oVector3d& start,
                          const oVector3d& end, double clearance, oVector3d* point, double* fraction);
