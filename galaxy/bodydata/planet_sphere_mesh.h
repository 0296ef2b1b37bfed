// The planet's sphere mesh: six cube faces, each a square grid of n x n
// cells whose points are pushed out to the sphere of the planet's radius,
// written on the CPU into the write set of the planet's dynamic mesh, and
// the resolution n fitted to the planet's size on screen so that the
// polygonal silhouette strays at most a couple of pixels from the circle.
//
// Vertices are three floats (x, y, z) in the planet's local frame; indices
// are 16-bit. Faces do not share vertices. A build writes straight into the
// arrays with running counters and never allocates; it never writes past
// the set's capacities (the resolution is lowered until the sphere fits).
//
// Threads: the owner's (the scene update); nothing here is shared.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

// What a double-buffered dynamic mesh offers for one CPU build: the arrays
// (either may be null: then nothing is built), where the build starts, the
// capacities, and the results of the last build.
struct DynamicMeshWriteSet {
  float* vertices = nullptr;  // three floats a vertex
  uint16_t* indices = nullptr;
  uint32_t vertexStart = 0;
  uint32_t indexStart = 0;
  uint32_t vertexCapacity = 0;  // in vertices
  uint32_t indexCapacity = 0;   // in indices
  uint32_t builtVertices = 0;
  uint32_t builtIndices = 0;
  bool built = false;
};

// The capacities of the planet's two mesh sizes: the small one ends at
// resolution 23, the large one holds exactly resolution 64.
constexpr uint32_t kSmallSphereMeshVertices = 3456;
constexpr uint32_t kSmallSphereMeshIndices = 20736;
constexpr uint32_t kLargeSphereMeshVertices = 25350;
constexpr uint32_t kLargeSphereMeshIndices = 147456;

constexpr uint32_t kCoarseSphereResolution = 8;
constexpr uint32_t kMaxSphereResolution = 64;
// The silhouette may stray this many pixels from the true circle.
constexpr float kSilhouetteTolerancePixels = 2.0f;

// Vertex and index counts of a whole sphere at resolution n.
constexpr uint32_t SphereVertexCount(uint32_t n) { return 6u * (n + 1u) * (n + 1u); }
constexpr uint32_t SphereIndexCount(uint32_t n) { return 36u * n * n; }

// Emits the six faces at resolution n (at least 1) after the set's start
// counts and stores the final counters as the built counts. False (nothing
// written) when an array is missing or the sphere does not fit the set's
// capacities or the 16-bit index range.
bool BuildSphereMesh(float radius, uint32_t n, DynamicMeshWriteSet* mesh);

// The fixed build at resolution 8 made when the scene container is created;
// sets the built flag when both arrays are there.
bool BuildCoarseSphereMesh(float radius, DynamicMeshWriteSet* mesh);

// n = ceil(2 pi R / 4 / e): a quarter of the great circle cut into cells of
// length e; capped at 64 (a negative or non-finite quotient also gives 64)
// and at least 1 (a vanishing planet still gets a mesh).
uint32_t ResolutionForEdgeLength(float radius, float edgeLength);

// The largest resolution at or below n whose sphere fits the set.
uint32_t FitResolutionToMesh(uint32_t n, const DynamicMeshWriteSet& mesh);

// Resolution from the edge length, lowered to what the set holds, then
// built; sets the built flag when both arrays are there. Returns the
// resolution built, 0 when nothing was built.
uint32_t RebuildSphereMesh(float radius, float edgeLength, DynamicMeshWriteSet* mesh);

// The planet's radius, shared by its scene container and the tolerance of
// every view node.
struct SphereRadius {
  float radius = 0.0f;
};

// One per scene node that represents a view: the edge length at which the
// planet's silhouette in that view strays f pixels from the circle.
class SilhouetteTolerance {
 public:
  explicit SilhouetteTolerance(const SphereRadius* radius, float pixels = kSilhouetteTolerancePixels)
      : radius_(radius), pixels_(pixels) {}

  // localCamera: the camera in the planet's local frame; fieldOfView: the
  // vertical field of view in radians; viewportHeight in pixels. A camera
  // inside the sphere gives a non-finite edge length (the resolution then
  // caps at 64).
  float Update(const oVector3& localCamera, float fieldOfView, float viewportHeight);
  float EdgeLength() const { return edgeLength_; }
  const SphereRadius* Radius() const { return radius_; }

 private:
  const SphereRadius* radius_;
  float pixels_;
  float edgeLength_ = 0.0f;
};

// The resolution part of the planet's scene container.
class SphereResolutionState {
 public:
  explicit SphereResolutionState(const SphereRadius* radius) : radius_(radius) {}

  // Takes the resolution the chosen view's tolerance asks for; when it
  // differs from the current one, stores it, remembers the edge length and
  // marks the mesh dirty.
  void SetSphereResolution(const SilhouetteTolerance& tolerance);
  // Once a frame: rebuilds the mesh while it is dirty, then clears the mark.
  // True when a build ran.
  bool Update(DynamicMeshWriteSet* mesh);

  uint32_t Resolution() const { return resolution_; }
  bool MeshDirty() const { return meshDirty_; }
  float EdgeLength() const { return edgeLength_; }

 private:
  const SphereRadius* radius_;
  float edgeLength_ = 0.0f;
  uint32_t resolution_ = 0;
  bool meshDirty_ = false;
};
