/*
 * Builds a planet's sphere mesh on the CPU and decides how fine it has to be. SilhouetteTolerance
 * turns the camera and view into an edge length, SphereResolutionState turns that into a
 * resolution and marks the mesh dirty on a change, and its Update rebuilds. Tolerances must be
 * updated before their edge length is read.
 */
#include "galaxy/bodydata/planet_sphere_mesh.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Whether a sphere of resolution n fits after the set's start counts, with
// every index inside the 16-bit range.
bool Fits(uint32_t n, const DynamicMeshWriteSet& mesh) {
  // Widened so that adding the start count cannot wrap. The last index is vertexEnd - 1, so 65536
  // vertices still fit 16 bits.
  const uint64_t vertexEnd = uint64_t(mesh.vertexStart) + SphereVertexCount(n);
  const uint64_t indexEnd = uint64_t(mesh.indexStart) + SphereIndexCount(n);
  return vertexEnd <= mesh.vertexCapacity && indexEnd <= mesh.indexCapacity && vertexEnd <= 65536u;
}

// The face vector at grid point (u, v) of face f, in emission order
// +Y, -Y, +X, -X, +Z, -Z.
inline void FaceVector(int face, float u, float v, float* out) {
  // On each face the u direction crossed with the v direction points outwards (+x cross -z = +y on
  // face 0), so one index pattern winds all six alike. Flipping one sign turns that face inside
  // out.
  switch (face) {
    case 0:
      out[0] = u, out[1] = 1.0f, out[2] = -v;
      break;
    case 1:
      out[0] = u, out[1] = -1.0f, out[2] = v;
      break;
    case 2:
      out[0] = 1.0f, out[1] = v, out[2] = -u;
      break;
    case 3:
      out[0] = -1.0f, out[1] = v, out[2] = u;
      break;
    case 4:
      out[0] = u, out[1] = v, out[2] = 1.0f;
      break;
    default:
      out[0] = -u, out[1] = v, out[2] = -1.0f;
      break;
  }
}

}  // namespace

bool BuildSphereMesh(float radius, uint32_t n, DynamicMeshWriteSet* mesh) {
  if (mesh == nullptr || mesh->vertices == nullptr || mesh->indices == nullptr || n == 0 || !Fits(n, *mesh)) {
    return false;
  }
  const float step = 2.0f * float(1.0L / (long double)n);
  const uint32_t width = n + 1;
  const uint32_t half = n / 2;
  uint32_t vertexCount = mesh->vertexStart;
  uint32_t indexCount = mesh->indexStart;
  float* vertex = mesh->vertices + size_t(vertexCount) * 3;
  uint16_t* index = mesh->indices + indexCount;
  for (int face = 0; face < 6; ++face) {
    // Start count included, so indices address the whole array: at n = 8 the third face begins at
    // vertexStart + 162.
    const uint32_t base = vertexCount;
    float v = -1.0f;
    for (uint32_t row = 0; row <= n; ++row, v += step) {
      float u = -1.0f;
      for (uint32_t column = 0; column <= n; ++column, u += step) {
        float p[3];
        FaceVector(face, u, v, p);
        // The root is the face vector's length, as its parts are u, v and 1 up to sign.
        const float scale = radius / std::sqrt(u * u + v * v + 1.0f);
        vertex[0] = p[0] * scale;
        vertex[1] = p[1] * scale;
        vertex[2] = p[2] * scale;
        vertex += 3;
      }
    }
    vertexCount += width * width;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = 0; j < n; ++j) {
        const uint16_t a = uint16_t(base + i * width + j);
        const uint16_t b = uint16_t(a + 1);
        const uint16_t c = uint16_t(base + (i + 1) * width + j);
        const uint16_t d = uint16_t(c + 1);
        // Every diagonal points towards the face centre.
        if ((i < half) == (j < half)) {
          index[0] = a, index[1] = d, index[2] = c, index[3] = a, index[4] = b, index[5] = d;
        } else {
          index[0] = a, index[1] = b, index[2] = c, index[3] = c, index[4] = b, index[5] = d;
        }
        index += 6;
      }
    }
    indexCount += 6 * n * n;
  }
  mesh->builtVertices = vertexCount;
  mesh->builtIndices = indexCount;
  return true;
}

