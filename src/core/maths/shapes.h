// Primitive shape records of the collision queries: rays, capsules, spheres,
// oriented boxes and triangles. Every vector is an oVector4; the w lanes are
// carried along but mean nothing unless a field says otherwise. The
// axis-aligned box oAabb lives with the vector type (vector.h).
#pragma once

#include "src/core/maths/vector.h"

// The segment origin ... origin + length·direction; direction is a unit
// vector.
struct alignas(16) oRay {
  oVector4 origin;
  oVector4 direction;
  float length;
};

// The points within radius of the segment [p0, p1] (same layout as oRay).
// The flat-capped cylinder tests read the same record as a cylinder.
struct alignas(16) oCapsule {
  oVector4 p0;
  oVector4 p1;
  float radius;
};

struct alignas(16) oSphere {
  oVector4 centre;
  float radius;
};

// An oriented box: centre, three unit axes and the half extents (x, y, z)
// along them.
struct alignas(16) oBox {
  oVector4 centre;
  oVector4 axes[3];
  oVector4 halfExtents;
};

// Three vertices and the plane (nx, ny, nz, d) with n·p + d = 0, n the
// front-face normal. Seen from the front (from n's tip) the vertices run
// counter-clockwise.
struct alignas(16) oTriangle {
  oVector4 v[3];
  oVector4 plane;
};

static_assert(sizeof(oRay) == 48);
static_assert(sizeof(oCapsule) == 48);
static_assert(sizeof(oSphere) == 32);
static_assert(sizeof(oBox) == 80);
static_assert(sizeof(oTriangle) == 64);
