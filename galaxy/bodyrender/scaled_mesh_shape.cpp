/*
 * Lets one unscaled triangle mesh act as a collision shape stretched by a different factor on each
 * axis. Segment and point queries are carried into the mesh's unscaled space, answered there, and
 * brought back to the world, where distances are measured again. Pair tests leave the mesh alone
 * and wrap the other shape in a ScaledShapeProxy that accounts for the scale. CollideContacts
 * gathers candidates through the ScaledPairTriangles callback before it writes any contact.
 * GetFlattenedMesh instead bakes the scale into a separate mesh, built once on first request and
 * owned by this shape.
 */
#include "galaxy/bodyrender/scaled_mesh_shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/physics/contact.h"
#include "engine/physics/contact_kernels.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/mesh_query.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/shape.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "galaxy/bodyrender/scaled_shape_proxy.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Replaces a zero, negative or non-finite factor with 1, so (2, 0, -1) becomes (2, 1, 1). Positive
// factors keep a scaled box's minimum below its maximum and rule out mirroring and division by
// zero.
float ScaleLane(float s) { return std::isfinite(s) && s > 0.0f ? s : 1.0f; }

oVector4 WithW(oVector4 v, float w) { return oVector4(v.x(), v.y(), v.z(), w); }

// The point carried by the transform (w = 1).
oVector4 PointThrough(const oMatrix44& m, oVector4 p) { return m.TransformPoint(WithW(p, 1.0f)); }

// The direction carried by the rotation rows only (w = 0).
oVector4 DirectionThrough(const oMatrix44& m, oVector4 d) { return m.TransformVector4(WithW(d, 0.0f)); }

}  // namespace

// Takes a reference on the mesh shape and holds it until the destructor. The reciprocals come from
// the corrected scale, not from the argument, so the two always belong together.
ScaledMeshShape::ScaledMeshShape(oPhysics::TriangleMeshShape* mesh, oVector4 scale) : CustomShape(0), mesh_(mesh) {
  parameterWord = kMarker;
  scale_ = oVector4(ScaleLane(scale.x()), ScaleLane(scale.y()), ScaleLane(scale.z()), ScaleLane(scale.w()));
  reciprocal_ = oVector4(1.0f / scale_.x(), 1.0f / scale_.y(), 1.0f / scale_.z(), 1.0f / scale_.w());
  if (mesh_ != nullptr) mesh_->AddReference();
}

ScaledMeshShape::~ScaledMeshShape() {
  if (flat_ != nullptr) flat_->Release();
  if (mesh_ != nullptr) mesh_->Release();
}

oAabb ScaledMeshShape::GetBounds(const oMatrix44& world) const {
  const oPhysics::TriangleMesh* mesh = mesh_ != nullptr ? mesh_->Mesh() : nullptr;
  if (mesh == nullptr || mesh->triangleCount == 0) {
    // The empty box: nothing meets it.
    return oAabb{oVector4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), oVector4(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};
  }
  // The scale is applied in the mesh's own axes before the world transform; the other order would
  // stretch a rotated mesh along the world axes.
  const oVector4 low = oVector4(mesh->boundsMin[0], mesh->boundsMin[1], mesh->boundsMin[2], 0.0f) * WithW(scale_, 0.0f);
  const oVector4 high =
      oVector4(mesh->boundsMax[0], mesh->boundsMax[1], mesh->boundsMax[2], 0.0f) * WithW(scale_, 0.0f);
  return oAabb{low, high}.Transform(world);
}

float ScaledMeshShape::BoundingRadius() const {
  const oAabb box = GetBounds(oMatrix44::Identity());
  // GetBounds marks a mesh without triangles by an inverted box, which has to be caught here or
  // its huge lanes would become the radius.
  if (box.min.x() > box.max.x()) return 0.0f;
  // This is the distance from the origin to the farthest corner the box could have: for min (-3,
  // -1, -1) and max (2, 2, 1) it is the length of (3, 2, 1), about 3.74.
  return Length3f(Max4(Abs4(box.min), Abs4(box.max)));
}

