/*
 * Builds the bodies' meshes in plain memory and evaluates the formulas for billboard size and
 * sphere fade. The builders return vertex and index lists by value and touch no device; the
 * cube-sphere is assembled by appending six faces to one mesh, and the ring pair by calling the
 * strip builder twice. Segment or point counts too small to form a strip give an empty mesh. The
 * formulas are pure functions of their arguments, and both lean on clamping to keep odd inputs
 * within range.
 */
#include "galaxy/bodyrender/stellar_body_meshes.h"

#include <cmath>

namespace stellar_body {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPi = 3.14159265358979f;

// v normalised; (0, 0, 1) when that is not finite.
void NormaliseOrZ(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float n[3] = {v[0] / length, v[1] / length, v[2] / length};
  // A zero vector divides 0 by 0 and a NaN lane spreads to the quotients; both are caught here, so
  // no separate length test is needed.
  if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
    v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f;
    return;
  }
  v[0] = n[0], v[1] = n[1], v[2] = n[2];
}

// fmin and fmax return the operand that is a number, so NaN comes out as 1. A 0 / 0 ratio from an
// empty range therefore counts as its far end.
float Clamp01(float x) { return std::fmax(0.0f, std::fmin(1.0f, x)); }

StellarBodyVertex Vertex(const float position[3], const float normal[3], const float tangent[3], float cu, float cv) {
  StellarBodyVertex v;
  for (int k = 0; k < 3; ++k) {
    v.position[k] = position[k];
    v.normal[k] = normal[k];
    v.tangent[k] = tangent[k];
  }
  v.corner[0] = cu;
  v.corner[1] = cv;
  return v;
}

// The cube point of grid coordinates (r, c) on a face.
void CubePoint(uint32_t face, float r, float c, float out[3]) {
  // The faces are +y, -y, +x, -x, +z and -z of a cube with half extent 0.5. The signs make the
  // direction of c crossed with the direction of r point outwards on every face, which lets one
  // index pattern wind all six the same way. Changing a single sign would turn that face inside
  // out.
  switch (face) {
    case 0:
      out[0] = c, out[1] = 0.5f, out[2] = -r;
      break;
    case 1:
      out[0] = c, out[1] = -0.5f, out[2] = r;
      break;
    case 2:
      out[0] = 0.5f, out[1] = r, out[2] = -c;
      break;
    case 3:
      out[0] = -0.5f, out[1] = r, out[2] = c;
      break;
    case 4:
      out[0] = c, out[1] = r, out[2] = 0.5f;
      break;
    default:
      out[0] = -c, out[1] = r, out[2] = -0.5f;
      break;
  }
}

}  // namespace

StellarBodyMesh BuildBillboardQuad() {
  StellarBodyMesh mesh;
  const float origin[3] = {0.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f}, right[3] = {1.0f, 0.0f, 0.0f};
  const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
  // All four vertices sit at the origin and share normal and tangent; only the corner pair, from
  // -1 to 1, tells them apart. The quad has no area until the corners are used to spread it.
  for (const auto& corner : corners) mesh.vertices.push_back(Vertex(origin, up, right, corner[0], corner[1]));
  // The two triangles share the diagonal from corner 0 to corner 2 and both run clockwise in the
  // corner plane.
  mesh.indices = {2, 0, 1, 0, 2, 3};
  return mesh;
}

// Appends to what the mesh already holds, leaving it untouched for a face above 5.
void BuildCubeSphereFace(uint32_t face, float radius, StellarBodyMesh* mesh) {
  if (mesh == nullptr || face > 5) return;
  // Taken before any vertex is added, so this face's indices start after those of earlier faces.
  const uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
  const float step = 1.0f / static_cast<float>(kSphereQuadsPerEdge);
  float r = -0.5f;
  // r and c run from -0.5 to 0.5, up to rounding, which requires one more point than quads per
  // edge.
  for (uint32_t i = 0; i < kSpherePointsPerEdge; ++i, r += step) {
    float c = -0.5f;
    for (uint32_t j = 0; j < kSpherePointsPerEdge; ++j, c += step) {
      float n[3];
      CubePoint(face, r, c, n);
      NormaliseOrZ(n);
      const float position[3] = {radius * n[0], radius * n[1], radius * n[2]};
      float tangent[3] = {1.0f + n[1] * n[1], -n[0] * n[1], -n[0]};
      NormaliseOrZ(tangent);
      mesh->vertices.push_back(Vertex(position, n, tangent, 0.0f, 0.0f));
    }
  }
  const uint32_t half = kSphereQuadsPerEdge >> 1;  // 10 in the first half, 11 in the second
  for (uint32_t i = 0; i < kSphereQuadsPerEdge; ++i) {
    for (uint32_t j = 0; j < kSphereQuadsPerEdge; ++j) {
      const uint32_t a = base + kSpherePointsPerEdge * i + j, b = a + 1, cc = a + kSpherePointsPerEdge, d = cc + 1;
      // The diagonal depends on the quadrant, so that on each quarter of the face it runs from the
      // face's corner towards its centre. Quad (0, 0) is split along a-d, whereas the last quad of
      // row 0 is split along b-cc.
      if ((i < half) == (j < half)) {
        mesh->indices.insert(mesh->indices.end(), {a, d, cc, a, b, d});
      } else {
        mesh->indices.insert(mesh->indices.end(), {a, b, cc, cc, b, d});
      }
    }
  }
}

