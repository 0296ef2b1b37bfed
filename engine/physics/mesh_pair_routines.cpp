#include "engine/physics/mesh_pair_routines.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/convex_penetration.h"
#include "engine/physics/custom_shape.h"
#include "engine/physics/gjk.h"
#include "engine/physics/mesh_contact_buffer.h"
#include "engine/physics/mesh_query.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/maths/contact.h"
#include "src/core/maths/contact_manifold.h"

namespace oPhysics {

UnsupportedPairHookFunction UnsupportedPairHook = nullptr;

namespace {

enum class Prepared { None, Sphere, Box, Capsule, Convex, Custom };

struct MeshPairContext {
  const MeshQuery* query = nullptr;
  oMatrix44 meshTransform;
  uint32_t partNumber = 0xFFFFFFFFu;
  Prepared kind = Prepared::None;
  oSphere sphere;
  oBox box;
  oCapsule capsule;
  SupportMapping support;
  TransformedSupportMapping transformed;
  const CustomShape* custom = nullptr;
  alignas(16) uint8_t customArea[CustomShape::kMeshPreparedBytes];
  float boxMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float boxMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  MeshContactBuffer buffer;
  uint8_t found = 0;

  void SetBox(oVector4 mn, oVector4 mx) {
    for (int a = 0; a < 3; ++a) {
      boxMin[a] = mn.Lane(a);
      boxMax[a] = mx.Lane(a);
    }
  }