// Reports one hit at most, in hits[0], whatever the count, and leaves the array untouched on a
// miss. The negated comparison on the length also turns away a NaN.
uint32_t ScaledMeshShape::CastSegment(oVector4 start, oVector4 direction, float length, const oMatrix44& world,
                                      oPhysics::MeshRayHit* hits, uint32_t count) const {
  const oPhysics::TriangleMesh* mesh = mesh_ != nullptr ? mesh_->Mesh() : nullptr;
  if (mesh == nullptr || hits == nullptr || count == 0 || !(length > 0.0f) || !std::isfinite(length)) return 0;
  // The segment's two ends into the mesh frame, then into the unscaled space.
  const oMatrix44 inverse = world.Inverse();
  // Both ends are converted, rather than the direction and length, because unequal scaling changes
  // both. With a scale of 2 on all axes, a segment of 10 becomes 5 long in the unscaled space.
  const oVector4 end = start + direction * length;
  const oVector4 from = PointThrough(inverse, start) * WithW(reciprocal_, 1.0f);
  const oVector4 to = PointThrough(inverse, end) * WithW(reciprocal_, 1.0f);
  const float localLength = Length3f(to - from);
  if (!(localLength > 0.0f) || !std::isfinite(localLength)) return 0;
  oPhysics::MeshRayHit local;
  if (!oPhysics::RaycastMesh(*mesh, oMatrix44::Identity(), WithW(from, 0.0f),
                             WithW((to - from) * (1.0f / localLength), 0.0f), localLength, &local)) {
    return 0;
  }
  oPhysics::MeshRayHit& hit = hits[0];
  hit.triangle = local.triangle;
  hit.point = WithW(PointThrough(world, local.point * WithW(scale_, 1.0f)), 0.0f);
  // Normals scale inversely; one that does not survive is (0, 0, 1).
  const oVector4 normal = Normalise3(WithW(local.normal * reciprocal_, 0.0f));
  hit.normal = WithW(Normalise3(DirectionThrough(world, normal)), 0.0f);
  // The local hit distance is in unscaled units, so the distance is measured afresh between world
  // points.
  hit.distance = Length3f(hit.point - WithW(start, 0.0f));
  return 1;
}

// Writes one point at most. It is picked in the unscaled space, then its distance is measured in
// the world, so maxDistance is in world units. Nothing is returned unless the mask shares a bit
// with the filter's category.
uint32_t ScaledMeshShape::ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world,
                                              const oPhysics::CollisionFilter& filter, oVector4* out, uint32_t count,
                                              uint32_t mask) const {
  const oPhysics::TriangleMesh* mesh = mesh_ != nullptr ? mesh_->Mesh() : nullptr;
  if (mesh == nullptr || mesh->triangleCount == 0 || out == nullptr || count == 0 || (mask & filter.category) == 0) {
    return 0;
  }
  const oMatrix44 inverse = world.Inverse();
  const oVector4 local = PointThrough(inverse, point) * WithW(reciprocal_, 1.0f);
  const oVector4 nearest = oPhysics::MeshClosestPoint(*mesh, WithW(local, 1.0f), oMatrix44::Identity());
  const oVector4 back = WithW(PointThrough(world, nearest * WithW(scale_, 1.0f)), 0.0f);
  if (!(Length3f(back - WithW(point, 0.0f)) <= maxDistance)) return 0;
  *out = back;
  return 1;
}