StellarBodyMesh BuildCubeSphere(float radius) {
  StellarBodyMesh mesh;
  mesh.vertices.reserve(6 * kSpherePointsPerEdge * kSpherePointsPerEdge);
  mesh.indices.reserve(6 * kSphereQuadsPerEdge * kSphereQuadsPerEdge * 6);
  // Faces do not share vertices, so points along a cube edge occur once for each face that meets
  // there.
  for (uint32_t face = 0; face < 6; ++face) BuildCubeSphereFace(face, radius, &mesh);
  return mesh;
}

StellarBodyMesh BuildEdgeRing(uint32_t segments) {
  StellarBodyMesh mesh;
  // Zero segments would divide by zero in the angle below.
  if (segments == 0) return mesh;
  mesh.vertices.reserve(3 * (segments + 1));
  mesh.indices.reserve(12 * segments);
  constexpr float kTwoPi = 6.2831855f;
  // One column more than there are segments: the last repeats the first position with u = 10
  // instead of 0, so u does not jump back across the seam. Four segments give 5 columns, 15
  // vertices and 48 indices.
  for (uint32_t k = 0; k <= segments; ++k) {
    const float t = float(k) * kTwoPi / float(segments);
    const float c = std::cos(t), s = std::sin(t);
    const float length = std::sqrt(c * c + s * s);
    const float u = float(k) * 10.0f / float(segments);
    // The three vertices of a column share one position and differ only in v, so the band has no
    // width of its own.
    for (const float v : {0.0f, 0.5f, 1.0f}) {
      StellarBodyVertex vertex{};
      vertex.position[0] = c, vertex.position[1] = 0.0f, vertex.position[2] = s;
      vertex.normal[0] = c / length, vertex.normal[1] = 0.0f, vertex.normal[2] = s / length;
      vertex.tangent[0] = s, vertex.tangent[1] = 0.0f, vertex.tangent[2] = c;
      vertex.corner[0] = u, vertex.corner[1] = v;
      mesh.vertices.push_back(vertex);
    }
  }
  for (uint32_t k = 0; k < segments; ++k) {
    const uint32_t c = 3 * k;
    // Each segment joins two columns with four triangles, two for v from 0 to 0.5 and two for 0.5
    // to 1. Adding 3 to an index moves to the same v in the next column.
    for (const uint32_t i : {c, c + 3, c + 1, c + 1, c + 3, c + 4, c + 1, c + 4, c + 2, c + 2, c + 4, c + 5})
      mesh.indices.push_back(i);
  }
  return mesh;
}

StellarBodyMesh BuildTubeStrip(const oVector4& base, float innerRadius, float outerRadius, float liftScale,
                               uint32_t pointsPerSpoke, uint32_t spokes, float arcFraction) {
  StellarBodyMesh mesh;
  // Both counts are reduced by one and used as divisors below, so each must be at least 2.
  if (pointsPerSpoke < 2 || spokes < 2) return mesh;
  // The sweep starts at half its own width. A fraction of 0.75 runs from 135 to 405 degrees, and
  // 0.25 from 45 to 135.
  const float arc = arcFraction * 2.0f * kPi, start = arcFraction * kPi;
  const float lift = (outerRadius - innerRadius) * liftScale;
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  // Widening to size_t first keeps the product from wrapping in 32 bits.
  mesh.vertices.reserve(size_t{pointsPerSpoke} * spokes);
  for (uint32_t k = 0; k < spokes; ++k) {
    const float angle = start + static_cast<float>(k) * arc / static_cast<float>(spokes - 1);
    const float cs = std::cos(angle), sn = std::sin(angle);
    // The spoke direction (cos, 0, sin) crossed with the y axis.
    float tangent[3] = {-sn, 0.0f, cs};
    NormaliseOrZ(tangent);
    for (uint32_t i = 0; i < pointsPerSpoke; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(pointsPerSpoke - 1);
      const float radius = t * outerRadius + (1.0f - t) * innerRadius;
      // The first and last points of a spoke stay at the base height and those between are lifted,
      // giving a flat-topped profile. With two points per spoke nothing is raised.
      const bool raised = i != 0 && i + 1 != pointsPerSpoke;
      const float position[3] = {base.Lane(0) + radius * cs, base.Lane(1) + (raised ? lift : 0.0f),
                                 base.Lane(2) + radius * sn};
      mesh.vertices.push_back(Vertex(position, normal, tangent, 0.0f, t));
    }
  }
  mesh.indices.reserve(size_t{pointsPerSpoke - 1} * (spokes - 1) * 6);
  for (uint32_t k = 0; k + 1 < spokes; ++k) {
    for (uint32_t i = 0; i + 1 < pointsPerSpoke; ++i) {
      // b is the same point on the next spoke. With 4 points per spoke, k = 1 and i = 2 give a = 6
      // and b = 10, hence triangles 6, 10, 7 and 10, 11, 7. The last spoke is not joined to the
      // first, so the strip stays open.
      const uint32_t a = k * pointsPerSpoke + i, b = a + pointsPerSpoke;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, b, b + 1, a + 1});
    }
  }
  return mesh;
}

