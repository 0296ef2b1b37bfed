// The convex hull of a point cloud as a closed triangle mesh in half-edge
// form, and the list of packed points it is built from.
//
// ConvexHull::Build runs on any thread and keeps no state between calls; the
// result belongs to the caller. It accepts any point list: no points, repeated
// points, points with NaN or infinite coordinates (dropped before the build),
// and flat or collinear sets (which give a closed hull whose missing corners
// sit at the coordinate origin). An empty list, or one whose points are all
// dropped, gives the one-vertex hull at the origin with a warning on the
// report channel. The result always holds finite coordinates for finite
// input.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

// Three packed 32-bit floats.
struct HullPoint {
  float x, y, z;
};

struct HullPointList {
  oArray<HullPoint> points;

  // x, y and z of each of the n vectors, in order.
  static void FromVectors(HullPointList* out, const oVector4* vectors, uint32_t n);
  void Assign(const HullPointList& other) { points.Assign(other.points); }
};

// Absolute distance in front of a face above which a point is outside it.
constexpr float HullFaceTolerance = 1e-4f;

struct ConvexHull {
  struct Vertex {
    float x, y, z;
    int32_t edge;  // an outgoing half-edge
  };
  struct Face {
    float nx, ny, nz;  // unit outward normal
    int32_t edge;      // first half-edge; the plane passes through its origin
  };
  struct HalfEdge {
    int32_t twin;
    int32_t next;  // counter-clockwise seen from outside
    int32_t face;
    int32_t origin;
  };

  // Centroid of the initial tetrahedron (w = 0).
  oVector3 centre = oVector4::Zero();
  // Largest distance from the centre of any vertex the build created,
  // followed by three zeros.
  float radius = 0.0f;
  float radiusPad[3] = {0.0f, 0.0f, 0.0f};
  oArray<Vertex> vertices;
  oArray<Face> faces;
  oArray<HalfEdge> edges;

  // Builds the hull of the points into result (its arrays are overwritten).
  static void Build(ConvexHull* result, const HullPointList& points);

  oVector4 VertexPosition(int32_t i) const { return oVector4(vertices[i].x, vertices[i].y, vertices[i].z, 0.0f); }
};

}  // namespace oPhysics