// The returned pointer is borrowed: no reference is added for the caller, and the shape releases
// its own in the destructor. The lock makes concurrent first calls build a single copy.
oPhysics::TriangleMeshShape* ScaledMeshShape::GetFlattenedMesh() const {
  std::lock_guard<std::mutex> lock(flattenLock_);
  if (flattened_) return flat_;
  // Set before the work starts, so a failure is remembered too: later calls return null without
  // building again or repeating the warning.
  flattened_ = true;
  const oPhysics::TriangleMesh* mesh = mesh_ != nullptr ? mesh_->Mesh() : nullptr;
  if (mesh == nullptr || mesh->triangleCount == 0) return nullptr;
  if (mesh->triangleCount > kMaxFlattenedTriangles) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA::FromFormat("scaled mesh of %u triangles: no flattened copy (at most %u)",
                                         mesh->triangleCount, kMaxFlattenedTriangles),
                    nullptr);
    return nullptr;
  }
  // Corners are not shared, so triangle 2 owns vertices 6, 7 and 8. Indices are 16-bit, which
  // means the triangle limit must not exceed 21845 (65535 vertices) or they would wrap.
  const uint32_t vertexCount = mesh->triangleCount * 3;
  std::vector<float> vertices(static_cast<size_t>(vertexCount) * 3);
  std::vector<uint16_t> indices(vertexCount);
  const float s[3] = {scale_.x(), scale_.y(), scale_.z()};
  for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
    float corners[3][3];
    mesh->GetTriangle(t, corners);
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t v = 3 * t + k;
      for (int axis = 0; axis < 3; ++axis) vertices[3 * static_cast<size_t>(v) + axis] = corners[k][axis] * s[axis];
      indices[v] = static_cast<uint16_t>(v);
    }
  }
  oPhysics::TriangleMesh* built = oPhysics::TriangleMesh::Build(ResourceArena::Get(), vertices.data(), 12, vertexCount,
                                                                indices.data(), vertexCount, nullptr, nullptr, 0);
  if (built == nullptr) return nullptr;
  if (built->triangleCount == 0) {
    built->Release();
    return nullptr;
  }
  flat_ = new oPhysics::TriangleMeshShape(built);
  built->Release();  // the shape holds its own reference
  return flat_;
}

namespace {

// The other side carried into the mesh's frame: its transform relative to
// the mesh (rigid; the mesh's points there are its unscaled points times s).
oMatrix44 OtherInMeshFrame(const oPhysics::BodyProxy& other, const oPhysics::BodyProxy& meshSide) {
  return oPhysics::ComposeTransform(other.transform, meshSide.transform.Inverse());
}

// State handed through the query's void pointer to ScaledPairTriangles. It points at locals of
// CollideContacts, so it is valid only during that query.
struct ScaledPairWalk {
  const ScaledShapeProxy* proxy;
  const oPhysics::MeshQuery* query;
  oAabb box;
  oMatrix44 meshWorld;
  std::vector<ScaledMeshShape::PairContact>* found;
};

// Compares the triangle's own extent with the box on each axis; touching counts as near. Corners
// spanning x 1 to 3 against a box from 4 to 6 are rejected, since 3 < 4.
bool ScaledPairNear(const oPhysics::MeshTriangle& t, const oAabb& box) {
  for (int a = 0; a < 3; ++a) {
    const float lo = std::min({t.corners[0].Lane(a), t.corners[1].Lane(a), t.corners[2].Lane(a)});
    const float hi = std::max({t.corners[0].Lane(a), t.corners[1].Lane(a), t.corners[2].Lane(a)});
    if (hi < box.min.Lane(a) || lo > box.max.Lane(a)) return false;
  }
  // A triangle without area has no plane: nothing to meet.
  return std::isfinite(t.plane.x()) && std::isfinite(t.plane.y()) && std::isfinite(t.plane.z()) &&
         std::isfinite(t.plane.w());
}

// Runs for each batch of triangles the box query finds. The count must not exceed kMeshBatch, the
// size of the local record array. The stop flag is never written, so the walk does not end early
// and every candidate reaches the depth sort.
void ScaledPairTriangles(void* context, const uint16_t* triangles, uint32_t count, uint8_t* /*stop*/) {
  auto* walk = static_cast<ScaledPairWalk*>(context);
  oPhysics::MeshTriangle records[oPhysics::kMeshBatch];
  walk->query->GatherTriangles(triangles, count, records);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ScaledPairNear(records[i], walk->box)) continue;
    const oTriangle unscaled{{records[i].corners[0], records[i].corners[1], records[i].corners[2]}, records[i].plane};
    oVector4 points[9];
    ContactResult polygon;
    polygon.points = points;
    polygon.code = -1;
    if (!walk->proxy->TriangleContact(unscaled, &polygon)) continue;
    // The polygon's normal runs from the other shape toward the triangle;
    // a contact's from the mesh toward the other side.
    const oVector4 normal = WithW(Normalise3(DirectionThrough(walk->meshWorld, -polygon.normal)), 0.0f);
    // The code packs the number of points; the cap matches the size of the points array. All
    // points of one polygon share its normal and depth.
    const int n = std::min(ContactResult::PointCount(polygon.code), 9);
    for (int k = 0; k < n; ++k) {
      // Only the mesh's world transform is applied here, so TriangleContact has to deliver its
      // points with the scale already in them.
      walk->found->push_back({WithW(PointThrough(walk->meshWorld, points[k]), 0.0f), normal, polygon.depth});
    }
  }
}

}  // namespace

