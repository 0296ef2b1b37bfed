// The swept test of a ship in supercruise against the bodies of its star
// system: the segment start -> end against every star and planet as a
// sphere (the body's radius plus the inflation), and every ring body's slab
// raised by the inflation (PlanetSurfaceRayTest). A start inside hits at
// fraction 0; otherwise the nearest crossing ahead counts. With
// ignoreLeaving a hit at fraction 0 on a segment that points away from the
// body's centre does not count (the ship is leaving it). Belts are not
// tested. A segment shorter than 0.01 (squared length
// below 1e-4) hits nothing; a body whose centre or radius is not finite is
// skipped.
//
// Positions in the system's reference space (the bodies' composed frames).
// Pure; any thread that holds the system.
#pragma once

#include <cstddef>

#include "src/core/maths/matrix_double.h"

class StarSystem;
class SystemBody;

struct BodyRayHit {
  const SystemBody* body = nullptr;
  oVector3d point{0.0, 0.0, 0.0};
  double fraction = 1.0;
};

namespace supercruise {

bool RayTestBodies(const StarSystem& system, const oVector3d& start, const oVector3d& end, double inflation,
                   bool ignoreLeaving, BodyRayHit* hit);

// One segment of RayTestBodiesFrom: start -> end, the inflation and the
// leaving rule.
struct BodyRaySweep {
  oVector3d end{0.0, 0.0, 0.0};
  double inflation = 0.0;
  bool ignoreLeaving = false;
};

// Several segments from one start in one pass over the bodies: results[k]
// and hits[k] (either may be null) are what RayTestBodies answers for
// sweeps[k] (hits[k] is left as it is without a hit).
void RayTestBodiesFrom(const StarSystem& system, const oVector3d& start, const BodyRaySweep* sweeps, size_t count,
                       bool* results, BodyRayHit* hits);

}  // namespace supercruise