RingStripPair BuildRingStripPair(float innerRadius, float outerRadius, float boundingRadius) {
  RingStripPair pair;
  const oVector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
  // The two arcs complete each other: 135 to 405 degrees here and 45 to 135 in the second strip,
  // meeting at 45 and 135.
  pair.strips[0] =
      BuildTubeStrip(origin, innerRadius, outerRadius, kRingLiftScale, kRingPointsPerSpoke, kRingSpokes, 0.75f);
  pair.strips[1] =
      BuildTubeStrip(origin, innerRadius, outerRadius, kRingLiftScale, kRingPointsPerSpoke, kRingSpokes, 0.25f);
  pair.innerRadius = innerRadius;
  pair.outerRadius = outerRadius;
  pair.boundingRadius = boundingRadius;
  return pair;
}

oVector4 ComputeBillboardSize(const BillboardLaw& law, const oMatrix44& camera, float verticalFovDegrees,
                              const oVector4& body, float referenceValue) {
  const float v = referenceValue;
  float f[3];
  // Either branch yields a vector of length 10, given a unit camera row, so the camera's actual
  // distance to the body does not enter the size; only referenceValue moves it along the law.
  if (v > law.lawNear) {
    for (int k = 0; k < 3; ++k) f[k] = -10.0f * camera.rows[2].Lane(k);
  } else {
    float d[3] = {body.Lane(0) - camera.translation.Lane(0), body.Lane(1) - camera.translation.Lane(1),
                  body.Lane(2) - camera.translation.Lane(2)};
    // When camera and body coincide this falls back to +z, which keeps the distance below from
    // being zero.
    NormaliseOrZ(d);
    for (int k = 0; k < 3; ++k) f[k] = 10.0f * d[k];
  }
  const float h = Clamp01((v - law.lawNear) / (law.lawFar - law.lawNear));
  // With lawNear 10, lawFar 30, exponent 2 and sizes 1 to 5, a value of 20 gives h = 0.5 and base
  // = 1 + 0.25 * 4 = 2.
  const float base = law.sizeNear + std::pow(h, law.lawExponent) * (law.sizeFar - law.sizeNear);
  const float r = std::pow(Clamp01(law.sizeCap - law.sizeFar), law.innerExponent);
  const float u = Clamp01((v - law.fadeStart) / (law.lawFar - law.fadeStart));
  // The extra term r fades out between fadeStart and lawFar. Past lawFar, with both ranges
  // ascending, u and h are 1 and only sizeFar raised to outerExponent remains.
  const float w = std::pow(r * (1.0f - u) + base, law.outerExponent);
  const float distance = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  // The full angle covered by half-width w, divided by the field of view in radians: w = 1 at
  // distance 10 and 60 degrees gives about 0.19. The field of view must not be zero.
  const float size = 2.0f * std::atan(w / distance) / (verticalFovDegrees * kDegreesToRadians);
  return oVector4(size, 2.0f, 2.0f, 2.0f);
}

float SphereAlpha(bool billboardMode, float billboardSize, float projectedSize, float scale, float band) {
  if (!billboardMode) return 1.0f;
  const float b0 = billboardSize * scale;
  // Written as a negated comparison so that NaN also ends here and the sphere stays opaque.
  if (!(b0 > 0.0f)) return 1.0f;
  const float start = b0 - b0 * band;
  if (projectedSize < start) return 0.0f;
  // A band of 0 makes this a hard step at b0: the division gives infinity or NaN, and fmin turns
  // both into 1.
  const float t = std::fmin(1.0f, (projectedSize - start) / (b0 * band));
  const float rest = 1.0f - std::fmax(0.0f, t);
  // The cubic rises fast and flattens towards 1. With b0 = 1, band 0.5 and a projected size of
  // 0.75, start is 0.5, t is 0.5 and the alpha is 1 - 0.125 = 0.875.
  return 1.0f - rest * rest * rest;
}

}  // namespace stellar_body