// Expects the other shape as first and this shape as second. The question is moved into the
// unscaled space, so the ordinary mesh overlap test can run on the original mesh. The proxy lives
// on the stack and serves this call only.
bool ScaledMeshShape::TestOverlap(const oPhysics::BodyProxy& first, const oPhysics::BodyProxy& second) const {
  if (mesh_ == nullptr || mesh_->Mesh() == nullptr || first.shape == nullptr) return false;
  const ScaledShapeProxy proxy(first.shape, first.owner, scale_, reciprocal_, OtherInMeshFrame(first, second));
  // The pair in the unscaled space: the unscaled mesh placed as this shape,
  // the proxy's rows times 1/s.
  oPhysics::BodyProxy meshSide = second;
  meshSide.shape = mesh_;
  oPhysics::BodyProxy proxySide = first;
  proxySide.shape = const_cast<ScaledShapeProxy*>(&proxy);
  const oMatrix44 rel = OtherInMeshFrame(first, second);
  // Each row and the translation are multiplied lane by lane by 1/s, which applies the inverse
  // scale after the relative transform. With a scale of 2 on x, a shape 6 along x from the mesh
  // moves to 3. Composing with the mesh's transform then returns it to the world the mesh side is
  // placed in.
  oMatrix44 unscaled = rel;
  for (int r = 0; r < 3; ++r) unscaled.rows[r] = rel.rows[r] * WithW(reciprocal_, 0.0f);
  unscaled.translation = rel.translation * WithW(reciprocal_, 1.0f);
  proxySide.transform = oPhysics::ComposeTransform(unscaled, second.transform);
  return oPhysics::TestMeshOverlap(proxySide, meshSide);
}

// Collects every contact first and writes afterwards, so the limit keeps the deepest ones and not
// the first ones found. The result is left unchanged when there is no mesh, no other shape or no
// usable box.
void ScaledMeshShape::CollideContacts(const oPhysics::BodyProxy& first, const oPhysics::BodyProxy& second,
                                      oPhysics::KernelResult* result) const {
  const oPhysics::TriangleMesh* mesh = mesh_ != nullptr ? mesh_->Mesh() : nullptr;
  if (mesh == nullptr || mesh->triangleCount == 0 || result == nullptr || first.shape == nullptr) return;
  const ScaledShapeProxy proxy(first.shape, first.owner, scale_, reciprocal_, OtherInMeshFrame(first, second));
  const oAabb box = proxy.GetLocalBounds();
  if (!(box.min.x() <= box.max.x())) return;
  const oPhysics::MeshQuery query(mesh, false);
  std::vector<PairContact> found;
  ScaledPairWalk walk{&proxy, &query, box, second.transform, &found};
  const float low[3] = {box.min.x(), box.min.y(), box.min.z()};
  const float high[3] = {box.max.x(), box.max.y(), box.max.z()};
  query.QueryBox(low, high, &walk, ScaledPairTriangles);
  // Sorting happens only above the limit; otherwise contacts stay in the order the query found
  // them.
  if (found.size() > kMaxPairContacts) {
    std::partial_sort(found.begin(), found.begin() + kMaxPairContacts, found.end(),
                      [](const PairContact& a, const PairContact& b) { return a.depth > b.depth; });
    found.resize(kMaxPairContacts);
  }
  const oMatrix44 firstTransform = oPhysics::BodyTransform(first.owner);
  const oMatrix44 secondTransform = oPhysics::BodyTransform(second.owner);
  for (const PairContact& f : found) {
    // Contacts are appended after those already in the result, with no capacity check, so the
    // caller must leave room for kMaxPairContacts more. They name the original shapes, since the
    // proxy ends with this call.
    oPhysics::Contact* c = result->slot + result->count;
    oPhysics::InitContact(c, f.point, f.normal, f.depth, 0, first.owner, second.owner, first.shape, second.shape,
                          firstTransform, secondTransform);
    ++result->count;
  }
}
