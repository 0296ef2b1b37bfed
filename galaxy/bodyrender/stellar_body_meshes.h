// What every body binder shares, on the CPU: the meshes (the billboard
// quad, the unit cube-sphere of 6 x 21 x 21 quads, the tube strips of the
// ring strip pair), the billboard law that turns a body's reference value
// into a billboard size as a fraction of the field of view, and the fade of
// a body's sphere in over its billboard as it grows on screen.
//
// A normalisation that fails gives (0, 0, 1).
//
// Pure arithmetic and vertex building; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// The 44-byte vertex of the binders' meshes.
struct StellarBodyVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  float corner[2];
};
static_assert(sizeof(StellarBodyVertex) == 44, "the body mesh vertex is 44 bytes");

struct StellarBodyMesh {
  std::vector<StellarBodyVertex> vertices;
  std::vector<uint32_t> indices;
};

namespace stellar_body {

constexpr uint32_t kSphereQuadsPerEdge = 21;  // the builder is given 84 and divides by 4
constexpr uint32_t kSpherePointsPerEdge = kSphereQuadsPerEdge + 1;
constexpr uint32_t kRingPointsPerSpoke = 8;
constexpr uint32_t kRingSpokes = 128;
constexpr float kRingLiftScale = 0.0001f;

// Position (0, 0, 0), normal (0, 1, 0), tangent (1, 0, 0); corner codes
// (-1, -1), (-1, 1), (1, 1), (1, -1); indices 2, 0, 1, 0, 2, 3.
StellarBodyMesh BuildBillboardQuad();

// One face of the cube-sphere (face 0-5: y +0.5, y -0.5, x +0.5, x -0.5,
// z +0.5, z -0.5), appended: 22 x 22 points row by row, the quads' diagonals
// pointing from the face centre, one winding.
void BuildCubeSphereFace(uint32_t face, float radius, StellarBodyMesh* mesh);
// The six faces in order: 2,904 vertices and 15,876 indices.
StellarBodyMesh BuildCubeSphere(float radius);

// P x S vertices and (P - 1)(S - 1) 6 indices over the arc g 2 pi starting
// at g pi; empty for fewer than two points or spokes.
StellarBodyMesh BuildTubeStrip(const oVector4& base, float innerRadius, float outerRadius, float liftScale,
                               uint32_t pointsPerSpoke, uint32_t spokes, float arcFraction);

// The star's limb ring: segments + 1 columns of three vertices sharing the
// point (cos t, 0, sin t) at t = k 2 pi / segments, tangent (sin t, 0, cos t),
// corner (10 k / segments, 0 | 0.5 | 1) (the texture repeats ten times);
// 12 indices a segment. Empty for no segments.
StellarBodyMesh BuildEdgeRing(uint32_t segments);
constexpr uint32_t kEdgeRingSegments = 50;

// The ring's two strips: arc 0.75 (3 pi / 4 to 9 pi / 4) first, 0.25 (pi / 4
// to 3 pi / 4) second; 8 points per spoke, 128 spokes, lift 0.0001.
struct RingStripPair {
  StellarBodyMesh strips[2];
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  float boundingRadius = 0.0f;
};
RingStripPair BuildRingStripPair(float innerRadius, float outerRadius, float boundingRadius);

// The nine values of the billboard law, in their order.
struct BillboardLaw {
  float sizeNear = 0.0f;
  float sizeFar = 0.0f;
  float sizeCap = 0.0f;
  float fadeStart = 0.0f;
  float outerExponent = 1.0f;
  float innerExponent = 1.0f;
  float lawNear = 0.0f;
  float lawFar = 0.0f;
  float lawExponent = 1.0f;
};

// The billboard size as a fraction of the vertical field of view (degrees)
// for a body at `body` seen by `camera` (its third row the view direction)
// with reference value v; lanes 1-3 are 2.0.
oVector4 ComputeBillboardSize(const BillboardLaw& law, const oMatrix44& camera, float verticalFovDegrees,
                              const oVector4& body, float referenceValue);

// The sphere's alpha over its billboard: 1 unless in billboard mode with a
// positive scaled size b0 = billboardSize s; then 0 below b0 (1 - band),
// rising as 1 - (1 - t)^3 to 1 at b0.
float SphereAlpha(bool billboardMode, float billboardSize, float projectedSize, float scale, float band);

}  // namespace stellar_body