bool BuildCoarseSphereMesh(float radius, DynamicMeshWriteSet* mesh) {
  if (!BuildSphereMesh(radius, kCoarseSphereResolution, mesh)) return false;
  mesh->built = true;
  return true;
}

uint32_t ResolutionForEdgeLength(float radius, float edgeLength) {
  const float cells = kTwoPi * radius / 4.0f / edgeLength;
  // A negative or non-finite quotient counts as too fine to tell: the cap.
  if (!(cells >= 0.0f) || !(cells < float(kMaxSphereResolution))) return kMaxSphereResolution;
  const uint32_t n = uint32_t(std::ceil(cells));
  return n == 0 ? 1u : n;
}

// From a zero start the small mesh turns 64 into 23, since 6 x 24 x 24 = 3456. Gives 0 when not
// even resolution 1 fits, which BuildSphereMesh refuses.
uint32_t FitResolutionToMesh(uint32_t n, const DynamicMeshWriteSet& mesh) {
  while (n > 0 && !Fits(n, mesh)) --n;
  return n;
}

uint32_t RebuildSphereMesh(float radius, float edgeLength, DynamicMeshWriteSet* mesh) {
  if (mesh == nullptr) return 0;
  const uint32_t n = FitResolutionToMesh(ResolutionForEdgeLength(radius, edgeLength), *mesh);
  if (!BuildSphereMesh(radius, n, mesh)) return 0;
  mesh->built = true;
  return n;
}

float SilhouetteTolerance::Update(const oVector3& localCamera, float fieldOfView, float viewportHeight) {
  const float radius = radius_ ? radius_->radius : 0.0f;
  const float x = localCamera.x(), y = localCamera.y(), z = localCamera.z();
  const float distance = std::sqrt(x * x + y * y + z * z);
  float angle = FLT_MAX;
  if (-distance < 1.1920929e-7f) {
    float ratio = radius / distance;
    ratio = ratio < -1.0f ? -1.0f : (ratio > 1.0f ? 1.0f : ratio);
    angle = std::asin(ratio) / fieldOfView;
  }
  // Silhouette radius in pixels: R = 100 at distance 200 with a field of view of pi/3 gives angle
  // 0.5, and a height of 800 gives g = 400.
  const float g = viewportHeight * angle;
  const float f = pixels_;
  // The root reduces to sqrt(2fg), so chord is sqrt(2f/g): f = 2 and g = 400 give 0.1.
  const float chord = std::sqrt(f * f + g * g - (g - f) * (g - f)) / g;
  // The visible rim is a circle of radius R sqrt(d^2 - R^2) / d, here 86.6, so the edge is 8.66
  // and the resolution ceil(157.08 / 8.66) = 19.
  edgeLength_ = chord * radius * std::sqrt(distance * distance - radius * radius) / distance;
  return edgeLength_;
}

void SphereResolutionState::SetSphereResolution(const SilhouetteTolerance& tolerance) {
  const float radius = radius_ ? radius_->radius : 0.0f;
  const uint32_t n = ResolutionForEdgeLength(radius, tolerance.EdgeLength());
  // resolution_ holds what was asked for, not what a small mesh was lowered to, so a lowered mesh
  // is not rebuilt every frame. It starts at 0 and n is at least 1, so the first call marks the
  // mesh dirty.
  if (n != resolution_) {
    resolution_ = n;
    meshDirty_ = true;
    edgeLength_ = tolerance.EdgeLength();
  }
}

bool SphereResolutionState::Update(DynamicMeshWriteSet* mesh) {
  if (!meshDirty_) return false;
  const float radius = radius_ ? radius_->radius : 0.0f;
  const bool built = RebuildSphereMesh(radius, edgeLength_, mesh) != 0;
  // Cleared even when nothing was built; the next try comes with the next change of resolution.
  meshDirty_ = false;
  return built;
}