  void Init(const BodyProxy& first, const BodyProxy& meshSide, uint32_t part, const MeshQuery* q) {
    query = q;
    meshTransform = meshSide.transform;
    partNumber = part;
    const oMatrix44 inverse = meshSide.transform.Inverse();
    const oMatrix44 rel = ComposeTransform(first.transform, inverse);
    const oVector4 centre(rel.translation.x(), rel.translation.y(), rel.translation.z(), 0.0f);
    const Shape& shape = *first.shape;
    switch (shape.Type()) {
      case ShapeType::Sphere: {
        const float r = static_cast<const SphereShape&>(shape).radius;
        kind = Prepared::Sphere;
        sphere = {centre, r};
        SetBox(centre - oVector4(r, r, r), centre + oVector4(r, r, r));
        return;
      }
      case ShapeType::Box: {
        const oVector4 size = static_cast<const BoxShape&>(shape).size;
        const oVector4 h = Abs4(size) * 0.5f;
        kind = Prepared::Box;
        box.centre = centre;
        for (int i = 0; i < 3; ++i) box.axes[i] = rel.rows[i];
        box.halfExtents = oVector4(h.x(), h.y(), h.z(), 0.0f);
        const oVector4 reach = Abs4(rel.rows[0] * h.x()) + Abs4(rel.rows[1] * h.y()) + Abs4(rel.rows[2] * h.z());
        SetBox(centre - reach, centre + reach);
        return;
      }
      case ShapeType::Capsule: {
        const auto& c = static_cast<const CapsuleShape&>(shape);
        kind = Prepared::Capsule;
        const oVector4 half = rel.rows[2] * (c.length * 0.5f);
        capsule = {centre + half, centre - half, c.radius};
        const oVector4 r(c.radius, c.radius, c.radius, 0.0f);
        SetBox(Min4(capsule.p0, capsule.p1) - r, Max4(capsule.p0, capsule.p1) + r);
        return;
      }
      default:
        break;
    }
    if (shape.IsConvex()) {
      kind = Prepared::Convex;
      MakeSupportMapping(&support, shape, first.transform);
      transformed.mapping = &support;
      transformed.frame = inverse;
      const oVector4 mx(transformed.Support(oVector4(1, 0, 0)).x(), transformed.Support(oVector4(0, 1, 0)).y(),
                        transformed.Support(oVector4(0, 0, 1)).z(), 0.0f);
      const oVector4 mn(transformed.Support(oVector4(-1, 0, 0)).x(), transformed.Support(oVector4(0, -1, 0)).y(),
                        transformed.Support(oVector4(0, 0, -1)).z(), 0.0f);
      SetBox(mn, mx);
      return;
    }
    if (shape.Type() == ShapeType::Custom) {
      kind = Prepared::Custom;
      custom = static_cast<const CustomShape*>(&shape);
      oVector4 mn(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
      oVector4 mx(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
      custom->PrepareMeshPair(rel, customArea, &mn, &mx);
      SetBox(mn, mx);
      return;
    }
    if (UnsupportedPairHook != nullptr) UnsupportedPairHook(first.owner, meshSide.owner);
  }

  bool Near(const MeshTriangle& t) const {
    for (int a = 0; a < 3; ++a) {
      const float v0 = t.corners[0].Lane(a);
      const float v1 = t.corners[1].Lane(a);
      const float v2 = t.corners[2].Lane(a);
      const float mn = std::fmin(v0, std::fmin(v1, v2));
      const float mx = std::fmax(v0, std::fmax(v1, v2));
      if (mn > boxMax[a] || boxMin[a] > mx) return false;
    }
    // A triangle without area has no plane: nothing to meet.
    return std::isfinite(t.plane.x()) && std::isfinite(t.plane.y()) && std::isfinite(t.plane.z()) &&
           std::isfinite(t.plane.w());
  }

  static oTriangle Core(const MeshTriangle& t) {
    return oTriangle{{t.corners[0], t.corners[1], t.corners[2]}, t.plane};
  }

  // Edges a primitive test's feature touches: a count and edge numbers.
  static void FeatureList(const TriangleFeature& f, uint8_t list[3]) {
    if (f.kind == kTriangleEdge) {
      list[0] = 1;
      list[1] = f.edge;
    } else if (f.kind == kTriangleVertex) {
      list[0] = 2;
      list[1] = f.vertex;
      list[2] = static_cast<uint8_t>((f.vertex + 2) % 3);
    } else {
      list[0] = 0;
    }
  }

  void CollideTriangle(const MeshTriangle& t, uint32_t index) {
    if (kind == Prepared::Convex) {
      CollideConvexTriangle(t, index);
      return;
    }
    oVector4 points[9];
    ContactResult result;
    result.points = points;
    TriangleFeature feature{};
    const oTriangle tri = Core(t);
    bool hit = false;
    switch (kind) {
      case Prepared::Sphere:
        hit = SphereTriangleOverlap(sphere, tri, &result, false, &feature);
        break;
      case Prepared::Box:
        hit = BoxTriangleOverlap(box, tri, &result, false, &feature);
        break;
      case Prepared::Capsule:
        hit = CapsuleTriangleOverlap(capsule, tri, &result, false, &feature);
        break;
      case Prepared::Custom: {
        uint8_t list[3] = {0, 0, 0};
        result.code = -1;
        if (!custom->CollideMeshTriangle(customArea, tri, &result, list)) return;
        if (ContactResult::PointCount(result.code) > 9) result.code = 9;
        if (list[0] > 2) list[0] = 2;
        for (uint32_t i = 1; i <= list[0]; ++i) list[i] = static_cast<uint8_t>(list[i] % 3);
        buffer.PushPolygon(t, index, result, list, partNumber);
        return;
      }
      default:
        break;
    }
    if (!hit) return;
    uint8_t list[3];
    FeatureList(feature, list);
    buffer.PushPolygon(t, index, result, list, partNumber);
  }

  void CollideConvexTriangle(const MeshTriangle& t, uint32_t index) {
    SupportMapping b;
    TriangleSupportMapping(&b, t.corners[0], t.corners[1], t.corners[2]);
    oVector4 p;
    oVector4 m;
    float d;
    if (!ConvexPenetration(transformed, b, &p, &m, &d)) return;
    // The edge opposite the corner lowest along m.
    const float d0 = Dot3f(t.corners[0], m);
    const float d1 = Dot3f(t.corners[1], m);
    const float d2 = Dot3f(t.corners[2], m);
    uint32_t edge;
    if (d2 < d0 && d2 < d1) {
      edge = 0;
    } else if (d0 < d1) {
      edge = 1;
    } else {
      edge = 2;
    }
    const TriangleMesh* mesh = query->mesh;
    const oVector4 h(t.plane.x(), t.plane.y(), t.plane.z(), 0.0f);
    const oVector4 computed = meshTransform.TransformVector(m);
    oVector4 normal = computed;
    float depth = d;
    const bool open = !mesh->materials.IsNull() && (mesh->materials.Get()[index] & (1u << (29 + edge))) != 0;
    if (!open) {
      normal = meshTransform.TransformVector(h);
      depth = d * Dot3f(h, m);
    }
    const oVector4 world = meshTransform.TransformPoint(p);
    buffer.Push(oVector4(world.x(), world.y(), world.z(), 0.0f), normal, depth, computed, 1, 0,
                (index << 16) | (partNumber & 0xFFFFu));
  }

  bool TestTriangle(const MeshTriangle& t) const {
    const oTriangle tri = Core(t);
    switch (kind) {
      case Prepared::Sphere:
        return SphereTriangleOverlap(sphere, tri, nullptr, false, nullptr);
      case Prepared::Box:
        return BoxTriangleOverlap(box, tri, nullptr, false, nullptr);
      case Prepared::Capsule:
        return CapsuleTriangleOverlap(capsule, tri, nullptr, false, nullptr);
      case Prepared::Convex: {
        SupportMapping b;
        TriangleSupportMapping(&b, t.corners[0], t.corners[1], t.corners[2]);
        GjkResult result;
        GjkRunTransformed(transformed, b, transformed.GetReferencePoint() - b.GetReferencePoint(), &result);
        return result.state == kGjkIntersecting;
      }
      case Prepared::Custom:
        return custom->OverlapsMeshTriangle(customArea, tri);
      default:
        return false;
    }
  }
};

void MeshContactCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop) {
  auto* c = static_cast<MeshPairContext*>(context);
  MeshTriangle records[kMeshBatch];
  c->query->GatherTriangles(triangles, count, records);
  for (uint32_t i = 0; i < count; ++i) {
    if (c->Near(records[i])) c->CollideTriangle(records[i], triangles[i]);
  }
  *stop = 1;
}

void MeshOverlapCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop) {
  auto* c = static_cast<MeshPairContext*>(context);
  MeshTriangle records[kMeshBatch];
  c->query->GatherTriangles(triangles, count, records);
  for (uint32_t i = 0; i < count; ++i) {
    if (c->Near(records[i]) && c->TestTriangle(records[i])) {
      c->found = 1;
      *stop = 1;
      return;
    }
  }
}

const TriangleMesh* MeshOf(const BodyProxy& side) {
  if (side.shape == nullptr || side.shape->Type() != ShapeType::TriangleMesh) return nullptr;
  return static_cast<const TriangleMeshShape*>(side.shape)->Mesh();
}

}  // namespace

void RunMeshContacts(PairCollider* collider, const BodyProxy& first, const BodyProxy& meshSide) {
  const TriangleMesh* mesh = MeshOf(meshSide);
  if (mesh == nullptr || mesh->triangleCount == 0) return;
  const MeshQuery query(mesh, false);
  MeshPairContext context;
  context.Init(first, meshSide, 0xFFFFFFFFu, &query);
  if (context.kind == Prepared::None) return;
  context.buffer.Begin(collider, &first, &meshSide, mesh);
  query.QueryBox(context.boxMin, context.boxMax, &context, MeshContactCallback);
  context.buffer.Flush();
}

bool TestMeshOverlap(const BodyProxy& first, const BodyProxy& meshSide) {
  const TriangleMesh* mesh = MeshOf(meshSide);
  if (mesh == nullptr || mesh->triangleCount == 0) return false;
  const MeshQuery query(mesh, true);
  MeshPairContext context;
  context.Init(first, meshSide, 0xFFFFFFFFu, &query);
  if (context.kind == Prepared::None) return false;
  query.QueryBox(context.boxMin, context.boxMax, &context, MeshOverlapCallback);
  return context.found != 0;
}

}  // namespace oPhysics
