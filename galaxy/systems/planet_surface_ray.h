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

#include <cmath>

#include "src/core/maths/matrix_double.h"

class StarSystem;
class SystemBody;

// The fraction t >= 0 at which start + t d enters the sphere (0 from
// inside); negative when it does not. Inline: the swept tests run it for
// every body.
inline double SphereEntry(const oVector3d& start, const oVector3d& d, const oVector3d& centre, double radius) {
  const double mx = start.x - centre.x, my = start.y - centre.y, mz = start.z - centre.z;
  const double c = (mx * mx + my * my + mz * mz) - radius * radius;
  if (c <= 0.0) return 0.0;
  const double b = mx * d.x + my * d.y + mz * d.z;
  // Heading away from the centre from outside: both roots lie behind.
  if (b > 0.0) return -1.0;
  const double a = d.x * d.x + d.y * d.y + d.z * d.z;
  const double disc = b * b - a * c;
  if (disc < 0.0) return -1.0;
  const double t = (-b - std::sqrt(disc)) / a;
  return t >= 0.0 ? t : -1.0;
}

bool PlanetSurfaceRayTest(const StarSystem& system, const SystemBody& body, const oVector3d& start,
                          const oVector3d& end, double clearance, oVector3d* point, double* fraction);
